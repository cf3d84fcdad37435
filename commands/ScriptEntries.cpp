/*
 * Forwards calls from project scripts to the command functions. Text arguments pass CHECK_TEXT in
 * parameter order, and the first one refused makes the entry return -1 before the command runs.
 * Numbers and target addresses go on without a check here. The command's own result is normally
 * the entry's result; the preference, register and memory read entries form theirs themselves.
 * Nothing is stored between calls.
 */
#include "commands/ScriptEntries.h"

#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/KapiCommands.h"
#include "commands/KapiTargetAccess.h"
#include "commands/ScriptHost.h"

// The first text that does not lie in the script data area ends the call;
// the check has logged why.
#define CHECK_TEXT(text)                                \
  do {                                                  \
    if (!KScript::CheckArgPointer((text), __func__))    \
      return -1;                                        \
  } while (0)

namespace KAPI {

namespace {

// The bytes read as a little-endian number; 0 when nothing was read.
int ReadTargetValue(U32 address, U32 size)
{
  // The buffer holds four bytes, so size must not exceed 4; the callers pass 4, 2 and 1. It starts
  // as zeros because the result of ReadTargetMem is not looked at.
  U8 bytes[4] = {};
  ReadTargetMem(address, size, bytes);
  U32 value = 0;
  // Goes from the highest byte down: the bytes 34 12 (hex) give 0x12 first and then 0x1234.
  // Testing i before the decrement ends the loop at 0, without using an unsigned index that has
  // wrapped.
  for (U32 i = size; i-- > 0;)
    value = (value << 8) | bytes[i];
  return static_cast<int>(value);
}

}  // namespace

int FileNewProjectGen()
{
  return FileNewProject();
}

int FileNewProjectWizardGen()
{
  return FileNewProjectWizard();
}

int FileOpenGen(const char* sFileName)
{
  // The check must come before the first use of the pointer. Since the macro expands inside the
  // entry, __func__ passes on this entry's own name, here FileOpenGen.
  CHECK_TEXT(sFileName);
  return FileOpen(sFileName);
}

// Index is a plain number, so CHECK_TEXT has no part in it and FileOpenRecent receives it as the
// script gave it.
int FileOpenRecentGen(int Index)
{
  return FileOpenRecent(Index);
}

// Only the file name is a host pointer. Addr is a number and must not be put through CHECK_TEXT,
// which expects a place in the script data area.
int FileLoadGen(const char* sFileName, U32 Addr)
{
  CHECK_TEXT(sFileName);
  return FileLoad(sFileName, Addr);
}

int FileCloseGen(const char* sFileName)
{
  CHECK_TEXT(sFileName);
  return FileClose(sFileName);
}

int FileCloseAllGen()
{
  return FileCloseAll();
}

int FileCloseAllButThisGen()
{
  return FileCloseAllButThis();
}

int FileFindGen(const char* sFileName)
{
  CHECK_TEXT(sFileName);
  return FileFind(sFileName);
}

int FileSaveGen(const char* sFileName)
{
  CHECK_TEXT(sFileName);
  return FileSave(sFileName);
}

int FileSaveProjectAsGen(const char* sFileName)
{
  CHECK_TEXT(sFileName);
  return FileSaveProjectAs(sFileName);
}

int FileSaveAllGen()
{
  return FileSaveAll();
}

int FileExportDisassemblyGen(const char* sFileName)
{
  CHECK_TEXT(sFileName);
  return FileExportDisassembly(sFileName);
}

int FileExitGen()
{
  return FileExit();
}

// Turns the bool of PerformEditPreference into a script result: true becomes 0 and false becomes
// -1, the same -1 a refused text gives in other entries.
int EditPreferenceGen(int SysVarID, I64 Value)
{
  return PerformEditPreference(SysVarID, Value, false, true) ? 0 : -1;
}

int EditSysVarGen(int VarID, I64 Value)
{
  // The casts keep the bits. A Value of -1 reaches EditSysVar as the largest U64, and a cast back
  // to I64 gives -1 again.
  return EditSysVar(static_cast<U32>(VarID), static_cast<U64>(Value));
}

int EditColorGen(int ColorID, const char* sColor)
{
  CHECK_TEXT(sColor);
  return EditColor(ColorID, sColor);
}

int EditFontGen(int FontID, const char* sFont)
{
  CHECK_TEXT(sFont);
  return EditFont(FontID, sFont);
}

// FreqHz is signed and goes on unchanged, so zero and negative values reach EditRefreshRate too.
int EditRefreshRateGen(const char* sSymbol, int FreqHz)
{
  CHECK_TEXT(sSymbol);
  return EditRefreshRate(sSymbol, FreqHz);
}

int EditMemZoneGen(const char* sSymbol, const char* sZone)
{
  // Both texts have to pass before the zone is changed. If the symbol is refused, the zone text is
  // not checked any more, so one call causes at most one refusal.
  CHECK_TEXT(sSymbol);
  CHECK_TEXT(sZone);
  return EditMemZone(sSymbol, sZone);
}

int EditDisplayFormatGen(const char* sSymbol, int Format)
{
  CHECK_TEXT(sSymbol);
  return EditDisplayFormat(sSymbol, Format);
}

int FindTextGen(const char* sFindWhat)
{
  CHECK_TEXT(sFindWhat);
  return FindText(sFindWhat);
}

int ToolsKestrelSettingsGen()
{
  return ToolsKestrelSettings();
}

int ToolsTraceSettingsGen()
{
  return ToolsTraceSettings();
}

int ToolsPreferencesGen()
{
  return ToolsPreferences();
}

int ToolsSysVarsGen()
{
  return ToolsSysVars();
}

// The entries from here to DebugStepOutGen take no arguments. There is nothing to check, and the
// result of the command goes straight back to the script.
int DebugStartGen()
{
  return DebugStart();
}

int DebugStopGen()
{
  return DebugStop();
}

int DebugConnectGen()
{
  return DebugConnect();
}

int DebugDisconnectGen()
{
  return DebugDisconnect();
}

int DebugDownloadGen()
{
  return DebugDownload();
}

int DebugContinueGen()
{
  return DebugContinue();
}

int DebugHaltGen()
{
  return DebugHalt();
}

int DebugResetGen()
{
  return DebugReset();
}

int DebugStepIntoGen()
{
  return DebugStepInto();
}

int DebugStepOverGen()
{
  return DebugStepOver();
}

int DebugStepOutGen()
{
  return DebugStepOut();
}

// Takes the new position as a number, while DebugSetNextStmntGen below takes it as text and
// therefore has to check a pointer first.
int DebugSetNextPCGen(U32 Addr)
{
  return DebugSetNextPC(Addr);
}

// The command behind this entry spells its name out as DebugSetNextStatement, so a search for the
// entry name without Gen does not find it.
int DebugSetNextStmntGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return DebugSetNextStatement(sAny);
}

int DebugRunToGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return DebugRunTo(sAny);
}

int DebugSetResetModeGen(int Mode)
{
  return DebugSetResetMode(Mode);
}

int DebugSetConnectModeGen(int Mode)
{
  return DebugSetConnectMode(Mode);
}

// Addr and Size are both U32, so the compiler would not notice if they were swapped; the address
// comes first.
int DebugReadIntoInstCacheGen(U32 Addr, U32 Size)
{
  return DebugReadIntoInstCache(Addr, Size);
}

int HelpAboutGen()
{
  return HelpAbout();
}

int HelpUserGuideGen()
{
  return HelpUserGuide();
}

int HelpCommandsGen()
{
  return HelpCommands();
}

int UtilSleepGen(int ms)
{
  return UtilSleep(ms);
}

int UtilLogGen(const char* sText)
{
  CHECK_TEXT(sText);
  return UtilLog(sText);
}

// A refused text drops the whole call, so Value is not logged on its own.
int UtilLogHexGen(const char* sText, int Value)
{
  CHECK_TEXT(sText);
  return UtilLogHex(sText, Value);
}

int ScriptExecGen(const char* sFunc)
{
  CHECK_TEXT(sFunc);
  return ScriptExec(sFunc);
}

// The name is checked before the expression, and ScriptDefineConst runs only when both pass. A
// refused expression therefore leaves no constant defined by this call.
int ScriptDefineConstGen(const char* sName, const char* sExpr)
{
  CHECK_TEXT(sName);
  CHECK_TEXT(sExpr);
  return ScriptDefineConst(sName, sExpr);
}

int WindowShowGen(const char* sWindow)
{
  CHECK_TEXT(sWindow);
  return WindowShow(sWindow);
}

int WindowCloseGen(const char* sWindow)
{
  CHECK_TEXT(sWindow);
  return WindowClose(sWindow);
}

int WindowCloseAllGen()
{
  return WindowCloseAll();
}

int WindowSetDisplayFormatGen(const char* sWindow, int Base)
{
  CHECK_TEXT(sWindow);
  return WindowSetDisplayFormat(sWindow, Base);
}

int WindowAddGen(const char* sWindow, const char* sSymbol)
{
  CHECK_TEXT(sWindow);
  CHECK_TEXT(sSymbol);
  return WindowAdd(sWindow, sSymbol);
}

// The three texts have the same type, so their order is the only thing that tells them apart: the
// window, the symbol to insert, then the symbol it is placed against.
int WindowInsertGen(const char* sWindow, const char* sSymbol, const char* sSymbolBefore)
{
  CHECK_TEXT(sWindow);
  CHECK_TEXT(sSymbol);
  CHECK_TEXT(sSymbolBefore);
  return WindowInsert(sWindow, sSymbol, sSymbolBefore);
}

int WindowRemoveGen(const char* sWindow, const char* sSymbol)
{
  CHECK_TEXT(sWindow);
  CHECK_TEXT(sSymbol);
  return WindowRemove(sWindow, sSymbol);
}

int WindowClearGen(const char* sWindow)
{
  CHECK_TEXT(sWindow);
  return WindowClear(sWindow);
}

int WindowExpandAllGen(const char* sWindow)
{
  CHECK_TEXT(sWindow);
  return WindowExpandAll(sWindow);
}

int WindowCollapseAllGen(const char* sWindow)
{
  CHECK_TEXT(sWindow);
  return WindowCollapseAll(sWindow);
}

// On stays an int up to the command, so a value such as 2 is not reduced to 1 on the way.
int WindowShowFullScreenGen(int On)
{
  return WindowShowFullScreen(On);
}

int ToolbarShowGen(const char* sToolbar)
{
  CHECK_TEXT(sToolbar);
  return ToolbarShow(sToolbar);
}

int ToolbarCloseGen(const char* sToolbar)
{
  CHECK_TEXT(sToolbar);
  return ToolbarClose(sToolbar);
}

int ProjectSetDeviceGen(const char* sDevice)
{
  CHECK_TEXT(sDevice);
  return ProjectSetDevice(sDevice);
}

int ProjectSetKestrelScriptGen(const char* sFile)
{
  CHECK_TEXT(sFile);
  return ProjectSetKestrelScript(sFile);
}

int ProjectSetKestrelLogFileGen(const char* sFile)
{
  CHECK_TEXT(sFile);
  return ProjectSetKestrelLogFile(sFile);
}

int ProjectAddSvdFileGen(const char* sFile)
{
  CHECK_TEXT(sFile);
  return ProjectAddSvdFile(sFile);
}

// Two texts are expected even when the second says nothing: GetSetupLines and GetCommandLineLines
// supply an empty string for it in the lines they generate.
int ProjectSetHostIFGen(const char* sHostIF, const char* sIdent)
{
  CHECK_TEXT(sHostIF);
  CHECK_TEXT(sIdent);
  return ProjectSetHostIF(sHostIF, sIdent);
}

int ProjectSetTargetIFGen(const char* sTargetIF)
{
  CHECK_TEXT(sTargetIF);
  return ProjectSetTargetIF(sTargetIF);
}

int ProjectSetTIFSpeedGen(const char* sTIFSpeed)
{
  CHECK_TEXT(sTIFSpeed);
  return ProjectSetTIFSpeed(sTIFSpeed);
}

// Both values are numbers in the script call. AddJtagConfigLine makes such a pair from a text of
// exactly two parts with a comma between them.
int ProjectSetJTAGConfigGen(int DRPre, int IRLen)
{
  return ProjectSetJTAGConfig(DRPre, IRLen);
}

int ProjectConfigSWOGen(const char* sSWOFreq, const char* sCpuFreq)
{
  CHECK_TEXT(sSWOFreq);
  CHECK_TEXT(sCpuFreq);
  return ProjectConfigSWO(sSWOFreq, sCpuFreq);
}

// Differs from ProjectConfigSWOGen by the leading OnOff. Both frequency texts are checked whatever
// OnOff is, so switching off needs two acceptable texts as well.
int ProjectSetSWOGen(int OnOff, const char* sSWOFreq, const char* sCpuFreq)
{
  CHECK_TEXT(sSWOFreq);
  CHECK_TEXT(sCpuFreq);
  return ProjectSetSWO(OnOff, sSWOFreq, sCpuFreq);
}

int ProjectSetSemihostingGen(int OnOff)
{
  return ProjectSetSemihosting(OnOff);
}

int ProjectConfigSemihostingGen(const char* sConfig)
{
  CHECK_TEXT(sConfig);
  return ProjectConfigSemihosting(sConfig);
}

int ProjectSetQMXGen(int OnOff)
{
  return ProjectSetQMX(OnOff);
}

int ProjectAddQMXSearchRangeGen(U32 Addr, U32 Size)
{
  return ProjectAddQMXSearchRange(Addr, Size);
}

int ProjectAddRootPathGen(const char* sRootPath)
{
  CHECK_TEXT(sRootPath);
  return ProjectAddRootPath(sRootPath);
}

int ProjectAddSearchPathGen(const char* sSearchPath)
{
  CHECK_TEXT(sSearchPath);
  return ProjectAddSearchPath(sSearchPath);
}

// Old and new path have the same type, so a swapped call would still compile. Keep the old path
// first here and in the command.
int ProjectAddFileAliasGen(const char* sOldPath, const char* sNewPath)
{
  CHECK_TEXT(sOldPath);
  CHECK_TEXT(sNewPath);
  return ProjectAddFileAlias(sOldPath, sNewPath);
}

// The lines made by GetSetupLines pass the project directory first and the $(ProjectDir) macro
// second, which is the order of these two parameters.
int ProjectAddPathSubstituteGen(const char* sPath, const char* sSubstitute)
{
  CHECK_TEXT(sPath);
  CHECK_TEXT(sSubstitute);
  return ProjectAddPathSubstitute(sPath, sSubstitute);
}

int ProjectSetOSPluginGen(const char* sFile)
{
  CHECK_TEXT(sFile);
  return ProjectSetOSPlugin(sFile);
}

int ProjectSetCorePluginGen(const char* sFilePath)
{
  CHECK_TEXT(sFilePath);
  return ProjectSetCorePlugin(sFilePath);
}

int ProjectSetBPTypeGen(int Type)
{
  return ProjectSetBPType(Type);
}

// Offset is signed, so a negative one is handed on as it is.
int ProjectRelocateSymbolsGen(const char* sSymbols, int Offset)
{
  CHECK_TEXT(sSymbols);
  return ProjectRelocateSymbols(sSymbols, Offset);
}

int ProjectSetTraceSourceGen(const char* sSource)
{
  CHECK_TEXT(sSource);
  return ProjectSetTraceSource(sSource);
}

int ProjectSetTracePortWidthGen(int Width)
{
  return ProjectSetTracePortWidth(Width);
}

// Four numbers of one type are told apart by position alone, so D0 to D3 have to stay in this
// order.
int ProjectSetTraceTimingGen(int D0, int D1, int D2, int D3)
{
  return ProjectSetTraceTiming(D0, D1, D2, D3);
}

// MaxSize is 64 bits wide through the whole entry, so a size of 5000000000 arrives uncut, where an
// int would lose its upper part.
int ProjectSetTraceFileGen(const char* sFile, I64 MaxSize, int KeepStart)
{
  CHECK_TEXT(sFile);
  return ProjectSetTraceFile(sFile, MaxSize, KeepStart);
}

int ProjectSetConsoleLogFileGen(const char* sFilePath)
{
  CHECK_TEXT(sFilePath);
  return ProjectSetConsoleLogFile(sFilePath);
}

int ProjectSetTerminalLogFileGen(const char* sFilePath)
{
  CHECK_TEXT(sFilePath);
  return ProjectSetTerminalLogFile(sFilePath);
}

int ProjectDisableSessionSaveGen(U32 Flags)
{
  return ProjectDisableSessionSave(Flags);
}

int ProjectSetMemZoneRunningGen(const char* sZone)
{
  CHECK_TEXT(sZone);
  return ProjectSetMemZoneRunning(sZone);
}

int ViewDataGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return ViewData(sAny);
}

int ViewMemoryMapGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return ViewMemoryMap(sAny);
}

int ViewSourceGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return ViewSource(sAny);
}

int ViewDisassemblyGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return ViewDisassembly(sAny);
}

int ViewCallGraphGen(const char* sFuncName)
{
  CHECK_TEXT(sFuncName);
  return ViewCallGraph(sFuncName);
}

int ViewInstTraceGen(int StackPos)
{
  return ViewInstTrace(StackPos);
}

// Address is unsigned, so one in the upper half, such as 0xE0000000, does not turn negative on its
// way to ViewMemory.
int ViewMemoryGen(U32 Address)
{
  return ViewMemory(Address);
}

int ViewLineGen(int Line)
{
  return ViewLine(Line);
}

int ViewPCGen()
{
  return ViewPC();
}

int ViewPCLineGen()
{
  return ViewPCLine();
}

int ViewNextResultGen()
{
  return ViewNextResult();
}

int ViewPrevResultGen()
{
  return ViewPrevResult();
}

// Op comes before the location, unlike the other point entries, which take the location alone.
// Only the location is a pointer and needs the check.
int TraceSetPointGen(int Op, const char* sLocation)
{
  CHECK_TEXT(sLocation);
  return TraceSetPoint(Op, sLocation);
}

int TraceClearPointGen(const char* sLocation)
{
  CHECK_TEXT(sLocation);
  return TraceClearPoint(sLocation);
}

int TraceEnablePointGen(const char* sLocation)
{
  CHECK_TEXT(sLocation);
  return TraceEnablePoint(sLocation);
}

int TraceDisablePointGen(const char* sLocation)
{
  CHECK_TEXT(sLocation);
  return TraceDisablePoint(sLocation);
}

int TraceClearAllPointsGen()
{
  return TraceClearAllPoints();
}

int TraceExportCSVGen(const char* sFilePath)
{
  CHECK_TEXT(sFilePath);
  return TraceExportCSV(sFilePath);
}

int BreakSetOnSrcGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return BreakSetOnSrc(sAny);
}

// Adds a breakpoint type to what BreakSetOnSrcGen takes. Type is passed on as given; the check
// concerns the location text.
int BreakSetOnSrcExGen(const char* sAny, int Type)
{
  CHECK_TEXT(sAny);
  return BreakSetOnSrcEx(sAny, Type);
}

int BreakClearOnSrcGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return BreakClearOnSrc(sAny);
}

int BreakEnableOnSrcGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return BreakEnableOnSrc(sAny);
}

int BreakDisableOnSrcGen(const char* sAny)
{
  CHECK_TEXT(sAny);
  return BreakDisableOnSrc(sAny);
}

// The four OnData entries share BreakOnData and differ only in the command id they pass. A change
// to the parameters has to be made in all four alike.
int BreakSetOnDataGen(U32 Addr, U32 AddrMask, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  return BreakOnData(kBreakSetOnData, Addr, AddrMask, AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakClearOnDataGen(U32 Addr, U32 AddrMask, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  return BreakOnData(kBreakClearOnData, Addr, AddrMask, AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakEnableOnDataGen(U32 Addr, U32 AddrMask, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  return BreakOnData(kBreakEnableOnData, Addr, AddrMask, AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakDisableOnDataGen(U32 Addr, U32 AddrMask, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  return BreakOnData(kBreakDisableOnData, Addr, AddrMask, AccessType, AccessSize, MatchValue, ValueMask);
}

// The symbol name arrives as unsigned char, while BreakOnSymbol takes char. The cast changes the
// pointer type and leaves the bytes alone, and it comes after the check. As with the data entries,
// the id alone separates set, clear, enable and disable.
int BreakSetOnSymbolGen(unsigned char* sSymbolName, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  CHECK_TEXT(sSymbolName);
  return BreakOnSymbol(kBreakSetOnSymbol, reinterpret_cast<const char*>(sSymbolName), AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakClearOnSymbolGen(unsigned char* sSymbolName, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  CHECK_TEXT(sSymbolName);
  return BreakOnSymbol(kBreakClearOnSymbol, reinterpret_cast<const char*>(sSymbolName), AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakEnableOnSymbolGen(unsigned char* sSymbolName, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  CHECK_TEXT(sSymbolName);
  return BreakOnSymbol(kBreakEnableOnSymbol, reinterpret_cast<const char*>(sSymbolName), AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakDisableOnSymbolGen(unsigned char* sSymbolName, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  CHECK_TEXT(sSymbolName);
  return BreakOnSymbol(kBreakDisableOnSymbol, reinterpret_cast<const char*>(sSymbolName), AccessType, AccessSize, MatchValue, ValueMask);
}

// The breakpoint entries that take Addr hold a target address, not a pointer of this process, so
// there is no text to check.
int BreakSetGen(U32 Addr)
{
  return BreakSet(Addr);
}

int BreakSetExGen(U32 Addr, int Type)
{
  return BreakSetEx(Addr, Type);
}

int BreakClearGen(U32 Addr)
{
  return BreakClear(Addr);
}

int BreakEnableGen(U32 Addr)
{
  return BreakEnable(Addr);
}

int BreakDisableGen(U32 Addr)
{
  return BreakDisable(Addr);
}

int BreakClearAllGen()
{
  return BreakClearAll();
}

int BreakClearAllOnDataGen()
{
  return BreakClearAllOnData();
}

// All five texts must pass before BreakEdit is called, so a refused message text leaves the
// condition unedited as well. The two numbers between them are passed on as given.
int BreakEditGen(unsigned char* sLocation, const char* sCondition, int DoTriggerOnChange, int SkipCount, const char* sTask, const char* sMsg, const char* sMsgBox)
{
  CHECK_TEXT(sLocation);
  CHECK_TEXT(sCondition);
  CHECK_TEXT(sTask);
  CHECK_TEXT(sMsg);
  CHECK_TEXT(sMsgBox);
  return BreakEdit(reinterpret_cast<const char*>(sLocation), sCondition, DoTriggerOnChange, SkipCount, sTask, sMsg, sMsgBox);
}

// Editing has its own command function and does not go through BreakOnData, though the six
// parameters are the same in type and order.
int BreakEditOnDataGen(U32 Addr, U32 AddrMask, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  return BreakEditOnData(Addr, AddrMask, AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakEditOnSymbolGen(unsigned char* sSymbolName, U8 AccessType, U8 AccessSize, U32 MatchValue, U32 ValueMask)
{
  CHECK_TEXT(sSymbolName);
  return BreakEditOnSymbol(reinterpret_cast<const char*>(sSymbolName), AccessType, AccessSize, MatchValue, ValueMask);
}

int BreakSetTypeGen(const char* sLocation, int Type)
{
  CHECK_TEXT(sLocation);
  return BreakSetType(sLocation, Type);
}

int BreakSetCommandGen(const char* sLocation, const char* sFunc)
{
  CHECK_TEXT(sLocation);
  CHECK_TEXT(sFunc);
  return BreakSetCommand(sLocation, sFunc);
}

// The counterpart of BreakSetCommandGen for a numeric address, so only the function text is
// checked. The command behind it is named BreakSetCmdOnAddr.
int BreakSetCommandOnAddrGen(U32 Addr, const char* sFunc)
{
  CHECK_TEXT(sFunc);
  return BreakSetCmdOnAddr(Addr, sFunc);
}

int TargetSetRegGen(const char* sRegName, U32 Value)
{
  CHECK_TEXT(sRegName);
  return TargetSetReg(sRegName, Value);
}

// Returns -1 when the read fails, and otherwise the low 32 bits of the 64-bit value as an int. A
// register that holds 0x80000000 therefore comes back as a negative number.
int TargetGetRegGen(const char* sRegName)
{
  CHECK_TEXT(sRegName);
  U64 value = 0;
  return ReadTargetReg(sRegName, &value) < 0 ? -1 : static_cast<int>(value);
}

// The second argument of WriteTargetMem is the number of bytes, so it has to match the width in
// the entry's name: 8, 4, 2 and 1 in these four entries.
int TargetWriteU64Gen(U32 Address, U64 Value)
{
  return WriteTargetMem(Address, 8, Value);
}

int TargetWriteU32Gen(U32 Address, U32 Value)
{
  return WriteTargetMem(Address, 4, static_cast<U32>(Value));
}

// Value comes in as 32 bits and is cut to its low half: 0x12345678 is written as 0x5678.
int TargetWriteU16Gen(U32 Address, U32 Value)
{
  return WriteTargetMem(Address, 2, static_cast<U16>(Value));
}

int TargetWriteU8Gen(U32 Address, U8 Value)
{
  return WriteTargetMem(Address, 1, Value);
}

// A failed read is not reported as -1: the bytes that were not read count as 0. With four bytes
// the top bit becomes the sign, so 0xFFFFFFFE is returned as -2.
int TargetReadU32Gen(U32 Address)
{
  return ReadTargetValue(Address, 4);
}

// Two bytes always fit into the int, so the result lies between 0 and 65535 and 0xFFFE is 65534,
// not -2. For the single byte below the range is 0 to 255.
int TargetReadU16Gen(U32 Address)
{
  return ReadTargetValue(Address, 2);
}

int TargetReadU8Gen(U32 Address)
{
  return ReadTargetValue(Address, 1);
}

// Value is a U8, so it can describe one byte only; Size is passed on without a check, zero
// included.
int TargetFillMemoryGen(U32 Addr, U32 Size, U8 Value)
{
  return TargetFillMemory(Addr, Size, Value);
}

// The file name is checked before any target memory is asked for. TargetLoadMemoryGen takes no
// size, as it is given only the file and the start address.
int TargetSaveMemoryGen(const char* sFileName, U32 Addr, U32 Size)
{
  CHECK_TEXT(sFileName);
  return TargetSaveMemory(sFileName, Addr, Size);
}

int TargetLoadMemoryGen(const char* sFileName, U32 Addr)
{
  CHECK_TEXT(sFileName);
  return TargetLoadMemory(sFileName, Addr);
}

int TargetSetAccessWidthGen(int Width)
{
  return TargetSetAccessWidth(Width);
}

int TargetSetEndianessGen(int BigEndian)
{
  return TargetSetEndianess(BigEndian);
}

int TargetLoadMemoryMapGen(const char* sFile)
{
  CHECK_TEXT(sFile);
  return TargetLoadMemoryMap(sFile);
}

// Name, address and size go to the command in this order. The two numbers share a type, so
// swapping them would compile.
int TargetAddMemorySegmentGen(const char* sName, U32 Addr, U32 Size)
{
  CHECK_TEXT(sName);
  return TargetAddMemorySegment(sName, Addr, Size);
}

int TargetPowerOnGen(int Enabled)
{
  return TargetPowerOn(Enabled);
}

int ExecConnectGen()
{
  return ExecConnect();
}

int ExecResetGen()
{
  return ExecReset();
}

int ExecDownloadGen(const char* sFileName)
{
  CHECK_TEXT(sFileName);
  return ExecDownload(sFileName);
}

// The whole command is one text, so the single check covers the pointer and not what the text
// says.
int ExecCommandGen(const char* sCommand)
{
  CHECK_TEXT(sCommand);
  return ExecCommand(sCommand);
}

// The result is an int, so an address from 0x80000000 up has a negative value here, with the same
// 32 bits.
int ElfGetBaseAddrGen()
{
  return ElfGetBaseAddr();
}

int ElfGetEntryPointPCGen()
{
  return ElfGetEntryPointPC();
}

int ElfGetEntryFuncPCGen()
{
  return ElfGetEntryFuncPC();
}

// The value of the expression is itself the result, so -1 from a refused text shares the range of
// ordinary values.
int ElfGetExprValueGen(const char* sExpression)
{
  CHECK_TEXT(sExpression);
  return ElfGetExprValue(sExpression);
}

int ElfGetEndianessGen()
{
  return ElfGetEndianess();
}

int ProfileExportGen(const char* sFilterStr)
{
  CHECK_TEXT(sFilterStr);
  return ProfileExport(sFilterStr);
}

// Format is a number beside the filter text and goes on unchanged; ProfileExportGen has no such
// choice.
int ProfileExportCSVGen(const char* sFilterStr, int Format)
{
  CHECK_TEXT(sFilterStr);
  return ProfileExportCSV(sFilterStr, Format);
}

// The profile and coverage filter entries are alike in form: one filter text is checked, then
// given to the command of the same name.
int ProfileExcludeGen(const char* sFilterStr)
{
  CHECK_TEXT(sFilterStr);
  return ProfileExclude(sFilterStr);
}

int ProfileIncludeGen(const char* sFilterStr)
{
  CHECK_TEXT(sFilterStr);
  return ProfileInclude(sFilterStr);
}

int CoverageExcludeGen(const char* sFilterStr)
{
  CHECK_TEXT(sFilterStr);
  return CoverageExclude(sFilterStr);
}

int CoverageIncludeGen(const char* sFilterStr)
{
  CHECK_TEXT(sFilterStr);
  return CoverageInclude(sFilterStr);
}

// Needs no filter text, so unlike CoverageExcludeGen it cannot end early with a refused pointer.
int CoverageExcludeNOPsGen()
{
  return CoverageExcludeNOPs();
}

}  // namespace KAPI
