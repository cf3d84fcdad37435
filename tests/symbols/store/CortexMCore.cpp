/*
 * The constructor fills two tables once and the lookups only read them: region rows sorted by
 * start, and the set of addresses where an instruction decoded. A row's position in the sorted
 * vector serves as function index, row number and label index alike. If the firmware does not
 * load, both tables stay empty and the lookups answer false, -1 or an empty name.
 */
#include "tests/symbols/store/CortexMCore.h"

#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <algorithm>
#include <map>

namespace tarsus::test {

CortexMCore::CortexMCore(const FirmwareVariant& variant) : program_(variant.Elf())
{
  if (!host_.LoadFirmware(variant, program_, &error_))
    return;
  info_.instAlignment = 2;
  host_.Api().GetStaticInfo(&info_, sizeof(info_));
  // Labels: the function or data object that starts a region.
  std::map<uint64_t, std::string> names;
  // Bit 0 of a Thumb function symbol is no part of its address: 0x211 names the region at 0x210.
  // emplace keeps the first name met for an address.
  for (const RefSymbol& s : ReadelfSymbols(variant.Elf()))
    if ((s.type == "FUNC" || s.type == "OBJECT") && !s.name.empty())
      names.emplace(s.value & ~uint64_t(1), s.name);
  for (const TestProgram::Region& r : program_.Regions()) {
    auto name = names.find(r.start);
    rows_.push_back({r.start, r.end, r.data, name == names.end() ? std::string() : name->second});
    if (r.data)
      continue;
    // The instruction cache: every instruction start of the code regions.
    for (uint64_t a = r.start; a < r.end;) {
      CORE_INST_INFO inst{};
      const bool ok = host_.Analyze(a, &inst) == 0 && inst.length > 0;
      if (ok)
        instructions_.insert(static_cast<U32>(a));
      // A failed decode still advances by the alignment; a step of 0 would never leave the loop.
      a += ok ? static_cast<uint64_t>(inst.length) : info_.instAlignment;
    }
  }
  // FindFunctionIndex searches by bisection, so the rows must be in order.
  std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.start < b.start; });
}

bool CortexMCore::IsInstAddr(U32 address) const
{
  // Outside every row the index is -1, GetFunctionRow fails before row is read, and the set alone
  // decides.
  ElfApi::CoreFunctionRow row;
  if (GetFunctionRow(FindFunctionIndex(address), &row) && row.kind == 1)
    return false;
  return instructions_.count(address) != 0;
}

I32 CortexMCore::FindFunctionIndex(U64 address) const
{
  // The row before the first one starting past the address is the only candidate. Ends are
  // exclusive: with rows 0x210-0x234 and 0x234-0x238, 0x234 gives the second.
  auto after = std::upper_bound(rows_.begin(), rows_.end(), address,
                                [](U64 a, const Row& r) { return a < r.start; });
  if (after == rows_.begin() || address >= (after - 1)->end)
    return -1;
  return static_cast<I32>(after - 1 - rows_.begin());
}

bool CortexMCore::GetFunctionRow(I32 row, ElfApi::CoreFunctionRow* out) const
{
  if (row < 0 || row >= static_cast<I32>(rows_.size()))
    return false;
  out->start = rows_[row].start;
  out->labelIndex = row;  // every row carries its own label
  out->kind = rows_[row].data ? 1 : 0;
  return true;
}

I32 CortexMCore::GetLabelRow(I32 labelIndex) const
{
  return labelIndex >= 0 && labelIndex < static_cast<I32>(rows_.size()) ? labelIndex : -1;
}

QString CortexMCore::GetLabelName(I32 row) const
{
  return row >= 0 && row < static_cast<I32>(rows_.size()) ? QString::fromStdString(rows_[row].label)
                                                           : QString();
}

}  // namespace tarsus::test
