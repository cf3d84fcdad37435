// The breakpoint list without a window: its records over a sequence of the
// engine's lists and events, the jobs its changes schedule, the verdict at a
// halt (skip count, task, condition) and the relocation of breakpoints when
// the program is opened again, as tables of cases on the engine each case
// gets, with the demo firmware's lines where a program is needed.
#include "values/BreakpointList.h"

#include "device/Device.h"
#include "device/DeviceJob.h"
#include "device/DeviceJobLayouts.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/DemoRebuild.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

std::string HexText(U64 value)
{
  return "0x" + QString::number(value, 16).toStdString();
}

// "0x2000 BP_STATE_ON" per address record, "L42 BP_STATE_ON" per source-line
// record, then " D" for derived and " if <condition>"; ", " between them.
std::string RecordsText(const BreakpointList& list)
{
  std::string text;
  for (const BreakpointRecord& r : list.GetBreakpoints(false)) {
    if (!text.empty())
      text += ", ";
    text += r.IsSourceBreakpoint() ? "L" + std::to_string(r.location.line) : HexText(r.address);
    text += std::string(" ") + BPStateToString(r.state);
    if (r.derived)
      text += " D";
    if (!r.condition.isEmpty())
      text += " if " + r.condition.toStdString();
  }
  return text;
}

void RemoveBreakpoint(U32 address)
{
  CDevice::Instance()->BpListRemove(CDevice::Instance()->BpListFind(address));
}

// The jobs the list schedules, answered by the test without effect on the
// engine's lists: "SET_BP 0x100 BP_STATE_ON", "SET_BPS 3", "CLEAR_BPS 2", ...
class ListJobs {
public:
  ListJobs() : m_next(CDevice::Instance()->NextJobId())
  {
    CDevice::Instance()->SetJobRunHook([this](DEVICE_JOB* job, I64* result) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_jobs.push_back(Describe(job));
      *result = 0;
      return true;
    });
  }
  ~ListJobs() { CDevice::Instance()->SetJobRunHook(nullptr); }
  ListJobs(const ListJobs&) = delete;
  ListJobs& operator=(const ListJobs&) = delete;

  // Those scheduled since the last call, once the device thread ran them.
  std::vector<std::string> Take()
  {
    CDevice* device = CDevice::Instance();
    const U64 end = device->NextJobId();
    for (; m_next < end; ++m_next)
      for (int round = 0; round < 600000 && device->GetJobOutcome(m_next) < 0; ++round)
        QThread::usleep(100);
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> jobs;
    jobs.swap(m_jobs);
    return jobs;
  }

private:
  static std::string Describe(DEVICE_JOB* job)
  {
    switch (job->Type) {
    case JT_SET_BP: {
      JobFields<JT_SET_BP> f;
      f.Unpack(job);
      return "SET_BP " + HexText(f.address) + " " + BPStateToString(f.state);
    }
    case JT_SET_BPS: {
      JobFields<JT_SET_BPS> f;
      f.Unpack(job);
      return "SET_BPS " + std::to_string(f.count) + " " + BPStateToString(f.state);
    }
    case JT_CLEAR_BP: {
      JobFields<JT_CLEAR_BP> f;
      f.Unpack(job);
      return "CLEAR_BP " + HexText(f.address);
    }
    case JT_CLEAR_BPS: {
      JobFields<JT_CLEAR_BPS> f;
      f.Unpack(job);
      return "CLEAR_BPS " + std::to_string(f.count);
    }
    case JT_CLEAR_ALL_BPS:
      return "CLEAR_ALL_BPS";
    case JT_SET_WPS:
    case JT_CLEAR_WPS: {
      JobFields<JT_SET_WPS> f;
      f.Unpack(job);
      return std::string(job->Type == JT_SET_WPS ? "SET_WPS " : "CLEAR_WPS ") + std::to_string(f.count);
    }
    case JT_CLEAR_ALL_WPS:
      return "CLEAR_ALL_WPS";
    case JT_SET_TPS:
    case JT_CLEAR_TPS: {
      JobFields<JT_SET_TPS> f;
      f.Unpack(job);
      return std::string(job->Type == JT_SET_TPS ? "SET_TPS " : "CLEAR_TPS ") + std::to_string(f.count);
    }
    case JT_CLEAR_ALL_TPS:
      return "CLEAR_ALL_TPS";
    case JT_RESET_BPS:
      return "RESET_BPS";
    default:
      return "job " + std::to_string(job->Type);
    }
  }

  U64 m_next;
  std::mutex m_lock;
  std::vector<std::string> m_jobs;
};

using Jobs = std::vector<std::string>;

// ---- Without a program ----

// A list without records answers the default records everywhere.
TEST(BreakpointList, LookUpsWithoutRecords)
{
  const BreakpointList list;
  for (const BreakpointRecord& r : {list.GetBreakpoint(U64(0x100)), list.GetBreakpoint(CSrcLoc(5, 7)),
                                    list.GetBreakpoint(QString("0x100")), list.GetBreakpoint(QString("a.c:3"))}) {
    EXPECT_EQ(r.address, ~0ull);
    EXPECT_FALSE(r.location.IsUsable());
    EXPECT_EQ(r.state, BP_STATE_OFF);
    EXPECT_FALSE(r.NamesBreakpoint());
  }
  EXPECT_TRUE(list.GetBreakpoints(false).isEmpty());
  EXPECT_FALSE(list.IsBreakpointSetOnAddr(0x100, BP_STATE_ON, BP_TYPE_HARD));
  EXPECT_TRUE(list.GetDataBreakpoints(QStringList{"0x20000000"}).isEmpty());
  EXPECT_TRUE(list.GetDataBreakpointsAt(~0ull).isEmpty());
  EXPECT_FALSE(list.GetTracepoint(U64(0x100)).Exists());
  EXPECT_FALSE(list.GetTracepoint(QString("0x100")).Exists());
  EXPECT_TRUE(list.GetNextCodeLoc(CSrcLoc(3, 4)).IsEmpty());
  EXPECT_TRUE(list.GetUserFileEntries().isEmpty());
}

// The records after each refresh over a sequence of the engine's lists:
// they keep what only the list knows (a condition) while the engine keeps
// the address, lose it with the address, and leave out run control's hidden
// breakpoint. Each refresh is one Changed().
TEST(BreakpointList, RecordsFollowTheEngineAtEachEvent)
{
  CDevice* device = CDevice::Instance();
  BreakpointList list;
  int changes = 0;
  QObject::connect(&list, &BreakpointList::Changed, [&changes] { ++changes; });
  const struct {
    const char* what;
    std::function<void()> engine;
    std::function<void()> event;
    std::string records;
  } steps[] = {
    {"a breakpoint set", [&] { device->BpListInsert(0x2000, BP_STATE_ON, BP_TYPE_ANY); },
     [&] { list.OnDeviceBPStateChanged(); }, "0x2000 BP_STATE_ON"},
    {"a second one, in address order", [&] { device->BpListInsert(0x1000, BP_STATE_DISABLED, BP_TYPE_HARD); },
     [&] { list.OnDeviceHaltDone(0, HALT_REASON_HALTED); }, "0x1000 BP_STATE_DISABLED, 0x2000 BP_STATE_ON"},
    {"an edit, then a state change: the condition stays",
     [&] {
       BreakpointRecord record = list.GetBreakpoint(U64(0x2000));
       record.condition = "x > 1";
       list.EditBreakpoint(record);
       device->BpListInsert(0x2000, BP_STATE_DISABLED, BP_TYPE_SOFT);
     },
     [&] { list.OnDeviceBPStateChanged(); }, "0x1000 BP_STATE_DISABLED, 0x2000 BP_STATE_DISABLED if x > 1"},
    {"run control's hidden breakpoint is left out",
     [&] {
       device->BpListInsert(0x3000, BP_STATE_ON_HIDDEN, BP_TYPE_ANY);
       device->TempBPAddr = 0x3000;
     },
     [&] { list.OnDeviceBPStateChanged(); }, "0x1000 BP_STATE_DISABLED, 0x2000 BP_STATE_DISABLED if x > 1"},
    {"gone from the engine, gone with its condition",
     [&] {
       RemoveBreakpoint(0x3000);
       device->TempBPAddr = ~0ull;
       RemoveBreakpoint(0x2000);
     },
     [&] { list.OnDeviceDisconnectDone(); }, "0x1000 BP_STATE_DISABLED"},
    {"set again: a new record", [&] { device->BpListInsert(0x2000, BP_STATE_ON, BP_TYPE_ANY); },
     [&] { list.Refresh(); }, "0x1000 BP_STATE_DISABLED, 0x2000 BP_STATE_ON"},
    {"all cleared", [&] {
       RemoveBreakpoint(0x1000);
       RemoveBreakpoint(0x2000);
     },
     [&] { list.OnDeviceBPStateChanged(); }, ""},
  };
  int expectedChanges = 0;
  for (const auto& step : steps) {
    step.engine();
    // The edit refreshes by itself.
    expectedChanges = changes + 1;
    step.event();
    EXPECT_EQ(RecordsText(list), step.records) << step.what;
    EXPECT_EQ(changes, expectedChanges) << step.what;
  }
}

// Data breakpoints and tracepoints are the engine's, read at each refresh,
// and found by their command arguments, address and location text.
TEST(BreakpointList, DataBreakpointsAndTracepointsAreTheEngines)
{
  CDevice* device = CDevice::Instance();
  BreakpointList list;
  WP wp{};
  wp.Addr = 0x20000010;
  wp.AccessType = AT_READ_WRITE;
  wp.AccessSize = AW_ANY;
  wp.ValueMask = ~0ull;
  wp.State = BP_STATE_ON;
  wp.InUse = 1;
  ASSERT_GE(device->WpListInsert(wp), 0);
  TP tp{};
  tp.Operation = TP_OP_STOP;
  tp.Addr = 0x2008;
  tp.State = BP_STATE_ON;
  ASSERT_GE(device->TpListInsert(tp), 0);
  EXPECT_TRUE(list.GetDataBreakpoints().isEmpty()) << "before the refresh";
  list.OnDeviceWPStateChanged();
  ASSERT_EQ(list.GetDataBreakpoints().size(), 1);
  EXPECT_EQ(list.GetDataBreakpointsAt(0x20000010).size(), 1);
  EXPECT_TRUE(list.GetDataBreakpointsAt(0x20000014).isEmpty());
  EXPECT_EQ(list.GetDataBreakpoints(QStringList{"0x20000010"}).size(), 1);
  EXPECT_TRUE(list.GetDataBreakpoints(QStringList{"0x20000010", "0", "AT_WRITE_ONLY"}).isEmpty());
  EXPECT_EQ(list.GetTracepoint(U64(0x2008)).Operation, TP_OP_STOP);
  EXPECT_TRUE(list.GetTracepoint(QString("0x2008")).Exists());
  EXPECT_FALSE(list.GetTracepoint(QString("0x200C")).Exists());
  const QStringList lines = list.GetUserFileEntries();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(BreakpointList::IsUserFileLine(lines[0], 1)) << lines[0].toStdString();
  EXPECT_TRUE(BreakpointList::IsUserFileLine(lines[1], 2)) << lines[1].toStdString();
}

// ---- Jobs ----

// The jobs of each operation: the single-record forms are lists of one, a
// list of more than 256 records goes in two jobs, an empty one in none.
TEST(BreakpointList, EachOperationSchedulesItsJobs)
{
  ListJobs jobs;
  BreakpointList list;
  QList<DataBreakpointRecord> watches;
  QList<TracepointRecord> tracepoints;
  for (U32 i = 0; i < 300; ++i) {
    DataBreakpointRecord d;
    d.Addr = 0x20000000 + 4 * i;
    d.State = BP_STATE_ON;
    watches << d;
    TracepointRecord t;
    t.Addr = 0x100 + 2 * i;
    tracepoints << t;
  }
  const struct {
    const char* what;
    std::function<void()> run;
    Jobs expected;
  } cases[] = {
    {"off", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_OFF, BP_TYPE_ANY); },
     {"SET_BP 0x100 BP_STATE_OFF"}},
    {"on", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_ON, BP_TYPE_HARD); }, {"SET_BP 0x100 BP_STATE_ON"}},
    {"disabled", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_DISABLED, BP_TYPE_SOFT); },
     {"SET_BP 0x100 BP_STATE_DISABLED"}},
    {"hidden: none", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_ON_HIDDEN, BP_TYPE_ANY); }, {}},
    {"mixed: none", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_MIXED, BP_TYPE_ANY); }, {}},
    {"beyond the states: none", [] { BreakpointList::SetBreakpointAsync(0x100, 6, BP_TYPE_ANY); }, {}},
    {"two data breakpoints", [&] { BreakpointList::SetDataBreakpointsAsync(watches.mid(0, 2)); }, {"SET_WPS 2"}},
    {"300 data breakpoints", [&] { BreakpointList::ClearDataBreakpointsAsync(watches); },
     {"CLEAR_WPS 256", "CLEAR_WPS 44"}},
    {"one data breakpoint", [&] { BreakpointList::SetDataBreakpointAsync(watches.first()); }, {"SET_WPS 1"}},
    {"no data breakpoints", [] { BreakpointList::SetDataBreakpointsAsync({}); }, {}},
    {"all data breakpoints", [] { BreakpointList::ClearAllDataBreakpointsAsync(); }, {"CLEAR_ALL_WPS"}},
    {"257 tracepoints", [&] { BreakpointList::SetTracepointsAsync(tracepoints.mid(0, 257)); },
     {"SET_TPS 256", "SET_TPS 1"}},
    {"one tracepoint cleared", [&] { BreakpointList::ClearTracepointAsync(tracepoints.first()); }, {"CLEAR_TPS 1"}},
    {"all tracepoints", [] { BreakpointList::ClearAllTracepointsAsync(); }, {"CLEAR_ALL_TPS"}},
    {"everything", [&] { list.ClearAll(); }, {"CLEAR_ALL_BPS", "CLEAR_ALL_WPS", "CLEAR_ALL_TPS"}},
    {"a reset zeroes the hit counts", [&] { list.OnDeviceResetDone(0, RESET_MODES(0)); }, {"RESET_BPS"}},
  };
  for (const auto& c : cases) {
    c.run();
    EXPECT_EQ(jobs.Take(), c.expected) << c.what;
  }
}

// ---- The verdict at a halt ----

// Hit h of a breakpoint that skips s hits, with and without reload.
TEST(BreakpointVerdict, SkipCounts)
{
  const struct {
    U64 hits;
    I32 skip;
    bool reload;
    bool skips;
  } cases[] = {
    {1, 0, false, false}, {1, -1, true, false}, {1, 2, false, true},  {2, 2, false, true},  {3, 2, false, false},
    {4, 2, false, false}, {6, 2, false, false}, {3, 2, true, false},  {4, 2, true, true},   {5, 2, true, true},
    {6, 2, true, false},  {1, 1, true, true},   {2, 1, true, false},  {3, 1, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BreakpointList::SkipsHit(c.hits, c.skip, c.reload), c.skips)
        << "hit " << c.hits << " skip " << c.skip << (c.reload ? " reload" : "");
}

// Whether a hit counts, for a record's state, skip count, task and
// condition at the engine's hit count. No RTOS plug-in: the current task is
// 0. A condition the evaluator cannot build stops.
TEST(BreakpointVerdict, HitCountsByStateSkipTaskAndCondition)
{
  constexpr U32 kAddress = 0x1000;
  const struct {
    const char* what;
    BP_STATES state;
    U32 skip;
    bool reload;
    const char* task;
    const char* condition;
    U64 hits;
    bool counts;
  } cases[] = {
    {"no filter", BP_STATE_ON, 0, false, "", "", 1, true},
    {"skipped", BP_STATE_ON, 2, false, "", "", 2, false},
    {"past the skip count", BP_STATE_ON, 2, false, "", "", 3, true},
    {"the reload's skip", BP_STATE_ON, 2, true, "", "", 4, false},
    {"disabled: no filter applies", BP_STATE_DISABLED, 2, false, "", "", 1, true},
    {"another task", BP_STATE_ON, 0, false, "16", "", 1, false},
    {"the current task", BP_STATE_ON, 0, false, "0", "", 1, true},
    {"a task the table lacks is 0", BP_STATE_ON, 0, false, "Idle", "", 1, true},
    {"the skip before the task", BP_STATE_ON, 1, false, "0", "", 1, false},
    {"a true condition", BP_STATE_ON, 0, false, "", "2 > 1", 1, true},
    {"a false condition", BP_STATE_ON, 0, false, "", "1 > 2", 1, false},
    {"a condition short of an operand", BP_STATE_ON, 0, false, "", "1 +", 1, true},
    {"the task before the condition", BP_STATE_ON, 0, false, "16", "2 > 1", 1, false},
  };
  for (const auto& c : cases) {
    CDevice* device = CDevice::Instance();
    BreakpointList list;
    ASSERT_GE(device->BpListInsert(kAddress, c.state, BP_TYPE_ANY), 0) << c.what;
    list.Refresh();
    BreakpointRecord record = list.GetBreakpoint(U64(kAddress));
    record.skipCount = c.skip;
    record.reloadSkip = c.reload;
    record.taskName = c.task;
    record.condition = c.condition;
    list.EditBreakpoint(record);
    EXPECT_EQ(list.HitCounts(kAddress, c.hits), c.counts) << c.what;
    RemoveBreakpoint(kAddress);
  }
  // An address without a breakpoint stops.
  BreakpointList list;
  EXPECT_TRUE(list.HitCounts(0x2000));
}

// With trigger on change the first value only records; the value kept in
// the record is what the next hit compares with.
TEST(BreakpointVerdict, TriggerOnChangeRecordsTheFirstValue)
{
  constexpr U32 kAddress = 0x1000;
  CDevice* device = CDevice::Instance();
  BreakpointList list;
  ASSERT_GE(device->BpListInsert(kAddress, BP_STATE_ON, BP_TYPE_ANY), 0);
  list.Refresh();
  BreakpointRecord record = list.GetBreakpoint(U64(kAddress));
  record.condition = "3";
  record.triggerOnChange = true;
  list.EditBreakpoint(record);
  EXPECT_FALSE(list.HitCounts(kAddress)) << "the first value";
  EXPECT_EQ(list.GetBreakpoint(U64(kAddress)).lastConditionValue, 3u);
  EXPECT_FALSE(list.HitCounts(kAddress)) << "unchanged";
  record = list.GetBreakpoint(U64(kAddress));
  record.condition = "4";
  list.EditBreakpoint(record);
  EXPECT_TRUE(list.HitCounts(kAddress)) << "changed";
  RemoveBreakpoint(kAddress);
}

// ---- On the demo's lines ----

class BreakpointListDemo : public LoadedDemoTest {
protected:
  static CSrcLoc Line(const char* text) { return CSrcLoc::FromText(text, false); }
};

// A line's breakpoint is a record of the line with a derived record per
// code address; its state and actual type are the addresses', mixed when
// they differ.
TEST_F(BreakpointListDemo, SourceLineRecordsTakeTheirAddresses)
{
  CDevice* device = CDevice::Instance();
  const CSrcLoc line = Line("inline.h:21");
  ASSERT_TRUE(line.IsUsable());
  const QAddrList addresses = BreakpointList::GetCodeAddresses(line);
  ASSERT_EQ(addresses.size(), 2);
  BreakpointList list;
  list.AddSourceBreakpoint(line, BP_STATE_ON, BP_TYPE_ANY);
  for (U32 address : addresses)
    ASSERT_GE(device->BpListInsert(address, BP_STATE_ON, BP_TYPE_ANY), 0);
  list.Refresh();
  EXPECT_EQ(RecordsText(list), "L21 BP_STATE_ON, " + HexText(addresses[0]) + " BP_STATE_ON D, " +
                                   HexText(addresses[1]) + " BP_STATE_ON D");
  EXPECT_EQ(list.GetDerivedAddresses(line).size(), 2);
  EXPECT_EQ(list.GetBreakpoints(true).size(), 1);
  EXPECT_EQ(list.GetBreakpoint(QString("inline.h:21")).location, line);
  // A condition of the line goes to each address.
  BreakpointRecord record = list.GetBreakpoint(line);
  record.condition = "1";
  list.EditBreakpoint(record);
  EXPECT_EQ(list.GetBreakpoint(U64(addresses[1])).condition, QString("1"));

  ASSERT_GE(device->BpListInsert(addresses[1], BP_STATE_DISABLED, BP_TYPE_ANY), 0);
  list.OnDeviceBPStateChanged();
  EXPECT_EQ(list.GetBreakpoint(line).state, BP_STATE_MIXED);
  EXPECT_TRUE(list.IsBreakpointSetOnAddr(addresses[0], BP_STATE_ON, list.GetBreakpoint(U64(addresses[0])).actualType));
  RemoveBreakpoint(addresses[0]);
  RemoveBreakpoint(addresses[1]);
}

// Lines added or removed above a breakpoint move it with its properties; a
// breakpoint on a removed line goes to the edit's first line.
TEST_F(BreakpointListDemo, SourceEditsMoveTheBreakpointsBelow)
{
  ListJobs jobs;
  const CSrcLoc line = Line("main.c:42");
  ASSERT_TRUE(line.IsUsable());
  const struct {
    const char* what;
    U32 editLine;
    int delta;
    U32 movedTo;
  } cases[] = {
    {"two lines added above", 40, 2, 44},
    {"one line removed above", 40, -1, 41},
    {"its own line removed", 42, -3, 42},
    {"lines added below: stays", 43, 5, 42},
  };
  for (const auto& c : cases) {
    BreakpointList list;
    list.SetHooks({[](const QString&) { return true; }, nullptr});  // unsaved: lines stay where they are put
    list.SetBreakpointsOnSrcLoc(line, BP_STATE_ON, BP_TYPE_ANY);
    jobs.Take();
    list.OnSourceEdited(CSrcLoc(line.file, c.editLine), c.delta);
    jobs.Take();
    const CSrcLoc moved(line.file, c.movedTo);
    EXPECT_TRUE(list.GetBreakpoint(moved).IsSourceBreakpoint()) << c.what << ": " << RecordsText(list);
    EXPECT_EQ(list.GetBreakpoints(true).size(), 1) << c.what << ": " << RecordsText(list);
  }
}

// A program opened again moves each source breakpoint to where its line's
// code now is: a line without code goes to the next code line, kept as it
// was when that line has the text it had, else disabled; a line after the
// file's last code keeps its place, disabled. Another program clears all.
TEST_F(BreakpointListDemo, RelocationFollowsTheLinesCodeAndText)
{
  ListJobs jobs;
  BreakpointList probe;
  const CSrcLoc noCode = Line("main.c:39");
  const CSrcLoc next = probe.GetNextCodeLoc(noCode);
  ASSERT_TRUE(next.IsUsable());
  ASSERT_GT(next.line, noCode.line);
  CSrcLoc::GetFileText(next, true);
  const QString nextText = CSrcLoc::GetTextLine(next).simplified();
  const struct {
    const char* what;
    const char* line;
    bool sameText;  // the record's text is that of the line it goes to
    U32 movedTo;    // 0: stays
    BP_STATES state;
  } cases[] = {
    {"no code, the next line's text", "main.c:39", true, next.line, BP_STATE_ON},
    {"no code, other text", "main.c:39", false, next.line, BP_STATE_DISABLED},
    {"code, other text", "main.c:42", false, 0, BP_STATE_DISABLED},
    {"after the last code", "main.c:64", false, 0, BP_STATE_DISABLED},
  };
  for (const auto& c : cases) {
    BreakpointList list;
    const CSrcLoc from = Line(c.line);
    ASSERT_TRUE(from.IsUsable()) << c.what;
    list.AddSourceBreakpoint(from, BP_STATE_ON, BP_TYPE_ANY);
    BreakpointRecord record = list.GetBreakpoint(from);
    record.sourceText = c.sameText ? nextText : QStringLiteral("something else");
    record.condition = "x";
    list.RelocateSourceBreakpoint(record);
    const CSrcLoc to = c.movedTo ? CSrcLoc(from.file, c.movedTo) : from;
    const BreakpointRecord moved = list.GetBreakpoint(to);
    EXPECT_TRUE(moved.IsSourceBreakpoint()) << c.what << ": " << RecordsText(list);
    EXPECT_EQ(moved.state, c.state) << c.what;
    EXPECT_EQ(moved.condition, QString("x")) << c.what;
    if (c.movedTo)
      EXPECT_FALSE(list.GetBreakpoint(from).IsSourceBreakpoint()) << c.what;
    jobs.Take();
  }

  BreakpointList list;
  EXPECT_FALSE(list.OnProgramOpened("a.elf")) << "the first program";
  EXPECT_EQ(jobs.Take(), (Jobs{"CLEAR_ALL_BPS", "CLEAR_ALL_WPS", "CLEAR_ALL_TPS"}));
  EXPECT_TRUE(list.OnProgramOpened("a.elf")) << "the same again";
  EXPECT_EQ(jobs.Take(), Jobs{});
  EXPECT_FALSE(list.OnProgramOpened("b.elf"));
  EXPECT_EQ(jobs.Take(), (Jobs{"CLEAR_ALL_BPS", "CLEAR_ALL_WPS", "CLEAR_ALL_TPS"}));
}

// The user file's lines set what they name, once the engine lists them
// with the conditions and skip counts of the lines.
TEST_F(BreakpointListDemo, UserFileLinesSetTheirBreakpoints)
{
  CDevice* device = CDevice::Instance();
  BreakpointList list;
  list.ReadUserFileLines({"Breakpoint=00001000, State=BP_STATE_ON, Condition=\"x > 1\", SkipCount=3",
                          "\"Breakpoint=00002000, State=BP_STATE_DISABLED\"", "Unrelated=1", "Tracepoint=zzz"});
  device->WaitForJobType(JT_SET_BP, false, 2000);
  list.Refresh();
  EXPECT_EQ(RecordsText(list), "0x1000 BP_STATE_ON if x > 1, 0x2000 BP_STATE_DISABLED");
  EXPECT_EQ(list.GetBreakpoint(U64(0x1000)).skipCount, 3u);
  const QStringList lines = list.GetUserFileEntries();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(BreakpointRecord::FromUserFileLine(lines[0]).condition, QString("x > 1"));
  RemoveBreakpoint(0x1000);
  RemoveBreakpoint(0x2000);
}

// ---- Data named like numbers ----

// The demo built again with variables whose names are hexadecimal numbers
// too; nm gives their addresses.
class BreakpointListHexNames : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(dir_.isValid());
    elf_ = dir_.filePath("hexnames.elf").toStdString();
    const std::vector<SourceEdit> edits{
      {"demo/types.c", 0, "volatile uint32_t g_tick;", "volatile uint32_t adc;\nvolatile uint32_t cafe[2];\n"}};
    ASSERT_EQ(BuildDemoCopy(TARSUS_SOURCE_DIR "/firmware", dir_.filePath("copy").toStdString(), edits, elf_), "");
    program_ = std::make_unique<LoadedProgram>(elf_);
    ASSERT_TRUE(program_->Ok());
  }
  void TearDown() override { program_.reset(); }
  U32 Nm(const char* name) const { return static_cast<U32>(std::stoul(NmAddressText(elf_, name), nullptr, 16)); }

  QTemporaryDir dir_;
  std::string elf_;
  std::unique_ptr<LoadedProgram> program_;
};

// A data breakpoint on a variable named adc comes back from the user file on
// adc, not on the address 0xADC; one on an address comes back on it. A
// function's name (add) stays a number: no data breakpoint watches code.
TEST_F(BreakpointListHexNames, UserFileDataBreakpointsComeBackOnTheirNamesAndAddresses)
{
  const U32 adc = Nm("adc");
  const U32 cafe = Nm("cafe");
  ASSERT_NE(adc, 0xADCu);
  const struct {
    const char* location;  // as a command's first argument
    int form;
    U32 address;
    const char* text;  // the user file's location text
  } cases[] = {
    {"adc", 1, adc, "adc"},
    {"cafe", 1, cafe, "cafe"},
    {"cafe[1]", 1, cafe + 4, "cafe[1]"},
    {"0xADC", 0, 0xADC, "00000ADC"},
    {"20000010", 0, 0x20000010, "20000010"},
    {"add", 0, 0xADD, "00000ADD"},
  };
  CDevice* device = CDevice::Instance();
  BreakpointList list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    // The address form takes a mask before the access type.
    const QStringList args = c.form == 0 ? QStringList{c.location, "0", "AT_READ_WRITE"}
                                         : QStringList{c.location, "AT_READ_WRITE"};
    DataBreakpointRecord record;
    ASSERT_EQ(DataBreakpointRecord::FromCommandArgs(record, args), c.form);
    EXPECT_EQ(record.Addr, c.address);
    EXPECT_EQ(record.GetLocationText(), c.text);
    record.State = BP_STATE_ON;
    const DataBreakpointRecord back = DataBreakpointRecord::FromUserFileLine(record.ToUserFileLine());
    EXPECT_TRUE(back.Exists());
    EXPECT_EQ(back.Addr, c.address);
    EXPECT_EQ(back.GetLocationText(), c.text);
    EXPECT_EQ(back.AccessType, U32(AT_READ_WRITE));
    ASSERT_GE(device->WpListInsert(record), 0);
  }
  // The list writes the engine's records and reads them back into it.
  list.OnDeviceWPStateChanged();
  const QStringList lines = list.GetUserFileEntries();
  ASSERT_EQ(lines.size(), int(std::size(cases)));
  for (const DataBreakpointRecord& r : list.GetDataBreakpoints())
    ASSERT_GE(device->WpListRemove(device->WpListFind(r)), 0);
  list.OnDeviceWPStateChanged();
  ASSERT_TRUE(list.GetDataBreakpoints().isEmpty());
  const U64 firstJob = device->NextJobId();
  list.ReadUserFileLines(lines);
  for (U64 job = firstJob; job < device->NextJobId(); ++job)
    for (int round = 0; round < 600000 && device->GetJobOutcome(job) < 0; ++round)
      QThread::usleep(100);
  list.OnDeviceWPStateChanged();
  QStringList read;
  for (const DataBreakpointRecord& r : list.GetDataBreakpoints())
    read << r.GetLocationText() + "@" + QString::number(r.Addr, 16);
  QStringList wanted;
  for (const auto& c : cases)
    wanted << QString::fromLatin1(c.text) + "@" + QString::number(c.address, 16);
  read.sort();
  wanted.sort();
  EXPECT_EQ(read, wanted);
  for (const DataBreakpointRecord& r : list.GetDataBreakpoints())
    device->WpListRemove(device->WpListFind(r));
}

}  // namespace
}  // namespace tarsus::test
