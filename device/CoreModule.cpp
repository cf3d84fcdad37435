#include "device/CoreModule.h"

#include "symbols/elf/Elf.h"
#include "symbols/store/StoreServices.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <vector>

bool CoreModuleInitialised = false;

namespace {

CORE_STATIC_INFO NoPluginInfo()
{
  CORE_STATIC_INFO info{};
  info.instAlignment = 2;
  return info;
}

CORE_STATIC_INFO staticInfo = NoPluginInfo();
std::atomic<ELF_FILE*> programFile{nullptr};
std::atomic<const CORE_PLUGIN_API*> pluginApi{nullptr};

struct ProgramImage {
  std::vector<CORE_IMAGE_REGION> regions;
  std::vector<std::vector<U8>> bytes;  // the regions' own copies
  U64 lowest = 0;
  U64 highestEnd = 0;
};
ProgramImage image;
QMutex imageLock;

// What the symbol store asks of this module.
class StoreServices : public ElfApi::CoreServices {
public:
  U32 InstAlignment() const override { return staticInfo.instAlignment; }
  U32 MaxInstLength() const override { return staticInfo.maxInstLength; }
  bool IsPluginActive() const override { return pluginApi.load() != nullptr; }
  int AnalyzeInst(U32 address, CORE_INST_INFO* out) const override
  {
    const CORE_PLUGIN_API* api = pluginApi.load();
    return api && api->AnalyzeInst ? api->AnalyzeInst(address, out) : -1;
  }
  bool IsModuleInitialised() const override { return CoreModuleInitialised; }
  I32 SetProgramFile(ELF_FILE* file) const override { return Core::SetProgramFile(file); }
  void ClearImage() const override { Core::ClearImage(); }
  I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions) const override { return Core::SetImage(count, regions); }
  U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd) const override
  {
    return Core::GetImage(regions, lowest, highestEnd);
  }
};
const StoreServices storeServices;
const bool storeServicesInstalled = (ElfApi::SetCoreServices(&storeServices), true);

}  // namespace

namespace Core {

void SetStaticInfo(const CORE_STATIC_INFO& info)
{
  staticInfo = info;
  CoreModuleInitialised = true;
}

const CORE_STATIC_INFO& GetStaticInfo()
{
  return staticInfo;
}

void SetPluginApi(const CORE_PLUGIN_API* api)
{
  pluginApi.store(api);
}

const CORE_PLUGIN_API* GetPluginApi()
{
  return pluginApi.load();
}

I32 SetProgramFile(ELF_FILE* file)
{
  if (!file)
    return -1;
  programFile.store(file);
  ELF_SetInstAlignment(staticInfo.instAlignment);
  ELF_SetSpRegIndex(staticInfo.spIndex);
  return 0;
}

ELF_FILE* GetProgramFile()
{
  return programFile.load();
}

void ClearImage()
{
  QMutexLocker lock(&imageLock);
  image = ProgramImage();
}

I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions)
{
  QMutexLocker lock(&imageLock);
  image = ProgramImage();
  if (count == 0 || !regions)
    return -1;
  image.lowest = ~U64(0);
  for (U32 i = 0; i < count; ++i) {
    const CORE_IMAGE_REGION& r = regions[i];
    if (r.size == 0 || !r.data)
      continue;
    image.bytes.emplace_back(r.data, r.data + r.size);
    CORE_IMAGE_REGION copy = r;
    copy.data = image.bytes.back().data();
    image.regions.push_back(copy);
    image.lowest = std::min(image.lowest, r.imageAddress);
    image.highestEnd = std::max(image.highestEnd, r.imageAddress + r.size);
  }
  if (image.regions.empty())
    image.lowest = 0;
  return 0;
}

U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd)
{
  QMutexLocker lock(&imageLock);
  *regions = image.regions.empty() ? nullptr : image.regions.data();
  *lowest = image.lowest;
  *highestEnd = image.highestEnd;
  return static_cast<U32>(image.regions.size());
}

}  // namespace Core
