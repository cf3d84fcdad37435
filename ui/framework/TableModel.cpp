/*
 * Answers the shared item roles of list and tree models from hash stores and leaves fonts, colours
 * and header texts to the owning window. Access to an item's entries starts from its role 38,
 * asked through the virtual data(), which leads to GetItemId and ComputeItemId. Ids come from
 * texts, not addresses, so entries written before a rebuild are found again after it. The cache of
 * computed ids is keyed by internal pointer instead and has to be dropped when items go, move or
 * are rebuilt. setData only stores; SetItemAttribute adds the comparison, the notification and the
 * descent into expanded children.
 */
#include "ui/framework/TableModel.h"

#include "core/HashErase.h"
#include "core/NumberText.h"
#include "core/StringHash.h"
#include "core/TextUtils.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "ui/framework/ToolTip.h"

#include <QColor>
#include <QPixmap>
#include <QStringList>

#include <optional>

namespace {

// The id walk of a nested item climbs at most this many levels.
const int kMaxIdLevels = 100;

U64 KeyOf(U32 id)
{
  return static_cast<U64>(id);
}

// The change mark that role 35, 36 or 49 stores.
ChangeMark MarkOfRole(int role)
{
  // Any role other than 35 and 36 comes out as ReadState, so callers sort out the role in their
  // switch first.
  if (role == ITEM_ROLE_PREV_VALUE)
    return ChangeMark::PrevValue;
  return role == ITEM_ROLE_CHANGE_AGE ? ChangeMark::ChangeAge : ChangeMark::ReadState;
}

// The item's own entry, else its nearest ancestor's (through the virtual
// data, so derived models' answers count).
template <typename Store>
QVariant InheritedValue(const QAbstractItemModel& model, const Store& store, const QModelIndex& index,
                        int role)
{
  const auto it = store.constFind(KeyOf(model.data(index, ITEM_ROLE_ID).toUInt()));
  if (it != store.constEnd())
    return it.value();
  // Asking data() for the parent leads back here for the parent's own entry, so the search climbs
  // one level per call and ends with an invalid variant at a top-level item that has none.
  const QModelIndex parent = index.parent();
  return parent.isValid() ? model.data(parent, role) : QVariant();
}

}  // namespace

CTableModel::CTableModel(CModelViewWindow* owner) : m_Owner(owner)
{
  ConnectOwner();
  // Removed rows free their internal pointers, which new items may reuse,
  // and moved ones change their path: their cached ids no longer hold.
  connect(this, &QAbstractItemModel::rowsRemoved, this, [this] { DropItemIds(); });
  connect(this, &QAbstractItemModel::rowsMoved, this, [this] { DropItemIds(); });
  connect(this, &QAbstractItemModel::layoutChanged, this, [this] { DropItemIds(); });
}

CTableModel::~CTableModel() = default;

// ---- Item ids ----

U32 CTableModel::GetItemId(const QModelIndex& index) const
{
  return ComputeItemId(index);
}

U64 CTableModel::GetItemKey(const QModelIndex& index) const
{
  // Goes through data() and not straight to GetItemId, so a derived model that answers role 38
  // itself also decides the key of its entries.
  return KeyOf(data(index, ITEM_ROLE_ID).toUInt());
}

// A top-level item's id is the hash of its first-column text. A nested one starts at 23 and adds
// hash * level * 31 for itself (level 1) and each ancestor, wrapping at 32 bits: own hash 7 under
// a top-level parent with hash 10 gives 23 + 217 + 620 = 860. Siblings with equal first-column
// texts get the same id and share their entries.
U32 CTableModel::ComputeItemId(const QModelIndex& index) const
{
  if (!index.isValid())
    return 0;
  // Every cell of a row takes the id of its first cell, so an attribute set through one column is
  // seen from all of them.
  if (index.column() != 0)
    return ComputeItemId(index.sibling(index.row(), 0));
  // Items without an internal pointer of their own cannot be told apart in
  // the cache: their ids are computed each time.
  const U64 pointer = reinterpret_cast<quintptr>(index.internalPointer());
  if (pointer != 0) {
    const auto cached = m_ItemIds.constFind(pointer);
    if (cached != m_ItemIds.constEnd())
      return cached.value();
  }
  U32 id;
  if (!index.parent().isValid()) {
    id = StringHash(index.data(Qt::DisplayRole).toString());
  } else {
    id = 23;
    QModelIndex node = index;
    for (U32 level = 1; node.isValid() && level <= kMaxIdLevels; ++level) {
      // The level factor makes the order of the path count: A under B and B under A add the same
      // two hashes but with the weights exchanged.
      id += StringHash(node.data(Qt::DisplayRole).toString()) * level * 31u;
      node = node.parent();
    }
  }
  // From here on the id stays as it is even if a text on the path changes, until the cache entry
  // is dropped.
  if (pointer != 0)
    m_ItemIds.insert(pointer, id);
  return id;
}

// ---- Roles ----

CTableModel::ByteStore* CTableModel::GetByteStore(int role)
{
  // The lookup lives in the const overload alone; a new 8-bit role is added there and works for
  // both.
  return const_cast<ByteStore*>(static_cast<const CTableModel*>(this)->GetByteStore(role));
}

const CTableModel::ByteStore* CTableModel::GetByteStore(int role) const
{
  switch (role) {
  case ITEM_ROLE_DISPLAY_FORMAT:
    return &m_DisplayFormats;
  case ITEM_ROLE_EXPANDED:
    return &m_Expanded;
  // Null tells the callers' default branches that the role has no 8-bit store, and they then do
  // nothing.
  default:
    return nullptr;
  }
}

QVariant CTableModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  switch (role) {
  case ITEM_ROLE_PREV_VALUE:
  case ITEM_ROLE_CHANGE_AGE:
  case ITEM_ROLE_READ_STATE: {
    const std::optional<U32> mark = m_ChangeMarks.Get(MarkOfRole(role), GetItemKey(index));
    // A missing mark is an invalid variant, not 0, though both read as 0 through toUInt().
    if (!mark)
      return QVariant();
    // Unsigned, so a previous value of 0x80000000 or more does not turn negative.
    if (role == ITEM_ROLE_PREV_VALUE)
      return static_cast<uint>(*mark);
    return static_cast<int>(*mark);
  }
  case ITEM_ROLE_DISPLAY_FORMAT:
  case ITEM_ROLE_EXPANDED: {
    const ByteStore* store = GetByteStore(role);
    const auto it = store->constFind(GetItemKey(index));
    return it == store->constEnd() ? QVariant() : QVariant(static_cast<int>(it.value()));
  }
  case ITEM_ROLE_REFRESH_RATE:
    return InheritedValue(*this, m_RefreshRates, index, role);
  case ITEM_ROLE_MEMORY_ZONE:
    return InheritedValue(*this, m_MemoryZones, index, role);
  case ITEM_ROLE_ID:
    return static_cast<uint>(GetItemId(index));
  case Qt::EditRole:
    // Back through the virtual data(), so an editor starts with the text a derived model displays.
    return data(index, Qt::DisplayRole);
  case Qt::ToolTipRole:
    // Not a pure read: it also fills the shared tool tip with this row's names and values.
    return GetItemToolTip(index);
  case Qt::TextAlignmentRole:
    return headerData(index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
  case Qt::FontRole:
  case Qt::BackgroundRole:
  case Qt::ForegroundRole:
  case Qt::SizeHintRole:
    return GetOwnerData(index, role);
  default:
    return QVariant();
  }
}

bool CTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (!index.isValid())
    return false;
  const U64 key = GetItemKey(index);
  switch (role) {
  case ITEM_ROLE_PREV_VALUE:
  case ITEM_ROLE_CHANGE_AGE:
  case ITEM_ROLE_READ_STATE:
    m_ChangeMarks.Set(MarkOfRole(role), key, value.toUInt());
    return false;
  case ITEM_ROLE_DISPLAY_FORMAT:
  case ITEM_ROLE_EXPANDED:
    // Only the low byte is kept: 300 would be stored as 44.
    GetByteStore(role)->insert(key, static_cast<U8>(value.toUInt()));
    return false;
  case ITEM_ROLE_REFRESH_RATE:
    m_RefreshRates.insert(key, value.toInt());
    return false;
  case ITEM_ROLE_MEMORY_ZONE:
    m_MemoryZones.insert(key, value.toString());
    return false;
  default:
    return QAbstractTableModel::setData(index, value, role);
  }
}

QVariant CTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role == Qt::InitialSortOrderRole)
    return static_cast<int>(Qt::AscendingOrder);
  const QVariant fromOwner = GetOwnerHeaderData(section, orientation, role);
  if (fromOwner.isValid())
    return fromOwner;
  // Reached when the owner has no answer; for the display role Qt's default is then the section
  // number counted from 1.
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool CTableModel::canFetchMore(const QModelIndex&) const
{
  return true;
}

QModelIndex CTableModel::sibling(int row, int column, const QModelIndex& index) const
{
  return QAbstractItemModel::sibling(row, column, index);
}

// ---- Rebuilds ----

void CTableModel::Clear()
{
  BeginReset();
  removeRows(0, rowCount(QModelIndex()), QModelIndex());
  EndReset();
  // Items added later start without the old formats, rates and zones even when their ids match.
  // The backup copies are not touched, so RestoreAttributes can still bring those three stores
  // back.
  ClearAttribute(-1);
}

void CTableModel::BeginReset()
{
  // Rebuilt items may reuse the internal pointers of old ones and would then pick up their ids.
  // The attribute stores stay, as an item rebuilt with the same texts computes the same id.
  DropItemIds();
  beginResetModel();
}

void CTableModel::EndReset()
{
  endResetModel();
}

// ---- Attribute stores ----

void CTableModel::RemoveItemAttributesRecursive(const QModelIndex& index, bool recursive, bool self)
{
  RemoveItemAttributeRecursive(index, -1, recursive, self);
}

void CTableModel::RemoveItemAttributes(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  const U64 key = GetItemKey(index);
  m_RefreshRates.remove(key);
  m_MemoryZones.remove(key);
  m_ChangeMarks.Forget(key);
  m_DisplayFormats.remove(key);
  m_Expanded.remove(key);
  // The cache entry goes last because GetItemKey above may just have written it. It sits under the
  // pointer of the row's first cell, the one ComputeItemId uses.
  const QModelIndex first = index.sibling(index.row(), 0);
  m_ItemIds.remove(reinterpret_cast<quintptr>(first.internalPointer()));
}

void CTableModel::ClearAttribute(int role)
{
  switch (role) {
  case -1:
    m_ChangeMarks.Invalidate();
    m_DisplayFormats.clear();
    m_RefreshRates.clear();
    m_MemoryZones.clear();
    m_Expanded.clear();
    DropItemIds();
    break;
  case ITEM_ROLE_PREV_VALUE:
  case ITEM_ROLE_CHANGE_AGE:
  case ITEM_ROLE_READ_STATE:
    m_ChangeMarks.Clear(MarkOfRole(role));
    break;
  case ITEM_ROLE_REFRESH_RATE:
    m_RefreshRates.clear();
    break;
  case ITEM_ROLE_MEMORY_ZONE:
    m_MemoryZones.clear();
    break;
  case ITEM_ROLE_ID:
    DropItemIds();
    break;
  default:
    if (ByteStore* store = GetByteStore(role))
      store->clear();
    break;
  }
}

void CTableModel::RemoveItemAttribute(const QModelIndex& index, int role)
{
  if (!index.isValid())
    return;
  if (role == -1) {
    RemoveItemAttributes(index);
    return;
  }
  const U64 key = GetItemKey(index);
  switch (role) {
  case ITEM_ROLE_PREV_VALUE:
  case ITEM_ROLE_CHANGE_AGE:
  case ITEM_ROLE_READ_STATE:
    m_ChangeMarks.Remove(MarkOfRole(role), key);
    break;
  case ITEM_ROLE_REFRESH_RATE:
    m_RefreshRates.remove(key);
    break;
  case ITEM_ROLE_MEMORY_ZONE:
    m_MemoryZones.remove(key);
    break;
  case ITEM_ROLE_ID:
    m_ItemIds.remove(reinterpret_cast<quintptr>(index.sibling(index.row(), 0).internalPointer()));
    break;
  default:
    if (ByteStore* store = GetByteStore(role))
      store->remove(key);
    break;
  }
}

void CTableModel::RemoveItemAttributeRecursive(const QModelIndex& index, int role, bool recursive,
                                               bool self)
{
  if (!index.isValid())
    return;
  // Read before the item's own entries go, which may include its expansion.
  const bool descend = recursive && data(index, ITEM_ROLE_EXPANDED).toBool();
  if (self)
    RemoveItemAttribute(index, role);
  if (!descend)
    return;
  // Each child decides by its own stored expansion whether to go deeper, so entries below a
  // collapsed item stay in the stores.
  const int rows = rowCount(index);
  for (int r = 0; r < rows; ++r)
    RemoveItemAttributeRecursive(this->index(r, index.column(), index), role, true, true);
}

void CTableModel::RemoveAttributeValue(int role, U32 value)
{
  switch (role) {
  case -1:
    // Leaves out role 38: the cache holds ids, which an attribute value could equal only by
    // chance.
    for (int r : {ITEM_ROLE_REFRESH_RATE, ITEM_ROLE_MEMORY_ZONE, ITEM_ROLE_PREV_VALUE,
                  ITEM_ROLE_CHANGE_AGE, ITEM_ROLE_READ_STATE, ITEM_ROLE_DISPLAY_FORMAT,
                  ITEM_ROLE_EXPANDED})
      RemoveAttributeValue(r, value);
    break;
  case ITEM_ROLE_PREV_VALUE:
  case ITEM_ROLE_CHANGE_AGE:
  case ITEM_ROLE_READ_STATE:
    m_ChangeMarks.RemoveEqual(MarkOfRole(role), value);
    break;
  case ITEM_ROLE_REFRESH_RATE:
    // Rates are stored signed, so 0xFFFFFFFF removes the entries that hold -1.
    EraseHashValues(m_RefreshRates, static_cast<int>(value));
    break;
  case ITEM_ROLE_ID:
    EraseHashValues(m_ItemIds, value);
    break;
  case ITEM_ROLE_MEMORY_ZONE:
    break;  // text values: nothing equals a number
  default:
    if (ByteStore* store = GetByteStore(role))
      EraseHashValues(*store, static_cast<U8>(value));
    break;
  }
}

void CTableModel::BackupAttributes()
{
  m_RefreshRatesBackup = m_RefreshRates;
  m_DisplayFormatsBackup = m_DisplayFormats;
  m_MemoryZonesBackup = m_MemoryZones;
}

void CTableModel::RestoreAttributes()
{
  // Replaces the stores whole: entries added since the backup are lost, and without an earlier
  // backup all three end up empty. The copies remain, so the same backup can be restored again.
  m_RefreshRates = m_RefreshRatesBackup;
  m_DisplayFormats = m_DisplayFormatsBackup;
  m_MemoryZones = m_MemoryZonesBackup;
}

void CTableModel::SetItemAttribute(const QModelIndex& index, int role, U32 value, bool recursive,
                                   bool self)
{
  if (!index.isValid())
    return;
  if (self) {
    // Expansion is written without comparing or announcing it.
    if (role == ITEM_ROLE_EXPANDED) {
      // Unlike the other roles, an equal value is written again here.
      setData(index, value, role);
    } else if (data(index, role).toUInt() != value) {
      // The comparison is with what data() answers, inherited values included: setting a refresh
      // rate of 500 on an item that already inherits 500 stores nothing, and the item goes on
      // following its ancestor. Likewise 0 is not stored where there is no entry.
      setData(index, value, role);
      NotifyDataChanged(index, index);
    } else if (role == ITEM_ROLE_READ_STATE && value == 1) {
      // A read that completes again still repaints its row.
      NotifyDataChanged(index, index);
    }
  }
  // Read after the item's own write, so recursively setting the expansion to 1 goes on into the
  // children, while setting it to 0 stops here and leaves theirs as they were.
  if (!recursive || !data(index, ITEM_ROLE_EXPANDED).toBool())
    return;
  const int rows = rowCount(index);
  for (int r = 0; r < rows; ++r)
    SetItemAttribute(this->index(r, index.column(), index), role, value, true, true);
}

void CTableModel::IncrementAttribute(int role)
{
  if (role == ITEM_ROLE_CHANGE_AGE)
    m_ChangeMarks.AgeAll();
}

void CTableModel::MarkValueChange(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  const U64 key = GetItemKey(index);
  // Unread items are not compared: their value is not asked for.
  if (m_ChangeMarks.IsRead(key))
    m_ChangeMarks.CompareValue(key, data(index, ITEM_ROLE_VALUE).toLongLong());
}

int CTableModel::InvalidateItem(const QModelIndex&)
{
  return 0;
}

int CTableModel::UpdateItem(const QModelIndex&)
{
  return 0;
}

// ---- Value texts ----

QString CTableModel::CleanValueText(const QString& text) const
{
  QString r = text;
  // Brackets are only touched when a quote follows directly, as in "5 ('x')"; a text like "(5)"
  // passes this step unchanged.
  if (r.contains(QLatin1String("('"))) {
    r = RemoveDelimited(r, QStringLiteral("()"));
    r.remove(QLatin1Char('('));
    r.remove(QLatin1Char(')'));
    r = r.trimmed();
  }
  // A single quote is left alone because it may belong to the binary prefix: "b'1010" has to keep
  // it for GetValueTextBase to recognise base 2.
  if (r.count(QLatin1Char('\'')) < 2 && r.count(QLatin1Char('"')) < 2)
    return r;
  r = RemoveDelimited(r, QStringLiteral("'\""));
  r.remove(QLatin1Char('\''));
  r.remove(QLatin1Char('"'));
  return r.trimmed();
}

int CTableModel::GetValueTextBase(const QString& text) const
{
  if (text.contains(QLatin1String("b'")))
    return 2;
  if (text.contains(QLatin1String("0x")))
    return 16;
  // With a comma as the separator, "123,456" gives position 3 and so base 10, "1234,5678" position
  // 4 and so base 16. Other positions give 0, which leaves the choice to the caller's default
  // base.
  int p = text.lastIndexOf(GetDecBlockSeparator());
  if (p < 0)
    p = text.lastIndexOf(GetHexBlockSeparator());
  // The distance from the start tells the block size of the separators.
  if (p == 4)
    return 16;
  if (p == 3)
    return 10;
  return 0;
}

bool CTableModel::ParseValueText(const QString& text, U64* value, int defaultBase) const
{
  *value = 0;
  QString s = CleanValueText(text);
  // Has to come before the removals below, since prefix and separators are what the base is told
  // from. "b'1010" gives 2, is cut to "1010" and parses to 10. The "0x" may stay, as toUInt
  // accepts it in base 16.
  const int base = GetValueTextBase(s);
  s.remove(GetDecBlockSeparator());
  s.remove(GetHexBlockSeparator());
  s.remove(GetBinBlockSeparator());
  s.remove(QLatin1String("b'"));
  bool ok = false;
  // An empty text or a number above 32 bits fails: the result is false and the value 0.
  const uint v = s.toUInt(&ok, base == 0 ? defaultBase : base);
  *value = ok ? static_cast<U64>(v) : 0;
  return ok;
}

// ---- Items ----

ItemIconStyle CTableModel::GetItemIconStyle(const QModelIndex& index) const
{
  ItemIconStyle style;
  style.Code = 0xFF00;
  style.FontFamily = "Times New Roman";
  style.Name = "Item Icon";
  style.FontName = "Item Icon Font";
  style.Size = GetLineHeight(FONT_ITEM_NAME);
  style.Width = GetTextWidth(FONT_ITEM_NAME, QStringLiteral("0"));
  // Selection is judged by the background the item is given: only the exact highlight colour
  // counts, and an item without a background takes the normal text colour.
  const QVariant background = data(index, Qt::BackgroundRole);
  const bool selected = background.isValid() &&
                        background.value<QColor>().rgb() == GetPrefColor(COLOR_SELECTION_HIGHLIGHT).rgb();
  style.Color = selected ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT).rgb() : GetTextColor(true).rgb();
  style.Style = 0;
  return style;
}

QVariant CTableModel::LetterIcon(char letter, const ItemIconStyle& style, bool force)
{
  // Carries the style to the painter in a font record, with size, width, colour and flags in its
  // reserved slots. The style's Code and FontName are not passed on.
  FontPrefRecord record{};
  record.name = style.FontFamily;
  record.label = style.Name;
  record.reserved[LETTER_ICON_PIXEL_SIZE] = U32(style.Size);
  record.reserved[LETTER_ICON_WIDTH] = U32(style.Width);
  record.reserved[LETTER_ICON_COLOR] = style.Color;
  record.reserved[LETTER_ICON_FLAGS] = style.Style;
  const QPixmap& pixmap = GetLetterIcon(letter, &record, force);
  return pixmap.isNull() ? QVariant() : QVariant(pixmap);
}

U32 CTableModel::GetItemAttribute(const QModelIndex& index, int role) const
{
  return data(index, role).toUInt();
}

int CTableModel::GetItemDepth(const QModelIndex& index) const
{
  int depth = 0;
  // Counts ancestors: 0 for a top-level item, 1 for its child.
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
    ++depth;
  return depth;
}

QString CTableModel::GetItemToolTip(const QModelIndex& index) const
{
  QString title;
  // Stays -1 without a title column, which matches no column, so none is left out of the list
  // below.
  int titleColumn = -1;
  const QVariant titleRole = data(index, ITEM_ROLE_TOOLTIP_TITLE);
  if (titleRole.isValid()) {
    titleColumn = titleRole.toInt();
    title = index.sibling(index.row(), titleColumn).data(Qt::DisplayRole).toString();
  }
  QStringList names;
  QStringList values;
  const int columns = columnCount(QModelIndex());
  for (int c = 0; c < columns; ++c) {
    // The title cell already heads the tool tip and is not listed again.
    if (c == titleColumn)
      continue;
    const QModelIndex cell = index.sibling(index.row(), c);
    if (data(cell, ITEM_ROLE_TOOLTIP_SKIP).toInt() > 0)
      continue;
    const QString text = cell.data(Qt::DisplayRole).toString().trimmed();
    if (text.isEmpty())
      continue;
    // Names and values grow together, so entry n of one list belongs to entry n of the other even
    // when columns are skipped.
    names << headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
    values << text;
  }
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = title;
  tip->SetNameValueLists(names, values);
  return tip->GetText();
}

QString CTableModel::GetItemText(const QModelIndex&) const
{
  return QString();
}

bool CTableModel::IsLastTopLevelRow(const QModelIndex& index) const
{
  return index.isValid() && !index.parent().isValid() &&
         index.row() == rowCount(QModelIndex()) - 1;
}

bool CTableModel::IsCurrentRow(const QModelIndex& index) const
{
  const QModelIndex current = GetCurrentIndex();
  // The column is ignored, so each cell of the current row answers true. The parents must match
  // too, because row numbers start again at 0 under every parent.
  return current.isValid() && index.row() == current.row() && index.parent() == current.parent();
}
