// The disassembly window's commands in the real main window on the simulated
// "MPS2-AN386": its own actions linked to their commands, breakpoints from
// side-bar clicks, Set Next PC and Run To Cursor on the selected or the
// program counter's row, the Go To text kept across a restart, its
// user-file setting, preferences and context menus, the rows dropped by an
// execution-mode change and the rows that come back into view, where a
// loaded plug-in scrolls to, and the jobs of the instruction step over a call.
#include "commands/ActionLinking.h"
#include "tests/support/Missing.h"
#include "core/PrefValues.h"
#include "commands/SysVars.h"
#include "core/SettingsStore.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/PopupMenu.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

class DisasmCommands : public TypedConsoleSession {
protected:
  static CDisassemblyWindow* Window()
  {
    EXPECT_TRUE(CDisassemblyWindow::Exists()) << "the main window makes it in its dock";
    return CDisassemblyWindow::Instance();
  }

  // The window's rows from an address, forty of them in view.
  static CDisassemblyRows& ShowRows(U32 address)
  {
    CDisassemblyRows& rows = Window()->Rows();
    rows.SetVisibleRowCount(40);
    EXPECT_TRUE(rows.ScrollToAddr(address));
    return rows;
  }

  // The engine's breakpoint state at an address; -1 when it has none.
  static int EngineBreakpoint(U32 address)
  {
    for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints())
      if (bp.Addr == address)
        return bp.State;
    return -1;
  }

  // The instruction after one, as objdump lists them.
  static U32 NextInstruction(U32 address)
  {
    const auto code = tarsus::test::ObjdumpDisassembly(Elf());
    for (size_t i = 0; i + 1 < code.size(); ++i)
      if (code[i].addr == address)
        return static_cast<U32>(code[i + 1].addr);
    ADD_FAILURE() << std::hex << address << " not in objdump's list";
    return 0;
  }

  static void HaltedAt(U32 address)
  {
    WaitUntil([address] {
      CDevice* d = CDevice::Instance();
      return d->Halted && !d->IsJobScheduled(JT_ANY) && Pc() == address;
    });
    ASSERT_EQ(Pc(), address);
  }
};

// The window's ten actions take over their commands from the main window's
// stand-ins, with the records' hot keys; the export action is linked only.
TEST_F(DisasmCommands, OwnActionsCarryTheirCommands)
{
  CDisassemblyWindow* window = Window();
  const struct {
    int command;
    const char* text;
    const char* hotkey;
    bool checkable;
  } cases[] = {
    {kAsmViewPC, "Go To &PC", "Ctrl+P", false},
    {kAsmViewAddress, "&Go To...", "Ctrl+G", false},
    {kAsmSetNextPC, "Set &Next PC", "Shift+F10", false},
    {kAsmRunToCursor, "&Run To Cursor", "Ctrl+F10", false},
    {kAsmShowSource, "S&ource Lines", "", true},
    {kAsmShowLabels, "&Labels", "", true},
    {kAsmShowCodeProfile, "&Execution Counters", "Ctrl+E", true},
    {kAsmResetCodeProfile, "&Reset Execution Counters", "Ctrl+R", false},
    {kAsmShowInstEncodings, "&Instruction Encodings", "", true},
    {kAsmExport, "&Export...", "", false},
  };
  for (const auto& c : cases) {
    QAction* action = GetCommandAction(c.command);
    ASSERT_NE(action, nullptr) << c.text;
    EXPECT_EQ(action->parent(), window) << c.text;
    EXPECT_TRUE(window->actions().contains(action)) << c.text;
    EXPECT_EQ(action->text(), QString(c.text));
    EXPECT_EQ(action->shortcut(), QKeySequence(c.hotkey)) << c.text;
    EXPECT_EQ(action->isCheckable(), c.checkable) << c.text;
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut) << c.text;
  }
  // Not connected and halted: nothing to go to or run to.
  window->UpdateActions();
  EXPECT_FALSE(IsCommandEnabled(kAsmSetNextPC, false));
  EXPECT_FALSE(IsCommandEnabled(kAsmRunToCursor, false));
  EXPECT_FALSE(IsCommandEnabled(kAsmViewPC, false));
  EXPECT_TRUE(IsCommandEnabled(kAsmViewAddress, false));
  EXPECT_TRUE(IsCommandEnabled(kAsmExport, false));
  // Reset Execution Counters only announces itself; the code profile asks
  // the user, who declines here.
  int resets = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CDisassemblyWindow::ResetExecCounters, &scope, [&resets] { ++resets; });
  QString question;
  ModalAnswer<CMessageBox> answer([&question](CMessageBox* box) {
    question = box->GetText();
    box->reject();
  });
  GetCommandAction(kAsmResetCodeProfile)->trigger();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(question, "Reset Execution Counters and Profiling Data?");
}

// A click on a side-bar row announces the row's address; any button but the
// right one then sets, clears, enables or disables the breakpoint there as
// the breakpoint window's record of the address says.
TEST_F(DisasmCommands, SideBarClicksSetAndClearBreakpoints)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDisassemblyWindow* window = Window();
  ASSERT_TRUE(QObject::connect(window, SIGNAL(InstSelected(I64)), CBreakpointWindow::Instance(),
                               SLOT(OnInstSelected(I64))));
  QList<I64> announced;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::InstSelected, &scope, [&announced](I64 a) { announced << a; });
  const U32 idle = Symbol("idle_step");
  const U32 call = NextInstruction(NextInstruction(Symbol("main") + 4));  // the third instruction: bl idle_step
  // A source-line breakpoint on the call's line: its addresses are derived.
  const CSrcLoc line = ElfApi::GetSrcLoc(call);
  ASSERT_TRUE(line.IsUsable());
  const QAddrList lineAddrs = ElfApi::GetBreakAddrsOfSrcLoc(line);
  ASSERT_FALSE(lineAddrs.isEmpty());
  const U32 derived = lineAddrs.first();
  const QString lineText = QString("main.c:%1").arg(line.line);

  const struct {
    const char* what;
    QString setup;  // typed first
    U32 address;    // 0: a row past the table
    int button;
    int after;      // the engine's state there afterwards, -1 none
  } cases[] = {
    {"nothing there: set", "", idle, Qt::LeftButton, BP_STATE_ON},
    {"set: clear", "", idle, Qt::LeftButton, -1},
    {"right button: announce only", "", idle + 2, Qt::RightButton, -1},
    {"disabled: clear", QString("Break.Set 0x%1\nBreak.Disable 0x%1").arg(idle + 4, 0, 16), idle + 4,
     Qt::LeftButton, -1},
    {"part of a source line, on: disable", "Break.SetOnSrc " + lineText, derived, Qt::LeftButton, BP_STATE_DISABLED},
    {"part of a source line, disabled: enable", "", derived, Qt::LeftButton, BP_STATE_ON},
    {"outside the table: nothing", "", 0, Qt::LeftButton, -1},
  };
  for (const auto& c : cases) {
    for (const QString& l : c.setup.split('\n', Qt::SkipEmptyParts))
      Type(l);
    CDisassemblyRows& rows = ShowRows(idle);
    ASSERT_FALSE(rows.IsEmpty());
    const int row = c.address ? rows.FindRowOfAddr(c.address) : rows.RowCount() + 3;
    ASSERT_GE(row, 0) << c.what;
    announced.clear();
    window->OnSidebarClicked(row - rows.TopRow, c.button);
    Settle();
    if (c.address)
      EXPECT_EQ(announced, QList<I64>{c.address}) << c.what;
    else
      EXPECT_TRUE(announced.isEmpty()) << c.what;
    EXPECT_EQ(EngineBreakpoint(c.address ? c.address : idle), c.after) << c.what;
  }
}

// Set Next PC and Run To Cursor act on the selected row, or on the program
// counter's row while the selection follows it; without a row they run
// nothing, rather than the address all ones.
TEST_F(DisasmCommands, SetNextPcAndRunToCursorNeedARow)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const U32 main = Symbol("main");
  const U32 idle = Symbol("idle_step");
  const U32 call = NextInstruction(NextInstruction(main + 4));
  ASSERT_EQ(Pc(), main);
  CDisassemblyWindow* window = Window();
  enum Select { kFollowPc, kAddress, kNoRow, kEmptyTable };
  const struct {
    const char* what;
    Select select;
    U32 address;
    int command;
    U32 pcAfter;
    U32 job;  // the job it ran, JT_NONE for none
  } cases[] = {
    {"follows the PC", kFollowPc, 0, kAsmSetNextPC, main, JT_WRITE_REG},
    {"selected row", kAddress, call, kAsmSetNextPC, call, JT_WRITE_REG},
    {"run to the selected row", kAddress, idle, kAsmRunToCursor, idle, JT_RUN_TO},
    {"selection outside the table", kNoRow, 0, kAsmSetNextPC, idle, JT_NONE},
    {"selection outside the table", kNoRow, 0, kAsmRunToCursor, idle, JT_NONE},
    {"no rows", kEmptyTable, 0, kAsmSetNextPC, idle, JT_NONE},
    {"no rows", kEmptyTable, 0, kAsmRunToCursor, idle, JT_NONE},
  };
  for (const auto& c : cases) {
    // From idle_step on: its rows, then main's.
    CDisassemblyRows& rows = ShowRows(idle);
    ASSERT_GE(rows.FindRowOfAddr(call), 0);
    rows.PcRowAddr = Pc();
    if (c.select == kFollowPc)
      rows.SelectedRow = kDisasmFollowPc;
    else if (c.select == kAddress)
      ASSERT_EQ(rows.SelectAddr(rows.FindRowOfAddr(c.address), false), I64(c.address)) << c.what;
    else if (c.select == kNoRow)
      rows.SelectedRow = rows.RowCount() + 10;
    else
      rows.Clear();
    window->UpdateActions();
    ASSERT_TRUE(IsCommandEnabled(c.command, false)) << c.what;
    TakeJobs();
    TriggerCommand(c.command);
    if (c.job == JT_RUN_TO)
      HaltedAt(c.pcAfter);
    Settle();
    const std::vector<U32> jobs = TakeJobs();
    EXPECT_EQ(Pc(), c.pcAfter) << c.what;
    for (U32 type : {JT_WRITE_REG, JT_RUN_TO})
      EXPECT_EQ(Count(jobs, type), type == c.job ? 1 : 0) << c.what << " " << type;
  }
}

// The text entered in the Go To dialog shows the location and comes back
// as the dialog's text after the program is started anew.
TEST_F(DisasmCommands, GoToTextSurvivesARestart)
{
  TARSUS_REQUIRE_FIRMWARE();
  Prepare();
  EXPECT_EQ(Window()->GetLastInputText(), QString("0"));
  ShowRows(Symbol("main"));
  // The main window's View.Disassembly resolves the text; here it is heard
  // only, before the handler: the console's echo clears the arguments after it.
  QList<QStringList> viewed;
  QAction* view = GetCommandAction(kViewDisassembly);
  ASSERT_NE(view, nullptr);
  const auto heard = QObject::connect(CMainWindow::Instance(), &CWindow::ActionTriggered, [&viewed, view](QAction* a) {
    if (a == view)
      viewed << GetCommandArgs(kViewDisassembly);
  });
  QString preset;
  {
    ModalAnswer<CInputDialog> answer([&preset](CInputDialog* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>();
      preset = edit->text();
      edit->setText("idle_step");
      dialog->accept();
    });
    TriggerCommand(kAsmViewAddress);
    EXPECT_EQ(answer.Shown(), 1);
  }
  EXPECT_EQ(preset, QString("0"));
  EXPECT_EQ(Window()->GetLastInputText(), QString("idle_step"));
  EXPECT_EQ(viewed, QList<QStringList>{{"idle_step"}});
  {
    // Cancelled: the text stays.
    ModalAnswer<CInputDialog> answer([](CInputDialog* dialog) { dialog->reject(); });
    TriggerCommand(kAsmViewAddress);
    EXPECT_EQ(answer.Shown(), 1);
  }
  EXPECT_EQ(Window()->GetLastInputText(), QString("idle_step"));
  EXPECT_EQ(viewed.size(), 1);
  EXPECT_TRUE(GetCommandArgs(kAsmViewAddress).isEmpty());
  QObject::disconnect(heard);

  // A restart: the settings go to the store with the window and come back.
  delete CMainWindow::Instance();
  ::SaveSettings();
  SetSetting({"AppData", "DisassemblyWindow"}, "Last Input Text", "overwritten");
  CMainWindow::Instance();
  EXPECT_EQ(Window()->GetLastInputText(), QString("idle_step"));
}

// The user-file setting "ExecCountersShown" turns the execution counters on
// for a true word and off for any other, and is written as the preference.
TEST_F(DisasmCommands, ExecCountersShownSetting)
{
  CDisassemblyWindow* window = Window();
  EXPECT_EQ(window->GetUserSettingName(WUS_EXEC_COUNTERS_SHOWN), QString("ExecCountersShown"));
  const struct {
    const char* text;
    I64 pref;
  } cases[] = {{"yes", 1}, {"0", 0}, {"1", 1}, {"no", 0}, {"true", 1}, {"false", 0}};
  for (const auto& c : cases) {
    EXPECT_TRUE(window->SetUserSetting("ExecCountersShown", c.text)) << c.text;
    EXPECT_EQ(GetPrefValue(PREF_SHOW_ASM_CODE_PROFILE), c.pref) << c.text;
    EXPECT_EQ(window->GetUserSettingValueStr(WUS_EXEC_COUNTERS_SHOWN), QString::number(c.pref)) << c.text;
  }
  // The whole line goes the same way.
  EXPECT_EQ(window->ApplyUserSettingsLine("ExecCountersShown=yes"), 1);
  EXPECT_EQ(GetPrefValue(PREF_SHOW_ASM_CODE_PROFILE), 1);
  window->SetUserSetting("ExecCountersShown", "0");
}

// A new execution mode makes every row stale: the table is dropped and the
// selection announced as none; the next program counter brings rows back.
TEST_F(DisasmCommands, ExecModeChangeDropsTheRows)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDisassemblyWindow* window = Window();
  CDisassemblyRows& rows = ShowRows(Symbol("idle_step"));
  ASSERT_FALSE(rows.IsEmpty());
  QList<I64> announced;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::InstSelected, &scope, [&announced](I64 a) { announced << a; });
  window->OnDeviceExecModeChanged(1);
  EXPECT_TRUE(rows.IsEmpty());
  EXPECT_EQ(announced, QList<I64>{-1});
  rows.GoToPc(Pc(), true);
  EXPECT_GE(rows.FindRowOfAddr(Pc()), 0);
}

// An empty table leaves the empty-window text in place of the rows; the
// first range that arrives brings the rows back into view, once.
TEST_F(DisasmCommands, FirstRowsAfterAnEmptyTableShowTheContent)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDisassemblyWindow* window = Window();
  ShowRows(Symbol("idle_step"));
  window->OnDeviceExecModeChanged(1);
  emit window->ContentChanged();
  ASSERT_TRUE(window->IsEmpty());
  EXPECT_TRUE(window->centralWidget()->isHidden());
  int changes = 0;
  const auto heard = QObject::connect(window, &CWindow::ContentChanged, [&changes] { ++changes; });
  window->ScrollToAddr(Pc());
  EXPECT_FALSE(window->IsEmpty());
  EXPECT_FALSE(window->centralWidget()->isHidden());
  EXPECT_EQ(changes, 1);
  window->ScrollToAddr(Symbol("main"));
  EXPECT_EQ(changes, 1);
  QObject::disconnect(heard);
}

// The label, source-line and encoding actions change their preferences
// through the command layer; the window rebuilds its rows from them.
TEST_F(DisasmCommands, HeaderActionsRebuildTheRows)
{
  TARSUS_REQUIRE_FIRMWARE();
  Prepare();
  CDisassemblyWindow* window = Window();
  const U32 idle = Symbol("idle_step");
  const auto kinds = [&window](DisasmRowKind kind) {
    int n = 0;
    for (const DisasmRow& r : window->Rows().Table().Rows)
      n += r.Kind == kind ? 1 : 0;
    return n;
  };
  const struct {
    int command;
    int pref;
    bool on;
    bool labels, sources;
  } cases[] = {
    {kAsmShowSource, PREF_SHOW_ASM_SOURCE, false, true, false},
    {kAsmShowLabels, PREF_SHOW_ASM_LABELS, false, false, false},
    {kAsmShowSource, PREF_SHOW_ASM_SOURCE, true, false, true},
    {kAsmShowLabels, PREF_SHOW_ASM_LABELS, true, true, true},
    {kAsmShowInstEncodings, PREF_SHOW_ENCODINGS_ASM, true, true, true},
    {kAsmShowInstEncodings, PREF_SHOW_ENCODINGS_ASM, false, true, true},
  };
  window->ScrollToAddr(idle);
  ASSERT_GT(kinds(DisasmRowKind::Label), 0);
  ASSERT_GT(kinds(DisasmRowKind::Source), 0);
  for (const auto& c : cases) {
    QAction* action = GetCommandAction(c.command);
    if (action->isChecked() == c.on)
      action->setChecked(!c.on);
    action->trigger();  // toggles to c.on
    Settle();
    EXPECT_EQ(GetPrefValue(c.pref), c.on ? 1 : 0) << c.command;
    EXPECT_EQ(action->isChecked(), c.on) << c.command;
    EXPECT_EQ(kinds(DisasmRowKind::Label) > 0, c.labels) << c.command << " " << c.on;
    EXPECT_EQ(kinds(DisasmRowKind::Source) > 0, c.sources) << c.command << " " << c.on;
    EXPECT_GE(window->Rows().FindRowOfAddr(idle), 0) << c.command;
  }
}

// The execution-counter actions follow the trace capability of the chosen
// trace source; turning counters on shows the side bar even where its own
// preference hides it.
TEST_F(DisasmCommands, ExecutionCountersFollowTheTraceSource)
{
  CDisassemblyWindow* window = Window();
  CDevice* device = CDevice::Instance();
  const struct {
    int source;
    int cap;
    U8 capable;
    bool shown;
  } cases[] = {{1, HW_CAP_TRACE_PINS, 0, false},   {1, HW_CAP_TRACE_PINS, 1, true},
               {2, HW_CAP_TRACE_BUFFER, 0, false}, {2, HW_CAP_TRACE_BUFFER, 1, true},
               {0, HW_CAP_TRACE_SWO, 0, false},    {0, HW_CAP_TRACE_SWO, 1, true}};
  const I64 source = GetPrefValue(VAR_TRACE_SOURCE);
  for (const auto& c : cases) {
    ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), c.source, false), 0);
    const U8 before = device->Caps[c.cap].load();
    device->Caps[c.cap] = c.capable;
    window->UpdateActions();
    for (int command : {kAsmShowCodeProfile, kAsmResetCodeProfile}) {
      EXPECT_EQ(GetCommandAction(command)->isVisible(), c.shown) << c.source << " " << int(c.capable);
      EXPECT_EQ(IsCommandEnabled(command, false), c.shown) << c.source << " " << int(c.capable);
    }
    device->Caps[c.cap] = before;
  }
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), source, false);

  window->SetPreference(PREF_SHOW_SIDEBAR_ASM, 0);
  EXPECT_TRUE(window->GetSideBar()->isHidden());
  window->SetPreference(PREF_SHOW_ASM_CODE_PROFILE, 1);
  EXPECT_FALSE(window->GetSideBar()->isHidden());
  EXPECT_TRUE(window->GetSideBar()->GetShowCounts());
  window->SetPreference(PREF_SHOW_ASM_CODE_PROFILE, 0);
  EXPECT_FALSE(window->GetSideBar()->GetShowCounts());
  window->SetPreference(PREF_SHOW_SIDEBAR_ASM, 1);

  // A running trace updates the counts.
  window->OnDeviceStartInstTraceDone();
  EXPECT_TRUE(window->GetSideBar()->IsUpdateTimerRunning());
  window->OnDeviceStopInstTraceDone();
  EXPECT_FALSE(window->GetSideBar()->IsUpdateTimerRunning());
}

// The instruction area's menu: Copy only over a selection, which closing
// the menu clears; the side bar's menu: the breakpoint entries and the
// execution counters.
TEST_F(DisasmCommands, ContextMenus)
{
  TARSUS_REQUIRE_FIRMWARE();
  Prepare();
  CDisassemblyWindow* window = Window();
  window->ScrollToAddr(Symbol("idle_step"));
  ASSERT_FALSE(window->IsEmpty());
  const int itemRow = window->Rows().FindRowOfAddr(Symbol("idle_step"));
  QAction* copy = GetCommandAction(kEditCopy);
  ASSERT_NE(copy, nullptr);
  const struct {
    bool sideBar;
    bool selection;
    bool copyFirst;
  } cases[] = {{false, false, false}, {false, true, true}, {true, false, false}};
  for (const auto& c : cases) {
    if (c.selection)
      window->SetBlockSelection(QPoint(0, itemRow), QPoint(8, itemRow));
    QList<QAction*> entries;
    {
      ModalAnswer<CPopupMenu> answer([&entries](CPopupMenu* menu) {
        entries = menu->actions();
        menu->close();
      });
      if (c.sideBar)
        window->OnSideBarContextMenuRequested(QPoint(2, 2));
      else
        QMetaObject::invokeMethod(window, "OnContextMenuRequested", Q_ARG(QPoint, QPoint(30, 2)));
      EXPECT_EQ(answer.Shown(), 1);
    }
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first() == copy, c.copyFirst) << c.sideBar << c.selection;
    EXPECT_FALSE(window->HasBlockSelection() && !c.sideBar) << "closing clears the selection";
    const bool hasBreakpointEntry = entries.contains(GetCommandAction(kBPSet));
    EXPECT_TRUE(hasBreakpointEntry);
    EXPECT_TRUE(entries.contains(GetCommandAction(kAsmShowCodeProfile)));
    EXPECT_EQ(entries.contains(GetCommandAction(kAsmViewAddress)), !c.sideBar);
    EXPECT_EQ(entries.contains(GetCommandAction(kAsmExport)), !c.sideBar);
  }
}

// A loaded core plug-in shows the program's main, else its entry point.
TEST_F(DisasmCommands, PluginLoadedScrollsToMainOrEntry)
{
  TARSUS_REQUIRE_FIRMWARE();
  // The same program without debug information has no main to find.
  QTemporaryDir dir;
  const std::string stripped = dir.filePath("nomain.elf").toStdString();
  tarsus::test::RunCrossTool("objcopy", {"--strip-debug", Elf(), stripped});
  const struct {
    std::string elf;
    U32 top;
  } cases[] = {
    {Elf(), Symbol("main")},
    {stripped, static_cast<U32>(tarsus::test::ReadelfEntry(Elf()) & ~1ull)},
  };
  Prepare();
  for (const auto& c : cases) {
    Type(QString("File.Open %1").arg(QString::fromStdString(c.elf)));
    CDisassemblyWindow* window = Window();
    window->Rows().SetVisibleRowCount(40);
    window->Rows().Clear();
    QMetaObject::invokeMethod(window, "OnPluginLoaded", Q_ARG(QString, QString(TARSUS_CORE_PLUGIN_PATH)),
                              Q_ARG(PLUGIN_TYPES, PLUGIN_TYPE_CORE));
    EXPECT_EQ(window->Rows().GetRowAddr(window->Rows().TopRow), I64(c.top)) << c.elf;
  }
}

}  // namespace

namespace {

class DisasmStepJobs : public DriverSession {
protected:
  static U64 NextAfter(const std::vector<tarsus::test::RefInstruction>& code, U64 addr)
  {
    for (size_t i = 0; i + 1 < code.size(); ++i)
      if (code[i].addr == addr)
        return code[i + 1].addr;
    return 0;
  }
};

// Through the console driver: the main window's step over, in disassembly
// mode, runs to the instruction after a call and steps one instruction
// elsewhere.
TEST_F(DisasmStepJobs, StepOverAtACallRunsTo)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  const auto code = tarsus::test::ObjdumpDisassembly(Elf().toStdString());
  U64 call = 0;
  for (const tarsus::test::RefInstruction& i : code)
    if (i.mnemonic == "bl" && i.operands.find("<idle_step>") != std::string::npos)
      call = i.addr;
  ASSERT_NE(call, 0u);
  QStringList out = Run({"Debug.Start", QString("Debug.RunTo 0x%1").arg(call, 0, 16)});
  EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  // Disassembly mode: no source window is the active code window.
  QList<QStringList> jobLines;
  for (int step = 0; step < 2; ++step) {
    for (CSourceWindow* source : m_window->findChildren<CSourceWindow*>())
      source->SetActive(false);
    out = Run({"#jobs on", "Debug.StepOver", "#jobs off"});
    EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
    for (const QString& line : out)
      if (line.startsWith(QLatin1String("= JOBS")))
        jobLines << line.split(' ');
  }
  ASSERT_EQ(jobLines.size(), 2) << out.join('\n').toStdString();
  EXPECT_EQ(U64(CDevice::Instance()->ExecState.PC.load()), NextAfter(code, NextAfter(code, call)));
  EXPECT_TRUE(jobLines[0].contains("JT_RUN_TO")) << jobLines[0].join(' ').toStdString();
  EXPECT_FALSE(jobLines[0].contains("JT_STEP_INST")) << jobLines[0].join(' ').toStdString();
  EXPECT_TRUE(jobLines[1].contains("JT_STEP_INST")) << jobLines[1].join(' ').toStdString();
  EXPECT_FALSE(jobLines[1].contains("JT_RUN_TO")) << jobLines[1].join(' ').toStdString();
}

}  // namespace
