/*
 * Pins the tables that turn a C type name into a base type code, and a code into its size,
 * spelling and meta name. The first three tests run fixed rows, so a changed code or size shows up
 * at once. The last one takes type names from the firmware's debugging information, maps them to
 * codes and compares the sizes with those gdb prints.
 */
#include "core/TypeNames.h"

#include "core/BaseTypes.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"

#include <gtest/gtest.h>

namespace {

// Different spellings of one type must meet in one short form: all three of unsigned long long
// give "long ulong". Matching goes by whole words, so "unsigned_int_pair" stays untouched.
TEST(TypeNames, Normalize)
{
  struct Case {
    const char* name;
    const char* normal;
  } const cases[] = {
    {"long long unsigned int", "long ulong"},
    {"unsigned long long", "long ulong"},
    {"unsigned long long int", "long ulong"},
    {"short int", "short"},
    {"float", "float"},
    {"const unsigned char*", "const uchar*"},
    {"short unsigned int", "ushort"},
    {"long unsigned int", "ulong"},
    {"long uint", "ulong"},
    {"signed char", "char"},
    {"long long int", "long long"},
    {"signed long long", "long long"},
    {"long int", "long"},
    {"unsigned int *", "uint *"},
    {"struct unsigned_int_pair", "struct unsigned_int_pair"},
    {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeTypeName(c.name), c.normal) << c.name;
}

// The star outweighs the pointed-to type: "volatile int *" and "char const *" both give 128. A
// name without a row, like "wchar_t" or the empty text, gives 0.
TEST(TypeNames, BaseTypeIds)
{
  struct Case {
    const char* name;
    int code;
  } const cases[] = {
    {"long unsigned int", 132},
    {"unsigned long long int", 5},
    {"signed char", 131},
    {"unsigned char", 134},
    {"_Bool", 1},
    {"bool", 1},
    {"volatile int *", 128},
    {"long double", 6},
    {"wchar_t", 0},
    {"", 0},
    {"const char", 131},
    {"char const *", 128},
    {"short", 130},
    {"unsigned short", 133},
    {"long long", 4},
    {"unsigned int", 3},
    {"int", 2},
    {"long", 129},
    {"float", 135},
    {"double", 6},
    // Qualifiers between the words keep the signedness.
    {"unsigned const char", 134},
    {"unsigned volatile int", 3},
    {"long const unsigned int", 132},
    {"unsigned static long long", 5},
    {"short register unsigned", 0},  // "unsigned" alone names no row's ending
    {"const volatile unsigned short int", 133},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetBaseTypeId(c.name), c.code) << "[" << c.name << "]";
}

// 16 and 128 share the spelling "void*" and 23 has an empty one, so the closing round trip leaves
// these three out.
TEST(TypeNames, SizesAndSpellings)
{
  struct Case {
    int code;
    int size;
    const char* spelling;
    // Null means that the lookup itself must return null, not an empty text.
    const char* metaName;
  } const cases[] = {
    {1, 1, "bool", "bool"},
    {2, 4, "int", "int"},
    {3, 4, "unsigned int", "uint"},
    {4, 8, "long long int", "qlonglong"},
    {5, 8, "long long unsigned int", "qulonglong"},
    {6, 8, "double", "double"},
    {16, 4, "void*", nullptr},
    {23, 8, "", nullptr},
    {128, 4, "void*", "void*"},
    {129, 4, "long int", "long"},
    {130, 2, "short", "short"},
    {131, 1, "char", "char"},
    {132, 4, "long unsigned int", "ulong"},
    {133, 2, "unsigned short", "ushort"},
    {134, 1, "unsigned char", "uchar"},
    {135, 4, "float", "float"},
    {0, 0, "", nullptr},
    {257, 0, "", nullptr},
    {-1, 0, "", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetBaseTypeSize(c.code), c.size) << c.code;
    EXPECT_STREQ(GetBaseTypeName(c.code), c.spelling) << c.code;
    if (c.metaName)
      EXPECT_STREQ(GetBaseTypeMetaName(c.code), c.metaName) << c.code;
    else
      EXPECT_EQ(GetBaseTypeMetaName(c.code), nullptr) << c.code;
  }
  // Every spelling maps back to its own code.
  for (int code : {1, 2, 3, 4, 5, 6, 129, 130, 131, 132, 133, 134, 135})
    EXPECT_EQ(GetBaseTypeId(GetBaseTypeName(code)), code) << GetBaseTypeName(code);
}

// Each base type of the firmware's debugging information that has a code
// gets the size gdb gives for that type.
TEST(TypeNamesFirmware, SizesEqualTheDebuggers)
{
  TARSUS_REQUIRE_FIRMWARE();
  // gdb answers each print with a line such as "$1 = 4"; group 1 is the size.
  const tarsus::test::Regex sizeLine(R"(\$\d+ = (\d+))");
  int checked = 0;
  for (const tarsus::test::FirmwareVariant& fw : tarsus::test::FirmwareVariants()) {
    std::vector<std::string> names;
    std::vector<std::string> commands;
    for (const std::string& name : tarsus::test::DwarfBaseTypeNames(fw.Elf())) {
      // Names without a code are dropped before gdb is asked, which keeps names and commands
      // parallel.
      if (GetBaseTypeId(QString::fromStdString(name)) == BASE_TYPE_RAW)
        continue;
      names.push_back(name);
      commands.push_back("print sizeof(" + name + ")");
    }
    // A lookup that stopped recognising names would otherwise leave little to compare and still
    // pass.
    ASSERT_GE(names.size(), 14u) << fw.name;
    const std::string out = tarsus::test::GdbBatch(fw.Elf(), commands);
    std::vector<int> sizes;
    for (const tarsus::test::RegexMatch& m : sizeLine.SearchAll(out))
      sizes.push_back(std::stoi(m[1]));
    // Sizes are paired with names by index, so one missing answer would shift all later pairs; the
    // test must stop here.
    ASSERT_EQ(sizes.size(), names.size()) << fw.name << "\n" << out;
    for (size_t i = 0; i < names.size(); ++i) {
      const int code = GetBaseTypeId(QString::fromStdString(names[i]));
      EXPECT_EQ(GetBaseTypeSize(code), sizes[i]) << fw.name << ": " << names[i] << " code " << code;
      ++checked;
    }
  }
  // With an empty variant list the loop body never runs, and this is the check that fails.
  EXPECT_GT(checked, 0);
}

}  // namespace
