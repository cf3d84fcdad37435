// Where a step stopped, with the core registers there, as targetquery and as
// gdb on QEMU tell it: a step that reaches the right line one loop round or
// one call late stops at the same place with other registers.
#pragma once

#include "tests/support/ToolRunner.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test {

// A stop: "FILE:LINE PC" (FILE the file's name, "?:0" without source) and
// r0-r12, SP, LR and PC there; gdb also gives the PC and SP its frame
// returns with (0 in the outermost frame).
struct StepStop {
  std::string place;
  std::map<std::string, uint64_t> regs;
  uint64_t callerPc = 0;
  uint64_t callerSp = 0;

  uint64_t Pc() const;
};

// One run: the stop it starts at (its breakpoint) and those of its steps.
struct StepStops {
  StepStop start;
  std::vector<StepStop> stops;
};

// The registers whose values differ, as "NAME ours/gdb" joined by ", ";
// empty when all agree.
std::string RegisterDifferences(const StepStop& ours, const StepStop& gdb);

// targetquery's run with --regs: the halt's registers and each step's.
StepStops TargetQueryStops(const ToolResult& run);

// gdb's commands that print the registers and the caller's PC and SP at a
// stop, and those of one step of `kind` and its stop.
std::vector<std::string> GdbStopCommands();
std::vector<std::string> GdbStepCommands(const std::string& kind);
// The runs of gdb's output: each begins at a line "@@case" (echoed by the
// caller before the run's commands), followed by GdbStopCommands' output at
// its start and GdbStepCommands' per step.
std::vector<StepStops> GdbStepStops(const std::string& out);

}  // namespace tarsus::test
