// The verdict at a breakpoint halt in the real main window on the simulated
// "MPS2-AN386": skip counts and conditions stop where gdb-multiarch on
// qemu-system-arm stops with "ignore" and "break ... if" ($pc, $sp and the
// value the case names); the task filter with the test RTOS plug-in and its
// call log; the hit's actions in order; and a run of resuming verdicts, timed.
#include "core/ui/Colors.h"
#include "tests/support/Missing.h"
#include "device/RtosPluginHost.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/ModalAnswer.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/breakpoints/WatchpointDialog.h"
#include "ui/framework/MessageBox.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QRadioButton>
#include <QLibrary>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstdio>
#include <ostream>
#include <sstream>

namespace tarsus::test {
namespace bphalt {

// Where a halt stopped and the value of the case's expression there.
struct HaltValues {
  U64 pc = 0;
  U64 sp = 0;
  U64 value = 0;
  bool operator==(const HaltValues& o) const { return pc == o.pc && sp == o.sp && value == o.value; }
};

void PrintTo(const HaltValues& h, std::ostream* os)
{
  *os << std::hex << "{pc 0x" << h.pc << ", sp 0x" << h.sp << std::dec << ", value " << h.value << "}";
}

// A case's name in the test's name.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
  return info.param.what;
}

std::vector<U64> ValuesOf(const std::vector<HaltValues>& halts)
{
  std::vector<U64> values;
  for (const HaltValues& h : halts)
    values.push_back(h.value);
  return values;
}

// gdb's line of a halt's values, read back by GdbHalts.
std::string GdbHaltLine(const std::string& expression)
{
  return "printf \"@@ %u %u %u\\n\", (unsigned int)$pc, (unsigned int)$sp, (unsigned int)(" + expression + ")";
}

// One gdb session on QEMU: the values of each GdbHaltLine in its commands.
std::vector<HaltValues> GdbHalts(const std::string& elf, const std::vector<std::string>& commands)
{
  const std::string out = GdbOnQemu(elf, commands);
  std::vector<HaltValues> halts;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("@@ ", 0) != 0)
      continue;
    std::istringstream fields(line.substr(3));
    HaltValues h;
    fields >> h.pc >> h.sp >> h.value;
    halts.push_back(h);
  }
  EXPECT_FALSE(halts.empty()) << out;
  return halts;
}


typedef U32 (*TakeCallsFunction)(char* text, U32 size);
typedef void (*SetCurrentTaskFunction)(U32 id);

class BreakpointHalt : public TypedConsoleSession {
protected:
  static CBreakpointWindow* Window() { return CMainWindow::Instance()->GetBreakpointWindow(); }

  // Events are delivered until the target halts and no job is left; a guard.
  static void WaitForHalt(int limitSeconds)
  {
    QElapsedTimer timer;
    timer.start();
    const auto halted = [] {
      CDevice* d = CDevice::Instance();
      return d->Halted && !d->IsJobScheduled(JT_ANY);
    };
    while (!halted() && timer.elapsed() < limitSeconds * 1000LL) {
      QCoreApplication::processEvents();
      DeliverDeviceEvents(1000);
      QThread::usleep(100);
    }
    Settle();
    ASSERT_TRUE(halted()) << "no halt within " << limitSeconds << " s";
  }

  void ContinueToHalt(int limitSeconds = 60)
  {
    Type("Debug.Continue");
    WaitForHalt(limitSeconds);
  }

  // The expression evaluator's value in the halt's frame.
  static U64 Value(const QString& expression)
  {
    bool valid = false;
    const U64 value = EvaluateExpression(expression, CSrcLoc()).GetValueU64(&valid, true);
    EXPECT_TRUE(valid) << expression.toStdString();
    return value;
  }

  static HaltValues OurHalt(const QString& expression)
  {
    return {Pc(), CDevice::Instance()->ExecState.SP.load(), Value(expression)};
  }

  static U64 EngineHits(U32 address)
  {
    DEVICE_BP entry{};
    CDevice::Instance()->GetBreakpoint(&entry, address);
    return entry.HitCount;
  }

  // Break.Edit's arguments: condition, no trigger on change, skip count, task, console text, message box text.
  void Edit(const QString& place, const QString& condition, U32 skip, const QString& task = QString(),
            const QString& console = QString(), const QString& popup = QString())
  {
    Type(QString("Break.Edit (%1, \"%2\", 0, %3, \"%4\", \"%5\", \"%6\")")
             .arg(place, condition)
             .arg(skip)
             .arg(task, console, popup));
  }

  static QString AddressText(const char* function)
  {
    return QString::fromStdString(NmAddressText(Elf(), function));
  }
};

// ---- Skip counts ----

struct SkipCase {
  const char* what;
  bool reload;
  std::vector<U64> ticks;  // g_tick at the three halts, as gdb shows it
};

void PrintTo(const SkipCase& c, std::ostream* os)
{
  *os << c.what;
}

class BreakpointSkipHalt : public BreakpointHalt, public testing::WithParamInterface<SkipCase> {};

// g_tick++ is the line: each hit sees g_tick one higher. gdb's "ignore"
// skips once; re-armed after each stop it skips as a reloading count does.
TEST_P(BreakpointSkipHalt, HaltsWhereGdbIgnoreHalts)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const SkipCase& c = GetParam();
  std::vector<std::string> commands = {"break main.c:42", "ignore 1 2"};
  for (int halt = 0; halt < 3; ++halt) {
    commands.insert(commands.end(), {"continue", GdbHaltLine("g_tick")});
    if (c.reload)
      commands.push_back("ignore 1 2");
  }
  const std::vector<HaltValues> gdb = GdbHalts(Elf(), commands);
  ASSERT_EQ(ValuesOf(gdb), c.ticks);

  StartHalted();
  Type("Break.SetOnSrc main.c:42");
  Edit("main.c:42", "", 2);
  BreakpointRecord record = Window()->GetBreakpoint(CSrcLoc::FromText("main.c:42", true));
  ASSERT_TRUE(record.IsSourceBreakpoint());
  ASSERT_EQ(record.skipCount, 2u);
  // No command sets the reload: the breakpoint dialog's way.
  record.reloadSkip = c.reload;
  Window()->EditBreakpoint(record);
  std::vector<HaltValues> ours;
  for (int halt = 0; halt < 3; ++halt) {
    ContinueToHalt();
    ours.push_back(OurHalt("g_tick"));
  }
  EXPECT_EQ(ours, gdb);
}

INSTANTIATE_TEST_SUITE_P(, BreakpointSkipHalt,
                         testing::Values(SkipCase{"Once", false, {2, 3, 4}}, SkipCase{"Reloaded", true, {2, 5, 8}}),
                         CaseName<SkipCase>);

// ---- Conditions ----

struct ConditionCase {
  const char* what;
  const char* place;         // a source line, else a function whose entry takes the breakpoint
  const char* condition;     // ours
  const char* gdbCondition;  // empty: gdb breaks at every hit
  const char* value;         // compared at the halt
  U64 expected;              // its value there, as gdb shows it
};

void PrintTo(const ConditionCase& c, std::ostream* os)
{
  *os << c.what;
}

class BreakpointConditionHalt : public BreakpointHalt, public testing::WithParamInterface<ConditionCase> {};

TEST_P(BreakpointConditionHalt, HaltsWhereGdbHalts)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const ConditionCase& c = GetParam();
  const bool sourceLine = QString(c.place).contains(':');
  // gdb's "break FUNCTION" would skip the prologue.
  const QString place = sourceLine ? QString(c.place) : AddressText(c.place);
  std::string gdbBreak = (sourceLine ? "break " : "break *") + place.toStdString();
  if (*c.gdbCondition)
    gdbBreak += std::string(" if ") + c.gdbCondition;
  const std::vector<HaltValues> gdb = GdbHalts(Elf(), {gdbBreak, "continue", GdbHaltLine(c.value)});
  ASSERT_EQ(gdb.size(), 1u);
  ASSERT_EQ(gdb[0].value, c.expected);

  StartHalted();
  Type(QString(sourceLine ? "Break.SetOnSrc %1" : "Break.Set %1").arg(c.place));
  Edit(place, c.condition, 0);
  ContinueToHalt();
  EXPECT_EQ(OurHalt(c.value), gdb[0]);
}

INSTANTIATE_TEST_SUITE_P(
    , BreakpointConditionHalt,
    testing::Values(ConditionCase{"LocalOfARecursion", "calltree.c:51", "n == 4", "n == 4", "n", 4},
                    // The read at the session's first verdict.
                    ConditionCase{"LocalAtTheFirstHit", "calltree.c:51", "n == 10", "n == 10", "n", 10},
                    ConditionCase{"GlobalAtAFunctionEntry", "idle_step", "g_tick == 7", "g_tick == 7", "g_tick", 7},
                    // gdb refuses such a condition; ours stops at the first hit.
                    ConditionCase{"NotCompilingStopsAtTheFirstHit", "calltree.c:51", "n ==", "", "n", 10}),
    CaseName<ConditionCase>);

// ---- The task filter ----

struct TaskCase {
  const char* what;
  const char* task;
  U32 current;        // the plug-in's running task
  bool halts;         // at idle_step; else at count_calls, which idle_step calls next
  const char* calls;  // the plug-in's calls from the continue to the halt
};

// A task number needs no task table; a name is looked up in the table.
constexpr char kCurrentOnly[] = "GetCurrTaskID";
constexpr char kTableAndCurrent[] = "GetTaskCount, GetCurrTaskInfo 0, GetCurrTaskInfo 1, GetCurrTaskID";

void PrintTo(const TaskCase& c, std::ostream* os)
{
  *os << c.what;
}

class BreakpointTaskHalt : public BreakpointHalt, public testing::WithParamInterface<TaskCase> {
protected:
  void SetUp() override
  {
    BreakpointHalt::SetUp();
    // The test's own handle reaches the plug-in's exports for the tests.
    m_plugin.setFileName(TARSUS_TEST_RTOS_PLUGIN);
    ASSERT_TRUE(m_plugin.load()) << m_plugin.errorString().toStdString();
    m_take = reinterpret_cast<TakeCallsFunction>(m_plugin.resolve("RTOSTEST_TakeCalls"));
    m_setCurrent = reinterpret_cast<SetCurrentTaskFunction>(m_plugin.resolve("RTOSTEST_SetCurrentTask"));
    ASSERT_NE(m_take, nullptr);
    ASSERT_NE(m_setCurrent, nullptr);
  }
  void TearDown() override
  {
    if (m_setCurrent)
      m_setCurrent(16);
    BreakpointHalt::TearDown();
    if (RTOSPlugin_IsLoaded())
      RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
  }
  QStringList Calls()
  {
    char text[8192] = "";
    m_take(text, sizeof text);
    return QString::fromLatin1(text).split('\n', Qt::SkipEmptyParts);
  }

  QLibrary m_plugin;
  TakeCallsFunction m_take = nullptr;
  SetCurrentTaskFunction m_setCurrent = nullptr;
};

TEST_P(BreakpointTaskHalt, HaltsOnlyInItsTask)
{
  TARSUS_REQUIRE_FIRMWARE();
  const TaskCase& c = GetParam();
  StartHalted();
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  ASSERT_TRUE(RTOSPlugin_IsLoaded());
  const U32 idle = Symbol("idle_step");
  const U32 next = Symbol("count_calls");
  Type("Break.Set idle_step");
  Type("Break.Set count_calls");
  Edit(AddressText("idle_step"), "", 0, c.task);
  ASSERT_EQ(Window()->GetBreakpoint(U64(idle)).taskName, c.task);
  m_setCurrent(c.current);
  Calls();
  ContinueToHalt();
  EXPECT_EQ(Calls().join(", ").toStdString(), c.calls);
  EXPECT_EQ(Pc(), c.halts ? idle : next);
  EXPECT_EQ(EngineHits(idle), 1u) << "the hit counts either way";
}

INSTANTIATE_TEST_SUITE_P(, BreakpointTaskHalt,
                         testing::Values(TaskCase{"NumberInItsTask", "0x10", 16, true, kCurrentOnly},
                                         TaskCase{"NumberInAnother", "0x10", 3, false, kCurrentOnly},
                                         TaskCase{"NameInItsTask", "Idle", 3, true, kTableAndCurrent},
                                         TaskCase{"NameInAnother", "Idle", 16, false, kTableAndCurrent}),
                         CaseName<TaskCase>);

// ---- A hit's actions ----

constexpr char kScript[] = "void BpHitScript (void) {\n  Util.Log (\"script ran\");\n}\n";
constexpr char kConsoleText[] = "console text of the hit";
constexpr char kPopupText[] = "message of the hit";

// The colour of the console's paragraph of that text; invalid when absent.
QColor ConsoleColorOf(const QString& text)
{
  // The time-stamp side bar is a text edit too; its lines hold no such text.
  for (const QPlainTextEdit* editor : CConsoleWindow::Instance()->findChildren<QPlainTextEdit*>()) {
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
      if (block.text() == text)
        return block.begin().fragment().charFormat().foreground().color();
    }
  }
  return QColor();
}

// The script function, the console text and the message box, each seeing
// the one before it done.
TEST_F(BreakpointHalt, HitRunsScriptThenConsoleTextThenMessageBox)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  ASSERT_EQ(KScript::Parse(kScript), 0) << KScript::GetLastError().toStdString();
  Type("Edit.Color (COLOR_LOGGING_USER, \"#336699\")");
  const QString at = AddressText("idle_step");
  Type("Break.Set idle_step");
  Edit(at, "", 0, "", kConsoleText, kPopupText);
  Type(QString("Break.SetCommand (%1, BpHitScript)").arg(at));
  QStringList boxes;
  ModalAnswer<CMessageBox> answer([&boxes](CMessageBox* box) {
    const QStringList lines = ConsoleLines();
    boxes << box->windowTitle().trimmed() + ": " + box->GetText() + " after " + lines.mid(lines.size() - 2).join(", ");
    box->accept();
  });
  Mark();
  ContinueToHalt();
  EXPECT_EQ(Pc(), Symbol("idle_step"));
  const QStringList lines = NewLines();
  EXPECT_EQ(lines.filter("script ran").size(), 1) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(lines.indexOf("script ran")).mid(0, 2), (QStringList{"script ran", kConsoleText}))
      << lines.join('\n').toStdString();
  EXPECT_EQ(boxes, QStringList{QString("Breakpoint: %1 after script ran, %2").arg(kPopupText, kConsoleText)});
  EXPECT_EQ(ConsoleColorOf(kConsoleText), QColor("#336699"));
  EXPECT_EQ(ConsoleColorOf(kConsoleText), GetPrefColor(COLOR_LOGGING_USER));
  ResetColorPref(COLOR_LOGGING_USER);
}

// A halt at the address of a disabled breakpoint (a run to it) is no hit.
TEST_F(BreakpointHalt, HaltAtADisabledBreakpointRunsNoAction)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  ASSERT_EQ(KScript::Parse(kScript), 0) << KScript::GetLastError().toStdString();
  const QString at = AddressText("idle_step");
  Type("Break.Set idle_step");
  Edit(at, "", 0, "", kConsoleText, kPopupText);
  Type(QString("Break.SetCommand (%1, BpHitScript)").arg(at));
  Type("Break.Disable idle_step");
  const BreakpointRecord record = Window()->GetBreakpoint(U64(Symbol("idle_step")));
  ASSERT_EQ(record.state, BP_STATE_DISABLED);
  ASSERT_EQ(record.scriptCallback, "BpHitScript");
  ModalAnswer<CMessageBox> answer([](CMessageBox* box) { box->accept(); });
  Mark();
  Type("Debug.RunTo idle_step");
  WaitForHalt(60);
  EXPECT_EQ(Pc(), Symbol("idle_step"));
  const QStringList lines = NewLines();
  EXPECT_TRUE(lines.filter("script ran").isEmpty()) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.filter(kConsoleText).isEmpty()) << lines.join('\n').toStdString();
  EXPECT_EQ(answer.Shown(), 0);
}

// ---- Many resuming verdicts ----

struct VerdictRunCase {
  const char* what;
  U32 tick;  // the condition holds at idle_step's hit that sees it
};

void PrintTo(const VerdictRunCase& c, std::ostream* os)
{
  *os << c.what;
}

class BreakpointVerdictRun : public BreakpointHalt, public testing::WithParamInterface<VerdictRunCase> {};

// Each hit before the one where g_tick == N resumes the target; the wall
// time of the run is reported, not checked.
TEST_P(BreakpointVerdictRun, ResumesUntilTheConditionHolds)
{
  TARSUS_REQUIRE_FIRMWARE();
  const VerdictRunCase& c = GetParam();
  StartHalted();
  const U32 idle = Symbol("idle_step");
  Type("Break.Set idle_step");
  Edit(AddressText("idle_step"), QString("g_tick == %1").arg(c.tick), 0);
  QElapsedTimer timer;
  timer.start();
  // A guard of a second a verdict, far above what one takes.
  ContinueToHalt(static_cast<int>(c.tick) + 60);
  const qint64 ms = timer.elapsed();
  EXPECT_EQ(Pc(), idle);
  EXPECT_EQ(Value("g_tick"), c.tick);
  EXPECT_EQ(EngineHits(idle), U64(c.tick) + 1);
  RecordProperty("resuming_verdicts", static_cast<int>(c.tick));
  RecordProperty("wall_ms", static_cast<int>(ms));
  std::printf("%u resuming verdicts: %lld ms\n", c.tick, static_cast<long long>(ms));
}

// The time of 10,000 is the breakpoint benchmark's.
INSTANTIATE_TEST_SUITE_P(, BreakpointVerdictRun, testing::Values(VerdictRunCase{"Twenty", 20}),
                         CaseName<VerdictRunCase>);


// ---- Data breakpoints ----

struct WatchCase {
  const char* what;
  const char* gdbCommand;  // watch, rwatch or awatch
  const char* access;      // the dialog's access text; empty: "g_tick" dropped on the window
};

void PrintTo(const WatchCase& c, std::ostream* os)
{
  *os << c.what;
}

class DataBreakpointHalt : public BreakpointHalt, public testing::WithParamInterface<WatchCase> {};

// A data breakpoint on g_tick from the dialog or a drop stops where gdb's
// watchpoint of the same access stops on QEMU, three times.
TEST_P(DataBreakpointHalt, HaltsWhereGdbWatchpointsHalt)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const WatchCase& c = GetParam();
  std::vector<std::string> commands = {"break main", "continue", "delete", std::string(c.gdbCommand) + " g_tick"};
  for (int halt = 0; halt < 3; ++halt)
    commands.insert(commands.end(), {"continue", GdbHaltLine("g_tick")});
  const std::vector<HaltValues> gdb = GdbHalts(Elf(), commands);
  ASSERT_EQ(gdb.size(), 3u);

  StartHalted();
  if (std::string(c.access).empty()) {
    QMimeData data;
    data.setText("g_tick");
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    Window()->OnDragDrop(&drop);
  } else {
    const QString access = c.access;
    ModalAnswer<CWatchpointDialog> answer([access](CWatchpointDialog* dialog) {
      dialog->findChild<QRadioButton*>("radioButtonExpression")->setChecked(true);
      dialog->findChild<QComboBox*>("comboBoxExpression")->setEditText("g_tick");
      auto* type = dialog->findChild<QComboBox*>("comboBoxAccessType");
      type->setCurrentIndex(type->findText(access));
      dialog->accept();
    });
    DataBreakpointRecord record;
    CBreakpointWindow::ExecDataBreakpointDialog(nullptr, record, false);
    ASSERT_EQ(answer.Shown(), 1);
  }
  Settle();
  Window()->Refresh();
  ASSERT_EQ(Window()->GetAllDataBreakpoints().size(), 1);
  std::vector<HaltValues> ours;
  for (int halt = 0; halt < 3; ++halt) {
    ContinueToHalt();
    ours.push_back(OurHalt("g_tick"));
  }
  EXPECT_EQ(ours, gdb);
}

INSTANTIATE_TEST_SUITE_P(, DataBreakpointHalt,
                         testing::Values(WatchCase{"Write", "watch", "Write"}, WatchCase{"Read", "rwatch", "Read"},
                                         WatchCase{"ReadWrite", "awatch", "Read/Write"},
                                         WatchCase{"Dropped", "awatch", ""}),
                         CaseName<WatchCase>);

}  // namespace bphalt
}  // namespace tarsus::test
