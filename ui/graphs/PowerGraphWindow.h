// The power graph window: the target's supply current as the probe measures
// it while the program runs. Opened on a connected target it starts power
// tracing, polls the probe for samples into its power trace store
// (core/PowerTrace.h), plots them in mA with an optional running average,
// lists them in a samples table (CPowerTraceDataModel) and shows the mean
// current over a chosen span in a small floating panel over the plot.
//
// PowerGraphWindow.cpp: construction, form, fonts, user-file items and the
// default export path; PowerGraphAcquisition.cpp: start and stop, timers,
// reads, the transfer of samples into the plot, averages and device events;
// PowerGraphInput.cpp: menus, cursor, tabs, keys, focus and the event filter.
// One instance (CPowerGraphWindow::Instance); GUI thread only.
#pragma once

#include "core/PowerTrace.h"
#include "ui/framework/Window.h"
#include "ui/graphs/GraphWidget.h"

#include <QString>

class CDockableFrame;
class CPowerTraceDataModel;
class CTableWidget;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;

class CPowerGraphWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CPowerGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CPowerGraphWindow() override;

  CTableWidget* GetSamplesTable() const { return tableWidgetSamples; }
  CGraphWidget* GetGraphWidget() const { return graphWidget; }
  CPowerTraceDataModel* GetSamplesModel() const { return m_model; }
  // The window's samples as the probe delivered them, and the plot's graphs.
  POWER_TRACE* GetPowerTrace() { return &m_trace; }
  CGraphSet* GetGraphSet() { return &m_graphs; }

  // Power tracing at VAR_POWER_SAMPLING_SPEED on channel 0, when connected
  // and the window is open and enabled; stopping when connected.
  void StartPowerTrace();
  void StopPowerTrace();
  // Polling, while the window shows, is enabled and the probe traces.
  void StartReadTimer();
  // The span of the floating average in ms; 0 hides it.
  void SetTimeAverage(int milliseconds);
  // Moves the next slice of at most 10,000 stored samples from *progress on
  // into graph 0 (the current) or graph 1 (the running average).
  void TransferSamples(bool average, U64* progress);
  // Where the floating average ends, in µs: the plot's mouse time while the
  // target is halted and the mouse is over the plot, else the last sample's.
  U64 GetAverageEndTime() const;
  // The plot's snap: the time of the sample for a time, 0 when none.
  U64 SnapTimeToSample(U64 timeUs) const;

  // CSV export: "Tarsus_PowerGraph_YYMMDD.csv" in the remembered directory
  // (the home directory when none), or the bare name where that cannot be
  // created.
  static QString GetDefaultExportFileName();
  QString GetDefaultDir() const;
  QString GetDefaultExportPath() const;

  // The running-average window (0, 10, 100, 1000 samples) and the time
  // average's span in ms.
  int GetAverageCount() const { return m_averageCount; }
  int GetTimeAverage() const { return m_timeAverage; }
  // How many stored samples graph 0 and graph 1 have taken.
  U64 GetShownSampleCount() const { return m_shownCount; }
  U64 GetAverageProgress() const { return m_averageProgress; }
  U32 GetRunToPC() const { return m_runToPC; }
  CLEAR_EVENTS GetClearEvent() const;

  // The form's parts, for the tests and the main window's driver.
  QTimer* GetReadTimer() const { return m_readTimer; }
  QTimer* GetWorkTimer() const { return m_workTimer; }
  QTimer* GetRepaintTimer() const { return m_repaintTimer; }
  QMenu* GetAverageMenu() const { return m_menuAverage; }
  QMenu* GetTimeAverageMenu() const { return m_menuTimeAverage; }
  QAction* GetUniformSpacingAction() const { return actionPowerGraphUniformSampleSpacing; }
  QAction* GetShowToolbarAction() const { return actionPowerGraphShowToolbar; }
  QTabWidget* GetTabWidget() const { return tabWidget; }
  QToolBar* GetToolBar() const { return m_toolBar; }
  QFrame* GetTabBarFrame() const { return frameTabBar; }
  CDockableFrame* GetAverageFrame() const { return frameAverage; }
  QLabel* GetAverageTitleLabel() const { return labelAverageTitle; }
  QLabel* GetAverageValueLabel() const { return labelAveragePower; }
  QLabel* GetAverageUnitLabel() const { return labelUnit; }

public slots:
  void Init();
  void Clear() override;
  void Repaint() override;
  // Nothing to select, expand or collapse (the base's ExpandAll and
  // CollapseAll do nothing too).
  void UnselectAll();
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  QString GetStatusText() const override;
  bool HasData() const;
  // Selects the frequency in the plot, then stops, clears and starts again.
  void SetSamplingFreq(int freqHz);
  void SetClearEvent(CLEAR_EVENTS event);
  // x in µs; the table follows when asked, and TimeSelected (ns) goes out
  // when asked. Nothing without data.
  void SetCursorPosX(double x, bool updateSampleListSelection, bool notifyExternalCode);
  // The frequency of the plot's box; 1 without box, 0 for no choice.
  int GetSamplingFreq() const;
  U32 GetChannelMask() const;
  // The time of the sample for a time in µs; 0 when none.
  U64 FindSamplePoint(U64 timeUs) const;

  // User-file items "VisibleTab", "SamplingFreq" and "ClearEvent".
  QList<int> GetUserSettings() const override;
  int GetUserSetting(const QString& name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(const QString& name, const QString& value) override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // ---- PowerGraphAcquisition.cpp ----
  void OnReadTimerTimeout();
  void OnWorkTimerTimeout();
  void OnRepaintTimerTimeout();

  // ---- PowerGraphInput.cpp ----
  void OnTabIndexChanged(int newIndex);
  void OnGraphWidgetSettingChanged(int setting, int newValue);
  void OnGraphWidgetMouseMoved(QPoint pos);
  void OnFilterActionTriggered(QAction* action);
  void OnTimeFilterActionTriggered(QAction* action);
  void OnCursorMoved(double x);
  void OnFocusChanged(bool hasFocus) override;
  void OnSampleListRowSelected(U64 row);
  void OnTimeSelected(U64 timeNs) override;
  void OnKeyPressed(QKeyEvent* event);
  void OnActionTSFromFreqTriggered();
  void OnActionShowToolbarTriggered();
  void OnOpened() override;
  void OnClosed() override;
  void OnProjectFileClosed(QString fileName) override;
  void OnSysVarChanged(int varId, I64 value) override;

public:
  // ---- Device events (PowerGraphAcquisition.cpp) ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceRunToSymbolDone(U32 pc) override;
  void OnDeviceStartPowerTraceDone(U32 channelMask, U32 freq, U32 refSelect, U32 flags) override;
  void OnDeviceStartPowerTraceFailed(U32 channelMask, U32 freq, U32 refSelect, U32 flags) override;
  void OnDeviceReadPowerTraceDone(U32 maxCount, U32 count, U64* samples) override;

  // Average display: the floating panel's visibility, its mean and title.
  void UpdateAverageDisplay();

protected:
  using CWindow::OnFocusChanged;
  // A plot or table key that is a main-window key too: the shown page's
  // action wins while the window has the focus.
  bool event(QEvent* event) override;
  void InitConnections() override;

private:
  explicit CPowerGraphWindow(QWidget* parent);

  // ---- PowerGraphWindow.cpp ----
  void BuildForm();
  void BuildAverageMenus();
  void SetUpToolBar();
  void SetUpSamplesTable();
  void SetUpPlot();
  // The average panel's styles: its background, the title by its focus, the
  // value and unit in the monospaced font at twice its size.
  void ApplyAverageStyles();
  void ApplyAverageTitleStyle();
  // The average readout moved clear of the plot's legend, after the events
  // that moved or sized either have settled.
  void ScheduleAveragePlacement();
  void PlaceAverageReadout();
  // The tab bar's and tool bar's height and the tab widget's style sheet
  // from the window font.
  void ApplyBarHeights();

  // ---- PowerGraphAcquisition.cpp ----
  bool IsShownAndEnabled() const;
  void StartRepaintTimer();
  // Graph 1 while the average window is on, when graph 0 exists.
  void UpdateAverageGraph();

  // ---- PowerGraphInput.cpp ----
  // Checks the entry and unchecks the rest of its menu.
  static void CheckMenuEntry(QMenu* menu, QAction* entry);
  // The window's own focus to the shown page's plot or table.
  void FocusShownPage();
  QAction* FindPageShortcutAction(const QKeyEvent* key) const;

  // ---- Form ----
  QAction* actionPowerGraphUniformSampleSpacing = nullptr;
  QAction* actionPowerGraphShowToolbar = nullptr;
  QFrame* frameTabBar = nullptr;
  QTabWidget* tabWidget = nullptr;
  QWidget* tabGraphs = nullptr;
  QWidget* tabSamples = nullptr;
  QFrame* frameToolBar = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QWidget* pageGraphs = nullptr;
  QWidget* pageSamples = nullptr;
  CGraphWidget* graphWidget = nullptr;
  CTableWidget* tableWidgetSamples = nullptr;
  CDockableFrame* frameAverage = nullptr;
  QLabel* labelAverageTitle = nullptr;
  QFrame* frameAverageValue = nullptr;
  QLabel* labelAveragePower = nullptr;
  QLabel* labelUnit = nullptr;
  QToolBar* m_toolBar = nullptr;
  QMenu* m_menuAverage = nullptr;
  QMenu* m_menuTimeAverage = nullptr;
  CPowerTraceDataModel* m_model = nullptr;

  QTimer* m_readTimer = nullptr;
  QTimer* m_workTimer = nullptr;
  QTimer* m_repaintTimer = nullptr;

  // ---- State ----
  POWER_TRACE m_trace;
  // Graph 0 the current, graph 1 its running average while that is on.
  CGraphSet m_graphs;
  U64 m_shownCount = 0;
  U64 m_averageProgress = 0;
  int m_averageCount = 0;
  int m_timeAverage = 0;
  // All ones until a run-to-symbol stopped somewhere: no PC matches it.
  U32 m_runToPC = 0xFFFFFFFF;
  QString m_defaultDir;
  // The sum of the running average's window, carried between slices, in
  // the probe's unit.
  double m_runningSum = 0;
  int m_emptyReads = 0;
  int m_lastAverageTextLength = -1;
  // Where the readout sits unless the legend is in the way there.
  QPoint m_averageHome{3, 3};
  bool m_averageDisplaced = false;
  bool m_averagePlacementDue = false;
  int m_repaintCount = 0;
  // While the window itself announces a time or echoes a system variable.
  bool m_sendingTime = false;
  bool m_applyingSysVar = false;
};
