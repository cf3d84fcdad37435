/*
 * Recognises a few Thumb encodings by masking half-words and keeps no state. The two searches look
 * backwards from an address through `read16`.
 */
#include "probe/ThumbCode.h"

namespace kestrel::thumb {

unsigned ItBlockLength(uint16_t it)
{
  // The lowest set mask bit ends the block: 0x8 gives one instruction, 0x4 two.
  unsigned mask = it & 0xF;
  if (mask & 1)
    return 4;
  if (mask & 2)
    return 3;
  if (mask & 4)
    return 2;
  return 1;
}

unsigned ConditionalBranchLength(uint16_t hw1, uint16_t hw2)
{
  // Conditions 0xE and 0xF are UDF and SVC in this space, not branches.
  if ((hw1 & 0xF000) == 0xD000 && ((hw1 >> 8) & 0xF) < 0xE)
    return 2;  // B<c> T1
  if ((hw1 & 0xF500) == 0xB100)
    return 2;  // CBZ, CBNZ
  if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0xD000) == 0x8000 && ((hw1 >> 6) & 0xF) < 0xE)
    return 4;  // B<c> T3
  return 0;
}

Hint HintEndingAt(uint32_t end, const std::function<std::optional<uint16_t>(uint32_t)>& read16)
{
  if (end >= 2) {
    std::optional<uint16_t> hw = read16(end - 2);
    // An unreadable half-word is an empty optional and equals none of these values.
    if (hw == 0xBF30)
      return Hint::Wfi;
    if (hw == 0xBF20)
      return Hint::Wfe;
    if (hw == 0xBF10)
      return Hint::Yield;
    if (end >= 4 && hw) {
      std::optional<uint16_t> hw1 = read16(end - 4);
      if (hw1 == 0xF3AF) {
        if (*hw == 0x8003)
          return Hint::Wfi;
        if (*hw == 0x8002)
          return Hint::Wfe;
        if (*hw == 0x8001)
          return Hint::Yield;
      }
    }
  }
  return Hint::None;
}

std::optional<uint32_t> ItBlockStart(uint32_t addr, const std::function<std::optional<uint16_t>(uint32_t)>& read16)
{
  // An IT block holds at most four instructions of at most four bytes.
  for (uint32_t back = 2; back <= 16 && back <= addr; back += 2) {
    uint32_t it = addr - back;
    std::optional<uint16_t> hw = read16(it);
    if (!hw || !IsIt(*hw))
      continue;
    // Walking forwards confirms that `addr` starts an instruction of this block: with IT at 0x100,
    // mask 0x4 and a 4-byte first instruction, 0x102 and 0x106 match but 0x104 does not.
    uint32_t pc = it + 2;
    for (unsigned i = 0; i < ItBlockLength(*hw); ++i) {
      if (pc == addr)
        return it;
      std::optional<uint16_t> next = read16(pc);
      if (!next)
        break;
      pc += Length(*next);
    }
  }
  return std::nullopt;
}

}  // namespace kestrel::thumb
