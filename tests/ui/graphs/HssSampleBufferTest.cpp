// The sample buffer of high-speed sampling: a table of raw-block feeds
// (partial records, stamps going backwards, the 32-bit counter wrapping
// between reads, resets, overfill with and without a reader that was
// lapped) checked record by record, stamp and bytes; a table of searches by
// time; the layout and its capacity; inputs that store nothing; the ring
// alone; the record counts past 2^32 bytes written. The tables run on rings
// of 5 records (to overfill) and of 100; the ring of sampling size takes a
// few records only, so no case fills 16 MB.
#include "ui/graphs/HssSampleBuffer.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace tarsus::test::hssbuffer {

// Ranges of 1 and 2 bytes: stored records of 11 bytes, raw ones of 7.
const QAddrRanges& SmallRanges()
{
  static const QAddrRanges ranges = {CAddrRange(0x20000000, 1), CAddrRange(0x20000010, 2)};
  return ranges;
}
constexpr U32 kRecordSize = 11;
constexpr U32 kRawSize = 7;
constexpr U64 kFiveRecords = 5 * kRecordSize;
constexpr U64 kRoomy = 100 * kRecordSize;
constexpr U8 kTrailingByte = 0xEE;

// Range bytes of the n-th record fed (from 1), so that every stored record
// shows which raw record it came from.
U8 RangeByte(U64 ordinal, U32 j)
{
  return static_cast<U8>(ordinal * 16 + j);
}

void MakeBuffer(CHSSBuffer* buffer, U64 capacity)
{
  buffer->SetCapacity(capacity);
  buffer->SetAddrRanges(SmallRanges());
}

// Runs a script on the buffer: stamps (C notation) collect into a raw block,
// "|" hands the block over, "R" resets, "C<n>" consumes n records. Every
// block gets `trailing` stray bytes after its last whole record. Answers
// the number of records fed and the bytes the last block stored.
struct ScriptRun {
  U64 fed = 0;
  U64 lastWritten = 0;
};

ScriptRun RunScript(CHSSBuffer* buffer, const std::string& script, U32 trailing)
{
  ScriptRun run;
  std::vector<U8> block;
  // "|" hands over even an empty block, to feed the stray bytes alone.
  auto feed = [&](bool always) {
    if (block.empty() && !always)
      return;
    block.insert(block.end(), trailing, kTrailingByte);
    run.lastWritten = buffer->AddRawRecords(block.data(), block.size());
    block.clear();
  };
  std::istringstream tokens(script);
  std::string token;
  while (tokens >> token) {
    if (token == "|") {
      feed(true);
    } else if (token == "R") {
      feed(false);
      buffer->Reset();
    } else if (token[0] == 'C') {
      feed(false);
      buffer->Consume(std::stoull(token.substr(1)) * kRecordSize, kRecordSize);
    } else {
      U8 stamp[4];
      qToLittleEndian<quint32>(static_cast<U32>(std::stoull(token, nullptr, 0)), stamp);
      block.insert(block.end(), stamp, stamp + 4);
      ++run.fed;
      for (U32 j = 0; j < kRawSize - 4; ++j)
        block.push_back(RangeByte(run.fed, j));
    }
  }
  feed(false);
  return run;
}

std::string Stamps(const CHSSBuffer& buffer)
{
  std::string text;
  for (U64 i = 0; i < buffer.GetCount(); ++i)
    text += (i ? " " : "") + std::to_string(buffer.GetTimestamp(i));
  return text;
}

// ---- Feeds ----

struct FeedCase {
  const char* name;
  U64 capacity;
  U32 trailing;
  std::string script;
  std::string stamps;  // of logical indices 0, 1, ...
  U64 readIndex;
  U64 unreadRecords;
  U64 recordsWritten;
  U64 lastWritten;
};

const std::vector<FeedCase>& FeedCases()
{
  static const std::vector<FeedCase> cases = {
    // 20 bytes: two raw records of 7 and 6 bytes short of a third.
    {"twenty byte block", kRoomy, 6, "1000 2000", "1000 2000", 0, 2, 2, 22},
    {"block shorter than a record", kRoomy, 6, "|", "", 0, 0, 0, 0},
    {"stamp going backwards adds nothing", kRoomy, 0, "100 200 150 400", "100 200 200 450", 0, 4, 4, 44},
    // The next read goes on from the raw stamp 150, not from the stored 200.
    {"later block after going backwards", kRoomy, 0, "100 200 150 | 250 300", "100 200 200 300 350", 0, 5, 5, 22},
    {"repeated stamp", kRoomy, 0, "100 100 | 100 160", "100 100 100 160", 0, 4, 4, 22},
    // 0xFFFFFC18 then 0x3E8 and 0xBB8: 2,000 and 4,000 µs after 4,294,966,296.
    {"counter wraps between reads", kRoomy, 0, "0xFFFFFC18 | 0x3E8 0xBB8", "4294966296 4294968296 4294970296", 0, 3, 3,
     22},
    {"counter wraps inside a read", kRoomy, 0, "0xFFFFFF00 0x100", "4294967040 4294967552", 0, 2, 2, 22},
    // After a reset the first record takes its own stamp, even just past a wrap.
    {"reset forgets the last stamp", kRoomy, 0, "5000 0xFFFFFF00 R 0x10 0x20", "16 32", 0, 2, 2, 22},
    {"overfill keeps the newest", kFiveRecords, 0, "1 2 3 | 4 5 6 | 7 8", "4 5 6 7 8", 0, 5, 8, 22},
    {"overfill behind a reader", kFiveRecords, 0, "1 2 3 C2 | 4 5 6", "2 3 4 5 6", 1, 4, 6, 33},
    // The reader stood on 2 of 1 2 3; four more lap it.
    {"overfill laps the reader", kFiveRecords, 0, "1 2 3 C1 | 4 5 6 7", "3 4 5 6 7", 0, 5, 7, 44},
    {"block larger than the ring", kFiveRecords, 0, "1 2 3 4 5 6 7", "3 4 5 6 7", 0, 5, 5, 55},
    {"after a block larger than the ring", kFiveRecords, 0, "1 2 3 4 5 6 7 | 8", "4 5 6 7 8", 0, 5, 6, 11},
    {"consume more than unread", kRoomy, 0, "1 2 C5", "1 2", 2, 0, 2, 22},
  };
  return cases;
}

TEST(HssSampleBuffer, Feeds)
{
  for (const FeedCase& c : FeedCases()) {
    SCOPED_TRACE(c.name);
    CHSSBuffer buffer;
    MakeBuffer(&buffer, c.capacity);
    const ScriptRun run = RunScript(&buffer, c.script, c.trailing);
    EXPECT_EQ(Stamps(buffer), c.stamps);
    EXPECT_EQ(buffer.GetReadIndex(), c.readIndex);
    EXPECT_EQ(buffer.GetUnreadRecords(), c.unreadRecords);
    EXPECT_EQ(buffer.GetRecordsWritten(), c.recordsWritten);
    EXPECT_EQ(run.lastWritten, c.lastWritten);
    const U64 count = buffer.GetCount();
    EXPECT_EQ(buffer.GetLastIndex(), count ? count - 1 : 0);
    // The held records are the newest fed, oldest first, bytes unchanged.
    for (U64 i = 0; i < count; ++i) {
      const CNamedAddrRanges view = buffer.GetRecord(i);
      ASSERT_NE(view.value, 0u);
      const U8* bytes = reinterpret_cast<const U8*>(static_cast<uintptr_t>(view.value));
      for (U32 j = 0; j < kRawSize - 4; ++j) {
        EXPECT_EQ(bytes[j], RangeByte(run.fed - count + 1 + i, j)) << "index " << i << " byte " << j;
      }
    }
    EXPECT_EQ(buffer.GetRecord(count).value, 0u);
  }
}

// ---- Search by time ----

struct FindCase {
  const char* name;
  U64 capacity;
  std::string script;
  U64 target;
  U64 index;
  U64 time;
};

const std::vector<FindCase>& FindCases()
{
  static const std::vector<FindCase> cases = {
    {"empty", kRoomy, "", 500, 0, 0},
    {"before the first", kRoomy, "100 200 150 400", 50, 0, 100},
    {"at the first", kRoomy, "100 200 150 400", 100, 0, 100},
    {"between", kRoomy, "100 200 150 400", 300, 2, 200},
    {"first of equal stamps", kRoomy, "100 200 150 400", 200, 1, 200},
    {"at the last", kRoomy, "100 200 150 400", 450, 3, 450},
    {"after the last", kRoomy, "100 200 150 400", 1000, 3, 450},
    {"one record, after", kRoomy, "700", 800, 0, 700},
    // Logical order across the ring's end: 40 ... 80 held in slots 3, 4, 0, 1, 2.
    {"wrapped ring, between", kFiveRecords, "10 20 30 40 | 50 60 70 80", 65, 2, 60},
    {"wrapped ring, before", kFiveRecords, "10 20 30 40 | 50 60 70 80", 5, 0, 40},
    {"wrapped ring, newest", kFiveRecords, "10 20 30 40 | 50 60 70 80", 80, 4, 80},
  };
  return cases;
}

TEST(HssSampleBuffer, FindIndex)
{
  for (const FindCase& c : FindCases()) {
    SCOPED_TRACE(c.name);
    CHSSBuffer buffer;
    MakeBuffer(&buffer, c.capacity);
    RunScript(&buffer, c.script, 0);
    U64 time = c.target;
    EXPECT_EQ(buffer.FindIndex(time), c.index);
    EXPECT_EQ(time, c.time);
  }
}

// ---- Layout ----

TEST(HssSampleBuffer, LayoutAndCapacity)
{
  CHSSBuffer buffer;
  EXPECT_EQ(buffer.GetCapacity(), 8u);
  EXPECT_EQ(buffer.GetRecordSize(), 0u);

  buffer.ResetLayout(SmallRanges());
  EXPECT_EQ(buffer.GetRecordSize(), kRecordSize);
  EXPECT_EQ(buffer.GetCapacity(), 15999995u);
  EXPECT_EQ(buffer.GetSlots(), 1454545u);
  const CHSSBuffer::Layout layout = buffer.GetLayout();
  EXPECT_EQ(layout.recordSize, kRecordSize);
  EXPECT_EQ(layout.ranges, SmallRanges());

  // The window's clear: records and counters go, capacity and layout stay.
  RunScript(&buffer, "100 200", 0);
  buffer.Reset();
  EXPECT_EQ(buffer.GetCount(), 0u);
  EXPECT_EQ(buffer.GetCapacity(), 15999995u);
  EXPECT_EQ(buffer.GetRecordSize(), kRecordSize);

  // The same ranges again: nothing reallocated, all counters 0.
  RunScript(&buffer, "100 200", 0);
  buffer.ResetLayout(SmallRanges());
  EXPECT_EQ(buffer.GetCapacity(), 15999995u);
  EXPECT_EQ(buffer.GetTotal(), 0u);
  EXPECT_EQ(buffer.GetUnread(), 0u);
  EXPECT_EQ(buffer.GetReadPos(), 0u);
  EXPECT_EQ(buffer.GetWritePos(), 0u);

  // 132 bytes hold whole records of 11 and of 12 bytes: the capacity stays,
  // the records of the old layout go all the same.
  CHSSBuffer relaid;
  relaid.SetCapacity(132);
  relaid.SetAddrRanges(SmallRanges());
  RunScript(&relaid, "100 200", 0);
  relaid.SetAddrRanges({CAddrRange(0x20000000, 4)});
  EXPECT_EQ(relaid.GetRecordSize(), 12u);
  EXPECT_EQ(relaid.GetCapacity(), 132u);
  EXPECT_EQ(relaid.GetCount(), 0u);

  // Ranges whose bytes do not fit a U32 record size leave no layout.
  buffer.SetAddrRanges({CAddrRange(0, 0xFFFFFFFF), CAddrRange(0, 0xFFFFFFFF)});
  EXPECT_EQ(buffer.GetRecordSize(), 0u);
  EXPECT_EQ(RunScript(&buffer, "100", 0).lastWritten, 0u);
}

// ---- Nothing stored ----

TEST(HssSampleBuffer, EmptyAndRefusedInput)
{
  const U8 raw[14] = {100, 0, 0, 0, 1, 2, 3, 200, 0, 0, 0, 4, 5, 6};
  CHSSBuffer noLayout;
  EXPECT_EQ(noLayout.AddRawRecords(raw, sizeof raw), 0u);
  EXPECT_EQ(noLayout.GetSlots(), 0u);
  EXPECT_EQ(noLayout.GetCount(), 0u);
  EXPECT_EQ(noLayout.GetLastIndex(), 0u);
  EXPECT_EQ(noLayout.GetReadIndex(), 0u);
  EXPECT_EQ(noLayout.GetTimestamp(0), 0u);
  EXPECT_EQ(noLayout.GetRecord(0).value, 0u);

  CHSSBuffer buffer;
  buffer.ResetLayout(SmallRanges());
  EXPECT_EQ(buffer.AddRawRecords(nullptr, sizeof raw), 0u);
  EXPECT_EQ(buffer.AddRawRecords(raw, 0), 0u);
  EXPECT_EQ(buffer.GetCount(), 0u);
  EXPECT_EQ(buffer.GetLastIndex(), 0u);
  EXPECT_EQ(buffer.GetReadIndex(), 0u);
  EXPECT_EQ(buffer.GetTimestamp(0), 0u);
  const CNamedAddrRanges empty = buffer.GetRecord(0);
  EXPECT_TRUE(empty.ranges.isEmpty());
  EXPECT_EQ(empty.number, 0u);
  EXPECT_EQ(empty.value, 0u);

  // A record view carries the layout and the bytes' address.
  EXPECT_EQ(buffer.AddRawRecords(raw, sizeof raw), 2 * kRecordSize);
  const CNamedAddrRanges view = buffer.GetRecord(1);
  EXPECT_EQ(view.ranges, SmallRanges());
  EXPECT_TRUE(view.name.isEmpty());
  EXPECT_EQ(view.number, kRecordSize);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(static_cast<uintptr_t>(view.value)), raw + 11, 3), 0);
  EXPECT_EQ(buffer.GetTimestamp(2), 0u);

  // A ring too small for one record stores nothing.
  CHSSBuffer tiny;
  tiny.SetCapacity(10);
  tiny.SetAddrRanges(SmallRanges());
  EXPECT_EQ(tiny.GetCapacity(), 0u);
  EXPECT_EQ(tiny.AddRawRecords(raw, sizeof raw), 0u);
}

// ---- The ring alone ----

TEST(HssSampleBuffer, Ring)
{
  CRingBuffer<unsigned char> ring;
  const U8 bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(ring.Write(bytes, 4), 0u) << "no area yet";
  EXPECT_EQ(ring.Consume(4, 0), 0u);

  ASSERT_TRUE(ring.SetCapacity(8));
  EXPECT_EQ(ring.Write(nullptr, 4), 0u);
  // More than fits: the first 8 bytes only.
  EXPECT_EQ(ring.Write(bytes, 12), 8u);
  EXPECT_EQ(ring.GetTotal(), 8u);
  EXPECT_EQ(ring.GetUnread(), 8u);
  EXPECT_EQ(ring.GetWritePos(), 0u);

  // Consume rounds the reader down to the alignment.
  EXPECT_EQ(ring.Consume(5, 4), 5u);
  EXPECT_EQ(ring.GetReadPos(), 4u);
  EXPECT_EQ(ring.GetUnread(), 3u);
  EXPECT_EQ(ring.Consume(100, 0), 3u);
  EXPECT_EQ(ring.GetUnread(), 0u);
  EXPECT_EQ(ring.GetReadPos(), 7u);

  // A write across the end continues at 0; lapping moves the reader.
  EXPECT_EQ(ring.Write(bytes, 6), 6u);
  EXPECT_EQ(ring.GetWritePos(), 6u);
  EXPECT_EQ(ring.Write(bytes, 4), 4u);
  EXPECT_EQ(ring.GetUnread(), 8u);
  EXPECT_EQ(ring.GetReadPos(), 2u);
  EXPECT_EQ(ring.GetTotal(), 18u);

  // The same size keeps everything; another empties.
  EXPECT_TRUE(ring.SetCapacity(8));
  EXPECT_EQ(ring.GetTotal(), 18u);
  EXPECT_TRUE(ring.SetCapacity(16));
  EXPECT_EQ(ring.GetTotal(), 0u);
  EXPECT_EQ(ring.GetCapacity(), 16u);
}

// ---- Past 2^32 bytes ----

// Writing 4 GiB for real takes seconds; whole laps of a full ring leave its
// bytes and positions as they were, so only the byte total moves.
class LongRunBuffer : public CHSSBuffer {
public:
  void AddFullLaps(U64 laps)
  {
    m_total += laps * m_capacity;
  }
};

TEST(HssSampleBuffer, CountsPastFourGiB)
{
  LongRunBuffer buffer;
  buffer.SetCapacity(kFiveRecords);
  buffer.SetAddrRanges(SmallRanges());
  RunScript(&buffer, "10 20 30 40 | 50 60 70 80", 0);
  const U64 before = buffer.GetTotal();
  // The first whole number of laps after which the low 32 bits of the total
  // hold less than one record.
  const U64 laps = ((U64(1) << 32) - before + kFiveRecords - 1) / kFiveRecords;
  buffer.AddFullLaps(laps);
  ASSERT_LT(buffer.GetTotal() % (U64(1) << 32), kRecordSize);

  EXPECT_EQ(buffer.GetRecordsWritten(), 8 + laps * 5);
  EXPECT_EQ(buffer.GetCount(), 5u);
  EXPECT_EQ(Stamps(buffer), "40 50 60 70 80");
  RunScript(&buffer, "90", 0);
  EXPECT_EQ(Stamps(buffer), "50 60 70 80 90");
  U64 time = 75;
  EXPECT_EQ(buffer.FindIndex(time), 2u);
}

}  // namespace tarsus::test::hssbuffer
