// The value kinds of the system variables: small tables of operations that
// turn a variable's current value into text and a text into its value, with
// the variable's values text as the rule. A selection's values text lists
// "Name=Value" entries separated by ","; the numeric kinds carry a range
// "SysVarMin=n,SysVarMax=m" (names in any case, numbers decimal, "-"
// decimal or "0x" hexadecimal). Texts are written with the program's own
// bounded formatter, never longer than the buffer.
//
// Result codes: 0 success; -1 no entry, value or text, a text too long for a
// string, or no list entry of that name; -2 a negative text for an unsigned
// kind, or no list entry with the value; -3 value out of range; -4 malformed
// text, values list or range text.
#pragma once

#include "commands/SysVars.h"

extern const SYSVAR_KIND SYSVAR_KIND_SELECTION;  // "string selection": a value of its list
extern const SYSVAR_KIND SYSVAR_KIND_UINT;       // "unsigned int": U32, range checked
extern const SYSVAR_KIND SYSVAR_KIND_INT;        // "signed int": 32-bit signed, range checked
extern const SYSVAR_KIND SYSVAR_KIND_SPEED;      // "unsigned int" shown as an interface speed
extern const SYSVAR_KIND SYSVAR_KIND_STRING;     // "string": a text below 100 bytes
extern const SYSVAR_KIND SYSVAR_KIND_U64;        // "unsigned long long": U64, no range

// The hexadecimal digits at *cursor (behind "0x"), as 32 bits; 0 when there
// are digits, -4 when none; -3 when they exceed 32 bits. The cursor moves on.
int SYSVAR_ParseHex(const char** cursor, U32* value);
// One list entry at *cursor: its name (at most 63 characters kept) and its
// value, an implicit one being the previous value plus 1; the cursor moves
// behind the next ",". 0, 1 at the end of the list, or -4 when malformed.
int SYSVAR_ParseListEntry(const char** cursor, char name[64], I32* value, I32* previous);
// The bounds of a range text, its numbers read as 32 bits; -4 when it is malformed.
int SYSVAR_ParseRange(const char* text, I64* minimum, I64* maximum);
