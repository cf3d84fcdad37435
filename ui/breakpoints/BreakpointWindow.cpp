#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/NumberParse.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "values/LocationReader.h"

#include <QAction>
#include <QIcon>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kTooManyDerived = 85;
constexpr int kMaxCodeLinesAhead = 1000;
constexpr int kMaxRecordsPerJob = 256;

CDevice* Device()
{
  return CDevice::Instance();
}

// A whole-text hexadecimal number, with or without "0x".
bool ReadHex(const QString& text, U64* value)
{
  QString digits = text.trimmed();
  if (digits.startsWith("0x", Qt::CaseInsensitive))
    digits = digits.mid(2);
  if (digits.isEmpty())
    return false;
  bool ok = false;
  *value = digits.toULongLong(&ok, 16);
  return ok;
}

bool ReadCNumber(const QString& text, U64* value)
{
  bool ok = false;
  *value = text.trimmed().toULongLong(&ok, 0);
  return ok;
}

void ReportTooManyDerived()
{
  char text[512] = "";
  ERR_Format(kTooManyDerived, text, sizeof text);
  LogWarning(QString::fromUtf8(text));
}

// Two records watch the same thing.
bool SameWatch(const WP& a, const WP& b)
{
  return a.Addr == b.Addr && a.AddrMask == b.AddrMask && a.MatchValue == b.MatchValue &&
         a.ValueMask == b.ValueMask && a.AccessType == b.AccessType && a.AccessSize == b.AccessSize;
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

// One job with up to 256 of the records; none for an empty list.
template <U32 Type>
void ScheduleDataBreakpoints(const QList<DataBreakpointRecord>& records)
{
  std::vector<WP> list(records.begin(), records.begin() + qMin(records.size(), kMaxRecordsPerJob));
  if (list.empty())
    return;
  JobFields<Type> fields;
  fields.count = static_cast<U32>(list.size());
  fields.items = list.data();
  ScheduleJobFields(*Device(), fields);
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
  if (list.empty())
    return;
  JobFields<Type> fields;
  fields.count = static_cast<U32>(list.size());
  fields.items = list.data();
  ScheduleJobFields(*Device(), fields);
}

}  // namespace

int ParseDataBreakpointArgs(DataBreakpointRecord& out, const QStringList& args)
{
  std::memset(&out, 0, sizeof out);
  out.AccessType = AT_WRITE_ONLY;
  out.AccessSize = AW_ANY;
  out.ValueMask = ~0ull;
  if (args.isEmpty())
    return -1;
  const QString first = args.at(0).trimmed();
  const LocationMatch match = ReadLocation(first, LocationOrder::DataBreakpoint);
  if (!match.Found())
    return -1;
  out.Addr = static_cast<U32>(match.address);
  int next = 1;
  if (match.reading == LocationReading::HexNumber) {
    if (args.size() > 1) {
      U64 mask = 0;
      if (!ReadCNumber(args.at(1), &mask) && !ReadHex(args.at(1), &mask))
        return -2;
      out.AddrMask = static_cast<U32>(mask);
    }
    next = 2;
  } else {
    const QByteArray text = first.toUtf8();
    std::strncpy(out.SymbolText, text.constData(), sizeof out.SymbolText - 1);
  }
  // Access type, access size, match value, value mask.
  for (int i = next; i < args.size() && i < next + 4; ++i) {
    const QString arg = args.at(i).trimmed();
    const int field = i - next;
    if (field < 2) {
      const int n = ParseEnumValue(arg);
      if (n < 0)
        return -(i + 1);
      (field == 0 ? out.AccessType : out.AccessSize) = static_cast<U32>(n);
    } else {
      U64 n = 0;
      if (!ReadCNumber(arg, &n))
        return -(i + 1);
      if (field == 2)
        out.MatchValue = static_cast<U32>(n);
      else
        out.ValueMask = n;
    }
  }
  return 0;
}

namespace {
CBreakpointWindow* g_instance = nullptr;
}

CBreakpointWindow* CBreakpointWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CBreakpointWindow(parent);
  return g_instance;
}

bool CBreakpointWindow::Exists()
{
  return g_instance != nullptr;
}

namespace {

// The actions the code windows call on an address, with the texts and
// icons of their menu entries.
struct BpActionInfo {
  int command;
  const char* name;
  const char* text;
  const char* icon;
  const char* slot;
};

const BpActionInfo kBpActions[] = {
  {kBPSet, "actionBPSet", "Set &Breakpoint", "breakpoint-16.png", SLOT(OnActionSetTriggeredBP())},
  {kBPClear, "actionBPClear", "&Clear Breakpoint", "breakpoint-clear-16.png", SLOT(OnActionClearTriggeredBP())},
  {kBPEnable, "actionBPEnable", "&Enable Breakpoint", "breakpoint-16.png", SLOT(OnActionEnableTriggeredBP())},
  {kBPDisable, "actionBPDisable", "&Disable Breakpoint", "breakpoint-clear.png", SLOT(OnActionDisableTriggeredBP())},
  {kBPEditDialog, "actionBPEditDialog", "&Edit Breakpoint...", "breakpoint-edit.png", nullptr},
  {kBPSetStartTP, "actionBPSetStartTP", "Set Tracepoint (Start)", "tracepoint-16-start.png",
   SLOT(OnActionSetStartTriggeredTP())},
  {kBPClearStartTP, "actionBPClearStartTP", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearStartTriggeredTP())},
  {kBPSetStopTP, "actionBPSetStopTP", "Set Tracepoint (Stop)", "tracepoint-16-stop.png",
   SLOT(OnActionSetStopTriggeredTP())},
  {kBPClearStopTP, "actionBPClearStopTP", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearStopTriggeredTP())},
};

QString AddressLocationText(U32 address)
{
  return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace

CBreakpointWindow::CBreakpointWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Break & Tracepoints"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  CreateActions();
  SyncTracepoints();
}

void CBreakpointWindow::CreateActions()
{
  for (const BpActionInfo& info : kBpActions) {
    auto* action = new QAction(GetIcon(QString::fromLatin1(info.icon)), tr(info.text), this);
    action->setObjectName(info.name);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);
    if (info.slot)
      connect(action, SIGNAL(triggered()), this, info.slot);
  }
  // The window's own actions take over from the main window's stand-ins.
  LinkWindowActions(this);
  UpdateActions();
}

CBreakpointWindow::~CBreakpointWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

int CBreakpointWindow::FindSource(const CSrcLoc& location) const
{
  for (int i = 0; i < m_sources.size(); ++i)
    if (m_sources.at(i).record.location.SameLine(location))
      return i;
  return -1;
}

int CBreakpointWindow::FindAddress(U64 address) const
{
  for (int i = 0; i < m_instructions.size(); ++i)
    if (m_instructions.at(i).address == address)
      return i;
  return -1;
}

bool CBreakpointWindow::IsDerivedAddress(U32 address) const
{
  for (const SourceBreakpoint& s : m_sources)
    if (s.addresses.contains(address))
      return true;
  return false;
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(U64 address) const
{
  const int index = FindAddress(address);
  return index < 0 ? BreakpointRecord() : m_instructions.at(index);
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const CSrcLoc& location) const
{
  const int index = FindSource(location);
  return index < 0 ? BreakpointRecord() : m_sources.at(index).record;
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const QString& text) const
{
  const LocationMatch match = ReadLocation(text, LocationOrder::BreakpointRecord);
  if (match.HasAddress())
    return GetBreakpoint(match.address);
  return match.Found() ? GetBreakpoint(match.location) : BreakpointRecord();
}

bool CBreakpointWindow::HasBreakpointOnAddr(U64 address, BP_STATES state, BP_TYPES type) const
{
  const int index = FindAddress(address);
  return index >= 0 && m_instructions.at(index).state == state && m_instructions.at(index).actualType == type;
}

bool CBreakpointWindow::HasBreakpointOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const
{
  const int index = FindSource(location);
  return index >= 0 && m_sources.at(index).record.state == state && m_sources.at(index).record.actualType == type;
}

CSrcLoc CBreakpointWindow::GetNextCodeLoc(const CSrcLoc& location) const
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

void CBreakpointWindow::SetBreakpointsOnSrcLoc(const CSrcLoc& location, BP_STATES state, BP_TYPES type)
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

void CBreakpointWindow::ClearBreakpointsOnSrcLoc(const CSrcLoc& location)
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

void CBreakpointWindow::SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type)
{
  if (state == BP_STATE_OFF || state == BP_STATE_ON || state == BP_STATE_DISABLED)
    Device()->SetBreakpointAsync(address, state, type);
}

void CBreakpointWindow::ClearAllBreakpointsAsync()
{
  m_sources.clear();
  Device()->ClearAllBreakpointsAsync();
}

void CBreakpointWindow::EditBreakpoint(const BreakpointRecord& record)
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
  Repaint();
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpoints(const QStringList& args) const
{
  QList<DataBreakpointRecord> matches;
  DataBreakpointRecord wanted;
  if (ParseDataBreakpointArgs(wanted, args) < 0)
    return matches;
  // Fields not given match any value.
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

void CBreakpointWindow::SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  ScheduleDataBreakpoints<JT_SET_WPS>(records);
}

void CBreakpointWindow::ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  ScheduleDataBreakpoints<JT_CLEAR_WPS>(records);
}

bool CBreakpointWindow::ResolveLocationAddress(const QString& text, U64* address)
{
  const LocationMatch match = ReadLocation(text, LocationOrder::CodeAddress);
  if (match.Found())
    *address = match.address;
  return match.Found();
}

TracepointRecord CBreakpointWindow::GetTracepoint(const QString& location) const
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

void CBreakpointWindow::SetTracepointsAsync(const QList<TracepointRecord>& records)
{
  ScheduleTracepoints<JT_SET_TPS>(records);
}

void CBreakpointWindow::ClearTracepointsAsync(const QList<TracepointRecord>& records)
{
  ScheduleTracepoints<JT_CLEAR_TPS>(records);
}

void CBreakpointWindow::ClearAllTracepointsAsync()
{
  ScheduleJobFields(*Device(), JobFields<JT_CLEAR_ALL_TPS>());
}

void CBreakpointWindow::OnBreakpointHit(U32 pc)
{
  const int index = FindAddress(pc);
  if (index < 0)
    return;
  // A breakpoint's script function runs through the main window once it exists.
  Repaint();
}

void CBreakpointWindow::OnBPTypeChanged(int type)
{
  for (SourceBreakpoint& s : m_sources)
    s.record.permittedType = static_cast<BP_TYPES>(type);
}

void CBreakpointWindow::OnSourceEdited(const CSrcLoc& edited, int delta)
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
  Repaint();
}

QList<BreakpointRecord> CBreakpointWindow::GetRecords() const
{
  QList<BreakpointRecord> records;
  for (const SourceBreakpoint& s : m_sources)
    records.append(s.record);
  records.append(m_instructions);
  return records;
}

void CBreakpointWindow::SyncCodeBreakpoints()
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
  // A source breakpoint's state and implementation follow its first address.
  for (SourceBreakpoint& s : m_sources) {
    for (const BreakpointRecord& r : m_instructions) {
      if (!s.addresses.isEmpty() && r.address == s.addresses.first()) {
        s.record.state = r.state;
        s.record.actualType = r.actualType;
        s.record.address = r.address;
      }
    }
  }
  UpdateActions();
}

void CBreakpointWindow::SyncTracepoints()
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
}

TracepointRecord CBreakpointWindow::GetTracepoint(U64 address) const
{
  for (const TracepointRecord& r : m_tracepoints)
    if (r.address == address)
      return r;
  return TracepointRecord();
}

bool CBreakpointWindow::AddressOnLine(U64 address, const CSrcLoc& location) const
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

TracepointRecord CBreakpointWindow::FindTracepoint(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return TracepointRecord();
  for (const TracepointRecord& r : m_tracepoints)
    if (AddressOnLine(r.address, location))
      return r;
  return TracepointRecord();
}

bool CBreakpointWindow::HasBreakpointsInFile(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return false;
  for (const BreakpointRecord& r : m_instructions)
    if (!r.derived && r.state != BP_STATE_OFF && AddressOnLine(r.address, location))
      return true;
  return false;
}

void CBreakpointWindow::OnInstSelected(I64 addr)
{
  m_selectedAddr = addr >= 0 && addr <= 0xFFFFFFFFll ? addr : -1;
  m_selectedLoc = CSrcLoc();
  UpdateActions();
}

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc location, int)
{
  m_selectedLoc = location.IsUsable() ? location : CSrcLoc();
  m_selectedAddr = -1;
  UpdateActions();
}

void CBreakpointWindow::UpdateActions()
{
  const bool onLine = m_selectedLoc.IsUsable();
  const bool has = m_selectedAddr >= 0 || onLine;
  BreakpointRecord bp;
  TracepointRecord tp;
  if (onLine) {
    bp = GetBreakpoint(m_selectedLoc);
    tp = FindTracepoint(m_selectedLoc);
  } else if (has) {
    bp = GetBreakpoint(U64(m_selectedAddr));
    tp = GetTracepoint(U64(m_selectedAddr));
  }
  const int s = bp.state;
  const bool d = bp.derived;
  const bool mixed = s == BP_STATE_MIXED;
  const bool start = tp.operation == TP_OP_START;
  const struct {
    int command;
    bool on;
  } states[] = {
    {kBPSet, has && !d && s == BP_STATE_OFF},
    {kBPClear, has && !d && s != BP_STATE_OFF},
    {kBPEnable, has && (s == BP_STATE_DISABLED || mixed)},
    {kBPDisable, has && (s == BP_STATE_ON || mixed)},
    {kBPEditDialog, has && s != BP_STATE_OFF},
    {kBPSetStartTP, has && tp.state == BP_STATE_OFF},
    {kBPSetStopTP, has && tp.state == BP_STATE_OFF},
    {kBPClearStartTP, has && tp.state != BP_STATE_OFF && start},
    {kBPClearStopTP, has && tp.state != BP_STATE_OFF && !start},
  };
  for (const auto& st : states) {
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (GetCommandIndex(action) != st.command)
        continue;
      action->setVisible(st.on);
      SetActionAvailable(action, st.on);
    }
  }
  CWindow::UpdateActions();
}

bool CBreakpointWindow::GetActionAddress(int command, U32* address) const
{
  const QStringList args = GetCommandArgs(command);
  if (args.isEmpty() || args.first().trimmed().isEmpty()) {
    if (m_selectedLoc.IsUsable()) {
      // A line's tracepoint goes on its first address.
      const I64 first = ElfApi::GetAddrOfSrcLoc(m_selectedLoc);
      if (first < 0 || first > 0xFFFFFFFFll)
        return false;
      *address = static_cast<U32>(first);
      return true;
    }
    if (m_selectedAddr < 0)
      return false;
    *address = static_cast<U32>(m_selectedAddr);
    return true;
  }
  const LocationMatch match = ReadLocation(args.first(), LocationOrder::HexAddress);
  if (args.size() > 1 || !match.Found()) {
    SetCommandStatusText(command, "invalid parameter", args.join(QLatin1Char(',')));
    return false;
  }
  *address = static_cast<U32>(match.address);
  return true;
}

void CBreakpointWindow::RunOnAddress(int command, int target, const QVariant& first)
{
  U32 address = 0;
  if (!GetActionAddress(command, &address))
    return;
  if (first.isValid())
    PerformCommand(target, first, AddressLocationText(address));
  else
    PerformCommand(target, AddressLocationText(address));
  UpdateActions();
}

// A selected line without an address argument: the source-line command,
// which works on all of the line's addresses.
void CBreakpointWindow::RunOnLine(int target)
{
  PerformCommand(target, CSrcLoc::ToString(m_selectedLoc));
  UpdateActions();
}

// A selected line without an address argument: the line's command, else
// the address command.
void CBreakpointWindow::RunOnLineOrAddress(int command, int lineTarget, int addressTarget)
{
  if (m_selectedLoc.IsUsable() && GetCommandArgs(command).value(0).trimmed().isEmpty())
    RunOnLine(lineTarget);
  else
    RunOnAddress(command, addressTarget);
}

void CBreakpointWindow::OnActionSetTriggeredBP()
{
  RunOnLineOrAddress(kBPSet, kBreakSetOnSrc, kBreakSet);
}

void CBreakpointWindow::OnActionClearTriggeredBP()
{
  RunOnLineOrAddress(kBPClear, kBreakClearOnSrc, kBreakClear);
}

void CBreakpointWindow::OnActionEnableTriggeredBP()
{
  RunOnLineOrAddress(kBPEnable, kBreakEnableOnSrc, kBreakEnable);
}

void CBreakpointWindow::OnActionDisableTriggeredBP()
{
  RunOnLineOrAddress(kBPDisable, kBreakDisableOnSrc, kBreakDisable);
}

void CBreakpointWindow::OnActionSetStartTriggeredTP()
{
  RunOnAddress(kBPSetStartTP, kTraceSetPoint, QStringLiteral("TP_OP_START"));
}

void CBreakpointWindow::OnActionSetStopTriggeredTP()
{
  RunOnAddress(kBPSetStopTP, kTraceSetPoint, QStringLiteral("TP_OP_STOP"));
}

void CBreakpointWindow::OnActionClearStartTriggeredTP()
{
  RunOnAddress(kBPClearStartTP, kTraceClearPoint);
}

void CBreakpointWindow::OnActionClearStopTriggeredTP()
{
  RunOnAddress(kBPClearStopTP, kTraceClearPoint);
}

void CBreakpointWindow::SyncDataBreakpoints()
{
  std::vector<WP> records(kMaxWatchpoints);
  const U32 count = Device()->GetWatchpoints(records.data());
  m_data.clear();
  for (U32 i = 0; i < count; ++i)
    m_data.append(records[i]);
}

void CBreakpointWindow::OnDeviceSetBPDone(U32)
{
  SyncCodeBreakpoints();
}

void CBreakpointWindow::OnDeviceSetBPsDone(U32, U32*)
{
  SyncCodeBreakpoints();
}

void CBreakpointWindow::OnDeviceClearBPDone(U32)
{
  SyncCodeBreakpoints();
}

void CBreakpointWindow::OnDeviceClearBPsDone(U32, U32*)
{
  SyncCodeBreakpoints();
}

void CBreakpointWindow::OnDeviceClearAllBPsDone()
{
  SyncCodeBreakpoints();
}

void CBreakpointWindow::OnDeviceSetWPsDone(U32, WP*)
{
  SyncDataBreakpoints();
}

void CBreakpointWindow::OnDeviceClearWPsDone(U32, WP*)
{
  SyncDataBreakpoints();
}

void CBreakpointWindow::OnDeviceClearAllWPsDone()
{
  SyncDataBreakpoints();
}

void CBreakpointWindow::OnDeviceBPStateChanged()
{
  SyncCodeBreakpoints();
}

void CBreakpointWindow::OnDeviceTPStateChanged()
{
  SyncTracepoints();
  UpdateActions();
}

void CBreakpointWindow::OnDeviceWPStateChanged()
{
  SyncDataBreakpoints();
}
