/*
 * Turns the mapping symbols of the program file into rows sorted by address, each reaching to the
 * start of the next, and finds the row for an address. SetMapFile builds sections, rows and the
 * symbol-to-row table in one go. A lookup finds the section, then tries its per-halfword cache,
 * then searches the rows and remembers a hit. After building, only those cache entries change, so
 * the table must not be rebuilt or freed while another thread looks something up.
 */
#include "device/CoreMapTable.h"

#include "device/CoreInternal.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfReloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves in rank too, where it marks a symbol that has no row.
constexpr U32 kNotLookedUp = 0xFFFFFFFF;
constexpr U32 kSectionNoBits = 8;
constexpr U32 kSectionAlloc = 0x2;
constexpr U32 kSectionExec = 0x4;
constexpr size_t kPrefixSize = 8;

struct SectionCache {
  Core::PROGRAM_SECTION section;
  // One entry per halfword: the row found there. (size + 1) / 2 entries, so
  // that the last byte of an odd-sized section has one too. Both threads
  // fill entries as they look up.
  std::unique_ptr<std::atomic<U32>[]> rows;
};

// rank and the section caches hold row numbers: moving or inserting a row without refilling both
// would make them name the wrong one.
struct MapTable {
  ELF_FILE* file = nullptr;
  std::vector<Core::MAP_ROW> rows;
  std::vector<U32> rank;        // ELF symbol number -> row
  std::vector<SectionCache> sections;
  std::vector<std::string> names;  // the rows' names point here
  U64 codeEnd = 0;
  bool built = false;
};
MapTable mapTable;

bool IsExecutableSection(ELF_FILE* file, U32 shndx)
{
  // A symbol whose section cannot be determined is taken as well.
  if (shndx == 0 || shndx >= ELF_GetSectionCount(file))
    return true;
  return (ELF_GetSectionFlags(file, shndx) & kSectionExec) != 0;
}

void BuildSections(ELF_FILE* file)
{
  const U32 count = ELF_GetSectionCount(file);
  for (U32 i = 1; i < count; ++i) {
    const U32 flags = ELF_GetSectionFlags(file, i);
    const U32 size = ELF_GetSectionSize(file, i);
    // Sections that are not loaded or have no bytes in the file are left out, so an address inside
    // them has no row and no file bytes.
    if (!(flags & kSectionAlloc) || ELF_GetSectionType(file, i) == kSectionNoBits || size == 0)
      continue;
    SectionCache s;
    s.section = {i, ELF_GetSectionAddr(file, i), size, flags};
    // Size 5 gives 3 entries: the last byte, at offset 4, uses entry 2.
    const size_t entries = (size_t(size) + 1) / 2;
    s.rows.reset(new std::atomic<U32>[entries]);
    for (size_t e = 0; e < entries; ++e)
      s.rows[e].store(kNotLookedUp, std::memory_order_relaxed);
    // The highest end of the executable sections closes the last row. The sum is 64 bits wide, so
    // a section ending at 4 GB does not wrap to 0.
    if (flags & kSectionExec)
      mapTable.codeEnd = std::max<U64>(mapTable.codeEnd, U64(s.section.start) + size);
    mapTable.sections.push_back(std::move(s));
  }
}

void FillRows(ELF_FILE* file)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  char prefix[kPrefixSize] = {};
  // Without a prefix there are no rows, but SetMapFile still counts the table as built and the
  // sections stay usable.
  if (!api || !api->GetMapSymPrefix || api->GetMapSymPrefix(prefix, kPrefixSize) == 0)
    return;
  prefix[kPrefixSize - 1] = '\0';
  const size_t prefixLength = std::strlen(prefix);
  const U32 count = ELF_GetSymCount(file);
  for (U32 i = 0; i < count; ++i) {
    const ELF_SYMBOL* s = ELF_GetSymEntry(file, i);
    // The low four bits of st_info are the symbol type and the high four its binding: both must be
    // 0, an untyped local symbol.
    if (!s || (s->st_info & 15) != 0 || (s->st_info >> 4) != 0 || !IsExecutableSection(file, s->st_shndx))
      continue;
    const char* name = ELF_GetSymName(ELF_MakeSymHandle(file, static_cast<I32>(i)));
    if (!name || std::strncmp(name, prefix, prefixLength) != 0)
      continue;
    U32 kind = 0;
    // A plug-in without this slot leaves kind at 0, which is code; a non-zero result drops the
    // symbol.
    if (api->ClassifyMapSym && api->ClassifyMapSym(name, &kind, nullptr, 0) != 0)
      continue;
    mapTable.names.emplace_back(name);
    // Lowered just as SearchRow lowers the address it looks for, so that both compare on the same
    // grid.
    const U64 start = Core::AlignDown(ELF_RelocateAddr(s->st_value));
    mapTable.rows.push_back({start, i, static_cast<U8>(kind), nullptr});
  }
  // The names no longer move: the rows may point at them.
  for (size_t r = 0; r < mapTable.rows.size(); ++r)
    mapTable.rows[r].name = mapTable.names[r].c_str();
  // The names had to be attached before this, since names and rows share an index only until the
  // sort. Being stable, it keeps rows with equal starts in symbol order, and SearchRow then picks
  // the last of them.
  std::stable_sort(mapTable.rows.begin(), mapTable.rows.end(),
                   [](const Core::MAP_ROW& a, const Core::MAP_ROW& b) { return a.start < b.start; });
  for (size_t r = 0; r < mapTable.rows.size(); ++r)
    mapTable.rank[mapTable.rows[r].symbol] = static_cast<U32>(r);
}

const SectionCache* SectionOf(U64 address)
{
  for (const SectionCache& s : mapTable.sections) {
    if (address >= s.section.start && address < U64(s.section.start) + s.section.size)
      return &s;
  }
  return nullptr;
}

I32 SearchRow(U64 address)
{
  if (mapTable.rows.empty())
    return -1;
  const U64 a = Core::AlignDown(address);
  // Finds the first row that starts after the address and steps back one. With starts 0x100, 0x120
  // and 0x140, address 0x130 gives row 1, and 0xF0 gives -1.
  auto after = std::upper_bound(mapTable.rows.begin(), mapTable.rows.end(), a,
                                [](U64 key, const Core::MAP_ROW& row) { return key < row.start; });
  if (after == mapTable.rows.begin())
    return -1;
  return static_cast<I32>(after - mapTable.rows.begin() - 1);
}

}  // namespace

namespace Core {

void FreeMapTable()
{
  // Row, section and name pointers handed out earlier end here.
  mapTable = MapTable();
}

bool IsMapTableBuilt()
{
  return mapTable.built;
}

I32 SetMapFile(ELF_FILE* file)
{
  FreeMapTable();
  const CORE_STATIC_INFO& info = GetStaticInfo();
  // The symbol engine gets the alignment and stack pointer index even when there is no file to
  // build from.
  ELF_SetInstAlignment(info.instAlignment);
  ELF_SetSpRegIndex(info.spIndex);
  if (!file)
    return -1;
  mapTable.file = file;
  // Sized before FillRows, which writes into it by symbol number.
  mapTable.rank.assign(ELF_GetSymCount(file), kNotLookedUp);
  BuildSections(file);
  FillRows(file);
  mapTable.built = true;
  return 0;
}

I32 FindMapIndex(U64 address)
{
  if (mapTable.sections.empty())
    return -1;
  const SectionCache* s = SectionOf(address);
  if (!s)
    return -1;
  // In a section at 0x200, address 0x207 uses entry 3, shared with 0x206.
  std::atomic<U32>& entry = s->rows[(address - s->section.start) >> 1];
  const U32 cached = entry.load(std::memory_order_relaxed);
  if (cached != kNotLookedUp)
    return static_cast<I32>(cached);
  const I32 row = SearchRow(address);
  // A miss is not remembered, so an address before the first row is searched again each time. Two
  // threads may store the same entry, but both find the same number.
  if (row >= 0)
    entry.store(static_cast<U32>(row), std::memory_order_relaxed);
  return row;
}

U32 GetMapRowCount()
{
  return static_cast<U32>(mapTable.rows.size());
}

const MAP_ROW* GetMapRow(I32 row)
{
  // Accepts -1, so the result of FindMapIndex or GetMapRowOfSymbol can be passed in unchecked.
  return row >= 0 && static_cast<size_t>(row) < mapTable.rows.size() ? &mapTable.rows[static_cast<size_t>(row)] : nullptr;
}

I32 GetMapRowOfSymbol(U32 symbol)
{
  if (symbol >= mapTable.rank.size() || mapTable.rank[symbol] == kNotLookedUp)
    return -1;
  return static_cast<I32>(mapTable.rank[symbol]);
}

U64 GetMapRowEnd(I32 row)
{
  // The row must be valid: -1 would wrap to 0 and return the start of the first row.
  const size_t next = static_cast<size_t>(row) + 1;
  return next < mapTable.rows.size() ? mapTable.rows[next].start : mapTable.codeEnd;
}

int GetMapKind(U64 address)
{
  const MAP_ROW* row = GetMapRow(FindMapIndex(address));
  // -1 stands apart from the kinds, so an address without a row does not count as data in
  // IsInDataRow.
  return row ? row->kind : -1;
}

bool IsInDataRow(U64 address)
{
  return GetMapKind(address) == 1;
}

U32 GetProgramSectionCount()
{
  return static_cast<U32>(mapTable.sections.size());
}

const PROGRAM_SECTION* GetProgramSection(U32 i)
{
  return i < mapTable.sections.size() ? &mapTable.sections[i].section : nullptr;
}

U64 GetCodeEnd()
{
  return mapTable.codeEnd;
}

const U8* GetProgramFileBytes(U64 address, U32 size)
{
  const SectionCache* s = SectionOf(address);
  // The range must lie within one section; one that runs on into the next gives null even if both
  // have bytes.
  if (!s || size == 0 || address + size > U64(s->section.start) + s->section.size)
    return nullptr;
  // Asked of the engine each time: it answers null once the file is closed.
  const U8* data = ELF_GetSectionData(mapTable.file, s->section.index);
  return data ? data + (address - s->section.start) : nullptr;
}

bool ReadProgramFileBytes(U64 address, U32 size, U8* out)
{
  const U8* bytes = GetProgramFileBytes(address, size);
  if (!bytes || !out)
    return false;
  std::memcpy(out, bytes, size);
  return true;
}

}  // namespace Core
