#include "ui/data/RegisterWindow.h"

#include "core/RegisterNameSource.h"
#include "core/SourceTokenizer.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"

namespace {
QStringList& RegisterNames()
{
  static QStringList names;
  return names;
}

QString FirstRegName(int reg)
{
  const QStringList names = CRegisterWindow::GetRegNames(reg, false);
  return names.isEmpty() ? QString() : names.first();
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
  SetRegNameSource(FirstRegName);
}

QStringList CRegisterWindow::GetRegNames(int reg, bool withAlternatives)
{
  Q_UNUSED(withAlternatives);
  const QStringList& names = RegisterNames();
  if (reg < 0 || reg >= names.size())
    return QStringList();
  return QStringList{names.at(reg)};
}

int CRegisterWindow::FillRegisterList()
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const U32 count = Core::GetRegArrayCount();
  if (count == 0 || !api || !api->GetKestrelRegIndex)
    return 0;
  QVector<U32> list(static_cast<int>(count));
  for (U32 r = 0; r < count; ++r)
    list[static_cast<int>(r)] = api->GetKestrelRegIndex(r);
  CDeviceDataManager::SetRegisterList(list.constData(), count);
  return static_cast<int>(count);
}

void CRegisterWindow::RefreshCaches()
{
  DataCache_ResetZone(DataCache_FindZone(""));
  RegCache_Invalidate();
}
