/*
 * Routes the questions of the program-file code to a table of function pointers installed from
 * outside, and gives a neutral answer where the table or the entry is null. One atomic pointer is
 * the shared state. SetCoreServices replaces it, and each function in the namespace reads it once
 * into a local, so its null checks and its call use the same table even if another is installed in
 * between.
 */
#include "core/CoreServices.h"

#include <atomic>

namespace {

std::atomic<const CORE_SERVICES*> g_services{nullptr};

const CORE_SERVICES* Services()
{
  // Pairs with the release store in SetCoreServices: a thread that sees the pointer also sees the
  // entries written before it was installed.
  return g_services.load(std::memory_order_acquire);
}

}  // namespace

void SetCoreServices(const CORE_SERVICES* services)
{
  g_services.store(services, std::memory_order_release);
}

namespace CoreServices {

U32 GetInstAlignment()
{
  const CORE_SERVICES* s = Services();
  const U32 alignment = s && s->GetInstAlignment ? s->GetInstAlignment() : 2;
  // A zero answer becomes 1, so a caller can divide by the alignment.
  return alignment ? alignment : 1;
}

bool IsInstAddr(U32 address)
{
  const CORE_SERVICES* s = Services();
  return s && s->IsInstAddr && s->IsInstAddr(address);
}

int GetCachedInstInfo(CORE_INST_INFO* out, U32 address)
{
  const CORE_SERVICES* s = Services();
  return s && s->GetCachedInstInfo ? s->GetCachedInstInfo(out, address) : -1;
}

int AnalyzeInst(U32 address, CORE_INST_INFO* out)
{
  const CORE_SERVICES* s = Services();
  return s && s->AnalyzeInst ? s->AnalyzeInst(address, out) : -1;
}

I32 GetFuncRowKind(U32 address, bool throughLabel)
{
  const CORE_SERVICES* s = Services();
  return s && s->GetFuncRowKind ? s->GetFuncRowKind(address, throughLabel) : -1;
}

U32 GetInstCountOfRanges(U32 count, const U32* pairs)
{
  const CORE_SERVICES* s = Services();
  return s && s->GetInstCountOfRanges ? s->GetInstCountOfRanges(count, pairs) : 0;
}

bool IsPluginActive()
{
  const CORE_SERVICES* s = Services();
  return s && s->IsPluginActive && s->IsPluginActive();
}

bool IsModuleInitialised()
{
  const CORE_SERVICES* s = Services();
  return s && s->IsModuleInitialised && s->IsModuleInitialised();
}

I32 SetProgramFile(ELF_FILE* file)
{
  const CORE_SERVICES* s = Services();
  // Without an entry a file counts as accepted, 0, and null gives -1.
  return s && s->SetProgramFile ? s->SetProgramFile(file) : (file ? 0 : -1);
}

void ClearImage()
{
  const CORE_SERVICES* s = Services();
  if (s && s->ClearImage)
    s->ClearImage();
}

I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions)
{
  const CORE_SERVICES* s = Services();
  return s && s->SetImage ? s->SetImage(count, regions) : -1;
}

U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd)
{
  const CORE_SERVICES* s = Services();
  if (s && s->GetImage)
    return s->GetImage(regions, lowest, highestEnd);
  *regions = nullptr;
  *lowest = 0;
  *highestEnd = 0;
  return 0;
}

}  // namespace CoreServices
