// The item model of the breakpoint window: the rows of a breakpoint list's
// code breakpoints, data breakpoints and tracepoints in four columns (check
// box, "Type", "Location", "Extras"). A source-line breakpoint's address
// breakpoints are its children; rows keep their places across updates by
// their identity. Ticking a box runs the Break or Trace command; the records
// are the list's. GUI thread only.
#pragma once

#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TableModel.h"
#include "values/BreakpointList.h"

#include <QIcon>
#include <QList>
#include <QModelIndex>
#include <QPointer>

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
  // Empties the rows; the list keeps its records.
  void Clear() override;

  // The list the rows show; Update() takes its records.
  void SetBreakpointList(const BreakpointList* list) { m_list = list; }
  // The rows follow the list's records.
  void Update();

  // ---- The records of rows (copies; default records when none) ----
  BreakpointRecord GetBreakpoint(const QModelIndex& index) const;
  DataBreakpointRecord GetDataBreakpoint(const QModelIndex& index) const;
  TracepointRecord GetTracepoint(const QModelIndex& index) const;
  bool IsFlat() const;
  // The row of an index; null for the root and foreign indexes.
  BreakpointRow* RowOf(const QModelIndex& index) const;
  // The index of the first row (depth first) of that kind and key.
  QModelIndex FindRow(U32 kind, U64 key) const;

private:
  void BuildRows();
  BreakpointRow* MakeRow(const BreakpointRecord& record) const;
  BreakpointRow* MakeRow(const DataBreakpointRecord& record) const;
  BreakpointRow* MakeRow(const TracepointRecord& record) const;

  QPointer<const BreakpointList> m_list;
  QList<BreakpointRow*> m_rows;  // owned
};
