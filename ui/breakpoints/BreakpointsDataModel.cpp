/*
 * Builds a two-level tree of rows from the breakpoint list and serves it to Qt's views. Update()
 * resets the model while BuildRows() makes new rows, orders them after the old ones, deletes the
 * old ones and hands text colours to the delegate. Indexes carry a row pointer, which RowOf()
 * turns back into a row, so indexes and row pointers from before an update must not be used after
 * it; FindRow() finds a row again by kind and key. Rows hold display values, not records:
 * setData() and the record getters look the record up in the list when called.
 */
#include "ui/breakpoints/BreakpointsDataModel.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/Colors.h"
#include "core/ui/Icons.h"
#include "ui/breakpoints/BreakpointDescription.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"

#include <QSize>

namespace {

// A row's identity: equal keys of different kinds never meet.
struct RowIdentity {
  U32 kind;
  U64 key;
  bool operator==(const RowIdentity& o) const { return kind == o.kind && key == o.key; }
};

// Gives the order of the blocks in the window: code breakpoints, then data breakpoints, then
// tracepoints of both kinds. BuildRows() drops rows for which this returns -1, so a new row kind
// needs a case here to be shown.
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

// Mixes address and mask in 32-bit arithmetic: address 4096 with mask 0 gives (4096 + 713) * 31 =
// 149079. State and condition are left out, so a row keeps its identity when only these change.
U64 DataKey(const DataBreakpointRecord& r)
{
  return static_cast<U32>((r.Addr + 713u) * 31u + r.AddrMask);
}

// Uses the operation and the low 32 bits of the address: operation 0 at address 256 gives 713 * 31
// + 256 = 22359. The state is left out, so enabling or disabling keeps the row's identity.
U64 TraceKey(const TracepointRecord& r)
{
  return static_cast<U32>((r.Operation + 713u) * 31u + static_cast<U32>(r.Addr));
}

}  // namespace

CBreakpointsDataModel::CBreakpointsDataModel(CModelViewWindow* owner) : CTableModel(owner) {}

CBreakpointsDataModel::~CBreakpointsDataModel()
{
  // Deleting the top rows is enough, as each row's destructor deletes its children.
  qDeleteAll(m_rows);
}

// ---- Item model ----

BreakpointRow* CBreakpointsDataModel::RowOf(const QModelIndex& index) const
{
  // The model check must come before the cast: another model's index may carry a pointer to
  // something else entirely.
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
  // A parent index is in column 0, the only column for which rowCount() reports children. The
  // stored row number is used without a search, so BuildRows() must keep it right.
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
  // The root claims children even when there are no rows; rowCount() gives the true number.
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
    // Only child rows get the shaded colour, which sets a source line's addresses apart from
    // top-level rows.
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
    // The position among the row's siblings, so a child's number starts again at 0 under its
    // parent.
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
  // Relies on the kinds being numbered without gaps from BRK_SOURCE to BRK_TRACE_STOP. It also
  // means that the default case below can only be a trace start or stop.
  if (!r || r->kind < BRK_SOURCE || r->kind > BRK_TRACE_STOP)
    return false;
  // A check state: Unchecked is 0, Checked 2 (and partly 1) read as true.
  const bool enable = value.toInt() != 0;
  switch (r->kind) {
  case BRK_SOURCE:
  case BRK_ADDRESS: {
    const BreakpointRecord record = GetBreakpoint(index);
    // A source breakpoint is switched by its source line, others by address. An address of all
    // ones marks a record without one, for which no command is run.
    if (record.IsSourceBreakpoint())
      PerformCommand(enable ? kBreakEnableOnSrc : kBreakDisableOnSrc, record.GetLocationText());
    else if (record.address != ~0ull)
      PerformCommand(enable ? kBreakEnable : kBreakDisable, record.GetLocationText());
    break;
  }
  case BRK_DATA: {
    const DataBreakpointRecord record = GetDataBreakpoint(index);
    if (record.Exists()) {
      // A record with a symbol text is switched by the symbol commands, one without by the data
      // commands; the arguments come from the record either way.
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
  // The rows are deleted inside the reset because the views' indexes still point at them until
  // then.
  BeginReset();
  qDeleteAll(m_rows);
  m_rows.clear();
  EndReset();
}

// ---- Update ----

void CBreakpointsDataModel::Update()
{
  BeginReset();
  BuildRows();
  EndReset();
}

BreakpointRow* CBreakpointsDataModel::MakeRow(const BreakpointRecord& record) const
{
  auto* row = new BreakpointRow;
  const bool source = record.IsSourceBreakpoint();
  // The key's meaning depends on the kind: a value made from the source location, or the plain
  // address. It can therefore only be compared together with the kind.
  row->key = source ? BreakpointRecord::SourceKey(record.location) : record.address;
  row->kind = source ? BRK_SOURCE : BRK_ADDRESS;
  row->state = record.state;
  row->icon = GetIcon(QStringLiteral("breakpoint-small.png"));
  row->location = record.GetLocationDisplayText();
  row->type = QStringLiteral("Code");
  // Fills the colour ranges along with the text; BuildRows() later passes them to the delegate.
  // Data and trace rows leave theirs empty.
  row->extras = BreakpointDescription(record, &row->extrasColors);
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
  // The pointer becomes null when the list is destroyed; the update then simply leaves the model
  // without rows.
  if (m_list) {
    for (const BreakpointRecord& r : m_list->GetBreakpoints(false)) {
      // Derived breakpoints are not top-level rows: they are added below as children of the source
      // breakpoint they come from.
      if (r.derived)
        continue;
      BreakpointRow* row = MakeRow(r);
      if (r.IsSourceBreakpoint()) {
        for (U64 address : m_list->GetDerivedAddresses(r.location)) {
          BreakpointRow* child = MakeRow(m_list->GetBreakpoint(address));
          child->parent = row;
          row->children.append(child);
        }
      }
      fresh.append(row);
    }
    for (const DataBreakpointRecord& r : m_list->GetDataBreakpoints())
      fresh.append(MakeRow(r));
    for (const TracepointRecord& r : m_list->GetTracepoints())
      fresh.append(MakeRow(r));
  }

  // Rows already shown keep their order; new rows follow; then by group.
  QList<BreakpointRow*> ordered;
  // Taking each match out of the new rows places it just once and leaves the unmatched ones for
  // the end. With A, B, C shown and C, D, A new, the order becomes A, C, D.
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
  // One pass for each group keeps the order inside the group: data X, code Y, data Z becomes Y, X,
  // Z.
  for (int group = 0; group < 3; ++group)
    for (BreakpointRow* row : ordered)
      if (GroupOf(row->kind) == group)
        grouped.append(row);
  // Rows without a group were not taken into the new list, so nothing else would free them.
  for (BreakpointRow* row : ordered)
    if (GroupOf(row->kind) < 0)
      delete row;

  // The old rows can go only now, since their kinds and keys were needed for the ordering above.
  qDeleteAll(m_rows);
  m_rows = grouped;
  for (int i = 0; i < m_rows.size(); ++i) {
    // The numbers must be set before any index is made: parent(), FindRow() and the colour ranges
    // below all read them.
    m_rows[i]->row = i;
    for (int c = 0; c < m_rows[i]->children.size(); ++c)
      m_rows[i]->children[c]->row = c;
  }

  CItemDelegate* delegate = GetOwner() ? GetOwner()->GetItemDelegate() : nullptr;
  if (!delegate)
    return;
  // The earlier ranges were set for indexes of rows that have just been deleted, so they are
  // cleared before new ones are set.
  delegate->ClearColorRanges();
  for (BreakpointRow* row : m_rows) {
    delegate->SetColorRanges(createIndex(row->row, BPC_EXTRAS, row), row->extrasColors);
    for (BreakpointRow* child : row->children)
      delegate->SetColorRanges(createIndex(child->row, BPC_EXTRAS, child), child->extrasColors);
  }
}

// ---- The records of rows ----

BreakpointRecord CBreakpointsDataModel::GetBreakpoint(const QModelIndex& index) const
{
  // A source row is found by computing the key of each source breakpoint again, while an address
  // row's key is the address itself and can be asked for directly. A source breakpoint removed
  // since the last update gives a default record.
  const BreakpointRow* r = RowOf(index);
  if (!r || !m_list)
    return BreakpointRecord();
  if (r->kind == BRK_SOURCE)
    for (const BreakpointRecord& b : m_list->GetBreakpoints(false))
      if (b.IsSourceBreakpoint() && BreakpointRecord::SourceKey(b.location) == r->key)
        return b;
  if (r->kind == BRK_ADDRESS)
    return m_list->GetBreakpoint(r->key);
  return BreakpointRecord();
}

DataBreakpointRecord CBreakpointsDataModel::GetDataBreakpoint(const QModelIndex& index) const
{
  const BreakpointRow* r = RowOf(index);
  if (r && r->kind == BRK_DATA && m_list)
    for (const DataBreakpointRecord& d : m_list->GetDataBreakpoints())
      if (DataKey(d) == r->key)
        return d;
  return DataBreakpointRecord();
}

TracepointRecord CBreakpointsDataModel::GetTracepoint(const QModelIndex& index) const
{
  const BreakpointRow* r = RowOf(index);
  if (r && (r->kind == BRK_TRACE_START || r->kind == BRK_TRACE_STOP) && m_list)
    for (const TracepointRecord& t : m_list->GetTracepoints())
      if (TraceKey(t) == r->key)
        return t;
  return TracepointRecord();
}

// An empty model counts as flat, too.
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
    // Two levels are all there is, as BuildRows() gives children to top-level rows only.
    for (BreakpointRow* c : r->children)
      if (c->kind == kind && c->key == key)
        return createIndex(c->row, 0, c);
  }
  return QModelIndex();
}
