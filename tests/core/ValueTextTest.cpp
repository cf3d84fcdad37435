/*
 * Checks the conversion between raw target bytes and the text shown for them, in both directions.
 * Going to text, a number is packed into an 8-byte buffer and FormatValue reads from it as much as
 * the type code asks for, then applies the base, the digit count, the prefix flag and the grouping
 * flag. Going back, ValueTextToBytes turns text, type code and base into bytes, which are compared
 * as blank-separated hexadecimal, with an empty result standing for refusal. The last test
 * measures those bytes against what gdb reads from compiled firmware.
 */
#include "core/ValueText.h"

#include "core/BaseTypes.h"
#include "core/NumberText.h"
#include "tests/core/NumberTextFixture.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <cstring>

using tarsus::test::NumberTextTest;

namespace {

// An 8-byte buffer holding the low bytes of a value.
struct Value {
  U8 bytes[8];
  // The copy keeps the host's byte order, so the low bytes come first on a little-endian host,
  // which the expected texts rely on.
  explicit Value(U64 v) { std::memcpy(bytes, &v, 8); }
  static Value Of(double d)
  {
    Value v(0);
    std::memcpy(v.bytes, &d, 8);
    return v;
  }
  static Value Of(float f)
  {
    // A float fills four bytes; starting from 0 keeps the other four defined.
    Value v(0);
    std::memcpy(v.bytes, &f, 4);
    return v;
  }
};

// An empty array gives an empty string, which is how a refused conversion compares equal to the ""
// in the table of cases.
QString Hex(const QByteArray& bytes)
{
  return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

// Adds nothing to the fixture; the derived name gives these tests a suite of their own.
class FormatValueTest : public NumberTextTest {};

TEST_F(FormatValueTest, DecimalAndHexByType)
{
  // Fetched instead of written out, so the expected text follows whatever separator is in force.
  const QChar sep = GetDecBlockSeparator();
  // U32(-5) widens to 0x00000000FFFFFFFB. The upper half is zero, so "-5" comes out only if four
  // bytes are read and the sign is taken from bit 31. Base 0 means decimal for this type.
  EXPECT_EQ(FormatValue(Value(U32(-5)).bytes, BASE_TYPE_INT, 0, 0, false, false), "-5");
  EXPECT_EQ(FormatValue(Value(U32(-5)).bytes, BASE_TYPE_INT, 16, 8, true, false), "0xFFFFFFFB");
  // A pointer is shown in hexadecimal even when base 10 is asked for; base 0 gives the same text.
  EXPECT_EQ(FormatValue(Value(0x20000000).bytes, BASE_TYPE_POINTER, 10, 8, true, false), "0x20000000");
  EXPECT_EQ(FormatValue(Value(0x20000000).bytes, BASE_TYPE_POINTER, 0, 8, true, false), "0x20000000");
  // The same two bytes read by signedness: 65534 as unsigned, 65534 - 65536 = -2 as signed.
  EXPECT_EQ(FormatValue(Value(0xFFFE).bytes, BASE_TYPE_SHORT, 10, 0, false, false), "-2");
  EXPECT_EQ(FormatValue(Value(0xFFFE).bytes, BASE_TYPE_USHORT, 10, 0, false, false), "65534");
  EXPECT_EQ(FormatValue(Value(0xFFFE).bytes, BASE_TYPE_USHORT, 10, 0, false, true), "65" + QString(sep) + "534");
  // Grouping is requested here too, but three digits leave nothing to separate. As a signed char
  // the byte is 200 - 256 = -56.
  EXPECT_EQ(FormatValue(Value(200).bytes, BASE_TYPE_UCHAR, 10, 0, false, true), "200");
  EXPECT_EQ(FormatValue(Value(200).bytes, BASE_TYPE_CHAR, 10, 0, false, true), "-56");
  // One buffer read at growing widths: DD, CCDD, AABBCCDD, then the full eight bytes. Hexadecimal
  // shows the bit pattern, so the signed types get no minus sign although their top bit is set.
  EXPECT_EQ(FormatValue(Value(0x12345678AABBCCDDull).bytes, BASE_TYPE_CHAR, 16, 0, true, false), "0xDD");
  EXPECT_EQ(FormatValue(Value(0x12345678AABBCCDDull).bytes, BASE_TYPE_USHORT, 16, 0, true, false), "0xCCDD");
  EXPECT_EQ(FormatValue(Value(0x12345678AABBCCDDull).bytes, BASE_TYPE_LONG, 16, 0, true, false), "0xAABBCCDD");
  EXPECT_EQ(FormatValue(Value(0x12345678AABBCCDDull).bytes, BASE_TYPE_RAW, 0, 0, true, false),
            "0x12345678AABBCCDD");
  // The raw type is unsigned in decimal and stays ungrouped although the grouping flag is set.
  EXPECT_EQ(FormatValue(Value(~0ull).bytes, BASE_TYPE_RAW, 10, 0, true, true), "18446744073709551615");
  EXPECT_EQ(FormatValue(Value(~0ull).bytes, BASE_TYPE_LONGLONG, 10, 0, true, false), "-1");
  EXPECT_EQ(FormatValue(Value(~0ull).bytes, BASE_TYPE_ULONGLONG, 10, 0, true, false), "18446744073709551615");
  EXPECT_EQ(FormatValue(Value(3000000000u).bytes, BASE_TYPE_ULONG, 10, 0, true, false), "3000000000");
  // Bit 31 is set, so the signed reading is 3000000000 - 4294967296 = -1294967296.
  EXPECT_EQ(FormatValue(Value(3000000000u).bytes, BASE_TYPE_LONG, 10, 0, true, false), "-1294967296");
}

TEST_F(FormatValueTest, FloatsBoolsCharsAndUnknownCodes)
{
  // Base 16 has no effect on a float. The value is widened to double and printed with 20
  // significant digits, which exposes the rounding error of 0.1f.
  EXPECT_EQ(FormatValue(Value::Of(0.1f).bytes, BASE_TYPE_FLOAT, 16, 0, true, false), "0.10000000149011611938");
  EXPECT_EQ(FormatValue(Value::Of(1.0).bytes, BASE_TYPE_DOUBLE, 2, 0, true, false), "1");
  // A bool ignores base, prefix and grouping alike.
  for (int format : {0, 2, 8, 10, 16})
    EXPECT_EQ(FormatValue(Value(1).bytes, BASE_TYPE_BOOL, format, 0, true, true), "1") << format;
  // Base 8 does not mean octal in FormatValue: it selects the character literal, for an int as
  // well as a char.
  EXPECT_EQ(FormatValue(Value('A').bytes, BASE_TYPE_CHAR, 8, 0, false, false), "'A'");
  EXPECT_EQ(FormatValue(Value(7).bytes, BASE_TYPE_CHAR, 8, 0, false, false), "'\\007'");
  EXPECT_EQ(FormatValue(Value('A').bytes, BASE_TYPE_INT, 8, 0, false, false), "'A'");
  // These codes have no text form, whatever the base. Code 23 is among them although
  // ValueTextToBytes accepts it in the table further down.
  for (int code : {257, 19, 10, 23})
    for (int format : {10, 16})
      EXPECT_EQ(FormatValue(Value(1).bytes, code, format, 0, false, false), "") << code << " " << format;
  // A null pointer and an unknown base such as 7 both end in empty text, not in a failure.
  EXPECT_EQ(FormatValue(nullptr, BASE_TYPE_INT, 10, 0, false, false), "");
  EXPECT_EQ(FormatValue(Value(1).bytes, BASE_TYPE_INT, 7, 0, false, false), "");
}

// Binary shows the value's own bytes: all eight of a 64-bit value and none
// of the neighbours of a 1- or 2-byte value.
TEST_F(FormatValueTest, BinaryReadsTheTypesOwnWidth)
{
  // Bits 63 and 32 are set above a low half of 0x00000F0F. A read that is too wide or too narrow
  // therefore changes the digits: the 32-bit type must show 0F0F alone, the 8-bit types 0F.
  const Value v(0x8000000100000F0Full);
  EXPECT_EQ(FormatValue(v.bytes, BASE_TYPE_ULONGLONG, 2, 0, false, false),
            "1000000000000000000000000000000100000000000000000000111100001111");
  EXPECT_EQ(FormatValue(v.bytes, BASE_TYPE_RAW, 2, 0, false, false),
            "1000000000000000000000000000000100000000000000000000111100001111");
  EXPECT_EQ(FormatValue(v.bytes, BASE_TYPE_UINT, 2, 0, true, false), "b'111100001111");
  // The digit count is a minimum width. 0x0F0F needs 12 binary digits, so 16 puts four zeros in
  // front; with 0, as for the char below, leading zeros are dropped.
  EXPECT_EQ(FormatValue(v.bytes, BASE_TYPE_USHORT, 2, 16, false, false), "0000111100001111");
  EXPECT_EQ(FormatValue(v.bytes, BASE_TYPE_UCHAR, 2, 8, false, false), "00001111");
  EXPECT_EQ(FormatValue(v.bytes, BASE_TYPE_CHAR, 2, 0, false, false), "1111");
}

TEST(ValueTextChars, Literals)
{
  // Codes without a printable form become a backslash and three decimal digits, not octal ones as
  // in C: 27 gives \027 and 0x85, which is 133, gives \133. Newline, carriage return and zero have
  // short forms of their own.
  struct Case {
    U8 c;
    const char* text;
  } const cases[] = {{'A', "'A'"},      {10, "'\\n'"},   {13, "'\\r'"},   {0, "'\\0'"},
                     {7, "'\\007'"},    {27, "'\\027'"}, {127, "'\\127'"}, {' ', "' '"},
                     {0x85, "'\\133'"}};
  for (const Case& c : cases)
    EXPECT_EQ(FormatCharLiteral(c.c), QString::fromLatin1(c.text)) << int(c.c);
  // 0xE9 lies above ASCII but is printable in Latin-1, so it stands as itself, while 0x85 in the
  // table is a control code and is escaped.
  EXPECT_EQ(FormatCharLiteral(0xE9), QString("'") + QChar(0xE9) + "'");
}

TEST(ValueTextDoubles, TwentySignificantDigits)
{
  // Trailing zeros are dropped, so 1.0 is "1". Written out, 1e21 would need 22 digits, more than
  // the 20 available, and so it switches to exponent form.
  EXPECT_EQ(FormatDoubleValue(1.0), "1");
  EXPECT_EQ(FormatDoubleValue(1e21), "1e+21");
  EXPECT_EQ(FormatDoubleValue(-2.25), "-2.25");
  EXPECT_EQ(FormatDoubleValue(double(0.1f)), "0.10000000149011611938");
}

struct BytesCase {
  const char* text;
  int code;
  // 0 leaves the base to the text's own prefix, as in 0x1234. Base 16 also takes digits without a
  // prefix, so 20001000 gives 00 10 00 20.
  int base;
  const char* bytes;  // upper-case hexadecimal, blank-separated; "" for refusal
};

// NumberTextTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class ValueTextToBytesCase : public NumberTextTest, public testing::WithParamInterface<BytesCase> {};

// Values outside a type's range are refused, not cut down: code 134 takes 255 but not 256, code
// 131 takes -128 but not -129. Hexadecimal text gets no exemption, so 0xFFFF is refused for code
// 130, which ends at 0x7FFF. Negative text for an unsigned type depends on the code: 129 stores -2
// as FE FF FF FF, 5 refuses it.
TEST_P(ValueTextToBytesCase, WritesLittleEndianBytes)
{
  const BytesCase& c = GetParam();
  EXPECT_EQ(Hex(ValueTextToBytes(QString::fromLatin1(c.text), c.code, c.base)), c.bytes)
    << c.text << " as " << c.code << " base " << c.base;
}

// Some results worked out: 777 in base 8 is 7*64 + 7*8 + 7 = 511 = 0x1FF, stored as FF 01 00 00. A
// comma serves as decimal point, so "1,5" is the double 0x3FF8000000000000, low byte first. The
// letters after a number are dropped without scaling, so "2k" is 2 and "10UL" is 10. The word
// "true" is not taken for a bool here, although 1 is; empty text and unknown codes such as 99 give
// no bytes.
INSTANTIATE_TEST_SUITE_P(
  Texts, ValueTextToBytesCase,
  testing::Values(
    BytesCase{"-1", 2, 10, "FF FF FF FF"}, BytesCase{"0x1234", 133, 0, "34 12"}, BytesCase{"256", 134, 10, ""},
    BytesCase{"255", 134, 10, "FF"}, BytesCase{"b'0101", 134, 2, "05"},
    BytesCase{"1,5", 6, 0, "00 00 00 00 00 00 F8 3F"}, BytesCase{"0xFFFF", 130, 0, ""},
    BytesCase{"-32768", 130, 10, "00 80"}, BytesCase{"0x7FFF", 130, 16, "FF 7F"}, BytesCase{"0xFFFFFFFF", 2, 0, ""},
    BytesCase{"0x7FFFFFFF", 2, 0, "FF FF FF 7F"}, BytesCase{"-129", 131, 10, ""}, BytesCase{"-128", 131, 10, "80"},
    BytesCase{"2", 1, 10, ""}, BytesCase{"1", 1, 10, "01"}, BytesCase{"true", 1, 10, ""},
    BytesCase{"0xFFFFFFFF", 129, 0, "FF FF FF FF"}, BytesCase{"-2", 129, 10, "FE FF FF FF"},
    BytesCase{"0x100000000", 132, 0, ""}, BytesCase{"0x100000000", 128, 0, ""},
    BytesCase{"0x20001000", 128, 0, "00 10 00 20"}, BytesCase{"20001000", 128, 16, "00 10 00 20"},
    BytesCase{"0xFFFFFFFFFFFFFFFF", 4, 0, "FF FF FF FF FF FF FF FF"}, BytesCase{"-2", 5, 10, ""},
    BytesCase{"1", 23, 10, "01 00 00 00 00 00 00 00"}, BytesCase{"2k", 3, 10, "02 00 00 00"},
    BytesCase{"10UL", 3, 10, "0A 00 00 00"}, BytesCase{"0.1", 135, 10, "CD CC CC 3D"}, BytesCase{"", 2, 10, ""},
    BytesCase{"12", 0, 10, ""}, BytesCase{"12", 99, 10, ""},  BytesCase{"777", 3, 8, "FF 01 00 00"}, BytesCase{"65536", 133, 10, ""}));

TEST_F(NumberTextTest, TextValuesAreWrittenAsTyped)
{
  // Text is stored as a four-byte little-endian length followed by the characters: nine of them
  // here, hence 09 00 00 00. The comma and the k survive, unlike in number text.
  EXPECT_EQ(Hex(ValueTextToBytes("Total, 5k", BASE_TYPE_TEXT, 10)), "09 00 00 00 54 6F 74 61 6C 2C 20 35 6B");
  EXPECT_EQ(Hex(ValueTextToBytes("A", BASE_TYPE_TEXT, 0)), "01 00 00 00 41");
  // Empty text gives no bytes at all, not a length of zero.
  EXPECT_EQ(ValueTextToBytes("", BASE_TYPE_TEXT, 0), QByteArray());
}

TEST(ValueTextBools, Words)
{
  // The result is false both for a recognised "INACTIVE" and for unrecognised text, so ok is what
  // tells them apart. It is reused without a reset, which means that the call has to write it on
  // success and on refusal. Letter case does not matter, but the leading blank in " yes" does.
  bool ok = false;
  EXPECT_TRUE(StringToBool("Enabled", &ok));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(StringToBool(" yes", &ok));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(StringToBool("0X1", &ok));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(StringToBool("INACTIVE", &ok));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(StringToBool("", &ok));
  EXPECT_FALSE(ok);
  // A caller that does not care about recognition may pass null.
  EXPECT_TRUE(StringToBool("on", nullptr));
}

// The bytes written for a literal equal those the cross compiler stores for
// the same literal in the firmware's read-only constants.
TEST(ValueTextFirmware, BytesEqualTheCompilersConstants)
{
  TARSUS_REQUIRE_FIRMWARE();
  struct Constant {
    const char* symbol;
    int code;
    const char* literal;
  } const constants[] = {
    {"c_bool", BASE_TYPE_BOOL, "1"},
    {"c_char", BASE_TYPE_CHAR, "90"},  // 'Z'
    {"c_schar", BASE_TYPE_CHAR, "-100"},
    {"c_uchar", BASE_TYPE_UCHAR, "200"},
    {"c_short", BASE_TYPE_SHORT, "-12345"},
    {"c_ushort", BASE_TYPE_USHORT, "54321"},
    {"c_int", BASE_TYPE_INT, "-123456789"},
    {"c_uint", BASE_TYPE_UINT, "3000000000"},
    {"c_long", BASE_TYPE_LONG, "-2000000000"},
    {"c_ulong", BASE_TYPE_ULONG, "4000000000"},
    {"c_llong", BASE_TYPE_LONGLONG, "-1234567890123456789"},
    {"c_ullong", BASE_TYPE_ULONGLONG, "12345678901234567890"},
    {"c_float", BASE_TYPE_FLOAT, "3.14159"},
    {"c_double", BASE_TYPE_DOUBLE, "-2.718281828459045"},
    {"c_ptr", BASE_TYPE_POINTER, "0x20001000"},
  };
  // Counts the comparisons made, so that a run in which every variant was skipped fails at the end
  // instead of passing without having tested anything.
  int checked = 0;
  for (const tarsus::test::FirmwareVariant& fw : tarsus::test::FirmwareVariants()) {
    if (fw.bigEndian)
      continue;  // the bytes are written in the target's little-endian order
    // ours and requests grow in step with constants, so one index names the same constant in these
    // lists and in gdb's answer.
    std::vector<QByteArray> ours;
    std::vector<std::pair<std::string, int>> requests;
    for (const Constant& c : constants) {
      ours.push_back(ValueTextToBytes(c.literal, c.code, 0));
      // An empty result would request zero bytes from gdb and could then match without proving
      // anything.
      ASSERT_FALSE(ours.back().isEmpty()) << c.symbol;
      // A request pairs an address expression with a byte count, such as "&c_int" with 4. The
      // count comes from our own result.
      requests.emplace_back(std::string("&") + c.symbol, ours.back().size());
    }
    const std::vector<std::vector<uint8_t>> ref = tarsus::test::GdbBytes(fw.Elf(), requests);
    // The loop below is bounded by ref but also indexes ours.
    ASSERT_EQ(ref.size(), ours.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      // The explicit length keeps zero bytes inside the constant from ending the array early.
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ref[i].data()), int(ref[i].size())), ours[i])
        << fw.name << " " << constants[i].symbol;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
