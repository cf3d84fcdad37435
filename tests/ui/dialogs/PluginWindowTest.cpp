// The plug-in table window and its model as the RTOS plug-in reaches them:
// through the host's callback record, by the window's list-view handle. One
// table: columns added to rows, column kinds fixed by the first value, case
// blind column search, rows cleared with the columns kept, cell texts copied
// into short buffers, nothing done from another thread; the model under Qt's
// model tester; icons by resource name only; colours; sorting; the task
// window's row colours and running task.
#include "core/ui/Colors.h"
#include "device/DeviceDataManager.h"
#include "device/RtosPluginHost.h"
#include "ui/dialogs/PluginDataModel.h"
#include "ui/dialogs/PluginWindow.h"
#include "ui/dialogs/TaskWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QIcon>

#include <memory>
#include <string>
#include <thread>

namespace tarsus::test::h81r {

class PluginTable : public testing::Test {
protected:
  void SetUp() override
  {
    m_window = std::make_unique<CPluginWindow>();
    m_window->SetPluginWindowID(1);
    CPluginWindow* window = m_window.get();
    RtosPluginHostHooks hooks;
    hooks.findListView = [window](U32 handle) -> IRtosPluginTable* {
      return handle == window->GetListViewHandle() ? window : nullptr;
    };
    SetRtosPluginHostHooks(hooks);
    m_handle = window->GetListViewHandle();
  }

  static const RTOS_HOST_API& Host() { return *RTOSPlugin_GetHostApi(); }
  std::string Cell(U32 row, U32 column, U32 size = 64) const
  {
    char text[64] = "unset";
    EXPECT_EQ(Host().GetValue(m_handle, row, column, text, size), 0);
    return text;
  }
  U8 Kind(int column) const { return m_window->GetColumnFlags(column); }

  std::unique_ptr<CPluginWindow> m_window;
  U32 m_handle = 0;
};

TEST_F(PluginTable, HandleAndName)
{
  EXPECT_NE(m_handle, 0u);
  EXPECT_EQ(m_window->GetName(), QString());
  m_window->SetPluginWindowID(0);
  EXPECT_EQ(m_window->GetName(), QStringLiteral("Tasks"));
  EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Tasks"));
  EXPECT_EQ(m_window->GetDataModel()->objectName(), QStringLiteral("PLUGIN_DATA_MODEL"));
}

// Rows before columns get their cells when the columns come.
TEST_F(PluginTable, AddColumnOnATableWithRows)
{
  EXPECT_EQ(Host().AddRow(m_handle), 0);
  EXPECT_EQ(Host().AddRow(m_handle), 0);
  EXPECT_EQ(Host().GetRowCount(m_handle), 2);
  EXPECT_EQ(Host().GetColumnCount(m_handle), 0);
  EXPECT_EQ(Host().AddColumn(m_handle, "Id"), 0);
  EXPECT_EQ(Host().AddColumn(m_handle, "Name"), 0);
  EXPECT_EQ(Host().GetColumnCount(m_handle), 2);
  EXPECT_EQ(Cell(1, 1), "");
  EXPECT_EQ(Host().SetValue(m_handle, 1, 1, "idle"), 0);
  EXPECT_EQ(Cell(1, 1), "idle");
  EXPECT_EQ(Host().DeleteColumn(m_handle, 0), 0);
  EXPECT_EQ(Cell(1, 0), "idle");
  EXPECT_EQ(Host().DeleteRow(m_handle, 0), 0);
  EXPECT_EQ(Host().GetRowCount(m_handle), 1);
  EXPECT_EQ(Cell(0, 0), "idle");
  // Out of range: 0 for the plug-in, nothing changed.
  EXPECT_EQ(Host().DeleteRow(m_handle, 5), 0);
  EXPECT_EQ(Host().DeleteColumn(m_handle, 5), 0);
  EXPECT_EQ(Host().GetRowCount(m_handle), 1);
  EXPECT_EQ(Host().GetColumnCount(m_handle), 1);
}

// The first value written into a column fixes its kind, into a missing row
// as well; later values leave it.
TEST_F(PluginTable, TheFirstValueFixesTheColumnKind)
{
  struct Case {
    const char* first;
    U32 row;
    U8 flags;
  };
  const Case cases[] = {
    {"A1F", 0, COLUMN_FLAG_HEX | COLUMN_FLAG_NUMERIC},
    {"0x20001000", 0, COLUMN_FLAG_HEX | COLUMN_FLAG_NUMERIC},
    {"12", 0, COLUMN_FLAG_FLOAT | COLUMN_FLAG_NUMERIC},
    {"1.5", 0, COLUMN_FLAG_FLOAT | COLUMN_FLAG_NUMERIC},
    {"run", 0, COLUMN_FLAG_TEXT},
    {"A1F", U32(-1), COLUMN_FLAG_HEX | COLUMN_FLAG_NUMERIC},
    {"run", 7, COLUMN_FLAG_TEXT},
  };
  Host().AddRow(m_handle);
  for (int column = 0; column < int(sizeof cases / sizeof cases[0]); ++column) {
    const Case& c = cases[column];
    SCOPED_TRACE(c.first);
    Host().AddColumn(m_handle, "c");
    EXPECT_EQ(Host().SetValue(m_handle, c.row, U32(column), c.first), 0);
    EXPECT_EQ(Cell(0, U32(column)), c.row == 0 ? c.first : "");
    EXPECT_EQ(Kind(column), c.flags);
    Host().SetValue(m_handle, 0, U32(column), "word");
    EXPECT_EQ(Kind(column), c.flags) << "the kind stays";
  }
  EXPECT_EQ(m_window->SetValue(-1, 0, "x"), -1);
}

TEST_F(PluginTable, FindColumnIgnoresCaseAndClearRowsKeepsColumns)
{
  Host().AddColumn(m_handle, "Id");
  Host().AddColumn(m_handle, "Stack Used");
  EXPECT_EQ(Host().FindColumn(m_handle, "stack used"), 1);
  EXPECT_EQ(Host().FindColumn(m_handle, "ID"), 0);
  EXPECT_EQ(Host().FindColumn(m_handle, "Stack"), -1);
  Host().AddRow(m_handle);
  Host().AddRow(m_handle);
  EXPECT_EQ(Host().ClearRows(m_handle), 0);
  EXPECT_EQ(Host().GetRowCount(m_handle), 0);
  EXPECT_EQ(Host().GetColumnCount(m_handle), 2);
  Host().AddRow(m_handle);
  EXPECT_EQ(Host().SetValue(m_handle, 0, 1, "128"), 0);
  EXPECT_EQ(Cell(0, 1), "128") << "a new row has the old columns";
}

// Texts are cut to the buffer and always end.
TEST_F(PluginTable, GetValueIntoShortBuffers)
{
  Host().AddColumn(m_handle, "Name");
  Host().AddRow(m_handle);
  Host().SetValue(m_handle, 0, 0, "Blinky");
  struct Case {
    U32 size;
    const char* text;
  };
  for (const Case& c : {Case{1, ""}, Case{4, "Bli"}, Case{7, "Blinky"}, Case{64, "Blinky"}}) {
    EXPECT_EQ(Cell(0, 0, c.size), c.text) << c.size;
  }
  EXPECT_EQ(Cell(3, 3), "") << "an absent cell";
}

// Off the GUI thread every list callback answers 0 and changes nothing;
// a handle of no window gives -1.
TEST_F(PluginTable, OtherThreadsAndUnknownHandles)
{
  Host().AddColumn(m_handle, "Name");
  Host().AddRow(m_handle);
  Host().SetValue(m_handle, 0, 0, "Main");
  std::vector<int> results;
  char text[8] = "x";
  std::thread other([&] {
    const RTOS_HOST_API& host = Host();
    results = {host.AddColumn(m_handle, "More"), host.AddRow(m_handle),       host.ClearRows(m_handle),
               host.DeleteColumn(m_handle, 0),   host.DeleteRow(m_handle, 0), host.GetValue(m_handle, 0, 0, text, 8),
               host.GetColumnCount(m_handle),    host.FindColumn(m_handle, "Name"), host.GetRowCount(m_handle),
               host.SetValue(m_handle, 0, 0, "x"), host.SetIcon(m_handle, 0, 0, "x.png"),
               host.SetColumnWidth(m_handle, 0, 9), host.SetSelectedRow(m_handle, 0)};
  });
  other.join();
  EXPECT_EQ(results, std::vector<int>(13, 0));
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(Host().GetColumnCount(m_handle), 1);
  EXPECT_EQ(Host().GetRowCount(m_handle), 1);
  EXPECT_EQ(Cell(0, 0), "Main");

  const U32 none = m_handle + 1;
  const RTOS_HOST_API& host = Host();
  const std::vector<int> unknown = {
    host.AddColumn(none, "x"),        host.AddRow(none),                 host.ClearRows(none),
    host.DeleteColumn(none, 0),       host.DeleteRow(none, 0),           host.GetColumnCount(none),
    host.FindColumn(none, "x"),       host.GetRowCount(none),            host.SetValue(none, 0, 0, "x"),
    host.SetIcon(none, 0, 0, "x"),    host.SetColumnWidth(none, 0, 1),   host.SetSelectedRow(none, 0),
    host.GetValue(none, 0, 0, text, 8)};
  EXPECT_EQ(unknown, std::vector<int>(13, -1));
}

// Icons come from the program's resources by file name only.
TEST_F(PluginTable, IconsByResourceNameAndColours)
{
  Host().AddColumn(m_handle, "Id");
  Host().AddRow(m_handle);
  Host().AddRow(m_handle);
  struct Case {
    const char* name;
    bool icon;
  };
  for (const Case& c : {Case{"control-000-small.png", true}, Case{"/usr/share/icons/x.png", false},
                        Case{"..\\control-000-small.png", false}, Case{"", false}}) {
    EXPECT_EQ(Host().SetIcon(m_handle, 1, 0, c.name), 0);
    EXPECT_EQ(!m_window->GetCellIcon(1, 0).isNull(), c.icon) << c.name;
  }
  const QModelIndex cell = m_window->GetDataModel()->index(0, 0);
  EXPECT_EQ(m_window->SetColor(0, 0, "#ff0000"), 0);
  EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_EQ(m_window->SetColor(0, 0, "no colour"), 0);
  EXPECT_FALSE(cell.data(Qt::BackgroundRole).value<QColor>() == QColor(255, 0, 0));
  EXPECT_EQ(m_window->SetColor(4, 0, "red"), -1);
  EXPECT_FALSE(m_window->GetDataModel()->setData(cell, "edited", Qt::EditRole));
}

// Sorting the view keeps the model's order; rows in the operations are the
// model's.
TEST_F(PluginTable, SortingLeavesTheModelOrder)
{
  Host().AddColumn(m_handle, "Name");
  for (const char* name : {"c", "a", "b"}) {
    Host().AddRow(m_handle);
    Host().SetValue(m_handle, U32(Host().GetRowCount(m_handle) - 1), 0, name);
  }
  m_window->SortItems(0, 1);
  EXPECT_EQ(Cell(0, 0), "c");
  EXPECT_EQ(Host().SetSelectedRow(m_handle, 0), 0);
  const QModelIndex current = m_window->GetView()->currentIndex();
  ASSERT_TRUE(current.isValid());
  EXPECT_EQ(current.data().toString(), QStringLiteral("c"));
  Host().SetSelectedRow(m_handle, 9);
  EXPECT_FALSE(m_window->GetView()->currentIndex().isValid());
}

TEST(PluginDataModelTester, EveryChangeKeepsTheModelConsistent)
{
  CPluginDataModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.AddRow();
  model.AddColumn("Id");
  model.AddColumn("Name");
  model.AddRow();
  model.AddRow();
  EXPECT_EQ(model.SetCellText(1, 1, "Main"), 0);
  EXPECT_EQ(model.SetCellIcon(1, 0, QIcon()), 0);
  EXPECT_EQ(model.SetCellColor(2, 0, QColor(Qt::red)), 0);
  EXPECT_EQ(model.SetCellText(5, 0, "x"), -1);
  EXPECT_EQ(model.DeleteColumn(0), 0);
  EXPECT_EQ(model.DeleteRow(0), 0);
  EXPECT_EQ(model.DeleteRow(9), -1);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name"));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Main"));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), QStringLiteral("Main"));
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::UserRole + 1).isValid());
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 1);
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

// The chosen row of a task that is not running takes the call-site colour
// (the window without focus), every other row the base colour; the row with
// the icon is the running task's. Without a plug-in no context changes.
TEST(TaskWindowRows, ChosenRowColoursAndTheRunningTask)
{
  CTaskWindow tasks;
  tasks.SetPluginWindowID(0);
  EXPECT_EQ(tasks.GetCurrentTaskRow(), -1);
  tasks.AddColumn("ID");
  for (const char* id : {"0x11", "0x22", "word"}) {
    tasks.AddRow();
    tasks.SetValue(tasks.GetTableRowCount() - 1, 0, id);
  }
  EXPECT_EQ(tasks.GetCurrentTaskRow(), -1) << "no row has an icon";
  tasks.SetIcon(1, 0, "control-000-small.png");
  EXPECT_EQ(tasks.GetCurrentTaskRow(), 1);
  const QColor base = tasks.palette().color(QPalette::Base);
  const QColor chosen = GetPrefColor(tasks.IsActive() ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
  ASSERT_NE(chosen, base);
  struct Case {
    int row;
    QColor color;
  };
  for (const Case& c : {Case{0, chosen}, Case{1, base}, Case{2, chosen}}) {
    tasks.SetSelectedRow(c.row);
    EXPECT_EQ(tasks.GetSelectedTaskRow(), c.row);
    for (int row = 0; row < 3; ++row) {
      const QModelIndex cell = tasks.GetDataModel()->index(row, 0);
      EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), row == c.row ? c.color : base) << c.row << " " << row;
    }
    EXPECT_FALSE(CDeviceDataManager::IsTaskContextShown()) << "no registers without a plug-in";
  }
}

}  // namespace tarsus::test::h81r
