// The table model without an owner: item ids from the display texts, the
// attribute stores and their lifetime, inherited roles, the quiet setData
// and the announcing SetItemAttribute, and the value-text helpers.
#include "core/NumberText.h"
#include "core/StringHash.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "tests/ui/framework/TestTableModels.h"
#include "ui/framework/ToolTip.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// The id formula written out again, independently of the model.
U32 ReferenceId(const QStringList& pathFromTop)
{
  // A top-level item has the bare hash of its text, with neither the start value 23 nor the level
  // factors.
  if (pathFromTop.size() == 1)
    return StringHash(pathFromTop.front());
  // The sum starts at the item itself, level 1, and climbs towards the top with a growing factor.
  // Unsigned arithmetic lets it wrap on overflow. At most 100 levels are counted.
  U32 h = 23;
  U32 level = 1;
  for (int i = pathFromTop.size() - 1; i >= 0 && level <= 100; --i, ++level)
    h += StringHash(pathFromTop.at(i)) * level * 31u;
  return h;
}

TEST(TableModelIdTest, IdsFollowTheDisplayTexts)
{
  CTreeTestModel model(2);
  const QModelIndex ab = model.AddItem(QModelIndex(), {"ab", "v"});
  const QModelIndex c = model.AddItem(ab, {"c", "w"});
  const QModelIndex d = model.AddItem(c, {"d"});
  // By hand: "ab" hashes to ('a' << 4) + 'b' = 1552 + 98; "c" is 99.
  EXPECT_EQ(model.GetItemId(ab), 1650u);
  // The item is level 1 and its parent level 2: 23 + 3069 + 102300 = 105392. The parent's own id
  // happens to be its text hash, because it is a top-level item.
  EXPECT_EQ(model.GetItemId(c), 23u + 99u * 31u + 1650u * 2u * 31u);
  EXPECT_EQ(model.GetItemId(d), ReferenceId({"ab", "c", "d"}));
  // Every column has its row's id, and role 38 answers it.
  EXPECT_EQ(model.GetItemId(model.index(0, 1, ab)), model.GetItemId(c));
  EXPECT_EQ(model.data(c, ITEM_ROLE_ID).toUInt(), model.GetItemId(c));
  // Zero is the answer for an invalid index.
  EXPECT_EQ(model.GetItemId(QModelIndex()), 0u);
}

TEST(TableModelIdTest, TheWalkStopsAtLevel100)
{
  // One column is enough, because only the texts along the path matter here.
  CTreeTestModel model(1);
  QStringList below;
  for (int i = 1; i <= 100; ++i)
    below << QStringLiteral("n%1").arg(i);
  // Two chains of 101 items that differ only at the top.
  const QModelIndex leafA = model.AddChain(model.AddItem(QModelIndex(), {"topA"}), below);
  const QModelIndex leafB = model.AddChain(model.AddItem(QModelIndex(), {"topB"}), below);
  // The leaf is level 1 and "n1" is level 100, so the top item would be level 101 and no longer
  // counts. Different tops then give the same id.
  EXPECT_EQ(model.GetItemId(leafA), model.GetItemId(leafB));
  EXPECT_EQ(model.GetItemId(leafA), ReferenceId(QStringList{"topA"} + below));
  // One level less and the tops still count.
  EXPECT_NE(model.GetItemId(leafA.parent()), model.GetItemId(leafB.parent()));
  // The parent's path is the top and "n1" to "n99", 100 items in all. The top sits exactly at
  // level 100 and is still included.
  EXPECT_EQ(model.GetItemId(leafA.parent()), ReferenceId(QStringList{"topA"} + below.mid(0, 99)));
}

TEST(TableModelIdTest, EqualSiblingsShareAttributes)
{
  CFlatTestModel model(2);
  model.AddRows({{"same", "1"}, {"other", "2"}, {"same", "3"}});
  const QModelIndex first = model.index(0, 0, QModelIndex());
  // Column 1 is used on purpose: the second cell differs between the rows, yet the id comes from
  // the first column's text, so the attributes are still shared.
  const QModelIndex third = model.index(2, 1, QModelIndex());
  model.SetItemAttribute(first, ITEM_ROLE_DISPLAY_FORMAT, 16, false, true);
  model.SetItemAttribute(first, ITEM_ROLE_CHANGE_AGE, 1, false, true);
  EXPECT_EQ(model.data(third, ITEM_ROLE_DISPLAY_FORMAT).toInt(), 16);
  EXPECT_EQ(model.data(third, ITEM_ROLE_CHANGE_AGE).toInt(), 1);
  EXPECT_FALSE(model.data(model.index(1, 0, QModelIndex()), ITEM_ROLE_DISPLAY_FORMAT).isValid());
}

TEST(TableModelIdTest, AMovedItemGetsANewId)
{
  CTreeTestModel model(1);
  const QModelIndex p1 = model.AddItem(QModelIndex(), {"p1"});
  const QModelIndex p2 = model.AddItem(QModelIndex(), {"p2"});
  const QModelIndex item = model.AddItem(p1, {"item"});
  // Kept as a number, because the index is no longer usable once the item has moved.
  const U32 before = model.GetItemId(item);
  model.SetItemAttribute(item, ITEM_ROLE_DISPLAY_FORMAT, 2, false, true);
  const QModelIndex moved = model.MoveItem(item, p2);
  EXPECT_NE(model.GetItemId(moved), before);
  EXPECT_EQ(model.GetItemId(moved), ReferenceId({"p2", "item"}));
  // The format stays filed under the old id. A move changes the path and so cuts the item off from
  // its stored attributes.
  EXPECT_FALSE(model.data(moved, ITEM_ROLE_DISPLAY_FORMAT).isValid());
}

TEST(TableModelIdTest, RemovedItemsLeaveNoIdBehind)
{
  // A new item may take a removed one's address; it must not inherit its id.
  CTreeTestModel model(1);
  const QModelIndex top = model.AddItem(QModelIndex(), {"top"});
  for (int i = 0; i < 50; ++i) {
    const QModelIndex item = model.AddItem(top, {QStringLiteral("item%1").arg(i)});
    EXPECT_EQ(model.GetItemId(item), ReferenceId({"top", QStringLiteral("item%1").arg(i)}));
    // Removing the only child before the next one is added gives the new item a chance to land at
    // the freed address. An id remembered by address would then be the old one.
    model.removeRows(0, 1, top);
  }
}

// ---- The stores ----

struct StoreCase {
  int role;
  QVariant value;
};

const StoreCase kStoreCases[] = {
    {ITEM_ROLE_PREV_VALUE, QVariant(0xDEADBEEFu)}, {ITEM_ROLE_CHANGE_AGE, QVariant(3)},
    {ITEM_ROLE_DISPLAY_FORMAT, QVariant(16)},      {ITEM_ROLE_READ_STATE, QVariant(2)},
    {ITEM_ROLE_REFRESH_RATE, QVariant(250)},       {ITEM_ROLE_MEMORY_ZONE, QVariant("AHB-AP")},
    {ITEM_ROLE_EXPANDED, QVariant(1)},
};

// SetUp writes the parameter's value to "alpha", so each test starts with one stored attribute and
// checks what becomes of it.
class TableModelStoreTest : public testing::TestWithParam<StoreCase> {
protected:
  void SetUp() override
  {
    m_Model.AddRows({{"alpha", "1"}, {"beta", "2"}});
    m_Model.setData(Alpha(), GetParam().value, GetParam().role);
  }
  // Searches by text because a rebuild can move the row. The result is an invalid index when the
  // row is gone, so a test that clears the model must add "alpha" again before reading.
  QModelIndex Alpha() const
  {
    for (int r = 0; r < m_Model.rowCount(QModelIndex()); ++r) {
      if (m_Model.index(r, 0, QModelIndex()).data().toString() == QLatin1String("alpha"))
        return m_Model.index(r, 0, QModelIndex());
    }
    return QModelIndex();
  }
  QVariant Stored() const { return m_Model.data(Alpha(), GetParam().role); }

  CFlatTestModel m_Model{2};
};

TEST_P(TableModelStoreTest, StoredValuesSurviveRebuilds)
{
  EXPECT_EQ(Stored(), GetParam().value);
  // An empty reset pair leaves the rows alone. It checks that announcing a reset does not by
  // itself drop the stores.
  m_Model.BeginReset();
  m_Model.EndReset();
  EXPECT_EQ(Stored(), GetParam().value);
  m_Model.Refresh();
  EXPECT_EQ(Stored(), GetParam().value);
  // Rebuilt in another order, the item keeps its values by its text.
  TestRow beta;
  beta.cells = QStringList{"beta", "2"};
  TestRow alpha;
  alpha.cells = QStringList{"alpha", "1"};
  // "alpha" moves from row 0 to row 1. A store keyed by row number would now return nothing for
  // it.
  m_Model.ResetRows({beta, alpha});
  ASSERT_EQ(Alpha().row(), 1);
  EXPECT_EQ(Stored(), GetParam().value);
}

TEST_P(TableModelStoreTest, ClearAttributeEndsTheRole)
{
  // Clearing the id or the value role must not reach the store under test. Only its own role ends
  // it.
  m_Model.ClearAttribute(ITEM_ROLE_ID);
  EXPECT_EQ(Stored(), GetParam().value);
  m_Model.ClearAttribute(ITEM_ROLE_VALUE);
  EXPECT_EQ(Stored(), GetParam().value);
  m_Model.ClearAttribute(GetParam().role);
  EXPECT_FALSE(Stored().isValid());
}

TEST_P(TableModelStoreTest, ClearAllEndsEveryRole)
{
  // The role -1 stands for every attribute store.
  m_Model.ClearAttribute(-1);
  EXPECT_FALSE(Stored().isValid());
}

TEST_P(TableModelStoreTest, ClearEndsRowsAndStores)
{
  m_Model.Clear();
  EXPECT_EQ(m_Model.rowCount(QModelIndex()), 0);
  // The new row has the old text and therefore the old id. A value left behind by Clear would show
  // up again here.
  m_Model.AddRows({{"alpha", "1"}});
  EXPECT_FALSE(Stored().isValid());
}

TEST_P(TableModelStoreTest, RemoveItemAttributeEndsOneItemsValue)
{
  m_Model.RemoveItemAttribute(Alpha(), GetParam().role);
  EXPECT_FALSE(Stored().isValid());
  // The first removal emptied the entry, so it has to be written again before the -1 form can
  // prove anything.
  m_Model.setData(Alpha(), GetParam().value, GetParam().role);
  m_Model.RemoveItemAttribute(Alpha(), -1);
  EXPECT_FALSE(Stored().isValid());
}

TEST_P(TableModelStoreTest, SetDataIsQuiet)
{
  QSignalSpy changed(&m_Model, &QAbstractItemModel::dataChanged);
  // The return value is false although the value is stored. Callers cannot read it as a failure,
  // and they must announce the change themselves.
  EXPECT_FALSE(m_Model.setData(Alpha(), GetParam().value, GetParam().role));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(Stored(), GetParam().value);
}

// Runs the whole fixture once for each table entry, so a further store needs only a further line
// in the table.
INSTANTIATE_TEST_SUITE_P(Roles, TableModelStoreTest, testing::ValuesIn(kStoreCases));

TEST(TableModelTest, SetDataOfTheDisplayFormat)
{
  CFlatTestModel model(1);
  model.AddRows({{"x"}});
  const QModelIndex x = model.index(0, 0, QModelIndex());
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  EXPECT_FALSE(model.setData(x, 5, ITEM_ROLE_DISPLAY_FORMAT));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(model.data(x, ITEM_ROLE_DISPLAY_FORMAT), QVariant(5));
  // 8-bit stores keep the low byte.
  model.setData(x, 0x1234, ITEM_ROLE_DISPLAY_FORMAT);
  EXPECT_EQ(model.data(x, ITEM_ROLE_DISPLAY_FORMAT), QVariant(0x34));
  // An invalid index also returns false, the same answer as a successful write.
  EXPECT_FALSE(model.setData(QModelIndex(), 5, ITEM_ROLE_DISPLAY_FORMAT));
}

TEST(TableModelTest, BackupKeepsFormatsRatesAndZones)
{
  CFlatTestModel model(1);
  model.AddRows({{"x"}});
  const QModelIndex x = model.index(0, 0, QModelIndex());
  model.setData(x, 16, ITEM_ROLE_DISPLAY_FORMAT);
  model.setData(x, 100, ITEM_ROLE_REFRESH_RATE);
  model.setData(x, "zone", ITEM_ROLE_MEMORY_ZONE);
  // The change age is the counterexample: it is stored like the others but is not part of the
  // backup.
  model.setData(x, 1, ITEM_ROLE_CHANGE_AGE);
  model.BackupAttributes();
  // Emptying the stores first makes sure that the values read below come from the backup.
  model.ClearAttribute(-1);
  model.RestoreAttributes();
  EXPECT_EQ(model.data(x, ITEM_ROLE_DISPLAY_FORMAT), QVariant(16));
  EXPECT_EQ(model.data(x, ITEM_ROLE_REFRESH_RATE), QVariant(100));
  EXPECT_EQ(model.data(x, ITEM_ROLE_MEMORY_ZONE), QVariant("zone"));
  EXPECT_FALSE(model.data(x, ITEM_ROLE_CHANGE_AGE).isValid());
}

TEST(TableModelTest, SetItemAttributeAnnouncesRealChanges)
{
  CFlatTestModel model(3);
  model.AddRows({{"x", "1", "2"}});
  const QModelIndex x = model.index(0, 1, QModelIndex());
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The item had no format before, so the first 16 is a change and is announced. The repeat below
  // is not, and the count stays at 1.
  model.SetItemAttribute(x, ITEM_ROLE_DISPLAY_FORMAT, 16, false, true);
  EXPECT_EQ(changed.count(), 1);
  model.SetItemAttribute(x, ITEM_ROLE_DISPLAY_FORMAT, 16, false, true);
  EXPECT_EQ(changed.count(), 1);
  // A read that completes again repaints every time.
  model.SetItemAttribute(x, ITEM_ROLE_READ_STATE, 1, false, true);
  model.SetItemAttribute(x, ITEM_ROLE_READ_STATE, 1, false, true);
  EXPECT_EQ(changed.count(), 3);
  model.SetItemAttribute(x, ITEM_ROLE_READ_STATE, 2, false, true);
  model.SetItemAttribute(x, ITEM_ROLE_READ_STATE, 2, false, true);
  EXPECT_EQ(changed.count(), 4);
  // The expansion state is written silently.
  model.SetItemAttribute(x, ITEM_ROLE_EXPANDED, 1, false, true);
  EXPECT_EQ(changed.count(), 4);
  EXPECT_EQ(model.data(x, ITEM_ROLE_EXPANDED), QVariant(1));
  // An invalid index is ignored without a signal.
  model.SetItemAttribute(QModelIndex(), ITEM_ROLE_READ_STATE, 1, false, true);
  EXPECT_EQ(changed.count(), 4);
}

// A tree: top (expanded) / a (collapsed) / a1, and top / b (expanded) / b1.
struct SmallTree {
  explicit SmallTree(CTreeTestModel& model)
  {
    top = model.AddItem(QModelIndex(), {"top"});
    a = model.AddItem(top, {"a"});
    a1 = model.AddItem(a, {"a1"});
    b = model.AddItem(top, {"b"});
    b1 = model.AddItem(b, {"b1"});
    model.SetItemAttribute(top, ITEM_ROLE_EXPANDED, 1, false, true);
    model.SetItemAttribute(b, ITEM_ROLE_EXPANDED, 1, false, true);
  }
  QModelIndex top, a, a1, b, b1;
};

TEST(TableModelTest, RecursionSkipsCollapsedItems)
{
  CTreeTestModel model(1);
  const SmallTree t(model);
  // The first flag asks for recursion and the second includes the item itself. Item a still gets
  // the value; being collapsed only shuts out its child a1.
  model.SetItemAttribute(t.top, ITEM_ROLE_DISPLAY_FORMAT, 2, true, true);
  for (const QModelIndex& i : {t.top, t.a, t.b, t.b1})
    EXPECT_EQ(model.data(i, ITEM_ROLE_DISPLAY_FORMAT), QVariant(2)) << i.data().toString().toStdString();
  EXPECT_FALSE(model.data(t.a1, ITEM_ROLE_DISPLAY_FORMAT).isValid());
  // Without Self the item itself stays as it is.
  model.SetItemAttribute(t.top, ITEM_ROLE_CHANGE_AGE, 1, true, false);
  EXPECT_FALSE(model.data(t.top, ITEM_ROLE_CHANGE_AGE).isValid());
  EXPECT_EQ(model.data(t.b1, ITEM_ROLE_CHANGE_AGE), QVariant(1));
  EXPECT_FALSE(model.data(t.a1, ITEM_ROLE_CHANGE_AGE).isValid());

  // The child a1 gets its own format so that the removal has something to miss. It stays at 16
  // because the walk does not enter the collapsed a.
  model.setData(t.a1, 16, ITEM_ROLE_DISPLAY_FORMAT);
  model.RemoveItemAttributeRecursive(t.top, ITEM_ROLE_DISPLAY_FORMAT, true, true);
  for (const QModelIndex& i : {t.top, t.a, t.b, t.b1})
    EXPECT_FALSE(model.data(i, ITEM_ROLE_DISPLAY_FORMAT).isValid());
  EXPECT_EQ(model.data(t.a1, ITEM_ROLE_DISPLAY_FORMAT), QVariant(16));

  // This form takes no role and removes the attributes of the items below. With Self off, top
  // keeps its expansion state.
  model.RemoveItemAttributesRecursive(t.top, true, false);
  EXPECT_EQ(model.data(t.top, ITEM_ROLE_EXPANDED), QVariant(1));
  EXPECT_FALSE(model.data(t.b1, ITEM_ROLE_CHANGE_AGE).isValid());
  EXPECT_EQ(model.data(t.a1, ITEM_ROLE_DISPLAY_FORMAT), QVariant(16));
}

struct InheritCase {
  int role;
  QVariant topValue;
  QVariant childValue;
};

// The nearest item with an entry decides. With 100 at top and 50 at b, b1 reads 50, while a1 finds
// nothing at a and reads 100. Unlike the recursive writes, the lookup does not care whether a is
// collapsed.
TEST(TableModelTest, RefreshRateAndZoneAreInherited)
{
  const InheritCase cases[] = {{ITEM_ROLE_REFRESH_RATE, 100, 50},
                               {ITEM_ROLE_MEMORY_ZONE, "top", "child"}};
  for (const InheritCase& c : cases) {
    CTreeTestModel model(1);
    const SmallTree t(model);
    EXPECT_FALSE(model.data(t.b1, c.role).isValid());
    model.setData(t.top, c.topValue, c.role);
    model.setData(t.b, c.childValue, c.role);
    EXPECT_EQ(model.data(t.b1, c.role), c.childValue);
    EXPECT_EQ(model.data(t.a1, c.role), c.topValue);
    // Removing b's entry does not leave b1 without a value: the lookup now goes one level further
    // and finds top's.
    model.RemoveItemAttribute(t.b, c.role);
    EXPECT_EQ(model.data(t.b1, c.role), c.topValue);
    model.RemoveItemAttribute(t.top, c.role);
    EXPECT_FALSE(model.data(t.b1, c.role).isValid());
    // Writing the inherited value makes no entry of its own.
    model.setData(t.top, c.topValue, c.role);
    // The value is handed over as a number here, so the zone, which is a text, is left out.
    if (c.role == ITEM_ROLE_REFRESH_RATE) {
      model.SetItemAttribute(t.b, c.role, c.topValue.toUInt(), false, true);
      // Taking the source away shows whether b stored a copy. It reads as invalid, so writing the
      // equal value 100 left no entry behind.
      model.RemoveItemAttribute(t.top, c.role);
      EXPECT_FALSE(model.data(t.b, c.role).isValid());
    }
  }
}

TEST(TableModelTest, RemoveAttributeValue)
{
  CFlatTestModel model(1);
  model.AddRows({{"a"}, {"b"}, {"c"}});
  const QModelIndex a = model.index(0, 0, QModelIndex());
  const QModelIndex b = model.index(1, 0, QModelIndex());
  const QModelIndex c = model.index(2, 0, QModelIndex());
  model.setData(a, 1, ITEM_ROLE_CHANGE_AGE);
  model.setData(b, 2, ITEM_ROLE_CHANGE_AGE);
  model.setData(c, 0x101, ITEM_ROLE_CHANGE_AGE);  // stored as 1
  model.setData(a, "1", ITEM_ROLE_MEMORY_ZONE);
  // 0x201 is cut to 1, which matches a and also c, whose 0x101 was cut to 1 when stored. Item b
  // with 2 stays.
  model.RemoveAttributeValue(ITEM_ROLE_CHANGE_AGE, 0x201);  // compares the low byte
  EXPECT_FALSE(model.data(a, ITEM_ROLE_CHANGE_AGE).isValid());
  EXPECT_EQ(model.data(b, ITEM_ROLE_CHANGE_AGE), QVariant(2));
  EXPECT_FALSE(model.data(c, ITEM_ROLE_CHANGE_AGE).isValid());
  // The zone text "1" is not equal to the number 1, so the text store is left alone.
  model.RemoveAttributeValue(ITEM_ROLE_MEMORY_ZONE, 1);
  EXPECT_EQ(model.data(a, ITEM_ROLE_MEMORY_ZONE), QVariant("1"));
  model.setData(a, 2, ITEM_ROLE_DISPLAY_FORMAT);
  // With -1 the value is looked for across roles: a's format and b's change age are both 2, and
  // both go.
  model.RemoveAttributeValue(-1, 2);
  EXPECT_FALSE(model.data(a, ITEM_ROLE_DISPLAY_FORMAT).isValid());
  EXPECT_FALSE(model.data(b, ITEM_ROLE_CHANGE_AGE).isValid());
}

TEST(TableModelTest, ChangeAgesWrap)
{
  CFlatTestModel model(1);
  model.AddRows({{"a"}, {"b"}});
  const QModelIndex a = model.index(0, 0, QModelIndex());
  const QModelIndex b = model.index(1, 0, QModelIndex());
  model.setData(a, 255, ITEM_ROLE_CHANGE_AGE);
  model.setData(b, 1, ITEM_ROLE_CHANGE_AGE);
  model.setData(a, 7, ITEM_ROLE_DISPLAY_FORMAT);
  // Raises the entries of the store by one in a single call. 255 wraps to 0 in 8 bits, and that 0
  // is still a stored value, not a removed entry.
  model.IncrementAttribute(ITEM_ROLE_CHANGE_AGE);
  EXPECT_EQ(model.data(a, ITEM_ROLE_CHANGE_AGE), QVariant(0));
  EXPECT_EQ(model.data(b, ITEM_ROLE_CHANGE_AGE), QVariant(2));
  // Incrementing has no effect on the display format, which stays at 7.
  model.IncrementAttribute(ITEM_ROLE_DISPLAY_FORMAT);
  EXPECT_EQ(model.data(a, ITEM_ROLE_DISPLAY_FORMAT), QVariant(7));
}

TEST(TableModelTest, FlagsWithoutOwner)
{
  CFlatTestModel model(2);
  model.AddRows({{"a", "1"}});
  EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
  const Qt::ItemFlags f = model.flags(model.index(0, 1, QModelIndex()));
  // The comparison is exact, so any further flag on an item without an owner would fail here.
  EXPECT_EQ(int(f), int(Qt::ItemIsEnabled) | ITEM_FLAGS_READ_ONLY);
  EXPECT_FALSE(model.HasEntryRow());
  EXPECT_FALSE(model.GetCurrentIndex().isValid());
  // Fonts and backgrounds come from the owner. Without one the model answers with invalid
  // variants.
  EXPECT_FALSE(model.data(model.index(0, 0, QModelIndex()), Qt::FontRole).isValid());
  EXPECT_FALSE(model.data(model.index(0, 0, QModelIndex()), Qt::BackgroundRole).isValid());
  // Zero is Qt::AscendingOrder, so a first click on a header sorts upwards.
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::InitialSortOrderRole), QVariant(0));
}

TEST(TableModelTest, ItemDepthAndLastRow)
{
  CTreeTestModel model(1);
  const SmallTree t(model);
  model.AddItem(QModelIndex(), {"second"});
  // Depth counts the ancestors: none for top, and two for b1, namely b and top.
  EXPECT_EQ(model.GetItemDepth(t.top), 0);
  EXPECT_EQ(model.GetItemDepth(t.b1), 2);
  EXPECT_FALSE(model.IsLastTopLevelRow(t.top));
  EXPECT_TRUE(model.IsLastTopLevelRow(model.index(1, 0, QModelIndex())));
  // The row number alone would say yes, since the last top-level row is also row 1. The parent has
  // to be checked as well.
  EXPECT_FALSE(model.IsLastTopLevelRow(t.b));  // row 1, but nested
}

TEST(TableModelTest, ItemIconStyle)
{
  CFlatTestModel model(1);
  model.AddRows({{"a"}});
  const ItemIconStyle style = model.GetItemIconStyle(model.index(0, 0, QModelIndex()));
  EXPECT_EQ(style.Code, 0xFF00u);
  // These fields are C strings, so their contents are compared and not their addresses.
  EXPECT_STREQ(style.FontFamily, "Times New Roman");
  EXPECT_STREQ(style.Name, "Item Icon");
  EXPECT_STREQ(style.FontName, "Item Icon Font");
  EXPECT_EQ(style.Size, GetLineHeight(FONT_ITEM_NAME));
  // The size follows the item name font, with the width of the digit 0 as the icon's width.
  EXPECT_EQ(style.Width, GetTextWidth(FONT_ITEM_NAME, QStringLiteral("0")));
  // No owner, no background: the plain text colour.
  EXPECT_EQ(style.Color, GetTextColor(true).rgb());
  EXPECT_EQ(style.Style, 0u);
}

// ---- Value texts ----

class TableModelTextTest : public testing::Test {
protected:
  void SetUp() override
  {
    m_Dec = GetDecBlockSeparator();
    m_Hex = GetHexBlockSeparator();
    m_Bin = GetBinBlockSeparator();
    // All three kinds use the same character, so the separator cannot tell the bases apart and the
    // group length has to.
    SetDecBlockSeparator(QChar(0x2008));
    SetHexBlockSeparator(QChar(0x2008));
    SetBinBlockSeparator(QChar(0x2008));
  }
  void TearDown() override
  {
    SetDecBlockSeparator(m_Dec);
    SetHexBlockSeparator(m_Hex);
    SetBinBlockSeparator(m_Bin);
  }
  QChar m_Dec, m_Hex, m_Bin;
  CFlatTestModel m_Model{1};
};

TEST_F(TableModelTextTest, ValueTextBase)
{
  // A base of 0 means that the text does not reveal one. A first group of three characters gives
  // 10 and one of four gives 16, but "12" or "1" before the separator gives 0. Prefixes count in
  // lower case only, and "0x" is also found inside brackets.
  const struct {
    const char* text;
    int base;
  } cases[] = {{"0x1F", 16},         {"b'101", 2},          {"123\u2008456", 10}, {"12\u2008345", 0},
               {"1234\u20085678", 16}, {"0X1F", 0},          {"B'101", 0},         {"123", 0},
               {"1\u2008234\u2008567", 0}, {"5 (0x5)", 16}};
  for (const auto& c : cases)
    EXPECT_EQ(m_Model.GetValueTextBase(QString::fromUtf8(c.text)), c.base) << c.text;
}

TEST_F(TableModelTextTest, CleanValueText)
{
  // A quoted character after a number is cut off together with its brackets and the space before
  // it. Without such a part the text comes back untouched, including outer blanks and a lone
  // apostrophe.
  const struct {
    const char* text;
    const char* clean;
  } cases[] = {{"65 'A'", "65"}, {"5 ('x')", "5"}, {"plain text", "plain text"},
               {"0x41 \"A\"", "0x41"}, {"it's", "it's"}, {" 7 ", " 7 "}};
  for (const auto& c : cases)
    EXPECT_EQ(m_Model.CleanValueText(QString::fromUtf8(c.text)), QString::fromUtf8(c.clean)) << c.text;
}

TEST_F(TableModelTextTest, ParseValueText)
{
  const struct {
    const char* text;
    int defaultBase;
    bool ok;
    U64 value;
  } cases[] = {{"0x1F", 10, true, 31},
               {"b'101", 10, true, 5},
               {"123\u2008456", 16, true, 123456},
               {"1234\u20085678", 10, true, 0x12345678},
               {"65 'A'", 10, true, 65},
               {"5 ('x')", 10, true, 5},
               {"ff", 16, true, 255},
               {"ff", 10, false, 0},
               {"0xFFFFFFFF", 10, true, 0xFFFFFFFFull},
               {"0x100000000", 10, false, 0},
               {"-1", 10, false, 0}};
  for (const auto& c : cases) {
    // No case expects 99, so a failed parse is also shown to overwrite the result with 0.
    U64 value = 99;
    EXPECT_EQ(m_Model.ParseValueText(QString::fromUtf8(c.text), &value, c.defaultBase), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// ---- The row tool tip ----

class CToolTipTestModel : public CFlatTestModel {
public:
  CToolTipTestModel() : CFlatTestModel(4) { SetColumnTitles({" Name ", "Value", "Hidden", "Empty"}); }
  QVariant data(const QModelIndex& index, int role) const override
  {
    // The answer is the number of the title column. Column 0 is a real answer, so a missing title
    // has to show as an invalid variant and not as zero.
    if (role == ITEM_ROLE_TOOLTIP_TITLE && index.row() == 0)
      return 0;
    if (role == ITEM_ROLE_TOOLTIP_SKIP && index.column() == 2)
      return 1;
    return CFlatTestModel::data(index, role);
  }
};

TEST(TableModelTest, ToolTipHoldsTheRowsNamesAndValues)
{
  CToolTipTestModel model;
  model.AddRows({{"counter", " 42 ", "secret", "  "}, {"untitled", "1", "x", ""}});
  // Asked at column 3, the tip still covers the whole row. The title is returned, while names and
  // values go to the shared tip object. The title column, the skipped column and the blank cell
  // are left out, and " 42 " is trimmed to "42".
  EXPECT_EQ(model.GetItemToolTip(model.index(0, 3, QModelIndex())), QStringLiteral("counter"));
  CToolTip* tip = CToolTip::Instance();
  EXPECT_EQ(tip->GetNames(), QStringList{"Value"});
  EXPECT_EQ(tip->GetValues(), QStringList{"42"});
  // The standard role gives the same title, so a view needs no special call.
  EXPECT_EQ(model.data(model.index(0, 0, QModelIndex()), Qt::ToolTipRole), QVariant("counter"));
  // Without a title column: no title, and the first column is listed too.
  EXPECT_EQ(model.GetItemToolTip(model.index(1, 0, QModelIndex())), QString());
  EXPECT_EQ(tip->GetNames(), (QStringList{"Name", "Value"}));
  EXPECT_EQ(tip->GetValues(), (QStringList{"untitled", "1"}));
  // The tip object outlives this test, so its lists are emptied for whatever uses it next.
  tip->Clear();
}

}  // namespace
