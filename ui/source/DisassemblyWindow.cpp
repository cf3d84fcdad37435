#include "ui/source/DisassemblyWindow.h"

#include "device/CoreCodeItems.h"

void CDisassemblyWindow::SetShownAddress(U64 address)
{
  Core::SetShownAddress(address);
}

U64 CDisassemblyWindow::GetShownAddress()
{
  return Core::GetShownAddress();
}
