// The samples table of the power graph: one row per sample of its power
// trace store (core/PowerTrace.h, the window's), read when a view asks, so
// the table grows with the store without a copy and without signals;
// rowCount always answers the store's count. Columns "Index", "Time", "Channel 0" and, while the
// average window is on, "Channel 0 Average". Currents show in mA with three
// decimals whichever power unit the probe reports.
//
// Beyond display texts it answers what CTableWidget asks of a sample table:
// ITEM_ROLE_EXPORT_TEXT gives plain numbers for the CSV (time in seconds
// with six decimals, currents without unit), and index(t, ITEM_ROLE_TIME_LOOKUP)
// with data(..., ITEM_ROLE_TIME_LOOKUP) the row of the sample at t us.
// GUI thread only.
#pragma once

#include "core/Types.h"

#include <QAbstractTableModel>
#include <QString>

struct POWER_TRACE;

enum POWER_TRACE_COLUMNS : int {
  PTC_INDEX = 0,
  PTC_TIME = 1,
  PTC_CURRENT = 2,
  PTC_AVERAGE = 3  // only while the average window is on
};

class CPowerTraceDataModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // The probe's power unit when it reports microamperes.
  static constexpr U32 kMicroampereUnit = 1000000;

public:
  // The store must outlive the model.
  explicit CPowerTraceDataModel(const POWER_TRACE* trace, QObject* parent = nullptr);
  ~CPowerTraceDataModel() override;

  // The average window N (samples per mean, 0 off) is one value for every
  // instance. Setting it resets every live model so that views read the
  // column count and all cells again; below 0 is 0.
  static void SetAverageCount(int n);
  static int GetAverageCount();

  // The current of sample row in mA with three decimals: the mean of the n
  // samples ending at row when n is not 0, else the sample's own value;
  // withUnit appends " mA ".
  QString GetCurrentText(I64 row, int n, bool withUnit) const;
  // The sample for a time in microseconds: by the rate while spacing is
  // uniform, else the last sample at or before it; -1 for an empty store.
  I64 FindSampleRow(U64 timeUs) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
  QVariant CellText(int row, int column, bool exported) const;

  const POWER_TRACE* m_trace;
};
