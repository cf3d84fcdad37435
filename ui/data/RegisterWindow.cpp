#include "ui/data/RegisterWindow.h"

#include "core/RegisterNameSource.h"
#include "core/SourceTokenizer.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"

namespace {
QList<CRegisterWindow*> g_registerWindows;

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

CRegisterWindow::CRegisterWindow(QWidget* parent, Qt::WindowFlags flags) : CModelViewWindow(parent, QString(), flags)
{
}

CRegisterWindow::~CRegisterWindow()
{
  g_registerWindows.removeAll(this);
}

CRegisterWindow* CRegisterWindow::GetInstance(int n)
{
  return n >= 0 && n < g_registerWindows.size() ? g_registerWindows.at(n) : nullptr;
}

void CRegisterWindow::SetInstances(const QList<CRegisterWindow*>& windows)
{
  g_registerWindows = windows;
}

bool CRegisterWindow::IsMatched(QString input) const
{
  if (input == QLatin1String("Registers"))
    return GetInstance(0) == this;
  return CModelViewWindow::IsMatched(input);
}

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
