// The plain pieces behind a large table's sort, filter and column fit: the
// sort keys against the case-insensitive compare they stand for, the
// narrowing of text filters, and the rows a column fit measures.
#include "ui/framework/model/ColumnFitSample.h"
#include "ui/framework/model/SortKeys.h"
#include "ui/framework/model/TextFilterNarrowing.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Every pair of texts orders as QString's case-insensitive compare does,
// whether both are folded ASCII, one is or neither is.
TEST(SortKeysTest, TextsOrderAsCaseInsensitiveCompare)
{
  // The characters between Z and a decide which way the case is folded. In "[a]" the bracket is
  // 0x5B: against a lower-case a (0x61) it comes first, against an upper-case A (0x41) it would
  // come last. The underscore in "_x" tests the same thing. The accented pair differs only in case
  // and lies outside ASCII, and the empty text has to order before the others.
  const QStringList texts = {QStringLiteral("symbol_12"), QStringLiteral("Symbol_12"), QStringLiteral("symbol_1"),
                             QStringLiteral("SYMBOL_2"), QStringLiteral(""), QStringLiteral("_x"),
                             QStringLiteral("Zeta"), QString::fromUtf8("\xc3\xa9t\xc3\xa9"),
                             QString::fromUtf8("\xc3\x89T\xc3\x89"), QStringLiteral("[a]"), QStringLiteral("a~")};
  CSortKeys keys;
  keys.Begin(0, texts.size());
  for (int row = 0; row < texts.size(); ++row)
    keys.StoreText(row, false, texts[row]);
  // Eleven texts give 121 ordered pairs, so each pair is tried in both directions and each row
  // also against itself.
  for (int a = 0; a < texts.size(); ++a) {
    for (int b = 0; b < texts.size(); ++b) {
      const bool less = QString::compare(texts[a], texts[b], Qt::CaseInsensitive) < 0;
      // Texts equal but for case, such as rows 0 and 1, must give NotLess both ways. Text keys
      // settle equality themselves, unlike equal numbers, which come back Undecided.
      EXPECT_EQ(keys.Compare(a, b, true), less ? SortKeyOrder::Less : SortKeyOrder::NotLess)
          << texts[a].toStdString() << " < " << texts[b].toStdString();
    }
  }
}

// One comparison of row 0 (left) with row 1 (right), together with the answer expected from the
// keys alone.
struct NumberCase {
  const char* name;
  char leftKind;  // i integer, d double, n no value
  // Held as a double whatever the kind. Store casts it to I64 for an integer key and ignores it
  // for a row with no value.
  double left;
  char rightKind;
  double right;
  // A row flagged last ends up behind the others in either sort order, whatever its value.
  bool leftLast;
  bool rightLast;
  bool ascending;
  SortKeyOrder expected;
};

// Writes one row's key through the store call that matches the kind. A letter other than i or d
// falls through to StoreNone, so a mistyped kind shows up as an Undecided result and not as an
// error.
void Store(CSortKeys& keys, int row, char kind, double value, bool last)
{
  if (kind == 'i')
    keys.StoreInt(row, last, static_cast<I64>(value));
  else if (kind == 'd')
    keys.StoreDouble(row, last, value);
  else
    keys.StoreNone(row, last);
}

class SortKeyNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(SortKeyNumberTest, Compares)
{
  const NumberCase& c = GetParam();
  CSortKeys keys;
  // Two rows are announced before either is stored. Both keys must be in place before Compare,
  // since a row without a key makes it Undecided.
  keys.Begin(1, 2);
  Store(keys, 0, c.leftKind, c.left, c.leftLast);
  Store(keys, 1, c.rightKind, c.right, c.rightLast);
  EXPECT_EQ(keys.Compare(0, 1, c.ascending), c.expected);
}

// Undecided means the keys cannot settle the order and the full comparison has to. That covers
// equal numbers, a missing value and mixed kinds, even 1 against 2.0. The two LastGoesLast cases
// have opposite answers because a descending sort reverses the less-than result: to put the left
// row at the end, Compare must say NotLess when ascending and Less when descending.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortKeyNumberTest,
    testing::Values(NumberCase{"IntLess", 'i', 1, 'i', 2, false, false, true, SortKeyOrder::Less},
                    NumberCase{"IntGreater", 'i', 3, 'i', 2, false, false, true, SortKeyOrder::NotLess},
                    NumberCase{"IntEqualLeftToFullCompare", 'i', 2, 'i', 2, false, false, true, SortKeyOrder::Undecided},
                    NumberCase{"DoubleLess", 'd', 0.5, 'd', 0.75, false, false, true, SortKeyOrder::Less},
                    NumberCase{"DoubleEqual", 'd', 0.5, 'd', 0.5, false, false, true, SortKeyOrder::Undecided},
                    NumberCase{"MixedKinds", 'i', 1, 'd', 2, false, false, true, SortKeyOrder::Undecided},
                    NumberCase{"NoValue", 'n', 0, 'i', 2, false, false, true, SortKeyOrder::Undecided},
                    NumberCase{"LastGoesLastAscending", 'i', 1, 'i', 2, true, false, true, SortKeyOrder::NotLess},
                    NumberCase{"LastGoesLastDescending", 'i', 1, 'i', 2, true, false, false, SortKeyOrder::Less}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(SortKeysTest, RowsWithoutKeyAreUndecidedAndEndDropsAll)
{
  CSortKeys keys;
  keys.Begin(0, 3);
  keys.StoreText(0, false, QStringLiteral("a"));
  // Row 1 is within the three announced rows but was never stored. Row 7 on the next line is
  // outside them, and it too must answer Undecided.
  EXPECT_EQ(keys.Compare(0, 1, true), SortKeyOrder::Undecided);
  EXPECT_EQ(keys.Compare(0, 7, true), SortKeyOrder::Undecided);
  keys.End();
  EXPECT_FALSE(keys.IsActive());
  // Row 0 did have a key before End, so this shows the keys are dropped and not merely marked
  // inactive.
  EXPECT_FALSE(keys.IsStored(0));
}

// A filter narrows when the rows it accepts are sure to be among those the earlier filter
// accepted, so only those need testing again.
struct NarrowCase {
  const char* before;
  const char* after;
  bool narrows;
};

class TextFilterNarrowingTest : public testing::TestWithParam<NarrowCase> {};

TEST_P(TextFilterNarrowingTest, Narrows)
{
  const NarrowCase& c = GetParam();
  EXPECT_EQ(TextFilterNarrows(QString::fromLatin1(c.before), QString::fromLatin1(c.after)), c.narrows)
      << c.before << " -> " << c.after;
}

// Which end may grow depends on the wildcard. "sym*" may gain letters behind it but not in front,
// "*_1" the other way round, and plain text or "*ol*" on both sides. Going from plain text to a
// wildcard or back counts as not narrowing, even for "sym" to "sym*".
INSTANTIATE_TEST_SUITE_P(Cases, TextFilterNarrowingTest,
                         testing::Values(NarrowCase{"symbol_1", "symbol_12", true},
                                         NarrowCase{"ymbol", "SYMBOL_1", true},
                                         NarrowCase{"symbol_12", "symbol_1", false},
                                         NarrowCase{"sym*", "symb*", true},
                                         NarrowCase{"sym*", "xsym*", false},
                                         NarrowCase{"*_1", "*_11", false},
                                         NarrowCase{"*_1", "*1_1", true},
                                         NarrowCase{"*ol*", "*bol_*", true},
                                         NarrowCase{"sym*", "symb", false},
                                         NarrowCase{"sym", "sym*", false}));

struct SampleCase {
  int rows;
  int first;
  int shown;
  // A prefix of the sequence, starting with row 0. It need not reach the table's last row.
  std::vector<int> measured;  // the first measured rows
};

class ColumnFitSampleTest : public testing::TestWithParam<SampleCase> {};

TEST_P(ColumnFitSampleTest, MeasuresRows)
{
  const SampleCase& c = GetParam();
  const CColumnFitSample sample(c.rows, c.first, c.shown);
  // Row 0 is the fixed start, and each Next call continues from the row found before. With ten
  // times the limit the stride is 10, and a viewport of 3 rows from row 15 gives 0, 10, then 15,
  // 16, 17, then back to the stride at 20 and 30.
  std::vector<int> rows = {0};
  while (rows.size() < c.measured.size())
    rows.push_back(sample.Next(rows.back()));
  EXPECT_EQ(rows, c.measured);
}

// Up to the limit every row; beyond it every stride-th row and each row the
// viewport shows.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnFitSampleTest,
                         testing::Values(SampleCase{10, 0, 5, {0, 1, 2, 3, 4, 5, 6}},
                                         SampleCase{CColumnFitSample::kMeasuredRows, 100, 5, {0, 1, 2, 3}},
                                         SampleCase{CColumnFitSample::kMeasuredRows * 10, 0, 3, {0, 1, 2, 10, 20}},
                                         SampleCase{CColumnFitSample::kMeasuredRows * 10, 15, 3,
                                                    {0, 10, 15, 16, 17, 20, 30}}));

}  // namespace
