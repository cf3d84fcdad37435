// The disassembly window, one instance. What exists of it so far: its name
// and empty-window text, the address the view has been asked to show, which
// the core support module treats as an item boundary when it cuts the items
// it disassembles, and its steps.
#pragma once

#include "core/Types.h"
#include "ui/framework/Window.h"
#include "ui/source/DisassemblyRows.h"

#include <QString>

class QAction;

class CDisassemblyWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CDisassemblyWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CDisassemblyWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  static void SetShownAddress(U64 address);
  // All ones while no address was asked for.
  static U64 GetShownAddress();

  // One instruction.
  static U32 StepInstAsync();
  // One instruction, over a call at the program counter: a call runs to the
  // instruction after it.
  static U32 StepOverInstAsync();

  // Writes the disassembly of the whole program image, a label line before
  // each symbol; false, with the error logged, when the file cannot be written.
  static bool ExportDataFile(const QString& path);
  // Asks for a file and exports to it: the chosen path, empty when cancelled.
  static QString OnActionExportTriggered(QWidget* parent);

private:
  explicit CDisassemblyWindow(QWidget* parent);

  // ---- Commands and device events (DisassemblyWindowCommands.cpp) ----
public:
  CDisassemblyRows& Rows() { return m_rows; }
  const CDisassemblyRows& Rows() const { return m_rows; }
  // The last text entered in the Go To dialog, kept across runs.
  QString GetLastInputText() const { return m_lastInputText; }

  QList<int> GetUserSettings() const override;
  int GetUserSetting(const QString& name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(const QString& name, const QString& value) override;

  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceConfigParamChanged(int id, int value) override;
  void OnDeviceExecModeChanged(U32 mode) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;

signals:
  void ResetExecCounters();

public slots:
  void Clear() override;
  void SetPreference(int id, I64 value) override;
  void UpdateActions() override;
  // A click on side-bar row Row (counted from the top row shown): announces
  // the row's address and, for any button but the right one, sets, clears,
  // enables or disables the breakpoint there.
  void OnSidebarClicked(int row, int button);
  void OnSideBarContextMenuRequested(QPoint pos);
  // The menu of the instruction area at a point of the window.
  void ShowInstructionMenu(QPoint pos);

protected slots:
  void OnInstSelected(I64 addr) override;
  void OnDataFileOpened(QString filePath) override;
  void OnPluginLoaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginUnloaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString filePath, PLUGIN_TYPES type) override;

private slots:
  void OnActionViewAddressTriggered();
  void OnActionViewPCTriggered();
  void OnActionSetNextPCTriggered();
  void OnActionRunToCursorTriggered();
  void OnActionShowSourceTriggered();
  void OnActionShowLabelsTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionShowCodeProfileTriggered();

private:
  void SetupCommands();
  void LoadSettings();
  void SaveSettings();
  // Runs the command with the target row's address; nothing without a row.
  void RunOnTargetRow(int command);
  void SyncHeaderActions();
  void RefreshRows();
  // Windows that show the rows also repaint the side bar.
  void UpdateSidebar();
  bool IsTargetHalted() const;

  QAction* m_actionViewPC = nullptr;
  QAction* m_actionViewAddress = nullptr;
  QAction* m_actionSetNextPC = nullptr;
  QAction* m_actionRunToCursor = nullptr;
  QAction* m_actionShowSource = nullptr;
  QAction* m_actionShowLabels = nullptr;
  QAction* m_actionShowCodeProfile = nullptr;
  QAction* m_actionResetCodeProfile = nullptr;
  QAction* m_actionShowInstEncodings = nullptr;
  QAction* m_actionExport = nullptr;
  QString m_lastInputText = QStringLiteral("0");
  CDisassemblyRows m_rows;
};
