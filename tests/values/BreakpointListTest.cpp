// The breakpoint list without a window: its records after each of the
// engine's events over a sequence of engine lists, the texts and arguments
// it reads, the jobs its changes schedule, and the source breakpoints on the
// demo firmware's lines with their code addresses from the line table.
#include "values/BreakpointList.h"

#include "device/Device.h"
#include "device/DeviceJob.h"
#include "device/DeviceJobLayouts.h"
#include "symbols/store/ElfApi.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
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

// "0x2000 on any" per instruction record, "L42 on" per source record (its
// line), then " D" for derived and " if <condition>"; ", " between records.
std::string RecordsText(const BreakpointList& list)
{
  std::string text;
  for (const BreakpointRecord& r : list.GetRecords()) {
    if (!text.empty())
      text += ", ";
    text += r.location.IsUsable() ? "L" + std::to_string(r.location.line) : HexText(r.address);
    text += std::string(" ") + BPStateToString(r.state);
    if (!r.location.IsUsable())
      text += std::string(" ") + BPTypeToString(r.permittedType);
    if (r.derived)
      text += " D";
    if (!r.condition.isEmpty())
      text += " if " + r.condition.toStdString();
  }
  return text;
}

std::string DataText(const QList<DataBreakpointRecord>& records)
{
  std::string text;
  for (const DataBreakpointRecord& r : records)
    text += (text.empty() ? "" : ", ") + HexText(r.Addr) + "/" + std::to_string(r.AccessType);
  return text;
}

std::string TracepointsText(const BreakpointList& list)
{
  std::string text;
  for (const TracepointRecord& r : list.GetTracepoints())
    text += (text.empty() ? "" : ", ") + std::string(r.operation == TP_OP_START ? "start " : "stop ") +
            HexText(r.address) + " " + BPStateToString(r.state) + (r.symbolic ? " S" : "");
  return text;
}

void RemoveBreakpoint(U32 address)
{
  CDevice::Instance()->BpListRemove(CDevice::Instance()->BpListFind(address));
}

WP Watch(U32 address, U32 accessType)
{
  WP record{};
  record.Addr = address;
  record.AccessType = accessType;
  record.AccessSize = AW_ANY;
  record.ValueMask = ~0ull;
  record.State = BP_STATE_ON;
  return record;
}

TP Tracepoint(TP_OPERATIONS operation, U64 address, U8 state, bool fromSource)
{
  TP tp{};
  tp.Operation = static_cast<U8>(operation);
  tp.Addr = address;
  tp.State = state;
  tp.FromSource = fromSource ? 1 : 0;
  return tp;
}

// The jobs the list's operations schedule, answered by the test without
// effect: "SET_BP 0x100 on", "SET_BPS 3", "CLEAR_BPS 2", ... in order.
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
    case JT_SET_TPS:
    case JT_CLEAR_TPS: {
      JobFields<JT_SET_TPS> f;
      f.Unpack(job);
      return std::string(job->Type == JT_SET_TPS ? "SET_TPS " : "CLEAR_TPS ") + std::to_string(f.count);
    }
    case JT_CLEAR_ALL_TPS:
      return "CLEAR_ALL_TPS";
    default:
      return "job " + std::to_string(job->Type);
    }
  }

  U64 m_next;
  std::mutex m_lock;
  std::vector<std::string> m_jobs;
};

// ---- Without a program ----

// A list without records answers the default record everywhere.
TEST(BreakpointList, LookUpsWithoutRecords)
{
  const BreakpointList list;
  for (const BreakpointRecord& r : {list.GetBreakpoint(U64(0x100)), list.GetBreakpoint(CSrcLoc(5, 7)),
                                    list.GetBreakpoint(QString("0x100")), list.GetBreakpoint(QString("a.c:3")),
                                    list.GetBreakpoint(QString("main"))}) {
    EXPECT_EQ(r.address, ~0ull);
    EXPECT_TRUE(r.location.IsEmpty());
    EXPECT_EQ(r.permittedType, BP_TYPE_ANY);
    EXPECT_EQ(r.actualType, BP_TYPE_HARD);
    EXPECT_EQ(r.state, BP_STATE_OFF);
    EXPECT_FALSE(r.NamesBreakpoint());
  }
  EXPECT_FALSE(list.HasBreakpointOnAddr(0x100, BP_STATE_OFF, BP_TYPE_ANY));
  EXPECT_TRUE(list.GetDataBreakpoints({"0x20000000"}).isEmpty());
  EXPECT_EQ(list.GetTracepoint(U64(0x100)).address, ~0ull);
  EXPECT_EQ(list.GetTracepoint(QString("0x100")).state, BP_STATE_OFF);
  // Neither an invalid location nor one without a program has a code line.
  EXPECT_TRUE(list.GetNextCodeLoc(CSrcLoc(CSrcLoc::kInvalidFile, 3)).IsEmpty());
}

// The code records after each of the engine's code events, over a sequence
// of the engine's lists: they follow its order, keep what only the list
// knows (a condition) while the engine keeps the address, lose it with the
// address, and leave out run control's hidden breakpoint.
TEST(BreakpointList, CodeRecordsFollowTheEngineEvents)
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
     [&] { list.OnDeviceSetBPDone(0x2000); }, "0x2000 BP_STATE_ON BP_TYPE_ANY"},
    {"a second one, in the engine's order", [&] { device->BpListInsert(0x1000, BP_STATE_DISABLED, BP_TYPE_HARD); },
     [&] { list.OnDeviceSetBPsDone(0, nullptr); },
     "0x2000 BP_STATE_ON BP_TYPE_ANY, 0x1000 BP_STATE_DISABLED BP_TYPE_HARD"},
    {"an edit, then a state change: the condition stays",
     [&] {
       BreakpointRecord record = list.GetBreakpoint(U64(0x2000));
       record.condition = "x > 1";
       list.EditBreakpoint(record);
       device->BpListInsert(0x2000, BP_STATE_DISABLED, BP_TYPE_SOFT);
     },
     [&] { list.OnDeviceBPStateChanged(); },
     "0x2000 BP_STATE_DISABLED BP_TYPE_SOFT if x > 1, 0x1000 BP_STATE_DISABLED BP_TYPE_HARD"},
    {"run control's hidden breakpoint is left out",
     [&] {
       device->BpListInsert(0x3000, BP_STATE_ON_HIDDEN, BP_TYPE_ANY);
       device->TempBPAddr = 0x3000;
     },
     [&] { list.OnDeviceSetBPDone(0x3000); },
     "0x2000 BP_STATE_DISABLED BP_TYPE_SOFT if x > 1, 0x1000 BP_STATE_DISABLED BP_TYPE_HARD"},
    {"gone from the engine, gone with its condition",
     [&] {
       RemoveBreakpoint(0x3000);
       device->TempBPAddr = ~0ull;
       RemoveBreakpoint(0x2000);
     },
     [&] { list.OnDeviceClearBPDone(0x2000); }, "0x1000 BP_STATE_DISABLED BP_TYPE_HARD"},
    {"set again: a new record", [&] { device->BpListInsert(0x2000, BP_STATE_ON, BP_TYPE_ANY); },
     [&] { list.OnDeviceClearBPsDone(0, nullptr); },
     "0x1000 BP_STATE_DISABLED BP_TYPE_HARD, 0x2000 BP_STATE_ON BP_TYPE_ANY"},
    {"all cleared",
     [&] {
       RemoveBreakpoint(0x1000);
       RemoveBreakpoint(0x2000);
     },
     [&] { list.OnDeviceClearAllBPsDone(); }, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.engine();
    changes = 0;
    s.event();
    EXPECT_EQ(RecordsText(list), s.records);
    EXPECT_EQ(changes, 1);
  }
}

// The data breakpoints and the tracepoints are copies of the engine's lists
// after each of their events; the other lists' events leave them alone.
TEST(BreakpointList, DataBreakpointsAndTracepointsFollowTheEngineEvents)
{
  CDevice* device = CDevice::Instance();
  const TP start = Tracepoint(TP_OP_START, 0x1000, BP_STATE_ON, false);
  const TP stop = Tracepoint(TP_OP_STOP, 0x1010, BP_STATE_DISABLED, true);
  ASSERT_GE(device->TpListInsert(start), 0);
  BreakpointList list;
  EXPECT_EQ(TracepointsText(list), "start 0x1000 BP_STATE_ON") << "read when made";
  const struct {
    const char* what;
    std::function<void()> engine;
    std::function<void()> event;
    std::string data;
    std::string tracepoints;
  } steps[] = {
    {"a data breakpoint set", [&] { device->WpListInsert(Watch(0x20000000, AT_WRITE_ONLY)); },
     [&] { list.OnDeviceSetWPsDone(0, nullptr); }, "0x20000000/1", "start 0x1000 BP_STATE_ON"},
    {"a tracepoint not yet heard of", [&] { device->TpListInsert(stop); },
     [&] { list.OnDeviceWPStateChanged(); }, "0x20000000/1", "start 0x1000 BP_STATE_ON"},
    {"heard of", [] {}, [&] { list.OnDeviceTPStateChanged(); }, "0x20000000/1",
     "start 0x1000 BP_STATE_ON, stop 0x1010 BP_STATE_DISABLED S"},
    {"another data breakpoint", [&] { device->WpListInsert(Watch(0x20000004, AT_READ_WRITE)); },
     [&] { list.OnDeviceWPStateChanged(); }, "0x20000000/1, 0x20000004/2",
     "start 0x1000 BP_STATE_ON, stop 0x1010 BP_STATE_DISABLED S"},
    {"one cleared",
     [&] { device->WpListRemove(device->WpListFind(Watch(0x20000000, AT_WRITE_ONLY))); },
     [&] { list.OnDeviceClearWPsDone(0, nullptr); }, "0x20000004/2",
     "start 0x1000 BP_STATE_ON, stop 0x1010 BP_STATE_DISABLED S"},
    {"a code event changes neither",
     [&] {
       device->WpListRemove(device->WpListFind(Watch(0x20000004, AT_READ_WRITE)));
       device->TpListRemove(device->TpListFind(start));
     },
     [&] { list.OnDeviceBPStateChanged(); }, "0x20000004/2",
     "start 0x1000 BP_STATE_ON, stop 0x1010 BP_STATE_DISABLED S"},
    {"all cleared", [] {}, [&] { list.OnDeviceClearAllWPsDone(); }, "",
     "start 0x1000 BP_STATE_ON, stop 0x1010 BP_STATE_DISABLED S"},
    {"the tracepoint's removal heard", [] {}, [&] { list.OnDeviceTPStateChanged(); }, "",
     "stop 0x1010 BP_STATE_DISABLED S"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.engine();
    s.event();
    EXPECT_EQ(DataText(list.GetDataBreakpoints({"0x20000000"}) + list.GetDataBreakpoints({"0x20000004"})), s.data);
    EXPECT_EQ(TracepointsText(list), s.tracepoints);
  }
  EXPECT_EQ(list.GetTracepoint(U64(0x1010)).operation, TP_OP_STOP);
  EXPECT_EQ(list.GetTracepoint(U64(0x1000)).address, ~0ull);
}

TEST(ParseDataBreakpointArgs, FieldsDefaultsAndTheBadArgument)
{
  const struct {
    QStringList args;
    int result;
    U32 addr, addrMask, accessType, accessSize, match;
    U64 valueMask;
  } cases[] = {
    {{"0x20000000"}, 0, 0x20000000, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ull},
    {{"20000004", "0x3"}, 0, 0x20000004, 3, AT_WRITE_ONLY, AW_ANY, 0, ~0ull},
    {{"0x20000000", "0", "AT_READ_WRITE", "AW_WORD", "5", "0xFF"}, 0, 0x20000000, 0, AT_READ_WRITE, AW_WORD, 5, 0xFF},
    {{"0x20000000", "0", "0", "2"}, 0, 0x20000000, 0, AT_READ_ONLY, AW_HALF_WORD, 0, ~0ull},
    {{"0x20000000", "zz"}, -2, 0x20000000, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ull},
    {{"0x20000000", "0", "NO_SUCH_TYPE"}, -3, 0x20000000, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ull},
    {{"0x20000000", "0", "1", "2", "x"}, -5, 0x20000000, 0, AT_WRITE_ONLY, AW_HALF_WORD, 0, ~0ull},
    {{"no_such_symbol"}, -1, 0, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ull},
    {{}, -1, 0, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ull},
  };
  for (const auto& c : cases) {
    DataBreakpointRecord r;
    const std::string name = c.args.join(", ").toStdString();
    EXPECT_EQ(ParseDataBreakpointArgs(r, c.args), c.result) << name;
    EXPECT_EQ(r.Addr, c.addr) << name;
    if (c.result < 0)
      continue;
    EXPECT_EQ(r.AddrMask, c.addrMask) << name;
    EXPECT_EQ(r.AccessType, c.accessType) << name;
    EXPECT_EQ(r.AccessSize, c.accessSize) << name;
    EXPECT_EQ(r.MatchValue, c.match) << name;
    EXPECT_EQ(r.ValueMask, c.valueMask) << name;
  }
}

// A command's arguments name the data breakpoints whose given fields all
// match; the fields it leaves out match any value.
TEST(BreakpointList, DataBreakpointsNamedByArguments)
{
  CDevice* device = CDevice::Instance();
  WP masked = Watch(0x20000000, AT_WRITE_ONLY);
  masked.AddrMask = 3;
  WP valued = Watch(0x20000000, AT_READ_WRITE);
  valued.AccessSize = AW_WORD;
  valued.MatchValue = 5;
  valued.ValueMask = 0xFF;
  for (const WP& record : {Watch(0x20000000, AT_WRITE_ONLY), masked, valued, Watch(0x20000008, AT_READ_ONLY)})
    ASSERT_GE(device->WpListInsert(record), 0);
  BreakpointList list;
  list.OnDeviceWPStateChanged();
  const struct {
    QStringList args;
    std::string matches;
  } cases[] = {
    {{"0x20000000"}, "0x20000000/1, 0x20000000/1, 0x20000000/2"},
    {{"0x20000000", "0"}, "0x20000000/1, 0x20000000/2"},
    {{"0x20000000", "3"}, "0x20000000/1"},
    {{"0x20000000", "0", "AT_READ_WRITE"}, "0x20000000/2"},
    {{"0x20000000", "0", "AT_READ_WRITE", "AW_WORD", "5", "0xFF"}, "0x20000000/2"},
    {{"0x20000000", "0", "AT_READ_WRITE", "AW_WORD", "6"}, ""},
    {{"0x20000000", "0", "AT_READ_ONLY"}, ""},
    {{"20000008"}, "0x20000008/0"},
    {{"0x20000004"}, ""},
    {{"0x20000000", "zz"}, ""},
    {{}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DataText(list.GetDataBreakpoints(c.args)), c.matches) << c.args.join(", ").toStdString();
}

// What each change schedules: only the states off, on and disabled reach
// the engine; lists of records go in one job of at most 256, an empty list
// in none.
TEST(BreakpointList, ChangesScheduleTheirJobs)
{
  ListJobs jobs;
  BreakpointList list;
  QList<TracepointRecord> tracepoints;
  QList<DataBreakpointRecord> watches;
  for (U32 i = 0; i < 300; ++i) {
    TracepointRecord tp;
    tp.address = 0x1000 + 2 * i;
    tp.state = BP_STATE_ON;
    tracepoints << tp;
    watches << Watch(0x20000000 + 4 * i, AT_WRITE_ONLY);
  }
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> jobs;
  } cases[] = {
    {"off", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_OFF, BP_TYPE_ANY); }, {"SET_BP 0x100 BP_STATE_OFF"}},
    {"on", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_ON, BP_TYPE_ANY); }, {"SET_BP 0x100 BP_STATE_ON"}},
    {"disabled", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_DISABLED, BP_TYPE_ANY); },
     {"SET_BP 0x100 BP_STATE_DISABLED"}},
    {"hidden", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_ON_HIDDEN, BP_TYPE_ANY); }, {}},
    {"mixed", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_MIXED, BP_TYPE_ANY); }, {}},
    {"unknown", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_UNKNOWN, BP_TYPE_ANY); }, {}},
    {"all code breakpoints", [&] { list.ClearAllBreakpointsAsync(); }, {"CLEAR_ALL_BPS"}},
    {"an invalid location", [&] { list.SetBreakpointsOnSrcLoc(CSrcLoc(), BP_STATE_ON, BP_TYPE_ANY); }, {}},
    {"two data breakpoints", [&] { BreakpointList::SetDataBreakpointsAsync(watches.mid(0, 2)); }, {"SET_WPS 2"}},
    {"300 data breakpoints", [&] { BreakpointList::ClearDataBreakpointsAsync(watches); }, {"CLEAR_WPS 256"}},
    {"no data breakpoints", [] { BreakpointList::SetDataBreakpointsAsync({}); }, {}},
    {"one tracepoint", [&] { BreakpointList::SetTracepointsAsync(tracepoints.mid(0, 1)); }, {"SET_TPS 1"}},
    {"300 tracepoints", [&] { BreakpointList::ClearTracepointsAsync(tracepoints); }, {"CLEAR_TPS 256"}},
    {"all tracepoints", [] { BreakpointList::ClearAllTracepointsAsync(); }, {"CLEAR_ALL_TPS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(jobs.Take(), c.jobs);
  }
}

// ---- On a program ----

// The demo firmware in the store; the device thread answers the list's
// jobs without effect, and the test stands in for the engine's list.
class BreakpointListOnProgram : public LoadedDemoTest {
protected:
  void SetUp() override
  {
    LoadedDemoTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    jobs_ = std::make_unique<ListJobs>();
  }
  void TearDown() override
  {
    jobs_.reset();
    LoadedDemoTest::TearDown();
  }

  // The file's first line with that many code addresses (2: two or more);
  // empty when none within its first 200 lines.
  static CSrcLoc LineWithAddresses(const char* file, int count)
  {
    const U32 id = ElfApi::GetSrcFileId(file);
    for (U32 line = 1; line <= 200; ++line) {
      const int n = ElfApi::GetBreakAddrsOfSrcLoc(CSrcLoc(id, line)).size();
      if (count < 2 ? n == count : n >= 2)
        return CSrcLoc(id, line);
    }
    return CSrcLoc();
  }
  static QAddrList Addresses(const CSrcLoc& line) { return ElfApi::GetBreakAddrsOfSrcLoc(line); }

  std::unique_ptr<ListJobs> jobs_;
};

// A source breakpoint asks one job for its line's code addresses, which the
// engine then lists: the source record takes the state of the first, and
// each becomes a derived instruction record. Clearing the line clears them.
TEST_F(BreakpointListOnProgram, SourceBreakpointFollowsItsFirstAddress)
{
  CDevice* device = CDevice::Instance();
  const CSrcLoc one = LineWithAddresses("main.c", 1);
  // The header's functions have a copy in each unit that calls them.
  const CSrcLoc many = LineWithAddresses("inline.h", 2);
  ASSERT_TRUE(one.IsUsable());
  ASSERT_TRUE(many.IsUsable()) << "no line of inline.h with two code addresses";
  const QAddrList addresses = Addresses(many);
  BreakpointList list;

  list.SetBreakpointsOnSrcLoc(one, BP_STATE_ON, BP_TYPE_ANY);
  list.SetBreakpointsOnSrcLoc(many, BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_EQ(jobs_->Take(), (std::vector<std::string>{"SET_BP " + HexText(Addresses(one).first()) + " BP_STATE_ON",
                                                     "SET_BPS " + std::to_string(addresses.size()) + " BP_STATE_ON"}));
  EXPECT_TRUE(list.HasBreakpointOnSrc(many, BP_STATE_ON, BP_TYPE_HARD)) << "kept before the engine answers";

  // The engine's answer: the first address disabled, the others on.
  for (U32 a : addresses)
    device->BpListInsert(a, a == addresses.first() ? BP_STATE_DISABLED : BP_STATE_ON, BP_TYPE_ANY);
  list.OnDeviceSetBPsDone(0, nullptr);
  const BreakpointRecord source = list.GetBreakpoint(many);
  EXPECT_EQ(source.state, BP_STATE_DISABLED);
  EXPECT_EQ(source.address, addresses.first());
  EXPECT_EQ(source.actualType, BP_TYPE_ANY);
  for (U32 a : addresses)
    EXPECT_TRUE(list.GetBreakpoint(U64(a)).derived) << HexText(a);
  EXPECT_EQ(list.GetBreakpoint(QString("inline.h:%1").arg(many.line)).location, many);
  EXPECT_EQ(list.GetBreakpoint(QString::number(addresses.last(), 16)).address, addresses.last());
  EXPECT_TRUE(list.GetBreakpoint(QString("main")).location.IsEmpty()) << "no symbols";
  EXPECT_FALSE(list.HasBreakpointsInFile(many)) << "derived records do not count";

  list.ClearBreakpointsOnSrcLoc(many);
  EXPECT_EQ(jobs_->Take(), std::vector<std::string>{"CLEAR_BPS " + std::to_string(addresses.size())});
  EXPECT_TRUE(list.GetBreakpoint(many).location.IsEmpty());
  for (U32 a : addresses)
    RemoveBreakpoint(a);
  list.OnDeviceClearBPsDone(0, nullptr);
  EXPECT_FALSE(list.GetBreakpoint(U64(addresses.last())).derived);
  EXPECT_EQ(list.GetRecords().size(), 1) << "the line of one address";
}

// An instruction breakpoint set by address counts for its line; the line's
// tracepoint is found by the line, by its address and by a name there.
TEST_F(BreakpointListOnProgram, InstructionBreakpointsAndTracepointsOnALine)
{
  CDevice* device = CDevice::Instance();
  const CSrcLoc line = LineWithAddresses("main.c", 1);
  ASSERT_TRUE(line.IsUsable());
  const U32 address = Addresses(line).first();
  device->BpListInsert(address, BP_STATE_ON, BP_TYPE_ANY);
  device->TpListInsert(Tracepoint(TP_OP_STOP, address, BP_STATE_ON, true));
  BreakpointList list;
  list.OnDeviceBPStateChanged();
  EXPECT_TRUE(list.HasBreakpointsInFile(line));
  EXPECT_EQ(list.FindTracepoint(line).address, address);
  EXPECT_EQ(list.GetTracepoint(QString("main.c:%1").arg(line.line)).address, address);
  EXPECT_EQ(list.GetTracepoint(HexText(address).c_str()).operation, TP_OP_STOP);
  EXPECT_EQ(list.GetTracepoint(HexText(address + 2).c_str()).address, ~0ull) << "a number is final";
  device->BpListInsert(address, BP_STATE_OFF, BP_TYPE_ANY);
  list.OnDeviceBPStateChanged();
  EXPECT_FALSE(list.HasBreakpointsInFile(line)) << "a breakpoint off does not count";
}

// Lines added or removed above a source breakpoint move it by as many
// lines; one below the edit stays; none goes above line 1, and two that
// meet there become one.
TEST_F(BreakpointListOnProgram, SourceEditsMoveTheBreakpointsBelow)
{
  const U32 file = ElfApi::GetSrcFileId("main.c");
  const struct {
    U32 editedLine;
    int delta;
    std::string lines;
  } cases[] = {
    {15, 2, "L10 BP_STATE_ON, L22 BP_STATE_ON, L32 BP_STATE_DISABLED"},
    {20, -3, "L10 BP_STATE_ON, L17 BP_STATE_ON, L27 BP_STATE_DISABLED"},
    {31, 5, "L10 BP_STATE_ON, L20 BP_STATE_ON, L30 BP_STATE_DISABLED"},
    {5, -25, "L1 BP_STATE_ON, L5 BP_STATE_DISABLED"},
    {15, 0, "L10 BP_STATE_ON, L20 BP_STATE_ON, L30 BP_STATE_DISABLED"},
  };
  for (const auto& c : cases) {
    BreakpointList list;
    list.SetBreakpointsOnSrcLoc(CSrcLoc(file, 10), BP_STATE_ON, BP_TYPE_ANY);
    list.SetBreakpointsOnSrcLoc(CSrcLoc(file, 20), BP_STATE_ON, BP_TYPE_ANY);
    list.SetBreakpointsOnSrcLoc(CSrcLoc(file, 30), BP_STATE_DISABLED, BP_TYPE_ANY);
    int changes = 0;
    QObject::connect(&list, &BreakpointList::Changed, [&changes] { ++changes; });
    list.OnSourceEdited(CSrcLoc(file, c.editedLine), c.delta);
    // Only the source records: the engine's list stays empty here.
    std::string lines;
    for (const BreakpointRecord& r : list.GetRecords())
      lines += (lines.empty() ? "L" : ", L") + std::to_string(r.location.line) + " " + BPStateToString(r.state);
    EXPECT_EQ(lines, c.lines) << c.editedLine << " " << c.delta;
    EXPECT_EQ(changes, c.delta == 0 ? 0 : 1);
    jobs_->Take();
  }
}

}  // namespace
}  // namespace tarsus::test
