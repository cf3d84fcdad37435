// The watch window's lines in the project's user file: one
// "WatchedExpression" line per watched row with its refresh rate, display
// format and memory zone, written when the project closes and read when it
// opens.
#include "ui/data/WatchWindow.h"

#include "commands/SettingsFile.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"

namespace {

const QString kExpressionKey = QStringLiteral("WatchedExpression");
const QString kRateKey = QStringLiteral("RefreshRate");
const QString kZoneKey = QStringLiteral("MemoryZone");

bool ExpressionsSaved()
{
  const U32 flags = static_cast<U32>(GetPrefValue(PREF_SESSION_SAVE_FLAGS));
  // DISABLE_SAVE_ANY is tested as a whole value, DISABLE_SAVE_EXPRESSIONS as a bit that may stand
  // among others.
  return flags != DISABLE_SAVE_ANY && !(flags & DISABLE_SAVE_EXPRESSIONS);
}

}  // namespace

QString CWatchWindow::FormatWatchLine(const WATCH_ITEM_SETTINGS& settings)
{
  if (settings.Expression.isEmpty())
    return QString();
  // Attributes at their default are left out, and ParseWatchLine leaves a missing one at the
  // record's default. An expression x with rate 2 and nothing else gives the expression item and
  // RefreshRate=2, joined by a comma and a space.
  QStringList items{kExpressionKey + '=' + Quote(settings.Expression)};
  if (settings.RefreshRate != 0)
    items << kRateKey + '=' + QString::number(settings.RefreshRate);
  if (settings.DisplayFormat != 0)
    items << QStringLiteral("DisplayFormat=") + DisplayFormatName(settings.DisplayFormat);
  if (!settings.MemoryZone.isEmpty())
    items << kZoneKey + '=' + Quote(settings.MemoryZone);
  return items.join(QStringLiteral(", "));
}

QStringList CWatchWindow::GetWatchLines() const
{
  QStringList lines;
  for (int row = 0;; ++row) {
    const QModelIndex index = m_WatchModel->index(row, 0);
    if (!index.isValid())
      break;
    WATCH_ITEM_SETTINGS settings;
    settings.Expression = index.data(Qt::DisplayRole).toString();
    settings.DisplayFormat = index.data(ITEM_ROLE_DISPLAY_FORMAT).toInt();
    settings.MemoryZone = index.data(ITEM_ROLE_MEMORY_ZONE).toString();
    settings.RefreshRate = index.data(ITEM_ROLE_REFRESH_RATE).toInt();
    const QString line = FormatWatchLine(settings);
    // A row without text gives no line but does not end the loop.
    if (!line.isEmpty())
      lines << line;
  }
  return lines;
}

WATCH_ITEM_SETTINGS CWatchWindow::ParseWatchLine(const QString& line)
{
  WATCH_ITEM_SETTINGS record;
  for (const SettingItem& item : SplitSettingItems(line)) {
    const QString key = Unquote(item.key);
    const QString value = Unquote(item.value);
    // A key that matches none of these is ignored. The rate goes through ParseInterfaceSpeed as in
    // the rate command, and a negative result is passed over later by ReadUserSettings.
    if (key == kExpressionKey)
      record.Expression = value;
    else if (key == kRateKey)
      record.RefreshRate = ParseInterfaceSpeed(value.toUtf8().constData());
    else if (key == QLatin1String("DisplayFormat"))
      record.DisplayFormat = ParseEnumValue(value);
    else if (key == kZoneKey)
      record.MemoryZone = value;
  }
  return record;
}

QStringList CWatchWindow::GetUserFileItemKeys() const
{
  return {kExpressionKey};
}

QList<WATCH_ITEM_SETTINGS> CWatchWindow::ReadWatchRecords(const CSettingsFile* file)
{
  QList<WATCH_ITEM_SETTINGS> records;
  if (!file)
    return records;
  // The equals sign keeps a longer key that merely begins with this one from matching.
  const QString prefix = kExpressionKey + '=';
  for (const QString& line : file->GetLines(prefix))
    records.append(ParseWatchLine(line));
  return records;
}

QString CWatchWindow::WriteUserSettings(const CSettingsFile* file) const
{
  // With the saving of expressions switched off, the lines already in the file are carried over
  // instead of being dropped. Without a file there is nothing to carry over, so the current rows
  // are written.
  QStringList lines = ExpressionsSaved() || !file ? GetWatchLines() : file->GetLines(kExpressionKey);
  const QString own = CSymbolsWindow::WriteUserSettings(file);
  if (!own.isEmpty())
    lines.prepend(own);
  return lines.join('\n');
}

int CWatchWindow::ReadUserSettings(const CSettingsFile* file)
{
  const QList<WATCH_ITEM_SETTINGS> records = ReadWatchRecords(file);
  // Taken once, before any record is added, so that repeats in the file survive: with an empty
  // list, two records for x give two rows.
  QStringList known;
  for (const CExpression& expression : m_WatchModel->Expressions())
    known << expression.GetText();
  for (const WATCH_ITEM_SETTINGS& record : records) {
    if (record.Expression.isEmpty())
      continue;
    QList<QModelIndex> rows;
    if (!known.contains(record.Expression)) {
      AddItem(record.Expression);
      rows << m_WatchModel->index(m_WatchModel->Expressions().size() - 1, 0);
    } else {
      // Watched before the file was read: the rows of that expression, never
      // another expression's row.
      for (int row = 0; row < m_WatchModel->GetRootCount(); ++row) {
        const QModelIndex index = m_WatchModel->index(row, 0);
        if (index.data(Qt::DisplayRole).toString() == record.Expression)
          rows << index;
      }
    }
    // Each attribute goes to the first of them that lacks it.
    auto firstLacking = [&rows](int role) {
      // Values already set are not overwritten. With two watched rows x that have no rate and
      // records with rates 1 and 5, the first record fills the first row, and the second finds
      // that row taken and fills the other.
      for (const QModelIndex& index : rows) {
        const QVariant value = index.data(role);
        if (role == ITEM_ROLE_MEMORY_ZONE ? value.toString().isEmpty() : value.toInt() <= 0)
          return index;
      }
      return QModelIndex();
    };
    const QModelIndex rateRow = record.RefreshRate > 0 ? firstLacking(ITEM_ROLE_REFRESH_RATE) : QModelIndex();
    // Goes through SetItemRefreshRate rather than setData, so a 3 in the file is stored as 2 and
    // the live timer is restarted.
    if (rateRow.isValid())
      SetItemRefreshRate(rateRow, record.RefreshRate);
    const QModelIndex formatRow = record.DisplayFormat > 0 ? firstLacking(ITEM_ROLE_DISPLAY_FORMAT) : QModelIndex();
    if (formatRow.isValid())
      m_WatchModel->setData(formatRow, record.DisplayFormat, ITEM_ROLE_DISPLAY_FORMAT);
    const QModelIndex zoneRow = !record.MemoryZone.isEmpty() ? firstLacking(ITEM_ROLE_MEMORY_ZONE) : QModelIndex();
    if (zoneRow.isValid())
      m_WatchModel->setData(zoneRow, record.MemoryZone, ITEM_ROLE_MEMORY_ZONE);
  }
  const int line = FindUserSettingsLine(file);
  // The window's own line is applied last, when the rows exist.
  if (line >= 0)
    ApplyUserSettingsLine(file->GetLine(line));
  // Counts records without an expression too, though no rows come from them.
  return records.size();
}
