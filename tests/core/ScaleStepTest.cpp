/*
 * Checks small arithmetic helpers: rounding to 1-2-5 scale steps, decimal exponents and powers,
 * byte swapping, adding to little-endian bytes and incrementing hash values. The tests share no
 * state. Several preset an output to a marker value to prove that a refused call leaves it alone.
 */
#include "core/ByteOrder.h"
#include "core/HashAging.h"
#include "core/ScaleStep.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct RoundCase {
  double value;
  bool up;
  double result;
  // From 1 upwards this is the result's leading factor, 5 for 50. Below 1 it is the factor that
  // takes the result to a power of ten, 2 for 0.5 and 5 for 0.002.
  U32 step;
};

TEST(ScaleStep, RoundsToOneTwoFiveSteps)
{
  // 999.9 rounds up to ten hundreds and reports 10, while 1000 is already a step and reports 1.
  const RoundCase cases[] = {
    {37, true, 50, 5},      {37, false, 20, 2},     {1000, true, 1000, 1},  {999.9, true, 1000, 10},
    {0.3, true, 0.5, 2},    {0.3, false, 0.2, 5},   {1, true, 1, 1},        {1, false, 1, 1},
    {2, true, 2, 2},        {2, false, 2, 2},       {5, false, 5, 5},       {5.01, true, 10, 10},
    {9.99, false, 5, 5},    {150, true, 200, 2},    {150, false, 100, 1},   {0.001, true, 0.001, 1},
    {0.0015, true, 0.002, 5}, {0.0015, false, 0.001, 10}, {1e18, true, 1e18, 1}, {3e19, false, 2e19, 2},
  };
  for (const RoundCase& c : cases) {
    U32 step = 0;
    const double r = RoundToScaleStep(c.value, c.up, &step);
    EXPECT_NEAR(r, c.result, c.result * 1e-12) << c.value << (c.up ? " up" : " down");
    EXPECT_EQ(step, c.step) << c.value << (c.up ? " up" : " down");
    EXPECT_DOUBLE_EQ(RoundToScaleStep(c.value, c.up, nullptr), r);
  }
  // Zero has no decade to round in, so it is returned as it is and the step stays 77.
  U32 step = 77;
  EXPECT_EQ(RoundToScaleStep(0, true, &step), 0);
  EXPECT_EQ(step, 77u);
  // Outside the intended range the result is a number, never a trap.
  EXPECT_FALSE(std::isnan(RoundToScaleStep(-5, true, &step)));
  EXPECT_FALSE(std::isnan(RoundToScaleStep(1e-30, true, &step)));
}

TEST(ScaleStep, DecimalExponentAndPowerOfTen)
{
  EXPECT_EQ(DecimalExponent(0), 0);
  EXPECT_EQ(DecimalExponent(9), 0);
  EXPECT_EQ(DecimalExponent(10), 1);
  EXPECT_EQ(DecimalExponent(999), 2);
  EXPECT_EQ(DecimalExponent(1000), 3);
  // As a double this value would round to 1e19 and give 19, so the exponent has to come from
  // integer arithmetic.
  EXPECT_EQ(DecimalExponent(9999999999999999999ull), 18);
  EXPECT_EQ(DecimalExponent(10000000000000000000ull), 19);
  EXPECT_EQ(DecimalExponent(18446744073709551615ull), 19);
  EXPECT_EQ(PowerOfTen(0), 1u);
  EXPECT_EQ(PowerOfTen(-3), 1u);
  EXPECT_EQ(PowerOfTen(1), 10u);
  EXPECT_EQ(PowerOfTen(19), 10000000000000000000ull);
  // 10^20 does not fit 64 bits; like a negative exponent, it gives 1.
  EXPECT_EQ(PowerOfTen(20), 1u);
}

TEST(ByteOrder, SwapBytes)
{
  U32 in = 0x11223344, out = 0;
  EXPECT_TRUE(SwapBytes(4, &out, &in));
  EXPECT_EQ(out, 0x44332211u);
  U16 h = 0xA1B2;
  EXPECT_TRUE(SwapBytes(2, &h, &h));  // in place
  EXPECT_EQ(h, 0xB2A1);
  U64 q = 0x0102030405060708ull;
  EXPECT_TRUE(SwapBytes(8, &q, &q));
  EXPECT_EQ(q, 0x0807060504030201ull);
  // Unsupported sizes and a null source must return false without writing to out.
  out = 5;
  EXPECT_FALSE(SwapBytes(3, &out, &in));
  EXPECT_FALSE(SwapBytes(1, &out, &in));
  EXPECT_FALSE(SwapBytes(4, &out, nullptr));
  EXPECT_EQ(out, 5u);
}

TEST(ByteOrder, AddToLittleEndian)
{
  struct Case {
    QByteArray bytes;
    U64 addend;
    // The width of the result in bytes, 1 to 8; other widths give an empty array. Shorter input is
    // extended with zeros, so FF plus 1 in four bytes is 00 01 00 00, and a carry out of the top
    // byte is lost.
    int size;
    QByteArray result;
  } const cases[] = {
    {QByteArray("\xFF\x00", 2), 1, 2, QByteArray("\x00\x01", 2)},
    {QByteArray("\xFF\xFF", 2), 1, 2, QByteArray("\x00\x00", 2)},
    {QByteArray(), 5, 1, QByteArray("\x05", 1)},
    {QByteArray("\x01\x02\x03", 3), 0, 2, QByteArray("\x01\x02", 2)},  // bytes beyond size are not read
    {QByteArray("\xFF", 1), 1, 4, QByteArray("\x00\x01\x00\x00", 4)},
    {QByteArray(8, '\xFF'), 1, 8, QByteArray(8, '\0')},
    {QByteArray("\x01", 1), 1, 0, QByteArray()},
    {QByteArray("\x01", 1), 1, 9, QByteArray()},
  };
  for (const Case& c : cases) {
    QByteArray b = c.bytes;
    AddToLittleEndian(b, c.addend, c.size);
    EXPECT_EQ(b, c.result) << c.bytes.toHex().constData() << " + " << c.addend << " size " << c.size;
  }
}

TEST(HashAging, EveryEntryGrowsOlderAndCopiesStayApart)
{
  QHash<QString, int> hash{{"a", 0}, {"b", 5}};
  // QHash copies share their data until one is written, so the increment must detach first or this
  // copy would age too.
  const QHash<QString, int> copy = hash;
  IncrementHashValues(hash);
  EXPECT_EQ(hash.value("a"), 1);
  EXPECT_EQ(hash.value("b"), 6);
  EXPECT_EQ(copy.value("a"), 0);
  EXPECT_EQ(copy.value("b"), 5);
  QHash<int, int> empty;
  IncrementHashValues(empty);
  EXPECT_TRUE(empty.isEmpty());
}

}  // namespace
