// The breakpoint window "Break & Tracepoints": the tree of the session's code
// breakpoints, data breakpoints and tracepoints (CBreakpointsDataModel), and
// the one place through which the rest of the program sets, clears, queries
// and re-applies them. Every change becomes device jobs; the model follows
// the engine's lists at each refresh. At a halt it decides whether a hit
// counts (skip count, task, condition) and runs the hit's actions.
// GUI thread only.
#pragma once

#include "ui/breakpoints/BreakpointRecord.h"
#include "ui/framework/ModelViewWindow.h"

#include <QList>
#include <QString>

#include <functional>

class CBreakpointsDataModel;
class QAction;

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

  // What the window asks of the rest of the program.
  struct Hooks {
    // The source file's document has unsaved edits: a breakpoint there
    // stays on its line.
    std::function<bool(const QString& path)> isDocumentModified;
    // Runs a project-script function (a hit's script callback).
    std::function<int(const QString& name)> runScriptFunction;
  };
  void SetHooks(const Hooks& hooks) { m_hooks = hooks; }

  CBreakpointsDataModel* GetDataModel() const { return m_model; }

  // ---- CWindow ----
  // Clears every breakpoint, data breakpoint and tracepoint.
  void Clear() override;
  QString GetClearAllPostfix() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  bool IsFlat() const override;
  void UpdateActions() override;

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
  // An expression's address (a function, a static variable), else a symbol,
  // file:line or number; false when the text names none.
  static bool ResolveLocationAddress(const QString& text, U64* address);

  // ---- Changes ----
  // The record takes the place of the held one with its key; then Refresh.
  void EditBreakpoint(const BreakpointRecord& record);
  // The model follows its records and the engine's lists; the views of the
  // breakpoints follow ContentChanged().
  void Refresh();

  // ---- Code breakpoint jobs ----
  // States off, on and disabled become one JT_SET_BP; others nothing.
  static void SetBreakpointAsync(U64 address, int state, BP_TYPES type);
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

  // ---- Data breakpoint and tracepoint jobs: up to 256 records a job ----
  static void SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static void ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static void ClearAllDataBreakpointsAsync();
  static void SetTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearAllTracepointsAsync();

  // ---- At a halt ----
  // The engine asks whether a hit at the address counts: skip count, task
  // filter, then condition; the verdict goes back at once.
  void OnDeviceEvalBPCondition(U32 address) override;
  // The halt is shown: the hit's script function, console text and message
  // box, in that order.
  void OnBreakpointHit(U64 address);

  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;

  // ---- The selection the actions act on ----
  const BreakpointRecord& GetCurrentBreakpoint() const { return m_currentBP; }
  const DataBreakpointRecord& GetCurrentDataBreakpoint() const { return m_currentWP; }
  const TracepointRecord& GetCurrentTracepoint() const { return m_currentTP; }
  // The address the code windows announced last; -1 before any, or when a
  // source line was announced after it.
  I64 GetSelectedAddress() const { return m_selectedAddr; }
  // The source line announced last; empty when an address came after it.
  CSrcLoc GetSelectedLocation() const { return m_selectedLoc; }
  using CWindow::OnSrcLocSelected;

protected:
  void InitConnections() override;

protected slots:
  void OnInstSelected(I64 addr) override;
  void OnSrcLocSelected(CSrcLoc location, int type) override;

private slots:
  // Each acts on its address argument, else on the selected address.
  void OnActionSetTriggeredBP();
  void OnActionClearTriggeredBP();
  void OnActionEnableTriggeredBP();
  void OnActionDisableTriggeredBP();
  void OnActionSetStartTriggeredTP();
  void OnActionSetStopTriggeredTP();
  void OnActionClearStartTriggeredTP();
  void OnActionClearStopTriggeredTP();

private:
  void InitUi();
  void RefreshSelection();
  // A source-line record and its place in the engine, carried to a new line.
  void MoveSourceBreakpoint(const BreakpointRecord& record, const CSrcLoc& to);
  // The command's address argument, else the selected address; false (with
  // the command's status set for a bad argument) when there is none.
  bool GetActionAddress(int command, U32* address) const;
  void RunOnAddress(int command, int target, const QVariant& first = QVariant());
  void RunOnLine(int target);
  void RunOnLineOrAddress(int command, int lineTarget, int addressTarget);
  void LoadDialogInput();
  void SaveDialogInput() const;

  CBreakpointsDataModel* m_model = nullptr;
  BreakpointRecord m_currentBP;
  DataBreakpointRecord m_currentWP;
  TracepointRecord m_currentTP;
  QString m_lastDialogInput;
  QString m_lastProgramFile;
  bool m_shortTexts = true;
  bool m_restoreAfterDownload = false;
  I64 m_selectedAddr = -1;
  CSrcLoc m_selectedLoc;
  Hooks m_hooks;
};
