// The session's breakpoint list: the code breakpoints with what only the
// debugger knows of them (the source line a breakpoint was set on, its
// condition and actions), and copies of the engine's data breakpoint and
// tracepoint lists. It follows the engine by itself: as a device-event
// listener it copies the engine's lists (under the engine's lock) after every
// breakpoint job and state change, then emits Changed(). Its set and clear
// operations schedule jobs and leave the copies alone, so it holds what the
// engine held at the last event.
//
// The program keeps one with the main window, made before the windows so
// that it hears each device event before its views do; the main window hands
// it to the windows that show or ask it. GUI thread only.
//
// Not found: a default BreakpointRecord (address all ones, empty location,
// state off, no derived flag), a TracepointRecord of address all ones and
// state off, an empty list. Nothing is reported.
#pragma once

#include "device/DeviceEventListener.h"
#include "values/BreakpointRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BreakpointList : public QObject, public CDeviceEventListener {
  Q_OBJECT

public:
  // Reads the engine's tracepoint list; the other lists follow their events.
  BreakpointList();

  // Whether a source file's document has unsaved changes: a breakpoint set
  // there stays on its line (the line table no longer fits the text).
  void SetUnsavedQuery(const std::function<bool(const QString& path)>& isUnsaved) { m_isUnsaved = isUnsaved; }

  // ---- Code breakpoints ----
  BreakpointRecord GetBreakpoint(U64 address) const;
  BreakpointRecord GetBreakpoint(const CSrcLoc& location) const;
  // A hexadecimal address, else "file:line"; no symbols.
  BreakpointRecord GetBreakpoint(const QString& text) const;
  // Every code record: the source breakpoints, then the instruction ones.
  QList<BreakpointRecord> GetRecords() const;
  // The record there has exactly that state and implementation.
  bool HasBreakpointOnAddr(U64 address, BP_STATES state, BP_TYPES type) const;
  bool HasBreakpointOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const;
  // An instruction breakpoint that no source breakpoint made lies on an
  // address that maps to the location's line.
  bool HasBreakpointsInFile(const CSrcLoc& location) const;
  // Where a breakpoint on this line goes: the line itself when it has code
  // or its document is unsaved, else the next line with code (at most 1,000
  // ahead) taken back to its address's last line; empty when none.
  CSrcLoc GetNextCodeLoc(const CSrcLoc& location) const;

  // One job for the line's code addresses (none: nothing); the record keeps
  // the state and permitted type. More than 256 addresses are reported and
  // change nothing.
  void SetBreakpointsOnSrcLoc(const CSrcLoc& location, BP_STATES state, BP_TYPES type);
  void ClearBreakpointsOnSrcLoc(const CSrcLoc& location);
  // Only the states off, on and disabled reach the engine.
  static void SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type);
  void ClearAllBreakpointsAsync();
  // The record takes the place of the one with its location, else its
  // address; a new address record is added. Then Changed().
  void EditBreakpoint(const BreakpointRecord& record);
  // The breakpoint-type system variable changed: every source breakpoint's
  // permitted type.
  void OnBPTypeChanged(int type);
  // Lines were added (delta > 0) or removed at a line of a source file: the
  // source breakpoints of that file from that line on move by delta lines,
  // each set anew with its state and permitted type. Then Changed().
  void OnSourceEdited(const CSrcLoc& edited, int delta);
  // An expression's address (a function, a static variable), else a symbol,
  // file:line or number; false when the text names none.
  static bool ResolveLocationAddress(const QString& text, U64* address);

  // ---- Data breakpoints ----
  // Those matching a command's arguments (ParseDataBreakpointArgs); a
  // field the arguments leave out matches any value.
  QList<DataBreakpointRecord> GetDataBreakpoints(const QStringList& args) const;
  // One job with up to 256 of the records; none for an empty list.
  static void SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static void ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);

  // ---- Tracepoints ----
  // The engine's tracepoints in list order.
  QList<TracepointRecord> GetTracepoints() const { return m_tracepoints; }
  TracepointRecord GetTracepoint(U64 address) const;
  // The first at a hexadecimal address; else the first at the address the
  // text resolves to, so that a tracepoint set by a name is found by it;
  // else the first whose address lies on the location's source line.
  TracepointRecord GetTracepoint(const QString& location) const;
  // The first tracepoint whose address maps to the location's line.
  TracepointRecord FindTracepoint(const CSrcLoc& location) const;
  // One job with up to 256 of the records; none for an empty list.
  static void SetTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearAllTracepointsAsync();

  // ---- The engine's events: each copies the list it concerns ----
  void OnDeviceSetBPDone(U32 address) override;
  void OnDeviceSetBPsDone(U32 count, U32* addresses) override;
  void OnDeviceClearBPDone(U32 address) override;
  void OnDeviceClearBPsDone(U32 count, U32* addresses) override;
  void OnDeviceClearAllBPsDone() override;
  void OnDeviceSetWPsDone(U32 count, WP* records) override;
  void OnDeviceClearWPsDone(U32 count, WP* records) override;
  void OnDeviceClearAllWPsDone() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;

signals:
  // The records changed: after each copy of the engine's lists and after an
  // edit. The views refresh from it.
  void Changed();

private:
  // The instruction records follow the engine's list (the hidden
  // breakpoint of run control left out); a source record takes the state
  // and implementation of its first address.
  void SyncCodeBreakpoints();
  void SyncDataBreakpoints();
  void SyncTracepoints();
  int FindSource(const CSrcLoc& location) const;
  int FindAddress(U64 address) const;
  bool IsDerivedAddress(U32 address) const;
  // The lines of each breakpoint and tracepoint address, asked of the
  // symbol store once per address and program: the code views ask per row.
  bool AddressOnLine(U64 address, const CSrcLoc& location) const;

  struct SourceBreakpoint {
    BreakpointRecord record;
    QList<U32> addresses;
  };
  QList<SourceBreakpoint> m_sources;
  QList<BreakpointRecord> m_instructions;
  QList<DataBreakpointRecord> m_data;
  QList<TracepointRecord> m_tracepoints;
  std::function<bool(const QString& path)> m_isUnsaved;
  mutable QHash<U64, QSrcLocs> m_addrLocs;
  mutable U32 m_addrLocsProgram = 0;
};
