// A reference for the timeline's call levels: a shadow stack walked over a
// trace in execution order with objdump's calls and returns.
#pragma once

#include "tests/support/CrossTools.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarsus::test {

struct Function {
  uint32_t start;
  uint32_t end;
  std::string name;
};

// readelf's FUNC symbols with a size, by start (one per start).
std::vector<Function> Functions(const std::string& elf);

bool IsCall(const RefInstruction& i);
bool IsReturn(const RefInstruction& i);

typedef std::map<std::pair<uint32_t, uint32_t>, int> LevelCounts;  // (function start, level) -> blocks

// A shadow stack over the trace in execution order: a taken call to another
// function pushes a frame, a taken return to another function pops one, any
// other change of function replaces the frame on its level. Levels are
// relative to the lowest frame.
LevelCounts ShadowStack(const std::vector<uint32_t>& oldestFirst, const std::vector<Function>& functions,
                        const std::vector<RefInstruction>& lines);

// "name@level=count ..." for a failure message.
std::string Describe(const LevelCounts& counts, const std::vector<Function>& functions);

}  // namespace tarsus::test
