#include "tests/symbols/support/CoreStandIn.h"

#include "symbols/elf/Elf.h"
#include "tests/support/Firmware.h"

#include <algorithm>

namespace tarsus::test {

namespace {

CoreStandIn* g_standIn = nullptr;

}  // namespace

CoreStandIn::CoreStandIn(const FirmwareVariant& variant)
  : program_(std::make_unique<TestProgram>(variant.Elf()))
{
  ok_ = host_.LoadFirmware(variant, *program_, &error_);
  if (!ok_)
    return;
  Sweep();
  services_.GetInstAlignment = Alignment;
  services_.IsInstAddr = IsInstAddrService;
  services_.GetCachedInstInfo = CachedInfo;
  services_.AnalyzeInst = AnalyzeService;
  services_.GetFuncRowKind = RowKind;
  services_.GetInstCountOfRanges = InstCount;
  services_.IsPluginActive = True;
  services_.IsModuleInitialised = True;
  services_.SetProgramFile = SetProgramFile;
  services_.ClearImage = ClearImage;
  services_.SetImage = SetImage;
  services_.GetImage = GetImage;
  g_standIn = this;
  SetCoreServices(&services_);
}

CoreStandIn::~CoreStandIn()
{
  if (g_standIn == this) {
    SetCoreServices(nullptr);
    g_standIn = nullptr;
  }
}

CoreStandIn* CoreStandIn::Current()
{
  return g_standIn;
}

// The module's own sweep: from each code region's start, one instruction
// after the other; what the plug-in does not decode advances by 2 bytes.
void CoreStandIn::Sweep()
{
  for (const TestProgram::Region& r : program_->Regions()) {
    if (r.data)
      continue;
    for (U64 a = r.start; a < r.end;) {
      CORE_INST_INFO info{};
      if (host_.Analyze(a, &info) == 0 && info.length > 0) {
        cache_[static_cast<U32>(a)] = info;
        a += info.length > 2 ? static_cast<U64>(info.length) : 2u;
      } else {
        a += 2;
      }
    }
  }
}

bool CoreStandIn::IsData(U32 address) const
{
  for (const TestProgram::Region& r : program_->Regions())
    if (address >= r.start && address < r.end)
      return r.data;
  return false;
}

bool CoreStandIn::IsInstAddr(U32 address) const
{
  return !IsData(address) && cache_.count(address) != 0;
}

int CoreStandIn::Analyze(U32 address, CORE_INST_INFO* info) const
{
  return host_.Analyze(address, info);
}

U32 CoreStandIn::Alignment()
{
  return 2;
}

bool CoreStandIn::IsInstAddrService(U32 address)
{
  return Current() && Current()->IsInstAddr(address);
}

int CoreStandIn::CachedInfo(CORE_INST_INFO* out, U32 address)
{
  CoreStandIn* s = Current();
  if (!s || !s->cacheEnabled_)
    return -1;
  auto it = s->cache_.find(address);
  if (it == s->cache_.end())
    return -1;
  *out = it->second;
  return 0;
}

int CoreStandIn::AnalyzeService(U32 address, CORE_INST_INFO* out)
{
  return Current() ? Current()->Analyze(address, out) : -1;
}

I32 CoreStandIn::RowKind(U32 address, bool)
{
  CoreStandIn* s = Current();
  if (!s)
    return -1;
  for (const TestProgram::Region& r : s->program_->Regions())
    if (address >= r.start && address < r.end)
      return r.data ? 1 : 0;
  return -1;
}

U32 CoreStandIn::InstCount(U32 count, const U32* pairs)
{
  CoreStandIn* s = Current();
  U32 n = 0;
  for (U32 i = 0; s && i < count; ++i)
    for (U32 a = pairs[2 * i] & ~1u; a < pairs[2 * i + 1]; a += 2)
      n += s->IsInstAddr(a) ? 1 : 0;
  return n;
}

bool CoreStandIn::True()
{
  return true;
}

I32 CoreStandIn::SetProgramFile(ELF_FILE* file)
{
  if (!file)
    return -1;
  if (Current())
    ++Current()->programFileCalls_;
  ELF_SetInstAlignment(2);
  ELF_SetSpRegIndex(13);
  return 0;
}

void CoreStandIn::ClearImage()
{
  CoreStandIn* s = Current();
  if (!s)
    return;
  s->image_.clear();
  s->imageBytes_.clear();
  s->imageLow_ = s->imageHigh_ = 0;
}

I32 CoreStandIn::SetImage(U32 count, const CORE_IMAGE_REGION* regions)
{
  CoreStandIn* s = Current();
  if (!s)
    return -1;
  ++s->setImageCalls_;
  ClearImage();
  if (count == 0 || !regions)
    return -1;
  s->imageLow_ = ~U64(0);
  for (U32 i = 0; i < count; ++i) {
    if (regions[i].size == 0)
      continue;
    s->imageBytes_.emplace_back(regions[i].data, regions[i].data + regions[i].size);
  }
  size_t k = 0;
  for (U32 i = 0; i < count; ++i) {
    if (regions[i].size == 0)
      continue;
    CORE_IMAGE_REGION r = regions[i];
    r.data = s->imageBytes_[k++].data();
    s->image_.push_back(r);
    s->imageLow_ = std::min(s->imageLow_, r.imageAddress);
    s->imageHigh_ = std::max(s->imageHigh_, r.imageAddress + r.size);
  }
  if (s->image_.empty())
    s->imageLow_ = 0;
  return 0;
}

U32 CoreStandIn::GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd)
{
  CoreStandIn* s = Current();
  *regions = s && !s->image_.empty() ? s->image_.data() : nullptr;
  *lowest = s ? s->imageLow_ : 0;
  *highestEnd = s ? s->imageHigh_ : 0;
  return s ? static_cast<U32>(s->image_.size()) : 0;
}

}  // namespace tarsus::test
