// What the user does in the data graph window: its actions, the setup
// page's context menu, dropped expressions, Ctrl+Tab between the pages, the
// focus of the page shown, the plot's own keys, and the cursor shared by the
// plot, the samples table and the other windows' time selections.
#include "ui/graphs/DataGraphWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/Icons.h"
#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/TreeView.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/GraphWidget.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QToolBar>
#include <QKeyEvent>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

namespace {

// The samples table's row in the middle of its page: what it shows.
I64 ShownRow(const CTableWidget* table)
{
  // With top row 100 and 21 visible rows this gives 100 + 21 / 2 = 110. UpdateCursor compares the
  // result with the row it wants and OnTabIndexChanged scrolls back to it, so both count on
  // SetScrollPosition taking the middle row too.
  return table->GetTopRow() + table->GetVisibleRowCount() / 2;
}

}  // namespace

// Runs after the form is built: the timers, actions, tabs, plot and table are used here without a
// null check.
void CDataGraphWindow::InitConnections()
{
  Connect(m_ReadTimer, SIGNAL(timeout()), this, SLOT(OnReadTimerTimeout()));
  Connect(m_SampleTimer, SIGNAL(timeout()), this, SLOT(OnUpdateTimerTimeout()));
  Connect(actionDataGraphClearData, SIGNAL(triggered()), this, SLOT(OnActionClearDataTriggered()));
  Connect(actionDataGraphRemove, SIGNAL(triggered()), this, SLOT(OnActionRemoveTriggered()));
  // Remove All asks first, whatever the window's confirmation flag says.
  Disconnect(actionWinClear, SIGNAL(triggered()), this, SLOT(OnActionClearTriggered()));
  Connect(actionWinClear, SIGNAL(triggered()), this, SLOT(OnActionRemoveAllTriggered()));
  Connect(m_TabWidget, SIGNAL(currentChanged(int)), m_StackedWidget, SLOT(setCurrentIndex(int)));
  // Connected after the stacked widget's slot. Qt calls the slots of a signal in the order of
  // connection, so the new page is already current when OnTabIndexChanged gives it the focus.
  Connect(m_TabWidget, SIGNAL(currentChanged(int)), this, SLOT(OnTabIndexChanged(int)));
  Connect(m_SamplesTable, SIGNAL(RowSelected(U64)), this, SLOT(OnSampleListRowSelected(U64)));
  Connect(m_GraphWidget, SIGNAL(CursorMoved(double)), this, SLOT(OnCursorMoved(double)));
  Connect(m_GraphWidget, SIGNAL(SettingChanged(int, int)), this, SLOT(OnGraphWidgetSettingChanged(int, int)));
  Connect(actionDataGraphUniformSampleSpacing, SIGNAL(triggered()), this, SLOT(OnActionTSFromFreqTriggered()));
  Connect(actionDataGraphShowToolbar, SIGNAL(triggered()), this, SLOT(OnActionShowToolbarTriggered()));
  m_StackedWidget->installEventFilter(this);
  m_ToolBar->installEventFilter(this);
  // Ctrl+Tab is taken where the pages' widgets would otherwise keep it.
  m_GraphWidget->installEventFilter(this);
  // An event filter sees only what is sent to the object it is installed on, so the canvas and the
  // table's viewport need it as well as the widgets around them.
  m_GraphWidget->GetCanvas()->installEventFilter(this);
  m_SamplesTable->GetTable()->installEventFilter(this);
  m_SamplesTable->GetTable()->viewport()->installEventFilter(this);
}

// ---- Actions ----

void CDataGraphWindow::OnActionAddTriggered()
{
  CInputDialog dialog(this);
  dialog.SetTitle(QStringLiteral("Add Expression"));
  dialog.SetLabel(QStringLiteral("Expression"));
  dialog.SetTextValue(QString());
  dialog.setWindowIcon(GetIcon(QStringLiteral("symbol-plus.png")));
  const QString text = dialog.GetText();
  // The list is not changed here. The text goes out as a kWindowAdd command that names this
  // window, just as a dropped text does.
  if (!text.isEmpty())
    PerformCommand(kWindowAdd, GetName(), text);
}

void CDataGraphWindow::OnActionRemoveTriggered()
{
  // The view's current index is mapped to the source model first, since the sibling lookup below
  // uses the columns of the setup model.
  const QModelIndex index = MapToSource(GetCurrentIndex(-1));
  if (!index.isValid())
    return;
  // The entry row has no text and removes nothing.
  const QString text = index.sibling(index.row(), DGS_EXPRESSION).data(Qt::DisplayRole).toString();
  if (!text.isEmpty())
    PerformCommand(kWindowRemove, GetName(), text);
}

void CDataGraphWindow::OnActionRemoveAllTriggered()
{
  // sender() is the action only while a signal runs this slot; in a direct call it is null, and
  // ConfirmClearAction then gets a null action. Any answer but 1 leaves the list as it is.
  if (ConfirmClearAction(qobject_cast<QAction*>(sender())) == 1)
    OnActionClearTriggered();
}

void CDataGraphWindow::OnActionTSFromFreqTriggered()
{
  // A checkable action has already flipped its state when triggered() arrives, so isChecked() is
  // the new choice.
  if (m_SetupModel)
    m_SetupModel->SetUniformSpacing(actionDataGraphUniformSampleSpacing->isChecked());
  if (m_GraphWidget && m_GraphWidget->UpdateView())
    m_GraphWidget->GetCanvas()->update();
}

void CDataGraphWindow::OnActionShowToolbarTriggered()
{
  if (m_FrameToolBar)
    m_FrameToolBar->setVisible(actionDataGraphShowToolbar->isChecked());
}

// ---- Context menu ----

void CDataGraphWindow::OnContextMenuRequested(QPoint pos)
{
  // The plot and the samples table have menus of their own.
  if (GetCurrentPage() == 0)
    OnContextMenuSetupRequested(pos);
}

void CDataGraphWindow::OnContextMenuSetupRequested(QPoint pos)
{
  if (!IsVisible() || !m_SetupModel || !m_View)
    return;
  CPopupMenu menu(this);
  const QModelIndex current = GetCurrentIndex(-1);
  // Remove is offered for a top-level row only, because RemoveItem takes out whole rows of the
  // expression list. A child row or no current row leaves it out.
  if (current.isValid() && !current.parent().isValid())
    menu.addAction(actionDataGraphRemove);
  AddSeparator(&menu, QString());
  CWindow::AddDisplayAllAsMenu(pos, &menu);
  AddSeparator(&menu, QString());
  menu.addAction(actionWinAdd);
  menu.addAction(actionWinClear);
  if (m_GraphWidget && m_Buffer.GetRecordsWritten() != 0) {
    AddSeparator(&menu, QString());
    menu.addAction(actionDataGraphClearData);
  }
  AddSeparator(&menu, QString());
  menu.addAction(actionToggleFilterBar);
  menu.addAction(actionDataGraphShowToolbar);
  // The position is relative to the view's viewport, so it is mapped through that widget; mapping
  // it through the window would shift the menu by the bars above the view.
  if (!menu.isEmpty())
    menu.Exec(m_View->viewport()->mapToGlobal(pos));
}

// ---- Drag and drop ----

bool CDataGraphWindow::AcceptsDrag(const QMimeData* mime) const
{
  // Asked on entry and again on each move, so that both events get the same answer for the same
  // data.
  return mime && m_View && m_View->dragDropMode() != QAbstractItemView::NoDragDrop &&
         (mime->hasFormat(QStringLiteral(".symbol")) || mime->hasFormat(QStringLiteral("text/plain")));
}

void CDataGraphWindow::OnDragEnter(QDragEnterEvent* event)
{
  if (event && AcceptsDrag(event->mimeData()))
    event->acceptProposedAction();
}

void CDataGraphWindow::OnDragDrop(QDropEvent* event)
{
  if (!event || !event->mimeData() || !m_View)
    return;
  // Only the two modes in which the view receives foreign drops lead to a command; DragOnly and
  // InternalMove do not.
  const QAbstractItemView::DragDropMode mode = m_View->dragDropMode();
  if ((mode == QAbstractItemView::DragDrop || mode == QAbstractItemView::DropOnly) && event->mimeData()->hasText())
    PerformCommand(kWindowAdd, GetName(), event->mimeData()->text());
}

void CDataGraphWindow::OnFlagChanged(WINDOW_FLAGS flag, bool value)
{
  // The framework shows the filter row for WF_FILTER_BAR_SHOWN under
  // PREF_FILTER_BARS_DISABLED.
  CModelViewWindow::OnFlagChanged(flag, value);
  // Qt sends drag events only to widgets that accept drops, so the plot has to follow the window's
  // flag for IsDropSite to see them there.
  if (flag == WF_ACCEPT_DROPS && m_GraphWidget)
    m_GraphWidget->setAcceptDrops(value);
}

// ---- Keys, pages and focus ----

bool CDataGraphWindow::IsDropSite(const QObject* watched) const
{
  if (!TestFlag(WF_ACCEPT_DROPS) || !watched)
    return false;
  // The filter bar is only compared, not dereferenced, so it needs no null check; watched is known
  // to be non-null here.
  return watched == this || watched == m_FilterBar ||
         (m_View && (watched == m_View || watched == m_View->viewport())) ||
         (m_GraphWidget && (watched == m_GraphWidget || watched == m_GraphWidget->GetCanvas()));
}

// The order matters: Ctrl+Tab is taken first for every watched object, the tool bar's resize is
// noticed but passed on, drags over a drop site end here, and the rest goes to the framework.
bool CDataGraphWindow::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::KeyPress && OnWindowKeyPressed(static_cast<QKeyEvent*>(event)))
    return true;
  // The plot shows its boxes in the bar when they fit: also while its own
  // page, whose size changes it follows, is not shown.
  if (watched == m_ToolBar && event->type() == QEvent::Resize && m_GraphWidget)
    m_GraphWidget->UpdateToolBarLayout();
  // Taken here: the widgets' own handlers would refuse a plain text.
  switch (event->type()) {
  case QEvent::DragEnter:
    if (IsDropSite(watched)) {
      OnDragEnter(static_cast<QDragEnterEvent*>(event));
      // True ends the event here; a refused drag returns false and goes on to the watched widget.
      return event->isAccepted();
    }
    break;
  case QEvent::DragMove:
    if (IsDropSite(watched)) {
      auto* move = static_cast<QDragMoveEvent*>(event);
      if (AcceptsDrag(move->mimeData()))
        move->acceptProposedAction();
      return move->isAccepted();
    }
    break;
  case QEvent::Drop:
    if (IsDropSite(watched)) {
      auto* drop = static_cast<QDropEvent*>(event);
      OnDragDrop(drop);
      // The drop is consumed whether or not OnDragDrop issued a command, so the widget below does
      // not handle the same data a second time.
      drop->acceptProposedAction();
      return true;
    }
    break;
  default:
    break;
  }
  // The framework's handling is for the view and the window; the pages'
  // other widgets keep their keys.
  if (watched == m_StackedWidget && event->type() == QEvent::KeyPress)
    return false;
  return CModelViewWindow::eventFilter(watched, event);
}

bool CDataGraphWindow::OnWindowKeyPressed(QKeyEvent* event)
{
  // Of Ctrl, Shift and Alt, exactly Ctrl must be held. Other modifiers, such as the keypad's, are
  // masked out and do not matter.
  if (!event || !m_TabWidget || event->key() != Qt::Key_Tab ||
      (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) != Qt::ControlModifier)
    return false;
  // The remainder wraps the last page to the first: with three tabs, page 2 gives (2 + 1) % 3 = 0.
  // The index change emits currentChanged, which switches the stack and runs OnTabIndexChanged.
  m_TabWidget->setCurrentIndex((m_TabWidget->currentIndex() + 1) % m_TabWidget->count());
  event->accept();
  return true;
}

void CDataGraphWindow::OnTabIndexChanged(int index)
{
  // The plot's keys are the window's own while its page shows: a key the
  // main window has too then stays the plot's (CWindow::event).
  if (m_GraphWidget) {
    for (QAction* action : m_GraphWidget->actions()) {
      if (action->shortcut().isEmpty())
        continue;
      // Every page other than Graphs takes the actions off again, else the plot's shortcuts would
      // also work over the setup and samples tables. Adding an action twice is harmless, as
      // QWidget keeps it once.
      if (index == 1)
        addAction(action);
      else
        removeAction(action);
    }
  }
  if (index == 1 && m_GraphWidget) {
    m_GraphWidget->EnsureVisible(m_GraphWidget->GetCursorTime(), 0.0);
    // The focus moves only inside a window that already has it, so a page switched from elsewhere
    // does not pull the focus here.
    if (HasFocus())
      m_GraphWidget->setFocus();
  } else if (index == 2 && m_SamplesTable) {
    FitSampleColumns();
    m_SamplesTable->SetScrollPosition(ShownRow(m_SamplesTable));
    if (HasFocus())
      m_SamplesTable->setFocus();
  }
  Repaint();
}

void CDataGraphWindow::OnFocusChanged(bool hasFocus)
{
  const int page = GetCurrentPage();
  QWidget* part = page == 1 ? static_cast<QWidget*>(m_GraphWidget)
                            : page == 2 ? static_cast<QWidget*>(m_SamplesTable) : nullptr;
  // On the Setup page part is null and the focus is left to the base class.
  if (part) {
    // A focus already inside the part, such as in the table within the samples widget, stays where
    // it is. Without any focus widget isAncestorOf gives false and the part takes the focus.
    if (hasFocus && !part->isAncestorOf(QApplication::focusWidget()))
      part->setFocus();
    else if (!hasFocus)
      part->clearFocus();
  }
  CModelViewWindow::OnFocusChanged(hasFocus);
}

void CDataGraphWindow::OnContentChanged()
{
  Repaint();
  CModelViewWindow::OnContentChanged();
}

// ---- Cursor ----

void CDataGraphWindow::UpdateCursor(double timeUs, bool moveGraphCursor, bool selectSampleRow, bool emitTimeSelected)
{
  if (!m_GraphWidget || m_Buffer.GetRecordsWritten() == 0)
    return;
  if (moveGraphCursor) {
    const double t = std::trunc(timeUs);
    // Compared in whole µs: a cursor at 1250.2 and a request for 1250.7 both give 1250, and the
    // plot is not moved or scrolled.
    if (t != std::trunc(m_GraphWidget->GetCursorTime())) {
      m_GraphWidget->SetCursorPos(t);
      m_GraphWidget->EnsureVisible(t, 0.0);
    }
  }
  if (selectSampleRow && m_SamplesTable) {
    // Negative plot times become 0 before the cast, because converting a negative double to an
    // unsigned type is undefined.
    const U64 row = m_SetupModel ? m_SetupModel->FindSampleIndex(U64(qMax(0.0, timeUs))) : 0;
    if (ShownRow(m_SamplesTable) != I64(row)) {
      m_SamplesTable->SetScrollPosition(I64(row));
      m_SamplesTable->GetTable()->viewport()->update();
    }
  }
  // The time goes out with its fraction, not cut as for the plot: 1250.5 µs becomes 1250500 ns.
  if (emitTimeSelected)
    emit TimeSelected(U64(qMax(0.0, timeUs) * 1000.0));
  Repaint();
}

void CDataGraphWindow::OnSampleListRowSelected(U64 row)
{
  // The table is where the row was chosen, so it is not scrolled; otherwise the clicked row would
  // jump to the middle of the page.
  if (m_SetupModel)
    UpdateCursor(double(m_SetupModel->GetSampleTime(row)), true, false, true);
}

void CDataGraphWindow::OnCursorMoved(double timeUs)
{
  // The plot cursor already stands at this time. Passing false for it also ends the round if
  // UpdateCursor's own SetCursorPos brings us here.
  UpdateCursor(timeUs, false, true, true);
}

void CDataGraphWindow::OnTimeSelected(U64 timeNs)
{
  // The window's own announcement may come back to it through this slot and must not move the
  // cursor again.
  if (sender() == this)
    return;
  // A time received from elsewhere is not announced again, else windows that follow each other
  // would pass it round without end.
  UpdateCursor(double(timeNs) / 1000.0, true, true, false);
}

U64 CDataGraphWindow::SnapTimeToSample(U64 timeUs) const
{
  if (!m_SetupModel)
    return 0;
  return m_SetupModel->GetSampleTime(m_SetupModel->FindSampleIndex(timeUs));
}
