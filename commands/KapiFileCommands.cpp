// The File, Edit, View, Window and Toolbar groups: almost all only pack
// their arguments; opening a program waits for its download, Edit.SysVar
// sets the variable itself, and the per-symbol edits store their texts
// unquoted before they run.
#include "commands/KapiCommands.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/KapiCommandPath.h"
#include "commands/KapiTargetAccess.h"
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "device/DeviceJob.h"

namespace KAPI {

namespace {

// Shared by the three calls that can load a program: FileOpen, FileOpenRecent and FileLoad.
const JobWaits kDownloadWait{JT_END_DOWNLOAD};

int WriteCommand(int n, const char* file, const char* command)
{
  // The guard runs before the command, so a refused file is left untouched and the script gets -1.
  // The command text just names the caller for the guard, and a null file is checked as an empty
  // name.
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file ? file : ""), QString::fromLatin1(command)))
    return -1;
  return ScriptResult(RunCommand(n, {Text(file)}));
}

// The stored texts reach the handler: they lose their quotes first.
int RunWithStoredArgs(int n, const QVariant& a1, const QVariant& a2)
{
  // The arguments must be stored before the run. RunCommand gets none, so the handler depends on
  // the stored texts, and running first would make it work with whatever was stored earlier.
  SetCommandArgs(n, a1, a2);
  return ScriptResult(RunCommand(n, {}));
}

}  // namespace

int FileNewProject()
{
  return ScriptResult(RunCommand(kFileNewProject, {}));
}

int FileNewProjectWizard()
{
  return ScriptResult(RunCommand(kFileNewProjectWizard, {}));
}

int FileOpen(const char* file)
{
  return ScriptResult(RunCommand(kFileOpen, {Text(file)}, kDownloadWait));
}

int FileOpenRecent(int index)
{
  // The index is sent as decimal text, so 2 becomes "2"; its range is not checked here.
  return ScriptResult(RunCommand(kFileOpenRecentProgram, {Decimal(index)}, kDownloadWait));
}

int FileLoad(const char* file, U32 address)
{
  // The load address is padded to eight digits, so 0x8000 is sent as "0x00008000".
  return ScriptResult(RunCommand(kFileLoad, {Text(file), Hex8(address)}, kDownloadWait));
}

int FileClose(const char* file)
{
  return ScriptResult(RunCommand(kFileClose, {Text(file)}));
}

int FileCloseAll()
{
  return ScriptResult(RunCommand(kFileCloseAll, {}));
}

int FileCloseAllButThis()
{
  return ScriptResult(RunCommand(kFileCloseAllButThis, {}));
}

int FileFind(const char* file)
{
  return ScriptResult(RunCommand(kFileFind, {Text(file)}));
}

int FileSave(const char* file)
{
  return ScriptResult(RunCommand(kFileSave, {Text(file)}));
}

int FileSaveProjectAs(const char* file)
{
  // Saving under a new name passes the write guard first, as exporting the disassembly does.
  return WriteCommand(kFileSaveProjAs, file, "File.SaveProjectAs");
}

int FileSaveAll()
{
  return ScriptResult(RunCommand(kFileSaveAll, {}));
}

int FileExportDisassembly(const char* file)
{
  return WriteCommand(kFileExportDisassembly, file, "File.ExportDisassembly");
}

int FileExit()
{
  return ScriptResult(RunCommand(kFileExit, {}));
}

int EditSysVar(U32 id, U64 value)
{
  // Keeps the table lookup in range, and entry is dereferenced further down. As id is unsigned, a
  // negative number from a script is caught too.
  if (id >= SYSVAR_COUNT)
    return -1;
  SYSVAR* entry = GetSysVar(static_cast<int>(id));
  if (SysVarIsString(entry)) {
    // For a string variable the script's 64-bit value is the address of the text; going through
    // uintptr_t makes it a pointer of the platform's width.
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(value));
    // A pointer that does not pass the check leaves the variable as it was, but the command below
    // still runs with the value it has.
    if (KScript::CheckArgPointer(text, "KAPI::EditSysVarGen")) {
      // The trace file is a host file the script would have written.
      if (id != VAR_TRACE_FILE_PATH ||
          ScriptGuards::MayWriteFile(QString::fromUtf8(text), QStringLiteral("Edit.SysVar")))
        SysVarSetValueFromText(entry, QString::fromUtf8(text), false);
    }
  } else {
    // The cast reinterprets the bits as signed, so a script's 0xFFFFFFFFFFFFFFFF is stored as -1.
    SysVarSetValue(entry, static_cast<I64>(value), false);
  }
  // Changing a variable can schedule a configuration job; events are processed while it is waited
  // for.
  JobWaits waits{JT_SET_CONFIG_PARAM};
  waits.processEvents = true;
  // The value text is read back from the entry after the assignment, so the command carries what
  // the variable now holds and not the raw argument.
  return ScriptResult(RunCommand(kEditSysVar, {Text(entry->name), QVariant(SysVarFormatValue(entry, -1))}, waits));
}

int EditColor(U32 id, const char* color)
{
  // The bound is tested before the table is indexed. An id past the end gives an empty name, and
  // the command then decides the result.
  const char* name = id < COLOR_PREF_COUNT ? GetDefaultColorPrefs()[id].name : "";
  return ScriptResult(RunCommand(kEditColor, {Text(name), Text(color)}));
}

int EditFont(U32 id, const char* font)
{
  // Same rule as in EditColor, against the number of font slots.
  const char* name = id < FONT_SLOT_COUNT ? GetFontPrefs()[id].name : "";
  return ScriptResult(RunCommand(kEditFont, {Text(name), Text(font)}));
}

int EditRefreshRate(const char* symbol, int frequency)
{
  // The frequency is turned into decimal text because both stored arguments are kept as texts.
  return RunWithStoredArgs(kEditRefreshRate, Text(symbol), Decimal(frequency));
}

int EditMemZone(const char* symbol, const char* zone)
{
  return RunWithStoredArgs(kEditMemZone, Text(symbol), Text(zone));
}

int EditDisplayFormat(const char* symbol, int format)
{
  // The format is passed directly as an integer, without the stored texts the two edits above use.
  return ScriptResult(RunCommand(kEditDisplayFormat, {Text(symbol), QVariant(format)}));
}

int ViewData(const char* expression)
{
  return ScriptResult(RunCommand(kViewData, {Text(expression)}));
}

int ViewMemoryMap(const char* location)
{
  return ScriptResult(RunCommand(kViewMemoryMap, {Text(location)}));
}

int ViewSource(const char* location)
{
  return ScriptResult(RunCommand(kViewSource, {Text(location)}));
}

int ViewDisassembly(const char* location)
{
  return ScriptResult(RunCommand(kViewDisassembly, {Text(location)}));
}

int ViewCallGraph(const char* function)
{
  return ScriptResult(RunCommand(kViewCalLGraph, {Text(function)}));
}

int ViewInstTrace(int stackPosition)
{
  // The position is sent as a signed integer, so negative values reach the handler unchanged.
  return ScriptResult(RunCommand(kViewInstrTrace, {QVariant(stackPosition)}));
}

int ViewMemory(U32 address)
{
  // Uses the padded form: address 0x100 arrives as "0x00000100".
  return ScriptResult(RunCommand(kViewMemory, {Hex8(address)}));
}

int ViewLine(int line)
{
  return ScriptResult(RunCommand(kViewLine, {QVariant(line)}));
}

int ViewPC()
{
  // Like the other view calls it names no job to wait for, so it returns with the command's own
  // result.
  return ScriptResult(RunCommand(kViewPC, {}));
}

int ViewPCLine()
{
  return ScriptResult(RunCommand(kViewPCLine, {}));
}

int ViewNextResult()
{
  return ScriptResult(RunCommand(kViewNextResult, {}));
}

int ViewPrevResult()
{
  return ScriptResult(RunCommand(kViewPrevResult, {}));
}

int WindowShow(const char* window)
{
  return ScriptResult(RunCommand(kWindowShow, {Text(window)}));
}

int WindowClose(const char* window)
{
  return ScriptResult(RunCommand(kWindowClose, {Text(window)}));
}

int WindowCloseAll()
{
  return ScriptResult(RunCommand(kWindowCloseAll, {}));
}

int WindowSetDisplayFormat(const char* window, int base)
{
  // The window goes as text and the base as an integer, so the handler does not have to parse a
  // number.
  return ScriptResult(RunCommand(kWinSetDisplayFormat, {Text(window), QVariant(base)}));
}

int WindowAdd(const char* window, const char* symbol)
{
  return ScriptResult(RunCommand(kWindowAdd, {Text(window), Text(symbol)}));
}

int WindowInsert(const char* window, const char* symbol, const char* before)
{
  // The order is window, symbol, then the entry to insert before. A null before is sent as an
  // empty text, and its meaning is left to the handler.
  return ScriptResult(RunCommand(kWindowInsert, {Text(window), Text(symbol), Text(before)}));
}

int WindowRemove(const char* window, const char* symbol)
{
  return ScriptResult(RunCommand(kWindowRemove, {Text(window), Text(symbol)}));
}

int WindowClear(const char* window)
{
  return ScriptResult(RunCommand(kWindowClear, {Text(window)}));
}

int WindowExpandAll(const char* window)
{
  return ScriptResult(RunCommand(kWindowExpandAll, {Text(window)}));
}

int WindowCollapseAll(const char* window)
{
  return ScriptResult(RunCommand(kWindowCollapseAll, {Text(window)}));
}

int WindowShowFullScreen(int on)
{
  // Sent as decimal text, while WindowSetDisplayFormat sends an integer; keep the form, as the
  // handler receives exactly this type.
  return ScriptResult(RunCommand(kWindowShowFullScreen, {Decimal(on)}));
}

int ToolbarShow(const char* toolbar)
{
  return ScriptResult(RunCommand(kToolbarShow, {Text(toolbar)}));
}

int ToolbarClose(const char* toolbar)
{
  // A null name becomes an empty text, so an unknown or missing toolbar is for the command to
  // answer.
  return ScriptResult(RunCommand(kToolbarClose, {Text(toolbar)}));
}

}  // namespace KAPI
