// What of the data graph outlives the window: one "GraphedExpression" line
// per expression and the window's line with its page, frequency and clear
// event in the project's user file, the expression list kept across program
// files, and the directory of the default export file in the settings.
#include "ui/graphs/DataGraphWindow.h"

#include "commands/SettingsFile.h"
#include "core/EnumTable.h"
#include "core/NumberParse.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/TextUtils.h"
#include "core/Units.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/GraphSettings.h"
#include "ui/graphs/GraphWidget.h"

#include <QComboBox>
#include <QDate>
#include <QTabWidget>

namespace {

// Carries the window's state to the user file and back as text. Writing turns each setup model row
// with an expression into a record and then a line, and puts the base class's text after them.
// Reading goes the other way: the expressions are added first, then the window's own line is
// applied. Single settings pass through one table of ids and names, with the base class answering
// for what the table does not hold. The default export directory takes a separate path through the
// settings store.
const QString kExpressionKey = QStringLiteral("GraphedExpression");
const QString kFormatKey = QStringLiteral("DisplayFormat");
const QString kZoneKey = QStringLiteral("MemoryZone");

// Shared by the three lookups below. A new setting needs a row here and a case in both
// GetUserSettingValueStr and SetUserSetting; without the case it falls through to the base class.
const struct {
  int id;
  const char* name;
} kGraphSettingNames[] = {
  {WUS_VISIBLE_TAB, "VisibleTab"}, {WUS_SAMPLING_FREQ, "SamplingFreq"}, {WUS_CLEAR_EVENT, "ClearEvent"}};

// ReadSettings and WriteSettings must use the same groups, or the stored directory is not found
// again.
QStringList SettingsGroups()
{
  return {QStringLiteral("AppData"), QStringLiteral("DataGraphWindow")};
}

// The named constant of the four formats a line may carry; empty for others.
QString FormatName(U32 format)
{
  switch (format) {
  case DISPLAY_FORMAT_HEX:
  case DISPLAY_FORMAT_DEC:
  case DISPLAY_FORMAT_CHAR:
  case DISPLAY_FORMAT_BINARY:
    return DisplayFormatName(int(format));
  default:
    return QString();
  }
}

}  // namespace

// ---- Graphed-expression lines ----

QString CDataGraphWindow::FormatGraphedExpressionLine(const GRAPHED_EXPRESSION_RECORD& record)
{
  QStringList items{kExpressionKey + '=' + QuoteSettingValue(record.Expression)};
  // Zero means no format, and the item is left out; ReadUserSettings likewise takes only a format
  // above zero. With neither format nor zone the line is a single item without a comma.
  if (record.DisplayFormat != 0)
    items << kFormatKey + '=' + FormatName(record.DisplayFormat);
  if (!record.MemoryZone.isEmpty())
    items << kZoneKey + '=' + QuoteSettingValue(record.MemoryZone);
  return items.join(QStringLiteral(", "));
}

QStringList CDataGraphWindow::BuildGraphedExpressionLines() const
{
  QStringList lines;
  if (!m_SetupModel)
    return lines;
  // The model is not asked for a row count: the walk ends at the first row that gives no valid
  // index. An empty row is skipped and does not end it.
  for (int row = 0;; ++row) {
    const QModelIndex index = m_SetupModel->index(row, DGS_EXPRESSION);
    if (!index.isValid())
      break;
    GRAPHED_EXPRESSION_RECORD record;
    record.Expression = index.data(Qt::DisplayRole).toString();
    // The entry row has no text.
    if (record.Expression.isEmpty())
      continue;
    record.DisplayFormat = index.data(ITEM_ROLE_DISPLAY_FORMAT).toUInt();
    record.MemoryZone = index.data(ITEM_ROLE_MEMORY_ZONE).toString();
    lines << FormatGraphedExpressionLine(record);
  }
  return lines;
}

// Items as the watch window reads its lines: a quoted expression keeps its
// commas, equals signs and (doubled) quotes.
GRAPHED_EXPRESSION_RECORD CDataGraphWindow::ParseGraphedExpressionLine(const QString& line)
{
  GRAPHED_EXPRESSION_RECORD record;
  // Items may stand in any order. Unknown keys are ignored, and of a repeated key the last one
  // counts. A line without the expression key leaves Expression empty, and ReadUserSettings passes
  // over such a record.
  for (const SettingItem& item : SplitSettingItems(line)) {
    const QString key = Unquote(item.key);
    const QString value = UnquoteSettingValue(item.value);
    if (key == kExpressionKey)
      record.Expression = value;
    else if (key == kFormatKey)
      record.DisplayFormat = U32(ParseEnumValue(value));
    else if (key == kZoneKey)
      record.MemoryZone = value;
  }
  return record;
}

QList<GRAPHED_EXPRESSION_RECORD> CDataGraphWindow::ParseGraphedExpressionLines(const CSettingsFile* file)
{
  QList<GRAPHED_EXPRESSION_RECORD> records;
  if (!file)
    return records;
  for (const QString& line : file->GetLines(kExpressionKey + '='))
    records << ParseGraphedExpressionLine(line);
  return records;
}

// ---- The user file ----

QString CDataGraphWindow::WriteUserSettings(const CSettingsFile* file) const
{
  const U32 flags = U32(GetPrefValue(PREF_SESSION_SAVE_FLAGS));
  // DISABLE_SAVE_ANY is compared as the whole value, DISABLE_SAVE_EXPRESSIONS as a bit among
  // others. In both cases the expression lines already in the file are written again, so that
  // saving does not drop them.
  const bool keepOld = flags == U32(DISABLE_SAVE_ANY) || (flags & DISABLE_SAVE_EXPRESSIONS) != 0;
  QStringList lines = keepOld ? (file ? file->GetLines(kExpressionKey) : QStringList()) : BuildGraphedExpressionLines();
  const QString own = CModelViewWindow::WriteUserSettings(file);
  // An empty text is not appended, as it would leave a line break at the end.
  if (!own.isEmpty())
    lines << own;
  return lines.join('\n');
}

QStringList CDataGraphWindow::GetUserFileItemKeys() const
{
  return {kExpressionKey};
}

// Returns the number of expression lines parsed, including those that were skipped or could not be
// added.
int CDataGraphWindow::ReadUserSettings(const CSettingsFile* file)
{
  const QList<GRAPHED_EXPRESSION_RECORD> records = ParseGraphedExpressionLines(file);
  for (const GRAPHED_EXPRESSION_RECORD& record : records) {
    if (!m_SetupModel || record.Expression.isEmpty())
      continue;
    // An expression already in the list is not added twice, but may still receive the format and
    // zone of its line.
    if (m_SetupModel->FindItem(record.Expression) < 0)
      AddItem(record.Expression);
    // Adding gives integer, pointer and reference items a format at once:
    // the file's format counts only where the item has none. The row is the
    // record's own, so that a line that could not be added gives another
    // item nothing.
    const int row = m_SetupModel->FindItem(record.Expression);
    if (row < 0)
      continue;
    const QModelIndex index = m_SetupModel->index(row, DGS_EXPRESSION);
    // The cast to int also turns away values that wrapped: -1 kept in a U32 is -1 again here and
    // not above zero.
    if (int(record.DisplayFormat) > 0 && index.data(ITEM_ROLE_DISPLAY_FORMAT).toUInt() == 0)
      m_SetupModel->SetItemAttribute(index, ITEM_ROLE_DISPLAY_FORMAT, record.DisplayFormat, false, true);
    if (!record.MemoryZone.isEmpty() && index.data(ITEM_ROLE_MEMORY_ZONE).toString().isEmpty())
      m_SetupModel->setData(index, record.MemoryZone, ITEM_ROLE_MEMORY_ZONE);
  }
  // Applied even when there is no setup model; a negative number means the file has no such line.
  const int line = FindUserSettingsLine(file);
  if (line >= 0)
    ApplyUserSettingsLine(file->GetLine(line));
  return records.size();
}

QList<int> CDataGraphWindow::GetUserSettings() const
{
  QList<int> ids = CModelViewWindow::GetUserSettings();
  for (const auto& s : kGraphSettingNames)
    ids << s.id;
  return ids;
}

// Own names are tried first and must match in case; only then is the base class asked.
int CDataGraphWindow::GetUserSetting(const QString& name) const
{
  for (const auto& s : kGraphSettingNames) {
    if (name == QLatin1String(s.name))
      return s.id;
  }
  return CModelViewWindow::GetUserSetting(name);
}

QString CDataGraphWindow::GetUserSettingName(int id) const
{
  for (const auto& s : kGraphSettingNames) {
    if (s.id == id)
      return QLatin1String(s.name);
  }
  return CModelViewWindow::GetUserSettingName(id);
}

QString CDataGraphWindow::GetUserSettingValueStr(int id) const
{
  switch (id) {
  case WUS_VISIBLE_TAB:
    return QString::number(m_TabWidget ? m_TabWidget->currentIndex() : 0);
  case WUS_SAMPLING_FREQ: {
    const QComboBox* box = m_GraphWidget ? m_GraphWidget->GetSampleFreqBox() : nullptr;
    if (!box)
      return QStringLiteral("1");
    const int index = box->currentIndex();
    // The index comes from the box but the value from the list, so it is checked against the
    // list's size before at() is called.
    if (index < 0 || index >= m_GraphWidget->GetSampleFreqList().size())
      return QStringLiteral("0");
    return FormatFrequency(U64(m_GraphWidget->GetSampleFreqList().at(index)));
  }
  case WUS_CLEAR_EVENT:
    return ClearEventToString(GetClearEvent());
  default:
    return CModelViewWindow::GetUserSettingValueStr(id);
  }
}

bool CDataGraphWindow::SetUserSetting(const QString& name, const QString& value)
{
  // Only the window's own settings see the trimmed, unquoted text; the base class gets the value
  // as it came.
  const QString text = Unquote(value.trimmed());
  switch (GetUserSetting(name)) {
  case WUS_VISIBLE_TAB: {
    bool ok = false;
    // Decimal only, and checked against the tabs present: with two tabs "1" picks the second,
    // while "2" or "0x1" changes nothing. The setting still counts as handled, here and in the
    // cases below.
    const int index = text.toInt(&ok, 10);
    if (ok && m_TabWidget && index >= 0 && index < m_TabWidget->count())
      m_TabWidget->setCurrentIndex(index);
    return true;
  }
  case WUS_SAMPLING_FREQ: {
    bool ok = false;
    const U64 hz = ParseFrequencyHz(text, &ok);
    if (ok)
      SetSamplingFreq(int(hz));
    return true;
  }
  case WUS_CLEAR_EVENT:
    if (QComboBox* box = m_GraphWidget ? m_GraphWidget->GetClearEventBox() : nullptr)
      box->setCurrentIndex(ClearEventFromString(text));
    return true;
  default:
    return CModelViewWindow::SetUserSetting(name, value);
  }
}

// ---- Backup ----

void CDataGraphWindow::BackupState(int)
{
  // The argument is ignored: slot 0 is the one slot used, here, in the base call and in
  // GetBackedUpExpressions.
  m_ExpressionBackups[0] = m_SetupModel ? m_SetupModel->GetItemTexts() : QStringList();
  CModelViewWindow::BackupState(0);
}

QStringList CDataGraphWindow::GetBackedUpExpressions() const
{
  return m_ExpressionBackups.value(0);
}

// ---- Settings store and export path ----

void CDataGraphWindow::ReadSettings()
{
  m_DefaultDir = GetSetting(SettingsGroups(), QStringLiteral("DefaultDir"), QString()).toString();
}

void CDataGraphWindow::WriteSettings() const
{
  // Stores the directory GetExportDirectory settles on, which need not be the text ReadSettings
  // loaded.
  SetSetting(SettingsGroups(), QStringLiteral("DefaultDir"), GetDefaultDir());
}

QString CDataGraphWindow::GetDefaultDir() const
{
  return GetExportDirectory(m_DefaultDir);
}

QString CDataGraphWindow::GetDefaultExportPath() const
{
  return GetDefaultExportPath(GetDefaultDir(), QDate::currentDate());
}

QString CDataGraphWindow::GetDefaultExportPath(const QString& dir, const QDate& date)
{
  const QString name = QStringLiteral("Tarsus_DataGraph_") + FormatDateYYMMDD(date) + QStringLiteral(".csv");
  const QString path = dir + QLatin1Char('/') + name;
  // If the file cannot be created in the directory, the bare name is returned, without any path.
  return CanCreateFile(path) ? path : name;
}
