// targetquery's runs on one program in one process (its --batch): the
// process start and the program's load, most of a short run's cost, once
// for all the runs instead of once per run.
#pragma once

#include "tests/support/ToolRunner.h"

#include <string>
#include <vector>

namespace tarsus::test {

// Runs each entry of `runs` (targetquery's options of one run, without the
// program and the device) on `elf` and `device`, one after another. Each
// result reads as the run's own process would have given it: its output
// lines, its failure text and its exit status; a run the process did not
// reach fails with the process's standard error.
// With `processes` above 1 the runs are shared out, in order, among that
// many processes side by side: a run mostly waits for the simulated target.
std::vector<ToolResult> RunTargetQueryBatch(const std::string& elf, const std::string& device,
                                            const std::vector<std::vector<std::string>>& runs, int processes = 1);

}  // namespace tarsus::test
