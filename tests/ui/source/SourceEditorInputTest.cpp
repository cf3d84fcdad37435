// The source editor's keys and mouse, offscreen, driven through its canvas
// as a user would: cursor moves by key and word, Shift and mouse
// selections in stream and block mode, words under a pixel and the cursor,
// the selection rectangle and the wheel.
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "tests/support/TestPrefs.h"
#include "ui/source/SourceEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One key press with its modifiers, so that a table row can list a whole sequence for Keys to play
// in order.
struct SrcInputKey {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};

// An editor with the source window's scroll bars, shown and focused.
class SrcInputView : public testing::Test {
protected:
  // The expected columns and texts in the tests rest on a tab of four columns, and the pixel sums
  // on the font installed here. Everything that depends on the font comes after it.
  void SetUp() override
  {
    prefs_.Set(PREF_SHOW_EXPANSION_BAR, 1);
    prefs_.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs_.Set(PREF_TAB_SPACING, 4);
    prefs_.Set(PREF_RESTRICT_SRC_EDIT, 0);
    // The same font goes to the global table and to the editor itself, so both measure characters
    // alike.
    QFont font = GetFont(FONT_SRC_CODE);
    font.setStyleStrategy(QFont::NoAntialias);
    SetGlobalFont(FONT_SRC_CODE, font, false);
    editor_.setFont(font);
    editor_.OnFontChanged(font);
    editor_.SetTabWidth(4);
    editor_.SetScrollBars(&vBar_, &hBar_);
    // Ten rows are more than the five lines of kSrcInputText, so that text fits without scrolling,
    // while the texts of 100 lines do not. The row height is read only after the font change,
    // since it follows the font.
    editor_.resize(480, 10 * editor_.GetRowHeight());
    // Qt would otherwise lay out the canvas later, from the event loop; the tests need its final
    // size at once.
    editor_.layout()->activate();
    host_.show();
    // Key clicks go to the canvas as to a focused widget, which takes a shown and active window
    // first.
    QApplication::setActiveWindow(&host_);
    editor_.GetCanvas()->setFocus();
  }

  // The font table is shared by the whole process, so the change from SetUp would otherwise reach
  // later tests.
  void TearDown() override { ResetFont(FONT_SRC_CODE); }

  void Keys(const std::vector<SrcInputKey>& keys)
  {
    for (const SrcInputKey& k : keys)
      QTest::keyClick(editor_.GetCanvas(), k.key, k.mods);
  }

  // The canvas pixel in the middle of a column boundary's row.
  QPoint Pixel(int column, int docLine) const
  {
    // The horizontal bar counts pixels and the vertical one document lines, hence the different
    // terms. The x lies two pixels left of the boundary, so rounding to the nearest column gives
    // the column asked for: with characters 8 pixels wide, column 4 is 30 pixels right of the
    // text's left edge, and 30 / 8 rounds to 4.
    return QPoint(editor_.GetTextLeft() - 2 + column * editor_.GetCharWidth() - hBar_.value(),
                  (docLine - vBar_.value()) * editor_.GetRowHeight() + editor_.GetRowHeight() / 2);
  }

  void Mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier)
  {
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QMouseEvent event(type, pos, editor_.GetCanvas()->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(editor_.GetCanvas(), &event);
  }

  // The button arguments follow Qt's rules: a move names no button of its own but has the left one
  // held, and a release no longer counts the released button as held.
  void Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers mods = Qt::NoModifier)
  {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
  }

  // Members are destroyed in reverse order: the editor and the bars go before host_, their parent,
  // and so detach themselves from it. Declared after them, host_ would delete its children, which
  // are not on the heap.
  TestPrefs prefs_;
  QWidget host_;
  QScrollBar vBar_{Qt::Vertical, &host_};
  QScrollBar hBar_{Qt::Horizontal, &host_};
  CSourceEditor editor_{&host_};
};

const char kSrcInputText[] =
    "int main(void)\n"           // 0
    "{\n"                        // 1
    "\tcount = 42;\n"            // 2: visual length 15
    "}\n"                        // 3
    "long_line_with_words here"  // 4
    ;

TEST_F(SrcInputView, KeyMovesAndShiftSelections)
{
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  const struct {
    const char* name;
    QPoint start;
    std::vector<SrcInputKey> keys;
    QPoint cursor;
    // The tab comes back as four spaces in the selected text.
    const char* selected;
  } cases[] = {
      {"left at the start stays", {0, 0}, {{Qt::Key_Left, none}}, {0, 0}, ""},
      {"right at the end stays", {25, 4}, {{Qt::Key_Right, none}}, {25, 4}, ""},
      {"right wraps", {14, 0}, {{Qt::Key_Right, none}}, {0, 1}, ""},
      {"left wraps", {0, 1}, {{Qt::Key_Left, none}}, {14, 0}, ""},
      {"down keeps the column of the last sideways move",
       {0, 0},
       {{Qt::Key_End, none}, {Qt::Key_Down, none}, {Qt::Key_Down, none}},
       {14, 2},
       ""},
      {"up on the first line", {3, 0}, {{Qt::Key_Up, none}}, {3, 0}, ""},
      {"ctrl+up does not move", {3, 1}, {{Qt::Key_Up, ctrl}}, {1, 1}, ""},
      {"word right", {0, 0}, {{Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}}, {4, 0}, ""},
      {"word right to the next line at its end", {14, 0}, {{Qt::Key_Right, ctrl}}, {0, 1}, ""},
      {"word left", {8, 0}, {{Qt::Key_Left, ctrl}}, {4, 0}, ""},
      {"word left in column 0", {0, 2}, {{Qt::Key_Left, ctrl}}, {0, 1}, ""},
      {"word right after a tab", {0, 2}, {{Qt::Key_Right, ctrl}}, {4, 2}, ""},
      {"home and end", {5, 2}, {{Qt::Key_Home, none}}, {0, 2}, ""},
      {"end", {0, 2}, {{Qt::Key_End, none}}, {15, 2}, ""},
      {"ctrl+end", {0, 0}, {{Qt::Key_End, ctrl}}, {25, 4}, ""},
      {"ctrl+home", {3, 4}, {{Qt::Key_Home, ctrl}}, {0, 0}, ""},
      {"shift+right three times",
       {2, 4},
       {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}},
       {5, 4},
       "ng_"},
      {"left without shift drops it",
       {2, 4},
       {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Left, none}},
       {4, 4},
       ""},
      {"shift+down across lines",
       {3, 0},
       {{Qt::Key_Right, shift}, {Qt::Key_Down, shift}, {Qt::Key_Down, shift}},
       {4, 2},
       " main(void)\n{\n    "},
      {"shift+ctrl+end", {10, 2}, {{Qt::Key_End, shift | ctrl}}, {25, 4}, "= 42;\n}\nlong_line_with_words here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One editor serves all rows, so text, selection and cursor are set anew before the keys are
    // sent.
    editor_.SetText(kSrcInputText, "/src/keys.c");
    editor_.ClearSelection();
    editor_.SetCursorTextPos(c.start);
    Keys(c.keys);
    EXPECT_EQ(editor_.GetCursorTextPos(), c.cursor);
    EXPECT_EQ(editor_.GetSelectedText(), QString(c.selected));
  }
}

TEST_F(SrcInputView, SelectAllCopyPagesAndTheFirstKeyOnThePc)
{
  editor_.SetText(kSrcInputText, "/src/keys.c");
  QTest::keyClick(editor_.GetCanvas(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(editor_.GetSelectedText(), "int main(void)\n{\n    count = 42;\n}\nlong_line_with_words here");
  editor_.OnActionCopyTriggered();
  EXPECT_EQ(QApplication::clipboard()->text(), editor_.GetSelectedText());

  // Without a cursor the first key starts on the program counter's line.
  QStringList lines;
  for (int i = 1; i <= 100; ++i)
    lines << QStringLiteral("line %1").arg(i);
  // Drops the cursor left by the select all above, which the assertion on (-1, -1) below confirms.
  editor_.Reset();
  editor_.SetText(lines.join('\n'), "/src/pages.c");
  editor_.SetPcLocation(CSrcLoc(editor_.GetFileNo(), 40));
  ASSERT_EQ(editor_.GetCursorTextPos(), QPoint(-1, -1));
  QTest::keyClick(editor_.GetCanvas(), Qt::Key_Down);
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(0, 40));
  // Read from the bar, so the test holds for any page size. With a step of 9, the cursor goes from
  // 40 to 49 and the view from 30 to 39.
  const int step = vBar_.pageStep();
  vBar_.setValue(30);
  QTest::keyClick(editor_.GetCanvas(), Qt::Key_PageDown);
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(0, 40 + step));
  EXPECT_EQ(vBar_.value(), 30 + step);
  editor_.SetCursorTextPos(QPoint(0, 98));
  QTest::keyClick(editor_.GetCanvas(), Qt::Key_PageDown);
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(0, 99));
  QTest::keyClick(editor_.GetCanvas(), Qt::Key_PageUp, Qt::ShiftModifier);
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(0, 99 - step));
  // The anchor stays where the cursor stood before the Shift move.
  EXPECT_EQ(editor_.GetSelectionAnchor(), QPoint(0, 99));

  // Plain letters are edit keys; other keys pass through.
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  // Called directly because the return value matters here: false means that the editor did not
  // consume the key.
  EXPECT_FALSE(editor_.OnKeyPressed(&f5));
}

TEST_F(SrcInputView, MouseSelections)
{
  editor_.SetText(kSrcInputText, "/src/mouse.c");
  QSignalSpy menu(&editor_, &CSourceEditor::CustomContextMenuRequested);

  // A stream selection dragged out, and one from the document's start.
  Drag(Pixel(4, 0), Pixel(3, 2));
  EXPECT_EQ(editor_.GetSelectedText(), "main(void)\n{\n   ");
  EXPECT_FALSE(editor_.IsBlockSelection());
  Drag(Pixel(0, 0), Pixel(3, 0));
  EXPECT_EQ(editor_.GetSelectedText(), "int");
  // Shift extends it.
  Mouse(QEvent::MouseButtonPress, Pixel(8, 0), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(editor_.GetSelectedText(), "int main");

  // A block with Alt: three lines of four columns, shorter lines give fewer.
  Drag(Pixel(4, 2), Pixel(8, 4), Qt::AltModifier);
  EXPECT_TRUE(editor_.IsBlockSelection());
  // Columns 4 to 7 are taken from each line: "coun" after the expanded tab, nothing from the lone
  // brace, and "_lin" from the last line.
  EXPECT_EQ(editor_.GetSelectedText(), "coun\n\n_lin");
  const int cw = editor_.GetCharWidth(), lh = editor_.GetRowHeight(), x0 = editor_.GetTextLeft();
  EXPECT_EQ(editor_.GetSelectionRect(), QRect(QPoint(x0 + 4 * cw, 2 * lh), QPoint(x0 + 8 * cw, 5 * lh)));
  // Five lines leave nothing to scroll, and a bar clamps its value to its maximum, so the range is
  // widened by hand. One line of scrolling then moves the top from 2 * lh to lh.
  vBar_.setMaximum(10);
  vBar_.setValue(1);
  EXPECT_EQ(editor_.GetSelectionRect().top(), lh);
  vBar_.setValue(0);

  // A press in the line numbers removes the selection and starts none.
  Mouse(QEvent::MouseButtonPress, QPoint(1, lh / 2), Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(editor_.HasSelection());

  // The right button moves the cursor and asks for the menu.
  Mouse(QEvent::MouseButtonPress, Pixel(2, 1), Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(1, 1));
  ASSERT_EQ(menu.size(), 1);
  EXPECT_EQ(menu.at(0).at(0).toPoint(), Pixel(2, 1));

  // A double click selects the identifier, not the parenthesis after it.
  Mouse(QEvent::MouseButtonDblClick, Pixel(6, 0), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(editor_.GetSelectedText(), "main");
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(8, 0));
  EXPECT_EQ(editor_.GetSelectionRect(), QRect(QPoint(x0 + 4 * cw, 0), QPoint(x0 + 8 * cw, lh)));

  // Below the last line the cursor stays on the last line.
  Mouse(QEvent::MouseButtonPress, Pixel(3, 8), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(3, 4));
}

TEST_F(SrcInputView, WordsUnderPixelAndCursor)
{
  editor_.SetText("#include \"types.h\"\n\tr->WrOff = g_array[3] + b;\nx = mix32(a);\n", "/src/words.c");
  const struct {
    QPoint at;  // column, line
    // As the rows show, 0 gives the single word, 1 adds what leads up to it, such as "r->" or the
    // index "[3]", and 2 gives the quoted name of the include line, even from column 0.
    int kind;
    const char* word;
  } cases[] = {
      {{4, 0}, 0, "#include"},  {{12, 0}, 2, "types.h"}, {{0, 0}, 2, "types.h"}, {{5, 1}, 0, "r"},
      {{8, 1}, 1, "r->WrOff"},  {{10, 1}, 0, "WrOff"},   {{15, 1}, 1, "g_array"},   {{24, 1}, 1, "g_array[3]"},
      {{2, 1}, 0, ""},
      {{6, 2}, 0, "mix32"},     {{9, 2}, 0, "mix32"},    {{0, 3}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // The pixel inside the column's character: the same word rounded or not.
    const QPoint pixel = Pixel(c.at.x(), c.at.y()) + QPoint(1, 0);
    EXPECT_EQ(editor_.GetWordAt(pixel, c.kind, false), QString(c.word));
    editor_.SetCursorTextPos(c.at);
    // The word is compared only if the cursor really took the position; elsewhere the result would
    // belong to another column.
    if (editor_.GetCursorTextPos() == c.at) {
      EXPECT_EQ(editor_.GetWordAtCursor(c.kind), QString(c.word));
    }
  }
  EXPECT_EQ(editor_.GetWordAt(QPoint(1, 2), 0, true), QString()) << "left of the text";
}

TEST_F(SrcInputView, WheelScrollsTheBars)
{
  QStringList lines;
  for (int i = 1; i <= 100; ++i)
    lines << QString(200, QLatin1Char('a' + i % 26));
  editor_.SetText(lines.join('\n'), "/src/wheel.c");
  // Lines of 200 characters are far wider than the view; without this range the sideways check
  // below would prove nothing.
  ASSERT_GT(hBar_.maximum(), 100);
  const QPoint pos = Pixel(2, 2);
  // Angles are in eighths of a degree, so 120 is one notch of a common wheel; negative y scrolls
  // down. The pixel delta is left empty, so only the angle can cause the scrolling.
  auto wheel = [&](const QPoint& angle) {
    QWheelEvent event(pos, editor_.GetCanvas()->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The canvas passes the wheel on to the editor (a sent event is not passed on).
    QApplication::sendEvent(&editor_, &event);
  };
  wheel(QPoint(0, -120));
  EXPECT_GT(vBar_.value(), 0);
  EXPECT_EQ(hBar_.value(), 0);
  const int v = vBar_.value();
  // Starting from the middle leaves room on both sides, so the check holds whichever way the bar
  // moves.
  const int h = hBar_.maximum() / 2;
  hBar_.setValue(h);
  wheel(QPoint(-120, 0));
  EXPECT_NE(hBar_.value(), h);
  EXPECT_EQ(vBar_.value(), v);
}

}  // namespace
