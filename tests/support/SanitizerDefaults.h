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
