// The core support module hands the plug-in's alignment and stack-pointer
// register to the ELF engine when a program file is handed to it.
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

namespace {

// Each case leaves the module and the ELF engine as the program starts them:
// no plug-in, and the ELF engine's own alignment and stack-pointer register.
class CoreModule : public testing::Test {
protected:
  void TearDown() override
  {
    Core::Deinit();
    ELF_SetInstAlignment(1);
    ELF_SetSpRegIndex(0);
  }
};

TEST_F(CoreModule, StartsWithoutPlugin)
{
  EXPECT_FALSE(CoreModuleInitialised);
  EXPECT_EQ(Core::GetStaticInfo().instAlignment, 2u);
  EXPECT_EQ(Core::GetStaticInfo().spIndex, 0u);
  EXPECT_EQ(ELF_GetInstAlignment(), 1u);  // the engine's own value until a file is handed over
  EXPECT_EQ(ELF_GetSpRegIndex(), 0u);
  EXPECT_EQ(Core::SetProgramFile(nullptr), -1);
  EXPECT_EQ(ELF_GetInstAlignment(), 1u);
}

TEST_F(CoreModule, ProgramFileGetsThePluginsValues)
{
  TARSUS_REQUIRE_FIRMWARE();
  CORE_STATIC_INFO info{};
  info.instAlignment = 2;
  info.spIndex = 13;
  Core::SetStaticInfo(info);
  EXPECT_TRUE(CoreModuleInitialised);

  ELF_FILE* file = ELF_Open(tarsus::test::FindFirmware("demo_O0_d5")->Elf().c_str(), false);
  ASSERT_NE(file, nullptr);
  const U32 entry = ELF_GetEntryPoint(file);
  EXPECT_EQ(entry & 1, 1u);  // a Thumb entry keeps bit 0 at the engine's start-up alignment 1
  EXPECT_EQ(Core::SetProgramFile(file), 0);
  EXPECT_EQ(Core::GetProgramFile(), file);
  EXPECT_EQ(ELF_GetInstAlignment(), 2u);
  EXPECT_EQ(ELF_GetSpRegIndex(), 13u);
  EXPECT_EQ(ELF_GetEntryPoint(file), entry & ~1u);
  ELF_Close(file);
}

}  // namespace
