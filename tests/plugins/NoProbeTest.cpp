// Without the probe library in the process the plug-in still loads and
// decodes, and its register slots fail with a clear message.
#include "tests/plugins/CorePluginHost.h"

#include <gtest/gtest.h>

namespace tarsus::test {
namespace {

TEST(CorePluginWithoutProbe, RegisterSlotsFailClearly)
{
  CorePluginHost host;
  std::string error;
  ASSERT_TRUE(host.Load(CorePluginHost::Config(kTestCortexM4), &error)) << error;
  ASSERT_EQ(host.Logs().size(), 1u);
  EXPECT_EQ(host.Logs()[0],
            "Cortex-M core support: probe register access not found (KESTREL_ReadRegByIndex, "
            "KESTREL_WriteRegByIndex, KESTREL_ReadRegsByIndex, KESTREL_ReadCPRegByName, "
            "KESTREL_WriteCPRegByName); register access fails");

  const CORE_PLUGIN_API& api = host.Api();
  U64 value = 7;
  U32 index = 0, mode = 0;
  U8 status = 0;
  EXPECT_NE(api.ReadReg(0, 8, &value), 0);
  EXPECT_NE(api.WriteReg(0, 8, &value), 0);
  EXPECT_NE(api.ReadRegs(1, &index, 8, &value, &status), 0);
  EXPECT_NE(api.ReadCPReg("CONTROL", 8, &value), 0);
  EXPECT_NE(api.GetCPUMode(&mode), 0);
  U64 block = 0;
  EXPECT_EQ(api.HandleSemihosting(0x100, &mode, &block), 0);

  char name[64];
  EXPECT_EQ(api.GetCoreName(kTestCortexM4, name, sizeof(name)), 0);
  EXPECT_STREQ(name, "Cortex-M");

  host.WriteTarget(0x100, 0x4770);   // bx lr
  CORE_INST_INFO info{};
  ASSERT_EQ(host.Analyze(0x100, &info), 0);
  EXPECT_EQ(info.flags, CORE_INST_BRANCH | CORE_INST_RETURN);
  EXPECT_EQ(host.Text(0x100), "BX\tLR");
}

}  // namespace
}  // namespace tarsus::test
