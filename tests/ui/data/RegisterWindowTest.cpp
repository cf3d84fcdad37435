// What the register window does with the core support module: the
// program-wide register list, the core's registers it lists in the register
// set it is handed, the refresh that makes cached memory without a zone and
// every register count as not read, and the register lookups of commands
// answered from the program's set.
#include "core/RegisterSet.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "ui/data/RegisterWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Core registers 0 ... 5 on probe registers 40 + n, but 3 on none.
U32 ProbeIndex(U32 core)
{
  return core == 3 ? 0xFFFFFFFF : 40 + core;
}

// A core support module of those six registers, for the object's life.
class SixRegisterCore {
public:
  SixRegisterCore()
  {
    m_api.GetKestrelRegIndex = ProbeIndex;
    Core::SetPluginApi(&m_api);
    CORE_STATIC_INFO info{};
    info.regCount = 6;
    info.instAlignment = 2;
    Core::SetStaticInfo(info);
    m_allocated = Core::AllocRegArrays() == 0;
  }
  ~SixRegisterCore()
  {
    Core::FreeRegArrays();
    Core::SetPluginApi(nullptr);
  }
  bool Ok() const { return m_allocated; }

private:
  CORE_PLUGIN_API m_api{};
  bool m_allocated = false;
};

TEST(RegisterWindowCaches, FillsTheRegisterListAndRefreshes)
{
  EXPECT_EQ(CRegisterWindow::FillRegisterList(), 0) << "no core support module yet";
  const SixRegisterCore core;
  ASSERT_TRUE(core.Ok());
  ASSERT_EQ(CRegisterWindow::FillRegisterList(), 6);
  EXPECT_EQ(CDeviceDataManager::GetRegisterList(), (QVector<U32>{40, 41, 42, 0xFFFFFFFF, 44, 45}));

  ASSERT_EQ(RegCache_Init(8), 0);
  ASSERT_EQ(RegCache_Store(2, 0x1234, 0), 0);
  const U8 bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(DataCache_StoreByName("", 0x20000000, 4, bytes, nullptr), 4);
  ASSERT_EQ(DataCache_StoreByName("AHB-AP", 0x20000000, 4, bytes, nullptr), 4);
  CRegisterWindow::RefreshCaches();
  EXPECT_EQ(DataCache_LoadByName("", 0x20000000, 4, nullptr, nullptr), 3u);
  EXPECT_EQ(DataCache_LoadByName("AHB-AP", 0x20000000, 4, nullptr, nullptr), 0u) << "other zones stay";
  const U32 index = 2;
  EXPECT_EQ(RegCache_Read(1, &index, nullptr, nullptr), 3u);
  RegCache_Free();
}

// Each core register takes the name of the probe register the plug-in maps
// it to; the plug-in gone, so are the names.
TEST(RegisterWindowNames, TheWindowListsTheCoresRegisters)
{
  RegisterSet set;
  CRegisterWindow window;
  window.SetRegisterSet(&set);
  EXPECT_TRUE(set.GetNames().isEmpty()) << "no core support module yet";
  {
    const SixRegisterCore core;
    ASSERT_TRUE(core.Ok());
    window.UpdateRegisterNameList();
    EXPECT_EQ(set.GetNames(), (QStringList{"S14", "S15", "S16", "S18", "S19"}));
    EXPECT_EQ(window.GetRegNames(1, false), QStringList{"S15"});
    EXPECT_TRUE(window.GetRegNames(3, false).isEmpty());
    EXPECT_TRUE(window.GetRegNames(6, false).isEmpty());
  }
  window.UpdateRegisterNameList();
  EXPECT_TRUE(set.GetNames().isEmpty());
}

// Commands and scripts find registers through the program's set; without
// one, none.
TEST(RegisterWindowNames, LookupsOfCommandsReadTheProgramsSet)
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
