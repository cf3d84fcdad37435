/*
 * Looks up command records by index and hands out the two alias tables. A lookup gives a usable
 * pointer in each case: an index outside the table or without a record yields the shared end
 * record. GetCommandRecord copies what GetCommandInfo points to, so a change to the copy does not
 * reach the table.
 */
#include "commands/CommandTable.h"

#include "commands/CommandRecords.h"

namespace {

const COMMAND_ALIAS kCommandAliases[] = {
  {"Trace", "Trace.Add"},
  {"Watch", "Watch.Add"},
  {"Window.SetNumberBase", "Window.SetDisplayFormat"},
  {"Break.Edit", "Edit.Break"},
  {"Project.SetPeripheralFile", "Project.AddSvdFile"},
  {"Project.SetRootPath", "Project.AddRootPath"},
  {"Debug.SetNextStmnt", "Debug.SetNextStatement"},
  {"Debug.ReadIntoTraceCache", "Debug.ReadIntoInstCache"},
  {"Project.SetTIFScanChain", "Project.SetJTAGConfig"},
  {"Edit.KestrelSettings", "Tools.KestrelSettings"},
  {"Edit.Preferences", "Tools.Preferences"},
  {"Edit.TraceSettings", "Tools.TraceSettings"},
  {"Edit.SysVars", "Tools.SysVars"},
  {"Edit.Find", "Find.Text"},
  {"View.InstrTrace", "View.InstTrace"},
  {"Help.Manual", "Help.UserGuide"},
  {nullptr, nullptr},
};

const HOTKEY_ALIAS kHotkeyAliases[] = {
  {"Ctrl++", "Ctrl+="},
  {"Alt++", "Alt+="},
  {"+", "="},
  {"Ctrl+F5", "F6"},
};

}  // namespace

COMMAND_INFO* GetCommandInfo(int n)
{
  if (n < 0 || n >= COMMAND_COUNT)
    return &g_EndCommandRecord;
  // The quick path needs record n at position n; the scan below finds it when the order differs.
  if (g_CommandRecords[n].Index == U32(n))
    return &g_CommandRecords[n];
  for (COMMAND_INFO& record : g_CommandRecords) {
    if (record.Index == U32(n))
      return &record;
  }
  return &g_EndCommandRecord;
}

COMMAND_INFO GetCommandRecord(int n)
{
  return *GetCommandInfo(n);
}

const COMMAND_ALIAS* GetCommandAliasTable()
{
  return kCommandAliases;
}

int GetCommandAliasCount()
{
  return int(sizeof kCommandAliases / sizeof kCommandAliases[0]);
}

const HOTKEY_ALIAS* GetHotkeyAliasTable()
{
  return kHotkeyAliases;
}

int GetHotkeyAliasCount()
{
  // Unlike the command aliases, this table has no null end pair, so a walk must stop at this
  // count.
  return int(sizeof kHotkeyAliases / sizeof kHotkeyAliases[0]);
}
