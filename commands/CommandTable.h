// The command table: every operation a user can ask for has a fixed index
// 0 to 352 and one static record that binds it to its script declaration,
// hot key, help and tip texts, the object name of the action that carries it
// and the system variable it sets. The table is built before main and never
// resized; only the linked action changes (ActionLinking.h). Every lookup
// that finds nothing yields the end record, whose Index is 353, so callers
// test Index > 352 or a null pAction instead of a null pointer.
// GUI thread only.
#pragma once

#include "core/Types.h"

#include <QString>

class QAction;

// A script entry point as the interpreter calls it: up to eight 64-bit
// arguments, unpacked into the typed parameters of the record's prototype
// (ScriptEntries.h, ScriptEntryAdapter.h).
typedef int (*KAPI_ENTRY)(U64, U64, U64, U64, U64, U64, U64, U64);

enum : int {
  COMMAND_COUNT = 353,     // records 0 to 352; 353 is the end record's index
  COMMAND_NO_SYSVAR = 84,  // SysVarID of a command that sets no system variable
};

struct COMMAND_INFO {
  U32 Index;
  bool IsListed;      // in the console help; the console echoes its calls
  bool IsRepeatable;  // may stand more than once in a project's settings
  bool HasRawArgs;    // SetCommandArgs stores the arguments unchanged
  bool EchoAfterRun;  // echoed after the handler ran, not when triggered
  KAPI_ENTRY pHandler;
  QString Hotkey;       // portable key text ("Ctrl+Shift+L"); empty for none
  QString Prototype;    // script declaration; empty for interface-only actions
  QString ArgNames;     // argument labels of the help table
  QString Description;  // the action's status tip
  QString ShortText;    // the action's tool tip, followed by the hot key
  QString ActionName;   // object name of the carrying QAction
  QAction* pAction;     // the action linked last; owned by its window
  U32 SysVarID;         // the system variable the command sets, or COMMAND_NO_SYSVAR
};

// The record itself, for action linking; the end record when n is none.
COMMAND_INFO* GetCommandInfo(int n);
// A copy of the record, or of the end record.
COMMAND_INFO GetCommandRecord(int n);

// Older command names: each pair's members stand for each other. The table
// ends with a pair of null texts.
struct COMMAND_ALIAS {
  const char* first;
  const char* second;
};
const COMMAND_ALIAS* GetCommandAliasTable();
int GetCommandAliasCount();  // the pairs, the end pair included

// A key press of the alternative text reaches the commands of the stored hot key.
struct HOTKEY_ALIAS {
  const char* hotkey;
  const char* alternative;
};
const HOTKEY_ALIAS* GetHotkeyAliasTable();
int GetHotkeyAliasCount();
