// The Window commands: debug windows shown, closed, docked and undocked by
// name, their display format set and their items edited, the main window
// in and out of full screen; and the View menu's show-window and
// new-window entries.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/TextUtils.h"
#include "core/ValueText.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/DockRoom.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// ParseEnumValue can give any number, so only these five formats may reach SetDisplayFormat.
bool IsDisplayFormat(int value)
{
  return value == DISPLAY_FORMAT_AUTO || value == DISPLAY_FORMAT_BINARY || value == DISPLAY_FORMAT_CHAR ||
         value == DISPLAY_FORMAT_DEC || value == DISPLAY_FORMAT_HEX;
}

// The first window of the list that is not open.
template <class T>
T* FirstClosed(const QList<T*>& windows)
{
  // Windows are taken in list order, and null tells the caller to create a new one.
  for (T* window : windows)
    if (!window->IsOpen())
      return window;
  return nullptr;
}

// Docks on the left and right lie one above the other and compete for height. Those at the top and
// bottom lie side by side and compete for width.
bool StacksVertically(Qt::DockWidgetArea area)
{
  return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
}

int DockLength(const QDockWidget* dock, Qt::DockWidgetArea area)
{
  return StacksVertically(area) ? dock->height() : dock->width();
}

using DockLengths = std::vector<std::pair<QDockWidget*, int>>;

// The lengths of the docks that show in the area, in the main window's
// order: a tab behind another lies outside the window.
DockLengths ShownDockLengths(QMainWindow* main, Qt::DockWidgetArea area)
{
  DockLengths lengths;
  for (QDockWidget* dock : main->findChildren<QDockWidget*>()) {
    // Floating docks take no room in the area, so they are left out as well.
    if (dock->isVisible() && !dock->isFloating() && dock->x() >= 0 && dock->y() >= 0 &&
        main->dockWidgetArea(dock) == area)
      lengths.emplace_back(dock, DockLength(dock, area));
  }
  return lengths;
}

int LengthOf(const DockLengths& lengths, const QDockWidget* dock)
{
  for (const auto& entry : lengths)
    if (entry.first == dock)
      return entry.second;
  // A dock that is no longer listed, for instance because it went behind a tab, counts as having
  // lost all its length.
  return 0;
}

// Whether the area's docks kept room beside a dock shown there (DockRoom.h).
bool AreaKeptRoom(QMainWindow* main, QDockWidget* shown, const DockLengths& before)
{
  const Qt::DockWidgetArea area = main->dockWidgetArea(shown);
  // Qt lays docks out later by itself, so without this the lengths read next would still be the
  // old ones.
  main->layout()->activate();
  const DockLengths after = ShownDockLengths(main, area);
  std::vector<DockLengthChange> others;
  // Pairs each dock's old length with its new one. The shown dock is not in the earlier list and
  // is passed separately.
  for (const auto& entry : before)
    others.push_back({entry.second, LengthOf(after, entry.first)});
  return DockLeftRoom(LengthOf(after, shown), others, StacksVertically(area) ? kUsableDockLength : kUsableDockWidth);
}

// A dock shown into its area. Qt takes its room alike from every dock there,
// however short: when that squeezes one, the area is shared evenly, and when
// even that leaves too little, the dock goes as a tab of the area's longest
// dock. The layout is applied at once to measure, before anything paints.
void ShowDockInRoom(QMainWindow* main, QDockWidget* dock)
{
  const Qt::DockWidgetArea area = main->dockWidgetArea(dock);
  // Must be measured before show(), as this is the state the later lengths are compared with.
  const DockLengths before = ShownDockLengths(main, area);
  dock->show();
  // Back among the tabs it was in, it takes no room of its own.
  if (!main->isVisible() || before.empty() || !main->tabifiedDockWidgets(dock).isEmpty() ||
      AreaKeptRoom(main, dock, before))
    return;
  QList<QDockWidget*> shown;
  QList<int> shares;
  // Listed again after show(), so the new dock gets a share too.
  for (const auto& entry : ShownDockLengths(main, area)) {
    shown << entry.first;
    // Qt treats the sizes as proportions, so equal numbers share the area evenly: three docks get
    // about a third each, within their minimum sizes.
    shares << 1;
  }
  main->resizeDocks(shown, shares, StacksVertically(area) ? Qt::Vertical : Qt::Horizontal);
  if (AreaKeptRoom(main, dock, before))
    return;
  // Uses the lengths from before the squeeze. The list cannot be empty here because of the early
  // return above, and of equally long docks the first is taken.
  const auto longest = std::max_element(before.begin(), before.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
  main->tabifyDockWidget(longest->first, dock);
}

}  // namespace

// ---- Shared operations ----

void CMainWindow::ShowWindow(CWindow* window)
{
  // Shows a window whatever holds it: a dock, another parent widget or the main window itself. It
  // also brings the window to the front, gives it the focus and refreshes the tab bar. Calling it
  // for an open window is harmless and does not repeat the opened signal.
  if (!window)
    return;
  // The dock; the source window in the middle has none and takes the focus itself.
  QWidget* parent = window->GetDock();
  // The main window must not be treated as a container to show and raise, so a window placed
  // directly in it keeps a null parent.
  if (!parent && window->parentWidget() != this)
    parent = window->parentWidget();
  // isHidden() asks about the widget's own state, so a dock is not mistaken for closed just
  // because the main window is not visible yet.
  if (parent && parent->isHidden()) {
    // Only a docked window competes for room. A floating one is simply shown.
    if (CDockWindow* dock = window->GetDock(); dock && !dock->isFloating())
      ShowDockInRoom(this, dock);
    else
      parent->show();
    emit WindowOpened(window);
  }
  // A window hidden inside its dock would stay unseen.
  if (window->isHidden())
    window->show();
  // Brings the dock to the front when it is one of several tabs.
  if (parent)
    parent->raise();
  (parent ? parent : static_cast<QWidget*>(window))->setFocus();
  // A floating dock is a top-level window of its own, so focus alone does not make it the active
  // one.
  if (CDockWindow* dock = window->GetDock(); dock && dock->isFloating())
    dock->activateWindow();
  OnTabBarUpdateTimerTimeout();
}

void CMainWindow::HideWindow(CWindow* window)
{
  if (!window)
    return;
  // Only windows with a dock can be hidden. Without one, just the tab bar is refreshed.
  if (CDockWindow* dock = window->GetDock()) {
    // An already hidden dock returns early, so WindowClosed is not sent twice.
    if (dock->isHidden())
      return;
    // Shown again, it comes back into the main window.
    dock->setFloating(false);
    dock->hide();
    emit WindowClosed(window);
  }
  OnTabBarUpdateTimerTimeout();
}

void CMainWindow::DockWindow(CWindow* window)
{
  if (CDockWindow* dock = window ? window->GetDock() : nullptr)
    dock->setFloating(false);
}

void CMainWindow::CloseAllWindows()
{
  // Loops over a copy, because handlers of WindowClosed may change the list while it runs. The
  // main and source windows stay open.
  for (CWindow* window : QList<CWindow*>(m_windows))
    if (window != this && window != m_sourceWindow)
      HideWindow(window);
}

// ---- Commands ----

void CMainWindow::OnActionWindowShowTriggered()
{
  if (!CheckCommandArgCount(kWindowShow, -1))
    return;
  const QString name = GetCommandArgs(kWindowShow).value(0);
  CWindow* window = nullptr;
  // "Memory" and "Registers" name a kind of window, not a single one. A closed window of that kind
  // is reused, and another is created only when all of them are open.
  if (name == QLatin1String("Memory")) {
    window = FirstClosed(GetMemoryWindows());
    if (!window) {
      AddMemoryWindow();
      // The window just added is expected at the end of the list.
      window = GetMemoryWindows().last();
    }
  } else if (name == QLatin1String("Registers")) {
    window = FirstClosed(GetRegisterWindows());
    if (!window) {
      AddRegisterWindow();
      window = GetRegisterWindows().last();
    }
  } else {
    window = FindWindow(name, false);
  }
  if (!window) {
    SetCommandStatusText(kWindowShow, QStringLiteral("unknown window"), QuoteIfNeeded(name));
    return;
  }
  // Replaces the kind with the name of the window picked, so the arguments say which one was
  // shown.
  SetCommandArgs(kWindowShow, window->GetName());
  ShowWindow(window);
}

void CMainWindow::OnActionWindowCloseTriggered()
{
  if (!CheckCommandArgCount(kWindowClose, 0))
    return;
  const QStringList args = GetCommandArgs(kWindowClose);
  // Without an argument the window that has the focus is meant.
  CWindow* window = args.isEmpty() ? GetFocusWindow() : FindWindow(args.first(), true);
  // The null test matters: with no source window, an unknown name would otherwise compare equal to
  // it and skip the error below.
  if (window == this || (window && window == m_sourceWindow)) {
    // Neither closes; the console does not echo the call.
    ResetCommandArgs(kWindowClose);
    return;
  }
  if (!window) {
    SetCommandStatusText(kWindowClose, QStringLiteral("unknown window"), QuoteIfNeeded(args.value(0)));
    return;
  }
  SetCommandArgs(kWindowClose, window->GetName());
  HideWindow(window);
}

void CMainWindow::OnActionWindowCloseAllTriggered()
{
  if (!CheckCommandArgCount(kWindowCloseAll, -1))
    return;
  CloseAllWindows();
}

void CMainWindow::OnActionWindowDockTriggered()
{
  CWindow* focus = GetFocusWindow();
  bool anyFloating = false;
  for (CWindow* window : m_windows)
    anyFloating = anyFloating || window->IsFloating();
  // The focused window is docked only if some window floats, and a window without a dock is left
  // alone.
  if (anyFloating && focus && focus->GetDock())
    DockWindow(focus);
}

void CMainWindow::OnActionWindowUndockTriggered()
{
  CWindow* focus = GetFocusWindow();
  if (CDockWindow* dock = focus ? focus->GetDock() : nullptr)
    dock->setFloating(true);
}

void CMainWindow::OnActionWindowSetDisplayFormatTriggered()
{
  if (!CheckCommandArgCount(kWinSetDisplayFormat, -1))
    return;
  const QStringList args = GetCommandArgs(kWinSetDisplayFormat);
  CWindow* window = FindWindow(args.at(0), false);
  if (!window) {
    SetCommandStatusText(kWinSetDisplayFormat, QStringLiteral("unknown window"), QuoteIfNeeded(args.at(0)));
    return;
  }
  // The text is turned into its enum number first, and IsDisplayFormat then refuses numbers that
  // are no format.
  const int format = ParseEnumValue(args.at(1));
  if (!IsDisplayFormat(format)) {
    SetCommandStatusText(kWinSetDisplayFormat, QStringLiteral("invalid parameter"), QuoteIfNeeded(args.at(1)));
    return;
  }
  window->SetDisplayFormat(format);
}

// The shared body of Window.Add, Window.Insert and Window.Remove. It checks the window, then
// whether its items may be changed, then the symbol, and the first failure sets the status text
// and leaves the items untouched.
void CMainWindow::ChangeWindowItems(int command)
{
  if (!CheckCommandArgCount(command, -1))
    return;
  const QStringList args = GetCommandArgs(command);
  CWindow* window = FindWindow(args.at(0), false);
  if (!window) {
    SetCommandStatusText(command, QStringLiteral("unknown window"), QuoteIfNeeded(args.at(0)));
    return;
  }
  // The cast gives null for windows of another class, which are refused like those with fixed
  // contents.
  auto* items = qobject_cast<CModelViewWindow*>(window);
  if (!items || !items->IsContentsModifiable()) {
    SetCommandStatusText(command, QStringLiteral("invalid parameter"), QuoteIfNeeded(args.at(0)));
    return;
  }
  const QString symbol = args.at(1);
  if (symbol.isEmpty()) {
    SetCommandStatusText(command, QStringLiteral("unknown symbol"));
    return;
  }
  // Removal ends here, so it does not open a closed window as adding and inserting do.
  if (command == kWindowRemove) {
    items->RemoveItem(symbol);
    return;
  }
  if (command == kWindowAdd)
    items->AddItem(symbol);
  else
    items->InsertItem(symbol, args.at(2));
  if (!window->IsOpen()) {
    // Opens the window through the Show command instead of calling ShowWindow, so the command's
    // own handling applies. Its argument must be set before it is triggered.
    SetCommandArgs(kWindowShow, window->GetName());
    TriggerCommand(kWindowShow);
  }
}

void CMainWindow::OnActionWindowAddTriggered()
{
  ChangeWindowItems(kWindowAdd);
}

void CMainWindow::OnActionWindowInsertTriggered()
{
  ChangeWindowItems(kWindowInsert);
}

void CMainWindow::OnActionWindowRemoveTriggered()
{
  ChangeWindowItems(kWindowRemove);
}

void CMainWindow::OnActionWindowClearTriggered()
{
  if (!CheckCommandArgCount(kWindowClear, -1))
    return;
  const QString name = GetCommandArgs(kWindowClear).value(0);
  CWindow* window = FindWindow(name, false);
  if (!window) {
    SetCommandStatusText(kWindowClear, QStringLiteral("unknown window"), QuoteIfNeeded(name));
    return;
  }
  // A known window with fixed contents gets a different status text from an unknown one.
  if (!window->IsContentsModifiable()) {
    SetCommandStatusText(kWindowClear, QStringLiteral("invalid parameter"), QuoteIfNeeded(name));
    return;
  }
  window->Clear();
}

void CMainWindow::OnActionWindowExpandAllTriggered()
{
  if (!CheckCommandArgCount(kWindowExpandAll, -1))
    return;
  const QString name = GetCommandArgs(kWindowExpandAll).value(0);
  // The name is looked up in the same way as for Collapse All, and only an unknown window sets a
  // status text.
  if (CWindow* window = FindWindow(name, false))
    window->ExpandAll();
  else
    SetCommandStatusText(kWindowExpandAll, QStringLiteral("unknown window"), QuoteIfNeeded(name));
}

void CMainWindow::OnActionWindowCollapseAllTriggered()
{
  if (!CheckCommandArgCount(kWindowCollapseAll, -1))
    return;
  const QString name = GetCommandArgs(kWindowCollapseAll).value(0);
  if (CWindow* window = FindWindow(name, false))
    window->CollapseAll();
  else
    SetCommandStatusText(kWindowCollapseAll, QStringLiteral("unknown window"), QuoteIfNeeded(name));
}

void CMainWindow::OnActionWindowShowFullScreenTriggered()
{
  const QStringList args = GetCommandArgs(kWindowShowFullScreen);
  if (args.size() > 1) {
    GetCommandArg(kWindowShowFullScreen);  // reports the count
    return;
  }
  // Without an argument the command toggles. One argument overrides this, and text that is no
  // boolean changes nothing.
  bool on = !isFullScreen();
  if (!args.isEmpty()) {
    bool ok = false;
    on = StringToBool(GetCommandArg(kWindowShowFullScreen), &ok);
    if (!ok) {
      SetCommandStatusText(kWindowShowFullScreen, QStringLiteral("invalid parameter"));
      return;
    }
  }
  // Sets the whole state at once, so leaving full screen also ends any maximised state. The active
  // flag is kept in both cases.
  setWindowState(on ? Qt::WindowFullScreen | Qt::WindowActive : Qt::WindowActive);
  // Holds the state reached, so a toggle without arguments reads as an explicit "1" or "0".
  SetCommandArgs(kWindowShowFullScreen, on ? QStringLiteral("1") : QStringLiteral("0"));
  UpdateActions();
}

void CMainWindow::OnActionViewWindowTriggered()
{
  // sender() is set only while a signal is being delivered, so a direct call finds no action and
  // does nothing.
  auto* action = qobject_cast<QAction*>(sender());
  if (!action)
    return;
  action->setData(QVariant());
  // An action that belongs to no window gives null and is ignored.
  if (CWindow* window = m_windowActions.value(action, nullptr))
    PerformCommand(kWindowShow, window->GetName());
}

void CMainWindow::OnActionNewMemoryWindowTriggered()
{
  // Goes through Window.Show, so a closed memory window is opened again before a new one is made.
  PerformCommand(kWindowShow, QStringLiteral("Memory"));
}

void CMainWindow::OnActionNewRegisterWindowTriggered()
{
  PerformCommand(kWindowShow, QStringLiteral("Registers"));
}
