#include "commands/ScriptEntries.h"

// Placeholders until the script host runs commands from scripts.
namespace KAPI {

int FileNewProjectGen() { return -1; }
int FileNewProjectWizardGen() { return -1; }
int FileOpenGen(const char*) { return -1; }
int FileOpenRecentGen(int) { return -1; }
int FileLoadGen(const char*, U32) { return -1; }
int FileCloseGen(const char*) { return -1; }
int FileCloseAllGen() { return -1; }
int FileCloseAllButThisGen() { return -1; }
int FileFindGen(const char*) { return -1; }
int FileSaveGen(const char*) { return -1; }
int FileSaveProjectAsGen(const char*) { return -1; }
int FileSaveAllGen() { return -1; }
int FileExportDisassemblyGen(const char*) { return -1; }
int FileExitGen() { return -1; }
int EditPreferenceGen(int, I64) { return -1; }
int EditSysVarGen(int, I64) { return -1; }
int EditColorGen(int, const char*) { return -1; }
int EditFontGen(int, const char*) { return -1; }
int EditRefreshRateGen(const char*, int) { return -1; }
int EditMemZoneGen(const char*, const char*) { return -1; }
int EditDisplayFormatGen(const char*, int) { return -1; }
int FindTextGen(const char*) { return -1; }
int ToolsKestrelSettingsGen() { return -1; }
int ToolsTraceSettingsGen() { return -1; }
int ToolsPreferencesGen() { return -1; }
int ToolsSysVarsGen() { return -1; }
int DebugStartGen() { return -1; }
int DebugStopGen() { return -1; }
int DebugConnectGen() { return -1; }
int DebugDisconnectGen() { return -1; }
int DebugDownloadGen() { return -1; }
int DebugContinueGen() { return -1; }
int DebugHaltGen() { return -1; }
int DebugResetGen() { return -1; }
int DebugStepIntoGen() { return -1; }
int DebugStepOverGen() { return -1; }
int DebugStepOutGen() { return -1; }
int DebugSetNextPCGen(U32) { return -1; }
int DebugSetNextStmntGen(const char*) { return -1; }
int DebugRunToGen(const char*) { return -1; }
int DebugSetResetModeGen(int) { return -1; }
int DebugSetConnectModeGen(int) { return -1; }
int DebugReadIntoInstCacheGen(U32, U32) { return -1; }
int HelpAboutGen() { return -1; }
int HelpUserGuideGen() { return -1; }
int HelpCommandsGen() { return -1; }
int UtilSleepGen(int) { return -1; }
int UtilLogGen(const char*) { return -1; }
int UtilLogHexGen(const char*, int) { return -1; }
int ScriptExecGen(const char*) { return -1; }
int ScriptDefineConstGen(const char*, const char*) { return -1; }
int WindowShowGen(const char*) { return -1; }
int WindowCloseGen(const char*) { return -1; }
int WindowCloseAllGen() { return -1; }
int WindowSetDisplayFormatGen(const char*, int) { return -1; }
int WindowAddGen(const char*, const char*) { return -1; }
int WindowInsertGen(const char*, const char*, const char*) { return -1; }
int WindowRemoveGen(const char*, const char*) { return -1; }
int WindowClearGen(const char*) { return -1; }
int WindowExpandAllGen(const char*) { return -1; }
int WindowCollapseAllGen(const char*) { return -1; }
int WindowShowFullScreenGen(int) { return -1; }
int ToolbarShowGen(const char*) { return -1; }
int ToolbarCloseGen(const char*) { return -1; }
int ProjectSetDeviceGen(const char*) { return -1; }
int ProjectSetKestrelScriptGen(const char*) { return -1; }
int ProjectSetKestrelLogFileGen(const char*) { return -1; }
int ProjectAddSvdFileGen(const char*) { return -1; }
int ProjectSetHostIFGen(const char*, const char*) { return -1; }
int ProjectSetTargetIFGen(const char*) { return -1; }
int ProjectSetTIFSpeedGen(const char*) { return -1; }
int ProjectSetJTAGConfigGen(int, int) { return -1; }
int ProjectConfigSWOGen(const char*, const char*) { return -1; }
int ProjectSetSWOGen(int, const char*, const char*) { return -1; }
int ProjectSetSemihostingGen(int) { return -1; }
int ProjectConfigSemihostingGen(const char*) { return -1; }
int ProjectSetQMXGen(int) { return -1; }
int ProjectAddQMXSearchRangeGen(U32, U32) { return -1; }
int ProjectAddRootPathGen(const char*) { return -1; }
int ProjectAddSearchPathGen(const char*) { return -1; }
int ProjectAddFileAliasGen(const char*, const char*) { return -1; }
int ProjectAddPathSubstituteGen(const char*, const char*) { return -1; }
int ProjectSetOSPluginGen(const char*) { return -1; }
int ProjectSetCorePluginGen(const char*) { return -1; }
int ProjectSetBPTypeGen(int) { return -1; }
int ProjectRelocateSymbolsGen(const char*, int) { return -1; }
int ProjectSetTraceSourceGen(const char*) { return -1; }
int ProjectSetTracePortWidthGen(int) { return -1; }
int ProjectSetTraceTimingGen(int, int, int, int) { return -1; }
int ProjectSetTraceFileGen(const char*, I64, int) { return -1; }
int ProjectSetConsoleLogFileGen(const char*) { return -1; }
int ProjectSetTerminalLogFileGen(const char*) { return -1; }
int ProjectDisableSessionSaveGen(U32) { return -1; }
int ProjectSetMemZoneRunningGen(const char*) { return -1; }
int ViewDataGen(const char*) { return -1; }
int ViewMemoryMapGen(const char*) { return -1; }
int ViewSourceGen(const char*) { return -1; }
int ViewDisassemblyGen(const char*) { return -1; }
int ViewCallGraphGen(const char*) { return -1; }
int ViewInstTraceGen(int) { return -1; }
int ViewMemoryGen(U32) { return -1; }
int ViewLineGen(int) { return -1; }
int ViewPCGen() { return -1; }
int ViewPCLineGen() { return -1; }
int ViewNextResultGen() { return -1; }
int ViewPrevResultGen() { return -1; }
int TraceSetPointGen(int, const char*) { return -1; }
int TraceClearPointGen(const char*) { return -1; }
int TraceEnablePointGen(const char*) { return -1; }
int TraceDisablePointGen(const char*) { return -1; }
int TraceClearAllPointsGen() { return -1; }
int TraceExportCSVGen(const char*) { return -1; }
int BreakSetOnSrcGen(const char*) { return -1; }
int BreakSetOnSrcExGen(const char*, int) { return -1; }
int BreakClearOnSrcGen(const char*) { return -1; }
int BreakEnableOnSrcGen(const char*) { return -1; }
int BreakDisableOnSrcGen(const char*) { return -1; }
int BreakSetOnDataGen(U32, U32, U8, U8, U32, U32) { return -1; }
int BreakClearOnDataGen(U32, U32, U8, U8, U32, U32) { return -1; }
int BreakEnableOnDataGen(U32, U32, U8, U8, U32, U32) { return -1; }
int BreakDisableOnDataGen(U32, U32, U8, U8, U32, U32) { return -1; }
int BreakSetOnSymbolGen(unsigned char*, U8, U8, U32, U32) { return -1; }
int BreakClearOnSymbolGen(unsigned char*, U8, U8, U32, U32) { return -1; }
int BreakEnableOnSymbolGen(unsigned char*, U8, U8, U32, U32) { return -1; }
int BreakDisableOnSymbolGen(unsigned char*, U8, U8, U32, U32) { return -1; }
int BreakSetGen(U32) { return -1; }
int BreakSetExGen(U32, int) { return -1; }
int BreakClearGen(U32) { return -1; }
int BreakEnableGen(U32) { return -1; }
int BreakDisableGen(U32) { return -1; }
int BreakClearAllGen() { return -1; }
int BreakClearAllOnDataGen() { return -1; }
int BreakEditGen(unsigned char*, const char*, int, int, const char*, const char*, const char*) { return -1; }
int BreakEditOnDataGen(U32, U32, U8, U8, U32, U32) { return -1; }
int BreakEditOnSymbolGen(unsigned char*, U8, U8, U32, U32) { return -1; }
int BreakSetTypeGen(const char*, int) { return -1; }
int BreakSetCommandGen(const char*, const char*) { return -1; }
int BreakSetCommandOnAddrGen(U32, const char*) { return -1; }
int TargetSetRegGen(const char*, U32) { return -1; }
int TargetGetRegGen(const char*) { return -1; }
int TargetWriteU64Gen(U32, U32) { return -1; }
int TargetWriteU32Gen(U32, U32) { return -1; }
int TargetWriteU16Gen(U32, U32) { return -1; }
int TargetWriteU8Gen(U32, U8) { return -1; }
int TargetReadU32Gen(U32) { return -1; }
int TargetReadU16Gen(U32) { return -1; }
int TargetReadU8Gen(U32) { return -1; }
int TargetFillMemoryGen(U32, U32, U8) { return -1; }
int TargetSaveMemoryGen(const char*, U32, U32) { return -1; }
int TargetLoadMemoryGen(const char*, U32) { return -1; }
int TargetSetAccessWidthGen(int) { return -1; }
int TargetSetEndianessGen(int) { return -1; }
int TargetLoadMemoryMapGen(const char*) { return -1; }
int TargetAddMemorySegmentGen(const char*, U32, U32) { return -1; }
int TargetPowerOnGen(int) { return -1; }
int ExecConnectGen() { return -1; }
int ExecResetGen() { return -1; }
int ExecDownloadGen(const char*) { return -1; }
int ExecCommandGen(const char*) { return -1; }
int ElfGetBaseAddrGen() { return -1; }
int ElfGetEntryPointPCGen() { return -1; }
int ElfGetEntryFuncPCGen() { return -1; }
int ElfGetExprValueGen(const char*) { return -1; }
int ElfGetEndianessGen() { return -1; }
int ProfileExportGen(const char*) { return -1; }
int ProfileExportCSVGen(const char*, int) { return -1; }
int ProfileExcludeGen(const char*) { return -1; }
int ProfileIncludeGen(const char*) { return -1; }
int CoverageExcludeGen(const char*) { return -1; }
int CoverageIncludeGen(const char*) { return -1; }
int CoverageExcludeNOPsGen() { return -1; }

}  // namespace KAPI
