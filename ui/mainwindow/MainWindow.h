// The main window: one instance, created on first use, deleted by main after
// the event loop. Its form gives it the actions, menus, tool bars and docks;
// commands no form action carries keep a stand-in action, with the handlers
// a scripted debug session needs. The debug windows sit in its docks, the
// source window in the middle; it owns the registry through which their
// Instance() finds them (ui/framework/WindowRegistry.h).
#pragma once

#include "core/MemBlock.h"
#include "core/RegisterSet.h"
#include "device/CorePluginHost.h"
#include "symbols/store/SrcLoc.h"
#include "ui/framework/Window.h"
#include "values/BreakpointList.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class CBreakpointWindow;
struct ELF_SYM_LOC;
class CSettingsFile;
class CDockWindow;
class CMemoryWindow;
class CPluginWindow;
class CRegisterWindow;
class CToolBar;
class Ui_ConnectPanel;
class Ui_MainWindow;
class Ui_ResetPanel;
class CDeviceEventWorker;
class CSourceWindow;
class CStatusBar;
class CSymbolsWindow;
class CSymbol;
class CTerminalChannels;
class CTerminalText;
class CWindowRegistry;
class QDockWidget;
class QMenu;
class QTimer;
class QToolButton;
class QContextMenuEvent;
class QKeyEvent;
class QTabBar;

class CMainWindow : public CWindow {
  Q_OBJECT

  // Declared first, so that it goes after every other member: the windows it
  // lists end after this window's body, with their docks.
  std::unique_ptr<CWindowRegistry> m_windowRegistry;

public:
  // The program's main window, created on first use. A main window made
  // directly (tests) has windows of its own and is not it.
  static CMainWindow* Instance();
  CMainWindow();
  ~CMainWindow() override;
  // Its windows of which it has one each.
  CWindowRegistry& GetWindowRegistry() const { return *m_windowRegistry; }

  void OnDeviceLogMsg(const char* text, MSG_FLAGS flags) override;

  // Closes the main window through its normal close, asking nothing and
  // writing no project: the program is ending on a stop signal. Whether the
  // window closed.
  bool CloseWithoutQuestions();
  bool IsClosingWithoutQuestions() const { return m_closingWithoutQuestions; }

  // Runs event function id of the project script, or any script function by
  // name, then hands what the project collected to the user; -1 while the
  // window is closing.
  int ExecuteScriptCallback(U32 id);
  int ExecuteScriptFunction(const QString& name);
  // Set once the window starts to close: no script function runs after it.
  bool IsClosing() const { return m_closing; }
  // The clock Util.Sleep waits on, in ms; null restores the system clock.
  static void SetSleepClock(std::function<qint64()> clock);

  // After a reset that was to break at a symbol the program does not know:
  // tells the user a moment later, once the reset's own work is done.
  void StartMessageBoxTimer();

  // The debug session (MainWindowRunControl.cpp). None of them waits: the
  // outcome arrives as a device event.
  void ConnectTarget(CONNECT_MODES mode);
  void DisconnectTarget();
  void ResetTarget(RESET_MODES mode);
  void ResumeTarget();
  // 0, or -1 when not connected or no break-at-symbol address is known.
  int RunToBreakSymbol();
  // The symbol's address handed to the engine, and returned; all ones when
  // it has none.
  U32 ApplyBreakAtSymbol(const QString& symbol);
  // (Re)initialises the core plug-in for the core through the plug-in host,
  // asking the user for the file when allowed, and announces the outcome:
  // PluginLoaded (loaded afresh), PluginReconfigured (changed in place) or
  // PluginUnloaded (failure). The host's result (MainWindow.cpp).
  int LoadCorePlugin(U32 coreId, bool allowDialog);
  // The core plug-in and the instruction cache (MainWindowCorePlugin.cpp).
  // Reconfigures the loaded plug-in after a device change, announcing
  // PluginReconfigured on success; the host's result.
  int ReconfigureCorePlugin();
  // Empties the instruction cache and analyses the open program's code into
  // it, else the stored image's regions: the bytes entered (of the last
  // region).
  int ReanalyzeProgramCode();
  // Reads the range from the target into the instruction cache (and the
  // probe's trace cache); a newer request supersedes an older one.
  void ReadIntoInstCache(U32 address, U32 size);
  void OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states) override;
  // A new connection: the trace views are cleared, and with
  // VAR_TRACE_INIT_ON_ATTACH the trace cache is filled from the image.
  void ResetTraceDataOnConnect();

  // ---- Program files (MainWindowFiles.cpp) ----
  // Opens any file by its kind: project, source document or program file.
  // A missing file, an empty name or a directory is ignored.
  void OpenFile(QString path);
  void OpenDataFile(QString path);
  void OpenElfDataFile(QString path);
  // A raw binary and any other data file, with the blocks read from it
  // where it lies in the file.
  void OpenBinDataFile(QString path, QMemBlocks data);
  void OpenOtherDataFile(QString path, QMemBlocks data);
  // Makes the blocks the program image of the core support module, moved to
  // the binary load address when one is set.
  void StoreProgramData(QMemBlocks blocks);
  void ShowProgramEntryPointInSrcWindows();
  // Sets the target's byte order from the open ELF file; a file without one leaves it.
  void ConfigTargetForProgramEndianess();
  // How the next opening came about (PROGRAM_OPEN_FLAGS); cleared after each.
  void SetProgramOpenFlags(U32 flags) { m_programOpenFlags = flags; }
  // A connected target receives the next opened program without a question.
  void SetDownloadAfterOpen(bool download) { m_downloadAfterOpen = download; }
  // Where a raw binary goes; 0 or below asks at the next opening.
  void SetBinLoadAddress(I64 address) { m_binLoadAddress = address; }
  I64 GetBinLoadAddress() const { return m_binLoadAddress; }
  // The program whose opening finished last; empty at start.
  QString GetCurrentProgramPath() const { return m_programPath; }

  // ---- Download (MainWindowDownload.cpp) ----
  // The entry of every download (DOWNLOAD_MODES 0 to 2); nothing when not connected.
  // False when the file gave nothing to write (the error is in the console).
  bool DownloadProgram(const QString& path, const QString& zone, DOWNLOAD_MODES mode);
  bool StartDownload(const QString& path, const QString& zone, DOWNLOAD_MODES mode);
  void OnDownloadDone(DOWNLOAD_MODES mode);
  // Halted, run to the break-at symbol or running, as VAR_RESET_MODE says.
  void PerformInitialProgramOperation();
  void OnDeviceEndDownloadDone(const char* file, DOWNLOAD_MODES mode) override;
  void OnDeviceEndDownloadFailed(const char* file, DOWNLOAD_MODES mode, int error) override;

  // ---- Device events (MainWindowDeviceEvents.cpp) ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceConnectFailed(CONNECT_MODES mode) override;
  void OnDeviceConnectCanceled(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceRunToSymbolDone(U32 pc) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceConfigParamChanged(int param, int value) override;
  void OnDeviceConnectionLost() override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;
  // A task's context chosen: the shown views follow it.
  void OnDeviceSetTargetExecStateDone(U64 pc, U64 sp) override;
  void OnDeviceSetStatusMsg(const char* text) override;
  void OnDeviceSetProgressMsg(const char* text) override;
  void OnDeviceStartProgress(int minimum, int maximum) override;
  void OnDeviceEndProgress() override;
  void OnDeviceSetProgressValue(int value) override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceExecModeChanged(U32 mode) override;
  void UpdateConnectionInfo();

  // ---- Core (MainWindowCore.cpp) ----
  void UpdateWindowTitle();
  // Brings the source or the disassembly window forward for a new program counter.
  void ShowPC(U32 pc);
  void ShowPCInDisassembly(U32 pc);
  bool IsTraceWindowOpen() const;
  bool IsCodeProfileShown() const;
  // 2 means cancel.
  int QuerySaveProject();
  int QuerySaveAll();
  bool QueryDownloadProgram();
  CRegisterWindow* GetRegisterWindow(int i) const;
  CMemoryWindow* GetMemoryWindow(int i) const;
  void SetActiveCodeWindow(CWindow* window);
  void SetActiveMemoryWindow(CWindow* window);
  int ShowDownloadFailedDialog(int error);
  CSymbol* FindSymbol(U64 id) const;
  void InvalidateWindows();
  void SetPreference(int id, I64 value) override;
  I64 PerformAction(int actionId, QVariant v1, QVariant v2, QVariant v3, QVariant v4) override;
  CSourceWindow* GetSourceWindow() const;
  CBreakpointWindow* GetBreakpointWindow() const;
  RegisterSet& GetRegisterSet() { return m_registerSet; }
  // The session's breakpoint list, which the windows are handed.
  BreakpointList& GetBreakpointList() { return m_breakpointList; }
  const QList<CWindow*>& GetWindows() const { return m_windows; }

  // ---- Action states (MainWindowActionStates.cpp) ----
  void UpdateActions() override;

  // ---- Selection routing (MainWindowSelection.cpp) ----
  // A selection clears the navigation commands it may set and gives them
  // their new arguments; UpdateActions follows.
  void OnSrcLocSelected(CSrcLoc location, int mode) override;
  using CWindow::OnSrcLocSelected;
  void OnSymbolSelected(U64 symId) override;
  void OnFuncSelected(ELF_SYM_HANDLE func) override;
  void OnInstSelected(I64 addr) override;
  // A new backtrace index is kept and announced once.
  void OnBacktraceSelected(I64 index) override;
  void OnBacktraceSelectionChanged(I64 index) override;
  // Repaints every window; the periodic-update timer calls it through
  // CheckBacktraceMode when the backtrace-mode flag changed.
  Q_SLOT void OnBacktraceModeChanged(bool selected);
  void CheckBacktraceMode();

private:
  bool m_backtraceModeSeen = false;  // the flag at the timer's last look

public:
  // ---- Connect and reset modes (MainWindowRunControl.cpp) ----
  // Mode 0 to 2: stored in VAR_CONNECT_MODE / VAR_RESET_MODE, the button
  // takes the mode action's icon and tips; true. Any other value: false.
  bool SetConnectMode(int mode);
  bool SetResetMode(int mode);
  void EnableConnectModeControls(bool enable);
  void EnableResetModeControls(bool enable);
  QToolButton* GetConnectButton() const { return m_buttonConnect; }
  QToolButton* GetResetButton() const { return m_buttonReset; }
  QMenu* GetConnectMenu() const { return m_menuConnect; }
  QMenu* GetResetMenu() const { return m_menuReset; }

  // ---- Application events, first show and closing (MainWindowEvents.cpp,
  // MainWindowShowClose.cpp) ----
  // The window is the event filter of the whole application: true only for
  // a key press it consumed.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A widget that takes typed text has the focus, or a modal window blocks.
  bool IsTextInputOrBlocked() const { return m_windowBlocked || m_textInputWidget; }
  // Every timer of the window stops, the device-event worker included.
  void StopAllTimers();
  // Puts a window on the window list, and its dock on the dock list, which
  // they leave when they are destroyed.
  void AddWindow(CWindow* window);
  // The first show has run to its end (what it opened has been decided).
  bool IsFirstShowDone() const { return m_firstShowDone; }
  // Work put off to a timer of the window is still to come: a halt's
  // follow-up, a message box, a download's watch, the status bar's refresh.
  bool IsTimerWorkPending() const;

public slots:
  void OnWindowShown();
  void OnWindowClosed(QCloseEvent* event);
  void OnContextMenuEvent(QContextMenuEvent* event);
  bool OnESCKeyPressed();
  bool OnKeyPressed(QObject* watched, QKeyEvent* event);
  void OnWindowClicked(QObject* object, QPoint pos, int button);
  void OnWindowStatusTextChanged();
  void OnTabBarClicked(QTabBar* tabBar, QPoint pos, int button);
  // The new index becomes the place of the dragged dock among its tabs.
  void OnTabMoved(int from, int to);
  void OnTabBarUpdateTimerTimeout();
  void OnWindowFloatingStateChanged();
  void OnWindowMenuActionTriggered(QAction* action);
  void UpdateTabBars();

protected slots:
  void OnWindowOpened(CWindow* window) override;
  void OnWindowClosed(CWindow* window) override;
  void OnFocusChanged(QWidget* oldWidget, QWidget* newWidget) override;
  void OnFocusChanged(bool gained) override;

private:
  void UpdateTextInputOrBlocked(QObject* watched, QEvent* event);
  void FocusSourceView();
  // Alt+Shift+S: the source window takes the focus and becomes the active code window.
  static bool IsFocusSourceKey(const QKeyEvent* event);
  void FocusSourceWindow();
  // The close sequence's steps once nothing more is asked.
  void ShutDown();
  void DecideWhatOpensFirst();
  void UnloadCorePluginAndAnnounce();

  bool m_windowBlocked = false;
  QPointer<QWidget> m_textInputWidget;
  bool m_firstPaintDone = false;
  bool m_firstShowStarted = false;
  bool m_firstShowDone = false;
  QPoint m_lastContextMenuPos{-1, -1};

signals:
  void InitComplete();
  void WindowOpened(CWindow* window);
  void WindowClosed(CWindow* window);
  void DataFileOpened(QString path);
  void DataFileAboutToDownload(QString path);
  void DataFileDownloaded(QString path);
  void PluginLoaded(QString path, PLUGIN_TYPES type);
  void PluginUnloaded(QString path, PLUGIN_TYPES type);
  void PluginReconfigured(QString path, PLUGIN_TYPES type);
  void SysVarEdited(int index, I64 value);
  void UserPreferenceEdited(int index, I64 value);

public slots:
  void UpdateActionTextFileSave();
  void UpdateActionTextWindowShowFullScreen();
  void ClearInstTraceData();
  void OnSideBarStateChanged();
  void OnDocStateChanged(U32 file, bool modified);

public slots:
  void OnDownloadDone(DOWNLOAD_MODES mode, QString text);
  void OnDownloadFailed(DOWNLOAD_MODES mode, int error);
  void OnTargetHaltedAndTOElapsed();
  void UpdateActionDebugHaltResume();

protected slots:
  void OnDataFileOpened(QString path) override;
  void OnPluginLoaded(QString name, PLUGIN_TYPES type) override;
  void OnPluginUnloaded(QString name, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString name, PLUGIN_TYPES type) override;
  void OnSemihostingOperationStarted(U32 op, U64 a, U64 b);
  void OnSemihostingOperationCompleted(U64 result);
  void OnSemihostingOperationCanceled();

private slots:
  void OnMessageBoxTimerTimeout();
  void OnPeriodicUpdateTimerTimeout();
  void OnDownloadWatchTimerTimeout();

  // ---- Command handlers: each command group's in its own file; more of
  // the File, Edit, Project, Toolbar and Window handlers with their
  // sections below ----
  // File (MainWindowFileCommands.cpp).
  void OnActionFileOpenTriggered();
  void OnActionFileFindTriggered();
  void OnActionFileExportDisassemblyTriggered();
  // Edit (MainWindowEditCommands.cpp).
  void OnActionEditPreferenceTriggered();
  void OnActionEditSysVarTriggered();
  // Debug (MainWindowDebugCommands.cpp).
  void OnActionDebugStartTriggered();
  void OnActionDebugStopTriggered();
  void OnActionDebugConnectTriggered();
  void OnActionDebugDisconnectTriggered();
  void OnActionDebugContinueTriggered();
  void OnActionDebugHaltTriggered();
  void OnActionDebugResetTriggered();
  void OnActionDebugStepIntoTriggered();
  void OnActionDebugStepOverTriggered();
  void OnActionDebugStepOutTriggered();
  void OnActionDebugDownloadTriggered();
  void OnActionDebugSetNextPCTriggered();
  void OnActionDebugSetNextStmntTriggered();
  void OnActionDebugRunToTriggered();
  void OnActionDebugSetResetModeTriggered();
  void OnActionDebugSetConnectModeTriggered();
  void OnActionDebugReadIntoInstCacheTriggered();

  // Break (MainWindowBreakCommands.cpp).
  void OnActionBreakSetOnSrcTriggered();
  void OnActionBreakSetOnSrcExTriggered();
  void OnActionBreakClearOnSrcTriggered();
  void OnActionBreakEnableOnSrcTriggered();
  void OnActionBreakDisableOnSrcTriggered();
  void OnActionBreakSetOnDataTriggered();
  void OnActionBreakClearOnDataTriggered();
  void OnActionBreakEnableOnDataTriggered();
  void OnActionBreakDisableOnDataTriggered();
  void OnActionBreakSetOnSymbolTriggered();
  void OnActionBreakClearOnSymbolTriggered();
  void OnActionBreakEnableOnSymbolTriggered();
  void OnActionBreakDisableOnSymbolTriggered();
  void OnActionBreakSetTriggered();
  void OnActionBreakSetExTriggered();
  void OnActionBreakClearTriggered();
  void OnActionBreakEnableTriggered();
  void OnActionBreakDisableTriggered();
  void OnActionBreakClearAllTriggered();
  void OnActionBreakClearAllOnDataTriggered();
  void OnActionBreakEditTriggered();
  void OnActionBreakEditOnDataTriggered();
  void OnActionBreakEditOnSymbolTriggered();
  void OnActionBreakSetTypeTriggered();
  void OnActionBreakSetCommandTriggered();
  void OnActionBreakSetCommandOnAddrTriggered();
  // Target (MainWindowTargetCommands.cpp).
  void OnActionTargetSetRegTriggered();
  void OnActionTargetGetRegTriggered();
  void OnActionTargetWriteU8Triggered();
  void OnActionTargetWriteU16Triggered();
  void OnActionTargetWriteU32Triggered();
  void OnActionTargetWriteU64Triggered();
  void OnActionTargetReadU8Triggered();
  void OnActionTargetReadU16Triggered();
  void OnActionTargetReadU32Triggered();
  void OnActionTargetFillMemoryTriggered();
  void OnActionTargetSaveMemoryTriggered();
  void OnActionTargetLoadMemoryTriggered();
  void OnActionSetAccessWidthTriggered();
  void OnActionTargetSetEndianessTriggered();
  void OnActionTargetLoadMemoryMapTriggered();
  void OnActionTargetAddMemorySegmentTriggered();
  void OnActionTargetPowerTriggered();
  // Util (MainWindowUtilCommands.cpp).
  void OnActionUtilLogTriggered();
  void OnActionUtilLogHexTriggered();
  void OnActionUtilSleepTriggered();
  // Script (MainWindowScriptCommands.cpp).
  void OnActionScriptExecTriggered();
  void OnActionScriptDefineConstTriggered();
  // Elf (MainWindowElfCommands.cpp).
  void OnActionElfGetBaseAddrTriggered();
  void OnActionElfGetEntryPointPCTriggered();
  void OnActionElfGetEntryFuncPCTriggered();
  void OnActionElfGetEndianessTriggered();
  void OnActionElfGetExprValueTriggered();
  // Tools (MainWindowToolsCommands.cpp).
  void OnActionToolsKestrelSettingsTriggered();
  void OnActionToolsTraceSettingsTriggered();
  void OnActionToolsPreferencesTriggered();
  void OnActionToolsSysVarsTriggered();
  // Find (MainWindowFindCommands.cpp).
  void OnActionFindTextTriggered();
  void OnActionFindFuncTriggered();
  void OnActionFindGlobalDataTriggered();
  // Trace (MainWindowTraceCommands.cpp).
  void OnActionTraceSetPointTriggered();
  void OnActionTraceClearPointTriggered();
  void OnActionTraceEnablePointTriggered();
  void OnActionTraceDisablePointTriggered();
  void OnActionTraceClearAllPointsTriggered();
  // View: data and code locations (MainWindowViewCommands.cpp).
  void OnActionViewDataTriggered();
  void OnActionViewMemoryMapTriggered();
  void OnActionViewMemoryTriggered();
  void OnActionViewSourceTriggered();
  void OnActionViewDisassemblyTriggered();
  void OnActionViewCallGraphTriggered();
  void OnActionViewInstrTraceTriggered();
  void OnActionViewLineTriggered();
  void OnActionViewPCTriggered();
  void OnActionViewPCLineTriggered();
  // Shows the register of that probe index in the first register window
  // that lists it.
  void OnActionViewRegisterTriggered(int index);

public:
  // Symbol or expression, address, address range or register name to its
  // data location and size in bytes (0 unknown); false when there is none
  // (MainWindowViewCommands.cpp).
  bool ResolveDataLocation(const QString& text, ELF_SYM_LOC* location, U32* size) const;
  QString ResolveDataLocationArgs(const QStringList& args, ELF_SYM_LOC* location, U32* size) const;

public:
  // The find dialog with the command's search text (else the focused source
  // window's word); look-in -1 keeps the dialog's choice. File.Find and
  // Find.Text share it (MainWindowCommands.cpp).
  void ShowFindDialog(int command, int lookIn);
  // Kind 0 functions, 1 global data (MainWindowFindCommands.cpp).
  void ShowFindSymbolWidget(int kind);

  // ---- Edit commands and change handlers (MainWindowEditCommands.cpp,
  // MainWindowSysVarHandlers.cpp) ----
public:
  // Reports a VAR_MEM_ZONE_RUNNING the connected target has no zone of (as
  // Edit.SysVar's status text when fromCommand, else as an error) and empties it.
  static void CheckMemZoneRunning(bool fromCommand);
  static QString GetUnknownMemZoneText(bool plain);
  void OnSysVarChanged(int id, I64 value) override;

public slots:
  void OnUserPreferenceChanged(int id, I64 value);
  void OnPreferenceTimestampFormatChanged(int id, I64 value);
  void OnSysVarTIFSpeedChanged(int id, I64 value);
  void OnSysVarBreakAtThisSymbolChanged(int id, I64 value);
  void OnSysVarTraceSourceChanged(int id, I64 value);
  void OnSysVarTracePortWidthChanged(int id, I64 value);
  void OnSysVarTracePortDelayChanged(int id, I64 value);
  void OnSysVarTraceTimestampsChanged(int id, I64 value);
  void OnSysVarMemZoneRunningChanged(int id, I64 value);
  void OnSysVarConnectModeChanged(int id, I64 value);
  void OnSysVarResetModeChanged(int id, I64 value);
  void OnSysVarSemihostingEnabledChanged(int id, I64 value);
  void OnSysVarQMXEnabledChanged(int id, I64 value);
  void OnSysVarSWOConfigChanged(int id, I64 value);
  void OnSysVarBPTypeChanged(int id, I64 value);
  void OnSysVarHSSSpeedChanged(int id, I64 value);
  void OnSysVarTraceMaxInstCntChanged(int id, I64 value);
  void OnSysVarTraceCoreClockChanged(int id, I64 value);
  void OnSysVarTargetPowerChanged(int id, I64 value);
  // The source files window resolves its list again and the source window
  // reopens the documents that now resolve.
  void OnFilePathResolutionSettingsChanged();
  // Window.Show with "Memory" or "Registers": a further window of the kind
  // when all are open (MainWindowWindowCommands.cpp).
  void OnActionNewMemoryWindowTriggered();
  void OnActionNewRegisterWindowTriggered();

private slots:
  // Edit (MainWindowEditCommands.cpp).
  void OnActionEditCopyTriggered();
  void OnActionEditColorTriggered();
  void OnActionEditFontTriggered();
  void OnActionEditDisplayFormatTriggered();

private:
  // The value the last Edit.SysVar replaced, for handlers that compare with it.
  I64 m_sysVarReplaced = 0;
  // The terminal's channels and text, which the terminal window keeps; null
  // without it.
  CTerminalChannels* GetTerminalChannels() const;
  CTerminalText* GetTerminalText() const;

protected:
  void closeEvent(QCloseEvent* event) override;

public:
  // ---- The form and the first build steps (MainWindowUi.cpp) ----
  // The form's objects under their object names: actions, menus, tool bars, docks.
  Ui_MainWindow* GetForm() const { return ui.get(); }
  // The form's actions (children of the window named "action..."), without
  // the base window's own and without stand-ins kept for other windows' commands.
  QList<QAction*> GetFormActions() const;

private:
  void SetupResetPanel();
  void SetupConnectPanel();
  void SetupStatusBar();
  // Registers the form's actions on the window so that their hot keys work
  // wherever the focus is inside it.
  void AddShortcutActions();
  bool IsBaseFormAction(const QAction* action) const;
  std::unique_ptr<Ui_MainWindow> ui;
  std::unique_ptr<Ui_ResetPanel> m_resetPanel;
  std::unique_ptr<Ui_ConnectPanel> m_connectPanel;
  // Actions of commands the form does not carry, until their windows link their own.
  QList<QAction*> m_standInActions;

private:
  void InitUi();
  // A stand-in action for each command name no form action carries.
  void CreateCommandActions();
  // Target.WriteU* and Target.ReadU* (MainWindowTargetCommands.cpp).
  void OnActionTargetWriteXTriggered(U8 size);
  void OnActionTargetReadXTriggered(U8 size);
  // Debug.StepInto and Debug.StepOver (MainWindowDebugCommands.cpp).
  void StepTarget(int command, bool over);
  // The Break commands' shared steps (MainWindowBreakCommands.cpp). The
  // eight data-breakpoint commands, by command index.
  void OnActionBreakSetOnData(int actionId);
  void OnActionBreakEnableDisable(int command, BP_STATES op);
  void OnActionBreakOnSrcEnableDisable(int command, BP_STATES op);
  void OnActionBreakSetOnSrcWithType(int command, bool withType);
  void OnActionBreakSetWithType(int command, bool withType);
  // Debug.SetNextPC, Debug.SetNextStatement and Debug.RunTo (MainWindowDebugCommands.cpp).
  void SetNextPCOrRunTo(int command);
  // Debug.SetResetMode and Debug.SetConnectMode (MainWindowDebugCommands.cpp).
  void SetModeFromCommand(int command);
  void CreateTimers();
  // Program files, download and device events (their files).
  enum { kResetBeforeDownload = 3 };
  void SetStatusMessage(const QString& text);
  bool RefuseIrregularFile(const QString& path);
  bool RefuseBrokenProgramFile(const QString& path);
  bool RefuseBrokenDataFile(const QString& path, QMemBlocks* blocks);
  void RefuseProgramFile(const QString& path, const QString& problem);
  void OpenProjectFile(const QString& path);
  int AskBinLoadAddress(const QString& path, I64* address);
  void BackupWindowStates();
  void RestoreWindowStates(const QString& path);
  void ReportFileOpenTime();
  void InitDeviceEventTimers();
  void ClearTraceAndProfileData();
  void ShowCpuRunning();
  void ShowCpuHalted();
  void WatchDownload(U64 jobId, DOWNLOAD_MODES mode);
  void ReportUnwrittenDownload(const QString& path);
  void InstallProjectHooks();
  void InstallRegisterHooks();
  void UpdateRegisterDescriptionFiles();
  // At shutdown: cancels every pending job and ends the device thread.
  void StopDeviceThread();
  // Asks for the core plug-in file with the file selection dialog.
  QString AskForCorePluginFile(const QString& title, const QString& text, const QString& icon);

  // The reset and connect panels: button and drop-down each.
  QToolButton* m_buttonReset = nullptr;
  QToolButton* m_buttonResetMenu = nullptr;
  QMenu* m_menuReset = nullptr;
  QToolButton* m_buttonConnect = nullptr;
  QToolButton* m_buttonConnectMenu = nullptr;
  QMenu* m_menuConnect = nullptr;

  int m_currentPerspective = 2;
  int m_tabMoveTarget = -1;
  int m_clickedTab = -1;
  // What happens after the next disconnect: 0 nothing, 2 open m_projectToOpen, 3 close.
  int m_pendingCloseAction = 0;
  RESUME_MODES m_lastResumeMode = static_cast<RESUME_MODES>(0);
  QPointer<QDockWidget> m_clickedTabDock;
  QStringList m_recentProjects;
  QStringList m_recentPrograms;
  QString m_projectToOpen;

  // The five timers.
  QTimer* m_tabBarUpdateTimer = nullptr;      // 200 ms, single shot
  QTimer* m_windowShownTimer = nullptr;       // 10 ms, single shot
  QTimer* m_haltedAndTOElapsedTimer = nullptr;  // 100 ms, single shot
  QTimer* m_messageBoxTimer = nullptr;        // 100 ms, single shot
  QTimer* m_periodicUpdateTimer = nullptr;    // 200 ms, repeating

  QList<CWindow*> m_windows;
  CStatusBar* m_statusBar = nullptr;
  CDeviceEventWorker* m_deviceEventWorker = nullptr;

  // The debug windows; null until built and once deleted.
  QPointer<CWindow> m_codeProfileWindow;
  QPointer<CWindow> m_dataGraphWindow;
  QPointer<CWindow> m_globalsWindow;
  QPointer<CWindow> m_localsWindow;
  QPointer<CWindow> m_watchWindow;
  QPointer<CWindow> m_functionsWindow;
  QPointer<CWindow> m_callGraphWindow;
  QPointer<CWindow> m_timelineWindow;
  QPointer<CWindow> m_memoryUsageWindow;
  QPointer<CWindow> m_sourceFilesWindow;
  QPointer<CWindow> m_disassemblyWindow;
  QPointer<CWindow> m_callStackWindow;
  QPointer<CWindow> m_instTraceWindow;
  QPointer<CWindow> m_findResultsWindow;
  QPointer<CWindow> m_consoleWindow;
  QPointer<CWindow> m_webControlWindow;
  QPointer<CWindow> m_powerGraphWindow;
  QPointer<CWindow> m_terminalWindow;
  QPointer<CBreakpointWindow> m_breakpointWindow;
  // Made before the windows: it hears each device event before they do.
  BreakpointList m_breakpointList;
  // The program's register set: the register windows list the core's
  // registers in it, everything else names registers from it.
  RegisterSet m_registerSet;
  // The script event function running now; 0xFFFFFFFF for none.
  U32 m_runningScriptCallback = 0xFFFFFFFF;
  QPointer<CSourceWindow> m_sourceWindow;

  bool m_closingWithoutQuestions = false;
  bool m_closing = false;

  // ---- The debug windows in their docks (MainWindowDocks.cpp) ----
public:
  const QList<CDockWindow*>& GetDocks() const { return m_docks; }
  const QList<CToolBar*>& GetToolBars() const { return m_toolBars; }
  // Show-window action -> its window.
  const QMap<QAction*, CWindow*>& GetWindowActions() const { return m_windowActions; }
  // The register and memory windows and the current memory window live in
  // the window registry; register commands use the first register window.
  QList<CRegisterWindow*> GetRegisterWindows() const;
  QList<CMemoryWindow*> GetMemoryWindows() const;
  int GetActiveMemoryWindowIndex() const;
  CMemoryWindow* CurrentMemoryWindow() const;

public slots:
  // One more register or memory window with its dock, numbered after the others.
  void AddRegisterWindow();
  void AddMemoryWindow();
  // The only window of its kind stays; the others are renumbered.
  void RemoveRegisterWindow(CWindow* window);
  void RemoveMemoryWindow(CWindow* window);

private:
  // Every debug window into its dock, in the order the window list keeps.
  void CreateDockWindows();
  // The docks keep their window's name as object name and title.
  void RenumberWindows(const QList<CWindow*>& windows, const QString& prefix);
  // Removes a register or memory window with its dock.
  void RemoveNumberedWindow(CWindow* window);
  // Puts a window on the window list, or a dock on the dock list, once: each
  // leaves its list (a window its show-window actions too) when destroyed.
  void TrackWindow(CWindow* window);
  void TrackDock(CDockWindow* dock);

  QList<CDockWindow*> m_docks;
  QList<CToolBar*> m_toolBars;
  QMap<QAction*, CWindow*> m_windowActions;
  // Receives the destruction of the listed windows and docks. The destructor
  // deletes it first: what dies with the main window's children would find
  // these lists gone.
  std::unique_ptr<QObject> m_windowListGuard = std::make_unique<QObject>();

  // Program files and download.
  QString m_programPath;
  // The pending Debug.ReadIntoInstCache read: its address and match value.
  U32 m_instCacheReadAddress = 0;
  U32 m_instCacheReadMatch = 0;
  bool m_instCacheReadPending = false;
  I64 m_openStartMs = 0;
  I64 m_binLoadAddress = -1;
  U32 m_programOpenFlags = 0;
  // The program opened while disconnected: its break-at-symbol address is
  // looked up by the first run to it.
  bool m_breakAtSymbolPending = false;
  bool m_downloadAfterOpen = false;
  QTimer* m_downloadWatchTimer = nullptr;  // 20 ms while a download's outcome is unknown
  U64 m_downloadJobId = 0;
  DOWNLOAD_MODES m_downloadJobMode = static_cast<DOWNLOAD_MODES>(0);

  // ---- RTOS plug-in windows and their View submenu (MainWindowPluginWindows.cpp) ----
public:
  // The plug-in window of that information index or handle; null for none.
  CPluginWindow* GetPluginWindow(U32 infoIndex) const;
  CPluginWindow* FindPluginWindowByHandle(U32 handle) const;
  // After a plug-in load: the previous windows and submenu go, the plug-in's
  // are built, those open at the last save reopen, and the plug-in starts.
  void RebuildPluginWindows();
  QMenu* GetPluginMenu() const { return m_pluginMenu; }

private:
  bool CreatePluginWindow(U32 infoIndex);
  void RemovePluginWindows();
  void CreatePluginMenu(QString title);
  void RemovePluginMenu();
  void RestorePluginWindowState();
  // The host's window lookups; nothing while the main window closes.
  void InstallRtosPluginHooks();
  // After a confirmed halt: the session starts once, a shown task list refills.
  void UpdateRtosPluginAfterHalt();

  QMenu* m_pluginMenu = nullptr;  // no parent: deleted by RemovePluginMenu

  // ---- Debug window lookup and settings (MainWindowLookup.cpp) ----
public:
  // The window of that name (one pair of double quotes dropped, older names
  // accepted). With visibleOnly clear the last hidden match wins over any
  // visible one, else the first visible match; with it set only visible
  // windows count and the last of them wins. Null when none matches.
  CWindow* FindWindow(QString name, bool visibleOnly = false) const;
  // The window that holds the application's focus widget; null for none.
  static CWindow* GetFocusWindow();
  QList<CSymbolsWindow*> GetSymbolsWindows() const;
  // The nearest main-window-type ancestor of the action's parent widget has
  // the focus, is this window or is the source window; never for a stand-in.
  bool IsActionInActiveContext(const QAction* action) const;
  // An open debug window reads target memory while the program runs.
  bool IsBackgrMemAccRequired() const override;
  // Asks whether to stop the CPU briefly for each such access, when the
  // target can only emulate them and neither the project nor a command has
  // decided; the answer goes through Edit.SysVar. Never asks twice at once.
  void AskForBMAEmulation();
  // 0 when the window has an item of that name (case-sensitive), else -1.
  int ApplyItemDisplayFormat(CWindow* window, const QString& name, int format);
  // The 11 font slots to every window; each dock gets slot 0 and its title's size.
  void ApplyGUIFontsToDebugWindows();
  // Every preference's current value to every window.
  void ApplyUserPreferencesToDebugWindows();
  void ApplyUserPreferenceToDebugWindows(int id, I64 value);

private:
  // Connected and running (or about to run): asks when a window needs
  // memory the target cannot read while running.
  void CheckBackgroundMemoryAccess(bool aboutToResume);
  bool m_bmaQuestionOpen = false;

  // ---- Start-up (MainWindowMetaTypes.cpp, MainWindowToolBars.cpp; the
  // Toolbar commands in MainWindowToolbarCommands.cpp) ----
  // The types queued signals carry, by the names their declarations use;
  // before the settings are loaded.
  static void RegisterMetaTypes();
  // Every tool bar 26 pixels high with instant menus, the Breakpoints bar
  // filled; the View > Toolbars entries connected.
  void SetupToolBars();
  void FillBreakpointToolBar();
  // Toolbar.Show or Toolbar.Close with the command's one argument
  // (MainWindowToolbarCommands.cpp, as RunToolBarCheckAction).
  void ShowToolBarByCommand(int command, bool show);
  // Toolbar.Show when the entry is now checked, else Toolbar.Close, with its text.
  void RunToolBarCheckAction(QAction* action);

public:
  // The first tool bar of that title (exact, with case; one pair of double
  // quotes dropped); null for none.
  CToolBar* FindToolBar(QString name) const;
  // Without a style that draws the dock resize handles, a thin line between
  // the docks, in the palette's dark colour made lighter.
  void SetSeparatorStyle();

private slots:
  // Toolbar (MainWindowToolbarCommands.cpp).
  void OnActionToolbarShowTriggered();
  void OnActionToolbarCloseTriggered();
  void OnActionToolbarShowFileTriggered();
  void OnActionToolbarShowDebugTriggered();
  void OnActionToolbarShowViewsTriggered();
  void OnActionToolbarShowBreakpointsTriggered();

  // ---- Projects, the user file and the file commands (MainWindowProjects.cpp,
  // MainWindowUserFile.cpp, MainWindowAppData.cpp, MainWindowFileCommands.cpp) ----
public:
  // Opens a project file once the session is stopped and changes are
  // saved; a path naming no file, or a directory, is ignored.
  void OpenProject(QString path);
  void ShowOpenProjectDialog();
  // path may be empty (a new unsaved project); interactive respects the
  // user's answers and the warnings-dialog preference.
  void CreateProject(QString path, QStringList lines, bool interactive);
  // False when a required option is missing (the error is logged).
  bool CreateProjectFromCmdLine();
  void ApplyCmdLine();
  // False, with the reason, when the project has no text to write.
  bool SaveProjectAs(const QString& path, QString* reason);
  void LoadDefaultCpuRegisterFile();
  const QStringList& GetRecentProjects() const { return m_recentProjects; }
  const QStringList& GetRecentPrograms() const { return m_recentPrograms; }
  QString GetDefaultDirOpen() const { return m_defaultDirOpen; }
  QString GetDefaultDirSave() const { return m_defaultDirSave; }
  // The reload question for a program file changed on disk: its answer, or
  // -1 without a change, without a program or while the question is open.
  int CheckProgramFileChanged();

public slots:
  void OnProjectWizardFinished(QStringList& lines);
  void OnProjectAboutToClose(QString path);
  void OnProjectFileOpened(QString path) override;
  void OnProjectFileClosed(QString path) override;
  // Every project's end, with a file or without: the RTOS plug-in and the
  // memory map go with it.
  void OnProjectCleared();
  void OnFilePathResolutionStatsChanged();

private slots:
  // File (MainWindowFileCommands.cpp).
  void OnActionFileNewProjectTriggered();
  void OnActionFileNewProjectWizardTriggered();
  void OnActionFileOpenRecentProgramTriggered();
  void OnActionFileOpenRecentProjectTriggered();
  void OnActionFileLoadTriggered();
  void OnActionFileSaveProjAsTriggered();
  void OnActionFileSaveAllTriggered();
  void OnActionFileCloseTriggered();
  void OnActionFileCloseAllTriggered();
  void OnActionFileCloseAllButThisTriggered();
  void OnActionFileCloseAllUneditedTriggered();
  void OnActionFileSaveTriggered();
  void OnActionFileExitTriggered();
  void CloseWhenNoScriptRuns();
  // Help (MainWindowHelpCommands.cpp).
  void OnActionHelpAboutTriggered();
  void OnActionHelpManualTriggered();
  void OnActionHelpCommandsTriggered();
  // Exec (MainWindowExecCommands.cpp).
  void OnActionExecConnectTriggered();
  void OnActionExecResetTriggered();
  void OnActionExecDownloadTriggered();
  void OnActionExecCmdTriggered();

  // Project (MainWindowProjectCommands.cpp): connection, paths, plug-ins,
  // symbols and log files; semihosting, QMX, SWO and trace.
  void OnActionSetDeviceTriggered();
  void OnActionSetKestrelScriptTriggered();
  void OnActionSetKestrelLogFileTriggered();
  void OnActionSetHostIFTriggered();
  void OnActionSetTargetIFTriggered();
  void OnActionSetTIFSpeedTriggered();
  void OnActionSetJTAGConfigTriggered();
  void OnActionProjectAddSvdFileTriggered();
  void OnActionProjectAddRootPathTriggered();
  void OnActionProjectAddSearchPathTriggered();
  void OnActionProjectAddFileAliasTriggered();
  void OnActionProjectAddPathSubstituteTriggered();
  void OnActionProjectSetOSPluginTriggered();
  void OnActionProjectSetCorePluginTriggered();
  void OnActionProjectSetBPTypeTriggered();
  void OnActionProjectRelocateSymbolsTriggered();
  void OnActionProjectSetConsoleLogFileTriggered();
  void OnActionProjectSetTerminalLogFileTriggered();
  void OnActionProjectSetMemZoneRunningTriggered();
  void OnActionProjectDisableSessionSaveTriggered();
  void OnActionSetSemihostingTriggered();
  void OnActionConfigSemihostingTriggered();
  void OnActionSetQMXTriggered();
  void OnActionAddQMXSearchRangeTriggered();
  void OnActionProjectConfigSWOTriggered();
  void OnActionProjectSetSWOTriggered();
  void OnActionProjectSetTraceSourceTriggered();
  void OnActionProjectSetTracePortWidthTriggered();
  void OnActionProjectSetTraceTimingTriggered();
  void OnActionProjectSetTraceFileTriggered();

private:
  // File helpers (MainWindowFileCommands.cpp).
  bool StopSessionForProjectChange(int command);
  // The document a File command names, else the active one's path; empty
  // when neither. Only with a source window.
  QString DocumentNameOfCommand(int command) const;
  QString m_defaultDirOpen;
  QString m_defaultDirSave;
  bool m_reloadQuestionOpen = false;
  // ---- Recent files, the View and Window menus (MainWindowMenus.cpp) ----
public:
  // newPath goes first; an entry equal to oldPath (may be empty) is the one
  // it replaces in place.
  void AddRecentProject(const QString& oldPath, const QString& newPath);
  void AddRecentProgram(const QString& oldPath, const QString& newPath);
  // Only existing files of the list's kinds are kept; the submenu follows.
  void SetRecentProjects(const QStringList& paths);
  void SetRecentPrograms(const QStringList& paths);
  void UpdateRecentProjectsMenu();
  void UpdateRecentProgramsMenu();
  // Display name -> window, for every open window but this and the source window.
  void GetOpenWindows(QMap<QString, CWindow*>& windows) const;
  // The letter after the "&" of the window's View menu entry; 0 for none.
  char GetViewMenuMnemonic(CWindow* window) const;
  QAction* CreateWindowMenuAction(CWindow* window, char mnemonic);

public slots:
  void SetupMenuViewMemory();
  void SetupMenuViewRegisters();
  void UpdateMenuViewMemory();
  void UpdateMenuViewRegisters();
  void UpdateWindowMenu();
  void AddLayoutGroupToWindowMenu(QMenu* menu);
  void AddWindowGroupToWindowMenu(QMenu* menu);
  void AddDocLayoutGroupToWindowMenu(QMenu* menu);
  void AddDocGroupToWindowMenu(QMenu* menu);
private:
  void SetupWindowMenu();
  void SetupViewMenu();
  void SetupMenuViewNumbered(QAction* entry, const QString& name, void (CMainWindow::*update)());
  void UpdateMenuViewNumbered(QAction* entry, QAction* newWindow, const QList<CWindow*>& windows);
  void UpdateRecentMenu(const char* menuName, const QStringList& paths, const char* slot);

  // ---- Application data and perspectives (MainWindowAppData.cpp) ----
public:
  // Dialog directories, geometry and recent lists from the settings map.
  void LoadAppData();
  void SaveAppData();
  // The default layout, then the stored docks, tool bars and table columns.
  void RestoreDebugPerspective();
  void SavePerspective();
  // 0 Edit, 1 Debug, 2 none (until the Debug perspective is restored).
  int GetPerspective() const { return m_currentPerspective; }

private:
  QStringList AppDataGroup() const;
  static QStringList PerspectiveGroup(U32 perspective);
  void ResetPerspectiveLayout();
  void RestoreTableHeaderStates();
  void SaveTableHeaderStates(U32 perspective);
  void SavePluginWindowState();

  // ---- Window layout in the user file (MainWindowUserFile.cpp) ----
public:
  // The lines of every window, tool bar and table header, sorted by first name.
  void SaveUserFile(const QString& path);
  // Every window reads its line, then docks, tool bars and table headers are
  // arranged as read. A missing, empty or unreadable file changes nothing;
  // lines no reader takes are skipped. The console says what was skipped.
  void LoadUserFile(const QString& path);
  // The first keys of every line the user file's readers take.
  QStringList GetUserFileKeys() const;
  // The docks whose windows stored that area and, unless x is -1, that cell;
  // by (x, y), equal cells in reverse dock-list order.
  QList<CDockWindow*> GetDocksInCell(int area, int x, int y) const;

private:
  void ReadWindowSettings(const CSettingsFile& file);
  void CreateWindowsForUserFile(const CSettingsFile& file);
  void ApplyDockLayout();
  void RedockWindows();
  void ArrangeDocks();
  void LockDockSizes(bool lock);
  void PlaceFloatingDocks();
  void ApplyToolbarLayout();
  QList<CToolBar*> GetToolbarsInRow(int row) const;

  // ---- Connections (MainWindowConnections.cpp) ----
public:
  // Timers, every form action to its handler, the panels and the services
  // that report to the window; once, after the build.
  void ConnectSignals();
  // At the first show: the probe library's path to the console, then the
  // windows to each other (ends with InitComplete).
  void LogKestrelSoftwarePath();
  void ConnectWindows();
  // A window's status, dock and project signals; null is ignored.
  void ConnectWindow(CWindow* window);
  void SetSrcLanguage(SRC_LANGUAGES language) override;
  // The slot the form action of that name runs ("actionFileOpen" gives
  // "OnActionFileOpenTriggered()"); empty for actions that run none.
  static QByteArray GetActionSlotName(const QString& actionName);

private:
  void ConnectFormActions();
  void ConnectWindowsToEachOther();
  void ConnectDataFileSignals();
  void ConnectSideBars();
  void ConnectPluginSignals();
  bool m_windowsConnected = false;

public slots:
  void OnSrcFileLocated(const QString& origPath, const QString& resolvedPath);
  void OnCallStackChanged();
  void OnCallSiteSelected(int index);
  void OnProjectModifiedChanged(bool modified);
  void OnSemihostingInputOpStarted(U32 numChars);

private slots:
  // The next and previous find result (MainWindowViewCommands.cpp).
  void OnActionViewNextResultTriggered();
  void OnActionViewPrevResultTriggered();

  // ---- Window commands (MainWindowWindowCommands.cpp) ----
public:
  // Shows a window's dock when hidden (WindowOpened), raises it and gives it
  // the focus, activating it when it floats; the tab bars follow.
  void ShowWindow(CWindow* window);
  // Docks and hides a visible dock (WindowClosed); the tab bars follow.
  void HideWindow(CWindow* window);
  void DockWindow(CWindow* window);
  // Every window but this one and the source window.
  void CloseAllWindows();

private slots:
  void OnActionWindowShowTriggered();
  void OnActionWindowCloseTriggered();
  void OnActionWindowCloseAllTriggered();
  void OnActionWindowDockTriggered();
  void OnActionWindowUndockTriggered();
  void OnActionWindowSetDisplayFormatTriggered();
  void OnActionWindowAddTriggered();
  void OnActionWindowInsertTriggered();
  void OnActionWindowRemoveTriggered();
  void OnActionWindowClearTriggered();
  void OnActionWindowExpandAllTriggered();
  void OnActionWindowCollapseAllTriggered();
  void OnActionWindowShowFullScreenTriggered();
  // The show-window actions: Window.Show with their window's name.
  void OnActionViewWindowTriggered();

private:
  // Window.Add, Window.Insert and Window.Remove share the window and symbol checks.
  void ChangeWindowItems(int command);

  // ---- Watch (MainWindowWatchCommands.cpp) and DataGraph
  // (MainWindowDataGraphCommands.cpp) commands ----
private slots:
  void OnActionWatchAddTriggered();
  void OnActionWatchInsertTriggered();
  void OnActionWatchRemoveTriggered();
  void OnActionWatchDialogTriggered();
  // DataGraph (MainWindowDataGraphCommands.cpp).
  void OnActionDataGraphAddTriggered();
};

// Why a program file is opened (CMainWindow::SetProgramOpenFlags).
enum PROGRAM_OPEN_FLAGS : U32 {
  PROGRAM_OPEN_BY_USER = 0x1,          // File.Open, File.OpenRecent
  PROGRAM_OPEN_CHANGED_ON_DISK = 0x2,  // reopened because the file changed
};

// The road of a file name in CMainWindow::OpenFile.
enum FILE_ROUTES { FILE_ROUTE_PROJECT, FILE_ROUTE_SOURCE, FILE_ROUTE_PROGRAM };
FILE_ROUTES ClassifyFileForOpening(const QString& path);
