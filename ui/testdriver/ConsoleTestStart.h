// The console test driver at the program's start: when TARSUS_TEST_CONSOLE
// names a file, its lines run through the driver (ConsoleTestDriver.h) once
// the event loop runs; the main window then closes asking nothing and the
// program ends with the driver's exit code. Only a program built with
// TARSUS_TEST_DRIVER calls it, so that no other build reads the variable.
#pragma once

// GUI thread, with the main window shown.
void ArmConsoleTestDriver();
