// The breakpoint window's lines in the project's user file: its own line,
// then the breakpoint list's lines, written when the project closes and set
// again when it opens.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/SettingsFile.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"

namespace {

bool BreakpointsSaved()
{
  const U64 flags = static_cast<U64>(GetPrefValue(PREF_SESSION_SAVE_FLAGS));
  return flags < 0xFFFFFFFFull && !(flags & DISABLE_SAVE_BREAKPOINTS);
}

}  // namespace

QString CBreakpointWindow::WriteUserSettings(const CSettingsFile* file) const
{
  QStringList lines;
  if (BreakpointsSaved() || !file) {
    lines = GetUserFileEntries();
  } else {
    // Breakpoints are not saved this session: the stored ones stay as they were.
    const QStringList stored = file->GetLines(QString());
    for (int kind = 0; kind < 3; ++kind)
      for (const QString& line : stored)
        if (BreakpointList::IsUserFileLine(line, kind))
          lines << line;
  }
  const QString own = CModelViewWindow::WriteUserSettings(file);
  if (!own.isEmpty())
    lines.prepend(own);
  return lines.join(QLatin1Char('\n'));
}

QStringList CBreakpointWindow::GetUserFileItemKeys() const
{
  return BreakpointList::GetUserFileKeys();
}

int CBreakpointWindow::ReadUserSettings(const CSettingsFile* file)
{
  if (!file)
    return -1;
  List()->ReadUserFileLines(file->GetLines(QString()));
  const int own = FindUserSettingsLine(file);
  return own >= 0 ? ApplyUserSettingsLine(file->GetLine(own)) : -1;
}
