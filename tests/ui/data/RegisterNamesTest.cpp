// The register window lists the core's registers in the set it is handed,
// named after the probe registers the core plug-in maps them to, and
// answers the register lookups of commands from the program's set.
#include "core/RegisterSet.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "ui/data/RegisterWindow.h"

#include <gtest/gtest.h>

namespace {

// Core registers 0 ... 5: R0, SP, none, PC, S1 and one out of the probe's range.
U32 RnProbeIndex(U32 core)
{
  const U32 indices[] = {0, 13, 0xFFFFFFFF, 15, 27, 500};
  return core < 6 ? indices[core] : 0xFFFFFFFF;
}

TEST(RegisterNames, TheWindowListsTheCoresRegisters)
{
  RegisterSet set;
  CRegisterWindow window;
  window.SetRegisterSet(&set);
  EXPECT_TRUE(set.GetNames().isEmpty()) << "no core support module yet";

  CORE_PLUGIN_API api{};
  api.GetKestrelRegIndex = RnProbeIndex;
  Core::SetPluginApi(&api);
  CORE_STATIC_INFO info{};
  info.regCount = 6;
  info.instAlignment = 2;
  Core::SetStaticInfo(info);
  ASSERT_EQ(Core::AllocRegArrays(), 0);
  window.UpdateRegisterNameList();
  EXPECT_EQ(set.GetNames(), (QStringList{"R0", "SP", "PC", "S1"}));
  EXPECT_EQ(window.GetRegNames(1, false), QStringList{"SP"});
  EXPECT_TRUE(window.GetRegNames(2, false).isEmpty());
  EXPECT_TRUE(window.GetRegNames(6, false).isEmpty());

  // The plug-in gone, so are the names.
  Core::FreeRegArrays();
  Core::SetPluginApi(nullptr);
  window.UpdateRegisterNameList();
  EXPECT_TRUE(set.GetNames().isEmpty());
}

// Commands and scripts find registers through the program's set; without
// one, none.
TEST(RegisterNames, LookupsOfCommandsReadTheProgramsSet)
{
  SetProgramRegisterSet(nullptr);
  EXPECT_EQ(CRegisterWindow::GetKestrelRegIdx("sp"), -1);
  EXPECT_FALSE(CRegisterWindow::GetCPReg("CPACR"));
  const RegisterSet set;
  SetProgramRegisterSet(&set);
  EXPECT_EQ(CRegisterWindow::GetKestrelRegIdx("sp"), 13);
  EXPECT_EQ(CRegisterWindow::GetKestrelRegNames(14), (QStringList{"LR", "R14"}));
  EXPECT_TRUE(CRegisterWindow::GetCPReg("CPACR"));
  CRegisterWindow window;
  EXPECT_TRUE(window.SetCurrentRegister("PC"));
  EXPECT_FALSE(window.SetCurrentRegister("pc")) << "the register's own name only";
  EXPECT_FALSE(window.SetCurrentRegister("R15"));
  EXPECT_EQ(window.GetCurrentRegister(), QString("PC"));
  SetProgramRegisterSet(nullptr);
}

}  // namespace
