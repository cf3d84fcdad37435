// The two tables of the data graph and the sampling behind them.
//
// CDataGraphSetupDataModel holds the graphed expressions (one row each, in
// the order of adding, plus the entry row while the owner shows one), checks
// and compiles them, merges the memory they read into the sampled address
// ranges, starts and stops high-speed sampling in the probe and turns the
// buffer's records into plot samples. CDataGraphSamplesDataModel lists the
// buffer's records, evaluating every expression on each record when a view
// asks; it stores nothing per row.
//
// Both take their window's parts at construction: the owner (fonts, size
// hints, display formats, the entry row), the plot's graph set and the HSS
// buffer. Any of them may be null; what needs a missing part answers its
// none value. Row r of the setup model is graph r of the set and column
// r + 2 of the samples.
// Sample times are microseconds from the time origin, the stamp of the
// oldest record before the ring first wrapped. GUI thread only.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"
#include "ui/framework/TableModel.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CExpression;
class CGraphSet;
class CHSSBuffer;
class CModelViewWindow;
class CSymbol;

enum DATA_GRAPH_SETUP_COLUMNS : int {
  DGS_EXPRESSION = 0,
  DGS_TYPE = 1,
  DGS_VALUE = 2,  // columns 2 to 8 are the plot's statistics of the same number
  DGS_MIN = 3,
  DGS_MAX = 4,
  DGS_AVERAGE = 5,
  DGS_CHANGES = 6,
  DGS_MIN_CHANGE = 7,
  DGS_MAX_CHANGE = 8,
  DGS_COLUMN_COUNT = 9
};

class CDataGraphSetupDataModel : public CTableModel {
  Q_OBJECT

public:
  // At most this many merged ranges fit one start request.
  static constexpr int kMaxRanges = 256;
  // Records turned into samples per pass.
  static constexpr U64 kMaxRecordsPerPass = 2000;

  CDataGraphSetupDataModel(CModelViewWindow* owner, CGraphSet* graphs, CHSSBuffer* buffer);
  ~CDataGraphSetupDataModel() override;

  // ---- Items (DataGraphSetupModel.cpp) ----
  // Evaluates the text (trimmed) in the empty scope and appends it when it
  // is a scalar of at most 8 bytes in target memory read without register
  // variables; else logs why (codes 4082 to 4084) and answers false. A blank
  // text or one already graphed is refused without a message.
  bool AddItem(const QString& text);
  // A reset around AddItem of each text in order, then the merged ranges.
  // Answers how many were added: the last that many items.
  int AddItems(const QStringList& texts);
  // A reset around removing the row's item, then the merged ranges.
  void RemoveItem(int row);
  int FindItem(const QString& text) const;
  int GetItemCount() const { return int(m_items.size()); }
  QString GetItemText(int row) const;
  QStringList GetItemTexts() const;
  // The item's compiled expression; null out of range.
  CExpression* GetItem(int row) const;
  // The result's type id (core/BaseTypes.h, or the value layer's kinds); 3
  // out of range or for a result with neither name nor type.
  int GetItemType(int row) const;
  // Pointer, reference or array results.
  bool IsItemAddressLike(int row) const;
  // The value in the item's display format and type; empty out of range.
  QString FormatItemValue(int row, double value, bool blocks) const;
  // The graph's statistic (GRAPH_STAT numbering); 0.0 without a set.
  double GetStat(int row, int column) const;

  // ---- Sampling (DataGraphSampling.cpp) ----
  // The ranges the items read when they were checked, sorted and joined.
  QAddrRanges CollectAddrRanges() const;
  const QAddrRanges& GetAddrRanges() const { return m_ranges; }
  // Sampling period in whole µs from VAR_HSS_SPEED (1 for "max").
  static U32 GetSamplePeriodUs();
  // Schedules JT_START_HSS for the merged ranges; false when nothing was
  // scheduled (no item, not connected, no ranges, too many ranges).
  bool StartSampling();
  // Schedules JT_STOP_HSS when connected.
  void StopSampling();
  // Turns at most kMaxRecordsPerPass unread records into samples of the
  // set's graphs and consumes them; answers the samples added, after which
  // the set tells its plot once.
  int ProcessSamples();
  // Sample time of a logical index; index 0 of a ring that has not wrapped
  // sets the time origin.
  U64 GetSampleTime(U64 index);
  U64 GetSampleTimeConst(U64 index) const;
  U64 FindSampleIndex(U64 time) const;
  // The item's value in the record at index: CHSSBuffer::GetValue, or the
  // same answer read straight from the record's bytes for an item whose
  // place in memory cannot change (see IsItemDirect).
  double GetValue(int row, U64 index) const;
  // The item's value is decoded from the record without evaluating it: a
  // global reached by names, members and constant subscripts.
  bool IsItemDirect(int row) const;
  // While halted: each item whose value is not current (the read states go
  // at every halt, step, reset and write) evaluates its expression on the
  // target again. Its Value shows that value while the target stays halted
  // and before its first sample; the newest sample otherwise.
  void ReadHaltedValues();
  // Off: every value through the full evaluation (benchmarks, tests).
  void SetDirectReads(bool enabled) { m_directReads = enabled; }
  void SetUniformSpacing(bool uniform) { m_uniform = uniform; }
  bool IsUniformSpacing() const { return m_uniform; }
  U64 GetLargestStep() const { return m_largestStep; }
  U64 GetLargestStepTime() const { return m_largestStepTime; }
  U64 GetTimeOrigin() const { return m_timeOrigin; }
  // Time origin, largest step and its time to 0; every cell announced.
  void ResetData();

  // ---- QAbstractItemModel (DataGraphSetupModel.cpp) ----
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Text typed into the entry row runs Window.Add "Data Graph" and answers
  // false; everything else goes to the base.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // Every item and range gone.
  void Clear() override;

  CGraphSet* GetGraphSet() const { return m_graphs; }
  CHSSBuffer* GetBuffer() const { return m_buffer; }

private:
  struct Item {
    ~Item();
    std::unique_ptr<CExpression> expression;
    // What the check read: the item's part of the sampled ranges.
    QAddrRanges ranges;
    // A direct item's place in target memory and a copy of its result,
    // which decodes the bytes as the evaluation's result would.
    bool direct = false;
    bool local = false;  // looked up in the selected frame's function
    U32 address = 0;
    U32 size = 0;
    // Where its bytes lie in a record of the offsets' ranges; -1 nowhere.
    I64 offset = -1;
    std::unique_ptr<CSymbol> result;
    // The value at the last evaluation on the halted target (or when added).
    double haltedValue = 0.0;
  };

  // Local names are looked up in the function of the call stack's selected
  // frame, where the data graph evaluates its expressions.
  static void SetScopeToSelectedFrame();
  bool ShowsEntryRow() const;
  const Item* ItemAt(int row) const;
  void SetHaltedValue(int row, double value);
  bool IsHaltedValueCurrent(int row) const;
  bool ShowsHaltedValue(int row) const;
  // Where a direct item's bytes lie in the record at index; null when the
  // record does not hold them.
  const U8* DirectBytes(const Item& item, U64 index) const;
  // The items' offsets for the buffer's ranges, found again when they or
  // the items changed.
  void UpdateOffsets() const;
  // The stamp-domain time of index without touching the origin.
  U64 RawSampleTime(U64 index) const;

  CGraphSet* m_graphs;
  CHSSBuffer* m_buffer;
  std::vector<std::unique_ptr<Item>> m_items;
  QAddrRanges m_ranges;
  U64 m_largestStep = 0;
  U64 m_largestStepTime = 0;
  U64 m_timeOrigin = 0;
  bool m_uniform = false;
  bool m_directReads = true;
  // The ranges the items' offsets were found for (a shared copy of the
  // buffer's, so that the check costs nothing while they stay).
  mutable QAddrRanges m_offsetRanges;
  mutable bool m_offsetsKnown = false;
};

class CDataGraphSamplesDataModel : public CTableModel {
  Q_OBJECT

public:
  CDataGraphSamplesDataModel(CModelViewWindow* owner, CDataGraphSetupDataModel* setup, CHSSBuffer* buffer);
  ~CDataGraphSamplesDataModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // Column ITEM_ROLE_TIME_LOOKUP, while it is no column of the table: a time
  // query, the time in µs as the internal id of row 0, column 0.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Rows follow the buffer: a reset for views to read the count again.
  void ResetData();

private:
  QVariant CellText(int row, int column, bool exported) const;

  CDataGraphSetupDataModel* m_setup;
  CHSSBuffer* m_buffer;
};
