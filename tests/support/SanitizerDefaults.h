// Leak reports that belong to Qt's and the system's own one-time allocations
// (platform plugin, screens, fonts), not to our code, and to the
// debug-information library: on damaged data it drops objects of its own
// (the operations of a location list it could not read whole), and its
// frames keep no frame pointers, so a report ends at its allocator and
// cannot name the caller. Included once per test main, fuzzer and tool.
#pragma once

extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libQt5Core.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libQt5Widgets.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:_dwarf_get_alloc\n";
}

// Freed memory is overwritten: a stale pointer read inside Qt, whose code
// the sanitizer does not watch, would otherwise find the old contents intact
// (the quarantine keeps them) and pass where a release build crashes.
extern "C" const char* __asan_default_options()
{
  return "max_free_fill_size=4096";
}

#if defined(__SANITIZE_ADDRESS__)
#define TARSUS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARSUS_LEAK_CHECK 1
#endif
#endif
#ifdef TARSUS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Qt's start-up (QApplication, its platform plugin, the first font) keeps
// objects it never frees. Allocated between these two calls they are left
// out of the leak check, so a GUI test whose own code leaks nothing leaves no
// leak to match against the suppressions above: that match symbolizes, which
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
