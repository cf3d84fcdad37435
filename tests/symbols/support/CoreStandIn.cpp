#include "tests/symbols/support/CoreStandIn.h"

#include "symbols/elf/Elf.h"
#include "tests/support/Firmware.h"

#include <algorithm>

namespace tarsus::test {

CoreStandIn::CoreStandIn(const FirmwareVariant& variant)
  : program_(std::make_unique<TestProgram>(variant.Elf()))
{
  ok_ = host_.LoadFirmware(variant, *program_, &error_);
  if (!ok_)
    return;
  Sweep();
  ElfApi::SetCoreServices(this);
}

CoreStandIn::~CoreStandIn()
{
  if (&ElfApi::GetCoreServices() == this)
    ElfApi::SetCoreServices(nullptr);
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
  const I32 row = FindFunctionIndex(address);
  return row >= 0 && program_->Regions()[static_cast<size_t>(row)].data;
}

bool CoreStandIn::IsInstAddr(U32 address) const
{
  return active_ && !IsData(address) && cache_.count(address) != 0;
}

// Rows of the function table: the mapping-symbol regions.
I32 CoreStandIn::FindFunctionIndex(U64 address) const
{
  const std::vector<TestProgram::Region>& regions = program_->Regions();
  for (size_t i = 0; i < regions.size(); ++i)
    if (address >= regions[i].start && address < regions[i].end)
      return static_cast<I32>(i);
  return -1;
}

bool CoreStandIn::GetFunctionRow(I32 row, ElfApi::CoreFunctionRow* out) const
{
  if (row < 0 || static_cast<size_t>(row) >= program_->Regions().size())
    return false;
  const TestProgram::Region& r = program_->Regions()[static_cast<size_t>(row)];
  out->start = r.start;
  out->labelIndex = row;
  out->kind = r.data ? 1 : 0;
  return true;
}

int CoreStandIn::GetCachedInstInfo(U32 address, CORE_INST_INFO* out) const
{
  if (!cacheEnabled_)
    return -1;
  auto it = cache_.find(address);
  if (it == cache_.end())
    return -1;
  *out = it->second;
  return 0;
}

int CoreStandIn::AnalyzeInst(U32 address, CORE_INST_INFO* out) const
{
  return active_ ? host_.Analyze(address, out) : -1;
}

U32 CoreStandIn::GetInstCountOfRanges(U32 count, const U32* pairs) const
{
  U32 n = 0;
  for (U32 i = 0; i < count; ++i)
    for (U32 a = pairs[2 * i] & ~1u; a < pairs[2 * i + 1]; a += 2)
      n += IsInstAddr(a) ? 1 : 0;
  return n;
}

I32 CoreStandIn::SetProgramFile(ELF_FILE* file) const
{
  if (!file)
    return -1;
  ++programFileCalls_;
  ELF_SetInstAlignment(2);
  ELF_SetSpRegIndex(13);
  return 0;
}

void CoreStandIn::ClearImage() const
{
  image_.clear();
  imageBytes_.clear();
  imageLow_ = imageHigh_ = 0;
}

I32 CoreStandIn::SetImage(U32 count, const CORE_IMAGE_REGION* regions) const
{
  ++setImageCalls_;
  ClearImage();
  if (count == 0 || !regions)
    return -1;
  imageLow_ = ~U64(0);
  imageBytes_.reserve(count);
  for (U32 i = 0; i < count; ++i) {
    if (regions[i].size == 0)
      continue;
    imageBytes_.emplace_back(regions[i].data, regions[i].data + regions[i].size);
    CORE_IMAGE_REGION r = regions[i];
    r.data = imageBytes_.back().data();
    image_.push_back(r);
    imageLow_ = std::min(imageLow_, r.imageAddress);
    imageHigh_ = std::max(imageHigh_, r.imageAddress + r.size);
  }
  if (image_.empty())
    imageLow_ = 0;
  return 0;
}

U32 CoreStandIn::GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd) const
{
  *regions = image_.empty() ? nullptr : image_.data();
  *lowest = imageLow_;
  *highestEnd = imageHigh_;
  return static_cast<U32>(image_.size());
}

}  // namespace tarsus::test
