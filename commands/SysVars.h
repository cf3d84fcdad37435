// The system variables and preferences: one fixed table of 84 typed values
// that commands, scripts, windows and projects share, named everywhere by
// their index (core/PrefValues.h). Variables 0-32 belong to the project and
// the session, preferences 33-83 to the user, who keeps them in the settings
// store. Each entry's value kind (ValueKinds.h) parses and formats it. The
// three interface variables live in the device object's configuration.
//
// GUI thread; the libraries below the command layer read the values through
// core/PrefValues, which the table answers once it is bound.
#pragma once

#include "core/PrefValues.h"
#include "core/Types.h"

#include <QList>
#include <QString>
#include <QStringList>

struct SYSVAR;

// The operations of a value kind, in this order.
struct SYSVAR_KIND {
  // The current value as text; 0 or a negative code (ValueKinds.h).
  int (*Format)(const SYSVAR* entry, int unused, char* buffer, U32 size);
  // Stores the value the text names, into the backup too when alsoBackup >= 1.
  int (*Parse)(const SYSVAR* entry, int alsoBackup, const char* text);
  int (*Reserved)();
  const char* (*GetName)();
};

enum : int { SYSVAR_TEXT_SIZE = 100 };  // a string value with its terminating zero

struct SYSVAR {
  const char* name;  // VAR_... or PREF_...
  const char* description;
  const SYSVAR_KIND* kind;
  void* value;               // 4 or 8 bytes, or a text buffer; null until bound
  const void* defaultValue;  // same form
  void* backup;              // a preference's own value, which the settings keep
  U32 projectSetting;        // 1: written into the project when not at its default
  const char* shortName;     // label in the editors
  const char* values;        // "Name=Value,..." or "SysVarMin=n,SysVarMax=m"
};

SYSVAR* GetSysVar(int index);
int SysVarGetIndex(const SYSVAR* entry);
// A decimal number 0-83 names that index, anything else a name in any case.
SYSVAR* FindSysVar(const QString& text);
int FindSysVarIndex(const QString& text);

// The current value (0 for a string or an entry without value).
I64 SysVarGetValue(const SYSVAR* entry);
QString SysVarGetText(const SYSVAR* entry);
// The default value of a number variable; 0 for a string variable.
I64 SysVarGetDefault(const SYSVAR* entry);
bool SysVarIsString(const SYSVAR* entry);
bool SysVarIsSelection(const SYSVAR* entry);
bool SysVarIsBool(const SYSVAR* entry);
// The current value differs from the default.
bool SysVarIsSet(const SYSVAR* entry);
// Set through a set operation since the table was last bound.
bool SysVarIsOverridden(const SYSVAR* entry);

// 0, or -1 for a string variable or no entry.
int SysVarSetValue(SYSVAR* entry, I64 value, bool alsoBackup);
// A number preference's value goes back to the user's own (its backup),
// leaving what one project set for its session behind; true when it changed.
bool SysVarRestoreBackup(SYSVAR* entry);
// The kind's parse result: 0, or a negative code.
int SysVarSetValueFromText(SYSVAR* entry, const QString& text, bool alsoBackup);
// The value a text names, without storing it; *ok false when it names none
// (always for a string variable).
I64 SysVarParseValue(const SYSVAR* entry, const QString& text, bool* ok);
// The text of a value; -1 means the current value. Nothing is stored.
QString SysVarFormatValue(const SYSVAR* entry, I64 value);
QString SysVarFormatTimestampFormat(I64 value);

// A selection's value names and values in list order; empty otherwise.
QStringList SysVarGetValueNames(const SYSVAR* entry);
QList<I64> SysVarGetValues(const SYSVAR* entry);
// The smallest and the largest value joined by " - ".
QString SysVarGetValueRangeText(const SYSVAR* entry);

// Binds the interface variables to the device object (creating it), resets
// every value and backup to its default and empties the set registry; from
// then on the table answers core/PrefValues.
void SysVarsBindDeviceValues();
// Defaults that follow the target device: the trace core clock is the
// board's own where it is known (the simulated MPS2-AN386 runs at 25 MHz),
// else the table's. A value set since the binding stays; an unset one moves
// to the new default. True when the current value changed.
bool SysVarsFollowTargetDevice(const QString& device);
// The trace core clock a device runs at; 0 when it is not known.
U64 SysVarTargetCoreClock(const QString& device);
// The preferences from and to the settings map (AppData/Preferences/Preferences/<name>).
void SysVarsLoadPreferences();
void SysVarsSavePreferences();
// The indices of the variables written into the project.
const QList<int>& GetSysVarIndexList();
