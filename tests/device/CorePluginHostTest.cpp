// The core plug-in host: the default file of each core family, the checks of
// a configuration, choosing the path (project, default, the user's pick),
// loading afresh, reconfiguring in place and unloading with the Cortex-M
// plug-in and the test plug-ins, and the host callbacks' edge cases.
#include "core/AppInfo.h"
#include "core/ConfirmedPaths.h"
#include "core/SettingsStore.h"
#include "device/CoreHost.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "tests/support/MessageCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

constexpr U32 kCortexM4 = 0x0E000004;
constexpr U32 kCortexM7 = 0x0E000007;
constexpr U32 kRiscV = 0x13000001;
constexpr U32 kNoFamily = 0x04000001;

QString TestPlugin(const char* variant)
{
  return QString(TARSUS_TEST_PLUGIN_DIR) + "/" + variant + ".so";
}

QString DefaultArmPath()
{
  return QDir::cleanPath(GetPluginsDir() + "/Core/CorePluginARM.so");
}

// The Cortex-M plug-in in the plug-ins directory of the test program (a link
// made by the build), the project and the user played by the test.
class PluginHost : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(QFileInfo(DefaultArmPath()).isFile()) << DefaultArmPath().toStdString();
    projectPath.clear();
    asked = 0;
    answer.clear();
    CorePluginHostHooks hooks;
    hooks.getProjectPath = [this] { return projectPath; };
    hooks.setProjectPath = [this](const QString& path) { projectPath = path; };
    hooks.addProjectWarning = [this](const QString& text) { warnings.append(text); };
    hooks.askForFile = [this](const QString& title, const QString& text, const QString& icon) {
      ++asked;
      EXPECT_EQ(title, "Project Warning");
      EXPECT_EQ(text, "Tarsus could not locate the target core support plugin for the selected device.\n"
                      "Please specify the file location manually.");
      EXPECT_EQ(icon, "exclamation.png");
      return answer;
    };
    SetCorePluginHostHooks(hooks);
    ResetCorePluginHost();
    SetSetting({"ScriptConfirmedPaths"}, "Paths", QStringList());
  }
  void TearDown() override
  {
    UnloadCorePlugin();
    ResetCorePluginHost();
    // The hooks hold this case: the next must not call them.
    ClearCorePluginHostHooks(CORE_HOOK_ALL);
  }

  QString projectPath;
  QStringList warnings;
  int asked = 0;
  QString answer;
};

TEST(PluginHostPaths, DefaultFileOfEachFamily)
{
  struct Case {
    U32 coreId;
    const char* file;  // null: no default
  };
  const Case cases[] = {
    {0x03000000, "CorePluginARM"}, {0x06000001, "CorePluginARM"}, {0x07000000, "CorePluginARM"},
    {0x08000000, "CorePluginARM"}, {0x09000000, "CorePluginARM"}, {0x0A000000, "CorePluginARM"},
    {0x0B000000, "CorePluginARM"}, {0x0C000000, "CorePluginARM"}, {kCortexM4, "CorePluginARM"},
    {0x0F0000FF, "CorePluginARM"}, {kRiscV, "CorePluginRISCV"}, {0x00000001, nullptr},
    {kNoFamily, nullptr},          {0x0D000000, nullptr},         {0x05000000, nullptr},
    {0x14000000, nullptr},         {0xFF000000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coreId);
    char path[2048];
    std::memset(path, 'x', sizeof path);
    if (!c.file) {
      EXPECT_EQ(GetDefaultCorePluginPath(c.coreId, path), -1);
      EXPECT_STREQ(path, "");
      continue;
    }
    ASSERT_EQ(GetDefaultCorePluginPath(c.coreId, path), 0);
    EXPECT_EQ(QString(path), QDir::cleanPath(GetPluginsDir() + "/Core/" + c.file + ".so"));
  }
}

TEST(PluginHostPaths, SwapBytesReversesTheLowBytesOfItsSize)
{
  struct Case {
    U64 value;
    U8 size;
    U64 expected;
  };
  const Case cases[] = {
    {0x1122334455667788ull, 2, 0x8877},
    {0x1122334455667788ull, 4, 0x88776655},
    {0x1122334455667788ull, 8, 0x8877665544332211ull},
    {0x1122334455667788ull, 1, 0x1122334455667788ull},
    {0x1122334455667788ull, 3, 0x1122334455667788ull},
    {0x1122334455667788ull, 0, 0x1122334455667788ull},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SwapBytes(c.value, c.size), c.expected) << int(c.size);
}

TEST(PluginHostPaths, ConfigurationChecks)
{
  MessageCapture messages;
  const QString longPath = "/no/" + QString(300, 'p') + ".so";
  struct Case {
    U32 coreId;
    QString path;
    QString message;  // empty: passes
  };
  const Case cases[] = {
    {0, TARSUS_CORE_PLUGIN_PATH, "Project Warning: unknown target device specified."},
    {0x80000001, TARSUS_CORE_PLUGIN_PATH, "Project Warning: unknown target device specified."},
    {kCortexM4, "", "Project Warning: target core support plugin not specified and could not determine default."},
    {kCortexM4, "/no/such/CorePluginARM.so", "Project Warning: target core support plugin not found at /no/such/CorePluginARM.so"},
    {kCortexM4, longPath, ("Project Warning: target core support plugin not found at " + longPath).left(255)},
    {kCortexM4, QDir::tempPath(), "Project Warning: target core support plugin not found at " + QDir::tempPath()},
    {kCortexM4, TARSUS_CORE_PLUGIN_PATH, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    messages.Clear();
    CORE_PLUGIN_CONFIG config{};
    config.coreId = c.coreId;
    std::strncpy(config.path, c.path.toUtf8().constData(), sizeof config.path - 1);
    EXPECT_EQ(CheckCorePluginConfig(&config), c.message.isEmpty() ? 0 : -1);
    EXPECT_EQ(messages.Texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
  }
}

TEST_F(PluginHost, LoadsReconfiguresInPlaceAndUnloads)
{
  TARSUS_REQUIRE_FIRMWARE();
  MessageCapture messages;
  SetCorePluginDialogAllowed(false);
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
  EXPECT_TRUE(IsCorePluginLoaded());
  EXPECT_EQ(GetCorePluginCoreId(), kCortexM4);
  EXPECT_EQ(GetCorePluginPath(), DefaultArmPath());
  EXPECT_EQ(Core::GetConfig().coreId, kCortexM4);

  const tarsus::test::FirmwareVariant* firmware = tarsus::test::FindFirmware("demo_mps2_soft_O0_d5");
  ASSERT_NE(firmware, nullptr);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(firmware->Elf())), 0);
  ASSERT_GT(Core::AnalyzeProgram(), 0u);
  ASSERT_GT(Core::GetInstCachePageCount(), 0u);

  // Another core of the family: the plug-in changes in place, its caches go.
  EXPECT_EQ(LoadCorePluginForCore(kCortexM7), 2);
  EXPECT_EQ(Core::GetConfig().coreId, kCortexM7);
  EXPECT_EQ(GetCorePluginCoreId(), kCortexM7);
  EXPECT_EQ(Core::GetInstCachePageCount(), 0u);
  EXPECT_TRUE(Core::IsInitialised());
  EXPECT_EQ(ReconfigureCorePlugin(), 0);
  ElfApi::Close();

  EXPECT_EQ(UnloadCorePlugin(), 0);
  EXPECT_FALSE(IsCorePluginLoaded());
  EXPECT_FALSE(Core::IsInitialised());
  EXPECT_EQ(GetCorePluginCoreId(), 0u);
  EXPECT_EQ(GetCorePluginPath(), "");
  EXPECT_EQ(UnloadCorePlugin(), 0);  // nothing loaded: nothing to do
  EXPECT_EQ(ReconfigureCorePlugin(), -1);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("|").toStdString();
  EXPECT_EQ(asked, 0);
}

// Each failing configuration also unloads the plug-in loaded before.
TEST_F(PluginHost, FailedChecksUnloadThePreviousPlugin)
{
  MessageCapture messages;
  SetCorePluginDialogAllowed(false);
  struct Case {
    U32 coreId;
    QString message;
  };
  const Case cases[] = {
    {kNoFamily, "Project Warning: target core support plugin not specified and could not determine default."},
    {kRiscV, "Project Warning: target core support plugin not found at " +
               QDir::cleanPath(GetPluginsDir() + "/Core/CorePluginRISCV.so")},
    {0, "Project Warning: unknown target device specified."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coreId);
    ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
    messages.Clear();
    EXPECT_EQ(LoadCorePluginForCore(c.coreId), -1);
    EXPECT_EQ(messages.Texts(), QStringList{c.message});
    EXPECT_FALSE(IsCorePluginLoaded());
    EXPECT_FALSE(Core::IsInitialised());
    EXPECT_EQ(GetCorePluginCoreId(), 0u);
  }
  EXPECT_EQ(asked, 0);
}

TEST_F(PluginHost, AFailedFullLoadLeavesNothingLoaded)
{
  MessageCapture messages;
  projectPath = TestPlugin("init_fails");
  ConfirmPath(ResolveHostPath(projectPath, QString()));
  EXPECT_EQ(LoadCorePluginForCore(kCortexM4), -1);
  EXPECT_FALSE(IsCorePluginLoaded());
  EXPECT_FALSE(Core::IsInitialised());
}

// A plug-in whose Reconfigure declines has its answer passed on; one
// without Reconfigure is loaded afresh.
TEST_F(PluginHost, ReconfigureResultsAndFullReloads)
{
  MessageCapture messages;
  for (const char* variant : {"reconfigure_declines", "complete"})
    ConfirmPath(ResolveHostPath(TestPlugin(variant), QString()));
  projectPath = TestPlugin("reconfigure_declines");
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
  EXPECT_EQ(LoadCorePluginForCore(kCortexM7), 1);
  EXPECT_EQ(ReconfigureCorePlugin(), 1);
  EXPECT_TRUE(IsCorePluginLoaded());
  EXPECT_EQ(Core::GetConfig().coreId, kCortexM4);  // the plug-in kept its configuration

  projectPath = TestPlugin("complete");
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
  EXPECT_EQ(LoadCorePluginForCore(kCortexM7), 0);  // no Reconfigure: a full load
  EXPECT_EQ(ReconfigureCorePlugin(), -1);
  EXPECT_EQ(GetCorePluginCoreId(), kCortexM7);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("|").toStdString();
}

// A project names a native library: outside the plug-ins directory it is
// loaded only once the user confirmed the path; else the default.
TEST_F(PluginHost, AnUnconfirmedProjectPluginOutsideThePluginsDirectoryIsRefused)
{
  MessageCapture messages;
  projectPath = TestPlugin("complete");
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
  EXPECT_EQ(GetCorePluginPath(), DefaultArmPath());
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(projectPath)) << warnings[0].toStdString();
  EXPECT_EQ(messages.Texts(), QStringList{warnings[0]});
  EXPECT_EQ(projectPath, TestPlugin("complete"));  // the project keeps what it says

  // A link inside the plug-ins directory that points out of it is refused
  // too; a file inside, or a confirmed one, is taken.
  QTemporaryDir inside(GetPluginsDir() + "/Core/refusedXXXXXX");
  ASSERT_TRUE(inside.isValid());
  ASSERT_TRUE(QFile::link(TestPlugin("complete"), inside.filePath("Linked.so")));
  projectPath = inside.filePath("Linked.so");
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 2);  // the default again, changed in place
  EXPECT_EQ(GetCorePluginPath(), DefaultArmPath());
  EXPECT_EQ(warnings.size(), 1);  // the same file as before: warned once
  ASSERT_TRUE(QFile::copy(TestPlugin("complete"), inside.filePath("Copied.so")));
  projectPath = inside.filePath("Copied.so");
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
  EXPECT_EQ(GetCorePluginPath(), projectPath);

  ConfirmPath(ResolveHostPath(TestPlugin("complete"), QString()));
  projectPath = TestPlugin("complete");
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
  EXPECT_EQ(GetCorePluginPath(), TestPlugin("complete"));
  EXPECT_EQ(warnings.size(), 1);
}

TEST_F(PluginHost, TheUsersPickIsStoredAndForgottenForAnotherFamilysDefault)
{
  MessageCapture messages;
  SetCorePluginDialogAllowed(true);
  // Cancelled: nothing chosen, nothing loaded.
  EXPECT_EQ(LoadCorePluginForCore(kRiscV), -1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(projectPath, "");

  answer = TestPlugin("complete");
  ASSERT_EQ(LoadCorePluginForCore(kRiscV), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(projectPath, answer);
  EXPECT_EQ(GetCorePluginPath(), answer);
  EXPECT_TRUE(IsPathConfirmed(ResolveHostPath(answer, QString())));

  // A core with a default of another file name: the pick is forgotten.
  ASSERT_EQ(LoadCorePluginForCore(kCortexM4), 0);
  EXPECT_EQ(projectPath, "");
  EXPECT_EQ(GetCorePluginPath(), DefaultArmPath());
  EXPECT_EQ(asked, 2);
}

TEST_F(PluginHost, AMissingDefaultIsTakenWithoutPermissionToAsk)
{
  char path[2048];
  SetCorePluginDialogAllowed(false);
  ASSERT_EQ(SelectCorePluginPath(kRiscV, path), 0);
  EXPECT_EQ(QString(path), QDir::cleanPath(GetPluginsDir() + "/Core/CorePluginRISCV.so"));
  EXPECT_EQ(SelectCorePluginPath(kNoFamily, path), -1);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(asked, 0);
}

// Whoever installed a hook clears it when it goes (the main window its file
// question): a cleared question asks nobody, and an empty hook given still
// keeps the installed one.
TEST_F(PluginHost, AClearedHookIsNoLongerCalled)
{
  char path[2048];
  SetCorePluginDialogAllowed(true);
  SelectCorePluginPath(kRiscV, path);
  ASSERT_EQ(asked, 1);
  SetCorePluginHostHooks(CorePluginHostHooks{});
  SelectCorePluginPath(kRiscV, path);
  EXPECT_EQ(asked, 2) << "an empty hook keeps the installed one";

  ClearCorePluginHostHooks(CORE_HOOK_ASK_FOR_FILE);
  EXPECT_EQ(SelectCorePluginPath(kRiscV, path), -1) << "the missing default, and nobody to ask";
  EXPECT_EQ(asked, 2) << "the cleared question asks nobody";
  EXPECT_STREQ(path, "");
}

TEST(PluginHostCallbacks, EdgeCases)
{
  MessageCapture messages;
  const CORE_HOST_API& api = Core::GetHostApi();
  U8 buffer[6000] = {};
  EXPECT_EQ(api.ReadMemory(0x20000000, 6000, buffer), -1);
  EXPECT_EQ(api.ReadMemory(0x20000000, 0, buffer), -1);
  EXPECT_EQ(api.Log("quiet", 3), -1);
  EXPECT_EQ(messages.Texts(), QStringList{"Invalid target memory read request of size 0"});
}

}  // namespace
