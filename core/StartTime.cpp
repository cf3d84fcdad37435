/*
 * Holds one monotonic start point, which recording overwrites, so changes to the system clock
 * cannot distort the elapsed milliseconds.
 */
#include "core/StartTime.h"

#include <chrono>

namespace {
std::chrono::steady_clock::time_point g_programStart = std::chrono::steady_clock::now();
}

void RecordProgramStart()
{
  g_programStart = std::chrono::steady_clock::now();
}

I64 GetMsSinceProgramStart()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_programStart)
    .count();
}
