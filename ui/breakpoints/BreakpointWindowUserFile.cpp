// The breakpoint window's lines in the project's user file: its own line,
// then one line per code breakpoint, data breakpoint and tracepoint,
// written when the project closes and set again when it opens.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/SettingsFile.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "ui/breakpoints/BreakpointsDataModel.h"

#include <QRegularExpression>

namespace {

const QString kBreakpointKey = QStringLiteral("Breakpoint");
const QString kDataBreakpointKey = QStringLiteral("DataBreakpoint");
const QString kTracepointKey = QStringLiteral("Tracepoint");

// The line begins with the key and "=" (blanks allowed between them).
bool HasKey(const QString& line, const QString& key)
{
  if (!line.startsWith(key))
    return false;
  return line.midRef(key.size()).trimmed().startsWith(QLatin1Char('='));
}

bool BreakpointsSaved()
{
  const U64 flags = static_cast<U64>(GetPrefValue(PREF_SESSION_SAVE_FLAGS));
  return flags < 0xFFFFFFFFull && !(flags & DISABLE_SAVE_BREAKPOINTS);
}

}  // namespace

QStringList CBreakpointWindow::GetUserFileEntries() const
{
  QStringList lines;
  if (!m_model)
    return lines;
  for (const BreakpointRecord& r : GetBreakpoints(true))
    lines << r.ToUserFileLine();
  for (const DataBreakpointRecord& d : m_model->GetDataBreakpoints())
    lines << d.ToUserFileLine();
  for (const TracepointRecord& t : m_model->GetTracepoints())
    lines << t.ToUserFileLine();
  lines.removeAll(QString());
  return lines;
}

QString CBreakpointWindow::WriteUserSettings(const CSettingsFile* file) const
{
  QStringList lines;
  if (BreakpointsSaved() || !file) {
    lines = GetUserFileEntries();
  } else {
    // Breakpoints are not saved this session: the stored ones stay as they were.
    const QStringList stored = file->GetLines(QString());
    for (const QString& key : {kBreakpointKey, kDataBreakpointKey, kTracepointKey})
      for (const QString& line : stored)
        if (HasKey(Unquote(line).trimmed(), key))
          lines << line;
  }
  const QString own = CModelViewWindow::WriteUserSettings(file);
  if (!own.isEmpty())
    lines.prepend(own);
  return lines.join(QLatin1Char('\n'));
}

int CBreakpointWindow::ReadUserSettings(const CSettingsFile* file)
{
  if (!file)
    return -1;
  QList<BreakpointRecord> read;
  for (const QString& stored : file->GetLines(QString())) {
    const QString line = Unquote(stored).trimmed();
    if (HasKey(line, kBreakpointKey)) {
      const BreakpointRecord record(line);
      if (record.NamesBreakpoint()) {
        ScheduleReadBreakpoint(record);
        read << record;
      }
    }
    ReadDataBreakpointLine(line);
    ReadTracepointLine(line);
  }
  // Every set job of either kind must have run before the engine's entries
  // can take the conditions, skip counts, tasks and actions: one wait and
  // one look at the engine's lists serve all lines.
  if (!read.isEmpty() && m_model) {
    WaitForSetJobs();
    for (const BreakpointRecord& record : read)
      m_model->EditBreakpoint(MergeBreakpoint(record));
  }
  Refresh();
  const int own = FindUserSettingsLine(file);
  return own >= 0 ? ApplyUserSettingsLine(file->GetLine(own)) : -1;
}

void CBreakpointWindow::ScheduleReadBreakpoint(const BreakpointRecord& read)
{
  if (read.IsSourceBreakpoint())
    SetBreakpointsOnSrcLoc(read.location, read.state, read.permittedType);
  else
    SetBreakpointAsync(read.address, read.state, read.permittedType);
}

void CBreakpointWindow::ReadBreakpointLine(const QString& line)
{
  if (!HasKey(line, kBreakpointKey))
    return;
  const BreakpointRecord read(line);
  if (!read.NamesBreakpoint())
    return;
  ScheduleReadBreakpoint(read);
  // The set job of either kind must have run before the engine's entries
  // can take the condition, skip count, task and actions.
  WaitForSetJobs();
  if (m_model)
    m_model->EditBreakpoint(MergeBreakpoint(read));
}

BreakpointRecord CBreakpointWindow::MergeBreakpoint(const BreakpointRecord& read) const
{
  BreakpointRecord held = read.IsSourceBreakpoint() ? GetBreakpoint(read.location) : GetBreakpoint(read.address);
  if (!held.NamesBreakpoint())
    return read;
  held.FillUnset(read);
  return held;
}

void CBreakpointWindow::ReadDataBreakpointLine(const QString& line)
{
  if (!HasKey(line, kDataBreakpointKey))
    return;
  const DataBreakpointRecord read = DataBreakpointRecord::FromUserFileLine(line);
  if (read.Exists())
    SetDataBreakpointsAsync({read});
}

void CBreakpointWindow::ReadTracepointLine(const QString& line)
{
  if (!HasKey(line, kTracepointKey))
    return;
  const TracepointRecord read = TracepointRecord::FromUserFileLine(line);
  if (read.Exists())
    SetTracepointsAsync({read});
}
