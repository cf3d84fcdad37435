// Breakpoints of every kind across a rebuilt program opened again at its
// path, in the main window on the simulated "MPS2-AN386" without a
// connection: a copy of the demo's sources built with the cross compiler,
// then built again with a blank line above idle_step's "g_tick++;" and code
// and data inserted before idle_step and g_tick. Each place is compared
// with gdb, nm and objdump on the build opened, in the model and in the
// engine's lists; another program opened then drops them all.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "device/DeviceJobLayouts.h"
#include "tests/support/CrossTools.h"
#include "tests/support/DemoRebuild.h"
#include "tests/support/QStringPrinters.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/breakpoints/BreakpointsDataModel.h"

#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarsus::test {
namespace bpreload {

// The rebuild's edits: a blank line above "g_tick++;" (line 42 becomes 43);
// a function joined to the start of line 39, which moves idle_step's code
// but none of main.c's lines; an array before g_tick, which moves it.
const std::vector<SourceEdit>& RebuildEdits()
{
  static const std::vector<SourceEdit> edits{
    {"demo/main.c", 42, "", "\n"},
    {"demo/main.c", 0, "/* One step of the main loop", "void rebuilt_step(void) { g_loop_count += 2u; } "},
    {"demo/types.c", 0, "volatile uint32_t g_tick;", "volatile uint32_t g_rebuilt_pad[3];\n"},
  };
  return edits;
}

std::string Hex(U64 value)
{
  return "0x" + QString::number(value, 16).toStdString();
}

// gdb's one address of a line of the build.
U32 LineAddress(const std::string& elf, const std::string& place)
{
  const std::vector<U32> addresses = GdbBreakLocations(elf, place);
  EXPECT_EQ(addresses.size(), 1u) << place;
  return addresses.empty() ? 0 : addresses.front();
}

U32 SymbolAddress(const std::string& elf, const std::string& name)
{
  const std::string text = NmAddressText(elf, name);
  EXPECT_FALSE(text.empty()) << name << " not in nm's list of " << elf;
  return text.empty() ? 0 : static_cast<U32>(std::stoul(text, nullptr, 16));
}

// objdump's instructions by address.
struct Code {
  std::map<U32, RefInstruction> instructions;

  explicit Code(const std::string& elf)
  {
    for (const RefInstruction& i : ObjdumpDisassembly(elf))
      instructions[static_cast<U32>(i.addr)] = i;
  }
  const RefInstruction* At(U32 address) const
  {
    const auto it = instructions.find(address);
    return it == instructions.end() ? nullptr : &it->second;
  }
  // The instruction that holds the address past its first byte.
  const RefInstruction* Around(U32 address) const
  {
    auto it = instructions.lower_bound(address);
    if (it == instructions.begin())
      return nullptr;
    --it;
    const RefInstruction& i = it->second;
    return i.addr < address && address < i.addr + static_cast<U64>(i.length) ? &i : nullptr;
  }
  bool IsCode(U32 address) const
  {
    const RefInstruction* i = At(address);
    return i && !i->data;
  }
};

// Address breakpoints whose fate the rebuild decides, from idle_step on:
// 32-bit instruction starts of the first build that fall inside a 32-bit
// instruction of the second (each with the second build's next instruction
// start), and an instruction start of both builds. None is one of the
// `taken` addresses (the source-line breakpoints') in either build.
struct AddressChoice {
  U32 moved = 0;
  U32 movedTo = 0;
  U32 traced = 0;
  U32 tracedTo = 0;
  U32 kept = 0;
};

bool ChooseAddresses(const Code& before, const Code& after, U32 from, const std::set<U32>& taken,
                     AddressChoice* choice)
{
  std::vector<std::pair<U32, U32>> inside;
  for (const auto& [address, i] : before.instructions) {
    if (address < from || i.data || taken.count(address))
      continue;
    if (!choice->kept && after.IsCode(address)) {
      choice->kept = address;
      continue;
    }
    const RefInstruction* around = after.Around(address);
    if (i.length != 4 || !around || around->data || around->length != 4)
      continue;
    const U32 next = static_cast<U32>(around->addr) + 4;
    if (after.IsCode(next) && !taken.count(next))
      inside.emplace_back(address, next);
  }
  if (inside.size() < 2 || !choice->kept)
    return false;
  choice->moved = inside[0].first;
  choice->movedTo = inside[0].second;
  choice->traced = inside[1].first;
  choice->tracedTo = inside[1].second;
  return true;
}

// The model's code breakpoints: "main.c:43 BP_STATE_ON skip 2" for a line,
// "0x1d4 BP_STATE_ON" for an address, "derived 0x1d4 BP_STATE_ON" for a
// line's address.
std::set<std::string> ModelBreakpoints(const CBreakpointWindow* window)
{
  std::set<std::string> texts;
  for (const BreakpointRecord& r : window->GetBreakpoints(false)) {
    std::string text = r.IsSourceBreakpoint() ? CSrcLoc::GetDisplayText(r.location).toStdString() : Hex(r.address);
    if (r.derived)
      text = "derived " + text;
    text += std::string(" ") + BPStateToString(r.state);
    if (r.skipCount != 0)
      text += " skip " + std::to_string(r.skipCount);
    texts.insert(text);
  }
  return texts;
}

// The engine's code breakpoints: "0x1d4 BP_STATE_ON".
std::set<std::string> EngineBreakpoints()
{
  std::set<std::string> texts;
  for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints())
    texts.insert(Hex(bp.Addr) + " " + BPStateToString(bp.State));
  return texts;
}

// Data breakpoints: "g_tick 0x200002a0" for a symbol's, "0x20000010" for an address's.
std::string WatchText(const WP& w)
{
  const DataBreakpointRecord r(w);
  const std::string symbol = r.GetSymbolText().toStdString();
  return symbol.empty() ? Hex(w.Addr) : symbol + " " + Hex(w.Addr);
}

std::set<std::string> ModelWatches(const CBreakpointWindow* window)
{
  std::set<std::string> texts;
  for (const DataBreakpointRecord& r : window->GetAllDataBreakpoints())
    texts.insert(WatchText(r));
  return texts;
}

std::set<std::string> EngineWatches()
{
  std::vector<WP> list(kMaxWatchpoints);
  const U32 count = CDevice::Instance()->GetWatchpoints(list.data());
  std::set<std::string> texts;
  for (U32 i = 0; i < count; ++i)
    texts.insert(WatchText(list[i]));
  return texts;
}

std::set<U64> ModelTracepoints(const CBreakpointWindow* window)
{
  std::set<U64> addresses;
  for (const TracepointRecord& t : window->GetTracepoints())
    addresses.insert(t.Addr);
  return addresses;
}

std::set<U64> EngineTracepoints()
{
  std::vector<TP> list(kMaxTracepoints);
  const U32 count = CDevice::Instance()->GetTracepoints(list.data());
  std::set<U64> addresses;
  for (U32 i = 0; i < count; ++i)
    addresses.insert(list[i].Addr);
  return addresses;
}

// The code addresses of a breakpoint job; empty for the jobs of other kinds.
std::vector<U32> JobAddresses(const DEVICE_JOB* job)
{
  switch (job->Type) {
  case JT_SET_BP:
    return {UnpackJob<JT_SET_BP>(job).address};
  case JT_CLEAR_BP:
    return {UnpackJob<JT_CLEAR_BP>(job).address};
  case JT_SET_BPS: {
    const auto f = UnpackJob<JT_SET_BPS>(job);
    return std::vector<U32>(f.items, f.items + f.count);
  }
  case JT_CLEAR_BPS: {
    const auto f = UnpackJob<JT_CLEAR_BPS>(job);
    return std::vector<U32>(f.items, f.items + f.count);
  }
  default:
    return {};
  }
}

// The main window with a project of the simulated target and no
// connection; the addresses of the code breakpoint jobs recorded as the
// device thread takes them.
class BreakpointReloadSession : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(m_dir.isValid());
    CDevice::Instance()->SetJobRunHook([this](DEVICE_JOB* job, I64*) {
      const std::vector<U32> addresses = JobAddresses(job);
      std::lock_guard<std::mutex> guard(m_addressLock);
      m_jobAddresses.insert(m_jobAddresses.end(), addresses.begin(), addresses.end());
      return false;
    });
    // The first show connects the windows to the program file's events.
    ShowMainWindow();
    m_window = CMainWindow::Instance()->GetBreakpointWindow();
    ASSERT_NE(m_window, nullptr);
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    Type("Project.SetTargetIF SWD");
  }

  void OpenProgram(const std::string& elf)
  {
    Type(QString("File.Open %1").arg(QString::fromStdString(elf)));
    ASSERT_EQ(CProject::Instance()->GetDataFilePath(), QString::fromStdString(elf));
  }

  std::vector<U32> TakeJobAddresses()
  {
    Settle();
    std::lock_guard<std::mutex> guard(m_addressLock);
    std::vector<U32> addresses;
    addresses.swap(m_jobAddresses);
    return addresses;
  }

  std::string Copy() const { return m_dir.filePath("copy").toStdString(); }
  std::string Program() const { return m_dir.filePath("demo.elf").toStdString(); }

  static CSrcLoc Line(int line) { return CSrcLoc::FromText(QString("main.c:%1").arg(line), false); }

  QTemporaryDir m_dir;
  CBreakpointWindow* m_window = nullptr;
  std::mutex m_addressLock;
  std::vector<U32> m_jobAddresses;
};

// The first build: line 42 with a skip count, line 44, g_tick and an
// address watched, two address breakpoints and an address tracepoint. The
// rebuild opened at the same path takes each to its new place; the demo of
// the firmware build, another path, drops them all.
TEST_F(BreakpointReloadSession, RebuiltProgramTakesItsBreakpointsAlong)
{
  // The rebuilt file's new time may bring the reload question at a focus
  // change; the test opens the file itself.
  ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
  const std::string firmware = TARSUS_SOURCE_DIR "/firmware";
  const std::string elf = Program();
  ASSERT_EQ(BuildDemoCopy(firmware, Copy(), {}, elf), "");
  const Code before(elf);
  const U32 line42 = LineAddress(elf, "main.c:42");
  const U32 line44 = LineAddress(elf, "main.c:44");
  const U32 tick = SymbolAddress(elf, "g_tick");
  const U32 watched = SymbolAddress(elf, "g_array");
  const U32 idle = SymbolAddress(elf, "idle_step");
  OpenProgram(elf);

  Type("Break.SetOnSrc main.c:42");
  Type("Break.Edit (main.c:42, \"\", 0, 2, \"\", \"\", \"\")");
  Type("Break.SetOnSrc main.c:44");
  Type("Break.SetOnSymbol g_tick");
  Type(QString("Break.SetOnData 0x%1").arg(watched, 0, 16));
  ASSERT_EQ(m_window->GetBreakpoint(Line(42)).skipCount, 2u) << NewLines().join('\n').toStdString();
  ASSERT_EQ(m_window->GetBreakpoint(Line(44)).state, BP_STATE_ON);

  // The rebuild decides the addresses; the first build holds them all.
  const std::string next = elf + ".next";
  ASSERT_EQ(BuildDemoCopy(firmware, Copy(), RebuildEdits(), next), "");
  const Code after(next);
  const U32 line43New = LineAddress(next, "main.c:43");
  const U32 line44New = LineAddress(next, "main.c:44");
  const U32 tickNew = SymbolAddress(next, "g_tick");
  ASSERT_NE(SymbolAddress(next, "idle_step"), idle);
  ASSERT_NE(tickNew, tick);
  AddressChoice at;
  ASSERT_TRUE(ChooseAddresses(before, after, idle, {line42, line44, line43New, line44New}, &at))
      << "no instruction of the first build falls inside one of the second";
  Type(QString("Break.Set 0x%1").arg(at.moved, 0, 16));
  Type(QString("Break.Set 0x%1").arg(at.kept, 0, 16));
  Type(QString("Trace.SetPoint TP_OP_START 0x%1").arg(at.traced, 0, 16));
  ASSERT_EQ(ModelBreakpoints(m_window),
            (std::set<std::string>{"main.c:42 BP_STATE_ON skip 2", "derived " + Hex(line42) + " BP_STATE_ON skip 2",
                                   "main.c:44 BP_STATE_ON", "derived " + Hex(line44) + " BP_STATE_ON",
                                   Hex(at.moved) + " BP_STATE_ON", Hex(at.kept) + " BP_STATE_ON"}));
  ASSERT_EQ(ModelWatches(m_window), (std::set<std::string>{"g_tick " + Hex(tick), Hex(watched)}));
  ASSERT_EQ(ModelTracepoints(m_window), std::set<U64>{at.traced});
  TakeJobAddresses();

  // The second build over the first, at the same path.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(elf)));
  ASSERT_TRUE(QFile::rename(QString::fromStdString(next), QString::fromStdString(elf)));
  Mark();
  OpenProgram(elf);
  const std::vector<U32> jobs = TakeJobAddresses();

  // Line 42 follows its text to line 43 with its state and skip count; line
  // 44 holds other text now and stays there disabled.
  const BreakpointRecord moved = m_window->GetBreakpoint(Line(43));
  EXPECT_TRUE(moved.IsSourceBreakpoint());
  EXPECT_EQ(moved.state, BP_STATE_ON);
  EXPECT_EQ(moved.skipCount, 2u);
  EXPECT_FALSE(m_window->GetBreakpoint(Line(42)).NamesBreakpoint());
  EXPECT_EQ(m_window->GetBreakpoint(Line(44)).state, BP_STATE_DISABLED);
  EXPECT_EQ(m_window->GetBreakpoint(U64(line43New)).skipCount, 2u);
  EXPECT_EQ(ModelBreakpoints(m_window),
            (std::set<std::string>{"main.c:43 BP_STATE_ON skip 2", "derived " + Hex(line43New) + " BP_STATE_ON skip 2",
                                   "main.c:44 BP_STATE_DISABLED", "derived " + Hex(line44New) + " BP_STATE_DISABLED",
                                   Hex(at.movedTo) + " BP_STATE_ON", Hex(at.kept) + " BP_STATE_ON"}))
      << NewLines().join('\n').toStdString();
  EXPECT_EQ(EngineBreakpoints(),
            (std::set<std::string>{Hex(line43New) + " BP_STATE_ON", Hex(line44New) + " BP_STATE_DISABLED",
                                   Hex(at.movedTo) + " BP_STATE_ON", Hex(at.kept) + " BP_STATE_ON"}));
  // The address that still starts an instruction was left alone.
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), at.kept), 0) << Hex(at.kept);

  // g_tick's breakpoint follows nm's new address; the address's stays.
  EXPECT_EQ(ModelWatches(m_window), (std::set<std::string>{"g_tick " + Hex(tickNew), Hex(watched)}));
  EXPECT_EQ(EngineWatches(), (std::set<std::string>{"g_tick " + Hex(tickNew), Hex(watched)}));
  // The tracepoint inside an instruction goes to the next one, as the breakpoint does.
  EXPECT_EQ(ModelTracepoints(m_window), std::set<U64>{at.tracedTo});
  EXPECT_EQ(EngineTracepoints(), std::set<U64>{at.tracedTo});

  // Another program: nothing is left of any kind.
  OpenProgram(FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
  EXPECT_TRUE(m_window->GetBreakpoints(false).isEmpty());
  EXPECT_TRUE(m_window->GetAllDataBreakpoints().isEmpty());
  EXPECT_TRUE(m_window->GetTracepoints().isEmpty());
  EXPECT_TRUE(CDevice::Instance()->GetBreakpoints().empty());
  EXPECT_TRUE(EngineWatches().empty());
  EXPECT_TRUE(EngineTracepoints().empty());
}

}  // namespace bpreload
}  // namespace tarsus::test
