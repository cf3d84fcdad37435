// Placeholder until the tests come.
#include <gtest/gtest.h>
