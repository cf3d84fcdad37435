// The common Qt headers and GoogleTest, which every test translation unit
// includes; precompiled once for all test programs.
#pragma once
#include "TarsusPch.h"
#ifdef __cplusplus
#include <gtest/gtest.h>
#endif
