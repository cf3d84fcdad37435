// Graph sample storage and statistics.
#include "ui/graphs/Graph.h"

#include "core/Util.h"

namespace {

// Manages the lifetime of a graph's two parallel arrays and reads them by index. The constructor
// sets the arrays up before anything may release them, and a move takes over the blocks and leaves
// the source empty.
const CHUNK_COMPARE kCompareTime = ChunkCompareItems<I64, UTIL_CompareI64>;
const CHUNK_COMPARE kCompareValue = ChunkCompareItems<double, UTIL_CompareDouble>;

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

// The default constructor runs first, so that the Release inside the assignment meets initialised
// arrays.
CGraph::CGraph(CGraph&& other) noexcept : CGraph()
{
  *this = std::move(other);
}

CGraph& CGraph::operator=(CGraph&& other) noexcept
{
  // Must come before Release, which would free the very blocks to be taken over.
  if (this == &other)
    return *this;
  Release();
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
  labelTexts = other.labelTexts;
  name = other.name;
  unit = other.unit;
  visible = other.visible;
  labelShown = other.labelShown;
  valueType = other.valueType;
  // Copies the block pointer, not the samples; until the source is emptied below, both graphs
  // refer to the same blocks.
  m_times = other.m_times;
  m_values = other.m_values;
  // The blocks are ours now.
  other.m_times.Blocks = nullptr;
  other.m_times.Capacity = other.m_times.Count = 0;
  other.m_times.NumBlocks = 0;
  other.m_values.Blocks = nullptr;
  other.m_values.Capacity = other.m_values.Count = 0;
  other.m_values.NumBlocks = 0;
  return *this;
}

void CGraph::Release()
{
  ChunkArray_Free(&m_times);
  ChunkArray_Free(&m_values);
}

// Name, unit, colour and visibility survive; only samples and statistics go.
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

bool CGraph::AddSample(U64, double)
{
  return false;
}

U64 CGraph::GetTime(I64 index) const
{
  // A missing item reads as 0, which a caller cannot tell from a sample at time 0. GetNewestTime
  // passes -1 for an empty graph.
  const void* item = ChunkArray_GetItem(&m_times, index);
  return item ? *static_cast<const U64*>(item) : 0;
}

double CGraph::GetValue(I64 index) const
{
  const void* item = ChunkArray_GetItem(&m_values, index);
  return item ? *static_cast<const double*>(item) : 0.0;
}

I64 CGraph::FindIndex(U64) const
{
  return -1;
}

double CGraph::GetValueAt(U64) const
{
  return 0.0;
}

void CGraph::GetMinMaxIndex(U64, U64, I64* minIndex, I64* maxIndex) const
{
  *minIndex = *maxIndex = -1;
}

double CGraph::GetExtremeValue(U64, U64) const
{
  return 0.0;
}

U64 CGraph::GetPrevTime() const
{
  return 0;
}

double CGraph::GetPrevValue() const
{
  return 0.0;
}
