// The own formatter against the C library's snprintf where the two agree, and
// against its own rules where they differ.
#include "core/Util.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string Own(U32 size, const char* fmt, ...)
{
  std::string buf(size, '#');
  va_list args;
  va_start(args, fmt);
  char* end = UTIL_vsnprintf(&buf[0], size, fmt, args);
  va_end(args);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(static_cast<size_t>(end - buf.data()), std::strlen(buf.c_str()));
  return buf.c_str();
}

std::string Libc(const char* fmt, ...)
{
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

struct NumberCase {
  const char* fmt;
  long long value;
  bool wide;          // passed as long long, else as int
  const char* ours;   // null: the C library's output is the reference
};

std::ostream& operator<<(std::ostream& os, const NumberCase& c)
{
  return os << '"' << c.fmt << "\" " << c.value;
}

class NumberFormat : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormat, MatchesReference)
{
  const NumberCase& c = GetParam();
  std::string own = c.wide ? Own(256, c.fmt, c.value) : Own(256, c.fmt, static_cast<int>(c.value));
  if (c.ours)
    EXPECT_EQ(own, c.ours);
  else
    EXPECT_EQ(own, c.wide ? Libc(c.fmt, c.value) : Libc(c.fmt, static_cast<int>(c.value)));
}

// Formats the two agree on.
INSTANTIATE_TEST_SUITE_P(AgreesWithLibc, NumberFormat, testing::Values(
  NumberCase{"%d", 0, false, nullptr},
  NumberCase{"%d", 42, false, nullptr},
  NumberCase{"%i", -42, false, nullptr},
  NumberCase{"%d", static_cast<int>(0x80000000u), false, nullptr},
  NumberCase{"%u", 4294967295u, false, nullptr},
  NumberCase{"%X", 0xDEADBEEF, false, nullptr},
  NumberCase{"%.8X", 0x1F, false, nullptr},
  NumberCase{"%.5d", 42, false, nullptr},
  NumberCase{"%.3d", -5, false, nullptr},
  NumberCase{"%.10u", 7, false, nullptr},
  NumberCase{"x=%d;", 9, false, nullptr},
  NumberCase{"%lld", -5000000000LL, true, nullptr},
  NumberCase{"%lld", -9223372036854775807LL - 1, true, nullptr},
  NumberCase{"%llu", static_cast<long long>(18446744073709551615ull), true, nullptr},
  NumberCase{"%llX", 0x123456789LL, true, nullptr},
  NumberCase{"%.16llX", 0xABCLL, true, nullptr},
  NumberCase{"%.20llu", 12345, true, nullptr},
  NumberCase{"%c", 'A', false, nullptr},
  NumberCase{"100%% %d", 1, false, nullptr}));

// Formats where the own rules differ from the C library.
INSTANTIATE_TEST_SUITE_P(DiffersFromLibc, NumberFormat, testing::Values(
  NumberCase{"%x", 0xab, false, "AB"},                // always upper case
  NumberCase{"%5d", 42, false, "00042"},              // a width is a zero-filled digit count
  NumberCase{"%3d", -5, false, "-005"},
  NumberCase{"%12X", 0x1F, false, "00000000001F"},
  NumberCase{"%.0d", 0, false, "0"},                  // at least one digit
  NumberCase{"%ld", 42, false, "42"},                 // one "l" stays 32 bits
  NumberCase{"%lx", -1, false, "FFFFFFFF"},
  NumberCase{"%-5d", 42, false, "5d"},                // flags are dropped with no argument taken
  NumberCase{"%+d|%d", 7, false, "d|7"},
  NumberCase{"%#x", 1, false, "x"},
  NumberCase{"%o%d", 8, false, "8"},                  // unknown conversions print nothing
  NumberCase{"%n%d", 3, false, "3"},                  // and never write through an argument
  NumberCase{"%f%d", 3, false, "3"},
  NumberCase{"end%", 0, false, "end"}));

TEST(OwnPrintf, StringsAndPointers)
{
  EXPECT_EQ(Own(64, "%c%s%%", 65, "bc"), "Abc%");
  EXPECT_EQ(Own(64, "[%s]", static_cast<const char*>(nullptr)), "[]");  // the C library says "(null)"
  EXPECT_EQ(Own(64, "[%5s]", "ab"), "[ab]");                            // no padding of texts
  EXPECT_EQ(Own(64, "%p", reinterpret_cast<void*>(0x12345678ABCull)), "45678ABC");
  EXPECT_EQ(Own(64, "%p", reinterpret_cast<void*>(0x1F)), "0000001F");
}

TEST(OwnPrintf, CutsAtTheBufferSize)
{
  EXPECT_EQ(Own(4, "abcdef"), "abc");
  EXPECT_EQ(Own(4, "%d", 123456), "123");
  EXPECT_EQ(Own(4, "%s", "abcdef"), "abc");
  EXPECT_EQ(Own(1, "%d", 5), "");
  EXPECT_EQ(Own(6, "%.4000d", 1), "00000");  // an absurd digit count still stops at the buffer
}

TEST(OwnPrintf, SnprintfRefusesNoBuffer)
{
  char buf[4] = "xyz";
  EXPECT_EQ(UTIL_snprintf(nullptr, 10, "a"), nullptr);
  EXPECT_EQ(UTIL_snprintf(buf, 0, "a"), nullptr);
  EXPECT_STREQ(buf, "xyz");
  char* end = UTIL_snprintf(buf, sizeof buf, "%u", 12);
  EXPECT_STREQ(buf, "12");
  EXPECT_EQ(end, buf + 2);
}

TEST(OwnPrintf, StaticBufferBelongsToTheCallingThread)
{
  char* mine = UTIL_sprintfStatic("main %d", 1);
  char* theirs = nullptr;
  std::thread([&] { theirs = UTIL_sprintfStatic("device %d", 2); }).join();
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, "main 1");
  EXPECT_EQ(UTIL_sprintfStatic("%s", "again"), mine);
}

}  // namespace
