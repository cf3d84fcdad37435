#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/Project.h"
#include "commands/ScriptGuards.h"
#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/MessageOutput.h"
#include "core/SettingsStore.h"
#include "core/Util.h"
#include "core/ui/AppearancePrefs.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/dialogs/KestrelSettingsDialog.h"
#include "ui/dialogs/ProjectWizard.h"
#include "ui/dialogs/TaskWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/mainwindow/ScriptStopBox.h"
#include "ui/source/SourceWindow.h"
#include "values/Symbol.h"
#include "ui/framework/FileSelectionDialog.h"
#include "ui_ConnectPanel.h"
#include "ui_MainWindow.h"
#include "ui_ResetPanel.h"
#include "ui/framework/MessageBoxes.h"
#include "device/Device.h"
#include "device/DeviceEventWorker.h"
#include "device/DeviceEvents.h"
#include "device/RtosPluginHost.h"
#include "core/TraceStore.h"
#include "device/CodeProfile.h"
#include "ui/framework/Timer.h"
#include "ui/trace/CodeProfileWindow.h"

#include <QApplication>
#include <QDockWidget>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTextCodec>
#include <QTimer>

namespace {
CMainWindow* g_mainWindow = nullptr;
}

CMainWindow* CMainWindow::Instance()
{
  if (!g_mainWindow)
    g_mainWindow = new CMainWindow;
  return g_mainWindow;
}

CMainWindow::CMainWindow() : m_windowRegistry(std::make_unique<CWindowRegistry>(this))
{
  setObjectName("MainWindow");
  m_deviceEventWorker = new CDeviceEventWorker(this);
  ResetDeviceEventRing();
  // A window made again after one was deleted finds the thread stopped.
  CDevice::Instance()->StartThread();
  SetProgramRegisterSet(&m_registerSet);
  RegisterMetaTypes();
  LoadSettings();
  InitUi();
  ConnectSignals();
  m_currentPerspective = 2;
  LoadAppData();
  RestoreDebugPerspective();
  UpdateWindowTitle();
  UpdateTabBars();
  UpdateActions();
  // The project hands the plug-in host its plug-in path from the start.
  CProject::Instance();
  // The window clears the hook when it goes (the guard holds until then).
  CorePluginHostHooks hooks;
  QPointer<CMainWindow> self(this);
  hooks.askForFile = [self](const QString& title, const QString& text, const QString& icon) {
    return self ? self->AskForCorePluginFile(title, text, icon) : QString();
  };
  SetCorePluginHostHooks(hooks);
}

CMainWindow::~CMainWindow()
{
  qApp->removeEventFilter(this);
  // The debug windows die after this body, with their docks: by then the
  // lists they would leave are gone.
  m_windowListGuard.reset();
  // A window deleted without its close (tests) shuts the thread down here.
  StopDeviceThread();
  ScriptGuards::SetConfirmationQuestion(nullptr);
  RemoveScriptStopBox();
  CMemoryWindow::SetLocationResolver(nullptr);
  CCodeProfileWindow::SetInUseQuery(nullptr);
  UnloadCorePluginAndAnnounce();
  ClearCorePluginHostHooks(CORE_HOOK_ASK_FOR_FILE);
  delete m_pluginMenu;
  // The register windows die after this body; the set goes before them.
  for (CRegisterWindow* window : GetRegisterWindows())
    window->SetRegisterSet(nullptr);
  m_registerSet.SetProbeLookup({});
  CRegisterWindow::SetTaskWindowLookup(nullptr);
  CProjectWizard::GetHooks().cpuSvdFileForCore = nullptr;
  CProjectWizard::GetHooks().periphSvdFileForCore = nullptr;
  CKestrelSettingsDialog::LoadCorePluginHook() = nullptr;
  if (GetProgramRegisterSet() == &m_registerSet)
    SetProgramRegisterSet(nullptr);
  // The settings map was written on close; main writes it to the store.
  if (g_mainWindow == this)
    g_mainWindow = nullptr;
}

void CMainWindow::InitUi()
{
  // The form loads its icons by resource path.
  InitIconResources();
  ui.reset(new Ui_MainWindow);
  ui->setupUi(this);
  SetupResetPanel();
  SetupConnectPanel();
  SetupStatusBar();
  setLocale(QLocale(QLocale::English));
  CreateCommandActions();
  LinkWindowActions(this);
  AddShortcutActions();
  setWindowIcon(GetIcon(QStringLiteral("magnifier-32.png")));
  // Binding the variables to the device object's configuration creates the
  // device object, which starts the device thread.
  SysVarsBindDeviceValues();
  SysVarsLoadPreferences();
  ResetAppearancePrefs();
  LoadAppearancePrefs();
  CodeProfile_Init();
  // The code profile reads while this window or a code view shows counts.
  CCodeProfileWindow::SetInUseQuery([this] { return IsCodeProfileShown(); });
  UTIL_SetLogCallback(LogMsg);
  TraceStore_Init(static_cast<U64>(GetPrefValue(VAR_TRACE_MAX_INST_CNT)),
                  static_cast<U64>(GetPrefValue(VAR_TRACE_CORE_CLOCK)));

  setWindowTitle(GetAppTitle(true, true));
  resize(1024, 768);
  SetupWindowMenu();
  // After the linking: each debug window links its own actions.
  CreateDockWindows();

  SetupToolBars();
  CreateTimers();
  InitDeviceEventTimers();

  SetResetMode(RM_BREAK_AT_SYMBOL);
  SetConnectMode(CM_DOWNLOAD_RESET);
  // Whether the core plug-in is ready decides the Debug commands.
  connect(this, &CMainWindow::PluginLoaded, this, [this] { UpdateActions(); });
  connect(this, &CMainWindow::PluginReconfigured, this, [this] { UpdateActions(); });
  connect(this, &CMainWindow::PluginUnloaded, this, [this] { UpdateActions(); });
  // A file outside the project directory only with the user's consent.
  ScriptGuards::SetConfirmationQuestion(
    [](const QString& path, const QString& command) { return ConfirmScriptPath(path, command) == 1; });
  // A script that keeps the program waiting can be stopped.
  InstallScriptStopBox();
  InstallProjectHooks();
  InstallRegisterHooks();
  InstallRtosPluginHooks();
  CMemoryWindow::SetLocationResolver([this](const QString& text, ELF_SYM_LOC* location, U32* size) {
    return ResolveDataLocation(text, location, size);
  });
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::CreateTimers()
{
  auto make = [this](const char* name, int ms, bool singleShot) {
    auto* timer = new CTimer(this);
    timer->setObjectName(name);
    timer->setInterval(ms);
    timer->setSingleShot(singleShot);
    return timer;
  };
  m_periodicUpdateTimer = make("periodicUpdateTimer", 200, false);
  m_tabBarUpdateTimer = make("tabBarUpdateTimer", 200, true);
  m_windowShownTimer = make("windowShownTimer", 10, true);
  m_haltedAndTOElapsedTimer = make("haltedAndTOElapsedTimer", 100, true);
  m_messageBoxTimer = make("messageBoxTimer", 100, true);
}

// What the project asks of the windows: the save dialog and the warning box.
void CMainWindow::InstallProjectHooks()
{
  ProjectWindowHooks& hooks = CProject::Hooks();
  hooks.showSaveWarning = [](const QString& reason) { ShowProjectSaveWarning(reason); };
  hooks.askSaveAsPath = [](const QString& start) {
    return GetSaveFileName(nullptr, FindMainWindow(), QStringLiteral("Save Project as..."), start,
                           QStringLiteral("Project Files (*.tdebug)"));
  };
  // No plug-in counts once it was unloaded, though the host keeps its path.
  hooks.rtosPluginPath = [] { return RTOSPlugin_IsLoaded() ? RTOSPlugin_GetFilePath() : QString(); };
  // The wizard proposes the description files the first register window finds.
  CProjectWizard::Hooks& wizard = CProjectWizard::GetHooks();
  wizard.cpuSvdFileForCore = [](U32 core) {
    const CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
    return registers ? registers->GetCpuSVDFileForCore(int(core)) : QString();
  };
  wizard.periphSvdFileForCore = [](U32 core) {
    const CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
    return registers ? registers->GetPeriphSVDFileForCore(int(core)) : QString();
  };
  // The probe settings dialog reloads the core plug-in for a chosen device.
  CKestrelSettingsDialog::LoadCorePluginHook() = [this](U32 core, bool allowDialog) {
    return LoadCorePlugin(core, allowDialog);
  };
}

// The program's register names come from the first register window once it
// has read a CPU register set; the RTOS task window tells which task shows.
void CMainWindow::InstallRegisterHooks()
{
  RegisterSet::ProbeLookup lookup;
  lookup.active = [] {
    const CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
    return registers && registers->HasCpuSvdFile();
  };
  lookup.find = [](const QString& name) { return CRegisterWindow::GetInstance(0)->GetKestrelRegIdx(name); };
  lookup.names = [](int index) {
    const CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
    if (registers->GetRegistersModel()->GetRegistersByIdx(U32(index)).isEmpty())
      return QStringList();
    QStringList names = registers->GetRegNames(index, true);
    const QString alias = registers->GetRegNameAlias(names.value(0));
    if (!alias.isEmpty() && !names.contains(alias))
      names << alias;
    return names;
  };
  lookup.isSystem = [](const QString& name) { return CRegisterWindow::GetInstance(0)->GetCPReg(name) != nullptr; };
  m_registerSet.SetProbeLookup(lookup);
  QPointer<CMainWindow> self(this);
  CRegisterWindow::SetTaskWindowLookup([self]() -> const CTaskWindow* {
    return self ? qobject_cast<const CTaskWindow*>(self->GetPluginWindow(0)) : nullptr;
  });
}

void CMainWindow::StartMessageBoxTimer()
{
  m_messageBoxTimer->start();
}

void CMainWindow::OnMessageBoxTimerTimeout()
{
  ShowUnknownBreakSymbolBox(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)));
}

void CMainWindow::StopDeviceThread()
{
  if (!CDevice::Exists())
    return;
  CDevice* device = CDevice::Instance();
  device->CancelJobs(JT_ANY, 4);
  device->disconnect();
  device->StopThread(true);
}

// Only once the device thread has ended can no job call the plug-in.
void CMainWindow::UnloadCorePluginAndAnnounce()
{
  const QString pluginPath = GetCorePluginPath();
  if (IsCorePluginLoaded() && UnloadCorePlugin() >= 0)
    emit PluginUnloaded(pluginPath, PLUGIN_TYPE_CORE);
}

int CMainWindow::LoadCorePlugin(U32 coreId, bool allowDialog)
{
  SetCorePluginDialogAllowed(allowDialog);
  const QString previous = GetCorePluginPath();
  const int result = LoadCorePluginForCore(coreId);
  if (result == 0)
    emit PluginLoaded(GetCorePluginPath(), PLUGIN_TYPE_CORE);
  else if (result == 2)
    emit PluginReconfigured(GetCorePluginPath(), PLUGIN_TYPE_CORE);
  else if (result < 0)
    emit PluginUnloaded(previous, PLUGIN_TYPE_CORE);
  return result;
}

QString CMainWindow::AskForCorePluginFile(const QString& title, const QString& text, const QString& icon)
{
  CFileSelectionDialog dialog(this);
  dialog.setWindowTitle(title);
  dialog.setWindowIcon(GetIcon(icon));
  dialog.SetMessage(text);
  dialog.exec();
  return dialog.result() == QDialog::Accepted ? dialog.GetFilePath() : QString();
}

void CMainWindow::OnDeviceLogMsg(const char* text, MSG_FLAGS flags)
{
  LogMsg(text, flags);
}
