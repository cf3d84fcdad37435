// The breakpoint commands on the halted simulated target: one table of
// typed lines, each checked by what the console reported and by the
// engine's breakpoint list afterwards; addresses from nm and gdb. A data
// breakpoint halts the running program right after the instruction that
// wrote the variable (objdump).
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "ui/breakpoints/BreakpointWindow.h"

#include <algorithm>
#include <set>

namespace {

class MainWindowBreakpoints : public TypedConsoleSession {
protected:
  // The status the console printed for the last line: what follows "): ".
  QString Status()
  {
    const QStringList lines = NewLines();
    for (int i = lines.size() - 1; i >= 0; --i) {
      const int at = lines[i].lastIndexOf("): ");
      if (at >= 0)
        return lines[i].mid(at + 3);
    }
    return QString();
  }

  // The engine's breakpoints: address and state.
  static std::set<std::pair<U32, int>> EngineBreakpoints()
  {
    std::set<std::pair<U32, int>> list;
    for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints())
      list.insert({bp.Addr, bp.State});
    return list;
  }

  // The lowest address of the first line after `line` of the file that has
  // rows in the line table (objdump's decoded lines).
  static U32 NextCodeLineAddress(const std::string& file, unsigned line)
  {
    unsigned next = ~0u;
    uint64_t address = ~0ull;
    for (const tarsus::test::DecodedLine& row : tarsus::test::ObjdumpDecodedLines(Elf())) {
      if (row.end || row.file != file || row.line <= line || row.line > next)
        continue;
      if (row.line < next)
        address = ~0ull;
      next = row.line;
      address = std::min(address, row.address);
    }
    EXPECT_NE(next, ~0u) << file << ":" << line;
    return static_cast<U32>(address);
  }

  static U32 InfoLineStart(const std::string& line)
  {
    const std::string out = tarsus::test::GdbBatch(Elf(), {"info line " + line});
    const size_t at = out.find("starts at address ");
    if (at == std::string::npos) {
      ADD_FAILURE() << out;
      return 0;
    }
    return static_cast<U32>(std::stoull(out.substr(at + 18), nullptr, 0));
  }
};

TEST_F(MainWindowBreakpoints, EdgeCasesOnTheHaltedTarget)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const U32 main = Symbol("main");
  const U32 idle = Symbol("idle_step");
  const U32 line42 = InfoLineStart("main.c:42");
  // A breakpoint on the comment line goes to the next line with code.
  const U32 afterComment = NextCodeLineAddress("main.c", 39);
  const QString idleHex = QString::number(idle, 16);
  const auto on = [](U32 a) { return std::make_pair(a, int(BP_STATE_ON)); };

  const struct {
    QString line;
    QString status;                          // what the console reported, empty for nothing
    std::set<std::pair<U32, int>> after;     // the engine's list afterwards
  } cases[] = {
    {"Break.Set main", "", {on(main)}},
    // Twice with BP_TYPE_ANY: a set breakpoint never has that actual type.
    {"Break.Set main", "", {on(main)}},
    {"Break.Set no_such_symbol", "invalid parameter", {on(main)}},
    {"Break.Set " + idleHex, "", {on(main), on(idle)}},
    {"Break.Clear 0x" + idleHex, "", {on(main)}},
    {"Break.Set 0x" + idleHex, "", {on(main), on(idle)}},
    {"Break.Clear (main, 1)", "invalid parameter", {on(main), on(idle)}},
    {"Break.ClearAll 1", "wrong parameter count", {on(main), on(idle)}},
    {"Break.Disable main", "", {on(idle), {main, BP_STATE_DISABLED}}},
    // The refusal compares the permitted type (any) with the actual one: a
    // second disable or enable is sent again.
    {"Break.Disable main", "", {on(idle), {main, BP_STATE_DISABLED}}},
    {"Break.Enable main", "", {on(main), on(idle)}},
    {"Break.Enable main", "", {on(main), on(idle)}},
    {"Break.SetEx (main, 7)", "invalid parameter: 7", {on(main), on(idle)}},
    {"Break.SetEx (main, BP_TYPE_NONE)", "invalid parameter: BP_TYPE_NONE", {on(main), on(idle)}},
    {"Break.SetEx (nowhere, 7)", "invalid parameter: nowhere", {on(main), on(idle)}},
    {"Break.ClearAll", "", {}},
    {"Break.Set main.c:42", "", {on(line42)}},
    {"Break.Clear main.c:42", "", {}},
    {"Break.Clear main", "Breakpoint not set", {}},
    // A source breakpoint: its instruction breakpoint is derived.
    {"Break.SetOnSrc main.c:42", "", {on(line42)}},
    {"Break.SetOnSrc main.c:42", "", {on(line42)}},
    {"Break.Clear 0x" + QString::number(line42, 16), "Derived instruction breakpoints cannot be cleared", {on(line42)}},
    {"Break.ClearOnSrc main.c:42", "", {}},
    {"Break.ClearOnSrc main.c:42", "Breakpoint not set", {}},
    // A comment line: the next line with code.
    {"Break.SetOnSrc main.c:39", "", {on(afterComment)}},
    {"Break.ClearAll", "", {}},
    // Enabling a line without code does not move to the next code line.
    {"Break.EnableOnSrc main.c:39", "", {}},
    {"Break.SetOnSrc nowhere.c:5", "invalid parameter", {}},
    {"Break.SetType (main.c:30, 1)", "invalid parameter: main.c:30", {}},
    {"Break.SetCmdOnAddr (main, Hit)", "invalid parameter: main", {}},
    {"Break.DisableOnData g_tick", "No breakpoint matches the given parameters.", {}},
    {"Break.SetOnData", "wrong parameter count", {}},
    {"Break.SetOnData (g_tick, NO_SUCH_TYPE)", "invalid parameter: NO_SUCH_TYPE", {}},
  };
  for (const auto& c : cases) {
    Mark();
    Type(c.line);
    EXPECT_EQ(Status().toStdString(), c.status.toStdString()) << c.line.toStdString() << "\n"
                                                              << NewLines().join('\n').toStdString();
    EXPECT_EQ(EngineBreakpoints(), c.after) << c.line.toStdString();
  }
  // Hardware breakpoints only: a second set on a hardware breakpoint is refused.
  Type("Edit.SysVar (VAR_BREAKPOINT_TYPE, BP_TYPE_HARD)");
  Type("Break.Set main");
  Mark();
  Type("Break.Set main");
  EXPECT_EQ(Status().toStdString(), "Breakpoint already set");
  Type("Edit.SysVar (VAR_BREAKPOINT_TYPE, BP_TYPE_ANY)");
  // The script callback goes with an edit.
  Type("Break.SetCmdOnAddr (" + QString::number(main, 16) + ", OnHit)");
  CBreakpointWindow* window = CMainWindow::Instance()->GetBreakpointWindow();
  EXPECT_EQ(window->GetBreakpoint(U64(main)).scriptCallback.toStdString(), "OnHit");
  Type("Break.Edit (" + QString::number(main, 16) + ", \"\", 0, 3, \"\", \"\", \"\")");
  EXPECT_TRUE(window->GetBreakpoint(U64(main)).scriptCallback.isEmpty());
  EXPECT_EQ(window->GetBreakpoint(U64(main)).skipCount, 3u);
  Type("Break.ClearAll");
}

// Data breakpoints: the enable of one that does not exist creates it, the
// edit of one that does not exist still sets the new one; the program then
// halts right after the instruction that wrote the variable.
TEST_F(MainWindowBreakpoints, ADataBreakpointHaltsAfterTheWrite)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const U32 tick = Symbol("g_tick");
  const auto watched = [] {
    std::vector<WP> records(kMaxWatchpoints);
    return CDevice::Instance()->GetWatchpoints(records.data());
  };
  Type("Break.EnableOnData g_tick");
  EXPECT_EQ(watched(), 1u);
  Type("Break.ClearOnData g_tick");
  EXPECT_EQ(watched(), 0u);
  // The clear's refusal stays with its own command, which the console did not run.
  Type(QString("Break.EditOnData (0x%1, 0, 1, 0, 0, 0xFFFFFFFF)").arg(tick, 0, 16));
  EXPECT_EQ(GetCommandStatusText(kBreakClearOnData).toStdString(), "No breakpoint matches the given parameters.");
  ClearCommandData(kBreakClearOnData);
  ClearCommandData(kBreakSetOnData);
  EXPECT_EQ(watched(), 1u);
  Type("Break.ClearAllOnData");
  EXPECT_EQ(watched(), 0u);

  Type("Break.SetOnData g_tick");
  ASSERT_EQ(watched(), 1u);
  Type("Debug.Continue");
  WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  ASSERT_TRUE(CDevice::Instance()->Halted);
  const U32 pc = Pc();
  // The instruction before the PC is a store.
  const std::vector<tarsus::test::RefInstruction> code = tarsus::test::ObjdumpDisassembly(Elf());
  const auto before = std::find_if(code.begin(), code.end(), [pc](const tarsus::test::RefInstruction& i) {
    return !i.data && i.addr + static_cast<uint64_t>(i.length) == pc;
  });
  ASSERT_NE(before, code.end()) << std::hex << pc;
  EXPECT_EQ(before->mnemonic.substr(0, 3), "str") << before->mnemonic << " " << before->operands;
  Type("Break.ClearAllOnData");
}

}  // namespace
