// The engine as the one owner of the engine's state: what one engine made is
// gone with it and unseen by the next, it ends its device thread before its
// pieces and those in the reverse order of their making, and a stopped device
// thread starts again; the file finder and the program image are each
// engine's own. The cases make their own engines.
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceEvents.h"
#include "device/CoreImage.h"
#include "device/Engine.h"
#include "symbols/files/FileFinder.h"
#include "tests/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

using namespace device_test;

namespace {

QStringList g_log;  // what the pieces below saw, in order

template <int N>
struct Piece {
  Piece() { g_log << QString("make %1").arg(N); }
  ~Piece()
  {
    const bool running = CDevice::Exists() && CDevice::Instance()->IsThreadAlive();
    g_log << QString("end %1 (thread %2)").arg(N).arg(running ? "running" : "stopped");
  }
  int value = N;
};

class Engine : public testing::Test {
protected:
  void SetUp() override
  {
    RecordGuiThread();
    g_log.clear();
  }
};

TEST_F(Engine, PiecesAreMadeOnceAndEndWithTheirEngineInReverseOrder)
{
  {
    CEngine engine;
    EXPECT_EQ(CEngine::Current(), &engine);
    EngineState<Piece<1>>().value = 10;
    EngineState<Piece<2>>();
    CDevice::Instance();
    EXPECT_EQ(EngineState<Piece<1>>().value, 10) << "the same piece";
    EXPECT_EQ(g_log, QStringList({"make 1", "make 2"}));
    g_log.clear();
  }
  EXPECT_EQ(CEngine::Current(), nullptr);
  EXPECT_EQ(g_log, QStringList({"end 2 (thread stopped)", "end 1 (thread stopped)"}))
      << "the device thread ends before the pieces, the pieces newest first";

  CEngine next;
  EXPECT_EQ(EngineState<Piece<1>>().value, 1) << "a fresh piece";
}

TEST_F(Engine, EachEngineHasADeviceOfItsOwnWithARunningThread)
{
  auto first = std::make_unique<CEngine>();
  EXPECT_FALSE(CDevice::Exists()) << "made on first use";
  CDevice* device = CDevice::Instance();
  EXPECT_TRUE(CDevice::Exists());
  EXPECT_TRUE(device->IsThreadAlive());
  device->ReportHalts.store(true);
  first.reset();
  EXPECT_FALSE(CDevice::Exists());

  CEngine second;
  CDevice* fresh = CDevice::Instance();
  EXPECT_TRUE(fresh->IsThreadAlive());
  EXPECT_FALSE(fresh->ReportHalts.load()) << "nothing of the first device";
}

TEST_F(Engine, AStoppedDeviceThreadStartsAgainAndRunsJobs)
{
  CEngine engine;
  CDevice* device = CDevice::Instance();
  device->StopThread(false);
  EXPECT_FALSE(device->IsThreadAlive());

  device->StartThread();
  EXPECT_TRUE(device->IsThreadAlive());
  JobRecorder recorder;
  ASSERT_EQ(Schedule(JT_SET_BP, 0x2000), 0u);
  EXPECT_TRUE(WaitUntil([&] { return recorder.Count() == 1; }));
}

TEST_F(Engine, EventsAndListenersOfOneEngineAreUnseenByTheNext)
{
  auto first = std::make_unique<CEngine>();
  auto early = std::make_unique<RecordingListener>();
  ASSERT_EQ(PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 7, 0), 0);
  first.reset();
  early.reset();  // outlived its engine: leaves no list

  CEngine second;
  RecordingListener listener;
  EXPECT_EQ(DeliverDeviceEvents(10), 0) << "the first engine's event went with it";
  ASSERT_EQ(PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 8, 0), 0);
  EXPECT_EQ(DeliverDeviceEvents(10), 1);
  EXPECT_EQ(listener.calls, QStringList{"Progress(0x8)"});
  const QList<CDeviceEventListener*> listeners = CDeviceEventListener::GetListeners();
  ASSERT_EQ(listeners.size(), 2);
  EXPECT_EQ(listeners.front(), CDeviceDataManager::Instance()) << "the data manager hears events first";
  EXPECT_EQ(listeners.back(), &listener);
}

// The file finder's search of one session (its directories, aliases, the
// source files it found or missed and the count it has still to announce)
// and the program image are the engine's: the next engine starts with none.
TEST_F(Engine, TheFileFinderAndTheProgramImageAreEachEnginesOwn)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto first = std::make_unique<CEngine>();
  CFileFinder* finder = CFileFinder::Instance();
  EXPECT_EQ(finder, first->FileFinder());
  finder->AddSearchPath(dir.path());
  finder->AddFileAlias("/old/main.c", dir.filePath("main.c"));
  finder->m_bReport = false;
  EXPECT_EQ(finder->Resolve("/nowhere/missing.c"), QString());
  ASSERT_EQ(finder->GetUnresolvedSrcFileCount(), 1);
  ASSERT_TRUE(finder->IsAnnouncementPending());
  const U8 bytes[4] = {1, 2, 3, 4};
  CORE_IMAGE_REGION region{};
  region.address = region.imageAddress = 0x1000;
  region.size = sizeof(bytes);
  region.data = const_cast<U8*>(bytes);
  ASSERT_EQ(Core::SetImage(1, &region), 0);
  ASSERT_EQ(Core::GetImageBounds().highestEnd, 0x1004u);
  first.reset();
  EXPECT_EQ(CFileFinder::Current(), nullptr) << "the finder went with its engine";

  CEngine second;
  CFileFinder* next = CFileFinder::Instance();
  EXPECT_EQ(next, second.FileFinder());
  EXPECT_TRUE(next->GetSearchPaths().isEmpty());
  EXPECT_EQ(next->GetAliasOf(dir.filePath("main.c")), dir.filePath("main.c")) << "no alias of the first";
  EXPECT_EQ(next->GetUnresolvedSrcFileCount(), 0) << "the first engine's search is unseen";
  EXPECT_FALSE(next->IsAnnouncementPending());
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 highestEnd = 0;
  EXPECT_EQ(Core::GetImage(&regions, &lowest, &highestEnd), 0u) << "no image of the first engine";
  EXPECT_EQ(regions, nullptr);
  U8 out[4] = {};
  EXPECT_FALSE(Core::ReadImageBytes(0x1000, 4, out));
}

TEST_F(Engine, UsingTheStateWithoutAnEngineEndsTheProgramWithAMessage)
{
  EXPECT_EQ(CEngine::Current(), nullptr);
  EXPECT_FALSE(CDevice::Exists());
  EXPECT_DEATH(CDevice::Instance(), "no engine exists");
  EXPECT_DEATH(EngineState<Piece<3>>(), "no engine exists");
  EXPECT_DEATH(CFileFinder::Instance(), "The file finder was asked for while none exists");
  CEngine engine;
  EXPECT_DEATH({ CEngine another; }, "A second engine was created while one exists");
}

}  // namespace
