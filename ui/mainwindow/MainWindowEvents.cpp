// Every event of the application passes the main window first: the first
// paint, dock tab bars, clicks, context menus, key presses with ESC and the
// alternative hot keys, and whether the keyboard belongs to a text field or
// a modal window. The focus changes, the Window menu and the opening and
// closing of windows follow.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ScriptHost.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolTip.h"
#include "ui/mainwindow/ProjectWarnings.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>

// Watches events on their way to other objects and lets them pass, except for key presses that a
// window, ESC or a hot key has used up. Reordering a tab spans several calls: the press records
// tab and dock, tabMoved updates the target, and the release starts a timer whose timeout has
// UpdateTabBars rebuild the dock order. Text field and blocked state are tracked from the same
// events and decide whether a key may act as a hot key. Focus changes arrive separately and choose
// the active code and memory windows, while a return to the application also rechecks the project
// and program files.
bool CMainWindow::eventFilter(QObject* watched, QEvent* event)
{
  bool consumed = false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Clicks on other objects matter only if they are tab bars; the rest pass without action.
    if (watched != this) {
      if (auto* tabBar = qobject_cast<QTabBar*>(watched))
        OnTabBarClicked(tabBar, mouse->pos(), mouse->button());
    } else {
      OnWindowClicked(watched, mouse->pos(), mouse->button());
    }
    break;
  }
  // A press sets both values to the same tab, so a plain click starts nothing. Dragging tab 1 to
  // position 3 leaves 1 and 3, and the timer starts.
  case QEvent::MouseButtonRelease:
    // A tab dragged elsewhere: the docks are put in order a moment later.
    if (m_clickedTab != m_tabMoveTarget)
      m_tabBarUpdateTimer->start();
    break;
  case QEvent::WindowStateChange: UpdateTabBars(); break;
  case QEvent::Paint:
    // A paint while closing (the close processes pending events) starts nothing.
    if (watched == this && !m_firstPaintDone && !m_closing) {
      // Set at once, so that later paints do not start the timer again.
      m_firstPaintDone = true;
      m_windowShownTimer->start();
    }
    if (auto* tabBar = qobject_cast<QTabBar*>(watched)) {
      // A bar that has tabs but no current one gets its first tab selected when it is painted.
      if (tabBar->currentIndex() == -1 && tabBar->count() > 0) {
        tabBar->setCurrentIndex(0);
        tabBar->updateGeometry();
      }
    }
    break;
  case QEvent::KeyPress: consumed = OnKeyPressed(watched, static_cast<QKeyEvent*>(event)); break;
  case QEvent::ShortcutOverride:
    // The key of a shortcut comes as its override only: Alt+Shift+S is also
    // the memory usage window's.
    if (IsFocusSourceKey(static_cast<QKeyEvent*>(event)))
      FocusSourceWindow();
    break;
  case QEvent::ContextMenu:
    if (watched == this) {
      OnContextMenuEvent(static_cast<QContextMenuEvent*>(event));
    } else {
      // The watched object need not be a widget, so the cast is checked before the owning window
      // is looked up.
      CWindow* window = qobject_cast<QWidget*>(watched) ? CWindow::FromWidget(static_cast<QWidget*>(watched)) : nullptr;
      // A floating window is served here. For others the event is marked as ignored, and Qt can
      // pass it up the parents until it arrives with the main window as the watched object.
      if (window && window->IsFloating())
        OnContextMenuEvent(static_cast<QContextMenuEvent*>(event));
      else
        event->ignore();
    }
    break;
  case QEvent::Leave: CToolTip::Instance()->Cancel(); break;
  default: break;
  }
  // No case above returns early, so the tracking sees each event, including a consumed key press.
  UpdateTextInputOrBlocked(watched, event);
  return consumed;
}

void CMainWindow::UpdateTextInputOrBlocked(QObject* watched, QEvent* event)
{
  switch (event->type()) {
  case QEvent::WindowBlocked: m_windowBlocked = true; break;
  case QEvent::WindowUnblocked: m_windowBlocked = false; break;
  case QEvent::FocusIn: {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A widget that reports a maximum text length of at least 1 is taken for a text field.
    // QLineEdit answers with its maxLength; QWidget's own answer is an invalid variant, which
    // reads as 0.
    if (widget && widget->inputMethodQuery(Qt::ImMaximumTextLength).toInt() >= 1)
      m_textInputWidget = widget;
    break;
  }
  // Focus leaving a widget that is no text field, such as a button, does not touch the record.
  case QEvent::FocusOut:
    // A field being destroyed no longer answers the query: it is known by its address.
    if (watched == m_textInputWidget.data() ||
        (watched->isWidgetType() &&
         static_cast<QWidget*>(watched)->inputMethodQuery(Qt::ImMaximumTextLength).toInt() >= 1))
      m_textInputWidget.clear();
    break;
  default: break;
  }
}

void CMainWindow::OnContextMenuEvent(QContextMenuEvent* event)
{
  // One mouse click can bring two events (widget and window) at one place.
  if (event->reason() == QContextMenuEvent::Mouse && event->globalPos() == m_lastContextMenuPos)
    return;
  CWindow* window = nullptr;
  // Climbs from the widget under the pointer to the nearest enclosing CWindow; if there is none,
  // no menu is shown.
  for (QWidget* w = QApplication::widgetAt(event->globalPos()); w && !window; w = w->parentWidget())
    window = qobject_cast<CWindow*>(w);
  // Stored before the menu is shown, so that the second event of the same click is already
  // recognised if it comes meanwhile.
  m_lastContextMenuPos = event->globalPos();
  if (window)
    window->ShowContextMenu(window->GetContextMenuPos(event->reason()));
}

void CMainWindow::FocusSourceView()
{
  if (m_sourceWindow)
    m_sourceWindow->setFocus();
}

bool CMainWindow::IsFocusSourceKey(const QKeyEvent* event)
{
  // Other modifier bits, such as the keypad's, are masked off so that the comparison can be exact:
  // Ctrl+Alt+Shift+S does not match.
  const Qt::KeyboardModifiers held =
    event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return event->key() == Qt::Key_S && held == (Qt::AltModifier | Qt::ShiftModifier);
}

void CMainWindow::FocusSourceWindow()
{
  FocusSourceView();
  SetActiveCodeWindow(m_sourceWindow);
}

bool CMainWindow::OnESCKeyPressed()
{
  // Here ESC belongs to the text field, dialog or popup; returning false lets the key travel on to
  // it.
  if (IsTextInputOrBlocked() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
    return false;
  // A focused window with an ESC operation of its own under way keeps the key too.
  for (CWindow* window : m_windows) {
    if (window->HasFocus() && window->IsEscKeyOpActive())
      return false;
  }
  FocusSourceView();
  return true;
}

bool CMainWindow::OnKeyPressed(QObject*, QKeyEvent* event)
{
  if (!event)
    return false;
  // A focused window took this key for its own action already.
  if (CWindow::TakeClaimedKeyPress(event))
    return true;
  const Qt::KeyboardModifiers held =
    event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // There is no return here: the same key goes on to the hot key search, so a command bound to it
  // can still run.
  if (IsFocusSourceKey(event))
    FocusSourceWindow();
  // ESC is settled here whatever the outcome and never reaches the hot key search.
  if (event->key() == Qt::Key_Escape)
    return OnESCKeyPressed();
  if (event->key() == 0 || event->key() == Qt::Key_unknown)
    return false;
  // A character typed into a text field is the field's.
  const bool typesText = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                         !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // In a text field "a" or Shift+A stays with the field, while Ctrl+A, or F5, which produces no
  // printable text, is still looked up as a hot key.
  if (typesText && IsTextInputOrBlocked())
    return false;
  // Key and modifiers become text such as "Ctrl+Shift+F5". The portable form does not depend on
  // the user's language, so it can be compared with stored hot keys.
  const QString text = QKeySequence(event->key() | int(held)).toString(QKeySequence::PortableText);
  if (text.isEmpty())
    return false;
  // Commands may share a hot key. The first one whose action belongs to the active context runs,
  // and if none does the key goes on to its widget.
  for (const COMMAND_INFO& command : FindCommandsByHotkey(text)) {
    if (IsActionInActiveContext(GetCommandAction(int(command.Index)))) {
      TriggerCommand(int(command.Index));
      return true;
    }
  }
  return false;
}

void CMainWindow::AddWindow(CWindow* window)
{
  // Adding a window twice has no effect, so callers need not check first.
  if (!window || m_windows.contains(window))
    return;
  TrackWindow(window);
  // Its dock takes part in the layout like the others.
  CDockWindow* dock = window->GetDock();
  if (dock && dock->parent() == this)
    TrackDock(dock);
}

void CMainWindow::OnWindowOpened(CWindow*)
{
  OnSideBarStateChanged();
}

void CMainWindow::OnWindowClosed(CWindow* window)
{
  OnSideBarStateChanged();
  // Both removals are called for a closing window of whatever kind, so each must cope with a
  // window it does not hold.
  RemoveRegisterWindow(window);
  RemoveMemoryWindow(window);
}

void CMainWindow::OnWindowClicked(QObject* object, QPoint pos, int button)
{
  if (auto* tabBar = qobject_cast<QTabBar*>(object))
    OnTabBarClicked(tabBar, pos, button);
  else if (button == Qt::RightButton)
    UpdateTabBars();
}

void CMainWindow::OnWindowStatusTextChanged()
{
  // sender() is set only while a signal is being delivered; a direct call of this method would
  // find no window and return.
  auto* window = qobject_cast<CWindow*>(sender());
  if (!window || !window->HasFocus())
    return;
  QString text = window->GetStatusText();
  // A focused window without a status of its own shows that of the source window.
  if (text.isEmpty() && m_sourceWindow)
    text = m_sourceWindow->GetStatusText();
  // The status bar refreshes its fields on its own timer.
  if (m_statusBar)
    m_statusBar->SetActiveWindowStatus(text);
}

void CMainWindow::OnTabBarClicked(QTabBar* tabBar, QPoint pos, int)
{
  // Cleared first, so that a click beside the tabs leaves no dock from an earlier click to be
  // moved.
  m_clickedTabDock = nullptr;
  const int tab = tabBar->tabAt(pos);
  if (tab == -1)
    return;
  m_clickedTab = tab;
  // Equal values mean "not dragged"; OnTabMoved changes the target alone.
  m_tabMoveTarget = tab;
  const QString title = tabBar->tabText(tab);
  // A tab is tied to its dock by title alone. The loop runs to the end, so among equal titles the
  // last dock is used.
  for (QDockWidget* dock : m_docks) {
    if (dock->windowTitle() == title)
      m_clickedTabDock = dock;
  }
  if (m_clickedTabDock)
    m_clickedTabDock->setFocus();
}

void CMainWindow::OnTabMoved(int, int to)
{
  // One drag can report several moves; the last position overwrites the earlier ones.
  m_tabMoveTarget = to;
}

void CMainWindow::OnTabBarUpdateTimerTimeout()
{
  UpdateTabBars();
}

void CMainWindow::OnWindowFloatingStateChanged()
{
  UpdateTabBars();
}

void CMainWindow::UpdateTabBars()
{
  for (QTabBar* tabBar : findChildren<QTabBar*>()) {
    // Being movable doubles as the mark of a bar already set up. Without this test each call would
    // connect tabMoved again, and one move would be reported several times.
    if (tabBar->isMovable())
      continue;
    tabBar->setMovable(true);
    connect(tabBar, &QTabBar::tabMoved, this, &CMainWindow::OnTabMoved);
    tabBar->installEventFilter(this);
    tabBar->setElideMode(Qt::ElideNone);
  }
  if (!m_clickedTabDock)
    return;
  // Qt returns the docks tabbed with this one but not the dock itself. With A, B, C, D and B
  // dragged from 1 to 3, the list is A, C, D, and inserting B at 3 gives A, C, D, B.
  QList<QDockWidget*> docks = tabifiedDockWidgets(m_clickedTabDock);
  // The position is limited to the list's length, since insert accepts no index beyond its end.
  m_tabMoveTarget = qBound(0, m_tabMoveTarget, docks.size());
  docks.insert(m_tabMoveTarget, m_clickedTabDock);
  // The list holds the clicked dock too: a dock alone has no tabs to order.
  if (docks.size() > 1 && m_clickedTab != m_tabMoveTarget && m_clickedTab < docks.size() &&
      m_tabMoveTarget < docks.size()) {
    // Tabbing each dock onto its predecessor rebuilds the group in the order of the list.
    for (int i = 1; i < docks.size(); ++i)
      tabifyDockWidget(docks[i - 1], docks[i]);
    // Tabbing can leave another dock in front, so the dragged one is raised again.
    docks[m_tabMoveTarget]->raise();
  }
  // With both values equal again, the next mouse release does not start another reordering.
  m_clickedTab = m_tabMoveTarget;
  m_clickedTabDock = nullptr;
}

void CMainWindow::OnFocusChanged(QWidget* oldWidget, QWidget* newWidget)
{
  CToolTip::Instance()->Cancel();
  auto owner = [](QWidget* widget) -> CWindow* {
    if (!widget)
      return nullptr;
    // A child window is preferred over the window that encloses it.
    if (CWindow* child = CWindow::GetChildWindow(widget))
      return child;
    return CWindow::FromWidget(widget);
  };
  CWindow* newWindow = owner(newWidget);
  CWindow* oldWindow = owner(oldWidget);
  // Focus that comes from no widget is treated as a return to the application and triggers the
  // file checks.
  if (!oldWidget && newWidget)
    OnFocusChanged(true);
  // When focus moves to or from something outside the windows, such as a dialog, the active code
  // and memory windows stay as they are.
  if (!oldWindow || !newWindow)
    return;
  SetActiveCodeWindow(newWindow);
  SetActiveMemoryWindow(newWindow);
  const auto isTraceView = [this](CWindow* w) {
    return w && (w == m_instTraceWindow || w == m_codeProfileWindow || w == m_timelineWindow);
  };
  // Leaving the trace views ends their backtrace selection.
  if (isTraceView(oldWindow) && !isTraceView(newWindow)) {
    emit BacktraceSelected(-1);
    // Without this return, a move from a trace view to the source window would send the signal
    // twice.
    return;
  }
  if (newWindow == m_sourceWindow)
    emit BacktraceSelected(-1);
}

void CMainWindow::OnFocusChanged(bool gained)
{
  if (!gained)
    return;
  if (KScript::ReloadIfChanged() == 1)
    CheckProjectWarnings(this);
  CheckProgramFileChanged();
  // Comes last, so that the actions are updated after a possible script reload and the program
  // file check.
  UpdateActions();
}

void CMainWindow::OnWindowMenuActionTriggered(QAction* action)
{
  if (!action)
    return;
  QString text = action->text();
  // The first ampersand is removed as the shortcut mark, then doubled ones become single: "&Read
  // && Write" turns into "Read & Write".
  const int amp = text.indexOf('&');
  if (amp >= 0)
    text.remove(amp, 1);
  text.replace(QLatin1String("&&"), QLatin1String("&"));
  if (CWindow* window = FindWindow(text)) {
    PerformCommand(kWindowShow, window->GetName());
    return;
  }
  if (!m_sourceWindow)
    return;
  const int blank = action->text().indexOf(' ');
  // For a source tab the name is what follows the first blank, without asterisks and ampersands:
  // "&1 main.c*" gives "main.c". Text without a blank gives no name.
  QString name = blank < 0 ? QString() : action->text().mid(blank).trimmed();
  name.remove('*');
  name.remove('&');
  // A name with no tab in the source window is dropped here, so Open is called just for files that
  // have one.
  if (name.isEmpty() || m_sourceWindow->GetTabNumber(name) == -1)
    return;
  m_sourceWindow->Open(name);
  FocusSourceView();
}

void CMainWindow::StopAllTimers()
{
  // Direct children only: timers owned by child objects keep running.
  for (QTimer* timer : findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
    timer->stop();
}

bool CMainWindow::IsTimerWorkPending() const
{
  // A timer that was not created is skipped like one that is not running.
  for (const QTimer* timer : {m_haltedAndTOElapsedTimer, m_messageBoxTimer, m_downloadWatchTimer}) {
    if (timer && timer->isActive())
      return true;
  }
  return m_statusBar && m_statusBar->GetRefreshTimer()->isActive();
}
