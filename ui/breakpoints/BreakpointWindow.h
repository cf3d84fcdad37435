// The breakpoint window "Break & Tracepoints": the view of the session's
// breakpoint list (values/BreakpointList.h), a tree of its code breakpoints,
// data breakpoints and tracepoints (CBreakpointsDataModel) with the actions
// and dialogs that change them. Its queries and changes are the list's, by
// delegation; the rows follow the list's Changed(). Once a halt on a
// breakpoint is shown it runs the hit's actions. A window made without a
// list keeps one of its own until it is handed one. GUI thread only.
#pragma once

#include "ui/framework/ModelViewWindow.h"
#include "values/BreakpointList.h"
#include "values/BreakpointRecord.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CBreakpointsDataModel;
class CSettingsFile;
class QAction;
class QDropEvent;

class CBreakpointWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CBreakpointWindow(QWidget* parent = nullptr, U32 flags = 0);
  ~CBreakpointWindow() override;
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  // Windows made directly (tests) are not it.
  static CBreakpointWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  // The list the window shows and acts on; null: one of its own again.
  void SetBreakpointList(BreakpointList* list);
  BreakpointList* GetBreakpointList() const { return List(); }

  // What the window asks of the rest of the program.
  struct Hooks {
    // The source file's document has unsaved edits: a breakpoint there
    // stays on its line. Handed to the list the window shows.
    std::function<bool(const QString& path)> isDocumentModified;
    // Runs a project-script function (a hit's script callback).
    std::function<int(const QString& name)> runScriptFunction;
    // The expression of a symbol shown in a symbol window; empty for none.
    std::function<QString(U64 symbolId)> findSymbolExpression;
  };
  void SetHooks(const Hooks& hooks);

  CBreakpointsDataModel* GetDataModel() const { return m_model; }

  // ---- CWindow ----
  // Clears every breakpoint, data breakpoint and tracepoint.
  void Clear() override;
  QString GetClearAllPostfix() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  bool IsFlat() const override;
  void UpdateActions() override;
  // The window's own line, then one line per code breakpoint (not derived),
  // data breakpoint and tracepoint; the stored lines when the session does
  // not save breakpoints.
  QString WriteUserSettings(const CSettingsFile* file) const override;
  int ReadUserSettings(const CSettingsFile* file) override;
  QStringList GetUserFileItemKeys() const override;
  QStringList GetUserFileEntries() const;
  // Each sets what a line of its kind names; other lines are ignored.
  void ReadBreakpointLine(const QString& line);
  static void ReadDataBreakpointLine(const QString& line);
  static void ReadTracepointLine(const QString& line);
  // The held record of the read one's place with its unset fields filled
  // from the read one; the read one when none is held.
  BreakpointRecord MergeBreakpoint(const BreakpointRecord& read) const;

  // ---- Queries ----
  BreakpointRecord GetBreakpoint(U64 address) const;
  BreakpointRecord GetBreakpoint(const CSrcLoc& location) const;
  BreakpointRecord GetBreakpoint(const QString& text) const;
  // Source-line records first, then address records; withoutDerived leaves
  // out the address records of source-line breakpoints.
  QList<BreakpointRecord> GetBreakpoints(bool withoutDerived) const;
  // A breakpoint that has an address and is not derived maps to the line.
  bool HasBreakpointsInFile(const CSrcLoc& location) const;
  // Where a breakpoint on this line goes: the line itself when it has code
  // or its document is unsaved, else the next line with code (at most 1,000
  // ahead) taken back to its address's last line; empty when none.
  CSrcLoc GetNextCodeLoc(const CSrcLoc& location) const;
  // The record there has exactly that state and actual implementation.
  bool IsBreakpointSetOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const;
  bool IsBreakpointSetOnAddr(U64 address, BP_STATES state, BP_TYPES type) const;
  QList<DataBreakpointRecord> GetAllDataBreakpoints() const;
  QList<DataBreakpointRecord> GetDataBreakpointsAt(U64 address) const;
  QList<DataBreakpointRecord> GetDataBreakpoints(const QStringList& args) const;
  QList<TracepointRecord> GetTracepoints() const;
  TracepointRecord GetTracepoint(const QString& location) const;
  TracepointRecord GetTracepoint(U64 address) const;
  TracepointRecord FindTracepoint(const CSrcLoc& location) const;

  // ---- Changes ----
  // The record takes the place of the held one with its key; then Refresh.
  void EditBreakpoint(const BreakpointRecord& record);
  // The list follows the engine's lists; the rows follow the list, the
  // views of the breakpoints ContentChanged().
  void Refresh();

  // ---- Code breakpoint jobs (jobs of records alone: BreakpointList's
  // Set...Async and Clear...Async) ----
  // Sets, enables, disables or re-types the line's breakpoint (state
  // BP_STATE_MIXED: each address keeps its engine state).
  void SetBreakpointsOnSrcLoc(const CSrcLoc& location, int state, BP_TYPES type);
  void ClearBreakpointsOnSrcLoc(const CSrcLoc& location);
  void ClearAllBreakpointsAsync();
  // Every breakpoint again with the new type, or with its own.
  void OnBPTypeChanged(BP_TYPES type);
  void RestoreBreakpoints();
  // Lines were added (delta > 0) or removed at a line of a source file: the
  // breakpoints from that line on move by delta lines with all their
  // properties; one on a removed line goes to the edit's first line.
  void OnSourceEdited(const CSrcLoc& edited, int delta);

  // ---- The same program file opened again: breakpoints follow the build ----
  void RelocateBreakpoints();
  void RelocateSourceBreakpoint(BreakpointRecord record);
  void RelocateAddressBreakpoint(BreakpointRecord record);
  void RelocateDataBreakpoints();
  void RelocateDataBreakpoint(const DataBreakpointRecord& record);
  void RelocateTracepoints();
  void RelocateSourceTracepoint(TracepointRecord record);
  void RelocateAddressTracepoint(TracepointRecord record);

  // ---- Dialogs ----
  void ExecBreakpointDialog();
  // Runs the data breakpoint dialog on the record and then its Break command.
  static void ExecDataBreakpointDialog(QWidget* parent, DataBreakpointRecord& record, bool edit);
  void ExecTracepointDialog(QWidget* parent);
  // Info line when the breakpoint lands on another line than the one asked for.
  static void ReportMovedBreakpoint(const BreakpointRecord& record);

  // ---- At a halt (the list gives the engine the verdict) ----
  // The halt is shown: the hit's script function, console text and message
  // box, in that order.
  void OnBreakpointHit(U64 address);

  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  // The list refreshes at a halt; the rows follow it.
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;

  // ---- The selection the actions act on ----
  const BreakpointRecord& GetCurrentBreakpoint() const { return m_currentBP; }
  const DataBreakpointRecord& GetCurrentDataBreakpoint() const { return m_currentWP; }
  const TracepointRecord& GetCurrentTracepoint() const { return m_currentTP; }
  // The address the code windows announced last; -1 before any, or when a
  // source line was announced after it.
  I64 GetSelectedAddress() const { return m_selectedAddr; }
  // The source line announced last; empty when an address came after it.
  CSrcLoc GetSelectedLocation() const { return m_selectedLoc; }
  bool HasShortTexts() const { return m_shortTexts; }
  // The source line asked for last, before it moved to a line with code.
  static CSrcLoc GetLastRequestedLocation();
  using CWindow::OnSrcLocSelected;
  void UpdateActionTexts();
  void SelectSrcLoc(const CSrcLoc& location);
  void SelectAddress(U64 address);
  void SelectDataLocation(const QString& text);
  void EmitInstSelected(I64 address);
  void EmitSrcLocSelected(const CSrcLoc& location);

protected:
  void InitConnections() override;

public slots:
  void OnInstSelected(I64 addr) override;
  void OnSrcLocSelected(CSrcLoc location, int type) override;
  void OnSymbolSelected(U64 symId) override;
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemDoubleClicked(const QModelIndex& index) override;
  void OnFocusChanged(bool hasFocus) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnHeaderContextMenuRequested(QPoint pos) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnDataFileOpened(QString filePath) override;
  void OnDataFileDownloaded(QString filePath) override;

private slots:
  // Code breakpoint actions act on their address argument when the command
  // carries one, else on the current records.
  void OnActionSetTriggeredBP();
  void OnActionClearTriggeredBP();
  void OnActionEnableTriggeredBP();
  void OnActionDisableTriggeredBP();
  void OnActionEditDialogTriggeredBP();
  void OnActionSetDialogTriggeredBP();
  void OnActionClearAllTriggeredBP();
  void OnActionSetTriggeredWP();
  void OnActionClearTriggeredWP();
  void OnActionEnableTriggeredWP();
  void OnActionDisableTriggeredWP();
  void OnActionEditDialogTriggeredWP();
  void OnActionClearAllTriggeredWP();
  void OnActionSetStartTriggeredTP();
  void OnActionSetStopTriggeredTP();
  void OnActionClearTriggeredTP();
  void OnActionEnableTriggeredTP();
  void OnActionDisableTriggeredTP();
  void OnActionSetDialogTriggeredTP();
  void OnActionClearAllTriggeredTP();
  void OnInputDialogValueChanged(const QString& text);

private:
  void InitUi();
  BreakpointList* List() const;
  // The list changed: the rows, the selection and the actions follow.
  void OnListChanged();
  void RefreshSelection();
  void UpdateBPActions();
  void UpdateWPActions();
  void UpdateTPActions();
  void SetCommandShown(int command, bool visible, bool enabled);
  void OnItemClickedBP(const BreakpointRecord& record);
  void OnItemClickedWP(const DataBreakpointRecord& record);
  void OnItemClickedTP(const TracepointRecord& record);
  // The record of a row: which kind answered (0 none, 1 code, 2 data, 3 trace).
  int RecordOfRow(const QModelIndex& index, BreakpointRecord* bp, DataBreakpointRecord* wp,
                  TracepointRecord* tp) const;
  // The command's address argument, else the selected address; false (with
  // the command's status set for a bad argument) when there is none.
  bool GetActionAddress(int command, U32* address) const;
  bool HasAddressArgument(int command) const;
  void RunOnAddress(int command, int target, const QVariant& first = QVariant());
  // The current code breakpoint's line command, else its address command.
  void RunOnCurrent(int command, int lineTarget, int addressTarget);
  void RunOnCurrentTracepoint(int command, int target, const QVariant& first = QVariant());
  void RunOnCurrentDataBreakpoint(int symbolTarget, int dataTarget);
  void LoadDialogInput();
  void SaveDialogInput() const;

  QPointer<BreakpointList> m_list;
  // Made when the window has no list handed; also after a handed one went.
  mutable std::unique_ptr<BreakpointList> m_ownList;
  CBreakpointsDataModel* m_model = nullptr;
  BreakpointRecord m_currentBP;
  DataBreakpointRecord m_currentWP;
  TracepointRecord m_currentTP;
  QString m_lastDialogInput;
  bool m_shortTexts = true;
  I64 m_selectedAddr = -1;
  CSrcLoc m_selectedLoc;
  Hooks m_hooks;
};
