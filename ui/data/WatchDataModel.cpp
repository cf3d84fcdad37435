/*
 * Adapts the symbol model to rows that come from watched expression texts. Each root gets an id
 * made from its text and its place among equal texts, cached until rows change. Fresh evaluation
 * results are merged by UpdateSymbols, which compares each value's location with the one last
 * noted under its name: an unchanged location updates the data in place, a changed one replaces
 * the root. Locations are noted through NoteDataLoc and forgotten by RemoveExpression or a clear.
 */
#include "ui/data/WatchDataModel.h"

#include "core/EnumTable.h"
#include "core/StringHash.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Both must be empty: the merges skip such a result, so the row keeps what it showed before.
bool IsNamelessValue(const CSymbol& symbol)
{
  return symbol.GetName().isEmpty() && symbol.GetTypeName().isEmpty();
}

// A watched name the evaluation could not place: a local of another
// function is out of scope, a name the program has nowhere is unknown.
bool IsUnknownIdentifier(const CSymbol& symbol)
{
  // Only a plain name can be unknown; a text such as a+b or s.x doesn't match and is never
  // reported as such.
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (symbol.GetHandle() != 0 || !symbol.GetTypeName().isEmpty() || !identifier.match(symbol.GetName()).hasMatch())
    return false;
  if (!ElfApi::FindSymsByName(symbol.GetName(), true, true, true, true, false).isEmpty())
    return false;
  // The locals of every function, gathered once per program: the store
  // looks up only those of the current scope by name.
  static U32 program = ElfApi::kNoProgramId;
  static QSet<QString> localNames;
  // The static set is shared by all calls and is rebuilt only when the program id differs. Old
  // names must go first, or locals of the previous program would count as known.
  if (program != ElfApi::GetProgramId()) {
    program = ElfApi::GetProgramId();
    localNames.clear();
    // Held over the whole walk, since the handles and the names read through them come from the
    // same store.
    SymbolStoreLocker lock;
    for (ELF_SYM_HANDLE function : ElfApi::GetFunctions()) {
      ELF_SYM_LIST locals;
      ElfApi::GetLocalSyms(locals, function);
      for (ELF_SYM_HANDLE local : locals)
        localNames.insert(ElfApi::GetSymName(local, 0));
    }
  }
  return !localNames.contains(symbol.GetName());
}

}  // namespace

CWatchDataModel::CWatchDataModel(CModelViewWindow* owner) : CSymbolsDataModel(owner)
{
  // Keys follow the rows' texts and order.
  connect(this, &QAbstractItemModel::rowsInserted, this, [this] { DropRootIds(); });
  connect(this, &QAbstractItemModel::rowsRemoved, this, [this] { DropRootIds(); });
  connect(this, &QAbstractItemModel::modelReset, this, [this] { DropRootIds(); });
  connect(this, &QAbstractItemModel::layoutChanged, this, [this] { DropRootIds(); });
}

CWatchDataModel::~CWatchDataModel() = default;

void CWatchDataModel::Clear()
{
  m_Expressions.clear();
  m_DataLocs.clear();
  DropRootIds();
  CSymbolsDataModel::Clear();
}

// Unlike Clear this ends in ClearRoots, which keeps the items' attributes, so a row added again
// with the same text and place finds them by its id.
void CWatchDataModel::ClearRows()
{
  m_Expressions.clear();
  m_DataLocs.clear();
  DropRootIds();
  ClearRoots();
}

// ---- Keys ----

U32 CWatchDataModel::GetKeyForRow(const QString& text, int row) const
{
  const QSymbolList& roots = GetRootSymbols();
  U32 repeats = 0;
  // Counts equal texts above the row: for x, y, x the last row gets the hash of x plus 1. A row
  // beyond the end counts all roots, which gives the key of a row about to be added.
  for (int above = std::min(row, roots.size()) - 1; above >= 0; --above) {
    if (roots.at(above)->GetName() == text)
      ++repeats;
  }
  return StringHash(text) + repeats;
}

U32 CWatchDataModel::GetItemId(const QModelIndex& index) const
{
  if (!index.isValid() || index.parent().isValid())
    return CSymbolsDataModel::GetItemId(index);
  const QSymbolList& roots = GetRootSymbols();
  if (index.row() >= roots.size())
    return CSymbolsDataModel::GetItemId(index);
  // The size is compared as well, so a list that has grown or shrunk is never read through an old
  // cache.
  if (!m_RootIdsValid || m_RootIds.size() != roots.size()) {
    // One pass over the roots instead of a scan above every row asked for.
    QHash<QString, U32> seen;
    m_RootIds.resize(roots.size());
    for (int row = 0; row < roots.size(); ++row) {
      const QString name = roots.at(row)->GetName();
      U32& repeats = seen[name];
      // The increment comes after use: the first x adds 0, the second 1. This must stay the same
      // formula as in GetKeyForRow, or attributes would be looked up under another id.
      m_RootIds[row] = StringHash(name) + repeats++;
    }
    m_RootIdsValid = true;
  }
  return m_RootIds.at(index.row());
}

// ---- Texts ----

QString CWatchDataModel::GetItemText(const QModelIndex& index) const
{
  if (!index.isValid())
    return QString();
  // The entry row lies behind the last root at top level and has no symbol, so each column below
  // treats it apart.
  const bool entryRow = !index.parent().isValid() && index.row() >= GetRootCount();
  switch (index.column()) {
  case SYM_COL_REFRESH: {
    if (entryRow)
      return CSymbolsDataModel::GetItemText(index);
    const int rate = CTableModel::data(index, ITEM_ROLE_REFRESH_RATE).toInt();
    return rate <= 0 ? QStringLiteral("Off") : QString::fromLatin1(FormatInterfaceSpeed(U32(rate), true));
  }
  case SYM_COL_TYPE: {
    if (entryRow)
      return QString();
    QString text = CSymbolsDataModel::GetItemText(index);
    const QString zone = CTableModel::data(index, ITEM_ROLE_MEMORY_ZONE).toString();
    if (!zone.isEmpty())
      text += QStringLiteral(" via ") + zone;
    return text;
  }
  case SYM_COL_LOCATION: {
    // Only roots are checked, because a member's name isn't a watched text and would wrongly look
    // unknown.
    const CSymbol* symbol = entryRow || index.parent().isValid() ? nullptr : GetSymbol(index);
    if (symbol && IsUnknownIdentifier(*symbol))
      return QStringLiteral("<unknown identifier>");
    return CSymbolsDataModel::GetItemText(index);
  }
  default:
    return CSymbolsDataModel::GetItemText(index);
  }
}

int CWatchDataModel::UpdateItem(const QModelIndex& anyColumn)
{
  // A computed value (a comparison, a sum) has no place to read it from
  // again: the evaluation brought it.
  const QModelIndex index = anyColumn.sibling(anyColumn.row(), 0);
  const CSymbol* symbol = GetSymbol(index);
  // A location count of 0 on a root means there is nothing to read. The row is marked valid and 1
  // returned, so it doesn't wait for an answer that can't come.
  if (symbol && !index.parent().isValid() && symbol->GetDataLoc().count == 0) {
    SetReadState(index, SYM_VALID);
    return 1;
  }
  return CSymbolsDataModel::UpdateItem(anyColumn);
}

// ---- Expressions and merges ----

void CWatchDataModel::RemoveExpression(int row)
{
  if (row < 0 || row >= m_Expressions.size())
    return;
  const QString text = m_Expressions.takeAt(row).GetText();
  // Another row watching the same text still merges in place.
  const bool watchedElsewhere = std::any_of(m_Expressions.cbegin(), m_Expressions.cend(),
                                            [&text](const CExpression& e) { return e.GetText() == text; });
  // Locations are stored per text, not per row: with x watched twice, removing one row keeps the
  // entry for the other.
  if (!watchedElsewhere)
    m_DataLocs.remove(qHash(text));
}

void CWatchDataModel::NoteDataLoc(const CSymbol& value)
{
  // Noting the location when a row is added lets its first merge recognise an unchanged place and
  // update in place.
  if (!IsNamelessValue(value))
    m_DataLocs.insert(qHash(value.GetName()), value.GetDataLoc());
}

bool CWatchDataModel::UpdateSymbols(const QList<CSymbol>& results, const QList<QModelIndex>& indexes)
{
  const QSymbolList& roots = GetRootSymbols();
  const int count = indexes.isEmpty() ? roots.size() : indexes.size();
  bool replaced = false;
  for (int i = 0; i < count; ++i) {
    // Result i belongs to row i, or to the row of indexes[i] when a selection is given. Rows out
    // of range and rows without a result are passed over.
    const int row = indexes.isEmpty() ? i : indexes.at(i).row();
    if (row < 0 || row >= roots.size() || i >= results.size())
      continue;
    const CSymbol& fresh = results.at(i);
    if (IsNamelessValue(fresh))
      continue;
    const uint key = qHash(fresh.GetName());
    // Copied before the insert below overwrites the entry, as the comparison needs the previous
    // location.
    const ELF_SYM_LOC before = m_DataLocs.value(key, ELF_SYM_LOC{});
    const ELF_SYM_LOC now = fresh.GetDataLoc();
    m_DataLocs.insert(key, now);
    CSymbol* present = roots.at(row);
    // A global x at the same address only gets new data; a local x found at another place falls
    // through and is replaced along with its children.
    if (before.count == now.count && ELF_IsSameLoc(&before, &now) && present->GetName() == fresh.GetName()) {
      // In place: expanded members, their read states and the view stay.
      present->SetData(fresh.GetData().isEmpty() ? fresh.GetConstData() : fresh.GetData());
      const QByteArray text = fresh.GetTextData().isEmpty() ? fresh.GetConstData() : fresh.GetTextData();
      if (!text.isEmpty())
        present->SetTextData(text);
      continue;
    }
    *present = fresh;
    // The assignment also copied the result's own root flag and index, so both are set again;
    // without the flag the row could no longer be removed by its action.
    present->SetRootFlag(true);
    present->SetIndex(row);
    replaced = true;
  }
  // Replacing a root through its pointer emits no model signal, so the connections made in the
  // constructor don't drop the cached ids.
  if (replaced)
    DropRootIds();
  return replaced;
}
