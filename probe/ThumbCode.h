// The little Thumb decoding the simulated core needs beside Unicorn:
// instruction lengths, IT blocks, sleep hints and coprocessor encodings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrel::thumb {

// Length in bytes of the instruction whose first half-word is `hw1`.
inline unsigned Length(uint16_t hw1)
{
  return (hw1 & 0xF800) >= 0xE800 ? 4 : 2;
}

// IT with a non-zero mask (0xBFx0 with mask 0 is a hint such as NOP or WFE).
inline bool IsIt(uint16_t hw)
{
  return (hw & 0xFF00) == 0xBF00 && (hw & 0x000F) != 0;
}

// Instructions in the block an IT instruction opens (1 to 4).
unsigned ItBlockLength(uint16_t it);

enum class Hint { None, Wfi, Wfe, Yield };

// A 16-bit or 32-bit WFI, WFE or YIELD ending at `end` (the address after
// it), read through `read16`.
Hint HintEndingAt(uint32_t end, const std::function<std::optional<uint16_t>(uint32_t)>& read16);

// 32-bit encodings of the coprocessor and floating-point space.
inline bool IsCoprocessor(uint16_t hw1)
{
  return (hw1 & 0xEC00) == 0xEC00;
}

// UDF (16-bit 0xDExx or 32-bit 0xF7Fx 0xAxxx).
inline bool IsUdf(uint16_t hw1, uint16_t hw2)
{
  return (hw1 & 0xFF00) == 0xDE00 || ((hw1 & 0xFFF0) == 0xF7F0 && (hw2 & 0xF000) == 0xA000);
}

// Length of a conditional branch (B<c>, CBZ, CBNZ) whose half-words are
// `hw1` and `hw2`, or 0 for any other instruction.
unsigned ConditionalBranchLength(uint16_t hw1, uint16_t hw2);

// When `addr` is an instruction inside an IT block (not the IT itself), the
// address of that block's IT instruction.
std::optional<uint32_t> ItBlockStart(uint32_t addr, const std::function<std::optional<uint16_t>(uint32_t)>& read16);

}  // namespace kestrel::thumb
