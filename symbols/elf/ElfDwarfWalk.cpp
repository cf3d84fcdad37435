// The unit walk of the load: every entry of every unit is visited once, in
// file order; the collectors decide which entries the lists keep.
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfLineReaders.h"

#include <dwarf.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

struct WalkItem {
  ELF_FILE* file;
  ELF_ENTRY* entry;
  Dwarf_Die die;
  U32 tag;
  U32 summary;
  bool fromInfo;
  ELF_ENTRY* parent;         // null for the unit entry
  ELF_ENTRY* enclosingFunc;  // the nearest function ancestor, null when none
  I32 depth;
};

typedef int (*Collector)(const WalkItem& w);

bool Flag(const WalkItem& w, U32 present, U32 set, U16 code)
{
  if (!(w.summary & present))
    return false;
  return (w.summary & set) || ElfDieFlag(w.die, code);
}

bool IsDeclaration(const WalkItem& w)
{
  return Flag(w, ELF_ABBREV_DECLARATION, ELF_ABBREV_DECLARATION_SET, DW_AT_declaration);
}

bool IsArtificial(const WalkItem& w)
{
  return Flag(w, ELF_ABBREV_ARTIFICIAL, ELF_ABBREV_ARTIFICIAL_SET, DW_AT_artificial);
}

// The value of an own numeric attribute of the walked entry; 0 when absent.
U64 DieNumber(const WalkItem& w, U32 present, U16 code)
{
  if (!(w.summary & present))
    return 0;
  ElfAttr a;
  Dwarf_Error error = nullptr;
  if (dwarf_attr(w.die, code, &a.attr, &error) != DW_DLV_OK ||
      dwarf_whatform(a.attr, &a.form, &error) != DW_DLV_OK) {
    ElfDwarfFail(w.file->dwarf, error, "dwarf_attr");
    return 0;
  }
  U64 value = 0;
  ElfAttrNumber(w.file, a, &value);
  return value;
}

// Keeps the entry's name, read while the library entry is at hand.
void KeepName(const WalkItem& w)
{
  if (w.entry->flags & ELF_ENTRY_NAME_KNOWN)
    return;
  char* name = nullptr;
  Dwarf_Error error = nullptr;
  if ((w.summary & ELF_ABBREV_NAME) && dwarf_diename(w.die, &name, &error) == DW_DLV_OK)
    w.entry->name = name;
  else if (error)
    ElfDwarfFail(w.file->dwarf, error, "dwarf_diename");
  w.entry->flags |= ELF_ENTRY_NAME_KNOWN;
}

ELF_DEBUG* Debug(const WalkItem& w)
{
  return w.file->debug;
}

void AppendToList(const WalkItem& w, ELF_PTR_ARRAY* list)
{
  ElfListAppend(list, ElfEntryIndexOf(w.entry));
}

int CollectGlobalVar(const WalkItem& w)
{
  if (w.tag != DW_TAG_variable || IsDeclaration(w) || IsArtificial(w))
    return 0;
  if (w.enclosingFunc && !ELF_HasStaticAddr(w.entry))
    return 0;
  KeepName(w);
  AppendToList(w, &Debug(w)->globals);
  return 1;
}

int CollectFunction(const WalkItem& w)
{
  if (w.tag != DW_TAG_subprogram || IsDeclaration(w) || IsArtificial(w))
    return 0;
  KeepName(w);
  AppendToList(w, &Debug(w)->functions);
  return 1;
}

int CollectInline(const WalkItem& w)
{
  if (w.tag != DW_TAG_inlined_subroutine || IsDeclaration(w) || IsArtificial(w))
    return 0;
  AppendToList(w, &Debug(w)->inlines);
  return 1;
}

int CollectType(const WalkItem& w)
{
  if (w.tag != DW_TAG_typedef) {
    if (w.tag != DW_TAG_class_type && w.tag != DW_TAG_structure_type && w.tag != DW_TAG_union_type &&
        w.tag != DW_TAG_enumeration_type)
      return 0;
    if (IsDeclaration(w) || IsArtificial(w) || DieNumber(w, ELF_ABBREV_BYTE_SIZE, DW_AT_byte_size) == 0)
      return 0;
  }
  KeepName(w);
  AppendToList(w, &Debug(w)->types);
  return 1;
}

int CollectNamespace(const WalkItem& w)
{
  if (w.tag != DW_TAG_namespace || !w.file->dwarf)
    return 0;
  AppendToList(w, &Debug(w)->namespaces);
  return 1;
}

int CollectNsExtension(const WalkItem& w)
{
  if (w.tag != DW_TAG_namespace || DieNumber(w, ELF_ABBREV_EXTENSION, DW_AT_extension) == 0)
    return 0;
  AppendToList(w, &Debug(w)->nsExtensions);
  return 1;
}

bool IsAggregate(U32 tag)
{
  return tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type ||
         tag == DW_TAG_enumeration_type;
}

int CollectMember(const WalkItem& w)
{
  if (w.tag != DW_TAG_member && w.tag != DW_TAG_subprogram && w.tag != DW_TAG_enumerator)
    return 0;
  if (!w.parent || !IsAggregate(w.parent->tag) || IsArtificial(w))
    return 0;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(w.parent, true);
  if (!extra)
    return 0;
  // The name index does not exist yet, so only a link made earlier in the
  // walk names a separate definition here.
  ELF_ENTRY* definition = ElfDefinitionLink(w.entry) ? ELF_FindDefinition(w.entry) : nullptr;
  if (definition && definition != w.entry) {
    ElfListAppend(&extra->members, ElfEntryIndexOf(definition));
    return 0;
  }
  ElfListAppend(&extra->members, ElfEntryIndexOf(w.entry));
  return 1;
}

int CollectLocal(const WalkItem& w)
{
  if ((w.tag != DW_TAG_variable && w.tag != DW_TAG_formal_parameter) || !w.enclosingFunc ||
      IsDeclaration(w))
    return 0;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(w.enclosingFunc, true);
  if (!extra)
    return 0;
  AppendToList(w, &extra->locals);
  return 1;
}

int CollectBase(const WalkItem& w)
{
  if (w.tag != DW_TAG_inheritance || !w.parent || IsArtificial(w))
    return 0;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(w.parent, true);
  if (!extra)
    return 0;
  AppendToList(w, &extra->bases);
  return 1;
}

const Collector kInfoCollectors[] = {CollectGlobalVar, CollectFunction, CollectInline,
                                     CollectType,      CollectNamespace, CollectNsExtension,
                                     CollectMember,    CollectLocal,     CollectBase};
const Collector kTypeCollectors[] = {CollectType, CollectMember, CollectBase};

// Registers an entry met in the walk, linking its DW_AT_specification from the
// library entry at hand.
void RegisterWalked(const WalkItem& w)
{
  ELF_DEBUG* debug = Debug(w);
  if (w.entry->flags & ELF_ENTRY_REGISTERED)
    return;
  w.entry->flags |= ELF_ENTRY_REGISTERED;
  ++debug->registeredCount;
  const U64 target = DieNumber(w, ELF_ABBREV_SPECIFICATION, DW_AT_specification);
  if (target != 0 && target <= 0x7FFFFFFF)
    ELF_LinkSpecification(w.file, static_cast<U32>(target), w.entry->offset, w.fromInfo);
}

struct Ancestor {
  Dwarf_Die die;
  ELF_ENTRY* entry;
  ELF_ENTRY* enclosingFunc;  // for the ancestor's children
};

// Visits one entry; false when it cannot be read.
bool Visit(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die die, const std::vector<Ancestor>& stack,
           const Collector* collectors, size_t n, std::vector<U32>* summaries, Ancestor* self)
{
  ELF_ENTRY* e = ElfEntryOfDie(file, unit, die);
  if (!e)
    return false;
  WalkItem w{};
  w.file = file;
  w.entry = e;
  w.die = die;
  w.tag = e->tag;
  w.fromInfo = unit->fromInfo;
  w.depth = static_cast<I32>(stack.size());
  if (!stack.empty()) {
    w.parent = stack.back().entry;
    w.enclosingFunc = stack.back().enclosingFunc;
    e->parent = ElfEntryIndexOf(w.parent);
  }
  if (!(e->flags & ELF_ENTRY_VISITED)) {
    w.summary = ElfAbbrevSummary(file, die, summaries);
    if (w.summary & ELF_ABBREV_SIGNATURE)
      e->flags |= ELF_ENTRY_SIGNATURE;
    int keep = 0;
    for (size_t i = 0; i < n; ++i)
      keep |= collectors[i](w);
    e->flags |= ELF_ENTRY_VISITED;
    if (keep && !stack.empty()) {
      RegisterWalked(w);
      // The load asks for their ranges, origins and call sites next.
      if (e->tag == DW_TAG_subprogram || e->tag == DW_TAG_inlined_subroutine)
        ElfKeepWalkDie(file, e, die);
    }
  }
  self->die = die;
  self->entry = e;
  self->enclosingFunc =
      (e->tag == DW_TAG_subprogram || e->tag == DW_TAG_inlined_subroutine) ? e : w.enclosingFunc;
  return true;
}

// Releases the ancestors' library entries except the unit entry, which the
// caller owns, and those the load keeps.
void ReleaseStack(std::vector<Ancestor>& stack, Dwarf_Die unitDie)
{
  for (Ancestor& a : stack)
    if (a.die != unitDie)
      ElfReleaseWalkDie(a.entry, a.die);
  stack.clear();
}

// Walks the entries below the unit entry, depth first (which is file order);
// -1 when the library fails on one of them.
int WalkUnit(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die unitDie, const Collector* collectors, size_t n)
{
  Dwarf_Debug dbg = file->dwarf;
  std::vector<Ancestor> stack;
  std::vector<U32> summaries;  // by abbreviation code of this unit
  Dwarf_Die die = unitDie;
  ELF_ENTRY* entry = nullptr;  // of die, once visited
  auto release = [&] {
    if (die != unitDie)
      ElfReleaseWalkDie(entry, die);
  };
  // Every entry takes at least one byte of its unit.
  U64 budget = static_cast<U64>(unit->end - unit->offset) + 1;
  for (;;) {
    Ancestor self{};
    entry = nullptr;
    if (budget-- == 0 || !Visit(file, unit, die, stack, collectors, n, &summaries, &self)) {
      release();
      ReleaseStack(stack, unitDie);
      return -1;
    }
    entry = self.entry;
    Dwarf_Die child = nullptr;
    Dwarf_Error error = nullptr;
    int res = DW_DLV_NO_ENTRY;
    if (self.entry->flags & ELF_ENTRY_HAS_CHILDREN)
      res = dwarf_child(die, &child, &error);
    if (res == DW_DLV_OK) {
      stack.push_back(self);
      die = child;
      continue;
    }
    if (res == DW_DLV_ERROR) {
      ElfDwarfFail(dbg, error, "dwarf_child");
      release();
      ReleaseStack(stack, unitDie);
      return -1;
    }
    // No children: on to the next sibling, climbing while there is none.
    for (;;) {
      if (stack.empty()) {
        release();
        return 0;
      }
      Dwarf_Die sibling = nullptr;
      res = dwarf_siblingof_b(dbg, die, unit->fromInfo, &sibling, &error);
      release();
      if (res == DW_DLV_OK) {
        die = sibling;
        break;
      }
      if (res == DW_DLV_ERROR) {
        ElfDwarfFail(dbg, error, "dwarf_siblingof_b");
        ReleaseStack(stack, unitDie);
        return -1;
      }
      die = stack.back().die;
      entry = stack.back().entry;
      stack.pop_back();
      if (stack.empty()) {
        // Back at the unit entry: its siblings are other units.
        return 0;
      }
    }
  }
}

I64 Nanoseconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

// Reads the next unit header of a section into a new unit record; null at
// the end or on error.
ELF_UNIT* NextUnit(ELF_FILE* file, bool fromInfo, U32 offset)
{
  Dwarf_Unsigned headerLength = 0, abbrevOffset = 0, typeOffset = 0, next = 0;
  Dwarf_Half version = 0, addressSize = 0, lengthSize = 0, extensionSize = 0, unitType = 0;
  Dwarf_Sig8 signature;
  std::memset(&signature, 0, sizeof signature);
  Dwarf_Error error = nullptr;
  const int res = dwarf_next_cu_header_d(file->dwarf, fromInfo, &headerLength, &version, &abbrevOffset,
                                         &addressSize, &lengthSize, &extensionSize, &signature, &typeOffset,
                                         &next, &unitType, &error);
  if (res != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_next_cu_header_d");
    return nullptr;
  }
  ELF_DEBUG* debug = file->debug;
  if (next <= offset || next > 0x7FFFFFFF)
    return nullptr;
  debug->unitRecords.push_back(ELF_UNIT{});
  ELF_UNIT* unit = &debug->unitRecords.back();
  unit->file = file;
  unit->offset = offset;
  unit->end = static_cast<U32>(next);
  unit->version = version;
  unit->addressSize = static_cast<U8>(addressSize);
  unit->offsetSize = static_cast<U8>(lengthSize);
  unit->fromInfo = fromInfo;
  unit->fileBase = 1;
  std::memcpy(&unit->signature, signature.signature, sizeof unit->signature);
  unit->typeOffset = typeOffset < next - offset ? offset + static_cast<U32>(typeOffset) : 0;
  (fromInfo ? debug->infoUnits : debug->typeUnits).push_back(unit);
  if (fromInfo && version > debug->version)
    debug->version = version;
  return unit;
}

// The current unit's entry, registered.
ELF_ENTRY* UnitEntry(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die* die)
{
  Dwarf_Error error = nullptr;
  if (dwarf_siblingof_b(file->dwarf, nullptr, unit->fromInfo, die, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_siblingof_b");
    *die = nullptr;
    return nullptr;
  }
  ELF_ENTRY* e = ElfEntryOfDie(file, unit, *die);
  if (!e) {
    dwarf_dealloc_die(*die);
    *die = nullptr;
    return nullptr;
  }
  unit->dieOffset = e->offset;
  if (!(e->flags & ELF_ENTRY_REGISTERED)) {
    e->flags |= ELF_ENTRY_REGISTERED;
    ++file->debug->registeredCount;
  }
  return e;
}

}  // namespace

U32 ELF_GetUnitLanguage(ELF_ENTRY* unitEntry)
{
  U32 found = 0;
  const U64 language = ELF_GetAttrValue(unitEntry, DW_AT_language, &found);
  if (found) {
    switch (language) {
    case DW_LANG_C89:
    case DW_LANG_C:
    case DW_LANG_C99:
    case DW_LANG_C11:
      return 1;
    case DW_LANG_C_plus_plus:
    case DW_LANG_C_plus_plus_03:
    case DW_LANG_C_plus_plus_11:
    case DW_LANG_C_plus_plus_14:
      return 2;
    default:
      return 0;
    }
  }
  const char* name = ElfEntryName(unitEntry);
  if (name && std::strstr(name, ".cpp"))
    return 2;
  if (name && std::strstr(name, ".c"))
    return 1;
  return 0;
}

int ElfLoadUnits(ELF_FILE* file, ElfLoadTimes* times)
{
  using Clock = std::chrono::steady_clock;
  ELF_DEBUG* debug = file->debug;
  const size_t typeCollectors = sizeof kTypeCollectors / sizeof kTypeCollectors[0];
  const size_t infoCollectors = sizeof kInfoCollectors / sizeof kInfoCollectors[0];

  Clock::time_point start = Clock::now();
  for (U32 offset = 0; debug->typesSize && offset < debug->typesSize;) {
    ELF_UNIT* unit = NextUnit(file, false, offset);
    if (!unit)
      break;
    offset = unit->end;
    Dwarf_Die die = nullptr;
    if (!UnitEntry(file, unit, &die))
      continue;
    if (unit->typeOffset)
      debug->typeUnitsBySignature.emplace(unit->signature, unit);
    if (WalkUnit(file, unit, die, kTypeCollectors, typeCollectors) < 0)
      ELF_LogError(ELF_ERR_TYPE_UNIT);
    dwarf_dealloc_die(die);
    ++debug->typeUnitCount;
  }
  times->typeTree = Nanoseconds(Clock::now() - start);

  // The line programs are read ahead while this thread walks the entries.
  ElfLineReaders readers(file, debug->infoSize ? ELF_GetLoadThreads() : 1);
  for (U32 offset = 0; offset < debug->infoSize;) {
    ELF_UNIT* unit = NextUnit(file, true, offset);
    if (!unit)
      break;
    offset = unit->end;
    const size_t position = debug->infoUnits.size() - 1;
    Dwarf_Die die = nullptr;
    start = Clock::now();
    ELF_ENTRY* unitEntry = UnitEntry(file, unit, &die);
    if (!unitEntry) {
      ELF_LogError(ELF_ERR_COMPILE_UNIT);
      continue;
    }
    ElfListAppend(&debug->units, ElfEntryIndexOf(unitEntry));
    if (WalkUnit(file, unit, die, kInfoCollectors, infoCollectors) < 0)
      ELF_LogError(ELF_ERR_COMPILE_UNIT);
    dwarf_dealloc_die(die);
    if (ELF_GetUnitLanguage(unitEntry) == 2)
      debug->language = 2;
    Clock::time_point t = Clock::now();
    times->infoTree += Nanoseconds(t - start);
    if (ELF_LoadSrcFiles(file, unitEntry) < 0)
      ELF_LogError(ELF_ERR_SRC_FILES);
    Clock::time_point t2 = Clock::now();
    times->srcFiles += Nanoseconds(t2 - t);
    std::unique_ptr<ElfUnitLines> ahead = readers.Take(position);
    if (ahead && ahead->dieOffset != unit->dieOffset)
      ahead.reset();
    if (ELF_LoadSrcLines(file, unitEntry, ahead.get()) < 0)
      ELF_LogError(ELF_ERR_SRC_LINES);
    times->srcLines += Nanoseconds(Clock::now() - t2);
  }
  return 0;
}

void ElfFindMainEntry(ELF_FILE* file)
{
  ELF_DEBUG* debug = file->debug;
  debug->mainEntry = 0;
  for (I32 i = 0; i < debug->functions.count; ++i) {
    ELF_ENTRY* e = ElfFindEntry(file, static_cast<U32>(debug->functions.items[i]));
    U32 found = 0;
    if (e && ELF_GetAttrValue(e, DW_AT_main_subprogram, &found) && found) {
      debug->mainEntry = ElfEntryIndexOf(e);
      return;
    }
  }
  for (I32 i = 0; i < debug->functions.count; ++i) {
    ELF_ENTRY* e = ElfFindEntry(file, static_cast<U32>(debug->functions.items[i]));
    const char* name = ElfEntryName(e);
    if (name && std::strcmp(name, "main") == 0) {
      debug->mainEntry = ElfEntryIndexOf(e);
      return;
    }
  }
}
