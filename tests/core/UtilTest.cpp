// The C utilities of the own printf module: times, strings, numbers,
// comparators and library lookups.
#include "core/Util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

struct TimeCase {
  U64 time;
  bool withUnit;
  // False reads time as microseconds and prints six decimals; true reads nanoseconds and prints
  // nine.
  bool nanoseconds;
  bool separator;
  const char* text;
};

class FormatTime : public testing::TestWithParam<TimeCase> {};

TEST_P(FormatTime, Text)
{
  const TimeCase& c = GetParam();
  // The text lies in a buffer that later calls reuse, so it is compared before anything else is
  // formatted.
  EXPECT_STREQ(UTIL_FormatTime(c.time, c.withUnit, c.nanoseconds, c.separator), c.text);
}

// Minutes and hours appear only once they are reached, and the leading part decides the padding:
// 3723004005006 ns is 3723 s, hence "1:02:03", while 61 s gives "01:01".
INSTANTIATE_TEST_SUITE_P(Cases, FormatTime, testing::Values(
  TimeCase{1234567890, true, true, true, "1.234 567 890 s"},
  TimeCase{61000000, false, false, true, "01:01.000 000"},
  TimeCase{0, false, false, false, "0.000000"},
  TimeCase{1500, true, false, false, "0.001500 s"},
  TimeCase{59999999, false, false, true, "59.999 999"},
  TimeCase{3723004005006ull, false, true, false, "1:02:03.004005006"},
  TimeCase{360000000000ull, true, false, true, "100:00:00.000 000 s"}));

// The argument is in nanoseconds and each limit still belongs to the narrower width: exactly one
// minute needs 13, one nanosecond more needs 16. The further steps lie at 1, 10, 100 and 1000
// hours.
TEST(TimeTextWidth, Thresholds)
{
  EXPECT_EQ(UTIL_GetTimeTextWidth(0), 13);
  EXPECT_EQ(UTIL_GetTimeTextWidth(60000000000ull), 13);
  EXPECT_EQ(UTIL_GetTimeTextWidth(60000000001ull), 16);
  EXPECT_EQ(UTIL_GetTimeTextWidth(3600000000001ull), 18);
  EXPECT_EQ(UTIL_GetTimeTextWidth(36000000000001ull), 20);
  EXPECT_EQ(UTIL_GetTimeTextWidth(360000000000001ull), 21);
  EXPECT_EQ(UTIL_GetTimeTextWidth(3600000000000001ull), 22);
}

// The text is edited in place and no size is passed, so the caller must provide room for the
// growth; hence the 64-byte arrays around short texts.
TEST(StrReplace, EveryOccurrenceAndGoesOnAfterTheReplacement)
{
  char text[64] = "aXbXc";
  EXPECT_EQ(UTIL_StrReplace(text, "X", "YY"), 0);
  EXPECT_STREQ(text, "aYYbYYc");
  char grows[64] = "aa";
  EXPECT_EQ(UTIL_StrReplace(grows, "a", "aa"), 0);  // the inserted "aa" is not searched again
  EXPECT_STREQ(grows, "aaaa");
  char shrinks[64] = "one two one";
  EXPECT_EQ(UTIL_StrReplace(shrinks, "one ", ""), 0);
  EXPECT_STREQ(shrinks, "two one");
  EXPECT_EQ(UTIL_StrReplace(nullptr, "a", "b"), -1);
  EXPECT_EQ(UTIL_StrReplace(text, nullptr, "b"), -1);
}

TEST(StrReplace, FirstOnly)
{
  char text[64] = "a.b.c";
  EXPECT_EQ(UTIL_StrReplaceFirst(text, ".", "::"), 0);
  EXPECT_STREQ(text, "a::b.c");
  // Finding nothing also returns 0, so the result does not tell whether the text changed; -1 is
  // for null arguments.
  EXPECT_EQ(UTIL_StrReplaceFirst(text, "zz", "y"), 0);
  EXPECT_STREQ(text, "a::b.c");
  EXPECT_EQ(UTIL_StrReplaceFirst(text, "a", nullptr), -1);
}

// The text must sit in an array of 256: 253 characters plus two quotes and the terminator fill it
// exactly. With 254 the call returns -1 and leaves the text as it was.
TEST(Quote, FitsIn256Characters)
{
  char text[256] = "abc";
  EXPECT_EQ(UTIL_Quote(text), 0);
  EXPECT_STREQ(text, "\"abc\"");
  std::string longest(253, 'x');
  std::strcpy(text, longest.c_str());
  EXPECT_EQ(UTIL_Quote(text), 0);
  EXPECT_EQ(std::strlen(text), 255u);
  std::string tooLong(254, 'x');
  std::strcpy(text, tooLong.c_str());
  EXPECT_EQ(UTIL_Quote(text), -1);
  EXPECT_EQ(text, tooLong);
}

struct ParseHexCase {
  const char* text;
  int result;
  U64 value;
};

class ParseHex : public testing::TestWithParam<ParseHexCase> {};

// Parsing skips to the first hex digit and reads up to the next other character. A "0x" prefix has
// to be stepped over, or its "0" would count as the first run and "0x1f" would give 0.
TEST_P(ParseHex, FirstRun)
{
  const ParseHexCase& c = GetParam();
  U64 value = 0xDEAD;
  EXPECT_EQ(UTIL_ParseHex(c.text, &value), c.result);
  // After a failure the content of value is left open here, unlike in the ParseU32 test.
  if (c.result == 0) {
    EXPECT_EQ(value, c.value);
  }
}

// Sixteen digits fill a U64, so a run of 17 is refused and not cut.
INSTANTIATE_TEST_SUITE_P(Cases, ParseHex, testing::Values(
  ParseHexCase{"1F", 0, 0x1F},
  ParseHexCase{"  0x1f", 0, 0x1F},
  ParseHexCase{"pi=ff;", 0, 0xFF},
  ParseHexCase{"value=ff", 0, 0xA},  // the "a" of "value" is the first run
  ParseHexCase{"FFFFFFFFFFFFFFFF", 0, 0xFFFFFFFFFFFFFFFFull},
  ParseHexCase{"12345678901234567", -1, 0},  // 17 characters
  ParseHexCase{"zzz", -1, 0},
  ParseHexCase{"", -1, 0}));

// A null output pointer is allowed and turns the call into a mere check for a usable number.
TEST(ParseHex, NullValueOnlyChecks)
{
  EXPECT_EQ(UTIL_ParseHex("ab", nullptr), 0);
  EXPECT_EQ(UTIL_ParseHex("--", nullptr), -1);
}

struct ParseU32Case {
  const char* text;
  int result;
  U32 value;
};

class ParseU32 : public testing::TestWithParam<ParseU32Case> {};

TEST_P(ParseU32, Start)
{
  const ParseU32Case& c = GetParam();
  U32 value = 0xDEAD;
  EXPECT_EQ(UTIL_ParseU32(c.text, &value), c.result);
  // The marker 0xDEAD must survive a failed parse, so callers can preset a default value.
  EXPECT_EQ(value, c.result == 0 ? c.value : 0xDEADu);
}

// Unlike ParseHex, the number must begin at the first character, so a leading blank fails. Only
// "0x" or "0X" switches to hex, which is why "12ab" stops at 12; the prefix alone is an error.
INSTANTIATE_TEST_SUITE_P(Cases, ParseU32, testing::Values(
  ParseU32Case{"12ab", 0, 12},
  ParseU32Case{"0x", -1, 0},
  ParseU32Case{"0x1g", 0, 1},
  ParseU32Case{"0XfF", 0, 255},
  ParseU32Case{"4294967296", 0, 0},  // wraps modulo 2^32
  ParseU32Case{"abc", -1, 0},
  ParseU32Case{" 1", -1, 0}));

// The last argument of UTIL_HexToStr is an exact digit count: 4 pads 0x1F to "001F" and 2 keeps
// just the low digits "EF" of 0xABCDEF. With 0 the number takes as many digits as it needs.
TEST(HexText, DigitCountsAndDigits)
{
  EXPECT_EQ(UTIL_HexDigitCount(0), 1);
  EXPECT_EQ(UTIL_HexDigitCount(0xFF), 2);
  EXPECT_EQ(UTIL_HexDigitCount(0x100000000ull), 9);
  EXPECT_EQ(UTIL_HexDigitCount(~0ull), 16);
  char buf[32];
  EXPECT_STREQ(UTIL_HexToStr(buf, 0x1F, true, 4), "0x001F");
  EXPECT_STREQ(UTIL_HexToStr(buf, 0xABCDEF, false, 2), "EF");
  EXPECT_STREQ(UTIL_HexToStr(buf, 0xabc, false, 0), "ABC");
  EXPECT_STREQ(UTIL_HexToStr0x(buf, 0), "0x0");
  // A null buffer selects the shared one, whose text lasts only until another user of that buffer
  // runs, as the UTIL_FormatTime call below does.
  char* shared = UTIL_HexToStr(nullptr, 0x12, true, 0);
  EXPECT_STREQ(shared, "0x12");
  EXPECT_EQ(UTIL_FormatTime(0, false, false, false), shared);  // one buffer for both
}

TEST(Spaces, CountsAndLimit)
{
  EXPECT_STREQ(UTIL_GetSpaces(0), "");
  EXPECT_STREQ(UTIL_GetSpaces(-3), "");
  EXPECT_STREQ(UTIL_GetSpaces(3), "   ");
  EXPECT_EQ(std::strlen(UTIL_GetSpaces(10)), 10u);
  EXPECT_EQ(std::strlen(UTIL_GetSpaces(11)), 11u);
  // The shared run of blanks ends at 1023; a larger request is cut silently.
  EXPECT_EQ(std::string(UTIL_GetSpaces(2000)), std::string(1023, ' '));
}

TEST(FileName, AfterTheLastSeparator)
{
  EXPECT_STREQ(UTIL_GetFileName("C:\\prj\\out\\app.elf"), "app.elf");
  EXPECT_STREQ(UTIL_GetFileName("a/b\\c/d.c"), "d.c");
  EXPECT_STREQ(UTIL_GetFileName("dir/"), "");
  // Without a separator the result is empty, not the whole text. Null also gives "", so callers
  // can use the result unchecked.
  EXPECT_STREQ(UTIL_GetFileName("plain"), "");
  EXPECT_STREQ(UTIL_GetFileName(""), "");
  EXPECT_STREQ(UTIL_GetFileName(nullptr), "");
}

// Order 0 takes the first byte as the lowest, 1 takes it as the highest.
TEST(LoadU32, BothByteOrders)
{
  const U8 bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(UTIL_LoadU32(bytes, 0), 0x78563412u);
  EXPECT_EQ(UTIL_LoadU32(bytes, 1), 0x12345678u);
}

// The size counts the terminator, so 4 leaves room for three characters, and the result is the
// number copied. With size 0 or a null destination nothing is written and the result is 0.
TEST(BoundedCopy, CutsAndTerminates)
{
  char dst[8] = "zzzzzzz";
  EXPECT_EQ(UTIL_CopyString(dst, "abcdef", 4), 3u);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(UTIL_CopyString(dst, "abc", 0), 0u);
  EXPECT_EQ(UTIL_CopyString(nullptr, "abc", 4), 0u);
  UTIL_StrCopy(dst, "xy", 8);
  EXPECT_STREQ(dst, "xy");
}

// The third argument limits the characters taken from the source, the fourth is the whole size of
// the destination. In small, 5 minus the 2 present and the terminator leaves room for "cd".
TEST(BoundedAppend, LimitsByCountAndDestinationSize)
{
  char dst[16] = "ab";
  UTIL_strncat(dst, "cdef", 2, sizeof dst);
  EXPECT_STREQ(dst, "abcd");
  char small[5] = "ab";
  UTIL_strncat(small, "cdef", 10, sizeof small);
  EXPECT_STREQ(small, "abcd");
  char full[3] = "ab";
  UTIL_strncat(full, "c", 10, sizeof full);
  EXPECT_STREQ(full, "ab");
}

// A comparator that returns 1 also stores its second argument in UTIL_LastLowerElement. Less and
// equal leave the old pointer there, so it must be reset before a run whose outcome is read from
// it.
TEST(Comparators, RememberTheLowerElementOnGreater)
{
  const I64 a = 5, b = 3, c = 9;
  UTIL_LastLowerElement = nullptr;
  EXPECT_EQ(UTIL_CompareI64(&a, &c), -1);
  EXPECT_EQ(UTIL_LastLowerElement, nullptr);
  EXPECT_EQ(UTIL_CompareI64(&a, &a), 0);
  EXPECT_EQ(UTIL_LastLowerElement, nullptr);
  EXPECT_EQ(UTIL_CompareI64(&a, &b), 1);
  EXPECT_EQ(UTIL_LastLowerElement, &b);
  const I32 x = -1, y = 1;
  EXPECT_EQ(UTIL_CompareI32(&x, &y), -1);
  EXPECT_EQ(UTIL_CompareI32(&y, &x), 1);
  EXPECT_EQ(UTIL_LastLowerElement, &x);
  const double d1 = 0.5, d2 = 0.25;
  EXPECT_EQ(UTIL_CompareDouble(&d2, &d1), -1);
  EXPECT_EQ(UTIL_CompareDouble(&d1, &d2), 1);
  EXPECT_EQ(UTIL_CompareDouble(&d1, &d1), 0);
}

TEST(Malloc, GivesMemoryAndFreeIgnoresNull)
{
  void* p = UTIL_Malloc(16);
  ASSERT_NE(p, nullptr);
  UTIL_Free(p);
  UTIL_Free(nullptr);
}

// The callback is a plain function pointer without a context argument, so what it receives has to
// go into static members.
struct LoggedText {
  static std::string text;
  static MSG_FLAGS flags;
  static int Log(const char* t, MSG_FLAGS f)
  {
    text = t;
    flags = f;
    return 0;
  }
};
std::string LoggedText::text;
MSG_FLAGS LoggedText::flags = 0;

TEST(DllFunction, FoundOrWarned)
{
  // A null name opens the running program itself, through which symbols of its loaded libraries
  // such as malloc can be found.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  UTIL_SetLogCallback(&LoggedText::Log);
  EXPECT_NE(UTIL_GetDllFunction(self, "malloc"), nullptr);
  EXPECT_EQ(LoggedText::text, "");
  EXPECT_EQ(UTIL_GetDllFunction(self, "CORE_PLUGIN_Nothing"), nullptr);
  EXPECT_EQ(LoggedText::text, "DLL function CORE_PLUGIN_Nothing(...) not found !");
  EXPECT_EQ(LoggedText::flags, 0x1Au);
  EXPECT_EQ(UTIL_GetDllFunction(nullptr, "malloc"), nullptr);
  // Removing the callback also keeps later tests from logging into LoggedText; the text is then
  // cleared so that an empty one proves the silence.
  UTIL_SetLogCallback(nullptr);
  LoggedText::text.clear();
  EXPECT_EQ(UTIL_GetDllFunction(self, "CORE_PLUGIN_Nothing"), nullptr);  // no callback: silent
  EXPECT_EQ(LoggedText::text, "");
  dlclose(self);
}

// The join comes before the pointers are read. The other thread has ended by then, so its pointers
// are only compared, never followed; "1" must have survived its write of "2".
TEST(SharedBuffers, OnePerThread)
{
  const char* mine = UTIL_GetSpaces(100);
  const char* theirs = nullptr;
  char* myHex = UTIL_HexToStr(nullptr, 1, false, 0);
  char* theirHex = nullptr;
  std::thread([&] {
    theirs = UTIL_GetSpaces(100);
    theirHex = UTIL_HexToStr(nullptr, 2, false, 0);
  }).join();
  EXPECT_NE(mine, theirs);
  EXPECT_NE(myHex, theirHex);
  EXPECT_STREQ(myHex, "1");
}

}  // namespace
