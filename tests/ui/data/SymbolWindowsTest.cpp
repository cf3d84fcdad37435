// The global and local data windows on the simulated "MPS2-AN386" in a main
// window: the tree the model builds over the demo's globals, the values a
// halt reads against gdb's on QEMU at the same breakpoint, and the values
// written back from the Value column.
#include "tests/ui/data/SymbolsSessionSupport.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/BaseTypes.h"
#include "core/PrefValues.h"
#include "device/DeviceDataManager.h"
#include "tests/support/QemuRunner.h"
#include "tests/values/ValuesTestSupport.h"
#include "tests/support/ToolRunner.h"
#include "ui/data/GlobalsWindow.h"
#include "ui/data/LocalsWindow.h"
#include "ui/data/SymbolsDataModel.h"
#include "ui/framework/DockWindow.h"
#include "tests/device/CallLog.h"
#include "ui/framework/Input.h"
#include "ui/framework/TreeView.h"
#include "values/CallStack.h"
#include <QScrollBar>
#include "core/ui/Icons.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

#include <QAbstractItemModelTester>

#include <QRegularExpression>

#include <cmath>
#include <sstream>

namespace {

class SymbolWindows : public symbols_test::SymbolsSessionBase {
protected:
  // The window shown in its dock, as a user opens it.
  template <class W>
  static W* Open()
  {
    ShowMainWindow();
    W* window = W::Instance();
    if (CDockWindow* dock = window->GetDock()) {
      dock->show();
      dock->raise();
    }
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
    return window;
  }

  void HaltInIdleStep()
  {
    StartHalted();
    Type("Break.Set idle_step");
    Type("Debug.Continue");
    WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  }

  // Reads what the window shows and waits for every answer.
  static void ReadShown(CSymbolsWindow* window)
  {
    window->UpdateData();
    WaitUntil([window] { return !HasPending(window->GetSymbolsModel()); });
  }

  // A data symbol's address as nm gives it.
  static U32 DataSymbol(const std::string& name)
  {
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(Elf()))
      if (s.name == name)
        return static_cast<U32>(s.addr);
    ADD_FAILURE() << name << " not in nm's list";
    return 0;
  }

  static QModelIndex Row(CSymbolsWindow* window, const QString& name)
  {
    return window->GetIndexOf(name, Qt::CaseSensitive);
  }

  static QString Text(const QModelIndex& index, int column)
  {
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
  }
};

using symbols_test::FromGdb;
using symbols_test::FromWindow;
using symbols_test::PrintValue;
using tarsus::test::GdbAnswersOnQemu;


class GlobalData : public SymbolWindows {
protected:
  void SetUp() override
  {
    SymbolWindows::SetUp();
    TARSUS_REQUIRE_QEMU_AND_GDB();
  }

  // Halted in idle_step with Global Data open and filled.
  CGlobalsWindow* Ready()
  {
    HaltInIdleStep();
    CGlobalsWindow* globals = Open<CGlobalsWindow>();
    globals->Init();
    return globals;
  }

  void Expand(CSymbolsWindow* window, const QModelIndex& modelIndex)
  {
    window->GetView()->expand(window->MapFromSource(modelIndex));
    QApplication::processEvents();
  }

  QModelIndex Child(CSymbolsWindow* window, const QModelIndex& parent, const QString& name)
  {
    CSymbolsDataModel* model = window->GetSymbolsModel();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex child = model->index(row, 0, parent);
      if (Text(child, 0) == name)
        return child;
    }
    return QModelIndex();
  }

  // Every row with a value (expanded ones too) against gdb's print of its
  // expression, and its Location against gdb's address of it.
  void CompareWithGdb(CSymbolsWindow* window, const std::vector<std::string>& setup)
  {
    CSymbolsDataModel* model = window->GetSymbolsModel();
    std::vector<QModelIndex> rows;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (!model->GetSymbol(index))
          continue;
        rows.push_back(index);
        walk(index);
      }
    };
    walk(QModelIndex());
    std::vector<std::string> commands;
    for (const QModelIndex& index : rows) {
      const std::string expression = model->GetSymbol(index)->GetExpression().toStdString();
      commands.push_back("print " + expression);
      commands.push_back("print/x (unsigned long)&" + expression);
    }
    const std::vector<std::string> answers = GdbAnswersOnQemu(Elf(), setup, commands);
    int compared = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const QModelIndex& index = rows[i];
      CSymbol* symbol = model->GetSymbol(index);
      const std::string name = symbol->GetExpression().toStdString();
      const std::string gdbValue = PrintValue(answers[2 * i]);
      const QString ours = Text(index, SYM_COL_VALUE);
      // Aggregates have no value of their own; arrays of numbers show none.
      if (!ours.isEmpty() && !gdbValue.empty() && gdbValue[0] != '{') {
        EXPECT_EQ(FromWindow(ours, window->GetItemDisplayFormat(index)), FromGdb(gdbValue))
          << name << ": ours " << ours.toStdString() << ", gdb " << gdbValue;
        ++compared;
      }
      bool inMemory = false;
      const U64 address = symbol->GetAddress(&inMemory);
      const std::string gdbAddress = PrintValue(answers[2 * i + 1]);
      if (inMemory && !gdbAddress.empty()) {
        EXPECT_EQ(address, std::stoull(gdbAddress, nullptr, 16)) << name << " " << Text(index, 2).toStdString();
      }
    }
    EXPECT_GT(compared, 60);
  }

  const std::vector<std::string> kAtIdleStep = {"break idle_step", "continue"};
};

TEST_F(GlobalData, EveryValueAndExpandedRowIsGdbsPrint)
{
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  Expand(globals, Row(globals, "g_record"));
  Expand(globals, Row(globals, "g_list"));
  Expand(globals, Child(globals, Row(globals, "g_record"), "origin"));
  ReadShown(globals);
  // The string behind a character pointer comes with its value.
  EXPECT_TRUE(Text(Row(globals, "g_greeting"), SYM_COL_VALUE).endsWith("\"hello, target\""))
    << Text(Row(globals, "g_greeting"), SYM_COL_VALUE).toStdString();
  // A pointer to a structure shows its members directly under it.
  const QModelIndex list = Row(globals, "g_list");
  ASSERT_EQ(model->rowCount(list), 2);
  EXPECT_EQ(Text(model->index(0, 0, list), 0), "value");
  EXPECT_EQ(Text(model->index(1, 0, list), 0), "next");
  EXPECT_EQ(model->parent(model->index(1, 0, list)), list);
  CompareWithGdb(globals, kAtIdleStep);
}


// A halt reads the rows shown and no others; a pointer's members wait for
// the pointer; one answer serves a variable listed twice; answers of
// another size or zone are not taken, nor one that would change a value
// shown while Shift is held.
TEST_F(GlobalData, AHaltReadsTheRowsShownPointersFirst)
{
  CGlobalsWindow* globals = Ready();
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  globals->GetView()->setFixedHeight(globals->GetRowHeight() * 21 + globals->GetView()->header()->height());
  QApplication::processEvents();
  const int shown = globals->GetVisibleRowIndexes(0).size();
  ASSERT_GE(shown, 15);
  ASSERT_LE(shown, 22);
  Type("Debug.StepOver");
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  ReadShown(globals);
  QList<QModelIndex> read;
  ASSERT_TRUE(model->GetChangeMarks().GetReadRows(&read));
  EXPECT_LE(read.size(), shown);
  int valid = 0;
  for (int row = 0; row < model->GetRootCount(); ++row)
    valid += model->GetReadState(model->index(row, 0)) == SYM_VALID;
  EXPECT_LE(valid, shown);

  // g_list's members wait until g_list is valid.
  globals->GetView()->setMinimumHeight(6000);
  globals->GetView()->setMaximumHeight(6000);
  const QModelIndex list = Row(globals, "g_list");
  Expand(globals, list);
  const QModelIndex value = model->index(0, 0, list);
  model->SetReadState(list, SYM_STALE);
  model->SetReadState(value, SYM_STALE);
  model->SetReadState(list, SYM_PENDING);
  EXPECT_EQ(model->UpdateItem(value), 0);
  EXPECT_EQ(model->GetReadState(value), U32(SYM_STALE));
  model->SetReadState(list, SYM_STALE);
  model->UpdateItem(value);
  WaitUntil([&] { return model->GetReadState(list) == SYM_VALID; });
  EXPECT_NE(model->GetReadState(list), U32(SYM_STALE));

  // g_int twice: one answer for both.
  const QModelIndex first = Row(globals, "g_int");
  ASSERT_TRUE(globals->InsertSymbol(*model->GetSymbol(first), first.row() + 1));
  const QModelIndex second = model->index(first.row() + 1, 0);
  ASSERT_EQ(Text(second, 0), "g_int");
  for (const QModelIndex& index : {first, second})
    model->SetReadState(index, SYM_PENDING);
  CSymbol* symbol = model->GetSymbol(first);
  const ELF_SYM_LOC location = symbol->GetDataLoc();
  U8 bytes[8] = {0x2A, 0, 0, 0, 0, 0, 0, 0};
  // Another size, another zone: dropped.
  globals->OnDeviceReadLocDone(location, 2, nullptr, bytes);
  globals->OnDeviceReadLocDone(location, 4, "Flash", bytes);
  EXPECT_EQ(model->GetReadState(first), U32(SYM_PENDING));
  // Shift held: the value shown stays, and the rows are read again later
  // rather than wait for an answer that came.
  U8 earlier[8] = {0x29, 0, 0, 0, 0, 0, 0, 0};
  globals->OnDeviceReadLocDone(location, 4, nullptr, earlier);
  EXPECT_EQ(Text(first, SYM_COL_VALUE).toStdString(), "41");
  for (const QModelIndex& index : {first, second})
    model->SetReadState(index, SYM_PENDING);
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(globals->GetView(), &shift);
  EXPECT_TRUE(CInput::IsShiftDown());
  globals->OnDeviceReadLocDone(location, 4, nullptr, bytes);
  EXPECT_EQ(model->GetReadState(first), U32(SYM_STALE));
  EXPECT_EQ(Text(first, SYM_COL_VALUE).toStdString(), "41");
  EXPECT_TRUE(globals->IsUpdatePending());
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(globals->GetView(), &release);
  ASSERT_FALSE(CInput::IsShiftDown());
  globals->OnDeviceReadLocDone(location, 4, "Default", bytes);
  EXPECT_EQ(model->GetReadState(first), U32(SYM_VALID));
  EXPECT_EQ(model->GetReadState(second), U32(SYM_VALID));
  EXPECT_EQ(Text(first, SYM_COL_VALUE).toStdString(), "42");
  EXPECT_EQ(Text(second, SYM_COL_VALUE).toStdString(), "42");
}

// Values entered in the Value column, each written once as gdb's "set var"
// writes it, or not at all.
TEST_F(GlobalData, EditedValuesAreWrittenAsGdbSetVarWritesThem)
{
  struct EditCase {
    QString row;        // root, or root.member
    QString text;
    std::string setVar; // gdb's same write; empty: nothing is written
    QString writes;     // the probe's write call, by prefix
  };
  const U32 gInt = DataSymbol("g_int");
  const U32 gFlags = DataSymbol("g_flags");
  const U32 gUchar = DataSymbol("g_uchar");
  // The storage unit of g_flags.mode: mode 7, level -7 (0b11001) and enabled kept.
  const std::vector<EditCase> cases = {
    {"g_int", "0x10", "set var g_int = 0x10", QString("WriteU32(0x%1,0x10)").arg(gInt, 0, 16)},
    {"g_flags.mode", "0xFFFFFFFF", "set var g_flags.mode = 7", QString("WriteU32(0x%1,0x1cf)").arg(gFlags, 0, 16)},
    {"g_uchar", "b'101", "set var g_uchar = 5", QString("WriteU8(0x%1,5)").arg(gUchar, 0, 16)},
    {"g_int", "16", "", ""},
  };
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  Expand(globals, Row(globals, "g_flags"));
  ReadShown(globals);
  std::vector<std::string> gdbCommands = kAtIdleStep;
  for (const EditCase& c : cases) {
    QModelIndex index = Row(globals, c.row.section('.', 0, 0));
    if (c.row.contains('.'))
      index = Child(globals, index, c.row.section('.', 1));
    ASSERT_TRUE(index.isValid()) << c.row.toStdString();
    device_test::ProbeCallLog log;
    device_test::TakeCalls();
    const bool written = model->setData(index.sibling(index.row(), SYM_COL_VALUE), c.text, Qt::EditRole);
    Settle();
    const QStringList writes = device_test::CallsOf(device_test::TakeCalls(), "Write");
    if (c.setVar.empty()) {
      EXPECT_FALSE(written) << c.row.toStdString();
      EXPECT_TRUE(writes.isEmpty()) << writes.join(' ').toStdString();
      continue;
    }
    EXPECT_TRUE(written) << c.row.toStdString();
    ASSERT_EQ(writes.size(), 1) << c.row.toStdString() << ": " << writes.join(' ').toStdString();
    EXPECT_TRUE(writes.first().startsWith(c.writes, Qt::CaseInsensitive))
      << writes.first().toStdString() << " vs " << c.writes.toStdString();
    gdbCommands.push_back(c.setVar);
    ReadShown(globals);
  }
  const std::vector<std::string> answers =
    GdbAnswersOnQemu(Elf(), gdbCommands, {"print g_int", "print g_flags.mode", "print g_flags.level", "print g_uchar"});
  const QModelIndex flags = Row(globals, "g_flags");
  EXPECT_EQ(FromWindow(Text(Row(globals, "g_int"), 1), 10), FromGdb(PrintValue(answers[0])));
  EXPECT_EQ(FromWindow(Text(Child(globals, flags, "mode"), 1), 10), FromGdb(PrintValue(answers[1])));
  EXPECT_EQ(FromWindow(Text(Child(globals, flags, "level"), 1), 10), FromGdb(PrintValue(answers[2])));
  EXPECT_EQ(PrintValue(answers[2]), "-7");
  EXPECT_EQ(FromWindow(Text(Row(globals, "g_uchar"), 1), 10), FromGdb(PrintValue(answers[3])));
}

// Twenty characters into the 12-byte g_record.name write 12 bytes, zero
// included, and leave g_record.origin as it was.
TEST_F(GlobalData, TextIntoACharArrayStaysInsideIt)
{
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  const QModelIndex record = Row(globals, "g_record");
  Expand(globals, record);
  Expand(globals, Child(globals, record, "origin"));
  ReadShown(globals);
  const QModelIndex name = Child(globals, record, "name");
  const QString originX = Text(Child(globals, Child(globals, record, "origin"), "x"), 1);
  device_test::ProbeCallLog log;
  device_test::TakeCalls();
  ASSERT_TRUE(model->setData(name.sibling(name.row(), 1), QString("abcdefghijklmnopqrst"), Qt::EditRole));
  Settle();
  const QStringList writes = device_test::CallsOf(device_test::TakeCalls(), "Write");
  ASSERT_EQ(writes.size(), 1) << writes.join(' ').toStdString();
  EXPECT_TRUE(writes.first().contains(",12,")) << writes.first().toStdString();
  ReadShown(globals);
  EXPECT_EQ(Text(Child(globals, Child(globals, record, "origin"), "x"), 1), originX);
}

// A pointer edited to another node: its members follow, as gdb's
// "print *g_list" after the same write.
TEST_F(GlobalData, APointerEditedMovesItsMembers)
{
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  const QModelIndex list = Row(globals, "g_list");
  Expand(globals, list);
  ReadShown(globals);
  const U32 node1 = DataSymbol("g_nodes") + 8;
  ASSERT_TRUE(model->setData(list.sibling(list.row(), 1), QString("0x%1").arg(node1, 0, 16), Qt::EditRole));
  Settle();
  ReadShown(globals);
  std::vector<std::string> setup = kAtIdleStep;
  setup.push_back("set var g_list = &g_nodes[1]");
  const std::vector<std::string> answers = GdbAnswersOnQemu(Elf(), setup, {"print g_list->value", "print g_list->next"});
  EXPECT_EQ(FromWindow(Text(model->index(0, 0, list), 1), 10), FromGdb(PrintValue(answers[0])));
  EXPECT_EQ(FromWindow(Text(model->index(1, 0, list), 1), 16), FromGdb(PrintValue(answers[1])));
}

// The base: display formats by kind, the text a drag carries, a name that is
// no variable, and the data breakpoint's icon.
TEST_F(GlobalData, FormatsDragsPlaceholdersAndDataBreakpointIcons)
{
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  EXPECT_EQ(globals->GetItemDisplayFormat(Row(globals, "g_pint")), DISPLAY_FORMAT_HEX);
  EXPECT_EQ(globals->GetItemDisplayFormat(Row(globals, "g_array")), DISPLAY_FORMAT_HEX);
  EXPECT_EQ(globals->GetItemDisplayFormat(Row(globals, "g_int")), DISPLAY_FORMAT_DEC);
  globals->GetSymbolsModel()->SetItemAttribute(Row(globals, "g_int"), ITEM_ROLE_DISPLAY_FORMAT, DISPLAY_FORMAT_HEX,
                                               false, true);
  EXPECT_EQ(globals->GetItemDisplayFormat(Row(globals, "g_int")), DISPLAY_FORMAT_HEX);

  const QModelIndex record = Row(globals, "g_record");
  Expand(globals, record);
  const QModelIndex origin = Child(globals, record, "origin");
  Expand(globals, origin);
  const QModelIndex x = Child(globals, origin, "x");
  std::unique_ptr<QDrag> drag(globals->CreateDrag(globals->MapFromSource(x)));
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->mimeData()->text(), "g_record.origin.x");

  globals->AddSymbol(QString("g_int + 1"));
  const QModelIndex added = Row(globals, "g_int + 1");
  ASSERT_TRUE(added.isValid());
  EXPECT_EQ(Text(added, SYM_COL_TYPE), "<outofscope>");

  const QModelIndex tick = Row(globals, "g_tick");
  const QImage letter = tick.data(Qt::DecorationRole).value<QPixmap>().toImage();
  Type("Break.OnChange g_tick");
  QApplication::processEvents();
  const QImage watched = tick.data(Qt::DecorationRole).value<QPixmap>().toImage();
  ASSERT_FALSE(GetPixmap("watchpoint-small.png", true).isNull());
  EXPECT_EQ(watched, GetPixmap("watchpoint-small.png", true).toImage());
  EXPECT_NE(watched, letter);
}

// Remove on a member row does nothing; on a root it runs Window.Remove,
// which these windows refuse as their contents are not the user's.
TEST_F(GlobalData, RemoveActsOnRootsOnly)
{
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  const QModelIndex record = Row(globals, "g_record");
  Expand(globals, record);
  const int roots = globals->GetSymbolsModel()->GetRootCount();
  globals->SetCurrentIndex(globals->MapFromSource(Child(globals, record, "origin")));
  Mark();
  globals->OnActionRemoveTriggered();
  Settle();
  EXPECT_TRUE(NewLines().isEmpty()) << NewLines().join('\n').toStdString();
  EXPECT_EQ(globals->GetSymbolsModel()->GetRootCount(), roots);
  globals->SetCurrentIndex(globals->MapFromSource(Row(globals, "g_int")));
  globals->OnActionRemoveTriggered();
  Settle();
  EXPECT_TRUE(NewLines().join('\n').contains("invalid parameter")) << NewLines().join('\n').toStdString();
  EXPECT_EQ(globals->GetSymbolsModel()->GetRootCount(), roots);
}

// The tree over Global Data under Qt's model checks, and its shape.
TEST_F(SymbolWindows, TheTreePassesQtsModelChecks)
{
  ShowMainWindow();
  Prepare();
  CGlobalsWindow* globals = Open<CGlobalsWindow>();
  WaitUntil([] { return !ElfApi::GetGlobalVars().isEmpty(); });
  globals->Init();
  globals->GetView()->setMinimumHeight(6000);
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  // Qt's checks visit every row of every array: the long ones go first.
  for (const char* name : {"g_big_table", "g_lowram_buffer", "g_pattern", "g_text", "g_cube"})
    globals->RemoveSymbol(Row(globals, name));
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const auto expand = [&](const QModelIndex& index) {
    globals->GetView()->expand(globals->MapFromSource(index));
    QApplication::processEvents();
  };
  // Collapsed: children counted, none made.
  const QModelIndex record = Row(globals, "g_record");

  ASSERT_GT(model->rowCount(record), 0);
  EXPECT_EQ(model->GetSymbol(model->index(0, 0, record)), nullptr);
  EXPECT_EQ(model->parent(model->index(0, 0, record)), record);
  // Unread: no sort value.
  EXPECT_EQ(model->data(Row(globals, "g_int").sibling(Row(globals, "g_int").row(), 1), ITEM_ROLE_VALUE).toInt(), -1);
  expand(record);
  ASSERT_NE(model->GetSymbol(model->index(0, 0, record)), nullptr);
  const QModelIndex pint = Row(globals, "g_pint");
  expand(pint);
  EXPECT_EQ(model->rowCount(pint), 1);
  const QModelIndex list = Row(globals, "g_list");
  expand(list);
  EXPECT_EQ(Text(model->index(0, 0, list), 0), "value");
  EXPECT_EQ(model->parent(model->index(1, 0, list)), list);
  const QModelIndex packet = Row(globals, "g_packet");
  expand(packet);
  QStringList names;
  for (int row = 0; row < model->rowCount(packet); ++row)
    names << Text(model->index(row, 0, packet), 0);
  EXPECT_TRUE(names.contains("<<anonymous>_1>")) << names.join(", ").toStdString();
  const QModelIndex flags = Row(globals, "g_flags");
  expand(flags);
  EXPECT_EQ(Text(model->index(0, 0, flags), SYM_COL_SIZE), "3");

  // A root inserted at row 0: every child names its root's new row.
  const int recordRow = Row(globals, "g_record").row();
  ASSERT_TRUE(globals->InsertSymbol(*model->GetSymbol(Row(globals, "g_int")), 0));
  const QModelIndex moved = model->index(recordRow + 1, 0);
  ASSERT_EQ(Text(moved, 0), "g_record");
  for (int row = 0; row < model->rowCount(moved); ++row)
    EXPECT_EQ(model->parent(model->index(row, 0, moved)).row(), recordRow + 1);
  globals->RemoveSymbol(model->index(0, 0));
  EXPECT_EQ(Text(model->index(recordRow, 0), 0), "g_record");
  globals->GetView()->collapse(globals->MapFromSource(Row(globals, "g_record")));
  QApplication::processEvents();

  // The entry row: one more row, without text, with its icon.
  const int roots = model->GetRootCount();
  globals->SetEntryRow(true);
  ASSERT_EQ(model->rowCount(), roots + 1);
  const QModelIndex entry = model->index(roots, 0);
  EXPECT_TRUE(Text(entry, 0).isEmpty());
  EXPECT_TRUE(entry.data(ITEM_ROLE_SORT_LAST).toBool());
  EXPECT_FALSE(entry.data(Qt::DecorationRole).value<QPixmap>().isNull());
  globals->SetEntryRow(false);
}

// Closed, Global Data stays empty; shown, it fills.
TEST_F(SymbolWindows, GlobalDataFillsWhenShown)
{
  ShowMainWindow();
  CGlobalsWindow* globals = CGlobalsWindow::Instance();
  if (CDockWindow* dock = globals->GetDock())
    dock->hide();
  Prepare();
  WaitUntil([] { return !ElfApi::GetGlobalVars().isEmpty(); });
  globals->Init();
  EXPECT_EQ(globals->GetSymbolsModel()->GetRootCount(), 0);
  Open<CGlobalsWindow>();
  WaitUntil([globals] { return globals->GetSymbolsModel()->GetRootCount() > 60; });
  EXPECT_GT(globals->GetSymbolsModel()->GetRootCount(), 60);
}

// Each row takes the answer of its own read: the file statics of two files
// that share a name each keep their own value, and a row the view no longer
// shows when its answer comes (a dock laid out smaller meanwhile) is filled
// instead of staying pending.
TEST_F(SymbolWindows, EachRowTakesTheAnswerOfItsOwnRead)
{
  HaltInIdleStep();
  CGlobalsWindow* globals = Open<CGlobalsWindow>();
  globals->Init();
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  QList<QModelIndex> statics;
  for (int row = 0; row < model->GetRootCount(); ++row) {
    if (Text(model->index(row, 0), 0) == "s_file_counter")
      statics << model->index(row, 0);
  }
  ASSERT_EQ(statics.size(), 2);
  globals->GetView()->setMinimumHeight(6000);
  QApplication::processEvents();
  const U8 answers[2][8] = {{7}, {9}};
  for (const QModelIndex& index : statics)
    model->SetReadState(index, SYM_PENDING);
  for (int i = 0; i < 2; ++i)
    globals->OnDeviceReadLocDone(model->GetSymbol(statics[i])->GetDataLoc(), 4, "Default",
                                 const_cast<U8*>(answers[i]));
  EXPECT_EQ(Text(statics[0], SYM_COL_VALUE).toStdString(), "7");
  EXPECT_EQ(Text(statics[1], SYM_COL_VALUE).toStdString(), "9");

  globals->GetView()->setMinimumHeight(0);
  globals->GetView()->setFixedHeight(globals->GetRowHeight() * 6 + globals->GetView()->header()->height());
  globals->GetView()->scrollToTop();
  QApplication::processEvents();
  const QModelIndex away = statics[0];
  ASSERT_FALSE(globals->GetVisibleRowIndexes(0).contains(away));
  model->SetReadState(away, SYM_PENDING);
  U8 later[8] = {11};
  globals->OnDeviceReadLocDone(model->GetSymbol(away)->GetDataLoc(), 4, "Default", later);
  EXPECT_EQ(model->GetReadState(away), U32(SYM_VALID));
  EXPECT_EQ(Text(away, SYM_COL_VALUE).toStdString(), "11");
}

// Which globals are listed: variables once per address, constants once per
// name, and an address never hides a constant whose name hashes to it.
TEST(GlobalSelection, VariablesByAddressConstantsByName)
{
  using Entry = CGlobalsWindow::GlobalEntry;
  struct Case {
    const char* what;
    QVector<Entry> entries;
    QList<int> listed;
  };
  const I64 hashOfK = I64(qHash(QStringLiteral("K")));
  const std::vector<Case> cases = {
    {"aliases: the first", {{0x2000, false, "a"}, {0x2000, false, "b"}, {0x2004, false, "c"}}, {0, 2}},
    {"constants of one name: the first", {{0x10, true, "K"}, {0x20, true, "K"}, {0x30, true, "L"}}, {0, 2}},
    {"a variable without an address", {{0, false, "a"}, {-1, false, "b"}, {0, true, "K"}}, {2}},
    {"a variable at a constant's name hash", {{0x10, true, "K"}, {hashOfK, false, "v"}}, {0, 1}},
    {"a constant after a variable at its hash", {{hashOfK, false, "v"}, {0x10, true, "K"}}, {0, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CGlobalsWindow::SelectGlobals(c.entries), c.listed) << c.what;
}

// A value at a register plus 8: shown with the 8, written without it.
TEST_F(GlobalData, ARegisterPlusOffsetIsShownAndWrittenWithItsOffset)
{
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  ELF_SYM_LOC location{};
  location.count = 1;
  location.pieces[0].kind = ELF_LOC_REG_OFFSET;
  location.pieces[0].reg = 0;
  location.pieces[0].offset = 8;
  location.pieces[0].size = 4;
  ASSERT_TRUE(globals->InsertSymbol(CSymbol("r0_plus_8", BASE_TYPE_UINT, location), 0));
  ReadShown(globals);
  U64 r0 = 0;
  ASSERT_EQ(CDeviceDataManager::ReadReg(CDeviceDataManager::Instance(), 0, &r0), 0);
  const QModelIndex row = model->index(0, 0);
  ASSERT_EQ(Text(row, 0), "r0_plus_8");
  EXPECT_EQ(FromWindow(Text(row, 1), 10), FromWindow(QString::number(r0 + 8), 10));
  ASSERT_TRUE(model->setData(row.sibling(0, 1), QString("100"), Qt::EditRole));
  Settle();
  CDeviceDataManager::EmptyCaches(false);
  ASSERT_EQ(CDeviceDataManager::ReadReg(CDeviceDataManager::Instance(), 0, &r0), 0);
  EXPECT_EQ(r0, 92u);
}

// Faults that would write or keep the wrong thing: a bit-field whose unit
// was never read writes nothing; an array's text in a named zone is taken
// in that zone.
TEST_F(GlobalData, UnreadBitFieldsWriteNothingAndZonedTextsArrive)
{
  CGlobalsWindow* globals = Ready();
  globals->GetView()->setMinimumHeight(6000);
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  const QModelIndex flags = Row(globals, "g_flags");
  Expand(globals, flags);
  const QModelIndex mode = Child(globals, flags, "mode");
  ASSERT_TRUE(model->GetSymbol(mode)->GetData().isEmpty());
  device_test::ProbeCallLog log;
  device_test::TakeCalls();
  EXPECT_FALSE(model->setData(mode.sibling(mode.row(), 1), QString("3"), Qt::EditRole));
  Settle();
  EXPECT_TRUE(device_test::CallsOf(device_test::TakeCalls(), "Write").isEmpty());

  const QModelIndex text = Row(globals, "g_text");
  model->SetItemAttribute(text, ITEM_ROLE_MEMORY_ZONE, 0, false, true);
  model->setData(text, QStringLiteral("Flash"), ITEM_ROLE_MEMORY_ZONE);
  model->SetReadState(text, SYM_PENDING);
  QByteArray bytes(32, '\0');
  bytes.replace(0, 5, "zoned");
  globals->OnDeviceReadMemDone(DataSymbol("g_text"), 32, "Flash", reinterpret_cast<U8*>(bytes.data()), nullptr);
  EXPECT_EQ(model->GetReadState(text), U32(SYM_VALID));
  EXPECT_TRUE(Text(text, 1).contains("zoned")) << Text(text, 1).toStdString();
}

// A window whose contents are the user's and that takes drops: a drop on a
// row inserts there, on the entry row or below the rows it adds.
class DropWindow : public CSymbolsWindow {
public:
  explicit DropWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Drops"))
  {
    SetFlag(WF_CONTENTS_MODIFIABLE, true);
    GetView()->setDragDropMode(QAbstractItemView::DragDrop);
    SetEntryRow(true);
  }
  void AddItem(QString text) override
  {
    calls << "add " + text;
    CSymbolsWindow::AddItem(text);
  }
  void InsertItem(QString text, QString before) override { calls << "insert " + text + " at " + before; }
  void Drop(const QString& text, const QPoint& viewportPos)
  {
    QMimeData data;
    data.setText(text);
    QDropEvent event(GetView()->viewport()->mapTo(this, viewportPos), Qt::CopyAction, &data, Qt::LeftButton,
                     Qt::NoModifier);
    OnDragDrop(&event);
  }
  QStringList calls;
};

TEST_F(SymbolWindows, DropsInsertOnRowsAndAddElsewhere)
{
  ShowMainWindow();
  Prepare();
  WaitUntil([] { return !ElfApi::GetGlobalVars().isEmpty(); });
  CMainWindow* main = CMainWindow::Instance();
  auto* dock = new CDockWindow(main);
  dock->setObjectName("Drops");
  main->addDockWidget(Qt::LeftDockWidgetArea, dock);
  auto* window = new DropWindow(dock);
  dock->setWidget(window);
  main->AddWindow(window);
  dock->show();
  window->GetView()->setMinimumHeight(300);
  QApplication::processEvents();
  window->AddSymbol(QString("g_int"));
  window->AddSymbol(QString("g_uchar"));
  QApplication::processEvents();
  CTreeView* view = window->GetView();
  const QModelIndex second = window->MapFromSource(window->GetSymbolsModel()->index(1, 0));
  const QModelIndex entry = window->MapFromSource(window->GetSymbolsModel()->index(2, 0));
  window->calls.clear();
  window->Drop("g_tick", view->visualRect(second).center());
  window->Drop("g_word", view->visualRect(entry).center());
  QApplication::processEvents();
  const QModelIndex last = window->MapFromSource(window->GetSymbolsModel()->index(
    window->GetSymbolsModel()->rowCount() - 1, 0));
  const QPoint below(5, view->visualRect(last).bottom() + view->visualRect(last).height());
  ASSERT_LT(below.y(), view->viewport()->height());
  window->Drop("g_float", below);
  Settle();
  EXPECT_EQ(window->calls.join(", ").toStdString(), "insert g_tick at g_uchar, add g_word, add g_float");
}
}  // namespace
namespace {

// Without its filter row, a window's rows start right under its header.
TEST_F(SymbolWindows, RowsStartUnderTheHeaderWithoutAFilterRow)
{
  ShowMainWindow();
  Prepare();
  WaitUntil([] { return !ElfApi::GetGlobalVars().isEmpty(); });
  CLocalsWindow* locals = Open<CLocalsWindow>();
  locals->AddSymbol(QString("g_int"));
  locals->AddSymbol(QString("g_uchar"));
  Settle();
  CTreeView* view = locals->GetView();
  ASSERT_FALSE(locals->IsFilterBarShown());
  const QWidget* rowsFrame = view->parentWidget();
  const QRect first = view->visualRect(view->model()->index(0, 0));
  const QPoint firstTop = view->viewport()->mapTo(locals, first.topLeft());
  const QPoint headerBottom = view->header()->mapTo(locals, QPoint(0, view->header()->height()));
  EXPECT_EQ(firstTop.y(), headerBottom.y()) << "rows frame at " << rowsFrame->y();
}

}  // namespace
