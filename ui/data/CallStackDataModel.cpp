/*
 * Answers the view's cell requests by reading the frames of CCallStack at that moment, while the
 * number of rows comes from a count stored at the last Refresh or Clear. Refresh belongs after a
 * completed unwind: it compares the stack with what was stored, then either resets the rows or
 * announces the span of rows that differ. Its result tells the window how much else has to follow.
 * The closing row has no frame behind it, so texts, icons and sizes treat it apart.
 */
#include "ui/data/CallStackDataModel.h"

#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "core/ui/Icons.h"
#include "ui/framework/ModelViewWindow.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QColor>

namespace {

// The closing row stands a little apart from the frames.
constexpr int kClosingRowExtraHeight = 6;

const char* const kHeaderTexts[CS_COL_COUNT] = {"Function", "Stack Info", "Source", "PC", "Return Address"};

// Field width that right-aligns the frame sizes: with a largest size of 96 it is 2, so a size of 8
// becomes " 8". From 1000 up it stays 4; QString::arg pads but does not cut, so 12345 is still
// shown whole.
int SizeWidth(U32 largest)
{
  if (largest < 10)
    return 1;
  if (largest < 100)
    return 2;
  if (largest < 1000)
    return 3;
  return 4;
}

}  // namespace

CCallStackDataModel::CCallStackDataModel(CModelViewWindow* owner) : CTableModel(owner)
{
  setObjectName(QStringLiteral("CallStackDataModel"));
  LoadIcons();
}

CCallStackDataModel::~CCallStackDataModel() = default;

void CCallStackDataModel::LoadIcons()
{
  m_CurrentFrameIcon = GetIcon(QStringLiteral("arrow-pc.png"));
  m_CallerFrameIcon = GetIcon(QStringLiteral("arrow-pc-yellow.png"));
}

// Rows change only inside model resets: the count of the last refresh, not
// the stack's, which an unwind changes before it completes.
int CCallStackDataModel::FrameCount() const
{
  return static_cast<int>(m_FrameCount);
}

const CCallFrame& CCallStackDataModel::FrameOfRow(int row) const
{
  return CCallStack::Instance()->GetFrame(row, 2);
}

int CCallStackDataModel::rowCount(const QModelIndex& parent) const
{
  // A table has no child rows, so a valid parent gives 0. The added row is the closing one: 3
  // frames give 4 rows, an empty stack gives 1.
  return parent.isValid() ? 0 : FrameCount() + 1;
}

int CCallStackDataModel::columnCount(const QModelIndex&) const
{
  return CS_COL_COUNT;
}

QString CCallStackDataModel::StackInfoText(const CCallFrame& frame, U32 largestFrameSize)
{
  if (!IsFrameSPValid(frame))
    return QStringLiteral("N/A");
  return QStringLiteral("%1 @ %2")
    .arg(frame.FrameSize, SizeWidth(largestFrameSize))
    .arg(FormatHex(GetFrameSP(frame), 8, false, true));
}

QString CCallStackDataModel::PcText(const CCallFrame& frame)
{
  if (!IsFramePCValid(frame))
    return QStringLiteral("N/A");
  return FormatHex(GetFramePC(frame), 8, false, true);
}

QString CCallStackDataModel::GetItemText(const QModelIndex& index) const
{
  if (!index.isValid() || index.row() > FrameCount())
    return QString();
  const CCallStack* stack = CCallStack::Instance();
  // Answered before any frame is looked up. The text sits in the function column alone, and the
  // delegate draws it from there across the others.
  if (IsClosingRow(index.row()))
    return index.column() == CS_COL_FUNCTION ? stack->GetStopReasonText() : QString();
  const CCallFrame& frame = FrameOfRow(index.row());
  switch (index.column()) {
  case CS_COL_FUNCTION:
    return GetFrameFuncText(frame);
  case CS_COL_STACK_INFO:
    return StackInfoText(frame, stack->GetMaxFrameSize());
  case CS_COL_SOURCE:
    return GetFrameSourceText(frame);
  case CS_COL_PC:
    return PcText(frame);
  case CS_COL_RETURN_ADDR:
    return GetFrameStackInfoText(frame);
  default:
    return QString();
  }
}

QVariant CCallStackDataModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() > FrameCount())
    return QVariant();
  CModelViewWindow* owner = GetOwner();
  switch (role) {
  case Qt::DisplayRole:
    return GetItemText(index);
  case Qt::DecorationRole: {
    if (index.column() != CS_COL_FUNCTION || (flags(index) & ITEM_FLAGS_READ_ONLY))
      return QVariant();
    const QModelIndex current = GetCurrentIndex();
    // With no current row, row 0 carries the arrow. Once row 2 is current, it gets the caller icon
    // and row 0 shows none.
    if (!current.isValid())
      return index.row() == 0 ? QVariant(m_CurrentFrameIcon) : QVariant();
    if (current.row() != index.row())
      return QVariant();
    return index.row() == 0 ? m_CurrentFrameIcon : m_CallerFrameIcon;
  }
  case Qt::BackgroundRole: {
    if (!owner)
      return QVariant();
    const bool inactive = flags(index) & ITEM_FLAGS_READ_ONLY;
    // Keeps a selected caller recognizable while the focus is elsewhere; row 0 and read-only rows
    // take the owner's usual colour.
    if (index.row() != 0 && IsCurrentRow(index) && !owner->HasInputFocus() && !inactive)
      return GetCallSiteRowColor(false);
    return owner->GetItemBackgroundColor(index);
  }
  case Qt::SizeHintRole: {
    // The base may answer without a size, so the extra height is added only to a hint that really
    // holds a QSize.
    QVariant hint = CTableModel::data(index, role);
    if (IsClosingRow(index.row()) && hint.canConvert<QSize>()) {
      QSize size = hint.toSize();
      size.rheight() += kClosingRowExtraHeight;
      hint = size;
    }
    return hint;
  }
  // CCallStackItemDelegate::paint reads this role too: false makes it draw the run-on text instead
  // of a normal cell.
  case ITEM_ROLE_SORT_FIRST:
    return !IsClosingRow(index.row());
  case ITEM_ROLE_TOOLTIP_TITLE:
    return 0;
  default:
    return CTableModel::data(index, role);
  }
}

QVariant CCallStackDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < CS_COL_COUNT)
    return QString::fromLatin1(kHeaderTexts[section]);
  return CTableModel::headerData(section, orientation, role);
}

void CCallStackDataModel::Clear()
{
  // The stack is emptied within the reset, so the view is not asked for rows whose frames are
  // already gone.
  BeginReset();
  CCallStack::Instance()->Clear();
  m_TopFunction = 0;
  m_FrameCount = 0;
  m_ShownTexts.clear();
  EndReset();
}

QList<QStringList> CCallStackDataModel::RowTexts() const
{
  QList<QStringList> rows;
  for (int row = 0; row < rowCount(); ++row) {
    QStringList cells;
    for (int col = 0; col < CS_COL_COUNT; ++col)
      cells << GetItemText(index(row, col));
    rows << cells;
  }
  return rows;
}

int CCallStackDataModel::Refresh(bool* countChanged)
{
  const U32 count = static_cast<U32>(CCallStack::Instance()->GetFrameCount());
  const ELF_SYM_HANDLE top = CCallStack::Instance()->GetFrame(0, 2).Func;
  const bool newCount = count != m_FrameCount;
  const bool newTop = top != m_TopFunction;
  m_TopFunction = top;
  if (newCount) {
    BeginReset();
    m_FrameCount = count;
    EndReset();
    // Taken after the new count is stored, because RowTexts walks rowCount().
    m_ShownTexts = RowTexts();
  } else {
    // Only rows whose texts changed are repainted: an unwind that finds the
    // same frames again costs the view nothing.
    const QList<QStringList> texts = RowTexts();
    // One span is announced, from the first to the last differing row: if rows 0 and 3 differ, it
    // covers 0 to 3.
    int first = -1;
    int last = -1;
    for (int row = 0; row < texts.size(); ++row) {
      // A row with no remembered text counts as changed, as the closing row does on the first
      // refresh after Clear when the stack is still empty.
      if (row < m_ShownTexts.size() && texts[row] == m_ShownTexts[row])
        continue;
      if (first < 0)
        first = row;
      last = row;
    }
    m_ShownTexts = texts;
    if (first >= 0)
      NotifyDataChanged(index(first, 0), index(last, CS_COL_COUNT - 1));
  }
  if (countChanged)
    *countChanged = newCount;
  return newCount ? 2 : newTop ? 1 : 0;
}
