/*
 * Checks the helpers that relate positions to text: word, expression and include-name bounds, tab
 * columns, line ends, line starts and the ordered range of a selection. The bounds functions
 * report through a start and a length, with length 0 meaning nothing was found. Bounds and
 * selections are driven by tables; the others compare direct results.
 */
#include "core/EnumTable.h"
#include "core/TextPositions.h"

#include <gtest/gtest.h>

namespace {

// Selects which bounds function a table row calls, so that one test body serves all three.
enum class Scan { Word, Expression, Include };

struct BoundsCase {
  Scan scan;
  const char* line;
  int pos;
  const char* found;  // the text covered by start and length
};

class TextBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(TextBounds, CoverTheExpectedText)
{
  const BoundsCase& c = GetParam();
  // No function may return -7, so a length that was never written fails the check below.
  int start = -7;
  int length = -7;
  const QString line = c.line;
  switch (c.scan) {
    case Scan::Word: GetWordBounds(line, c.pos, &start, &length); break;
    case Scan::Expression: GetExpressionBounds(line, c.pos, &start, &length); break;
    case Scan::Include: GetIncludeFileBounds(line, c.pos, &start, &length); break;
  }
  ASSERT_GE(length, 0);
  EXPECT_EQ(line.mid(start, length), c.found) << c.line << " at " << c.pos;
}

// An expression grows left over the whole access chain but right only to the end of the part at
// the position. In "y = a->b.c[2];" index 9 is "c" and gives "a->b.c", while index 12 is the "]"
// and adds "[2]". An include name in quotes is found from index 0; one in angle brackets is not.
INSTANTIATE_TEST_SUITE_P(
  Lines, TextBounds,
  testing::Values(BoundsCase{Scan::Word, "x = #define_y;", 7, "#define_y"},
                  BoundsCase{Scan::Word, "ab cd", 2, "ab"},  // at the blank: the word before it
                  BoundsCase{Scan::Word, "ab  cd", 3, ""},
                  BoundsCase{Scan::Word, "#include <x.h>", 0, "#include"},
                  BoundsCase{Scan::Word, "abc", 3, "abc"},
                  BoundsCase{Scan::Expression, "y = a->b.c[2];", 9, "a->b.c"},
                  BoundsCase{Scan::Expression, "y = a->b.c[2];", 12, "a->b.c[2]"},
                  BoundsCase{Scan::Expression, "ns::x + 1", 4, "ns::x"},
                  BoundsCase{Scan::Expression, "arr[2].y", 7, "arr[2].y"},
                  BoundsCase{Scan::Include, "#include \"dir/file.h\"", 0, "dir/file.h"},
                  BoundsCase{Scan::Include, "#include \"io2.h\"", 0, "io2.h"},
                  BoundsCase{Scan::Include, "#include \"stm32f4xx.h\"", 0, "stm32f4xx.h"},
                  BoundsCase{Scan::Include, "#include <stdio.h>", 0, ""},
                  BoundsCase{Scan::Include, "see my_file.h here", 5, "my_file.h"}));

TEST(TextBounds, ExactStartAndLength)
{
  int s = 0, n = 0;
  GetWordBounds("x = #define_y;", 7, &s, &n);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(n, 9);
  GetIncludeFileBounds("#include \"dir/file.h\"", 0, &s, &n);
  EXPECT_EQ(s, 10);
  EXPECT_EQ(n, 10);
  GetIncludeFileBounds("#include \"io2.h\"", 0, &s, &n);
  EXPECT_EQ(n, 5);

  // Values from outside the result make it visible that a failed search sets only the length, so
  // callers must test the length before using start.
  s = 42;
  n = 5;
  GetIncludeFileBounds("", 0, &s, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s, 42) << "start left unchanged";
  n = 5;
  GetIncludeFileBounds("abc", -1, &s, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s, 42);

  GetWordBounds("abc", -3, &s, &n);  // outside the line: nothing, no crash
  EXPECT_EQ(n, 0);
  GetWordBounds("abc", 10, &s, &n);
  EXPECT_EQ(n, 0);
}

TEST(Tabs, ExpandAndMapColumns)
{
  EXPECT_EQ(ExpandTabs("\tx", 4), "    x");
  EXPECT_EQ(ExpandTabs("\tx", 0), "x");
  // A tab becomes a fixed number of blanks whatever its column: with width 2, "a\tb" has two
  // blanks, not one up to the next tab stop.
  EXPECT_EQ(ExpandTabs("a\tb\t", 2), "a  b  ");
  // The expanded text is cut at 1023 characters.
  EXPECT_EQ(ExpandTabs("\t", 5000).length(), 1023);

  const QString tabX = "\tx";
  const QString abc = "abc";
  const QString empty;
  // The index equals the number of characters that begin left of the column. With width 4 the tab
  // begins at 0 and "x" at 4, so columns 2 and 4 give 1 and column 5 gives 2. Columns past the end
  // give the line length.
  EXPECT_EQ(VisualColumnToIndex(&tabX, 2, 4), 1);
  EXPECT_EQ(VisualColumnToIndex(&tabX, 4, 4), 1);
  EXPECT_EQ(VisualColumnToIndex(&tabX, 5, 4), 2);
  EXPECT_EQ(VisualColumnToIndex(&tabX, 6, 4), 2);
  EXPECT_EQ(VisualColumnToIndex(&abc, 2, 4), 2);
  EXPECT_EQ(VisualColumnToIndex(&abc, 0, 4), 0);
  EXPECT_EQ(VisualColumnToIndex(&abc, 99, 4), 3);
  EXPECT_EQ(VisualColumnToIndex(&empty, 3, 4), 0);
}

TEST(LineEnds, Detect)
{
  EXPECT_EQ(DetectLineEndingFormat("a\r\nb\r\nc\r\n"), EOL_FORMAT_WIN);
  EXPECT_EQ(DetectLineEndingFormat("a\nb\n"), EOL_FORMAT_UNIX);
  // Differing line ends in one text give EOL_FORMAT_NONE, while a text without any counts as
  // EOL_FORMAT_UNIX.
  EXPECT_EQ(DetectLineEndingFormat("a\nb\r\nc"), EOL_FORMAT_NONE);
  EXPECT_EQ(DetectLineEndingFormat("a\rb\rc"), EOL_FORMAT_MAC);
  EXPECT_EQ(DetectLineEndingFormat(""), EOL_FORMAT_UNIX);
  EXPECT_EQ(DetectLineEndingFormat("int a;"), EOL_FORMAT_UNIX);
  EXPECT_EQ(DetectLineEndingFormat("\nabc"), EOL_FORMAT_UNIX) << "a line feed at index 0 is not seen";

  // Only the first ten line feeds are examined.
  const QString tenLf = QString("x\n").repeated(10);
  EXPECT_EQ(DetectLineEndingFormat(tenLf + "y\r\n"), EOL_FORMAT_UNIX);
  // Here the "\r\n" is the tenth line feed, the last one examined, so the mixture is noticed.
  EXPECT_EQ(DetectLineEndingFormat(QString("x\n").repeated(9) + "y\r\n"), EOL_FORMAT_NONE);
}

TEST(LineEnds, Convert)
{
  // Holds all three kinds of line end, so each target format has something to convert and
  // something to keep.
  const QString mixed = "a\r\nb\rc\nd";
  EXPECT_EQ(ConvertLineEndings(mixed, EOL_FORMAT_UNIX), "a\nb\nc\nd");
  EXPECT_EQ(ConvertLineEndings(mixed, EOL_FORMAT_WIN), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ConvertLineEndings(mixed, EOL_FORMAT_MAC), "a\rb\rc\rd");
  EXPECT_EQ(ConvertLineEndings(mixed, EOL_FORMAT_NONE), mixed);
  // An unknown format number leaves the text as it is, just like EOL_FORMAT_NONE.
  EXPECT_EQ(ConvertLineEndings(mixed, 17), mixed);
  // "\r\n" counts as one line end, but "\n\r" counts as two.
  EXPECT_EQ(ConvertLineEndings("\n\r", EOL_FORMAT_WIN), "\r\n\r\n");
  // Only line ends become line ends: no character of the text stands in for them.
  const QString withCjk = QString("a") + QChar(0x5060) + "b\n";
  EXPECT_EQ(ConvertLineEndings(withCjk, EOL_FORMAT_WIN), QString("a") + QChar(0x5060) + "b\r\n");
}

TEST(LineEnds, LineFeedPositions)
{
  EXPECT_EQ(GetLineFeedPositions("a\nbc\n"), (QList<int>{-1, 1, 4}));
  EXPECT_TRUE(GetLineFeedPositions("").isEmpty());
  EXPECT_EQ(GetLineFeedPositions("abc"), QList<int>{-1});
  EXPECT_EQ(GetLineFeedPositions("\n\n\n"), (QList<int>{-1, 0, 1}));
}

}  // namespace

namespace tarsus::test::selection {

// Points are column, then line; the range lists start column, start line, end column and end line.
struct RangeCase {
  const char* what;
  bool block;
  QPoint anchor;
  QPoint end;
  TEXT_RANGE range;
};

const RangeCase kRangeCases[] = {
  {"anchor after the end on one line", false, {9, 4}, {3, 4}, {3, 4, 9, 4}},
  {"anchor before the end", false, {7, 2}, {1, 5}, {7, 2, 1, 5}},
  {"anchor below the end", false, {1, 5}, {7, 2}, {7, 2, 1, 5}},
  {"block corners ordered, end line past the last", true, {5, 3}, {2, 7}, {2, 3, 5, 8}},
  {"block from the lower right", true, {8, 6}, {1, 2}, {1, 2, 8, 7}},
  {"negative anchor line is (0, 0) in stream mode", false, {-1, -1}, {4, 2}, {0, 0, 4, 2}},
  {"negative end column is (0, 0) in stream mode", false, {3, 1}, {-2, 6}, {0, 0, 3, 1}},
  {"block mode does not clamp", true, {-1, -1}, {4, 2}, {-1, -1, 4, 3}},
};

}  // namespace tarsus::test::selection

TEST(SelectionRange, OrderedInBothModes)
{
  using tarsus::test::selection::kRangeCases;
  for (const auto& c : kRangeCases) {
    TEXT_SELECTION selection;
    selection.blockMode = c.block;
    selection.anchor = c.anchor;
    selection.end = c.end;
    const TEXT_RANGE r = GetSelectionRange(selection);
    EXPECT_TRUE(r == c.range) << c.what << ": got (" << r.startCol << ", " << r.startLine << ") - (" << r.endCol
                              << ", " << r.endLine << ")";
  }
}
