#include "ui/graphs/HssSampleBuffer.h"

#include "core/BaseTypes.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Raw records widen into it before the ring takes them in one write. Shared
// and never shrunk: the buffer lives on the GUI thread and a read brings
// about the same amount every time.
std::vector<U8>& ConversionBuffer()
{
  static std::vector<U8> buffer;
  return buffer;
}

// A raw stamp this far or further ahead of the previous one is taken as a
// step backwards of the 32-bit counter.
constexpr U32 kBackwardsDistance = 0x80000000u;

}  // namespace

// ---- The ring ----

template <typename T>
bool CRingBuffer<T>::SetCapacity(U64 size)
{
  if (size == m_capacity && (m_data || size == 0))
    return true;
  m_data.reset();
  m_capacity = 0;
  m_total = m_unread = m_readPos = m_writePos = 0;
  if (size == 0)
    return true;
  if (size > SIZE_MAX)
    return false;
  // calloc: the system's zero pages, touched only when written.
  m_data.reset(static_cast<T*>(std::calloc(static_cast<size_t>(size), 1)));
  if (!m_data)
    return false;
  m_capacity = size;
  return true;
}

template <typename T>
U64 CRingBuffer<T>::Write(const T* data, U64 size)
{
  if (!m_data || !data || m_capacity == 0)
    return 0;
  const U64 n = std::min(size, m_capacity);
  const U64 beforeEnd = std::min(n, m_capacity - m_writePos);
  std::memcpy(m_data.get() + m_writePos, data, beforeEnd);
  std::memcpy(m_data.get(), data + beforeEnd, n - beforeEnd);
  m_writePos = (m_writePos + n) % m_capacity;
  m_unread += n;
  m_total += n;
  if (m_unread > m_capacity) {
    // The reader was lapped: it resumes at the oldest byte still held.
    m_readPos = m_writePos;
    m_unread = m_capacity;
  }
  return n;
}

template <typename T>
U64 CRingBuffer<T>::Consume(U64 size, U64 align)
{
  if (m_capacity == 0)
    return 0;
  const U64 n = std::min(size, m_unread);
  m_readPos += n;
  m_unread -= n;
  if (align != 0)
    m_readPos -= m_readPos % align;
  m_readPos %= m_capacity;
  return n;
}

template <typename T>
void CRingBuffer<T>::Reset()
{
  // Nothing written since the area was last zeroed: it still is.
  if (m_data && m_total != 0)
    std::memset(m_data.get(), 0, static_cast<size_t>(m_capacity));
  m_total = m_unread = m_readPos = m_writePos = 0;
}

template class CRingBuffer<unsigned char>;

// ---- Layout ----

CHSSBuffer::CHSSBuffer()
{
  SetCapacity(8);
}

U32 CHSSBuffer::RecordSizeOf(const QAddrRanges& ranges)
{
  U64 size = kStampSize;
  for (const CAddrRange& range : ranges)
    size += range.size;
  return size <= UINT32_MAX ? static_cast<U32>(size) : 0;
}

void CHSSBuffer::SetAddrRanges(const QAddrRanges& ranges)
{
  const U32 previous = m_recordSize;
  m_ranges = ranges;
  m_recordSize = RecordSizeOf(ranges);
  const U64 rounded = m_recordSize ? m_capacity - m_capacity % m_recordSize : m_capacity;
  if (rounded != m_capacity)
    SetCapacity(rounded);
  else if (m_recordSize != previous)
    Reset();  // old records cannot be read in the new layout
}

void CHSSBuffer::ResetLayout(const QAddrRanges& ranges)
{
  // Rounded down before allocating: one allocation, none when the size stays.
  const U32 recordSize = RecordSizeOf(ranges);
  SetCapacity(recordSize ? kCapacity - kCapacity % recordSize : kCapacity);
  Reset();
  SetAddrRanges(ranges);
}

// ---- Counts and indices ----

U64 CHSSBuffer::GetSlots() const
{
  return m_recordSize ? m_capacity / m_recordSize : 0;
}

U64 CHSSBuffer::GetRecordsWritten() const
{
  return m_recordSize ? m_total / m_recordSize : 0;
}

U64 CHSSBuffer::GetCount() const
{
  return std::min(GetRecordsWritten(), GetSlots());
}

U64 CHSSBuffer::GetLastIndex() const
{
  const U64 count = GetCount();
  return count ? count - 1 : 0;
}

U64 CHSSBuffer::GetUnreadRecords() const
{
  return m_recordSize ? m_unread / m_recordSize : 0;
}

U64 CHSSBuffer::OldestSlot() const
{
  // Before the first wrap the ring fills from slot 0; after it the writer
  // stands on the oldest record.
  return GetRecordsWritten() < GetSlots() ? 0 : m_writePos / m_recordSize;
}

U64 CHSSBuffer::GetReadIndex() const
{
  const U64 slotCount = GetSlots();
  if (slotCount == 0)
    return 0;
  const U64 readSlot = m_readPos / m_recordSize;
  const U64 oldest = OldestSlot();
  return readSlot >= oldest ? readSlot - oldest : readSlot + slotCount - oldest;
}

bool CHSSBuffer::RecordOffset(U64 index, U64* offset) const
{
  const U64 slotCount = GetSlots();
  if (slotCount == 0 || index >= slotCount || index >= GetRecordsWritten() || !m_data)
    return false;
  *offset = (index + OldestSlot()) % slotCount * m_recordSize;
  return *offset + m_recordSize <= m_capacity;
}

U64 CHSSBuffer::GetTimestamp(U64 index) const
{
  U64 offset = 0;
  if (!RecordOffset(index, &offset))
    return 0;
  return qFromLittleEndian<quint64>(m_data.get() + offset);
}

const U8* CHSSBuffer::GetRecordBytes(U64 index) const
{
  U64 offset = 0;
  return RecordOffset(index, &offset) ? m_data.get() + offset + kStampSize : nullptr;
}

CNamedAddrRanges CHSSBuffer::GetRecord(U64 index) const
{
  CNamedAddrRanges view;
  U64 offset = 0;
  if (!RecordOffset(index, &offset))
    return view;
  view.ranges = m_ranges;
  view.number = m_recordSize;
  view.value = static_cast<U64>(reinterpret_cast<uintptr_t>(m_data.get() + offset + kStampSize));
  return view;
}

// ---- Records in ----

U64 CHSSBuffer::AddRawRecords(const U8* raw, U64 size)
{
  if (!raw || size == 0 || m_recordSize <= kRawStampSize)
    return 0;
  const U64 rawSize = m_recordSize - kRawStampSize;
  const U64 rangeBytes = rawSize - kRawStampSize;
  const U64 n = size / rawSize;
  const U64 slotCount = GetSlots();
  if (n == 0 || slotCount == 0 || !m_data)
    return 0;
  // Of a block larger than the ring only the newest records would survive
  // the write anyway; the older ones still move the time on.
  const U64 stored = std::min(n, slotCount);
  const U64 bytes = stored * m_recordSize;
  std::vector<U8>& converted = ConversionBuffer();
  if (converted.size() < bytes) {
    try {
      converted.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
      std::vector<U8>().swap(converted);
      return 0;
    }
  }

  bool first = m_total == 0;
  U32 last = m_lastRawStamp;
  U64 widened = first ? 0 : GetTimestamp(GetLastIndex());
  U8* out = converted.data();
  for (U64 i = 0; i < n; ++i) {
    const U8* record = raw + i * rawSize;
    const U32 stamp = qFromLittleEndian<quint32>(record);
    if (first) {
      widened = stamp;
      first = false;
    } else {
      const U32 ahead = stamp - last;  // modulo 2^32: a counter wrap is a step forward
      if (ahead < kBackwardsDistance)
        widened += ahead;
    }
    last = stamp;
    if (i >= n - stored) {
      qToLittleEndian<quint64>(widened, out);
      std::memcpy(out + kStampSize, record + kRawStampSize, static_cast<size_t>(rangeBytes));
      out += m_recordSize;
    }
  }
  const U64 written = Write(converted.data(), bytes);
  if (written != 0)
    m_lastRawStamp = last;
  return written;
}

// ---- Search ----

U64 CHSSBuffer::FindIndex(U64& time) const
{
  const U64 count = GetCount();
  if (count == 0) {
    time = 0;
    return 0;
  }
  const U64 target = time;
  // Stamps never decrease with the index: bisect for the first at or after
  // the target.
  U64 low = 0;
  U64 high = count;
  while (low < high) {
    const U64 middle = low + (high - low) / 2;
    if (GetTimestamp(middle) < target)
      low = middle + 1;
    else
      high = middle;
  }
  U64 index = low;
  if (index == count || GetTimestamp(index) != target)
    index = index ? index - 1 : 0;
  time = GetTimestamp(index);
  return index;
}

// ---- Values ----

double CHSSBuffer::GetValue(CExpression& expression, U64 index) const
{
  CNamedAddrRanges record = GetRecord(index);
  if (record.value == 0)
    return 0.0;
  // The zone names the memory of reads outside the image; the image itself
  // is the ring's, which a later write or reset reuses.
  const QString zone = expression.m_AccessContext.name;
  expression.m_AccessContext = std::move(record);
  expression.Evaluate(CSrcLoc(0, 0, 0));
  expression.m_AccessContext = CNamedAddrRanges();
  expression.m_AccessContext.name = zone;
  return SampleValueOf(expression.GetResult());
}

double CHSSBuffer::SampleValueOf(const CSymbol& result)
{
  if (result.GetRawName().isEmpty() && result.GetTypeName().isEmpty())
    return 0.0;
  const U32 kind = result.GetKind();
  if (kind == BASE_TYPE_DOUBLE || kind == BASE_TYPE_FLOAT) {
    if (result.GetArrayInfo().elementCount > 0) {
      bool valid = false;
      const U64 address = result.GetAddress(&valid);
      return valid ? double(static_cast<I64>(address)) : 0.0;
    }
    const QByteArray& bytes = result.GetData().isEmpty() ? result.GetConstData() : result.GetData();
    const U32 size = result.GetSize();
    if (static_cast<U32>(bytes.size()) < size)
      return 0.0;
    if (size >= 8) {
      double value;
      std::memcpy(&value, bytes.constData(), sizeof value);
      return value;
    }
    if (size >= 4) {
      float value;
      std::memcpy(&value, bytes.constData(), sizeof value);
      return double(value);
    }
    return 0.0;
  }
  bool valid = false;
  if (result.IsSigned()) {
    const I64 value = static_cast<I64>(result.GetValueI64(&valid));
    return valid ? double(value) : 0.0;
  }
  const U64 value = result.GetValueU64(&valid, true);
  return valid ? double(value) : 0.0;
}
