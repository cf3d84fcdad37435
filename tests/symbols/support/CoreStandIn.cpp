/*
 * Answers the core-service queries from tables built once in the constructor. It loads the
 * plug-in, reads its static information, builds rows_ and cache_ and only then installs the
 * object. Address queries go through FindFunctionIndex, and a row's position in rows_ serves as
 * function index, label index and label row alike. Single instructions come from cache_ or,
 * through AnalyzeInst, straight from the plug-in. The image methods work on a copy of the program
 * bytes, which the const service calls can change because it is mutable.
 */
#include "tests/symbols/support/CoreStandIn.h"

#include "symbols/elf/Elf.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <algorithm>

namespace tarsus::test {

// After a failed load nothing is installed and Ok() stays false, so the destructor has nothing to
// put back.
CoreStandIn::CoreStandIn(const FirmwareVariant& variant)
  : program_(std::make_unique<TestProgram>(variant.Elf()))
{
  ok_ = host_.LoadFirmware(variant, *program_, &error_);
  if (!ok_)
    return;
  info_.instAlignment = 2;
  host_.Api().GetStaticInfo(&info_, sizeof(info_));
  // The sweep steps by info_.instAlignment, so the static information must be read before this.
  BuildRows(variant.Elf());
  previous_ = &ElfApi::GetCoreServices();
  ElfApi::SetCoreServices(this);
}

// The services it replaced come back: in a program that links the engine,
// the engine's own, which it installs once for the whole run.
CoreStandIn::~CoreStandIn()
{
  if (&ElfApi::GetCoreServices() == this)
    ElfApi::SetCoreServices(previous_);
}

// The function table's rows, labelled by the function or data object that
// starts each, and the module's own sweep of the code: from each code
// region's start one instruction after the other; what the plug-in does not
// decode advances by the alignment.
void CoreStandIn::BuildRows(const std::string& elf)
{
  std::map<U64, std::string> names;
  // Thumb function symbols have the lowest bit set, so it is cleared: value 0x101 names the region
  // at 0x100. Of several symbols at one address emplace keeps the first.
  for (const RefSymbol& s : ReadelfSymbols(elf))
    if ((s.type == "FUNC" || s.type == "OBJECT") && !s.name.empty())
      names.emplace(s.value & ~U64(1), s.name);
  for (const TestProgram::Region& r : program_->Regions()) {
    auto name = names.find(r.start);
    rows_.push_back({r.start, r.end, r.data, name == names.end() ? std::string() : name->second});
    if (r.data)
      continue;
    for (U64 a = r.start; a < r.end;) {
      CORE_INST_INFO info{};
      const bool ok = host_.Analyze(a, &info) == 0 && info.length > 0;
      if (ok)
        cache_[static_cast<U32>(a)] = info;
      // With alignment 2, a 4-byte instruction at 0x100 leads to 0x104, a 2-byte one or a failed
      // decode to 0x102.
      a += ok && static_cast<U32>(info.length) > info_.instAlignment ? static_cast<U64>(info.length)
                                                                      : info_.instAlignment;
    }
  }
  // FindFunctionIndex bisects on ascending starts. Row numbers are positions, so the order must
  // not change afterwards.
  std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.start < b.start; });
}

bool CoreStandIn::IsData(U32 address) const
{
  // An address outside the rows gives index -1, which GetFunctionRow refuses before row.kind is
  // read, so it counts as not data.
  ElfApi::CoreFunctionRow row;
  return GetFunctionRow(FindFunctionIndex(address), &row) && row.kind == 1;
}

bool CoreStandIn::IsInstAddr(U32 address) const
{
  // Reads cache_ whatever SetCacheEnabled says. An address inside a longer instruction has no
  // entry and is refused.
  return active_ && !IsData(address) && cache_.count(address) != 0;
}

I32 CoreStandIn::FindFunctionIndex(U64 address) const
{
  auto after = std::upper_bound(rows_.begin(), rows_.end(), address,
                                [](U64 a, const Row& r) { return a < r.start; });
  // Only the row before the first one that starts above the address can hold it. With rows 0x100
  // to 0x120 and 0x140 to 0x160, 0x11E gives row 0, while 0x120 gives -1 because ends are
  // exclusive.
  if (after == rows_.begin() || address >= (after - 1)->end)
    return -1;
  return static_cast<I32>(after - 1 - rows_.begin());
}

bool CoreStandIn::GetFunctionRow(I32 row, ElfApi::CoreFunctionRow* out) const
{
  if (row < 0 || row >= static_cast<I32>(rows_.size()))
    return false;
  out->start = rows_[static_cast<size_t>(row)].start;
  out->labelIndex = row;  // every row carries its own label
  out->kind = rows_[static_cast<size_t>(row)].data ? 1 : 0;
  return true;
}

I32 CoreStandIn::GetLabelRow(I32 labelIndex) const
{
  return labelIndex >= 0 && labelIndex < static_cast<I32>(rows_.size()) ? labelIndex : -1;
}

QString CoreStandIn::GetLabelName(I32 row) const
{
  return row >= 0 && row < static_cast<I32>(rows_.size()) ? QString::fromStdString(rows_[static_cast<size_t>(row)].label)
                                                           : QString();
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
  // Each pair is a start and an exclusive end, and the start is rounded down to the alignment.
  // With alignment 2, the pair 0x101, 0x106 tests 0x100, 0x102 and 0x104.
  U32 n = 0;
  for (U32 i = 0; i < count; ++i)
    for (U32 a = pairs[2 * i] - pairs[2 * i] % info_.instAlignment; a < pairs[2 * i + 1]; a += info_.instAlignment)
      n += IsInstAddr(a) ? 1 : 0;
  return n;
}

I32 CoreStandIn::SetProgramFile(ELF_FILE* file) const
{
  if (!file)
    return -1;
  ++programFileCalls_;
  ELF_SetInstAlignment(info_.instAlignment);
  ELF_SetSpRegIndex(info_.spIndex);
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
  // The call is counted and the old image dropped even when the arguments are then refused.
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
    // The stored region points at the copied bytes, so the caller's buffer need not outlive the
    // call.
    r.data = imageBytes_.back().data();
    image_.push_back(r);
    imageLow_ = std::min(imageLow_, r.imageAddress);
    imageHigh_ = std::max(imageHigh_, r.imageAddress + r.size);
  }
  // When every region was empty, the starting value of all ones must not be left as the lowest
  // address.
  if (image_.empty())
    imageLow_ = 0;
  return 0;
}

// The returned pointer leads into image_ and holds only until the next SetImage or ClearImage.
U32 CoreStandIn::GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd) const
{
  *regions = image_.empty() ? nullptr : image_.data();
  *lowest = imageLow_;
  *highestEnd = imageHigh_;
  return static_cast<U32>(image_.size());
}

}  // namespace tarsus::test
