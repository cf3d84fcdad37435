// The command implementations behind the script entries: each turns its C
// arguments into the command's argument texts, runs the command through the
// command layer (whose handler does the work), waits for the device jobs the
// command schedules and their events, and returns the command's result: a
// negative result unchanged, else its low 32 bits. GUI thread only.
#pragma once

#include "core/Types.h"

namespace KAPI {

// ---- Project ----
int ProjectSetDevice(const char* device);
int ProjectSetKestrelScript(const char* file);
int ProjectSetKestrelLogFile(const char* file);
int ProjectAddSvdFile(const char* file);
int ProjectSetHostIF(const char* hostIF, const char* ident);
int ProjectSetTargetIF(const char* targetIF);
int ProjectSetTIFSpeed(const char* speed);
int ProjectSetJTAGConfig(int drPre, int irLen);
int ProjectConfigSWO(const char* swoFreq, const char* cpuFreq);
int ProjectSetSWO(int onOff, const char* swoFreq, const char* cpuFreq);
int ProjectSetSemihosting(int onOff);
int ProjectConfigSemihosting(const char* config);
int ProjectSetQMX(int onOff);
int ProjectAddQMXSearchRange(U32 address, U32 size);
int ProjectAddRootPath(const char* path);
int ProjectAddSearchPath(const char* path);
int ProjectAddFileAlias(const char* oldPath, const char* newPath);
int ProjectAddPathSubstitute(const char* path, const char* substitute);
int ProjectSetOSPlugin(const char* file);
int ProjectSetCorePlugin(const char* file);
int ProjectSetBPType(int type);
int ProjectRelocateSymbols(const char* symbols, int offset);
int ProjectSetTraceSource(const char* source);
int ProjectSetTracePortWidth(int width);
int ProjectSetTraceTiming(int d0, int d1, int d2, int d3);
// The 64-bit maxSize lets a value above 0xFFFFFFFF through this interface uncut.
int ProjectSetTraceFile(const char* file, U64 maxSize, int keepStart);
int ProjectSetConsoleLogFile(const char* file);
int ProjectSetTerminalLogFile(const char* file);
int ProjectDisableSessionSave(U32 flags);
int ProjectSetMemZoneRunning(const char* zone);

// ---- Break and Trace ----
int BreakSetOnSrc(const char* location);
// Values up to BP_TYPE_MIXED have a name; the command receives an empty text for others.
int BreakSetOnSrcEx(const char* location, U32 type);
int BreakClearOnSrc(const char* location);
int BreakEnableOnSrc(const char* location);
int BreakDisableOnSrc(const char* location);
// Commands 154 to 157.
int BreakOnData(U32 command, U32 address, U32 addressMask, U8 accessType, U8 accessSize, U32 matchValue,
                U32 valueMask);
// Commands 158 to 161.
int BreakOnSymbol(U32 command, const char* symbol, U8 accessType, U8 accessSize, U32 matchValue, U32 valueMask);
// The address forms from here to BreakDisable wait for one job type, while the OnSrc forms wait
// for two.
int BreakSet(U32 address);
int BreakSetEx(U32 address, U8 type);
int BreakClear(U32 address);
int BreakEnable(U32 address);
int BreakDisable(U32 address);
int BreakClearAll();
int BreakClearAllOnData();
// Returns without waiting for a job type, so a script should not take the return as proof that the
// target has the new settings. Null strings arrive at the command as empty texts.
int BreakEdit(const char* location, const char* condition, int triggerOnChange, int skipCount, const char* task,
              const char* message, const char* messageBox);
// Takes the parameters of BreakOnData without the command id, because editing has a single
// command.
int BreakEditOnData(U32 address, U32 addressMask, U8 accessType, U8 accessSize, U32 matchValue, U32 valueMask);
int BreakEditOnSymbol(const char* symbol, U8 accessType, U8 accessSize, U32 matchValue, U32 valueMask);
int BreakSetType(const char* location, U8 type);
int BreakSetCommand(const char* location, const char* function);
// Runs the same command as BreakSetCommand, with the address written as the location text.
int BreakSetCmdOnAddr(U32 address, const char* function);
// Operation 0 is TP_OP_START and 1 is TP_OP_STOP; other values are sent as an empty text.
int TraceSetPoint(int operation, const char* location);
int TraceClearPoint(const char* location);
int TraceEnablePoint(const char* location);
int TraceDisablePoint(const char* location);
int TraceClearAllPoints();
int TraceExportCSV(const char* file);

// ---- Debug, Exec and Target ----
int DebugStart();
int DebugStop();
// On success the value comes from the wait for the connection, not from the command, and so does
// that of DebugStart.
int DebugConnect();
int DebugDisconnect();
int DebugDownload();
// Returns once the continue job is done; it does not wait for the target to halt again.
int DebugContinue();
int DebugHalt();
// Blocks until the initial operation after the reset is done, or gives -1 on failure or timeout.
// Events other than user input are processed meanwhile, so other GUI code can run before it
// returns.
int DebugReset();
// The three step calls share one path and return the command's result; a step that runs on past
// the wait limit does not change that value.
int DebugStepInto();
int DebugStepOver();
int DebugStepOut();
int DebugSetNextPC(U32 address);
int DebugSetNextStatement(const char* location);
int DebugRunTo(const char* location);
// Modes 0, 1 and 2 are RM_RESET_HALT, RM_BREAK_AT_SYMBOL and RM_RESET_AND_RUN, in that order; the
// position in the list is the value.
int DebugSetResetMode(int mode);
// Modes 0, 1 and 2 are CM_DOWNLOAD_RESET, CM_ATTACH and CM_ATTACH_HALT.
int DebugSetConnectMode(int mode);
int DebugReadIntoInstCache(U32 address, U32 size);
int ExecConnect();
int ExecReset();
int ExecDownload(const char* file);
// Gives -1 without running anything when the text does not pass the script guard.
int ExecCommand(const char* command);
// The value is 64 bits wide and is sent as hexadecimal text without padding. The call gives -1
// when registers cannot be accessed.
int TargetSetReg(const char* name, U64 value);
int TargetFillMemory(U32 address, U32 size, U8 value);
// Needs both memory access and permission to write the file; lacking either gives -1.
int TargetSaveMemory(const char* file, U32 address, U32 size);
int TargetLoadMemory(const char* file, U32 address);
int TargetSetAccessWidth(U32 width);
int TargetSetEndianess(int bigEndian);
int TargetLoadMemoryMap(const char* file);
int TargetAddMemorySegment(const char* name, U32 address, U32 size);
int TargetPowerOn(int enabled);

// ---- File, Edit, View, Window and Toolbar ----
int FileNewProject();
int FileNewProjectWizard();
// When the command succeeds, this waits for the end of the download, so the next statement finds
// the program loaded.
int FileOpen(const char* file);
int FileOpenRecent(int index);
int FileLoad(const char* file, U32 address);
int FileClose(const char* file);
int FileCloseAll();
int FileCloseAllButThis();
int FileFind(const char* file);
int FileSave(const char* file);
int FileSaveProjectAs(const char* file);
int FileSaveAll();
int FileExportDisassembly(const char* file);
int FileExit();
// The variable decides how value is read: a number for numeric variables, the address of a UTF-8
// string for string ones. An id of SYSVAR_COUNT or more gives -1.
int EditSysVar(U32 id, U64 value);
// An id outside the table does not fail here as it does in EditSysVar: the command runs with an
// empty name. EditFont behaves alike.
int EditColor(U32 id, const char* color);
int EditFont(U32 id, const char* font);
// This call and EditMemZone store their arguments with the command before running it; the other
// edits pass them directly.
int EditRefreshRate(const char* symbol, int frequency);
int EditMemZone(const char* symbol, const char* zone);
int EditDisplayFormat(const char* symbol, int format);
int ViewData(const char* expression);
int ViewMemoryMap(const char* location);
int ViewSource(const char* location);
int ViewDisassembly(const char* location);
int ViewCallGraph(const char* function);
int ViewInstTrace(int stackPosition);
int ViewMemory(U32 address);
int ViewLine(int line);
int ViewPC();
int ViewPCLine();
int ViewNextResult();
int ViewPrevResult();
int WindowShow(const char* window);
int WindowClose(const char* window);
int WindowCloseAll();
int WindowSetDisplayFormat(const char* window, int base);
int WindowAdd(const char* window, const char* symbol);
int WindowInsert(const char* window, const char* symbol, const char* before);
int WindowRemove(const char* window, const char* symbol);
int WindowClear(const char* window);
int WindowExpandAll(const char* window);
int WindowCollapseAll(const char* window);
// The int is forwarded as decimal text and is not reduced to 0 or 1.
int WindowShowFullScreen(int on);
int ToolbarShow(const char* toolbar);
int ToolbarClose(const char* toolbar);

// ---- Tools, Help, Util, Script, Find, Elf, Profile and Coverage ----
int FindText(const char* text);
int ToolsKestrelSettings();
int ToolsTraceSettings();
int ToolsPreferences();
int ToolsSysVars();
int HelpAbout();
int HelpUserGuide();
int HelpCommands();
int UtilSleep(int ms);
int UtilLog(const char* text);
int UtilLogHex(const char* text, U32 value);
int ScriptExec(const char* function);
int ScriptDefineConst(const char* name, const char* expression);
int ProfileExport(const char* filter);
int ProfileExportCSV(const char* filter, int format);
int ProfileExclude(const char* filter);
int ProfileInclude(const char* filter);
int CoverageExclude(const char* filter);
int CoverageInclude(const char* filter);
int CoverageExcludeNOPs();
// By the low-32-bit rule an address from 0x80000000 up arrives as a negative int: 0x90000000
// becomes -1879048192. Convert it back to unsigned before using it as an address.
int ElfGetBaseAddr();
int ElfGetEntryPointPC();
int ElfGetEntryFuncPC();
int ElfGetExprValue(const char* expression);
int ElfGetEndianess();

}  // namespace KAPI
