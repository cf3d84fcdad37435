// Test main for engine tests: no QApplication.
#include "tests/support/SanitizerDefaults.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
  // ctest hands over only the first entry of a test's environment list, so
  // the fixed hash seed is set here (before anything hashes).
  setenv("QT_HASH_SEED", "0", 0);
  std::setlocale(LC_ALL, "C");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
