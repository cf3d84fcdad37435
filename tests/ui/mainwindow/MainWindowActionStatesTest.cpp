// The main window's command states over a session: without the core
// plug-in, disconnected, with a modified project, with a pending argument,
// halted without and with a breakpoint, and running. Each command's state
// is written as three letters: available (A/a), enabled (E/e), visible (V/v).
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include <QAction>
#include <QToolButton>

#include <map>

namespace {

class MainWindowActionStates : public TypedConsoleSession {
protected:
  static std::string StateOf(int command)
  {
    const QAction* action = GetCommandAction(command);
    if (!action)
      return "none";
    std::string s;
    s += IsActionAvailable(action) ? 'A' : 'a';
    s += action->isEnabled() ? 'E' : 'e';
    s += action->isVisible() ? 'V' : 'v';
    return s;
  }

  // Every command of the table in the state named.
  void Check(const char* state)
  {
    CMainWindow::Instance()->UpdateActions();
    const auto& row = kTable.at(state);
    for (size_t i = 0; i < kCommands.size(); ++i)
      EXPECT_EQ(StateOf(kCommands[i].first), row[i]) << state << ": " << kCommands[i].second;
  }

  const std::vector<std::pair<int, const char*>> kCommands = {
    {kDebugHalt, "Debug.Halt"},           {kDebugContinue, "Debug.Continue"},
    {kDebugStepInto, "Debug.StepInto"},   {kDebugStop, "Debug.Stop"},
    {kDebugSetNextPC, "Debug.SetNextPC"}, {kDebugSetResetMode, "Debug.SetResetMode"},
    {kDebugStart, "Debug.Start"},         {kDebugReset, "Debug.Reset"},
    {kDebugAttach, "actionDebugAttach"},  {kBreakClearAll, "Break.ClearAll"},
    {kBreakSet, "Break.Set"},             {kFileSaveAll, "File.SaveAll"},
    {kFileSaveProjAs, "File.SaveProjectAs"}, {kSetDevice, "Project.SetDevice"},
    {kViewPC, "View.PC"},                 {kFileOpenRecentProgram, "File.OpenRecent"},
  };
  // Halt  Cont  Step  Stop  NxPC  RstM  Start Reset Atch  ClrA  BSet  SvAl  SvAs  SDev  VwPC  Rcnt
  const std::map<std::string, std::vector<std::string>> kTable = {
    {"no plug-in",
     {"aeV", "aev", "aeV", "aev", "aeV", "AEV", "aeV", "aeV", "aeV", "aeV", "AEV", "aeV", "AEV", "AEV", "aev", "Aev"}},
    {"disconnected",
     {"AeV", "Aev", "AeV", "Aev", "AeV", "AEV", "AEV", "aeV", "AEV", "aeV", "AEV", "aeV", "AEV", "AEV", "aev", "Aev"}},
    {"modified project",
     {"AeV", "Aev", "AeV", "Aev", "AeV", "AEV", "AEV", "aeV", "AEV", "aeV", "AEV", "AEV", "AEV", "AEV", "aev", "Aev"}},
    {"pending argument",
     {"AeV", "Aev", "AeV", "Aev", "AEV", "AEV", "AEV", "aeV", "AEV", "aeV", "AEV", "AEV", "AEV", "AEV", "aev", "Aev"}},
    {"halted",
     {"Aev", "AEV", "AEV", "AEV", "AeV", "AEV", "aev", "AEV", "aeV", "aeV", "AEV", "aeV", "AEV", "aeV", "AEV", "Aev"}},
    {"halted, 1 breakpoint",
     {"Aev", "AEV", "AEV", "AEV", "AeV", "AEV", "aev", "AEV", "aeV", "AEV", "AEV", "aeV", "AEV", "aeV", "AEV", "Aev"}},
    {"running",
     {"AEV", "Aev", "AeV", "AEV", "AeV", "AEV", "aev", "AEV", "aeV", "AEV", "AEV", "aeV", "AEV", "aeV", "AEV", "Aev"}},
  };
};

TEST_F(MainWindowActionStates, OneTableOverTheSession)
{
  TARSUS_REQUIRE_FIRMWARE();
  // A new project without a file.
  CProject::Instance()->Clear();
  Check("no plug-in");
  Mark();
  Type("Debug.Halt");
  EXPECT_EQ(NewLines().join('\n').toStdString(), "Debug.Halt: Command disabled");

  Prepare();
  CProject::Instance()->SetModified(false);
  Check("disconnected");
  CProject::Instance()->SetModified(true);
  Check("modified project");
  SetCommandArgs(kDebugSetNextPC, "0x100");
  Check("pending argument");
  ClearCommandData(kDebugSetNextPC);
  CProject::Instance()->SetModified(false);

  StartHalted();
  Check("halted");
  // The start button and its drop-down go while connected.
  EXPECT_FALSE(CMainWindow::Instance()->GetConnectButton()->isVisibleTo(CMainWindow::Instance()));
  Type("Break.Set main");
  ASSERT_EQ(CDevice::Instance()->GetBreakpoints().size(), 1u);
  Check("halted, 1 breakpoint");
  Type("Debug.Continue");
  WaitUntil([] { return !CDevice::Instance()->Halted; });
  ASSERT_FALSE(CDevice::Instance()->Halted);
  Check("running");
  Type("Debug.Halt");
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  Type("Break.ClearAll");
}

}  // namespace
