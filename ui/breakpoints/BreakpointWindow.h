// The breakpoint window: the view of the session's breakpoint list
// (values/BreakpointList.h) and the breakpoint and tracepoint actions of the
// code windows, which act on the address or line they announced last. Its
// queries and changes are the list's, for the callers that name the window;
// without a list it answers the default records and changes nothing. Its
// table, columns and menus come later.
#pragma once

#include "ui/framework/Window.h"
#include "values/BreakpointList.h"

#include <QPointer>

class CBreakpointWindow : public CWindow {
  Q_OBJECT

public:
  explicit CBreakpointWindow(QWidget* parent = nullptr);
  ~CBreakpointWindow() override;
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  // Windows made directly (tests) are not it.
  static CBreakpointWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  // The list the window shows and follows; null for none.
  void SetBreakpointList(BreakpointList* list);
  BreakpointList* GetBreakpointList() const { return m_list; }

  // ---- The list's operations (BreakpointList) ----
  BreakpointRecord GetBreakpoint(U64 address) const;
  BreakpointRecord GetBreakpoint(const CSrcLoc& location) const;
  BreakpointRecord GetBreakpoint(const QString& text) const;
  bool HasBreakpointOnAddr(U64 address, BP_STATES state, BP_TYPES type) const;
  bool HasBreakpointOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const;
  CSrcLoc GetNextCodeLoc(const CSrcLoc& location) const;
  void SetBreakpointsOnSrcLoc(const CSrcLoc& location, BP_STATES state, BP_TYPES type);
  void ClearBreakpointsOnSrcLoc(const CSrcLoc& location);
  static void SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type);
  void ClearAllBreakpointsAsync();
  // Without a list only the repaint.
  void EditBreakpoint(const BreakpointRecord& record);
  QList<DataBreakpointRecord> GetDataBreakpoints(const QStringList& args) const;
  static void SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static void ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static bool ResolveLocationAddress(const QString& text, U64* address);
  TracepointRecord GetTracepoint(const QString& location) const;
  static void SetTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearAllTracepointsAsync();
  void OnBPTypeChanged(int type);
  void OnSourceEdited(const CSrcLoc& edited, int delta);
  QList<BreakpointRecord> GetRecords() const;
  // The code breakpoints; withoutDerived leaves out the instruction
  // breakpoints that source breakpoints made for their addresses.
  QList<BreakpointRecord> GetBreakpoints(bool withoutDerived) const;
  QList<TracepointRecord> GetTracepoints() const;
  TracepointRecord GetTracepoint(U64 address) const;
  TracepointRecord FindTracepoint(const CSrcLoc& location) const;
  bool HasBreakpointsInFile(const CSrcLoc& location) const;

  // The main window's halt handling: the view of a breakpoint at the halt
  // address repaints.
  void OnBreakpointHit(U32 pc);

  // ---- The selection the actions act on ----
  // The address the code windows announced last; -1 before any, or when a
  // source line was announced after it.
  I64 GetSelectedAddress() const { return m_selectedAddr; }
  // The source line announced last; empty when an address came after it.
  CSrcLoc GetSelectedLocation() const { return m_selectedLoc; }
  using CWindow::OnSrcLocSelected;
  // Shows and enables the breakpoint and tracepoint actions that the
  // selected address allows.
  void UpdateActions() override;

protected slots:
  void OnInstSelected(I64 addr) override;
  // The breakpoint actions then act on the line's addresses.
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
  // The list followed the engine or took an edit.
  void OnListChanged();

private:
  void CreateActions();
  // The command's address argument, else the selected address; false (with
  // the command's status set for a bad argument) when there is none.
  bool GetActionAddress(int command, U32* address) const;
  // Runs another command with the address as its location text.
  void RunOnAddress(int command, int target, const QVariant& first = QVariant());
  // Runs the source-line form of a command on the selected line.
  void RunOnLine(int target);
  void RunOnLineOrAddress(int command, int lineTarget, int addressTarget);

  QPointer<BreakpointList> m_list;
  I64 m_selectedAddr = -1;
  CSrcLoc m_selectedLoc;
};
