// The breakpoint list's changes as device jobs: the records take the
// requested state first, the engine's lists follow when the jobs complete.
#include "values/BreakpointList.h"

#include "core/ErrorTable.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kTooManyDerived = 85;
constexpr int kMaxRecordsPerJob = 256;
// A moved breakpoint waits this long for its set before it takes its
// properties; the simulated and real probes answer in milliseconds.
constexpr U32 kMoveWaitMs = 2000;

CDevice* Device()
{
  return CDevice::Instance();
}

// The location's code addresses; false for a null or invalid location and
// for one with more addresses than a job carries (reported).
bool CodeAddressesOf(const CSrcLoc& location, QAddrList* addresses)
{
  if (!location.IsUsable())
    return false;
  *addresses = BreakpointList::GetCodeAddresses(location);
  if (addresses->size() > kMaxRecordsPerJob) {
    char text[512] = "";
    ERR_Format(kTooManyDerived, text, sizeof text);
    LogError(QString::fromUtf8(text));
    return false;
  }
  return true;
}

// Jobs of up to 256 records each, in list order; none for an empty list.
template <U32 Type, class Item, class Record>
void ScheduleRecords(const QList<Record>& records)
{
  for (int start = 0; start < records.size(); start += kMaxRecordsPerJob) {
    std::vector<Item> items;
    for (const Record& r : records.mid(start, kMaxRecordsPerJob))
      items.push_back(static_cast<const Item&>(r));
    JobFields<Type> fields;
    fields.count = static_cast<U32>(items.size());
    fields.items = items.data();
    ScheduleJobFields(*Device(), fields);
  }
}

}  // namespace

// ---- Code breakpoints ----

void BreakpointList::SetBreakpointAsync(U64 address, int state, BP_TYPES type)
{
  if (state == BP_STATE_OFF || state == BP_STATE_ON || state == BP_STATE_DISABLED)
    Device()->SetBreakpointAsync(static_cast<U32>(address), static_cast<BP_STATES>(state), type);
}

void BreakpointList::SetBreakpointsOnSrcLoc(const CSrcLoc& location, int state, BP_TYPES type)
{
  QAddrList addresses;
  if (!CodeAddressesOf(location, &addresses))
    return;
  AddSourceBreakpoint(location, static_cast<U32>(state), type);
  if (addresses.isEmpty()) {
    Device()->SetBreakpointAsync(0, BP_STATE_OFF, BP_TYPE_ANY);
    return;
  }
  if (state == BP_STATE_MIXED) {
    // Only the type changes: each address keeps the engine's state.
    for (U32 address : addresses) {
      DEVICE_BP entry{};
      Device()->GetBreakpoint(&entry, address);
      Device()->SetBreakpointAsync(address, entry.State, type);
    }
    return;
  }
  if (addresses.size() == 1) {
    Device()->SetBreakpointAsync(addresses.first(), static_cast<BP_STATES>(state), type);
    return;
  }
  std::vector<U32> list(addresses.begin(), addresses.end());
  JobFields<JT_SET_BPS> fields;
  fields.count = static_cast<U32>(list.size());
  fields.items = list.data();
  fields.state = static_cast<BP_STATES>(state);
  fields.type = type;
  ScheduleJobFields(*Device(), fields);
}

void BreakpointList::ClearBreakpointsOnSrcLoc(const CSrcLoc& location)
{
  QAddrList addresses;
  if (!CodeAddressesOf(location, &addresses))
    return;
  RemoveSourceBreakpoint(location);
  if (addresses.isEmpty()) {
    Device()->ClearBreakpointAsync(0xFFFFFFFF);
    return;
  }
  std::vector<U32> list(addresses.begin(), addresses.end());
  Device()->ClearBreakpointsAsync(static_cast<U32>(list.size()), list.data());
}

void BreakpointList::ClearAllBreakpointsAsync()
{
  m_sourceBreakpoints.clear();
  Device()->ClearAllBreakpointsAsync();
}

namespace {

// Each breakpoint set on a source line again, on its line, else on its
// address, with the type given or its own.
template <class TypeOf>
void ReapplyAll(BreakpointList* list, TypeOf typeOf)
{
  for (const BreakpointRecord& r : list->GetBreakpoints(true)) {
    if (r.IsSourceBreakpoint())
      list->SetBreakpointsOnSrcLoc(r.location, r.state, typeOf(r));
    else
      BreakpointList::SetBreakpointAsync(r.address, r.state, typeOf(r));
  }
}

}  // namespace

void BreakpointList::OnBPTypeChanged(BP_TYPES type)
{
  ReapplyAll(this, [type](const BreakpointRecord&) { return type; });
}

void BreakpointList::RestoreBreakpoints()
{
  ReapplyAll(this, [](const BreakpointRecord& r) { return r.permittedType; });
}

void BreakpointList::RestoreAll()
{
  RestoreBreakpoints();
  SetDataBreakpointsAsync(m_dataBreakpoints);
  SetTracepointsAsync(m_tracepoints);
}

void BreakpointList::ClearAll()
{
  ClearAllBreakpointsAsync();
  ClearAllDataBreakpointsAsync();
  ClearAllTracepointsAsync();
}

void BreakpointList::MoveSourceBreakpoint(const BreakpointRecord& record, const CSrcLoc& to)
{
  // The engine has no states of the new line's addresses to keep: a line
  // partly disabled goes there set.
  const int setState = record.state == BP_STATE_MIXED ? BP_STATE_ON : record.state;
  SetBreakpointsOnSrcLoc(to, setState, record.permittedType);
  // The new addresses must be in the engine's list before they can take
  // the record's condition and actions.
  Device()->WaitForJobType(JT_SET_BP, false, kMoveWaitMs);
  Device()->WaitForJobType(JT_SET_BPS, false, kMoveWaitMs);
  Sync();
  BreakpointRecord moved = GetBreakpoint(to);
  if (!moved.IsSourceBreakpoint())
    return;
  const BP_STATES state = moved.state;
  const BP_TYPES actual = moved.actualType;
  const QString text = moved.sourceText;
  moved = record;
  moved.location = to;
  moved.state = state;
  moved.actualType = actual;
  moved.sourceText = text;
  StoreEdit(moved);
}

void BreakpointList::WaitForSetJobs()
{
  Device()->WaitForJobType(JT_SET_BP, false, kMoveWaitMs);
  Device()->WaitForJobType(JT_SET_BPS, false, kMoveWaitMs);
  Sync();
}

void BreakpointList::OnSourceEdited(const CSrcLoc& edited, int delta)
{
  if (!edited.IsUsable() || delta == 0)
    return;
  const QList<BreakpointRecord> records = GetBreakpoints(false);
  const auto moves = [&edited](const BreakpointRecord& r) {
    return r.IsSourceBreakpoint() && r.location.file == edited.file && r.location.line >= edited.line;
  };
  // All cleared first: a breakpoint may move onto a line another one leaves.
  for (const BreakpointRecord& r : records)
    if (moves(r))
      ClearBreakpointsOnSrcLoc(r.location);
  for (const BreakpointRecord& r : records) {
    if (!moves(r))
      continue;
    CSrcLoc to = r.location;
    // A breakpoint on a removed line goes to the edit's first line.
    to.line = static_cast<U32>(std::max<I64>(I64(edited.line), I64(to.line) + delta));
    MoveSourceBreakpoint(r, to);
  }
  Refresh();
}

// ---- Data breakpoints and tracepoints ----

void BreakpointList::SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  ScheduleRecords<JT_SET_WPS, WP>(records);
}

void BreakpointList::ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  ScheduleRecords<JT_CLEAR_WPS, WP>(records);
}

void BreakpointList::SetDataBreakpointAsync(const DataBreakpointRecord& record)
{
  SetDataBreakpointsAsync({record});
}

void BreakpointList::ClearDataBreakpointAsync(const DataBreakpointRecord& record)
{
  ClearDataBreakpointsAsync({record});
}

void BreakpointList::ClearAllDataBreakpointsAsync()
{
  Device()->ClearAllWatchpointsAsync();
}

void BreakpointList::SetTracepointsAsync(const QList<TracepointRecord>& records)
{
  ScheduleRecords<JT_SET_TPS, TP>(records);
}

void BreakpointList::ClearTracepointsAsync(const QList<TracepointRecord>& records)
{
  ScheduleRecords<JT_CLEAR_TPS, TP>(records);
}

void BreakpointList::SetTracepointAsync(const TracepointRecord& record)
{
  SetTracepointsAsync({record});
}

void BreakpointList::ClearTracepointAsync(const TracepointRecord& record)
{
  ClearTracepointsAsync({record});
}

void BreakpointList::ClearAllTracepointsAsync()
{
  ScheduleJobFields(*Device(), JobFields<JT_CLEAR_ALL_TPS>());
}

void BreakpointList::ReportDataBreakpointErrors()
{
  std::vector<WP> list(kMaxRecordsPerJob);
  const U32 count = std::min<U32>(Device()->GetWatchpoints(list.data()), kMaxRecordsPerJob);
  for (U32 i = 0; i < count; ++i) {
    const QString text = QString::fromLatin1(GetDataBreakpointErrorText(list[i].Error));
    if (!text.isEmpty())
      LogError(QStringLiteral("Error setting data breakpoint @ ") + FormatHex(list[i].Addr, 0, true, false) +
               QStringLiteral(": ") + text);
  }
}
