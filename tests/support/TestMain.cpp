// Test main for engine tests: no QApplication.
#include "tests/support/SanitizerDefaults.h"
#include "tests/support/TestOutputName.h"
#ifdef TARSUS_TEST_ENGINE
#include "tests/support/EnginePerTest.h"
#endif

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
  // The fixed hash seed, also for a run by hand (before anything hashes).
  setenv("QT_HASH_SEED", "0", 0);
  std::setlocale(LC_ALL, "C");
  // Before the flags are read: InitGoogleTest opens the output file.
  NameOutputAfterTheCtestTest();
  testing::InitGoogleTest(&argc, argv);
#ifdef TARSUS_TEST_ENGINE
  GiveEachTestAnEngine();
#endif
  return RUN_ALL_TESTS();
}
