/*
 * Writes a header's sort, shown columns and widths as one line of text, and reads such a line
 * back. Saving walks kStateKeys, collecting each item's numbers and then formatting them. Reading
 * fills m_State and leaves the sections alone until ApplyState is called. The line names columns
 * by their titles while m_State holds logical indexes, so the model with its titles must be in
 * place before a line is written or read.
 */
#include "ui/framework/TableHeader.h"

#include "core/StringHash.h"
#include "core/TextUtils.h"
#include "core/ui/Fonts.h"
#include "ui/framework/ModelViewWindow.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// The items of a "TableHeader" line, in the order they are written. Item 3,
// the shown count, has no key: it is neither written nor read.
enum STATE_ITEMS { SI_NAME = 0, SI_SORT_COL = 1, SI_SORT_ORDER = 2, SI_VISIBLE_COLS = 4, SI_COL_WIDTHS = 5 };

// The order here is the order in the line. The name must stay first, since GetStateLineKey takes
// entry 0 and ReadStateLine expects it at the front. Keys are matched as prefixes, so none may be
// the beginning of another.
const struct {
  int item;
  const char* key;
} kStateKeys[] = {
    {SI_NAME, "TableHeader"},         {SI_SORT_COL, "SortCol"},      {SI_SORT_ORDER, "SortOrder"},
    {SI_VISIBLE_COLS, "VisibleCols"}, {SI_COL_WIDTHS, "ColWidths"},
};

// A readable width below this is raised to it.
const int kMinSavedWidth = 27;
// Used by ApplyState where m_State holds width 0, which stands for no usable saved width.
const int kMissingWidth = 100;
// Larger saved widths are taken as this, so a damaged line cannot make the
// header's total length overflow.
const int kMaxSavedWidth = 32767;

int FindStateItem(const QString& part)
{
  for (const auto& k : kStateKeys) {
    if (part.startsWith(QLatin1String(k.key)))
      return k.item;
  }
  return -1;
}

// Without a "=" indexOf gives -1, so the whole part is taken as the value.
QString ValueText(const QString& part)
{
  return part.mid(part.indexOf(QLatin1Char('=')) + 1);
}

// Everything from "//" on is a comment; without one, from a "$$" that is not
// at the start.
QString RemoveLineComment(const QString& line)
{
  int cut = line.indexOf(QLatin1String("//"));
  if (cut < 0)
    cut = line.indexOf(QLatin1String("$$"), 1);
  return cut < 0 ? line : line.left(cut);
}

// Brackets are removed wherever they stand, and empty parts are dropped: "[A;;B]" gives A and B.
QStringList ListParts(QString text)
{
  text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  return text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

}  // namespace

CTableHeader::CTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
  setSectionsMovable(true);
  setFont(GetFont(FONT_TABLE_HEADER));
  setFixedHeight(GetLineHeight(FONT_ITEM_NAME) + 7);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setDefaultSectionSize(10);
  setSortIndicatorShown(true);
  setSortIndicator(0, Qt::AscendingOrder);
  setStretchLastSection(true);
  ClearState();
}

CTableHeader::~CTableHeader() = default;

QSize CTableHeader::sizeHint() const
{
  // The height is given as 0 because the constructor has already fixed it.
  return QSize(QHeaderView::sizeHint().width() + 20, 0);
}

void CTableHeader::SetColumnHidden(int LogicalIdx, bool Hidden)
{
  setSectionHidden(LogicalIdx, Hidden);
  emit SectionVisibilityChanged(LogicalIdx, !Hidden);
}

// Subtracts the hidden sections up to and including the given one. With A, hidden B, C in view
// order, C is at 2 and becomes 1. A hidden section gets the place of the shown one before it, here
// 0 for B, or -1 if there is none.
int CTableHeader::LogicalToShownIndex(const QHeaderView* header, int LogicalIdx)
{
  if (!header)
    return -1;
  const int visual = header->visualIndex(LogicalIdx);
  if (visual < 0)
    return -1;
  int hidden = 0;
  for (int v = 0; v <= visual; ++v) {
    if (header->isSectionHidden(header->logicalIndex(v)))
      ++hidden;
  }
  return visual - hidden;
}

// The inverse for shown sections. With A, hidden B, C, place 1 passes one hidden section and so
// reads position 2, which is C. A place past the last shown section runs beyond the count, and
// logicalIndex answers -1.
int CTableHeader::ShownToLogicalIndex(const QHeaderView* header, int ShownIdx)
{
  if (!header || ShownIdx < 0)
    return -1;
  int hidden = 0;
  int shown = 0;
  for (int v = 0; v < header->count() && shown <= ShownIdx; ++v) {
    if (header->isSectionHidden(header->logicalIndex(v)))
      ++hidden;
    else
      ++shown;
  }
  return header->logicalIndex(ShownIdx + hidden);
}

// Takes the nearest window up the parent chain. Without one, the callers fall back on the object
// name and let each column be shown.
CModelViewWindow* CTableHeader::GetWindow() const
{
  for (QObject* o = parent(); o; o = o->parent()) {
    if (auto* window = qobject_cast<CModelViewWindow*>(o))
      return window;
  }
  return nullptr;
}

QString CTableHeader::GetStateName() const
{
  const CModelViewWindow* window = GetWindow();
  return window ? window->GetName() : objectName();
}

bool CTableHeader::IsColumnShowable(int LogicalIdx) const
{
  const CModelViewWindow* window = GetWindow();
  return !window || window->GetColumnVisibleFlag(LogicalIdx);
}

QString CTableHeader::GetSectionText(int LogicalIdx) const
{
  return model() ? model()->headerData(LogicalIdx, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// The first match wins, so of two columns with the same title only the first can be found.
int CTableHeader::FindSectionByText(const QString& text) const
{
  for (int s = 0; s < count(); ++s) {
    if (GetSectionText(s) == text)
      return s;
  }
  return -1;
}

int CTableHeader::GetShownCount() const
{
  return count() - hiddenSectionCount();
}

void CTableHeader::ClearState()
{
  // Clearing by bytes holds only while m_State is a plain struct; a member with a constructor,
  // such as a QString, would be corrupted.
  std::memset(&m_State, 0, sizeof m_State);
  std::fill(std::begin(m_SavedColumnTaken), std::end(m_SavedColumnTaken), false);
  m_SavedColumnCount = 0;
}

// The caller's array needs room for MAX_SAVED_COLUMNS values; the result says how many were
// filled.
int CTableHeader::GetStateValues(int item, int* values) const
{
  switch (item) {
  case SI_NAME:
    values[0] = int(StringHash(GetStateName()));
    return 1;
  case SI_SORT_COL:
    values[0] = sortIndicatorSection();
    return 1;
  case SI_SORT_ORDER:
    values[0] = sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0;
    return 1;
  case SI_VISIBLE_COLS:
  case SI_COL_WIDTHS: {
    // Shown columns beyond the limit are not saved. Both lists walk the same shown positions, so
    // entry i of the widths belongs to entry i of the columns.
    const int n = std::min(GetShownCount(), int(MAX_SAVED_COLUMNS));
    for (int i = 0; i < n; ++i) {
      const int logical = ShownToLogicalIndex(this, i);
      values[i] = item == SI_VISIBLE_COLS ? logical : sectionSize(logical);
    }
    return n;
  }
  default:
    return 0;
  }
}

QString CTableHeader::FormatStateValue(int item, const int* values, int count) const
{
  const int first = count > 0 ? values[0] : 0;
  QStringList list;
  switch (item) {
  case SI_NAME:
    return Quote(GetStateName());
  case SI_SORT_COL: {
    // The word "None" is looked up like any title when read back. If no column has it, SortCol
    // stays at the 0 that ClearState set.
    const QString text = GetSectionText(first);
    return Quote(text.isEmpty() ? QStringLiteral("None") : text);
  }
  case SI_SORT_ORDER:
    return Quote(first == 0 ? QStringLiteral("ASCENDING") : QStringLiteral("DESCENDING"));
  case SI_VISIBLE_COLS:
    for (int i = 0; i < count; ++i)
      list.append(Quote(GetSectionText(values[i])));
    return '[' + list.join(';') + ']';
  case SI_COL_WIDTHS:
    for (int i = 0; i < count; ++i)
      list.append(QString::number(values[i]));
    return '[' + list.join(';') + ']';
  default:
    return QString();
  }
}

// Leaving out what Quote adds, a line looks like TableHeader=Regs, SortCol=Name,
// SortOrder=ASCENDING, VisibleCols=[Name;Value], ColWidths=[100;80]. The reader splits at commas
// first, which is why the lists use semicolons.
QString CTableHeader::GetStateLine() const
{
  QStringList items;
  for (const auto& k : kStateKeys) {
    int values[MAX_SAVED_COLUMNS] = {};
    const int n = GetStateValues(k.item, values);
    items.append(QLatin1String(k.key) + '=' + FormatStateValue(k.item, values, n));
  }
  return items.join(QLatin1String(", "));
}

// Returns the number of values read; 0 makes the caller leave the cleared field as it is.
int CTableHeader::ParseStateValue(int item, const QString& text, int* values)
{
  const QString value = Unquote(text);
  switch (item) {
  case SI_NAME:
    values[0] = int(StringHash(value));
    return 1;
  case SI_SORT_COL:
    values[0] = FindSectionByText(value);
    return values[0] >= 0 ? 1 : 0;
  case SI_SORT_ORDER:
    // "DESCENDING" does not contain "ASCENDING", so one search is enough. Any other word counts as
    // descending.
    values[0] = value.contains(QLatin1String("ASCENDING"), Qt::CaseInsensitive) ? 0 : 1;
    return 1;
  case SI_VISIBLE_COLS:
    return ParseVisibleCols(value, values);
  case SI_COL_WIDTHS:
    return ParseColWidths(value, values);
  default:
    return 0;
  }
}

// Keeps the saved order and drops titles that are unknown, repeated or not showable.
// m_SavedColumnTaken remembers the fate of each saved position for ParseColWidths.
int CTableHeader::ParseVisibleCols(const QString& text, int* values)
{
  const QStringList parts = ListParts(text);
  m_SavedColumnCount = std::min(int(parts.size()), int(MAX_SAVED_COLUMNS));
  int taken = 0;
  for (int i = 0; i < m_SavedColumnCount; ++i) {
    const int logical = FindSectionByText(Unquote(parts[i].trimmed()));
    // A column named twice is shown once, at its first place.
    const bool repeated = std::find(values, values + taken, logical) != values + taken;
    m_SavedColumnTaken[i] = logical >= 0 && !repeated && IsColumnShowable(logical);
    if (m_SavedColumnTaken[i])
      values[taken++] = logical;
  }
  return taken;
}

// Must run after ParseVisibleCols. If columns A, X, B were saved with widths 50, 60, 70 and X is
// gone, the result is 50, 70, in step with A, B.
int CTableHeader::ParseColWidths(const QString& text, int* values) const
{
  const QStringList parts = ListParts(text);
  const int n = std::min(int(parts.size()), int(MAX_SAVED_COLUMNS));
  int taken = 0;
  for (int i = 0; i < n; ++i) {
    // The width of a column that was dropped goes with it, so that every
    // other width stays with its own column.
    if (i < m_SavedColumnCount && !m_SavedColumnTaken[i])
      continue;
    bool ok = false;
    // A width of 10 becomes 27 and 50000 becomes 32767, while "abc" becomes 0.
    const int width = Unquote(parts[i].trimmed()).toInt(&ok, 10);
    // An unreadable width keeps its place as a missing one.
    values[taken++] = ok ? std::min(std::max(width, kMinSavedWidth), kMaxSavedWidth) : 0;
  }
  return taken;
}

void CTableHeader::SetStateValues(int item, const int* values, int count)
{
  switch (item) {
  case SI_NAME:
    m_State.NameHash = U32(values[0]);
    break;
  case SI_SORT_COL:
    m_State.SortCol = values[0];
    break;
  case SI_SORT_ORDER:
    m_State.SortOrder = values[0];
    break;
  case SI_VISIBLE_COLS:
    std::copy(values, values + count, m_State.VisibleCols);
    // Only the column list sets the count. Widths missing from a shorter list stay 0 from
    // ClearState, and surplus ones are not applied.
    m_State.VisibleCount = count;
    break;
  case SI_COL_WIDTHS:
    std::copy(values, values + count, m_State.ColWidths);
    break;
  default:
    break;
  }
}

QString CTableHeader::GetStateLineKey()
{
  return QLatin1String(kStateKeys[0].key);
}

// A line for another header returns false before anything is cleared, so an earlier state survives
// it. Once the name matches, the old state is gone, and a line without usable columns leaves an
// empty one.
bool CTableHeader::ReadStateLine(const QString& line)
{
  QStringList parts = RemoveLineComment(line).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (QString& part : parts)
    part = part.trimmed();
  if (parts.isEmpty() || FindStateItem(parts.first()) != SI_NAME)
    return false;
  if (StringHash(Unquote(ValueText(parts.first()))) != StringHash(Unquote(GetStateName())))
    return false;

  ClearState();
  // Widths are read after the columns, wherever they stand in the line: which
  // widths are kept depends on which columns were.
  for (bool widths : {false, true}) {
    for (const QString& part : parts) {
      const int item = FindStateItem(part);
      if (item < 0 || (item == SI_COL_WIDTHS) != widths)
        continue;
      int values[MAX_SAVED_COLUMNS] = {};
      const int n = ParseStateValue(item, ValueText(part), values);
      if (n > 0)
        SetStateValues(item, values, n);
    }
  }
  if (HasValidState())
    return true;
  ClearState();
  return false;
}

// ApplyState asks again, since the number of sections may have changed after the line was read.
bool CTableHeader::HasValidState() const
{
  if (m_State.VisibleCount < 1)
    return false;
  for (int i = 0; i < m_State.VisibleCount; ++i) {
    if (m_State.VisibleCols[i] < 0 || m_State.VisibleCols[i] >= count())
      return false;
  }
  return true;
}

// For shown A, B, C and saved C, A, B, the first step moves C to the front and the other two find
// their columns in place. Each move takes a column from a later place, so the places already
// filled stay as they are.
void CTableHeader::SortShownSections()
{
  // After the columns were shown, the shown sections are exactly the saved
  // ones: put the saved column i at shown position i, one move each.
  for (int i = 0; i < m_State.VisibleCount; ++i) {
    const int logical = m_State.VisibleCols[i];
    const int at = ShownToLogicalIndex(this, i);
    if (at != logical && at >= 0)
      moveSection(visualIndex(logical), visualIndex(at));
  }
}

void CTableHeader::ApplyState()
{
  if (!HasValidState())
    return;
  // Everything is hidden first so that just the saved columns end up shown, which
  // SortShownSections relies on. Each change emits SectionVisibilityChanged, so a column that
  // stays shown reports twice.
  for (int s = 0; s < count(); ++s)
    SetColumnHidden(s, true);
  for (int i = 0; i < m_State.VisibleCount; ++i)
    SetColumnHidden(m_State.VisibleCols[i], false);

  setSectionsMovable(true);
  for (int i = 0; i < m_State.VisibleCount; ++i) {
    const int width = m_State.ColWidths[i];
    resizeSection(m_State.VisibleCols[i], width != 0 ? width : kMissingWidth);
  }
  SortShownSections();

  CModelViewWindow* window = GetWindow();
  // The widths read stay: the window's fits do not widen them.
  if (window)
    window->KeepColumnWidths();
  // Where the window does not sort, the indicator goes and the saved sort is not applied.
  if (window && !window->IsSortingEnabled())
    setSortIndicatorShown(false);
  // Comes last because a tree view with sorting enabled sorts as soon as the indicator changes.
  if (isSortIndicatorShown())
    setSortIndicator(m_State.SortCol, m_State.SortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}
