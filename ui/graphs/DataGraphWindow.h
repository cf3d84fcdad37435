// The data graph window ("Data Graph"): C expressions whose memory the probe
// samples at high speed while the target runs, plotted along time. Three
// pages behind a tab bar: Setup (the expressions with their statistics and an
// entry row for new ones), Graphs (the plot widget, whose scale controls sit
// in the tool bar beside the tabs) and Samples (every stored record with the
// value of each expression). The window owns the HSS buffer, the graph set
// that the sampling writes and the plot shows, the plot, both tables and the
// timers of sampling; the expression list and the sampling operations are
// the setup model's (DataGraphModels.h).
//
// DataGraphWindow.cpp: construction, form, heights, fonts, status text;
// DataGraphWindowSampling.cpp: adding and removing, clearing, restarts,
// timers and device events; DataGraphWindowInput.cpp: actions, context menu,
// drag and drop, keys, focus and cursor synchronisation;
// DataGraphWindowSettings.cpp: user-file lines, state backup, the default
// export path. Sample times are µs; TimeSelected carries ns. GUI thread only.
#pragma once

#include "ui/framework/ModelViewWindow.h"
#include "ui/graphs/HssSampleBuffer.h"
#include "ui/graphs/model/GraphSet.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class CDataGraphSamplesDataModel;
class CDataGraphSetupDataModel;
class CGraphWidget;
class CSettingsFile;
class CTableWidget;
class QDate;
class QFrame;
class QMimeData;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;

// One "GraphedExpression" line of the user file.
struct GRAPHED_EXPRESSION_RECORD {
  U32 Reserved = 0;  // not used by the data graph
  U32 DisplayFormat = 0;
  QString Expression;
  QString MemoryZone;
};

class CDataGraphWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // Timer intervals and the paces of the update timer's work (ms).
  static constexpr int kReadIntervalMs = 25;
  static constexpr int kUpdateIntervalMs = 1;
  static constexpr int kMaxEmptyReads = 10;

  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CDataGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CDataGraphWindow() override;

  // ---- Parts, for the main window, the test driver and tests ----
  CGraphWidget* GetGraphWidget() const { return m_GraphWidget; }
  CTableWidget* GetSamplesTable() const { return m_SamplesTable; }
  CDataGraphSetupDataModel* GetSetupModel() const { return m_SetupModel; }
  CDataGraphSamplesDataModel* GetSamplesModel() const { return m_SamplesModel; }
  CHSSBuffer* GetBuffer() { return &m_Buffer; }
  QTabWidget* GetTabWidget() const { return m_TabWidget; }
  QStackedWidget* GetStackedWidget() const { return m_StackedWidget; }
  QToolBar* GetToolBar() const { return m_ToolBar; }
  QFrame* GetTabBarFrame() const { return m_FrameTabBar; }
  QFrame* GetToolBarFrame() const { return m_FrameToolBar; }
  QTimer* GetReadTimer() const { return m_ReadTimer; }
  QTimer* GetSampleTimer() const { return m_SampleTimer; }
  QAction* GetRemoveAction() const { return actionDataGraphRemove; }
  QAction* GetClearDataAction() const { return actionDataGraphClearData; }
  QAction* GetUniformSpacingAction() const { return actionDataGraphUniformSampleSpacing; }
  QAction* GetShowToolbarAction() const { return actionDataGraphShowToolbar; }
  QAction* GetAddAction() const { return actionWinAdd; }
  QAction* GetRemoveAllAction() const { return actionWinClear; }
  // The page shown: 0 Setup, 1 Graphs, 2 Samples; 2 without a tab widget.
  int GetCurrentPage() const;

  // ---- Sampling state (DataGraphWindowSampling.cpp) ----
  // The VAR_HSS_SPEED the window last took over.
  I64 GetHSSSpeed() const { return m_HssSpeed; }
  // CLEAR_EVENTS of the plot's clear-event box; 0 without one.
  int GetClearEvent() const;
  U64 GetResetAddress() const { return m_ResetAddress; }
  bool IsRestartPending() const { return m_RestartPending; }
  int GetEmptyReadCount() const { return m_EmptyReads; }

  // Checks and adds the texts not graphed yet, gives each a graph and a
  // default display format, takes the new ranges into the buffer and
  // restarts sampling.
  void AddExpressions(const QStringList& texts);
  // Stops and clears; starts again at once while the target runs and the
  // window is open, else at the next resume.
  void RestartSampling();
  // The plot's frequency box, then a restart, also while halted.
  void SetSamplingFreq(int hz);
  // A record's time for a plot time: the time of the sample FindSampleIndex
  // gives; 0 without a setup model.
  U64 SnapTimeToSample(U64 timeUs) const;

  // ---- Cursor (DataGraphWindowInput.cpp) ----
  // Moves the plot cursor and the samples table to a time (µs) and
  // announces it in ns, as asked; nothing while no record was stored.
  void UpdateCursor(double timeUs, bool moveGraphCursor, bool selectSampleRow, bool emitTimeSelected);

  // ---- User file, backup, export (DataGraphWindowSettings.cpp) ----
  // One line per graphed expression, in row order.
  QStringList BuildGraphedExpressionLines() const;
  static QString FormatGraphedExpressionLine(const GRAPHED_EXPRESSION_RECORD& record);
  static GRAPHED_EXPRESSION_RECORD ParseGraphedExpressionLine(const QString& line);
  // The records of the file's "GraphedExpression=" lines, in file order.
  static QList<GRAPHED_EXPRESSION_RECORD> ParseGraphedExpressionLines(const CSettingsFile* file);
  // The texts BackupState kept; empty before the first backup.
  QStringList GetBackedUpExpressions() const;
  // "DefaultDir" as read at construction; the home directory when empty.
  QString GetDefaultDir() const;
  // DefaultDir/Tarsus_DataGraph_YYMMDD.csv, or the bare file name when no
  // file can be made there.
  QString GetDefaultExportPath() const;
  static QString GetDefaultExportPath(const QString& dir, const QDate& date);
  void ReadSettings();
  void WriteSettings() const;

  // ---- Window answers ----
  QString GetName() const override;
  QString GetClearAllPostfix() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetStatusText() const override;
  bool IsEmpty() const override;
  bool IsEscKeyOpActive() const override;
  bool IsBackgrMemAccRequired() const override;

  // ---- Window operations ----
  void Clear() override;
  void Repaint() override;
  void SetFont(int fontId, QFont& font) override;
  // VAR_HSS_SPEED: the sampling frequency (TakeHssSpeed); others as the base.
  void SetPreference(int id, I64 value) override;
  void BackupState(int stateId) override;
  void AddItem(QString text) override;
  void RemoveItem(QString text) override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(const QString& name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(const QString& name, const QString& value) override;
  int ReadUserSettings(const CSettingsFile* file) override;
  QStringList GetUserFileItemKeys() const override;
  QString WriteUserSettings(const CSettingsFile* file) const override;

  // ---- Device events (DataGraphWindowSampling.cpp) ----
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceRunToSymbolDone(U32 pc) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceStartHSSDone(U32 count, U32* ranges, int period, int flags) override;
  void OnDeviceStartHSSFailed(U32 count, U32* ranges, int period, int flags) override;
  void OnDeviceReadHSSDone(U32 requested, U32 bytesRead, U8* data) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;

public slots:
  void OnProjectFileClosed(QString fileName) override;
  void OnSysVarChanged(int varId, I64 value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnContentChanged() override;
  void OnTabIndexChanged(int index);
  // Ctrl+Tab: the next page, cyclically; true when the key was taken.
  bool OnWindowKeyPressed(QKeyEvent* event);
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnFlagChanged(WINDOW_FLAGS flag, bool value) override;
  void OnTimeSelected(U64 timeNs) override;
  void OnSampleListRowSelected(U64 row);
  void OnGraphWidgetSettingChanged(int setting, int newValue);
  void OnCursorMoved(double timeUs);
  void OnFocusChanged(bool hasFocus) override;
  void OnActionShowToolbarTriggered();
  void OnActionClearDataTriggered();
  void OnActionAddTriggered() override;
  void OnActionRemoveAllTriggered();
  void OnActionRemoveTriggered();
  void OnActionTSFromFreqTriggered();
  void OnReadTimerTimeout();
  void OnUpdateTimerTimeout() override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnContextMenuSetupRequested(QPoint pos);
  void OnOpened() override;
  void OnClosed() override;

protected:
  using CModelViewWindow::OnFocusChanged;
  void InitConnections() override;

private:
  explicit CDataGraphWindow(QWidget* parent);

  // ---- DataGraphWindow.cpp ----
  void BuildForm();
  void BuildSetupPage(QWidget* page);
  void BuildPlot();
  void BuildSamplesTable();
  void BuildActions();
  void BuildToolBar();
  // Tool bar and tab bar at max(23, 1.5 × the window font's pixel height).
  void UpdateBarHeights();
  int GetBarHeight() const;
  // Every samples column at least as wide as its header text (the header's
  // blanks included) and its newest value.
  void FitSampleColumns();

  // ---- DataGraphWindowInput.cpp ----
  // A widget whose drags and drops the window takes, while it accepts drops.
  bool IsDropSite(const QObject* watched) const;
  // An expression's text or a symbol, while the setup view takes drops.
  bool AcceptsDrag(const QMimeData* mime) const;

  // ---- DataGraphWindowSampling.cpp ----
  // The sampled ranges into the buffer when they changed.
  void TakeRanges();
  void StopTimers();
  // VAR_HSS_SPEED taken over: the frequency set and sampling restarted,
  // unless the window took that value already and the plot shows it.
  void TakeHssSpeed(I64 hz);
  // Stop, clear, and start when open: a restart that does not wait for a
  // resume.
  void RestartNow();
  // Display format of each row from `first` on that its type implies.
  void SetDefaultDisplayFormats(int first);
  bool IsHaltedAtResetAddress() const;

  // ---- Parts ----
  CHSSBuffer m_Buffer;
  // The plot's graphs: the sampling writes them, the setup shows their
  // statistics.
  CGraphSet m_Graphs;
  QWidget* m_Form = nullptr;
  QFrame* m_FrameTabBar = nullptr;
  QTabWidget* m_TabWidget = nullptr;
  QFrame* m_FrameToolBar = nullptr;
  QToolBar* m_ToolBar = nullptr;
  QStackedWidget* m_StackedWidget = nullptr;
  QWidget* m_PageSetup = nullptr;
  QWidget* m_PageGraphs = nullptr;
  QWidget* m_PageSamples = nullptr;
  CGraphWidget* m_GraphWidget = nullptr;
  CTableWidget* m_SamplesTable = nullptr;
  CDataGraphSetupDataModel* m_SetupModel = nullptr;
  CDataGraphSamplesDataModel* m_SamplesModel = nullptr;
  QAction* actionDataGraphRemove = nullptr;
  QAction* actionDataGraphClearData = nullptr;
  QAction* actionDataGraphUniformSampleSpacing = nullptr;
  QAction* actionDataGraphShowToolbar = nullptr;
  QTimer* m_ReadTimer = nullptr;
  QTimer* m_SampleTimer = nullptr;
  QFont m_WindowFont;

  // ---- Sampling state ----
  U64 m_ResetAddress = ~U64(0);
  bool m_RestartPending = false;
  I64 m_HssSpeed = 0;
  int m_EmptyReads = 0;
  // The window sets the plot's frequency box itself: no Edit.SysVar.
  bool m_SettingFreq = false;
  // Paces of the update timer, in ms of m_Clock.
  QElapsedTimer m_Clock;
  qint64 m_LastProcessMs = 0;
  int m_LastAdded = 0;
  qint64 m_LastRepaintMs = 0;
  qint64 m_LastFitMs = 0;
  qint64 m_LastStatusMs = 0;

  // ---- Kept ----
  QMap<int, QStringList> m_ExpressionBackups;  // under key 0 only
  QString m_DefaultDir;
};
