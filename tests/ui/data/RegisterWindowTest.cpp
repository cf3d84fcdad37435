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
#include "ui/dialogs/TaskWindow.h"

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
    // Without a register set the window names a register by its probe index.
    EXPECT_EQ(window.GetRegNames(1, false), QStringList{"R41"});
    EXPECT_TRUE(window.GetRegNames(3, false).isEmpty()) << "no probe register";
  }
  window.UpdateRegisterNameList();
  EXPECT_TRUE(set.GetNames().isEmpty());
}

// The set answers from its lookup while that is active, and only there;
// else from the probe's own table.
TEST(RegisterWindowNames, TheSetAsksItsLookupWhileActive)
{
  RegisterSet set;
  bool active = false;
  RegisterSet::ProbeLookup lookup;
  lookup.active = [&active] { return active; };
  lookup.find = [](const QString& name) { return name == "STACK" ? 99 : -1; };
  lookup.names = [](int index) { return index == 99 ? QStringList{"STACK"} : QStringList(); };
  lookup.isSystem = [](const QString& name) { return name == "CONTROL"; };
  set.SetProbeLookup(lookup);
  EXPECT_EQ(set.FindProbeIndex("sp"), 13) << "the probe's table until a register set is read";
  EXPECT_EQ(set.GetProbeNames(14), (QStringList{"LR", "R14"}));
  EXPECT_TRUE(set.IsSystemRegister("CPACR"));
  active = true;
  EXPECT_EQ(set.FindProbeIndex("sp"), -1);
  EXPECT_EQ(set.FindProbeIndex(" STACK "), 99);
  EXPECT_EQ(set.GetProbeNames(99), QStringList{"STACK"});
  EXPECT_TRUE(set.GetProbeNames(14).isEmpty());
  EXPECT_TRUE(set.IsSystemRegister("CONTROL"));
  EXPECT_FALSE(set.IsSystemRegister("CPACR"));
}

// With an RTOS task window, the target's own registers show only while no
// task or the running one (the row with the icon) is selected.
TEST(RegisterWindowTasks, TheRunningTaskOrNoneIsTheCurrentContext)
{
  CRegisterWindow window;
  EXPECT_TRUE(window.IsCurrentFrameSelected()) << "no task window";
  CTaskWindow tasks;
  CRegisterWindow::SetTaskWindowLookup([&tasks]() -> const CTaskWindow* { return &tasks; });
  tasks.AddColumn("Id");
  for (const char* id : {"1", "2", "A"}) {
    tasks.AddRow();
    tasks.SetValue(tasks.GetTableRowCount() - 1, 0, id);
  }
  tasks.SetIcon(1, 0, "control-000-small.png");
  struct Case {
    int selected;
    bool current;
  };
  const Case cases[] = {{-1, true}, {1, true}, {0, false}, {2, false}};
  for (const Case& c : cases) {
    tasks.SetSelectedRow(c.selected);
    EXPECT_EQ(tasks.GetSelectedTaskRow(), c.selected);
    EXPECT_EQ(window.IsCurrentFrameSelected(), c.current) << c.selected;
  }
  tasks.SetSelectedRow(-1);
  CRegisterWindow::SetTaskWindowLookup(nullptr);
}

}  // namespace
