/*
 * Shows the system variables in a sortable table and applies each edit of a value at once. A typed
 * text or a choice from the drop-down menu changes the cell, itemChanged calls OnItemTextChanged,
 * and that stores the text, shows the value as formatted from the variable and issues the edit
 * command. m_IsUpdating guards this path: it is set while code changes cells for display only,
 * since such changes emit the same signal. Sorting moves rows, so a variable is found by the name
 * in its row.
 */
#include "ui/dialogs/SysVarsEditor.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "core/TextUtils.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/PopupMenu.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kListIcon = QStringLiteral("menu-indicator-small.png");
const QString kListIconSelected = QStringLiteral("menu-indicator-small-white.png");
constexpr int kIsListRole = Qt::UserRole;

// Made on first use, because a QPixmap needs the application object to exist.
const QIcon& BlankIcon()
{
  static const QIcon icon = [] {
    QPixmap pixmap(1, 1);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
  }();
  return icon;
}

// Puts a blank before the text as a margin, so whoever reads a cell back has to trim it. The
// suffix only widens the size hint: "Abc" with "0000" is measured as " Abc0000" but shown as "
// Abc".
QTableWidgetItem* NewCell(const QString& text, bool editable, bool isList, const QString& hintSuffix)
{
  auto* item = new QTableWidgetItem(" " + text);
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (editable)
    flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  item->setIcon(isList ? GetIcon(kListIcon) : BlankIcon());
  item->setData(kIsListRole, isList);
  item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const QFontMetrics metrics(item->font());
  item->setSizeHint(metrics.size(Qt::TextSingleLine, item->text() + hintSuffix));
  return item;
}

}  // namespace

void CSysVarsEditorTableCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
  // The option is const, so a copy carries the change that draws the icon at the right edge, where
  // OnTableClicked expects the click.
  QStyleOptionViewItem copy(option);
  copy.decorationAlignment = Qt::AlignRight | Qt::AlignVCenter;
  copy.decorationPosition = QStyleOptionViewItem::Right;
  QItemDelegate::paint(painter, copy, index);
}

CSysVarsEditor::CSysVarsEditor(QWidget* parent) : CDialog(parent)
{
  Init();
  connect(m_ButtonBox, &QDialogButtonBox::clicked, this, &CSysVarsEditor::OnButtonClicked);
  connect(m_Table, &QTableWidget::itemChanged, this, &CSysVarsEditor::OnItemTextChanged);
  // Mouse events of a scroll area arrive at its viewport, not at the table itself.
  m_Table->viewport()->installEventFilter(this);
}

void CSysVarsEditor::Init()
{
  setObjectName("VariableEditor");
  setWindowTitle(tr("System Variables"));
  setModal(true);
  resize(742, 248);
  auto* layout = new QGridLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CreateFrame("line", this, QFrame::HLine, QFrame::Sunken), 0, 0);
  QFrame* frame2 = CreateFrame("frame2", this);
  auto* tableLayout = new QVBoxLayout(frame2);
  tableLayout->setSpacing(9);
  tableLayout->setContentsMargins(9, 8, 9, 9);
  m_Table = new QTableWidget(0, 4, frame2);
  m_Table->setObjectName("tableWidget");
  m_Table->setHorizontalHeaderLabels({tr("Name"), tr("Value"), tr("Range"), tr("Description")});
  // The clicked row is coloured by UpdateRowColors instead of by a selection.
  m_Table->setSelectionMode(QAbstractItemView::NoSelection);
  m_Table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_Table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  tableLayout->addWidget(m_Table);
  layout->addWidget(frame2, 1, 0);
  layout->addWidget(CreateFrame("line_2", this, QFrame::HLine, QFrame::Sunken), 2, 0);
  QFrame* frame1 = CreateFrame("frame1", this);
  auto* buttonLayout = new QVBoxLayout(frame1);
  buttonLayout->setSpacing(7);
  buttonLayout->setContentsMargins(11, 7, 11, 9);
  m_ButtonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, frame1);
  m_ButtonBox->setObjectName("buttonBox");
  buttonLayout->addWidget(m_ButtonBox);
  layout->addWidget(frame1, 3, 0);

  ApplyDialogStyle(this);
  LinkWindowActions(this);

  m_Painter = new CSysVarsEditorTableCellPainter(this);
  // The table doesn't take ownership of a delegate; the dialog, as the painter's parent, deletes
  // it.
  m_Table->setItemDelegate(m_Painter);
  QHeaderView* header = m_Table->horizontalHeader();
  header->setDefaultSectionSize(120);
  header->setMinimumSectionSize(32);
  header->setStretchLastSection(true);
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  m_Table->verticalHeader()->hide();
  m_Table->verticalHeader()->setDefaultSectionSize(GetLineHeight(FONT_APP) + 5);
  header->setFixedHeight(GetLineHeight(FONT_APP) + 10);
  m_Table->setColumnHidden(kColumnRange, true);
  m_Table->setAlternatingRowColors(false);

  UpdateTable();
  m_Table->setSortingEnabled(true);
  m_Table->sortByColumn(kColumnName, Qt::AscendingOrder);
  m_Table->resizeColumnsToContents();

  // Light text means a dark theme: white has lightness 255 and gets the white icon, black has 0
  // and gets the other.
  const bool dark = palette().color(QPalette::Text).lightness() >= 100;
  setWindowIcon(GetIcon(dark ? "edit-mathematics-white.png" : "edit-mathematics.png"));
  resize(static_cast<int>(1.1 * header->length()), height());
  CenterOnParent(this);
}

// Sorting is off while the rows are filled: otherwise setting a cell could move its row at once,
// and the remaining cells would land in another row. The earlier sorting state is put back at the
// end.
void CSysVarsEditor::UpdateTable()
{
  m_IsUpdating = true;
  const bool sorting = m_Table->isSortingEnabled();
  m_Table->setSortingEnabled(false);
  m_Table->clearContents();
  const QList<int>& indices = GetSysVarIndexList();
  m_Table->setRowCount(indices.size());
  for (int row = 0; row < indices.size(); ++row) {
    const SYSVAR* entry = GetSysVar(indices[row]);
    const bool isList = SysVarIsSelection(entry);
    QString value = SysVarFormatValue(entry, -1);
    value.replace("&&", "&");
    m_Table->setItem(row, kColumnName, NewCell(QString::fromLatin1(entry->name), false, false, "0000"));
    // A value with a fixed list can't be typed; it is chosen from the menu.
    m_Table->setItem(row, kColumnValue, NewCell(value, !isList, isList, "000000"));
    m_Table->setItem(row, kColumnRange, NewCell(SysVarGetValueRangeText(entry), false, false, "0000"));
    m_Table->setItem(row, kColumnDescription,
                     NewCell(QString::fromUtf8(entry->description), false, false, "0000"));
  }
  m_Table->resizeColumnToContents(kColumnName);
  m_Table->resizeColumnToContents(kColumnValue);
  m_Table->setSortingEnabled(sorting);
  m_IsUpdating = false;
}

// Goes by name and not by row number, which sorting changes; trimming removes the blank added by
// NewCell. A row without a name cell gives -1.
int CSysVarsEditor::GetRowVarIndex(int row) const
{
  const QTableWidgetItem* name = m_Table->item(row, kColumnName);
  return name ? FindSysVarIndex(name->text().trimmed()) : -1;
}

// Transparent as colour means that the cell keeps its own. Unless the caller has set m_IsUpdating,
// the text change at the end emits itemChanged and so counts as an edit, which OnMenuItemSelected
// relies on.
void CSysVarsEditor::SetValueText(int row, const QString& text, const QColor& colour)
{
  QTableWidgetItem* cell = m_Table->item(row, kColumnValue);
  if (!cell)
    return;
  if (colour != QColor(Qt::transparent)) {
    // Only the text change stands for an edit.
    const bool updating = m_IsUpdating;
    m_IsUpdating = true;
    cell->setForeground(colour);
    // Restored, not cleared, so that a guard set by the caller stays in force.
    m_IsUpdating = updating;
  }
  cell->setText(" " + QString(text).replace("&&", "&"));
}

bool CSysVarsEditor::eventFilter(QObject* source, QEvent* event)
{
  if (source == m_Table->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    OnTableClicked(mouse->pos(), mouse->button());
  }
  // The press is passed on, so the table still gets it.
  return CDialog::eventFilter(source, event);
}

void CSysVarsEditor::showEvent(QShowEvent*)
{
  // Placed when built.
}

// Goes over all rows, which also clears the highlight of the row clicked before. The guard is
// needed because new colours and icons can emit itemChanged.
void CSysVarsEditor::UpdateRowColors()
{
  m_IsUpdating = true;
  const int clickedRow = m_ClickedItem ? m_ClickedItem->row() : -1;
  const QColor base = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  const QColor highlight = GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  const QColor highlightText = GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  for (int row = 0; row < m_Table->rowCount(); ++row) {
    const bool clicked = row == clickedRow;
    for (int column = 0; column < m_Table->columnCount(); ++column) {
      QTableWidgetItem* cell = m_Table->item(row, column);
      if (!cell)
        continue;
      cell->setBackground(clicked ? highlight : base);
      cell->setForeground(clicked ? highlightText : text);
      if (cell->data(kIsListRole).toBool())
        cell->setIcon(GetIcon(clicked ? kListIconSelected : kListIcon));
    }
  }
  m_IsUpdating = false;
}

void CSysVarsEditor::OnTableClicked(QPoint Pos, int Button)
{
  m_ClickedItem = m_Table->itemAt(Pos);
  if (!m_ClickedItem)
    return;
  UpdateRowColors();
  if (m_ClickedItem->column() != kColumnValue)
    return;
  QRect rect = m_Table->visualItemRect(m_ClickedItem);
  const int right = rect.right();
  // The item's rectangle and the click are both in viewport coordinates. Only x from right -
  // kDropDownStripWidth to right - 1, both included, counts as a click on the drop-down icon; the
  // shift below moves just the menu's place.
  if (Pos.x() < right - kDropDownStripWidth || Pos.x() > right - 1)
    return;
  rect.translate(-1, 1);
  const int index = GetRowVarIndex(m_ClickedItem->row());
  if (index >= 0 && SysVarIsSelection(GetSysVar(index)) && Button == Qt::LeftButton)
    OnDropDownMenuRequested(rect, index);
}

void CSysVarsEditor::OnDropDownMenuRequested(QRect Rect, int ItemIndex)
{
  auto* menu = new CPopupMenu(QCursor::pos());
  menu->setMinimumWidth(Rect.width());
  // A single "&" would mark a shortcut letter in a menu, so it is doubled: "R&D" becomes "R&&D",
  // and SetValueText turns it back.
  for (const QString& name : SysVarGetValueNames(GetSysVar(ItemIndex)))
    menu->addAction(QString(name).replace("&", "&&"));
  connect(menu, &QMenu::triggered, this, &CSysVarsEditor::OnMenuItemSelected);
  if (!menu->actions().isEmpty())
    menu->exec(m_Table->viewport()->mapToGlobal(Rect.bottomLeft()));
  delete menu;
}

void CSysVarsEditor::OnMenuItemSelected(QAction* pAction)
{
  if (!pAction || !m_ClickedItem)
    return;
  // The row is the highlighted one, hence the colour. As m_IsUpdating is not set here, the new
  // text goes on to OnItemTextChanged, which applies it.
  SetValueText(m_ClickedItem->row(), pAction->text(), GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
}

// Stores the text and then formats the value from the variable again, so the cell shows what the
// variable holds and not what was typed.
void CSysVarsEditor::OnItemTextChanged(QTableWidgetItem* pItem)
{
  if (m_IsUpdating || !pItem || pItem->column() != kColumnValue)
    return;
  const int row = pItem->row();
  const int index = GetRowVarIndex(row);
  if (index < 0 || index >= SYSVAR_COUNT)
    return;
  SYSVAR* entry = GetSysVar(index);
  SysVarSetValueFromText(entry, Unquote(pItem->text().trimmed()), false);
  const QString value = SysVarFormatValue(entry, -1);
  // Without the guard, writing the formatted text into the cell could call this method again.
  m_IsUpdating = true;
  SetValueText(row, value, Qt::transparent);
  m_IsUpdating = false;
  PerformCommand(kEditSysVar, QString::fromLatin1(entry->name), value);
}

// Edits have been applied one by one already, so Close doesn't undo them; Save also writes the
// settings before closing.
void CSysVarsEditor::OnButtonClicked(QAbstractButton* pButton)
{
  const QDialogButtonBox::StandardButton which = m_ButtonBox->standardButton(pButton);
  if (which == QDialogButtonBox::Save) {
    // An open cell editor hands in its text first, which applies it.
    m_Table->setCurrentItem(nullptr);
    CProject::Instance()->WriteSystemSettings();
  }
  if (which == QDialogButtonBox::Save || which == QDialogButtonBox::Close)
    close();
}
