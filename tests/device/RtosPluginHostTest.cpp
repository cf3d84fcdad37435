// The RTOS plug-in host with the test plug-in: the load's outcomes and
// their texts, the calls the plug-in gets in order and their log lines, the
// debug-start hook once per session, the task table, the register queries,
// the host's record and the empty record after unloading.
#include "device/RtosPluginHost.h"

#include "device/TimelineStore.h"
#include "tests/support/MessageCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace tarsus::test::h81r {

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

  // Knobs of the test plug-in (plugins/rtos_test/TestRtosPlugin.cpp).
  void SetKnobs(U32 knobs)
  {
    auto set = reinterpret_cast<void (*)(U32)>(m_own.resolve("RTOSTEST_SetKnobs"));
    ASSERT_NE(set, nullptr);
    set(knobs);
  }

  QLibrary m_own;
  RtosHostTestTakeCalls m_take = nullptr;
};

enum : U32 {
  kFailName = 1u << 0,
  kFailApi = 1u << 1,
  kInfoWritesNothing = 1u << 2,
  kInfoWithoutNul = 1u << 3,
  kTaskRegsV2 = 1u << 4,
  kTaskRegsV2Fails = 1u << 5,
  kTaskRegs = 1u << 6,
  kTraceReset = 1u << 7,
};

// The timeline asks the plug-in for its task-switch addresses only while a
// plug-in with GetTraceResetAddrs is loaded.
TEST_F(RtosPluginHostTest, TheTimelineQueryFollowsThePlugin)
{
  struct Case {
    const char* what;
    U32 knobs;
    bool unload;
    bool asked;
  };
  const Case cases[] = {
    {"with the function", kTraceReset, false, true},
    {"unloaded", kTraceReset, true, false},
    {"without the function", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetKnobs(c.knobs);
    ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
    if (c.unload)
      RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
    Calls();
    const U32 pcs[] = {0x1000, 0x1002, 0x2000};
    TimelineStore_Build(3, pcs);
    EXPECT_EQ(Calls().find("GetTraceResetAddrs") != std::string::npos, c.asked);
  }
  SetKnobs(0);
}

// A library failing after it loaded is unloaded at once: nothing answers as
// loaded, its path stays as stored, and the next load works.
TEST_F(RtosPluginHostTest, ALibraryFailingLateIsUnloadedAndForgotten)
{
  struct Case {
    const char* what;
    U32 knobs;
    const char* path;
    const char* lastError;
  };
  const Case cases[] = {
    {"no name", kFailName, TARSUS_TEST_RTOS_PLUGIN, "Plugin does not provide a valid name"},
    {"no API record", kFailApi, TARSUS_TEST_RTOS_PLUGIN, "Plugin does not provide required API structure"},
    {"no PLUGIN_GetVersion", 0, TARSUS_TEST_RTOS_PLUGIN_NO_VERSION, "Plugin does not provide all required functions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetKnobs(0);
    ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
    SetKnobs(c.knobs);
    MessageCapture messages;
    EXPECT_FALSE(RTOSPlugin_Load(c.path));
    EXPECT_TRUE(messages.Texts().contains("Plugin unloaded.")) << "the first library went before";
    EXPECT_FALSE(RTOSPlugin_IsLoaded());
    EXPECT_EQ(RTOSPlugin_GetLastError().toStdString(), c.lastError);
    // The path is stored once the exports are found (steps 5 to 7).
    EXPECT_EQ(RTOSPlugin_GetFilePath().toStdString(), TARSUS_TEST_RTOS_PLUGIN);
    EXPECT_EQ(RTOSPlugin_SupportsInfo(0), -1) << "the exports are forgotten";
    EXPECT_EQ(RTOSPlugin_OnInit(), -1);
    Calls();
    SetKnobs(0);
    EXPECT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN)) << "a second library loads";
    EXPECT_TRUE(RTOSPlugin_IsLoaded());
    EXPECT_EQ(RTOSPlugin_OnInit(), 0);
  }
}

// Every call into the plug-in logs "<entry> returns <result>".
TEST_F(RtosPluginHostTest, EveryCallLogsItsResult)
{
  ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
  MessageCapture messages;
  RTOSPlugin_SupportsInfo(1);
  RTOSPlugin_OnInit();
  RTOSPlugin_OnDebugStart();
  RTOSPlugin_GetCurrTaskInfo();
  RTOSPlugin_GetCurrTaskID();
  RTOSPlugin_OnUpdate(2);
  RTOSPlugin_OnDebugEnd();
  for (const char* line : {"SupportsInfo returns 0", "OnInit returns 0", "OnDebugStart returns 0",
                           "GetTaskCount returns 2", "GetCurrTaskInfo returns 0", "GetCurrTaskID returns 16",
                           "OnUpdate returns 0", "OnDebugEnd returns 0"}) {
    EXPECT_TRUE(messages.Texts().contains(line)) << line;
  }
  EXPECT_EQ(messages.Texts().filter("GetCurrTaskInfo returns").size(), 2);
}

// The task record is zeroed before the plug-in fills it and its name read
// within its 264 bytes, whatever the plug-in writes.
TEST_F(RtosPluginHostTest, TaskRecordsWithoutNameOrWithoutEnd)
{
  SetKnobs(kInfoWritesNothing);
  ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
  EXPECT_EQ(RTOSPlugin_GetTaskNames(), QStringList{QString()});
  U32 id = 7;
  ASSERT_TRUE(RTOSPlugin_GetTaskId(QString(), &id));
  EXPECT_EQ(id, 0u);

  SetKnobs(kInfoWithoutNul);
  ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
  EXPECT_EQ(RTOSPlugin_GetTaskNames(), (QStringList{QString(264, 'a'), QString(264, 'b')}));
  ASSERT_TRUE(RTOSPlugin_GetTaskId(QString(264, 'b'), &id));
  EXPECT_EQ(id, 16u);
  SetKnobs(0);
}

// GetTaskRegsV2 first, GetTaskRegs when it is missing or fails.
TEST_F(RtosPluginHostTest, TaskRegisterQueriesInTheirOrder)
{
  struct Case {
    const char* what;
    U32 knobs;
    int result;
    const char* calls;
  };
  const Case cases[] = {
    {"neither", 0, -1, ""},
    {"V2 only", kTaskRegsV2, 0, "GetTaskRegsV2 16 2 r0,r1\n"},
    {"GetTaskRegs only", kTaskRegs, 0, "GetTaskRegs 16 2 r0,r1\n"},
    {"both", kTaskRegsV2 | kTaskRegs, 0, "GetTaskRegsV2 16 2 r0,r1\n"},
    {"V2 failing", kTaskRegsV2Fails | kTaskRegs, 0, "GetTaskRegsV2 fails\nGetTaskRegs 16 2 r0,r1\n"},
    {"V2 failing alone", kTaskRegsV2Fails, -1, "GetTaskRegsV2 fails\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetKnobs(c.knobs);
    ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
    Calls();
    char core[64] = "Cortex-M4";
    U8 values[16] = {};
    U8 states[2] = {3, 3};
    EXPECT_EQ(RTOSPlugin_HasTaskRegs(), c.knobs != 0);
    EXPECT_EQ(RTOSPlugin_GetTaskRegs(16, core, values, states, "r0,r1", 2), c.result);
    EXPECT_EQ(Calls(), c.calls);
    if (c.result == 0) {
      EXPECT_EQ(values[8], 1);
      EXPECT_EQ(values[9], 16);
      EXPECT_EQ(states[1], 0);
    }
  }
  SetKnobs(0);
}

// While the main window closes, no update reaches the plug-in and no window
// is found.
TEST_F(RtosPluginHostTest, NothingWhileClosing)
{
  ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
  bool closing = true;
  RtosPluginHostHooks hooks;
  hooks.isClosing = [&closing] { return closing; };
  hooks.getListView = [](U32) -> U32 { return 5; };
  SetRtosPluginHostHooks(hooks);
  Calls();
  EXPECT_EQ(RTOSPlugin_OnUpdate(0), -1);
  EXPECT_EQ(RTOSPlugin_GetHostApi()->GetListView(0), 0u);
  EXPECT_EQ(Calls(), "");
  closing = false;
  EXPECT_EQ(RTOSPlugin_OnUpdate(0), 0);
  EXPECT_EQ(Calls(), "OnUpdate 0\nGetListView 1\n");
}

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
    {"missing file", dir.filePath("missing.so"), false, "Plugin library was not found or could not be loaded"},
    {"not a library", notALibrary, false, "Plugin library was not found or could not be loaded"},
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

// The task table: the plug-in's list at each refresh, names matched exactly;
// the running task is the plug-in's.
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
  EXPECT_EQ(Calls(), "GetTaskCount\nGetCurrTaskInfo 0\nGetCurrTaskInfo 1\n")
    << "asked anew: a task may have been replaced";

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

// A task that ends while the program runs may leave its place to another,
// the count unchanged: the next refresh names only the tasks there are now.
TEST_F(RtosPluginHostTest, ReplacedTasksAreSeenAtTheNextRefresh)
{
  ASSERT_TRUE(RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN));
  auto setTask = reinterpret_cast<void (*)(U32, U32, const char*)>(m_own.resolve("RTOSTEST_SetTask"));
  ASSERT_NE(setTask, nullptr);
  const struct {
    U32 id;
    const char* name;
    QStringList names;
  } cases[] = {
    {16, "Main", {"Idle", "Main"}},
    {20, "Worker", {"Idle", "Worker"}},
    {21, "Worker", {"Idle", "Worker"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setTask(1, c.id, c.name);
    EXPECT_EQ(RTOSPlugin_GetTaskNames(), c.names);
    U32 id = 0;
    ASSERT_TRUE(RTOSPlugin_GetTaskId(c.name, &id));
    EXPECT_EQ(id, c.id);
  }
  U32 id = 0;
  EXPECT_FALSE(RTOSPlugin_GetTaskId("Main", &id)) << "the replaced task is gone";
  setTask(0, 0, nullptr);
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

}  // namespace tarsus::test::h81r
