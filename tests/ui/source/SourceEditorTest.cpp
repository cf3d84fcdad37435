// The source editor's document lines, text positions, highlights, geometry,
// painting (into an image, with a fixed font without antialiasing), cursor,
// selection and scrolling.
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/GuiThread.h"
#include "tests/support/TestPrefs.h"
#include "tests/symbols/store/StoreTestSupport.h"
#include "ui/source/SourceEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// An editor with the source window's two scroll bars, laid out at a size
// of whole rows.
class SourceEditorView : public testing::Test {
protected:
  void SetUp() override
  {
    prefs_.Set(PREF_SHOW_EXPANSION_BAR, 1);
    prefs_.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs_.Set(PREF_TAB_SPACING, 4);
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    // Whole pixels in the text's colours.
    QFont font = GetFont(FONT_SRC_CODE);
    font.setStyleStrategy(QFont::NoAntialias);
    SetGlobalFont(FONT_SRC_CODE, font, false);
    editor_.setFont(font);
    editor_.OnFontChanged(font);
    editor_.SetTabWidth(4);
    editor_.SetLineNumbersShown(true);
    editor_.SetScrollBars(&vBar_, &hBar_);
    Resize(10);
  }

  void TearDown() override { ResetFont(FONT_SRC_CODE); }

  // Rows of the view.
  void Resize(int rows)
  {
    editor_.resize(480, rows * editor_.GetRowHeight());
    editor_.layout()->activate();
  }

  QImage Paint()
  {
    editor_.Repaint();
    return editor_.GetCanvas()->grab().toImage();
  }

  // Paints as Paint() does, into an image the caller keeps: paging paints
  // page after page, and a window-sized grab and its copy per page were
  // most of the paging's cost.
  void PaintInto(QImage* image)
  {
    editor_.Repaint();
    editor_.GetCanvas()->render(image);
  }

  TestPrefs prefs_;
  // The source window stands in: the parent of the bars and the editor.
  QWidget host_;
  QScrollBar vBar_{Qt::Vertical, &host_};
  QScrollBar hBar_{Qt::Horizontal, &host_};
  CSourceEditor editor_{&host_};
};

QString EditorNumberedLines(int count, const QString& prefix = QStringLiteral("line "))
{
  QStringList lines;
  for (int i = 1; i <= count; ++i)
    lines << prefix + QString::number(i);
  return lines.join('\n');
}

TEST_F(SourceEditorView, LoadsTextAsLines)
{
  const struct {
    const char* text;
    QStringList lines;
  } cases[] = {
      {"a\nb\n", {"a", "b", ""}},
      {"a", {"a"}},
      {"", {}},
      {"x\r\ny\r\n", {"x\r", "y\r", ""}},
      {"\n\n", {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    editor_.SetText(c.text, "/src/a.c");
    ASSERT_EQ(editor_.GetLineCount(), c.lines.size());
    EXPECT_EQ(editor_.GetSrcLineCount(), c.lines.size());
    for (int i = 0; i < c.lines.size(); ++i) {
      const DOC_LINE& line = editor_.GetLine(i);
      EXPECT_EQ(line.text.toString(), c.lines[i]);
      EXPECT_EQ(line.lineNumber, i + 1);
      EXPECT_TRUE(line.isSource);
      EXPECT_EQ(line.hasCode, -1);
    }
    EXPECT_EQ(editor_.GetLine(-1).textStart, -1);
    EXPECT_EQ(editor_.GetLine(c.lines.size()).textStart, -1);
  }
}

TEST_F(SourceEditorView, TextPositions)
{
  editor_.SetText("int a;\n\tx = 1;\n\t\ty;\n", "/src/a.c");
  const struct {
    U32 line, column;
    QPoint want;
  } cases[] = {
      {2, 1, {4, 1}},  // the letter x after a tab
      {2, 0, {0, 1}},
      {2, 3, {6, 1}},
      {3, 2, {8, 2}},
      {3, 3, {9, 2}},
      {1, 0, {0, 0}},
      {0, 0, {0, 0}},
      {4, 0, {0, 3}},      // the empty last line
      {9, 0, {0, 4}},      // no such line: the line count
      {9, 5, {0, 0}},
      {4, 1, {0, 0}},      // past the text
  };
  for (const auto& c : cases)
    EXPECT_EQ(editor_.GetTextPos(CSrcLoc(1, c.line, c.column)), c.want) << c.line << ":" << c.column;
  EXPECT_EQ(editor_.GetVisualLength(1), 10);
  EXPECT_EQ(editor_.GetLineText(2), "        y;");
  // Without a program no address is shown.
  EXPECT_EQ(editor_.GetTextPosOfAddr(0x1000), QPoint(0, 0));
}

TEST_F(SourceEditorView, Highlights)
{
  const QColor pc = GetPrefColor(COLOR_PC_ACTIVE);
  const QColor call = GetPrefColor(COLOR_CALL_SITE_ACTIVE);
  editor_.SetText(EditorNumberedLines(20), "/src/a.c");
  editor_.SetLineHighlight(CSrcLoc(1, 3), pc);
  editor_.SetLineHighlight(CSrcLoc(1, 5), call);
  editor_.SetAddrHighlight(0x100, pc);
  editor_.SetAddrHighlight(0x104, call);
  editor_.ClearHighlights(pc);
  EXPECT_EQ(editor_.GetLineHighlights().keys(), QList<int>({5}));
  EXPECT_EQ(editor_.GetAddrHighlights().keys(), QList<U32>({0x104}));
  editor_.ClearHighlights(QColor());
  EXPECT_TRUE(editor_.GetLineHighlights().isEmpty());
  EXPECT_TRUE(editor_.GetAddrHighlights().isEmpty());
}

TEST_F(SourceEditorView, Geometry)
{
  const int cw = editor_.GetCharWidth();
  const int lh = editor_.GetRowHeight();
  for (const auto& c : {std::make_pair(9, 1), std::make_pair(10, 2), std::make_pair(100, 3)}) {
    editor_.SetText(EditorNumberedLines(c.first), "/src/a.c");
    EXPECT_EQ(editor_.GetLineNumberWidth(), c.second * cw + 4) << c.first;
    EXPECT_EQ(editor_.GetTextLeft(), c.second * cw + 4 + lh + 2);
  }
  editor_.SetLineNumbersShown(false);
  EXPECT_EQ(editor_.GetLineNumberWidth(), 0);
  prefs_.Set(PREF_SHOW_EXPANSION_BAR, 0);
  EXPECT_EQ(editor_.GetTextLeft(), 4);
  EXPECT_EQ(editor_.GetExpansionIndicatorRect(0).width(), 0);
  prefs_.Set(PREF_SHOW_EXPANSION_BAR, 1);

  EXPECT_EQ(CSourceEditor::ExpansionIndicatorSize(15), 10);
  EXPECT_EQ(CSourceEditor::ExpansionIndicatorSize(14), 8);
  const QRect indicator = editor_.GetExpansionIndicatorRect(3);
  const int s = CSourceEditor::ExpansionIndicatorSize(lh);
  EXPECT_EQ(indicator, QRect((lh - s) / 2, 3 * lh + (lh - s) / 2, s, s));

  EXPECT_EQ(editor_.GetVisibleRowCount(), 10);
  vBar_.setValue(5);
  EXPECT_EQ(editor_.GetLineAt(2 * lh + 1), 7);
  EXPECT_EQ(editor_.LineToRow(7), 2);
  EXPECT_EQ(editor_.RowToLine(2), 7);
  const int x = editor_.GetTextLeft();
  EXPECT_EQ(editor_.GetTextPosAt(QPoint(x + 3 * cw - 2, lh)), QPoint(3, 6));  // nearest boundary
  EXPECT_EQ(editor_.GetTextPosAt(QPoint(0, 0)).x(), -1);
  EXPECT_EQ(editor_.GetViewportRect(), QRect(0, 5 * lh, editor_.GetCanvas()->width(), 10 * lh));
}

TEST_F(SourceEditorView, LineNumberFrequency)
{
  editor_.SetText(EditorNumberedLines(12), "/src/a.c");
  editor_.SetCursorTextPos(QPoint(0, 6));  // line 7
  const struct {
    int freq;
    QList<int> numbered;
  } cases[] = {
      {0, {}}, {1, {7}}, {2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {3, {5, 7, 10}}, {4, {7, 10}},
  };
  for (const auto& c : cases) {
    prefs_.Set(PREF_LINE_NUMBER_FREQ, c.freq);
    QList<int> numbered;
    for (int l = 0; l < 10; ++l)
      if (editor_.IsLineNumberPainted(l))
        numbered << l + 1;
    EXPECT_EQ(numbered, c.numbered) << c.freq;
  }
  // Painted: ink in the number cells of lines 5, 7 and 10 only.
  prefs_.Set(PREF_LINE_NUMBER_FREQ, 3);
  const QImage image = Paint();
  const int lh = editor_.GetRowHeight();
  QList<int> inked;
  for (int row = 0; row < 10; ++row) {
    bool ink = false;
    for (int y = row * lh; y < (row + 1) * lh; ++y)
      for (int x = 0; x < editor_.GetLineNumberWidth(); ++x)
        ink |= image.pixel(x, y) != GetBaseColor().rgb();
    if (ink)
      inked << row + 1;
  }
  EXPECT_EQ(inked, QList<int>({5, 7, 10}));
}

// A stream selection is shaded from its start column on its first line to
// its end column on its last; the lines between over their whole text.
TEST_F(SourceEditorView, PaintsSelection)
{
  editor_.SetText("abcdefgh\nab\nabcdefgh\nabcdefgh", "/src/a.c");
  editor_.SetSyntaxHighlighting(false);
  editor_.SetSelection(QPoint(2, 0), 3);  // stream mode, one line
  const int cw = editor_.GetCharWidth();
  const int x0 = editor_.GetTextLeft();
  const QRgb shade = GetShadedBaseColor(1).rgb();
  const QImage one = Paint();
  // Below the glyphs' tops: the row's first pixel line.
  EXPECT_EQ(one.pixel(x0 + 2 * cw + 1, 0), shade);
  EXPECT_EQ(one.pixel(x0 + 5 * cw - 1, 0), shade);
  EXPECT_NE(one.pixel(x0 + 2 * cw - 1, 0), shade);
  EXPECT_NE(one.pixel(x0 + 5 * cw + 1, 0), shade);
  EXPECT_EQ(editor_.GetSelectedText(), "cde");
}

TEST_F(SourceEditorView, ScrollBars)
{
  editor_.SetText(EditorNumberedLines(10), "/src/a.c");
  Paint();
  EXPECT_FALSE(vBar_.isVisibleTo(&host_));
  EXPECT_EQ(vBar_.maximum(), 1);
  editor_.SetText(EditorNumberedLines(11), "/src/a.c");
  Paint();
  EXPECT_TRUE(vBar_.isVisibleTo(&host_));
  EXPECT_EQ(vBar_.maximum(), 11 - 10 + 1);
  EXPECT_EQ(vBar_.pageStep(), 9);
  EXPECT_FALSE(hBar_.isVisibleTo(&host_));
  editor_.SetText(QString(200, 'x'), "/src/a.c");
  Paint();
  EXPECT_TRUE(hBar_.isVisibleTo(&host_));
  EXPECT_EQ(hBar_.maximum(), 200 * editor_.GetCharWidth() + 2 - editor_.GetCanvas()->width() + editor_.GetTextLeft());
}

// Line colours, the gutter fixed on screen, and syntax colours.
TEST_F(SourceEditorView, PaintsRows)
{
  const QColor pc = GetPrefColor(COLOR_PC_ACTIVE);
  QStringList lines;
  for (int i = 1; i <= 12; ++i)
    lines << (i == 4 ? "/* a comment */" : "int value" + QString::number(i) + " = 1; " + QString(100, 'y'));
  editor_.SetText(lines.join('\n'), "/src/a.c");
  editor_.SetLineHighlight(CSrcLoc(1, 3), pc);
  const int lh = editor_.GetRowHeight();
  const int right = editor_.GetCanvas()->width() - 1;
  for (int scroll : {0, 300}) {
    SCOPED_TRACE(scroll);
    hBar_.setValue(scroll);
    ASSERT_EQ(hBar_.value(), scroll);
    const QImage image = Paint();
    ASSERT_EQ(image.height(), 10 * lh);
    // The highlighted line over the whole width, the gutter included.
    EXPECT_EQ(image.pixel(1, 2 * lh + lh / 2), pc.rgb());
    EXPECT_EQ(image.pixel(right, 2 * lh + 1), pc.rgb());
    EXPECT_EQ(image.pixel(1, 1 * lh + 1), GetBaseColor().rgb());
    if (scroll == 0) {
      const int edge = editor_.GetLineNumberWidth() + lh;
      EXPECT_EQ(image.pixel(edge, 5 * lh + lh / 2), GetBaseWindowBlendColor().rgb()) << "the expansion bar's edge";
    }
  }
  hBar_.setValue(0);
  // The comment in the comment colour (green by default), the keyword int
  // in the keyword colour (blue); glyph edges blend with the background.
  ASSERT_EQ(GetSyntaxColor(1).rgb(), 0xFF008000u);
  ASSERT_EQ(GetSyntaxColor(3).rgb(), 0xFF0000FAu);
  auto rowHas = [&](const QImage& image, int row, bool green) {
    for (int y = row * lh; y < (row + 1) * lh; ++y)
      for (int x = editor_.GetTextLeft(); x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (green ? c.green() > c.red() + 60 && c.green() > c.blue() + 60
                  : c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
          return true;
      }
    return false;
  };
  const QImage image = Paint();
  EXPECT_TRUE(rowHas(image, 3, true));
  EXPECT_FALSE(rowHas(image, 4, true));
  EXPECT_TRUE(rowHas(image, 4, false)) << "the keyword int";
  EXPECT_FALSE(rowHas(image, 3, false));
  editor_.SetSyntaxHighlighting(false);
  const QImage plain = Paint();
  EXPECT_FALSE(rowHas(plain, 3, true));
  EXPECT_FALSE(rowHas(plain, 4, false));
}

// A line number on a coloured bar reads as well as small text must (a
// contrast ratio of 4.5 or more); on the plain background it stays dim.
TEST_F(SourceEditorView, LineNumbersReadOnTheirBars)
{
  const int bars[] = {COLOR_PC_ACTIVE, COLOR_PC_INACTIVE, COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE};
  for (int bar : bars) {
    SCOPED_TRACE(GetDefaultColorPrefs()[bar].name);
    editor_.SetText(EditorNumberedLines(12), "/src/a.c");
    editor_.SetLineHighlight(CSrcLoc(1, 3), GetPrefColor(bar));
    const QColor background = QColor::fromRgb(editor_.GetLineBackground(2));
    ASSERT_EQ(background, GetPrefColor(bar));
    EXPECT_GE(ContrastRatio(editor_.GetLineNumberColor(2), background), 4.5)
      << editor_.GetLineNumberColor(2).name().toStdString() << " on " << background.name().toStdString();
    EXPECT_EQ(editor_.GetLineNumberColor(5), GetTextColor(false));
  }
}

// The cursor line shows the selection colour while the editor has the
// focus, except on the program counter's line; a backtrace position its own.
TEST_F(SourceEditorView, CursorLineColours)
{
  const QRgb base = GetBaseColor().rgb();
  const QRgb pc = GetPrefColor(COLOR_PC_ACTIVE).rgb();
  const QRgb selection = GetPrefColor(COLOR_SELECTION_HIGHLIGHT).rgb();
  editor_.SetText(EditorNumberedLines(12), "/src/a.c");
  editor_.SetLineHighlight(CSrcLoc(1, 5), QColor::fromRgb(pc));
  host_.show();
  QApplication::setActiveWindow(&host_);
  editor_.GetCanvas()->setFocus();
  ASSERT_TRUE(editor_.HasEditorFocus());

  editor_.SetCursorTextPos(QPoint(0, 2));
  EXPECT_EQ(editor_.GetLineBackground(2), selection);
  EXPECT_EQ(editor_.GetLineTextColor(2), GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
  EXPECT_EQ(editor_.GetLineBackground(4), pc);
  editor_.SetPcLocation(CSrcLoc(1, 5));
  editor_.SetCursorTextPos(QPoint(0, 4));
  EXPECT_EQ(editor_.GetLineBackground(4), pc) << "the program counter's line keeps its colour";
  EXPECT_EQ(editor_.GetLineTextColor(4), GetTextColor(true));
  // A selection takes the cursor line's colour away.
  editor_.SetSelection(QPoint(0, 2), 3);
  EXPECT_EQ(editor_.GetLineBackground(2), base);
  editor_.SetSelection(QPoint(0, 2), 0);
  EXPECT_EQ(editor_.GetLineBackground(2), selection);
  editor_.SetBacktraceSelected(true);
  EXPECT_EQ(editor_.GetLineBackground(2), GetPrefColor(COLOR_PC_BACKTRACE).rgb());
  EXPECT_EQ(editor_.GetLineTextColor(2), QColor(Qt::black));
  editor_.SetBacktraceSelected(false);

  editor_.GetCanvas()->clearFocus();
  ASSERT_FALSE(editor_.HasEditorFocus());
  EXPECT_EQ(editor_.GetLineBackground(2), base);
  EXPECT_EQ(editor_.GetLineTextColor(2), GetTextColor(true));
  host_.hide();
}

TEST_F(SourceEditorView, CursorBlink)
{
  editor_.SetText(EditorNumberedLines(5), "/src/a.c");
  editor_.SetCursorTextPos(QPoint(2, 1));
  EXPECT_EQ(editor_.GetRepaintMode(), 1);
  editor_.OnCursorBlinkTimerTimeout();
  EXPECT_EQ(editor_.GetRepaintMode(), 1) << "a pending full repaint is kept";
  Paint();
  EXPECT_EQ(editor_.GetRepaintMode(), 0);
  const bool phase = editor_.GetCursorBlinkPhase();
  editor_.OnCursorBlinkTimerTimeout();
  EXPECT_EQ(editor_.GetRepaintMode(), 2);
  editor_.GetCanvas()->grab();
  EXPECT_EQ(editor_.GetCursorBlinkPhase(), !phase);
  EXPECT_EQ(editor_.GetRepaintMode(), 0);
}

TEST_F(SourceEditorView, CursorAndSelection)
{
  editor_.SetText("ab\n\tcd efg\nxyz", "/src/a.c");
  QSignalSpy moved(&editor_, &CSourceEditor::CursorPositionChanged);
  QSignalSpy selected(&editor_, &CSourceEditor::TextSelectionChanged);
  editor_.SetCursorTextPos(QPoint(50, 0));
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(2, 0));
  ASSERT_EQ(moved.size(), 1);
  EXPECT_EQ(moved.at(0).at(0).toPoint(), QPoint(2, 0));
  editor_.SetCursorTextPos(QPoint(-3, 2));
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(0, 2));

  const struct {
    QPoint pos;
    int length;
    const char* text;
  } cases[] = {
      {{4, 1}, 2, "cd"}, {{0, 1}, 6, "    cd"}, {{7, 1}, 99, "efg"}, {{20, 1}, 3, ""}, {{1, 0}, 1, "b"},
  };
  for (const auto& c : cases) {
    editor_.SetSelection(c.pos, c.length);
    EXPECT_EQ(editor_.GetSelectedText(), c.text) << c.text;
  }
  EXPECT_EQ(selected.size(), 5);
  EXPECT_EQ(moved.size(), 2) << "a selection does not move the cursor by signal";
  EXPECT_EQ(editor_.GetCursorTextPos(), QPoint(2, 0));
  editor_.SetSelection(QPoint(0, 7), 1);  // no such line
  EXPECT_EQ(selected.size(), 5);

  editor_.OnActionSelectAllTriggered();
  EXPECT_EQ(editor_.GetSelectedText(), "ab\n    cd efg\nxyz");
  editor_.OnActionCopyTriggered();
  EXPECT_EQ(QApplication::clipboard()->text(), "ab\n    cd efg\nxyz");
}

TEST_F(SourceEditorView, Scrolling)
{
  editor_.SetText(EditorNumberedLines(100), "/src/a.c");
  Paint();
  const int rows = editor_.GetVisibleRowCount();
  ASSERT_EQ(rows, 10);
  const struct {
    int top;
    int line;
    bool center;
    int wantTop;
  } scrollCases[] = {
      {0, 50, false, 49}, {0, 50, true, 48}, {0, 1, true, 0}, {0, 99, false, 91}, {40, 0, false, 0},
  };
  for (const auto& c : scrollCases) {
    vBar_.setValue(c.top);
    hBar_.setValue(0);
    editor_.ScrollToLine(c.line, c.center);
    EXPECT_EQ(vBar_.value(), c.wantTop) << c.line << (c.center ? " centred" : "");
  }
  // Scrolls only outside the view or on its last two rows.
  const struct {
    int top;
    int line;
    int margin;
    int wantTop;
  } ensureCases[] = {
      {20, 20, 0, 20}, {20, 27, 0, 20}, {20, 28, 0, 20}, {20, 28, 3, 23}, {20, 60, 0, 52}, {20, 19, 0, 19},
      {20, 10, 2, 8},  {20, 0, 5, 0},
  };
  for (const auto& c : ensureCases) {
    vBar_.setValue(c.top);
    editor_.EnsureLineVisible(c.line, c.margin);
    EXPECT_EQ(vBar_.value(), c.wantTop) << c.line << " margin " << c.margin;
  }
  // The cursor's line while on screen, else the program counter's.
  vBar_.setValue(20);
  editor_.SetCursorTextPos(QPoint(0, 22));
  EXPECT_EQ(editor_.GetCurrentLine(), 22);
  editor_.SetPcLocation(CSrcLoc(1, 70));
  vBar_.setValue(40);
  EXPECT_EQ(editor_.GetCurrentLine(), 69);
  editor_.EnsureCursorVisible();
  EXPECT_EQ(vBar_.value(), 22 - rows / 4) << "a cursor far away comes a quarter down";
}

TEST_F(SourceEditorView, HorizontalDelta)
{
  editor_.SetText(QString(300, 'x'), "/src/a.c");
  Paint();
  const int cw = editor_.GetCharWidth();
  const int lh = editor_.GetRowHeight();
  const int x0 = editor_.GetTextLeft();
  const int wn = editor_.GetLineNumberWidth();
  const int width = editor_.GetCanvas()->width();
  EXPECT_EQ(editor_.GetHScrollDelta(5, 1), 0);
  const int far = 200;
  EXPECT_EQ(editor_.GetHScrollDelta(far, 10), far * cw + x0 - (width - 1 - 10 * cw));
  hBar_.setValue(100 * cw);
  EXPECT_EQ(editor_.GetHScrollDelta(20, 10), 20 * cw + x0 - (10 * cw + lh + wn + 100 * cw));
  // The cursor brings its column into view.
  hBar_.setValue(0);
  editor_.SetCursorTextPos(QPoint(far, 0));
  EXPECT_EQ(hBar_.value(), far * cw + x0 - (width - 1 - 10 * cw));
  EXPECT_EQ(editor_.GetHScrollDelta(far, 1), 0);
}

// The demo firmware's main.c: its file number, which lines have code, and
// the expansion indicator painted on those lines only.
TEST_F(SourceEditorView, LinesWithCodeOfAFirmwareSource)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  const tarsus::test::FirmwareVariant* variant = tarsus::test::FindFirmware("demo_O0_d5");
  ASSERT_TRUE(variant);
  tarsus::test::LoadedVariant store(*variant);
  ASSERT_TRUE(store.Ok());
  const QString path = QString::fromStdString(tarsus::test::SourceDir()) + "demo/main.c";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  editor_.SetText(text, path);
  EXPECT_EQ(editor_.GetFileNo(), ElfApi::GetSrcFileId(path));
  EXPECT_EQ(editor_.GetLineCount(), text.count('\n') + 1);
  int withCode = 0;
  for (int l = 0; l < editor_.GetLineCount(); ++l) {
    const bool code = ElfApi::LineHasCode(CSrcLoc(editor_.GetFileNo(), l + 1, 0));
    EXPECT_EQ(editor_.LineHasCode(l), code) << l + 1;
    withCode += code;
  }
  ASSERT_GT(withCode, 5);
  // No line is expanded: no address is shown.
  const U32 mainAddr = static_cast<U32>(ElfApi::GetMainFuncAddr());
  EXPECT_EQ(editor_.GetTextPosOfAddr(mainAddr), QPoint(0, 0));

  // A page with lines of both kinds.
  int top = 0;
  while (top + 10 < editor_.GetLineCount() && !(editor_.LineHasCode(top + 1) && !editor_.LineHasCode(top + 2)))
    ++top;
  vBar_.setValue(top);
  ASSERT_EQ(vBar_.value(), top);
  const QImage image = Paint();
  for (int row = 1; row <= 2; ++row) {
    const QRect box = editor_.GetExpansionIndicatorRect(top + row).translated(0, -top * editor_.GetRowHeight());
    int marked = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        marked += image.pixel(x, y) != GetBaseColor().rgb();
    EXPECT_EQ(marked > 0, row == 1) << "row " << row;
  }
}

// A generated file of 50,000 lines loads in one pass and pages end to end
// with every page painted and coloured (ui_source_editor_benchmark times it).
TEST_F(SourceEditorView, LargeFilePagesEndToEnd)
{
  QString text;
  text.reserve(50000 * 42);
  for (int i = 1; i <= 50000; ++i)
    text += QStringLiteral("  int v%1 = f(%1); /* step %1 */\n").arg(i);
  Resize(40);
  editor_.SetText(text, "/src/large.c");
  EXPECT_FALSE(Paint().isNull());
  EXPECT_EQ(editor_.GetLineCount(), 50001);
  int pages = 0;
  QImage page(editor_.GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
  while (vBar_.value() < vBar_.maximum()) {
    vBar_.setValue(vBar_.value() + vBar_.pageStep());
    PaintInto(&page);
    ++pages;
  }
  EXPECT_EQ(vBar_.value(), 50001 - 40 + 1);
  EXPECT_EQ(pages, (50001 - 40 + 1 + 38) / 39);
  // Every line on the way was coloured once, the last one included.
  EXPECT_TRUE(editor_.GetLine(49000).tokenized);
  EXPECT_TRUE(editor_.GetLine(50000).tokenized);
}

}  // namespace
