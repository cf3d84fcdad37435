// The breakpoint window as far as the commands ask it: the records of code,
// source and data breakpoints, kept from the device's breakpoint events,
// and the operations that look them up and schedule their jobs. Its table,
// columns and menus come later.
#pragma once

#include "core/EnumTable.h"
#include "device/BreakpointRecords.h"
#include "symbols/store/SrcLoc.h"
#include "ui/framework/Window.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>


struct BreakpointRecord {
  U64 address = ~0ull;  // all ones: none
  CSrcLoc location;
  BP_TYPES permittedType = BP_TYPE_ANY;
  BP_TYPES actualType = static_cast<BP_TYPES>(1);
  BP_STATES state = BP_STATE_OFF;
  QString condition;
  bool triggerOnChange = false;
  bool reloadSkip = false;
  U32 skipCount = 0;
  QString taskName;
  QString consoleMessage;
  QString popupMessage;
  QString scriptCallback;
  bool derived = false;  // an instruction breakpoint that a source breakpoint made

  // A source location or an address.
  bool NamesBreakpoint() const { return location.IsUsable() || address != ~0ull; }
};

typedef WP DataBreakpointRecord;

// A tracepoint as the engine lists it.
struct TracepointRecord {
  TP_OPERATIONS operation = TP_OP_START;
  U64 address = ~0ull;  // all ones: none
  U8 state = BP_STATE_OFF;
  bool symbolic = false;  // set from a source location
};

// Argument 1 a hexadecimal address (then argument 2 its mask), else a symbol
// expression with an address, else a source location's first address; then
// optional access type, access size, match value and value mask. 0 or more
// on success, -n when argument n cannot be read.
int ParseDataBreakpointArgs(DataBreakpointRecord& out, const QStringList& args);

// The access type of a record whose symbol has no memory to watch.
constexpr U32 kDataBreakpointUnresolved = 5;

// A data breakpoint on the memory of a symbol expression, evaluated in the
// selected frame: its address, the given access type, access size, match
// value and value mask, on or disabled, and the text (at most 255 bytes).
// Access type kDataBreakpointUnresolved and address 0 when the text names a
// function or its value has no memory location.
DataBreakpointRecord MakeDataBreakpointRecord(const QString& symbol, U32 accessType, U32 accessSize, U32 matchValue,
                                              U64 valueMask, bool enabled);

class CBreakpointWindow : public CWindow {
  Q_OBJECT

public:
  explicit CBreakpointWindow(QWidget* parent = nullptr);
  ~CBreakpointWindow() override;
  // The main window's one instance: created with that parent on the first
  // call. Windows made directly (tests) are not it.
  static CBreakpointWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  // Asked whether a location's document has unsaved changes. A template,
  // so that only its caller needs the source window: the code views call
  // this window, and this library links none of theirs. A source window
  // deleted before this one reads as none.
  template <class SourceWindow>
  void SetSourceWindow(SourceWindow* source)
  {
    m_isUnsaved = [window = QPointer<SourceWindow>(source)](const QString& path) {
      if (!window)
        return false;
      const auto document = window->GetFile(path);
      return !document.path.isEmpty() && document.unsaved;
    };
  }

  BreakpointRecord GetBreakpoint(U64 address) const;
  BreakpointRecord GetBreakpoint(const CSrcLoc& location) const;
  // A hexadecimal address, else "file:line"; no symbols.
  BreakpointRecord GetBreakpoint(const QString& text) const;
  bool HasBreakpointOnAddr(U64 address, BP_STATES state, BP_TYPES type) const;
  bool HasBreakpointOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const;
  CSrcLoc GetNextCodeLoc(const CSrcLoc& location) const;
  void SetBreakpointsOnSrcLoc(const CSrcLoc& location, BP_STATES state, BP_TYPES type);
  void ClearBreakpointsOnSrcLoc(const CSrcLoc& location);
  static void SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type);
  void ClearAllBreakpointsAsync();
  void EditBreakpoint(const BreakpointRecord& record);
  QList<DataBreakpointRecord> GetDataBreakpoints(const QStringList& args) const;
  static void SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  static void ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records);
  // An expression's address (a function, a static variable), else a symbol,
  // file:line or number; false when the text names none.
  static bool ResolveLocationAddress(const QString& text, U64* address);
  // The first at a hexadecimal address; else the first at the address the
  // text resolves to, so that a tracepoint set by a name is found by it;
  // else the first whose address lies on the location's source line.
  TracepointRecord GetTracepoint(const QString& location) const;
  // One job with up to 256 of the records; the list follows its completion.
  static void SetTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearTracepointsAsync(const QList<TracepointRecord>& records);
  static void ClearAllTracepointsAsync();
  void OnBreakpointHit(U32 pc);
  void OnBPTypeChanged(int type);
  // Lines were added (delta > 0) or removed at a line of a source file: the
  // source breakpoints of that file from that line on move by delta lines,
  // each set anew with its state and permitted type.
  void OnSourceEdited(const CSrcLoc& edited, int delta);

  // Every code record (source breakpoints and instruction breakpoints).
  QList<BreakpointRecord> GetRecords() const;

  // The engine's tracepoints in list order, and the first at an address
  // (address all ones and state 0 when none).
  QList<TracepointRecord> GetTracepoints() const { return m_tracepoints; }
  TracepointRecord GetTracepoint(U64 address) const;
  // The first tracepoint whose address maps to the location's line; a
  // record with address all ones and state 0 when none.
  TracepointRecord FindTracepoint(const CSrcLoc& location) const;
  // An instruction breakpoint that no source breakpoint made lies on an
  // address that maps to the location's line.
  bool HasBreakpointsInFile(const CSrcLoc& location) const;
  // The address the code windows announced last; -1 before any, or when a
  // source line was announced after it.
  I64 GetSelectedAddress() const { return m_selectedAddr; }
  // The source line announced last; empty when an address came after it.
  CSrcLoc GetSelectedLocation() const { return m_selectedLoc; }
  using CWindow::OnSrcLocSelected;
  // Shows and enables the breakpoint and tracepoint actions that the
  // selected address allows.
  void UpdateActions() override;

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

private:
  // The instruction records follow the engine's list (copied under its lock).
  void SyncCodeBreakpoints();
  void SyncDataBreakpoints();
  int FindSource(const CSrcLoc& location) const;
  int FindAddress(U64 address) const;
  bool IsDerivedAddress(U32 address) const;
  void SyncTracepoints();
  void CreateActions();
  // The command's address argument, else the selected address; false (with
  // the command's status set for a bad argument) when there is none.
  bool GetActionAddress(int command, U32* address) const;
  // Runs another command with the address as its location text.
  void RunOnAddress(int command, int target, const QVariant& first = QVariant());

  struct SourceBreakpoint {
    BreakpointRecord record;
    QList<U32> addresses;
  };
  QList<SourceBreakpoint> m_sources;
  QList<BreakpointRecord> m_instructions;
  QList<DataBreakpointRecord> m_data;
  std::function<bool(const QString& path)> m_isUnsaved;
  QList<TracepointRecord> m_tracepoints;
  I64 m_selectedAddr = -1;
  CSrcLoc m_selectedLoc;
  // Runs the source-line form of a command on the selected line.
  void RunOnLine(int target);
  void RunOnLineOrAddress(int command, int lineTarget, int addressTarget);
  // The lines of each breakpoint and tracepoint address, asked of the
  // symbol store once per address and program: the code views ask per row.
  bool AddressOnLine(U64 address, const CSrcLoc& location) const;
  mutable QHash<U64, QSrcLocs> m_addrLocs;
  mutable U32 m_addrLocsProgram = 0;
};
