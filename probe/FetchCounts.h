// How often each instruction was fetched and how often it was fetched but
// not executed (its condition failed, or it was a conditional branch not
// taken), per half-word address, with the totals. Pages of 64 KB of code
// are allocated when first fetched from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrel {

class FetchCounts {
 public:
  void Clear();

  void Fetched(uint32_t pc)
  {
    ++PageOf(pc).fetch[Slot(pc)];
    ++fetchTotal_;
  }
  void NotExecuted(uint32_t pc)
  {
    ++PageOf(pc).skip[Slot(pc)];
    ++skipTotal_;
  }

  // The probe's statistics layout for `halfwords` half-words from `addr`:
  // fetch counts, fetch total, not-executed counts, not-executed total.
  void Fill(uint32_t addr, uint32_t halfwords, uint64_t* out) const;

 private:
  static constexpr uint32_t kPageShift = 16;
  static constexpr uint32_t kSlots = 1u << (kPageShift - 1);
  struct Page {
    uint64_t fetch[kSlots] = {};
    uint64_t skip[kSlots] = {};
  };
  static uint32_t Slot(uint32_t pc) { return (pc >> 1) & (kSlots - 1); }
  Page& PageOf(uint32_t pc)
  {
    std::unique_ptr<Page>& p = pages_[pc >> kPageShift];
    if (!p)
      p = std::make_unique<Page>();
    return *p;
  }

  std::vector<std::unique_ptr<Page>> pages_ = std::vector<std::unique_ptr<Page>>(1u << (32 - kPageShift));
  uint64_t fetchTotal_ = 0;
  uint64_t skipTotal_ = 0;
};

}  // namespace kestrel
