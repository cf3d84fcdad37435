// Debugging-information entries of an open file: lookup by offset, their
// relations (parent, DW_AT_specification, definition, abstract origin, children),
// attribute values, names and properties. Every entry belongs to its file and
// stays valid until the file is closed; callers never release one. Functions
// answer 0, -1 or the empty text for a null entry or a file in no slot.
#pragma once

#include "symbols/elf/ElfPtrArray.h"
#include "symbols/elf/ElfSymbols.h"

struct ELF_ENTRY;

// Entry table.
bool ELF_IsValidEntryIndex(ELF_FILE* file, I64 position);
// The registered entry at an entry index; 0 when none.
ELF_ENTRY* ELF_GetEntry(ELF_FILE* file, U32 index);
U32 ELF_GetEntryIndex(const ELF_ENTRY* entry);
ELF_FILE* ELF_GetEntryFile(const ELF_ENTRY* entry);
// The registered entry at a section offset, read and registered when needed;
// 0 for offset 0 or when nothing can be read there.
ELF_ENTRY* ELF_LookupEntry(ELF_FILE* file, U32 offset, bool fromInfo);
// The entry at a section offset, read through the library; *noEntry is 1 when
// the library finds none there.
ELF_ENTRY* ELF_ReadEntryAt(ELF_FILE* file, U32 offset, bool fromInfo, U32* noEntry);
bool ELF_RegisterEntry(ELF_FILE* file, ELF_ENTRY* entry);
void ELF_LinkSpecification(ELF_FILE* file, U32 targetOffset, U32 entryOffset, bool fromInfo);
U32 ELF_GetCachedTag(ELF_FILE* file, U32 offset, bool fromInfo);  // 65535 for a file in no slot
U32 ELF_GetEntryTag(const ELF_ENTRY* entry);                       // 65535 for a null entry
U32 ELF_GetParentIndex(ELF_FILE* file, U32 offset, bool fromInfo);

// Relations.
bool ELF_HasTagIn(ELF_FILE* file, U32 offset, bool fromInfo, I32 n, const U32* tags);
ELF_ENTRY* ELF_FindEnclosingEntry(ELF_FILE* file, U32 offset, bool fromInfo, I32 depth, I32 n,
                                  const U32* tags);
ELF_ENTRY* ELF_FindEnclosingByTag(ELF_ENTRY* entry, U32 tag);
ELF_ENTRY* ELF_GetUnitEntry(ELF_ENTRY* entry);
// The enclosing entries, nearest first, as handles (at most 64); their number.
I32 ELF_GetScopeChain(ELF_ENTRY* entry, ELF_SYM_HANDLE* handles);
ELF_ENTRY* ELF_GetAbstractOrigin(ELF_ENTRY* entry);
ELF_ENTRY* ELF_GetObjectPointer(ELF_ENTRY* entry);
bool ELF_IsTypeTag(const ELF_ENTRY* entry);
bool ELF_IsDeclaration(ELF_ENTRY* entry);

// Navigation.
ELF_ENTRY* ELF_GetFirstChild(ELF_ENTRY* entry);
ELF_ENTRY* ELF_GetNextSibling(ELF_ENTRY* entry);
ELF_ENTRY* ELF_GetParent(ELF_ENTRY* entry);
ELF_ENTRY* ELF_GetUnitDie(ELF_ENTRY* entry);

// Child lists kept by the load.
ELF_ENTRY* ELF_GetMember(ELF_ENTRY* entry, U32 i);
ELF_ENTRY* ELF_GetChildEntry(ELF_FILE* file, U32 index, U32 i);
I32 ELF_GetMemberCount(ELF_ENTRY* entry, I32 depth);
I32 ELF_FindMemberIndex(ELF_ENTRY* entry, const char* name);
I32 ELF_GetMemberOffset(ELF_ENTRY* entry);
ELF_ENTRY* ELF_GetLocal(ELF_ENTRY* entry, U32 i);
I32 ELF_GetLocalCount(ELF_SYM_HANDLE handle);
ELF_ENTRY* ELF_GetBaseClass(ELF_ENTRY* entry, U32 i);
I32 ELF_GetBaseCount(ELF_SYM_HANDLE handle);

// Attributes and references.
U64 ELF_GetAttrValue(ELF_ENTRY* entry, U16 attribute, U32* found);
// DW_AT_const_value given as a block: its size, and *data pointing at a copy
// that the next call overwrites.
U32 ELF_GetConstValueBlock(ELF_ENTRY* entry, const U8** data);
U64 ELF_GetOwnByteSize(ELF_ENTRY* entry);
U32 ELF_GetCuBaseAddr(ELF_ENTRY* entry, U32* found);
ELF_ENTRY* ELF_GetSpecification(ELF_ENTRY* entry);
ELF_ENTRY* ELF_FindDefinition(ELF_ENTRY* entry);
ELF_ENTRY* ELF_GetRefDie(ELF_ENTRY* entry, U16 attribute);
I32 ELF_FindExtension(ELF_FILE* file, const ELF_PTR_ARRAY* list, U32 value);

// Names and properties. Texts live in the calling thread's shared 512-byte
// text buffer until the next text of the engine.
const char* ELF_GetDieName(ELF_ENTRY* entry, I32 depth);
const char* ELF_GetProducer(ELF_FILE* file);
const char* ELF_GetDeclFileName(ELF_ENTRY* entry, U16 attribute);
I32 ELF_GetVirtuality(ELF_ENTRY* entry);
I32 ELF_GetAccessibility(ELF_ENTRY* entry);
bool ELF_IsInFunction(ELF_ENTRY* entry);
bool ELF_IsStaticSym(ELF_ENTRY* entry);
I32 ELF_GetSymSectionIndex(ELF_SYM_HANDLE handle);
ELF_SYM_HANDLE ELF_GetSymUnit(ELF_SYM_HANDLE handle);
I32 ELF_FindFileSym(ELF_FILE* file, U32 symbolIndex);

// The calling thread's shared text buffer of the engine's text results.
char* ELF_GetTextBuffer();
const U32 ELF_TEXT_BUFFER_SIZE = 512;
