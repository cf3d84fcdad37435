// The preferences that the core's own helpers read. Their values live in the
// command layer's system-variable table, which installs the reader; until
// then, and for an id the reader does not answer, each has its default.
#pragma once

#include "core/Types.h"

// Indexes in the system-variable table.
enum CORE_PREF_IDS {
  PREF_SHOW_SYMBOL_ICONS = 38,             // no=0, yes=1; default 0
  PREF_SHOW_PROJECT_WARNINGS_DIALOG = 39,  // no=0, yes=1; default 1
  PREF_DIALOG_SHOW_DNSA = 55,              // no=0, yes=1; default 1
  PREF_SESSION_SAVE_FLAGS = 75,            // DISABLE_SAVE_* bits; default 0
};

// True with the current value in *value, false for an id it does not know.
typedef bool (*PREF_VALUE_READER)(int id, I64* value);
void SetPrefValueReader(PREF_VALUE_READER reader);

I64 GetPrefValue(int id);
