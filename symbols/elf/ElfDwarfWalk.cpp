// The unit walk of the load: every entry of every unit is visited once, in
// file order; the collectors decide which entries the lists keep.
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfUnitReaders.h"
#include "symbols/elf/ElfWalkCollectors.h"

#include <dwarf.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

struct Ancestor {
  Dwarf_Die die;
  ELF_ENTRY* entry;
  ELF_ENTRY* enclosingFunc;  // for the ancestor's children
};

// The item of an entry met below the stack of its ancestors (empty for a
// unit's entry), of either walk.
template <typename Stack>
ElfWalkItem WalkItemOf(ELF_FILE* file, const ELF_UNIT* unit, ELF_ENTRY* e, const Stack& stack)
{
  ElfWalkItem w{};
  w.file = file;
  w.entry = e;
  w.tag = e->tag;
  w.fromInfo = unit->fromInfo;
  w.depth = static_cast<I32>(stack.size());
  if (!stack.empty()) {
    w.parent = stack.back().entry;
    w.enclosingFunc = stack.back().enclosingFunc;
  }
  return w;
}

// Visits one entry; false when it cannot be read.
bool Visit(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die die, const std::vector<Ancestor>& stack,
           std::vector<U32>* summaries, Ancestor* self)
{
  ELF_ENTRY* e = ElfEntryOfDie(file, unit, die);
  if (!e)
    return false;
  ElfWalkItem w = WalkItemOf(file, unit, e, stack);
  w.die = die;
  ElfVisitEntry(w, summaries);
  self->die = die;
  self->entry = e;
  self->enclosingFunc = ElfIsFunctionTag(e->tag) ? e : w.enclosingFunc;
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
int WalkUnit(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die unitDie)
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
    if (budget-- == 0 || !Visit(file, unit, die, stack, &summaries, &self)) {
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

// Walks a unit from a helper's records of its entries as WalkUnit walks it
// from the library's: the same entries made, visited and kept in the same
// order; -1 where WalkUnit fails.
int ReplayUnit(ELF_FILE* file, ELF_UNIT* unit, const ElfUnitEntries& entries)
{
  struct Open {
    ELF_ENTRY* entry;
    ELF_ENTRY* enclosingFunc;  // for its children
  };
  std::vector<Open> stack;  // the ancestors of the next record, by depth
  for (const ElfEntryRecord& r : entries.records) {
    if (r.depth > stack.size())
      return -1;
    stack.resize(r.depth);
    ELF_ENTRY* e = ElfMakeEntry(file, unit, r.offset, r.tag, (r.facts & ELF_RECORD_CHILDREN) != 0);
    if (!e)
      return -1;
    ElfWalkItem w = WalkItemOf(file, unit, e, stack);
    w.record = &r;
    ElfVisitEntry(w, nullptr);
    stack.push_back({e, ElfIsFunctionTag(e->tag) ? e : w.enclosingFunc});
  }
  return 0;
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
    if (WalkUnit(file, unit, die) < 0)
      ELF_LogError(ELF_ERR_TYPE_UNIT);
    dwarf_dealloc_die(die);
    ++debug->typeUnitCount;
  }
  times->typeTree = Nanoseconds(Clock::now() - start);

  // Helpers read the line programs ahead, and the entries of large files.
  ElfUnitReaders readers(file, debug->infoSize ? ELF_GetLoadThreads() : 1, ElfReadEntriesAhead(debug->infoSize));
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
    ElfUnitAhead ahead = readers.Take(position);
    if (ahead.dieOffset != unit->dieOffset)
      ahead = ElfUnitAhead{};
    const int walked = ahead.entries ? ReplayUnit(file, unit, *ahead.entries) : WalkUnit(file, unit, die);
    ahead.entries.reset();
    if (walked < 0)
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
    if (ELF_LoadSrcLines(file, unitEntry, ahead.lines.get()) < 0)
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
