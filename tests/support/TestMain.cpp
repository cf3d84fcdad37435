// Test main for engine tests: no QApplication.
#include "tests/support/SanitizerDefaults.h"

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
  std::setlocale(LC_ALL, "C");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
