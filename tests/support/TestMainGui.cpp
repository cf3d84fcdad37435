// Test main for GUI tests: a QApplication on the offscreen platform with a
// fixed font, so sizes and pixels do not depend on the machine.
#include "tests/support/SanitizerDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
  // ctest hands over only the first entry of a test's environment list, so
  // the fixed hash seed and DPI are set here (before anything hashes).
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_HASH_SEED", "0", 0);
  setenv("QT_FONT_DPI", "96", 0);
  QApplication app(argc, argv);
  std::setlocale(LC_ALL, "C");
  QFont font("DejaVu Sans");
  font.setPointSize(9);
  QApplication::setFont(font);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
