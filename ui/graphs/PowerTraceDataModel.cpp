/*
 * Turns stored power samples into table cells only when a view asks, keeping no copy of them. An
 * index made by index() comes back to data(), which either looks up a row by time or has CellText
 * format the value; currents pass through GetCurrentText and are scaled there to the device's
 * unit. All models share one average window, which decides the column count, the header and the
 * last column's values, so changing it resets every registered model.
 */
#include "ui/graphs/PowerTraceDataModel.h"

#include "core/NumberText.h"
#include "core/PowerTrace.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "ui/framework/TableModel.h"

#include <QList>
#include <QSize>

#include <algorithm>
#include <climits>

namespace {

// A probe that reports in this unit gives microamperes.
const U64 kMicroseconds = 1000000;

// Header widths in digits "0" of the item-name font, per column.
const int kDigitWidths[] = {12, 17, 18, 18};

int s_AverageCount = 0;

// Every live model, so that a new average window resets each of them.
QList<CPowerTraceDataModel*>& Models()
{
  static QList<CPowerTraceDataModel*> models;
  return models;
}

// Asked anew for each text, so a change of the device's unit also changes how samples already
// stored are shown. Without a device, values are taken as milliamperes.
bool ReportsMicroamperes()
{
  return CDevice::Exists() && CDevice::Instance()->PowerUnit.load() == CPowerTraceDataModel::kMicroampereUnit;
}

// Qt counts rows in int while the store counts in I64; the clamp keeps a larger count from turning
// negative.
int StoreRows(const POWER_TRACE* trace)
{
  return int(std::min<I64>(PowerTrace_GetCount(trace), INT_MAX));
}

}  // namespace

CPowerTraceDataModel::CPowerTraceDataModel(const POWER_TRACE* trace, QObject* parent)
    : QAbstractTableModel(parent), m_trace(trace)
{
  Models().append(this);
}

CPowerTraceDataModel::~CPowerTraceDataModel()
{
  Models().removeOne(this);
}

void CPowerTraceDataModel::SetAverageCount(int n)
{
  // Both loops run over one copy, so a model that a slot creates during the reset gets no
  // endResetModel without its beginResetModel. Every model begins before the value changes,
  // because columnCount reads it.
  const QList<CPowerTraceDataModel*> models = Models();
  for (CPowerTraceDataModel* model : models)
    model->beginResetModel();
  s_AverageCount = std::max(0, n);
  for (CPowerTraceDataModel* model : models)
    model->endResetModel();
}

int CPowerTraceDataModel::GetAverageCount()
{
  return s_AverageCount;
}

// With microamperes, a sample of 12345 becomes 12.345 and reads "12.345 mA " with the unit.
QString CPowerTraceDataModel::GetCurrentText(I64 row, int n, bool withUnit) const
{
  double value = n != 0 ? PowerTrace_GetAverage(m_trace, row, n) : double(PowerTrace_GetSample(m_trace, row));
  if (ReportsMicroamperes())
    value /= 1000.0;
  QString text = QString::number(value, 'f', 3);
  if (withUnit && !text.isEmpty())
    text += QStringLiteral(" mA ");
  return text;
}

I64 CPowerTraceDataModel::FindSampleRow(U64 timeUs) const
{
  const I64 count = PowerTrace_GetCount(m_trace);
  if (count <= 0)
    return -1;
  if (m_trace->uniform && m_trace->rateHz != 0)
    return PowerTrace_FindSample(m_trace, timeUs);
  // Stored times are U32 microseconds after the first sample.
  const U32 key = U32(std::min<U64>(timeUs, UINT32_MAX));
  const I64 row = ChunkArray_BinarySearch(&m_trace->samples, &key, PowerTrace_CompareTime);
  return std::min(row, count - 1);
}

QModelIndex CPowerTraceDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (parent.isValid())
    return QModelIndex();
  // A time look-up of the table widget: the time rides in the internal id.
  if (column == ITEM_ROLE_TIME_LOOKUP)
    return row >= 0 ? createIndex(0, 0, quintptr(row)) : QModelIndex();
  return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

int CPowerTraceDataModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : StoreRows(m_trace);
}

int CPowerTraceDataModel::columnCount(const QModelIndex& parent) const
{
  if (parent.isValid())
    return 0;
  return s_AverageCount >= 1 ? 4 : 3;
}

Qt::ItemFlags CPowerTraceDataModel::flags(const QModelIndex& index) const
{
  // Without ItemIsSelectable, Qt's own selection model takes none of these cells.
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant CPowerTraceDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  // The columnCount test also guards the arrays below: their fourth entry is reached only while
  // the average is on.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return QVariant();
  switch (role) {
    case Qt::DisplayRole: {
      static const char* const names[] = {"Index", "Time", "Channel 0", "Channel 0 Average"};
      return QString::fromLatin1(names[section]);
    }
    case ITEM_ROLE_EXPORT_TEXT: {
      static const char* const names[] = {"Index", "Time", "Channel 0 [mA]", "Channel 0 Average [mA]"};
      return QString::fromLatin1(names[section]);
    }
    case Qt::TextAlignmentRole:
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::SizeHintRole:
      // With a "0" 7 pixels wide, the Index column asks for 12 * 7 = 84 pixels.
      return QSize(GetTextWidth(FONT_ITEM_NAME, QStringLiteral("0")) * kDigitWidths[section], 0);
    default:
      return QVariant();
  }
}

QVariant CPowerTraceDataModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.model() != this)
    return QVariant();
  // Answered before the row check below, since a look-up index is cell (0, 0) even when the store
  // is empty; FindSampleRow then gives -1 and the result is an invalid QVariant.
  if (role == ITEM_ROLE_TIME_LOOKUP) {
    // Only index(t, ITEM_ROLE_TIME_LOOKUP) makes cell (0, 0) carry a time;
    // the ordinary cell (0, 0) carries 0, whose sample is row 0 anyway.
    if (index.row() != 0 || index.column() != 0)
      return QVariant();
    const I64 row = FindSampleRow(U64(index.internalId()));
    return row >= 0 ? QVariant(qulonglong(row)) : QVariant();
  }
  if (role != Qt::DisplayRole && role != ITEM_ROLE_EXPORT_TEXT)
    return QVariant();
  // A view may still hold a cell of samples that were cleared.
  if (index.row() >= StoreRows(m_trace) || index.column() >= columnCount())
    return QVariant();
  return CellText(index.row(), index.column(), role == ITEM_ROLE_EXPORT_TEXT);
}

QVariant CPowerTraceDataModel::CellText(int row, int column, bool exported) const
{
  switch (column) {
    case PTC_INDEX:
      return exported ? QString::number(row) : FormatDecimalInt(row, true);
    case PTC_TIME: {
      // A negative time becomes 0, as the cast to U64 would make it huge.
      const U64 us = U64(std::max<I64>(0, PowerTrace_GetSampleTime(m_trace, row)));
      if (!exported)
        return FormatTime(us, true, false, true);
      // Whole digits: seconds with six decimals, exact at any time.
      return QString("%1.%2").arg(us / kMicroseconds).arg(us % kMicroseconds, 6, 10, QLatin1Char('0'));
    }
    case PTC_CURRENT:
      return GetCurrentText(row, 0, !exported);
    case PTC_AVERAGE:
      return GetCurrentText(row, s_AverageCount, !exported);
    default:
      return QVariant();
  }
}
