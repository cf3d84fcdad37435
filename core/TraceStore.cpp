/*
 * Keeps recorded instruction addresses, markers and time stamps in one global store and converts
 * instruction positions to cycles or time and back. TraceStore_Init sets up the three arrays and
 * has to run before the other functions use them. The stamps of a block are added before its
 * instructions, because the current instruction count is their base. TimeStamps_UpdateScale then
 * derives the two rates from the stored stamps. A conversion searches for a stamp near the wanted
 * value, interpolates towards the next one, and beyond the last stamp continues at the
 * extrapolation rate.
 */
#include "core/TraceStore.h"

#include "core/EnumTable.h"
#include "core/ErrorTable.h"
#include "core/Util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TRACE_STORE g_TraceStore;

namespace {

// The compared stamp values are converted integers, so this tolerance amounts to a test for
// equality.
const double kEpsilon = 1e-15;
const int kInvalidStampRecord = 91;

// The three-way answer of the store's comparisons; an item below the key is
// remembered for the nearest-item search.
int Order(bool equal, bool keyFirst, const void* item)
{
  // Equality is tested first, so a caller passes only the strict "key comes first" condition of
  // its own sort direction.
  if (equal)
    return 0;
  if (keyFirst)
    return -1;
  UTIL_LastLowerElement = item;
  return 1;
}

const CHUNK_COMPARE CompareI64 = ChunkCompareItems<I64, UTIL_CompareI64>;
const CHUNK_COMPARE CompareI32 = ChunkCompareItems<I32, UTIL_CompareI32>;

}  // namespace

// By instruction index, ascending.
static int TimeStamps_CompareIndex(const void* key, const void* item)
{
  const U32 k = static_cast<const TraceTimestamp*>(key)->index;
  const U32 v = static_cast<const TraceTimestamp*>(item)->index;
  return Order(k == v, k < v, item);
}

// By cycle value, descending.
static int TimeStamps_CompareTimeDesc(const void* key, const void* item)
{
  // Cycle values fall as the index grows, so a larger key comes first here. This lets the same
  // array, stored by index, be searched by time as well.
  const U64 k = static_cast<const TraceTimestamp*>(key)->cycles;
  const U64 v = static_cast<const TraceTimestamp*>(item)->cycles;
  return Order(k == v, k > v, item);
}

namespace {

const TraceTimestamp* Stamp(I64 i)
{
  return static_cast<const TraceTimestamp*>(ChunkArray_GetItem(&g_TraceStore.timestamps, i));
}

U64 InstructionCount()
{
  return U64(g_TraceStore.instructions.Count);
}

// Doubles outside the range of the integer type are clamped, not undefined.
U32 ToIndexKey(double index)
{
  // The negated test also catches NaN, which fails every comparison and must not reach the cast.
  if (!(index > 0))
    return 0;
  if (index >= 4294967295.0)
    return 0xFFFFFFFFu;
  return static_cast<U32>(index);
}

U64 ToCycleKey(double cycles)
{
  if (!(cycles > 0))
    return 0;
  // The literal rounds to 2^64 as a double, so every value that passes this test fits into a U64.
  if (cycles >= 18446744073709551615.0)
    return ~U64(0);
  return static_cast<U64>(cycles);
}

bool AcceptsAfter(const TraceTimestamp& last, const TraceTimestamp& next)
{
  // Equal cycle values are accepted, since neighbouring instructions may share one, but an equal
  // index is not.
  return next.cycles <= last.cycles && next.index > last.index;
}

void ReportInvalidStamp(const TraceTimestamp& stamp)
{
  // One warning is given until ClearTraceStore resets the flag; a trace with many bad stamps would
  // otherwise flood the receiver.
  if (g_TraceStore.invalidStampReported)
    return;
  g_TraceStore.invalidStampReported = true;
  if (!g_TraceStore.report)
    return;
  char text[256];
  ERR_Format(kInvalidStampRecord, text, sizeof text, (unsigned long long)stamp.cycles, unsigned(stamp.index));
  g_TraceStore.report(text, 0);
}

// A position converted to the time scale before the division by the clock.
double ToScale(double index, int format, bool* exact)
{
  // Instruction counts run opposite to indexes: with 100 instructions, index 0 gives 99 and index
  // 99 gives 0. For the time format the result is still in cycles, and the caller divides by the
  // clock. The exact flag is written for cycles and time only, so the caller must preset it.
  switch (format) {
    case TIMESTAMP_FORMAT_INST_CNT: return double(InstructionCount()) - index - 1;
    case TIMESTAMP_FORMAT_CYCLES:
    case TIMESTAMP_FORMAT_TIME: {
      int interpolated = 1;
      const double cycles = InstIndexToCycles(index, &interpolated);
      if (exact)
        *exact = interpolated == 0;
      return cycles;
    }
    default: return index;
  }
}

}  // namespace

void TraceStore_Init(U64 capacity, U64 cpuFrequency)
{
  ChunkArray_Init(&g_TraceStore.instructions, sizeof(U32), CompareI32, &UTIL_LastLowerElement);
  ChunkArray_Init(&g_TraceStore.markers, sizeof(I64), CompareI64, &UTIL_LastLowerElement);
  ChunkArray_Init(&g_TraceStore.timestamps, sizeof(TraceTimestamp), TimeStamps_CompareIndex, &UTIL_LastLowerElement);
  g_TraceStore.capacity = capacity;
  // The frequency is a divisor in the time conversions, so zero is replaced by 1.
  g_TraceStore.cpuFrequency = cpuFrequency ? cpuFrequency : 1;
  ClearTraceStore();
}

void TraceStore_SetReportCallback(TRACE_REPORT_CALLBACK report)
{
  g_TraceStore.report = report;
}

void ClearTraceStore()
{
  // Only the data and what was derived from it are reset; capacity, clock frequency and report
  // callback survive.
  ChunkArray_Free(&g_TraceStore.instructions);
  ChunkArray_Free(&g_TraceStore.markers);
  ChunkArray_Free(&g_TraceStore.timestamps);
  g_TraceStore.avgCyclesPerInst = 1.0;
  g_TraceStore.extrapolationRate = 1.0;
  g_TraceStore.invalidStampReported = false;
}

U64 TraceStore_AppendInstructions(const U32* addrs, U64 count)
{
  const U64 stored = InstructionCount();
  // Testing the capacity here keeps the unsigned subtraction below from wrapping. With a capacity
  // of 1000 and 900 stored, a block of 200 keeps its first 100.
  if (!addrs || stored >= g_TraceStore.capacity)
    return 0;
  const U64 kept = std::min(count, g_TraceStore.capacity - stored);
  if (kept == 0 || ChunkArray_AppendN(&g_TraceStore.instructions, static_cast<I64>(kept),
                                      reinterpret_cast<const U8*>(addrs)) < 0)
    return 0;
  return kept;
}

void TraceStore_ClearMarkers()
{
  ChunkArray_Free(&g_TraceStore.markers);
}

bool TraceStore_IsMarker(I64 index)
{
  const I64 pos = ChunkArray_BinarySearch(&g_TraceStore.markers, &index, CompareI64);
  const I64* marker = static_cast<const I64*>(ChunkArray_GetItem(&g_TraceStore.markers, pos));
  if (marker && *marker == index)
    return true;
  // Index -1 counts as a marker even when it is not in the array.
  return index == -1;
}

namespace {

// The first reference that orders after the value (upper) or at or after it.
I64 FirstReference(I64 value, bool upper)
{
  // Halves the range lo to hi until both meet. For the markers 3, 5, 5, 9 and the value 5, the
  // lower search gives position 1 and the upper one 3. When no marker qualifies, the result is the
  // marker count, one past the end.
  const CHUNK_ARRAY& markers = g_TraceStore.markers;
  I64 lo = 0;
  I64 hi = markers.Count;
  while (lo < hi) {
    const I64 mid = lo + (hi - lo) / 2;
    const I64 v = *static_cast<const I64*>(ChunkArray_GetItem(&markers, mid));
    if (upper ? v <= value : v < value)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

int TimeRefs_Insert(const I64* index)
{
  if (!index)
    return -1;
  // Equal references keep their order: the new one goes after them.
  return ChunkArray_InsertAt(&g_TraceStore.markers, FirstReference(*index, true), index);
}

I64 TimeRefs_Find(I64 index, I64 key)
{
  const CHUNK_ARRAY& markers = g_TraceStore.markers;
  if (index < -1 || index >= I64(InstructionCount()) || markers.Count == 0)
    return -1;
  // A match must equal index and be at least key, so the search starts at the larger of the two.
  // With the markers 3, 5, 5, 9, index 5 and key 0 give position 1; key 6 leads to the marker 9,
  // which is not 5, and gives -1.
  const I64 pos = FirstReference(index == -1 ? key : std::max(index, key), false);
  const I64* found = static_cast<const I64*>(ChunkArray_GetItem(&markers, pos));
  if (!found || (index != -1 && *found != index))
    return -1;
  return pos;
}

int TraceStore_AddTimestamps(I64 count, TraceTimestamp* stamps)
{
  if (count <= 0 || !stamps)
    return 0;
  CHUNK_ARRAY& table = g_TraceStore.timestamps;
  // Positions ahead of the first stamp would have nothing to start from, so an empty table gets a
  // stamp for index 0. With first stamp 10/1000 and last 20/900 (index/cycles), the slope is 100 /
  // 10 = 10 and the new stamp gets 1000 + 10 * 10 = 1100 cycles.
  if (table.Count == 0 && stamps[0].index != 0) {
    // Extrapolate the most recent instruction's cycles along the batch's
    // slope; a batch of one stamp has none and takes the average instead.
    const TraceTimestamp& first = stamps[0];
    const TraceTimestamp& last = stamps[count - 1];
    double slope = g_TraceStore.avgCyclesPerInst;
    if (first.index != last.index) {
      const double span = std::fabs(double(first.index) - double(last.index));
      slope = (double(first.cycles) - double(last.cycles)) / span;
    }
    TraceTimestamp zero = {ToCycleKey(double(first.cycles) + slope * first.index), 0, 0};
    ChunkArray_Append(&table, &zero);
  }

  // The base is the count before the block is appended, so calling this after
  // TraceStore_AppendInstructions would shift the stamps by the length of the block. The
  // extrapolation above needs the relative indexes and therefore comes first.
  const U32 base = static_cast<U32>(InstructionCount());
  for (I64 i = 0; i < count; ++i)
    stamps[i].index += base;

  const TraceTimestamp* lastAccepted = nullptr;
  for (I64 i = 0; i < count; ++i) {
    // The comparison is with the last accepted stamp, not the previous one, so a single bad stamp
    // does not cause the good ones after it to be rejected. The first stamp of a batch has no
    // predecessor here and is taken as it is.
    if (lastAccepted && !AcceptsAfter(*lastAccepted, stamps[i])) {
      ReportInvalidStamp(stamps[i]);
      continue;
    }
    if (ChunkArray_Append(&table, &stamps[i]) == 0)
      lastAccepted = &stamps[i];
  }
  return 0;
}

void TimeStamps_UpdateScale()
{
  g_TraceStore.avgCyclesPerInst = 1.0;
  g_TraceStore.extrapolationRate = 1.0;
  const CHUNK_ARRAY& table = g_TraceStore.timestamps;
  if (table.Count < 2)
    return;
  const TraceTimestamp* first = Stamp(0);
  const TraceTimestamp* last = Stamp(table.Count - 1);
  // The average spans the whole table: stamps 0/1100 and 100/900 give 200 / 100 = 2 cycles per
  // instruction. Equal indexes leave it at 1, which avoids a division by zero.
  if (last->index != first->index)
    g_TraceStore.avgCyclesPerInst =
      std::fabs(double(last->cycles) - double(first->cycles)) / (double(last->index) - double(first->index));
  TimeStamps_UpdateTailScale();
}

void TimeStamps_UpdateTailScale()
{
  // Starts from the average, which must be up to date, and only ever lowers it.
  g_TraceStore.extrapolationRate = g_TraceStore.avgCyclesPerInst;
  const CHUNK_ARRAY& table = g_TraceStore.timestamps;
  if (table.Count == 0)
    return;
  const TraceTimestamp* last = Stamp(table.Count - 1);
  // Caps the rate so that the cycles left at the last stamp suffice for all older instructions.
  // With the last stamp at 100/500 and 1100 instructions, 500 / 1000 = 0.5 replaces an average of
  // 2. The condition also keeps the unsigned difference above zero.
  if (InstructionCount() > last->index) {
    const double tail = double(last->cycles) / double(InstructionCount() - last->index);
    if (tail < g_TraceStore.extrapolationRate)
      g_TraceStore.extrapolationRate = tail;
  }
}

double InstIndexToCycles(double index, int* interpolated)
{
  // 1 means the result was not read from a stamp. Without any usable stamp the function returns 0
  // cycles and leaves this at 1.
  int exactness = 1;
  double result = 0;
  const TraceTimestamp key = {0, ToIndexKey(index), 0};
  const I64 pos = ChunkArray_BinarySearch(&g_TraceStore.timestamps, &key, TimeStamps_CompareIndex);
  const TraceTimestamp* s0 = Stamp(pos);
  if (s0) {
    const double i0 = s0->index;
    const double c0 = double(s0->cycles);
    const TraceTimestamp* s1 = Stamp(pos + 1);
    if (std::fabs(index - i0) < kEpsilon) {
      exactness = 0;
      result = c0;
    } else if (s1) {
      const double i1 = s1->index;
      const double c1 = double(s1->cycles);
      // Each stamp is weighted by the distance to the other one. Between 10/1000 and 20/900, index
      // 13 gives (3 * 900 + 7 * 1000) / 10 = 970.
      result = i1 <= i0 ? c0 : ((index - i0) * c1 + (i1 - index) * c0) / (i1 - i0);
    } else {
      // Older instructions have smaller cycle values, so the distance is subtracted, and the
      // result stops at zero.
      result = c0 - std::fabs(index - i0) * g_TraceStore.extrapolationRate;
      if (result < 0)
        result = 0;
    }
  }
  if (interpolated)
    *interpolated = exactness;
  return result;
}

// The inverse of InstIndexToCycles, starting from the stamp at position entry. It returns -1 when
// that stamp does not exist or the extrapolation rate is not positive.
double CyclesToInstIndex(double cycles, I64 entry)
{
  const TraceTimestamp* s0 = Stamp(entry);
  if (!s0)
    return -1.0;
  const double c0 = double(s0->cycles);
  const double i0 = s0->index;
  if (std::fabs(cycles - c0) < kEpsilon)
    return i0;
  const TraceTimestamp* s1 = Stamp(entry + 1);
  if (s1) {
    const double c1 = double(s1->cycles);
    const double i1 = s1->index;
    if (std::fabs(cycles - c1) < kEpsilon)
      return i1;
    // Two stamps with the same cycle value span no time.
    if (c1 == c0)
      return i0;
    // Between 10/1000 and 20/900, 970 cycles give (30 * 20 + 70 * 10) / 100 = 13.
    return ((c0 - cycles) * i1 + (cycles - c1) * i0) / std::fabs(c1 - c0);
  }
  const double rate = g_TraceStore.extrapolationRate;
  if (!(rate > 0))
    return -1.0;
  const double index = i0 + (c0 - cycles) / rate;
  const double lastIndex = double(InstructionCount()) - 1;
  // The extrapolated position is held at the oldest stored instruction.
  return index < lastIndex ? index : lastIndex;
}

int InstIndexToTimescale(double index, int format, bool relativeToMarker, double* value, U32* flags)
{
  // The negated comparison rejects NaN together with negative positions.
  if (!(index >= 0) || index >= double(InstructionCount())) {
    if (value)
      *value = 0;
    return -1;
  }
  bool exact = false;
  double v = ToScale(index, format, &exact);
  // The bit is only added, never cleared, so the caller has to initialise flags.
  if (exact && flags)
    *flags |= 1;

  if (relativeToMarker) {
    // The first marker at or after the position.
    const I64 key = static_cast<I64>(index);
    const CHUNK_ARRAY& markers = g_TraceStore.markers;
    I64 pos = ChunkArray_BinarySearch(&markers, &key, CompareI64);
    const I64* m = static_cast<const I64*>(ChunkArray_GetItem(&markers, pos));
    // The search may end on a marker below the key or on none. The position is moved to the first
    // marker that is not below it, and without such a marker the value stays absolute.
    if (!m)
      pos = 0;
    else if (*m < key)
      ++pos;
    m = static_cast<const I64*>(ChunkArray_GetItem(&markers, pos));
    // The marker is subtracted on the same scale and before the change to nanoseconds: index 13 at
    // 970 cycles and a marker at index 20 with 900 give 70 cycles, or 700 ns at 100 MHz. Markers
    // outside the stored instructions are ignored.
    if (m && *m >= 0 && U64(*m) < InstructionCount())
      v -= ToScale(double(*m), format, nullptr);
  }

  if (format == TIMESTAMP_FORMAT_TIME)
    v = v * 1e9 / double(g_TraceStore.cpuFrequency);
  if (value)
    *value = v;
  return 0;
}

double TimescaleToInstIndex(double value, int format)
{
  double cycles;
  switch (format) {
    case TIMESTAMP_FORMAT_INST_CNT: return value;
    case TIMESTAMP_FORMAT_CYCLES: cycles = value; break;
    case TIMESTAMP_FORMAT_TIME: cycles = double(g_TraceStore.cpuFrequency) * value / 1e9; break;
    default: return -1.0;
  }
  const TraceTimestamp key = {ToCycleKey(cycles), 0, 0};
  I64 entry = ChunkArray_BinarySearch(&g_TraceStore.timestamps, &key, TimeStamps_CompareTimeDesc);
  // The line through the first two stamps also serves values ahead of them: with 10/1000 and
  // 20/900, 1010 cycles give index 9.
  if (entry < 0)
    entry = 0;
  return CyclesToInstIndex(cycles, entry);
}

// Converts a number of instructions, not a position, so it uses the average rate and no single
// stamp. At 2 cycles per instruction and 100 MHz, 1000 instructions take 20000 ns.
double InstCountToTimescale(double count, int format)
{
  if (count == 0)
    return 0;
  switch (format) {
    case TIMESTAMP_FORMAT_INST_CNT: return count;
    case TIMESTAMP_FORMAT_CYCLES: return count * g_TraceStore.avgCyclesPerInst;
    case TIMESTAMP_FORMAT_TIME: return count * g_TraceStore.avgCyclesPerInst * 1e9 / double(g_TraceStore.cpuFrequency);
    default: return 0;
  }
}
