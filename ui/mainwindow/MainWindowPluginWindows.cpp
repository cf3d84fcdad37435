// The RTOS plug-in's windows: one dock per information index the plug-in
// supports, each with an entry in a View submenu named after the plug-in.
// A successful load replaces the previous plug-in's windows and submenu; the
// closing of the project file removes them.
#include "ui/mainwindow/MainWindow.h"

#include "commands/KapiTargetAccess.h"
#include "core/MessageOutput.h"
#include "core/SettingsStore.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/RtosPluginHost.h"
#include "ui/dialogs/PluginWindow.h"
#include "ui/dialogs/TaskWindow.h"
#include "ui/framework/DockWindow.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include "ui_MainWindow.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace {

// The separator before the Toolbars submenu stands third from the menu's end.
constexpr int kPluginMenuAnchorFromEnd = 3;

QAction* PluginMenuAnchor(QMenu* view)
{
  const QList<QAction*> actions = view->actions();
  return actions.size() >= kPluginMenuAnchorFromEnd ? actions.at(actions.size() - kPluginMenuAnchorFromEnd) : nullptr;
}

// The plug-in's GetVar: a global expression's bytes, the rest of the buffer zeroed.
int EvaluateRtosPluginVar(const QString& text, U8* buffer, U32 size)
{
  CExpression expression(text);
  if (expression.GetStatus() < 0) {
    LogWarning(QStringLiteral("GetVar: invalid expression"));
    return expression.GetStatus();
  }
  const I32 result = expression.Evaluate(CSrcLoc{});
  const CSymbol& value = expression.GetResult();
  if (result < 0 || value.GetSize() == 0)
    return result;
  std::fill_n(buffer, size, U8(0));
  const U32 count = std::min(size, value.GetSize());
  bool hasAddress = false;
  const U64 address = value.GetAddress(&hasAddress);
  // What the cache lacks is read at once, as the plug-in needs the bytes now.
  if (hasAddress && address <= 0xFFFFFFFFull && KAPI::ReadTargetMem(U32(address), count, buffer) == int(count))
    return result;
  const QByteArray& data = value.GetData().isEmpty() ? value.GetConstData() : value.GetData();
  std::copy_n(data.constData(), std::min<int>(int(count), data.size()), buffer);
  return result;
}

}  // namespace

CPluginWindow* CMainWindow::GetPluginWindow(U32 infoIndex) const
{
  for (CWindow* window : m_windows) {
    auto* plugin = qobject_cast<CPluginWindow*>(window);
    if (plugin && plugin->GetPluginWindowID() == infoIndex)
      return plugin;
  }
  return nullptr;
}

CPluginWindow* CMainWindow::FindPluginWindowByHandle(U32 handle) const
{
  for (CWindow* window : m_windows) {
    auto* plugin = qobject_cast<CPluginWindow*>(window);
    if (plugin && plugin->GetListViewHandle() == handle)
      return plugin;
  }
  return nullptr;
}

void CMainWindow::RebuildPluginWindows()
{
  RemovePluginWindows();
  RemovePluginMenu();
  CreatePluginMenu(RTOSPlugin_GetName());
  for (U32 index = 0; index < kRtosInfoKinds; ++index) {
    if (RTOSPlugin_SupportsInfo(index) != 0)
      CreatePluginWindow(index);
  }
  RestorePluginWindowState();
  RTOSPlugin_OnInit();
  const CDevice* device = CDevice::Instance();
  if (device->Connected.load() && device->Halted.load())
    RTOSPlugin_OnDebugStart();
}

bool CMainWindow::CreatePluginWindow(U32 infoIndex)
{
  if (GetPluginWindow(infoIndex))
    return false;
  auto* dock = new CDockWindow(this);
  CPluginWindow* window = infoIndex == 0 ? new CTaskWindow(dock) : new CPluginWindow(dock);
  window->SetPluginWindowID(infoIndex);
  TrackWindow(window);
  const QString name = window->GetName();
  auto* action = new QAction(name, m_pluginMenu);
  if (m_pluginMenu)
    m_pluginMenu->addAction(action);
  m_windowActions.insert(action, window);
  connect(action, SIGNAL(triggered()), this, SLOT(OnActionViewWindowTriggered()));
  dock->setObjectName(name);
  dock->setWindowTitle(name);
  dock->setWidget(window);
  dock->setFocusProxy(window);
  dock->hide();
  addDockWidget(Qt::LeftDockWidgetArea, dock);
  TrackDock(dock);
  ConnectWindow(window);
  return true;
}

void CMainWindow::RemovePluginWindows()
{
  for (U32 index = 0; index < kRtosInfoKinds; ++index) {
    CPluginWindow* window = GetPluginWindow(index);
    if (!window)
      continue;
    m_windows.removeAll(window);
    for (auto it = m_windowActions.begin(); it != m_windowActions.end();) {
      if (it.value() != window) {
        ++it;
        continue;
      }
      QAction* action = it.key();
      disconnect(action, SIGNAL(triggered()), this, SLOT(OnActionViewWindowTriggered()));
      if (m_pluginMenu)
        m_pluginMenu->removeAction(action);
      delete action;
      it = m_windowActions.erase(it);
    }
    if (CDockWindow* dock = window->GetDock()) {
      removeDockWidget(dock);
      m_docks.removeAll(dock);
      delete dock;  // and the window with it
    }
  }
}

void CMainWindow::CreatePluginMenu(QString title)
{
  QMenu* view = ui->menuView;
  QAction* anchor = PluginMenuAnchor(view);
  m_pluginMenu = new QMenu(title);
  m_pluginMenu->setObjectName(QStringLiteral("menuViewPlugin"));
  view->insertSeparator(anchor);
  view->insertMenu(anchor, m_pluginMenu);
}

void CMainWindow::RemovePluginMenu()
{
  if (!m_pluginMenu)
    return;
  QMenu* view = ui->menuView;
  if (QAction* separator = PluginMenuAnchor(view))
    view->removeAction(separator);
  view->removeAction(m_pluginMenu->menuAction());
  // Its entries go with it: the window-action map keeps none of them.
  for (auto it = m_windowActions.begin(); it != m_windowActions.end();) {
    if (it.key()->parent() == m_pluginMenu)
      it = m_windowActions.erase(it);
    else
      ++it;
  }
  delete m_pluginMenu;
  m_pluginMenu = nullptr;
}

void CMainWindow::RestorePluginWindowState()
{
  const QStringList open =
    GetSetting(PerspectiveGroup(U32(m_currentPerspective)), QStringLiteral("PluginWindowState")).toStringList();
  for (const QString& name : open) {
    if (CWindow* window = FindWindow(name, false))
      ShowWindow(window);
  }
}

void CMainWindow::InstallRtosPluginHooks()
{
  QPointer<CMainWindow> self(this);
  RtosPluginHostHooks hooks;
  hooks.getListView = [self](U32 windowId) -> U32 {
    const CPluginWindow* window = self ? self->GetPluginWindow(windowId) : nullptr;
    return window ? window->GetListViewHandle() : 0;
  };
  hooks.findListView = [self](U32 handle) -> IRtosPluginTable* {
    return self ? self->FindPluginWindowByHandle(handle) : nullptr;
  };
  hooks.readMem = [](U32 address, U32 count, U8* buffer) { return KAPI::ReadTargetMem(address, count, buffer); };
  // The task window is plug-in window 0; a shown one keeps its list current.
  hooks.getTaskWindow = [self](bool* visible) {
    const CPluginWindow* window = self && !self->IsClosing() ? self->GetPluginWindow(0) : nullptr;
    if (visible)
      *visible = window && window->IsVisible();
    return window != nullptr;
  };
  hooks.isClosing = [self] { return !self || self->IsClosing(); };
  hooks.getVar = EvaluateRtosPluginVar;
  SetRtosPluginHostHooks(hooks);
}

void CMainWindow::UpdateRtosPluginAfterHalt()
{
  // A halt whose after-halt work comes once the target runs again is over.
  if (!RTOSPlugin_IsLoaded() || !CDevice::Instance()->Halted.load())
    return;
  RTOSPlugin_OnDebugStart();
  bool visible = false;
  if (RTOSPlugin_GetTaskWindow(&visible) && visible)
    RTOSPlugin_OnUpdate(0);
}

void CMainWindow::OnDeviceSetTargetExecStateDone(U64 pc, U64)
{
  // Only a chosen task moves the views; the CPU's own state comes back with
  // the halt, step or resume that cleared the choice.
  if (pc == 0 || !CDeviceDataManager::IsTaskContextShown())
    return;
  for (CWindow* window : m_windows) {
    if (window->IsVisible() && !qobject_cast<CPluginWindow*>(window))
      window->Update(U32(pc));
  }
}
