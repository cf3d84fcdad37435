// The instruction trace window in a debug session on the simulated
// "MPS2-AN386" with the trace buffer, against qemu-system-arm run under
// gdb-multiarch to the same breakpoint: the rows after each halt are gdb's
// $pc and then QEMU's execution log backwards, in blocks that change where
// addr2line's innermost function changes; the reads stop after one that
// brings nothing or fails; resets, backtrace selections, the time-stamp
// record file and the CSV export, shown and hidden.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/ChunkArray.h"
#include "core/CmdLineOptions.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"
#include "ui/trace/InstrTraceWindow.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace tarsus::test::itrace_session {

constexpr char kLeaf[] = "ct_leaf";
constexpr int kHits = 2;

std::string FirmwareElf(const std::string& name)
{
  return FirmwareDir() + "/" + name + ".elf";
}

std::string Hex(uint64_t value)
{
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

// QEMU run from reset to the breakpoint's hits: its execution log (oldest
// first) and gdb's $pc at each hit.
struct QemuReference {
  std::vector<uint32_t> log;
  std::vector<uint32_t> hitPcs;

  // What the window should list at a hit (0-based): the halted PC, then the
  // instructions executed before it, newest first.
  std::vector<uint32_t> RowsAt(int hit) const
  {
    std::vector<uint32_t> rows;
    if (hit >= int(hitPcs.size()))
      return rows;
    // The instruction at the breakpoint runs right after each resume: its
    // (hit + 1)-th run ends the log of that hit; the last hit ends the log.
    size_t end = log.size();
    int seen = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] == hitPcs[hit] && seen++ == hit) {
        end = i;
        break;
      }
    }
    rows.push_back(hitPcs[hit]);
    for (size_t i = end; i > 0; --i)
      rows.push_back(log[i - 1]);
    return rows;
  }
};

// One QEMU run per program for the whole suite.
const QemuReference& QemuAtHits(const std::string& elf)
{
  static std::map<std::string, QemuReference> runs;
  auto found = runs.find(elf);
  if (found != runs.end())
    return found->second;
  QemuReference& r = runs[elf];
  // The window's breakpoint on a function is at its first instruction.
  QemuHaltRun run = RunQemuThroughHalts(elf, std::vector<std::string>(kHits, kLeaf));
  r.hitPcs = std::move(run.haltPcs);
  r.log = std::move(run.log);
  EXPECT_GT(r.log.size(), 100u);
  return r;
}

// A demangled name as a block's header shows it: without the parameters
// and the scopes, "geo::Ring<unsigned short, 8>::Ring()" as "Ring".
std::string PlainName(std::string name)
{
  if (!name.empty() && name.back() == ')') {
    int depth = 0;
    for (size_t i = name.size(); i-- > 0;) {
      depth += name[i] == ')' ? 1 : name[i] == '(' ? -1 : 0;
      if (depth == 0) {
        name.resize(i);
        break;
      }
    }
  }
  int depth = 0;
  size_t after = 0;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    depth += name[i] == '<' ? 1 : name[i] == '>' ? -1 : 0;
    if (depth == 0 && name[i] == ':' && name[i + 1] == ':')
      after = i + 2;
  }
  return name.substr(after);
}

// Where each address lies, as addr2line and nm tell: the header its block
// should have (the innermost function, inlined ones included, or nm's
// function symbol there for code the debug information does not describe
// as a function; "<unknown>" outside every function) and which run of code
// that is (the function with the call sites of its inlined expansion), so
// that a block begins where it changes.
struct FunctionPlace {
  std::string title;
  std::string symbol;  // nm's function symbol holding the address
  std::string run;
};

std::vector<FunctionPlace> FunctionPlaces(const std::string& elf, const std::vector<uint32_t>& addrs)
{
  std::vector<uint64_t> unique(addrs.begin(), addrs.end());
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  const auto places = Addr2line(elf, unique, true, true);
  const std::vector<NmSymbol> symbols = Nm(elf);
  std::map<uint64_t, FunctionPlace> found;
  for (size_t i = 0; i < unique.size(); ++i) {
    FunctionPlace place;
    place.symbol = "<unknown>";
    for (const NmSymbol& s : symbols) {
      const uint64_t start = s.addr & ~1ull;
      if (s.hasSize && std::strchr("TtWw", s.kind) && start <= unique[i] && unique[i] < start + s.size)
        place.symbol = s.name;
    }
    // In a batch addr2line may name the function before for an address
    // without line information: nm's symbol is the function there.
    const bool described = i < places.size() && !places[i].empty() && places[i][0].function != "??" &&
                           places[i][0].file != "??";
    if (described) {
      place.title = PlainName(places[i][0].function);
      place.run = places[i][0].function;
      for (size_t k = 1; k < places[i].size(); ++k) {
        const SourcePlace& site = places[i][k];
        place.run += " in " + site.function + " at " + site.file + ":" + std::to_string(site.line);
      }
    } else {
      place.title = place.run = place.symbol;
    }
    found[unique[i]] = place;
  }
  std::vector<FunctionPlace> out;
  for (uint32_t a : addrs)
    out.push_back(found[a]);
  return out;
}

// Addresses of a CSV export's data lines and the block each lies in
// (blocks are separated by empty lines).
struct CsvRows {
  QString header;
  std::vector<uint32_t> addrs;
  std::vector<int> blocks;
};

CsvRows ReadCsv(const QString& path)
{
  CsvRows rows;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return rows;
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  int block = 0;
  for (int i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      rows.header = lines[i];
    } else if (lines[i].isEmpty()) {
      ++block;
    } else {
      rows.addrs.push_back(lines[i].section(',', 0, 0).toUInt(nullptr, 16));
      rows.blocks.push_back(block);
    }
  }
  return rows;
}

// What a halt's rows showed: address, block and header of each.
struct RowsShown {
  std::vector<uint32_t> addrs;
  std::vector<int> blocks;
  std::vector<std::string> titles;
};

class InstrTraceSession : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    AnswerJobs(nullptr);
    TypedConsoleSession::TearDown();
    SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 0, false);
    SYSVAR* stamps = GetSysVar(VAR_TRACE_TIMESTAMPS_ENABLED);
    SysVarSetValue(stamps, SysVarGetDefault(stamps), false);
    CloseOutputFile(OUTPUT_FILE_TIMESTAMPS);
    g_CmdLineOptions.timestampLogFile.clear();
  }


  static CInstrTraceWindow* Window() { return CInstrTraceWindow::Instance(); }

  static uint32_t NmFunction(const std::string& elf, const std::string& name)
  {
    for (const NmSymbol& s : Nm(elf)) {
      if (s.name == name)
        return static_cast<uint32_t>(s.addr & ~1ull);
    }
    ADD_FAILURE() << name << " not in nm's list";
    return 0;
  }

  // The trace buffer as trace source, the window that wants the trace
  // shown, the program opened and the session halted at main.
  void StartTraced(const std::string& elf, const char* traceWindow = "Instruction Trace")
  {
    ShowMainWindow();
    CMainWindow::Instance()->resize(1200, 900);
    Type("Project.SetTraceSource (\"Trace Buffer\")");
    Type(QString("Window.Show \"%1\"").arg(traceWindow));
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    ASSERT_TRUE(IsCorePluginLoaded()) << NewLines().join('\n').toStdString();
    Type("Project.SetTargetIF SWD");
    Type(QString("File.Open %1").arg(QString::fromStdString(elf)));
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    ASSERT_TRUE(CDevice::Instance()->Halted);
    ASSERT_TRUE(CDevice::Instance()->TraceStarted) << NewLines().join('\n').toStdString();
    WaitForReads();
  }

  // Until the window reads and builds no more.
  static void WaitForReads()
  {
    WaitUntil([] {
      return !Window()->IsReadPending() && CDevice::Instance()->FindUnfinishedJob(JT_READ_SIMPLE_TRACE, nullptr) < 0;
    });
  }

  // Runs on to the next halt and waits for the reads.
  void ContinueToHalt()
  {
    Type("Debug.Continue");
    WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    ASSERT_TRUE(CDevice::Instance()->Halted);
    WaitForReads();
  }

  static RowsShown Shown()
  {
    CInstrTraceWindow* window = Window();
    const CFuncBlockList& blocks = window->GetBlocks();
    RowsShown shown;
    for (U64 v = 0; v < blocks.RowCount(); ++v) {
      const int block = blocks.FindBlockOfIndex(v);
      shown.addrs.push_back(blocks.PcAt(v));
      shown.blocks.push_back(block);
      shown.titles.push_back(window->GetBlockTitle(block).toStdString());
    }
    return shown;
  }

  // Row by row against QEMU, as far back as the trace reaches; at least
  // back to main, where the session halted first.
  static void ExpectRowsOfQemu(const std::vector<uint32_t>& rows, const std::vector<uint32_t>& want, uint32_t main,
                               const std::string& what)
  {
    ASSERT_FALSE(rows.empty()) << what;
    EXPECT_LE(rows.size(), want.size()) << what;
    const auto mainRow = std::find(want.begin() + 1, want.end(), main);
    EXPECT_GE(rows.size(), size_t(mainRow - want.begin()) + 1) << what << ": the trace ends before main";
    int wrong = 0;
    for (size_t v = 0; v < std::min(rows.size(), want.size()) && wrong < 10; ++v) {
      if (rows[v] != want[v]) {
        ++wrong;
        ADD_FAILURE() << what << ": view index " << v << ": " << Hex(rows[v]) << ", QEMU " << Hex(want[v]);
      }
    }
  }

  // A block begins exactly where the run of code changes, and its header
  // is that function's name.
  static void ExpectBlocksOfFunctions(const std::string& elf, const RowsShown& shown, const std::string& what)
  {
    const std::vector<FunctionPlace> places = FunctionPlaces(elf, shown.addrs);
    int wrong = 0;
    std::set<std::string> titles;
    for (size_t v = 0; v < shown.addrs.size() && wrong < 10; ++v) {
      const bool begins = v == 0 || places[v].run != places[v - 1].run;
      const bool blockBegins = v == 0 || shown.blocks[v] != shown.blocks[v - 1];
      const std::string& title = shown.titles[v];
      titles.insert(title);
      if (shown.blocks[v] < 0 || begins != blockBegins || (title != places[v].title && title != places[v].symbol)) {
        ++wrong;
        ADD_FAILURE() << what << ": view index " << v << " at " << Hex(shown.addrs[v]) << ": block " << shown.blocks[v]
                      << " \"" << title << "\"" << (blockBegins ? " begins" : "") << ", addr2line \"" << places[v].run
                      << "\"" << (begins ? " begins" : "");
      }
    }
    EXPECT_GT(titles.size(), 3u) << what;
  }

  static std::vector<uint32_t> RowsOf(const std::vector<uint32_t>& store, uint32_t pc)
  {
    std::vector<uint32_t> rows = {pc};
    rows.insert(rows.end(), store.begin(), store.end());
    return rows;
  }

  static std::vector<uint32_t> StoreAddrs()
  {
    std::vector<uint32_t> addrs(size_t(g_TraceStore.instructions.Count));
    if (!addrs.empty())
      ChunkArray_Copy(&g_TraceStore.instructions, 0, addrs.size(), reinterpret_cast<U8*>(addrs.data()));
    return addrs;
  }
};

// At each hit of a breakpoint the rows are gdb's $pc and QEMU's execution
// log backwards, in blocks of addr2line's functions; a read that brings
// nothing ends the reads until the next halt, whose first read starts the
// rows and the time references afresh.
struct RowsCase {
  const char* firmware;
};

void PrintTo(const RowsCase& c, std::ostream* os)
{
  *os << c.firmware;
}

class InstrTraceRowsOnQemu : public InstrTraceSession, public testing::WithParamInterface<RowsCase> {};

TEST_P(InstrTraceRowsOnQemu, RowsAtEachHitAreQemusLog)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareElf(GetParam().firmware);
  const QemuReference& qemu = QemuAtHits(elf);
  ASSERT_EQ(qemu.hitPcs.size(), size_t(kHits));
  const uint32_t main = NmFunction(elf, "main");
  StartTraced(elf);
  CInstrTraceWindow* window = Window();
  Type(QString("Break.Set ") + kLeaf);

  // The first hit: all the trace there is, then no read more.
  ContinueToHalt();
  ASSERT_EQ(Pc(), qemu.hitPcs[0]);
  const RowsShown first = Shown();
  ExpectRowsOfQemu(first.addrs, qemu.RowsAt(0), main, "hit 1");
  TakeJobs();
  window->ReadDataUntil(~0ull >> 1);
  WaitForReads();
  EXPECT_EQ(Count(TakeJobs(), JT_READ_SIMPLE_TRACE), 1) << "one read, of nothing";
  EXPECT_EQ(Shown().addrs, first.addrs) << "the probe had more than the first read brought";
  EXPECT_EQ(window->GetBlocks().RowCount(), U64(g_TraceStore.instructions.Count) + 1);
  // Reaching the oldest rows with the focus, and work ticks, read nothing more.
  CMainWindow::Instance()->activateWindow();
  window->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->HasFocus());
  window->ScrollToItem(window->GetBlocks().FindItemOfIndex(I64(window->GetBlocks().RowCount()) - 1));
  window->Init();
  WaitForReads();
  EXPECT_EQ(Count(TakeJobs(), JT_READ_SIMPLE_TRACE), 0) << "read after a read of nothing";

  // A time reference on view index 5, store index 4.
  Type("View.InstTrace 5");
  ASSERT_EQ(window->GetBlocks().ViewIndexOf(window->GetSelection()), 5);
  QAction* toggle = window->findChild<QAction*>("actionITraceToggleTimeRef");
  ASSERT_NE(toggle, nullptr);
  toggle->trigger();
  ASSERT_EQ(g_TraceStore.markers.Count, 1);
  EXPECT_GE(TimeRefs_Find(4, 4), 0);

  // The second hit: its own rows from the newest, the reference gone.
  ContinueToHalt();
  ASSERT_EQ(Pc(), qemu.hitPcs[1]);
  EXPECT_GE(Count(TakeJobs(), JT_READ_SIMPLE_TRACE), 1);
  const RowsShown second = Shown();
  ExpectRowsOfQemu(second.addrs, qemu.RowsAt(1), main, "hit 2");
  EXPECT_EQ(window->GetBlocks().RowCount(), U64(g_TraceStore.instructions.Count) + 1);
  EXPECT_EQ(g_TraceStore.markers.Count, 0);
  // The reads go on again: the oldest rows in view with the focus read
  // once more, and that read of nothing is the last.
  window->setFocus();
  QCoreApplication::processEvents();
  TakeJobs();
  window->ScrollToItem(window->GetBlocks().FindItemOfIndex(I64(window->GetBlocks().RowCount()) - 1));
  window->Init();
  WaitForReads();
  EXPECT_EQ(Count(TakeJobs(), JT_READ_SIMPLE_TRACE), 1) << "no read with the oldest rows in view";
  window->Init();
  WaitForReads();
  EXPECT_EQ(Count(TakeJobs(), JT_READ_SIMPLE_TRACE), 0) << "read after a read of nothing";
  EXPECT_EQ(Shown().addrs, second.addrs);

  ExpectBlocksOfFunctions(elf, first, "hit 1");
  ExpectBlocksOfFunctions(elf, second, "hit 2");
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, InstrTraceRowsOnQemu,
    testing::Values(RowsCase{"demo_mps2_soft_O0_d5"}, RowsCase{"demo_mps2_soft_O2_d5"}),
    [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.firmware); });

// Halted at the first hit: a backtrace selection by index, reset
// completions that keep or drop the rows, a failing read that ends a wait
// for more rows, and the CSV export of the rows shown.
TEST_F(InstrTraceSession, SelectionResetsFailedReadAndExport)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareElf(kFirmware);
  const QemuReference& qemu = QemuAtHits(elf);
  ASSERT_EQ(qemu.hitPcs.size(), size_t(kHits));
  const std::vector<uint32_t> want = qemu.RowsAt(0);
  StartTraced(elf);
  CInstrTraceWindow* window = Window();
  Type(QString("Break.Set ") + kLeaf);
  ContinueToHalt();
  const std::vector<uint32_t> rows = Shown().addrs;
  ASSERT_GT(rows.size(), 16u);
  ASSERT_LE(rows.size(), want.size());
  ASSERT_TRUE(std::equal(rows.begin(), rows.end(), want.begin()));

  // View.InstTrace: the row of that view index, its address announced.
  std::vector<I64> announced;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::InstSelected, &scope, [&announced](I64 addr) { announced.push_back(addr); });
  Type("View.InstTrace 0x10");
  EXPECT_EQ(window->GetBlocks().ViewIndexOf(window->GetSelection()), 16);
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(Hex(uint64_t(announced.back())), Hex(want[16]));
  // Beyond the rows: nothing selected, nothing announced.
  announced.clear();
  Type(QString("View.InstTrace %1").arg(rows.size() + 100));
  EXPECT_EQ(window->GetBlocks().ViewIndexOf(window->GetSelection()), 16);
  EXPECT_TRUE(announced.empty());

  // The shown rows exported: the halted PC first, then every row, blocks
  // apart where the window's blocks change.
  QTemporaryDir dir;
  const QString shownCsv = dir.filePath("shown.csv");
  Mark();
  Type(QString("Trace.ExportCSV \"%1\"").arg(shownCsv));
  EXPECT_EQ(GetCommandResult(kTraceExportCSV), 0);
  // The echo alone: no complaint.
  EXPECT_EQ(NewLines().size(), 1) << NewLines().join('\n').toStdString();
  const CsvRows csv = ReadCsv(shownCsv);
  EXPECT_EQ(csv.header, "Address,Encoding,Length,Type,Opcode,Operands,Label,Source");
  ASSERT_FALSE(csv.addrs.empty());
  EXPECT_EQ(Hex(csv.addrs.front()), Hex(Pc()));
  EXPECT_EQ(csv.addrs, rows);
  const RowsShown shown = Shown();
  EXPECT_EQ(csv.blocks, shown.blocks);

  // A read that fails ends a wait for more rows; the rows stay.
  std::atomic<int> failed{0};
  AnswerJobs([&failed](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_READ_SIMPLE_TRACE)
      return false;
    ++failed;
    *result = -1;
    return true;
  });
  // Guard against a wait that never ends: hiding the window ends it too.
  QTimer guard;
  bool guardFired = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (failed.load() > 20 && !guardFired) {
      guardFired = true;
      window->GetDock()->hide();
    }
  });
  guard.start(10);
  window->ReadDataUntil(~0ull >> 1);
  guard.stop();
  AnswerJobs(nullptr);
  EXPECT_FALSE(guardFired) << "the wait went on after " << failed.load() << " failed reads";
  EXPECT_EQ(failed.load(), 1);
  EXPECT_EQ(Shown().addrs, rows);

  // Resets that keep the rows, and one that drops them.
  for (RESET_MODES mode : {RM_FINISHED_BY_GUI, RM_EXEC_STATE_SET}) {
    window->OnDeviceResetDone(Pc(), mode);
    EXPECT_EQ(Shown().addrs, rows) << "reset mode " << int(mode);
  }
  window->OnDeviceResetDone(Pc(), RM_RESET_HALT);
  EXPECT_EQ(window->GetBlocks().RowCount(), 0u);
  WaitForReads();
  // A reset to main: the rows are the run from the reset to main alone,
  // as QEMU ran it first.
  Type("Debug.Reset");
  WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  WaitForReads();
  const uint32_t main = NmFunction(elf, "main");
  ASSERT_EQ(Pc(), main);
  const auto firstMain = std::find(qemu.log.begin(), qemu.log.end(), main);
  ASSERT_NE(firstMain, qemu.log.end());
  std::vector<uint32_t> toMain = {main};
  toMain.insert(toMain.end(), std::make_reverse_iterator(firstMain), qemu.log.rend());
  EXPECT_EQ(Shown().addrs, toMain);
}

// Halted where the target ran freely long enough for several reads: the
// time-stamp record file holds, per delivered stamp, the store index and
// the cycles, as the store keeps them.
TEST_F(InstrTraceSession, TimestampFileHoldsTheStoresStamps)
{
  TARSUS_REQUIRE_FIRMWARE();
  QTemporaryDir dir;
  const QString path = dir.filePath("stamps.bin");
  g_CmdLineOptions.timestampLogFile = path;
  ASSERT_TRUE(OpenOutputFile(OUTPUT_FILE_TIMESTAMPS, GetTimestampLogPath()));
  Type("Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 1)");
  StartTraced(FirmwareElf(kFirmware));
  CInstrTraceWindow* window = Window();
  constexpr U64 kWanted = 250000;
  for (int round = 0; round < 200 && g_TraceStore.instructions.Count < I64(kWanted); ++round) {
    Type("Debug.Continue");
    Type("Debug.Halt");
    WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    WaitForReads();
    window->ReadDataUntil(kWanted + 1);
    WaitForReads();
  }
  ASSERT_GE(U64(g_TraceStore.instructions.Count), kWanted);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_EQ(bytes.size() % 12, 0);
  struct Record {
    U32 index;
    U64 cycles;
  };
  std::vector<Record> records;
  for (int at = 0; at < bytes.size(); at += 12) {
    Record r{0, 0};
    for (int b = 0; b < 4; ++b)
      r.index |= U32(U8(bytes[at + b])) << (8 * b);
    for (int b = 0; b < 8; ++b)
      r.cycles |= U64(U8(bytes[at + 4 + b])) << (8 * b);
    records.push_back(r);
  }
  // The last halt's records begin at the last index 0 (a first read after a halt).
  size_t last = records.size();
  for (size_t i = records.size(); i-- > 0;) {
    if (records[i].index == 0) {
      last = i;
      break;
    }
  }
  ASSERT_LT(last, records.size());
  const size_t count = records.size() - last;
  ASSERT_EQ(I64(count), g_TraceStore.timestamps.Count);
  EXPECT_EQ(I64(count), g_TraceStore.instructions.Count) << "one stamp per instruction";
  int wrong = 0;
  for (size_t i = 0; i < count && wrong < 10; ++i) {
    const auto* stamp = static_cast<const TraceTimestamp*>(ChunkArray_GetItem(&g_TraceStore.timestamps, I64(i)));
    const Record& r = records[last + i];
    if (!stamp || r.index != i || stamp->index != r.index || stamp->cycles != r.cycles) {
      ++wrong;
      ADD_FAILURE() << "stamp " << i << ": file {" << r.index << ", " << r.cycles << "}, store {"
                    << (stamp ? stamp->index : 0) << ", " << (stamp ? stamp->cycles : 0) << "}";
    }
    if (i > 0 && r.cycles > records[last + i - 1].cycles && wrong < 10) {
      ++wrong;
      ADD_FAILURE() << "stamp " << i << " is later than the newer one before it";
    }
  }
}

// The window that writes the time-stamp record file closes it when it goes.
TEST_F(InstrTraceSession, TheGoingWindowClosesTheTimestampFile)
{
  QTemporaryDir dir;
  g_CmdLineOptions.timestampLogFile = dir.filePath("stamps.bin");
  ASSERT_TRUE(OpenOutputFile(OUTPUT_FILE_TIMESTAMPS, GetTimestampLogPath()));
  ASSERT_NE(Window(), nullptr);
  // The debug windows go with the main window.
  delete CMainWindow::Instance();
  ASSERT_FALSE(CInstrTraceWindow::Exists());
  EXPECT_FALSE(IsOutputFileOpen(OUTPUT_FILE_TIMESTAMPS));
}

// The trace wanted by the timeline alone: the instruction trace window,
// hidden, builds no rows, and Trace.ExportCSV writes the halted PC and the
// store's rows.
TEST_F(InstrTraceSession, HiddenWindowExportsTheStore)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareElf(kFirmware);
  const QemuReference& qemu = QemuAtHits(elf);
  ASSERT_EQ(qemu.hitPcs.size(), size_t(kHits));
  StartTraced(elf, "Timeline");
  CInstrTraceWindow* window = Window();
  ASSERT_FALSE(window->IsVisible());
  Type(QString("Break.Set ") + kLeaf);
  ContinueToHalt();
  EXPECT_EQ(window->GetBlocks().RowCount(), 0u);
  const std::vector<uint32_t> want = qemu.RowsAt(0);
  const std::vector<uint32_t> rows = RowsOf(StoreAddrs(), Pc());
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(rows.size(), want.size());
  ASSERT_TRUE(std::equal(rows.begin(), rows.begin() + std::min(rows.size(), want.size()), want.begin()));

  QTemporaryDir dir;
  const QString path = dir.filePath("hidden.csv");
  EXPECT_EQ(PerformCommand(kTraceExportCSV, path), 0);
  const CsvRows csv = ReadCsv(path);
  EXPECT_EQ(csv.header, "Address,Encoding,Length,Type,Opcode,Operands,Label,Source");
  EXPECT_EQ(csv.addrs, rows);
  // Blocks apart where the function changes.
  const std::vector<FunctionPlace> places = FunctionPlaces(elf, rows);
  int wrong = 0;
  for (size_t v = 1; v < csv.addrs.size() && v < places.size() && wrong < 10; ++v) {
    const bool begins = places[v].run != places[v - 1].run;
    if (begins != (csv.blocks[v] != csv.blocks[v - 1])) {
      ++wrong;
      ADD_FAILURE() << "line of " << Hex(csv.addrs[v]) << (begins ? " not" : "") << " apart from the one before";
    }
  }
}

}  // namespace tarsus::test::itrace_session
