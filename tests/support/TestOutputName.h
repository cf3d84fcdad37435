// ctest runs some programs twice, each time with a filter of cases: under
// GTEST_OUTPUT=xml:DIR/ each run writes DIR/<its ctest name>.xml, so that no
// run overwrites another's results (scripts/test-summary.py counts them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline void NameOutputAfterTheCtestTest()
{
  const char* name = std::getenv("TARSUS_TEST_NAME");
  const std::string output = GTEST_FLAG_GET(output);
  if (name && *name && output.rfind("xml:", 0) == 0 && output.back() == '/')
    GTEST_FLAG_SET(output, output + name + ".xml");
}
