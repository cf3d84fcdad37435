// The source editor's geometry and painting: the gutter with line numbers
// and the expansion bar, line backgrounds, syntax colours, the selection,
// the blinking cursor, and the scroll-bar ranges. Only the visible rows are
// painted; their syntax spans are computed once and cached in the lines.
#include "ui/source/SourceEditor.h"

#include "core/FileTypes.h"
#include "core/PrefValues.h"
#include "core/SourceTokenizer.h"
#include "core/TextPositions.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "core/ui/Fonts.h"
#include "symbols/store/StoreServices.h"
#include "ui/framework/Window.h"
#include "ui/source/DisassemblyWindow.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Instruction part of an expansion line after the address (and encoding).
const int kExpansionPrefix = 10;
const int kExpansionPrefixWithEncoding = 20;
const int kMnemonicWidth = 8;
// Wide enough for any line; the painter clips.
const int kTextRectWidth = 10000;
// Instruction lines in plain text are drawn lighter than the source.
const int kExpansionAlpha = 128;

// Gives 1 for 0 as well; 120 goes to 12, then 1, and gives 3.
int DecimalDigits(int n)
{
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

QRgb PrefRgb(int id)
{
  return GetPrefColor(id).rgb();
}

}  // namespace

bool CSourceEditor::OnPaint(QWidget* pWidget)
{
  if (pWidget != m_canvas)
    return false;
  QPainter p(m_canvas);
  PaintCanvas(p);
  return true;
}

// Fills in the cell size that the geometry divides and multiplies by, hence at least 1. The width
// of one 0 stands for every column, which fits a font of fixed pitch. A negative m_widestLine has
// the width worked out again at the next full paint.
void CSourceEditor::OnFontChanged(const QFont& Font)
{
  const QFontMetrics metrics(Font);
  m_lh = std::max(1, metrics.height());
  m_cw = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  m_strokeWidth = GetStrokeWidth(Font);
  m_lnHeight = GetLineHeight(FONT_LINE_NUMBERS);
  m_lnDigitWidth = GetTextWidth(FONT_LINE_NUMBERS, QStringLiteral("0"));
  m_widestLine = -1;
  Repaint();
}

// m_repaintMode tells the next paint what to do: 1 paints everything, 2 the cursor alone, and 0,
// left after each paint, also paints everything when the window system asks by itself.
void CSourceEditor::Repaint()
{
  m_repaintMode = 1;
  m_canvas->update();
}

void CSourceEditor::ClearSyntaxCache()
{
  for (DOC_LINE* line : m_lines) {
    line->spans.clear();
    line->tokenized = false;
  }
}

void CSourceEditor::OnCursorBlinkTimerTimeout()
{
  // A full repaint that is still waiting must not be reduced to a cursor paint, or the changed
  // content would stay undrawn.
  if (m_repaintMode == 1)
    return;
  m_repaintMode = 2;
  m_canvas->update();
}

void CSourceEditor::OnHScrollBarValueChanged(int)
{
  Repaint();
}

void CSourceEditor::OnVScrollBarValueChanged(int)
{
  Repaint();
}

// --- Geometry ---

int CSourceEditor::VScroll() const
{
  // Counted in lines, while HScroll counts pixels; painting code multiplies this one by m_lh.
  return m_vScrollBar ? m_vScrollBar->value() : 0;
}

int CSourceEditor::HScroll() const
{
  return m_hScrollBar ? m_hScrollBar->value() : 0;
}

// Sized by m_srcLineCount rather than by rows, so expanding lines leaves the gutter alone: 250
// source lines need 3 digits however many instructions are shown.
int CSourceEditor::GetLineNumberWidth() const
{
  return m_lineNumbersShown ? DecimalDigits(m_srcLineCount) * m_cw + kMargin + 2 : 0;
}

bool CSourceEditor::IsExpansionBarShown() const
{
  return GetPrefValue(PREF_SHOW_EXPANSION_BAR) != 0;
}

int CSourceEditor::GetTextLeft() const
{
  const int wn = GetLineNumberWidth();
  return IsExpansionBarShown() ? wn + m_lh + 2 : wn + 4;
}

// Rounded up to count a row cut off at the bottom: 100 pixels with rows of 16 give 7, though 6 fit
// whole.
int CSourceEditor::GetVisibleRowCount() const
{
  return (m_canvas->height() + m_lh - 1) / m_lh;
}

QRect CSourceEditor::GetViewportRect() const
{
  if (!m_canvas || !m_vScrollBar || !m_hScrollBar)
    return QRect(0, 0, -1, -1);
  return QRect(HScroll(), VScroll() * m_lh, m_canvas->width(), m_canvas->height());
}

int CSourceEditor::GetLineAt(int widgetY) const
{
  return VScroll() + widgetY / m_lh;
}

// Rounds to the nearest gap between characters, with -1 left of the text. Unlike ColumnAt, it
// counts an instruction's indent as columns, which is how m_cursor is kept.
QPoint CSourceEditor::GetTextPosAt(const QPoint& widgetPos) const
{
  const int dividend = widgetPos.x() + HScroll() - GetTextLeft() + kMargin + m_cw / 2;
  return QPoint(dividend >= 1 && m_cw >= 1 ? dividend / m_cw : -1, GetLineAt(widgetPos.y()));
}

int CSourceEditor::LineToRow(int docLine) const
{
  return docLine - VScroll();
}

int CSourceEditor::RowToLine(int row) const
{
  return row + VScroll();
}

QRect CSourceEditor::GetLineRect(int docLine) const
{
  const int right = std::max(m_canvas->width(), m_widestLine * m_cw + GetTextLeft());
  return QRect(0, docLine * m_lh, right, m_lh);
}

// Made even by rounding up: a row of 16 gives 9, then 10, and a row of 20 gives 12.
int CSourceEditor::ExpansionIndicatorSize(int lineHeight)
{
  int size = static_cast<int>(lineHeight / 1.66666);
  if (size % 2)
    ++size;
  return size;
}

QRect CSourceEditor::GetExpansionIndicatorRect(int docLine) const
{
  const int s = IsExpansionBarShown() ? ExpansionIndicatorSize(m_lh) : 0;
  // Centres the mark in the square bar cell: a size of 10 in a row of 16 leaves 3 pixels around
  // it. Without the bar the size is 0.
  const int o = (m_lh - s) / 2;
  return QRect(GetLineNumberWidth() + o, o + docLine * m_lh, s, s);
}

bool CSourceEditor::IsLineNumberPainted(int docLine) const
{
  const DOC_LINE& line = GetLine(docLine);
  if (line.textStart < 0 || !line.isSource)
    return false;
  const bool cursorLine = docLine == m_cursor.y();
  // 1 numbers the cursor line alone, 2 every source line, 3 and 4 add multiples of 5 or 10 to the
  // cursor line, and other values number none.
  switch (GetPrefValue(PREF_LINE_NUMBER_FREQ)) {
  case 1:
    return cursorLine;
  case 2:
    return true;
  case 3:
    return cursorLine || line.lineNumber % 5 == 0;
  case 4:
    return cursorLine || line.lineNumber % 10 == 0;
  default:
    return false;
  }
}

void CSourceEditor::UpdateScrollBars()
{
  if (!m_vScrollBar || !m_hScrollBar)
    return;
  const int w = m_canvas->width();
  const int h = m_canvas->height();
  // A document narrower than the view has nothing to scroll.
  const int hMax = std::max(0, GetWidestLine() * m_cw + kMargin - w + GetTextLeft());
  if (hMax != m_hScrollBar->maximum()) {
    m_hScrollBar->setRange(0, hMax);
    m_hScrollBar->setSingleStep(m_cw);
    m_hScrollBar->setPageStep(w);
  }
  const int rows = GetVisibleRowCount();
  const int vMax = std::max(0, m_lines.size() - rows + 1);
  if (vMax != m_vScrollBar->maximum()) {
    m_vScrollBar->setRange(0, vMax);
    m_vScrollBar->setSingleStep(1);
    m_vScrollBar->setPageStep(std::max(1, rows - 1));
  }
  const bool hVisible = m_hScrollBar->maximum() > 0;
  if (!hVisible)
    m_hScrollBar->setRange(0, 0);
  // Asks for visibility relative to the parent, since isVisible would say false as long as the
  // window itself is hidden.
  if (m_hScrollBar->isVisibleTo(m_hScrollBar->parentWidget()) != hVisible) {
    m_hScrollBar->setVisible(hVisible);
    m_hScrollBar->update();
  }
  const bool vVisible = qint64(m_lines.size()) * m_lh - h >= 1;
  if (m_vScrollBar->isVisibleTo(m_vScrollBar->parentWidget()) != vVisible) {
    m_vScrollBar->setVisible(vVisible);
    m_vScrollBar->update();
  }
}

// --- Colours ---

bool CSourceEditor::HasEditorFocus() const
{
  // The nearest window above decides; the widget's own focus counts when there is no such window.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (const auto* window = qobject_cast<const CWindow*>(w))
      return window->HasFocus();
  return m_canvas->hasFocus() || hasFocus();
}

bool CSourceEditor::IsPcOrCallSiteLine(int docLine) const
{
  const DOC_LINE& line = GetLine(docLine);
  if (m_pcLocation.line != 0 && static_cast<int>(m_pcLocation.line) == docLine + 1)
    return true;
  // Both sides have a value for no address, ~0 and 0xFFFFFFFF, and neither may count as a match.
  if (line.addr != ~0ull && m_pcAddr != 0xFFFFFFFF && line.addr == m_pcAddr)
    return true;
  const auto h = m_lineHighlights.constFind(line.lineNumber);
  return line.isSource && h != m_lineHighlights.constEnd() &&
         (h.value() == PrefRgb(COLOR_CALL_SITE_ACTIVE) || h.value() == PrefRgb(COLOR_CALL_SITE_INACTIVE));
}

// The first match wins. The cursor row comes first while no text is selected, but unless a
// backtrace is selected, a program counter or call site row keeps its own colour so that the mark
// is not hidden. Then come the marks by line or by address, and instruction rows without one are
// shaded by block. Callers compare the result with preference colours to learn which case applied.
QRgb CSourceEditor::GetLineBackground(int docLine) const
{
  const DOC_LINE& line = GetLine(docLine);
  const QRgb base = GetBaseColor().rgb();
  if (line.textStart < 0)
    return base;
  if (docLine == m_cursor.y() && (!HasSelection() || m_anchor == m_selEnd)) {
    if (m_backtraceSelected)
      return PrefRgb(COLOR_PC_BACKTRACE);
    if (HasEditorFocus() && !IsPcOrCallSiteLine(docLine))
      return PrefRgb(COLOR_SELECTION_HIGHLIGHT);
  }
  if (line.isSource) {
    const auto h = m_lineHighlights.constFind(line.lineNumber);
    if (h == m_lineHighlights.constEnd())
      return base;
    // The program counter inside the line's instructions: the line itself
    // shows the inactive colour when its first instructions ran already.
    for (int k = 0; k < line.expansionCount; ++k) {
      // The first marked instruction decides, and the loop ends there.
      if (!m_addrHighlights.contains(static_cast<U32>(GetLine(docLine + 1 + k).addr)))
        continue;
      const qint64 maxLength = ElfApi::GetCoreServices().MaxInstLength();
      // Inactive if the marked instruction follows its neighbour within a block: at 0x104 after
      // 0x100 and 0x102, k is 2 and the step is 2. For the first instruction, or after a gap, the
      // line keeps its mark.
      if (k >= 1 && k < line.codeAddrs.size() &&
          qAbs(qint64(line.codeAddrs.at(k)) - qint64(line.codeAddrs.at(k - 1))) <= maxLength) {
        if (h.value() == PrefRgb(COLOR_PC_ACTIVE))
          return PrefRgb(COLOR_PC_INACTIVE);
        if (h.value() == PrefRgb(COLOR_CALL_SITE_ACTIVE))
          return PrefRgb(COLOR_CALL_SITE_INACTIVE);
        return base;
      }
      break;
    }
    return h.value();
  }
  const auto a = m_addrHighlights.constFind(static_cast<U32>(line.addr));
  if (a != m_addrHighlights.constEnd())
    return a.value();
  return GetShadedBaseColor(line.blockIndex % 2 ? 1 : 0).rgb();
}

// Mirrors the choices of GetLineBackground for the cursor row; the highlight's text colour belongs
// on the highlight's background, so change both together.
QColor CSourceEditor::GetLineTextColor(int docLine) const
{
  if (GetLine(docLine).textStart < 0)
    return GetBaseColor();
  if (docLine != m_cursor.y())
    return GetTextColor(true);
  if (HasSelection() && m_anchor != m_selEnd)
    return GetTextColor(true);
  if (m_backtraceSelected)
    return Qt::black;
  if (HasEditorFocus())
    return IsPcOrCallSiteLine(docLine) ? GetTextColor(true) : QColor::fromRgb(PrefRgb(COLOR_SELECTION_HIGHLIGHT_TEXT));
  return GetTextColor(true);
}

QColor CSourceEditor::GetLineNumberColor(int docLine) const
{
  const QRgb background = GetLineBackground(docLine);
  if (background == PrefRgb(COLOR_SELECTION_HIGHLIGHT))
    return GetLineTextColor(docLine);
  if (background == GetBaseColor().rgb())
    return GetTextColor(false);
  // The dim grey of the plain gutter vanishes on the light bars.
  return ReadableTextColor(QColor::fromRgb(background), GetTextColor(false));
}

// --- Painting ---

void CSourceEditor::PaintCanvas(QPainter& p)
{
  // A blink paints just the cursor over the pixels of the last full paint.
  if (m_repaintMode == 2) {
    m_blinkPhase = !m_blinkPhase;
    p.translate(-HScroll(), -VScroll() * m_lh);
    PaintCursor(p, m_blinkPhase);
    m_repaintMode = 0;
    return;
  }
  // Comes first, as a new range can change the scroll values that PaintFull reads.
  UpdateScrollBars();
  PaintFull(p);
  m_repaintMode = 0;
}

// Paints in layers: backgrounds, selection, text, gutter, cursor. Text scrolled to the left runs
// under the gutter, which is why the bar cells and line numbers fill their background after it.
void CSourceEditor::PaintFull(QPainter& p)
{
  const int hs = HScroll();
  const int top = VScroll();
  p.fillRect(m_canvas->rect(), GetBaseColor());
  p.setFont(m_canvas->font());
  // From here on coordinates are those of the document; parts that must not scroll sideways add hs
  // or HScroll() back.
  p.translate(-hs, -top * m_lh);
  const int wn = GetLineNumberWidth();
  const bool bar = IsExpansionBarShown();
  if (bar) {
    p.setPen(GetBaseWindowBlendColor());
    const int x = wn + m_lh + hs;
    p.drawLine(x, 0, x, m_lines.size() * m_lh + m_canvas->height());
  }
  if (m_widestLine < 0)
    GetWidestLine();
  const int rows = GetVisibleRowCount();
  const int last = std::min(top + rows, m_lines.size());
  for (int l = std::max(top, 0); l < last; ++l) {
    const QRgb background = GetLineBackground(l);
    if (background != 0xFFFFFFFFu)
      p.fillRect(GetLineRect(l), QColor::fromRgb(background));
  }
  PaintSelection(p);
  for (int l = std::max(top, 0); l < last; ++l)
    PaintRow(p, l);
  if (m_lineNumbersShown) {
    p.setFont(GetFont(FONT_LINE_NUMBERS));
    p.setPen(GetTextColor(false));
    for (int l = std::max(top, 0); l < last; ++l)
      PaintLineNumber(p, l);
  }
  if (m_blinkPhase && HasEditorFocus())
    PaintCursor(p, true);
}

void CSourceEditor::PaintRow(QPainter& p, int docLine)
{
  const DOC_LINE& line = GetLine(docLine);
  const int x0 = GetTextLeft();
  const int indent = line.isSource ? 0 : std::max(line.indent, 0);
  const int top = docLine * m_lh;
  if (!line.isSource && GetPrefValue(PREF_INDENT_INLINE_ASSEMBLY) != 0) {
    p.setPen(QPen(Qt::gray, m_strokeWidth));
    // Two thirds of a column left of the text: with columns of 9 pixels and an indent of 5, x is
    // x0 + 45 - 5, the fraction being cut off.
    const int x = x0 + indent * m_cw + static_cast<int>(-m_cw * 0.6666);
    p.drawLine(x, top - 1, x, top + m_lh + 1);
    if (GetLine(docLine + 1).isSource)
      p.drawLine(x, top + m_lh + 1, x + m_cw, top + m_lh + 1);
  }
  const QRect rect(x0 + indent * m_cw, top, kTextRectWidth, m_lh);
  if (m_syntaxHighlighting) {
    PaintSyntaxText(p, docLine, rect);
  } else {
    const bool selected = docLine == m_cursor.y() && HasEditorFocus() && !(HasSelection() && m_anchor != m_selEnd);
    p.setPen(selected ? QColor::fromRgb(PrefRgb(COLOR_SELECTION_HIGHLIGHT_TEXT)) : GetTextColor(true));
    if (line.isSource) {
      if (p.font() != GetFont(FONT_SRC_CODE))
        p.setFont(GetFont(FONT_SRC_CODE));
      p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 ExpandTabs(line.text.toString(), m_tabWidth));
    } else {
      // The disassembly view draws its own rows, here half transparent.
      QRect row = rect;
      CDisassemblyWindow::Instance()->PaintTextRow(&p, row, static_cast<U32>(line.addr), selected,
                                                   GetPrefValue(PREF_SHOW_ENCODINGS_SRC) != 0, true,
                                                   kExpansionAlpha);
    }
  }
  if (IsExpansionBarShown()) {
    const QRect cell(GetLineNumberWidth() + HScroll(), top, m_lh, m_lh);
    p.fillRect(cell, QColor::fromRgb(GetLineBackground(docLine)));
    if (LineHasCode(docLine))
      DrawExpandIndicator(GetExpansionIndicatorRect(docLine).translated(HScroll(), 0), &p, line.expanded);
  }
}

// Relies on the line above having been tokenized, as its commentState says whether a block comment
// is still open; the loop in PaintSyntaxText goes from top to bottom for that.
void CSourceEditor::Tokenize(int docLine)
{
  DOC_LINE& line = *m_lines[docLine];
  line.spans.clear();
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = docLine > 0 ? m_lines.at(docLine - 1)->commentState : 0;
  const QString text = line.text.toString();
  if (line.isSource) {
    TokenizeSourceLine(GetSourceLanguage(m_extension), text, spans, kinds, &state);
  } else {
    // The encoding column moves the mnemonic to the right, so the tokenizer is told the column
    // before each instruction line.
    SetDisassemblyMnemonicColumn(GetPrefValue(PREF_SHOW_ENCODINGS_SRC) != 0 ? kExpansionPrefixWithEncoding
                                                                            : kExpansionPrefix,
                                 kMnemonicWidth);
    state = 0;
    TokenizeDisassemblyLine(text, spans, kinds, &state);
  }
  line.commentState = state;
  // PaintSyntaxText draws spans and nothing else, so the stretches between tokens need spans as
  // well.
  FillHighlightGaps(spans, kinds, text.size());
  const QRgb textColor = GetTextColor(true).rgb();
  line.spans.reserve(spans.size());
  for (int i = 0; i < spans.size(); ++i) {
    QRgb color = GetSyntaxColor(kinds.at(i)).rgb();
    if (!line.isSource && color == textColor)
      color = ShadeColor(GetTextColor(true), 110).rgb();
    line.spans.append(DOC_SPAN{spans.at(i).start, spans.at(i).length, color});
  }
  line.tokenized = true;
}

void CSourceEditor::PaintSyntaxText(QPainter& p, int docLine, const QRect& rect)
{
  if (!m_lines.at(docLine)->tokenized) {
    // From the first line above that still needs it, so that block
    // comments carry their state down.
    int first = docLine;
    while (first > 0 && !m_lines.at(first - 1)->tokenized)
      --first;
    for (int l = first; l <= docLine; ++l)
      Tokenize(l);
  }
  const DOC_LINE& line = *m_lines.at(docLine);
  if (p.font() != GetFont(FONT_SRC_CODE))
    p.setFont(GetFont(FONT_SRC_CODE));
  // On the highlighted row one colour replaces those of the syntax, which might not stand out
  // against it.
  const bool selectedLine = GetLineBackground(docLine) == PrefRgb(COLOR_SELECTION_HIGHLIGHT);
  const QColor lineText = GetLineTextColor(docLine);
  int x = rect.left();
  if (!line.spans.isEmpty())
    x += line.spans.first().start * m_cw;
  for (const DOC_SPAN& span : line.spans) {
    const QString part = ExpandTabs(line.text.mid(span.start, span.length).toString(), m_tabWidth);
    const QColor color = selectedLine ? lineText : QColor::fromRgb(span.color);
    if (p.pen().color() != color)
      p.setPen(color);
    p.drawText(QRect(x, rect.top(), kTextRectWidth, m_lh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               part);
    // Moves on by cells, not by measured width, so the text stays in line with the cursor and the
    // selection, which use m_cw as well.
    x += m_cw * part.size();
  }
}

void CSourceEditor::PaintLineNumber(QPainter& p, int docLine)
{
  const int wn = GetLineNumberWidth();
  const int top = docLine * m_lh;
  const QRgb background = GetLineBackground(docLine);
  // The fill comes before the test, so rows without a number still get their gutter.
  p.fillRect(QRect(HScroll(), top, wn, m_lh), QColor::fromRgb(background));
  if (!IsLineNumberPainted(docLine))
    return;
  int x = HScroll() + kMargin;
  if (m_lnDigitWidth <= m_cw)
    x += (m_cw - m_lnDigitWidth + 1) / 2;
  int y = top;
  if (m_lnHeight <= m_lh)
    y += (m_lh - m_lnHeight) / 2;
  const QColor pen = GetLineNumberColor(docLine);
  if (p.pen().color() != pen)
    p.setPen(pen);
  p.drawText(QRect(x, y, wn, m_lnHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             QString::number(GetLine(docLine).lineNumber));
}

void CSourceEditor::PaintSelection(QPainter& p)
{
  if (!HasSelection() || m_anchor == m_selEnd)
    return;
  const QColor color = GetShadedBaseColor(1);
  const int x0 = GetTextLeft();
  const TEXT_RANGE r = GetSelectionRange();
  if (m_blockSelection) {
    p.setPen(color);
    p.setBrush(color);
    p.drawRect(
        QRect(QPoint(x0 + r.startCol * m_cw, r.startLine * m_lh), QPoint(x0 + r.endCol * m_cw, r.endLine * m_lh)));
    p.setBrush(Qt::NoBrush);
    return;
  }
  const int rows = GetVisibleRowCount();
  for (int l = r.startLine; l <= r.endLine; ++l) {
    const int row = l - VScroll();
    if (row < 0 || row > rows)
      continue;
    const int left = x0 + (l == r.startLine ? r.startCol * m_cw : 0);
    // Rows before the last are filled to the end of their text; an empty one ends at x0 - 1, left
    // of its start, and is skipped by the next test.
    const int right = l == r.endLine ? x0 + r.endCol * m_cw : x0 + GetVisualLength(l) * m_cw - 1;
    if (right > left)
      p.fillRect(QRect(left, l * m_lh, right - left, m_lh), color);
  }
}

// With on false the cursor is drawn in the row's background colour, which wipes it out for the
// dark half of the blink.
void CSourceEditor::PaintCursor(QPainter& p, bool on)
{
  if (m_cursor.y() < 0 || m_cursor.x() < 0)
    return;
  const double x = GetTextLeft() + m_cursor.x() * m_cw;
  // Scrolled out to the left, the cursor would land on the gutter.
  if (x < HScroll() + GetTextLeft())
    return;
  const QColor color = on ? GetLineTextColor(m_cursor.y()) : QColor::fromRgb(GetLineBackground(m_cursor.y()));
  p.setPen(color);
  const int top = m_cursor.y() * m_lh;
  const int bottom = top + m_lh - 1;
  // x is a whole number, so the two casts give neighbouring columns and a cursor 2 pixels wide:
  // 100 gives 99 and 100.
  p.drawLine(static_cast<int>(x - 0.5), top, static_cast<int>(x - 0.5), bottom);
  p.drawLine(static_cast<int>(x + 0.5), top, static_cast<int>(x + 0.5), bottom);
}
