// The value storage behind the system-variable table, for the table's own
// operations and the value kinds. Numbers are loaded and stored atomically:
// the libraries below the command layer read them from any thread through
// core/PrefValues, and the device thread reads the three interface fields.
// Texts are copied under one lock for the same reason.
#pragma once

#include "commands/SysVars.h"

#include <mutex>

// One slot per variable in each block; a variable uses the slot of its kind.
struct SysVarBlock {
  U32 number32[SYSVAR_COUNT];
  U64 number64[SYSVAR_COUNT];
  char text[SYSVAR_COUNT][SYSVAR_TEXT_SIZE];
};
extern SysVarBlock g_Current;
extern const SysVarBlock g_Defaults;
extern SysVarBlock g_Backup;
// The trace core clock's default, which the target device sets.
extern U64 g_TraceCoreClockDefault;
extern SYSVAR g_SysVars[SYSVAR_COUNT];

inline U32 SysVarLoad32(const void* p)
{
  return __atomic_load_n(static_cast<const U32*>(p), __ATOMIC_RELAXED);
}
inline void SysVarStore32(void* p, U32 value)
{
  __atomic_store_n(static_cast<U32*>(p), value, __ATOMIC_RELAXED);
}
inline U64 SysVarLoad64(const void* p)
{
  return __atomic_load_n(static_cast<const U64*>(p), __ATOMIC_RELAXED);
}
inline void SysVarStore64(void* p, U64 value)
{
  __atomic_store_n(static_cast<U64*>(p), value, __ATOMIC_RELAXED);
}

// Guards every text slot against a reader on another thread.
std::mutex& SysVarTextLock();

bool SysVarIs64(const SYSVAR* entry);
// Stores a number into a value or backup slot of the entry's width.
void SysVarStoreNumber(const SYSVAR* entry, void* slot, U64 value);
U64 SysVarLoadNumber(const SYSVAR* entry, const void* slot);
// The entry enters the registry of variables set since the last binding.
void SysVarMarkOverridden(const SYSVAR* entry);
// Empties that registry.
void SysVarClearOverridden();
// After a new current value: the core's block separators follow their preferences.
void SysVarValueStored(const SYSVAR* entry);
