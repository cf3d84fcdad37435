/*
 * Works out which bytes a Thumb load or store would touch with the given register values, and uses
 * that to pin a faulting address on one instruction of a block. DataAccessAt fetches the
 * half-words and passes them to the 16-bit or 32-bit decoder; FaultingInstruction walks the block
 * through it and ranks the candidates. Nothing is kept between calls: code and registers come in
 * through the two callbacks.
 */
#include "probe/ThumbAccess.h"

#include "probe/ThumbCode.h"

namespace kestrel::thumb {

namespace {

// The last byte is inclusive, so `bytes` must not be 0; callers that count a register list test
// for an empty one first.
DataAccess Range(Access kind, uint32_t first, uint32_t bytes)
{
  return DataAccess{kind, true, first, first + bytes - 1};
}

DataAccess Unknown(Access kind)
{
  return DataAccess{kind, false, 0, 0};
}

Access LoadIf(bool load)
{
  return load ? Access::Load : Access::Store;
}

// PC reads as the instruction's address plus 4, and literal addressing rounds that down to a word:
// pc 0x102 gives 0x104.
uint32_t Literal(uint32_t pc)
{
  return (pc + 4) & ~3u;
}

unsigned Bits(uint32_t v)
{
  return static_cast<unsigned>(__builtin_popcount(v));
}

DataAccess Decode16(uint32_t pc, uint16_t hw, const ReadReg& reg)
{
  unsigned rn = (hw >> 3) & 7;
  bool load = hw & 0x0800;
  if ((hw & 0xF800) == 0x4800)  // LDR (literal)
    return Range(Access::Load, Literal(pc) + (hw & 0xFFu) * 4, 4);
  if ((hw & 0xF000) == 0x5000) {  // register offset: STR STRH STRB LDRSB LDR LDRH LDRB LDRSH
    static const uint32_t kSize[8] = {4, 2, 1, 1, 4, 2, 1, 2};
    unsigned op = (hw >> 9) & 7;
    // Bit 11 is clear for LDRSB (op 3) although it loads, so the direction comes from op here.
    return Range(LoadIf(op >= 3), reg(rn) + reg((hw >> 6) & 7), kSize[op]);
  }
  if ((hw & 0xE000) == 0x6000) {  // STR/LDR word or byte, immediate
    bool byte = hw & 0x1000;
    uint32_t imm = (hw >> 6) & 31;
    return Range(LoadIf(load), reg(rn) + (byte ? imm : imm * 4), byte ? 1 : 4);
  }
  if ((hw & 0xF000) == 0x8000)  // STRH/LDRH immediate
    return Range(LoadIf(load), reg(rn) + ((hw >> 6) & 31) * 2, 2);
  if ((hw & 0xF000) == 0x9000)  // SP-relative
    return Range(LoadIf(load), reg(13) + (hw & 0xFFu) * 4, 4);
  if ((hw & 0xFE00) == 0xB400) {  // PUSH
    // Bit 8 adds LR to the low registers. The range ends just below the old SP.
    uint32_t bytes = 4 * (Bits(hw & 0xFF) + ((hw >> 8) & 1));
    return bytes ? Range(Access::Store, reg(13) - bytes, bytes) : DataAccess{};
  }
  if ((hw & 0xFE00) == 0xBC00) {  // POP
    uint32_t bytes = 4 * (Bits(hw & 0xFF) + ((hw >> 8) & 1));
    return bytes ? Range(Access::Load, reg(13), bytes) : DataAccess{};
  }
  if ((hw & 0xF000) == 0xC000) {  // STM/LDM
    uint32_t bytes = 4 * Bits(hw & 0xFF);
    return bytes ? Range(LoadIf(load), reg((hw >> 8) & 7), bytes) : DataAccess{};
  }
  return {};
}

DataAccess Decode32(uint32_t pc, uint16_t hw1, uint16_t hw2, const ReadReg& reg)
{
  unsigned rn = hw1 & 0xF;
  bool load = hw1 & 0x10;
  auto base = [&] { return rn == 15 ? Literal(pc) : reg(rn); };
  if ((hw1 & 0xFE40) == 0xE800) {  // load/store multiple
    unsigned op = (hw1 >> 7) & 3;
    uint32_t bytes = 4 * Bits(hw2);
    if ((op != 1 && op != 2) || bytes == 0)
      return {};
    uint32_t b = reg(rn);
    // Op 1 goes up from the base, op 2 ends just below it: base 0x20000100 with three registers
    // covers 0x200000F4 to 0x200000FF.
    return Range(LoadIf(load), op == 1 ? b : b - bytes, bytes);
  }
  if ((hw1 & 0xFE40) == 0xE840) {  // dual, exclusive, table branch
    bool p = hw1 & 0x100, u = hw1 & 0x80, w = hw1 & 0x20;
    uint32_t imm = (hw2 & 0xFFu) * 4;
    if (p || w) {  // LDRD/STRD
      uint32_t b = base();
      // Without p the offset is applied after the access, so the base alone is the address.
      return Range(LoadIf(load), p ? (u ? b + imm : b - imm) : b, 8);
    }
    if (!u)  // LDREX/STREX
      return Range(LoadIf(load), reg(rn) + imm, 4);
    // Table branches and the byte and half-word exclusives end here with only their direction.
    return Unknown(LoadIf(load));
  }
  if ((hw1 & 0xFE00) == 0xF800) {  // load/store single
    if (((hw1 >> 5) & 3) == 3)
      return {};
    uint32_t size = 1u << ((hw1 >> 5) & 3);
    if (rn == 15) {
      uint32_t imm = hw2 & 0xFFF;
      return Range(Access::Load, (hw1 & 0x80) ? Literal(pc) + imm : Literal(pc) - imm, size);
    }
    if (hw1 & 0x80)
      return Range(LoadIf(load), reg(rn) + (hw2 & 0xFFF), size);
    if (hw2 & 0x800) {
      bool p = hw2 & 0x400, u = hw2 & 0x200;
      uint32_t imm = hw2 & 0xFF;
      uint32_t b = reg(rn);
      return Range(LoadIf(load), p ? (u ? b + imm : b - imm) : b, size);
    }
    if ((hw2 & 0x0FC0) == 0)
      return Range(LoadIf(load), reg(rn) + (reg(hw2 & 0xF) << ((hw2 >> 4) & 3)), size);
    return Unknown(LoadIf(load));
  }
  // The second test leaves out 0xEC40 to 0xEC5F, the two-register coprocessor moves, which touch
  // no memory.
  if ((hw1 & 0xEE00) == 0xEC00 && (hw1 & 0xFFE0) != 0xEC40) {  // coprocessor and floating-point
    if ((hw1 & 0xFF20) == 0xED00) {  // VLDR/VSTR
      uint32_t imm = (hw2 & 0xFFu) * 4;
      uint32_t b = base();
      return Range(LoadIf(load), (hw1 & 0x80) ? b + imm : b - imm, (hw2 & 0x0F00) == 0x0B00 ? 8 : 4);
    }
    return Unknown(LoadIf(load));
  }
  return {};
}

}  // namespace

DataAccess DataAccessAt(uint32_t pc, const Read16& read16, const ReadReg& reg)
{
  std::optional<uint16_t> hw1 = read16(pc);
  if (!hw1)
    return {};
  if (Length(*hw1) == 2)
    return Decode16(pc, *hw1, reg);
  std::optional<uint16_t> hw2 = read16(pc + 2);
  return hw2 ? Decode32(pc, *hw1, *hw2, reg) : DataAccess{};
}

uint32_t FaultingInstruction(uint32_t from, uint32_t end, Access kind, uint32_t addr, const Read16& read16,
                             const ReadReg& reg)
{
  std::optional<uint32_t> firstUnknown, firstOfKind;
  for (uint32_t pc = from; pc < end;) {
    std::optional<uint16_t> hw1 = read16(pc);
    // Without this half-word the instruction's length is unknown too, so the walk cannot go on.
    if (!hw1)
      break;
    DataAccess a = DataAccessAt(pc, read16, reg);
    if (a.kind == kind) {
      // Unsigned wrap lets one comparison check both ends: an address below `first` gives a huge
      // difference.
      if (a.known && addr - a.first <= a.last - a.first)
        return pc;
      if (!a.known && !firstUnknown)
        firstUnknown = pc;
      if (!firstOfKind)
        firstOfKind = pc;
    }
    pc += Length(*hw1);
  }
  // An unknown reach ranks above a known one that missed the address, since it may still hold it.
  return firstUnknown ? *firstUnknown : firstOfKind ? *firstOfKind : from;
}

}  // namespace kestrel::thumb
