// The change marks without a view, a window or a target: the age rules as
// sequences of the engine's events and reads against the marks they leave,
// the record of rows read and when it can be trusted, and the table model
// serving the marks as its roles and comparing its items' values.
#include "tests/ui/framework/TestTableModels.h"
#include "ui/framework/model/ChangeMarks.h"

#include <gtest/gtest.h>

#include <QStringListModel>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

constexpr U64 kItem = 0x1234;
constexpr I64 kNone = -1;

// Events, one word each: R<v> a read of the value v completes and is
// compared; C<v> the value v is compared again without a read (a repaint);
// r a read is asked for; H a halt (also a reset's or a write's read
// states); S a step of a shown window, s of a hidden one; U a resume in
// mode 0, T in another mode; I invalidate, V invalidate the values; W the
// watchdog; A<n> n agings.
void Feed(CChangeMarks& marks, const std::string& events)
{
  std::istringstream words(events);
  std::string word;
  while (words >> word) {
    const char event = word[0];
    const std::string argument = word.substr(1);
    switch (event) {
    case 'R':
      marks.OnReadDone(kItem);
      marks.CompareValue(kItem, std::stoll(argument));
      break;
    case 'C':
      marks.CompareValue(kItem, std::stoll(argument));
      break;
    case 'r':
      marks.OnReadRequested(kItem);
      break;
    case 'H':
      marks.ClearReadStates();
      break;
    case 'S':
    case 's':
      marks.OnStep(event == 'S');
      break;
    case 'U':
      marks.OnResume(GO_USER);
      break;
    case 'T':
      marks.OnResume(GO_RUN_TO);
      break;
    case 'I':
      marks.Invalidate();
      break;
    case 'V':
      marks.InvalidateValues();
      break;
    case 'W':
      marks.DropRequestedReads();
      break;
    case 'A':
      for (int i = std::stoi(argument); i > 0; --i)
        marks.AgeAll();
      break;
    default:
      FAIL() << "unknown event " << word;
    }
  }
}

I64 Mark(const CChangeMarks& marks, ChangeMark mark)
{
  const std::optional<U32> value = marks.Get(mark, kItem);
  return value ? I64(*value) : kNone;
}

struct AgeCase {
  const char* name;
  const char* events;
  I64 age;
  I64 prev;
  I64 read;
};

void PrintTo(const AgeCase& c, std::ostream* os)
{
  *os << '"' << c.events << '"';
}

const AgeCase kAgeCases[] = {
    {"FirstReadIsUnchanged", "R5", 4, 5, 1},
    {"SameValueAfterAHalt", "R5 H R5", 4, 5, 1},
    {"ChangedValueAfterAHalt", "R5 H R6", 1, 6, 1},
    {"ChangedByAStep", "R5 S R6", 1, 6, 1},
    {"OneStepLater", "R5 H R6 S R6", 2, 6, 1},
    {"TwoStepsLater", "R5 H R6 S R6 S R6", 3, 6, 1},
    {"ThreeStepsLaterNoColour", "R5 H R6 S R6 S R6 S R6", 4, 6, 1},
    {"UnchangedAgesPast4", "R5 H R6 S R6 S R6 S R6 S R6", 5, 6, 1},
    {"ResumeInMode0TakesTheColour", "R5 H R6 U", 4, 6, 1},
    {"ResumeInAnotherModeKeepsIt", "R5 H R6 T", 1, 6, 1},
    {"HiddenStepForgetsTheAge", "R5 H R6 s", kNone, 6, kNone},
    {"AfterAHiddenStepTheNextReadShowsNoColour", "R5 H R6 s R7", 4, 6, 1},
    {"UnreadValueIsNotCompared", "R5 H C6", 4, 5, kNone},
    {"RequestedReadIsNotCompared", "R5 H r C6", 4, 5, 2},
    {"WatchdogDropsARequestedRead", "R5 H r W", 4, 5, kNone},
    {"WatchdogKeepsACompletedRead", "R5 W", 4, 5, 1},
    {"NegativeValueIsNoValue", "R-1", kNone, kNone, 1},
    {"ZeroIsAValue", "R0", 4, 0, 1},
    {"OnlyTheLow32BitsCount", "R5 H R4294967301", 4, 5, 1},
    {"ComparedAgainTheChangeStays", "R5 H R6 C6", 1, 6, 1},
    {"AgeReaches255", "R5 A251", 255, 5, 1},
    {"AgeWrapsTo0", "R5 A252", 0, 5, 1},
    {"Age0IsMarkedAgainKeepingThePreviousValue", "R5 A252 C6", 4, 5, 1},
    {"InvalidateForgetsEverything", "R5 H R6 I", kNone, kNone, kNone},
    {"AfterInvalidateTheFirstReadShowsNoColour", "R5 H R6 I R7", 4, 7, 1},
    {"InvalidateValuesKeepsTheReadState", "R5 H R6 V", kNone, kNone, 1},
    {"AfterInvalidateValuesTheNextCompareShowsNoColour", "R5 H R6 V C7", 4, 7, 1},
};

class ChangeMarksAgeTest : public testing::TestWithParam<AgeCase> {};

TEST_P(ChangeMarksAgeTest, EventsLeaveTheMarks)
{
  CChangeMarks marks;
  Feed(marks, GetParam().events);
  EXPECT_EQ(Mark(marks, ChangeMark::ChangeAge), GetParam().age);
  EXPECT_EQ(Mark(marks, ChangeMark::PrevValue), GetParam().prev);
  EXPECT_EQ(Mark(marks, ChangeMark::ReadState), GetParam().read);
  EXPECT_EQ(marks.GetChangeAge(kItem), GetParam().age == kNone ? 0 : GetParam().age);
  EXPECT_EQ(marks.IsRead(kItem), GetParam().read == 1);
}

INSTANTIATE_TEST_SUITE_P(Rules, ChangeMarksAgeTest, testing::ValuesIn(kAgeCases),
                         [](const testing::TestParamInfo<AgeCase>& info) { return info.param.name; });

// Events reach every item, and an item's marks are its own.
TEST(ChangeMarksTest, EventsReachEveryItem)
{
  CChangeMarks marks;
  const U64 items[] = {1, 2, 3};
  for (U64 item : items) {
    marks.OnReadDone(item);
    marks.CompareValue(item, 10);
  }
  marks.ClearReadStates();
  for (U64 item : items)
    marks.OnReadDone(item);
  marks.CompareValue(2, 11);
  EXPECT_EQ(marks.GetChangeAge(1), 4);
  EXPECT_EQ(marks.GetChangeAge(2), 1);
  marks.OnStep(true);
  EXPECT_EQ(marks.GetChangeAge(1), 5);
  EXPECT_EQ(marks.GetChangeAge(2), 2);
  EXPECT_FALSE(marks.IsRead(3));
  marks.Forget(2);
  for (ChangeMark mark : {ChangeMark::PrevValue, ChangeMark::ChangeAge, ChangeMark::ReadState})
    EXPECT_FALSE(marks.Get(mark, 2).has_value());
  EXPECT_EQ(marks.Get(ChangeMark::PrevValue, 1), std::optional<U32>(10));
}

// 8-bit marks keep and compare their low byte; previous values all 32 bits.
TEST(ChangeMarksTest, StoresKeepTheirWidth)
{
  CChangeMarks marks;
  marks.Set(ChangeMark::ChangeAge, 1, 0x101);
  marks.Set(ChangeMark::ChangeAge, 2, 2);
  marks.Set(ChangeMark::PrevValue, 1, 0xDEADBEEF);
  EXPECT_EQ(marks.Get(ChangeMark::ChangeAge, 1), std::optional<U32>(1));
  EXPECT_EQ(marks.Get(ChangeMark::PrevValue, 1), std::optional<U32>(0xDEADBEEF));
  marks.RemoveEqual(ChangeMark::ChangeAge, 0x201);
  EXPECT_FALSE(marks.Get(ChangeMark::ChangeAge, 1).has_value());
  EXPECT_EQ(marks.Get(ChangeMark::ChangeAge, 2), std::optional<U32>(2));
  marks.RemoveEqual(ChangeMark::PrevValue, 0xEF);
  EXPECT_TRUE(marks.Get(ChangeMark::PrevValue, 1).has_value());
  marks.Remove(ChangeMark::PrevValue, 1);
  EXPECT_FALSE(marks.Get(ChangeMark::PrevValue, 1).has_value());
}

// ---- The record of rows read ----

class ChangeMarksRowsTest : public testing::Test {
protected:
  void SetUp() override
  {
    QStringList words;
    for (int i = 0; i < 10; ++i)
      words << QStringLiteral("w%1").arg(i);
    m_Model.setStringList(words);
  }
  QModelIndex Row(int row) const { return m_Model.index(row, 0); }
  // The rows of the record, sorted; "untrusted" when it cannot be trusted.
  std::string Rows() const
  {
    QList<QModelIndex> rows;
    if (!m_Marks.GetReadRows(&rows))
      return "untrusted";
    QList<int> numbers;
    for (const QModelIndex& row : rows)
      numbers << row.row();
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    for (int n : numbers)
      text += (text.empty() ? "" : " ") + std::to_string(n);
    return text;
  }

  QStringListModel m_Model;
  CChangeMarks m_Marks;
};

TEST_F(ChangeMarksRowsTest, RowsReadAreRecordedOnce)
{
  EXPECT_EQ(Rows(), "");
  m_Marks.NoteReadRow(Row(3));
  m_Marks.NoteReadRow(Row(1));
  m_Marks.NoteReadRow(Row(3));
  m_Marks.NoteReadRow(QModelIndex());
  EXPECT_EQ(Rows(), "1 3");
  // Asking again for requested reads keeps the record: it only grows.
  m_Marks.DropRequestedReads();
  EXPECT_EQ(Rows(), "1 3");
}

struct ClearCase {
  const char* name;
  void (*clear)(CChangeMarks&);
};

TEST_F(ChangeMarksRowsTest, ClearingTheReadStatesRestartsTheRecord)
{
  const ClearCase cases[] = {
      {"ClearReadStates", [](CChangeMarks& m) { m.ClearReadStates(); }},
      {"Step", [](CChangeMarks& m) { m.OnStep(true); }},
      {"HiddenStep", [](CChangeMarks& m) { m.OnStep(false); }},
      {"Invalidate", [](CChangeMarks& m) { m.Invalidate(); }},
      {"ClearRole", [](CChangeMarks& m) { m.Clear(ChangeMark::ReadState); }},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_Marks.NoteReadRow(Row(2));
    c.clear(m_Marks);
    EXPECT_EQ(Rows(), "");
  }
  // The values' marks alone leave it.
  m_Marks.NoteReadRow(Row(2));
  m_Marks.InvalidateValues();
  m_Marks.OnResume(GO_USER);
  EXPECT_EQ(Rows(), "2");
}

// A row removed, or a rebuild of the model, leaves rows the record cannot
// name: it is not trusted until the read states are cleared.
TEST_F(ChangeMarksRowsTest, RemovedRowsMakeTheRecordUntrusted)
{
  const struct {
    const char* name;
    void (*change)(QStringListModel&);
  } cases[] = {
      {"RowRemoved", [](QStringListModel& m) { m.removeRows(1, 1); }},
      {"Rebuilt", [](QStringListModel& m) { m.setStringList(m.stringList()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_Marks.NoteReadRow(Row(1));
    m_Marks.NoteReadRow(Row(4));
    c.change(m_Model);
    EXPECT_EQ(Rows(), "untrusted");
    m_Marks.ClearReadStates();
    EXPECT_EQ(Rows(), "");
  }
}

TEST(ChangeMarksTest, TheRecordIsBounded)
{
  constexpr int kBound = 65536;
  QStringList words;
  for (int i = 0; i <= kBound; ++i)
    words << QString::number(i);
  QStringListModel model(words);
  CChangeMarks marks;
  for (int row = 0; row < kBound; ++row)
    marks.NoteReadRow(model.index(row, 0));
  QList<QModelIndex> rows;
  ASSERT_TRUE(marks.GetReadRows(&rows));
  EXPECT_EQ(rows.size(), kBound);
  marks.NoteReadRow(model.index(kBound, 0));
  EXPECT_FALSE(marks.GetReadRows(&rows));
  EXPECT_TRUE(rows.isEmpty());
  marks.NoteReadRow(model.index(0, 0));
  EXPECT_FALSE(marks.GetReadRows(&rows)) << "no longer recorded";
  marks.ClearReadStates();
  marks.NoteReadRow(model.index(0, 0));
  ASSERT_TRUE(marks.GetReadRows(&rows));
  EXPECT_EQ(rows.size(), 1);
}

// ---- In the table model ----

// The model serves the marks as roles 35, 36 and 49, keyed by item id.
TEST(ChangeMarksModelTest, TheModelServesTheMarksAsRoles)
{
  CFlatTestModel model(2);
  model.AddRows({{"a", "1"}, {"b", "2"}});
  const QModelIndex b = model.index(1, 1, QModelIndex());
  const U64 id = model.GetItemId(b);
  CChangeMarks& marks = model.GetChangeMarks();
  marks.OnReadDone(id);
  marks.CompareValue(id, 0x42);
  EXPECT_EQ(model.data(b, ITEM_ROLE_READ_STATE), QVariant(1));
  EXPECT_EQ(model.data(b, ITEM_ROLE_CHANGE_AGE), QVariant(4));
  EXPECT_EQ(model.data(b, ITEM_ROLE_PREV_VALUE), QVariant(0x42u));
  model.setData(b, 2, ITEM_ROLE_CHANGE_AGE);
  EXPECT_EQ(marks.GetChangeAge(id), 2);
  model.IncrementAttribute(ITEM_ROLE_CHANGE_AGE);
  EXPECT_EQ(marks.GetChangeAge(id), 3);
  model.RemoveAttributeValue(ITEM_ROLE_READ_STATE, 1);
  EXPECT_FALSE(marks.IsRead(id));
  model.RemoveItemAttributes(b);
  EXPECT_FALSE(marks.Get(ChangeMark::PrevValue, id).has_value());
  EXPECT_FALSE(model.data(model.index(0, 0, QModelIndex()), ITEM_ROLE_CHANGE_AGE).isValid());
}

// MarkValueChange compares an item's role 33 once it is read; an item
// without a value compares as 0, as the stores keep it.
TEST(ChangeMarksModelTest, TheModelComparesReadItemsValues)
{
  CFlatTestModel model(1);
  const struct {
    const char* name;
    QVariant value;
    bool read;
    I64 age;
  } rows[] = {
      {"read", QVariant(qint64(7)), true, 4},
      {"unread", QVariant(qint64(7)), false, kNone},
      {"noValue", QVariant(), true, 4},
      {"negative", QVariant(qint64(-1)), true, kNone},
  };
  for (const auto& r : rows) {
    TestRow row;
    row.cells = QStringList{r.name};
    row.value = r.value;
    model.AddRow(row);
  }
  for (int i = 0; i < model.rowCount(QModelIndex()); ++i) {
    const QModelIndex index = model.index(i, 0, QModelIndex());
    if (rows[i].read)
      model.SetItemAttribute(index, ITEM_ROLE_READ_STATE, 1, false, true);
    model.MarkValueChange(index);
  }
  for (int i = 0; i < model.rowCount(QModelIndex()); ++i) {
    SCOPED_TRACE(rows[i].name);
    const QModelIndex index = model.index(i, 0, QModelIndex());
    const QVariant age = model.data(index, ITEM_ROLE_CHANGE_AGE);
    EXPECT_EQ(age.isValid() ? age.toLongLong() : kNone, rows[i].age);
    if (rows[i].age != kNone) {
      EXPECT_EQ(model.data(index, ITEM_ROLE_PREV_VALUE).toLongLong(), rows[i].value.toLongLong());
    }
  }
  model.MarkValueChange(QModelIndex());
}

}  // namespace
