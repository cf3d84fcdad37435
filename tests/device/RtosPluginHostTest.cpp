// The RTOS plug-in host with the test plug-in: the load's four outcomes and
// their texts, the calls the plug-in gets in order, the debug-start hook
// once per session, the host's record and the empty record after unloading.
#include "device/RtosPluginHost.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace {

typedef U32 (*RtosHostTestTakeCalls)(char* text, U32 size);

// The test plug-in stays mapped through the test's own handle, so its call
// log survives the host's unloads.
class RtosPluginHostTest : public testing::Test {
protected:
  void SetUp() override
  {
    m_own.setFileName(TARSUS_TEST_RTOS_PLUGIN);
    ASSERT_TRUE(m_own.load()) << m_own.errorString().toStdString();
    m_take = reinterpret_cast<RtosHostTestTakeCalls>(m_own.resolve("RTOSTEST_TakeCalls"));
    ASSERT_NE(m_take, nullptr);
    Calls();
  }
  void TearDown() override
  {
    if (RTOSPlugin_IsLoaded())
      RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
  }
  std::string Calls()
  {
    char text[4096] = "";
    m_take(text, sizeof text);
    return text;
  }

  QLibrary m_own;
  RtosHostTestTakeCalls m_take = nullptr;
};

TEST_F(RtosPluginHostTest, LoadOutcomesAndTheirTexts)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString notALibrary = dir.filePath("plain.so");
  QFile text(notALibrary);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no library\n");
  text.close();
  struct LoadCase {
    const char* what;
    QString path;
    bool loaded;
    const char* lastError;
  };
  const LoadCase cases[] = {
    {"missing file", dir.filePath("missing.so"), false, "Plugin libary was not found or could not be loaded"},
    {"not a library", notALibrary, false, "Plugin libary was not found or could not be loaded"},
    {"no PLUGIN_GetVersion", TARSUS_TEST_RTOS_PLUGIN_NO_VERSION, false,
     "Plugin does not provide all required functions"},
    {"complete", TARSUS_TEST_RTOS_PLUGIN, true, ""},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RTOSPlugin_Load(c.path), c.loaded);
    EXPECT_EQ(RTOSPlugin_IsLoaded(), c.loaded);
    if (!c.loaded) {
      EXPECT_EQ(RTOSPlugin_GetLastError().toStdString(), c.lastError);
    }
  }
  EXPECT_EQ(RTOSPlugin_GetName(), QStringLiteral("Test RTOS"));
  EXPECT_EQ(RTOSPlugin_GetFilePath(), QStringLiteral(TARSUS_TEST_RTOS_PLUGIN));
  EXPECT_EQ(Calls(), "GetName 500\nGetVersion\nSetAPI 17\nGetAPI 11\n");
}

TEST_F(RtosPluginHostTest, WrappersCallThePluginAndStartOncePerSession)
{
  ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
  Calls();
  const int supported[] = {1, 0, 1, 0};
  for (U32 kind = 0; kind < kRtosInfoKinds; ++kind)
    EXPECT_EQ(RTOSPlugin_SupportsInfo(kind), supported[kind]) << kind;
  EXPECT_EQ(RTOSPlugin_OnInit(), 0);
  EXPECT_EQ(RTOSPlugin_OnDebugStart(), 0);
  EXPECT_EQ(RTOSPlugin_OnDebugStart(), 0);  // the plug-in is not called again
  EXPECT_EQ(RTOSPlugin_OnDebugEnd(), 0);
  EXPECT_EQ(RTOSPlugin_OnDebugStart(), 0);
  EXPECT_EQ(RTOSPlugin_OnUpdate(0), 0);
  EXPECT_EQ(Calls(), "SupportsInfo 0\nSupportsInfo 1\nSupportsInfo 2\nSupportsInfo 3\nOnInit\nOnDebugStart\n"
                     "OnDebugEnd\nOnDebugStart\nOnUpdate 0\nGetListView 0\n");

  // Unloaded, every wrapper answers as without the function (the library
  // itself stays mapped through the test's handle).
  RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
  EXPECT_FALSE(RTOSPlugin_IsLoaded());
  EXPECT_EQ(RTOSPlugin_SupportsInfo(0), -1);
  EXPECT_EQ(RTOSPlugin_OnInit(), -1);
  EXPECT_EQ(RTOSPlugin_OnDebugStart(), -1);
  EXPECT_EQ(RTOSPlugin_GetTaskCount(), 0);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(RTOSPlugin_GetFilePath(), QStringLiteral(TARSUS_TEST_RTOS_PLUGIN));  // kept
}

// The task table: filled once the plug-in counts more tasks than it holds,
// names matched exactly; the running task is the plug-in's.
TEST_F(RtosPluginHostTest, TaskTableAndRunningTask)
{
  ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
  Calls();
  U32 id = 0;
  EXPECT_FALSE(RTOSPlugin_GetTaskId("Idle", &id)) << "not asked yet";
  RTOSPlugin_GetCurrTaskInfo();
  EXPECT_EQ(Calls(), "GetTaskCount\nGetCurrTaskInfo 0\nGetCurrTaskInfo 1\n");
  ASSERT_TRUE(RTOSPlugin_GetTaskId("Idle", &id));
  EXPECT_EQ(id, 3u);
  ASSERT_TRUE(RTOSPlugin_GetTaskId("Main", &id));
  EXPECT_EQ(id, 16u);
  EXPECT_FALSE(RTOSPlugin_GetTaskId("idle", &id));
  EXPECT_EQ(RTOSPlugin_GetTaskNames(), (QStringList{"Idle", "Main"}));
  EXPECT_EQ(Calls(), "GetTaskCount\n") << "the table already holds every task";

  auto setCurrent = reinterpret_cast<void (*)(U32)>(m_own.resolve("RTOSTEST_SetCurrentTask"));
  ASSERT_NE(setCurrent, nullptr);
  EXPECT_EQ(RTOSPlugin_GetCurrTaskID(), 16u);
  setCurrent(3);
  EXPECT_EQ(RTOSPlugin_GetCurrTaskID(), 3u);
  setCurrent(16);
  Calls();

  RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
  EXPECT_FALSE(RTOSPlugin_GetTaskId("Idle", &id)) << "the table goes with the plug-in";
  RTOSPlugin_GetCurrTaskInfo();
  EXPECT_EQ(Calls(), "");
}

TEST_F(RtosPluginHostTest, HostRecordWithoutWindowsOrTarget)
{
  const RTOS_HOST_API* host = RTOSPlugin_GetHostApi();
  ASSERT_EQ(host->count, kRtosHostApiCount);
  U8 byte = 0;
  EXPECT_EQ(host->ReadMem(0x20000000, 1, nullptr), -1);
  EXPECT_EQ(host->ReadMem(0x20000000, 0, &byte), -1);
  EXPECT_EQ(host->GetVar(nullptr, &byte, 1), -5);
  EXPECT_EQ(host->AddRow(1234), -1);  // no window has that handle
  char cell[4] = "x";
  EXPECT_EQ(host->GetValue(1234, 0, 0, cell, sizeof cell), -1);
  U32 address = 7;
  U32 size = 7;
  EXPECT_EQ(host->GetSymInfo("nowhere", nullptr, &address, &size), 0u);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(size, 0u);
}

}  // namespace
