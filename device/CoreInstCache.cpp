/*
 * Holds decoded instructions in a two-level table: the upper half of an address picks the page,
 * the lower half the entry. AnalyzeProgram cuts the executable sections into code regions by the
 * mapping table and hands each to AnalyzeAdd, which decodes step by step and stores the results.
 * GetInstLength reads the table first and decodes on a miss without storing. Threads may add pages
 * at the same time, but ClearInstCache must not run while another thread still uses a page.
 */
#include "device/CoreInstCache.h"

#include "device/CoreInternal.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/DataCache.h"
#include "device/RegCache.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfReloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// 65,536 pages of 64 KB each span the 4 GB address space.
constexpr U32 kPageCount = 0x10000;
constexpr U32 kEntriesPerPage = 0x8000;  // one per halfword
constexpr U32 kExecutable = 0x4;
constexpr U64 kAddressLimit = 0xFFFFFFFF;

static_assert(kEntriesPerPage * sizeof(CORE_INST_INFO) == Core::kInstCachePageBytes, "instruction cache page size");

// Page pointers are read by both threads; a page appears once and is freed
// only by ClearInstCache.
std::atomic<CORE_INST_INFO*> pages[kPageCount];

CORE_INST_INFO* PageOf(U32 address)
{
  return pages[address >> 16].load(std::memory_order_acquire);
}

U32 EntryOf(U32 address)
{
  // Address 0x08001236 lies in page 0x0800 at entry 0x91B; the odd address 0x08001237 shares that
  // entry.
  return (address & 0xFFFF) >> 1;
}

bool StoreEntry(U32 address, const CORE_INST_INFO& info)
{
  std::atomic<CORE_INST_INFO*>& slot = pages[address >> 16];
  CORE_INST_INFO* page = slot.load(std::memory_order_acquire);
  if (!page) {
    // The parentheses zero the page, and length 0 is what marks an entry as not analysed.
    page = new (std::nothrow) CORE_INST_INFO[kEntriesPerPage]();
    if (!page)
      return false;
    CORE_INST_INFO* expected = nullptr;
    // If another thread installed a page first, the exchange fails and puts that page into
    // expected; ours is dropped and the entry goes into the other one.
    if (!slot.compare_exchange_strong(expected, page, std::memory_order_acq_rel)) {
      delete[] page;
      page = expected;
    }
  }
  page[EntryOf(address)] = info;
  return true;
}

}  // namespace

namespace Core {

I32 GetCachedInstInfo(CORE_INST_INFO* out, U32 address)
{
  const CORE_INST_INFO* page = PageOf(address);
  if (!page)
    return -1;
  const CORE_INST_INFO& entry = page[EntryOf(address)];
  if (out)
    *out = entry;
  return entry.length > 0 ? 0 : -1;
}

int AnalyzeInstAt(U64 address, CORE_INST_INFO* out)
{
  const CORE_PLUGIN_API* api = GetPluginApi();
  if (!api || !api->AnalyzeInst)
    return 1;
  const int result = api->AnalyzeInst(address, out);
  // A failed call may have left a partly filled entry. A positive result keeps what the plug-in
  // wrote.
  if (result < 0)
    std::memset(out, 0, sizeof *out);
  return result;
}

U32 GetInstLength(U64 address)
{
  CORE_INST_INFO info{};
  // Above 32 bits the cast would land on the entry of an unrelated low address, so the cache is
  // passed over.
  if (address <= kAddressLimit && GetCachedInstInfo(&info, static_cast<U32>(address)) == 0)
    return static_cast<U32>(std::min(info.length, 255));
  // A page without a valid entry here has still been copied into info, so it is cleared before
  // decoding.
  info = CORE_INST_INFO{};
  if (AnalyzeInstAt(address, &info) >= 0 && info.length > 0)
    return static_cast<U32>(std::min(info.length, 255));
  return 0;
}

U32 AnalyzeAdd(U64 start, U64 end, const U8* bytes)
{
  if (!IsInitialised()) {
    LogText("Failed to analyze instruction byte stream: module not initialized", CORE_LOG_WARNING);
    return 0;
  }
  if (start >= end) {
    LogText("Invalid address range input to function Core::AnalyzeAdd", CORE_LOG_WARNING);
    return 0;
  }
  if (!bytes)
    return 0;
  if (start >= kAddressLimit || end >= kAddressLimit) {
    LogText("Cannot add to instruction cache outside 32-bit address range", CORE_LOG_WARNING);
    return 0;
  }
  U32 entered = 0;
  // The walk may begin just below start: with alignment 2, 0x101 starts at 0x100.
  for (U64 at = AlignDown(start); at < end;) {
    CORE_INST_INFO info{};
    const int result = AnalyzeInstAt(at, &info);
    // The plug-in may change the alignment: read it after every call.
    const U64 alignment = InstAlignment();
    if (result != 0) {
      at += alignment;
      continue;
    }
    StoreEntry(static_cast<U32>(at), info);
    const U64 length = info.length > 0 ? static_cast<U64>(info.length) : 0;
    entered += static_cast<U32>(length);
    // Advancing by at least the alignment keeps the loop moving when the length is 0; with
    // alignment 2, a length of 4 advances by 4.
    at += std::max(alignment, length);
  }
  return entered;
}

U32 AnalyzeProgram()
{
  ELF_FILE* file = GetProgramFile();
  if (!file)
    return 0;
  const bool translated = ELF_GetRelocRegionCount() > 0;
  U32 entered = 0;
  const U32 sectionCount = ELF_GetSectionCount(file);
  // Section 0 is the reserved null entry of an ELF section table.
  for (U32 s = 1; s < sectionCount; ++s) {
    if (!(ELF_GetSectionFlags(file, s) & kExecutable))
      continue;
    const U64 sectionStart = ELF_GetSectionAddr(file, s);
    const U64 sectionEnd = sectionStart + ELF_GetSectionSize(file, s);
    for (U64 at = sectionStart; at < sectionEnd;) {
      const U64 alignment = InstAlignment();
      const I32 index = FindMapIndex(at);
      const MAP_ROW* row = GetMapRow(index);
      // With no row here, or a row of symbol 0, the rest of this section is left out.
      if (!row || row->symbol < 1)
        break;
      if (GetMapRowOfSymbol(row->symbol) < 0) {
        at += alignment;
        continue;
      }
      // A row may reach beyond the section on both sides: row 0x100 to 0x300 in section 0x200 to
      // 0x280 is cut to 0x200 to 0x280.
      const U64 regionStart = std::max(row->start, sectionStart);
      const U64 regionEnd = std::min(GetMapRowEnd(index), sectionEnd);
      // A region that ends at or before the current address would hold the walk in place or move
      // it back, so it steps on by one alignment instead.
      if (regionStart >= regionEnd || regionEnd <= at) {
        at += alignment;
        continue;
      }
      if (row->kind == 0) {
        // Rows carry relocated addresses but the file is looked up by link address. The pointer
        // only proves that the file has bytes there; null makes AnalyzeAdd enter nothing.
        const U64 fileAddress = translated ? ELF_UnrelocateAddr(static_cast<U32>(regionStart)) : regionStart;
        entered += AnalyzeAdd(regionStart, regionEnd, GetProgramFileBytes(fileAddress, 1));
      }
      at = regionEnd;
    }
  }
  return entered;
}

void ClearInstCache()
{
  // The exchange empties the slot before the page is freed, so two clearing calls cannot free the
  // same page.
  for (std::atomic<CORE_INST_INFO*>& slot : pages)
    delete[] slot.exchange(nullptr, std::memory_order_acq_rel);
}

U32 GetInstCachePageCount()
{
  U32 count = 0;
  for (const std::atomic<CORE_INST_INFO*>& slot : pages)
    count += slot.load(std::memory_order_relaxed) ? 1 : 0;
  return count;
}

void ClearCaches()
{
  DataCache_Clear();
  RegCache_Invalidate();
  ClearInstCache();
}

}  // namespace Core
