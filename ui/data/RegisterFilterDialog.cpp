/*
 * Shows the register tree as a flat list of check boxes and turns the boxes back into the proxy's
 * hidden names. SetProxyModel fills the list from the source model, so items hidden at the moment
 * are listed too, then applies the hidden names and works out the parents' states. m_ItemRows ties
 * each listed model index to its list row and serves lookups in both directions. A click sets the
 * subtree below the item, then the parents are recomputed from the root. UpdatingCheckStates keeps
 * the dialog's own changes from coming back through OnItemChanged.
 */
#include "ui/data/RegisterFilterDialog.h"

#include "commands/ActionLinking.h"
#include "core/ui/WidgetUtils.h"
#include "ui/data/RegisterItems.h"
#include "ui/data/RegisterProxyModel.h"
#include "ui/data/RegistersDataModel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpacerItem>

namespace {

// List levels of the register model's item types; 0 is not listed.
constexpr int kLevelNone = 0;
// The order of these values counts: AddSeparatorOnLevelChange tests for kLevelPeripheral and
// above.
constexpr int kLevelSeparator = 1;
constexpr int kLevelGroup = 2;
constexpr int kLevelPeripherals = 3;
constexpr int kLevelFolder = 4;
constexpr int kLevelPeripheral = 5;

const QSize kInitialGridSize(70, 15);
// Room beside the text for the check box and the icon.
const QSize kItemPadding(56, 4);

// Set while the dialog changes check states itself, so that OnItemChanged
// takes only the user's clicks.
bool UpdatingCheckStates = false;
// The level of the last child seen under a peripherals root: a separator
// closes the folders before the single peripherals. Kept across dialogs.
int LastListLevel = -1;

// The root and types without a box, such as RIT_CPU, give kLevelNone: BuildItemList adds no row
// for them but still visits their children.
int ListLevel(const QModelIndex& index)
{
  if (!index.isValid())
    return kLevelNone;
  switch (index.data(kRoleItemType).toUInt()) {
  case RIT_GROUP:
    return kLevelGroup;
  case RIT_PERIPHERALS:
    return kLevelPeripherals;
  case RIT_PERIPHERAL_GROUP:
    return kLevelFolder;
  case RIT_PERIPHERAL:
    return kLevelPeripheral;
  default:
    return kLevelNone;
  }
}

// Tells check box items from separators, which carry no flags. Null is accepted, so the result of
// ListItemOf can be passed in directly.
bool IsUserCheckable(const QListWidgetItem* item)
{
  return item && (item->flags() & Qt::ItemIsUserCheckable);
}

}  // namespace

CRegisterFilterDialog::CRegisterFilterDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
  BuildForm();
  LinkWindowActions(this);
  ApplyDialogStyle(this);
  m_ListWidget->setGridSize(kInitialGridSize);
  // itemChanged fires for check states set by code as well as by clicks, which is why the handler
  // tests UpdatingCheckStates.
  connect(m_ListWidget, &QListWidget::itemChanged, this, &CRegisterFilterDialog::OnItemChanged);
}

CRegisterFilterDialog::~CRegisterFilterDialog() = default;

void CRegisterFilterDialog::BuildForm()
{
  setObjectName(QStringLiteral("RegisterFilterDialog"));
  resize(314, 364);
  setWindowTitle(QStringLiteral("Display Registers"));

  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));

  m_Label = new QLabel(QStringLiteral("Select registers  to display:"), this);
  m_Label->setObjectName(QStringLiteral("label"));
  grid->addWidget(m_Label, 0, 0, 1, 1);

  m_ListWidget = new QListWidget(this);
  m_ListWidget->setObjectName(QStringLiteral("listWidget"));
  m_ListWidget->setSelectionMode(QAbstractItemView::NoSelection);
  m_ListWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_ListWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Wrapping lets the cells form several columns, and Adjust lays them out anew when the dialog is
  // resized.
  m_ListWidget->setProperty("isWrapping", true);
  m_ListWidget->setResizeMode(QListView::Adjust);
  // A first size only; SetProxyModel replaces it once there are texts to measure.
  m_ListWidget->setGridSize(kInitialGridSize);
  grid->addWidget(m_ListWidget, 1, 0, 1, 2);

  grid->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0, 1, 2);

  m_ButtonBox = new QDialogButtonBox(this);
  m_ButtonBox->setObjectName(QStringLiteral("buttonBox"));
  m_ButtonBox->setOrientation(Qt::Horizontal);
  m_ButtonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
  grid->addWidget(m_ButtonBox, 3, 1, 1, 1);
  connect(m_ButtonBox, &QDialogButtonBox::accepted, this, &CRegisterFilterDialog::accept);
  connect(m_ButtonBox, &QDialogButtonBox::rejected, this, &CRegisterFilterDialog::reject);
}

// ---- The list ----

void CRegisterFilterDialog::SetProxyModel(CRegisterProxyModel* proxy)
{
  // Expects an empty list: rows are counted from 0, and neither the list nor m_ItemRows is cleared
  // here. The boxes must exist before hidden names can uncheck them, and the parents come last
  // because their states follow from their children.
  m_Proxy = proxy;
  UpdatingCheckStates = true;
  int row = 0;
  BuildItemList(QModelIndex(), &row);
  m_ListWidget->setGridSize(GetWidestItemSize());
  UpdatingCheckStates = false;
  ApplyHiddenItems(proxy ? proxy->GetFilteredItems() : QStringList());
  UpdateParentCheckStates(QModelIndex());
}

// Walks the source tree depth first. *row must go up with every list item added, separators
// included, because m_ItemRows stores it as the item's list row. With a group G, then the
// peripherals root R holding a folder F with P1 in it and a single peripheral P2, the rows are G
// 0, R 1, separator 2, F 3, P1 4, separator 5, P2 6.
void CRegisterFilterDialog::BuildItemList(const QModelIndex& index, int* row)
{
  const QAbstractItemModel* model = m_Proxy ? m_Proxy->sourceModel() : nullptr;
  if (!model)
    return;
  const int level = ListLevel(index);
  if (level == kLevelFolder) {
    AddSeparatorItem();
    ++*row;
  }
  if (level != kLevelNone) {
    AddListItem(index, level);
    m_ItemRows.insert(index, *row);
    ++*row;
  }
  // CPU register groups and peripherals are the list's leaves.
  if (level == kLevelGroup || level == kLevelPeripheral)
    return;
  for (int r = 0; r < model->rowCount(index); ++r) {
    const QModelIndex child = model->index(r, 0, index);
    if (level == kLevelPeripherals && AddSeparatorOnLevelChange(child))
      ++*row;
    BuildItemList(child, row);
  }
}

void CRegisterFilterDialog::AddListItem(const QModelIndex& index, int level)
{
  // Fully set up before it joins the list, so no change is signalled.
  auto* item = new QListWidgetItem(index.data(kRoleFilterText).toString());
  // In the list this role holds the list level, not the item type it holds in the register model.
  item->setData(kRoleItemType, level);
  item->setIcon(index.data(Qt::DecorationRole).value<QIcon>());
  item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  item->setCheckState(Qt::Checked);
  m_ListWidget->addItem(item);
}

void CRegisterFilterDialog::AddSeparatorItem()
{
  auto* item = new QListWidgetItem;
  item->setFlags(Qt::NoItemFlags);
  item->setData(kRoleItemType, kLevelSeparator);
  m_ListWidget->addItem(item);
  // A widget can be set only for an item that is already in the list, so addItem comes first.
  m_ListWidget->setItemWidget(item, CreateFrame(QStringLiteral("line"), nullptr, QFrame::HLine, QFrame::Sunken));
}

// Compares a child of the peripherals root with the one before it: a folder followed by a
// peripheral gets a separator between them. The result tells the caller to count the extra row.
bool CRegisterFilterDialog::AddSeparatorOnLevelChange(const QModelIndex& child)
{
  const int level = ListLevel(child);
  const bool added = LastListLevel == kLevelFolder && level >= kLevelPeripheral;
  if (added)
    AddSeparatorItem();
  LastListLevel = level;
  return added;
}

// All cells share one size, so the widest text decides, and its height is used too. A widest text
// of 80 by 14 gives 136 by 18. Separators have no text and do not count.
QSize CRegisterFilterDialog::GetWidestItemSize() const
{
  const QFontMetrics metrics(m_ListWidget->font());
  QSize widest(0, 0);
  for (int r = 0; r < m_ListWidget->count(); ++r) {
    const QRect rect = metrics.boundingRect(m_ListWidget->item(r)->text());
    if (rect.width() > widest.width())
      widest = rect.size();
  }
  return widest + kItemPadding;
}

// An index without an entry yields row -1, for which QListWidget::item returns null.
QListWidgetItem* CRegisterFilterDialog::ListItemOf(const QModelIndex& index) const
{
  return m_ListWidget->item(m_ItemRows.value(index, -1));
}

// ---- Check states ----

void CRegisterFilterDialog::ApplyHiddenItems(const QStringList& hidden)
{
  // BuildItemList leaves every box checked, so an empty list needs no work.
  if (hidden.isEmpty())
    return;
  for (int r = 0; r < m_ListWidget->count(); ++r) {
    const QListWidgetItem* item = m_ListWidget->item(r);
    // Separators have no item behind them: their empty text must not
    // uncheck the whole tree.
    if (!IsUserCheckable(item) || !hidden.contains(item->text()))
      continue;
    // The whole subtree is unchecked because a hidden name hides everything below it. The parents
    // above are left to UpdateParentCheckStates.
    SetSubtreeCheckState(m_ItemRows.key(r, QPersistentModelIndex()), Qt::Unchecked);
  }
}

// Sets one box without waking OnItemChanged. It leaves UpdatingCheckStates false, so a caller that
// sets the flag around this call no longer has it afterwards.
void CRegisterFilterDialog::SetItemCheckState(const QModelIndex& index, Qt::CheckState state)
{
  QListWidgetItem* item = ListItemOf(index);
  if (!IsUserCheckable(item))
    return;
  UpdatingCheckStates = true;
  item->setCheckState(state);
  UpdatingCheckStates = false;
}

// An invalid index stands for the root: it has no box itself, but the listed items below it get
// the state.
void CRegisterFilterDialog::SetSubtreeCheckState(const QModelIndex& index, Qt::CheckState state)
{
  SetItemCheckState(index, state);
  // Nothing below a list leaf has a list item.
  const int level = ListLevel(index);
  if (!m_Proxy || level == kLevelGroup || level == kLevelPeripheral)
    return;
  const QAbstractItemModel* model = m_Proxy->sourceModel();
  for (int r = 0; model && r < model->rowCount(index); ++r)
    SetSubtreeCheckState(model->index(r, 0, index), state);
}

// Works from the leaves up: a parent takes its first child's state and turns partial as soon as
// another child differs. Checked, Unchecked, Checked gives PartiallyChecked, and a partial child
// makes its parent partial as well. Items without listed children keep their own state.
Qt::CheckState CRegisterFilterDialog::UpdateParentCheckStates(const QModelIndex& index)
{
  const QListWidgetItem* own = ListItemOf(index);
  Qt::CheckState state = own ? own->checkState() : Qt::Checked;
  const QAbstractItemModel* model = m_Proxy ? m_Proxy->sourceModel() : nullptr;
  for (int r = 0; model && r < model->rowCount(index); ++r) {
    const QModelIndex child = model->index(r, 0, index);
    if (!ListItemOf(child))
      continue;
    const Qt::CheckState childState = UpdateParentCheckStates(child);
    if (r == 0)
      state = childState;
    else if (childState != state)
      state = Qt::PartiallyChecked;
  }
  if (IsUserCheckable(own))
    SetItemCheckState(index, state);
  return state;
}

void CRegisterFilterDialog::OnItemChanged(QListWidgetItem* item)
{
  if (UpdatingCheckStates || !IsUserCheckable(item))
    return;
  const QModelIndex index = m_ItemRows.key(m_ListWidget->row(item), QPersistentModelIndex());
  // A subtree can only be given a full state, so everything but Unchecked counts as Checked.
  SetSubtreeCheckState(index, item->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked);
  // Starts at the root because the change can affect each ancestor of the clicked item.
  UpdateParentCheckStates(QModelIndex());
}

void CRegisterFilterDialog::OnActionSelectAllTriggered()
{
  // With every box in the same state no parent can be mixed, so the parents need no recomputing
  // afterwards.
  UpdatingCheckStates = true;
  for (int r = 0; r < m_ListWidget->count(); ++r) {
    QListWidgetItem* item = m_ListWidget->item(r);
    if (IsUserCheckable(item))
      item->setCheckState(Qt::Checked);
  }
  UpdatingCheckStates = false;
}

void CRegisterFilterDialog::OnActionUnselectAllTriggered()
{
  // Without the flag, each changed box would run OnItemChanged and walk the tree again.
  UpdatingCheckStates = true;
  for (int r = 0; r < m_ListWidget->count(); ++r) {
    QListWidgetItem* item = m_ListWidget->item(r);
    if (IsUserCheckable(item))
      item->setCheckState(Qt::Unchecked);
  }
  UpdatingCheckStates = false;
}

// ---- Result ----

void CRegisterFilterDialog::CollectHiddenItems(const QModelIndex& index, QStringList* hidden) const
{
  // An unchecked item hides its subtree by its own name; only a mixed one
  // needs its children's names.
  if (const QListWidgetItem* item = ListItemOf(index)) {
    if (item->checkState() == Qt::Unchecked)
      hidden->append(item->text());
    if (item->checkState() != Qt::PartiallyChecked)
      return;
  }
  // Reached for the root, for unlisted items and for mixed ones. A mixed folder with one of its
  // three peripherals unchecked adds just that peripheral's name; an unchecked folder adds only
  // its own.
  const QAbstractItemModel* model = m_Proxy ? m_Proxy->sourceModel() : nullptr;
  for (int r = 0; model && r < model->rowCount(index); ++r)
    CollectHiddenItems(model->index(r, 0, index), hidden);
}

void CRegisterFilterDialog::accept()
{
  // The names are stored before the dialog closes. With all boxes checked the list is empty and
  // hides nothing.
  if (m_Proxy) {
    QStringList hidden;
    CollectHiddenItems(QModelIndex(), &hidden);
    m_Proxy->SetFilteredItems(hidden);
  }
  QDialog::accept();
}

void CRegisterFilterDialog::contextMenuEvent(QContextMenuEvent* event)
{
  auto* menu = new QMenu(this);
  connect(menu->addAction(QStringLiteral("&Select All")), &QAction::triggered, this,
          &CRegisterFilterDialog::OnActionSelectAllTriggered);
  connect(menu->addAction(QStringLiteral("&Unselect All")), &QAction::triggered, this,
          &CRegisterFilterDialog::OnActionUnselectAllTriggered);
  // exec returns only when the menu has closed, so the chosen slot has run before the menu and its
  // actions are deleted.
  menu->exec(event->globalPos());
  delete menu;
}
