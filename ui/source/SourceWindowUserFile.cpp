// The source window's lines of the project's user file: one "OpenDocument"
// line per tab, so that a project opens again with the documents it closed
// with, and the window's own line, which adds whether the execution counters
// show.
#include "ui/source/SourceWindow.h"

#include "commands/ConsoleCommandLine.h"
#include "commands/SettingsFile.h"
#include "core/EnumTable.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/ValueText.h"
#include "core/ui/WidgetUtils.h"

#include <QScrollBar>

namespace {

const char kExecCountersShown[] = "ExecCountersShown";
const char kOpenDocument[] = "OpenDocument";

}  // namespace

QList<int> CSourceWindow::GetUserSettings() const
{
  return CWindow::GetUserSettings() << WUS_EXEC_COUNTERS_SHOWN;
}

int CSourceWindow::GetUserSetting(const QString& name) const
{
  if (name == QLatin1String(kExecCountersShown))
    return WUS_EXEC_COUNTERS_SHOWN;
  return CWindow::GetUserSetting(name);
}

QString CSourceWindow::GetUserSettingName(int id) const
{
  if (id == WUS_EXEC_COUNTERS_SHOWN)
    return QLatin1String(kExecCountersShown);
  return CWindow::GetUserSettingName(id);
}

QString CSourceWindow::GetUserSettingValueStr(int id) const
{
  if (id == WUS_EXEC_COUNTERS_SHOWN)
    return QString::number(GetPrefValue(PREF_SHOW_SRC_CODE_PROFILE));
  return CWindow::GetUserSettingValueStr(id);
}

bool CSourceWindow::SetUserSetting(const QString& name, const QString& value)
{
  if (GetUserSetting(name) == WUS_EXEC_COUNTERS_SHOWN)
    return PerformEditPreference(PREF_SHOW_SRC_CODE_PROFILE, StringToBool(value, nullptr) ? 1 : 0, false, false);
  return CWindow::SetUserSetting(name, value);
}

QStringList CSourceWindow::GetOpenDocumentLines() const
{
  QStringList lines;
  for (CSrcFile file : GetOpenDocs()) {
    // The shown document's record learns its scroll value only when another
    // tab is chosen: the line takes the present one.
    if (file.fileNo == m_currentFileNo && !file.path.isEmpty())
      file.sliderPos = m_vScrollBar->value();
    lines << file.WriteUserSettings();
  }
  return lines;
}

QString CSourceWindow::WriteUserSettings(const CSettingsFile* file) const
{
  QStringList entries;
  if (!IsSessionSaveDisabled(DISABLE_SAVE_OPEN_FILES))
    entries << GetOpenDocumentLines();
  else if (file)
    entries << file->GetLines(QLatin1String(kOpenDocument));
  const QString own = CWindow::WriteUserSettings(file);
  if (!own.isEmpty())
    entries << own;
  return entries.join(QLatin1Char('\n'));
}

QStringList CSourceWindow::GetUserFileItemKeys() const
{
  return {CSrcFile::GetUserSettingName(CSrcFile::kOpenDocument)};
}

int CSourceWindow::ReadUserSettings(const CSettingsFile* file)
{
  if (!file)
    return -1;
  for (int i = 0; i < file->GetLineCount(); ++i) {
    CSrcFile record;
    if (record.ReadUserSettings(file->GetLine(i)) <= 0)
      continue;
    // A file deleted since, or a path that names no regular file, is passed over.
    if (!FileExists(record.path) || GetTabNumber(record.path) != -1)
      continue;
    Open(record.path, DOC_OPEN_APPEND, record.sliderPos, QPoint(0, 0));
  }
  return CWindow::ReadUserSettings(file);
}
