// The breakpoint window's operations without a target: the data-breakpoint
// argument parser, the look-ups of a window without records, the state
// filter of its set operation, and the location texts it reads.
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
#include <QThread>

#include <atomic>

namespace {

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

// A window without records answers the default record everywhere.
TEST(BreakpointWindow, LookUpsWithoutRecords)
{
  CBreakpointWindow window;
  for (const BreakpointRecord& r : {window.GetBreakpoint(U64(0x100)), window.GetBreakpoint(CSrcLoc(5, 7)),
                                    window.GetBreakpoint(QString("0x100")), window.GetBreakpoint(QString("a.c:3")),
                                    window.GetBreakpoint(QString("main"))}) {
    EXPECT_EQ(r.address, ~0ull);
    EXPECT_TRUE(r.location.IsEmpty());
    EXPECT_EQ(r.permittedType, BP_TYPE_ANY);
    EXPECT_EQ(r.actualType, BP_TYPE_HARD);
    EXPECT_EQ(r.state, BP_STATE_OFF);
    EXPECT_FALSE(r.NamesBreakpoint());
  }
  EXPECT_FALSE(window.HasBreakpointOnAddr(0x100, BP_STATE_OFF, BP_TYPE_ANY));
  EXPECT_TRUE(window.GetDataBreakpoints({"0x20000000"}).isEmpty());
  // Neither an invalid location nor one without a program has a code line.
  EXPECT_TRUE(window.GetNextCodeLoc(CSrcLoc(CSrcLoc::kInvalidFile, 3)).IsEmpty());
}

// Only the states off, on and disabled reach the engine.
TEST(BreakpointWindow, SetBreakpointAsyncSchedulesOnlyKnownStates)
{
  std::atomic<int> jobs{0};
  CDevice::Instance()->SetJobRunHook([&](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_SET_BP)
      return false;
    ++jobs;
    *result = -1;
    return true;
  });
  const struct {
    BP_STATES state;
    int scheduled;
  } cases[] = {{BP_STATE_OFF, 1}, {BP_STATE_ON, 1}, {BP_STATE_ON_HIDDEN, 0}, {BP_STATE_DISABLED, 1},
               {BP_STATE_MIXED, 0}, {BP_STATE_UNKNOWN, 0}};
  for (const auto& c : cases) {
    jobs = 0;
    const U64 before = CDevice::Instance()->NextJobId();
    CBreakpointWindow::SetBreakpointAsync(0x100, c.state, BP_TYPE_ANY);
    EXPECT_EQ(CDevice::Instance()->NextJobId() - before, U64(c.scheduled)) << c.state;
  }
  CDevice::Instance()->SetJobRunHook(nullptr);
}

// Stands in for the commands the breakpoint actions run: which ran, with
// which arguments.
class BwCommandRecorder {
public:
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
  QList<Call> TakeCalls()
  {
    QList<Call> calls;
    calls.swap(m_calls);
    return calls;
  }

private:
  QObject m_owner;
  QList<Call> m_calls;
};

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

// The tracepoints come from the engine's list in its order and are found by
// address; an address without one gives the empty record.
TEST(BreakpointWindow, TracepointListFollowsTheEngine)
{
  BwClearDeviceLists();
  TP start{};
  start.Operation = TP_OP_START;
  start.Addr = 0x1000;
  start.State = BP_STATE_ON;
  TP stop{};
  stop.Operation = TP_OP_STOP;
  stop.Addr = 0x1010;
  stop.State = BP_STATE_DISABLED;
  stop.FromSource = 1;
  ASSERT_GE(CDevice::Instance()->TpListInsert(start), 0);
  ASSERT_GE(CDevice::Instance()->TpListInsert(stop), 0);
  CBreakpointWindow window;
  const struct {
    U64 address;
    TP_OPERATIONS operation;
    U8 state;
    bool symbolic;
  } cases[] = {{0x1000, TP_OP_START, BP_STATE_ON, false},
               {0x1010, TP_OP_STOP, BP_STATE_DISABLED, true},
               {0x1004, TP_OP_START, BP_STATE_OFF, false}};
  for (const auto& c : cases) {
    const TracepointRecord r = window.GetTracepoint(c.address);
    EXPECT_EQ(r.address, c.state ? c.address : ~0ull) << c.address;
    EXPECT_EQ(r.operation, c.operation) << c.address;
    EXPECT_EQ(r.state, c.state) << c.address;
    EXPECT_EQ(r.symbolic, c.symbolic) << c.address;
  }
  ASSERT_EQ(window.GetTracepoints().size(), 2);
  EXPECT_EQ(window.GetTracepoints().at(0).address, 0x1000u);
  CDevice::Instance()->TpListRemove(CDevice::Instance()->TpListFind(start));
  window.OnDeviceTPStateChanged();
  EXPECT_EQ(window.GetTracepoint(0x1000).address, ~0ull);
  EXPECT_EQ(window.GetTracepoints().size(), 1);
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
  TP tp{};
  tp.Operation = TP_OP_STOP;
  tp.Addr = 0x2008;
  tp.State = BP_STATE_ON;
  ASSERT_GE(CDevice::Instance()->TpListInsert(tp), 0);
  window.OnDeviceBPStateChanged();
  window.OnDeviceTPStateChanged();

  const int actions[] = {kBPSet, kBPClear, kBPEnable, kBPDisable, kBPEditDialog,
                         kBPSetStartTP, kBPClearStartTP, kBPSetStopTP, kBPClearStopTP};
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
      EXPECT_EQ(action->isVisible(), allowed) << c.selected << " " << i;
      EXPECT_EQ(IsCommandEnabled(actions[i], false), allowed) << c.selected << " " << i;
    }
  }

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
    SetCommandArgList(c.action, c.argument.isEmpty() ? QStringList() : QStringList{c.argument});
    TriggerCommand(c.action);
    const QList<BwCommandRecorder::Call> calls = recorder.TakeCalls();
    const std::string name = QString("%1 %2").arg(c.action).arg(c.argument).toStdString();
    if (c.command < 0) {
      EXPECT_TRUE(calls.isEmpty()) << name;
      EXPECT_EQ(GetCommandStatusText(c.action), QString("invalid parameter")) << name;
      continue;
    }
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
  if (!tarsus::test::HaveFirmware())
    GTEST_SKIP() << tarsus::test::NoFirmwareReason();
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(elf)), 0);
  U32 idle = 0;
  for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(elf))
    if (s.name == "idle_step")
      idle = static_cast<U32>(s.addr & ~1ull);
  ASSERT_NE(idle, 0u);
  const CSrcLoc line = CSrcLoc::FromText("main.c:42", false);
  ASSERT_TRUE(line.IsUsable());
  EXPECT_EQ(line.line, 42u);
  EXPECT_EQ(CSrcLoc::FromFileLineText(CSrcLoc::ToString(line)), line);
  EXPECT_EQ(CSrcLoc::ToString(line), QString("%1: 42: 0").arg(line.file));
  const CSrcLoc atAddress = CSrcLoc::FromText(QString("0x%1").arg(idle, 0, 16), false);
  EXPECT_EQ(atAddress, ElfApi::GetSrcLoc(idle));
  EXPECT_EQ(CSrcLoc::FromText(QString::number(idle, 16), false), atAddress);
  // Symbols only when allowed, named through the expression evaluator.
  EXPECT_EQ(CSrcLoc::FromText("idle_step", true), ElfApi::GetSymSrcLoc(ElfApi::GetFuncAtAddr(idle, true)));
  EXPECT_TRUE(CSrcLoc::FromText("idle_step", false).IsEmpty());
  EXPECT_TRUE(CSrcLoc::FromText("no_such_symbol", true).IsEmpty());
}

}  // namespace
