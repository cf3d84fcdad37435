// The breakpoint window's operations without a target: the data-breakpoint
// argument parser, the look-ups of a window without records, the state
// filter of its set operation, and the location texts it reads.
#include "ui/breakpoints/BreakpointWindow.h"

#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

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
