// The sample buffer at sampling size: raw blocks of 250,000 bytes, as one
// read of the probe brings them, stored into the 16,000,000-byte ring for
// records of 3, 32 and 256 range bytes (MB/s of raw input, ns per record);
// then reading a full ring by logical index, in order and scattered, and
// searching it by time.
#include "ui/graphs/HssSampleBuffer.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <chrono>
#include <vector>

namespace tarsus::bench::hssbuffer {

constexpr U64 kBlockBytes = 250000;
constexpr U32 kPeriodUs = 1000;

// Ranges of the given total size, in pieces of at most 4 bytes as the
// scalar variables of a graph would give them.
QAddrRanges RangesOf(U32 bytes)
{
  QAddrRanges ranges;
  for (U32 done = 0; done < bytes; done += 4)
    ranges.append(CAddrRange(0x20000000 + 2 * done, qMin<U32>(4, bytes - done)));
  return ranges;
}

// One probe read: whole raw records 1 ms apart, the stamps running on from
// block to block and through the 32-bit wrap.
class RawBlocks {
public:
  explicit RawBlocks(U32 recordSize) : m_rawSize(recordSize - CHSSBuffer::kRawStampSize)
  {
    m_block.resize(kBlockBytes / m_rawSize * m_rawSize);
    for (size_t at = 0; at < m_block.size(); ++at)
      m_block[at] = static_cast<U8>(at * 31);
  }

  const std::vector<U8>& Next()
  {
    for (size_t at = 0; at < m_block.size(); at += m_rawSize) {
      qToLittleEndian<quint32>(m_stamp, m_block.data() + at);
      m_stamp += kPeriodUs;
    }
    return m_block;
  }

  U64 RecordsPerBlock() const { return m_block.size() / m_rawSize; }

private:
  U32 m_rawSize;
  U32 m_stamp = 0xFFF00000u;
  std::vector<U8> m_block;
};

// Timed by hand around the stores alone: making the next block's stamps
// costs about as much as storing them.
void BM_AddRawRecords(benchmark::State& state)
{
  CHSSBuffer buffer;
  buffer.ResetLayout(RangesOf(static_cast<U32>(state.range(0))));
  RawBlocks blocks(buffer.GetRecordSize());
  double seconds = 0;
  U64 bytes = 0;
  U64 records = 0;
  for (auto _ : state) {
    const std::vector<U8>& block = blocks.Next();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(buffer.AddRawRecords(block.data(), block.size()));
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(spent);
    seconds += spent;
    bytes += block.size();
    records += blocks.RecordsPerBlock();
  }
  state.counters["MB_per_s"] = double(bytes) / seconds / 1e6;
  state.counters["ns_per_record"] = seconds * 1e9 / double(records);
  state.counters["records_per_block"] = double(blocks.RecordsPerBlock());
  state.counters["held"] = double(buffer.GetCount());
}
BENCHMARK(BM_AddRawRecords)->Arg(3)->Arg(32)->Arg(256)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A full ring of 11-byte records that has wrapped, so every index maps
// across the ring's end.
const CHSSBuffer& FullBuffer()
{
  static CHSSBuffer* const buffer = [] {
    auto* b = new CHSSBuffer;
    b->ResetLayout(RangesOf(3));
    RawBlocks blocks(b->GetRecordSize());
    while (b->GetRecordsWritten() < b->GetSlots() + b->GetSlots() / 3) {
      const std::vector<U8>& block = blocks.Next();
      b->AddRawRecords(block.data(), block.size());
    }
    return b;
  }();
  return *buffer;
}

void BM_ReadRecordsInOrder(benchmark::State& state)
{
  const CHSSBuffer& buffer = FullBuffer();
  const U64 count = buffer.GetCount();
  U64 index = 0;
  U64 sum = 0;
  for (auto _ : state) {
    sum += buffer.GetTimestamp(index) + buffer.GetRecord(index).value;
    index = index + 1 == count ? 0 : index + 1;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["held"] = double(count);
}
BENCHMARK(BM_ReadRecordsInOrder)->Unit(benchmark::kNanosecond);

void BM_ReadRecordsScattered(benchmark::State& state)
{
  const CHSSBuffer& buffer = FullBuffer();
  const U64 count = buffer.GetCount();
  U64 index = 0;
  U64 sum = 0;
  for (auto _ : state) {
    sum += buffer.GetTimestamp(index) + buffer.GetRecord(index).value;
    index = (index + 738919) % count;  // a stride prime to the count
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadRecordsScattered)->Unit(benchmark::kNanosecond);

void BM_FindIndex(benchmark::State& state)
{
  const CHSSBuffer& buffer = FullBuffer();
  const U64 first = buffer.GetTimestamp(0);
  const U64 span = buffer.GetTimestamp(buffer.GetLastIndex()) - first;
  U64 step = 0;
  U64 sum = 0;
  for (auto _ : state) {
    U64 time = first + step * 7919 % (span + 1);
    sum += buffer.FindIndex(time);
    ++step;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FindIndex)->Unit(benchmark::kNanosecond);

}  // namespace tarsus::bench::hssbuffer
