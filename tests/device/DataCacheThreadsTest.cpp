// The data cache, the register cache and the program image used from two
// threads at once, as the plug-in host stores from the device thread while
// the GUI thread reads; also built and run with ThreadSanitizer.
#include "device/CoreImage.h"
#include "device/DataCache.h"
#include "device/RegCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(DataCacheThreads, StoresAndReadsFromTwoThreads)
{
  ASSERT_EQ(RegCache_Init(32), 0);
  std::atomic<bool> stop{false};
  std::atomic<U32> stores{0};
  std::thread device([&] {
    std::vector<U8> bytes(64);
    for (U32 i = 0; !stop.load(); ++i, stores.store(i)) {
      for (U8& b : bytes)
        b = static_cast<U8>(i);
      DataCache_StoreByName("", 0x2000FFE0 + (i % 64), 64, bytes.data(), nullptr);
      RegCache_Store(i % 32, i, 0);
      RegCache_AddCPReg("CONTROL", i);
      const CORE_IMAGE_REGION region{0x1000, 0x1000, 64, 0, bytes.data()};
      Core::SetImage(1, &region);
    }
  });
  std::vector<U8> data(128), states(128);
  const U32 indices[] = {0, 5, 31};
  // Both sides keep going until each has done its share.
  for (int i = 0; i < 2000 || stores.load() < 500; ++i) {
    DATA_CACHE_ZONE* zone = DataCache_FindZone("");
    if (zone) {
      DataCache_Read(zone, 0x2000FFC0, 128, data.data(), states.data());
      DataCache_FindState(zone, 0x2000FFC0, 128, 3);
      if (i % 100 == 0)
        DataCache_ResetZone(zone);
    }
    U64* values = nullptr;
    RegCache_Read(3, indices, &values, nullptr);
    U64 value = 0;
    RegCache_FindCPReg("CONTROL", &value);
    U8 image[4];
    Core::ReadImageBytes(0x1010, 4, image);
  }
  stop.store(true);
  device.join();
  EXPECT_NE(DataCache_FindZone(""), nullptr);
  Core::ClearImage();
  RegCache_Free();
}

}  // namespace
