/*
 * Lets the user edit the memory map's segments as text rows of name, address and size. The table
 * is filled from the memory map, and edits stay in it until Save or Close replaces the map's
 * segments with the rows; Save also writes them to the project file as command lines. One test,
 * ReadSegmentRow, decides whether Save is enabled, which rows are applied and which become lines.
 * Import takes the other direction: it adds a file's segments to the map and refills the table
 * from there.
 */
#include "ui/graphs/MemMapConfigDialog.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/Project.h"
#include "core/MessageOutput.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/Units.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/PopupMenu.h"
#include "ui/graphs/model/MemoryMap.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int kDialogWidth = 330;
const int kDialogHeight = 230;
const int kHeaderSectionSize = 60;
const U64 kMaxArgValue = 0xFFFFFFFFull;  // the command's arguments are unsigned int

// The values are the table's column indices, so their order has to match the header labels set in
// InitTable.
enum COLUMNS : int { COLUMN_NAME = 0, COLUMN_ADDR = 1, COLUMN_SIZE = 2, COLUMN_COUNT = 3 };

// The name becomes part of a one-line command text, where a quote or a line break would end it
// early. Control characters below 0x20 and 0x7F are refused; letters outside ASCII pass.
bool IsLineSafeName(const QString& name)
{
  for (const QChar c : name) {
    if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  }
  return true;
}

bool ReadSize(const QString& text, U64* size)
{
  // Two readings are tried in turn, a number with a byte unit and then an integer with base 16. A
  // text that both accept takes the first.
  bool ok = false;
  const double value = ParseDouble(text, UNIT_KIND_BYTES, &ok);
  // 2^64: larger values cannot be truncated to 64 bits.
  if (ok && std::isfinite(value) && value >= 0.0 && value < 18446744073709551616.0) {
    *size = static_cast<U64>(value);
    // Fractions are cut off: 0.5 becomes 0, which ReadSegmentRow then refuses.
    return true;
  }
  // Also reached when the first reading was negative, not finite or too large. A negative integer
  // wraps in the cast, -1 to 2^64 - 1, and fails the caller's range check.
  const I64 number = ParseNumber(text, 16, &ok);
  if (!ok)
    return false;
  *size = static_cast<U64>(number);
  return true;
}

QString CellText(const QTableWidget* table, int row, int column)
{
  // A cell can be without an item; it reads as empty text, and the row is then refused.
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

bool ReadSegmentRow(const QString& name, const QString& addr, const QString& size, MEMMAP_SEGMENT_ROW* row)
{
  bool ok = false;
  // Read as signed and then cast, so a negative address becomes a huge value and fails the limit.
  const U64 start = static_cast<U64>(ParseNumber(addr, 16, &ok));
  if (!ok || start > kMaxArgValue)
    return false;
  U64 length = 0;
  // A segment needs at least one byte, and its length has to fit the command's 32-bit argument.
  if (!ReadSize(size, &length) || length == 0 || length > kMaxArgValue)
    return false;
  if (name.isEmpty() || !IsLineSafeName(name))
    return false;
  // Null asks for the check alone. The row is written only after every field has passed, so a
  // refused one leaves the caller's data untouched.
  if (row) {
    row->Addr = start;
    row->Size = length;
    row->Name = name;
  }
  return true;
}

// ---- Construction ----

CMemMapConfigDialog::CMemMapConfigDialog(QWidget* parent) : CDialog(parent)
{
  // Each step builds on the ones before: the table has to exist before it is set up and filled,
  // and its signals are connected last.
  InitUi();
  InitTable();
  FillTable();
  InitConnections();
}

int CMemMapConfigDialog::Run(QWidget* parent)
{
  // Deleted here as soon as exec returns; left to the parent, every run would keep one more dialog
  // until the parent goes.
  auto* dialog = new CMemMapConfigDialog(parent);
  const int result = dialog->exec();
  delete dialog;
  return result;
}

QAction* CMemMapConfigDialog::AddAction(const char* name, const QString& text, const QString& shortcut,
                                        const QString& icon)
{
  auto* action = new QAction(this);
  action->setObjectName(QString::fromLatin1(name));
  // OnActionTriggered tells the actions apart by words in this text, so a change of wording has to
  // be made there as well.
  action->setText(text);
  action->setShortcut(QKeySequence(shortcut));
  action->setIcon(GetIcon(icon));
  // The icon is meant for the tool button; the context menu shows the text alone.
  action->setIconVisibleInMenu(false);
  // Added to the dialog so that their shortcuts work in it.
  addAction(action);
  return action;
}

void CMemMapConfigDialog::InitUi()
{
  setObjectName(QStringLiteral("MemMapConfigDialog"));
  resize(kDialogWidth, kDialogHeight);
  setWindowTitle(tr("Edit Memory Segments"));

  m_actionRemoveAll = AddAction("actionRemoveAll", tr("&Clear"), QStringLiteral("Alt+Del"),
                                QStringLiteral("broom.png"));
  m_actionImport = AddAction("actionImport", tr("&Import..."), QStringLiteral("Ctrl+I"),
                             QStringLiteral("drive-import.png"));
  m_actionRemove = AddAction("actionRemove", tr("&Remove"), QStringLiteral("Del"),
                             QStringLiteral("cross-script.png"));
  m_actionAdd =
      AddAction("actionAdd", tr("&Add"), QStringLiteral("+"), QStringLiteral("plus-green.png"));
  m_actionAdd->setToolTip(tr("Add"));

  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout_2"));
  layout->setSpacing(9);

  QFrame* frame = CreateFrame(QStringLiteral("frame"), this, QFrame::Panel, QFrame::Sunken);
  auto* toolLayout = new QHBoxLayout(frame);
  toolLayout->setObjectName(QStringLiteral("horizontalLayout"));
  toolLayout->setContentsMargins(3, 3, 3, 3);
  // The order of the entries is the order of the buttons from left to right.
  const struct {
    const char* name;
    QAction* action;
    QString text;
  } buttons[] = {
    {"buttonAdd", m_actionAdd, tr("Add")},
    {"buttonRemove", m_actionRemove, tr("Remove")},
    {"buttonRemoveAll", m_actionRemoveAll, tr("Clear")},
    {"buttonImport", m_actionImport, tr("Import...")},
  };
  for (const auto& b : buttons) {
    auto* button = new QToolButton(frame);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setDefaultAction(b.action);
    // After setDefaultAction, which takes the action's texts.
    button->setText(b.text);
    toolLayout->addWidget(button);
  }
  // Has to follow the loop: the button is found by the object name given there, and
  // setDefaultAction would replace an earlier tool tip.
  findChild<QToolButton*>(QStringLiteral("buttonImport"))->setToolTip(tr("Import Loomis Memory Map"));
  // The expanding spacer takes the spare width and keeps the buttons at the left.
  toolLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addWidget(frame);

  m_table = new QTableWidget(this);
  m_table->setObjectName(QStringLiteral("tableWidget"));
  layout->addWidget(m_table);

  QFrame* frameButtons = CreateFrame(QStringLiteral("frameButtons"), this);
  auto* buttonLayout = new QHBoxLayout(frameButtons);
  buttonLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  m_buttonBox = new QDialogButtonBox(Qt::Horizontal, frameButtons);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  m_buttonBox->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Close);
  buttonLayout->addWidget(m_buttonBox);
  layout->addWidget(frameButtons);

  // The two getters ask the box for its standard buttons, which exist only after
  // setStandardButtons.
  GetSaveButton()->setToolTip(tr("Save configuration to project file"));
  GetCloseButton()->setToolTip(tr("Accept configuration and close dialog"));
}

void CMemMapConfigDialog::InitTable()
{
  m_table->setFocusPolicy(Qt::TabFocus);
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  // Tab moves on to the next widget and not from cell to cell.
  m_table->setTabKeyNavigation(false);
  // At most one whole row is selected, which fits Remove: it takes out the current row alone.
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setColumnCount(COLUMN_COUNT);
  m_table->setHorizontalHeaderLabels({tr("Segment Name"), tr("Address"), tr("Size")});
  QHeaderView* header = m_table->horizontalHeader();
  header->setDefaultSectionSize(kHeaderSectionSize);
  header->setHighlightSections(false);
  // Rows in start order until the user sorts otherwise; eight-digit addresses sort as numbers.
  header->setSortIndicator(COLUMN_ADDR, Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
  header->setStretchLastSection(true);
  header->setFixedHeight(GetLineHeight(FONT_ITEM_NAME) + 7);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(
      qMax(GetLineHeight(FONT_ITEM_VALUE), GetLineHeight(FONT_ITEM_NAME)) + 3);
  QPalette palette = m_table->palette();
  // Set for all three groups, so the selection keeps its colours when the window is inactive or
  // the table disabled.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Highlight, GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
    palette.setColor(group, QPalette::HighlightedText, GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
  }
  m_table->setPalette(palette);
}

void CMemMapConfigDialog::InitConnections()
{
  // Made after the table was filled: filling raises no cell changes.
  connect(GetSaveButton(), &QPushButton::clicked, this, &CMemMapConfigDialog::OnButtonSaveClicked);
  connect(GetCloseButton(), &QPushButton::clicked, this, &CMemMapConfigDialog::OnButtonCloseClicked);
  // Save has the box's accept role and Close its reject role, so a click both runs the slot
  // connected above and ends exec with the matching result.
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_table, &QTableWidget::itemSelectionChanged, this, &CMemMapConfigDialog::OnItemSelectionChanged);
  connect(m_table, &QWidget::customContextMenuRequested, this, &CMemMapConfigDialog::OnContextMenuRequested);
  connect(m_table, &QTableWidget::cellChanged, this, &CMemMapConfigDialog::OnTableContentChanged);
  for (QAction* action : {m_actionRemoveAll, m_actionImport, m_actionRemove, m_actionAdd})
    connect(action, &QAction::triggered, this, &CMemMapConfigDialog::OnActionTriggered);
}

QPushButton* CMemMapConfigDialog::GetSaveButton() const
{
  return m_buttonBox->button(QDialogButtonBox::Save);
}

QPushButton* CMemMapConfigDialog::GetCloseButton() const
{
  return m_buttonBox->button(QDialogButtonBox::Close);
}

// ---- The table ----

void CMemMapConfigDialog::FillTable()
{
  // Import refills the table when the connections already exist; without the blocker each cell set
  // here would run the check of the whole table.
  const QSignalBlocker blocker(m_table);
  // With sorting on, a row could move as soon as its address is set, and the remaining cells would
  // land in another row.
  m_table->setSortingEnabled(false);
  m_table->setRowCount(0);
  const int count = MemMap_GetRegionCount(REGION_TYPE_SEGMENT);
  for (int i = 0; i < count; ++i) {
    MEMMAP_REGION region;
    // A region that cannot be read is skipped, which is why the row number comes from the table
    // and not from i.
    if (MemMap_GetRegion(REGION_TYPE_SEGMENT, i, &region) < 0)
      continue;
    QString name;
    MemMap_GetRegionName(&region, &name);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, COLUMN_NAME, new QTableWidgetItem(name));
    m_table->setItem(row, COLUMN_ADDR, new QTableWidgetItem(FormatHex(region.Addr, 8, false, true)));
    m_table->setItem(row, COLUMN_SIZE, new QTableWidgetItem(FormatHex(region.Size, 0, true, false)));
    for (int column = 0; column < COLUMN_COUNT; ++column)
      SetCellFont(row, column);
  }
  // Switching sorting back on sorts at once by the column and order the header indicates.
  m_table->setSortingEnabled(true);
  m_table->resizeColumnsToContents();
  m_table->horizontalHeader()->setStretchLastSection(true);
  // The blocked signals raised no cell change, so the button is brought up to date by hand.
  UpdateSaveButton();
}

void CMemMapConfigDialog::SetCellFont(int row, int column)
{
  QTableWidgetItem* item = m_table->item(row, column);
  // A cell without an item gets an empty one, since the font is kept in the item. AppendRow relies
  // on this to create its cells.
  if (!item) {
    item = new QTableWidgetItem;
    m_table->setItem(row, column, item);
  }
  item->setFont(GetFont(column == COLUMN_NAME ? FONT_ITEM_NAME : FONT_ITEM_VALUE));
}

void CMemMapConfigDialog::AppendRow()
{
  // Sorting would move the new row away from the cell made current.
  const bool sorting = m_table->isSortingEnabled();
  m_table->setSortingEnabled(false);
  const int row = m_table->rowCount();
  // The new cells are empty and do not read as a segment, so Save is disabled until the row is
  // filled in.
  m_table->insertRow(row);
  for (int column = 0; column < COLUMN_COUNT; ++column)
    SetCellFont(row, column);
  // Kept as a pointer because the row number may be out of date once sorting is back on; the item
  // moves along with its row.
  QTableWidgetItem* nameCell = m_table->item(row, COLUMN_NAME);
  m_table->setSortingEnabled(sorting);
  m_table->setCurrentItem(nameCell);
  m_table->setFocus();
}

bool CMemMapConfigDialog::ReadRow(int row, MEMMAP_SEGMENT_ROW* segment) const
{
  return ReadSegmentRow(CellText(m_table, row, COLUMN_NAME), CellText(m_table, row, COLUMN_ADDR),
                        CellText(m_table, row, COLUMN_SIZE), segment);
}

bool CMemMapConfigDialog::IsTableValid() const
{
  for (int row = 0; row < m_table->rowCount(); ++row) {
    // Null checks the row without storing it. A table without rows passes.
    if (!ReadRow(row, nullptr))
      return false;
  }
  return true;
}

void CMemMapConfigDialog::UpdateSaveButton()
{
  // An empty table may be saved: it removes the project's segment lines.
  GetSaveButton()->setEnabled(IsTableValid());
}

QStringList CMemMapConfigDialog::GetCommandLines() const
{
  QStringList lines;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    MEMMAP_SEGMENT_ROW segment;
    if (!ReadRow(row, &segment))
      continue;
    // The command's own argument store serves as scratch space: the arguments are set, the call
    // text is taken, and they are cleared before the next row, so none are left behind.
    SetCommandArgs(kTargetAddMemorySegment, segment.Name, FormatHex(segment.Addr, 0, true, false),
                   FormatHex(segment.Size, 0, true, false));
    const QString line = GetCommandCallText(kTargetAddMemorySegment);
    ClearCommandData(kTargetAddMemorySegment);
    if (!line.isEmpty())
      lines.append(line);
  }
  return lines;
}

void CMemMapConfigDialog::ApplyTable()
{
  // Cleared first, so segments whose rows were removed or changed do not stay in the map. Rows
  // that do not read are passed over.
  MemMap_ClearSegments();
  for (int row = 0; row < m_table->rowCount(); ++row) {
    MEMMAP_SEGMENT_ROW segment;
    if (ReadRow(row, &segment))
      MemMap_AddSegment(segment.Addr, segment.Size, segment.Name.toUtf8().constData());
  }
}

void CMemMapConfigDialog::Import()
{
  const QString path = GetOpenFileName(FindMainWindow(), FindMainWindow(), tr("Import Loomis Memory Map"),
                                       CProject::Instance()->GetDirectory(), tr("Xml Files (*.xml)"));
  if (path.isEmpty())
    return;
  // A file that does not read whole adds nothing; the box says why.
  std::vector<MEMMAP_FILE_SEGMENT> segments;
  QStringList errors;
  // A negative result means failure, and the map and the table are then left as they were.
  if (MemMap_ReadXmlFile(QFile::encodeName(path).constData(), &segments, &errors) < 0) {
    ShowMemoryMapRefused(path, errors);
    return;
  }
  // The segments go into the memory map itself, and the table is then rebuilt from it, so imported
  // rows look and sort like the others.
  MemMap_AddFileSegments(segments);
  FillTable();
}

// ---- Slots ----

void CMemMapConfigDialog::OnButtonSaveClicked()
{
  ApplyTable();
  const QStringList lines = GetCommandLines();
  // The command name is passed beside the lines, so that an empty list still removes the segment
  // lines already in the project. Success alone is logged.
  if (CProject::Instance()->WriteSettings(CProject::Instance()->GetFilePath(), false, lines,
                                          {GetCommandName(kTargetAddMemorySegment)}))
    LogInfo(QStringLiteral("Target memory map settings were written to the project file"));
}

void CMemMapConfigDialog::OnButtonCloseClicked()
{
  // Close applies the rows to the memory map too; unlike Save it leaves the project file alone.
  ApplyTable();
  close();
}

void CMemMapConfigDialog::OnItemSelectionChanged() {}

void CMemMapConfigDialog::OnTableContentChanged()
{
  UpdateSaveButton();
}

void CMemMapConfigDialog::OnContextMenuRequested(const QPoint& pos)
{
  auto* menu = new CPopupMenu(this);
  menu->AddActions({m_actionAdd, m_actionRemove, m_actionRemoveAll, m_actionImport});
  // For a scrolling widget the position is relative to the viewport, so mapping it from the table
  // would be off by the header's height.
  menu->Exec(m_table->viewport()->mapToGlobal(pos));
  // Exec has returned by now; the actions belong to the dialog and outlive the menu.
  delete menu;
}

void CMemMapConfigDialog::OnActionTriggered()
{
  // Null when the slot was not called through a signal, and then there is nothing to do.
  const auto* action = qobject_cast<QAction*>(sender());
  if (!action)
    return;
  const QString text = action->text();
  // The "&" stands before the word, so "&Add" still contains "Add". The action that removes all
  // rows is found by "Clear", the word in its text.
  if (text.contains(QLatin1String("Add"))) {
    AppendRow();
  } else if (text.contains(QLatin1String("Clear"))) {
    m_table->setRowCount(0);
  } else if (text.contains(QLatin1String("Remove"))) {
    // Without a current cell this is -1, and nothing is removed.
    const int row = m_table->currentRow();
    if (row >= 0)
      m_table->removeRow(row);
  } else if (text.contains(QLatin1String("Import..."))) {
    Import();
  }
  // Rows removed raise no cell change.
  UpdateSaveButton();
}
