// The data accesses of Thumb instructions, to find which instruction of a
// translated block made a bus error: without a per-instruction hook Unicorn
// leaves PC at the start of the block (or at the last hooked instruction)
// when an access faults, with the instructions before the faulting one done.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrel::thumb {

enum class Access { None, Load, Store };

// What the instruction at `pc` does to memory and, where its operands give
// it, the lowest and highest byte it may touch. `reg(n)` reads R0..R14.
struct DataAccess {
  Access kind = Access::None;
  bool known = false;  // first/last are valid
  uint32_t first = 0;
  uint32_t last = 0;
};
using Read16 = std::function<std::optional<uint16_t>(uint32_t)>;
using ReadReg = std::function<uint32_t(unsigned)>;
DataAccess DataAccessAt(uint32_t pc, const Read16& read16, const ReadReg& reg);

// The instruction in [from, end) that made a `kind` access faulting at
// `addr`: the first whose reach holds it, else the first of that kind, else
// `from`. The registers are those before the faulting instruction.
uint32_t FaultingInstruction(uint32_t from, uint32_t end, Access kind, uint32_t addr, const Read16& read16,
                             const ReadReg& reg);

}  // namespace kestrel::thumb
