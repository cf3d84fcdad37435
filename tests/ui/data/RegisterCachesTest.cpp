// What the register window does to the core support module and the target
// caches: the program-wide register list, and the refresh that makes cached
// memory without a zone and every register count as not read.
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "ui/data/RegisterWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

U32 ProbeIndex(U32 core)
{
  return core == 3 ? 0xFFFFFFFF : 40 + core;
}

TEST(RegisterWindowCaches, FillsTheRegisterListAndRefreshes)
{
  EXPECT_EQ(CRegisterWindow::FillRegisterList(), 0) << "no core support module yet";
  CORE_PLUGIN_API api{};
  api.GetKestrelRegIndex = ProbeIndex;
  Core::SetPluginApi(&api);
  CORE_STATIC_INFO info{};
  info.regCount = 6;
  info.instAlignment = 2;
  Core::SetStaticInfo(info);
  ASSERT_EQ(Core::AllocRegArrays(), 0);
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

  Core::FreeRegArrays();
  RegCache_Free();
  Core::SetPluginApi(nullptr);
}

}  // namespace
