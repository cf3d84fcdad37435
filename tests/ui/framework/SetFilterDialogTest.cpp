// The Set Filter dialog on its own: which page a filter opens, the bounds it
// shows (open sides empty, hexadecimal columns in hexadecimal), and the
// filter it gives back: the bounds it read and the same filter as text.
#include "ui/framework/SetFilterDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <cfloat>

namespace {

// The numeric kinds share the 4 and add a bit of their own. Together with the display format it
// decides what a bound may look like: "ff" is valid for kHexColumn with format 16 but not for
// kDecColumn with format 10.
const int kDecColumn = 4 | 16;
const int kHexColumn = 4 | 8;
const int kFloatColumn = 4 | 64;
const int kTextColumn = 1;

ColumnFilter RangeFilter(int flags, int format, double min, double max, bool active = true)
{
  ColumnFilter f;
  f.Active = active;
  f.Type = 1;
  f.ColumnFlags = U32(flags);
  f.DisplayFormat = format;
  f.Min = min;
  f.Max = max;
  // No case expects this text, so a dialog that showed or returned it instead of working from the
  // bounds would fail.
  f.Text = QStringLiteral("x");
  return f;
}

// Type 0 opens the text page whatever the column flags say, so a numeric column can be given a
// text filter too. Min and Max keep their defaults.
ColumnFilter TextFilter(int flags, const char* text)
{
  ColumnFilter f;
  f.Active = true;
  f.Type = 0;
  f.ColumnFlags = U32(flags);
  f.DisplayFormat = 10;
  f.Text = QString::fromLatin1(text);
  return f;
}

// Looks the field up by its object name in the form and gives null for an unknown name, so the
// names used here must match the form's.
QLineEdit* Edit(CFilterHeaderDialog& dialog, const char* name)
{
  return dialog.findChild<QLineEdit*>(QLatin1String(name));
}

int Page(CFilterHeaderDialog& dialog)
{
  // The index is compared with the dialog's PAGE_ values, so the order of the stacked pages must
  // agree with them.
  return dialog.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex();
}

struct ShowCase {
  const char* what;
  int flags;
  int format;
  double min;
  double max;
  bool active;
  const char* minText;
  const char* maxText;
};

// GoogleTest finds this overload through the type's namespace and names a failing case by its
// description instead of dumping the bytes of the struct.
void PrintTo(const ShowCase& c, std::ostream* os)
{
  *os << c.what;
}

// A side counts as open at plus or minus DBL_MAX and also at the ends of the signed 64-bit range.
// 9223372036854775807.0 has no exact double and rounds to 2^63. Hexadecimal bounds appear without
// a prefix, 255 as "ff", and floating-point ones with six significant digits, 3.14159265 as
// "3.14159".
const ShowCase kShowCases[] = {
    {"decimal bounds", kDecColumn, 10, 10, 20, true, "10", "20"},
    {"negative decimal", kDecColumn, 10, -7, -2, true, "-7", "-2"},
    {"hexadecimal bounds", kHexColumn, 16, 255, 4096, true, "ff", "1000"},
    {"floating-point bounds", kFloatColumn, 10, 1.5, 2.25, true, "1.5", "2.25"},
    {"six significant digits", kFloatColumn, 10, 3.14159265, 1e-7, true, "3.14159", "1e-07"},
    {"open below as the largest double", kDecColumn, 10, -DBL_MAX, 20, true, "", "20"},
    {"open above as the largest double", kDecColumn, 10, 5, DBL_MAX, true, "5", ""},
    {"open ends of a typed integer range", kDecColumn, 10, -9223372036854775808.0, 9223372036854775807.0, true, "",
     ""},
    {"inactive shows nothing", kDecColumn, 10, 10, 20, false, "", ""},
};

class SetFilterDialogShow : public testing::TestWithParam<ShowCase> {};

TEST_P(SetFilterDialogShow, RangePageShowsTheBounds)
{
  const ShowCase& c = GetParam();
  CFilterHeaderDialog dialog;
  dialog.SetFilter(RangeFilter(c.flags, c.format, c.min, c.max, c.active));
  EXPECT_EQ(Page(dialog), int(CFilterHeaderDialog::PAGE_MIN_MAX));
  EXPECT_EQ(Edit(dialog, "lineEditMin")->text(), QString(c.minText));
  EXPECT_EQ(Edit(dialog, "lineEditMax")->text(), QString(c.maxText));
}

INSTANTIATE_TEST_SUITE_P(Cases, SetFilterDialogShow, testing::ValuesIn(kShowCases));

struct BoundsCase {
  const char* what;
  int flags;
  int format;
  const char* minText;
  const char* maxText;
  bool active;
  const char* text;
  double min;
  double max;
};

void PrintTo(const BoundsCase& c, std::ostream* os)
{
  *os << c.what;
}

// An empty side becomes -DBL_MAX or DBL_MAX, while two empty sides give an inactive filter with
// both bounds 0. The text keeps what was typed and the numbers hold what was read: "010" stays in
// ">=010" but gives 8, and "0x10" gives 16. "8000000000000000" must be read as unsigned, since a
// signed 64-bit reading would turn 2^63 negative.
const BoundsCase kBoundsCases[] = {
    {"empty bounds remove the filter", kDecColumn, 10, "", "", false, "", 0, 0},
    {"only Max", kDecColumn, 10, "", "20", true, "<=20", -DBL_MAX, 20},
    {"only Min", kDecColumn, 10, "10", "", true, ">=10", 10, DBL_MAX},
    {"both", kDecColumn, 10, "10", "20", true, "10-20", 10, 20},
    {"010 reads 8", kDecColumn, 10, "010", "", true, ">=010", 8, DBL_MAX},
    {"0x prefix in a decimal column", kDecColumn, 10, "0x10", "0x20", true, "0x10-0x20", 16, 32},
    {"hexadecimal", kHexColumn, 16, "ff", "1ff", true, "ff-1ff", 255, 511},
    {"hexadecimal from 2^63 stays positive", kHexColumn, 16, "8000000000000000", "", true,
     ">=8000000000000000", 9223372036854775808.0, DBL_MAX},
    {"floating point", kFloatColumn, 10, "1.5", "2.5", true, "1.5-2.5", 1.5, 2.5},
};

class SetFilterDialogRead : public testing::TestWithParam<BoundsCase> {};

TEST_P(SetFilterDialogRead, GivesTheBoundsReadAndTheirText)
{
  const BoundsCase& c = GetParam();
  CFilterHeaderDialog dialog;
  // An inactive filter leaves both fields empty and passes on only the column's flags and format,
  // which the result must carry back unchanged.
  dialog.SetFilter(RangeFilter(c.flags, c.format, 0, 0, false));
  Edit(dialog, "lineEditMin")->setText(c.minText);
  Edit(dialog, "lineEditMax")->setText(c.maxText);
  ASSERT_TRUE(dialog.IsInputValid());
  const ColumnFilter f = dialog.GetFilter();
  EXPECT_EQ(f.Active, c.active);
  EXPECT_EQ(f.Text, QString(c.text));
  // The type stays a range even when both bounds are empty and the filter is inactive.
  EXPECT_EQ(f.Type, 1);
  EXPECT_EQ(f.ColumnFlags, U32(c.flags));
  EXPECT_EQ(f.DisplayFormat, c.format);
  // Exact comparison works because each expected bound, such as 8, 2.5 or 2^63, is exactly
  // representable as a double.
  EXPECT_EQ(f.Min, c.min);
  EXPECT_EQ(f.Max, c.max);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetFilterDialogRead, testing::ValuesIn(kBoundsCases));

struct ValidCase {
  int flags;
  int format;
  const char* text;
  bool valid;
};

// An empty field is valid because it means an open side. The column kind decides the rest: "1.5"
// is refused in a decimal column but accepted in a floating-point one, and a hexadecimal column
// takes no minus sign.
const ValidCase kValidCases[] = {
    {kDecColumn, 10, "", true},     {kDecColumn, 10, "12", true},   {kDecColumn, 10, "abc", false},
    {kDecColumn, 10, "1.5", false}, {kDecColumn, 10, "ff", false},  {kHexColumn, 16, "ff", true},
    {kHexColumn, 16, "fg", false},  {kHexColumn, 16, "-1", false},  {kFloatColumn, 10, "1.5", true},
    {kFloatColumn, 10, "1e3", true}, {kFloatColumn, 10, "x", false},
};

class SetFilterDialogValid : public testing::TestWithParam<ValidCase> {};

TEST_P(SetFilterDialogValid, OkFollowsWhetherBothBoundsRead)
{
  const ValidCase& c = GetParam();
  CFilterHeaderDialog dialog;
  dialog.SetFilter(RangeFilter(c.flags, c.format, 0, 0, false));
  QPushButton* ok = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
  for (const char* edit : {"lineEditMin", "lineEditMax"}) {
    // Clearing both fields first leaves the text in one field only. The other is empty and so
    // valid, which means the result depends on the field under test, and a bad text on either side
    // must disable OK.
    Edit(dialog, "lineEditMin")->clear();
    Edit(dialog, "lineEditMax")->clear();
    Edit(dialog, edit)->setText(c.text);
    EXPECT_EQ(dialog.IsInputValid(), c.valid) << edit << " " << c.text;
    // No events are processed in between, so the button has to be updated while setText runs.
    EXPECT_EQ(ok->isEnabled(), c.valid) << edit << " " << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetFilterDialogValid, testing::ValuesIn(kValidCases));

TEST(SetFilterDialog, TextFilterOpensTheTextPage)
{
  CFilterHeaderDialog dialog;
  dialog.SetFilter(TextFilter(kTextColumn, "abc*"));
  EXPECT_EQ(Page(dialog), int(CFilterHeaderDialog::PAGE_FILTER_TEXT));
  EXPECT_EQ(Edit(dialog, "lineEditFilterText")->text(), QStringLiteral("abc*"));
  EXPECT_TRUE(dialog.IsInputValid());
  Edit(dialog, "lineEditFilterText")->setText(QStringLiteral("main"));
  const ColumnFilter read = dialog.GetFilter();
  EXPECT_TRUE(read.Active);
  EXPECT_EQ(read.Type, 0);
  EXPECT_EQ(read.Text, QStringLiteral("main"));
}

TEST(SetFilterDialog, TextPageReadsAsTheBarReadsATypedText)
{
  // A numeric column with a text filter shows the text page; a range typed
  // there is a range, and an empty text or "*" is no filter.
  CFilterHeaderDialog dialog;
  // The filter's type picks the page here, not the numeric column.
  dialog.SetFilter(TextFilter(kDecColumn, "-5"));
  ASSERT_EQ(Page(dialog), int(CFilterHeaderDialog::PAGE_FILTER_TEXT));
  // The type changes with the text: the filter went in as type 0 and comes back as type 1 with the
  // bounds 10 and 20.
  Edit(dialog, "lineEditFilterText")->setText(QStringLiteral("10-20"));
  ColumnFilter read = dialog.GetFilter();
  EXPECT_TRUE(read.Active);
  EXPECT_EQ(read.Type, 1);
  EXPECT_EQ(read.Min, 10);
  EXPECT_EQ(read.Max, 20);
  for (const char* none : {"", "*"}) {
    Edit(dialog, "lineEditFilterText")->setText(none);
    EXPECT_FALSE(dialog.GetFilter().Active) << none;
  }
}

TEST(SetFilterDialog, FormAsBuilt)
{
  CFilterHeaderDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Filter"));
  EXPECT_EQ(Page(dialog), int(CFilterHeaderDialog::PAGE_MIN_MAX));
  // SetFilter has not been called, so this reads the dialog's initial state: the range page with
  // empty fields, which gives no filter.
  const ColumnFilter f = dialog.GetFilter();
  EXPECT_FALSE(f.Active);
  EXPECT_TRUE(f.Text.isEmpty());
  for (const char* name : {"labelMin", "labelMax", "labelFilterText", "pageMinMax", "pageFilterText"})
    EXPECT_NE(dialog.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

}  // namespace
