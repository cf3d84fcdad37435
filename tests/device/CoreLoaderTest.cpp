// Loading a core plug-in: test plug-ins that each lack one thing or fail one
// step give the loader's messages and leave nothing loaded; the Cortex-M
// plug-in loads silently and sets the module up; the checks of the static
// core information, one record per rule.
#include "core/CmdLineOptions.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "device/CoreHost.h"
#include "device/CoreInternal.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/RegCache.h"
#include "symbols/elf/Elf.h"
#include "tests/device/ThumbCoreInfo.h"
#include "tests/support/MessageCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by Capture, which appends to it, and the tests, which compare it whole, so order and
// surplus messages count. An entry is the level, a colon and the text: level 0 with "x" gives
// "0:x".
std::vector<std::string> logged;

// SetLogFunction takes a plain function, which can carry no state of its own, hence the file-level
// vector.
int Capture(const char* text, U32 level)
{
  logged.push_back(std::to_string(level) + ":" + text);
  return 0;
}

std::string TestPlugin(const std::string& variant)
{
  return std::string(TARSUS_TEST_PLUGIN_DIR) + "/" + variant + ".so";
}

CORE_PLUGIN_CONFIG Config(const std::string& path)
{
  CORE_PLUGIN_CONFIG c{};
  c.coreId = 0x0E000004;  // a Cortex-M4
  // Copies at most one byte less than the array holds, so the zero from the initialiser above
  // stays as terminator; a longer path would be cut without notice.
  std::strncpy(c.path, path.c_str(), sizeof c.path - 1);
  return c;
}

bool IsLoaded(const std::string& path)
{
  // RTLD_NOLOAD never loads the library; it gives a handle only if the library is already in the
  // process. That handle counts as a new reference and has to be closed, or the check itself would
  // keep the plug-in loaded and spoil later checks.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  return handle != nullptr;
}

// Compares the table as raw bytes, so one entry left set is enough to make it false, and entries
// added to the struct are covered without a change here.
bool TableIsZero()
{
  static const CORE_PLUGIN_API zero{};
  return std::memcmp(&Core::GetPluginTable(), &zero, sizeof zero) == 0;
}

struct FailingPlugin {
  const char* variant;
  // The complete expected log of the load, in order, with Capture's level prefix.
  std::vector<std::string> messages;
};

class CoreLoader : public testing::Test {
protected:
  void SetUp() override
  {
    logged.clear();
    Core::SetLogFunction(Capture);
  }
  void TearDown() override
  {
    // Runs after every test, including those where Init failed, was never called or was already
    // undone by the test's own Deinit, so Deinit has to accept a module that is not set up.
    Core::Deinit();
    Core::SetLogFunction(nullptr);
  }
};

TEST_F(CoreLoader, PluginsLackingOneThingAreRefused)
{
  // Ends with the opening quote; each case appends the function's name and the closing quote.
  const std::string missing = "0:invalid target core support plugin: required function '";
  const FailingPlugin cases[] = {
    {"no_get_api", {missing + "CORE_PLUGIN_GetAPI' not found."}},
    {"no_set_api", {missing + "CORE_PLUGIN_SetAPI' not found."}},
    {"no_get_version", {missing + "CORE_PLUGIN_GetVersion' not found."}},
    {"no_get_name", {missing + "CORE_PLUGIN_GetName' not found."}},
    // Every export is looked up before the loader decides.
    {"no_get_api_and_name", {missing + "CORE_PLUGIN_GetAPI' not found.", missing + "CORE_PLUGIN_GetName' not found."}},
    {"get_api_fails", {"0:Target core support plugin initialization failed: incompatible plugin API"}},
    {"set_api_fails", {"0:Target core support plugin initialization failed: incompatible debugger API"}},
    {"no_init", {"0:Target core support plugin initialization failed: plugin API is missing init function"}},
    {"init_fails",
     {"0:Target core support plugin initialization failed: plugin API function 'Init' returned error code -5"}},
  };
  for (const FailingPlugin& c : cases) {
    SCOPED_TRACE(c.variant);
    logged.clear();
    const std::string path = TestPlugin(c.variant);
    // LoadPlugin returns -1 for an absent file too, so this tells a plug-in that was not built
    // from one that was refused.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path))) << path;
    const CORE_PLUGIN_CONFIG config = Config(path);
    EXPECT_EQ(Core::LoadPlugin(&config), -1);
    EXPECT_EQ(logged, c.messages);
    // A refusal has to undo whatever was done before it: init_fails gets as far as calling the
    // plug-in's Init, no_get_api only as far as the lookup, and both must end in the same empty
    // state.
    EXPECT_TRUE(TableIsZero());
    EXPECT_EQ(Core::GetPluginApi(), nullptr);
    EXPECT_FALSE(IsLoaded(path));
  }
}

// A file that cannot be loaded goes to the program's log output, not to the
// plug-in's log.
TEST_F(CoreLoader, AMissingFileIsAWarningInTheProgramLog)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  g_CmdLineOptions.logFile = dir.filePath("program.log");
  ASSERT_TRUE(OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath()));
  // The directory "no" is not created inside the fresh temporary directory, so the path cannot
  // exist.
  const std::string path = dir.filePath("no/CorePluginARM.so").toStdString();
  const CORE_PLUGIN_CONFIG config = Config(path);
  EXPECT_EQ(Core::LoadPlugin(&config), -1);
  // The log is buffered; without the flush and the close the line might not be in the file when it
  // is read back below.
  FlushLogBuffer();
  CloseOutputFile(OUTPUT_FILE_PROGRAM_LOG);
  // The options are global, and the path would otherwise outlive the temporary directory and reach
  // later tests.
  g_CmdLineOptions.logFile.clear();
  QFile log(dir.filePath("program.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll().toStdString(), "[W] Failed to load library at " + path + "\n");
  EXPECT_TRUE(logged.empty());
  EXPECT_TRUE(TableIsZero());
}

TEST_F(CoreLoader, TheCortexMPluginLoadsSilentlyAndSetsTheModuleUp)
{
  // Takes out the fixture's Capture. With no function set, Init installs the host's Log, as
  // checked below, and a message would show up in MessageCapture.
  Core::SetLogFunction(nullptr);
  MessageCapture messages;
  const CORE_PLUGIN_CONFIG config = Config(TARSUS_CORE_PLUGIN_PATH);
  ASSERT_EQ(Core::Init(&config), 0);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("|").toStdString();
  EXPECT_TRUE(CoreModuleInitialised.load());
  EXPECT_TRUE(CorePluginActive.load());
  EXPECT_EQ(Core::GetPluginApi(), &Core::GetPluginTable());
  EXPECT_EQ(std::string(Core::GetConfig().path), TARSUS_CORE_PLUGIN_PATH);
  EXPECT_EQ(Core::GetLogFunction(), Core::GetHostApi().Log);

  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  EXPECT_EQ(info.instAlignment, 2u);
  EXPECT_EQ(info.maxInstLength, 4u);
  EXPECT_GT(info.regCount, info.pcIndex);
  EXPECT_EQ(Core::GetRegArrayCount(), info.regCount);
  // The register cache is sized by the registers the probe reads, not by regCount, which sizes the
  // register array.
  EXPECT_EQ(RegCache_GetCapacity(), info.probeRegCount);
  ASSERT_NE(Core::GetTaskRegSet(), nullptr);
  // Indices run from 0 to the maximum inclusive, so a maximum of 15 would give 16 entries.
  EXPECT_EQ(Core::GetTaskRegSet()->count, info.maxUnwindRegIndex + 1);
  EXPECT_EQ(Core::GetTaskRegSet()->status[0], 3);

  EXPECT_EQ(Core::Deinit(), 0);
  EXPECT_FALSE(CoreModuleInitialised.load());
  EXPECT_FALSE(CorePluginActive.load());
  // Deinit does not leave the static information all zero: the alignment stays 2 while the
  // register count drops to 0.
  EXPECT_EQ(Core::GetStaticInfo().instAlignment, 2u);
  EXPECT_EQ(Core::GetStaticInfo().regCount, 0u);
  EXPECT_EQ(Core::GetRegArrayCount(), 0u);
  EXPECT_FALSE(RegCache_IsSetUp());
  EXPECT_EQ(Core::GetPluginApi(), nullptr);
  EXPECT_TRUE(TableIsZero());
  EXPECT_EQ(Core::GetLogFunction(), nullptr);
  EXPECT_FALSE(IsLoaded(TARSUS_CORE_PLUGIN_PATH));
}

// Through Init the loader's texts reach every output as errors.
TEST_F(CoreLoader, InitFailuresTearTheModuleDown)
{
  Core::SetLogFunction(nullptr);
  MessageCapture messages;
  struct Case {
    const char* variant;
    const char* message;
  };
  const Case cases[] = {
    {"init_fails", "Target core support plugin initialization failed: plugin API function 'Init' returned error code -5"},
    {"no_static_info", "Error reading static core information from plugin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    messages.Clear();
    const CORE_PLUGIN_CONFIG config = Config(TestPlugin(c.variant));
    EXPECT_EQ(Core::Init(&config), -1);
    // MessageCapture holds the bare text, so there is no level prefix here, and exactly one
    // message may appear.
    EXPECT_EQ(messages.Texts(), QStringList{c.message});
    EXPECT_FALSE(CoreModuleInitialised.load());
    EXPECT_EQ(Core::GetStaticInfo().instAlignment, 2u);
    EXPECT_FALSE(IsLoaded(TestPlugin(c.variant)));
  }
  // A second Init replaces the first plug-in.
  const CORE_PLUGIN_CONFIG complete = Config(TestPlugin("complete"));
  // No Deinit stands between the two Init calls; the second has to unload the first library
  // itself.
  ASSERT_EQ(Core::Init(&complete), 0);
  const CORE_PLUGIN_CONFIG arm = Config(TARSUS_CORE_PLUGIN_PATH);
  ASSERT_EQ(Core::Init(&arm), 0);
  EXPECT_FALSE(IsLoaded(TestPlugin("complete")));
  EXPECT_TRUE(IsLoaded(TARSUS_CORE_PLUGIN_PATH));
}

// The starting record for each case. It must pass every check, and 16 must be the first register
// index out of range, since the index cases use that value.
CORE_STATIC_INFO ValidInfo()
{
  return device_test::ThumbCoreInfo(16);
}

// Each record breaks one rule, in the order the checks run; every record
// passes all checks before its own.
TEST_F(CoreLoader, StaticInfoChecksInOrder)
{
  struct Case {
    void (*breakRule)(CORE_STATIC_INFO&);
    const char* message;
  };
  // Sizes are in bytes: 9 is the first above 64 bits, and 16 means 128 bits. A new record belongs
  // at the place where its check runs.
  const Case cases[] = {
    {[](CORE_STATIC_INFO& i) { i.minInstLength = 4, i.maxInstLength = 2; }, "invalid minimum instruction length."},
    {[](CORE_STATIC_INFO& i) { i.maxMnemonicLength = 0; }, "invalid maximum mnemonic length"},
    {[](CORE_STATIC_INFO& i) { i.instAlignment = 0; }, "invalid instruction alignment"},
    {[](CORE_STATIC_INFO& i) { i.regCount = 0; }, "invalid register count"},
    {[](CORE_STATIC_INFO& i) { i.regSize = 0; }, "invalid register size"},
    {[](CORE_STATIC_INFO& i) { i.regSize = 16; }, "Warning: register sizes > 64 bit are not yet supported"},
    {[](CORE_STATIC_INFO& i) { i.spSize = 9; },
     "Error: SP register is larger than 64 bit. This is not supported. Check core plugin compatibility."},
    {[](CORE_STATIC_INFO& i) { i.pcSize = 9; }, "Warning: PC register is larger than 64 bit. This is not yet supported"},
    {[](CORE_STATIC_INFO& i) { i.spIndex = 16; }, "invalid SP register index"},
    {[](CORE_STATIC_INFO& i) { i.pcIndex = 16; }, "invalid PC register index"},
    {[](CORE_STATIC_INFO& i) { i.lrIndex = 16; }, "invalid LR register index"},
    {[](CORE_STATIC_INFO& i) { i.cfaIndex = 16; }, "invalid CFA register index"},
    {[](CORE_STATIC_INFO& i) { i.raIndex = 16; }, "invalid RA register index"},
    {[](CORE_STATIC_INFO& i) { i.maxUnwindRegIndex = 16; }, "invalid maximum unwindable register index"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // A fresh copy for each case, so that an earlier broken rule cannot trigger first.
    CORE_STATIC_INFO info = ValidInfo();
    c.breakRule(info);
    // Texts that start with "Warning" refuse the record just as the others do.
    EXPECT_EQ(Core::CheckStaticInfo(info), -1) << c.message;
    expected.push_back(std::string("0:") + c.message);
  }
  // One message per record shows that checking stops at the first broken rule: a regCount of 0
  // would also put the indices out of range, yet only the count is reported.
  EXPECT_EQ(logged, expected);
  logged.clear();
  // The unchanged record passes, so each refusal above came from the one change made to it.
  EXPECT_EQ(Core::CheckStaticInfo(ValidInfo()), 0);
  EXPECT_TRUE(logged.empty());
  // A minimum length of 0 is refused as well.
  CORE_STATIC_INFO zero = ValidInfo();
  // Differs from the first case, where the minimum is non-zero but above the maximum.
  zero.minInstLength = 0;
  EXPECT_EQ(Core::CheckStaticInfo(zero), -1);
}

}  // namespace
