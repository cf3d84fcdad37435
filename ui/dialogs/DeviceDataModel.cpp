#include "ui/dialogs/DeviceDataModel.h"

#include "core/ui/Colors.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <QColor>
#include <QFontMetrics>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCoreNameSize = 64;
const char* const kColumnTitles[] = {"Manufacturer", "Device", "Core", "NumCores", "Flash Size", "RAM Size"};

// Distinct texts, each stored once, and which one a key points to.
template <typename Key>
struct SharedTexts {
  QStringList texts;
  QHash<QString, int> positions;
  QHash<Key, int> byKey;

  void Enter(Key key, const QString& text)
  {
    auto it = positions.constFind(text);
    int position = 0;
    if (it == positions.constEnd()) {
      position = texts.size();
      texts.append(text);
      positions.insert(text, position);
    } else {
      position = it.value();
    }
    byKey.insert(key, position);
  }
  bool Has(Key key) const { return byKey.contains(key); }
  QString Get(Key key) const
  {
    auto it = byKey.constFind(key);
    return it == byKey.constEnd() ? QString() : texts.at(it.value());
  }
  void Clear()
  {
    texts.clear();
    positions.clear();
    byKey.clear();
  }
};

// What has been fetched from the database, shared by every model and
// emptied by the next model's creation.
struct DeviceCaches {
  SharedTexts<int> names;
  SharedTexts<int> manufacturers;
  SharedTexts<U32> coreNames;
  QHash<int, U32> coreIds;
  QHash<int, QPair<U32, U32>> flash;
  QHash<int, QPair<U32, U32>> ram;
  QHash<int, int> columnWidths;

  void Clear()
  {
    names.Clear();
    manufacturers.Clear();
    coreNames.Clear();
    coreIds.clear();
    flash.clear();
    ram.clear();
    columnWidths.clear();
  }
};

DeviceCaches& Caches()
{
  static DeviceCaches caches;
  return caches;
}

// p "*x": ends with x; "x*": begins with x; else contains p; any case.
bool MatchesFilter(const QString& text, const QString& pattern)
{
  if (pattern.startsWith('*'))
    return text.endsWith(pattern.mid(1), Qt::CaseInsensitive);
  if (pattern.endsWith('*'))
    return text.startsWith(pattern.left(pattern.size() - 1), Qt::CaseInsensitive);
  return text.contains(pattern, Qt::CaseInsensitive);
}

}  // namespace

CDeviceDataModel::CDeviceDataModel(QWidget* dialog, QObject* parent) : QAbstractItemModel(parent), m_Dialog(dialog)
{
  setObjectName("DeviceDataModel");
  Reset();
}

QModelIndex CDeviceDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= COL_COUNT)
    return QModelIndex();
  return createIndex(row, column, quintptr(row == 0 ? -1 : m_Visible.at(row - 1)));
}

QModelIndex CDeviceDataModel::parent(const QModelIndex&) const
{
  return QModelIndex();
}

int CDeviceDataModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : m_Visible.size() + 1;
}

int CDeviceDataModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : COL_COUNT;
}

QVariant CDeviceDataModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= rowCount())
    return QVariant();
  const bool filterRow = index.row() == 0;
  const int device = filterRow ? -1 : m_Visible.at(index.row() - 1);
  switch (role) {
  case Qt::DisplayRole:
    return filterRow ? GetFilterText(index.column()) : GetCellText(device, index.column());
  case Qt::EditRole:
    return filterRow ? QVariant(GetFilterText(index.column())) : QVariant();
  case Qt::ToolTipRole:
    return filterRow ? QString() : GetCellText(device, index.column());
  case Qt::BackgroundRole:
    if (!filterRow && device == m_Selected)
      return GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
    return QVariant();
  case Qt::ForegroundRole:
    if (!filterRow && device == m_Selected)
      return GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
    return QVariant();
  case Qt::TextAlignmentRole:
    return int(Qt::AlignLeft | Qt::AlignVCenter);
  case Qt::SizeHintRole:
    return QSize(GetColumnWidth(index.column()), 0);
  default:
    return QVariant();
  }
}

QVariant CDeviceDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || section < 0 || section >= COL_COUNT)
    return QVariant();
  if (role == Qt::DisplayRole)
    return QString::fromLatin1(kColumnTitles[section]);
  if (role == Qt::TextAlignmentRole)
    return int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role == Qt::InitialSortOrderRole)
    return int(Qt::AscendingOrder);
  return QVariant();
}

Qt::ItemFlags CDeviceDataModel::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  // The dialog marks the chosen device itself: device rows are not selectable.
  return index.row() == 0 ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::ItemIsEnabled;
}

void CDeviceDataModel::Reset()
{
  beginResetModel();
  m_Selected = -1;
  m_Devices.clear();
  m_Visible.clear();
  m_Families.clear();
  m_Filters.clear();
  Caches().Clear();
  endResetModel();
}

void CDeviceDataModel::SetCoreFamilies(const QVector<U32>& families)
{
  beginResetModel();
  m_Families = families;
  endResetModel();
  UpdateVisibleDevices();
}

void CDeviceDataModel::SetSupportedCores(const QVector<U32>& cores)
{
  beginResetModel();
  m_SupportedCores = cores;
  endResetModel();
  UpdateVisibleDevices();
}

void CDeviceDataModel::SetDevices(const QVector<int>& devices)
{
  beginResetModel();
  m_Devices = devices;
  endResetModel();
  UpdateVisibleDevices();
}

void CDeviceDataModel::UpdateVisibleDevices()
{
  if (m_Families.isEmpty() && !m_SupportedCores.isEmpty())
    return;
  beginResetModel();
  if (m_Families.isEmpty()) {
    m_Visible = m_Devices;
  } else {
    const QSet<U32> families(m_Families.cbegin(), m_Families.cend());
    const QSet<U32> cores(m_SupportedCores.cbegin(), m_SupportedCores.cend());
    m_Visible.clear();
    for (int device : m_Devices) {
      const U32 core = GetCoreId(device);
      if (families.contains(core >> 24) && (cores.isEmpty() || cores.contains(core)))
        m_Visible.append(device);
    }
  }
  endResetModel();
}

void CDeviceDataModel::SetSelectedDevice(int device)
{
  m_Selected = device;
  if (rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, COL_COUNT - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

void CDeviceDataModel::FetchDeviceInfo(int device) const
{
  KESTREL_DEVICE_INFO record;
  static_assert(sizeof record == 2392, "the database record of the probe library");
  std::memset(&record, 0, sizeof record);
  record.SizeOfStruct = sizeof record;
  // A failed query leaves the record zeroed: empty texts, zero values.
  if (device >= 0 && GetProbeCalls().DeviceGetInfo(device, &record) < 0)
    std::memset(&record, 0, sizeof record);
  char coreName[kCoreNameSize] = {};
  GetProbeCalls().Core2CoreName(record.Core, coreName, kCoreNameSize);
  coreName[kCoreNameSize - 1] = '\0';
  DeviceCaches& caches = Caches();
  caches.names.Enter(device, record.sName ? QString::fromUtf8(record.sName) : QString());
  caches.manufacturers.Enter(device, record.sManu ? QString::fromUtf8(record.sManu) : QString());
  caches.coreNames.Enter(record.Core, QString::fromUtf8(coreName));
  caches.coreIds.insert(device, record.Core);
  caches.flash.insert(device, qMakePair(record.FlashAddr, record.FlashSize));
  caches.ram.insert(device, qMakePair(record.RAMAddr, record.RAMSize));
}

QString CDeviceDataModel::GetDeviceName(int device) const
{
  if (!Caches().names.Has(device))
    FetchDeviceInfo(device);
  return Caches().names.Get(device);
}

QString CDeviceDataModel::GetManufacturer(int device) const
{
  if (!Caches().manufacturers.Has(device))
    FetchDeviceInfo(device);
  return Caches().manufacturers.Get(device);
}

U32 CDeviceDataModel::GetCoreId(int device) const
{
  if (!Caches().coreIds.contains(device))
    FetchDeviceInfo(device);
  return Caches().coreIds.value(device, 0);
}

QString CDeviceDataModel::GetCoreName(U32 coreId) const
{
  return Caches().coreNames.Get(coreId);
}

QPair<U32, U32> CDeviceDataModel::GetFlashArea(int device) const
{
  if (!Caches().flash.contains(device))
    FetchDeviceInfo(device);
  return Caches().flash.value(device, qMakePair(0u, 0u));
}

QPair<U32, U32> CDeviceDataModel::GetRAMArea(int device) const
{
  if (!Caches().ram.contains(device))
    FetchDeviceInfo(device);
  return Caches().ram.value(device, qMakePair(0u, 0u));
}

QString CDeviceDataModel::GetCellText(int device, int column) const
{
  switch (column) {
  case COL_MANUFACTURER:
    return GetManufacturer(device);
  case COL_DEVICE:
    return GetDeviceName(device);
  case COL_CORE:
    return GetCoreName(GetCoreId(device));
  case COL_NUM_CORES:
    return QStringLiteral("1");
  case COL_FLASH_SIZE:
    return FormatSize(GetFlashArea(device).second);
  case COL_RAM_SIZE:
    return FormatSize(GetRAMArea(device).second);
  default:
    return QString();
  }
}

int CDeviceDataModel::FindDeviceByName(const QString& name) const
{
  const SharedTexts<int>& names = Caches().names;
  const auto text = names.positions.constFind(name);
  if (text == names.positions.constEnd())
    return -1;
  // The first in database order among those of that name.
  for (int device : m_Devices) {
    if (names.byKey.value(device, -1) == text.value())
      return device;
  }
  return -1;
}

QModelIndex CDeviceDataModel::GetDeviceModelIndex(int device) const
{
  const int position = m_Visible.indexOf(device);
  return position < 0 ? QModelIndex() : index(position + 1, 0);
}

QString CDeviceDataModel::GetFilterText(int column) const
{
  const QString text = m_Filters.value(column);
  return text.isEmpty() ? QStringLiteral("*") : text;
}

QStringList CDeviceDataModel::ChoicesOf(bool manufacturers) const
{
  QStringList all;
  if (m_Families.isEmpty()) {
    all = manufacturers ? Caches().manufacturers.texts : Caches().coreNames.texts;
  } else {
    const QSet<U32> families(m_Families.cbegin(), m_Families.cend());
    QSet<QString> seen;
    for (int device : m_Visible) {
      if (!families.contains(GetCoreId(device) >> 24))
        continue;
      const QString text = manufacturers ? GetManufacturer(device) : GetCoreName(GetCoreId(device));
      if (!seen.contains(text)) {
        seen.insert(text);
        all.append(text);
      }
    }
  }
  // Texts that differ only in case collapse to the last one met.
  QMap<QString, QString> byLowerCase;
  for (const QString& text : all)
    byLowerCase.insert(text.toLower(), text);
  return byLowerCase.values();
}

QStringList CDeviceDataModel::GetManufacturers() const
{
  return ChoicesOf(true);
}

QStringList CDeviceDataModel::GetCoreNames() const
{
  return ChoicesOf(false);
}

QString CDeviceDataModel::FormatSize(U32 bytes)
{
  if (bytes / 1024 / 1000 >= 1)
    return QString::number(double(bytes) / 1024000.0, 'g', 6) + QStringLiteral(" MB");
  return QString::number(bytes / 1024) + QStringLiteral(" KB");
}

int CDeviceDataModel::GetColumnWidth(int column) const
{
  QHash<int, int>& widths = Caches().columnWidths;
  const auto known = widths.constFind(column);
  if (known != widths.constEnd())
    return known.value();
  auto measure = [this](const char* text) {
    return m_Dialog ? QFontMetrics(m_Dialog->font()).horizontalAdvance(QString::fromLatin1(text))
                    : 8 * int(std::strlen(text));
  };
  int width = 70;
  if (column == COL_MANUFACTURER)
    width = measure("Energy Micro_") + 18;
  else if (column == COL_DEVICE)
    width = measure("STM32L152VC-A (allow opt. bytes)_");
  else if (column == COL_CORE)
    width = measure("PowerPC (Nexus)____") + 18;
  widths.insert(column, width);
  return width;
}

void CDeviceDataModel::ResetColumnWidths()
{
  beginResetModel();
  Caches().columnWidths.clear();
  endResetModel();
}

bool CDeviceDataModel::PassesFilters(int device) const
{
  for (int column = 0; column < COL_COUNT; ++column) {
    const QString pattern = GetFilterText(column);
    if (pattern == QLatin1String("*"))
      continue;
    if (!MatchesFilter(GetCellText(device, column), pattern))
      return false;
  }
  return true;
}
