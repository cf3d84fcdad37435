// The item model of the breakpoint window: the code breakpoint records only
// the debugger knows (source lines, conditions, actions), mirrors of the
// engine's breakpoint, data breakpoint and tracepoint lists, and their rows
// in four columns (check box, "Type", "Location", "Extras"). A source-line
// breakpoint's address breakpoints are its children; rows keep their places
// across updates by their identity. Ticking a box runs the Break or Trace
// command; the records change only through the window. GUI thread only.
#pragma once

#include "core/AddrRange.h"
#include "ui/breakpoints/BreakpointRecord.h"
#include "ui/framework/TableModel.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QSet>

class CModelViewWindow;

enum BREAKPOINT_ROW_KINDS : U32 {
  BRK_NONE = 0,
  BRK_SOURCE = 1,
  BRK_ADDRESS = 2,
  BRK_DATA = 3,
  BRK_TRACE_START = 4,
  BRK_TRACE_STOP = 5
};

enum BREAKPOINT_COLUMNS : int { BPC_CHECK = 0, BPC_TYPE = 1, BPC_LOCATION = 2, BPC_EXTRAS = 3, BPC_COUNT = 4 };

struct BreakpointRow {
  U64 key = 0;
  U32 kind = BRK_NONE;
  U32 state = 0;
  QIcon icon;
  QString location;
  QString type;
  QString extras;
  QList<ColorRange> extrasColors;
  int row = 0;
  QList<BreakpointRow*> children;  // owned
  BreakpointRow* parent = nullptr;

  BreakpointRow() = default;
  BreakpointRow(const BreakpointRow&) = delete;
  BreakpointRow& operator=(const BreakpointRow&) = delete;
  ~BreakpointRow() { qDeleteAll(children); }
};

class CBreakpointsDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CBreakpointsDataModel(CModelViewWindow* owner);
  ~CBreakpointsDataModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Column 0's check state or edit role: the Enable or Disable command of
  // the row's record; the records themselves stay as they are.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Empties the maps, the lists and the rows.
  void Clear() override;

  // ---- Store ----
  // The records follow the engine's lists, then the rows the records.
  void Update();
  // The location's record (a new one when none) takes the state, the
  // permitted type and the line's text.
  void AddSourceBreakpoint(const CSrcLoc& location, U32 state, U32 permittedType);
  // Drops every source-line record; a moved record's new place.
  void RemoveSourceBreakpoints();
  void RemoveSourceBreakpoint(const CSrcLoc& location);
  void StoreSourceBreakpoint(const BreakpointRecord& record);
  // A held record's new properties; a source-line record hands them to its
  // addresses. Message 86 for a record the model does not hold.
  void EditBreakpoint(const BreakpointRecord& record);
  // Writes back what a condition test learnt (the last condition value).
  void SetLastConditionValue(U64 address, U64 value);

  // ---- Lookups (copies; default records when none) ----
  QList<BreakpointRecord> GetBreakpoints() const;
  BreakpointRecord GetBreakpoint(U64 address) const;
  BreakpointRecord GetBreakpoint(const CSrcLoc& location) const;
  BreakpointRecord GetBreakpoint(const QModelIndex& index) const;
  // A hexadecimal address, else a location text's line.
  BreakpointRecord GetBreakpoint(const QString& text) const;
  QList<DataBreakpointRecord> GetDataBreakpoints() const { return m_dataBreakpoints; }
  QList<DataBreakpointRecord> GetDataBreakpoints(const QStringList& args) const;
  QList<DataBreakpointRecord> GetDataBreakpoints(const QString& text) const;
  QList<DataBreakpointRecord> GetDataBreakpointsAt(U64 address) const;
  DataBreakpointRecord GetDataBreakpoint(const QModelIndex& index) const;
  QList<TracepointRecord> GetTracepoints() const { return m_tracepoints; }
  TracepointRecord GetTracepoint(const QModelIndex& index) const;
  TracepointRecord GetTracepoint(U64 address) const;
  TracepointRecord FindTracepoint(const CSrcLoc& location) const;
  TracepointRecord GetTracepoint(const QString& text) const;
  // Where a breakpoint on the location's line goes: one address per
  // function and inline expansion, ascending.
  static QAddrList GetCodeAddresses(const CSrcLoc& location);
  bool IsFlat() const;

  // The addresses a source-line breakpoint had at the last update.
  QList<U64> GetDerivedAddresses(const CSrcLoc& location) const
  {
    return m_derivedAddresses.value(BreakpointRecord::SourceKey(location));
  }
  // The row of an index; null for the root and foreign indexes.
  BreakpointRow* RowOf(const QModelIndex& index) const;
  // The index of the first row (depth first) of that kind and key.
  QModelIndex FindRow(U32 kind, U64 key) const;

private:
  void SyncAddressBreakpoints();
  void WarmDisassemblyCache();
  void RefreshSourceBreakpoints();
  BreakpointRecord MergeDerived(const BreakpointRecord& source, QList<U64>* derivedAddresses);
  void BuildRows();
  BreakpointRow* MakeRow(const BreakpointRecord& record) const;
  BreakpointRow* MakeRow(const DataBreakpointRecord& record) const;
  BreakpointRow* MakeRow(const TracepointRecord& record) const;
  void EditSourceBreakpoint(BreakpointRecord record);
  void EditAddressBreakpoint(const BreakpointRecord& record);
  bool AddressOnLine(U64 address, const CSrcLoc& location) const;

  QMap<U64, BreakpointRecord> m_sourceBreakpoints;   // by (file + 713) * 31 + line
  QMap<U64, BreakpointRecord> m_addressBreakpoints;  // by address
  QList<TracepointRecord> m_tracepoints;
  QList<DataBreakpointRecord> m_dataBreakpoints;
  QMap<U64, QList<U64>> m_derivedAddresses;  // by source key, from the last update
  QSet<U64> m_newAddresses;                  // not in the list before the last update
  QList<BreakpointRow*> m_rows;              // owned
};
