// Raw Thumb encoding analysis for Cortex-M: instruction length, control
// flow, targets, literal addresses, stack-pointer changes and IT blocks.
// Works on halfwords only, so it is fast and independent of the disassembler.
#pragma once

#include "core/Types.h"

#include <string>

namespace cortexm {

// The first halfword of a 32-bit Thumb instruction starts with 0b11101,
// 0b11110 or 0b11111.
inline bool IsWidePrefix(U16 hw) { return (hw >> 11) >= 0x1D; }
inline int ThumbLength(U16 hw1) { return IsWidePrefix(hw1) ? 4 : 2; }

// Halfwords around one instruction: hw[at] is the halfword at `address`.
struct CodeWindow {
  static constexpr int kMaxBefore = 7;   // an IT instruction is at most 14 bytes back
  static constexpr int kMaxAfter = 2;
  U64 address = 0;
  U16 hw[kMaxBefore + kMaxAfter] = {};
  int before = 0;   // valid halfwords before `address`
  int after = 0;    // valid halfwords from `address` on (0 to 2)

  bool Has(int rel) const { return rel < after && rel >= -before; }
  U16 At(int rel) const { return hw[kMaxBefore + rel]; }
  void Set(int rel, U16 value) { hw[kMaxBefore + rel] = value; }
};

// Position of an instruction inside an IT block.
struct ItSlot {
  bool inBlock = false;
  U8 cond = 14;          // condition of this instruction (14 = always)
  int index = 0;         // 0 for the first instruction after the IT
  int count = 0;         // instructions in the block
  U64 itAddress = 0;
};

// The IT block that `w.address` lies in, found by looking back at most
// 14 bytes for an IT instruction whose block reaches the address.
ItSlot FindItSlot(const CodeWindow& w);

// What the debugger needs to know about one instruction.
struct ThumbInfo {
  int length = 0;        // 0: not enough bytes
  U32 flags = 0;         // CORE_INST_* bits
  U64 target = 0;        // branch target, ADR result or literal address
  I32 spChange = 0;      // a push is negative
  // Literal loads: the size and kind of the value at `target`.
  enum Literal : U8 { kNoLiteral, kWord, kFloat, kDouble, kOther };
  Literal literal = kNoLiteral;
  bool adr = false;      // address generation relative to PC
};

ThumbInfo AnalyzeThumb(const CodeWindow& w, const ItSlot& it);

// Condition names as the disassembly shows them ("EQ" ... "LE", "" for always).
const char* ConditionName(U8 cond);

// Text of the encodings the disassembler library does not decode right for
// M-profile v8 cores (IT, SG, TT*, BXNS, BLXNS, MRS/MSR of the special
// registers, and 0x46C0 shown as NOP): "MNEMONIC\toperands"; empty when the
// instruction is none of them.
std::string OwnDecodeText(const CodeWindow& w);

}  // namespace cortexm
