// Symbol values and their member trees on the firmware loaded into the
// store: construction, copies, the children's rules, member lookup,
// enumerator tables next to gdb's, and the bound on offered children.
#include "values/Symbol.h"

#include "core/PrefValues.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/TestPrefs.h"
#include "tests/support/TestRegex.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace tarsus::test {
namespace {

ELF_SYM_LOC ConstLoc(U64 value)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_CONST;
  loc.pieces[0].value = value;
  return loc;
}

bool IsEmpty(const CSymbol& s)
{
  return s.GetRawName().isEmpty() && s.GetTypeName().isEmpty() && &s == &CSymbol::Empty();
}

using SymbolTree = LoadedDemoTest;

struct ChildCase {
  const char* root;
  std::vector<int> path;  // child indices from the root
  const char* name;
  const char* expression;
  const char* type;
  U32 locKind;
  I32 locOffset;
};

// The tree's rules, each on a node of a firmware global.
const ChildCase kChildCases[] = {
  // Element 5 of an array of 2 × 3 is its [1][2].
  {"g_grid", {5}, "[1][2]", "g_grid[1][2]", "int", ELF_LOC_PARENT_LOC, 20},
  {"g_cube", {23}, "[1][2][3]", "g_cube[1][2][3]", "uchar", ELF_LOC_PARENT_LOC, 23},
  // Child 5 of a pointer lies 5 targets past its value.
  {"g_pint", {5}, "[5]", "g_pint[5]", "int", ELF_LOC_PARENT_VALUE, 20},
  {"g_pint", {0}, "[0]", "g_pint[0]", "int", ELF_LOC_PARENT_VALUE, 0},
  {"g_ppint", {0, 0}, "[0]", "g_ppint[0][0]", "int", ELF_LOC_PARENT_VALUE, 0},
  // Members of a pointer's target read through "->", also from a base class.
  {"g_precord", {0, 1}, "origin", "g_precord->origin", "struct point", ELF_LOC_PARENT_LOC, 12},
  {"g_precord", {0, 1, 1}, "y", "g_precord->origin.y", "short", ELF_LOC_PARENT_LOC, 2},
  // Square's members: its constructor, then the group of Rect: its
  // constructor, area, w_, h_, then the group of Shape.
  {"g_psquare", {0, 1, 2}, "w_", "g_psquare->w_", "int", ELF_LOC_PARENT_LOC, 8},
  {"g_square", {1, 3}, "h_", "g_square.h_", "int", ELF_LOC_PARENT_LOC, 12},
  {"g_square", {1}, "<inherited members>", "g_square.<inherited members>", "class Rect", ELF_LOC_PARENT_LOC, 0},
  // Unnamed members are numbered among their unnamed siblings.
  {"g_packet", {1}, "<<anonymous>_0>", "g_packet.<<anonymous>_0>", "union", ELF_LOC_PARENT_LOC, 1},
  {"g_packet", {3}, "<<anonymous>_2>", "g_packet.<<anonymous>_2>", "union", ELF_LOC_PARENT_LOC, 4},
  {"g_packet", {3, 0}, "half", "g_packet.<<anonymous>_2>.half", "ushort", ELF_LOC_PARENT_LOC, 0},
  // Union members all start at the union.
  {"g_view", {3}, "real", "g_view.real", "float", ELF_LOC_PARENT_LOC, 0},
  {"g_records", {2, 2, 3}, "[3]", "g_records[2].path[3]", "struct point", ELF_LOC_PARENT_LOC, 12},
};

TEST_F(SymbolTree, ChildRules)
{
  for (const ChildCase& c : kChildCases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.expression);
    CSymbol root = Root(c.root);
    CSymbol* node = &root;
    for (int i : c.path)
      node = &node->GetChild(i);
    ASSERT_FALSE(IsEmpty(*node));
    EXPECT_EQ(node->GetName().toStdString(), c.name);
    EXPECT_EQ(node->GetExpression().toStdString(), c.expression);
    EXPECT_EQ(node->GetTypeName().toStdString(), c.type);
    ASSERT_EQ(node->GetLocation().count, 1u);
    EXPECT_EQ(node->GetLocation().pieces[0].kind, c.locKind);
    EXPECT_EQ(node->GetLocation().pieces[0].offset, c.locOffset);
    // Cached: the same node again.
    CSymbol* again = &root;
    for (int i : c.path)
      again = &again->GetChild(i);
    EXPECT_EQ(again, node);
  }
}

// A member of p[5] is no member of *p.
TEST_F(SymbolTree, MembersOfFurtherPointerTargets)
{
  CSymbol root = Root("g_precord");
  EXPECT_EQ(root.GetChild(5).GetChild(1).GetExpression(), QStringLiteral("g_precord[5].origin"));
  EXPECT_EQ(root.GetChild(0).GetChild(1).GetExpression(), QStringLiteral("g_precord->origin"));
}

TEST_F(SymbolTree, ChildrenBeyondTheCountAreEmpty)
{
  CSymbol grid = Root("g_grid");
  EXPECT_EQ(grid.GetMemberCount(), 6);
  EXPECT_TRUE(IsEmpty(grid.GetChild(6)));
  EXPECT_TRUE(IsEmpty(grid.GetChild(-1)));
  CSymbol point = Root("g_point");
  EXPECT_TRUE(IsEmpty(point.GetChild(2)));
  CSymbol value = Root("g_int");
  EXPECT_TRUE(IsEmpty(value.GetChild(0)));
  // A pointer accepts any index.
  CSymbol p = Root("g_pint");
  EXPECT_EQ(p.GetChild(1000).GetName(), QStringLiteral("[1000]"));
  EXPECT_EQ(p.GetChild(-2).GetName(), QStringLiteral("[-2]"));
}

TEST_F(SymbolTree, MemberLookup)
{
  struct Lookup {
    const char* root;
    const char* member;
    const char* expression;  // empty: not found
  };
  const Lookup lookups[] = {
    {"g_record", "weight", "g_record.weight"},
    {"g_record", "as_int", ""},  // inside an anonymous member
    {"g_record", "nosuch", ""},
    {"g_record", "", ""},
    {"g_square", "h_", "g_square.h_"},          // base class, one level
    {"g_square", "id_", ""},                    // two levels down: not searched
    {"g_psquare", "w_", "g_psquare->w_"},       // through the pointer into a base class
    {"g_precord", "origin", "g_precord->origin"},
    {"g_list", "next", "g_list->next"},
    {"g_int", "x", ""},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(std::string(l.root) + "." + l.member);
    CSymbol root = Root(l.root);
    CSymbol& m = root.GetMember(QString::fromLatin1(l.member));
    EXPECT_EQ(m.GetExpression().toStdString(), l.expression);
    if (*l.expression) {
      EXPECT_EQ(m.GetRawName().toStdString(), l.member);
    }
  }
}

TEST_F(SymbolTree, CopiesOwnTheirChildren)
{
  CSymbol record = Root("g_record");
  record.GetChild(1).GetChild(0);
  record.GetChild(6);
  const U32 childSerial = record.GetChild(1).GetSerial();
  CSymbol copy(record);
  EXPECT_EQ(copy.GetSerial(), record.GetSerial());
  CSymbol& origin = copy.GetChild(1);
  EXPECT_EQ(origin.GetParent(true), &copy);
  EXPECT_EQ(origin.GetSerial(), childSerial);
  EXPECT_EQ(origin.GetChild(0).GetParent(true), &origin);
  EXPECT_EQ(&copy.FindBySerial(childSerial), &origin);
  EXPECT_EQ(&record.FindBySerial(childSerial), &record.GetChild(1));
  EXPECT_TRUE(IsEmpty(record.FindBySerial(0xFFFFFFF0u)));

  // Only the cached children travel, under their keys.
  CSymbol pointer = Root("g_pint");
  const U32 fifth = pointer.GetChild(5).GetSerial();
  CSymbol assigned;
  assigned = pointer;
  EXPECT_EQ(assigned.FindBySerial(fifth).GetParent(true), &assigned);
  EXPECT_EQ(assigned.GetChild(5).GetSerial(), fifth);
  EXPECT_NE(assigned.GetChild(0).GetSerial(), fifth);

  // Assigning a symbol its own descendant.
  CSymbol tree = Root("g_record");
  const U32 serial = tree.GetChild(2).GetChild(1).GetSerial();
  tree = tree.GetChild(2);
  EXPECT_EQ(tree.GetName(), QStringLiteral("path"));
  EXPECT_EQ(tree.GetChild(1).GetSerial(), serial);
  EXPECT_EQ(tree.GetChild(1).GetParent(true), &tree);
}

TEST_F(SymbolTree, ParentsAndRoots)
{
  CSymbol record = Root("g_record");
  CSymbol& y = record.GetChild(1).GetChild(1);
  EXPECT_EQ(y.GetRoot(), &record);
  EXPECT_TRUE(y.HasParent());
  EXPECT_FALSE(record.HasParent());
  EXPECT_TRUE(record.IsRootVariable());
  EXPECT_EQ(record.GetKindChar(), 'g');
  EXPECT_EQ(y.GetKindChar(), 'm');
  EXPECT_FALSE(y.IsPointerTarget());
  CSymbol list = Root("g_list");
  EXPECT_TRUE(list.GetChild(0).GetChild(0).IsPointerTarget());
  // A copy keeps the cached expression until its name changes.
  EXPECT_EQ(record.GetChild(1).GetExpression(), QStringLiteral("g_record.origin"));
  CSymbol copied(record.GetChild(1));
  copied.SetRootFlag(true);
  EXPECT_EQ(copied.GetExpression(), QStringLiteral("g_record.origin"));
  copied.SetName(QStringLiteral("o"));
  EXPECT_EQ(copied.GetExpression(), QStringLiteral("o"));
  // A watched member is a root of its own.
  CSymbol watched(record.GetChild(2));
  watched.SetRootFlag(true);
  EXPECT_EQ(watched.GetParent(false), nullptr);
  EXPECT_EQ(watched.GetParent(true), &record);
  EXPECT_EQ(watched.GetExpression(), QStringLiteral("path"));
  EXPECT_EQ(watched.GetKindChar(), 'g');
  // A private copy of a parent.
  CSymbol derived(QStringLiteral("x"), 2, ConstLoc(1));
  derived.SetParent(record);
  ASSERT_NE(derived.GetParent(false), nullptr);
  EXPECT_EQ(derived.GetParent(false)->GetName(), QStringLiteral("g_record"));
  EXPECT_EQ(derived.GetExpression(), QStringLiteral("g_record.x"));
  derived.SetParent(CSymbol());
  EXPECT_EQ(derived.GetParent(false), nullptr);
  CSymbol square = Root("g_square");
  EXPECT_EQ(square.GetChild(0).GetKindChar(), 'f');
  EXPECT_EQ(square.GetChild(1).GetKindChar(), 'i');
  EXPECT_EQ(square.GetBaseClassNames(), QStringLiteral("class Rect"));
  EXPECT_EQ(square.GetChild(1).GetChild(2).GetAccessText(), QStringLiteral("private"));
  EXPECT_EQ(square.GetChild(1).GetChild(1).GetAccessText(), QStringLiteral("public"));
  EXPECT_EQ(Root("g_point").GetChild(0).GetAccessText(), QStringLiteral("public"));
  EXPECT_EQ(Root("g_const_int").GetScopeName(), QStringLiteral("types.c"));
}

TEST_F(SymbolTree, ValuesOfBaseTypes)
{
  const CSymbol uchar(QStringLiteral("u"), 134, ConstLoc(7));
  EXPECT_FALSE(uchar.IsSigned());
  EXPECT_EQ(uchar.GetSize(), 1u);
  EXPECT_EQ(uchar.GetTypeName(), QStringLiteral("unsigned char"));
  EXPECT_EQ(uchar.GetKind(), 134u);
  EXPECT_EQ(uchar.GetTypeDesc().GetText(), QStringLiteral("uchar"));
  CSymbol pointer(QStringLiteral("p"), 128, ConstLoc(0x20000000));
  EXPECT_FALSE(pointer.IsSigned());
  EXPECT_EQ(pointer.GetSize(), 4u);
  EXPECT_EQ(pointer.GetTypeName(), QStringLiteral("void*"));
  EXPECT_EQ(pointer.GetMemberCount(), 1);
  EXPECT_EQ(pointer.GetChild(0).GetTypeName(), QStringLiteral("void"));
  EXPECT_EQ(pointer.GetChild(0).GetExpression(), QStringLiteral("p[0]"));
  const CSymbol integer(QStringLiteral("1"), 4, ConstLoc(1));
  EXPECT_TRUE(integer.IsSigned());
  EXPECT_EQ(integer.GetSize(), 8u);
  EXPECT_EQ(integer.GetTypeName(), QStringLiteral("long long int"));
}

TEST_F(SymbolTree, CastToArray)
{
  const CSymbol cast(CTypeDesc(QStringLiteral("char[4]")), ConstLoc(0x20000000));
  EXPECT_EQ(cast.GetName(), QStringLiteral("[0]"));
  EXPECT_EQ(cast.GetTypeName(), QStringLiteral("char[4]"));
  EXPECT_EQ(cast.GetArrayInfo().elementCount, 4u);
  EXPECT_EQ(cast.GetArrayInfo().totalSize, 4u);
  EXPECT_EQ(cast.GetMemberCount(), 4);
  EXPECT_EQ(cast.GetKind(), 1u);
  CSymbol copy(cast);
  CSymbol& first = copy.GetChild(0);
  EXPECT_EQ(first.GetName(), QStringLiteral("[0]"));
  EXPECT_EQ(first.GetTypeName(), QStringLiteral("char"));
  EXPECT_EQ(first.GetSize(), 1u);
  ASSERT_EQ(first.GetLocation().count, 1u);
  EXPECT_EQ(first.GetLocation().pieces[0].kind, U32(ELF_LOC_MEM));
  EXPECT_EQ(first.GetLocation().pieces[0].address, 0x20000000u);
  EXPECT_EQ(first.GetHandle(), 0u);  // the store lists no base types
  EXPECT_TRUE(first.IsSigned());
  // An element type the store knows gives element 0 its members.
  CSymbol records(CTypeDesc(QStringLiteral("record_t[2]")), ConstLoc(0x20000058));
  CSymbol& record = records.GetChild(0);
  EXPECT_EQ(ElfApi::GetSymName(record.GetHandle(), 0), QStringLiteral("record_t"));
  EXPECT_EQ(record.GetKind(), U32(SYM_KIND_STRUCT));
  EXPECT_EQ(record.GetChild(1).GetExpression(), QStringLiteral("[0][0].origin"));
  CSymbol& third = copy.GetChild(3);
  EXPECT_EQ(third.GetLocation().pieces[0].kind, U32(ELF_LOC_PARENT_LOC));
  EXPECT_EQ(third.GetLocation().pieces[0].offset, 3);
  // Blanks go between marks only: the elements stay unsigned.
  CSymbol bytes(CTypeDesc(QStringLiteral("unsigned char [ 4 ]")), ConstLoc(0x20000000));
  EXPECT_EQ(bytes.GetTypeName(), QStringLiteral("unsigned char[4]"));
  EXPECT_EQ(bytes.GetChild(2).GetTypeName(), QStringLiteral("unsigned char"));
  EXPECT_FALSE(bytes.GetChild(2).IsSigned());
  EXPECT_EQ(bytes.GetChild(2).GetKind(), 134u);
  // Anything but an array gives the empty symbol.
  EXPECT_TRUE(CSymbol(CTypeDesc(QStringLiteral("char *")), ConstLoc(1)).GetName().isEmpty());
}

// An array of 1,000 elements offers as many children as the preference allows.
TEST_F(SymbolTree, ChildrenAreBoundedByThePreference)
{
  CSymbol big(CTypeDesc(QStringLiteral("int[1000]")), ConstLoc(0x20000000));
  EXPECT_EQ(big.GetMemberCount(), 512);
  EXPECT_EQ(big.GetChild(511).GetName(), QStringLiteral("[511]"));
  EXPECT_EQ(big.GetChild(511).GetLocation().pieces[0].offset, 511 * 4);
  EXPECT_TRUE(IsEmpty(big.GetChild(600)));
  EXPECT_TRUE(IsEmpty(big.GetChild(512)));
  TestPrefs prefs;
  prefs.Set(PREF_MAX_SYMBOL_MEMBERS, 3);
  CSymbol array = Root("g_array");
  EXPECT_EQ(array.GetMemberCount(), 3);
  EXPECT_EQ(array.GetSize(), 40u);
  EXPECT_TRUE(IsEmpty(array.GetChild(3)));
  CSymbol record = Root("g_record");
  EXPECT_EQ(record.GetMemberCount(), 3);
  prefs.Set(PREF_MAX_SYMBOL_MEMBERS, 1000000);  // above the range: 100,000
  EXPECT_EQ(CSymbol(CTypeDesc(QStringLiteral("char[200000]")), ConstLoc(0)).GetMemberCount(), 100000);
  prefs.Set(PREF_MAX_SYMBOL_MEMBERS, -5);
  EXPECT_EQ(Root("g_array").GetMemberCount(), 0);
}

// The enumerator table next to gdb's ptype: implicit values counted on, of
// two names of one value the later one.
TEST_F(SymbolTree, EnumeratorsEqualGdb)
{
  const char* const enums[] = {"g_color", "g_state", "g_mode"};
  std::vector<std::string> commands;
  for (const char* e : enums)
    commands.push_back(std::string("ptype ") + e);
  const std::vector<std::string> answers = GdbAnswers(variant->Elf(), commands);
  for (size_t i = 0; i < std::size(enums); ++i) {
    SCOPED_TRACE(enums[i]);
    const std::string& text = answers[i];
    const size_t open = text.find('{'), close = text.find('}');
    ASSERT_NE(open, std::string::npos) << text;
    std::map<U32, std::string> expected;
    long next = 0;
    const Regex item(R"(\s*(\w+)(?:\s*=\s*(-?\d+))?\s*)");
    std::string body = text.substr(open + 1, close - open - 1) + ",";
    for (size_t start = 0, comma; (comma = body.find(',', start)) != std::string::npos; start = comma + 1) {
      RegexMatch m;
      const std::string part = body.substr(start, comma - start);
      ASSERT_TRUE(item.Match(part, &m)) << part;
      if (m[2].matched)
        next = std::stol(m[2].str());
      expected[static_cast<U32>(next)] = m[1].str();
      ++next;
    }
    const CSymbol s = Root(enums[i]);
    EXPECT_EQ(s.GetKind(), 4u);
    EXPECT_EQ(s.GetSize(), 1u);  // the compiler's short enums
    EXPECT_EQ(s.GetMemberCount(), 0);
    std::map<U32, std::string> ours;
    for (auto it = s.GetEnumerators().constBegin(); it != s.GetEnumerators().constEnd(); ++it)
      ours[it.key()] = it.value().toStdString();
    EXPECT_EQ(ours, expected);
  }
}

}  // namespace
}  // namespace tarsus::test
