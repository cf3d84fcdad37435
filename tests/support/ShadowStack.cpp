/*
 * Turns a trace of executed addresses into counts of frames per function and call level. Functions
 * reads the ELF symbols into a list sorted by start address, which ShadowStack relies on for its
 * binary search. ShadowStack walks neighbouring addresses and uses the disassembly to tell calls
 * and returns from other changes of function. Describe looks the starts up in the same list to
 * print names.
 */
#include "tests/support/ShadowStack.h"

#include <algorithm>

namespace tarsus::test {

// readelf's FUNC symbols with a size, by start (one per start).
std::vector<Function> Functions(const std::string& elf)
{
  std::map<uint32_t, Function> byStart;
  for (const RefSymbol& s : ReadelfSymbols(elf))
    if (s.type == "FUNC" && s.size > 0 && s.ndx != "UND" && s.ndx != "ABS") {
      // Bit 0 of an ARM function symbol marks Thumb code and is no part of the address: 0x101
      // becomes 0x100, which matches the trace.
      const uint32_t start = static_cast<uint32_t>(s.value & ~1ull);
      // emplace keeps the first symbol at a start, so later aliases of it are dropped.
      byStart.emplace(start, Function{start, static_cast<uint32_t>(start + s.size), s.name});
    }
  std::vector<Function> functions;
  for (auto& f : byStart)
    functions.push_back(f.second);
  return functions;
}

bool IsCall(const RefInstruction& i)
{
  return i.mnemonic == "bl" || i.mnemonic == "blx";
}

bool IsReturn(const RefInstruction& i)
{
  // The prefix test also accepts forms with a suffix, such as "bxeq".
  if (i.mnemonic.rfind("bx", 0) == 0 && i.operands == "lr")
    return true;
  return (i.mnemonic.rfind("pop", 0) == 0 || i.mnemonic.rfind("ldmia", 0) == 0) &&
         i.operands.find("pc}") != std::string::npos;
}

LevelCounts ShadowStack(const std::vector<uint32_t>& oldestFirst, const std::vector<Function>& functions,
                        const std::vector<RefInstruction>& lines)
{
  std::map<uint32_t, const RefInstruction*> at;
  for (const RefInstruction& l : lines)
    at[static_cast<uint32_t>(l.addr)] = &l;
  auto functionOf = [&](uint32_t a) -> uint32_t {
    auto it = std::upper_bound(functions.begin(), functions.end(), a,
                               [](uint32_t x, const Function& f) { return x < f.start; });
    // The candidate is the last function starting at or before the address. Its end is exclusive,
    // so an address in a gap gets 0xFFFFFFFF.
    if (it == functions.begin() || a >= (it - 1)->end)
      return 0xFFFFFFFF;
    return (it - 1)->start;
  };
  std::vector<std::pair<uint32_t, int>> frames;  // (function, depth) of every frame opened
  int depth = 0;
  // The trace must hold at least one address; its function opens depth 0.
  frames.push_back({functionOf(oldestFirst[0]), 0});
  for (size_t i = 1; i < oldestFirst.size(); ++i) {
    const uint32_t previous = oldestFirst[i - 1], current = oldestFirst[i];
    const uint32_t from = functionOf(previous), to = functionOf(current);
    auto inst = at.find(previous);
    // The timeline sees changes of function only: a function calling itself
    // stays on its level.
    const bool taken = inst != at.end() && current != previous + uint32_t(inst->second->length) && from != to;
    if (taken && IsCall(*inst->second))
      frames.push_back({to, ++depth});
    else if (taken && IsReturn(*inst->second))
      --depth;
    else if (from != to)
      frames.push_back({to, depth});
  }
  // Depth goes negative when the trace returns out of the function it began in. If a frame was
  // recorded at -1, adding 1 to all makes that frame level 0 and the first one level 1.
  int lowest = 0;
  for (auto& f : frames)
    lowest = std::min(lowest, f.second);
  LevelCounts counts;
  for (auto& f : frames)
    ++counts[{f.first, static_cast<uint32_t>(f.second - lowest)}];
  return counts;
}

std::string Describe(const LevelCounts& counts, const std::vector<Function>& functions)
{
  std::string text;
  for (auto& c : counts) {
    // Addresses outside the known functions were counted under 0xFFFFFFFF and print as "?".
    auto f = std::find_if(functions.begin(), functions.end(),
                          [&](const Function& x) { return x.start == c.first.first; });
    text += (f == functions.end() ? std::string("?") : f->name) + "@" + std::to_string(c.first.second) + "=" +
            std::to_string(c.second) + " ";
  }
  return text;
}

}  // namespace tarsus::test
