// A register window: the target's core registers and memory-mapped
// peripheral registers as a tree, read from register description files,
// filtered by the user, following halts, call frames and RTOS tasks. The
// main window keeps one or more ("Registers 1", "Registers 2", ...), each
// named after its dock, and hands their list here so that commands find
// register window n. The first window answers the program's register names
// (the register set of core/RegisterSet.h). GUI thread only.
//
// Not found: -1 for an index, null for a register, an invalid model index,
// an empty text or list.
#pragma once

#include "ui/framework/ModelViewWindow.h"

#include <QList>
#include <QStringList>

#include <functional>

class CRegisterItem;
class CRegisterProxyModel;
class CRegistersDataModel;
class CRegister;
class CTaskWindow;
class RegisterSet;

class CRegisterWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CRegisterWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CRegisterWindow() override;

  // Register window n of the main window's registry list; null out of range.
  static CRegisterWindow* GetInstance(int n);
  // The main window's list, in its order; a window leaves it when deleted.
  static void SetInstances(const QList<CRegisterWindow*>& windows);
  // How many register windows exist.
  static int GetWindowCount();
  // The RTOS task window (plug-in window 0); the main window hands it in.
  static void SetTaskWindowLookup(std::function<const CTaskWindow*()> lookup);

  // The register set the window lists names in (algorithm of the name
  // list); the main window hands it the program's. Null: none.
  void SetRegisterSet(RegisterSet* registers);

  CRegistersDataModel* GetRegistersModel() const { return m_model; }
  CRegisterProxyModel* GetRegistersProxy() const { return m_proxy; }
  QAction* GetFilterDialogAction() const { return actionRegShowFilterDialog; }

  // ---- Overrides of the window bases ----
  void Clear() override;
  void SetName(QString name) override;
  QString GetDisplayName() const override;
  // "Registers" names the first register window; other texts as the base.
  bool IsMatched(QString input) const override;
  bool IsEmpty() const override;
  void Init() override;
  void Invalidate() override;
  void AddActions() override;
  void UpdateActions() override;
  QModelIndex GetModelIndex(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const override;

  QList<int> GetUserSettings() const override;
  int GetUserSetting(const QString& name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool IsUserSettingFromFile(int id) const override;
  bool SetUserSetting(const QString& name, const QString& value) override;

  // ---- Title and names ----
  void UpdateWindowTitle();
  // The program-wide register names: core names, then their aliases; the
  // probe's own names while no CPU register set is loaded.
  void UpdateRegisterNameList();
  // Whether the registers shown are the target's own now: the top call
  // frame and, with an RTOS task window, its running task.
  bool IsCurrentFrameSelected() const;
  bool IsCurrentTaskSelected() const;

  // ---- Queries of commands, scripts and other windows ----
  // The core register names by logical number, cut before a "_" (R13_SP
  // gives R13); an empty entry for a register without a name.
  QStringList GetCoreRegNames() const;
  QString GetRegNameAlias(const QString& name) const;
  // The names of register reg, a probe index when isKestrelRegIdx, else a
  // logical number.
  QStringList GetRegNames(int reg, bool isKestrelRegIdx) const;
  // The probe index of a register name or alias, without regard to case.
  int GetKestrelRegIdx(const QString& name) const;
  // The smallest logical register number whose probe index is the named
  // register's.
  int MapToLogicRegIdx(const QString& name) const;
  // A register whose id is exactly that text (system registers read by name).
  CRegister* GetCPReg(const QString& name) const;
  U64 GetValue(const QModelIndex& modelIndex, bool& valid) const;
  // The cached value of a core register by probe index.
  U64 GetRegValue(int index, bool& valid) const;
  // The current item as an address: a peripheral register's address, any
  // other register's value, a field's value; 0 and invalid otherwise.
  U64 GetSelectedItemAddr(bool& valid) const;
  void SetRegValues(U32 count, U32* indices, U64* values, U8* status, bool currRegs);
  // A core register's name (any case) and value as the shared tool tip,
  // shown at the mouse cursor after delay ms; false for an unknown name.
  bool ShowRegisterTooltip(const QString& name, int delay);

  // ---- Description files ----
  QString GetCpuSVDFileForCore(int core) const;
  QString GetPeriphSVDFileForCore(int core) const;
  QString GetDefaultCpuSvdFile() const;
  // The project's description files that exist, in its order.
  QStringList GetSvdFiles() const;
  // The project's list for the connected core: its peripheral files, then
  // the core's default CPU file. Whether that differs from the project's.
  bool UpdateSVDFiles(QStringList& updated);
  bool HasCpuSvdFile(const QString& name) const;
  bool HasCpuSvdFile() const;
  bool HasPeripheralSvdFile(const QString& name) const;
  bool HasPeripheralSvdFile() const;

  // ---- The register list of the probe ----
  // Fills the program-wide register list with the probe register index of
  // every core register, in order; the number of entries written.
  static int FillRegisterList();
  // The cached memory of the zone with the empty name and every cached
  // register count as not read again.
  static void RefreshCaches();

  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceReadRegsDone(U32 count, U32* indices, U64* values, U8* states) override;
  void OnDeviceReadRegDone(U32 index, U64 value) override;
  void OnDeviceReadRegFailed(U32 index) override;
  void OnDeviceReadCPRegDone(const char* name, U64 value) override;
  void OnDeviceReadCPRegFailed(const char* name) override;
  void OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states) override;
  void OnDeviceCPUModeChanged(U32 mode) override;

public slots:
  void OnActionRefreshItemTriggered() override;
  void OnActionRefreshAllTriggered() override;
  void OnUpdateTimerTimeout() override;
  void OnItemClicked(const QModelIndex& modelIndex) override;
  void OnItemExpanded(const QModelIndex& index) override;
  void OnActionFilterDialogTriggered();
  void OnFilterSettingsChanged();

protected slots:
  void OnContentChanged() override;
  void OnVisibilityChanged(bool visible) override;
  void OnDisplayFormatChanged(int format) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnCallFrameEvaluated(int index) override;
  void OnPluginLoaded(QString name, PLUGIN_TYPES type) override;
  void OnPluginUnloaded(QString name, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString name, PLUGIN_TYPES type) override;

protected:
  void InitConnections() override;

private:
  // The top row open, and its first child when that is a group.
  void ExpandFirstRows();
  // Whether the window takes part in refreshes now.
  bool TakesPart() const;
  const CRegisterItem* GetCurrentItem() const;
  // Fits the columns to the rows once after the files were read, when shown.
  void FitColumnsIfShown();

  CRegistersDataModel* m_model = nullptr;
  CRegisterProxyModel* m_proxy = nullptr;
  RegisterSet* m_registers = nullptr;
  QAction* actionRegShowFilterDialog = nullptr;
  bool m_columnsFitted = false;
};
