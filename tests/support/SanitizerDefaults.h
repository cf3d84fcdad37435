// Leak reports that belong to Qt's and the system's own one-time allocations
// (platform plugin, screens, fonts), not to our code. Included once per test main.
#pragma once

extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libQt5Core.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libQt5Widgets.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libdbus-1.so\n";
}
