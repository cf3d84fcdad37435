// Test main for GUI tests: a QApplication on the offscreen platform with a
// fixed font, so sizes and pixels do not depend on the machine.
#include "tests/support/SanitizerDefaults.h"
#include "tests/support/TestOutputName.h"
#ifdef TARSUS_TEST_ENGINE
#include "core/ProgramQtState.h"
#include "tests/support/EnginePerTest.h"
#endif

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
  // The fixed hash seed and DPI, also for a run by hand (before anything hashes).
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_HASH_SEED", "0", 0);
  setenv("QT_FONT_DPI", "96", 0);
  PauseLeakCheck();
  QApplication app(argc, argv);
  std::setlocale(LC_ALL, "C");
  QFont font("DejaVu Sans");
  font.setPointSize(9);
  QApplication::setFont(font);
  ResumeLeakCheck();
  // Before the flags are read: InitGoogleTest opens the output file.
  NameOutputAfterTheCtestTest();
  testing::InitGoogleTest(&argc, argv);
#ifdef TARSUS_TEST_ENGINE
  // As the program sets it at its start; the main window no longer does.
  InstallProgramQtState();
  GiveEachTestAnEngine();
#endif
  return RUN_ALL_TESTS();
}
