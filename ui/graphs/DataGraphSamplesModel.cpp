// The samples table of the data graph: one row per record of the HSS
// buffer, every value evaluated when a view asks.
#include "ui/graphs/DataGraphModels.h"

#include "core/NumberText.h"
#include "core/Units.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/graphs/HssSampleBuffer.h"

#include <QSize>

#include <algorithm>
#include <climits>

namespace {

enum : int { kIndexColumn = 0, kTimeColumn = 1, kFirstItemColumn = 2 };

const U64 kMicroseconds = 1000000;
// Widens the time column; the export trims it away.
const int kTimeHeaderBlanks = 20;
const int kItemHeaderExtraWidth = 8;

}  // namespace

// Holds plain pointers to the setup model and the buffer and does not delete them, so a non-null
// one must outlive the model.
CDataGraphSamplesDataModel::CDataGraphSamplesDataModel(CModelViewWindow* owner, CDataGraphSetupDataModel* setup,
                                                       CHSSBuffer* buffer)
    : CTableModel(owner), m_setup(setup), m_buffer(buffer)
{
  setObjectName(QStringLiteral("DataGraphSamplesDataModel"));
}

CDataGraphSamplesDataModel::~CDataGraphSamplesDataModel() = default;

int CDataGraphSamplesDataModel::rowCount(const QModelIndex& parent) const
{
  if (parent.isValid() || !m_buffer)
    return 0;
  // Qt counts rows in int, so records past INT_MAX are left out instead of wrapping to a negative
  // count.
  return int(std::min<U64>(m_buffer->GetCount(), INT_MAX));
}

int CDataGraphSamplesDataModel::columnCount(const QModelIndex& parent) const
{
  if (parent.isValid())
    return 0;
  return kFirstItemColumn + (m_setup ? m_setup->GetItemCount() : 0);
}

// A time query skips hasIndex, so the time may exceed the row count; a negative one gets an
// invalid index.
QModelIndex CDataGraphSamplesDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (parent.isValid())
    return QModelIndex();
  // The table widget's time look-up; a table that wide keeps its column.
  if (column == ITEM_ROLE_TIME_LOOKUP && column >= columnCount())
    return row >= 0 ? createIndex(0, 0, quintptr(row)) : QModelIndex();
  return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex CDataGraphSamplesDataModel::parent(const QModelIndex&) const
{
  return QModelIndex();
}

QVariant CDataGraphSamplesDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal) {
    switch (role) {
    case Qt::DisplayRole:
      if (section < 0)
        return QVariant();
      if (section == kIndexColumn)
        return QStringLiteral("Index");
      if (section == kTimeColumn)
        return QStringLiteral("Time") + QString(kTimeHeaderBlanks, QLatin1Char(' '));
      if (m_setup && section - kFirstItemColumn < m_setup->GetItemCount())
        return QLatin1Char(' ') + m_setup->GetItemText(section - kFirstItemColumn);
      // Ends the display role here, so a section past the last item stays blank rather than going
      // to the base class.
      return QVariant();
    case Qt::SizeHintRole: {
      CModelViewWindow* owner = GetOwner();
      if (!owner)
        return QVariant();
      QSize hint = owner->GetHeaderSizeHint(section);
      if (section >= kFirstItemColumn)
        hint.rwidth() += kItemHeaderExtraWidth;
      return hint;
    }
    case Qt::TextAlignmentRole:
      // Goes past CTableModel to Qt's own model, which answers nothing for this role, so the
      // view's default alignment applies.
      return QAbstractItemModel::headerData(section, orientation, role);
    default:
      break;
    }
  }
  return CTableModel::headerData(section, orientation, role);
}

QVariant CDataGraphSamplesDataModel::CellText(int row, int column, bool exported) const
{
  // Answered before the setup test, so the index shows even without a setup model.
  if (column == kIndexColumn)
    return exported ? QString::number(row) : FormatDecimalInt(row, true);
  if (!m_setup)
    return QVariant();
  if (column == kTimeColumn) {
    // 2000345 µs exports as 2.000345; without the padding the remainder 345 would make it 2.345.
    // Asking for row 0 of a ring that has not wrapped also sets the setup model's time origin, so
    // this read can change state.
    const U64 us = m_setup->GetSampleTime(U64(row));
    if (!exported)
      return FormatTime(us, true, false, true);
    // Seconds with six decimals from whole digits: exact at any time.
    return QStringLiteral("%1.%2").arg(us / kMicroseconds).arg(us % kMicroseconds, 6, 10, QLatin1Char('0'));
  }
  // Column 3 becomes item 1, which is row 1 of the setup model.
  const int item = column - kFirstItemColumn;
  if (item < 0 || item >= m_setup->GetItemCount())
    return QVariant();
  return m_setup->FormatItemValue(item, m_setup->GetValue(item, U64(row)), !exported);
}

QVariant CDataGraphSamplesDataModel::data(const QModelIndex& index, int role) const
{
  // An index of another model, such as a proxy's, is refused because its row and internal id mean
  // something else here.
  if (!index.isValid() || index.model() != this)
    return QVariant();
  switch (role) {
  case ITEM_ROLE_TIME_LOOKUP:
    // Only index(t, ITEM_ROLE_TIME_LOOKUP) makes cell (0, 0) carry a time;
    // the ordinary cell (0, 0) carries 0, whose record is row 0 anyway.
    if (index.row() != 0 || index.column() != 0)
      return QVariant();
    // The internal id is the time that index() packed in; without a setup model the answer is row
    // 0.
    return qulonglong(m_setup ? m_setup->FindSampleIndex(U64(index.internalId())) : 0);
  case Qt::DisplayRole:
  case ITEM_ROLE_EXPORT_TEXT:
    // A view may still hold a cell of records that were cleared.
    if (index.row() >= rowCount() || index.column() >= columnCount())
      return QVariant();
    return CellText(index.row(), index.column(), role == ITEM_ROLE_EXPORT_TEXT);
  case ITEM_ROLE_VALUE:
    // Answers the number itself rather than its text, within the same bounds as the display role;
    // the index and time columns have none.
    if (!m_setup || index.column() < kFirstItemColumn || index.column() >= columnCount() ||
        index.row() >= rowCount())
      return QVariant();
    return m_setup->GetValue(index.column() - kFirstItemColumn, U64(index.row()));
  case Qt::FontRole:
    return QVariant();
  default:
    return CTableModel::data(index, role);
  }
}

void CDataGraphSamplesDataModel::ResetData()
{
  // The pair encloses no work because the model keeps no rows of its own; views drop their indexes
  // and read the row and column counts again.
  BeginReset();
  EndReset();
}
