// The defined-constants table and the lookups that reach it once installed:
// one row per name whatever its case, the new value on a second definition,
// rows that stay in place as the table grows, fixed rows that keep winning,
// and nothing defined while no table is installed.
#include "core/DefinedConstants.h"
#include "core/EnumTable.h"

#include <gtest/gtest.h>

namespace {

TEST(DefinedConstants, OneRowPerNameTakingTheLastValue)
{
  CDefinedConstants table;
  EXPECT_EQ(table.Define(5, "K_ONE", "K_ONE"), 0);
  EXPECT_EQ(table.Define(6, "K_TWO", "Second"), 1);
  const EnumRecord* first = table.Row(0);
  // Enough rows to make the storage grow; the first row stays where it was.
  for (int i = 0; i < 1000; ++i)
    table.Define(i, QString("K_%1").arg(i + 100), QString());
  EXPECT_EQ(table.Define(7, "k_one", "k_one"), 0);
  EXPECT_EQ(table.Row(0), first);
  EXPECT_EQ(first->value, 7);
  EXPECT_STREQ(first->name, "K_ONE");
  EXPECT_EQ(table.Count(), 1002);

  const struct {
    const char* text;
    int row;
  } cases[] = {{"K_ONE", 0}, {"k_two", 1}, {"SECOND", 1}, {"K_1099", 1001}, {"K_THREE", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(table.Find(c.text), c.row) << c.text;
  EXPECT_EQ(table.Row(-1), nullptr);
  EXPECT_EQ(table.Row(1002), nullptr);

  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Find("K_ONE"), -1);
  EXPECT_EQ(table.Define(1, "K_ONE", "K_ONE"), 0);
}

TEST(DefinedConstants, LookupsReachTheInstalledTableAfterTheFixedRows)
{
  EXPECT_EQ(DefineEnumRecord(1, "K_NOWHERE", "K_NOWHERE"), -1);
  EXPECT_EQ(GetEnumRowCount(), GetEnumCount());

  CDefinedConstants table;
  InstallDefinedConstants(&table);
  EXPECT_EQ(DefineEnumRecord(0x11, "K_SCRIPTED", "K_SCRIPTED"), GetEnumCount());
  EXPECT_EQ(DefineEnumRecord(0x22, "K_SCRIPTED", "K_SCRIPTED"), GetEnumCount());
  EXPECT_EQ(FindEnumIndex("\"k_scripted\""), GetEnumCount());
  EXPECT_EQ(ParseEnumValue("K_SCRIPTED"), 0x22);
  EXPECT_EQ(GetEnumRowCount(), GetEnumCount() + 1);
  // A fixed name keeps the program's meaning.
  EXPECT_EQ(DefineEnumRecord(0, "ON", "ON"), GetEnumCount() + 1);
  EXPECT_EQ(ParseEnumValue("ON"), 1);

  // Another table going away leaves the installed one.
  CDefinedConstants other;
  UninstallDefinedConstants(&other);
  EXPECT_EQ(ParseEnumValue("K_SCRIPTED"), 0x22);
  UninstallDefinedConstants(&table);
  EXPECT_EQ(FindEnumIndex("K_SCRIPTED"), -1);
  EXPECT_EQ(GetEnumRecord(GetEnumCount()), nullptr);
  EXPECT_EQ(GetEnumRowCount(), GetEnumCount());
}

}  // namespace
