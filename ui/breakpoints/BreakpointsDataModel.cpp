#include "ui/breakpoints/BreakpointsDataModel.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "values/LocationReader.h"

#include <QSize>

#include <algorithm>
#include <vector>

namespace {

constexpr int kBreakpointNotSet = 86;
constexpr U32 kMaxListEntries = 256;

CDevice* Device()
{
  return CDevice::Instance();
}

void ReportNotSet()
{
  char text[512] = "";
  ERR_Format(kBreakpointNotSet, text, sizeof text);
  LogError(QString::fromUtf8(text));
}

// A row's identity: equal keys of different kinds never meet.
struct RowIdentity {
  U32 kind;
  U64 key;
  bool operator==(const RowIdentity& o) const { return kind == o.kind && key == o.key; }
};

int GroupOf(U32 kind)
{
  switch (kind) {
  case BRK_SOURCE:
  case BRK_ADDRESS:
    return 0;
  case BRK_DATA:
    return 1;
  case BRK_TRACE_START:
  case BRK_TRACE_STOP:
    return 2;
  default:
    return -1;
  }
}

U64 DataKey(const DataBreakpointRecord& r)
{
  return static_cast<U32>((r.Addr + 713u) * 31u + r.AddrMask);
}

U64 TraceKey(const TracepointRecord& r)
{
  return static_cast<U32>((r.Operation + 713u) * 31u + static_cast<U32>(r.Addr));
}

QString Simplified(const QString& text)
{
  return text.simplified();
}

}  // namespace

CBreakpointsDataModel::CBreakpointsDataModel(CModelViewWindow* owner) : CTableModel(owner) {}

CBreakpointsDataModel::~CBreakpointsDataModel()
{
  qDeleteAll(m_rows);
}

// ---- Item model ----

BreakpointRow* CBreakpointsDataModel::RowOf(const QModelIndex& index) const
{
  if (!index.isValid() || index.model() != this)
    return nullptr;
  return static_cast<BreakpointRow*>(index.internalPointer());
}

QModelIndex CBreakpointsDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (column < 0 || column >= BPC_COUNT || row < 0)
    return QModelIndex();
  if (parent.isValid()) {
    const BreakpointRow* p = RowOf(parent);
    if (!p || row >= p->children.size())
      return QModelIndex();
    return createIndex(row, column, p->children.at(row));
  }
  if (row >= m_rows.size())
    return QModelIndex();
  return createIndex(row, column, m_rows.at(row));
}

QModelIndex CBreakpointsDataModel::parent(const QModelIndex& child) const
{
  const BreakpointRow* r = RowOf(child);
  if (!r || !r->parent)
    return QModelIndex();
  return createIndex(r->parent->row, 0, r->parent);
}

int CBreakpointsDataModel::rowCount(const QModelIndex& parent) const
{
  if (!parent.isValid())
    return m_rows.size();
  if (parent.column() != 0)
    return 0;
  const BreakpointRow* r = RowOf(parent);
  return r ? r->children.size() : 0;
}

int CBreakpointsDataModel::columnCount(const QModelIndex&) const
{
  return BPC_COUNT;
}

bool CBreakpointsDataModel::hasChildren(const QModelIndex& parent) const
{
  if (!parent.isValid())
    return true;
  const BreakpointRow* r = RowOf(parent);
  return r && parent.column() == 0 && !r->children.isEmpty();
}

QVariant CBreakpointsDataModel::data(const QModelIndex& index, int role) const
{
  const BreakpointRow* r = RowOf(index);
  if (!r)
    return QVariant();
  const int col = index.column();
  switch (role) {
  case Qt::DisplayRole:
    switch (col) {
    case BPC_TYPE:
      return r->type;
    case BPC_LOCATION:
      return r->location;
    case BPC_EXTRAS:
      return r->extras;
    default:
      return QString();
    }
  case Qt::DecorationRole:
    return col == BPC_TYPE ? QVariant(r->icon) : QVariant();
  case Qt::ForegroundRole:
    if (col == BPC_LOCATION && r->parent)
      return ShadeColor(GetTextColor(true), 115);
    break;
  case Qt::CheckStateRole:
    if (col != BPC_CHECK)
      return QVariant();
    if (r->state == BP_STATE_ON)
      return Qt::Checked;
    return r->state == BP_STATE_MIXED ? Qt::PartiallyChecked : Qt::Unchecked;
  case Qt::SizeHintRole:
    if (col == BPC_CHECK)
      return QSize(30, 0);
    return GetOwner() ? QVariant(GetOwner()->GetItemSizeHint(index)) : QVariant();
  case ITEM_ROLE_VALUE:
    return r->row;
  case ITEM_ROLE_ID:
    return static_cast<qulonglong>(r->key);
  case ITEM_ROLE_TOOLTIP_TITLE:
    return static_cast<int>(BPC_LOCATION);
  default:
    break;
  }
  return CTableModel::data(index, role);
}

bool CBreakpointsDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if ((role != Qt::EditRole && role != Qt::CheckStateRole) || index.column() != BPC_CHECK)
    return CTableModel::setData(index, value, role);
  const BreakpointRow* r = RowOf(index);
  if (!r || r->kind < BRK_SOURCE || r->kind > BRK_TRACE_STOP)
    return false;
  // A check state: Unchecked is 0, Checked 2 (and partly 1) read as true.
  const bool enable = value.toInt() != 0;
  switch (r->kind) {
  case BRK_SOURCE:
  case BRK_ADDRESS: {
    const BreakpointRecord record = GetBreakpoint(index);
    if (record.IsSourceBreakpoint())
      PerformCommand(enable ? kBreakEnableOnSrc : kBreakDisableOnSrc, record.GetLocationText());
    else if (record.address != ~0ull)
      PerformCommand(enable ? kBreakEnable : kBreakDisable, record.GetLocationText());
    break;
  }
  case BRK_DATA: {
    const DataBreakpointRecord record = GetDataBreakpoint(index);
    if (record.Exists()) {
      const bool symbol = !record.GetSymbolText().isEmpty();
      const int command = enable ? (symbol ? kBreakEnableOnSymbol : kBreakEnableOnData)
                                 : (symbol ? kBreakDisableOnSymbol : kBreakDisableOnData);
      PerformCommandWithArgs(command, record.GetCommandArgs());
    }
    break;
  }
  default: {
    const TracepointRecord record = GetTracepoint(index);
    if (record.Exists())
      PerformCommand(enable ? kTraceEnablePoint : kTraceDisablePoint, record.GetLocationText());
    break;
  }
  }
  return true;
}

QVariant CBreakpointsDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    static const char* const kTitles[BPC_COUNT] = {"", "Type", "Location", "Extras"};
    if (section >= 0 && section < BPC_COUNT)
      return QString::fromLatin1(kTitles[section]);
  }
  return CTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CBreakpointsDataModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags f = CTableModel::flags(index);
  if (index.isValid() && index.column() == BPC_CHECK)
    f |= Qt::ItemIsUserCheckable;
  return f;
}

void CBreakpointsDataModel::Clear()
{
  BeginReset();
  m_sourceBreakpoints.clear();
  m_addressBreakpoints.clear();
  m_dataBreakpoints.clear();
  m_tracepoints.clear();
  m_derivedAddresses.clear();
  qDeleteAll(m_rows);
  m_rows.clear();
  EndReset();
}

// ---- Update ----

void CBreakpointsDataModel::Update()
{
  BeginReset();
  // The instruction texts are the source texts of address breakpoints:
  // disassembled before they are read.
  WarmDisassemblyCache();
  SyncAddressBreakpoints();
  RefreshSourceBreakpoints();
  std::vector<WP> data(kMaxWatchpoints);
  const U32 dataCount = std::min(Device()->GetWatchpoints(data.data()), kMaxListEntries);
  m_dataBreakpoints.clear();
  for (U32 i = 0; i < dataCount; ++i)
    m_dataBreakpoints.append(DataBreakpointRecord(data[i]));
  std::vector<TP> traces(kMaxTracepoints);
  const U32 traceCount = std::min(Device()->GetTracepoints(traces.data()), kMaxListEntries);
  m_tracepoints.clear();
  for (U32 i = 0; i < traceCount; ++i)
    m_tracepoints.append(TracepointRecord(traces[i]));
  BuildRows();
  EndReset();
}

namespace {

// The engine's breakpoint entries the user set: the hidden breakpoint of
// run control is the engine's own.
std::vector<DEVICE_BP> UserEntries()
{
  std::vector<DEVICE_BP> entries;
  const U64 hidden = Device()->TempBPAddr.load();
  for (const DEVICE_BP& bp : Device()->GetBreakpoints()) {
    if (bp.Addr == 0 || (bp.Addr == hidden && bp.State == BP_STATE_ON_HIDDEN))
      continue;
    if (entries.size() < kMaxListEntries)
      entries.push_back(bp);
  }
  return entries;
}

}  // namespace

void CBreakpointsDataModel::SyncAddressBreakpoints()
{
  m_newAddresses.clear();
  QMap<U64, BreakpointRecord> synced;
  for (const DEVICE_BP& bp : UserEntries()) {
    BreakpointRecord r = m_addressBreakpoints.value(bp.Addr);
    if (!r.IsSourceBreakpoint() && r.address == ~0ull)
      r = BreakpointRecord(bp.Addr, bp.State, bp.Type);
    r.state = bp.State;
    // The type asked for last, also by a type change of all breakpoints.
    r.permittedType = bp.Type;
    r.actualType = bp.ImplType;
    r.hitCount = bp.HitCount;
    r.sourceText = Simplified(GetInstText(bp.Addr));
    r.derived = false;
    if (!m_addressBreakpoints.contains(bp.Addr))
      m_newAddresses.insert(bp.Addr);
    synced.insert(bp.Addr, r);
  }
  m_addressBreakpoints = synced;
}

void CBreakpointsDataModel::WarmDisassemblyCache()
{
  for (const DEVICE_BP& bp : UserEntries()) {
    if (!GetInstText(bp.Addr).isEmpty())
      continue;
    const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(bp.Addr, false);
    const CAddrRange range = function ? ElfApi::GetSymAddrRange(function) : CAddrRange();
    if (range.start != 0 && range.size != 0) {
      const U64 end = std::min<U64>(range.GetEnd(), 0xFFFFFFFFull);
      if (AnalyzeFunctionRange(range.start, static_cast<U32>(end), 0, nullptr) == 0)
        continue;
    }
    DisassembleInstCached(bp.Addr);
  }
}

BreakpointRecord CBreakpointsDataModel::MergeDerived(const BreakpointRecord& source, QList<U64>* derivedAddresses)
{
  if (!source.IsSourceBreakpoint())
    return source;
  BreakpointRecord result = source;
  bool first = true;
  bool stateDiffers = false;
  bool typeDiffers = false;
  for (U32 address : GetCodeAddresses(source.location)) {
    auto it = m_addressBreakpoints.find(address);
    if (it == m_addressBreakpoints.end())
      continue;
    // A new address of the line takes the line's condition and actions.
    if (m_newAddresses.contains(address)) {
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

void CBreakpointsDataModel::RefreshSourceBreakpoints()
{
  m_derivedAddresses.clear();
  for (auto it = m_sourceBreakpoints.begin(); it != m_sourceBreakpoints.end(); ++it) {
    QList<U64> derived;
    *it = MergeDerived(*it, &derived);
    m_derivedAddresses.insert(it.key(), derived);
  }
}

BreakpointRow* CBreakpointsDataModel::MakeRow(const BreakpointRecord& record) const
{
  auto* row = new BreakpointRow;
  const bool source = record.IsSourceBreakpoint();
  row->key = source ? BreakpointRecord::SourceKey(record.location) : record.address;
  row->kind = source ? BRK_SOURCE : BRK_ADDRESS;
  row->state = record.state;
  row->icon = GetIcon(QStringLiteral("breakpoint-small.png"));
  row->location = record.GetLocationDisplayText();
  row->type = QStringLiteral("Code");
  row->extras = record.GetDescription(&row->extrasColors);
  return row;
}

BreakpointRow* CBreakpointsDataModel::MakeRow(const DataBreakpointRecord& record) const
{
  auto* row = new BreakpointRow;
  row->key = DataKey(record);
  row->kind = BRK_DATA;
  row->state = record.State;
  row->icon = GetIcon(QStringLiteral("watchpoint-small.png"));
  row->location = record.GetLocationDisplayText();
  row->type = QStringLiteral("Data");
  row->extras = record.GetConditionText();
  return row;
}

BreakpointRow* CBreakpointsDataModel::MakeRow(const TracepointRecord& record) const
{
  auto* row = new BreakpointRow;
  const bool stop = record.IsStop();
  row->key = TraceKey(record);
  row->kind = stop ? BRK_TRACE_STOP : BRK_TRACE_START;
  row->state = record.State;
  row->icon = GetIcon(stop ? QStringLiteral("tracepoint-12-stop.png") : QStringLiteral("tracepoint-12-start.png"));
  row->location = record.GetLocationDisplayText();
  row->type = stop ? QStringLiteral("Trace Stop") : QStringLiteral("Trace Start");
  row->extras = record.GetDescription();
  return row;
}

void CBreakpointsDataModel::BuildRows()
{
  QList<BreakpointRow*> fresh;
  for (auto it = m_sourceBreakpoints.cbegin(); it != m_sourceBreakpoints.cend(); ++it) {
    BreakpointRow* row = MakeRow(*it);
    for (U64 address : m_derivedAddresses.value(it.key())) {
      BreakpointRow* child = MakeRow(m_addressBreakpoints.value(address));
      child->parent = row;
      row->children.append(child);
    }
    fresh.append(row);
  }
  for (const BreakpointRecord& r : m_addressBreakpoints)
    if (!r.derived)
      fresh.append(MakeRow(r));
  for (const DataBreakpointRecord& r : m_dataBreakpoints)
    fresh.append(MakeRow(r));
  for (const TracepointRecord& r : m_tracepoints)
    fresh.append(MakeRow(r));

  // Rows already shown keep their order; new rows follow; then by group.
  QList<BreakpointRow*> ordered;
  for (const BreakpointRow* old : m_rows) {
    const RowIdentity id{old->kind, old->key};
    for (int i = 0; i < fresh.size(); ++i) {
      if (RowIdentity{fresh.at(i)->kind, fresh.at(i)->key} == id) {
        ordered.append(fresh.takeAt(i));
        break;
      }
    }
  }
  ordered.append(fresh);
  QList<BreakpointRow*> grouped;
  for (int group = 0; group < 3; ++group)
    for (BreakpointRow* row : ordered)
      if (GroupOf(row->kind) == group)
        grouped.append(row);
  for (BreakpointRow* row : ordered)
    if (GroupOf(row->kind) < 0)
      delete row;

  qDeleteAll(m_rows);
  m_rows = grouped;
  for (int i = 0; i < m_rows.size(); ++i) {
    m_rows[i]->row = i;
    for (int c = 0; c < m_rows[i]->children.size(); ++c)
      m_rows[i]->children[c]->row = c;
  }

  CItemDelegate* delegate = GetOwner() ? GetOwner()->GetItemDelegate() : nullptr;
  if (!delegate)
    return;
  delegate->ClearColorRanges();
  for (BreakpointRow* row : m_rows) {
    delegate->SetColorRanges(createIndex(row->row, BPC_EXTRAS, row), row->extrasColors);
    for (BreakpointRow* child : row->children)
      delegate->SetColorRanges(createIndex(child->row, BPC_EXTRAS, child), child->extrasColors);
  }
}

// ---- Store ----

void CBreakpointsDataModel::AddSourceBreakpoint(const CSrcLoc& location, U32 state, U32 permittedType)
{
  const U64 key = BreakpointRecord::SourceKey(location);
  BreakpointRecord r = m_sourceBreakpoints.value(key);
  r.location = location;
  r.state = static_cast<BP_STATES>(state);
  r.permittedType = static_cast<BP_TYPES>(permittedType);
  r.sourceText = Simplified(CSrcLoc::GetTextLine(location));
  m_sourceBreakpoints.insert(key, r);
}

void CBreakpointsDataModel::RemoveSourceBreakpoints()
{
  m_sourceBreakpoints.clear();
}

void CBreakpointsDataModel::RemoveSourceBreakpoint(const CSrcLoc& location)
{
  m_sourceBreakpoints.remove(BreakpointRecord::SourceKey(location));
}

void CBreakpointsDataModel::StoreSourceBreakpoint(const BreakpointRecord& record)
{
  if (record.IsSourceBreakpoint())
    m_sourceBreakpoints.insert(BreakpointRecord::SourceKey(record.location), record);
}

void CBreakpointsDataModel::EditBreakpoint(const BreakpointRecord& record)
{
  if (record.IsSourceBreakpoint())
    EditSourceBreakpoint(record);
  else if (record.address != ~0ull)
    EditAddressBreakpoint(record);
}

void CBreakpointsDataModel::EditSourceBreakpoint(BreakpointRecord record)
{
  const U64 key = BreakpointRecord::SourceKey(record.location);
  if (!m_sourceBreakpoints.contains(key)) {
    ReportNotSet();
    return;
  }
  const QString line = Simplified(CSrcLoc::GetTextLine(record.location));
  if (!line.isEmpty())
    record.sourceText = line;
  m_sourceBreakpoints.insert(key, record);
  for (U32 address : GetCodeAddresses(record.location)) {
    BreakpointRecord derived = record.WithAddress(address);
    // Each address keeps what the engine told of it.
    // An address whose set has not completed yet gets the properties when
    // its record comes.
    const BreakpointRecord held = m_addressBreakpoints.value(address);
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

void CBreakpointsDataModel::EditAddressBreakpoint(const BreakpointRecord& record)
{
  if (record.address == ~0ull)
    return;
  if (!m_addressBreakpoints.contains(record.address)) {
    ReportNotSet();
    return;
  }
  m_addressBreakpoints.insert(record.address, record);
}

void CBreakpointsDataModel::SetLastConditionValue(U64 address, U64 value)
{
  auto it = m_addressBreakpoints.find(address);
  if (it != m_addressBreakpoints.end())
    it->lastConditionValue = value;
}

// ---- Lookups ----

QList<BreakpointRecord> CBreakpointsDataModel::GetBreakpoints() const
{
  return m_sourceBreakpoints.values() + m_addressBreakpoints.values();
}

BreakpointRecord CBreakpointsDataModel::GetBreakpoint(U64 address) const
{
  return m_addressBreakpoints.value(address);
}

BreakpointRecord CBreakpointsDataModel::GetBreakpoint(const CSrcLoc& location) const
{
  return m_sourceBreakpoints.value(BreakpointRecord::SourceKey(location));
}

BreakpointRecord CBreakpointsDataModel::GetBreakpoint(const QModelIndex& index) const
{
  const BreakpointRow* r = RowOf(index);
  if (!r)
    return BreakpointRecord();
  if (r->kind == BRK_SOURCE)
    return m_sourceBreakpoints.value(r->key);
  if (r->kind == BRK_ADDRESS)
    return m_addressBreakpoints.value(r->key);
  return BreakpointRecord();
}

BreakpointRecord CBreakpointsDataModel::GetBreakpoint(const QString& text) const
{
  const LocationMatch match = ReadLocation(text, LocationOrder::BreakpointRecord);
  if (match.HasAddress())
    return GetBreakpoint(match.address);
  if (!match.Found() || !match.location.IsUsable())
    return BreakpointRecord();
  for (const BreakpointRecord& r : m_sourceBreakpoints)
    if (r.location.SameLine(match.location))
      return r;
  return BreakpointRecord();
}

QList<DataBreakpointRecord> CBreakpointsDataModel::GetDataBreakpoints(const QStringList& args) const
{
  QList<DataBreakpointRecord> matches;
  for (const DataBreakpointRecord& r : m_dataBreakpoints)
    if (r.MatchesCommandArgs(args))
      matches.append(r);
  return matches;
}

QList<DataBreakpointRecord> CBreakpointsDataModel::GetDataBreakpoints(const QString& text) const
{
  return GetDataBreakpoints(QStringList{text});
}

QList<DataBreakpointRecord> CBreakpointsDataModel::GetDataBreakpointsAt(U64 address) const
{
  if (address == ~0ull)
    return {};
  return GetDataBreakpoints(QStringLiteral("0x") + FormatHex(static_cast<U32>(address), 8, false, false));
}

DataBreakpointRecord CBreakpointsDataModel::GetDataBreakpoint(const QModelIndex& index) const
{
  const BreakpointRow* r = RowOf(index);
  if (r && r->kind == BRK_DATA)
    for (const DataBreakpointRecord& d : m_dataBreakpoints)
      if (DataKey(d) == r->key)
        return d;
  return DataBreakpointRecord();
}

TracepointRecord CBreakpointsDataModel::GetTracepoint(const QModelIndex& index) const
{
  const BreakpointRow* r = RowOf(index);
  if (r && (r->kind == BRK_TRACE_START || r->kind == BRK_TRACE_STOP))
    for (const TracepointRecord& t : m_tracepoints)
      if (TraceKey(t) == r->key)
        return t;
  return TracepointRecord();
}

TracepointRecord CBreakpointsDataModel::GetTracepoint(U64 address) const
{
  for (const TracepointRecord& t : m_tracepoints)
    if (t.Addr == address)
      return t;
  return TracepointRecord();
}

bool CBreakpointsDataModel::AddressOnLine(U64 address, const CSrcLoc& location) const
{
  if (address > 0xFFFFFFFFull)
    return false;
  for (const CSrcLoc& loc : ElfApi::GetSrcLocsAtAddr(static_cast<U32>(address)))
    if (loc.SameLine(location))
      return true;
  return false;
}

TracepointRecord CBreakpointsDataModel::FindTracepoint(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return TracepointRecord();
  for (const TracepointRecord& t : m_tracepoints)
    if (AddressOnLine(t.Addr, location))
      return t;
  return TracepointRecord();
}

TracepointRecord CBreakpointsDataModel::GetTracepoint(const QString& text) const
{
  // A number is final; a name's address is tried before its line, as a
  // function's declaration line is not the line of its first instruction.
  TracepointRecord found;
  ReadLocation(text, LocationOrder::Tracepoint, [&](const LocationMatch& match) {
    found = match.HasAddress() ? GetTracepoint(match.address) : FindTracepoint(match.location);
    return match.reading == LocationReading::HexNumber || found.Exists();
  });
  return found;
}

QAddrList CBreakpointsDataModel::GetCodeAddresses(const CSrcLoc& location)
{
  return ElfApi::GetBreakAddrsOfSrcLoc(location);
}

bool CBreakpointsDataModel::IsFlat() const
{
  for (const BreakpointRow* r : m_rows)
    if (!r->children.isEmpty())
      return false;
  return true;
}

QModelIndex CBreakpointsDataModel::FindRow(U32 kind, U64 key) const
{
  for (BreakpointRow* r : m_rows) {
    if (r->kind == kind && r->key == key)
      return createIndex(r->row, 0, r);
    for (BreakpointRow* c : r->children)
      if (c->kind == kind && c->key == key)
        return createIndex(c->row, 0, c);
  }
  return QModelIndex();
}
