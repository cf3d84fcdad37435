// What the program sets of Qt for the whole process, once, at its start and
// before its first window: Qt's messages go through the program's message
// output, numbers and dates are written in English, 8-bit text is UTF-8, and
// the settings Qt keeps carry the maker's and the program's names. The
// program's main() calls it, and the test mains of the programs that link
// the engine, so that a test case sees what the program sees.
#pragma once

void InstallProgramQtState();
