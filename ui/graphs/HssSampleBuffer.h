// The data graph's store of high-speed-sampling records: a byte ring with a
// record layer on top. The probe delivers raw records, a U32 stamp in µs
// (wrapping at 2^32) followed by the bytes of every sampled range in range
// order; the buffer keeps them as a U64 widened stamp plus the same bytes.
// Logical index 0 is the oldest record held; a full ring overwrites the
// oldest. GUI thread only: the conversion buffer is shared by all instances.
// Out of range or without a layout, every count, stamp and index reads 0 and
// a record view is empty.
#pragma once

#include "core/AddrRange.h"
#include "core/NamedAddrRanges.h"
#include "core/Types.h"

#include <cstdlib>
#include <memory>

class CExpression;
class CSymbol;

// A byte ring that counts what was written and what a single reader has not
// consumed yet. A writer that laps the reader moves it to the oldest byte.
template <typename T>
class CRingBuffer {
  static_assert(sizeof(T) == 1, "the ring counts bytes");

public:
  CRingBuffer() = default;
  virtual ~CRingBuffer() = default;
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  virtual U64 GetCapacity() const { return m_capacity; }
  // A new size reallocates zero-filled and empties the ring; the same size
  // keeps everything. False when the area could not be allocated: the
  // capacity is 0 then and writes store nothing.
  bool SetCapacity(U64 size);
  // Stores min(size, capacity) bytes, the first ones; answers that count.
  U64 Write(const T* data, U64 size);
  // Moves the reader over min(size, unread) bytes, then down to a multiple
  // of align (0: none); answers the bytes consumed.
  U64 Consume(U64 size, U64 align);
  // Empties the ring (zero-filled), keeping the capacity.
  void Reset();

  U64 GetTotal() const { return m_total; }
  U64 GetUnread() const { return m_unread; }
  U64 GetReadPos() const { return m_readPos; }
  U64 GetWritePos() const { return m_writePos; }

protected:
  struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
  };

  U64 m_total = 0;   // bytes written since the last reset, never wraps
  U64 m_unread = 0;  // at most the capacity
  U64 m_capacity = 0;
  U64 m_readPos = 0;
  U64 m_writePos = 0;
  std::unique_ptr<T[], FreeDeleter> m_data;
};

extern template class CRingBuffer<unsigned char>;

class CHSSBuffer : public CRingBuffer<unsigned char> {
public:
  // The ring's size in bytes while sampling; SetAddrRanges rounds it down.
  static constexpr U64 kCapacity = 16000000;
  static constexpr U32 kRawStampSize = 4;
  static constexpr U32 kStampSize = 8;

  struct Layout {
    U32 recordSize = 0;
    QAddrRanges ranges;
  };

  CHSSBuffer();

  // Record size 8 + the ranges' bytes, capacity rounded down to whole
  // records. A changed capacity or record size empties the buffer. Ranges
  // whose bytes do not fit a U32 record size leave no layout (size 0).
  void SetAddrRanges(const QAddrRanges& ranges);
  // What the window does when the sampled ranges change: the sampling
  // capacity, emptied, then the new layout.
  void ResetLayout(const QAddrRanges& ranges);
  Layout GetLayout() const { return {m_recordSize, m_ranges}; }
  const QAddrRanges& GetAddrRanges() const { return m_ranges; }
  U32 GetRecordSize() const { return m_recordSize; }

  U64 GetSlots() const;
  // From the 64-bit byte total, so the count never restarts.
  U64 GetRecordsWritten() const;
  U64 GetCount() const;
  U64 GetLastIndex() const;
  U64 GetUnreadRecords() const;
  // Logical index of the reader's next record.
  U64 GetReadIndex() const;
  U64 GetTimestamp(U64 index) const;
  // The record's range bytes as the value layer's memory image: the ranges,
  // the record size and the bytes' address. Valid until the next write or
  // reset.
  CNamedAddrRanges GetRecord(U64 index) const;
  // The same record's range bytes alone; null when the index is not held.
  const U8* GetRecordBytes(U64 index) const;

  // Converts the whole raw records of the block (a trailing part is
  // dropped) and stores them; answers the bytes written to the ring. A block
  // of more records than fit keeps its newest ones. The first record after a
  // reset keeps its stamp; each later one moves the time on by its distance
  // from the raw stamp before it, read modulo 2^32, when that is below 2^31
  // (a counter wrap counts, a stamp going backwards adds nothing).
  U64 AddRawRecords(const U8* raw, U64 size);

  // For the target time: the first record stamped at it, else the newest
  // stamped before it, else index 0. Time becomes that record's stamp (0
  // for an empty buffer).
  U64 FindIndex(U64& time) const;

  // The value of a graphed expression in the record at index: evaluated in
  // the empty scope (names of the selected frame) with the record as its
  // memory image, which is dropped again afterwards; 0.0 for an index not
  // held.
  double GetValue(CExpression& expression, U64 index) const;
  // An evaluation's result as a sample: floating types from their bytes,
  // others as signed or unsigned integers; 0.0 for no result or no value.
  static double SampleValueOf(const CSymbol& result);

private:
  // 8 + the ranges' bytes; 0 when that does not fit a U32.
  static U32 RecordSizeOf(const QAddrRanges& ranges);
  U64 OldestSlot() const;
  // Byte offset of logical index in the data area; false when not held.
  bool RecordOffset(U64 index, U64* offset) const;

  U32 m_recordSize = 0;
  QAddrRanges m_ranges;
  // Raw stamp of the newest record, valid while the byte total is not 0: a
  // reset of any kind forgets it with the records.
  U32 m_lastRawStamp = 0;
};
