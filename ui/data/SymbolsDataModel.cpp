/*
 * Presents program symbols as an editable tree whose top rows are copies the model owns, with an
 * optional last row for adding more. An index carries its symbol's pointer, or its parent's
 * pointer with the low bit set while there is no symbol to show. UpdateItem sends a read and marks
 * the row pending. Answers enter through TakeLocationAnswer and TakeMemoryAnswer, which pick the
 * waiting rows by place, size and zone, store the bytes and mark them valid. A new pointer value
 * makes the rows beneath it stale and starts reading them again. Edits leave through setData as
 * commands or device writes.
 */
#include "ui/data/SymbolsDataModel.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "core/MemZone.h"
#include "core/NumberParse.h"
#include "core/PrefValues.h"
#include "core/ValueText.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/BreakpointRecords.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/elf/ElfLocation.h"
#include "ui/data/SymbolsWindow.h"

#include <QHash>
#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const QString kInheritedMembers = QStringLiteral("<inherited members>");
// Symbol pointers are aligned: the low bit marks a row without a symbol.
constexpr quintptr kNoSymbolTag = 1;
// The value GetTextAddress is compared with before characters are written; on a match the edit is
// refused.
constexpr U64 kNoAddress = ~0ull;
// Values are handled as a U64, so UpdateItem marks anything wider as valid without reading it.
constexpr U32 kMaxValueBytes = 8;
// Spreads the ids of roots that share a name far from each other's.
constexpr U32 kNamesakeIdStep = 0x9E3779B1u;

// Both texts must be empty: a nameless symbol that has a type is still a real row.
bool IsEmptySymbol(const CSymbol& symbol)
{
  return symbol.GetName().isEmpty() && symbol.GetTypeName().isEmpty();
}

// Such a symbol has no value of its own to read; its members are read through their own rows.
bool IsAggregate(const CSymbol& symbol)
{
  const U32 kind = symbol.GetKind();
  return kind == SYM_KIND_STRUCT || kind == SYM_KIND_UNION || kind == SYM_KIND_CLASS;
}

bool IsArray(const CSymbol& symbol)
{
  return symbol.GetArrayInfo().elementCount > 0;
}

// The zone as the data manager takes it: none for the default zone.
const char* ZoneArg(const QByteArray& zone)
{
  return zone.isEmpty() ? nullptr : zone.constData();
}

// The lowest byte comes first, so 34 12 gives 0x1234. Bytes past the eighth are ignored, which
// also keeps the shift below 64.
U64 LittleEndian(const U8* data, U32 size)
{
  U64 value = 0;
  for (U32 i = 0; i < size && i < 8; ++i)
    value |= U64(data[i]) << (8 * i);
  return value;
}

// The result has exactly the given size: 0x1234 in 4 bytes gives 34 12 00 00. A larger number
// loses its high bytes, and places past the eighth stay zero.
QByteArray LittleEndianBytes(U64 value, U32 size)
{
  QByteArray bytes(int(size), '\0');
  for (U32 i = 0; i < size && i < 8; ++i)
    bytes[int(i)] = char(value >> (8 * i));
  return bytes;
}

I8 AccessWidth()
{
  return static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH));
}

}  // namespace

CSymbolsDataModel::CSymbolsDataModel(CModelViewWindow* owner) : CTableModel(owner)
{
  setObjectName(QStringLiteral("SymbolsDataModel"));
}

CSymbolsDataModel::~CSymbolsDataModel()
{
  qDeleteAll(m_Roots);
}

// Null when the owner is another kind of window, so the read and edit paths test the result before
// using it.
CSymbolsWindow* CSymbolsDataModel::Window() const
{
  return qobject_cast<CSymbolsWindow*>(GetOwner());
}

bool CSymbolsDataModel::IsIndirect(const CSymbol& symbol)
{
  return symbol.IsPointer() || symbol.IsReference();
}

// ---- Tree shape ----

CSymbol* CSymbolsDataModel::GetSymbol(const QModelIndex& index) const
{
  // The internal pointer means something only in this model's own indexes. One from a proxy must
  // be mapped to the source first, or it counts as having no symbol.
  if (!index.isValid() || index.model() != this || (index.internalId() & kNoSymbolTag))
    return nullptr;
  return static_cast<CSymbol*>(index.internalPointer());
}

// Folds a pointer and its target into one row. A pointer to a struct lists the struct's members
// directly beneath itself, while a pointer to a plain number has a target without members, so the
// pointer is returned and the target becomes its single child. CSymbol::Empty() stands for a
// missing child and is recognised by its address, not its content.
CSymbol* CSymbolsDataModel::EffectiveParent(CSymbol* parent) const
{
  if (!IsIndirect(*parent))
    return parent;
  CSymbol& target = parent->GetChild(0);
  if (&target != &CSymbol::Empty() && target.GetMemberCount() + target.GetBaseCount() > 0)
    return &target;
  return parent;
}

bool CSymbolsDataModel::IsExpandedIndex(const QModelIndex& index) const
{
  return CTableModel::data(index, ITEM_ROLE_EXPANDED).toBool();
}

QModelIndex CSymbolsDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (row < 0 || column < 0 || column >= SYM_COL_COUNT)
    return QModelIndex();
  if (!parent.isValid()) {
    if (row < m_Roots.size())
      return createIndex(row, column, m_Roots.at(row));
    // With three roots, rows 0 to 2 are symbols and row 3 is the entry row, whose id is the bare
    // tag without a pointer.
    if (row == m_Roots.size() && HasEntryRow())
      return createIndex(row, column, quintptr(0) | kNoSymbolTag);
    return QModelIndex();
  }
  CSymbol* parentSymbol = GetSymbol(parent);
  // Only column 0 has children; rowCount and hasChildren keep to the same rule.
  if (!parentSymbol || parent.column() != 0)
    return QModelIndex();
  CSymbol* effective = EffectiveParent(parentSymbol);
  if (row >= effective->GetMemberCount() + effective->GetBaseCount())
    return QModelIndex();
  // A collapsed parent's children are not asked for. Their indexes carry the parent row's symbol
  // with the tag set, so GetSymbol gives null while parent() can still find the way up. The
  // pointer's own symbol is used rather than the folded target, because the target has no row.
  if (IsExpandedIndex(parent)) {
    CSymbol& child = effective->GetChild(row);
    if (&child != &CSymbol::Empty())
      return createIndex(row, column, &child);
  }
  return createIndex(row, column, reinterpret_cast<quintptr>(parentSymbol) | kNoSymbolTag);
}

// Trusts the number stored in the symbol, so the roots must be renumbered whenever one is inserted
// or removed ahead of others.
int CSymbolsDataModel::RowOfSymbol(const CSymbol* symbol) const
{
  return symbol->GetIndex();
}

QModelIndex CSymbolsDataModel::parent(const QModelIndex& child) const
{
  if (!child.isValid())
    return QModelIndex();
  if (child.internalId() & kNoSymbolTag) {
    // A row without a symbol under a collapsed parent, or the entry row.
    const auto* parentSymbol = reinterpret_cast<CSymbol*>(child.internalId() & ~kNoSymbolTag);
    return parentSymbol ? IndexOfSymbol(parentSymbol) : QModelIndex();
  }
  const CSymbol* symbol = GetSymbol(child);
  // The flag alone makes a row top-level, whatever parent the symbol may report.
  if (!symbol || symbol->IsRootFlagSet())
    return QModelIndex();
  CSymbol* p = symbol->GetParent(false);
  if (!p)
    return QModelIndex();
  // Undoes the folding of EffectiveParent. For a member "next" of the struct that "p" points to,
  // the symbol's parent is the struct and its grandparent is "p"; the struct has no row, so the
  // row above "next" is that of "p".
  if (!IsIndirect(*p) && !p->IsRootFlagSet()) {
    CSymbol* g = p->GetParent(false);
    if (g && IsIndirect(*g))
      return createIndex(RowOfSymbol(g), 0, g);
  }
  return createIndex(RowOfSymbol(p), 0, p);
}

QModelIndex CSymbolsDataModel::IndexOfSymbol(const CSymbol* symbol) const
{
  if (!symbol)
    return QModelIndex();
  if (symbol->IsRootFlagSet())
    return createIndex(RowOfSymbol(symbol), 0, const_cast<CSymbol*>(symbol));
  const CSymbol* p = symbol->GetParent(false);
  // A pointer's target folded into the pointer's row is no row of its own.
  if (p && IsIndirect(*p) && EffectiveParent(const_cast<CSymbol*>(p)) == symbol)
    return QModelIndex();
  return createIndex(RowOfSymbol(symbol), 0, const_cast<CSymbol*>(symbol));
}

int CSymbolsDataModel::rowCount(const QModelIndex& parent) const
{
  // The entry row comes right after the last root, which is why a top-level row equal to
  // m_Roots.size() means the entry row throughout.
  if (!parent.isValid())
    return m_Roots.size() + (HasEntryRow() ? 1 : 0);
  if (parent.column() != 0)
    return 0;
  CSymbol* symbol = GetSymbol(parent);
  if (!symbol)
    return 0;
  const CSymbol* effective = EffectiveParent(symbol);
  if (effective->GetMemberCount() < 1)
    return 0;
  return effective->GetMemberCount() + effective->GetBaseCount();
}

int CSymbolsDataModel::columnCount(const QModelIndex&) const
{
  return SYM_COL_COUNT;
}

bool CSymbolsDataModel::hasChildren(const QModelIndex& parent) const
{
  if (!parent.isValid())
    return true;
  if (parent.column() != 0)
    return false;
  // Only what rowCount can show: a pointer to a value without members has
  // one row, its target.
  return rowCount(parent) > 0;
}

// ---- Texts, icons and roles ----

QString CSymbolsDataModel::GetItemText(const QModelIndex& index) const
{
  CSymbol* symbol = GetSymbol(index);
  if (!symbol || IsEmptySymbol(*symbol))
    return QString();
  switch (index.column()) {
  case SYM_COL_NAME:
    return symbol->GetName();
  case SYM_COL_VALUE: {
    // An array has no single number to format, so its own text is used and the display format is
    // not consulted.
    if (IsArray(*symbol))
      return symbol->GetArrayText();
    const CModelViewWindow* owner = GetOwner();
    const U32 format = owner ? owner->GetItemDisplayFormat(index) : U32(DISPLAY_FORMAT_AUTO);
    return symbol->GetValueText(format, true);
  }
  case SYM_COL_LOCATION:
    return symbol->GetLocationText(true);
  case SYM_COL_SIZE:
    return symbol->GetSizeText(false);
  case SYM_COL_TYPE:
    return symbol->GetTypeName();
  case SYM_COL_ACCESS:
    return symbol->GetAccessText();
  case SYM_COL_SCOPE:
    return symbol->GetScopeName();
  default:
    return QString();
  }
}

QVariant CSymbolsDataModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  CSymbol* symbol = GetSymbol(index);
  switch (role) {
  case Qt::DisplayRole:
    return GetItemText(index);
  case Qt::DecorationRole:
    return GetItemIcon(index);
  case Qt::EditRole:
    // The editor starts from the shown text after CleanValueText; the edited result comes back
    // through setData.
    return CleanValueText(GetItemText(index));
  case Qt::BackgroundRole: {
    const QVariant background = CTableModel::data(index, role);
    // A fully transparent colour is reported as no background, which leaves the painting to the
    // view's default.
    if (background.canConvert<QColor>() && background.value<QColor>().alpha() == 0)
      return QVariant();
    return background;
  }
  case ITEM_ROLE_VALUE: {
    if (!symbol)
      return QVariant();
    if (index.column() == SYM_COL_NAME || index.column() == SYM_COL_VALUE) {
      bool valid = false;
      const U64 value = symbol->GetValueU64(&valid, true);
      // -1 stands for a symbol without a valid value, and likewise for one without a valid address
      // below.
      return valid ? QVariant(static_cast<qlonglong>(value)) : QVariant(-1);
    }
    if (index.column() == SYM_COL_LOCATION) {
      bool valid = false;
      const U64 address = symbol->GetAddress(&valid);
      return valid ? QVariant(static_cast<qlonglong>(address)) : QVariant(-1);
    }
    if (index.column() == SYM_COL_SIZE)
      return static_cast<qlonglong>(symbol->GetSize());
    return QVariant();
  }
  case ITEM_ROLE_SORT_FIRST:
    return true;
  case ITEM_ROLE_SORT_LAST:
    if (symbol)
      return symbol->IsRootFlagSet() && index.row() == m_Roots.size();
    // Rows under a collapsed parent have no symbol either, so the missing parent is what tells the
    // entry row from them.
    return !index.parent().isValid() && index.row() == m_Roots.size();
  case ITEM_ROLE_TOOLTIP_TITLE:
    return 0;
  default:
    return CTableModel::data(index, role);
  }
}

QVariant CSymbolsDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  // Looked up by column number, so the order must follow the SYM_COL_ values. These are fallbacks
  // for columns the owner gives no title.
  static const char* const kTitles[SYM_COL_COUNT] = {"Name", "Value", "Location", "Size",
                                                     "Refresh", "Type", "Access", "Scope"};
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < SYM_COL_COUNT) {
    if (const CModelViewWindow* owner = GetOwner()) {
      const QString title = owner->GetColumnTitle(section);
      if (!title.isEmpty())
        return title;
    }
    return QString::fromLatin1(kTitles[section]);
  }
  return CTableModel::headerData(section, orientation, role);
}

QVariant CSymbolsDataModel::GetItemIcon(const QModelIndex& index) const
{
  if (index.column() != SYM_COL_NAME)
    return QVariant();
  CSymbol* symbol = GetSymbol(index);
  if (!symbol) {
    if (!index.parent().isValid() && index.row() == m_Roots.size() && HasEntryRow())
      return GetPixmap(QStringLiteral("control-000-small.png"), true);
    return QVariant();
  }
  if (IsEmptySymbol(*symbol))
    return QVariant();
  bool inMemory = false;
  const U64 address = symbol->GetAddress(&inMemory);
  if (inMemory) {
    // The device is asked once and the addresses are kept while the flag stays set, so painting
    // many rows does not repeat the query. The loop is also bounded by kMaxWatchpoints, so a
    // larger count cannot run past the buffer. Entries that are unused or switched off are left
    // out.
    if (!m_WatchpointsKnown) {
      std::vector<WP> watchpoints(kMaxWatchpoints);
      const U32 count = CDevice::Instance()->GetWatchpoints(watchpoints.data());
      m_WatchedAddresses.clear();
      for (U32 i = 0; i < count && i < U32(kMaxWatchpoints); ++i) {
        if (watchpoints[i].InUse && watchpoints[i].State == BP_STATE_ON)
          m_WatchedAddresses.insert(watchpoints[i].Addr);
      }
      m_WatchpointsKnown = true;
    }
    // Only an exact match with the symbol's start address shows the mark; a watchpoint further
    // inside the variable does not.
    if (m_WatchedAddresses.contains(address))
      return GetPixmap(QStringLiteral("watchpoint-small.png"), true);
  }
  const CModelViewWindow* owner = GetOwner();
  const int letter = owner ? owner->GetItemIconChar(index) : symbol->GetKindChar();
  if (letter == 0)
    return QVariant();
  ItemIconStyle style = GetItemIconStyle(index);
  // When the owner draws the item in this text colour, the icon follows it, overriding the colour
  // chosen by the symbol's kind.
  if (owner && owner->GetItemTextColor(index).rgb() == GetTextColor(false).rgb())
    style.Color = GetTextColor(false).rgb();
  return LetterIcon(char(letter), style, letter == 'f');
}

// The first matching case wins, so the order matters: a constant that is a member gets the member
// colour and italics, not the constant colour. A member listed as a root skips that case because
// of its root flag. Empty symbols and the inherited members row keep the base style.
ItemIconStyle CSymbolsDataModel::GetItemIconStyle(const QModelIndex& index) const
{
  ItemIconStyle style = CTableModel::GetItemIconStyle(index);
  const CSymbol* symbol = GetSymbol(index);
  if (!symbol || IsEmptySymbol(*symbol) || symbol->GetRawName() == kInheritedMembers)
    return style;
  const char kind = symbol->GetKindChar();
  if (kind == 'f') {
    style.Size = int(style.Size * 0.95);
    style.Color = GetPrefColor(COLOR_SYMBOL_FUNCTION).rgb();
  } else if (symbol->HasParent() && !symbol->IsRootFlagSet()) {
    style.Color = GetPrefColor(COLOR_SYMBOL_MEMBER).rgb();
    style.Style |= LETTER_ICON_ITALIC;
  } else if (symbol->IsConstant()) {
    style.Color = GetPrefColor(COLOR_SYMBOL_CONSTANT).rgb();
  } else if (symbol->IsRootVariable() && symbol->IsLocal()) {
    style.Color = GetPrefColor(COLOR_SYMBOL_LOCAL_VAR).rgb();
    style.Size += 1;
    style.FontFamily = "Symbol";
  } else if (symbol->IsRootVariable()) {
    style.Color = GetPrefColor(COLOR_SYMBOL_GLOBAL_VAR).rgb();
  }
  return style;
}

// Class 5 and unlisted numbers fall through to the text colour.
QColor CSymbolsDataModel::GetSyntaxColor(int tokenClass) const
{
  switch (tokenClass) {
  case 1:
    return GetPrefColor(COLOR_SYNTAX_COMMENT);
  case 2:
    return GetPrefColor(COLOR_SYNTAX_STRING);
  case 3:
    return GetPrefColor(COLOR_SYNTAX_KEYWORD);
  case 4:
    return GetPrefColor(COLOR_SYNTAX_DIRECTIVE);
  case 6:
    return GetPrefColor(COLOR_SYNTAX_MNEMONIC);
  case 7:
    return GetPrefColor(COLOR_SYNTAX_LABEL);
  case 8:
    return GetPrefColor(COLOR_SYNTAX_IMMEDIATE);
  case 9:
    return GetPrefColor(COLOR_SYNTAX_REGISTER);
  default:
    return GetTextColor(true);
  }
}

// ---- The root list ----

void CSymbolsDataModel::Clear()
{
  ClearRoots();
  CTableModel::Clear();
}

void CSymbolsDataModel::ClearRoots()
{
  beginResetModel();
  // The list is emptied before the symbols are deleted, so a call into the model in between cannot
  // reach freed memory. All of it happens inside the reset because existing indexes hold raw
  // pointers to these symbols.
  QSymbolList old;
  old.swap(m_Roots);
  m_NamesakesBefore.clear();
  qDeleteAll(old);
  endResetModel();
}

// Only the numbers from the given row on are rewritten, but the namesakes are counted over the
// whole list, since a change in one row can alter the counts of later ones.
void CSymbolsDataModel::RenumberRoots(int from)
{
  for (int i = from; i < m_Roots.size(); ++i)
    m_Roots.at(i)->SetIndex(i);
  CountNamesakes();
}

// Records for each root how many earlier roots have the same name: a, b, a, a gives 0, 0, 1, 2.
// When no name repeats the table stays empty, which lets GetItemId return early.
void CSymbolsDataModel::CountNamesakes()
{
  m_NamesakesBefore.clear();
  QHash<QString, int> seen;
  QVector<int> before(m_Roots.size(), 0);
  bool any = false;
  for (int i = 0; i < m_Roots.size(); ++i) {
    int& count = seen[m_Roots.at(i)->GetName()];
    before[i] = count++;
    any = any || before[i] > 0;
  }
  if (any)
    m_NamesakesBefore = before;
}

// The first root of a name keeps the base id; the second is moved by one step, the third by two,
// wrapping at 32 bits. The shift depends on position, so removing the first of two namesakes gives
// the other the unshifted id.
U32 CSymbolsDataModel::GetItemId(const QModelIndex& index) const
{
  const U32 id = CTableModel::GetItemId(index);
  if (m_NamesakesBefore.isEmpty() || !index.isValid())
    return id;
  // The table is indexed by top-level row, so a member takes the shift of the root it sits under.
  // The entry row lies past the end of the table and gets 0.
  QModelIndex root = index;
  while (root.parent().isValid())
    root = root.parent();
  const int before = m_NamesakesBefore.value(root.row(), 0);
  return before == 0 ? id : id + U32(before) * kNamesakeIdStep;
}

// The caller keeps its symbol; the model owns the copy. A row equal to the root count appends, and
// a larger or negative one is refused. Unlike AppendRootSymbols, it does not look for a serial
// already listed.
bool CSymbolsDataModel::InsertRootSymbol(const CSymbol& symbol, int row)
{
  if (IsEmptySymbol(symbol) || row < 0 || row > m_Roots.size())
    return false;
  auto* copy = new CSymbol(symbol);
  // The copy does not carry over what the source had read, unless this model keeps root data.
  if (!KeepsRootData())
    copy->Invalidate();
  copy->SetRootFlag(true);
  copy->SetIndex(row);
  beginInsertRows(QModelIndex(), row, row);
  m_Roots.insert(row, copy);
  // Done before endInsertRows, since views may then ask for rows and parents, which rely on the
  // stored numbers.
  RenumberRoots(row + 1);
  endInsertRows();
  return true;
}

// Null and empty symbols are skipped, and the rest are copied, so the caller still owns the list's
// symbols. Rows are added without insert signals; the single Refresh at the end covers them all,
// after the namesakes are counted.
void CSymbolsDataModel::AppendRootSymbols(const QSymbolList& symbols, bool unique)
{
  // Serials already listed, and those of this list, are taken once.
  QSet<U32> serials;
  serials.reserve(m_Roots.size() + symbols.size());
  for (const CSymbol* root : m_Roots)
    serials.insert(root->GetSerial());
  m_Roots.reserve(m_Roots.size() + symbols.size());
  for (const CSymbol* symbol : symbols) {
    if (!symbol || IsEmptySymbol(*symbol) || (unique && serials.contains(symbol->GetSerial())))
      continue;
    serials.insert(symbol->GetSerial());
    auto* copy = new CSymbol(*symbol);
    if (!KeepsRootData())
      copy->Invalidate();
    copy->SetRootFlag(true);
    copy->SetIndex(m_Roots.size());
    m_Roots.append(copy);
  }
  CountNamesakes();
  Refresh();
}

// Ignores members and the entry row, since only roots are owned by the list. The deletion lies
// inside the reset because indexes hold the symbol's raw pointer.
void CSymbolsDataModel::RemoveRootSymbol(const QModelIndex& index)
{
  if (!index.isValid() || index.parent().isValid() || index.row() >= m_Roots.size() ||
      (index.internalId() & kNoSymbolTag))
    return;
  BeginReset();
  delete m_Roots.takeAt(index.row());
  RenumberRoots(index.row());
  EndReset();
}

CSymbol* CSymbolsDataModel::FindSymbolById(U64 serial) const
{
  // All roots are tried before any root's members, so a listed symbol wins over the same serial
  // found inside an earlier root.
  for (CSymbol* root : m_Roots) {
    if (root->GetSerial() == serial)
      return root;
  }
  for (CSymbol* root : m_Roots) {
    CSymbol& found = root->FindBySerial(U32(serial));
    if (&found != &CSymbol::Empty() && !IsEmptySymbol(found))
      return &found;
  }
  return nullptr;
}

// ---- Read states ----

U32 CSymbolsDataModel::GetReadState(const QModelIndex& index) const
{
  // The state belongs to the row and is kept on column 0, so any column's index gives the same
  // answer.
  return CTableModel::data(index.sibling(index.row(), 0), ITEM_ROLE_READ_STATE).toUInt();
}

void CSymbolsDataModel::SetReadState(const QModelIndex& index, U32 state)
{
  const QModelIndex row = index.sibling(index.row(), 0);
  // The mark is stored under the item's key rather than its index, so rows with equal keys share
  // one state.
  GetChangeMarks().Set(ChangeMark::ReadState, GetItemKey(row), state);
  if (state == SYM_PENDING)
    m_PendingRows.insert(QPersistentModelIndex(row));
}

// SetReadState adds to the set but does not take rows out when they are answered. They are dropped
// here, along with rows that no longer exist.
QList<QModelIndex> CSymbolsDataModel::GetPendingRows() const
{
  QList<QModelIndex> rows;
  for (auto it = m_PendingRows.begin(); it != m_PendingRows.end();) {
    if (!it->isValid() || GetReadState(*it) != SYM_PENDING) {
      it = m_PendingRows.erase(it);
      continue;
    }
    rows << *it;
    ++it;
  }
  return rows;
}

// The nearest pointer comes first and the outermost last; structs and arrays on the way up are
// passed over.
QList<QModelIndex> CSymbolsDataModel::GetPointerAncestors(const QModelIndex& index) const
{
  QList<QModelIndex> result;
  for (QModelIndex p = parent(index); p.isValid(); p = parent(p)) {
    const CSymbol* symbol = GetSymbol(p);
    if (symbol && IsIndirect(*symbol))
      result << p;
  }
  return result;
}

QString CSymbolsDataModel::GetZone(const QModelIndex& index) const
{
  return CTableModel::data(index.sibling(index.row(), 0), ITEM_ROLE_MEMORY_ZONE).toString();
}

// ---- Reads ----

int CSymbolsDataModel::UpdateItem(const QModelIndex& anyColumn)
{
  // Returns 1 when the row was settled at once and the caller should repaint it, and 0 when there
  // is nothing to show yet or nothing to do.
  CDevice* device = CDevice::Instance();
  CSymbolsWindow* window = Window();
  if (!device->Connected || !window)
    return 0;
  // While the target runs, reads are sent only for a window with live update on.
  if (!window->TestFlag(WF_LIVE_UPDATE) && !device->Halted)
    return 0;
  const QModelIndex index = anyColumn.sibling(anyColumn.row(), 0);
  CSymbol* symbol = GetSymbol(index);
  if (!symbol || IsEmptySymbol(*symbol))
    return 0;

  // A pointer's value before what it points to.
  const QList<QModelIndex> pointers = GetPointerAncestors(index);
  // The row's address depends on these pointers, so it must wait. The pending pointer's answer
  // restarts the reads beneath it through UpdateExpandedChildren.
  for (const QModelIndex& pointer : pointers) {
    if (GetReadState(pointer) == SYM_PENDING)
      return 0;
  }
  for (const QModelIndex& pointer : pointers) {
    if (GetReadState(pointer) == SYM_STALE) {
      // The call checks the pointer's own ancestors in turn, so the outermost stale one is read
      // first. If p and p->next are both stale, asking for p->next->value sends only the read of
      // p; each answer then lets the next level go.
      if (UpdateItem(pointer) != 0)
        NotifyDataChanged(pointer, pointer);
      return 0;
    }
  }

  const ELF_SYM_LOC location = symbol->GetDataLoc();
  // Without a location there is nothing to read: old bytes are dropped and the row is marked valid
  // so that it does not keep waiting.
  if (location.count == 0) {
    symbol->SetData(QByteArray());
    symbol->SetTextData(QByteArray());
    SetReadState(index, SYM_VALID);
    return 1;
  }
  if (IsAggregate(*symbol)) {
    SetReadState(index, SYM_VALID);
    return 0;
  }
  const QByteArray zone = GetZone(index).toUtf8();
  if (IsArray(*symbol)) {
    // An array shown element by element is read through its child rows; only one shown as text is
    // read as a whole.
    if (!symbol->IsTextShown()) {
      SetReadState(index, SYM_VALID);
      return 0;
    }
    bool valid = false;
    const U64 address = symbol->GetAddress(&valid);
    const CSymbol& element = symbol->GetChild(0);
    const U32 elementSize = &element != &CSymbol::Empty() ? element.GetSize() : 1;
    const U32 count = U32(symbol->GetMemberCount() + symbol->GetBaseCount());
    // 16 elements of 2 bytes ask for 32 bytes, up to the text limit. MemoryTakers works out the
    // same length to recognise the answer, so the two must change together.
    const U32 length = std::min(count * std::max(elementSize, 1u), CSymbolsWindow::kMaxTextBytes);
    if (!valid || length == 0) {
      SetReadState(index, SYM_VALID);
      return 0;
    }
    // Set before the call because the answer may arrive from the cache during it, and the takers
    // pass over an array row that is still valid.
    SetReadState(index, SYM_PENDING);
    const int result = CDeviceDataManager::ReadMemAsync(window, U32(address), length, ZoneArg(zone), 0,
                                                       AccessWidth(), 0);
    return result == 0 ? AnsweredAtOnce(index) : 0;
  }
  const U32 size = symbol->GetSize();
  if (size > kMaxValueBytes || size == 0 || symbol->GetKind() == SYM_KIND_FUNCTION) {
    SetReadState(index, SYM_VALID);
    return 0;
  }
  SetReadState(index, SYM_PENDING);
  const int result = CDeviceDataManager::ReadSymDataAsync(window, &location, size, ZoneArg(zone));
  // Result 1 settles the row here, 0 means the answer has already been handled, and anything else
  // leaves the row pending.
  if (result == 1) {
    SetReadState(index, SYM_VALID);
    return 1;
  }
  return result == 0 ? AnsweredAtOnce(index) : 0;
}

int CSymbolsDataModel::AnsweredAtOnce(const QModelIndex& index)
{
  // The answer came from the cache during the read: a row that kept its
  // shown value for it is read again later.
  if (GetReadState(index) == SYM_STALE)
    return 0;
  SetReadState(index, SYM_VALID);
  return 1;
}

void CSymbolsDataModel::UpdateExpandedChildren(const QModelIndex& index)
{
  CSymbolsWindow* window = Window();
  if (!window || !IsExpandedIndex(index))
    return;
  const QModelIndex top = window->MapToSource(window->IndexAt(QPoint(0, 0)));
  // Pointers above the first visible row may have scrolled out of view, yet the visible rows take
  // their addresses from them, so they are read too.
  const QList<QModelIndex> above = top.isValid() ? GetPointerAncestors(top) : QList<QModelIndex>();
  const int rows = rowCount(index);
  for (int row = 0; row < rows; ++row) {
    const QModelIndex child = this->index(row, 0, index);
    if (!GetSymbol(child))
      continue;
    if (window->NeedsUpdate(child) || above.contains(child)) {
      if (UpdateItem(child) != 0)
        NotifyDataChanged(child, child);
    }
  }
}

// Leaves the read state alone: the row is already valid with its pointer value, and the text is an
// addition to it. The string's length is unknown, so the text limit is requested. A null pointer
// is not followed.
void CSymbolsDataModel::ReadPointerText(const QModelIndex& index, CSymbol* symbol)
{
  bool valid = false;
  const U64 target = symbol->GetValueU64(&valid, true);
  if (!valid || target == 0)
    return;
  const QByteArray zone = GetZone(index).toUtf8();
  CDeviceDataManager::ReadMemAsync(Window(), U32(target), CSymbolsWindow::kMaxTextBytes, ZoneArg(zone), 0, AccessWidth(), 0);
}

// A changed pointer moves the addresses of what lies beneath it. Collapsed branches are not
// entered, as their rows have no symbols to mark.
void CSymbolsDataModel::MarkDescendantsStale(const QModelIndex& index)
{
  if (!IsExpandedIndex(index))
    return;
  const int rows = rowCount(index);
  for (int row = 0; row < rows; ++row) {
    const QModelIndex child = this->index(row, 0, index);
    if (!GetSymbol(child))
      continue;
    SetReadState(child, SYM_STALE);
    MarkDescendantsStale(child);
  }
}

// Several rows can take one answer, for instance the same variable listed twice. Rows already
// valid are left out, and a null zone is compared as an empty name.
QList<QModelIndex> CSymbolsDataModel::LocationTakers(const QList<QModelIndex>& candidates,
                                                     const ELF_SYM_LOC& location, U32 size, const char* zone) const
{
  const QString answerZone = zone ? QString::fromUtf8(zone) : QString();
  QList<QModelIndex> takers;
  for (const QModelIndex& index : candidates) {
    if (GetReadState(index) == SYM_VALID)
      continue;
    CSymbol* symbol = GetSymbol(index);
    if (!symbol || symbol->GetSize() != size)
      continue;
    const ELF_SYM_LOC own = symbol->GetDataLoc();
    if (ELF_IsSameLoc(&own, &location) && IsSameZoneName(answerZone, GetZone(index)))
      takers << index;
  }
  return takers;
}

// Returns true when the row keeps its old value and is marked stale for a later read. A row that
// has no value yet takes the answer even when shown values are to be kept. The index must have a
// symbol.
bool CSymbolsDataModel::KeepShownValue(const QModelIndex& index, bool keepShownValues)
{
  if (!keepShownValues || !GetSymbol(index)->HasValue())
    return false;
  SetReadState(index, SYM_STALE);
  return true;
}

bool CSymbolsDataModel::TakeLocationAnswer(const QList<QModelIndex>& candidates, const ELF_SYM_LOC& location,
                                           U32 size, const char* zone, const U8* data, bool keepShownValues)
{
  bool kept = false;
  // Chosen before any takes it: rows of equal names share their read state.
  for (const QModelIndex& index : LocationTakers(candidates, location, size, zone)) {
    if (KeepShownValue(index, keepShownValues)) {
      kept = true;
      continue;
    }
    CSymbol* symbol = GetSymbol(index);
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // The offset is part of the shown value: with offset -4, a raw 0x100 is stored as 0xFC. It is
    // widened with its sign first so that a negative one subtracts, and the sum is cut to the
    // symbol's size.
    if (const I32 offset = symbol->GetLocOffset())
      bytes = LittleEndianBytes(LittleEndian(data, size) + U64(I64(offset)), size);
    const bool changed = symbol->SetData(bytes);
    SetReadState(index, SYM_VALID);
    NotifyDataChanged(index, index);
    // A pointer that did not change and already has text keeps it without another read.
    if (symbol->IsPointer() && symbol->IsTextShown() && (changed || symbol->GetTextData().isEmpty()))
      ReadPointerText(index, symbol);
    if (IsIndirect(*symbol)) {
      // The order matters: this row is valid by now, so its children no longer wait for it, and
      // they are marked stale before they are asked to update.
      MarkDescendantsStale(index);
      UpdateExpandedChildren(index);
    }
  }
  return kept;
}

QList<QModelIndex> CSymbolsDataModel::MemoryTakers(const QList<QModelIndex>& candidates, U32 address, U32 size,
                                                   const char* zone, bool validToo) const
{
  const QString answerZone = zone ? QString::fromUtf8(zone) : QString();
  QList<QModelIndex> takers;
  for (const QModelIndex& index : candidates) {
    CSymbol* symbol = GetSymbol(index);
    if (!symbol || !symbol->IsTextShown() || symbol->GetTextAddress() != address)
      continue;
    const bool pointer = symbol->IsPointer();
    // A pointer's text is requested after its value is valid, so with validToo such a row may
    // still take the answer.
    if (GetReadState(index) == SYM_VALID && !(validToo && pointer))
      continue;
    if (!IsSameZoneName(answerZone, GetZone(index)))
      continue;
    // A pointer's text is accepted at any length; other rows need exactly the length they asked
    // for.
    if (!pointer) {
      // The count the read asked for: the whole array, at most the text limit.
      U32 expected = std::min(symbol->GetSize(), CSymbolsWindow::kMaxTextBytes);
      if (IsArray(*symbol)) {
        const CSymbol& element = symbol->GetChild(0);
        const U32 elementSize = &element != &CSymbol::Empty() ? std::max(element.GetSize(), 1u) : 1;
        expected = std::min(U32(symbol->GetMemberCount() + symbol->GetBaseCount()) * elementSize, CSymbolsWindow::kMaxTextBytes);
      }
      if (size != expected)
        continue;
    }
    takers << index;
  }
  return takers;
}

bool CSymbolsDataModel::TakeMemoryAnswer(const QList<QModelIndex>& candidates, U32 address, U32 size,
                                         const char* zone, const U8* data, bool validToo, bool keepShownValues)
{
  bool kept = false;
  for (const QModelIndex& index : MemoryTakers(candidates, address, size, zone, validToo)) {
    if (KeepShownValue(index, keepShownValues)) {
      kept = true;
      continue;
    }
    // The bytes are copied, so the caller's buffer need not outlive the call.
    GetSymbol(index)->SetTextData(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    SetReadState(index, SYM_VALID);
    NotifyDataChanged(index, index);
  }
  return kept;
}

// ---- Edits ----

bool CSymbolsDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role != Qt::EditRole || !index.isValid())
    return CTableModel::setData(index, value, role);
  const QString text = value.toString();
  CSymbolsWindow* window = Window();
  // Text typed into the entry row is sent as the window's add command instead of changing the list
  // here. Empty text is accepted and adds nothing.
  if (!index.parent().isValid() && index.row() == m_Roots.size() && HasEntryRow()) {
    if (text.isEmpty() || !window)
      return true;
    SetCommandArgs(kWindowAdd, window->GetName(), text);
    TriggerCommand(kWindowAdd);
    return true;
  }
  if (index.column() == SYM_COL_NAME) {
    if (!window)
      return false;
    window->SetItemText(index, text);
    return true;
  }
  if (index.column() == SYM_COL_VALUE)
    return WriteValue(index, text);
  return false;
}

// Sends the edit to the device without changing the symbol's bytes or the row's read state. False
// covers text that cannot be converted, a missing address and a value equal to the present one.
bool CSymbolsDataModel::WriteValue(const QModelIndex& index, const QString& text)
{
  CSymbol* symbol = GetSymbol(index);
  if (!symbol || IsEmptySymbol(*symbol))
    return false;
  const QByteArray zone = GetZone(index).toUtf8();
  QByteArray bytes;
  if (symbol->GetBitSize() != 0) {
    // The field's bits in its storage unit, the unit's other fields kept;
    // without their present value nothing is written.
    bool unitValid = false;
    const U64 unit = symbol->GetValueU64(&unitValid, false);
    bool parsed = false;
    const U64 number = U64(ParseNumber(text.trimmed(), 0, &parsed));
    if (!unitValid || !parsed)
      return false;
    const U32 bits = std::min(symbol->GetBitSize(), 64u);
    // With 3 bits at offset 2 the mask is 0x1C; writing 2 into a unit of 0xFF gives 0xE3 | 0x08 =
    // 0xEB. Excess bits are cut, so 9 is written as 1. A width of 64 is handled apart because
    // shifting by 64 is undefined.
    const U64 mask = (bits >= 64 ? ~0ull : ((1ull << bits) - 1)) << symbol->GetBitOffset();
    const U64 result = (unit & ~mask) | ((number << symbol->GetBitOffset()) & mask);
    bytes = LittleEndianBytes(result, kMaxValueBytes);
  } else {
    const int base = GetValueTextBase(text);
    // A pointer is a target address whatever it points to.
    const int baseType = symbol->IsPointer() ? int(BASE_TYPE_POINTER) : symbol->GetTypeDesc().GetBaseType();
    bytes = ValueTextToBytes(text.trimmed(), baseType, base);
    // Text that is no value for this type is taken as characters, but only if the symbol is shown
    // as text.
    if (bytes.isEmpty() && symbol->IsTextShown()) {
      const U64 address = symbol->GetTextAddress();
      if (address == kNoAddress)
        return false;
      QByteArray characters = text.toLatin1();
      // "abc" into an array of 8 bytes writes 4 bytes and leaves the rest; into one of 3 bytes the
      // terminator is cut off.
      if (symbol->IsPointer() || IsArray(*symbol))
        characters.append('\0');
      // An array holds at most its size, a one-byte value one byte.
      if (IsArray(*symbol))
        characters.truncate(int(symbol->GetSize()));
      else if (!symbol->IsPointer())
        characters.truncate(1);
      if (characters.isEmpty())
        return false;
      CDeviceDataManager::WriteMemAsync(U32(address), U32(characters.size()),
                                        reinterpret_cast<const U8*>(characters.constData()), 0, 0, 32,
                                        ZoneArg(zone));
      return true;
    }
    if (bytes.isEmpty())
      return false;
  }
  const QByteArray& current = symbol->GetData().isEmpty() ? symbol->GetConstData() : symbol->GetData();
  const U32 size = symbol->GetSize();
  // An equal value is not written again. The comparison comes before the offset is taken off,
  // because the stored bytes include it. Fewer bytes than the symbol's size do not count as equal.
  if (!current.isEmpty() && bytes.left(int(size)) == current.left(int(size)) &&
      bytes.left(int(size)).size() == int(size))
    return false;
  // Reverses what TakeLocationAnswer adds: with offset -4, a typed 0xFC is written as 0x100.
  if (const I32 offset = symbol->GetLocOffset()) {
    const U64 number = LittleEndian(reinterpret_cast<const U8*>(bytes.constData()),
                                    std::min<U32>(U32(bytes.size()), kMaxValueBytes));
    bytes = LittleEndianBytes(number - U64(I64(offset)), kMaxValueBytes);
  }
  if (size == 0)
    return true;
  // The write takes size bytes from the buffer, so a shorter one is filled with zeros at the high
  // end.
  if (bytes.size() < int(size))
    bytes.append(QByteArray(int(size) - bytes.size(), '\0'));
  const ELF_SYM_LOC location = symbol->GetDataLoc();
  CDeviceDataManager::WriteSymDataAsync(&location, size, ZoneArg(zone),
                                        reinterpret_cast<const U8*>(bytes.constData()));
  return true;
}
