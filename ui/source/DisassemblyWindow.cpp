#include "ui/source/DisassemblyWindow.h"

#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/Device.h"

void CDisassemblyWindow::SetShownAddress(U64 address)
{
  Core::SetShownAddress(address);
}

U64 CDisassemblyWindow::GetShownAddress()
{
  return Core::GetShownAddress();
}

U32 CDisassemblyWindow::StepInstAsync()
{
  return CDevice::Instance()->StepInstAsync();
}

U32 CDisassemblyWindow::StepOverInstAsync()
{
  CDevice* device = CDevice::Instance();
  const U32 pc = static_cast<U32>(device->ExecState.PC.load());
  CORE_INST_INFO info{};
  if (Core::GetCachedInstInfo(&info, pc) != 0)
    Core::AnalyzeInstAt(pc, &info);
  if (info.length > 0 && (info.flags & CORE_INST_CALL))
    return device->RunToAsync(pc + static_cast<U32>(info.length));
  return device->StepInstAsync();
}
