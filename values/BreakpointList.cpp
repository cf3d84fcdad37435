#include "values/BreakpointList.h"

#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "symbols/store/ElfApi.h"
#include "values/LocationReader.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kTooManyDerived = 85;
constexpr int kMaxCodeLinesAhead = 1000;
constexpr int kMaxRecordsPerJob = 256;

CDevice* Device()
{
  return CDevice::Instance();
}

void ReportTooManyDerived()
{
  char text[512] = "";
  ERR_Format(kTooManyDerived, text, sizeof text);
  LogWarning(QString::fromUtf8(text));
}

// The location's code addresses; false for an invalid location and for one
// with more than one job can carry (reported).
bool CodeAddressesOf(const CSrcLoc& location, QAddrList* addresses)
{
  if (!location.IsUsable())
    return false;
  *addresses = ElfApi::GetBreakAddrsOfSrcLoc(location);
  if (addresses->size() > kMaxRecordsPerJob) {
    ReportTooManyDerived();
    return false;
  }
  return true;
}

// One job with the items; none for an empty list.
template <U32 Type, class Item>
void ScheduleItems(std::vector<Item> items)
{
  if (items.empty())
    return;
  JobFields<Type> fields;
  fields.count = static_cast<U32>(items.size());
  fields.items = items.data();
  ScheduleJobFields(*Device(), fields);
}

// One job with up to 256 of the records.
template <U32 Type>
void ScheduleDataBreakpoints(const QList<DataBreakpointRecord>& records)
{
  ScheduleItems<Type>(std::vector<WP>(records.begin(), records.begin() + qMin(records.size(), kMaxRecordsPerJob)));
}

template <U32 Type>
void ScheduleTracepoints(const QList<TracepointRecord>& records)
{
  std::vector<TP> list;
  for (const TracepointRecord& r : records.mid(0, kMaxRecordsPerJob)) {
    TP tp{};
    tp.Operation = static_cast<U8>(r.operation);
    tp.Addr = r.address;
    tp.State = r.state;
    tp.FromSource = r.symbolic ? 1 : 0;
    list.push_back(tp);
  }
  ScheduleItems<Type>(std::move(list));
}

}  // namespace

BreakpointList::BreakpointList()
{
  SyncTracepoints();
}

// ---- Code breakpoints ----

int BreakpointList::FindSource(const CSrcLoc& location) const
{
  for (int i = 0; i < m_sources.size(); ++i)
    if (m_sources.at(i).record.location.SameLine(location))
      return i;
  return -1;
}

int BreakpointList::FindAddress(U64 address) const
{
  for (int i = 0; i < m_instructions.size(); ++i)
    if (m_instructions.at(i).address == address)
      return i;
  return -1;
}

bool BreakpointList::IsDerivedAddress(U32 address) const
{
  for (const SourceBreakpoint& s : m_sources)
    if (s.addresses.contains(address))
      return true;
  return false;
}

BreakpointRecord BreakpointList::GetBreakpoint(U64 address) const
{
  const int index = FindAddress(address);
  return index < 0 ? BreakpointRecord() : m_instructions.at(index);
}

BreakpointRecord BreakpointList::GetBreakpoint(const CSrcLoc& location) const
{
  const int index = FindSource(location);
  return index < 0 ? BreakpointRecord() : m_sources.at(index).record;
}

BreakpointRecord BreakpointList::GetBreakpoint(const QString& text) const
{
  const LocationMatch match = ReadLocation(text, LocationOrder::BreakpointRecord);
  if (match.HasAddress())
    return GetBreakpoint(match.address);
  return match.Found() ? GetBreakpoint(match.location) : BreakpointRecord();
}

QList<BreakpointRecord> BreakpointList::GetRecords() const
{
  QList<BreakpointRecord> records;
  for (const SourceBreakpoint& s : m_sources)
    records.append(s.record);
  records.append(m_instructions);
  return records;
}

bool BreakpointList::HasBreakpointOnAddr(U64 address, BP_STATES state, BP_TYPES type) const
{
  const int index = FindAddress(address);
  return index >= 0 && m_instructions.at(index).state == state && m_instructions.at(index).actualType == type;
}

bool BreakpointList::HasBreakpointOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const
{
  const int index = FindSource(location);
  return index >= 0 && m_sources.at(index).record.state == state && m_sources.at(index).record.actualType == type;
}

bool BreakpointList::HasBreakpointsInFile(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return false;
  for (const BreakpointRecord& r : m_instructions)
    if (!r.derived && r.state != BP_STATE_OFF && AddressOnLine(r.address, location))
      return true;
  return false;
}

CSrcLoc BreakpointList::GetNextCodeLoc(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return CSrcLoc();
  if (m_isUnsaved && m_isUnsaved(CSrcLoc::GetFilePath(location)))
    return location;
  if (ElfApi::LineHasCode(location))
    return location;
  for (int n = 1; n <= kMaxCodeLinesAhead; ++n) {
    const CSrcLoc line(location.file, location.line + n);
    if (!ElfApi::LineHasCode(line))
      continue;
    const I64 address = ElfApi::GetAddrOfSrcLoc(line);
    if (address < 0)
      return line;
    const CSrcLoc last = ElfApi::GetLastSrcLoc(static_cast<U32>(address));
    return last.IsUsable() ? last : line;
  }
  return CSrcLoc();
}

void BreakpointList::SetBreakpointsOnSrcLoc(const CSrcLoc& location, BP_STATES state, BP_TYPES type)
{
  QAddrList addresses;
  if (!CodeAddressesOf(location, &addresses))
    return;
  int index = FindSource(location);
  if (index < 0) {
    SourceBreakpoint s;
    s.record.location = location;
    m_sources.append(s);
    index = m_sources.size() - 1;
  }
  SourceBreakpoint& s = m_sources[index];
  s.record.state = state;
  s.record.permittedType = type;
  s.addresses.clear();
  for (U32 a : addresses)
    s.addresses.append(a);
  if (addresses.isEmpty())
    return;
  if (addresses.size() == 1) {
    Device()->SetBreakpointAsync(addresses.first(), state, type);
    return;
  }
  std::vector<U32> list(addresses.begin(), addresses.end());
  JobFields<JT_SET_BPS> fields;
  fields.count = static_cast<U32>(list.size());
  fields.items = list.data();
  fields.state = state;
  fields.type = type;
  ScheduleJobFields(*Device(), fields);
}

void BreakpointList::ClearBreakpointsOnSrcLoc(const CSrcLoc& location)
{
  QAddrList addresses;
  if (!CodeAddressesOf(location, &addresses))
    return;
  const int index = FindSource(location);
  if (index >= 0)
    m_sources.removeAt(index);
  if (addresses.isEmpty()) {
    Device()->ClearBreakpointAsync(0xFFFFFFFF);
    return;
  }
  std::vector<U32> list(addresses.begin(), addresses.end());
  Device()->ClearBreakpointsAsync(static_cast<U32>(list.size()), list.data());
}

void BreakpointList::SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type)
{
  if (state == BP_STATE_OFF || state == BP_STATE_ON || state == BP_STATE_DISABLED)
    Device()->SetBreakpointAsync(address, state, type);
}

void BreakpointList::ClearAllBreakpointsAsync()
{
  m_sources.clear();
  Device()->ClearAllBreakpointsAsync();
}

void BreakpointList::EditBreakpoint(const BreakpointRecord& record)
{
  const int source = record.location.IsUsable() ? FindSource(record.location) : -1;
  if (source >= 0) {
    m_sources[source].record = record;
  } else {
    const int index = FindAddress(record.address);
    if (index >= 0)
      m_instructions[index] = record;
    else if (record.NamesBreakpoint())
      m_instructions.append(record);
  }
  emit Changed();
}

void BreakpointList::OnBPTypeChanged(int type)
{
  for (SourceBreakpoint& s : m_sources)
    s.record.permittedType = static_cast<BP_TYPES>(type);
}

void BreakpointList::OnSourceEdited(const CSrcLoc& edited, int delta)
{
  if (!edited.IsUsable() || delta == 0)
    return;
  const QList<BreakpointRecord> records = GetRecords();
  const auto moves = [&edited](const BreakpointRecord& r) {
    return r.location.IsUsable() && r.location.file == edited.file && r.location.line >= edited.line;
  };
  // All cleared first: a breakpoint may move onto a line another one leaves.
  for (const BreakpointRecord& r : records)
    if (moves(r))
      ClearBreakpointsOnSrcLoc(r.location);
  for (const BreakpointRecord& r : records) {
    if (!moves(r))
      continue;
    CSrcLoc to = r.location;
    // Lines removed above the edit never take a breakpoint above line 1.
    to.line = static_cast<U32>(std::max<I64>(1, I64(to.line) + delta));
    SetBreakpointsOnSrcLoc(to, r.state, r.permittedType);
  }
  emit Changed();
}

bool BreakpointList::ResolveLocationAddress(const QString& text, U64* address)
{
  const LocationMatch match = ReadLocation(text, LocationOrder::CodeAddress);
  if (match.Found())
    *address = match.address;
  return match.Found();
}

void BreakpointList::SyncCodeBreakpoints()
{
  QList<BreakpointRecord> instructions;
  const U64 hidden = Device()->TempBPAddr.load();
  for (const DEVICE_BP& bp : Device()->GetBreakpoints()) {
    if (bp.Addr == hidden && bp.State == BP_STATE_ON_HIDDEN)
      continue;
    const int old = FindAddress(bp.Addr);
    BreakpointRecord record = old >= 0 ? m_instructions.at(old) : BreakpointRecord();
    record.address = bp.Addr;
    record.state = bp.State;
    record.permittedType = bp.Type;
    record.actualType = bp.ImplType;
    record.derived = IsDerivedAddress(bp.Addr);
    instructions.append(record);
  }
  m_instructions = instructions;
  for (SourceBreakpoint& s : m_sources) {
    for (const BreakpointRecord& r : m_instructions) {
      if (!s.addresses.isEmpty() && r.address == s.addresses.first()) {
        s.record.state = r.state;
        s.record.actualType = r.actualType;
        s.record.address = r.address;
      }
    }
  }
  emit Changed();
}

// ---- Data breakpoints ----

QList<DataBreakpointRecord> BreakpointList::GetDataBreakpoints(const QStringList& args) const
{
  QList<DataBreakpointRecord> matches;
  DataBreakpointRecord wanted;
  if (ParseDataBreakpointArgs(wanted, args) < 0)
    return matches;
  const bool hexAddress = !QString(wanted.SymbolText).size();
  const int given = args.size() - (hexAddress ? 2 : 1);
  for (const DataBreakpointRecord& r : m_data) {
    if (r.Addr != wanted.Addr)
      continue;
    if (hexAddress && args.size() > 1 && r.AddrMask != wanted.AddrMask)
      continue;
    if (given > 0 && r.AccessType != wanted.AccessType)
      continue;
    if (given > 1 && r.AccessSize != wanted.AccessSize)
      continue;
    if (given > 2 && r.MatchValue != wanted.MatchValue)
      continue;
    if (given > 3 && r.ValueMask != wanted.ValueMask)
      continue;
    matches.append(r);
  }
  return matches;
}

void BreakpointList::SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  ScheduleDataBreakpoints<JT_SET_WPS>(records);
}

void BreakpointList::ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  ScheduleDataBreakpoints<JT_CLEAR_WPS>(records);
}

void BreakpointList::SyncDataBreakpoints()
{
  std::vector<WP> records(kMaxWatchpoints);
  const U32 count = Device()->GetWatchpoints(records.data());
  m_data.clear();
  for (U32 i = 0; i < count; ++i)
    m_data.append(records[i]);
  emit Changed();
}

// ---- Tracepoints ----

TracepointRecord BreakpointList::GetTracepoint(U64 address) const
{
  for (const TracepointRecord& r : m_tracepoints)
    if (r.address == address)
      return r;
  return TracepointRecord();
}

TracepointRecord BreakpointList::GetTracepoint(const QString& location) const
{
  // A number is final; a name's address is tried before its line, as a
  // function's declaration line is not the line of its first instruction.
  TracepointRecord found;
  ReadLocation(location, LocationOrder::Tracepoint, [&](const LocationMatch& match) {
    found = match.HasAddress() ? GetTracepoint(match.address) : FindTracepoint(match.location);
    return match.reading == LocationReading::HexNumber || found.address != ~0ull;
  });
  return found;
}

TracepointRecord BreakpointList::FindTracepoint(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return TracepointRecord();
  for (const TracepointRecord& r : m_tracepoints)
    if (AddressOnLine(r.address, location))
      return r;
  return TracepointRecord();
}

void BreakpointList::SetTracepointsAsync(const QList<TracepointRecord>& records)
{
  ScheduleTracepoints<JT_SET_TPS>(records);
}

void BreakpointList::ClearTracepointsAsync(const QList<TracepointRecord>& records)
{
  ScheduleTracepoints<JT_CLEAR_TPS>(records);
}

void BreakpointList::ClearAllTracepointsAsync()
{
  ScheduleJobFields(*Device(), JobFields<JT_CLEAR_ALL_TPS>());
}

void BreakpointList::SyncTracepoints()
{
  std::vector<TP> records(kMaxTracepoints);
  const U32 count = Device()->GetTracepoints(records.data());
  m_tracepoints.clear();
  for (U32 i = 0; i < count && i < kMaxTracepoints; ++i) {
    TracepointRecord r;
    r.operation = records[i].Operation == TP_OP_START ? TP_OP_START : TP_OP_STOP;
    r.address = records[i].Addr;
    r.state = records[i].State;
    r.symbolic = records[i].FromSource != 0;
    m_tracepoints.append(r);
  }
  emit Changed();
}

bool BreakpointList::AddressOnLine(U64 address, const CSrcLoc& location) const
{
  if (address > 0xFFFFFFFFull)
    return false;
  const U32 program = ElfApi::GetProgramId();
  if (program != m_addrLocsProgram) {
    m_addrLocs.clear();
    m_addrLocsProgram = program;
  }
  auto it = m_addrLocs.find(address);
  if (it == m_addrLocs.end())
    it = m_addrLocs.insert(address, ElfApi::GetSrcLocsAtAddr(static_cast<U32>(address)));
  for (const CSrcLoc& loc : *it)
    if (loc.SameLine(location))
      return true;
  return false;
}

// ---- The engine's events ----

void BreakpointList::OnDeviceSetBPDone(U32)
{
  SyncCodeBreakpoints();
}

void BreakpointList::OnDeviceSetBPsDone(U32, U32*)
{
  SyncCodeBreakpoints();
}

void BreakpointList::OnDeviceClearBPDone(U32)
{
  SyncCodeBreakpoints();
}

void BreakpointList::OnDeviceClearBPsDone(U32, U32*)
{
  SyncCodeBreakpoints();
}

void BreakpointList::OnDeviceClearAllBPsDone()
{
  SyncCodeBreakpoints();
}

void BreakpointList::OnDeviceBPStateChanged()
{
  SyncCodeBreakpoints();
}

void BreakpointList::OnDeviceSetWPsDone(U32, WP*)
{
  SyncDataBreakpoints();
}

void BreakpointList::OnDeviceClearWPsDone(U32, WP*)
{
  SyncDataBreakpoints();
}

void BreakpointList::OnDeviceClearAllWPsDone()
{
  SyncDataBreakpoints();
}

void BreakpointList::OnDeviceWPStateChanged()
{
  SyncDataBreakpoints();
}

void BreakpointList::OnDeviceTPStateChanged()
{
  SyncTracepoints();
}
