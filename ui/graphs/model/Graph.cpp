// Graph sample storage and statistics.
#include "ui/graphs/model/Graph.h"

#include "core/Util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

const CHUNK_COMPARE kCompareTime = ChunkCompareItems<I64, UTIL_CompareI64>;
const CHUNK_COMPARE kCompareValue = ChunkCompareItems<double, UTIL_CompareDouble>;

// Times are searched as I64: a later time would order before the earlier ones.
constexpr U64 kLatestTime = U64(INT64_MAX);
constexpr I64 kItemsPerBlock = kChunkBlockBytes / 8;

// Hands the blocks of from to to (whose own are released) and leaves from
// empty with its item size and comparison.
void MoveArray(CHUNK_ARRAY* to, CHUNK_ARRAY* from)
{
  ChunkArray_Free(to);
  *to = *from;
  from->Blocks = nullptr;
  from->Capacity = 0;
  from->Count = 0;
  from->NumBlocks = 0;
}

}  // namespace

CGraph::CGraph()
{
  ChunkArray_Init(&m_times, 8, kCompareTime, &UTIL_LastLowerElement);
  ChunkArray_Init(&m_values, 8, kCompareValue, &UTIL_LastLowerElement);
  Clear();
}

CGraph::~CGraph()
{
  Release();
}

CGraph::CGraph(CGraph&& other) noexcept : CGraph()
{
  *this = std::move(other);
}

CGraph& CGraph::operator=(CGraph&& other) noexcept
{
  if (this == &other)
    return *this;
  minValue = other.minValue;
  maxValue = other.maxValue;
  minChange = other.minChange;
  maxChange = other.maxChange;
  minTime = other.minTime;
  maxTime = other.maxTime;
  average = other.average;
  inUse = other.inUse;
  changeCount = other.changeCount;
  color = other.color;
  labelRect = other.labelRect;
  labelTexts = std::move(other.labelTexts);
  name = std::move(other.name);
  unit = std::move(other.unit);
  visible = other.visible;
  labelShown = other.labelShown;
  valueType = other.valueType;
  MoveArray(&m_times, &other.m_times);
  MoveArray(&m_values, &other.m_values);
  m_summaries = std::move(other.m_summaries);
  // The moved-from graph reads as a freshly constructed one and stays usable.
  other.Clear();
  other.color = Qt::transparent;
  other.labelRect = QRect();
  other.labelTexts.clear();
  other.name.clear();
  other.unit.clear();
  other.visible = true;
  other.labelShown = true;
  other.valueType = 0;
  return *this;
}

void CGraph::Release()
{
  ChunkArray_Free(&m_times);
  ChunkArray_Free(&m_values);
  m_summaries.clear();
}

void CGraph::Clear()
{
  minValue = 0;
  maxValue = 0;
  minChange = kMaxChange;
  maxChange = -kMaxChange;
  minTime = 0;
  maxTime = 0;
  average = 0;
  changeCount = 0;
  inUse = true;
  Release();
}

bool CGraph::Append(U64 time, double value)
{
  if (ChunkArray_Append(&m_times, &time) != 0)
    return false;
  if (ChunkArray_Append(&m_values, &value) != 0) {
    // Take the time back so that both arrays keep equal lengths.
    ChunkArray_RemoveAt(&m_times, m_times.Count - 1);
    return false;
  }
  UpdateSummaries();
  return true;
}

void CGraph::UpdateSummaries()
{
  const I64 whole = GetCount() / kSummarySpan;
  if (I64(m_summaries.size()) > whole)
    m_summaries.resize(size_t(whole));
  while (I64(m_summaries.size()) < whole) {
    const I64 first = I64(m_summaries.size()) * kSummarySpan;
    const I64 perBlock = kChunkBlockBytes / m_values.ItemSize;
    const double* values = reinterpret_cast<const double*>(m_values.Blocks[first / perBlock]) + first % perBlock;
    Summary summary;
    for (I64 k = 0; k < kSummarySpan; ++k) {
      if (summary.minIndex >= 0)
        summary.Take(values[k], first + k);
      else if (!std::isnan(values[k]))
        summary.Start(values[k], first + k);
    }
    m_summaries.push_back(summary);
  }
}

bool CGraph::AddSample(U64 time, double value)
{
  // The shared empty record takes nothing.
  if (!inUse || time > kLatestTime)
    return false;
  const I64 n = GetCount();
  bool changed = false;
  if (n > 0) {
    if (GetTime(n - 1) >= time)
      return false;
    const double newest = GetValue(n - 1);
    if (std::fabs(newest - value) < kEqualEpsilon) {
      // The run's end sample moves forward; its first sample keeps the value.
      if (n >= 2 && std::fabs(GetValue(n - 2) - value) < kEqualEpsilon) {
        *static_cast<U64*>(ChunkArray_GetItem(&m_times, n - 1)) = time;
        return true;
      }
    } else {
      changed = true;
      // A finished run needs only its first sample. The append after this
      // removal needs no new block, so it cannot fail.
      if (n >= 2 && GetValue(n - 2) == newest) {
        ChunkArray_RemoveAt(&m_times, n - 1);
        ChunkArray_RemoveAt(&m_values, n - 1);
        UpdateSummaries();
      }
    }
  }
  if (!Append(time, value))
    return false;
  if (changed)
    ++changeCount;

  const I64 count = GetCount();
  if (count == 1) {
    minTime = maxTime = time;
    minValue = maxValue = value;
    return true;
  }
  minValue = std::min(minValue, value);
  maxValue = std::max(maxValue, value);
  minTime = std::min(minTime, time);
  maxTime = std::max(maxTime, time);
  const double prevValue = GetValue(count - 2);
  const double change = value - prevValue;
  if (change > maxChange)
    maxChange = change;
  if (change < minChange)
    minChange = change;
  const U64 held = time - GetTime(count - 2);
  average = average + (prevValue - average) * double(held) / double(time);
  return true;
}

I64 CGraph::FindIndex(U64 time) const
{
  const I64 count = GetCount();
  if (count == 0)
    return -1;
  const U64 key = std::min(time, kLatestTime);
  const U64* const* blocks = reinterpret_cast<const U64* const*>(m_times.Blocks);
  if (blocks[0][0] > key)
    return -1;
  // The last block whose first time is not after the key, then within it.
  I64 lo = 0;
  I64 hi = (count - 1) / kItemsPerBlock;
  while (lo < hi) {
    const I64 mid = (lo + hi + 1) / 2;
    if (blocks[mid][0] <= key)
      lo = mid;
    else
      hi = mid - 1;
  }
  const U64* block = blocks[lo];
  const I64 inBlock = std::min(kItemsPerBlock, count - lo * kItemsPerBlock);
  return lo * kItemsPerBlock + I64(std::upper_bound(block, block + inBlock, key) - block) - 1;
}

I64 CGraph::FindIndexFrom(I64 start, U64 time) const
{
  const I64 count = GetCount();
  if (start < 0 || start >= count || GetTime(start) > time)
    return FindIndex(time);
  // Steps doubling from start until a time beyond, then halving back.
  I64 lo = start;  // time at lo <= time
  I64 step = 1;
  while (lo + step < count && GetTime(lo + step) <= time) {
    lo += step;
    step *= 2;
  }
  I64 hi = std::min(lo + step, count);  // time at hi > time, or hi = count
  while (hi - lo > 1) {
    const I64 mid = lo + (hi - lo) / 2;
    if (GetTime(mid) <= time)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

I64 CGraph::ScanTo(I64 i0, U64 time, I64* minIndex, I64* maxIndex) const
{
  const I64 count = GetCount();
  if (i0 < 0 || i0 >= count || GetTime(i0) > time) {
    const I64 i1 = FindIndex(time);
    GetMinMaxOfIndices(i0, i1, minIndex, maxIndex);
    return i1;
  }
  // Sequential reads only: a column's samples lie side by side.
  const I64 judged = i0 + kMinMaxScanLimit;
  Summary found;
  found.Start(GetValue(i0), i0);
  I64 i = i0 + 1;
  while (i < count) {
    if (i >= judged)
      break;
    const I64 span = i / kSummarySpan;
    if (i % kSummarySpan == 0 && span < I64(m_summaries.size()) && i + kSummarySpan <= judged &&
        GetTime(i + kSummarySpan - 1) <= time) {
      found.Take(m_summaries[size_t(span)]);
      i += kSummarySpan;
      continue;
    }
    if (GetTime(i) > time)
      break;
    found.Take(GetValue(i), i);
    ++i;
  }
  *minIndex = found.minIndex;
  *maxIndex = found.maxIndex;
  return i >= judged ? FindIndexFrom(i - 1, time) : i - 1;
}

double CGraph::GetValueAt(U64 time) const
{
  return GetValue(FindIndex(time));
}

void CGraph::GetMinMaxIndex(U64 t0, U64 t1, I64* minIndex, I64* maxIndex) const
{
  if (GetCount() == 0) {
    *minIndex = *maxIndex = 0;
    return;
  }
  GetMinMaxOfIndices(FindIndex(t0), FindIndex(t1), minIndex, maxIndex);
}

void CGraph::GetMinMaxOfIndices(I64 i0, I64 i1, I64* minIndex, I64* maxIndex) const
{
  if (GetCount() == 0) {
    *minIndex = *maxIndex = 0;
    return;
  }
  if (i0 < 0 || i1 < 0) {
    *minIndex = *maxIndex = -1;
    return;
  }
  if (i1 < i0) {
    *minIndex = *maxIndex = i1;
    return;
  }
  const I64 end = i0 + std::min(i1 - i0 + 1, kMinMaxScanLimit);
  // The blocks are scanned where they lie: no copy. Whole spans answer from
  // their summaries, which give the same first places as a scan.
  const I64 perBlock = kChunkBlockBytes / m_values.ItemSize;
  Summary found;
  found.Start(GetValue(i0), i0);
  for (I64 from = i0 + 1; from < end;) {
    const I64 span = from / kSummarySpan;
    if (from % kSummarySpan == 0 && from + kSummarySpan <= end && span < I64(m_summaries.size())) {
      found.Take(m_summaries[size_t(span)]);
      from += kSummarySpan;
      continue;
    }
    const I64 base = from / perBlock * perBlock;
    const I64 to = std::min({end, base + perBlock, (span + 1) * kSummarySpan});
    const double* values = reinterpret_cast<const double*>(m_values.Blocks[base / perBlock]);
    for (I64 k = from - base; k < to - base; ++k)
      found.Take(values[k], base + k);
    from = to;
  }
  *minIndex = found.minIndex;
  *maxIndex = found.maxIndex;
}

double CGraph::GetExtremeValue(U64 t0, U64 t1) const
{
  I64 minAt = -1;
  I64 maxAt = -1;
  GetMinMaxIndex(t0, t1, &minAt, &maxAt);
  if (minAt < 0 || maxAt < 0)
    return 0.0;
  const double minV = GetValue(minAt);
  const double maxV = GetValue(maxAt);
  return std::fabs(minV) > std::fabs(maxV) ? minV : maxV;
}

U64 CGraph::GetPrevTime() const
{
  return GetCount() >= 2 ? GetTime(GetCount() - 2) : 0;
}

double CGraph::GetPrevValue() const
{
  return GetCount() >= 2 ? GetValue(GetCount() - 2) : 0.0;
}
