// The instruction cache filled from the halted target on request, compared
// with objdump's instruction lengths, and the trace cache filled from the
// program image when a connection is made.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "symbols/elf/ElfReloc.h"

namespace {

class SettingsSession : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    SysVarSetValue(GetSysVar(VAR_TRACE_INIT_ON_ATTACH), SysVarGetDefault(GetSysVar(VAR_TRACE_INIT_ON_ATTACH)), false);
    TypedConsoleSession::TearDown();
  }
  int JobCount(U32 type)
  {
    std::lock_guard<std::mutex> guard(m_JobsLock);
    return static_cast<int>(std::count(m_Jobs.begin(), m_Jobs.end(), type));
  }
  static U32 SymbolSize(const std::string& name)
  {
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(Elf()))
      if (s.name == name)
        return static_cast<U32>(s.size);
    return 0;
  }
};

// Of two requests before either completes, only the second is analysed.
TEST_F(SettingsSession, ReadIntoInstCacheAnalysesTheNewestRequest)
{
  if (!tarsus::test::HaveFirmware())
    GTEST_SKIP() << tarsus::test::NoFirmwareReason();
  StartHalted();
  const U32 idle = Symbol("idle_step");
  const U32 main = Symbol("main");
  const U32 mainSize = SymbolSize("main");
  ASSERT_GT(mainSize, 0u);
  ASSERT_GT(Core::GetInstCachePageCount(), 0u);  // the program's code, when it was opened
  {
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    Core::ClearInstCache();
  }
  CConsoleWindow::ExecuteCommand(QString("Debug.ReadIntoInstCache (0x%1, 0x40)").arg(idle, 0, 16));
  CConsoleWindow::ExecuteCommand(QString("Debug.ReadIntoInstCache (0x%1, 0x%2)").arg(main, 0, 16).arg(mainSize, 0, 16));
  Settle();
  CORE_INST_INFO info{};
  EXPECT_NE(Core::GetCachedInstInfo(&info, idle), 0);
  int compared = 0;
  for (const tarsus::test::RefInstruction& insn : tarsus::test::ObjdumpDisassembly(Elf())) {
    if (insn.addr < main || insn.addr >= main + mainSize || insn.data)
      continue;
    ASSERT_EQ(Core::GetCachedInstInfo(&info, static_cast<U32>(insn.addr)), 0) << std::hex << insn.addr;
    EXPECT_EQ(static_cast<int>(info.length), insn.length) << std::hex << insn.addr;
    ++compared;
  }
  EXPECT_GT(compared, 3);
}

// Off, a connection asks the probe for nothing; on, once per image region.
TEST_F(SettingsSession, TraceCacheFilledOnConnectOnlyWhenAsked)
{
  if (!tarsus::test::HaveFirmware())
    GTEST_SKIP() << tarsus::test::NoFirmwareReason();
  StartHalted();
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 end = 0;
  const U32 count = Core::GetImage(&regions, &lowest, &end);
  ASSERT_GT(count, 0u);
  // The simulated probe's trace buffer serves the request.
  ASSERT_NE(CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(2)].load(), 0);
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 2, false);
  for (const bool on : {false, true}) {
    SysVarSetValue(GetSysVar(VAR_TRACE_INIT_ON_ATTACH), on ? 1 : 0, false);
    Settle();
    const int before = JobCount(JT_EXEC_KESTREL_CMD);
    CMainWindow::Instance()->ResetTraceDataOnConnect();
    Settle();
    EXPECT_EQ(JobCount(JT_EXEC_KESTREL_CMD) - before, on ? static_cast<int>(count) : 0) << on;
  }
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 0, false);
}

}  // namespace

namespace {

// Lookups read idle_step at nm's address plus the offset.
TEST_F(SettingsSession, RelocatedSymbolsReadShifted)
{
  if (!tarsus::test::HaveFirmware())
    GTEST_SKIP() << tarsus::test::NoFirmwareReason();
  Type(QString("File.Open %1").arg(QString::fromStdString(Elf())));
  Type("Project.RelocateSymbols (idle_step, 0x1000)");
  const U32 idle = Symbol("idle_step");
  EXPECT_EQ(ELF_RelocateAddr(idle), idle + 0x1000);
  EXPECT_EQ(ELF_UnrelocateAddr(idle + 0x1000), idle);
  Mark();
  Type("Project.RelocateSymbols (idle_step, 12abc)");
  EXPECT_EQ(NewLines().join('\n').toStdString(),
            "Project.RelocateSymbols (\"idle_step\", 12abc);\n"
            "Project.RelocateSymbols (\"idle_step\", 12abc): invalid parameter \"12abc\"");
}

}  // namespace
