// The source window's mouse: what a click records and arms, the drag of a
// selected name, the Ctrl+wheel zoom of the source font, the pointer moves
// that arm the header bar and the tool tips, and the side-bar clicks that
// set, clear, disable and enable breakpoints.
#include "ui/source/SourceWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/PrefValues.h"
#include "core/TextPositions.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "values/BreakpointList.h"
#include "values/Expression.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

// Mouse events on the editor, its canvas and the window itself all pass through eventFilter, which
// tells them apart by the watched object. The editor must exist by now. Without mouse tracking the
// canvas reports moves only while a button is held, so a bare move would arm neither tool tip nor
// header bar timer.
void CSourceWindow::InstallMouseFilters()
{
  m_editor->installEventFilter(this);
  m_editor->GetCanvas()->installEventFilter(this);
  installEventFilter(this);
  m_editor->GetCanvas()->setMouseTracking(true);
}

bool CSourceWindow::eventFilter(QObject* watched, QEvent* event)
{
  const bool inEditor = m_editor && (watched == m_editor || watched == m_editor->GetCanvas());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      OnMouseButtonClicked(watched, static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonRelease:
      OnMouseButtonReleased(watched, static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonDblClick:
      OnMouseButtonDoubleClicked(watched, static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseMove:
      if (inEditor)
        OnMouseMoved(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::Leave:
      if (watched == this) {
        CToolTip::Instance()->Cancel();
        m_tooltipMousePos = QPoint(-1, -1);
      }
      break;
    case QEvent::Wheel:
      // A Ctrl+wheel zoom is the one event swallowed here. The others are only observed and go on
      // to the base class.
      if (OnMouseWheelScrolled(watched, static_cast<QWheelEvent*>(event)))
        return true;
      break;
    default: break;
  }
  return CWindow::eventFilter(watched, event);
}

void CSourceWindow::OnMouseButtonClicked(QObject* source, QMouseEvent* event)
{
  m_tooltipDelayTimer->stop();
  CToolTip::Instance()->Cancel();
  // In the window's coordinates, whichever widget the press reached.
  QWidget* widget = qobject_cast<QWidget*>(source);
  m_pressPos = widget && widget != this ? widget->mapTo(this, event->pos()) : event->pos();
  if (m_editor && source == m_editor->GetCanvas())
    OnEditorClicked(event->pos(), static_cast<int>(event->button()));
  if (source == GetTabBar())
    OnTabBarClicked(event->pos(), static_cast<int>(event->button()));
  if (m_editor)
    m_editor->setFocus();
  else
    setFocus();
  if (source == GetTabBar())
    SetFocus();
}

void CSourceWindow::OnMouseButtonReleased(QObject*, QMouseEvent*)
{
  m_dragPending = false;
  // The selected expression's value shows after the delay.
  if (m_editor && m_editor->HasSelection())
    m_tooltipDelayTimer->start();
}

void CSourceWindow::OnMouseButtonDoubleClicked(QObject* source, QMouseEvent* event)
{
  QWidget* widget = qobject_cast<QWidget*>(source);
  m_pressPos = widget && widget != this ? widget->mapTo(this, event->pos()) : event->pos();
  if (m_editor && (source == m_editor || source == m_editor->GetCanvas()))
    OnEditorDoubleClicked(event->pos(), static_cast<int>(event->button()));
}

// The press that began the double click has usually recorded the line already; AddObservationPoint
// then adds no duplicate and only moves the index to the newest point.
void CSourceWindow::OnEditorDoubleClicked(QPoint pos, int)
{
  AddObservationPoint(m_editor->GetTextPosAt(pos));
}

// The filter runs before the canvas handles the press, so the selection read here is the one from
// before it. A selection becomes the commands' argument even when the press lands elsewhere; else
// the word under the pointer does, and with neither the arguments stay as they were.
void CSourceWindow::OnEditorClicked(QPoint pos, int)
{
  const QPoint textPos = m_editor->GetTextPosAt(pos);
  AddObservationPoint(textPos);
  m_pressPos = m_editor->GetCanvas()->mapTo(this, pos);
  m_dragPending = false;
  const int commands[] = {kWatchAdd, kDataGraphAdd, kViewData, kViewMemoryMap, kViewSource};
  const QString selected = m_editor->GetSelectedText();
  const QString word = m_editor->GetWordAt(pos, 0, false);
  if (!selected.isEmpty()) {
    for (int command : commands)
      SetCommandArgs(command, selected);
    // Only a press on a word that is the whole selection arms a drag: with "count" selected, a
    // press on count does; with "a + b" selected, a press on a does not.
    if (word == selected) {
      m_dragPending = true;
      m_dragText = word;
    }
  } else if (!word.isEmpty()) {
    for (int command : commands)
      SetCommandArgs(command, word);
  }
}

void CSourceWindow::OnMouseMoved(QMouseEvent* event)
{
  // The move may come from the editor's frame or from its canvas.
  QWidget* canvas = m_editor->GetCanvas();
  const QPoint canvasPos = canvas->mapFromGlobal(event->globalPos());
  m_tooltipMousePos = canvasPos;
  HideTooltipWhenCursorOutsideEditor();
  // The call returns once the drag has ended. The button's release goes to the drag, not to this
  // window, so the flag is cleared here rather than in OnMouseButtonReleased.
  if (m_dragPending && StartDragIfNeeded(canvasPos))
    m_dragPending = false;
  if (GetHeaderBar())
    ArmHeaderBarUpdateTimer();
  ShowTooltipDelayed(canvas->mapTo(this, canvasPos));
}

bool CSourceWindow::StartDragIfNeeded(const QPoint& pos)
{
  if (!m_dragPending || m_dragText.isEmpty() || !m_editor->HasSelection())
    return false;
  if (!(QApplication::mouseButtons() & Qt::LeftButton))
    return false;
  // Both points are in the window's coordinates. With a start distance of 10, a move of 6 right
  // and 3 down (9) is still a click, while 6 and 4 (10) starts the drag.
  if ((m_editor->GetCanvas()->mapTo(this, pos) - m_pressPos).manhattanLength() < QApplication::startDragDistance())
    return false;
  QDrag* drag = CreateDrag(m_dragText);
  drag->exec(Qt::CopyAction);
  return true;
}

QDrag* CSourceWindow::CreateDrag(const QString& text)
{
  QPixmap pixmap(GetTextWidth(FONT_SRC_CODE, text) + 8, GetLineHeight(FONT_SRC_CODE) + 3);
  {
    QPainter painter(&pixmap);
    painter.setFont(m_editor->font());
    painter.setBrush(GetBaseColor());
    painter.setPen(GetTextColor(true));
    painter.drawRect(pixmap.rect());
    painter.drawText(QRect(4, 1, pixmap.width(), pixmap.height() - 2), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  const QPoint cursor = m_editor->GetCursorTextPos();
  const DOC_LINE& line = m_editor->GetLine(m_editor->GetSourceLineOf(cursor.y()));
  const CSrcLoc scope(m_currentFileNo, static_cast<U32>(std::max(line.lineNumber, cursor.y() + 1)),
                      static_cast<U32>(std::max(0, cursor.x())));
  auto* mime = new QMimeData;
  // The pixmap shows the bare name, but the dropped text is what QualifyName makes of it for the
  // cursor's location. The drag takes over the mime data.
  mime->setText(CExpression::QualifyName(text, scope));
  auto* drag = new QDrag(m_editor);
  drag->setMimeData(mime);
  drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
  drag->setPixmap(pixmap);
  return drag;
}

bool CSourceWindow::OnMouseWheelScrolled(QObject* source, QWheelEvent* event)
{
  if (!m_editor || source != m_editor->GetCanvas() || !(event->modifiers() & Qt::ControlModifier))
    return false;
  const int delta = event->angleDelta().y();
  if (delta == 0)
    return false;
  // Angle deltas come in eighths of a degree and a usual wheel notch is 15 degrees: 120 / 8 / 15
  // gives 1 point, -240 gives -2. A fine touchpad delta of 60 gives 0, so the size stays but the
  // event is still consumed.
  const int steps = delta / 8 / 15;
  QFont font = m_editor->font();
  font.setPointSize(std::max(1, font.pointSize() + steps));
  SetFont(FONT_SRC_CODE, font);
  return true;
}

// ---- Context menus ----

void CSourceWindow::ShowContextMenu(QPoint pos)
{
  const struct {
    QWidget* widget;
    void (CSourceWindow::*handler)(QPoint);
  } areas[] = {
    {GetTabBar(), &CSourceWindow::OnTabBarContextMenuRequested},
    {m_sideBar, &CSourceWindow::OnSideBarContextMenuRequested},
    {GetHeaderBar(), &CSourceWindow::OnHeaderBarContextMenuRequested},
    {m_editor, &CSourceWindow::OnContextMenuRequested},
  };
  // The first visible area under the point wins and gets the point in its own coordinates; outside
  // all of them no menu opens.
  for (const auto& area : areas) {
    if (!area.widget || !area.widget->isVisible())
      continue;
    const QPoint local = area.widget->mapFrom(this, pos);
    if (area.widget->rect().contains(local)) {
      (this->*area.handler)(local);
      return;
    }
  }
}

// Turns a column and document line into pixels of this window. At column 10, with characters 8
// wide, the text's left at 40, a scroll of 16 and the editor at 30, x is 80 + 40 - 16 + 30 = 134.
QPoint CSourceWindow::GetWindowPos(const QPoint& textPos) const
{
  if (!m_editor)
    return QPoint(0, 0);
  const QPoint editorPos = m_editor->mapTo(this, QPoint(0, 0));
  return QPoint(textPos.x() * m_editor->GetCharWidth() + m_editor->GetTextLeft() - m_hScrollBar->value() +
                    editorPos.x(),
                m_editor->LineToRow(textPos.y()) * m_editor->GetRowHeight() + editorPos.y());
}

// Reason 0 follows the mouse. Otherwise the menu goes one row below the text cursor, leaving its
// line visible, unless the cursor sits at the very start of the text, which counts as not placed.
QPoint CSourceWindow::GetContextMenuPos(int reason) const
{
  const QPoint mouse = mapFromGlobal(QCursor::pos());
  if (reason == 0 || !m_editor)
    return mouse;
  const QPoint cursor = m_editor->GetCursorTextPos();
  if (cursor.x() <= 0 && cursor.y() <= 0)
    return mouse;
  return GetWindowPos(cursor) + QPoint(0, m_editor->GetRowHeight());
}

// ---- Side bar ----

void CSourceWindow::OnSidebarClicked(int row, int button)
{
  const int docLine = m_vScrollBar->value() + row;
  if (!IsShowingDocument() || row < 0 || docLine >= m_editor->GetLineCount())
    return;
  const DOC_LINE& line = m_editor->GetLine(docLine);
  const bool source = line.isSource;
  U64 address = 0;
  if (source) {
    const RowAddrs addrs = GetRowAddrs(docLine);
    address = addrs.start == 0xFFFFFFFF ? 0 : addrs.start;
  } else {
    address = line.addr > 0xFFFFFFFFull ? 0 : line.addr;
  }
  // 0 stands for no address, so a row without code neither announces nor changes anything.
  if (address == 0)
    return;
  const U32 fileNo = m_editor->GetFileNo();
  const CSrcLoc loc(fileNo, static_cast<U32>(line.lineNumber), 0);
  // Announced before the command runs, because without arguments the command acts on the announced
  // row. A right click stops after this.
  if (source)
    emit SrcLocSelected(loc, 0);
  else
    emit InstSelected(static_cast<I64>(address));
  if (button == Qt::RightButton)
    return;
  BreakpointRecord bp;
  if (m_breakpoints)
    bp = source ? m_breakpoints->GetBreakpoint(loc) : m_breakpoints->GetBreakpoint(address);
  // State OFF sets a breakpoint and any other state clears it, except for a derived one on an
  // instruction row, which is switched between disabled and enabled.
  int command = kBPClear;
  if (bp.state == BP_STATE_OFF)
    command = kBPSet;
  else if (!source && bp.derived)
    command = bp.state == BP_STATE_ON ? kBPDisable : kBPEnable;
  if (!IsCommandEnabled(command, true))
    return;
  // Arguments left by an earlier call would win over the announced row.
  ClearCommandData(command);
  TriggerCommand(command);
}
