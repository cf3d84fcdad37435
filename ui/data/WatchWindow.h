// The watch window ("Watched Data"): C expressions the user types, drops or
// adds by command, each compiled once and evaluated again after every halt,
// step, write and frame selection, its value shown as a tree. While the
// target runs with background memory access, items refresh at their own
// rates (Off, 1, 2 or 5 Hz), each read in its own memory zone. The
// expressions with their rates, formats and zones are kept in the project's
// user file. The live update is in WatchLiveUpdate.cpp, the user-file lines
// in WatchUserLines.cpp.
#pragma once

#include "ui/data/SymbolsWindow.h"
#include "ui/data/WatchDataModel.h"
#include "ui/data/model/WatchRefreshSchedule.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

class CSettingsFile;
class QMenu;
class QTimer;

// One "WatchedExpression" line of the user file.
struct WATCH_ITEM_SETTINGS {
  I32 RefreshRate = 0;
  I32 DisplayFormat = 0;
  QString Expression;
  QString MemoryZone;
};

class CWatchWindow : public CSymbolsWindow {
  Q_OBJECT

  // Interval of the live update.
  static constexpr int kLiveUpdateMs = 50;

public:
  using CSymbolsWindow::RemoveSymbol;

  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CWatchWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CWatchWindow() override;

  CWatchDataModel* GetWatchModel() const { return m_WatchModel; }

  // ---- User-file lines ----
  // One line per watched row, in row order.
  QStringList GetWatchLines() const;
  static QString FormatWatchLine(const WATCH_ITEM_SETTINGS& settings);
  // The records of the file's "WatchedExpression=" lines, in file order.
  static QList<WATCH_ITEM_SETTINGS> ReadWatchRecords(const CSettingsFile* file);
  static WATCH_ITEM_SETTINGS ParseWatchLine(const QString& line);

  // ---- For tests ----
  // The clock of the registry's window's refresh schedule, in milliseconds;
  // null: the wall clock. Without a window neither does anything.
  static void SetClock(std::function<I64()> clock);
  static void ForgetRefreshTimes();
  // Top-level expressions evaluated so far.
  int GetEvaluationCount() const { return m_EvaluationCount; }
  QTimer* GetLiveUpdateTimer() const { return m_LiveUpdateTimer; }

public slots:
  void AddSymbol(CSymbol symbol) override;
  bool AddSymbol(QString text) override;
  void AddSymbols(QSymbolList symbols) override;
  void AddSymbols(QStringList texts) override;
  void RemoveSymbol(QString text, bool keepItemAttribs) override;

  void InsertItem(QString text, QString before) override;
  void SetItemText(const QModelIndex& index, QString text) override;
  QModelIndex GetModelIndex(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const override;

  void Update(U32 pc) override;
  void OnUpdateTimerTimeout() override;
  void OnCallFrameEvaluated(int index) override;
  void OnCallStackUnwinded() override;
  void BackupState(int stateId) override;
  void RestoreState(int stateId, U32 doNotRestoreFlags) override;
  bool IsEmpty() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void OnContentChanged() override;
  void OnItemExpanded(const QModelIndex& index) override;
  void OnItemCollapsed(const QModelIndex& index) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnActionAddTriggered() override;
  void OnProjectFileClosed(QString fileName) override;
  void OnSysVarChanged(int varId, I64 value) override;
  bool IsBackgrMemAccRequired() const override;

  // ---- Refresh rates and zones ----
  void OnActionSetItemRefreshRateTriggered();
  void OnActionSetItemMemZoneTriggered();
  void OnRefreshRateMenuActionTriggered(QAction* action);
  void OnMemZoneMenuActionTriggered(QAction* action);
  void OnItemRefreshRateChanged(QModelIndex index, int freqHz);
  void OnLiveUpdateTimerTimeout();

  // ---- User file ----
  int ReadUserSettings(const CSettingsFile* file) override;
  QStringList GetUserFileItemKeys() const override;
  QString WriteUserSettings(const CSettingsFile* file) const override;

public:
  // ---- Device events ----
  void OnDeviceWriteAccess() override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceConfigParamChanged(int param, int value) override;

  // Every expression evaluated again and merged into its row.
  void UpdateAllExpressions();
  void SetItemRefreshRate(const QModelIndex& index, int freqHz);
  bool HasRefreshingItems() const;
  // The items whose refresh is due now; each becomes refreshed now.
  QList<QModelIndex> GetDueItems();

protected:
  void InitConnections() override;

private:
  explicit CWatchWindow(QWidget* parent);

  bool InsertExpression(const QString& text, int row);
  // The key is the one the row has, or will have once inserted: its zone
  // is the zone the expression is read in.
  CSymbol EvaluateRow(CExpression& expression, int row) const;
  CSymbol EvaluateRow(CExpression& expression, U32 key) const;
  // Every row for no indexes; invalid indexes give no result.
  QList<CSymbol> EvaluateRows(const QList<QModelIndex>& indexes);
  void SetEvaluationScope();
  // The view saved, the model reset and the view restored after a merge
  // that replaced a row.
  void ResetKeepingView();
  int ExpressionRowOf(const QString& text, bool last) const;
  U32 LastKnownPC() const;

  void UpdateLiveUpdateFlag();
  void UpdateLiveTimer();
  void UpdateRefreshColumn();
  void RequestLiveRestart();
  void AddRefreshRateMenu(QMenu* menu, const QModelIndex& index);
  void AddMemZoneMenu(QMenu* menu, const QModelIndex& index);

  CWatchDataModel* m_WatchModel = nullptr;
  QList<CExpression> m_ExpressionsBackup;
  QTimer* m_LiveUpdateTimer = nullptr;
  // When each item was last refreshed while the target runs.
  CWatchRefreshSchedule m_RefreshSchedule;
  QAction* actionEditRefreshRate = nullptr;
  QAction* actionEditMemZone = nullptr;
  // Scope of the evaluations: the selected frame's PC, else the last PC.
  U64 m_ScopePC = ~U64(0);
  mutable int m_EvaluationCount = 0;
};
