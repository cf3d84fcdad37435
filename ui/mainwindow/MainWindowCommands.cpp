// The main window's handlers of the commands a project script's debug
// session calls: system variables and preferences, breakpoints, register and
// memory writes, the console output and sleep of scripts, Script.Exec and
// the program's base address. Each reads its arguments as texts from the
// command's action, reports through the status text and stores a result
// where the command has one.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "ui/console/ConsoleWindow.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/ErrorTable.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/StringHash.h"
#include "core/TextUtils.h"
#include "core/ValueText.h"
#include "core/ui/Colors.h"
#include "device/CoreImage.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>

#include <thread>

namespace {

constexpr int kSleepCapMs = 360000;
constexpr U32 kNoIndex = 0xFFFFFFFF;

CDevice* Device()
{
  return CDevice::Instance();
}

QColor ScriptLogColor()
{
  const QColor colour = GetPrefColor(COLOR_LOGGING_SCRIPT);
  return colour.alpha() == 0 ? GetTextColor(true) : colour;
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

// ---- Target registers and memory ----

void CMainWindow::OnActionTargetSetRegTriggered()
{
  if (!CheckCommandArgCount(kTargetSetReg, -1)) {
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  CDevice* device = Device();
  const QStringList args = GetCommandArgs(kTargetSetReg);
  const char* refusal = !device->Connected ? "not connected" : !device->Halted ? "program is running" : nullptr;
  if (refusal) {
    SetCommandStatusText(kTargetSetReg, refusal);
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  bool ok = false;
  const U64 value = args[1].toULongLong(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kTargetSetReg, "not a number", args[1]);
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  SetCommandArgs(kTargetSetReg, args[0], args[1]);
  SetCommandResult(kTargetSetReg, 0);
  // Register names join with the register window; until then core indices.
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const U32 coreIndex = args[0].toUInt(&ok, 0);
  const U32 probeIndex = ok && api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(coreIndex) : kNoIndex;
  if (probeIndex == kNoIndex || static_cast<int>(probeIndex) < 0) {
    SetCommandStatusText(kTargetSetReg, "invalid parameter", args[0]);
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  device->WriteRegAsync(probeIndex, value);
}

void CMainWindow::OnActionTargetWriteXTriggered(U8 size)
{
  int n = -1;
  switch (size) {
  case 1: n = kTargetWriteU8; break;
  case 2: n = kTargetWriteU16; break;
  case 4: n = kTargetWriteU32; break;
  case 8: n = kTargetWriteU64; break;
  default:
    qWarning().noquote() << QString("cannot write integers of size %1 to target memory").arg(size);
    return;
  }
  if (!CheckCommandArgCount(n, -1))
    return;
  if (!Device()->Connected) {
    SetCommandStatusText(n, "not connected");
    return;
  }
  const QStringList args = GetCommandArgs(n);
  bool ok = false;
  const U32 address = args[0].toUInt(&ok, 16);
  if (!ok) {
    SetCommandStatusText(n, "invalid parameter", args[0]);
    return;
  }
  const U64 value = args[1].toULongLong(&ok, 0);
  if (!ok) {
    SetCommandStatusText(n, "invalid parameter", args[1]);
    return;
  }
  U8 bytes[8];
  for (U32 i = 0; i < 8; ++i)
    bytes[i] = static_cast<U8>(value >> (8 * i));
  Device()->WriteMemAsync(address, size, bytes, 0, static_cast<U8>(GetPrefValue(VAR_ACCESS_WIDTH)), MEM_FLAG_DOWNLOAD,
                          nullptr);
  SetCommandArgs(n, args[0], args[1]);
}

void CMainWindow::OnActionTargetWriteU8Triggered()
{
  OnActionTargetWriteXTriggered(1);
}

void CMainWindow::OnActionTargetWriteU16Triggered()
{
  OnActionTargetWriteXTriggered(2);
}

void CMainWindow::OnActionTargetWriteU32Triggered()
{
  OnActionTargetWriteXTriggered(4);
}

// Eight bytes of the 64-bit value: a write that kept only the low half would
// lose the script's high word.
void CMainWindow::OnActionTargetWriteU64Triggered()
{
  OnActionTargetWriteXTriggered(8);
}

// ---- Util and Script ----

void CMainWindow::OnActionUtilLogTriggered()
{
  if (!CheckCommandArgCount(kUtilLog, -1))
    return;
  CConsoleWindow::PostText(GetCommandArgs(kUtilLog).value(0), ScriptLogColor(), 0);
  ResetCommandArgs(kUtilLog);
}

void CMainWindow::OnActionUtilLogHexTriggered()
{
  if (!CheckCommandArgCount(kUtilLogHex, -1))
    return;
  const QStringList args = GetCommandArgs(kUtilLogHex);
  CConsoleWindow::Print(args.value(0) + args.value(1), ScriptLogColor(), 0);
  ResetCommandArgs(kUtilLogHex);
}

void CMainWindow::OnActionUtilSleepTriggered()
{
  if (!CheckCommandArgCount(kUtilSleep, -1))
    return;
  bool ok = false;
  const U32 count = GetCommandArgs(kUtilSleep).value(0).toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kUtilSleep, "not a number");
    return;
  }
  const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + std::min(static_cast<int>(count), kSleepCapMs);
  while (QDateTime::currentMSecsSinceEpoch() <= deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::yield();
  }
}

void CMainWindow::OnActionScriptExecTriggered()
{
  const QString call = FormatCommandCall(GetCommandRecord(kScriptExec));
  LogInfo(call);
  const QStringList args = GetCommandArgs(kScriptExec);
  if (args.isEmpty()) {
    LogError(QStringLiteral("Script.Exec: no function name given"));
    return;
  }
  const QString name = args[0];
  U64 params[KScript::MAX_PARAMS] = {};
  U32 count = 0;
  for (int i = 1; i < args.size() && count < KScript::MAX_PARAMS; ++i)
    params[count++] = static_cast<U64>(args[i].toLongLong(nullptr, 10));
  const QString callText = QString(call).replace(';', ':');
  const QString syntax = QStringLiteral("\"Script.Exec(<funcname> [,<para1>, <para2>,...])\"");
  int result = -1;
  U64 value = 0;
  if (IsClosing()) {
    LogWarning(QStringLiteral("Not executing script function: ") + name + QStringLiteral(". Project is about to close"));
  } else {
    LogInfoToFile(QStringLiteral("Executing script function: ") + name);
    result = KScript::CallFunction(name, StringHash(name), count, params, &value);
  }
  if (result == -2) {
    LogError(callText + " first parameter not a function name or function unknown. Compare with valid command syntax: " +
             syntax);
  } else if (result < 0) {
    LogError(callText + " " + KScript::GetLastError() + ". Check for valid command syntax: " + syntax);
  } else {
    SetCommandResult(kScriptExec, static_cast<I64>(value));
    LogInfo(QStringLiteral("Script function ") + Quote(name) + QStringLiteral(" executed"));
  }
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
