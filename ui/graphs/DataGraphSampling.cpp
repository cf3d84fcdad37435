// The data graph's sampling: the ranges the probe samples, starting and
// stopping it, sample times, and records turned into plot samples.
#include "ui/graphs/DataGraphModels.h"

#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/RangeSets.h"
#include "device/Device.h"
#include "ui/graphs/HssSampleBuffer.h"
#include "ui/graphs/model/GraphSet.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <algorithm>
#include <vector>

namespace {

constexpr U32 kMicrosecondsPerSecond = 1000000;
// Flags of the start request: sampling waits for the target to run.
constexpr U32 kStartFlags = 1;

bool IsConnected()
{
  return CDevice::Exists() && CDevice::Instance()->Connected.load();
}

}  // namespace

// ---- Ranges and the probe ----

QAddrRanges CDataGraphSetupDataModel::CollectAddrRanges() const
{
  QAddrRanges ranges;
  for (const std::unique_ptr<Item>& item : m_items)
    ranges += item->ranges;
  MergeAddrRanges(ranges, 0);
  return ranges;
}

U32 CDataGraphSetupDataModel::GetSamplePeriodUs()
{
  const I64 hz = GetPrefValue(VAR_HSS_SPEED);
  if (hz <= 0)
    return 1;
  return std::max<U32>(1, U32(kMicrosecondsPerSecond / U64(hz)));
}

bool CDataGraphSetupDataModel::StartSampling()
{
  if (m_items.empty() || !IsConnected() || m_ranges.isEmpty())
    return false;
  if (m_ranges.size() > kMaxRanges) {
    LogError(QStringLiteral("Data Graph: %1 address ranges, at most %2 can be sampled")
                 .arg(m_ranges.size())
                 .arg(kMaxRanges));
    return false;
  }
  std::vector<U32> pairs;
  pairs.reserve(size_t(m_ranges.size()) * 2);
  for (const CAddrRange& range : m_ranges) {
    pairs.push_back(range.start);
    // The end of the address space, 2^32, reads 0 in the 32-bit field.
    pairs.push_back(U32(range.GetEnd()));
  }
  return CDevice::Instance()->StartHSSAsync(U32(m_ranges.size()), pairs.data(), GetSamplePeriodUs(), kStartFlags) == 0;
}

void CDataGraphSetupDataModel::StopSampling()
{
  if (IsConnected())
    CDevice::Instance()->StopHSSAsync();
}

// ---- Times ----

U64 CDataGraphSetupDataModel::RawSampleTime(U64 index) const
{
  if (!m_buffer)
    return 0;
  if (m_uniform) {
    // Counted from the first record ever written, so that records keep
    // coming later once the ring is full and drops the oldest.
    const U64 dropped = m_buffer->GetRecordsWritten() - m_buffer->GetCount();
    return (dropped + index) * GetSamplePeriodUs();
  }
  return m_buffer->GetTimestamp(index);
}

U64 CDataGraphSetupDataModel::GetSampleTime(U64 index)
{
  // The origin is a stamp: uniform times start at 0 by themselves.
  if (index == 0 && m_buffer && m_buffer->GetRecordsWritten() < m_buffer->GetSlots())
    m_timeOrigin = m_buffer->GetTimestamp(0);
  return GetSampleTimeConst(index);
}

U64 CDataGraphSetupDataModel::GetSampleTimeConst(U64 index) const
{
  const U64 t = RawSampleTime(index);
  if (m_uniform)
    return t;
  return t >= m_timeOrigin ? t - m_timeOrigin : 0;
}

U64 CDataGraphSetupDataModel::FindSampleIndex(U64 time) const
{
  if (!m_buffer)
    return 0;
  if (m_uniform) {
    const U64 count = m_buffer->GetCount();
    const U64 dropped = m_buffer->GetRecordsWritten() - count;
    const U64 written = time / GetSamplePeriodUs();
    if (count == 0 || written <= dropped)
      return 0;
    return std::min(written - dropped, count - 1);
  }
  U64 stamp = time + m_timeOrigin;
  return m_buffer->FindIndex(stamp);
}

void CDataGraphSetupDataModel::ResetData()
{
  m_timeOrigin = 0;
  m_largestStep = 0;
  m_largestStepTime = 0;
  NotifyDataChanged(QModelIndex(), QModelIndex());
}

// ---- Values ----

bool CDataGraphSetupDataModel::IsItemDirect(int row) const
{
  const Item* item = ItemAt(row);
  return item && item->direct;
}

void CDataGraphSetupDataModel::UpdateOffsets() const
{
  const QAddrRanges& ranges = m_buffer->GetAddrRanges();
  for (const std::unique_ptr<Item>& item : m_items) {
    // Where the evaluation's image would serve the read: the first range
    // that holds all of it.
    item->offset = -1;
    const U64 end = U64(item->address) + item->size;
    U64 before = 0;
    for (const CAddrRange& range : ranges) {
      if (item->address >= range.start && end <= range.GetEnd()) {
        item->offset = I64(before + (item->address - range.start));
        break;
      }
      before += range.size;
    }
  }
  m_offsetRanges = ranges;
  m_offsetsKnown = true;
}

const U8* CDataGraphSetupDataModel::DirectBytes(const Item& item, U64 index) const
{
  if (!m_offsetsKnown || !m_offsetRanges.isSharedWith(m_buffer->GetAddrRanges()))
    UpdateOffsets();
  if (item.offset < 0)
    return nullptr;
  const U8* record = m_buffer->GetRecordBytes(index);
  return record ? record + item.offset : nullptr;
}

double CDataGraphSetupDataModel::GetValue(int row, U64 index) const
{
  const Item* item = ItemAt(row);
  if (!item || !m_buffer)
    return 0.0;
  if (m_directReads && item->direct) {
    if (const U8* bytes = DirectBytes(*item, index)) {
      item->result->SetData(QByteArray(reinterpret_cast<const char*>(bytes), int(item->size)));
      return CHSSBuffer::SampleValueOf(*item->result);
    }
  }
  if (item->local)
    SetScopeToSelectedFrame();
  return m_buffer->GetValue(*item->expression, index);
}

void CDataGraphSetupDataModel::SetHaltedValue(int row, double value)
{
  m_items[size_t(row)]->haltedValue = value;
  GetChangeMarks().Set(ChangeMark::ReadState, GetItemKey(index(row, DGS_EXPRESSION)), 1);
}

bool CDataGraphSetupDataModel::IsHaltedValueCurrent(int row) const
{
  return CTableModel::data(index(row, DGS_EXPRESSION), ITEM_ROLE_READ_STATE).toUInt() == 1;
}

bool CDataGraphSetupDataModel::ShowsHaltedValue(int row) const
{
  if (GetStat(row, CGraphSet::STAT_COUNT) <= 0)
    return true;
  // A sample taken while the target ran may be older than the halt.
  return CDevice::Exists() && CDevice::Instance()->Halted.load() && IsHaltedValueCurrent(row);
}

void CDataGraphSetupDataModel::ReadHaltedValues()
{
  for (int row = 0; row < GetItemCount(); ++row) {
    if (IsHaltedValueCurrent(row))
      continue;
    CExpression& expression = *m_items[size_t(row)]->expression;
    SetScopeToSelectedFrame();
    expression.Evaluate(CSrcLoc(0, 0, 0));
    SetHaltedValue(row, CHSSBuffer::SampleValueOf(expression.GetResult()));
    const QModelIndex value = index(row, DGS_VALUE);
    NotifyDataChanged(value, value);
  }
}

// ---- Records into samples ----

int CDataGraphSetupDataModel::ProcessSamples()
{
  if (!m_buffer || m_buffer->GetRecordSize() == 0)
    return 0;
  const U64 n = std::min(m_buffer->GetUnreadRecords(), kMaxRecordsPerPass);
  if (n == 0)
    return 0;
  // The graphs stay where they are during the pass.
  std::vector<CGraph*> graphs;
  for (int row = 0; m_graphs && row < GetItemCount(); ++row)
    graphs.push_back(&m_graphs->GetGraph(row));
  int added = 0;
  U64 i = m_buffer->GetReadIndex();
  // The previous sample's time, for the steps between samples.
  U64 previous = i > 0 ? GetSampleTime(i - 1) : 0;
  for (U64 k = 0; k < n; ++k, ++i) {
    const U64 t = GetSampleTime(i);
    if (i > 0 && t >= previous && t - previous > m_largestStep) {
      m_largestStep = t - previous;
      m_largestStepTime = t;
    }
    previous = t;
    for (size_t row = 0; row < graphs.size(); ++row) {
      CGraph& graph = *graphs[row];
      if (graph.GetCount() > 0 && t <= graph.GetNewestTime())
        continue;
      if (graph.AddSample(t, GetValue(int(row), i)))
        ++added;
    }
  }
  m_buffer->Consume(n * m_buffer->GetRecordSize(), m_buffer->GetRecordSize());
  // One look for the whole pass: the view compares with what was painted
  // last, so it answers as it would have after any of the samples.
  if (added > 0 && m_graphs)
    m_graphs->NotifySamplesAdded();
  return added;
}
