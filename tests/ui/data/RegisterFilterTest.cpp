// The register window's filter: the proxy that hides named groups, folders
// and peripherals with their subtrees, the user-file text of its list, and
// the "Display Registers" dialog driven through its check boxes, its
// context menu and OK or Cancel, with the hidden list each leaves behind.
#include "tests/ui/data/RegisterTestFiles.h"
#include "tests/support/QStringPrinters.h"
#include "ui/data/RegisterFilterDialog.h"
#include "ui/data/RegisterProxyModel.h"
#include "ui/data/RegistersDataModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

// Named: the test program compiles its files as one unit.
namespace register_filter_test {
namespace {

// Three CPU groups, the last one named like the peripherals root and
// holding a peripheral of its own, which the list does not show.
const char kCpu[] = R"(<cpu><name>M</name><groups>
<group><name>Core</name><registers>
  <register><name>R0</name><index>0</index></register>
  <register><name>R1</name><index>1</index></register>
</registers></group>
<group><name>System</name><registers>
  <register><name>CONTROL</name><id>CONTROL</id></register>
</registers></group>
<group><name>Peripherals</name><peripherals>
  <peripheral><name>SysTick</name><baseAddress>0xE000E010</baseAddress><registers>
    <register><name>CSR</name><addressOffset>0</addressOffset></register></registers></peripheral>
</peripherals></group>
</groups></cpu>)";

// Folders GPIO and TIMER; UART0 is alone in its group and so stands alone
// beside ADC.
const char kDevice[] = R"(<device><name>D</name><size>32</size><peripherals>
<peripheral><name>UART0</name><groupName>UART</groupName><baseAddress>0x40003000</baseAddress>
  <registers><register><name>DATA</name><addressOffset>0</addressOffset></register></registers></peripheral>
<peripheral><name>GPIOA</name><groupName>GPIO</groupName><baseAddress>0x40000000</baseAddress>
  <registers><register><name>ODR</name><addressOffset>0</addressOffset></register></registers></peripheral>
<peripheral><name>GPIOB</name><groupName>GPIO</groupName><baseAddress>0x40000400</baseAddress>
  <registers><register><name>ODR</name><addressOffset>0</addressOffset></register></registers></peripheral>
<peripheral><name>TIMER0</name><groupName>TIMER</groupName><baseAddress>0x40001000</baseAddress>
  <registers><register><name>CNT</name><addressOffset>0</addressOffset></register></registers></peripheral>
<peripheral><name>TIMER1</name><groupName>TIMER</groupName><baseAddress>0x40002000</baseAddress>
  <registers><register><name>CNT</name><addressOffset>0</addressOffset></register></registers></peripheral>
<peripheral><name>ADC</name><baseAddress>0x40004000</baseAddress>
  <registers><register><name>DR</name><addressOffset>0</addressOffset></register></registers></peripheral>
</peripherals></device>)";

// Every row of both files: CPU 9 (root, 3 groups, 3 registers, SysTick and
// its register), peripherals 15 (root, 2 folders, 6 peripherals, 6 registers).
const int kAllRows = 24;

// Recurses depth first through column 0, adding one for a row and then the rows of its subtree.
// The parent itself is not counted, so the default invalid index gives the size of the whole tree:
// a folder of two peripherals with one register each adds 1 + 2 * (1 + 1) = 5.
int CountRows(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
  int count = 0;
  for (int r = 0; r < model.rowCount(parent); ++r)
    count += 1 + CountRows(model, model.index(r, 0, parent));
  return count;
}

// Reads the display text of the root rows without descending, so a name drops out of the result
// when the root row itself is hidden, not when something below it is.
QStringList TopLevelNames(const QAbstractItemModel& model)
{
  QStringList names;
  for (int r = 0; r < model.rowCount(); ++r)
    names << model.index(r, 0).data().toString();
  return names;
}

// "row,column,rows,columns" of a widget in the grid.
QString GridPlace(QGridLayout* grid, QWidget* widget)
{
  int row = -1;
  int column = -1;
  int rows = 0;
  int columns = 0;
  // indexOf gives -1 for a widget the layout does not hold, and there is no position to ask for
  // then; the text "none" makes the comparison fail readably.
  const int at = grid->indexOf(widget);
  if (at < 0)
    return QStringLiteral("none");
  grid->getItemPosition(at, &row, &column, &rows, &columns);
  return QStringLiteral("%1,%2,%3,%4").arg(row).arg(column).arg(rows).arg(columns);
}

// Looks the list up by object name among the dialog's children, so the name set in the form is
// part of what these tests depend on. The result is null if no such child exists.
QListWidget* ListOf(const CRegisterFilterDialog& dialog)
{
  return dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));
}

// One entry a row: the text and its level, "-" for a separator.
QString ListRows(const QListWidget* list)
{
  QStringList rows;
  for (int r = 0; r < list->count(); ++r) {
    const QListWidgetItem* item = list->item(r);
    // Item data role 48 carries the kind of the entry: 1 a separator, 2 a CPU group, 3 the
    // peripherals root, 4 a folder and 5 a peripheral. A folder row therefore reads "GPIO/4".
    const int level = item->data(48).toInt();
    rows << (level == 1 ? QStringLiteral("-") : item->text() + '/' + QString::number(level));
  }
  return rows.join(',');
}

// One entry a row: the text and "+" checked, "~" partially, "." unchecked.
QString ListStates(const QListWidget* list)
{
  QStringList rows;
  for (int r = 0; r < list->count(); ++r) {
    const QListWidgetItem* item = list->item(r);
    // Separators are told apart by their missing checkable flag here, not by role 48 as in
    // ListRows. The list order test checks that the two signs agree on every row.
    if (!(item->flags() & Qt::ItemIsUserCheckable)) {
      rows << QStringLiteral("-");
      continue;
    }
    const Qt::CheckState state = item->checkState();
    rows << item->text() + (state == Qt::Checked ? '+' : state == Qt::PartiallyChecked ? '~' : '.');
  }
  return rows.join(',');
}

// Matches the full text, so "Peripherals" does not find "Peripherals (CPU)". The first hit is
// returned if a text occurs twice, and null if it does not occur.
QListWidgetItem* FindListItem(const QListWidget* list, const QString& text)
{
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.first();
}

// Opens the dialog's context menu and picks the action of that text, as a
// right click and a click in the menu would.
bool TriggerContextMenuAction(CRegisterFilterDialog* dialog, const QString& text)
{
  bool found = false;
  // The timer is queued before the event is sent because an open menu holds up sendEvent in its
  // own event loop; the lambda has to run inside that loop. It captures the locals by reference,
  // so it must be done before this function returns.
  QTimer::singleShot(0, [&]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    for (QAction* action : menu->actions()) {
      // QAction::text keeps the mnemonic mark, so callers pass "&Select All" with the ampersand.
      if (action->text() == text) {
        found = true;
        action->trigger();
      }
    }
    // Closed whether or not an action matched, as the menu would otherwise stay open and keep
    // sendEvent from returning.
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), dialog->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(dialog, &event);
  // Still false if no popup was open or no action had that text, which lets the caller report the
  // step that failed.
  return found;
}

// Gives each test its own model, loaded from both description files, with a fresh proxy on top.
// Members are destroyed in reverse order: the model goes first and takes the proxy with it, while
// the view the proxy was given still exists. The directory goes last, so the files can be loaded
// again at any point in a test.
class RegisterFilter : public testing::Test {
protected:
  void SetUp() override
  {
    m_Model.LoadFiles({tarsus::test::WriteDescriptionFile(m_Dir, "cpu.xml", kCpu), tarsus::test::WriteDescriptionFile(m_Dir, "device.svd", kDevice)});
    // A child of the model, which deletes it.
    m_Proxy = new CRegisterProxyModel(&m_View, &m_Model);
  }

  QTemporaryDir m_Dir;
  QTreeView m_View;
  CRegistersDataModel m_Model;
  CRegisterProxyModel* m_Proxy = nullptr;
};

// ---- The proxy ----

TEST_F(RegisterFilter, ProxyIsTheModelsChildAndSourceUnderTheModelTester)
{
  EXPECT_EQ(m_Proxy->parent(), &m_Model);
  EXPECT_EQ(m_Proxy->sourceModel(), &m_Model);
  EXPECT_EQ(CountRows(m_Model), kAllRows);
  // The tester stays attached for the rest of the test and checks the model's signals and indexes
  // at each filter change and reload below. In Fatal mode an inconsistency ends the program
  // instead of being logged.
  QAbstractItemModelTester tester(m_Proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m_Proxy->SetFilteredItems({"GPIO", "Core"});
  // GPIO takes five rows with it (the folder, two peripherals, two registers) and Core three (the
  // group and its two registers), which leaves 24 - 8 = 16.
  EXPECT_EQ(CountRows(*m_Proxy), kAllRows - 5 - 3);
  m_Proxy->SetFilteredItems({"GPIOB", "Peripherals (CPU)"});
  // The new list replaces the former one, so GPIO and Core are back. GPIOB costs two rows, and the
  // CPU group costs three: itself, SysTick and CSR.
  EXPECT_EQ(CountRows(*m_Proxy), kAllRows - 2 - 3);
  m_Proxy->SetFilteredItemsText(QStringLiteral("[Peripherals]"));
  EXPECT_EQ(CountRows(*m_Proxy), 9);
  // The source reloading under a hidden list.
  const QStringList files = m_Model.GetFiles();
  // The file list was copied beforehand, since loading an empty list leaves the model without
  // files to ask for.
  m_Model.LoadFiles({});
  EXPECT_EQ(CountRows(*m_Proxy), 0);
  m_Model.LoadFiles(files);
  // The filter is not set again after the reload: nine rows instead of 24 show that the hidden
  // list outlives the source's rows and is applied to the new ones.
  EXPECT_EQ(CountRows(*m_Proxy), 9);
  m_Proxy->ClearFilteredItems();
  EXPECT_EQ(CountRows(*m_Proxy), kAllRows);
  EXPECT_TRUE(m_Proxy->GetFilteredItems().isEmpty());
}

// Each case gives the names to hide, the rows left and the root names left. Hiding "ODR" removes
// two registers but keeps GPIOA and GPIOB, so 22 rows remain. "Peripherals" means the device root
// alone; the CPU group of that name is reached through "Peripherals (CPU)". Names that differ in
// case or by a trailing blank hide nothing.
TEST_F(RegisterFilter, HiddenNamesHideTheirSubtrees)
{
  const struct {
    const char* name;
    QStringList hidden;
    int rows;
    QStringList topLevel;
  } cases[] = {
    {"nothing hidden", {}, kAllRows, {"CPU", "Peripherals"}},
    {"a folder with its peripherals and registers", {"GPIO"}, kAllRows - 5, {"CPU", "Peripherals"}},
    {"one peripheral of a folder", {"GPIOA"}, kAllRows - 2, {"CPU", "Peripherals"}},
    {"a single peripheral and a CPU group", {"Core", "UART0"}, kAllRows - 3 - 2, {"CPU", "Peripherals"}},
    {"the CPU group by its filter name", {"Peripherals (CPU)"}, kAllRows - 3, {"CPU", "Peripherals"}},
    {"the peripherals root, not the CPU group", {"Peripherals"}, 9, {"CPU"}},
    {"registers at any depth", {"ODR"}, kAllRows - 2, {"CPU", "Peripherals"}},
    {"exact names only", {"gpioa", "GPIO ", "NOSUCH"}, kAllRows, {"CPU", "Peripherals"}},
  };
  for (const auto& c : cases) {
    // Replaces the whole list, so the cases do not build on each other and can stand in any order.
    m_Proxy->SetFilteredItems(c.hidden);
    EXPECT_EQ(m_Proxy->GetFilteredItems(), c.hidden) << c.name;
    EXPECT_EQ(CountRows(*m_Proxy), c.rows) << c.name;
    EXPECT_EQ(TopLevelNames(*m_Proxy), c.topLevel) << c.name;
  }
}

// Checks both directions of the text form. Reading is lenient: square brackets are dropped
// wherever they stand and empty parts between semicolons are skipped, so "[GPIO]A;]" yields the
// one name GPIOA, while round brackets stay part of a name. Writing has one form, in brackets and
// without a trailing semicolon.
TEST_F(RegisterFilter, UserFileText)
{
  const struct {
    const char* value;
    QStringList hidden;
  } reads[] = {
    {"[]", {}},
    {"", {}},
    {"[GPIOA;;UART0]", {"GPIOA", "UART0"}},
    {"GPIOA;UART0", {"GPIOA", "UART0"}},
    {"[GPIO]A;]", {"GPIOA"}},
    {"[Peripherals (CPU)]", {"Peripherals (CPU)"}},
  };
  for (const auto& c : reads) {
    // A name that no case expects is put in first, so a read that left the list alone, or added to
    // it, would show up.
    m_Proxy->SetFilteredItems({"OLD"});
    m_Proxy->SetFilteredItemsText(c.value);
    EXPECT_EQ(m_Proxy->GetFilteredItems(), c.hidden) << c.value;
  }
  const struct {
    QStringList hidden;
    const char* text;
  } writes[] = {
    {{}, "[]"},
    {{"A"}, "[A]"},
    {{"A", "B"}, "[A;B]"},
  };
  for (const auto& c : writes) {
    m_Proxy->SetFilteredItems(c.hidden);
    EXPECT_EQ(m_Proxy->GetFilteredItemsText(), c.text);
  }
}

// ---- The dialog ----

TEST_F(RegisterFilter, DialogForm)
{
  // No proxy is set, so this checks the bare form as built by the constructor.
  CRegisterFilterDialog dialog;
  EXPECT_EQ(dialog.objectName(), "RegisterFilterDialog");
  EXPECT_EQ(dialog.windowTitle(), "Display Registers");
  EXPECT_EQ(dialog.size(), QSize(314, 364));
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Select registers  to display:");
  auto* grid = dialog.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
  ASSERT_NE(grid, nullptr);
  QListWidget* list = ListOf(dialog);
  ASSERT_NE(list, nullptr);
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(GridPlace(grid, label), "0,0,1,1");
  EXPECT_EQ(GridPlace(grid, list), "1,0,1,2");
  EXPECT_EQ(GridPlace(grid, buttons), "3,1,1,1");
  // Row 2 lies between the list in row 1 and the buttons in row 3. spacerItem returns null for a
  // layout item of another kind, which the next check catches.
  const QSpacerItem* spacer = grid->itemAtPosition(2, 0)->spacerItem();
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->sizeHint(), QSize(20, 6));
  EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
  EXPECT_EQ(list->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
  EXPECT_EQ(list->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
  EXPECT_TRUE(list->isWrapping());
  EXPECT_EQ(list->resizeMode(), QListView::Adjust);
  // This is the cell size before there are entries; once a proxy is set, the grid takes the widest
  // item size instead, as the next test checks.
  EXPECT_EQ(list->gridSize(), QSize(70, 15));
  EXPECT_EQ(buttons->orientation(), Qt::Horizontal);
  EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(dialog.GetWidestItemSize(), QSize(56, 4));
}

// The list shows CPU groups, the peripherals root, folders and peripherals, but no registers. A
// separator precedes each folder and the block of peripherals without one. The order is that of
// the tree, not of the file: UART0 is written first in the device file but listed last, after ADC.
TEST_F(RegisterFilter, DialogListsGroupsFoldersAndPeripheralsInTreeOrder)
{
  CRegisterFilterDialog dialog;
  dialog.SetProxyModel(m_Proxy);
  const QListWidget* list = ListOf(dialog);
  // SysTick sits in a CPU group, a leaf of the list.
  EXPECT_EQ(ListRows(list), "Core/2,System/2,Peripherals (CPU)/2,Peripherals/3,"
                            "-,GPIO/4,GPIOA/5,GPIOB/5,-,TIMER/4,TIMER0/5,TIMER1/5,-,ADC/5,UART0/5");
  EXPECT_EQ(list->gridSize(), dialog.GetWidestItemSize());
  for (int r = 0; r < list->count(); ++r) {
    const QListWidgetItem* item = list->item(r);
    const bool separator = item->data(48).toInt() == 1;
    EXPECT_EQ(item->flags(), separator ? Qt::NoItemFlags : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled) << r;
    EXPECT_EQ(item->icon().isNull(), separator) << r;
    // itemWidget takes a non-const item, hence the cast; the item is not changed. The cast to
    // QFrame gives null for rows without a widget, so the next check covers both kinds of row.
    const auto* line = qobject_cast<QFrame*>(list->itemWidget(const_cast<QListWidgetItem*>(item)));
    EXPECT_EQ(line != nullptr, separator) << r;
    if (line) {
      EXPECT_EQ(line->frameShape(), QFrame::HLine) << r;
    }
  }
}

// Runs the dialog from a starting list through some steps to OK or Cancel. What OK stores is the
// topmost unchecked entry of a branch: with GPIOA and GPIOB both unchecked it is "GPIO", with
// GPIOB alone it is "GPIOB". A partly checked parent is never stored, since its name would hide
// the children still checked.
TEST_F(RegisterFilter, DialogChecksAndTheListItLeaves)
{
  const QString allChecked = "Core+,System+,Peripherals (CPU)+,Peripherals+,"
                             "-,GPIO+,GPIOA+,GPIOB+,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0+";
  // Steps: "-Name" unchecks a box, "+Name" checks it, other texts pick a
  // context menu action.
  const struct {
    const char* name;
    // The proxy's hidden list before the dialog opens, from which the boxes get their first state.
    QStringList hidden;
    QStringList steps;
    bool ok;
    // The boxes after the last step but before the dialog closes, so in the Cancel case they show
    // the edits that are then thrown away.
    QString states;
    // The proxy's hidden list after closing. For Cancel it equals the starting list.
    QStringList stored;
  } cases[] = {
    {"an unchecked folder stores the folder", {}, {"-GPIO"}, true,
     "Core+,System+,Peripherals (CPU)+,Peripherals~,-,GPIO.,GPIOA.,GPIOB.,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0+",
     {"GPIO"}},
    {"all peripherals of a folder one by one store the folder", {}, {"-GPIOA", "-GPIOB"}, true,
     "Core+,System+,Peripherals (CPU)+,Peripherals~,-,GPIO.,GPIOA.,GPIOB.,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0+",
     {"GPIO"}},
    {"one of two stores the peripheral", {}, {"-GPIOB"}, true,
     "Core+,System+,Peripherals (CPU)+,Peripherals~,-,GPIO~,GPIOA+,GPIOB.,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0+",
     {"GPIOB"}},
    {"reopened on a hidden peripheral, OK unchanged", {"GPIOB"}, {}, true,
     "Core+,System+,Peripherals (CPU)+,Peripherals~,-,GPIO~,GPIOA+,GPIOB.,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0+",
     {"GPIOB"}},
    {"reopened on all peripherals of a folder stores the folder", {"GPIOA", "GPIOB"}, {}, true,
     "Core+,System+,Peripherals (CPU)+,Peripherals~,-,GPIO.,GPIOA.,GPIOB.,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0+",
     {"GPIO"}},
    {"a partial folder checked checks its peripherals", {}, {"-GPIOB", "+GPIO"}, true, allChecked, {}},
    {"Unselect All stores the CPU groups and the peripherals root", {}, {"&Unselect All"}, true,
     "Core.,System.,Peripherals (CPU).,Peripherals.,-,GPIO.,GPIOA.,GPIOB.,-,TIMER.,TIMER0.,TIMER1.,-,ADC.,UART0.",
     {"Core", "System", "Peripherals (CPU)", "Peripherals"}},
    {"Select All stores nothing", {"GPIO", "Core"}, {"&Select All"}, true, allChecked, {}},
    {"the CPU group named Peripherals", {}, {"-Peripherals (CPU)"}, true,
     "Core+,System+,Peripherals (CPU).,Peripherals+,-,GPIO+,GPIOA+,GPIOB+,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0+",
     {"Peripherals (CPU)"}},
    {"the peripherals root hides all peripherals by its name", {}, {"-UART0", "-Peripherals"}, true,
     "Core+,System+,Peripherals (CPU)+,Peripherals.,-,GPIO.,GPIOA.,GPIOB.,-,TIMER.,TIMER0.,TIMER1.,-,ADC.,UART0.",
     {"Peripherals"}},
    {"names of no listed item are dropped on OK", {"NOSUCH", "UART0"}, {}, true,
     "Core+,System+,Peripherals (CPU)+,Peripherals~,-,GPIO+,GPIOA+,GPIOB+,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0.",
     {"UART0"}},
    {"Cancel changes nothing", {"UART0"}, {"-GPIO", "-Core"}, false,
     "Core.,System+,Peripherals (CPU)+,Peripherals~,-,GPIO.,GPIOA.,GPIOB.,-,TIMER+,TIMER0+,TIMER1+,-,ADC+,UART0.",
     {"UART0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before SetProxyModel, because the cases without steps expect the boxes to
    // reflect this list right away.
    m_Proxy->SetFilteredItems(c.hidden);
    CRegisterFilterDialog dialog;
    dialog.SetProxyModel(m_Proxy);
    QListWidget* list = ListOf(dialog);
    for (const QString& step : c.steps) {
      // The first character selects the kind of step. Menu texts begin with an ampersand, so they
      // cannot be mistaken for a box step.
      const QChar kind = step.at(0);
      if (kind == '-' || kind == '+') {
        QListWidgetItem* item = FindListItem(list, step.mid(1));
        ASSERT_NE(item, nullptr) << step.toStdString();
        // Changing one box is expected to carry over to its relatives: unchecking GPIOB turns GPIO
        // and Peripherals partial, and checking a partial GPIO checks GPIOB again.
        item->setCheckState(kind == '-' ? Qt::Unchecked : Qt::Checked);
      } else {
        EXPECT_TRUE(TriggerContextMenuAction(&dialog, step)) << step.toStdString();
      }
    }
    // Compared before accept or reject, so a wrong box state is reported apart from a wrong stored
    // list.
    EXPECT_EQ(ListStates(list), c.states);
    if (c.ok) {
      dialog.accept();
    } else {
      dialog.reject();
    }
    EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
    // With OK the list is rebuilt from the boxes, so a name without a box, such as NOSUCH,
    // disappears even if nothing was clicked.
    EXPECT_EQ(m_Proxy->GetFilteredItems(), c.stored);
  }
}

}  // namespace
}  // namespace register_filter_test
