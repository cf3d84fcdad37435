// Names of entries, the producer and declaration files, and the properties
// of an entry (virtuality, accessibility, static storage).
#include "symbols/elf/ElfDwarf.h"

#include "symbols/elf/ElfLocation.h"

#include <dwarf.h>

#include <cstring>

namespace {

// Depths 0 to 4 are allowed, so a name may come from an entry up to four links away.
const I32 kMaxNameDepth = 4;

// Null becomes the empty text, so whoever returns through here never hands out null. The text that
// was in the buffer before is lost.
const char* CopyToText(const char* text)
{
  char* buffer = ELF_GetTextBuffer();
  ELF_CopyString(buffer, text ? text : "", static_cast<I32>(ELF_TEXT_BUFFER_SIZE));
  return buffer;
}

// The unit's name: the text buffer is filled with it, or emptied.
const char* UnitName(ELF_ENTRY* unitEntry)
{
  const char* name = unitEntry ? ELF_GetDieName(unitEntry, 0) : nullptr;
  return name ? name : CopyToText("");
}

// Decodes a handle into its open file, kind and index; false for anything else.
bool DecodeHandle(ELF_SYM_HANDLE handle, ELF_FILE** file, U32* kind, U32* index)
{
  // The top 24 bits must equal the marker; below them lie the slot in bits 35 to 37, the kind in
  // bits 32 to 34 and the index in the low 32 bits. With 0x0A in the byte above the index, the
  // slot is 1 and the kind 2. On a wrong marker the outputs stay untouched.
  if ((handle & 0xFFFFFF0000000000ull) != ELF_SYM_HANDLE_MARKER)
    return false;
  *kind = static_cast<U32>(handle >> 32) & 7;
  *file = ElfValidOpen(ELF_GetFileInSlot(static_cast<int>(handle >> 35) & 7));
  *index = static_cast<U32>(handle);
  return *file != nullptr;
}

}  // namespace

char* ELF_GetTextBuffer()
{
  // Each thread has its own buffer, so a text is overwritten only by calls on the same thread.
  static thread_local char buffer[ELF_TEXT_BUFFER_SIZE];
  return buffer;
}

// Looks for a name on the entry itself, then on its abstract origin, its specification and last
// its definition. Null means that no name was found, and differs from an empty text.
const char* ELF_GetDieName(ELF_ENTRY* entry, I32 depth)
{
  if (!entry || depth > kMaxNameDepth || !ElfEntryFile(entry))
    return nullptr;
  if (const char* name = ElfEntryName(entry)) {
    char* buffer = ELF_GetTextBuffer();
    ELF_CopyString(buffer, name, static_cast<I32>(ELF_TEXT_BUFFER_SIZE));
    // The name is normalized in the buffer's copy, so the text that ElfEntryName returned is left
    // as it was.
    if (entry->tag == DW_TAG_base_type)
      ELF_NormalizeTypeName(buffer);
    return buffer;
  }
  // Each link counts as a step, so a cycle of origins ends as a cycle of
  // DW_AT_specification links does.
  if (ELF_ENTRY* origin = ELF_GetRefDie(entry, DW_AT_abstract_origin))
    return ELF_GetDieName(origin, depth + 1);
  // An entry with a specification is decided here: if that has no name either, the definition is
  // not tried.
  if (ELF_ENTRY* spec = ELF_GetSpecification(entry))
    return spec == entry ? nullptr : ELF_GetDieName(spec, depth + 1);
  // This step counts double, so from depth 0 at most two definitions in a row can be followed (0,
  // 2, 4).
  if (ELF_ENTRY* definition = ELF_FindDefinition(entry))
    return definition == entry ? nullptr : ELF_GetDieName(definition, depth + 2);
  return nullptr;
}

// The first unit decides: if its entry is missing or has no DW_AT_producer, the answer is the
// empty text. Later units are tried only when reading the string fails.
const char* ELF_GetProducer(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  for (I32 i = 0; debug && i < debug->units.count; ++i) {
    ELF_ENTRY* unit = ElfFindEntry(file, static_cast<U32>(debug->units.items[i]));
    ElfAttr a;
    if (!unit || !ElfOwnAttr(unit, DW_AT_producer, &a))
      return CopyToText("");
    char* text = nullptr;
    Dwarf_Error error = nullptr;
    if (dwarf_formstring(a.attr, &text, &error) == DW_DLV_OK)
      return CopyToText(text);
    ElfDwarfFail(file->dwarf, error, "dwarf_formstring");
  }
  return CopyToText("");
}

// The attribute is one that holds a file number, such as DW_AT_decl_file. When it is absent or its
// number is outside the unit's list, the unit's own name is the answer.
const char* ELF_GetDeclFileName(ELF_ENTRY* entry, U16 attribute)
{
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file)
    return CopyToText("");
  U32 found = 0;
  const U64 n = ELF_GetAttrValue(entry, attribute, &found);
  ELF_ENTRY* unitEntry = ELF_GetUnitDie(entry);
  const ELF_UNIT* unit = ElfUnitFiles(entry->unit);
  // File numbers index the unit's line-program file list from its own base:
  // 1 for line tables up to version 4, 0 for version 5.
  if (!found || !unit || n < static_cast<U64>(unit->fileBase) ||
      n - static_cast<U64>(unit->fileBase) >= unit->files.size())
    return UnitName(unitEntry);
  // The tests above keep the unsigned subtraction from wrapping. With base 1, number 3 takes
  // files[2] and number 0 has already gone to the unit's name; with base 0, number 3 takes
  // files[3].
  return CopyToText(unit->files[n - static_cast<U64>(unit->fileBase)].c_str());
}

I32 ELF_GetVirtuality(ELF_ENTRY* entry)
{
  U32 found = 0;
  const U64 v = ELF_GetAttrValue(entry, DW_AT_virtuality, &found);
  if (v == DW_VIRTUALITY_virtual)
    return 1;
  if (v == DW_VIRTUALITY_pure_virtual)
    return 2;
  return 0;
}

// An explicit attribute wins. Otherwise the C++ default of the aggregate applies, in DWARF's own
// codes: 3 (private) for a class, 1 (public) for a structure or union, and 0 when no aggregate is
// found.
I32 ELF_GetAccessibility(ELF_ENTRY* entry)
{
  U32 found = 0;
  const U64 v = ELF_GetAttrValue(entry, DW_AT_accessibility, &found);
  if (found)
    return static_cast<I32>(v);
  // The nearest enclosing aggregate decides: a class nested in a structure
  // keeps its members private.
  static const U32 kAggregates[] = {DW_TAG_structure_type, DW_TAG_union_type, DW_TAG_class_type};
  ELF_ENTRY* outer = entry ? ELF_FindEnclosingEntry(ElfEntryFile(entry), entry->offset, ElfEntryFromInfo(entry),
                                                    0, 3, kAggregates)
                           : nullptr;
  if (!outer)
    return 0;
  return outer->tag == DW_TAG_class_type ? 3 : 1;
}

// The search begins at the entry itself, so a function's own entry also counts as being in a
// function.
bool ELF_IsInFunction(ELF_ENTRY* entry)
{
  static const U32 kFunctions[] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
  return entry && ELF_FindEnclosingEntry(ElfEntryFile(entry), entry->offset, ElfEntryFromInfo(entry), 0, 2,
                                         kFunctions) != nullptr;
}

bool ELF_IsStaticSym(ELF_ENTRY* entry)
{
  if (!entry)
    return false;
  // Inside a function the address decides, so a local with a fixed address is static whatever its
  // tag.
  if (ELF_IsInFunction(entry))
    return ELF_HasStaticAddr(entry);
  switch (entry->tag) {
  case DW_TAG_subprogram:
  case DW_TAG_inlined_subroutine:
  case DW_TAG_subroutine_type:
    // DW_AT_object_pointer refers to the this parameter, so a function type without one counts as
    // static.
    return ELF_GetObjectPointer(entry) == nullptr;
  case DW_TAG_member:
  case DW_TAG_enumerator: {
    ElfAttr a;
    return ElfOwnAttr(entry, DW_AT_external, &a);
  }
  default:
    return false;
  }
}

// The name of an entry comes from the shared text buffer, so copy it before asking for the next
// one. Only registered entries are found; none is read for the handle.
const char* ELF_GetSymName(ELF_SYM_HANDLE handle)
{
  ELF_FILE* file = nullptr;
  U32 kind = 0, index = 0;
  if (!DecodeHandle(handle, &file, &kind, &index))
    return nullptr;
  if (kind == ELF_SYM_KIND_DIE)
    return ELF_GetDieName(ELF_GetEntry(file, index), 0);
  if (kind == ELF_SYM_KIND_SYMBOL && index < file->symCount)
    return ElfSymbolName(file, index);
  return nullptr;
}

I32 ELF_GetSymSectionIndex(ELF_SYM_HANDLE handle)
{
  ELF_FILE* file = nullptr;
  U32 kind = 0, index = 0;
  if (!DecodeHandle(handle, &file, &kind, &index))
    return -1;
  if (kind == ELF_SYM_KIND_DIE) {
    const ELF_ENTRY* e = ELF_GetEntry(file, index);
    if (!e)
      return -1;
    // For an entry this is the section that holds its debugging information, not the one with its
    // code or data.
    return ELF_FindSectionByName(file, ElfEntryFromInfo(e) ? ".debug_info" : ".debug_types");
  }
  if (kind == ELF_SYM_KIND_SYMBOL && index < file->symCount)
    return file->symbols[index].st_shndx;
  return -1;
}

// A symbol belongs to the closest file symbol at or before it, but only if another file symbol
// stands at or after it. With file symbols at 1 and 10, index 5 gives 1, index 10 gives 10, and
// index 12 gives -1.
I32 ELF_FindFileSym(ELF_FILE* file, U32 symbolIndex)
{
  ELF_FILE* f = ElfValid(file);
  const U32 kFileType = 4;
  if (!f || symbolIndex < 1 || symbolIndex >= f->symCount)
    return -1;
  bool later = false;
  for (U32 i = symbolIndex; i < f->symCount && !later; ++i)
    later = (f->symbols[i].st_info & 15) == kFileType;
  if (!later)
    return -1;
  // Entry 0 of an ELF symbol table is reserved, so the scan ends at 1; that also keeps the
  // unsigned counter from wrapping.
  for (U32 i = symbolIndex; i >= 1; --i)
    if ((f->symbols[i].st_info & 15) == kFileType)
      return static_cast<I32>(i);
  return -1;
}

// The kind of the result follows the kind of the handle: an entry leads to its unit's entry, a
// symbol to its file symbol. 0 means that there is none.
ELF_SYM_HANDLE ELF_GetSymUnit(ELF_SYM_HANDLE handle)
{
  ELF_FILE* file = nullptr;
  U32 kind = 0, index = 0;
  if (!DecodeHandle(handle, &file, &kind, &index))
    return 0;
  if (kind == ELF_SYM_KIND_DIE) {
    ELF_ENTRY* e = ELF_GetEntry(file, index);
    return e ? ELF_MakeDieHandle(file, ELF_GetUnitDie(e)) : 0;
  }
  if (kind == ELF_SYM_KIND_SYMBOL && index < file->symCount) {
    const I32 fileSym = ELF_FindFileSym(file, index);
    return fileSym < 0 ? 0 : ELF_MakeSymHandle(file, fileSym);
  }
  return 0;
}
