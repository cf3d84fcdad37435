// Lookups on the current file: sections by address, relocation entries,
// symbols by name, the segment table with the program bytes, the symbol span,
// and two tests on locations.
#include "symbols/elf/ElfReloc.h"

#include "symbols/elf/ElfFile.h"
#include "symbols/elf/ElfTypes.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {


// Guards segmentTable: building, clearing and each read of it take this lock.
std::mutex segmentLock;
std::vector<ELF_SEGMENT_RECORD> segmentTable;
// A start above the end stands for a span over no symbols. ELF_CalcSymbolSpan leaves these same
// values when there is no current file.
U32 spanStart = 0xFFFFFFFF;
U32 spanEnd = 0;
U32 spanCount = 0;

// Null when the current file sits in no slot. The section getters used here accept that null and
// answer 0 or null, so a loop over its sections ends at once.
ELF_FILE* Current()
{
  return ElfValid(ELF_CurrentFile.load());
}

// The relocation section that applies to a section: of type REL or RELA,
// its sh_info naming the section. -1 when none.
I32 RelocSectionFor(ELF_FILE* file, U32 section)
{
  for (U32 i = 0; i < ELF_GetSectionCount(file); ++i) {
    const U32 type = ELF_GetSectionType(file, i);
    // A missing header reads as type 0, so the dereference is reached only for an index that has a
    // header.
    if ((type == SHT_REL || type == SHT_RELA) && ELF_GetSectionHeader(file, i)->sh_info == section)
      return static_cast<I32>(i);
  }
  return -1;
}

}  // namespace

// Scans the headers in table order and returns the first match, so where sections overlap the
// lower index wins. Type -1 accepts a section of any type.
I32 ELF_FindSectionByAddr(U32 address, I32 type)
{
  ELF_FILE* file = Current();
  for (U32 i = 0; file && i < ELF_GetSectionCount(file); ++i) {
    const ELF_SECTION_HEADER* h = ELF_GetSectionHeader(file, i);
    // The end is summed in 64 bits. A section at 0xFFFFFF00 of size 0x100 ends at 0x100000000 and
    // so holds 0xFFFFFFFF; in 32 bits its end would wrap to 0 and match nothing. An empty section
    // holds no address.
    if (h->sh_addr <= address && static_cast<U64>(address) < static_cast<U64>(h->sh_addr) + h->sh_size &&
        (type == -1 || h->sh_type == static_cast<U32>(type)))
      return static_cast<I32>(i);
  }
  return -1;
}

I32 ELF_FindCurrentSection(const char* name)
{
  return ELF_FindSectionByName(Current(), name);
}

// Goes from the address to its section, from there to the relocation section applying to it, then
// searches the entries by halving. The entry found may lie below the address, so a caller who
// needs an exact hit must compare the offset. On failure the outputs stay untouched.
int ELF_FindRelocAt(U32 address, U32* relocSection, U32* entry)
{
  ELF_FILE* file = Current();
  const I32 section = ELF_FindSectionByAddr(address, -1);
  const I32 reloc = section >= 0 ? RelocSectionFor(file, static_cast<U32>(section)) : -1;
  if (reloc < 0)
    return -1;
  const U32 size = ELF_GetSectionSize(file, static_cast<U32>(reloc));
  const U32 entSize = ELF_GetSectionEntSize(file, static_cast<U32>(reloc));
  if (size == 0 || entSize == 0 || !ELF_GetSectionData(file, static_cast<U32>(reloc)))
    return -1;
  // Entries are taken to be sorted by offset: the exact one, else the last below.
  I64 low = 0, high = static_cast<I64>(size / entSize) - 1, best = -1;
  // With offsets 0x10, 0x20, 0x30 and address 0x28, entry 1 becomes best, entry 2 lies above and
  // pulls high down to 1, and the search ends with entry 1.
  while (low <= high) {
    const I64 mid = (low + high) / 2;
    ELF_RELOC_ENTRY e;
    if (ELF_GetRelocEntry(file, static_cast<U32>(reloc), static_cast<U32>(mid), &e) != 0)
      return -1;
    if (e.offset == address) {
      best = mid;
      break;
    }
    if (e.offset < address) {
      best = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // Still -1 when the address lies before the first entry's offset.
  if (best < 0)
    return -1;
  if (relocSection)
    *relocSection = static_cast<U32>(reloc);
  if (entry)
    *entry = static_cast<U32>(best);
  return 0;
}

// The symbol index of the relocation exactly at the address, or 0xFFFFFFFF. Name and value are
// optional outputs, written only on success.
U32 ELF_GetRelocSym(U32 address, const char** name, U32* value)
{
  U32 section = 0, index = 0;
  ELF_RELOC_ENTRY e;
  if (ELF_FindRelocAt(address, &section, &index) != 0 || ELF_GetRelocEntry(Current(), section, index, &e) != 0 ||
      e.offset != address)
    return 0xFFFFFFFF;
  const ELF_SYM_HANDLE h = ELF_GetSymHandle(Current(), static_cast<I32>(e.symbolIndex));
  if (!h)
    return 0xFFFFFFFF;
  if (name)
    *name = ELF_GetSymName(h);
  if (value)
    *value = ELF_GetSymValue(h);
  return e.symbolIndex;
}

// A linear scan in which the first of several equal names wins. The name from the handle is
// preferred; ElfSymbolName is asked only when the handle gives none.
I32 ELF_FindSymByName(const char* name)
{
  ELF_FILE* file = Current();
  if (!file || !name)
    return -1;
  for (U32 i = 0; i < ELF_GetSymCountUnchecked(file); ++i) {
    const char* n = ELF_GetSymName(ELF_MakeSymHandle(file, static_cast<I32>(i)));
    if (!n)
      n = ElfSymbolName(file, i);
    if (n && std::strcmp(n, name) == 0)
      return static_cast<I32>(i);
  }
  return -1;
}

// Gives 0 when no symbol has the tag. Here -1 is compared like any other value and is no wildcard,
// unlike in ELF_FindSectionByAddr.
U32 ELF_GetMaxSymSize(I32 type)
{
  ELF_FILE* file = Current();
  U32 largest = 0;
  for (U32 i = 0; file && i < ELF_GetSymCountUnchecked(file); ++i) {
    const ELF_SYM_HANDLE h = ELF_MakeSymHandle(file, static_cast<I32>(i));
    if (ELF_GetSymTag(h) == static_cast<U32>(type)) {
      const U32 size = ELF_GetSymSize(h);
      if (size > largest)
        largest = size;
    }
  }
  return largest;
}

void ElfClearSegmentTable()
{
  std::lock_guard<std::mutex> lock(segmentLock);
  segmentTable.clear();
}

// Collects the rows in a local vector and takes the lock only for the swap, so readers see either
// the old table or the new one. ELF_IsOpen is false while the opening flag is set, so ELF_Open
// clears that flag first; without an open file the table becomes empty.
void ELF_BuildSegmentTable()
{
  std::vector<ELF_SEGMENT_RECORD> table;
  ELF_FILE* file = Current();
  if (ELF_IsOpen(file)) {
    for (U32 i = 0; i < ELF_GetSegmentCount(file); ++i)
      table.push_back(ELF_SEGMENT_RECORD{ELF_GetSegmentVAddr(file, i), ELF_GetSegmentPAddr(file, i),
                                         ELF_GetSegmentFileSize(file, i), ELF_GetSegmentType(file, i),
                                         ELF_GetSegmentData(file, i)});
  }
  std::lock_guard<std::mutex> lock(segmentLock);
  segmentTable.swap(table);
}

// The end is exclusive, and the whole range must lie in the file bytes of one segment. The pointer
// leads into the file image and is good only as long as that image.
const U8* ELF_GetSegmentBytes(U32 start, U32 end)
{
  if (end <= start)
    return nullptr;
  std::lock_guard<std::mutex> lock(segmentLock);
  for (const ELF_SEGMENT_RECORD& s : segmentTable) {
    // For vaddr 0x8000 and filesz 0x100, the range 0x8010 to 0x8020 gives data + 0x10, while
    // 0x80F0 to 0x8110 runs past the end and fits no such row.
    if (s.vaddr <= start && static_cast<U64>(end) <= static_cast<U64>(s.vaddr) + s.filesz)
      return s.data && s.filesz ? s.data + (start - s.vaddr) : nullptr;
  }
  return nullptr;
}

U32 ELF_GetSegmentTableCount()
{
  std::lock_guard<std::mutex> lock(segmentLock);
  return static_cast<U32>(segmentTable.size());
}

// Hands out a copy made under the lock, since a reference into the vector would dangle after the
// next rebuild.
bool ELF_GetSegmentTableEntry(U32 i, ELF_SEGMENT_RECORD* out)
{
  std::lock_guard<std::mutex> lock(segmentLock);
  if (i >= segmentTable.size() || !out)
    return false;
  *out = segmentTable[i];
  return true;
}

void ELF_CalcSymbolSpan()
{
  ELF_FILE* file = Current();
  U32 low = 0xFFFFFFFF, high = 0, count = 0;
  for (U32 i = 0; file && i < ELF_GetSymCountUnchecked(file); ++i) {
    const ELF_SYMBOL* s = ELF_GetSymEntry(file, i);
    const U32 relocated = ELF_RelocateAddr(s->st_value);
    // The marker 0xFFFFFFFF is tested on the value before relocation, so such a symbol is not
    // rounded down here.
    const U32 start = s->st_value == 0xFFFFFFFF ? relocated : ElfAlignToInstruction(relocated);
    const U64 end = static_cast<U64>(start) + ELF_GetSymSize(ELF_MakeSymHandle(file, static_cast<I32>(i)));
    if (start < low)
      low = start;
    // The end is kept in 64 bits and capped: a start of 0xFFFFFFF0 with size 0x20 gives 0xFFFFFFFF
    // instead of wrapping to 0x10.
    if (end > high)
      high = end > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<U32>(end);
    ++count;
  }
  spanStart = low;
  spanEnd = high;
  spanCount = count;
}

U32 ELF_GetSymbolSpanStart()
{
  return spanStart;
}

U32 ELF_GetSymbolSpanEnd()
{
  return spanEnd;
}

U32 ELF_GetSymbolSpanCount()
{
  return spanCount;
}

bool ELF_IsConstLoc(const ELF_SYM_LOC* loc)
{
  return loc && loc->count > 0 && loc->pieces[0].kind == ELF_LOC_CONST && !ELF_IsMixedLoc(loc);
}

bool ELF_IsLocDirect(const ELF_SYM_LOC* loc)
{
  if (!loc || loc->count == 0)
    return false;
  // Looks at the first two pieces at most, whatever the count says; one unsuitable piece among
  // them decides for false.
  for (U32 i = 0; i < loc->count && i < 2; ++i) {
    const ELF_LOC_PIECE& p = loc->pieces[i];
    switch (p.kind) {
    case ELF_LOC_CONST:
    case ELF_LOC_MEM:
    case ELF_LOC_MEM_OFFSET:
      break;
    case ELF_LOC_REG:
    case ELF_LOC_REG_OFFSET:
      // These two register values are markers that name no register to read from.
      if (p.reg == ELF_REG_UNDEFINED || p.reg == ELF_REG_SAME_VALUE)
        return false;
      break;
    default:
      return false;
    }
  }
  return true;
}

bool ELF_IsBuiltinFileName(const char* name)
{
  if (!name)
    return false;
  const size_t n = std::strlen(name);
  auto endsWith = [&](const char* suffix) {
    const size_t k = std::strlen(suffix);
    // The length test must come first, or a name shorter than the suffix would be compared from
    // before its start. Only the ending counts, so a name with a directory in front matches too.
    return n >= k && std::strcmp(name + n - k, suffix) == 0;
  };
  return endsWith("<built-in>") || endsWith("<stdin>");
}
