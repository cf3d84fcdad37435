#include "ui/data/RegisterWindow.h"

#include "commands/KapiTargetAccess.h"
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

// The target's registers by probe index: name, then alternate names.
struct ProbeRegisterName {
  const char* name;
  const char* alternate;
};
const ProbeRegisterName kProbeRegisters[] = {
  {"R0", nullptr},  {"R1", nullptr},   {"R2", nullptr},    {"R3", nullptr},      {"R4", nullptr},
  {"R5", nullptr},  {"R6", nullptr},   {"R7", nullptr},    {"R8", nullptr},      {"R9", nullptr},
  {"R10", nullptr}, {"R11", nullptr},  {"R12", nullptr},   {"SP", "R13"},        {"LR", "R14"},
  {"PC", "R15"},    {"XPSR", nullptr}, {"MSP", nullptr},   {"PSP", nullptr},     {"PRIMASK", nullptr},
  {"BASEPRI", nullptr}, {"FAULTMASK", nullptr}, {"CONTROL", nullptr}, {"MSPLIM", nullptr},
  {"PSPLIM", nullptr}, {"FPSCR", nullptr},
  {"S0", nullptr},  {"S1", nullptr},   {"S2", nullptr},    {"S3", nullptr},      {"S4", nullptr},
  {"S5", nullptr},  {"S6", nullptr},   {"S7", nullptr},    {"S8", nullptr},      {"S9", nullptr},
  {"S10", nullptr}, {"S11", nullptr},  {"S12", nullptr},   {"S13", nullptr},     {"S14", nullptr},
  {"S15", nullptr}, {"S16", nullptr},  {"S17", nullptr},   {"S18", nullptr},     {"S19", nullptr},
  {"S20", nullptr}, {"S21", nullptr},  {"S22", nullptr},   {"S23", nullptr},     {"S24", nullptr},
  {"S25", nullptr}, {"S26", nullptr},  {"S27", nullptr},   {"S28", nullptr},     {"S29", nullptr},
  {"S30", nullptr}, {"S31", nullptr},
};
constexpr int kProbeRegisterCount = int(sizeof(kProbeRegisters) / sizeof(kProbeRegisters[0]));

// System registers of the register tree that have no probe index.
const char* const kSystemRegisters[] = {"CPACR"};

QString FirstRegName(int reg)
{
  const QStringList names = CRegisterWindow::GetRegNames(reg, false);
  return names.isEmpty() ? QString() : names.first();
}
}  // namespace

CRegisterWindow::CRegisterWindow(QWidget* parent, Qt::WindowFlags flags) : CModelViewWindow(parent, QString(), flags)
{
  // Scripts name registers as the console does.
  KAPI::SetRegisterNameLookup({&CRegisterWindow::GetKestrelRegIdx, &CRegisterWindow::GetCPReg});
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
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

int CRegisterWindow::GetKestrelRegIdx(const QString& name)
{
  const QString text = name.trimmed();
  if (text.isEmpty())
    return -1;
  for (int i = 0; i < kProbeRegisterCount; ++i) {
    const ProbeRegisterName& r = kProbeRegisters[i];
    if (text.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0 ||
        (r.alternate && text.compare(QLatin1String(r.alternate), Qt::CaseInsensitive) == 0))
      return i;
  }
  return -1;
}

QStringList CRegisterWindow::GetKestrelRegNames(int index)
{
  if (index < 0 || index >= kProbeRegisterCount)
    return QStringList();
  QStringList names{QLatin1String(kProbeRegisters[index].name)};
  if (kProbeRegisters[index].alternate)
    names << QLatin1String(kProbeRegisters[index].alternate);
  return names;
}

bool CRegisterWindow::GetCPReg(const QString& name)
{
  for (const char* r : kSystemRegisters) {
    if (name == QLatin1String(r))
      return true;
  }
  return false;
}

bool CRegisterWindow::SetCurrentRegister(const QString& name)
{
  for (const ProbeRegisterName& r : kProbeRegisters) {
    if (name == QLatin1String(r.name)) {
      m_currentRegister = name;
      return true;
    }
  }
  return false;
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
