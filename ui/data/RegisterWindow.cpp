#include "ui/data/RegisterWindow.h"

#include "commands/KapiTargetAccess.h"
#include "core/RegisterSet.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "ui/data/RegistersDataModel.h"
#include "values/CallStack.h"
#include "ui/framework/ToolTip.h"

#include <QCursor>
#include <QVector>

namespace {
QList<CRegisterWindow*> g_registerWindows;
}  // namespace

CRegisterWindow::CRegisterWindow(QWidget* parent, Qt::WindowFlags flags) : CModelViewWindow(parent, QString(), flags)
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  m_model = new CRegistersDataModel(this);
  SetModel(m_model);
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

void CRegisterWindow::SetRegisterSet(RegisterSet* registers)
{
  m_registers = registers;
  UpdateRegisterNameList();
}

void CRegisterWindow::UpdateRegisterNameList()
{
  if (m_registers)
    m_registers->ListCoreRegisters(Core::GetProbeIndicesOfRegs());
}

void CRegisterWindow::OnPluginLoaded(QString, PLUGIN_TYPES type)
{
  if (type == PLUGIN_TYPE_CORE)
    UpdateRegisterNameList();
}

void CRegisterWindow::OnPluginUnloaded(QString, PLUGIN_TYPES type)
{
  if (type == PLUGIN_TYPE_CORE)
    UpdateRegisterNameList();
}

void CRegisterWindow::OnPluginReconfigured(QString, PLUGIN_TYPES type)
{
  if (type == PLUGIN_TYPE_CORE)
    UpdateRegisterNameList();
}

QStringList CRegisterWindow::GetRegNames(int reg, bool withAlternatives) const
{
  Q_UNUSED(withAlternatives);
  const QString name = m_registers ? m_registers->GetCoreName(reg) : QString();
  return name.isEmpty() ? QStringList() : QStringList{name};
}

int CRegisterWindow::GetKestrelRegIdx(const QString& name)
{
  const RegisterSet* registers = GetProgramRegisterSet();
  return registers ? registers->FindProbeIndex(name) : -1;
}

QStringList CRegisterWindow::GetKestrelRegNames(int index)
{
  const RegisterSet* registers = GetProgramRegisterSet();
  return registers ? registers->GetProbeNames(index) : QStringList();
}

bool CRegisterWindow::GetCPReg(const QString& name)
{
  const RegisterSet* registers = GetProgramRegisterSet();
  return registers && registers->IsSystemRegister(name);
}

bool CRegisterWindow::SetCurrentRegister(const QString& name)
{
  const int index = GetKestrelRegIdx(name);
  if (index < 0 || GetKestrelRegNames(index).value(0) != name)
    return false;
  m_currentRegister = name;
  return true;
}

bool CRegisterWindow::ReadRegValue(int index, U64* value)
{
  const QStringList names = GetKestrelRegNames(index);
  return !names.isEmpty() && KAPI::ReadTargetReg(names.first().toUtf8().constData(), value) == 0;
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
  if (!m_registers)
    return false;
  const QStringList& names = m_registers->GetNames();
  int listed = -1;
  for (int i = 0; i < names.size() && listed < 0; ++i)
    if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
      listed = i;
  if (listed < 0)
    return false;
  // Only core registers are read here; the list names the others after them.
  const U32 coreCount = Core::GetRegArrayCount();
  const int reg = m_registers->FindCoreRegister(name);
  QVector<U64> values(static_cast<int>(coreCount) + 1);
  QVector<U8> status(static_cast<int>(coreCount) + 1, 1);
  const bool read = reg >= 0 && reg < static_cast<int>(coreCount) &&
                    Core::ReadCurrentRegs(coreCount, coreCount * 8, reinterpret_cast<U8*>(values.data()),
                                          status.data()) == 0 &&
                    status.at(reg) == 0;
  const bool blocks = GetPrefValue(PREF_SHOW_HEX_BLOCKS) != 0;
  const U64 value = read ? values.at(reg) : 0;
  CToolTip* tip = CToolTip::Instance();
  tip->SetText(QString());
  tip->m_Title = names.at(listed);
  tip->SetNameValueLists({QStringLiteral("Dec"), QStringLiteral("Hex")},
                         {read ? FormatDecimalU64(value, blocks) : QStringLiteral("?"),
                          read ? FormatHex(value, 8, true, blocks) : QStringLiteral("?")});
  tip->ShowAt(QCursor::pos(), delay);
  return true;
}

bool CRegisterWindow::IsCurrentFrameSelected() const
{
  return CCallStack::Instance()->GetSelectedFrame() <= 0;
}

void CRegisterWindow::OnDeviceReadRegsDone(U32 count, U32* indices, U64* values, U8* states)
{
  m_model->SetRegValues(count, indices, values, states, true);
}

void CRegisterWindow::OnDeviceReadRegDone(U32 index, U64 value)
{
  m_model->SetRegValue(static_cast<int>(index), value, false);
}

void CRegisterWindow::OnDeviceReadRegFailed(U32 index)
{
  m_model->SetRegValue(static_cast<int>(index), 0, true);
}

void CRegisterWindow::OnDeviceReadCPRegDone(const char* name, U64 value)
{
  m_model->SetCPRegValue(name, value, false);
}

void CRegisterWindow::OnDeviceReadCPRegFailed(const char* name)
{
  m_model->SetCPRegValue(name, 0, true);
}

void CRegisterWindow::OnDeviceReadMemDone(U32 address, U32 size, const char*, U8* data, U8* states)
{
  m_model->SetMemData(address, size, data, states);
}
