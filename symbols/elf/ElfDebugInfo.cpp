// Queries on the tables of the debug-information load: lists and counts,
// members, locals and bases, source files, line records and macros.
#include "symbols/elf/ElfDwarf.h"

#include "symbols/elf/ElfTypes.h"

#include <dwarf.h>

#include <cstdlib>
#include <cstring>

namespace {

// Answers index-based questions about a file's loaded debug tables, giving a fixed value such as
// 0, null or -1 where there is no answer. Many functions only name a list by pointer to member and
// leave the bounds check to a shared helper; the lists hold entry indexes, which a lookup turns
// into entries. Line records differ in that ELF_ReleaseLines can drop them and the next line query
// loads them again. Some queries take a file, others use whichever file is current at the call.
const I32 kMaxMemberDepth = 21;

ELF_DEBUG* OpenDebug(ELF_FILE* file)
{
  ELF_FILE* f = ElfValidOpen(file);
  return f ? f->debug : nullptr;
}

U32 Count(ELF_FILE* file, ELF_PTR_ARRAY ELF_DEBUG::*list)
{
  ELF_DEBUG* debug = OpenDebug(file);
  return debug ? static_cast<U32>((debug->*list).count) : 0;
}

// The slots hold entry indexes by value. An i beyond the list gives 0, so bound it by the matching
// count before using the result.
U32 Item(ELF_FILE* file, ELF_PTR_ARRAY ELF_DEBUG::*list, U32 i)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || i >= static_cast<U32>((debug->*list).count))
    return 0;
  return static_cast<U32>((debug->*list).items[i]);
}

ELF_ENTRY* ListEntry(ELF_ENTRY* entry, ELF_PTR_ARRAY ELF_ENTRY_EXTRA::*list, U32 i)
{
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(entry, false);
  if (!extra || i >= static_cast<U32>((extra->*list).count))
    return nullptr;
  return ElfFindEntry(ElfEntryFile(entry), static_cast<U32>((extra->*list).items[i]));
}

// Keeps two cases apart: -1 when the handle has no entry, 0 when the entry has nothing in the
// list.
I32 ListCount(ELF_SYM_HANDLE handle, ELF_PTR_ARRAY ELF_ENTRY_EXTRA::*list)
{
  ELF_ENTRY* e = ELF_GetSymDie(handle);
  if (!e)
    return -1;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(e, false);
  return extra ? (extra->*list).count : 0;
}

// Reads the current file anew at each call, so a count and the items fetched after it belong
// together only while the current file stays the same.
ELF_DEBUG* CurrentDebug()
{
  return ElfDebugOf(ELF_CurrentFile.load());
}

// The file's tables with its line records at hand.
ELF_DEBUG* WithLines(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (debug && debug->linesReleased) {
    // Cleared once for all units, so later queries use what this pass loads, even when that is
    // nothing, and do not load again.
    debug->linesReleased = false;
    for (I32 i = 0; i < debug->units.count; ++i)
      ELF_LoadSrcLines(file, ElfFindEntry(file, static_cast<U32>(debug->units.items[i])), nullptr);
  }
  return debug;
}

// The pointer leads into the vector and is dead once ELF_ReleaseLines clears it, so it must not be
// kept across calls.
const ELF_LINE* Line(ELF_FILE* file, U32 i)
{
  ELF_DEBUG* debug = WithLines(file);
  return debug && i < debug->lines.size() ? &debug->lines[i] : nullptr;
}

}  // namespace

U32 ELF_GetUnitCount(ELF_FILE* file)
{
  return Count(file, &ELF_DEBUG::units);
}

U32 ELF_GetGlobalVarCount(ELF_FILE* file)
{
  return Count(file, &ELF_DEBUG::globals);
}

U32 ELF_GetTypeCount(ELF_FILE* file)
{
  return Count(file, &ELF_DEBUG::types);
}

U32 ELF_GetNamespaceCount(ELF_FILE* file)
{
  return Count(file, &ELF_DEBUG::namespaces);
}

U32 ELF_GetFuncCount(ELF_FILE* file)
{
  return Count(file, &ELF_DEBUG::functions);
}

U32 ELF_GetInlineCount(ELF_FILE* file)
{
  return Count(file, &ELF_DEBUG::inlines);
}

U32 ELF_GetFuncEntryCount(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? static_cast<U32>(debug->functions.count) : 0;
}

U32 ELF_GetUnitIndex(ELF_FILE* file, U32 i)
{
  return Item(file, &ELF_DEBUG::units, i);
}

U32 ELF_GetGlobalVarIndex(ELF_FILE* file, U32 i)
{
  return Item(file, &ELF_DEBUG::globals, i);
}

U32 ELF_GetTypeIndex(ELF_FILE* file, U32 i)
{
  return Item(file, &ELF_DEBUG::types, i);
}

U32 ELF_GetNamespaceIndex(ELF_FILE* file, U32 i)
{
  return Item(file, &ELF_DEBUG::namespaces, i);
}

U32 ELF_GetFuncIndex(ELF_FILE* file, U32 i)
{
  return Item(file, &ELF_DEBUG::functions, i);
}

U32 ELF_GetInlineIndex(ELF_FILE* file, U32 i)
{
  return Item(file, &ELF_DEBUG::inlines, i);
}

ELF_ENTRY* ELF_GetGlobalVarEntry(ELF_FILE* file, U32 i)
{
  return ELF_GetEntry(file, ELF_GetGlobalVarIndex(file, i));
}

U32 ELF_GetRegisteredEntryCount(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? debug->registeredCount : 0;
}

void ELF_ReleaseLines(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || debug->linesReleased || debug->linesDamaged)
    return;
  debug->lines.clear();
  // Tells WithLines to load again; without it, the emptied vector would read as a file without
  // lines.
  debug->linesReleased = true;
}

U32 ELF_GetDwarfVersion(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? debug->version : 0;
}

U32 ELF_GetSourceLanguage(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? debug->language : 1;
}

U32 ELF_GetReturnAddressRegister(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? debug->raRegister : 0;
}

ELF_ENTRY* ELF_GetMember(ELF_ENTRY* entry, U32 i)
{
  return ListEntry(entry, &ELF_ENTRY_EXTRA::members, i);
}

ELF_ENTRY* ELF_GetChildEntry(ELF_FILE* file, U32 index, U32 i)
{
  return ELF_GetMember(ElfFindEntry(file, index), i);
}

// Takes the entry's own members first, then those of its definition, and tries the specification
// only when there is no other definition. Started with depth 0, it tries levels 0 to 20, which
// ends a chain of references that leads back through a second entry. A count found that way
// belongs to the other entry, while ELF_GetMember reads only the list of the entry it is given.
I32 ELF_GetMemberCount(ELF_ENTRY* entry, I32 depth)
{
  if (!entry || depth >= kMaxMemberDepth)
    return 0;
  if (ELF_ENTRY_EXTRA* extra = ElfEntryExtra(entry, false))
    if (extra->members.count > 0)
      return extra->members.count;
  ELF_ENTRY* definition = ELF_FindDefinition(entry);
  if (definition && definition != entry)
    return ELF_GetMemberCount(definition, depth + 1);
  ELF_ENTRY* spec = ELF_GetRefDie(entry, DW_AT_specification);
  if (spec && spec != entry)
    return ELF_GetMemberCount(spec, depth + 1);
  return 0;
}

// Searches only the entry's own list and returns the first match, so of several members with one
// name the later ones are not found. Unnamed members are passed over.
I32 ELF_FindMemberIndex(ELF_ENTRY* entry, const char* name)
{
  if (!entry || !name)
    return -1;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(entry, false);
  for (I32 i = 0; extra && i < extra->members.count; ++i) {
    const char* memberName = ELF_GetDieName(ELF_GetMember(entry, static_cast<U32>(i)), 0);
    if (memberName && std::strcmp(memberName, name) == 0)
      return i;
  }
  return -1;
}

I32 ELF_GetMemberOffset(ELF_ENTRY* entry)
{
  if (!entry || (entry->tag != DW_TAG_member && entry->tag != DW_TAG_subprogram &&
                 entry->tag != DW_TAG_enumerator))
    return -1;
  const ELF_SYM_LOC loc = ELF_GetDieLoc(entry, 0);
  // The count is tested before pieces[0] is read. Only a single piece of kind ELF_LOC_PARENT_LOC
  // has an offset to give, so a location split into pieces yields -1.
  if (loc.count != 1 || loc.pieces[0].kind != ELF_LOC_PARENT_LOC)
    return -1;
  return loc.pieces[0].offset;
}

ELF_ENTRY* ELF_GetLocal(ELF_ENTRY* entry, U32 i)
{
  return ListEntry(entry, &ELF_ENTRY_EXTRA::locals, i);
}

I32 ELF_GetLocalCount(ELF_SYM_HANDLE handle)
{
  return ListCount(handle, &ELF_ENTRY_EXTRA::locals);
}

ELF_ENTRY* ELF_GetBaseClass(ELF_ENTRY* entry, U32 i)
{
  return ListEntry(entry, &ELF_ENTRY_EXTRA::bases, i);
}

I32 ELF_GetBaseCount(ELF_SYM_HANDLE handle)
{
  return ListCount(handle, &ELF_ENTRY_EXTRA::bases);
}

// The text is built once and kept in the entry's extra record, so the caller must not free it. An
// empty name is not stored, and such an entry is built again at each call.
const char* ELF_GetTypeNameCached(ELF_ENTRY* entry)
{
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(entry, true);
  if (!extra)
    return "";
  if (!extra->typeName) {
    char text[ELF_TEXT_BUFFER_SIZE] = "";
    ELF_BuildTypeName(entry, text);
    const size_t n = std::strlen(text);
    if (n >= 1 && n < ELF_TEXT_BUFFER_SIZE)
      extra->typeName = strdup(text);
  }
  return extra->typeName ? extra->typeName : "";
}

// Returns the position in the global-variable list, as ELF_GetGlobalVarEntry takes it, not an
// entry index.
I32 ELF_FindQmxControlBlock(ELF_FILE* file)
{
  const U32 n = ELF_GetGlobalVarCount(file);
  for (U32 i = 0; i < n; ++i) {
    const char* name = ElfEntryName(ELF_GetGlobalVarEntry(file, i));
    if (name && std::strcmp(name, "_VARNELL_QMX") == 0)
      return static_cast<I32>(i);
  }
  return -1;
}

U32 ELF_GetSrcFileCount()
{
  ELF_DEBUG* debug = CurrentDebug();
  return debug ? static_cast<U32>(debug->srcFileNames.size()) : 0;
}

const char* ELF_GetSrcFileName(U32 i)
{
  ELF_DEBUG* debug = CurrentDebug();
  return debug && i < debug->srcFileNames.size() ? debug->srcFileNames[i].c_str() : nullptr;
}

U32 ELF_GetLineCount()
{
  return ELF_GetLineCountOf(ELF_CurrentFile.load());
}

U32 ELF_GetLineCountOf(ELF_FILE* file)
{
  ELF_DEBUG* debug = WithLines(file);
  return debug ? static_cast<U32>(debug->lines.size()) : 0;
}

U32 ELF_GetMacroCount()
{
  ELF_DEBUG* debug = CurrentDebug();
  return debug ? static_cast<U32>(debug->macros.size()) : 0;
}

const char* ELF_GetMacro(U32 i)
{
  ELF_DEBUG* debug = CurrentDebug();
  return debug && i < debug->macros.size() ? debug->macros[i].text.c_str() : nullptr;
}

I64 ELF_GetMacroFile(U32 i)
{
  ELF_DEBUG* debug = CurrentDebug();
  return debug && i < debug->macros.size() ? debug->macros[i].file : -1;
}

I64 ELF_GetMacroLine(U32 i)
{
  ELF_DEBUG* debug = CurrentDebug();
  return debug && i < debug->macros.size() ? debug->macros[i].line : -1;
}

I32 ELF_GetSrcFileUnitCount(ELF_FILE* file, U32 i)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || i >= debug->srcFileNames.size())
    return 0;
  // The table is keyed by the hash of the file name, not by i, and the value found is itself a
  // list of entry indexes.
  auto* list = reinterpret_cast<const ELF_PTR_ARRAY*>(
      ELF_HashFind(debug->srcFileIndex, ELF_HashName(debug->srcFileNames[i].c_str())));
  return list ? list->count : 0;
}

ELF_ENTRY* ELF_GetSrcFileUnit(ELF_FILE* file, U32 i, U32 j)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || i >= debug->srcFileNames.size())
    return nullptr;
  auto* list = reinterpret_cast<const ELF_PTR_ARRAY*>(
      ELF_HashFind(debug->srcFileIndex, ELF_HashName(debug->srcFileNames[i].c_str())));
  if (!list || j >= static_cast<U32>(list->count))
    return nullptr;
  return ElfFindEntry(file, static_cast<U32>(list->items[j]));
}

// The I64 result keeps -1 free for a missing record, apart from a 32-bit address such as
// 0xFFFFFFFF.
I64 ELF_GetLineAddr(ELF_FILE* file, U32 i)
{
  const ELF_LINE* l = Line(file, i);
  return l ? static_cast<I64>(l->address) : -1;
}

I64 ELF_GetLineNumber(ELF_FILE* file, U32 i)
{
  const ELF_LINE* l = Line(file, i);
  return l ? static_cast<I64>(l->line) : -1;
}

I64 ELF_GetLineColumn(ELF_FILE* file, U32 i)
{
  const ELF_LINE* l = Line(file, i);
  return l ? static_cast<I64>(l->column) : -1;
}

// False also stands for an i past the last record, so the end of the list has to come from
// ELF_GetLineCountOf.
bool ELF_IsLineEndSequence(ELF_FILE* file, U32 i)
{
  const ELF_LINE* l = Line(file, i);
  return l && l->endSequence;
}

bool ELF_IsLineStmt(ELF_FILE* file, U32 i)
{
  const ELF_LINE* l = Line(file, i);
  return l && l->isStmt;
}

const char* ELF_GetLineFile(ELF_FILE* file, U32 i)
{
  const ELF_LINE* l = Line(file, i);
  ELF_DEBUG* debug = ElfDebugOf(file);
  // A record exists only when the tables do, so testing l first also covers debug.
  if (!l || l->path >= debug->linePaths.size())
    return nullptr;
  return debug->linePaths[l->path].c_str();
}
