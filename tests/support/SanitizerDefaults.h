// The sanitizers' defaults for a test main, fuzzer or tool: the project's
// leak suppressions and overwritten freed memory. Included once per program.
#pragma once

#include "tests/support/LeakSuppressions.h"

extern "C" const char* __lsan_default_suppressions()
{
  return kLeakSuppressions;
}

// Freed memory is overwritten: a stale pointer read inside Qt, whose code
// the sanitizer does not watch, would otherwise find the old contents intact
// (the quarantine keeps them) and pass where a release build crashes.
extern "C" const char* __asan_default_options()
{
  return "max_free_fill_size=4096";
}

#ifdef TARSUS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Qt's start-up (QApplication, its platform plugin, the first font) keeps
// objects it never frees. Allocated between these two calls they are left
// out of the leak check, so a GUI test whose own code leaks nothing leaves no
// leak to match against the suppressions: that match symbolizes, which
// reads the debug information of every loaded library and cost about half
// of each GUI test process.
inline void PauseLeakCheck()
{
#ifdef TARSUS_LEAK_CHECK
  __lsan_disable();
#endif
}

inline void ResumeLeakCheck()
{
#ifdef TARSUS_LEAK_CHECK
  __lsan_enable();
#endif
}
