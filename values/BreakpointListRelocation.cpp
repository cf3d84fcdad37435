// The program file loaded before was opened again, perhaps rebuilt: each
// breakpoint goes where its source line, instruction or symbol now is. A
// source line whose text changed keeps a breakpoint, disabled, rather than
// stopping in other code.
#include "values/BreakpointList.h"

#include "device/CoreCodeItems.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"

#include <vector>

namespace {

// The line's text as a record keeps it: blanks simplified.
QString LineText(const CSrcLoc& location)
{
  CSrcLoc::GetFileText(location, true);
  return CSrcLoc::GetTextLine(location).simplified();
}

// The address itself when it starts an instruction, else the next
// instruction's, else the address.
U64 InstructionAddress(U64 address)
{
  if (Core::IsInstAddr(address))
    return address;
  U64 next = address;
  if (Core::GetNextInstAddr(address, &next) == 0)
    return next;
  return address;
}

}  // namespace

bool BreakpointList::OnProgramOpened(const QString& filePath)
{
  const bool same = !filePath.isEmpty() && filePath == m_lastProgramFile;
  if (same) {
    RelocateBreakpoints();
    RelocateDataBreakpoints();
    RelocateTracepoints();
  } else {
    ClearAll();
  }
  m_lastProgramFile = filePath;
  return same;
}

void BreakpointList::OnProgramDownloaded(const QString& filePath)
{
  if (filePath.isEmpty() || !m_restoreAfterDownload)
    return;
  m_restoreAfterDownload = false;
  RestoreAll();
}

void BreakpointList::RelocateBreakpoints()
{
  // The addresses each line had in the old build, before the list learns
  // the new one's.
  m_oldAddresses.clear();
  const QList<BreakpointRecord> records = GetBreakpoints(true);
  for (const BreakpointRecord& r : records)
    if (r.IsSourceBreakpoint())
      m_oldAddresses.insert(BreakpointRecord::SourceKey(r.location), GetDerivedAddresses(r.location));
  for (const BreakpointRecord& r : records) {
    if (r.IsSourceBreakpoint())
      RelocateSourceBreakpoint(r);
    else
      RelocateAddressBreakpoint(r);
  }
  m_oldAddresses.clear();
  Refresh();
}

void BreakpointList::RelocateSourceBreakpoint(BreakpointRecord record)
{
  // The old build's addresses no longer belong to the line: whatever code
  // lies there now must not stop.
  const QList<U64> old = m_oldAddresses.value(BreakpointRecord::SourceKey(record.location));
  const CSrcLoc next = GetNextCodeLoc(record.location);
  const CSrcLoc target = next.IsUsable() ? next : record.location;
  const QAddrList fresh = GetCodeAddresses(target);
  std::vector<U32> stale;
  for (U64 address : old)
    if (address <= 0xFFFFFFFFull && !fresh.contains(static_cast<U32>(address)))
      stale.push_back(static_cast<U32>(address));
  if (!stale.empty())
    CDevice::Instance()->ClearBreakpointsAsync(static_cast<U32>(stale.size()), stale.data());

  const bool sameText = next.IsUsable() && LineText(next) == record.sourceText;
  const BP_STATES state = sameText ? record.state : BP_STATE_DISABLED;
  bool scheduled = true;
  if (!next.IsUsable()) {
    // No code left on or after the line: it keeps its place, disabled.
    SetBreakpointsOnSrcLoc(record.location, BP_STATE_DISABLED, record.permittedType);
  } else if (!next.SameLine(record.location)) {
    RemoveSourceBreakpoint(record.location);
    record.location = next;
    SetBreakpointsOnSrcLoc(next, state, record.permittedType);
  } else if (!sameText) {
    SetBreakpointsOnSrcLoc(record.location, BP_STATE_DISABLED, record.permittedType);
  } else if (!stale.empty() || fresh.size() != old.size()) {
    // Same line and text, other code: armed again where the code now is.
    SetBreakpointsOnSrcLoc(record.location, record.state, record.permittedType);
  } else {
    scheduled = false;
  }
  // The new addresses must be in the engine's list before they can take
  // the record's condition and actions.
  if (scheduled)
    WaitForSetJobs();
  const BreakpointRecord held = GetBreakpoint(record.location);
  if (scheduled)
    record.state = held.NamesBreakpoint() ? held.state : (next.IsUsable() ? state : BP_STATE_DISABLED);
  record.actualType = held.NamesBreakpoint() ? held.actualType : record.actualType;
  StoreEdit(record);
}

void BreakpointList::RelocateAddressBreakpoint(BreakpointRecord record)
{
  const U64 address = InstructionAddress(record.address);
  if (address == record.address)
    return;
  CDevice::Instance()->ClearBreakpointAsync(static_cast<U32>(record.address));
  record.address = address;
  SetBreakpointAsync(address, record.state, record.permittedType);
  WaitForSetJobs();
  StoreEdit(record);
}

void BreakpointList::RelocateDataBreakpoints()
{
  for (const DataBreakpointRecord& d : GetDataBreakpoints())
    RelocateDataBreakpoint(d);
}

void BreakpointList::RelocateDataBreakpoint(const DataBreakpointRecord& record)
{
  const QString symbol = record.GetSymbolText();
  if (symbol.isEmpty())
    return;
  const DataBreakpointRecord moved = DataBreakpointRecord::FromSymbol(
      symbol, record.State, record.AccessType, record.AccessSize, record.MatchValue, record.ValueMask);
  if (moved.Addr == record.Addr && moved.Exists())
    return;
  ClearDataBreakpointAsync(record);
  // A symbol that no longer names data in memory takes its breakpoint along.
  if (moved.Exists())
    SetDataBreakpointAsync(moved);
}

void BreakpointList::RelocateTracepoints()
{
  for (const TracepointRecord& t : GetTracepoints()) {
    if (t.FromSource)
      RelocateSourceTracepoint(t);
    else
      RelocateAddressTracepoint(t);
  }
}

void BreakpointList::RelocateSourceTracepoint(TracepointRecord record)
{
  if (record.Addr > 0xFFFFFFFFull)
    return;
  const CSrcLoc location = ElfApi::GetSrcLoc(static_cast<U32>(record.Addr));
  const CSrcLoc next = GetNextCodeLoc(location);
  if (next.SameLine(location) || !next.IsUsable())
    return;
  const I64 first = ElfApi::GetAddrOfSrcLoc(next);
  if (first < 0 || U64(first) == record.Addr)
    return;
  ClearTracepointAsync(record);
  record.Addr = U64(first);
  SetTracepointAsync(record);
}

void BreakpointList::RelocateAddressTracepoint(TracepointRecord record)
{
  const U64 address = InstructionAddress(record.Addr);
  if (address == record.Addr)
    return;
  ClearTracepointAsync(record);
  record.Addr = address;
  SetTracepointAsync(record);
}
