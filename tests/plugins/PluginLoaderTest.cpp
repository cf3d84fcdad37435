// Loading the Cortex-M plug-in through its four exports as the debugger's
// loader does, its answers to wrong table sizes and configurations, and the
// static core information the host checks.
#include "tests/plugins/CorePluginHost.h"
#include "tests/plugins/FakeProbe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace tarsus::test {
namespace {

TEST(CorePluginLoader, LoadsThroughItsFourExports)
{
  FakeProbe::Reset();
  CorePluginHost host;
  std::string error;
  ASSERT_TRUE(host.Load(CorePluginHost::Config(kTestCortexM4), &error)) << error;
  for (const char* name : kCorePluginExportNames)
    EXPECT_NE(host.Export(name), nullptr) << name;

  // The slots the debugger relies on are filled; the ones it never calls are not.
  const CORE_PLUGIN_API& api = host.Api();
  EXPECT_NE(api.Init, nullptr);
  EXPECT_NE(api.AnalyzeInst, nullptr);
  EXPECT_NE(api.GetUnwindRules, nullptr);   // a null slot would switch DWARF unwinding off
  EXPECT_NE(api.HandleSemihosting, nullptr);
  EXPECT_EQ(api.reserved1, nullptr);
  EXPECT_EQ(api.reserved8, nullptr);
  EXPECT_EQ(api.reserved28, nullptr);

  U32 version = 0;
  char name[64] = {};
  EXPECT_EQ(reinterpret_cast<CORE_PLUGIN_GetVersionFunc>(host.Export("CORE_PLUGIN_GetVersion"))(&version), 0);
  EXPECT_GT(version, 0u);
  EXPECT_EQ(reinterpret_cast<CORE_PLUGIN_GetNameFunc>(host.Export("CORE_PLUGIN_GetName"))(name, sizeof(name)), 0);
  EXPECT_STRNE(name, "");
  EXPECT_TRUE(host.Logs().empty()) << host.Logs().front();
}

TEST(CorePluginLoader, RefusesTablesOfUnknownSize)
{
  void* lib = dlopen(CorePluginHost::PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto getApi = reinterpret_cast<CORE_PLUGIN_GetAPIFunc>(dlsym(lib, "CORE_PLUGIN_GetAPI"));
  auto setApi = reinterpret_cast<CORE_PLUGIN_SetAPIFunc>(dlsym(lib, "CORE_PLUGIN_SetAPI"));
  ASSERT_NE(getApi, nullptr);
  ASSERT_NE(setApi, nullptr);

  CORE_PLUGIN_API api{};
  CORE_HOST_API hostApi{};
  for (U32 size : {0u, 8u, kCorePluginApiSize - 8, kCorePluginApiSize + 8}) {
    EXPECT_NE(getApi(&api, size), 0) << size;
    EXPECT_EQ(api.Init, nullptr) << "a refused table stays untouched";
  }
  EXPECT_NE(getApi(nullptr, kCorePluginApiSize), 0);
  for (U32 size : {0u, 48u, 64u})
    EXPECT_NE(setApi(&hostApi, size), 0) << size;
  EXPECT_NE(setApi(nullptr, kCoreHostApiSize), 0);
  EXPECT_EQ(getApi(&api, kCorePluginApiSize), 0);
  EXPECT_EQ(setApi(&hostApi, kCoreHostApiSize), 0);
  dlclose(lib);
}

struct FailingLoad {
  const char* what;
  CORE_PLUGIN_CONFIG config;
  const char* message;
};

TEST(CorePluginLoader, FailuresTakeTheLoadersErrorPath)
{
  FakeProbe::Reset();
  const FailingLoad cases[] = {
    {"RISC-V family core", CorePluginHost::Config(0x13000001),
     "Target core support plugin initialization failed: plugin API function 'Init' returned error code -2"},
    {"no core", CorePluginHost::Config(0),
     "Target core support plugin initialization failed: plugin API function 'Init' returned error code -2"},
    {"missing file", CorePluginHost::Config(kTestCortexM4, false, false, "/nonexistent/CorePluginARM.so"),
     "Failed to load library at /nonexistent/CorePluginARM.so"},
  };
  for (const FailingLoad& c : cases) {
    SCOPED_TRACE(c.what);
    CorePluginHost host;
    std::string error;
    EXPECT_FALSE(host.Load(c.config, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(host.Loaded());
  }
}

TEST(CorePluginLoader, StaticInformationPassesTheHostsChecks)
{
  FakeProbe::Reset();
  CorePluginHost host;
  std::string error;
  ASSERT_TRUE(host.Load(CorePluginHost::Config(kTestCortexM4), &error)) << error;
  CORE_STATIC_INFO info{};
  EXPECT_NE(host.Api().GetStaticInfo(&info, kCoreStaticInfoSize - 4), 0);
  ASSERT_EQ(host.Api().GetStaticInfo(&info, kCoreStaticInfoSize), 0);

  EXPECT_EQ(info.wordSize, 4u);
  EXPECT_EQ(info.pcSize, 4u);
  EXPECT_EQ(info.spSize, 4u);
  EXPECT_GE(info.regSize, 1u);
  EXPECT_LE(info.regSize, 8u);
  EXPECT_EQ(info.instAlignment, 2u);
  EXPECT_EQ(info.minInstLength, 2u);
  EXPECT_EQ(info.maxInstLength, 4u);
  EXPECT_GT(info.maxMnemonicLength, 0u);
  EXPECT_EQ(info.probeRegCount, static_cast<U32>(KREG_COUNT));
  // Register numbers are the DWARF numbers of ARM.
  EXPECT_EQ(info.spIndex, 13u);
  EXPECT_EQ(info.lrIndex, 14u);
  EXPECT_EQ(info.pcIndex, 15u);
  EXPECT_EQ(info.raIndex, 14u);
  for (U32 index : {info.spIndex, info.lrIndex, info.pcIndex, info.raIndex, info.cfaIndex,
                    info.maxUnwindRegIndex})
    EXPECT_LT(index, info.regCount);
}

TEST(CorePluginLoader, ReconfiguresInPlace)
{
  FakeProbe::Reset();
  CorePluginHost host;
  std::string error;
  ASSERT_TRUE(host.Load(CorePluginHost::Config(kTestCortexM4), &error)) << error;
  CORE_PLUGIN_CONFIG big = CorePluginHost::Config(kTestCortexM4, true, false);
  EXPECT_EQ(host.Api().Reconfigure(&big), 0);
  CORE_PLUGIN_CONFIG riscv = CorePluginHost::Config(0x13000001);
  EXPECT_NE(host.Api().Reconfigure(&riscv), 0);
  EXPECT_NE(host.Api().Reconfigure(nullptr), 0);
}

}  // namespace
}  // namespace tarsus::test
