// The demo RTOS plug-in on the demo scheduler (demo_mps2_rtos_O0_d5) in the
// main window on the simulated "MPS2-AN386", next to gdb-multiarch on
// qemu-system-arm at the same stop: GetSymInfo against ptype /o and nm -S;
// the task window's rows and the icon on the running task; choosing a
// waiting task schedules one context switch with the PC and SP of the frame
// its switch saved, and the call stack is gdb's bt from that frame; resume,
// step and halt return to the CPU's context once; the session starts once;
// no task-list update while the task window is hidden.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "core/RegisterNameSource.h"
#include "device/CoreModule.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJobLayouts.h"
#include "device/RtosPluginHost.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/TestRegex.h"
#include "tests/values/ValuesTestSupport.h"
#include "ui/data/CallStackDataModel.h"
#include "ui/data/CallStackWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/dialogs/TaskWindow.h"
#include "values/CallFrame.h"

#include <cstdlib>
#include <utility>

namespace tarsus::test::h81r {

constexpr char kRtosFirmware[] = "demo_mps2_rtos_O0_d5";

// The functions of gdb's `bt`, innermost first, up to the first frame
// without a function.
std::vector<std::string> RtosBtFunctions(const std::string& bt)
{
  static const Regex frame(R"(^#\d+\s+(?:0x[0-9a-f]+ in )?(.+?) \()");
  std::vector<std::string> functions;
  for (const std::string& line : TextLines(bt)) {
    RegexMatch m;
    if (!frame.Search(line, &m))
      continue;
    if (m[1].str() == "??")
      break;
    functions.push_back(m[1].str());
  }
  return functions;
}

// The number after "= " of a "print/x" answer, or of an "x" line's words.
U64 Hex(const std::string& text)
{
  return std::strtoull(text.c_str(), nullptr, 16);
}

std::vector<U32> XWords(const std::string& answer)
{
  std::vector<U32> words;
  for (const std::string& line : TextLines(answer)) {
    // "0x20000838 <s_stacks+1920>:\t0x04040404 ...": the words after the colon.
    bool after = false;
    for (const std::string& field : TextFields(line)) {
      if (after)
        words.push_back(U32(Hex(field)));
      after = after || (!field.empty() && field.back() == ':');
    }
  }
  return words;
}

class RtosDemoSession : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    AnswerJobs([this](DEVICE_JOB* job, I64*) {
      if (job->Type == JT_SET_TARGET_EXEC_STATE) {
        const auto fields = UnpackJob<JT_SET_TARGET_EXEC_STATE>(job);
        std::lock_guard<std::mutex> guard(m_statesLock);
        m_states.emplace_back(fields.pc, fields.sp);
      }
      return false;
    });
  }
  void TearDown() override
  {
    AnswerJobs(nullptr);
    if (RTOSPlugin_IsLoaded())
      RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
    TypedConsoleSession::TearDown();
  }

  static std::string RtosElf() { return FirmwareDir() + "/" + kRtosFirmware + ".elf"; }

  // The scheduler's program halted at main, the demo plug-in loaded.
  void StartRtos()
  {
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    Type("Project.SetTargetIF SWD");
    Type(QString("File.Open %1").arg(QString::fromStdString(RtosElf())));
    Type("Debug.Start");
    WaitHalted();
    Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_RTOS_DEMO_PLUGIN));
    ASSERT_TRUE(RTOSPlugin_IsLoaded()) << NewLines().join('\n').toStdString();
    ASSERT_NE(Tasks(), nullptr);
  }

  static void WaitHalted()
  {
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY) && !CCallStackWindow::Instance()->IsUnwinding();
    });
    ASSERT_TRUE(CDevice::Instance()->Halted);
  }

  static CTaskWindow* Tasks() { return qobject_cast<CTaskWindow*>(CMainWindow::Instance()->GetPluginWindow(0)); }
  static CPluginWindow* Stacks() { return CMainWindow::Instance()->GetPluginWindow(1); }

  std::vector<std::pair<U64, U64>> TakeStates()
  {
    Settle();
    std::lock_guard<std::mutex> guard(m_statesLock);
    std::vector<std::pair<U64, U64>> states;
    states.swap(m_states);
    return states;
  }

  // The model row of a task that is not running.
  static int WaitingRow()
  {
    CTaskWindow* tasks = Tasks();
    const int running = tasks->GetCurrentTaskRow();
    for (int row = 0; row < tasks->GetTableRowCount(); ++row) {
      if (row != running && tasks->GetCellText(row, 1) != QLatin1String("Idle"))
        return row;
    }
    return -1;
  }

  std::mutex m_statesLock;
  std::vector<std::pair<U64, U64>> m_states;
};

TEST_F(RtosDemoSession, SymbolsTasksContextAndCallStackAgreeWithGdb)
{
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::vector<std::string> frameRegs = {
    "set $f = (unsigned *) g_rtos.tasks[1].sp", "set $r4 = $f[0]", "set $r5 = $f[1]", "set $r6 = $f[2]",
    "set $r7 = $f[3]", "set $r8 = $f[4]", "set $r9 = $f[5]", "set $r10 = $f[6]", "set $r11 = $f[7]",
    "set $r0 = $f[8]", "set $r1 = $f[9]", "set $r2 = $f[10]", "set $r3 = $f[11]", "set $r12 = $f[12]",
    "set $lr = $f[13]", "set $pc = $f[14]", "set $sp = (unsigned) $f + 64 + (($f[15] >> 9) & 1) * 4"};
  std::vector<std::string> commands = {"ptype /o g_rtos", "ptype /o rtos_task_t", "print/x g_rtos.tasks[1].sp",
                                       "x/16xw g_rtos.tasks[1].sp"};
  commands.insert(commands.end(), frameRegs.begin(), frameRegs.end());
  commands.push_back("bt");
  const std::vector<std::string> answers =
    GdbAnswersOnQemu(RtosElf(), {"set backtrace past-main on", "break log_line", "continue", "continue"}, commands);
  ASSERT_EQ(answers.size(), commands.size());

  ShowMainWindow();
  ShowDock("Call Stack");
  StartRtos();
  ASSERT_NO_FATAL_FAILURE();
  Type("Break.Set log_line");
  for (int halt = 0; halt < 2; ++halt) {
    Type("Debug.Continue");
    WaitHalted();
  }
  ASSERT_EQ(ElfApi::GetSymName(ElfApi::GetFuncAtAddr(Pc(), true), 0), QStringLiteral("log_line"));

  // GetSymInfo: a member's offset and size inside the type as ptype /o
  // gives them; without member nm -S's address and size.
  const RTOS_HOST_API& host = *RTOSPlugin_GetHostApi();
  static const Regex ptypeLine(R"(^/\*\s+(\d+)\s+\|\s+(\d+) \*/\s+.*?\b(\w+)(\[\d+\])?;)");
  int members = 0;
  for (int answer = 0; answer < 2; ++answer) {
    for (const std::string& line : TextLines(answers[answer])) {
      RegexMatch m;
      if (!ptypeLine.Search(line, &m))
        continue;
      const char* symbol = answer == 0 ? "g_rtos" : "rtos_task_t";
      U32 offset = 7;
      U32 size = 7;
      EXPECT_EQ(host.GetSymInfo(symbol, m[3].str().c_str(), &offset, &size), 0u) << line;
      EXPECT_EQ(offset, std::stoul(m[1])) << line;
      EXPECT_EQ(size, std::stoul(m[2])) << line;
      ++members;
    }
  }
  EXPECT_EQ(members, 5 + 8);
  U32 unused = 0;
  EXPECT_EQ(host.GetSymInfo("g_rtos", "no_such_member", &unused, &unused), 0xFFFFFFFFu);
  for (const NmSymbol& s : Nm(RtosElf())) {
    if (s.name != "g_rtos" && s.name != "g_blink_count")
      continue;
    U32 address = 0;
    U32 size = 0;
    EXPECT_EQ(host.GetSymInfo(s.name.c_str(), nullptr, &address, &size), 0u);
    EXPECT_EQ(address, s.addr) << s.name;
    EXPECT_EQ(size, s.size) << s.name;
  }

  // The task list: ids in hexadecimal, the icon on the running task alone.
  CTaskWindow* tasks = Tasks();
  CMainWindow::Instance()->ShowWindow(tasks);
  Settle();
  ASSERT_EQ(tasks->GetTableRowCount(), 4);
  const char* const ids[] = {"0x11", "0x22", "0x33", "0x7F"};
  const char* const names[] = {"Blink", "Sensor", "Logger", "Idle"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(tasks->GetCellText(row, 0), ids[row]);
    EXPECT_EQ(tasks->GetCellText(row, 1), names[row]);
    EXPECT_EQ(!tasks->GetCellIcon(row, 0).isNull(), row == 2) << row;
  }
  EXPECT_EQ(tasks->GetCurrentTaskRow(), 2);
  EXPECT_EQ(RTOSPlugin_GetCurrTaskID(), 0x33u);
  EXPECT_EQ(tasks->GetCellText(1, 3).toULongLong(nullptr, 16), Hex(PrintedValue(answers[2])));
  TakeStates();

  // Sensor waits: its frame gives the context.
  const std::vector<U32> frame = XWords(answers[3]);
  ASSERT_EQ(frame.size(), 16u) << answers[3];
  const U64 taskSp = Hex(PrintedValue(answers[2])) + 64 + ((frame[15] >> 9) & 1u) * 4;
  tasks->SetSelectedRow(1);
  WaitHalted();
  EXPECT_EQ(tasks->GetSelectedTaskRow(), 1);
  EXPECT_EQ(RTOSPlugin_GetSelectedTask(), 0x22u);
  const auto states = TakeStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].first, frame[14]);
  EXPECT_EQ(states[0].second, taskSp);
  const CORE_STATIC_INFO& core = Core::GetStaticInfo();
  const CCallFrame& top = CCallStack::Instance()->GetFrame(0, 0);
  EXPECT_EQ(GetFrameRegValue(top, core.lrIndex), frame[13]);
  EXPECT_EQ(GetFramePC(top), frame[14]);
  EXPECT_EQ(GetFrameSP(top), taskSp);

  const std::vector<std::string> bt = RtosBtFunctions(answers.back());
  ASSERT_GE(bt.size(), 3u) << answers.back();
  EXPECT_EQ(bt[0], "rtos_yield") << answers.back();
  const QAbstractItemModel* rows = CCallStackWindow::Instance()->GetDataModel();
  ASSERT_GT(rows->rowCount(), int(bt.size()));
  for (size_t r = 0; r < bt.size(); ++r) {
    EXPECT_EQ(rows->index(int(r), CS_COL_FUNCTION).data().toString().toStdString(), bt[r]) << r;
  }

  // Choosing the running task returns to the CPU's context at once.
  tasks->SetSelectedRow(2);
  EXPECT_EQ(TakeStates(), (std::vector<std::pair<U64, U64>>{{0, 0}}));
  EXPECT_EQ(RTOSPlugin_GetSelectedTask(), 0u);
}

// Resume, step and halt each end a chosen task's context with one (0, 0);
// without a chosen task they schedule none. One session start; hidden, the
// task window gets no updates.
TEST_F(RtosDemoSession, RunControlEndsTheTaskContextOnce)
{
  ShowMainWindow();
  StartRtos();
  ASSERT_NO_FATAL_FAILURE();
  CTaskWindow* tasks = Tasks();
  CMainWindow::Instance()->ShowWindow(tasks);
  Type("Break.Set log_line");
  Type("Debug.Continue");
  WaitHalted();
  ASSERT_EQ(tasks->GetTableRowCount(), 4);

  MessageCapture messages;
  struct Case {
    const char* command;
    bool chosen;
    int resets;
  };
  const Case cases[] = {
    {"Debug.StepInto", true, 1}, {"Debug.StepInto", false, 0}, {"Debug.Continue", true, 1},
    {"Debug.Continue", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.chosen ? " with a task chosen" : " without"));
    TakeStates();
    if (c.chosen) {
      const int row = WaitingRow();
      ASSERT_GE(row, 0);
      tasks->SetSelectedRow(row);
      ASSERT_EQ(TakeStates().size(), 1u);
    }
    Type(c.command);
    WaitHalted();
    const auto states = TakeStates();
    EXPECT_EQ(std::count(states.begin(), states.end(), std::make_pair(U64(0), U64(0))), c.resets);
    EXPECT_EQ(states.size(), size_t(c.resets));
    EXPECT_EQ(tasks->GetSelectedTaskRow(), -1);
    EXPECT_FALSE(CDeviceDataManager::IsTaskContextShown());
  }
  // A halt of a running target with a task chosen before the resume: the
  // resume ended the context, the halt schedules nothing more.
  Type("Break.ClearAll");
  tasks->SetSelectedRow(WaitingRow());
  TakeStates();
  // A halt's plug-in update is skipped when the next command has already
  // resumed the target, so only the last halt surely updates it.
  const QRegularExpression updated("^OnUpdate returns");
  const int updates = messages.Texts().filter(updated).size();
  Type("Debug.Continue");
  Type("Debug.Halt");
  WaitHalted();
  EXPECT_EQ(TakeStates(), (std::vector<std::pair<U64, U64>>{{0, 0}}));
  EXPECT_EQ(messages.Texts().filter("OnDebugStart returns").size(), 0) << "started once, before";
  WaitUntil([&] { return messages.Texts().filter(updated).size() > updates; });
  EXPECT_GT(messages.Texts().filter(updated).size(), updates);

  CMainWindow::Instance()->GetPluginWindow(0)->GetDock()->hide();
  CMainWindow::Instance()->GetPluginWindow(1)->GetDock()->hide();
  Settle();
  messages.Clear();
  Type("Debug.StepInto");
  WaitHalted();
  Type("Debug.Continue");
  Type("Debug.Halt");
  WaitHalted();
  EXPECT_TRUE(messages.Texts().filter("OnUpdate returns").isEmpty());
  EXPECT_TRUE(messages.Texts().filter("OnDebugStart returns").isEmpty());
}

// A CPU group longer than the core's register count: message 90 once per
// query, and the plug-in gets the core's count of names.
TEST_F(RtosDemoSession, TooManyRegisterNamesAreCutToTheCore)
{
  StartRtos();
  ASSERT_NO_FATAL_FAILURE();
  Type("Break.Set log_line");
  Type("Debug.Continue");
  WaitHalted();
  const QStringList names = GetCoreRegisterNames();
  ASSERT_FALSE(names.isEmpty());
  SetCoreRegisterNameSource([names] { return names + QStringList{"X1", "X2"}; });
  MessageCapture messages;
  CORE_REG_SET regs{};
  EXPECT_EQ(CTaskWindow::ReadTaskRegs(0x22, &regs), 0);
  EXPECT_EQ(messages.Texts().filter("more registers than expected").size(), 1)
    << messages.Texts().join('\n').toStdString();
  EXPECT_EQ(regs.status[Core::GetStaticInfo().pcIndex], 0) << "the PC came from the frame";
  SetCoreRegisterNameSource([] {
    const CRegisterWindow* first = CRegisterWindow::GetInstance(0);
    return first ? first->GetCoreRegNames() : QStringList();
  });
}

}  // namespace tarsus::test::h81r
