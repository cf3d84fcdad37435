// The list's lines in the project's user file: one line per code
// breakpoint, data breakpoint and tracepoint, written when the project
// closes and set again when it opens.
#include "values/BreakpointList.h"

#include "core/TextUtils.h"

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

}  // namespace

bool BreakpointList::IsUserFileLine(const QString& line, int kind)
{
  static const QString* const kKeys[] = {&kBreakpointKey, &kDataBreakpointKey, &kTracepointKey};
  return kind >= 0 && kind < 3 && HasKey(Unquote(line).trimmed(), *kKeys[kind]);
}

QStringList BreakpointList::GetUserFileKeys()
{
  return {kBreakpointKey, kDataBreakpointKey, kTracepointKey};
}

QStringList BreakpointList::GetUserFileEntries() const
{
  QStringList lines;
  for (const BreakpointRecord& r : GetBreakpoints(true))
    lines << r.ToUserFileLine();
  for (const DataBreakpointRecord& d : m_dataBreakpoints)
    lines << d.ToUserFileLine();
  for (const TracepointRecord& t : m_tracepoints)
    lines << t.ToUserFileLine();
  lines.removeAll(QString());
  return lines;
}

void BreakpointList::ReadUserFileLines(const QStringList& lines)
{
  QList<BreakpointRecord> read;
  for (const QString& stored : lines) {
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
  if (!read.isEmpty()) {
    WaitForSetJobs();
    for (const BreakpointRecord& record : read)
      StoreEdit(MergeBreakpoint(record));
  }
  Refresh();
}

void BreakpointList::ScheduleReadBreakpoint(const BreakpointRecord& read)
{
  if (read.IsSourceBreakpoint())
    SetBreakpointsOnSrcLoc(read.location, read.state, read.permittedType);
  else
    SetBreakpointAsync(read.address, read.state, read.permittedType);
}

void BreakpointList::ReadBreakpointLine(const QString& line)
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
  StoreEdit(MergeBreakpoint(read));
}

BreakpointRecord BreakpointList::MergeBreakpoint(const BreakpointRecord& read) const
{
  BreakpointRecord held = read.IsSourceBreakpoint() ? GetBreakpoint(read.location) : GetBreakpoint(read.address);
  if (!held.NamesBreakpoint())
    return read;
  held.FillUnset(read);
  return held;
}

void BreakpointList::ReadDataBreakpointLine(const QString& line)
{
  if (!HasKey(line, kDataBreakpointKey))
    return;
  const DataBreakpointRecord read = DataBreakpointRecord::FromUserFileLine(line);
  if (read.Exists())
    SetDataBreakpointsAsync({read});
}

void BreakpointList::ReadTracepointLine(const QString& line)
{
  if (!HasKey(line, kTracepointKey))
    return;
  const TracepointRecord read = TracepointRecord::FromUserFileLine(line);
  if (read.Exists())
    SetTracepointsAsync({read});
}
