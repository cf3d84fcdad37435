#include "ui/data/RegisterWindow.h"

#include "core/SourceTokenizer.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/RegCache.h"

namespace {
QStringList& RegisterNames()
{
  static QStringList names;
  return names;
}
}  // namespace

const QStringList& CRegisterWindow::GetRegisterNames()
{
  return RegisterNames();
}

void CRegisterWindow::SetRegisterNames(const QStringList& coreRegisters, const QStringList& otherRegisters)
{
  QStringList& names = RegisterNames();
  names = coreRegisters + otherRegisters;
  SetDisassemblyRegisterNames(&names);
}

int CRegisterWindow::FillRegisterList()
{
  U32* list = Core::GetProbeIndexList();
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!list || !api || !api->GetKestrelRegIndex)
    return 0;
  const U32 count = Core::GetRegArrayCount();
  for (U32 r = 0; r < count; ++r)
    list[r] = api->GetKestrelRegIndex(r);
  return static_cast<int>(count);
}

void CRegisterWindow::RefreshCaches()
{
  DataCache_ResetZone(DataCache_FindZone(""));
  RegCache_Invalidate();
}
