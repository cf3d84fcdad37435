// The source editor's keys and mouse: the events of the canvas, cursor moves
// by key and word, stream and block selections by Shift and the mouse, the
// words under a pixel or the cursor, and the wheel. Keys that change text
// go to the editing code.
#include "ui/source/SourceEditor.h"

#include "core/TextPositions.h"
#include "device/Device.h"
#include "ui/framework/Input.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A word boundary, a line feed or a carriage return.
const QRegularExpression& WordStopPattern()
{
  static const QRegularExpression pattern(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  return pattern;
}

}  // namespace

bool CSourceEditor::eventFilter(QObject* watched, QEvent* event)
{
  const bool hasLines = !m_lines.isEmpty();
  // A paint or a handled key ends here with true; the other events are acted on and then passed on
  // to the base class. The mouse handlers work on rows of m_lines, so presses, moves and double
  // clicks are skipped while the document is empty.
  if (watched == m_canvas) {
    switch (event->type()) {
    case QEvent::Paint:
      return OnPaint(m_canvas);
    case QEvent::KeyPress:
      if (OnKeyPressed(static_cast<QKeyEvent*>(event)))
        return true;
      break;
    case QEvent::KeyRelease:
      OnKeyReleased(static_cast<QKeyEvent*>(event));
      break;
    case QEvent::FocusIn:
      if (hasLines)
        m_blinkTimer->start();
      break;
    case QEvent::FocusOut:
      if (hasLines)
        m_blinkTimer->stop();
      break;
    case QEvent::MouseButtonPress:
      if (hasLines)
        OnMouseButtonClicked(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonDblClick:
      if (hasLines)
        OnMouseButtonDoubleClicked(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonRelease:
      OnMouseButtonReleased(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseMove:
      if (hasLines)
        OnMouseMoved(static_cast<QMouseEvent*>(event));
      break;
    default:
      break;
    }
  } else if (watched == this && event->type() == QEvent::Wheel && hasLines) {
    OnMouseWheelScrolled(static_cast<QWheelEvent*>(event));
  }
  return QFrame::eventFilter(watched, event);
}

// --- Keys ---

bool CSourceEditor::OnKeyPressed(QKeyEvent* pEvent)
{
  if (!HasEditorFocus())
    return false;
  // Starting a running timer again puts off the next blink while keys are coming in; a stopped
  // timer is left stopped, as it is without focus.
  if (m_blinkTimer->isActive())
    m_blinkTimer->start();
  if (!CInput::IsEditingKey(pEvent))
    return OnKeyPressedViewMode(pEvent);
  if (!IsEditAllowed())
    return false;
  return OnKeyPressedEditMode(pEvent);
}

bool CSourceEditor::OnKeyPressedViewMode(const QKeyEvent* pEvent)
{
  const bool empty = m_lines.isEmpty();
  switch (pEvent->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
    // An empty document has no line to move on.
    if (!empty)
      OnArrowKeyPressedViewMode(pEvent);
    return true;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    if (!empty)
      OnPageKeyPressedViewMode(pEvent);
    return true;
  case Qt::Key_Home:
  case Qt::Key_End:
    if (!empty)
      OnHomeEndKeyPressedViewMode(pEvent);
    return true;
  case Qt::Key_A:
    if (CInput::IsCtrlPressed(pEvent))
      OnActionSelectAllTriggered();
    return true;
  default:
    return false;
  }
}

// Gives the first key press a starting point: while the cursor has no row, it goes to the live
// program counter, or to m_pcAddr without a device. GetTextPosOfAddr answering (0, 0) is taken as
// not found, and m_pcLocation is used instead.
void CSourceEditor::PlaceCursorOnPc()
{
  if (m_cursor.y() >= 0)
    return;
  const U32 pc = CDevice::Exists() ? static_cast<U32>(CDevice::Instance()->ExecState.PC.load()) : m_pcAddr;
  QPoint pos = GetTextPosOfAddr(pc);
  if (pos == QPoint(0, 0))
    pos = GetTextPos(m_pcLocation);
  SetCursorTextPos(pos);
}

// Opens a cursor move by key, and must run before the cursor changes: with Shift the old position
// becomes the anchor, unless a selection is already there to extend. Without Shift the selection
// is dropped. EndKeyMove closes the move.
void CSourceEditor::BeginKeyMove(const QKeyEvent* event)
{
  PlaceCursorOnPc();
  if (!CInput::IsShiftPressed(event)) {
    m_anchor = m_selEnd = QPoint(-1, -1);
    return;
  }
  if (!HasSelection() || m_anchor == m_selEnd) {
    m_anchor = m_selEnd = m_cursor;
    m_blockSelection = false;
    emit TextSelectionChanged();
  }
}

// Second half of the bracket: after the cursor has moved, its new position becomes the end of the
// selection. Key selections are stream selections, so a block selection being extended turns into
// one.
void CSourceEditor::EndKeyMove(const QKeyEvent* event)
{
  if (!CInput::IsShiftPressed(event))
    return;
  if (m_anchor.x() < 0 || m_anchor.y() < 0)
    m_anchor = QPoint(0, 0);
  m_selEnd = m_cursor;
  m_blockSelection = false;
  Repaint();
  emit TextSelectionChanged();
}

void CSourceEditor::OnArrowKeyPressedViewMode(const QKeyEvent* pEvent)
{
  const bool ctrl = CInput::IsCtrlPressed(pEvent);
  const int key = pEvent->key();
  // Leaves before BeginKeyMove, so the selection survives; the caller still reports the key as
  // used.
  if (ctrl && (key == Qt::Key_Up || key == Qt::Key_Down))
    return;
  BeginKeyMove(pEvent);
  // Read after BeginKeyMove, which may just have placed the cursor.
  const int x = m_cursor.x();
  const int y = m_cursor.y();
  const int last = m_lines.size() - 1;
  bool horizontal = true;
  if (ctrl && key == Qt::Key_Left) {
    MoveWordLeft();
  } else if (ctrl && key == Qt::Key_Right) {
    MoveWordRight();
  } else if (key == Qt::Key_Left) {
    if (x > 0)
      SetCursorTextPos(QPoint(x - 1, y));
    else if (y > 0)
      SetCursorTextPos(QPoint(GetVisualLength(y - 1), y - 1));
  } else if (key == Qt::Key_Right) {
    if (x < GetVisualLength(y))
      SetCursorTextPos(QPoint(x + 1, y));
    else if (y < last)
      SetCursorTextPos(QPoint(0, y + 1));
  } else {
    horizontal = false;
    if (key == Qt::Key_Up && y > 0)
      SetCursorTextPos(QPoint(m_preferredColumn, y - 1));
    else if (key == Qt::Key_Down && y < last)
      SetCursorTextPos(QPoint(m_preferredColumn, y + 1));
  }
  // Up and Down return to the column the cursor was moved to sideways.
  if (horizontal)
    m_preferredColumn = m_cursor.x();
  EndKeyMove(pEvent);
  EnsureCursorVisible();
}

// View and cursor move by the same step, so the cursor keeps its place on the screen except near
// the ends of the document. The step is normally one row less than the view holds, which leaves
// one row of overlap.
void CSourceEditor::OnPageKeyPressedViewMode(const QKeyEvent* pEvent)
{
  BeginKeyMove(pEvent);
  const int step = m_vScrollBar ? m_vScrollBar->pageStep() : std::max(1, GetVisibleRowCount() - 1);
  if (pEvent->key() == Qt::Key_PageUp) {
    SetVScroll(VScroll() - step);
    SetCursorTextPos(QPoint(m_preferredColumn, std::max(m_cursor.y() - step, 0)));
  } else {
    SetVScroll(VScroll() + step);
    SetCursorTextPos(QPoint(m_preferredColumn, std::max(0, std::min(m_cursor.y() + step, m_lines.size() - 1))));
  }
  EndKeyMove(pEvent);
}

void CSourceEditor::OnHomeEndKeyPressedViewMode(const QKeyEvent* pEvent)
{
  BeginKeyMove(pEvent);
  const bool ctrl = CInput::IsCtrlPressed(pEvent);
  const int last = std::max(m_lines.size() - 1, 0);
  if (pEvent->key() == Qt::Key_Home)
    SetCursorTextPos(ctrl ? QPoint(0, 0) : QPoint(0, m_cursor.y()));
  else if (ctrl)
    SetCursorTextPos(QPoint(GetVisualLength(last), last));
  else
    SetCursorTextPos(QPoint(GetVisualLength(m_cursor.y()), m_cursor.y()));
  m_preferredColumn = m_cursor.x();
  EndKeyMove(pEvent);
  EnsureCursorVisible();
}

// Word moves search the document text; an instruction line has no text of
// its own there, so the cursor moves by one column instead.
void CSourceEditor::MoveWordRight()
{
  const int y = m_cursor.y();
  const DOC_LINE& line = GetLine(y);
  if (line.textStart < 0)
    return;
  if (!line.isSource) {
    SetCursorTextPos(QPoint(m_cursor.x() + 1, y));
    return;
  }
  // The cursor counts columns with tabs expanded, the document text counts characters; the search
  // needs the latter.
  const int index = line.textStart + VisualColumnToIndex(line.text, m_cursor.x(), m_tabWidth);
  // At a line break the cursor goes to the next row, which is the first instruction if the line
  // shows any.
  if (index < m_text.size() && (m_text.at(index) == QLatin1Char('\n') || m_text.at(index) == QLatin1Char('\r'))) {
    if (y + 1 < m_lines.size())
      SetCursorTextPos(QPoint(0, y + 1));
    return;
  }
  // Starts one past the cursor, or the boundary it stands on would be found again. In "foo bar"
  // from column 0 the match is at 3.
  const QRegularExpressionMatch match = WordStopPattern().match(m_text, index + 1);
  if (!match.hasMatch()) {
    const int last = m_lines.size() - 1;
    SetCursorTextPos(QPoint(GetVisualLength(last), last));
    return;
  }
  const int column = std::min(match.capturedStart() - line.textStart, line.length);
  const QStringRef head = line.text.left(column);
  // Back to visual columns: each tab before the stop counts m_tabWidth instead of 1. With width 4,
  // index 1 after a leading tab becomes column 1 + 3 = 4.
  SetCursorTextPos(QPoint(column + (m_tabWidth - 1) * static_cast<int>(head.count(QLatin1Char('\t'))), y));
}

void CSourceEditor::MoveWordLeft()
{
  const int y = m_cursor.y();
  const DOC_LINE& line = GetLine(y);
  if (line.textStart < 0)
    return;
  if (m_cursor.x() == 0) {
    if (y > 0)
      SetCursorTextPos(QPoint(0, y - 1));
    return;
  }
  if (!line.isSource) {
    SetCursorTextPos(QPoint(m_cursor.x() - 1, y));
    return;
  }
  const int index = line.textStart + VisualColumnToIndex(line.text, m_cursor.x(), m_tabWidth);
  const int found = m_text.lastIndexOf(WordStopPattern(), index - 1);
  if (found < 0) {
    SetCursorTextPos(QPoint(0, 0));
    return;
  }
  // A stop found above this line, such as the line break before leading blanks, gives a negative
  // offset, which becomes column 0.
  const int column = std::max(0, std::min(found - line.textStart, line.length));
  const QStringRef head = line.text.left(column);
  SetCursorTextPos(QPoint(column + (m_tabWidth - 1) * static_cast<int>(head.count(QLatin1Char('\t'))), y));
}

// --- Mouse ---

int CSourceEditor::ColumnAt(int widgetX, int docLine, bool nearest) const
{
  // The column is counted from the start of the row's text, so an instruction's indent is taken
  // off. With nearest it rounds to the closest gap between characters: for 8-pixel columns a
  // dividend of 5 gives (5 + 4) / 8 = 1, and without it 0, the character under the pixel. Left of
  // the text the result is -1.
  int dividend = widgetX + HScroll() - GetTextLeft() + kMargin;
  const DOC_LINE& line = GetLine(docLine);
  if (line.textStart >= 0 && !line.isSource)
    dividend -= std::max(line.indent, 0) * m_cw;
  if (nearest)
    dividend += m_cw / 2;
  return dividend >= (nearest ? 1 : 0) ? dividend / m_cw : -1;
}

bool CSourceEditor::IsInExpansionBar(int widgetX) const
{
  const int wn = GetLineNumberWidth();
  return IsExpansionBarShown() && widgetX > wn && widgetX < wn + m_lh;
}

// The row comes from m_cursor, so the cursor has to be set first. A block takes its column from
// the pixel, without regard to the line's length. A stream takes the cursor itself, except on an
// instruction row, where the indent that ColumnAt took off is added back: character 2 at indent 5
// gives column 7.
QPoint CSourceEditor::SelectionPointAt(const QPoint& widgetPos, bool block) const
{
  if (block)
    return QPoint(std::max(GetTextPosAt(widgetPos).x(), 0), m_cursor.y());
  const DOC_LINE& line = GetLine(m_cursor.y());
  if (line.textStart >= 0 && !line.isSource)
    return QPoint(std::max(ColumnAt(widgetPos.x(), m_cursor.y(), true), 0) + std::max(line.indent, 0), m_cursor.y());
  return m_cursor;
}

void CSourceEditor::StartSelection(const QPoint& widgetPos, bool block)
{
  m_anchor = m_selEnd = SelectionPointAt(widgetPos, block);
  m_blockSelection = block;
  Repaint();
  emit TextSelectionChanged();
}

// An anchor at (0, 0) is a selection from the start of the document.
void CSourceEditor::ExtendSelection(const QPoint& widgetPos)
{
  // A negative anchor, as BeginKeyMove leaves without Shift, means there is nothing to extend.
  if (m_anchor.x() < 0 || m_anchor.y() < 0)
    return;
  m_selEnd = SelectionPointAt(widgetPos, m_blockSelection);
  Repaint();
  emit TextSelectionChanged();
}

// The order matters: the expansion bar gets the press first, then the cursor moves, and the
// selection comes last because SelectionPointAt reads the cursor. The right button moves the
// cursor too, before the menu signal.
void CSourceEditor::OnMouseButtonClicked(const QMouseEvent* pEvent)
{
  if (HandleExpansionBarPress(pEvent))
    return;
  const QPoint p = pEvent->pos();
  // Below the last line the cursor stays on the last line.
  QPoint pos = GetTextPosAt(p);
  pos.setY(std::min(pos.y(), m_lines.size() - 1));
  SetCursorTextPos(pos);
  m_preferredColumn = m_cursor.x();
  if (pEvent->button() == Qt::LeftButton) {
    if (pEvent->modifiers() & Qt::ShiftModifier)
      ExtendSelection(p);
    else if (p.x() < GetTextLeft() - kMargin)
      ClearSelection();
    else
      StartSelection(p, (pEvent->modifiers() & Qt::AltModifier) != 0);
  } else if (pEvent->button() == Qt::RightButton) {
    emit CustomContextMenuRequested(p);
  }
}

void CSourceEditor::OnMouseButtonDoubleClicked(const QMouseEvent* pEvent)
{
  // Qt delivers the second press of a quick pair as a double click, so the bar treats it as
  // another press.
  if (IsInExpansionBar(pEvent->pos().x())) {
    OnMouseButtonClicked(pEvent);
    return;
  }
  if (pEvent->button() != Qt::LeftButton)
    return;
  const int docLine = GetLineAt(pEvent->pos().y());
  const DOC_LINE& line = GetLine(docLine);
  if (line.textStart < 0)
    return;
  // The character under the pixel is wanted here, not the nearest gap, and a pixel left of the
  // text selects nothing.
  const int column = ColumnAt(pEvent->pos().x(), docLine, false);
  if (column < 0)
    return;
  int start = 0;
  int length = 0;
  GetWordBounds(ExpandTabs(line.text.toString(), m_tabWidth), column, &start, &length);
  SetSelection(QPoint(start, docLine), length);
}

void CSourceEditor::OnMouseMoved(const QMouseEvent* pEvent)
{
  const QPoint p = pEvent->pos();
  const bool inBar = IsInExpansionBar(p.x());
  const Qt::CursorShape shape = inBar ? Qt::ArrowCursor : Qt::IBeamCursor;
  if (m_canvas->cursor().shape() != shape)
    m_canvas->setCursor(shape);
  if (!(pEvent->buttons() & Qt::LeftButton))
    return;
  QPoint pos = GetTextPosAt(p);
  // Dragging above or below the text holds the cursor on the first or last row.
  pos.setY(std::max(0, std::min(pos.y(), m_lines.size() - 1)));
  SetCursorTextPos(pos);
  m_preferredColumn = m_cursor.x();
  if (!inBar)
    ExtendSelection(p);
  Repaint();
}

void CSourceEditor::OnMouseWheelScrolled(const QWheelEvent* pEvent)
{
  if (m_blinkTimer->isActive())
    m_blinkTimer->start();
  const QPoint delta = pEvent->angleDelta();
  // A purely sideways turn goes to the horizontal bar; anything with a vertical part goes to the
  // vertical one.
  QScrollBar* bar = delta.x() != 0 && delta.y() == 0 ? m_hScrollBar : m_vScrollBar;
  if (!bar)
    return;
  QWheelEvent copy(pEvent->position(), pEvent->globalPosition(), pEvent->pixelDelta(), delta, pEvent->buttons(),
                   pEvent->modifiers(), pEvent->phase(), pEvent->inverted(), pEvent->source());
  QApplication::sendEvent(bar, &copy);
}

// --- Words and the selection rectangle ---

QRect CSourceEditor::GetSelectionRect() const
{
  if (!HasSelection())
    return QRect();
  const int x0 = GetTextLeft() - HScroll();
  const int v = VScroll();
  const TEXT_RANGE r = GetSelectionRange();
  // A block's end line is already one past its last line.
  const int bottom = m_blockSelection ? r.endLine : r.endLine + 1;
  return QRect(QPoint(r.startCol * m_cw + x0, (r.startLine - v) * m_lh),
               QPoint(r.endCol * m_cw + x0, (bottom - v) * m_lh));
}

namespace {

// Cuts out an expression for kind 1, an include file name for 2, and a plain word for other
// values. A negative column or a hit without length gives an empty string.
QString WordOfKind(const QString& text, int column, int kind)
{
  if (column < 0)
    return QString();
  int start = 0;
  int length = 0;
  if (kind == 1)
    GetExpressionBounds(text, column, &start, &length);
  else if (kind == 2)
    GetIncludeFileBounds(text, column, &start, &length);
  else
    GetWordBounds(text, column, &start, &length);
  return length > 0 ? text.mid(start, length) : QString();
}

}  // namespace

QString CSourceEditor::GetWordAt(const QPoint& widgetPos, int kind, bool nearest) const
{
  const int docLine = GetLineAt(widgetPos.y());
  const DOC_LINE& line = GetLine(docLine);
  if (line.textStart < 0)
    return QString();
  return WordOfKind(ExpandTabs(line.text.toString(), m_tabWidth), ColumnAt(widgetPos.x(), docLine, nearest), kind);
}

QString CSourceEditor::GetWordAtCursor(int kind) const
{
  const DOC_LINE& line = GetLine(m_cursor.y());
  if (line.textStart < 0 || m_cursor.x() < 0)
    return QString();
  // On an instruction row the cursor column includes the indent; in front of the text the
  // difference is negative, and WordOfKind then returns an empty string.
  const int column = line.isSource ? m_cursor.x() : m_cursor.x() - std::max(line.indent, 0);
  return WordOfKind(ExpandTabs(line.text.toString(), m_tabWidth), column, kind);
}
