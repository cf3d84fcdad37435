// Text helpers of the type-name code.
#include "symbols/elf/Elf.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TypeNameCase {
  const char* in;
  const char* out;
};

class NormalizeTypeName : public testing::TestWithParam<TypeNameCase> {};

TEST_P(NormalizeTypeName, ShortSpelling)
{
  // The name is rewritten in place, so the literal is first copied to a writable buffer; inputs
  // must stay below 128 characters.
  char buf[128];
  std::strcpy(buf, GetParam().in);
  EXPECT_EQ(ELF_NormalizeTypeName(buf), 0);
  EXPECT_STREQ(buf, GetParam().out);
}

// Only one "long" joins "unsigned", so three words become "long ulong". Names with nothing to
// shorten, the empty one included, also return 0.
INSTANTIATE_TEST_SUITE_P(Spellings, NormalizeTypeName, testing::Values(
  TypeNameCase{"unsigned short int", "ushort"},
  TypeNameCase{"short unsigned int", "ushort"},
  TypeNameCase{"long long unsigned int", "long ulong"},
  TypeNameCase{"unsigned long long", "long ulong"},
  TypeNameCase{"unsigned long long int", "long ulong"},
  TypeNameCase{"long unsigned int", "ulong"},
  TypeNameCase{"unsigned int", "uint"},
  TypeNameCase{"unsigned char", "uchar"},
  TypeNameCase{"signed char", "char"},
  TypeNameCase{"short int", "short"},
  TypeNameCase{"long int", "long"},
  TypeNameCase{"long long int", "long long"},
  TypeNameCase{"const unsigned char *", "const uchar *"},
  TypeNameCase{"int", "int"},
  TypeNameCase{"", ""}));

TEST(ElfText, NullBuffer)
{
  EXPECT_EQ(ELF_NormalizeTypeName(nullptr), -1);
  EXPECT_EQ(ELF_ReplaceFirst("a", "b", nullptr), -1);
  EXPECT_EQ(ELF_ReplaceFirst(nullptr, "b", nullptr), -1);
}

TEST(ElfText, ReplaceFirstMovesTheRest)
{
  // The replacement is one character longer, so " x" moves right and the text grows from 12 to 13
  // characters; the buffer needs that room.
  char buf[32] = "int *const x";
  EXPECT_EQ(ELF_ReplaceFirst("*const", "* const", buf), 0);
  EXPECT_STREQ(buf, "int * const x");
}

TEST(ElfText, CopyString)
{
  char buf[8] = "zzzzzzz";
  // The size includes the terminator: 5 leaves room for four characters, and 4 is returned. A size
  // of zero or below writes nothing, as the last check confirms.
  EXPECT_EQ(ELF_CopyString(buf, "abcdefghij", 5), 4u);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(ELF_CopyString(buf, "x", 0), 0u);
  EXPECT_EQ(ELF_CopyString(buf, "x", -1), 0u);
  EXPECT_EQ(ELF_CopyString(nullptr, "x", 4), 0u);
  EXPECT_STREQ(buf, "abcd");
}

}  // namespace
