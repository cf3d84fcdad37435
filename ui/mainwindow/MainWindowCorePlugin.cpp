// The core plug-in's reconfiguration and the instruction cache: rebuilt from
// the program or its image, filled from target memory on request; and the
// trace views cleared when a connection is made.
#include "ui/mainwindow/MainWindow.h"

#include "core/PrefValues.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

int CMainWindow::ReconfigureCorePlugin()
{
  const int result = ::ReconfigureCorePlugin();
  if (result == 0)
    emit PluginReconfigured(GetCorePluginPath(), PLUGIN_TYPE_CORE);
  UpdateActions();
  return result;
}

namespace {

// Where the configured device has memory, as its database record names it;
// empty when it names none. Code can run nowhere else.
std::vector<std::pair<U64, U64>> DeviceMemoryRanges()
{
  const TARGET_DEVICE_INFO info = CDevice::Instance()->GetTargetDeviceInfo();
  std::vector<std::pair<U64, U64>> ranges;
  if (info.FlashSize > 0)
    ranges.emplace_back(info.FlashAddr, U64(info.FlashAddr) + info.FlashSize);
  if (info.RAMSize > 0)
    ranges.emplace_back(info.RAMAddr, info.RAMAddr + info.RAMSize);
  return ranges;
}

}  // namespace

int CMainWindow::ReanalyzeProgramCode()
{
  // Steps and run-to read the cache on the device thread.
  std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
  if (Core::GetInstCachePageCount() > 0)
    Core::ClearInstCache();
  if (Core::GetProgramFile())
    return static_cast<int>(Core::AnalyzeProgram());
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 highestEnd = 0;
  const U32 count = Core::GetImage(&regions, &lowest, &highestEnd);
  // An image larger than the device's memory (a 64 MB file for 4 MB) is
  // analysed only where it can run; the rest would cost the GUI thread
  // seconds and the cache hundreds of megabytes for bytes no core executes.
  // Without a device's record every byte counts.
  std::vector<std::pair<U64, U64>> memory = DeviceMemoryRanges();
  if (memory.empty())
    memory.emplace_back(0, ~0ull);
  const U64 alignment = std::max<U64>(Core::GetStaticInfo().instAlignment, 1);
  int result = 0;
  for (U32 n = 0; n < count; ++n) {
    const CORE_IMAGE_REGION& region = regions[n];
    for (const auto& range : memory) {
      const U64 from = std::max<U64>(region.address, range.first);
      const U64 start = (from + alignment - 1) / alignment * alignment;
      const U64 end = std::min<U64>(region.address + region.size, range.second);
      if (start >= end)
        continue;
      const U8* data =
        Core::GetImageDataPtr(region.imageAddress + (start - region.address), static_cast<U32>(end - start));
      result = static_cast<int>(Core::AnalyzeAdd(start, end, data));
    }
  }
  return result;
}

void CMainWindow::ReadIntoInstCache(U32 address, U32 size)
{
  // Only the newest request is analysed: an older read that completes later
  // would fill the cache with a range the user no longer asked for.
  m_instCacheReadAddress = address;
  m_instCacheReadMatch = size > address ? size - address : 0;
  m_instCacheReadPending = true;
  CDeviceDataManager::ReadMemAsync(this, address, size, nullptr, 0, static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH)),
                                   0);
  CDevice::Instance()->ReadIntoTraceCacheAsync(address, size);
}

void CMainWindow::OnDeviceReadMemDone(U32 address, U32 size, const char* /*zone*/, U8* data, U8* /*states*/)
{
  const U32 match = size > address ? size - address : 0;
  if (!m_instCacheReadPending || address != m_instCacheReadAddress || match != m_instCacheReadMatch || !data ||
      size == 0)
    return;
  m_instCacheReadPending = false;
  std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
  Core::AnalyzeAdd(address, U64(address) + size, data);
}

void CMainWindow::ResetTraceDataOnConnect()
{
  ClearTraceAndProfileData();
  if (!GetPrefValue(VAR_TRACE_INIT_ON_ATTACH))
    return;
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 highestEnd = 0;
  const U32 count = Core::GetImage(&regions, &lowest, &highestEnd);
  for (U32 n = 0; n < count; ++n)
    CDevice::Instance()->ReadIntoTraceCacheAsync(static_cast<U32>(regions[n].address), regions[n].size);
}
