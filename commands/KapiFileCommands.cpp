// The File, Edit, View, Window and Toolbar groups: almost all only pack
// their arguments; opening a program waits for its download, Edit.SysVar
// sets the variable itself, and the per-symbol edits store their texts
// unquoted before they run.
#include "commands/KapiCommands.h"

#include "commands/CommandDispatch.h"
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

const JobWaits kDownloadWait{JT_END_DOWNLOAD};

int WriteCommand(int n, const char* file, const char* command)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file ? file : ""), QString::fromLatin1(command)))
    return -1;
  return ScriptResult(RunCommand(n, {Text(file)}));
}

// The stored texts reach the handler: they lose their quotes first.
int RunWithStoredArgs(int n, const QVariant& a1, const QVariant& a2)
{
  SetCommandArgs(n, a1, a2);
  return ScriptResult(RunCommand(n, {}));
}

}  // namespace

int FileNewProject()
{
  return ScriptResult(RunCommand(0, {}));
}

int FileNewProjectWizard()
{
  return ScriptResult(RunCommand(1, {}));
}

int FileOpen(const char* file)
{
  return ScriptResult(RunCommand(2, {Text(file)}, kDownloadWait));
}

int FileOpenRecent(int index)
{
  return ScriptResult(RunCommand(3, {Decimal(index)}, kDownloadWait));
}

int FileLoad(const char* file, U32 address)
{
  return ScriptResult(RunCommand(4, {Text(file), Hex8(address)}, kDownloadWait));
}

int FileClose(const char* file)
{
  return ScriptResult(RunCommand(5, {Text(file)}));
}

int FileCloseAll()
{
  return ScriptResult(RunCommand(6, {}));
}

int FileCloseAllButThis()
{
  return ScriptResult(RunCommand(7, {}));
}

int FileFind(const char* file)
{
  return ScriptResult(RunCommand(9, {Text(file)}));
}

int FileSave(const char* file)
{
  return ScriptResult(RunCommand(10, {Text(file)}));
}

int FileSaveProjectAs(const char* file)
{
  return WriteCommand(11, file, "File.SaveProjectAs");
}

int FileSaveAll()
{
  return ScriptResult(RunCommand(12, {}));
}

int FileExportDisassembly(const char* file)
{
  return WriteCommand(13, file, "File.ExportDisassembly");
}

int FileExit()
{
  return ScriptResult(RunCommand(14, {}));
}

int EditSysVar(U32 id, U64 value)
{
  if (id >= SYSVAR_COUNT)
    return -1;
  SYSVAR* entry = GetSysVar(static_cast<int>(id));
  if (SysVarIsString(entry)) {
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(value));
    if (KScript::CheckArgPointer(text, "KAPI::EditSysVarGen")) {
      // The trace file is a host file the script would have written.
      if (id != VAR_TRACE_FILE_PATH ||
          ScriptGuards::MayWriteFile(QString::fromUtf8(text), QStringLiteral("Edit.SysVar")))
        SysVarSetValueFromText(entry, QString::fromUtf8(text), false);
    }
  } else {
    SysVarSetValue(entry, static_cast<I64>(value), false);
  }
  JobWaits waits{JT_SET_CONFIG_PARAM};
  waits.processEvents = true;
  return ScriptResult(RunCommand(17, {Text(entry->name), QVariant(SysVarFormatValue(entry, -1))}, waits));
}

int EditColor(U32 id, const char* color)
{
  const char* name = id < COLOR_PREF_COUNT ? GetDefaultColorPrefs()[id].name : "";
  return ScriptResult(RunCommand(18, {Text(name), Text(color)}));
}

int EditFont(U32 id, const char* font)
{
  const char* name = id < FONT_SLOT_COUNT ? GetFontPrefs()[id].name : "";
  return ScriptResult(RunCommand(19, {Text(name), Text(font)}));
}

int EditRefreshRate(const char* symbol, int frequency)
{
  return RunWithStoredArgs(20, Text(symbol), Decimal(frequency));
}

int EditMemZone(const char* symbol, const char* zone)
{
  return RunWithStoredArgs(21, Text(symbol), Text(zone));
}

int EditDisplayFormat(const char* symbol, int format)
{
  return ScriptResult(RunCommand(22, {Text(symbol), QVariant(format)}));
}

int ViewData(const char* expression)
{
  return ScriptResult(RunCommand(131, {Text(expression)}));
}

int ViewMemoryMap(const char* location)
{
  return ScriptResult(RunCommand(132, {Text(location)}));
}

int ViewSource(const char* location)
{
  return ScriptResult(RunCommand(133, {Text(location)}));
}

int ViewDisassembly(const char* location)
{
  return ScriptResult(RunCommand(134, {Text(location)}));
}

int ViewCallGraph(const char* function)
{
  return ScriptResult(RunCommand(135, {Text(function)}));
}

int ViewInstTrace(int stackPosition)
{
  return ScriptResult(RunCommand(136, {QVariant(stackPosition)}));
}

int ViewMemory(U32 address)
{
  return ScriptResult(RunCommand(137, {Hex8(address)}));
}

int ViewLine(int line)
{
  return ScriptResult(RunCommand(138, {QVariant(line)}));
}

int ViewPC()
{
  return ScriptResult(RunCommand(139, {}));
}

int ViewPCLine()
{
  return ScriptResult(RunCommand(140, {}));
}

int ViewNextResult()
{
  return ScriptResult(RunCommand(141, {}));
}

int ViewPrevResult()
{
  return ScriptResult(RunCommand(142, {}));
}

int WindowShow(const char* window)
{
  return ScriptResult(RunCommand(82, {Text(window)}));
}

int WindowClose(const char* window)
{
  return ScriptResult(RunCommand(83, {Text(window)}));
}

int WindowCloseAll()
{
  return ScriptResult(RunCommand(84, {}));
}

int WindowSetDisplayFormat(const char* window, int base)
{
  return ScriptResult(RunCommand(87, {Text(window), QVariant(base)}));
}

int WindowAdd(const char* window, const char* symbol)
{
  return ScriptResult(RunCommand(88, {Text(window), Text(symbol)}));
}

int WindowInsert(const char* window, const char* symbol, const char* before)
{
  return ScriptResult(RunCommand(89, {Text(window), Text(symbol), Text(before)}));
}

int WindowRemove(const char* window, const char* symbol)
{
  return ScriptResult(RunCommand(90, {Text(window), Text(symbol)}));
}

int WindowClear(const char* window)
{
  return ScriptResult(RunCommand(91, {Text(window)}));
}

int WindowExpandAll(const char* window)
{
  return ScriptResult(RunCommand(92, {Text(window)}));
}

int WindowCollapseAll(const char* window)
{
  return ScriptResult(RunCommand(93, {Text(window)}));
}

int WindowShowFullScreen(int on)
{
  return ScriptResult(RunCommand(94, {Decimal(on)}));
}

int ToolbarShow(const char* toolbar)
{
  return ScriptResult(RunCommand(95, {Text(toolbar)}));
}

int ToolbarClose(const char* toolbar)
{
  return ScriptResult(RunCommand(96, {Text(toolbar)}));
}

}  // namespace KAPI
