// The main window's command actions: the form's, and a stand-in for every
// other action name of the command table, so that every command can run
// from the console and from scripts. The handlers here serve a scripted
// debug session; commands without one run and do nothing yet.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandTable.h"
#include "ui/console/ConsoleWindow.h"
#include "commands/SysVars.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QHash>
#include <QMenu>

namespace {

struct HandlerSlot {
  const char* command;
  const char* slot;
  bool echoed;  // false: a plain connection, the console hears nothing of it
};

const HandlerSlot kHandlers[] = {
  {"File.NewProject", SLOT(OnActionFileNewProjectTriggered()), true},
  {"File.NewProjectWizard", SLOT(OnActionFileNewProjectWizardTriggered()), true},
  {"File.Open", SLOT(OnActionFileOpenTriggered()), true},
  {"File.OpenRecent", SLOT(OnActionFileOpenRecentProgramTriggered()), true},
  {"File.Load", SLOT(OnActionFileLoadTriggered()), true},
  {"File.SaveProjectAs", SLOT(OnActionFileSaveProjAsTriggered()), true},
  {"File.SaveAll", SLOT(OnActionFileSaveAllTriggered()), true},
  {"Help.About", SLOT(OnActionHelpAboutTriggered()), true},
  {"Help.UserGuide", SLOT(OnActionHelpManualTriggered()), true},
  {"Exec.Connect", SLOT(OnActionExecConnectTriggered()), true},
  {"Exec.Reset", SLOT(OnActionExecResetTriggered()), true},
  {"Exec.Download", SLOT(OnActionExecDownloadTriggered()), true},
  {"Exec.Command", SLOT(OnActionExecCmdTriggered()), true},
  {"Edit.Preference", SLOT(OnActionEditPreferenceTriggered()), true},
  {"Edit.SysVar", SLOT(OnActionEditSysVarTriggered()), true},
  {"Edit.Copy", SLOT(OnActionEditCopyTriggered()), true},
  {"Edit.Color", SLOT(OnActionEditColorTriggered()), true},
  {"Edit.Font", SLOT(OnActionEditFontTriggered()), true},
  {"Edit.DisplayFormat", SLOT(OnActionEditDisplayFormatTriggered()), true},
  {"Project.SetDevice", SLOT(OnActionSetDeviceTriggered()), true},
  {"Project.SetKestrelScript", SLOT(OnActionSetKestrelScriptTriggered()), true},
  {"Project.SetKestrelLogFile", SLOT(OnActionSetKestrelLogFileTriggered()), true},
  {"Project.SetHostIF", SLOT(OnActionSetHostIFTriggered()), true},
  {"Project.SetTargetIF", SLOT(OnActionSetTargetIFTriggered()), true},
  {"Project.SetTIFSpeed", SLOT(OnActionSetTIFSpeedTriggered()), true},
  {"Project.SetJTAGConfig", SLOT(OnActionSetJTAGConfigTriggered()), true},
  {"Project.AddSvdFile", SLOT(OnActionProjectAddSvdFileTriggered()), true},
  {"Project.AddRootPath", SLOT(OnActionProjectAddRootPathTriggered()), true},
  {"Project.AddSearchPath", SLOT(OnActionProjectAddSearchPathTriggered()), true},
  {"Project.AddFileAlias", SLOT(OnActionProjectAddFileAliasTriggered()), true},
  {"Project.AddPathSubstitute", SLOT(OnActionProjectAddPathSubstituteTriggered()), true},
  {"Project.SetCorePlugin", SLOT(OnActionProjectSetCorePluginTriggered()), true},
  {"Project.SetBPType", SLOT(OnActionProjectSetBPTypeTriggered()), true},
  {"Project.RelocateSymbols", SLOT(OnActionProjectRelocateSymbolsTriggered()), true},
  {"Project.SetConsoleLogFile", SLOT(OnActionProjectSetConsoleLogFileTriggered()), true},
  {"Project.SetTerminalLogFile", SLOT(OnActionProjectSetTerminalLogFileTriggered()), true},
  {"Project.SetMemZoneRunning", SLOT(OnActionProjectSetMemZoneRunningTriggered()), true},
  {"Project.SetSemihosting", SLOT(OnActionSetSemihostingTriggered()), true},
  {"Project.ConfigSemihosting", SLOT(OnActionConfigSemihostingTriggered()), true},
  {"Project.SetQMX", SLOT(OnActionSetQMXTriggered()), true},
  {"Project.AddQMXSearchRange", SLOT(OnActionAddQMXSearchRangeTriggered()), true},
  {"Project.ConfigSWO", SLOT(OnActionProjectConfigSWOTriggered()), true},
  {"Project.SetSWO", SLOT(OnActionProjectSetSWOTriggered()), true},
  {"Project.SetTraceSource", SLOT(OnActionProjectSetTraceSourceTriggered()), true},
  {"Project.SetTracePortWidth", SLOT(OnActionProjectSetTracePortWidthTriggered()), true},
  {"Project.SetTraceTiming", SLOT(OnActionProjectSetTraceTimingTriggered()), true},
  {"Project.SetTraceFile", SLOT(OnActionProjectSetTraceFileTriggered()), true},
  {"Debug.Start", SLOT(OnActionDebugStartTriggered()), true},
  {"Debug.Stop", SLOT(OnActionDebugStopTriggered()), true},
  {"Debug.Connect", SLOT(OnActionDebugConnectTriggered()), true},
  {"Debug.Disconnect", SLOT(OnActionDebugDisconnectTriggered()), true},
  {"Debug.Continue", SLOT(OnActionDebugContinueTriggered()), true},
  {"Debug.Halt", SLOT(OnActionDebugHaltTriggered()), true},
  {"Debug.Reset", SLOT(OnActionDebugResetTriggered()), true},
  {"Debug.StepInto", SLOT(OnActionDebugStepIntoTriggered()), true},
  {"Debug.StepOver", SLOT(OnActionDebugStepOverTriggered()), true},
  {"Debug.StepOut", SLOT(OnActionDebugStepOutTriggered()), true},
  {"Debug.Download", SLOT(OnActionDebugDownloadTriggered()), true},
  {"Debug.SetNextPC", SLOT(OnActionDebugSetNextPCTriggered()), true},
  {"Debug.SetNextStatement", SLOT(OnActionDebugSetNextStmntTriggered()), true},
  {"Debug.RunTo", SLOT(OnActionDebugRunToTriggered()), true},
  {"Debug.SetResetMode", SLOT(OnActionDebugSetResetModeTriggered()), true},
  {"Debug.SetConnectMode", SLOT(OnActionDebugSetConnectModeTriggered()), true},
  {"Debug.ReadIntoInstCache", SLOT(OnActionDebugReadIntoInstCacheTriggered()), true},
  {"Break.SetOnSrc", SLOT(OnActionBreakSetOnSrcTriggered()), true},
  {"Break.SetOnSrcEx", SLOT(OnActionBreakSetOnSrcExTriggered()), true},
  {"Break.ClearOnSrc", SLOT(OnActionBreakClearOnSrcTriggered()), true},
  {"Break.EnableOnSrc", SLOT(OnActionBreakEnableOnSrcTriggered()), true},
  {"Break.DisableOnSrc", SLOT(OnActionBreakDisableOnSrcTriggered()), true},
  {"Break.SetOnData", SLOT(OnActionBreakSetOnDataTriggered()), true},
  {"Break.ClearOnData", SLOT(OnActionBreakClearOnDataTriggered()), true},
  {"Break.EnableOnData", SLOT(OnActionBreakEnableOnDataTriggered()), true},
  {"Break.DisableOnData", SLOT(OnActionBreakDisableOnDataTriggered()), true},
  {"Break.SetOnSymbol", SLOT(OnActionBreakSetOnSymbolTriggered()), true},
  {"Break.ClearOnSymbol", SLOT(OnActionBreakClearOnSymbolTriggered()), true},
  {"Break.EnableOnSymbol", SLOT(OnActionBreakEnableOnSymbolTriggered()), true},
  {"Break.DisableOnSymbol", SLOT(OnActionBreakDisableOnSymbolTriggered()), true},
  {"Break.Set", SLOT(OnActionBreakSetTriggered()), true},
  {"Break.SetEx", SLOT(OnActionBreakSetExTriggered()), true},
  {"Break.Clear", SLOT(OnActionBreakClearTriggered()), true},
  {"Break.Enable", SLOT(OnActionBreakEnableTriggered()), true},
  {"Break.Disable", SLOT(OnActionBreakDisableTriggered()), true},
  {"Break.ClearAll", SLOT(OnActionBreakClearAllTriggered()), true},
  {"Break.ClearAllOnData", SLOT(OnActionBreakClearAllOnDataTriggered()), true},
  {"Break.Edit", SLOT(OnActionBreakEditTriggered()), true},
  {"Break.EditOnData", SLOT(OnActionBreakEditOnDataTriggered()), true},
  {"Break.EditOnSymbol", SLOT(OnActionBreakEditOnSymbolTriggered()), true},
  {"Break.SetType", SLOT(OnActionBreakSetTypeTriggered()), true},
  {"Break.SetCommand", SLOT(OnActionBreakSetCommandTriggered()), true},
  {"Break.SetCmdOnAddr", SLOT(OnActionBreakSetCommandOnAddrTriggered()), true},
  {"Target.SetReg", SLOT(OnActionTargetSetRegTriggered()), true},
  {"Target.WriteU8", SLOT(OnActionTargetWriteU8Triggered()), true},
  {"Target.WriteU16", SLOT(OnActionTargetWriteU16Triggered()), true},
  {"Target.WriteU32", SLOT(OnActionTargetWriteU32Triggered()), true},
  {"Target.WriteU64", SLOT(OnActionTargetWriteU64Triggered()), true},
  {"Util.Log", SLOT(OnActionUtilLogTriggered()), false},
  {"Util.LogHex", SLOT(OnActionUtilLogHexTriggered()), false},
  {"Util.Sleep", SLOT(OnActionUtilSleepTriggered()), true},
  {"Script.Exec", SLOT(OnActionScriptExecTriggered()), true},
  {"Elf.GetBaseAddr", SLOT(OnActionElfGetBaseAddrTriggered()), true},
  {"Elf.GetEntryPointPC", SLOT(OnActionElfGetEntryPointPCTriggered()), true},
  {"Elf.GetEntryFuncPC", SLOT(OnActionElfGetEntryFuncPCTriggered()), true},
  {"Elf.GetEndianess", SLOT(OnActionElfGetEndianessTriggered()), true},
  {"Elf.GetExprValue", SLOT(OnActionElfGetExprValueTriggered()), true},
  {"Tools.KestrelSettings", SLOT(OnActionToolsKestrelSettingsTriggered()), true},
  {"Tools.TraceSettings", SLOT(OnActionToolsTraceSettingsTriggered()), true},
  {"Tools.Preferences", SLOT(OnActionToolsPreferencesTriggered()), true},
  {"Tools.SysVars", SLOT(OnActionToolsSysVarsTriggered()), true},
  {"File.Find", SLOT(OnActionFileFindTriggered()), true},
  {"Find.Text", SLOT(OnActionFindTextTriggered()), true},
  {"Find.Func", SLOT(OnActionFindFuncTriggered()), true},
  {"Find.GlobalData", SLOT(OnActionFindGlobalDataTriggered()), true},
  {"File.ExportDisassembly", SLOT(OnActionFileExportDisassemblyTriggered()), true},
  {"Toolbar.Show", SLOT(OnActionToolbarShowTriggered()), true},
  {"Toolbar.Close", SLOT(OnActionToolbarCloseTriggered()), true},
};

}  // namespace

void CMainWindow::CreateCommandActions()
{
  // The actions the window already carries: the form's, the base window's
  // and the panels' menu entries, by name without regard to case, as the
  // linking matches them.
  QHash<QString, QAction*> carried;
  for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    carried.insert(action->objectName().toLower(), action);
  for (QMenu* menu : {m_menuConnect, m_menuReset})
    if (menu)
      carried.insert(menu->menuAction()->objectName().toLower(), menu->menuAction());
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const QString name = GetCommandRecord(n).ActionName;
    if (name.isEmpty() || carried.contains(name.toLower()))
      continue;
    // A stand-in keeps the command reachable from the console and scripts;
    // it stays off the window's action list, so its hot key cannot clash
    // with the form's.
    auto* action = new QAction(this);
    action->setObjectName(name);
    carried.insert(name.toLower(), action);
    m_standInActions << action;
  }
  for (const HandlerSlot& h : kHandlers) {
    QAction* action = carried.value(GetCommandRecord(FindCommandByName(h.command)).ActionName.toLower());
    if (!action)
      continue;
    if (h.echoed)
      Connect(action, SIGNAL(triggered()), this, h.slot);
    else
      connect(action, SIGNAL(triggered()), this, h.slot);
  }
  CConsoleWindow::AddCommandListener(this);
  connect(this, &CMainWindow::SysVarEdited, this, &CMainWindow::OnSysVarChanged);
  connect(this, &CMainWindow::UserPreferenceEdited, this, &CMainWindow::OnUserPreferenceChanged);
  connect(ui->actionNewMemoryWindow, SIGNAL(triggered()), this, SLOT(OnActionNewMemoryWindowTriggered()),
          Qt::UniqueConnection);
  connect(ui->actionNewRegisterWindow, SIGNAL(triggered()), this, SLOT(OnActionNewRegisterWindowTriggered()),
          Qt::UniqueConnection);
}
