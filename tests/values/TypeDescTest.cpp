// C type descriptors: the parse's cases through "symquery - typedesc", the
// descriptors of base-type codes, and sizes next to gdb's on the firmware.
#include "values/TypeDesc.h"

#include "core/BaseTypes.h"
#include "tests/support/CrossTools.h"
#include "tests/symbols/elf/SymQueryBatch.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tarsus::test {
namespace {

// One row of the parse table: a C spelling and the eight tab-separated columns symquery must print
// for it, kept as strings because they are compared with the split output line.
struct DescCase {
  const char* text;
  // SIZE BASETYPE SPELLED BASENAME MODIFIERS DECLARATORS COUNT FLAGS
  std::vector<std::string> fields;
};

// A "-" stands for an empty column, and each "*" of the input comes back as "`". SIZE covers the
// whole array: int[2][3] has COUNT 2 * 3 = 6 and SIZE 6 * 4 = 24. The array without a dimension,
// short[], has COUNT 0 and SIZE 4.
const DescCase kDescCases[] = {
  {"char *", {"4", "131", "char `", "char", "-", "`", "0", "PI"}},
  {"unsigned char", {"1", "134", "unsigned char", "unsigned char", "-", "-", "0", "I"}},
  {"signed char", {"1", "131", "signed char", "signed char", "-", "-", "0", "SI"}},
  {"long long int", {"8", "4", "long long int", "long long int", "-", "-", "0", "SI"}},
  {"long long unsigned int", {"8", "5", "long long unsigned int", "long long unsigned int", "-", "-", "0", "I"}},
  {"long unsigned int", {"4", "132", "long unsigned int", "long unsigned int", "-", "-", "0", "I"}},
  {"unsigned long long", {"8", "5", "unsigned long long", "unsigned long long", "-", "-", "0", "I"}},
  {"const volatile unsigned short",
   {"2", "133", "const volatile unsigned short", "unsigned short", "const,volatile", "-", "0", "I"}},
  {"const unsigned int *", {"4", "3", "const unsigned int `", "unsigned int", "const", "`", "0", "PI"}},
  {"char * const", {"4", "131", "char ` const", "char", "-", "`", "0", "PI"}},
  {"unsigned const int", {"0", "-1", "unsigned const int", "unsigned", "-", "-", "0", "-"}},
  {"int[2][3]", {"24", "2", "int[2][3]", "int", "-", "[],[]", "6", "A"}},
  {"short[]", {"4", "130", "short[]", "short", "-", "[]", "0", "A"}},
  {"char **[2]", {"2", "131", "char ``[2]", "char", "-", "`,`,[]", "2", "A"}},
  {"int (*)(int, int)", {"4", "2", "int (`)(int, int)", "int", "-", "`", "0", "PI"}},
  {"struct foo", {"0", "-1", "struct foo", "struct foo", "-", "-", "0", "-"}},
  {"struct foo *", {"4", "-1", "struct foo `", "struct foo", "-", "`", "0", "PI"}},
  {"enum color", {"4", "257", "enum color", "enum color", "-", "-", "0", "SI"}},
  {"bool", {"1", "1", "bool", "bool", "-", "-", "0", "SI"}},
  {"_Bool", {"1", "1", "_Bool", "_Bool", "-", "-", "0", "SI"}},
  {"float", {"4", "135", "float", "float", "-", "-", "0", "S"}},
  {"long double", {"8", "6", "long double", "long double", "-", "-", "0", "S"}},
  {"static long", {"4", "129", "static long", "long", "static", "-", "0", "SI"}},
  {"", {"0", "-1", "-", "-", "-", "-", "0", "-"}},
};

// All rows go through one batch, so the queries must be in table order: answers[i] is matched to
// kDescCases[i] by position alone.
TEST(TypeDesc, TableThroughSymquery)
{
  std::vector<std::vector<std::string>> queries;
  for (const DescCase& c : kDescCases)
    queries.push_back({"typedesc", c.text});
  const auto answers = SymQueryBatch("-", queries);
  for (size_t i = 0; i < std::size(kDescCases); ++i) {
    SCOPED_TRACE(kDescCases[i].text);
    // Exactly one line per query is required before answers[i][0] is read; a row without output
    // ends the test here instead of indexing an empty vector.
    ASSERT_EQ(answers[i].size(), 1u);
    EXPECT_EQ(TabFields(answers[i][0]), kDescCases[i].fields);
  }
  // One run on its own, as the tests of other tools call it.
  EXPECT_EQ(SymQueryLines({"-", "typedesc", "char *"}), std::vector<std::string>{"4\t131\tchar `\tchar\t-\t`\t0\tPI"});
}

// A descriptor can also be built from a numeric code instead of a spelling; its text and base name
// are then the library's own short names, such as "uint" for 3, and not the C spelling.
TEST(TypeDesc, BaseTypeCodesTakeTheOwnNames)
{
  const std::map<U32, std::pair<const char*, int>> names = {
    {1, {"bool", 1}},       {2, {"int", 4}},      {3, {"uint", 4}},    {4, {"qlonglong", 8}},
    {5, {"qulonglong", 8}}, {6, {"double", 8}},   {128, {"void*", 4}}, {129, {"long", 4}},
    {130, {"short", 2}},    {131, {"char", 1}},   {132, {"ulong", 4}}, {133, {"ushort", 2}},
    {134, {"uchar", 1}},    {135, {"float", 4}}};
  for (const auto& [id, expected] : names) {
    SCOPED_TRACE(id);
    const CTypeDesc d(id);
    EXPECT_EQ(d.GetText().toStdString(), expected.first);
    EXPECT_EQ(d.GetBaseName().toStdString(), expected.first);
    EXPECT_EQ(d.GetStoredSize(), expected.second);
    // The getter is signed because -1 means no base type, hence the cast of the code.
    EXPECT_EQ(d.GetBaseType(), static_cast<I32>(id));
    // This holds for code 128 too: the star of "void*" belongs to the name and is not reported as
    // a declarator.
    EXPECT_TRUE(d.GetDeclarators().isEmpty());
    EXPECT_TRUE(d.GetModifiers().isEmpty());
    EXPECT_EQ(d.GetElementCount(), 0u);
  }
  // Codes without a name, here 0 and 999, give an empty text, and 999 also has size 0.
  EXPECT_TRUE(CTypeDesc(0u).GetText().isEmpty());
  EXPECT_TRUE(CTypeDesc(999u).GetText().isEmpty());
  EXPECT_EQ(CTypeDesc(999u).GetStoredSize(), 0);
}

TEST(TypeDesc, DefaultDescriptorAndCopies)
{
  const CTypeDesc empty;
  EXPECT_EQ(empty.GetStoredSize(), 0);
  EXPECT_EQ(empty.GetBaseType(), -1);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_FALSE(empty.IsPointer());
  EXPECT_FALSE(empty.IsArray());
  CTypeDesc copy(QStringLiteral("const int[4]"));
  // The copy is made before Parse runs on its source, so state shared between the two would show
  // up as a changed original.
  const CTypeDesc original = copy;
  copy.Parse(QStringLiteral("char"));
  // Four ints of 4 bytes make 16, while the base type size checked at the end stays that of one
  // element, 4.
  EXPECT_EQ(original.GetStoredSize(), 16);
  EXPECT_EQ(original.GetModifiers(), QStringList{"const"});
  EXPECT_EQ(copy.GetStoredSize(), 1);
  // Parse starts afresh: the "const" and the dimension of the earlier text must not survive into
  // "char".
  EXPECT_TRUE(copy.GetModifiers().isEmpty());
  EXPECT_EQ(original.GetBaseTypeSize(), 4);
}

TEST(TypeDesc, StripAggregateKeyword)
{
  // The keyword goes only when a name follows it, so a lone "struct" stays. Blanks around the name
  // go too ("union  u " becomes "u"), and the match is case-sensitive.
  const std::pair<const char*, const char*> cases[] = {
    {"struct struct_t", "struct_t"}, {"enum enum_color", "enum_color"}, {"union  u ", "u"},
    {"class Rect", "Rect"}, {"struct", "struct"}, {"unsigned int", "unsigned int"},
    {"Struct s", "Struct s"}};
  for (const auto& [text, stripped] : cases) {
    CTypeDesc d(QString::fromLatin1(text));
    d.StripAggregateKeyword();
    EXPECT_EQ(d.GetBaseName().toStdString(), stripped) << text;
  }
}

// A pointer's own qualifier stands after its "*" and goes with it.
TEST(TypeDesc, TargetTypeNames)
{
  // Only the outermost level is removed: "int** const" loses its last star and the const behind
  // it, leaving "int*". Qualifiers before the star belong to the target and stay, a reference is
  // treated like a pointer, and a plain type comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
    {"char*", "char"},
    {"const char*", "const char"},
    {"char* const", "char"},
    {"const class Rect* const", "const class Rect"},
    {"int* volatile", "int"},
    {"int** const", "int*"},
    {"const int&", "const int"},
    {"struct Ring<short unsigned int, 8>* const ", "struct Ring<short unsigned int, 8>"},
    {"int", "int"},
  };
  for (const auto& [type, target] : cases)
    EXPECT_EQ(CTypeDesc::GetTargetTypeName(QString::fromLatin1(type)).toStdString(), target) << type;
}

TEST(TypeDesc, WordTestsAreExact)
{
  for (const char* w : {"const", "restrict", "volatile", "static", "register", "extern", "typedef", "auto"})
    EXPECT_TRUE(CTypeDesc::IsTypeModifier(QString::fromLatin1(w))) << w;
  // "constant" begins with a modifier and "Const" differs only in case, so a prefix match or a
  // case-insensitive one would fail here.
  for (const char* w : {"Const", "struct", "constant", ""})
    EXPECT_FALSE(CTypeDesc::IsTypeModifier(QString::fromLatin1(w))) << w;
  for (const char* w : {"struct", "union", "class", "enum"})
    EXPECT_TRUE(CTypeDesc::IsAggregateKeyword(QString::fromLatin1(w))) << w;
  for (const char* w : {"Struct", "const", "typedef", ""})
    EXPECT_FALSE(CTypeDesc::IsAggregateKeyword(QString::fromLatin1(w))) << w;
}

// Absurd dimensions saturate instead of wrapping around to small sizes.
TEST(TypeDesc, HugeArraysSaturate)
{
  // The product is 10^15 elements; kept in 32 bits it would wrap to 2764472320. The count stops at
  // the unsigned 32-bit maximum and the size at the signed one.
  const CTypeDesc d(QStringLiteral("double[100000][100000][100000]"));
  EXPECT_EQ(d.GetElementCount(), 0xFFFFFFFFu);
  EXPECT_EQ(d.GetStoredSize(), 0x7FFFFFFF);
}

// A permitted difference from gdb's size. The name is the key under which uses are counted, and
// the reason is printed when the rule turns out not to be needed.
struct SizeRule {
  const char* name;
  const char* reason;
  std::function<bool(const CTypeDesc&)> applies;
};

// Where the descriptor's size deliberately differs from the compiler's.
const std::vector<SizeRule>& SizeRules()
{
  // The first rule that applies takes the type. They do not overlap: the first needs a type
  // without declarators, the third an array, and the second the enum code instead of -1.
  static const std::vector<SizeRule> rules = {
    {"aggregate", "a struct, union or typedef name is no base type the parse knows: size 0",
     [](const CTypeDesc& d) { return d.GetBaseType() == -1 && d.GetDeclarators().isEmpty(); }},
    {"short enum", "an enum counts 4 bytes; the firmware's compiler gives each the smallest type that holds it",
     [](const CTypeDesc& d) { return d.GetBaseType() == BASE_TYPE_ENUM; }},
    {"array of aggregates", "an array whose element size is 0 counts as a pointer: size 4",
     [](const CTypeDesc& d) { return d.IsArray() && d.GetBaseTypeSize() == 0; }},
  };
  return rules;
}

// Each type's size is compared with gdb's sizeof. A difference passes only if a rule covers it,
// and each rule must be used at least once.
TEST(TypeDesc, SizesEqualGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_TRUE(v);
  // Every base type of the program that the parse recognises, then composites.
  std::vector<std::string> types;
  // Unrecognised names are left out because they have base type -1 and no declarators, so the
  // "aggregate" rule would excuse them without testing anything.
  for (const std::string& name : DwarfBaseTypeNames(v->Elf()))
    if (CTypeDesc(QString::fromStdString(name)).GetBaseType() != -1)
      types.push_back(name);
  // A minimum count keeps the test from passing on an empty or nearly empty list of base types.
  EXPECT_GE(types.size(), 10u);
  // These also feed the rules: the plain struct, union and typedef names the first, enum color the
  // second, struct record[3] the third. Removing them can make the final check fail.
  for (const char* t : {"struct record", "struct record[3]", "union word_view", "record_t", "enum color",
                        "int[10]", "short[3][4]", "char *", "struct point *", "unsigned char[16]"})
    types.push_back(t);
  std::vector<std::string> commands;
  for (const std::string& t : types)
    commands.push_back("print sizeof(" + t + ")");
  const std::vector<std::string> answers = GdbAnswers(v->Elf(), commands);
  std::map<std::string, int> uses;
  for (size_t i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(types[i]);
    const CTypeDesc d(QString::fromStdString(types[i]));
    const std::string ref = PrintedValue(answers[i]);
    ASSERT_FALSE(ref.empty()) << answers[i];
    // Rules are consulted only after a mismatch, so a type whose size agrees does not count as a
    // use.
    if (std::to_string(d.GetStoredSize()) == ref)
      continue;
    bool explained = false;
    for (const SizeRule& r : SizeRules()) {
      if (r.applies(d)) {
        ++uses[r.name];
        explained = true;
        break;
      }
    }
    EXPECT_TRUE(explained) << "size " << d.GetStoredSize() << ", gdb " << ref;
  }
  // An exception that no type needs any more fails the test, so the list cannot keep stale
  // entries. A name never counted reads as 0, since operator[] inserts it.
  for (const SizeRule& r : SizeRules())
    EXPECT_GT(uses[r.name], 0) << "never needed: " << r.name << " (" << r.reason << ")";
}

}  // namespace
}  // namespace tarsus::test
