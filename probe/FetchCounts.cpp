#include "probe/FetchCounts.h"

namespace kestrel {

void FetchCounts::Clear()
{
  for (std::unique_ptr<Page>& p : pages_)
    p.reset();
  fetchTotal_ = skipTotal_ = 0;
}

void FetchCounts::Fill(uint32_t addr, uint32_t halfwords, uint64_t* out) const
{
  uint64_t* fetch = out;
  uint64_t* skip = out + halfwords + 1;
  for (uint32_t i = 0; i < halfwords; ++i) {
    uint32_t pc = addr + 2 * i;  // wraps at the top of the address space, as the core's would
    const Page* p = pages_[pc >> kPageShift].get();
    fetch[i] = p ? p->fetch[Slot(pc)] : 0;
    skip[i] = p ? p->skip[Slot(pc)] : 0;
  }
  fetch[halfwords] = fetchTotal_;
  skip[halfwords] = skipTotal_;
}

}  // namespace kestrel
