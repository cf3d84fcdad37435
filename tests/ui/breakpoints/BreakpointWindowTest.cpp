// The breakpoint window without a target: its actions over the engine's
// lists, and the location texts it reads.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

namespace {

// Stands in for the commands the breakpoint actions run: which ran, with
// which arguments.
class BwCommandRecorder {
public:
  // Gives each command an action of its own that notes the command number and the arguments it has
  // at that moment. The number is captured by value, since the loop variable is gone by the time
  // an action is triggered.
  BwCommandRecorder()
  {
    for (int n : {kBreakSet, kBreakClear, kBreakEnable, kBreakDisable, kTraceSetPoint, kTraceClearPoint}) {
      auto* action = new QAction(&m_owner);
      action->setObjectName(GetCommandInfo(n)->ActionName);
      LinkCommandAction(n, action);
      QObject::connect(action, &QAction::triggered, [this, n] { m_calls << Call{n, GetCommandArgs(n)}; });
    }
  }
  struct Call {
    int command;
    QStringList args;
  };
  // The swap leaves the member list empty, so each case sees just the calls made since the last
  // take.
  QList<Call> TakeCalls()
  {
    QList<Call> calls;
    calls.swap(m_calls);
    return calls;
  }

private:
  // Parent of the actions, which therefore go away with the recorder, and their connections with
  // them.
  QObject m_owner;
  QList<Call> m_calls;
};

// The device is one shared instance, so entries left by one test would show up in the next. Every
// slot is looked at, and only occupied ones are removed.
void BwClearDeviceLists()
{
  CDevice* device = CDevice::Instance();
  for (int i = 0; i < static_cast<int>(kMaxBreakpoints); ++i)
    if (device->BpListOccupied(i))
      device->BpListRemove(i);
  for (int i = 0; i < static_cast<int>(kMaxTracepoints); ++i)
    if (device->TpListOccupied(i))
      device->TpListRemove(i);
}

// Before the engine lists anything the window answers the default records
// and offers only setting; a refresh takes the engine's entries.
TEST(BreakpointWindow, FollowsTheEngineLists)
{
  BwClearDeviceLists();
  CBreakpointWindow window;
  CWindow announcer;
  // The window gets its address from another window's signal. A connection by signature text is
  // checked only at run time, so its result is asserted; otherwise a mismatch would show merely as
  // an address that never arrives.
  ASSERT_TRUE(QObject::connect(&announcer, SIGNAL(InstSelected(I64)), &window, SLOT(OnInstSelected(I64))));
  emit announcer.InstSelected(0x2000);
  EXPECT_FALSE(window.GetBreakpoint(U64(0x2000)).NamesBreakpoint());
  EXPECT_TRUE(window.GetBreakpoints(false).isEmpty());
  EXPECT_FALSE(window.GetTracepoint(QString("0x2000")).Exists());
  EXPECT_TRUE(window.GetNextCodeLoc(CSrcLoc(3, 4)).IsEmpty());
  EXPECT_EQ(window.GetSelectedAddress(), 0x2000);
  // With nothing at 0x2000 the address can be set but not cleared; once the entry below is known,
  // the two change places.
  EXPECT_TRUE(IsCommandEnabled(kBPSet, false));
  EXPECT_FALSE(IsCommandEnabled(kBPClear, false));

  ASSERT_GE(CDevice::Instance()->BpListInsert(0x2000, BP_STATE_ON, BP_TYPE_ANY), 0);
  // Has the list take over the engine's entry before the window is asked about it.
  window.GetBreakpointList()->OnDeviceBPStateChanged();
  EXPECT_EQ(window.GetBreakpoint(U64(0x2000)).state, BP_STATE_ON);
  EXPECT_FALSE(IsCommandEnabled(kBPSet, false));
  EXPECT_TRUE(IsCommandEnabled(kBPClear, false));
  BwClearDeviceLists();
}

// The breakpoint and tracepoint actions: which of them the announced
// address allows, and which command each runs, on its address argument or
// else on the announced address.
TEST(BreakpointWindow, ActionsActOnTheirAddress)
{
  BwClearDeviceLists();
  BwCommandRecorder recorder;
  CBreakpointWindow window;
  CWindow announcer;
  ASSERT_TRUE(QObject::connect(&announcer, SIGNAL(InstSelected(I64)), &window, SLOT(OnInstSelected(I64))));
  ASSERT_GE(CDevice::Instance()->BpListInsert(0x2000, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_GE(CDevice::Instance()->BpListInsert(0x2004, BP_STATE_DISABLED, BP_TYPE_ANY), 0);
  // Value-initialised, so the members not set below are zero.
  TP tp{};
  tp.Operation = TP_OP_STOP;
  tp.Addr = 0x2008;
  tp.State = BP_STATE_ON;
  ASSERT_GE(CDevice::Instance()->TpListInsert(tp), 0);
  // One refresh after all three insertions, so the cases below work on the complete lists.
  window.Refresh();

  // The order here fixes the meaning of the positions in the texts below.
  const int actions[] = {kBPSet, kBPClear, kBPEnable, kBPDisable, kBPEditDialog,
                         kBPSetStartTP, kBPClearStartTP, kBPSetStopTP, kBPClearStopTP};
  // Only "-" has a meaning to the loop; the letters are for the reader. For 0x2000, "-C-DES-S-"
  // allows clearing, disabling and editing the active breakpoint and setting either tracepoint. At
  // 0x2008 the stop tracepoint leaves just setting a breakpoint and clearing that stop point. With
  // -1 as the address nothing is allowed.
  const struct {
    I64 selected;
    QString allowed;  // one letter per action above
  } allowedCases[] = {
    {-1, "---------"},
    {0x200C, "S----S-S-"},  // nothing there
    {0x2000, "-C-DES-S-"},
    {0x2004, "-CE-ES-S-"},
    {0x2008, "S-------C"},
  };
  for (const auto& c : allowedCases) {
    emit announcer.InstSelected(c.selected);
    for (int i = 0; i < 9; ++i) {
      QAction* action = GetCommandAction(actions[i]);
      ASSERT_NE(action, nullptr);
      ASSERT_EQ(action->parent(), &window) << "the window's own action took over";
      const bool allowed = c.allowed.at(i) != QLatin1Char('-');
      // Visibility and the enabled state are checked apart, as an action could be hidden and still
      // run by its command.
      EXPECT_EQ(action->isVisible(), allowed) << c.selected << " " << i;
      EXPECT_EQ(IsCommandEnabled(actions[i], false), allowed) << c.selected << " " << i;
    }
  }

  // An argument is read as hexadecimal with or without its prefix and is passed on as 0x and eight
  // upper-case digits, so "2010" becomes 0x00002010. It takes precedence over the announced
  // 0x200C, and one that does not parse runs nothing instead of falling back to that address.
  const struct {
    I64 selected;
    int action;
    QString argument;
    int command;  // -1: none ran
    QStringList args;
  } runCases[] = {
    {0x200C, kBPSet, "", kBreakSet, {"0x0000200C"}},
    {0x200C, kBPSet, "2010", kBreakSet, {"0x00002010"}},
    {0x200C, kBPSet, "0x2014", kBreakSet, {"0x00002014"}},
    {0x200C, kBPSet, "nonsense", -1, {}},
    {0x2000, kBPClear, "", kBreakClear, {"0x00002000"}},
    {0x2000, kBPDisable, "", kBreakDisable, {"0x00002000"}},
    {0x2004, kBPEnable, "", kBreakEnable, {"0x00002004"}},
    {0x200C, kBPSetStartTP, "", kTraceSetPoint, {"TP_OP_START", "0x0000200C"}},
    {0x200C, kBPSetStopTP, "", kTraceSetPoint, {"TP_OP_STOP", "0x0000200C"}},
    {0x2008, kBPClearStopTP, "", kTraceClearPoint, {"0x00002008"}},
  };
  for (const auto& c : runCases) {
    emit announcer.InstSelected(c.selected);
    // Set for every case, with an empty list when there is no argument, so that the action turns
    // to the announced address.
    SetCommandArgList(c.action, c.argument.isEmpty() ? QStringList() : QStringList{c.argument});
    TriggerCommand(c.action);
    const QList<BwCommandRecorder::Call> calls = recorder.TakeCalls();
    const std::string name = QString("%1 %2").arg(c.action).arg(c.argument).toStdString();
    if (c.command < 0) {
      EXPECT_TRUE(calls.isEmpty()) << name;
      EXPECT_EQ(GetCommandStatusText(c.action), QString("invalid parameter")) << name;
      continue;
    }
    // Fatal, because first() below must not be called on an empty list.
    ASSERT_EQ(calls.size(), 1) << name;
    EXPECT_EQ(calls.first().command, c.command) << name;
    EXPECT_EQ(calls.first().args, c.args) << name;
    ClearCommandData(c.action);
  }
  BwClearDeviceLists();
}

// Location texts: file and line, a hexadecimal address, a symbol through the
// resolver handed in; ToString reads back.
TEST(SrcLocText, FromTextAndBack)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(elf)), 0);
  U32 idle = 0;
  // The address comes from nm, independently of the symbol code under test. Bit 0 is cleared to
  // get the instruction address, and an idle that is still 0 afterwards means the symbol was not
  // found.
  for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(elf))
    if (s.name == "idle_step")
      idle = static_cast<U32>(s.addr & ~1ull);
  ASSERT_NE(idle, 0u);
  const CSrcLoc line = CSrcLoc::FromText("main.c:42", false);
  ASSERT_TRUE(line.IsUsable());
  EXPECT_EQ(line.line, 42u);
  EXPECT_EQ(CSrcLoc::FromFileLineText(CSrcLoc::ToString(line)), line);
  // The written form puts a colon and a space between the parts and ends in 0 for this location;
  // the check above shows that this form can be read again.
  EXPECT_EQ(CSrcLoc::ToString(line), QString("%1: 42: 0").arg(line.file));
  const CSrcLoc atAddress = CSrcLoc::FromText(QString("0x%1").arg(idle, 0, 16), false);
  EXPECT_EQ(atAddress, ElfApi::GetSrcLoc(idle));
  // The same digits without the prefix are still taken as hexadecimal and give the same location.
  EXPECT_EQ(CSrcLoc::FromText(QString::number(idle, 16), false), atAddress);
  // Symbols only when allowed, named through the expression evaluator.
  EXPECT_EQ(CSrcLoc::FromText("idle_step", true), ElfApi::GetSymSrcLoc(ElfApi::GetFuncAtAddr(idle, true)));
  // The name exists, yet without permission to use symbols the result is empty rather than a
  // guess.
  EXPECT_TRUE(CSrcLoc::FromText("idle_step", false).IsEmpty());
  EXPECT_TRUE(CSrcLoc::FromText("no_such_symbol", true).IsEmpty());
}

}  // namespace
