/*
 * Fixes the exact text the formatters give for hexadecimal, decimal and binary numbers, address
 * spans, byte strings and bit ranges. The separators are state shared between tests: the fixture
 * installs a reader for the hexadecimal block preference before a test and afterwards puts both
 * the separators and that preference back. The one plain TEST has no such reset and expects the
 * separators in their initial state.
 */
#include "core/NumberText.h"

#include "tests/core/NumberTextFixture.h"

#include <gtest/gtest.h>

#include <thread>

using tarsus::test::NumberTextTest;

namespace {

// U+2008 looks like an ordinary space in a failure message but does not compare equal to one.
const QChar kHalf(0x2008);

QString Join(std::initializer_list<const char*> parts, QChar sep)
{
  QStringList list;
  for (const char* p : parts)
    list << QString::fromLatin1(p);
  return list.join(sep);
}

}  // namespace

TEST(NumberTextSeparators, ChoicesGiveTheirCharacters)
{
  EXPECT_EQ(BlockSeparatorForChoice(0), kHalf);
  EXPECT_EQ(BlockSeparatorForChoice(1), QChar(' '));
  EXPECT_EQ(BlockSeparatorForChoice(2), QChar(','));
  EXPECT_EQ(BlockSeparatorForChoice(3), QChar(':'));
  // Choices outside 0 to 3 fall back to the half space. Masking to two bits would turn -1 into 3
  // and give a colon.
  EXPECT_EQ(BlockSeparatorForChoice(4), kHalf);
  EXPECT_EQ(BlockSeparatorForChoice(-1), kHalf);
  // Before any preference is applied every separator is the half space.
  EXPECT_EQ(GetHexBlockSeparator(), kHalf);
  EXPECT_EQ(GetDecBlockSeparator(), kHalf);
  EXPECT_EQ(GetBinBlockSeparator(), kHalf);
}

TEST_F(NumberTextTest, HexWithoutBlocks)
{
  EXPECT_EQ(FormatHex(0, 0, true, false), "0x0");
  EXPECT_EQ(FormatHex(0x1234, 8, false, false), "00001234");
  // The digit count also cuts: nine digits formatted with a count of 8 keep the low eight.
  EXPECT_EQ(FormatHex(0x123456789, 8, true, false), "0x23456789");
  EXPECT_EQ(FormatHex(~0ull, 0, false, false), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(FormatHex(0xabcdef, 0, true, false), "0xABCDEF");
  // Counts beyond the width of a 64-bit value give its 16 digits.
  EXPECT_EQ(FormatHex(0x1F, 20, false, false), "000000000000001F");
  EXPECT_EQ(FormatHex(0x1F, -3, false, false), "000000000000001F");
}

TEST_F(NumberTextTest, HexBlocksFollowThePreference)
{
  const QChar sep = GetHexBlockSeparator();
  EXPECT_EQ(FormatHex(0x1F, 0, false, true), "0x1F");
  EXPECT_EQ(FormatHex(0x20001000, 8, true, true), Join({"2000", "1000"}, sep));
  EXPECT_EQ(FormatHex(0x100000000, 16, false, true), Join({"0000", "0001", "0000", "0000"}, sep));
  // Six digits are padded to two full blocks of four, while five stay in one piece. The prefix
  // argument has no say in this mode: split text has no "0x", unsplit text has it even when the
  // caller passes false.
  EXPECT_EQ(FormatHex(0x123456, 0, false, true), Join({"0012", "3456"}, sep));
  EXPECT_EQ(FormatHex(0x12345, 0, false, true), "0x12345");
  EXPECT_EQ(FormatHex(0x1234, 5, false, true), "0x01234");
  EXPECT_EQ(FormatHex(0x123456789ABCDEF0, 12, false, true), Join({"5678", "9ABC", "DEF0"}, sep));
  EXPECT_EQ(FormatHex(0x1F, 40, false, true), Join({"0000", "0000", "0000", "001F"}, sep));
  // The caller's allowBlocks alone is not enough.
  SetHexBlocks(false);
  EXPECT_EQ(FormatHex(0x1F, 0, false, true), "1F");
  EXPECT_EQ(FormatHex(0x20001000, 8, true, true), "0x20001000");
  EXPECT_EQ(FormatHex(0x100000000, 16, false, true), "0000000100000000");
  // The block form itself ignores the preference.
  EXPECT_EQ(FormatHexEx(0x20001000, 8, true, true), Join({"2000", "1000"}, sep));
}

TEST_F(NumberTextTest, HexBlocksUseTheChosenSeparator)
{
  for (int choice = 0; choice < 4; ++choice) {
    SetHexBlockSeparator(BlockSeparatorForChoice(choice));
    EXPECT_EQ(FormatHex(0xDEADBEEF, 8, false, true), Join({"DEAD", "BEEF"}, BlockSeparatorForChoice(choice)));
  }
}

TEST_F(NumberTextTest, HexCTextHasABufferPerThread)
{
  // The pointer refers to the formatter's own buffer, so it is compared after the other thread has
  // finished and before this thread formats again. With one buffer for both threads it would read
  // 00ABCDEF.
  const char* mine = FormatHexC(0x1234, 0, true);
  std::thread other([] { EXPECT_STREQ(FormatHexC(0xABCDEF, 8, false), "00ABCDEF"); });
  other.join();
  EXPECT_STREQ(mine, "0x1234");
  EXPECT_STREQ(FormatHexC(7, 3, false), "007");
}

TEST_F(NumberTextTest, HexWithMask)
{
  const QChar sep = GetHexBlockSeparator();
  // Four set mask bits make a known digit and four clear ones an X, so FF0F turns 1234 into 12X4.
  // The 8 in 0FF8 knows just part of a digit, which gives no text at all.
  EXPECT_EQ(FormatHexWithMask(0x1234, 0xFF0F, false, false), "12X4");
  EXPECT_EQ(FormatHexWithMask(0x1234, 0x0FF8, false, false), "");
  EXPECT_EQ(FormatHexWithMask(0x12, 0xFF00, true, false), "0xXX");
  EXPECT_EQ(FormatHexWithMask(0x12, 0, true, false), "");
  EXPECT_EQ(FormatHexWithMask(0, 0xF, false, false), "0");
  // All bits known: the plain formatter, always with "0x".
  EXPECT_EQ(FormatHexWithMask(0x1F, ~0ull, false, false), "0x1F");
  // One separator before the last four digits, whatever the length.
  EXPECT_EQ(FormatHexWithMask(0x123456789A, 0xFFFFFFF0FF, false, true), "123456" + QString(sep) + "7X9A");
  // With the prefix asked for, the separator is left out, the reverse of FormatHex, where blocks
  // displace the "0x".
  EXPECT_EQ(FormatHexWithMask(0x1234567, 0xFFFFFFF, true, true), "0x1234567");
}

TEST_F(NumberTextTest, SpansAndBytes)
{
  EXPECT_EQ(FormatAddrSpan(0x20000000, 0x20000000), "");
  EXPECT_EQ(FormatAddrSpan(0x20000000, 0x20000FFF), "20000000-20000FFF");
  EXPECT_EQ(FormatAddrSpan(0x120000000, 0x1), "20000000-00000001");
  EXPECT_EQ(FormatBytesHex(QByteArray("\xDE\xAD\x01", 3)), "DE AD 01");
  EXPECT_EQ(FormatBytesHex(QByteArray()), "");
  EXPECT_EQ(FormatBytesHex(QByteArray(1, '\0')), "00");
}

TEST_F(NumberTextTest, DecimalBlocks)
{
  EXPECT_EQ(FormatDecimalInt(-1234567, true), Join({"-1", "234", "567"}, kHalf));
  EXPECT_EQ(FormatDecimalInt(999, true), "999");
  // The sign is not counted as a digit, so no separator follows it.
  EXPECT_EQ(FormatDecimalInt(-999, true), "-999");
  EXPECT_EQ(FormatDecimalInt(-1000, true), Join({"-1", "000"}, kHalf));
  EXPECT_EQ(FormatDecimalU64(1000, false), "1000");
  EXPECT_EQ(FormatDecimalUInt(1000, true, QChar(',')), "1,000");
  EXPECT_EQ(FormatDecimalUInt(4294967295u, true, QChar(':')), "4:294:967:295");
  // The magnitude, 2^63, does not fit an I64, so plain negation would overflow.
  EXPECT_EQ(FormatDecimalI64(INT64_MIN, true, QChar(' ')), "-9 223 372 036 854 775 808");
  EXPECT_EQ(FormatDecimalI64(INT64_MIN, false), "-9223372036854775808");
  EXPECT_EQ(FormatDecimalU64(UINT64_MAX, true, QChar(',')), "18,446,744,073,709,551,615");
  SetDecBlockSeparator(QChar(':'));
  EXPECT_EQ(FormatDecimalInt(12345, true), "12:345");
  EXPECT_EQ(FormatDecimalInt(12345, true, QChar(' ')), "12 345");
}

TEST_F(NumberTextTest, DecimalDouble)
{
  EXPECT_EQ(FormatDecimalDouble(999.5), "999.5");
  EXPECT_EQ(FormatDecimalDouble(1234.5, QChar(' ')), "1 234.5");
  EXPECT_EQ(FormatDecimalDouble(-1234.5, QChar(',')), "-1,234.5");
  EXPECT_EQ(FormatDecimalDouble(0.125), "0.125");
  // Exponent text is left unsplit even when a separator is passed.
  EXPECT_EQ(FormatDecimalDouble(1e6, QChar(' ')), "1e+06");
  EXPECT_EQ(FormatDecimalDouble(1e300, QChar(' ')), "1e+300");
}

TEST_F(NumberTextTest, Binary)
{
  EXPECT_EQ(FormatBinary(5, 8, false, 4), "0000 0101");
  EXPECT_EQ(FormatBinary(5, 0, true, 0), "b'101");
  EXPECT_EQ(FormatBinary(1, 1, false, 0), "1");
  EXPECT_EQ(FormatBinary(0, 0, false, 4), "0");
  EXPECT_EQ(FormatBinary(0x1F, 2, false, 0), "11111");  // not cut
  // Groups are counted from the left, so five digits in twos end with the short group.
  EXPECT_EQ(FormatBinary(0x1F, 0, true, 2), "b'11 11 1");
  EXPECT_EQ(FormatBinary(~0ull, 0, false, 0), QString(64, '1'));
}

TEST_F(NumberTextTest, BitRange)
{
  // The arguments are the lowest bit and the width: 4 and 4 give 4 + 4 - 1 = 7 as the top bit. A
  // width of 0 gives no text.
  EXPECT_EQ(FormatBitRange(4, 4), "[7:4]");
  EXPECT_EQ(FormatBitRange(0, 1), "[0:0]");
  EXPECT_EQ(FormatBitRange(3, 0), "");
  EXPECT_EQ(FormatBitRange(0, 32), "[31:0]");
}
