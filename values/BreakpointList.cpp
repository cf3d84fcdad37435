// The list's records and their sync from the engine's lists, the lookups,
// and the engine events it follows.
#include "values/BreakpointList.h"

#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "values/LocationReader.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kBreakpointNotSet = 86;
// Limits each list taken from the engine; entries beyond it are left out without a message.
constexpr U32 kMaxListEntries = 256;
constexpr int kMaxCodeLinesAhead = 1000;

void ReportNotSet()
{
  char text[512] = "";
  ERR_Format(kBreakpointNotSet, text, sizeof text);
  LogError(QString::fromUtf8(text));
}

// The engine's breakpoint entries the user set: the hidden breakpoint of
// run control is the engine's own.
std::vector<DEVICE_BP> UserEntries()
{
  std::vector<DEVICE_BP> entries;
  // Read once, so that all entries are compared with the same hidden address.
  const U64 hidden = CDevice::Instance()->TempBPAddr.load();
  for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints()) {
    // The hidden address alone does not exclude an entry, its state must be the hidden one too. A
    // breakpoint the user set at the same address therefore stays in the list.
    if (bp.Addr == 0 || (bp.Addr == hidden && bp.State == BP_STATE_ON_HIDDEN))
      continue;
    if (entries.size() < kMaxListEntries)
      entries.push_back(bp);
  }
  return entries;
}

}  // namespace

BreakpointList::BreakpointList(QObject* parent) : QObject(parent) {}

BreakpointList::~BreakpointList() = default;

// ---- Sync ----

void BreakpointList::Refresh()
{
  // The records must be complete before Changed() goes out, as the views read them in response.
  Sync();
  emit Changed();
  ReportDataBreakpointErrors();
}

void BreakpointList::Clear()
{
  // Only the records and what is derived from them go. The hooks, the last program file, the
  // addresses kept for relocating and the pending restore flag stay.
  m_sourceBreakpoints.clear();
  m_addressBreakpoints.clear();
  m_dataBreakpoints.clear();
  m_tracepoints.clear();
  m_derivedAddresses.clear();
  m_newAddresses.clear();
}

void BreakpointList::Sync()
{
  // The instruction texts are the source texts of address breakpoints:
  // disassembled before they are read.
  WarmDisassemblyCache();
  // Must come before the source records, which are merged from these address records and from the
  // set of new addresses made here.
  SyncAddressBreakpoints();
  RefreshSourceBreakpoints();
  // GetWatchpoints gets no size, so the buffer has to be large enough for as many entries as it
  // can write. The same holds for the tracepoints below.
  std::vector<WP> data(kMaxWatchpoints);
  const U32 dataCount = std::min(CDevice::Instance()->GetWatchpoints(data.data()), kMaxListEntries);
  m_dataBreakpoints.clear();
  for (U32 i = 0; i < dataCount; ++i)
    m_dataBreakpoints.append(DataBreakpointRecord(data[i]));
  std::vector<TP> traces(kMaxTracepoints);
  const U32 traceCount = std::min(CDevice::Instance()->GetTracepoints(traces.data()), kMaxListEntries);
  m_tracepoints.clear();
  for (U32 i = 0; i < traceCount; ++i)
    m_tracepoints.append(TracepointRecord(traces[i]));
}

void BreakpointList::SyncAddressBreakpoints()
{
  m_newAddresses.clear();
  // Built anew from the engine's entries: a record whose address the engine no longer lists is
  // lost, along with its condition and other properties.
  QMap<U64, BreakpointRecord> synced;
  for (const DEVICE_BP& bp : UserEntries()) {
    // An address already held keeps its record, so the properties the engine does not know
    // survive. For an unknown address value() gives a default record, recognised by its address of
    // all ones.
    BreakpointRecord r = m_addressBreakpoints.value(bp.Addr);
    if (!r.IsSourceBreakpoint() && r.address == ~0ull)
      r = BreakpointRecord(bp.Addr, bp.State, bp.Type);
    r.state = bp.State;
    // The type asked for last, also by a type change of all breakpoints.
    r.permittedType = bp.Type;
    r.actualType = bp.ImplType;
    r.hitCount = bp.HitCount;
    r.sourceText = GetInstText(bp.Addr).simplified();
    // Cleared at each sync and set again by MergeDerived. An address whose source line is no
    // longer in the list thus becomes a breakpoint in its own right.
    r.derived = false;
    // Tested against the map of the last sync, so it has to happen before that map is replaced
    // below.
    if (!m_addressBreakpoints.contains(bp.Addr))
      m_newAddresses.insert(bp.Addr);
    synced.insert(bp.Addr, r);
  }
  m_addressBreakpoints = synced;
}

void BreakpointList::WarmDisassemblyCache()
{
  for (const DEVICE_BP& bp : UserEntries()) {
    // Texts already cached are kept, which spares a second analysis when an earlier entry's
    // function covered this address.
    if (!GetInstText(bp.Addr).isEmpty())
      continue;
    const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(bp.Addr, false);
    const CAddrRange range = function ? ElfApi::GetSymAddrRange(function) : CAddrRange();
    if (range.start != 0 && range.size != 0) {
      // Limits the end to 32 bits before the cast: an end of 0x100000000 would otherwise turn into
      // 0.
      const U64 end = std::min<U64>(range.GetEnd(), 0xFFFFFFFFull);
      if (AnalyzeFunctionRange(range.start, static_cast<U32>(end), 0, nullptr) == 0)
        continue;
    }
    // Reached when the address has no function, the function has no usable range or its analysis
    // failed; then just this one instruction is disassembled.
    DisassembleInstCached(bp.Addr);
  }
}

BreakpointRecord BreakpointList::MergeDerived(const BreakpointRecord& source, QList<U64>* derivedAddresses)
{
  if (!source.IsSourceBreakpoint())
    return source;
  BreakpointRecord result = source;
  bool first = true;
  bool stateDiffers = false;
  bool typeDiffers = false;
  for (U32 address : GetCodeAddresses(source.location)) {
    // Code addresses the engine does not list are passed over. If it lists none of them, the line
    // keeps the state and type it had.
    auto it = m_addressBreakpoints.find(address);
    if (it == m_addressBreakpoints.end())
      continue;
    // A new address of the line takes the line's condition and actions.
    if (m_newAddresses.contains(address)) {
      // The copy starts from the line's record, so the state, types, hit count and text just
      // synced for this address have to be written back over it.
      BreakpointRecord inherited = source.WithAddress(address);
      inherited.state = it->state;
      inherited.permittedType = it->permittedType;
      inherited.actualType = it->actualType;
      inherited.hitCount = it->hitCount;
      inherited.sourceText = it->sourceText;
      *it = inherited;
    }
    it->derived = true;
    derivedAddresses->append(address);
    // The first listed address supplies the line's state, type and hit count. Hit counts of
    // further addresses are not added to it.
    if (first) {
      result.state = it->state;
      result.actualType = it->actualType;
      result.hitCount = it->hitCount;
      first = false;
      continue;
    }
    // State and implementation differ apart; the type asked for stays the line's.
    if (!stateDiffers && it->state != result.state) {
      result.state = BP_STATE_MIXED;
      stateDiffers = true;
    }
    if (!typeDiffers && it->actualType != result.actualType) {
      result.actualType = BP_TYPE_MIXED;
      typeDiffers = true;
    }
  }
  return result;
}

void BreakpointList::RefreshSourceBreakpoints()
{
  m_derivedAddresses.clear();
  // Records can be replaced during the loop because merging leaves the location, and with it the
  // key, unchanged and touches only the address map.
  for (auto it = m_sourceBreakpoints.begin(); it != m_sourceBreakpoints.end(); ++it) {
    QList<U64> derived;
    *it = MergeDerived(*it, &derived);
    m_derivedAddresses.insert(it.key(), derived);
  }
}

// ---- Records ----

void BreakpointList::AddSourceBreakpoint(const CSrcLoc& location, U32 state, U32 permittedType)
{
  const U64 key = BreakpointRecord::SourceKey(location);
  // A record already held for the line keeps its remaining properties; only the fields set below
  // change.
  BreakpointRecord r = m_sourceBreakpoints.value(key);
  r.location = location;
  r.state = static_cast<BP_STATES>(state);
  r.permittedType = static_cast<BP_TYPES>(permittedType);
  r.sourceText = CSrcLoc::GetTextLine(location).simplified();
  m_sourceBreakpoints.insert(key, r);
}

void BreakpointList::RemoveSourceBreakpoint(const CSrcLoc& location)
{
  // The line's address records remain until a sync no longer finds them in the engine's list.
  m_sourceBreakpoints.remove(BreakpointRecord::SourceKey(location));
}

void BreakpointList::EditBreakpoint(const BreakpointRecord& record)
{
  StoreEdit(record);
  Refresh();
}

void BreakpointList::StoreEdit(const BreakpointRecord& record)
{
  // A record with neither a source line nor an address is ignored without a message.
  if (record.IsSourceBreakpoint())
    EditSourceBreakpoint(record);
  else if (record.address != ~0ull)
    EditAddressBreakpoint(record);
}

void BreakpointList::EditSourceBreakpoint(BreakpointRecord record)
{
  const U64 key = BreakpointRecord::SourceKey(record.location);
  if (!m_sourceBreakpoints.contains(key)) {
    ReportNotSet();
    return;
  }
  const QString line = CSrcLoc::GetTextLine(record.location).simplified();
  // If the line's text cannot be read, the text that came with the record stays.
  if (!line.isEmpty())
    record.sourceText = line;
  m_sourceBreakpoints.insert(key, record);
  for (U32 address : GetCodeAddresses(record.location)) {
    BreakpointRecord derived = record.WithAddress(address);
    // Each address keeps what the engine told of it. An address whose set
    // has not completed yet gets the properties when its record comes.
    const BreakpointRecord held = m_addressBreakpoints.value(address);
    // Skipping unknown addresses also keeps EditAddressBreakpoint from reporting message 86 for
    // each of them.
    if (held.address == ~0ull)
      continue;
    derived.state = held.state;
    derived.actualType = held.actualType;
    derived.hitCount = held.hitCount;
    derived.sourceText = held.sourceText;
    derived.derived = true;
    EditAddressBreakpoint(derived);
  }
}

void BreakpointList::EditAddressBreakpoint(const BreakpointRecord& record)
{
  if (record.address == ~0ull)
    return;
  if (!m_addressBreakpoints.contains(record.address)) {
    ReportNotSet();
    return;
  }
  m_addressBreakpoints.insert(record.address, record);
}

// ---- Lookups ----

BreakpointRecord BreakpointList::GetBreakpoint(const CSrcLoc& location) const
{
  return m_sourceBreakpoints.value(BreakpointRecord::SourceKey(location));
}

BreakpointRecord BreakpointList::GetBreakpoint(const QString& text) const
{
  const LocationMatch match = ReadLocation(text, LocationOrder::BreakpointRecord);
  // An address is decisive: if no breakpoint is there the default record is returned, and no line
  // is searched.
  if (match.HasAddress())
    return GetBreakpoint(match.address);
  if (!match.Found() || !match.location.IsUsable())
    return BreakpointRecord();
  for (const BreakpointRecord& r : m_sourceBreakpoints)
    if (r.location.SameLine(match.location))
      return r;
  return BreakpointRecord();
}

QList<BreakpointRecord> BreakpointList::GetBreakpoints(bool withoutDerived) const
{
  QList<BreakpointRecord> records = m_sourceBreakpoints.values() + m_addressBreakpoints.values();
  if (withoutDerived)
    records.erase(std::remove_if(records.begin(), records.end(), [](const BreakpointRecord& r) { return r.derived; }),
                  records.end());
  return records;
}

bool BreakpointList::IsBreakpointSetOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const
{
  const BreakpointRecord r = GetBreakpoint(location);
  // Without a record the default one is compared. Its state is off, so asking for any other state
  // gives false.
  return r.state == state && r.actualType == type;
}

bool BreakpointList::IsBreakpointSetOnAddr(U64 address, BP_STATES state, BP_TYPES type) const
{
  const BreakpointRecord r = GetBreakpoint(address);
  return r.state == state && r.actualType == type;
}

bool BreakpointList::HasBreakpointsInFile(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return false;
  for (const BreakpointRecord& r : GetBreakpoints(false)) {
    // Source records have no single address to look up, and derived ones belong to a source line.
    // The range test also keeps the cast below from cutting off upper address bits.
    if (r.derived || r.address > 0xFFFFFFFFull || r.IsSourceBreakpoint())
      continue;
    for (const CSrcLoc& loc : ElfApi::GetSrcLocsAtAddr(static_cast<U32>(r.address)))
      if (loc.SameLine(location))
        return true;
  }
  return false;
}

CSrcLoc BreakpointList::GetNextCodeLoc(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return CSrcLoc();
  if (IsDocumentUnsaved(CSrcLoc::GetFilePath(location)))
    return location;
  if (ElfApi::LineHasCode(location))
    return location;
  for (int n = 1; n <= kMaxCodeLinesAhead; ++n) {
    const CSrcLoc line(location.file, location.line + n);
    if (!ElfApi::LineHasCode(line))
      continue;
    const I64 address = ElfApi::GetAddrOfSrcLoc(line);
    // A negative result means the line has no address to go back from, so the line found is used
    // as it is.
    if (address < 0)
      return line;
    const CSrcLoc last = ElfApi::GetLastSrcLoc(static_cast<U32>(address));
    return last.IsUsable() ? last : line;
  }
  return CSrcLoc();
}

QAddrList BreakpointList::GetCodeAddresses(const CSrcLoc& location)
{
  return ElfApi::GetBreakAddrsOfSrcLoc(location);
}

bool BreakpointList::ResolveLocationAddress(const QString& text, U64* address)
{
  const LocationMatch match = ReadLocation(text, LocationOrder::CodeAddress);
  // The caller's address is written only on success and is otherwise left untouched.
  if (match.Found())
    *address = match.address;
  return match.Found();
}

QList<DataBreakpointRecord> BreakpointList::GetDataBreakpoints(const QStringList& args) const
{
  QList<DataBreakpointRecord> matches;
  for (const DataBreakpointRecord& r : m_dataBreakpoints)
    if (r.MatchesCommandArgs(args))
      matches.append(r);
  return matches;
}

QList<DataBreakpointRecord> BreakpointList::GetDataBreakpointsAt(U64 address) const
{
  // All ones stands for no address. Without this test the cast below would search for a data
  // breakpoint at 0xFFFFFFFF.
  if (address == ~0ull)
    return {};
  // The address is passed as the only Break argument, so the other fields match any value.
  return GetDataBreakpoints(QStringList{QStringLiteral("0x") + FormatHex(static_cast<U32>(address), 8, false, false)});
}

TracepointRecord BreakpointList::GetTracepoint(U64 address) const
{
  for (const TracepointRecord& t : m_tracepoints)
    if (t.Addr == address)
      return t;
  return TracepointRecord();
}

bool BreakpointList::AddressOnLine(U64 address, const CSrcLoc& location) const
{
  // Keeps a wider address, including the all ones of an empty record, from being cut to 32 bits
  // and matching some other line.
  if (address > 0xFFFFFFFFull)
    return false;
  for (const CSrcLoc& loc : ElfApi::GetSrcLocsAtAddr(static_cast<U32>(address)))
    if (loc.SameLine(location))
      return true;
  return false;
}

TracepointRecord BreakpointList::FindTracepoint(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return TracepointRecord();
  for (const TracepointRecord& t : m_tracepoints)
    if (AddressOnLine(t.Addr, location))
      return t;
  return TracepointRecord();
}

TracepointRecord BreakpointList::GetTracepoint(const QString& text) const
{
  // A number is final; a name's address is tried before its line, as a
  // function's declaration line is not the line of its first instruction.
  TracepointRecord found;
  // Returning true ends the search. Each reading overwrites the result of the one before, so if
  // the last one fails a default record is returned.
  ReadLocation(text, LocationOrder::Tracepoint, [&](const LocationMatch& match) {
    found = match.HasAddress() ? GetTracepoint(match.address) : FindTracepoint(match.location);
    return match.reading == LocationReading::HexNumber || found.Exists();
  });
  return found;
}

// ---- Device events ----

void BreakpointList::OnDeviceConnectDone(CONNECT_MODES mode)
{
  // A hook that is not set counts as no program file, so the breakpoints are then restored at
  // once.
  const bool hasProgram = m_hooks.hasProgramFile && m_hooks.hasProgramFile();
  // Attaching restores at once, as does a download connect without a program file. With one, only
  // the flag is set, and any other mode just takes the engine's lists.
  if (mode == CM_ATTACH || mode == CM_ATTACH_HALT || (mode == CM_DOWNLOAD_RESET && !hasProgram))
    RestoreAll();
  else if (mode == CM_DOWNLOAD_RESET)
    // The probe forgets its breakpoints with the download: they go again after it.
    m_restoreAfterDownload = true;
  // The type part of the extras follows the connection.
  Refresh();
}

void BreakpointList::OnDeviceDisconnectDone()
{
  Refresh();
}

void BreakpointList::OnDeviceResetDone(U32, RESET_MODES mode)
{
  if (mode == 3 || mode == 5)
    return;
  // Skip counts are measured against hit counts from the reset on.
  ScheduleJobFields(*CDevice::Instance(), JobFields<JT_RESET_BPS>());
}

void BreakpointList::OnDeviceHaltDone(U32, HALT_REASONS)
{
  // Hit counts may have risen while the program ran, and the records take them over only in a
  // sync.
  Refresh();
}

void BreakpointList::OnDeviceBPStateChanged()
{
  // Refresh() takes all three lists, whichever kind has changed, so this and the next two handlers
  // are alike.
  Refresh();
}

void BreakpointList::OnDeviceWPStateChanged()
{
  Refresh();
}

void BreakpointList::OnDeviceTPStateChanged()
{
  Refresh();
}
