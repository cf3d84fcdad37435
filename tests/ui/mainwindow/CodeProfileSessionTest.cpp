// The code profile window in a debug session on the simulated "MPS2-AN386"
// with the trace buffer, its timers ticked by hand: the reads each tick
// schedules while the target runs and once it halts, where the reading stops
// and the view sorts anew; the Fetch Count cells of six functions after each
// of three halts against the PCs in their nm ranges of qemu-system-arm's
// execution log of the same run (gdb-multiarch stopping where the session
// stops), read as probe statistics and as trace; the status and empty-window
// texts, and the button that configures the trace.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "device/CodeProfile.h"
#include "device/DeviceJobLayouts.h"
#include "probe/include/Kestrel.h"
#include "tests/device/CallLog.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace tarsus::test::cprofile_session {

// The functions compared with QEMU, and where the session halts: at main
// after the start, then twice at idle_step.
const char* const kFunctions[] = {"main", "ct_root", "ct_leaf", "factorial", "is_even", "is_odd"};
const char* const kHalts[] = {"main", "idle_step", "idle_step"};
constexpr int kHaltCount = 3;
constexpr int kNoReadIntervalMs = 2147483646;
// Set in the process a case starts for itself.
constexpr char kAloneVariable[] = "TARSUS_CPROFILE_CASE_ALONE";

// The idle-tick counter of the read cycle belongs to the program and starts
// at 0: the stop before which it never stopped can be seen only in a process
// of its own. True when the case ran there (and this run is done with it).
bool RanInProcessOfItsOwn()
{
  if (std::getenv(kAloneVariable))
    return false;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  setenv(kAloneVariable, "1", 1);
  const ToolResult run = RunTool({QCoreApplication::applicationFilePath().toStdString(), filter});
  unsetenv(kAloneVariable);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out << run.err;
  return true;
}

struct NmRange {
  uint32_t start = 0;
  uint32_t end = 0;
};

std::map<std::string, NmRange> FunctionRanges(const std::string& elf)
{
  std::map<std::string, NmRange> ranges;
  for (const NmSymbol& s : Nm(elf)) {
    for (const char* name : kFunctions) {
      if (s.name == name && s.hasSize && std::strchr("TtWw", s.kind)) {
        const uint32_t start = static_cast<uint32_t>(s.addr & ~1ull);
        ranges[name] = {start, static_cast<uint32_t>(start + s.size)};
      }
    }
  }
  for (const char* name : kFunctions) {
    EXPECT_EQ(ranges.count(name), 1u) << name << " not in nm's list";
  }
  return ranges;
}

// QEMU from reset through the halts: per halt, gdb's $pc and how many PCs
// of the execution log up to there lie in each function's nm range.
struct QemuCounts {
  std::vector<uint32_t> haltPcs;
  std::vector<std::map<std::string, U64>> fetches;
};

// One QEMU run for the whole suite.
const QemuCounts& QemuFetchCounts(const std::string& elf)
{
  static QemuCounts counts;
  static bool ran = false;
  if (ran)
    return counts;
  ran = true;
  // The session's breakpoints are at the functions' first instructions.
  QemuHaltRun run = RunQemuThroughHalts(elf, std::vector<std::string>(std::begin(kHalts), std::end(kHalts)));
  counts.haltPcs = run.haltPcs;
  const std::vector<uint32_t>& pcs = run.log;
  EXPECT_GT(pcs.size(), 100u);
  const std::map<std::string, NmRange> ranges = FunctionRanges(elf);
  // The instruction at a breakpoint runs right after the resume from it:
  // a halt's log ends before the next run of the halted PC, the last
  // halt's with the log.
  size_t from = 0;
  for (size_t halt = 0; halt < counts.haltPcs.size(); ++halt) {
    const uint32_t pc = counts.haltPcs[halt];
    const size_t end = size_t(std::find(pcs.begin() + std::min(from, pcs.size()), pcs.end(), pc) - pcs.begin());
    if (halt + 1 < counts.haltPcs.size()) {
      EXPECT_LT(end, pcs.size()) << "QEMU's log never runs on from halt " << halt;
    }
    std::map<std::string, U64> fetches;
    for (const auto& function : ranges) {
      const NmRange range = function.second;
      fetches[function.first] = U64(std::count_if(pcs.begin(), pcs.begin() + end,
                                                  [range](uint32_t p) { return p >= range.start && p < range.end; }));
    }
    counts.fetches.push_back(fetches);
    from = end + 1;
  }
  return counts;
}

// A cell's number without its digit blocks; -1 for a cell without digits.
I64 CellNumber(const QString& text)
{
  QString digits;
  for (QChar c : text) {
    if (c.isDigit())
      digits += c;
  }
  return digits.isEmpty() ? -1 : I64(digits.toULongLong());
}

// The Fetch Count cell of the function's row, found below files and
// buckets; -1 without such a row.
I64 FetchCountCell(const CCodeProfileDataModel& model, const QString& function, const QModelIndex& parent = {})
{
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, CP_COL_NAME, parent);
    const CodeProfileItem& item = model.GetItem(index);
    if (item.kind == CPI_FUNCTION && item.name == function)
      return CellNumber(model.index(row, CP_COL_FETCH_COUNT, parent).data().toString());
    if (item.kind == CPI_FILE || item.kind == CPI_NO_SOURCE) {
      const I64 found = FetchCountCell(model, function, index);
      if (found >= 0)
        return found;
    }
  }
  return -1;
}

// The probe asked for its capabilities answers that it counts nothing.
int NoInstructionStatistics(U32 command, void* data)
{
  if (command != KESTREL_RAWTRACE_CMD_GET_CAPS || !data)
    return LibraryProbeCalls().RawTraceControl(command, data);
  *static_cast<U32*>(data) = 0;
  return 0;
}

// What one timeout of the read timer decided, and the jobs it scheduled.
struct TickSeen {
  bool idle = false;
  bool stopped = false;
  std::vector<U32> jobs;
};

class CodeProfileSession : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    m_TraceSource = GetPrefValue(VAR_TRACE_SOURCE);
    m_Separator = GetDecBlockSeparator();
    SetDecBlockSeparator(',');
    for (int i = 0; i < HW_CAP_COUNT; ++i)
      m_Caps[i] = CDevice::Instance()->Caps[i].load();
    // The case ticks the window's timers itself: their timeouts reach no slot.
    for (const char* name : {"readTimer", "refreshTimer"}) {
      QTimer* timer = Window()->findChild<QTimer*>(name);
      ASSERT_NE(timer, nullptr) << name;
      timer->blockSignals(true);
    }
  }

  void TearDown() override
  {
    Release();
    AnswerJobs(nullptr);
    TypedConsoleSession::TearDown();
    m_CallLog.reset();
    SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), m_TraceSource, false);
    SetDecBlockSeparator(m_Separator);
    for (int i = 0; i < HW_CAP_COUNT; ++i)
      CDevice::Instance()->Caps[i].store(m_Caps[i]);
    CodeProfile_Reset();
  }


  static CCodeProfileWindow* Window() { return CCodeProfileWindow::Instance(); }

  // The trace buffer as trace source, the Code Profile dock opened through
  // its View command, the program opened and the session halted at main;
  // without statistics the probe says it has none.
  void StartProfiled(bool statistics)
  {
    if (!statistics) {
      m_CallLog = std::make_unique<device_test::ProbeCallLog>();
      device_test::ProbeCallLog::Replace(&ProbeCalls::RawTraceControl, &NoInstructionStatistics);
    }
    ShowMainWindow();
    CMainWindow::Instance()->resize(1600, 1200);
    Type("Project.SetTraceSource (\"Trace Buffer\")");
    QAction* show = CMainWindow::Instance()->findChild<QAction*>("actionWindowShowCodeProfile");
    ASSERT_NE(show, nullptr);
    show->trigger();
    Settle();
    ASSERT_TRUE(Window()->IsOpen());
    Prepare();
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    CDevice* device = CDevice::Instance();
    ASSERT_TRUE(device->Halted);
    ASSERT_TRUE(device->TraceStarted) << NewLines().join('\n').toStdString();
    ASSERT_EQ(device->Caps[HW_CAP_STREAM_TRACE].load(), statistics ? 1 : 0);
    ASSERT_EQ(Pc(), Symbol("main"));
    DropCalls();
  }

  // The probe calls the log holds are of no interest.
  void DropCalls()
  {
    if (m_CallLog)
      device_test::TakeCalls();
  }

  // One timeout of the read timer, then its jobs until they are done.
  TickSeen Tick()
  {
    TakeJobs();
    Window()->OnReadTimerTimeout();
    TickSeen seen;
    // Completions come with the device events: the tick's decision stands now.
    seen.idle = Window()->GetReadPending() == 0 && CDevice::Instance()->Halted;
    seen.stopped = !Window()->IsReadTimerActive();
    Settle();
    seen.jobs = TakeJobs();
    DropCalls();
    return seen;
  }

  // Ticks until the reading stops: how many idle ticks that took.
  int ReadUntilStopped(const std::string& what)
  {
    int idle = 0;
    for (int tick = 0; tick < 40; ++tick) {
      const TickSeen seen = Tick();
      idle += seen.idle ? 1 : 0;
      if (seen.stopped) {
        EXPECT_TRUE(seen.idle) << what << ": a tick with data stopped the reading";
        return idle;
      }
    }
    ADD_FAILURE() << what << ": the reading did not stop";
    return idle;
  }

  // Runs on to the next halt.
  void ContinueToHalt()
  {
    Type("Debug.Continue");
    WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    ASSERT_TRUE(CDevice::Instance()->Halted);
    DropCalls();
  }

  // The next job of the type runs only after Release; the device thread waits.
  void HoldNext(U32 type)
  {
    m_Held = false;
    m_Release = false;
    AnswerJobs([this, type](DEVICE_JOB* job, I64*) {
      if (job->Type == type && !m_Held.exchange(true)) {
        while (!m_Release.load())
          QThread::usleep(100);
      }
      return false;
    });
  }
  void Release() { m_Release = true; }

  // The view's top-level rows of files and functions in the order shown,
  // each with its Fetch Count.
  static std::vector<I64> ShownFetchCounts()
  {
    std::vector<I64> counts;
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(Window()->GetView()->model());
    if (!proxy)
      return counts;
    for (int row = 0; row < proxy->rowCount(); ++row) {
      const QModelIndex index = proxy->index(row, CP_COL_FETCH_COUNT);
      const U32 kind = Window()->GetModel()->GetItem(proxy->mapToSource(index.sibling(row, CP_COL_NAME))).kind;
      if (kind == CPI_FUNCTION || kind == CPI_FILE)
        counts.push_back(CellNumber(index.data().toString()));
    }
    return counts;
  }

  I64 m_TraceSource = 0;
  QChar m_Separator;
  U8 m_Caps[HW_CAP_COUNT] = {};
  std::unique_ptr<device_test::ProbeCallLog> m_CallLog;
  std::atomic<bool> m_Held{false};
  std::atomic<bool> m_Release{false};
  std::mutex m_AskedLock;
  std::vector<std::vector<U32>> m_Asked;
};

// With the probe's statistics: without a connection nothing is read; while
// the target runs every tick reads the profiled ranges once, and never while
// a read is unfinished; halted, the reading stops at the fourth idle tick the
// first time, at the third after that, and the view sorts anew as it stops.
TEST_F(CodeProfileSession, ReadCycleOnStatistics)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (RanInProcessOfItsOwn())
    return;
  CCodeProfileWindow* window = Window();
  window->StartReadTimer();
  EXPECT_EQ(window->GetReadTimer()->interval(), kNoReadIntervalMs);
  StartProfiled(true);
  EXPECT_EQ(window->GetReadTimer()->interval(), 100);
  EXPECT_EQ(window->GetRefreshTimer()->interval(), 200);
  EXPECT_TRUE(window->GetReadTimer()->isSingleShot());
  EXPECT_TRUE(window->GetRefreshTimer()->isSingleShot());

  // The profiled ranges hold the functions; every statistics read asks for them.
  const QAddrRanges profiled = window->GetProfileRanges();
  std::vector<U32> pairs;
  for (const CAddrRange& r : profiled)
    pairs.insert(pairs.end(), {r.start, U32(std::min<U64>(U64(r.start) + r.size, 0xFFFFFFFFull))});
  for (const auto& function : FunctionRanges(Elf())) {
    const NmRange range = function.second;
    const bool inside = std::any_of(profiled.begin(), profiled.end(), [range](const CAddrRange& r) {
      return r.start <= range.start && range.end <= r.GetEnd();
    });
    EXPECT_TRUE(inside) << function.first << " outside the profiled ranges";
  }
  AnswerJobs([this](DEVICE_JOB* job, I64*) {
    if (job->Type == JT_READ_INST_STATS) {
      const auto fields = UnpackJob<JT_READ_INST_STATS>(job);
      std::lock_guard<std::mutex> guard(m_AskedLock);
      m_Asked.emplace_back(fields.ranges, fields.ranges + 2 * fields.rangeCount);
    }
    return false;
  });

  // Halted at main, before the program's first stop of the reading: every
  // tick reads, the fourth idle one stops.
  int idle = 0;
  int ticks = 0;
  for (; ticks < 20; ++ticks) {
    const TickSeen seen = Tick();
    EXPECT_EQ(Count(seen.jobs, JT_READ_INST_STATS), 1) << "tick " << ticks;
    idle += seen.idle ? 1 : 0;
    if (seen.stopped)
      break;
  }
  EXPECT_EQ(idle, 4) << "idle ticks to the program's first stop";
  EXPECT_LT(ticks, 20);
  window->OnUpdateTimerTimeout();
  EXPECT_EQ(CellNumber(window->GetStatusText().section(' ', 4, 4)), I64(CodeProfile_TotalFetched()));

  // The view sorted by Fetch Count, largest first.
  window->GetHeader()->setSortIndicator(CP_COL_FETCH_COUNT, Qt::DescendingOrder);
  Type("Debug.Continue");
  ASSERT_FALSE(CDevice::Instance()->Halted);

  // Running: one read per tick over the profiled ranges, the counts growing.
  {
    std::lock_guard<std::mutex> guard(m_AskedLock);
    m_Asked.clear();
  }
  const U64 before = CodeProfile_TotalFetched();
  for (int tick = 0; tick < 4; ++tick) {
    const TickSeen seen = Tick();
    EXPECT_EQ(Count(seen.jobs, JT_READ_INST_STATS), 1) << "running, tick " << tick;
    EXPECT_FALSE(seen.stopped) << "running, tick " << tick;
    EXPECT_FALSE(seen.idle) << "running, tick " << tick;
  }
  EXPECT_GT(CodeProfile_TotalFetched(), before);
  {
    std::lock_guard<std::mutex> guard(m_AskedLock);
    EXPECT_EQ(m_Asked.size(), 4u);
    for (const std::vector<U32>& asked : m_Asked) {
      EXPECT_EQ(asked, pairs);
    }
  }
  // A read slower than the tick: the ticks meanwhile schedule none.
  HoldNext(JT_READ_INST_STATS);
  TakeJobs();
  window->OnReadTimerTimeout();
  ASSERT_TRUE(WaitForFlag(m_Held));
  window->OnReadTimerTimeout();
  window->OnReadTimerTimeout();
  Release();
  Settle();
  EXPECT_EQ(Count(TakeJobs(), JT_READ_INST_STATS), 1) << "a read scheduled while one was unfinished";
  AnswerJobs(nullptr);
  window->OnUpdateTimerTimeout();

  // Halted: the first tick reads the final counts, which the refresh
  // shows; the third idle tick stops, and only then the view sorts anew.
  Type("Debug.Halt");
  WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  ASSERT_TRUE(CDevice::Instance()->Halted);
  const TickSeen halted = Tick();
  EXPECT_EQ(Count(halted.jobs, JT_READ_INST_STATS), 1);
  ASSERT_FALSE(halted.stopped);
  idle = halted.idle ? 1 : 0;
  window->OnUpdateTimerTimeout();
  int layouts = 0;
  const auto counting = QObject::connect(window->GetView()->model(), &QAbstractItemModel::layoutChanged,
                                         [&layouts] { ++layouts; });
  for (ticks = 1; ticks < 20; ++ticks) {
    layouts = 0;
    const TickSeen seen = Tick();
    EXPECT_EQ(Count(seen.jobs, JT_READ_INST_STATS), 1) << "halted, tick " << ticks;
    idle += seen.idle ? 1 : 0;
    if (seen.stopped)
      break;
    EXPECT_EQ(layouts, 0) << "halted, tick " << ticks << ": sorted before the reading stopped";
  }
  EXPECT_EQ(idle, 3) << "idle ticks to a later stop";
  EXPECT_GE(layouts, 1) << "the stop did not sort the view";
  QObject::disconnect(counting);
  EXPECT_EQ(window->GetHeader()->sortIndicatorSection(), CP_COL_FETCH_COUNT);
  EXPECT_EQ(window->GetHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  const std::vector<I64> shown = ShownFetchCounts();
  ASSERT_GT(shown.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << "rows not by Fetch Count after the stop";
  EXPECT_GT(shown.front(), 0);

  // Disconnected: a restarted timer waits in effect for ever, and ticks read nothing.
  Type("Debug.Stop");
  WaitUntil([] { return !CDevice::Instance()->Connected; });
  window->StartReadTimer();
  EXPECT_EQ(window->GetReadTimer()->interval(), kNoReadIntervalMs);
  const TickSeen seen = Tick();
  EXPECT_EQ(Count(seen.jobs, JT_READ_INST_STATS), 0);
  EXPECT_EQ(Count(seen.jobs, JT_READ_SIMPLE_TRACE), 0);
}

// Without the probe's statistics: the trace is read only while the target
// is halted, never two reads wait at once, and idle ticks count from the
// last stop.
TEST_F(CodeProfileSession, ReadCycleOnTrace)
{
  TARSUS_REQUIRE_FIRMWARE();
  CCodeProfileWindow* window = Window();
  StartProfiled(false);

  // Halted at main: trace reads until the reading stops, which brings the
  // program's idle counter to where a stop leaves it.
  TickSeen seen = Tick();
  EXPECT_EQ(Count(seen.jobs, JT_READ_SIMPLE_TRACE), 1);
  EXPECT_EQ(Count(seen.jobs, JT_READ_INST_STATS), 0);
  const int first = ReadUntilStopped("at main");
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 4);

  // Running: no read at all, and the ticks go on.
  Type("Debug.Continue");
  ASSERT_FALSE(CDevice::Instance()->Halted);
  for (int tick = 0; tick < 4; ++tick) {
    seen = Tick();
    EXPECT_EQ(Count(seen.jobs, JT_READ_SIMPLE_TRACE), 0) << "running, tick " << tick;
    EXPECT_EQ(Count(seen.jobs, JT_READ_INST_STATS), 0) << "running, tick " << tick;
    EXPECT_FALSE(seen.idle) << "running, tick " << tick;
    EXPECT_FALSE(seen.stopped) << "running, tick " << tick;
  }
  Type("Debug.Halt");
  WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  ASSERT_TRUE(CDevice::Instance()->Halted);
  DropCalls();

  // Halted: a read that the device thread holds, one more that waits
  // behind it, and ticks that find it waiting schedule none.
  HoldNext(JT_READ_SIMPLE_TRACE);
  TakeJobs();
  window->OnReadTimerTimeout();
  ASSERT_TRUE(WaitForFlag(m_Held));
  int idle = 0;
  for (int tick = 0; tick < 3; ++tick) {
    window->OnReadTimerTimeout();
    idle += window->GetReadPending() == 0 ? 1 : 0;
    ASSERT_TRUE(window->IsReadTimerActive()) << "stopped while a read waited, tick " << tick;
  }
  Release();
  Settle();
  AnswerJobs(nullptr);
  EXPECT_EQ(Count(TakeJobs(), JT_READ_SIMPLE_TRACE), 2) << "two trace reads waited at once";
  EXPECT_EQ(idle, 2) << "ticks that found a read waiting";
  EXPECT_GT(CodeProfile_TotalFetched(), 0u);
  // The third idle tick since the last stop stops.
  idle += ReadUntilStopped("after the halt");
  EXPECT_EQ(idle, 3);
}

// After each halt the Fetch Count of each function is the number of PCs
// QEMU ran inside its nm range up to the same halt, whether the probe
// counts them or the window counts the trace; a halt's first trace read
// starts the counts afresh, so a second halt does not count the history
// twice.
class CodeProfileCountsOnQemu : public CodeProfileSession, public testing::WithParamInterface<bool> {};

TEST_P(CodeProfileCountsOnQemu, FetchCountsAreQemusAfterEachHalt)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const QemuCounts& qemu = QemuFetchCounts(Elf());
  ASSERT_EQ(qemu.haltPcs.size(), size_t(kHaltCount));
  ASSERT_EQ(qemu.fetches.size(), size_t(kHaltCount));
  // Every function ran by the last halt, main on through its loop.
  for (const char* function : kFunctions) {
    EXPECT_GT(qemu.fetches.back().at(function), 0u) << function;
  }
  EXPECT_GT(qemu.fetches[2].at("main"), qemu.fetches[1].at("main"));
  StartProfiled(GetParam());
  CCodeProfileWindow* window = Window();
  Type("Break.Set idle_step");
  for (int halt = 0; halt < kHaltCount; ++halt) {
    if (halt > 0)
      ContinueToHalt();
    ASSERT_EQ(Pc(), Symbol(kHalts[halt])) << "halt " << halt;
    ASSERT_EQ(Pc(), qemu.haltPcs[size_t(halt)]) << "halt " << halt;
    ReadUntilStopped("halt " + std::to_string(halt));
    window->OnUpdateTimerTimeout();
    for (const char* function : kFunctions) {
      EXPECT_EQ(FetchCountCell(*window->GetModel(), function), I64(qemu.fetches[size_t(halt)].at(function)))
          << function << " at halt " << halt << " (" << kHalts[halt] << ")";
    }
  }
}

// Opened while halted after a run it was closed for, the window reads the
// run's counts at once: each function's Fetch Count is QEMU's at that halt,
// not 0 until the next run.
TEST_P(CodeProfileCountsOnQemu, OpenedAfterARunShowsThatRunsCounts)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const QemuCounts& qemu = QemuFetchCounts(Elf());
  ASSERT_EQ(qemu.fetches.size(), size_t(kHaltCount));
  StartProfiled(GetParam());
  CCodeProfileWindow* window = Window();
  ReadUntilStopped("at main");
  window->GetDock()->hide();
  Settle();
  ASSERT_FALSE(window->IsOpen());
  Type("Break.Set idle_step");
  ContinueToHalt();
  ASSERT_EQ(Pc(), qemu.haltPcs[1]);
  // Closed, the window reads nothing and its reading stops.
  ReadUntilStopped("closed");

  QAction* show = CMainWindow::Instance()->findChild<QAction*>("actionWindowShowCodeProfile");
  ASSERT_NE(show, nullptr);
  show->trigger();
  Settle();
  ASSERT_TRUE(window->IsOpen());
  // The case ticks the timer by hand: a started reading shows as a pending read.
  EXPECT_EQ(window->GetReadPending(), 1u) << "opening did not start the reading";
  ReadUntilStopped("opened");
  window->OnUpdateTimerTimeout();
  for (const char* function : kFunctions) {
    EXPECT_EQ(FetchCountCell(*window->GetModel(), function), I64(qemu.fetches[1].at(function)))
        << function << " when opened at " << kHalts[1];
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, CodeProfileCountsOnQemu, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Statistics" : "Trace");
                         });

// The status text of a count and a run time.
struct StatusCase {
  U64 count;
  U64 ms;
  const char* text;
};

TEST_F(CodeProfileSession, StatusTexts)
{
  const StatusCase cases[] = {
    {1234567, 2550, "Code Profile Instruction Count: 1,234,567 in 2.5s (493,826/s)"},
    {1234567, 0, "Code Profile Instruction Count: 1,234,567 in 0s (0/s)"},
    {0, 0, "Code Profile Instruction Count: 0 in 0s (0/s)"},
    // Below a tenth of a second the run counts as none.
    {42, 99, "Code Profile Instruction Count: 42 in 0s (0/s)"},
    {1000, 500, "Code Profile Instruction Count: 1,000 in 0.5s (2,000/s)"},
    {7, 1999, "Code Profile Instruction Count: 7 in 1.9s (3/s)"},
    {5000000000ull, 3600000, "Code Profile Instruction Count: 5,000,000,000 in 3,600s (1,388,888/s)"},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(CCodeProfileWindow::FormatCodeProfileStatus(c.count, c.ms).toStdString(), c.text)
        << c.count << " in " << c.ms << " ms";
  }
  // The window's own text: the store's count, and rate 0 before any run.
  CCodeProfileWindow* window = Window();
  EXPECT_EQ(window->GetRunTimeMs(), 0u);
  EXPECT_EQ(window->GetStatusText().toStdString(), "Code Profile Instruction Count: 0 in 0s (0/s)");
  const U64 fetched[2] = {3, 4};
  const U64 notExecuted[2] = {0, 1};
  CodeProfile_SetCounts(0x1000, 2, 1234567, 1, fetched, notExecuted);
  EXPECT_EQ(window->GetStatusText().toStdString(), "Code Profile Instruction Count: 1,234,567 in 0s (0/s)");
}

// The empty window's text and button by debug state, trace source and the
// probe's capability for that source.
struct EmptyCase {
  DEBUG_STATES state;
  int source;  // VAR_TRACE_SOURCE: 0 none, 1 trace pins, 2 trace buffer, 3 SWO
  U8 capable;
  const char* text;
  const char* button;
};

TEST_F(CodeProfileSession, EmptyWindowTextsAndButton)
{
  const char* const disabled = "Instruction trace disabled";
  const char* const unsupported = "Instruction trace disabled\nConfigured trace source not supported";
  const char* const configure = "Configure Trace";
  const EmptyCase cases[] = {
    {DS_NOT_CONNECTED, 0, 1, "no symbols", ""},
    {DS_NOT_CONNECTED, 1, 0, "no symbols", ""},
    {DS_NOT_CONNECTED, 2, 1, "no symbols", ""},
    {DS_NOT_CONNECTED, 3, 0, "no symbols", ""},
    {DS_HALTED, 0, 1, disabled, configure},
    {DS_HALTED, 3, 1, disabled, configure},
    {DS_HALTED, 1, 0, unsupported, configure},
    {DS_HALTED, 2, 0, unsupported, configure},
    {DS_HALTED, 1, 1, "No data", ""},
    {DS_HALTED, 2, 1, "No data", ""},
    {DS_RUNNING, 0, 1, disabled, configure},
    {DS_RUNNING, 3, 0, disabled, configure},
    {DS_RUNNING, 1, 0, unsupported, configure},
    {DS_RUNNING, 2, 0, unsupported, configure},
    {DS_RUNNING, 1, 1, "no symbols", ""},
    {DS_RUNNING, 2, 1, "no symbols", ""},
  };
  CCodeProfileWindow* window = Window();
  for (const EmptyCase& c : cases) {
    ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), c.source, false), 0);
    CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(U32(c.source))].store(c.capable);
    EXPECT_EQ(window->GetEmptyWindowText(c.state).toStdString(), c.text)
        << "state " << c.state << ", source " << c.source << ", capable " << int(c.capable);
    EXPECT_EQ(window->GetEmptyWindowButtonText(c.state).toStdString(), c.button)
        << "state " << c.state << ", source " << c.source << ", capable " << int(c.capable);
  }

  // The button runs Tools.TraceSettings, which opens the trace settings.
  QAction* settings = GetCommandAction(kToolsTraceSettings);
  ASSERT_NE(settings, nullptr);
  int ran = 0;
  QObject::connect(settings, &QAction::triggered, window, [&ran] { ++ran; });
  QStringList dialogs;
  ModalAnswer<QDialog> answer([&dialogs](QDialog* dialog) {
    dialogs << dialog->metaObject()->className();
    dialog->reject();
  });
  QPushButton* button = window->findChild<QPushButton*>("buttonEmptyWindow");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(dialogs, QStringList{"CTraceSettingsDialog"});
}

}  // namespace tarsus::test::cprofile_session
