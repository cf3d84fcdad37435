/*
 * Keeps an atomic pointer to each installed service object, with a default object standing in for
 * null, so the getters can dereference unchecked.
 */
#include "symbols/store/StoreServices.h"

#include <atomic>

namespace ElfApi {

namespace {

const CoreServices noCore;
const FrameServices noFrame;
std::atomic<const CoreServices*> core{&noCore};
std::atomic<const FrameServices*> frame{&noFrame};

}  // namespace

void SetCoreServices(const CoreServices* services)
{
  core.store(services ? services : &noCore);
}

const CoreServices& GetCoreServices()
{
  return *core.load();
}

void SetFrameServices(const FrameServices* services)
{
  frame.store(services ? services : &noFrame);
}

const FrameServices& GetFrameServices()
{
  return *frame.load();
}

U32 InstAlignment()
{
  const U32 a = GetCoreServices().InstAlignment();
  // AlignDown takes a remainder by this, so a zero answer becomes 1.
  return a ? a : 1;
}

U32 AlignDown(U32 address)
{
  // With alignment 4, 0x1007 loses 3 and gives 0x1004.
  return address == 0xFFFFFFFF ? address : address - address % InstAlignment();
}

}  // namespace ElfApi
