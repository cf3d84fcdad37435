// What targetquery prints of the call stack and of symbol values at a halt:
// the frames as the call stack window shows them, each frame's locals, and
// named values with their children.
#pragma once

#include "core/Types.h"

#include <functional>
#include <string>
#include <vector>

struct CallStackOptions {
  bool backtrace = false;
  bool locals = false;
  std::vector<std::string> evals;
  std::vector<std::string> tooltips;
  int frame = 0;  // selected before the evaluations
  int depth = 2;
  int repeat = 0;  // unwinds timed after the first, caches cold each time
  int refresh = 0;  // re-evaluations of every --eval expression, timed, caches warm
  bool Any() const { return backtrace || locals || !evals.empty() || !tooltips.empty() || repeat > 0 || refresh > 0; }
};

// Sets up the register-set table and the instruction cache for the loaded
// core and program (once, after both are loaded).
void SetUpCallStack();
// Unwinds the halted target to the end, turning the event loop through
// `wait` (condition, time-out in ms), then prints what the options ask for.
// 0, or -1 when the unwind did not complete in time.
int PrintCallStack(const CallStackOptions& options,
                   const std::function<bool(const std::function<bool()>&, U32)>& wait);
