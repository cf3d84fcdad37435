// The main window's handlers of the commands a project script's debug
// session calls: the connection settings and the core
// plug-in, system variables and preferences, breakpoints and the program's
// base address. Each reads its arguments as texts from the
// command's action, reports through the status text and stores a result
// where the command has one.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/Project.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/ErrorTable.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/TextUtils.h"
#include "core/ValueText.h"
#include "device/CoreImage.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"

namespace {

constexpr int kHostIfUsb = 1;
constexpr int kHostIfIp = 2;
constexpr int kSpeedAdaptive = 0xFFFF;

CDevice* Device()
{
  return CDevice::Instance();
}

// Speed texts: a plain number in kHz, else a number with its unit, "auto"
// or "adaptive"; rounded to whole kHz, at least 1 kHz. -1 when unreadable.
int ParseTifSpeed(const QString& text)
{
  bool ok = false;
  const U32 kHz = text.toUInt(&ok, 0);
  I64 hz = ok ? I64(kHz) * 1000 : ParseInterfaceSpeed(text.toUtf8().constData());
  if (hz < 0)
    return -1;
  if (hz != 0 && hz != kSpeedAdaptive) {
    if (hz < 1000)
      hz = 1000;
    else
      hz = (hz / 1000 + (hz % 1000 > 500 ? 1 : 0)) * 1000;
  }
  return hz > 0x7FFFFFFF ? -1 : static_cast<int>(hz);
}

}  // namespace

// ---- Edit ----

void CMainWindow::OnActionEditPreferenceTriggered()
{
  const QStringList args = GetCommandArgs(kEditPreference);
  if (args.size() < 2) {
    SetCommandStatusText(kEditPreference, "wrong parameter count");
    return;
  }
  bool isIndex = false;
  int index = args[0].toInt(&isIndex, 0);
  if (!isIndex || index < 0 || index >= SYSVAR_COUNT) {
    index = -1;
    for (int i = 0; i < SYSVAR_COUNT && index < 0; ++i) {
      if (QString::fromLatin1(GetSysVar(i)->name).compare(args[0], Qt::CaseInsensitive) == 0)
        index = i;
    }
  }
  if (index < 0) {
    SetCommandStatusText(kEditPreference, "unknown preference", QuoteIfNeeded(args[0]));
    return;
  }
  SYSVAR* entry = GetSysVar(index);
  bool ok = false;
  const I64 value = SysVarParseValue(entry, args[1], &ok);
  if (!ok) {
    SetCommandStatusText(kEditPreference, "invalid parameter", QuoteIfNeeded(args[1]));
    return;
  }
  bool read = false;
  const bool alsoBackup = args.size() > 2 && StringToBool(args[2], &read) && read;
  const bool flag = args.size() > 3 ? StringToBool(args[3], &read) : true;
  const bool echo = args.size() > 3 && read ? flag : true;
  SysVarSetValue(entry, value, alsoBackup);
  emit UserPreferenceEdited(index, value);
  if (!echo)
    ResetCommandArgs(kEditPreference);
  else
    SetCommandArgs(kEditPreference, QString::fromLatin1(entry->name), SysVarFormatValue(entry, -1));
}

void CMainWindow::OnActionEditSysVarTriggered()
{
  const QStringList args = GetCommandArgs(kEditSysVar);
  if (args.size() < 2) {
    SetCommandStatusText(kEditSysVar, "wrong parameter count");
    return;
  }
  SetCommandResult(kEditSysVar, 0);
  SYSVAR* entry = FindSysVar(args[0]);
  if (!entry || !entry->kind || !entry->kind->Parse) {
    SetCommandStatusText(kEditSysVar, "unknown system variable", QuoteIfNeeded(args[0]));
    SetCommandResult(kEditSysVar, -1);
    return;
  }
  I64 value = 0;
  const I64 replaced = SysVarGetValue(entry);
  bool ok = false;
  if (SysVarIsString(entry)) {
    // A text the kind refuses (too long) is reported like an unreadable number.
    ok = SysVarSetValueFromText(entry, args[1], false) >= 0;
  } else {
    value = SysVarParseValue(entry, args[1], &ok);
    if (ok)
      SysVarSetValue(entry, value, false);
  }
  if (!ok) {
    SetCommandStatusText(kEditSysVar, "invalid parameter", QuoteIfNeeded(args[1]));
    SetCommandResult(kEditSysVar, -1);
    return;
  }
  m_sysVarReplaced = replaced;
  bool read = false;
  const bool flag = args.size() > 2 ? StringToBool(args[2], &read) : true;
  const bool echo = args.size() > 2 && read ? flag : true;
  emit SysVarEdited(SysVarGetIndex(entry), value);
  if (!echo)
    ResetCommandArgs(kEditSysVar);
  else
    SetCommandArgList(kEditSysVar, args.mid(0, 2));
}

// ---- Connection settings and the core plug-in ----

void CMainWindow::OnActionSetDeviceTriggered()
{
  if (!CheckCommandArgCount(kSetDevice, 0))
    return;
  const QString name = GetCommandArgs(kSetDevice).value(0);
  // The device selection dialog joins with the main window's user interface.
  if (name.isEmpty())
    return;
  Device()->SetConfigParamAsync(DEV_CONFIG_DEVICE_NAME, name.toUtf8().constData());
}

void CMainWindow::OnActionSetHostIFTriggered()
{
  if (!CheckCommandArgCount(kSetHostInterface, 1))
    return;
  const QStringList args = GetCommandArgs(kSetHostInterface);
  const int hostIF = ParseEnumValue(args.value(0));
  if (hostIF == -1) {
    SetCommandStatusText(kSetHostInterface, "unknown host interface", args.value(0));
    return;
  }
  CDevice* device = Device();
  device->SetConfigParamAsync(DEV_CONFIG_HOST_IF, hostIF);
  QString ident = args.value(1);
  if (hostIF == kHostIfUsb) {
    bool ok = false;
    const U32 serial = ident.toUInt(&ok, 0);
    const bool useSerial = !ident.isEmpty() && ok;
    device->SetConfigParamAsync(DEV_CONFIG_SERIAL_NO, useSerial ? static_cast<int>(serial) : 0);
    device->SetConfigParamAsync(DEV_CONFIG_USE_SERIAL_NO, useSerial ? 1 : 0);
    if (!ident.isEmpty() && !ok) {
      ident = QuoteIfNeeded(ident);
      SetCommandStatusText(kSetHostInterface, "invalid parameter", ident);
    }
  } else if (hostIF == kHostIfIp) {
    device->SetConfigParamAsync(DEV_CONFIG_HOST_NAME, ident.toUtf8().constData());
  }
  SetCommandArgs(kSetHostInterface, args.value(0), ident);
}

void CMainWindow::OnActionSetTargetIFTriggered()
{
  if (!CheckCommandArgCount(kSetTargetInterface, -1))
    return;
  const int targetIF = ParseEnumValue(GetCommandArgs(kSetTargetInterface).value(0));
  if (targetIF == -1)
    SetCommandStatusText(kSetTargetInterface, "unknown target interface");
  else
    Device()->SetConfigParamAsync(DEV_CONFIG_TARGET_IF, targetIF);
}

void CMainWindow::OnActionSetTIFSpeedTriggered()
{
  if (!CheckCommandArgCount(kSetTIFSpeed, -1))
    return;
  const int hz = ParseTifSpeed(GetCommandArgs(kSetTIFSpeed).value(0));
  if (hz < 0)
    SetCommandStatusText(kSetTIFSpeed, "invalid number");
  else
    Device()->SetConfigParamAsync(DEV_CONFIG_TIF_SPEED, hz);
}

void CMainWindow::OnActionProjectSetCorePluginTriggered()
{
  if (!CheckCommandArgCount(kProjSetCorePlugin, -1))
    return;
  const QString path = CFileFinder::Instance()->ResolvePlugin(GetCommandArgs(kProjSetCorePlugin).value(0));
  if (path.isEmpty()) {
    SetCommandStatusText(kProjSetCorePlugin, "file not found");
    return;
  }
  CProject* project = CProject::Instance();
  if (path == project->GetCorePluginPath() && Core::IsInitialised())
    return;
  project->SetCorePluginPath(path);
  // Without a device the path takes effect when one is set.
  CDevice* device = Device();
  U64 core = 0;
  const DEV_CONFIG config = device->GetConfig();
  if (config.DeviceName[0] && device->GetDeviceInfo(config.DeviceName, &core) == 0)
    LoadCorePlugin(static_cast<U32>(core), false);
}

// ---- Elf ----

void CMainWindow::OnActionElfGetBaseAddrTriggered()
{
  if (!CheckCommandArgCount(kElfGetBaseAddr, -1))
    return;
  I64 base = ElfApi::GetProgramBaseAddr();
  if (base < 0 || static_cast<U64>(base) == 0xFFFFFFFFull)
    base = static_cast<I64>(Core::GetImageBounds().lowestAddress);
  SetCommandResult(kElfGetBaseAddr, base);
}
