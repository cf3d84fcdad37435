#include "ui/data/RegisterWindow.h"

#include "core/RegisterNameSource.h"
#include "core/SourceTokenizer.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "ui/framework/ToolTip.h"

#include <QCursor>
#include <QVector>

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

bool CRegisterWindow::ShowRegisterTooltip(const QString& name, int delay)
{
  const QStringList& names = RegisterNames();
  const U32 coreCount = Core::GetRegArrayCount();
  int reg = -1;
  for (int i = 0; i < names.size() && reg < 0; ++i)
    if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
      reg = i;
  if (reg < 0)
    return false;
  // Only core registers are read here; the list names the others after them.
  QVector<U64> values(static_cast<int>(coreCount) + 1);
  QVector<U8> status(static_cast<int>(coreCount) + 1, 1);
  const bool read = reg < static_cast<int>(coreCount) &&
                    Core::ReadCurrentRegs(coreCount, coreCount * 8, reinterpret_cast<U8*>(values.data()),
                                          status.data()) == 0 &&
                    status.at(reg) == 0;
  const bool blocks = GetPrefValue(PREF_SHOW_HEX_BLOCKS) != 0;
  const U64 value = read ? values.at(reg) : 0;
  CToolTip* tip = CToolTip::Instance();
  tip->SetText(QString());
  tip->m_Title = names.at(reg);
  tip->SetNameValueLists({QStringLiteral("Dec"), QStringLiteral("Hex")},
                         {read ? FormatDecimalU64(value, blocks) : QStringLiteral("?"),
                          read ? FormatHex(value, 8, true, blocks) : QStringLiteral("?")});
  tip->ShowAt(QCursor::pos(), delay);
  return true;
}
