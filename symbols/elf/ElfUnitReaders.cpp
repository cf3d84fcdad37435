#include "symbols/elf/ElfUnitReaders.h"

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfObjectAccess.h"

#include <dwarf.h>
#include <libdwarf.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Units a helper may read ahead of the one the loading thread waits for:
// enough to keep the helpers busy, few enough that what they read stays small.
const size_t kAhead = 32;
const U32 kAutoThreads = 4;
// Below this much of .debug_info the loading thread walks the entries
// itself, unless a count of threads was set: helpers would gain little.
const U32 kEntriesAheadSize = 1u << 20;
const U32 kMaxThreads = 16;

std::atomic<U32> loadThreads{0};

// A helper's instance reports nothing: what fails there is read again by
// the loading thread, which reports it.
void Silent(Dwarf_Error, Dwarf_Ptr) {}

void Drop(Dwarf_Debug dbg, Dwarf_Error error)
{
  if (error)
    dwarf_dealloc_error(dbg, error);
}

bool ReadRows(Dwarf_Debug dbg, Dwarf_Line_Context context, ElfUnitLines* out)
{
  Dwarf_Signed base = 1, fileCount = 0, end = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_srclines_files_indexes(context, &base, &fileCount, &end, &error) != DW_DLV_OK) {
    Drop(dbg, error);
    return false;
  }
  out->fileBase = static_cast<I32>(base);
  Dwarf_Line* lines = nullptr;
  Dwarf_Signed count = 0;
  if (dwarf_srclines_from_linecontext(context, &lines, &count, &error) != DW_DLV_OK || count <= 0) {
    Drop(dbg, error);
    return false;
  }
  out->rows.reserve(static_cast<size_t>(count));
  for (Dwarf_Signed i = 0; i < count; ++i) {
    Dwarf_Addr address = 0;
    Dwarf_Unsigned line = 0, fileNumber = 0, column = 0;
    Dwarf_Bool endSequence = 0, isStmt = 0;
    if (dwarf_lineaddr(lines[i], &address, &error) != DW_DLV_OK ||
        dwarf_lineno(lines[i], &line, &error) != DW_DLV_OK ||
        dwarf_lineoff_b(lines[i], &column, &error) != DW_DLV_OK ||
        dwarf_line_srcfileno(lines[i], &fileNumber, &error) != DW_DLV_OK ||
        dwarf_lineendsequence(lines[i], &endSequence, &error) != DW_DLV_OK ||
        dwarf_linebeginstatement(lines[i], &isStmt, &error) != DW_DLV_OK) {
      Drop(dbg, error);
      return false;
    }
    out->rows.push_back({static_cast<U32>(address), static_cast<U32>(line), static_cast<U32>(column),
                         endSequence != 0, isStmt != 0, fileNumber});
  }
  return true;
}

// The unit's rows; null when any step fails. The file names stay with the
// loading thread: the library builds them in static buffers.
std::unique_ptr<ElfUnitLines> ReadLines(Dwarf_Debug dbg, Dwarf_Die die)
{
  auto out = std::make_unique<ElfUnitLines>();
  Dwarf_Bool hasLines = 0;
  Dwarf_Unsigned version = 0;
  Dwarf_Small tableCount = 0;
  Dwarf_Line_Context context = nullptr;
  Dwarf_Error error = nullptr;
  bool ok = dwarf_hasattr(die, DW_AT_stmt_list, &hasLines, &error) == DW_DLV_OK && hasLines &&
            dwarf_srclines_b(die, &version, &tableCount, &context, &error) == DW_DLV_OK;
  Drop(dbg, error);
  if (ok) {
    ok = ReadRows(dbg, context, out.get());
    dwarf_srclines_dealloc_b(context);
  }
  if (!ok)
    out.reset();
  return out;
}

// What the helper reads of the current unit, which spans offset to end.
ElfUnitAhead ReadUnit(Dwarf_Debug dbg, U32 offset, U32 end, bool entries, ElfAbbrevCache* cache)
{
  ElfUnitAhead unit;
  Dwarf_Die die = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_siblingof_b(dbg, nullptr, true, &die, &error) != DW_DLV_OK) {
    Drop(dbg, error);
    return unit;
  }
  Dwarf_Off dieOffset = 0;
  if (dwarf_dieoffset(die, &dieOffset, &error) == DW_DLV_OK && dieOffset <= 0x7FFFFFFF) {
    unit.dieOffset = static_cast<U32>(dieOffset);
    unit.lines = ReadLines(dbg, die);
    if (entries)
      unit.entries = ElfReadUnitEntries(dbg, die, offset, end, cache);
  }
  Drop(dbg, error);
  dwarf_dealloc_die(die);
  return unit;
}

}  // namespace

void ELF_SetLoadThreads(U32 threads)
{
  loadThreads.store(threads);
}

U32 ELF_GetLoadThreads()
{
  const U32 threads = loadThreads.load();
  if (threads != 0)
    return threads;
  return std::max(1u, std::min(kAutoThreads, std::thread::hardware_concurrency()));
}

bool ElfReadEntriesAhead(U32 infoSize)
{
  const U32 threads = loadThreads.load();
  return threads != 0 ? threads > 1 : infoSize >= kEntriesAheadSize && ELF_GetLoadThreads() > 1;
}

ElfUnitReaders::ElfUnitReaders(ELF_FILE* file, U32 threads, bool entries)
    : helpers_(threads > 1 ? std::min(threads, kMaxThreads) - 1 : 0), entries_(entries)
{
  next_.assign(helpers_, 0);
  finished_.assign(helpers_, false);
  threads_.reserve(helpers_);
  for (size_t h = 0; h < helpers_; ++h)
    threads_.emplace_back(&ElfUnitReaders::Run, this, file, h);
}

ElfUnitReaders::~ElfUnitReaders()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_)
    t.join();
#ifdef __GLIBC__
  // Each helper allocated from an arena of its own, whose freed memory would
  // stay with the process through the rest of the load.
  if (helpers_ > 0)
    malloc_trim(0);
#endif
}

ElfUnitAhead ElfUnitReaders::Take(size_t n)
{
  if (helpers_ == 0)
    return {};
  const size_t helper = n % helpers_;
  std::unique_lock<std::mutex> lock(mutex_);
  wanted_ = std::max(wanted_, n);
  changed_.notify_all();
  changed_.wait(lock, [&] { return next_[helper] > n || finished_[helper]; });
  auto it = done_.find(n);
  if (it == done_.end())
    return {};
  ElfUnitAhead unit = std::move(it->second);
  // Units skipped by the loading thread are not wanted any more.
  done_.erase(done_.begin(), std::next(it));
  return unit;
}

bool ElfUnitReaders::WaitForRoom(size_t n)
{
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stop_ || n < wanted_ + kAhead; });
  return !stop_;
}

void ElfUnitReaders::Put(size_t n, ElfUnitAhead unit)
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t helper = n % helpers_;
    if (n >= wanted_)
      done_[n] = std::move(unit);
    next_[helper] = n + 1;
  }
  changed_.notify_all();
}

void ElfUnitReaders::Run(ELF_FILE* file, size_t helper)
{
  Dwarf_Obj_Access_Interface* access = ELF_CreateObjAccess(file);
  Dwarf_Debug dbg = nullptr;
  Dwarf_Error error = nullptr;
  ElfUntrackedLibraryObjects();
  if (access && dwarf_object_init_b(access, Silent, nullptr, DW_GROUPNUMBER_ANY, &dbg, &error) == DW_DLV_OK) {
    ElfAbbrevCache cache;
    U64 offset = 0;  // of the current unit's header
    for (size_t n = 0;; ++n) {
      Dwarf_Unsigned headerLength = 0, abbrevOffset = 0, typeOffset = 0, next = 0;
      Dwarf_Half version = 0, addressSize = 0, lengthSize = 0, extensionSize = 0, unitType = 0;
      Dwarf_Sig8 signature;
      std::memset(&signature, 0, sizeof signature);
      if (dwarf_next_cu_header_d(dbg, true, &headerLength, &version, &abbrevOffset, &addressSize, &lengthSize,
                                 &extensionSize, &signature, &typeOffset, &next, &unitType, &error) != DW_DLV_OK)
        break;
      const U64 start = offset;
      offset = next;
      if (n % helpers_ != helper)
        continue;
      if (!WaitForRoom(n))
        break;
      if (next <= start || next > 0x7FFFFFFF)
        Put(n, ElfUnitAhead{});
      else
        Put(n, ReadUnit(dbg, static_cast<U32>(start), static_cast<U32>(next), entries_, &cache));
    }
    Drop(dbg, error);
    error = nullptr;
    if (dwarf_object_finish(dbg, &error) != DW_DLV_OK)
      Drop(nullptr, error);
  } else {
    Drop(nullptr, error);
  }
  ELF_FreeObjAccess(access);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_[helper] = true;
  }
  changed_.notify_all();
}
