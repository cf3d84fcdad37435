// The code profile window: execution counts, load and coverage of the
// program as a tree of files, functions, lines and instructions. It reads
// the probe's per-instruction statistics while the target runs (or the
// instruction trace once it halts) into the code profile store, refreshes
// its model while the counts change, stops reading once they stand still,
// and runs the Profile and Coverage commands, the filter dialogs and the
// exports. One instance for the program (the main window's registry).
#pragma once

#include "core/AddrRange.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/trace/CodeProfileItem.h"

#include <QElapsedTimer>
#include <QStringList>

class CCodeProfileDataModel;
class CCodeProfileExportDialog;
class QTimer;
struct FILTER_DIALOG_RESULT;

class CCodeProfileWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CCodeProfileWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCodeProfileWindow() override;

  // Who may read the code profile at all: the main window answers whether
  // this window or a code view shows counts. Without one, the window's
  // own visibility.
  static void SetInUseQuery(std::function<bool()> query);

  // ---- CWindow ----
  void Clear() override;
  void SetPreference(int id, I64 value) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetEmptyWindowButtonText(DEBUG_STATES state) const override;
  QString GetStatusText() const override;
  bool IsEmpty() const override;
  bool IsActive() const override;
  bool IsFlat() const override;
  void UpdateActions() override;
  void Init() override;
  void Invalidate() override;

  CCodeProfileDataModel* GetModel() const { return m_model; }
  // The model's profiled ranges.
  QAddrRanges GetProfileRanges() const;
  // Marks a read pending and starts the read timer: 100 ms while the engine
  // is connected, else in effect never.
  void StartReadTimer();
  U64 GetReadPending() const { return m_readPending; }
  bool IsReadTimerActive() const;
  const QTimer* GetReadTimer() const { return m_readTimer; }
  const QTimer* GetRefreshTimer() const { return m_refreshTimer; }
  // The item of the current index; the empty item without one.
  const CodeProfileItem& GetCurrentItem() const;
  // The filter command lines run through this window, oldest first.
  const QStringList& GetFilterCommands() const { return m_filterCommands; }
  CCodeProfileExportDialog* GetExportDialog();
  // Clears the current index, sets the model's option, re-sorts.
  void SetModelFlag(U32 option, bool on);
  // The NOP instructions of the profiled ranges.
  QList<U32> FindNopAddresses() const;
  // Runs the filter dialog (0 include, 1 exclude) preset to the pattern.
  FILTER_DIALOG_RESULT RunFilterDialog(int mode, const QString& pattern);
  // The accumulated run time plus the current run, in milliseconds.
  U64 GetRunTimeMs() const;
  // The status text of an instruction count after runMs milliseconds of
  // running (counted in whole tenths of a second).
  static QString FormatCodeProfileStatus(U64 count, U64 runMs);

  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;
  void OnDeviceDisableInstTraceDone() override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceInstTraceStartFailed(int reason, int detail) override;
  void OnDeviceReadInstStatsDone(U32 rangeCount, U32* ranges, U32 itemCount, U64 totalFetched, U64 totalNotExec,
                                 void* fetched, void* notExecuted) override;
  void OnDeviceReadInstStatsFailed(U32 rangeCount, U32* ranges) override;
  void OnDeviceReadInstTraceDone(U32 requested, U32 count, U32 overflow, U32 firstSinceHalt, void* pcs,
                                 void* stamps, U64 recordCount) override;
  void OnDeviceReadInstTraceFailed(U32 requested) override;

signals:
  void Initialized();

public slots:
  bool ReadDataAsync();
  void ClearData();
  // Asks first; the source and disassembly windows' counter resets come here.
  void ClearDataWithNotification();
  void RemoveAllFilters();
  void OnReadTimerTimeout();
  void OnUpdateTimerTimeout() override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnItemClicked(const QModelIndex& modelIndex) override;
  void OnItemDoubleClicked(const QModelIndex& modelIndex) override;
  void OnItemAboutToExpand(const QModelIndex& index) override;
  void OnVisibilityChanged(bool visible) override;
  void OnEmptyWindowButtonClicked() override;
  void OnProjectFileOpened(QString fileName) override;
  void OnPluginLoaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString filePath, PLUGIN_TYPES type) override;

  // ---- Actions ----
  void OnActionResetTriggered();
  void OnActionToggleSymbolTypeTriggered();
  void OnActionGroupBySrcFileTriggered();
  void OnActionSortWithFilterTriggered();
  void OnActionParentRelativeLoadTriggered();
  void OnActionShowProfileInSrcTriggered();
  void OnActionShowProfileInDATriggered();
  void OnActionToggleFiltersTriggered();
  void OnActionExcludeFromLoadTriggered();
  void OnActionExcludeFromCovTriggered();
  void OnActionProfileExcludeTriggered();
  void OnActionProfileIncludeTriggered();
  void OnActionCoverageExcludeTriggered();
  void OnActionCoverageIncludeTriggered();
  void OnActionExcludeDialogTriggered();
  void OnActionIncludeDialogTriggered();
  void OnActionShowFiltersTriggered();
  void OnActionRemoveAllFiltersTriggered();
  void OnActionCoverageExcludeNOPsTriggered();
  void OnActionFileOpenTriggered();
  void OnActionExportDialogTriggered();
  void OnActionExportTriggered();
  void OnActionExportCSVTriggered();

protected:
  void showEvent(QShowEvent* event) override;
  void InitConnections() override;

private:
  explicit CCodeProfileWindow(QWidget* parent);
  void CreateActions();
  // The filter commands 203 to 206: a pattern applies, none opens the dialog.
  void RunFilterCommand(int command, bool include, int statistic);
  void RunDialogFlow(bool include);
  void AppendFilterCommand(int command);
  // Re-sorts with the header's order when the window shows; ResortView
  // whenever it is open.
  void ReapplySort();
  void ResortView();
  void ToggleExclusion(QAction* action, int statistic, int excludeCommand, int includeCommand);
  bool HasStatisticsCapability() const;
  bool HasRows() const;

  CCodeProfileDataModel* m_model = nullptr;
  QTimer* m_readTimer = nullptr;
  QTimer* m_refreshTimer = nullptr;
  QElapsedTimer m_runStopwatch;
  U64 m_runTimeMs = 0;
  // Non-zero while the data last read is not yet shown.
  U64 m_readPending = 0;
  // Reads of a halted target without new data since the reading last stopped.
  U32 m_idleTicks = 0;
  U64 m_lastStatsTotal = 0;
  QStringList m_filterCommands;
  CCodeProfileExportDialog* m_exportDialog = nullptr;

public:
  QAction* actionCPShowLoad = nullptr;
  QAction* actionCPShowCoverage = nullptr;
  QAction* actionCPReset = nullptr;
  QAction* actionCPToggleFilters = nullptr;
  QAction* actionCPRemoveAllFilters = nullptr;
  QAction* actionCPFileOpen = nullptr;
  QAction* actionCPToggleSymbolType = nullptr;
  QAction* actionCPGroupBySrcFile = nullptr;
  QAction* actionProfileExport = nullptr;
  QAction* actionProfileExportCSV = nullptr;
  QAction* actionProfileInclude = nullptr;
  QAction* actionProfileExclude = nullptr;
  QAction* actionCPExport = nullptr;
  QAction* actionCPShowInSource = nullptr;
  QAction* actionCPShowInDisassembly = nullptr;
  QAction* actionCPExcludeFromLoad = nullptr;
  QAction* actionCPExcludeFromCov = nullptr;
  QAction* actionCoverageInclude = nullptr;
  QAction* actionCoverageExclude = nullptr;
  QAction* actionCoverageExcludeNOPs = nullptr;
  QAction* actionCPShowFilters = nullptr;
  QAction* actionCPSortWithFilter = nullptr;
  QAction* actionCPParentRelativeLoad = nullptr;
};
