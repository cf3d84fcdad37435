// The session's breakpoint list: the code breakpoint records only the
// debugger knows (source lines, conditions, skip counts, tasks, actions),
// copies of the engine's breakpoint, data breakpoint and tracepoint lists,
// and every change to them as device jobs. It follows the engine by itself:
// as a device-event listener it takes the engine's lists at each state
// change, halt, connect and disconnect, then emits Changed(). At a halt it
// gives the engine the verdict whether a hit counts (skip count, task,
// condition). When the same program file is opened again it moves each
// breakpoint to where its line, instruction or symbol now is.
//
// The program keeps one with the main window, made before the windows, and
// hands it to the windows that show or ask it; the breakpoint window is its
// view. GUI thread only.
//
// Not found: a default record (address all ones, null location, state off),
// a data breakpoint record of state BP_STATE_UNKNOWN, a tracepoint record of
// address all ones, an empty list.
#pragma once

#include "core/AddrRange.h"
#include "device/DeviceEventListener.h"
#include "values/BreakpointRecord.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class BreakpointList : public QObject, public CDeviceEventListener {
  Q_OBJECT

public:
  explicit BreakpointList(QObject* parent = nullptr);
  ~BreakpointList() override;

  // What the list asks of the program above it.
  struct Hooks {
    // The source file's document has unsaved edits: a breakpoint there
    // stays on its line (the line table no longer fits the text).
    std::function<bool(const QString& path)> isDocumentUnsaved;
    // The project names a program file: a connect that downloads it sends
    // the breakpoints after the download.
    std::function<bool()> hasProgramFile;
  };
  void SetHooks(const Hooks& hooks) { m_hooks = hooks; }
  const Hooks& GetHooks() const { return m_hooks; }
  bool IsDocumentUnsaved(const QString& path) const
  {
    return m_hooks.isDocumentUnsaved && m_hooks.isDocumentUnsaved(path);
  }

  // ---- Code breakpoints ----
  BreakpointRecord GetBreakpoint(U64 address) const { return m_addressBreakpoints.value(address); }
  BreakpointRecord GetBreakpoint(const CSrcLoc& location) const;
  // A hexadecimal address, else a location text's line.
  BreakpointRecord GetBreakpoint(const QString& text) const;
  // Source-line records first (by key), then address records (by address);
  // withoutDerived leaves out the address records of source-line breakpoints.
  QList<BreakpointRecord> GetBreakpoints(bool withoutDerived) const;
  // The record there has exactly that state and actual implementation.
  bool IsBreakpointSetOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const;
  bool IsBreakpointSetOnAddr(U64 address, BP_STATES state, BP_TYPES type) const;
  // A breakpoint that has an address and is not derived maps to the line.
  bool HasBreakpointsInFile(const CSrcLoc& location) const;
  // Where a breakpoint on this line goes: the line itself when it has code
  // or its document is unsaved, else the next line with code (at most 1,000
  // ahead) taken back to its address's last line; empty when none.
  CSrcLoc GetNextCodeLoc(const CSrcLoc& location) const;
  // The addresses a source-line breakpoint had at the last sync.
  QList<U64> GetDerivedAddresses(const CSrcLoc& location) const
  {
    return m_derivedAddresses.value(BreakpointRecord::SourceKey(location));
  }
  // Where a breakpoint on the location's line goes: one address per
  // function and inline expansion, ascending.
  static QAddrList GetCodeAddresses(const CSrcLoc& location);
  // An expression's address (a function, a static variable), else a symbol,
  // file:line or number; false when the text names none.
  static bool ResolveLocationAddress(const QString& text, U64* address);

  // ---- Data breakpoints and tracepoints: the engine's, at the last sync ----
  QList<DataBreakpointRecord> GetDataBreakpoints() const { return m_dataBreakpoints; }
  // Those matching a Break command's arguments; a field the arguments leave
  // out matches any value.
  QList<DataBreakpointRecord> GetDataBreakpoints(const QStringList& args) const;
  QList<DataBreakpointRecord> GetDataBreakpointsAt(U64 address) const;
  QList<TracepointRecord> GetTracepoints() const { return m_tracepoints; }
  TracepointRecord GetTracepoint(U64 address) const;
  // A number is final; a name's address is tried before its line.
  TracepointRecord GetTracepoint(const QString& text) const;
  // The first tracepoint whose address maps to the location's line.
  TracepointRecord FindTracepoint(const CSrcLoc& location) const;

  // ---- Records ----
  // The location's record (a new one when none) takes the state, the
  // permitted type and the line's text; no job, no Changed().
  void AddSourceBreakpoint(const CSrcLoc& location, U32 state, U32 permittedType);
  // The record takes the place of the held one with its key (a source-line
  // record hands its properties to its addresses); then Refresh(). Message
  // 86 for a record the list does not hold.
  void EditBreakpoint(const BreakpointRecord& record);
  // Takes the engine's lists, emits Changed(), and reports each data
  // breakpoint the probe refused.
  void Refresh();
  // Empties the records without a job.
  void Clear();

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
  // Every breakpoint, data breakpoint and tracepoint again.
  void RestoreAll();
  // Every breakpoint, data breakpoint and tracepoint cleared.
  void ClearAll();
  // Lines were added (delta > 0) or removed at a line of a source file: the
  // breakpoints from that line on move by delta lines with all their
  // properties; one on a removed line goes to the edit's first line.
  void OnSourceEdited(const CSrcLoc& edited, int delta);

  // ---- Data breakpoint and tracepoint jobs: up to 256 records a job ----
  static void SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static void ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static void SetDataBreakpointAsync(const DataBreakpointRecord& record);
  static void ClearDataBreakpointAsync(const DataBreakpointRecord& record);
  static void ClearAllDataBreakpointsAsync();
  static void SetTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearTracepointsAsync(const QList<TracepointRecord>& records);
  static void SetTracepointAsync(const TracepointRecord& record);
  static void ClearTracepointAsync(const TracepointRecord& record);
  static void ClearAllTracepointsAsync();
  // One error line per data breakpoint the probe refused.
  static void ReportDataBreakpointErrors();

  // ---- User-file lines ----
  // The stored line (quotes and blanks allowed around it) is one of code
  // breakpoints (kind 0), data breakpoints (1) or tracepoints (2).
  static bool IsUserFileLine(const QString& line, int kind);
  // The first keys of the three kinds of lines.
  static QStringList GetUserFileKeys();
  // One line per code breakpoint (not derived), data breakpoint and
  // tracepoint; default records write none.
  QStringList GetUserFileEntries() const;
  // Sets what each line of the three kinds names, then the conditions, skip
  // counts, tasks and actions once the engine lists the breakpoints; other
  // lines are ignored. Then Refresh().
  void ReadUserFileLines(const QStringList& lines);
  // Each sets what a line of its kind names; other lines are ignored.
  void ReadBreakpointLine(const QString& line);
  static void ReadDataBreakpointLine(const QString& line);
  static void ReadTracepointLine(const QString& line);
  // The held record of the read one's place with its unset fields filled
  // from the read one; the read one when none is held.
  BreakpointRecord MergeBreakpoint(const BreakpointRecord& read) const;

  // ---- The same program file opened again: breakpoints follow the build ----
  // A program file opened: the breakpoints follow it when it is the one
  // opened before, else they are all cleared. True when they followed.
  bool OnProgramOpened(const QString& filePath);
  // A download ended: what a connect that downloads held back is sent.
  void OnProgramDownloaded(const QString& filePath);
  void RelocateBreakpoints();
  void RelocateSourceBreakpoint(BreakpointRecord record);
  void RelocateAddressBreakpoint(BreakpointRecord record);
  void RelocateDataBreakpoints();
  void RelocateDataBreakpoint(const DataBreakpointRecord& record);
  void RelocateTracepoints();
  void RelocateSourceTracepoint(TracepointRecord record);
  void RelocateAddressTracepoint(TracepointRecord record);

  // ---- At a halt ----
  // Hit h of a breakpoint that skips s hits: without reload it stops from
  // hit s + 1 on, with reload on every (s + 1)-th hit; never for s <= 0.
  static bool SkipsHit(U64 hits, I32 skip, bool reload);
  // Whether a hit at the address counts: skip count, task filter, then
  // condition. A condition's last value is kept in the record.
  bool HitCounts(U32 address);
  // The same at that hit count instead of the engine's.
  bool HitCounts(U32 address, U64 hits);
  // The engine asks for the verdict; it goes back at once.
  void OnDeviceEvalBPCondition(U32 address) override;

  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;

signals:
  // The records changed: at each Refresh(). The views follow it.
  void Changed();

private:
  // The records follow the engine's lists; no Changed().
  void Sync();
  void SyncAddressBreakpoints();
  void WarmDisassemblyCache();
  void RefreshSourceBreakpoints();
  BreakpointRecord MergeDerived(const BreakpointRecord& source, QList<U64>* derivedAddresses);
  void StoreEdit(const BreakpointRecord& record);
  void EditSourceBreakpoint(BreakpointRecord record);
  void EditAddressBreakpoint(const BreakpointRecord& record);
  void RemoveSourceBreakpoint(const CSrcLoc& location);
  bool AddressOnLine(U64 address, const CSrcLoc& location) const;
  // Waits for the set jobs just scheduled, then takes the engine's lists.
  void WaitForSetJobs();
  void ScheduleReadBreakpoint(const BreakpointRecord& read);
  // A source-line record and its place in the engine, carried to a new line.
  void MoveSourceBreakpoint(const BreakpointRecord& record, const CSrcLoc& to);

  QMap<U64, BreakpointRecord> m_sourceBreakpoints;   // by (file + 713) * 31 + line
  QMap<U64, BreakpointRecord> m_addressBreakpoints;  // by address
  QList<DataBreakpointRecord> m_dataBreakpoints;
  QList<TracepointRecord> m_tracepoints;
  QMap<U64, QList<U64>> m_derivedAddresses;  // by source key, from the last sync
  QSet<U64> m_newAddresses;                  // not in the list before the last sync
  QMap<U32, QList<U64>> m_oldAddresses;      // by source key, while relocating
  Hooks m_hooks;
  QString m_lastProgramFile;
  bool m_restoreAfterDownload = false;
};
