#include "core/PowerTrace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

U64 Sample(U32 time, U32 value)
{
  return (U64(value) << 32) | time;
}

class PowerTraceTest : public testing::Test {
protected:
  void SetUp() override
  {
    PowerTrace_Init(&trace, 1000);
    trace.rateHz = 0;
    trace.uniform = false;
  }
  void TearDown() override { PowerTrace_Free(&trace); }

  U64 Add(std::vector<U64> samples) { return PowerTrace_AddSamples(&trace, samples.size(), samples.data()); }
  std::vector<std::pair<I64, U32>> Stored() const
  {
    std::vector<std::pair<I64, U32>> v;
    for (I64 i = 0; i < trace.samples.Count; ++i)
      v.emplace_back(PowerTrace_GetSampleTime(&trace, i), PowerTrace_GetSample(&trace, i));
    return v;
  }

  POWER_TRACE trace;
};

using Rows = std::vector<std::pair<I64, U32>>;

TEST_F(PowerTraceTest, TimesAreRelativeToTheFirstSampleAndRepeatsAreDropped)
{
  EXPECT_EQ(Add({Sample(100, 7), Sample(100, 8), Sample(150, 9)}), 2u);
  EXPECT_EQ(Stored(), (Rows{{0, 7}, {50, 9}}));
  // The first sample after a clear fixes the time again; times wrap at 32 bits.
  PowerTrace_Clear(&trace);
  EXPECT_EQ(Add({Sample(0xFFFFFF00u, 1)}), 1u);
  EXPECT_EQ(Add({Sample(0x00000010u, 2)}), 1u);
  EXPECT_EQ(Stored(), (Rows{{0, 1}, {0x110, 2}}));
}

// Stamps count microseconds in 32 bits and times are U32 too: a sample 2^32
// us or more after the first would wrap below the stored times, so the store
// counts as full there.
TEST_F(PowerTraceTest, NoSampleIsStored2To32MicrosecondsOrMoreAfterTheFirst)
{
  // From 0x10000000 on, 0x0FFFFFFF (the counter wrapped) is 2^32 - 1 us
  // later, 0x10000000 again 2^32 us later.
  EXPECT_EQ(Add({Sample(0x10000000u, 1), Sample(0x90000000u, 2), Sample(0x0FFFFFFFu, 3), Sample(0x10000000u, 4),
                 Sample(0x10000001u, 5)}),
            3u);
  EXPECT_EQ(Stored(), (Rows{{0, 1}, {0x80000000u, 2}, {0xFFFFFFFFu, 3}}));
  EXPECT_TRUE(PowerTrace_IsFull(&trace));
  EXPECT_EQ(Add({Sample(0x10000002u, 6)}), 0u);
  // The time search still finds the stored samples.
  const std::pair<U32, I64> finds[] = {{0x7FFFFFFFu, 0}, {0x80000000u, 1}, {0xFFFFFFFFu, 2}};
  for (const auto& c : finds) {
    EXPECT_EQ(ChunkArray_BinarySearch(&trace.samples, &c.first, PowerTrace_CompareTime), c.second) << c.first;
  }

  // Full, it refuses even a sample whose wrapped time looks later than the
  // last stored one (0xF0000000: 2^32 + 0xE0000000 us after the first).
  PowerTrace_Clear(&trace);
  EXPECT_EQ(Add({Sample(0x10000000u, 1), Sample(0xD0000000u, 2)}), 2u);
  EXPECT_EQ(Add({Sample(0x50000000u, 3), Sample(0x60000000u, 4)}), 0u);
  EXPECT_EQ(Add({Sample(0xF0000000u, 5)}), 0u);
  EXPECT_EQ(Stored(), (Rows{{0, 1}, {0xC0000000u, 2}}));
  EXPECT_TRUE(PowerTrace_IsFull(&trace));
  // Emptied, it takes samples again from a new first one.
  PowerTrace_Clear(&trace);
  EXPECT_FALSE(PowerTrace_IsFull(&trace));
  EXPECT_EQ(Add({Sample(0xF0000000u, 6), Sample(0xF0000010u, 7)}), 2u);
  EXPECT_FALSE(PowerTrace_IsFull(&trace));
  EXPECT_EQ(Stored(), (Rows{{0, 6}, {0x10, 7}}));
}

TEST_F(PowerTraceTest, TakesNoMoreThanTheMaximum)
{
  PowerTrace_Init(&trace, 3);
  EXPECT_EQ(Add({Sample(1, 1), Sample(2, 2)}), 2u);
  EXPECT_FALSE(PowerTrace_IsFull(&trace));
  EXPECT_EQ(Add({Sample(3, 3), Sample(4, 4), Sample(5, 5)}), 1u);
  EXPECT_TRUE(PowerTrace_IsFull(&trace));
  EXPECT_EQ(Add({Sample(6, 6)}), 0u);
  EXPECT_EQ(PowerTrace_GetCount(&trace), 3);
  // A raised maximum takes more again; a lowered one leaves the store full.
  trace.maxCount = 4;
  EXPECT_FALSE(PowerTrace_IsFull(&trace));
  trace.maxCount = 2;
  EXPECT_TRUE(PowerTrace_IsFull(&trace));
  EXPECT_EQ(Add({Sample(7, 7)}), 0u);
  EXPECT_EQ(PowerTrace_AddSamples(&trace, 1, nullptr), 0u);
}

TEST_F(PowerTraceTest, ASingleZeroSampleCountsAsNone)
{
  EXPECT_EQ(PowerTrace_GetCount(&trace), 0);
  EXPECT_EQ(PowerTrace_FindSample(&trace, 0), -1);
  Add({Sample(500, 0)});
  EXPECT_EQ(trace.samples.Count, 1);
  EXPECT_EQ(PowerTrace_GetCount(&trace), 0);
  EXPECT_EQ(PowerTrace_FindSample(&trace, 0), -1);
  Add({Sample(501, 0)});
  EXPECT_EQ(PowerTrace_GetCount(&trace), 2);
}

TEST_F(PowerTraceTest, SampleTimesAndValuesOutsideTheStore)
{
  Add({Sample(10, 1), Sample(30, 2), Sample(70, 3)});
  EXPECT_EQ(PowerTrace_GetSampleTime(&trace, 3), -1);
  EXPECT_EQ(PowerTrace_GetSampleTime(&trace, -1), -1);
  EXPECT_EQ(PowerTrace_GetSample(&trace, 3), 0u);
  EXPECT_EQ(PowerTrace_GetSample(&trace, -5), 0u);
  EXPECT_EQ(PowerTrace_GetSampleTime(&trace, 2), 60);
  // Uniform spacing takes the rate; a rate of 0 keeps the stored times.
  trace.uniform = true;
  EXPECT_EQ(PowerTrace_GetSampleTime(&trace, 2), 60);
  trace.rateHz = 12500;
  EXPECT_EQ(PowerTrace_GetSampleTime(&trace, 2), 160);
}

struct PowerFindCase {
  U32 rate;
  U64 t;
  I64 index;
};

TEST_F(PowerTraceTest, FindsTheSampleByTheRate)
{
  std::vector<U64> samples;
  for (U32 i = 0; i < 100; ++i)
    samples.push_back(Sample(i * 100, i));
  Add(samples);
  for (const PowerFindCase& c : {PowerFindCase{10000, 0, 0}, PowerFindCase{10000, 250, 2}, PowerFindCase{10000, 9900, 99},
                            PowerFindCase{10000, 10000, 99}, PowerFindCase{10000, ~0ull, 99}, PowerFindCase{0, 5000, 0},
                            PowerFindCase{100000, 99, 9}}) {
    trace.rateHz = c.rate;
    EXPECT_EQ(PowerTrace_FindSample(&trace, c.t), c.index) << c.rate << " " << c.t;
  }
}

struct AverageCase {
  I64 i;
  int n;
  double mean;
};

TEST_F(PowerTraceTest, AveragesTheSamplesUpToAnIndex)
{
  EXPECT_DOUBLE_EQ(PowerTrace_GetAverage(&trace, 0, 3), 0.0);
  Add({Sample(0, 10), Sample(1, 20), Sample(2, 30), Sample(3, 40), Sample(4, 50), Sample(5, 60), Sample(6, 70)});
  for (const AverageCase& c : {AverageCase{5, 3, 50.0}, AverageCase{5, 1, 60.0}, AverageCase{5, 0, 60.0},
                               AverageCase{5, -4, 60.0}, AverageCase{1, 5, 15.0}, AverageCase{9, 4, 70.0},
                               AverageCase{6, 100, 40.0}, AverageCase{-1, 3, 0.0}, AverageCase{20, 3, 0.0}})
    EXPECT_DOUBLE_EQ(PowerTrace_GetAverage(&trace, c.i, c.n), c.mean) << c.i << " " << c.n;
}

// Each store keeps its own samples, capacity and exhausted time range.
TEST_F(PowerTraceTest, StoresAreIndependent)
{
  POWER_TRACE other;
  EXPECT_TRUE(PowerTrace_IsFull(&other)) << "no capacity before its start";
  PowerTrace_Init(&other, 10);
  EXPECT_EQ(Add({Sample(0x10000000u, 1), Sample(0x0FFFFFFFu, 2), Sample(0x10000000u, 3)}), 2u);
  EXPECT_TRUE(PowerTrace_IsFull(&trace));
  const std::vector<U64> samples = {Sample(5, 7), Sample(9, 8)};
  EXPECT_EQ(PowerTrace_AddSamples(&other, samples.size(), samples.data()), 2u);
  EXPECT_FALSE(PowerTrace_IsFull(&other));
  EXPECT_EQ(PowerTrace_GetSampleTime(&other, 1), 4);
  EXPECT_EQ(PowerTrace_GetCount(&trace), 2);
  EXPECT_EQ(PowerTrace_GetCount(&other), 2);
}

TEST_F(PowerTraceTest, SamplesAreFoundByTimeInTheStore)
{
  Add({Sample(1000, 1), Sample(1010, 2), Sample(1030, 3)});
  const U32 key = 20;
  EXPECT_EQ(ChunkArray_BinarySearch(&trace.samples, &key, PowerTrace_CompareTime), 1);
  const U32 exact = 30;
  EXPECT_EQ(ChunkArray_BinarySearch(&trace.samples, &exact, PowerTrace_CompareTime), 2);
}

}  // namespace
