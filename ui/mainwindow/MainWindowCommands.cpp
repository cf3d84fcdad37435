// The main window's handlers of the commands a project script's debug
// session calls: system variables and preferences, breakpoints and the
// program's base address. Each reads its arguments as texts from the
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
