// The device jobs of the breakpoint operations in the main window on the
// simulated "MPS2-AN386", recorded as the device thread takes them: their
// types, states, breakpoint types and addresses against gdb's locations; the
// limit of 256 addresses a source line takes (a program with a line inlined
// 256 and 257 times); a change of breakpoint type; breakpoints that follow
// lines added and removed in their source file.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "core/PrefValues.h"
#include "device/DeviceJobLayouts.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/TestRegex.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/breakpoints/BreakpointsDataModel.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace tarsus::test {
namespace bpjobs {

constexpr char kDemo[] = "demo_mps2_soft_O0_d5";
constexpr char kInlined[] = "inline256_mps2_O0_d5";

std::string ProgramPath(const char* program)
{
  return FirmwareDir() + "/" + program + ".elf";
}

std::string HexText(U64 value)
{
  return "0x" + QString::number(value, 16).toStdString();
}

// gdb's first address of a line ("info line"); 0 when it names none.
U32 LineStart(const std::string& place)
{
  const std::string out = GdbBatch(ProgramPath(kDemo), {"info line " + place});
  RegexMatch m;
  if (Regex(R"(starts at address (0x[0-9a-f]+))").Search(out, &m))
    return static_cast<U32>(std::stoul(m[1], nullptr, 16));
  ADD_FAILURE() << out;
  return 0;
}

// The addresses of gdb's locations of a breakpoint on the place, ascending.
std::vector<U32> BreakLocations(const char* program, const std::string& place)
{
  return GdbBreakLocations(ProgramPath(program), place);
}

// The number of the first line of the firmware's source file holding the text; 0 when none.
int SourceLineOf(const QString& file, const QString& text)
{
  QFile source(QStringLiteral(TARSUS_SOURCE_DIR "/firmware/") + file);
  if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
    return 0;
  const QStringList lines = QTextStream(&source).readAll().split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    if (lines.at(i).contains(text))
      return i + 1;
  }
  return 0;
}

// A breakpoint, data breakpoint or tracepoint job as the device thread took it.
struct BreakpointJob {
  U32 type = 0;
  std::vector<U32> addresses;  // a code breakpoint job's
  U32 count = 0;               // the records of a data breakpoint or tracepoint job
  U32 bytes = 0;               // the size of those records
  BP_STATES state = BP_STATE_OFF;
  BP_TYPES bpType = BP_TYPE_ANY;
};

// Null for the jobs of other kinds.
std::unique_ptr<BreakpointJob> ReadJob(DEVICE_JOB* job)
{
  auto seen = std::make_unique<BreakpointJob>();
  seen->type = job->Type;
  switch (job->Type) {
  case JT_SET_BP: {
    const auto f = UnpackJob<JT_SET_BP>(job);
    seen->addresses = {f.address};
    seen->state = f.state;
    seen->bpType = f.type;
    break;
  }
  case JT_SET_BPS: {
    const auto f = UnpackJob<JT_SET_BPS>(job);
    seen->addresses.assign(f.items, f.items + f.count);
    seen->state = f.state;
    seen->bpType = f.type;
    break;
  }
  case JT_CLEAR_BP:
    seen->addresses = {UnpackJob<JT_CLEAR_BP>(job).address};
    break;
  case JT_CLEAR_BPS: {
    const auto f = UnpackJob<JT_CLEAR_BPS>(job);
    seen->addresses.assign(f.items, f.items + f.count);
    break;
  }
  case JT_SET_WPS:
  case JT_CLEAR_WPS:
    seen->count = UnpackJob<JT_SET_WPS>(job).count;
    // The buffer is allocated one byte longer than asked.
    seen->bytes = job->DynParamSize[0] > 0 ? job->DynParamSize[0] - 1 : 0;
    break;
  case JT_SET_TPS:
  case JT_CLEAR_TPS:
    seen->count = UnpackJob<JT_SET_TPS>(job).count;
    seen->bytes = job->DynParamSize[0] > 0 ? job->DynParamSize[0] - 1 : 0;
    break;
  case JT_CLEAR_ALL_BPS:
  case JT_CLEAR_ALL_WPS:
  case JT_CLEAR_ALL_TPS:
  case JT_RESET_BPS:
  case JT_END_DOWNLOAD:
    break;
  default:
    return nullptr;
  }
  return seen;
}

// "SET_BP 0x1c0 BP_STATE_ON BP_TYPE_ANY", "SET_BPS BP_STATE_ON BP_TYPE_ANY
// 0xe8 0x520", "CLEAR_BPS 0x1c0", "SET_WPS 2", "CLEAR_ALL_TPS".
std::string JobText(const BreakpointJob& job)
{
  std::string text = GetJobTypeName(job.type);
  if (text.rfind("JT_", 0) == 0)
    text = text.substr(3);
  if (job.type == JT_SET_BP)
    return text + " " + HexText(job.addresses.at(0)) + " " + BPStateToString(job.state) + " " +
           BPTypeToString(job.bpType);
  if (job.type == JT_SET_BPS)
    text += std::string(" ") + BPStateToString(job.state) + " " + BPTypeToString(job.bpType);
  for (U32 address : job.addresses)
    text += " " + HexText(address);
  if (job.count > 0)
    text += " " + std::to_string(job.count);
  return text;
}

std::vector<std::string> JobTexts(const std::vector<BreakpointJob>& jobs)
{
  std::vector<std::string> texts;
  for (const BreakpointJob& job : jobs)
    texts.push_back(JobText(job));
  return texts;
}

// The main window with the demo's project; the breakpoint jobs recorded
// as the device thread takes them, run by the engine or answered in its
// place.
class BreakpointJobsSession : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    CDevice::Instance()->SetJobRunHook([this](DEVICE_JOB* job, I64* result) {
      std::unique_ptr<BreakpointJob> seen = ReadJob(job);
      if (!seen)
        return false;
      std::lock_guard<std::mutex> guard(m_recordLock);
      m_recorded.push_back(*seen);
      if (!m_answerInPlace)
        return false;
      *result = 0;
      return true;
    });
    m_window = CMainWindow::Instance()->GetBreakpointWindow();
    ASSERT_NE(m_window, nullptr);
  }

  // The project of the simulated target with that program, not connected.
  void Open(const char* program)
  {
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    Type("Project.SetTargetIF SWD");
    Type(QString("File.Open %1").arg(QString::fromStdString(ProgramPath(program))));
  }

  // The jobs since the last call, once all have run and their events are in.
  std::vector<BreakpointJob> TakeBreakpointJobs()
  {
    Settle();
    std::lock_guard<std::mutex> guard(m_recordLock);
    std::vector<BreakpointJob> jobs;
    jobs.swap(m_recorded);
    return jobs;
  }
  std::vector<std::string> TakeJobTexts() { return JobTexts(TakeBreakpointJobs()); }

  static CSrcLoc Line(const QString& text) { return CSrcLoc::FromText(text, false); }
  static BP_TYPES CommandType() { return static_cast<BP_TYPES>(GetPrefValue(VAR_BREAKPOINT_TYPE)); }

  CBreakpointWindow* m_window = nullptr;
  std::mutex m_recordLock;
  std::vector<BreakpointJob> m_recorded;
  // The engine's state stays as it is: each job succeeds without effect.
  std::atomic<bool> m_answerInPlace{false};
};

// ---- Source lines ----

// A line of one address: one set of gdb's address for the line, one clear
// of it.
TEST_F(BreakpointJobsSession, LineOfOneAddressSetsAndClearsIt)
{
  StartHalted();
  TakeBreakpointJobs();
  const U32 address = LineStart("main.c:42");
  Type("Break.SetOnSrc main.c:42");
  EXPECT_EQ(TakeJobTexts(), std::vector<std::string>{"SET_BP " + HexText(address) + " BP_STATE_ON " +
                                                      BPTypeToString(CommandType())});
  Type("Break.ClearOnSrc main.c:42");
  const std::vector<BreakpointJob> jobs = TakeBreakpointJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].type, U32(JT_CLEAR_BPS));
  EXPECT_EQ(jobs[0].addresses, std::vector<U32>{address});
  EXPECT_TRUE(CDevice::Instance()->GetBreakpoints().empty());
}

// A header line with a copy in two units: one job holds exactly gdb's two
// locations.
TEST_F(BreakpointJobsSession, LineOfTwoUnitsSetsBothAddressesInOneJob)
{
  StartHalted();
  TakeBreakpointJobs();
  const std::vector<U32> addresses = BreakLocations(kDemo, "inline.h:21");
  ASSERT_EQ(addresses.size(), 2u);
  Type("Break.SetOnSrc inline.h:21");
  const std::vector<BreakpointJob> jobs = TakeBreakpointJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].type, U32(JT_SET_BPS));
  EXPECT_EQ(jobs[0].addresses, addresses);
  EXPECT_EQ(jobs[0].state, BP_STATE_ON);
}

// The command takes a line without code to the code gdb names for it;
// asked directly, the window sets the line with a job for no address.
TEST_F(BreakpointJobsSession, LineWithoutCode)
{
  StartHalted();
  TakeBreakpointJobs();
  const std::string out = GdbBatch(ProgramPath(kDemo), {"info line main.c:39"});
  RegexMatch m;
  ASSERT_TRUE(Regex(R"(is at address (0x[0-9a-f]+) .*but contains no code)").Search(out, &m))
      << out;
  const U32 next = static_cast<U32>(std::stoul(m[1], nullptr, 16));
  Type("Break.SetOnSrc main.c:39");
  EXPECT_EQ(TakeJobTexts(), std::vector<std::string>{"SET_BP " + HexText(next) + " BP_STATE_ON " +
                                                      BPTypeToString(CommandType())});
  EXPECT_FALSE(m_window->GetBreakpoint(Line("main.c:39")).NamesBreakpoint());

  m_window->SetBreakpointsOnSrcLoc(Line("main.c:39"), BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_EQ(TakeJobTexts(), std::vector<std::string>{"SET_BP 0x0 BP_STATE_OFF BP_TYPE_ANY"});
}

// ---- Each change's jobs ----

// Only the states off, on and disabled reach the engine; lists of records
// go in one job of at most 256, an empty list in none.
TEST_F(BreakpointJobsSession, EachChangeSchedulesItsJobs)
{
  Open(kDemo);
  m_answerInPlace = true;
  TakeBreakpointJobs();
  QList<TracepointRecord> tracepoints;
  QList<DataBreakpointRecord> watches;
  for (U32 i = 0; i < 300; ++i) {
    TracepointRecord tp;
    tp.Addr = 0x1000 + 2 * i;
    tp.State = BP_STATE_ON;
    tracepoints << tp;
    DataBreakpointRecord wp;
    wp.Addr = 0x20000000 + 4 * i;
    wp.State = BP_STATE_ON;
    watches << wp;
  }
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> jobs;
  } cases[] = {
    {"off", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_OFF, BP_TYPE_ANY); },
     {"SET_BP 0x100 BP_STATE_OFF BP_TYPE_ANY"}},
    {"on", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_ON, BP_TYPE_HARD); },
     {"SET_BP 0x100 BP_STATE_ON BP_TYPE_HARD"}},
    {"hidden", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_ON_HIDDEN, BP_TYPE_ANY); }, {}},
    {"disabled", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_DISABLED, BP_TYPE_SOFT); },
     {"SET_BP 0x100 BP_STATE_DISABLED BP_TYPE_SOFT"}},
    {"mixed", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_MIXED, BP_TYPE_ANY); }, {}},
    {"unknown", [] { BreakpointList::SetBreakpointAsync(0x100, BP_STATE_UNKNOWN, BP_TYPE_ANY); }, {}},
    {"below the states", [] { BreakpointList::SetBreakpointAsync(0x100, -1, BP_TYPE_ANY); }, {}},
    {"above the states", [] { BreakpointList::SetBreakpointAsync(0x100, 6, BP_TYPE_ANY); }, {}},
    {"all code breakpoints", [this] { m_window->ClearAllBreakpointsAsync(); }, {"CLEAR_ALL_BPS"}},
    {"no location", [this] { m_window->SetBreakpointsOnSrcLoc(CSrcLoc(), BP_STATE_ON, BP_TYPE_ANY); }, {}},
    {"no location cleared", [this] { m_window->ClearBreakpointsOnSrcLoc(CSrcLoc()); }, {}},
    {"two data breakpoints", [&] { BreakpointList::SetDataBreakpointsAsync(watches.mid(0, 2)); }, {"SET_WPS 2"}},
    {"300 data breakpoints", [&] { BreakpointList::ClearDataBreakpointsAsync(watches); },
     {"CLEAR_WPS 256", "CLEAR_WPS 44"}},
    {"one data breakpoint", [&] { BreakpointList::SetDataBreakpointAsync(watches.first()); }, {"SET_WPS 1"}},
    {"one data breakpoint cleared", [&] { BreakpointList::ClearDataBreakpointAsync(watches.first()); },
     {"CLEAR_WPS 1"}},
    {"no data breakpoints", [] { BreakpointList::SetDataBreakpointsAsync({}); }, {}},
    {"all data breakpoints", [] { BreakpointList::ClearAllDataBreakpointsAsync(); }, {"CLEAR_ALL_WPS"}},
    {"one tracepoint", [&] { BreakpointList::SetTracepointsAsync(tracepoints.mid(0, 1)); }, {"SET_TPS 1"}},
    {"300 tracepoints", [&] { BreakpointList::ClearTracepointsAsync(tracepoints); },
     {"CLEAR_TPS 256", "CLEAR_TPS 44"}},
    {"256 tracepoints", [&] { BreakpointList::SetTracepointsAsync(tracepoints.mid(0, 256)); }, {"SET_TPS 256"}},
    {"257 tracepoints", [&] { BreakpointList::SetTracepointsAsync(tracepoints.mid(0, 257)); },
     {"SET_TPS 256", "SET_TPS 1"}},
    {"one tracepoint alone", [&] { BreakpointList::SetTracepointAsync(tracepoints.first()); }, {"SET_TPS 1"}},
    {"one tracepoint cleared", [&] { BreakpointList::ClearTracepointAsync(tracepoints.first()); },
     {"CLEAR_TPS 1"}},
    {"no tracepoints", [] { BreakpointList::ClearTracepointsAsync({}); }, {}},
    {"all tracepoints", [] { BreakpointList::ClearAllTracepointsAsync(); }, {"CLEAR_ALL_TPS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(TakeJobTexts(), c.jobs);
  }
  // Records go whole, byte for byte as the engine keeps them.
  BreakpointList::SetDataBreakpointAsync(watches.first());
  std::vector<BreakpointJob> jobs = TakeBreakpointJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].bytes, 304u);
  BreakpointList::SetTracepointsAsync(tracepoints.mid(0, 3));
  jobs = TakeBreakpointJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].bytes, 3 * sizeof(TP));
}

// ---- The limit of a source line's addresses ----

// 256 expansions of a line go in one job; the 257 of another line are
// refused with the message, without a job or a record.
TEST_F(BreakpointJobsSession, LineOfMoreThan256AddressesIsRefused)
{
  const int full = SourceLineOf("inline256/main.c", "g_sum += v;");
  const int over = SourceLineOf("inline256/main.c", "g_mix ^= v;");
  ASSERT_GT(full, 0);
  ASSERT_GT(over, 0);
  const std::vector<U32> fullAddresses = BreakLocations(kInlined, "main.c:" + std::to_string(full));
  ASSERT_EQ(fullAddresses.size(), 256u);
  ASSERT_EQ(BreakLocations(kInlined, "main.c:" + std::to_string(over)).size(), 257u);
  Open(kInlined);
  TakeBreakpointJobs();

  Type(QString("Break.SetOnSrc main.c:%1").arg(full));
  const std::vector<BreakpointJob> jobs = TakeBreakpointJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].type, U32(JT_SET_BPS));
  EXPECT_EQ(jobs[0].addresses, fullAddresses);
  const QList<BreakpointRecord> records = m_window->GetBreakpoints(false);
  EXPECT_EQ(records.size(), 257);

  Mark();
  Type(QString("Break.SetOnSrc main.c:%1").arg(over));
  EXPECT_TRUE(TakeBreakpointJobs().empty());
  EXPECT_TRUE(NewLines().join('\n').contains("cannot set source breakpoint: too many derived breakpoints"))
      << NewLines().join('\n').toStdString();
  EXPECT_FALSE(m_window->GetBreakpoint(Line(QString("main.c:%1").arg(over))).NamesBreakpoint());
  EXPECT_EQ(m_window->GetBreakpoints(false).size(), records.size());
  EXPECT_EQ(int(CDevice::Instance()->GetBreakpoints().size()), 256);
}

// On the target the first addresses of a long line take the comparators
// and the others flash breakpoints: one address disabled leaves the line
// partly set, and the line's own commands still ask for the type it was set
// with.
TEST_F(BreakpointJobsSession, LineOfMixedImplementationsKeepsItsStateAndType)
{
  const int full = SourceLineOf("inline256/main.c", "g_sum += v;");
  ASSERT_GT(full, 0);
  const QString line = QString("main.c:%1").arg(full);
  Open(kInlined);
  Type("Debug.Start");
  WaitUntil([] {
    CDevice* d = CDevice::Instance();
    return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
  });
  ASSERT_TRUE(CDevice::Instance()->Connected);
  Type("Break.SetOnSrc " + line);
  std::set<int> implementations;
  U32 last = 0;
  for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints()) {
    implementations.insert(bp.ImplType);
    last = std::max(last, bp.Addr);
  }
  ASSERT_GT(implementations.size(), 1u) << "the probe gave every address one implementation";
  Type(QString("Break.Disable 0x%1").arg(last, 0, 16));
  const BreakpointRecord record = m_window->GetBreakpoint(Line(line));
  EXPECT_EQ(record.state, BP_STATE_MIXED);
  EXPECT_EQ(record.permittedType, CommandType());
  EXPECT_EQ(m_window->GetDataModel()->index(0, BPC_CHECK).data(Qt::CheckStateRole).toInt(),
            int(Qt::PartiallyChecked));

  TakeBreakpointJobs();
  Type("Break.DisableOnSrc " + line);
  const std::vector<BreakpointJob> jobs = TakeBreakpointJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].type, U32(JT_SET_BPS));
  EXPECT_EQ(jobs[0].addresses.size(), 256u);
  EXPECT_EQ(jobs[0].state, BP_STATE_DISABLED);
  EXPECT_EQ(jobs[0].bpType, CommandType());
}

// ---- Re-sending ----

// A new breakpoint type: each breakpoint of its own set again with it, a
// line's addresses keeping their states; the line's addresses are not sent
// on their own.
TEST_F(BreakpointJobsSession, TypeChangeSendsEachBreakpointAgain)
{
  StartHalted();
  const std::vector<U32> inlined = BreakLocations(kDemo, "inline.h:21");
  ASSERT_EQ(inlined.size(), 2u);
  const U32 factorial = Symbol("factorial");
  const U32 even = Symbol("is_even");
  Type("Break.SetOnSrc main.c:42");
  Type("Break.SetOnSrc inline.h:21");
  Type(QString("Break.Disable 0x%1").arg(inlined[1], 0, 16));
  Type("Break.Set factorial");
  Type("Break.Set is_even");
  Type("Break.Disable is_even");
  TakeBreakpointJobs();

  m_window->OnBPTypeChanged(BP_TYPE_SOFT);
  std::vector<std::string> jobs = TakeJobTexts();
  std::sort(jobs.begin(), jobs.end());
  std::vector<std::string> expected{
    "SET_BP " + HexText(LineStart("main.c:42")) + " BP_STATE_ON BP_TYPE_SOFT",
    "SET_BP " + HexText(inlined[0]) + " BP_STATE_ON BP_TYPE_SOFT",
    "SET_BP " + HexText(inlined[1]) + " BP_STATE_DISABLED BP_TYPE_SOFT",
    "SET_BP " + HexText(factorial) + " BP_STATE_ON BP_TYPE_SOFT",
    "SET_BP " + HexText(even) + " BP_STATE_DISABLED BP_TYPE_SOFT",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(jobs, expected);

  // The type stays with each breakpoint: disabling one asks for it again.
  Type("Break.Disable factorial");
  Type("Break.DisableOnSrc main.c:42");
  EXPECT_EQ(TakeJobTexts(), (std::vector<std::string>{
                                "SET_BP " + HexText(factorial) + " BP_STATE_DISABLED BP_TYPE_SOFT",
                                "SET_BP " + HexText(LineStart("main.c:42")) + " BP_STATE_DISABLED BP_TYPE_SOFT"}));
}

// ---- Source edits ----

// Lines added or removed in main.c: the breakpoints from the edit's line on
// move by as many lines with all their properties, and the engine's
// addresses with them; one on a removed line goes to the edit's first line.
// A breakpoint above the edit and one on the same line of another file stay.
TEST_F(BreakpointJobsSession, SourceEditsMoveTheBreakpointsBelow)
{
  StartHalted();
  const U32 file = ElfApi::GetSrcFileId("main.c");
  ASSERT_EQ(file, Line("main.c:45").file);
  ASSERT_NE(Line("calltree.c:45").file, file);
  BreakpointRecord properties;
  properties.condition = "g_tick > 2";
  properties.triggerOnChange = true;
  properties.skipCount = 3;
  properties.reloadSkip = true;
  properties.taskName = "idle";
  properties.consoleMessage = "hit";
  properties.popupMessage = "stopped";
  properties.scriptCallback = "OnHit";
  const struct {
    U32 editedLine;
    int delta;
    U32 movedTo;       // main.c:45's new line
    U32 firstMovedTo;  // main.c:26's new line
  } cases[] = {
    {30, 3, 48, 26},   // inserted between them
    {30, -3, 42, 26},  // removed between them
    {44, -3, 44, 26},  // its line removed
    {26, 3, 48, 29},   // inserted at the first one's line
    {46, 3, 45, 26},   // below both
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.editedLine) + " " + std::to_string(c.delta);
    SCOPED_TRACE(name);
    Type("Break.ClearAll");
    Type("Break.SetOnSrc main.c:26");
    Type("Break.SetOnSrc main.c:45");
    Type("Break.SetOnSrc calltree.c:45");
    BreakpointRecord record = m_window->GetBreakpoint(Line("main.c:45"));
    ASSERT_TRUE(record.IsSourceBreakpoint());
    record.condition = properties.condition;
    record.triggerOnChange = properties.triggerOnChange;
    record.skipCount = properties.skipCount;
    record.reloadSkip = properties.reloadSkip;
    record.taskName = properties.taskName;
    record.consoleMessage = properties.consoleMessage;
    record.popupMessage = properties.popupMessage;
    record.scriptCallback = properties.scriptCallback;
    m_window->EditBreakpoint(record);

    m_window->OnSourceEdited(CSrcLoc(file, c.editedLine, 0), c.delta);
    Settle();
    std::set<std::string> lines;
    for (const BreakpointRecord& r : m_window->GetBreakpoints(true)) {
      if (r.IsSourceBreakpoint())
        lines.insert(CSrcLoc::GetDisplayText(r.location).toStdString());
    }
    const std::string moved = "main.c:" + std::to_string(c.movedTo);
    const std::string first = "main.c:" + std::to_string(c.firstMovedTo);
    EXPECT_EQ(lines, (std::set<std::string>{first, moved, "calltree.c:45"}));

    const BreakpointRecord after = m_window->GetBreakpoint(Line(QString::fromStdString(moved)));
    EXPECT_EQ(after.state, BP_STATE_ON);
    EXPECT_EQ(after.condition, properties.condition);
    EXPECT_EQ(after.triggerOnChange, properties.triggerOnChange);
    EXPECT_EQ(after.skipCount, properties.skipCount);
    EXPECT_EQ(after.reloadSkip, properties.reloadSkip);
    EXPECT_EQ(after.taskName, properties.taskName);
    EXPECT_EQ(after.consoleMessage, properties.consoleMessage);
    EXPECT_EQ(after.popupMessage, properties.popupMessage);
    EXPECT_EQ(after.scriptCallback, properties.scriptCallback);
    EXPECT_TRUE(m_window->GetBreakpoint(Line(QString::fromStdString(first))).condition.isEmpty());

    // The engine's list: gdb's address of each line.
    std::set<U32> engine;
    for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints())
      engine.insert(bp.Addr);
    const U32 movedAddress = LineStart(moved);
    EXPECT_EQ(engine, (std::set<U32>{LineStart(first), movedAddress, LineStart("calltree.c:45")}));
    EXPECT_EQ(m_window->GetBreakpoint(U64(movedAddress)).condition, properties.condition);
  }
}

// A line partly disabled moves to a line whose addresses the engine does
// not know yet: it is set there.
TEST_F(BreakpointJobsSession, PartlyDisabledLineMovesSet)
{
  StartHalted();
  const std::vector<U32> from = BreakLocations(kDemo, "inline.h:21");
  const std::vector<U32> to = BreakLocations(kDemo, "inline.h:27");
  ASSERT_EQ(from.size(), 2u);
  ASSERT_EQ(to.size(), 2u);
  Type("Break.SetOnSrc inline.h:21");
  Type(QString("Break.Disable 0x%1").arg(from[1], 0, 16));
  ASSERT_EQ(m_window->GetBreakpoint(Line("inline.h:21")).state, BP_STATE_MIXED);

  m_window->OnSourceEdited(CSrcLoc(Line("inline.h:21").file, 20, 0), 6);
  Settle();
  EXPECT_FALSE(m_window->GetBreakpoint(Line("inline.h:21")).NamesBreakpoint());
  const BreakpointRecord moved = m_window->GetBreakpoint(Line("inline.h:27"));
  EXPECT_TRUE(moved.IsSourceBreakpoint());
  EXPECT_EQ(moved.state, BP_STATE_ON);
  std::vector<U32> engine;
  for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints()) {
    if (bp.State == BP_STATE_ON)
      engine.push_back(bp.Addr);
  }
  std::sort(engine.begin(), engine.end());
  EXPECT_EQ(engine, to);
  EXPECT_EQ(CDevice::Instance()->GetBreakpoints().size(), to.size());
}


// ---- Refused data breakpoints ----

// The simulated Cortex-M4 has four comparators: a fifth data breakpoint
// stays in the engine's list with the probe's refusal, reported once per
// refresh for as long as it stays.
TEST_F(BreakpointJobsSession, FifthDataBreakpointIsReportedAtEachRefresh)
{
  StartHalted();
  const U32 base = Symbol("g_tick");
  for (U32 i = 0; i < 5; ++i)
    Type(QString("Break.SetOnData 0x%1").arg(base + 4 * i, 0, 16));
  std::vector<WP> engine(256);
  const U32 count = CDevice::Instance()->GetWatchpoints(engine.data());
  ASSERT_EQ(count, 5u);
  ASSERT_NE(engine[4].Error, 0) << "the probe takes four";
  // The address's digits may be either case.
  const QString refused = QString("Error setting data breakpoint @ 0x%1: %2")
                              .arg(base + 16, 0, 16)
                              .arg(GetDataBreakpointErrorText(engine[4].Error));
  const auto reports = [&refused](const QStringList& lines) {
    int n = 0;
    for (const QString& line : lines) {
      if (line.contains("Error setting data breakpoint", Qt::CaseInsensitive)) {
        EXPECT_EQ(line.compare(refused, Qt::CaseInsensitive), 0) << line.toStdString();
        ++n;
      }
    }
    return n;
  };
  EXPECT_GE(reports(NewLines()), 1);
  Mark();
  m_window->Refresh();
  EXPECT_EQ(reports(NewLines()), 1) << NewLines().join('\n').toStdString();
  Mark();
  Type(QString("Break.ClearOnData 0x%1").arg(base + 16, 0, 16));
  Mark();
  m_window->Refresh();
  EXPECT_EQ(reports(NewLines()), 0);
}

// ---- Device and program events ----

// Everything goes again at an attach; a connect that downloads waits for
// the end of the download; a second download sends nothing.
TEST_F(BreakpointJobsSession, ConnectsSendEverythingAgain)
{
  StartHalted();
  Type("Break.SetOnSrc main.c:42");
  Type("Break.SetOnSymbol g_tick");
  Type(QString("Trace.SetPoint TP_OP_STOP 0x%1").arg(LineStart("main.c:42"), 0, 16));
  TakeBreakpointJobs();
  const std::string line = "SET_BP " + HexText(LineStart("main.c:42")) + " BP_STATE_ON";

  m_answerInPlace = true;
  m_window->GetBreakpointList()->OnDeviceConnectDone(CM_ATTACH);
  std::vector<std::string> jobs = TakeJobTexts();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].rfind(line, 0), 0u) << jobs[0];
  EXPECT_EQ(jobs[1], "SET_WPS 1");
  EXPECT_EQ(jobs[2], "SET_TPS 1");

  m_window->GetBreakpointList()->OnDeviceConnectDone(CM_DOWNLOAD_RESET);
  EXPECT_TRUE(TakeJobTexts().empty()) << "the program is downloaded first";
  m_window->OnDataFileDownloaded(QString());
  EXPECT_TRUE(TakeJobTexts().empty()) << "no program was downloaded";
  m_window->OnDataFileDownloaded(QString::fromStdString(ProgramPath(kDemo)));
  EXPECT_EQ(TakeJobTexts().size(), 3u);
  m_window->OnDataFileDownloaded(QString::fromStdString(ProgramPath(kDemo)));
  EXPECT_TRUE(TakeJobTexts().empty()) << "a second download";
}

// The real connect with download: the breakpoints go after the download's end.
TEST_F(BreakpointJobsSession, DownloadingConnectSendsAfterTheDownload)
{
  // The windows hear of programs once the main window has shown.
  ShowMainWindow();
  Open(kDemo);
  Type("Break.SetOnSrc main.c:42");
  Type("Break.SetOnSymbol g_tick");
  TakeBreakpointJobs();
  Type("Debug.Start");
  WaitUntil([] { return CDevice::Instance()->Connected && CDevice::Instance()->Halted; });
  const std::vector<std::string> jobs = TakeJobTexts();
  const auto at = [&jobs](const std::string& prefix) {
    for (size_t i = 0; i < jobs.size(); ++i)
      if (jobs[i].rfind(prefix, 0) == 0)
        return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(at("END_DOWNLOAD"), 0) << ::testing::PrintToString(jobs);
  EXPECT_GT(at("SET_BP " + HexText(LineStart("main.c:42"))), at("END_DOWNLOAD"));
  EXPECT_GT(at("SET_WPS 1"), at("END_DOWNLOAD"));
  EXPECT_EQ(CDevice::Instance()->GetWatchpoints(std::vector<WP>(256).data()), 1u);
}

// Resets zero the hit counts, but those of modes 3 and 5.
TEST_F(BreakpointJobsSession, ResetsZeroTheHitCounts)
{
  Open(kDemo);
  m_answerInPlace = true;
  TakeBreakpointJobs();
  const struct {
    int mode;
    std::vector<std::string> jobs;
  } cases[] = {{0, {"RESET_BPS"}}, {1, {"RESET_BPS"}}, {3, {}}, {5, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    m_window->GetBreakpointList()->OnDeviceResetDone(0, static_cast<RESET_MODES>(c.mode));
    EXPECT_EQ(TakeJobTexts(), c.jobs);
  }
}

// Another program drops every breakpoint of all three kinds.
TEST_F(BreakpointJobsSession, AnotherProgramClearsAllThreeLists)
{
  ShowMainWindow();
  StartHalted();
  Type("Break.SetOnSrc main.c:42");
  Type("Break.SetOnSymbol g_tick");
  Type(QString("Trace.SetPoint TP_OP_START 0x%1").arg(LineStart("main.c:42"), 0, 16));
  ASSERT_EQ(m_window->GetBreakpoints(true).size(), 1);
  ASSERT_EQ(m_window->GetAllDataBreakpoints().size(), 1);
  ASSERT_EQ(m_window->GetTracepoints().size(), 1);
  TakeBreakpointJobs();
  Type(QString("File.Open %1").arg(QString::fromStdString(ProgramPath(kInlined))));
  const std::vector<std::string> jobs = TakeJobTexts();
  for (const char* clear : {"CLEAR_ALL_BPS", "CLEAR_ALL_WPS", "CLEAR_ALL_TPS"})
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), clear), jobs.end()) << clear;
  m_window->Refresh();
  EXPECT_TRUE(m_window->GetBreakpoints(false).isEmpty());
  EXPECT_TRUE(m_window->GetAllDataBreakpoints().isEmpty());
  EXPECT_TRUE(m_window->GetTracepoints().isEmpty());
  EXPECT_TRUE(CDevice::Instance()->GetBreakpoints().empty());
}

}  // namespace bpjobs
}  // namespace tarsus::test
