// The code profile model's item operations: the shown rule over chains of
// first children, the walk that makes names be built again, instruction
// counts of range lists against objdump, symbol names and releasing items.
#include "tests/support/CrossTools.h"
#include "tests/ui/trace/CodeProfileFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarsus::test::codeprofile {

// A named item of the kind, "text complete" set.
CodeProfileItem OpsItem(U32 kind, const char* name)
{
  CodeProfileItem item;
  item.kind = kind;
  item.name = QString::fromLatin1(name);
  // Every item starts with the flag set, so a "0" found later can only come from the invalidation
  // walk.
  item.textComplete = true;
  return item;
}

// The "text complete" flags of the subtree, depth first, as "1" and "0".
QString OpsFlags(const CodeProfileItem& item)
{
  // The item's own flag comes before those of its children, so "011" reads as function cleared,
  // child and grandchild untouched.
  QString flags = item.textComplete ? QStringLiteral("1") : QStringLiteral("0");
  for (const auto& child : item.children)
    flags += OpsFlags(*child);
  return flags;
}

struct ShownCase {
  const char* name;
  std::function<void(CodeProfileItem&)> build;  // children below a function item
  bool shown;
  const char* flagsAfterInvalidate;  // the subtree's flags, depth first
};

// Each case hangs children below a fresh function item and checks two results that go together:
// whether the function counts as shown, and how far the invalidation walk gets. The walk clears
// the flag of the item it is given in every case, but goes on to the children only where the item
// is shown.
TEST(CodeProfileItemOps, ShownRuleAndNameInvalidationFollowTheFirstChild)
{
  const ShownCase cases[] = {
    {"no children", [](CodeProfileItem&) {}, false, "0"},
    {"unnamed first child", [](CodeProfileItem& f) { f.Append(OpsItem(CPI_LINE, "")); }, false, "01"},
    {"empty first child", [](CodeProfileItem& f) { f.Append(OpsItem(CPI_EMPTY, "x")); }, false, "01"},
    {"bucket whose own first child has no name",
     [](CodeProfileItem& f) {
       // Append returns the new child, so the instruction lands below the bucket. The bucket's own
       // name is not enough: the chain ends at an unnamed instruction, and the walk stops at the
       // function.
       f.Append(OpsItem(CPI_NO_FUNCTION, "[no function]"))->Append(OpsItem(CPI_INST, ""));
     },
     false, "011"},
    {"named function first, whatever follows",
     [](CodeProfileItem& f) {
       // A named function ends the chain even without children. The two unnamed siblings are
       // cleared too, because the walk visits all children of a shown item, not just the first.
       f.Append(OpsItem(CPI_FUNCTION, "g"));
       f.Append(OpsItem(CPI_LINE, ""));
       f.Append(OpsItem(CPI_EMPTY, ""));
     },
     true, "0000"},
    {"line down to a named instruction",
     [](CodeProfileItem& f) {
       // The second line has no children and so would not be shown itself, yet its flag is cleared
       // as a child of a shown function: five items, five zeros.
       CodeProfileItem* line = f.Append(OpsItem(CPI_LINE, "main.c:5"));
       line->Append(OpsItem(CPI_INST, "0x100 nop"));
       line->Append(OpsItem(CPI_INST, "0x102 nop"));
       f.Append(OpsItem(CPI_LINE, "main.c:6"));
     },
     true, "00000"},
    {"line down to an unnamed instruction",
     [](CodeProfileItem& f) { f.Append(OpsItem(CPI_LINE, "main.c:5"))->Append(OpsItem(CPI_INST, "")); }, false,
     "011"},
    {"line bucket over a line bucket to a named instruction",
     [](CodeProfileItem& f) {
       f.Append(OpsItem(CPI_LINE_NO_SOURCE, "[no line]"))
         ->Append(OpsItem(CPI_LINE, "a.c:1"))
         ->Append(OpsItem(CPI_INST, "0x200 bx lr"));
     },
     true, "0000"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    CodeProfileItem function = OpsItem(CPI_FUNCTION, "f");
    c.build(function);
    EXPECT_EQ(CCodeProfileDataModel::IsItemShown(&function), c.shown);
    CCodeProfileDataModel::InvalidateItemNames(&function);
    EXPECT_EQ(OpsFlags(function), QString::fromLatin1(c.flagsAfterInvalidate));
  }
  // Both calls must accept null: not shown, and nothing to invalidate.
  EXPECT_FALSE(CCodeProfileDataModel::IsItemShown(nullptr));
  CCodeProfileDataModel::InvalidateItemNames(nullptr);
}

TEST(CodeProfileItemOps, ReleasingAnItemLeavesItsCopyWhole)
{
  CodeProfileItem file = OpsItem(CPI_FILE, "main.c");
  file.ranges.append(CAddrRange(0x100, 0x40));
  file.dataRanges.append(CAddrRange(0x120, 8));
  file.Append(OpsItem(CPI_FUNCTION, "main"))->Append(OpsItem(CPI_LINE, "main.c:3"));
  // Taken before the release, so the checks on two levels of children below prove that emptying
  // the source leaves the copy's subtree intact.
  const CodeProfileItem copy = file;
  // The item is a local variable: the call empties it in place, and the object stays valid for the
  // checks that follow.
  CCodeProfileDataModel::DeleteItem(&file);
  EXPECT_TRUE(file.children.empty());
  EXPECT_TRUE(file.name.isEmpty());
  EXPECT_TRUE(file.ranges.isEmpty());
  EXPECT_TRUE(file.dataRanges.isEmpty());
  ASSERT_EQ(copy.ChildCount(), 1);
  EXPECT_EQ(copy.Child(0)->name, QStringLiteral("main"));
  ASSERT_EQ(copy.Child(0)->ChildCount(), 1);
  EXPECT_EQ(copy.Child(0)->Child(0)->name, QStringLiteral("main.c:3"));
  EXPECT_EQ(copy.ranges.size(), 1);
  CCodeProfileDataModel::DeleteItem(nullptr);
}

TEST_F(ProfileProgram, RangeCountsAndNamesAgreeWithTheTools)
{
  TARSUS_REQUIRE_FIRMWARE();
  const char* variant = "demo_systick_O0_d5";
  // This also guards the next line, since loading returns false for an unknown variant, whose null
  // result would be dereferenced there.
  ASSERT_TRUE(LoadProfileProgram(variant));
  const std::string elf = FindFirmware(variant)->Elf();
  NmSymbol idle;
  for (const NmSymbol& s : Nm(elf))
    if (s.name == "idle_step" && s.hasSize)
      idle = s;
  ASSERT_TRUE(idle.hasSize) << "nm lists no idle_step";
  // Bit 0 of a Thumb function's symbol value marks the instruction set and is not part of the
  // address: 0x1001 would become 0x1000.
  const U32 start = U32(idle.addr & ~1ull);
  int expected = 0;
  for (const RefInstruction& line : ObjdumpDisassembly(elf))
    if (line.addr >= start && line.addr < start + idle.size && !line.data)
      ++expected;
  // Without this, an empty disassembly would agree with a count of zero and the comparison would
  // prove nothing.
  ASSERT_GT(expected, 0);

  QAddrRanges ranges;
  EXPECT_EQ(CCodeProfileDataModel::AnalyzeItemRanges(ranges), 0u);
  ranges.append(CAddrRange(start, U32(idle.size)));
  EXPECT_EQ(CCodeProfileDataModel::AnalyzeItemRanges(ranges), U64(expected));
  // Up to the end of the address space the end is passed as 0: nothing.
  EXPECT_EQ(CCodeProfileDataModel::AnalyzeItemRanges({CAddrRange(0xFFFFFF00, 0x100)}), 0u);

  EXPECT_EQ(CCodeProfileDataModel::GetItemName(0), QString());
  const ELF_SYM_HANDLE handle = ElfApi::GetFuncAtAddr(start, false);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(CCodeProfileDataModel::GetItemName(handle), QStringLiteral("idle_step"));
  EXPECT_TRUE(CCodeProfileDataModel::GetSymbolStoreList().contains(handle));
}

}  // namespace tarsus::test::codeprofile
