/*
 * Classifies one Thumb instruction by matching bit masks against its one or two halfwords.
 * FindItSlot first works out whether the address lies in an IT block; AnalyzeThumb takes that
 * slot, picks the 16-bit or 32-bit matcher by length and then adds the conditional flags. The
 * matchers are ordered chains in which an earlier test may take encodings that a later, wider mask
 * would also accept, so the order of tests matters. OwnDecodeText is a separate path that produces
 * text for a few encodings. No state is kept between calls.
 */
#include "plugins/core_arm/ThumbDecode.h"

#include "plugins/include/CorePluginApi.h"

namespace cortexm {

namespace {

constexpr int kRegPc = 15;
constexpr int kRegLr = 14;
constexpr int kRegSp = 13;

// Flips the sign bit and subtracts it again. With 9 bits, 0x1FE becomes 0xFE and then 0xFE - 0x100
// = -2. Bits above the sign bit must be zero on entry.
I32 SignExtend(U32 value, int bits)
{
  U32 sign = 1u << (bits - 1);
  return static_cast<I32>((value ^ sign) - sign);
}

// The PC reads as the instruction address plus 4, and PC-relative data addressing rounds that down
// to a word: 0x1002 gives 0x1006 and then 0x1004.
U64 AlignedPc(U64 address) { return (address + 4) & ~U64(3); }

int PopCount(U32 v) { return __builtin_popcount(v); }

// Modified immediate constant of the 32-bit data-processing instructions.
U32 ThumbExpandImm(U32 imm12)
{
  U32 imm8 = imm12 & 0xFF;
  if ((imm12 & 0xC00) == 0) {
    // With the top two bits clear, the next two select a byte pattern: 0x155 expands to
    // 0x00550055.
    switch ((imm12 >> 8) & 3) {
      case 0: return imm8;
      case 1: return imm8 | (imm8 << 16);
      case 2: return (imm8 << 8) | (imm8 << 24);
      default: return imm8 | (imm8 << 8) | (imm8 << 16) | (imm8 << 24);
    }
  }
  U32 unrotated = 0x80 | (imm12 & 0x7F);
  // At least one of the top two bits is set here, so the rotation is 8 to 31 and neither shift
  // below reaches 32, which would be undefined. Example: 0x47F rotates 0xFF right by 8 and gives
  // 0xFF000000.
  U32 rot = (imm12 >> 7) & 0x1F;
  return (unrotated >> rot) | (unrotated << (32 - rot));
}

// Gathers the split immediate: bit 10 of the first halfword becomes bit 11, bits 14 to 12 of the
// second become bits 10 to 8, and its low byte stays in place.
U32 Imm12(U16 hw1, U16 hw2)
{
  return ((hw1 & 0x400u) << 1) | ((hw2 & 0x7000u) >> 4) | (hw2 & 0xFFu);
}

// Offset of the conditional wide branch. J2 sits above J1 and both are used as they are, unlike in
// the T4 form. The 21-bit result reaches about 1 MB either way.
I32 BranchOffsetT3(U16 hw1, U16 hw2)
{
  U32 s = (hw1 >> 10) & 1, j1 = (hw2 >> 13) & 1, j2 = (hw2 >> 11) & 1;
  U32 v = (s << 20) | (j2 << 19) | (j1 << 18) | ((hw1 & 0x3Fu) << 12) | ((hw2 & 0x7FFu) << 1);
  return SignExtend(v, 21);
}

// Offset of B.W and BL, about 16 MB either way. J1 and J2 are stored combined with the sign bit
// and have to be undone first. For F7FF FFFE all three bits are 1, so I1 and I2 are 1 and the
// offset is -4: a branch to its own address.
I32 BranchOffsetT4(U16 hw1, U16 hw2)
{
  U32 s = (hw1 >> 10) & 1, j1 = (hw2 >> 13) & 1, j2 = (hw2 >> 11) & 1;
  U32 i1 = (~(j1 ^ s)) & 1, i2 = (~(j2 ^ s)) & 1;
  U32 v = (s << 24) | (i1 << 23) | (i2 << 22) | ((hw1 & 0x3FFu) << 12) | ((hw2 & 0x7FFu) << 1);
  return SignExtend(v, 25);
}

// A zero low nibble in this range is a hint such as NOP, not an IT. The test also guarantees
// ItCount a non-zero mask.
bool IsItInstruction(U16 hw) { return (hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0; }

int ItCount(U16 hw)
{
  U32 mask = hw & 0xF;
  // The lowest set bit of the mask ends the block: 0x8 means one instruction, 0x4 two and 0x1
  // four. A zero mask must not get here, as the result of ctz is undefined for it.
  return 4 - __builtin_ctz(mask);
}

// Condition of instruction `index` of the block that IT instruction `hw` opens.
U8 ItCondition(U16 hw, int index)
{
  U8 first = (hw >> 4) & 0xF;
  if (index == 0)
    return first;
  U32 mask = hw & 0xF;
  // Later instructions keep the upper three condition bits and take the lowest one from the mask,
  // top bit first. For 0xBF0C (ITE EQ) index 1 reads a 1, which turns EQ (0) into NE (1).
  return static_cast<U8>((first & 0xE) | ((mask >> (4 - index)) & 1));
}

void Analyze16(const CodeWindow& w, ThumbInfo& r)
{
  const U16 hw = w.At(0);
  const U64 a = w.address;
  // Has to come before the high-register group, whose mask also matches this halfword.
  if (hw == 0x46C0) {                                   // MOV R8, R8
    r.flags |= CORE_INST_NOP;
  } else if ((hw & 0xFF00) == 0xBF00) {                 // IT and hints
    if (hw == 0xBF00)
      r.flags |= CORE_INST_NOP;
  } else if ((hw & 0xFF00) == 0xBE00) {                 // BKPT
    if ((hw & 0xFF) == 0xAB)
      r.flags |= CORE_INST_STEP_OVER;                   // semihosting request
  } else if ((hw & 0xF000) == 0xD000) {                 // B<c>, UDF, SVC
    U32 cond = (hw >> 8) & 0xF;
    // Conditions 14 and 15 are UDF and SVC in this encoding, so they get neither a target nor
    // branch flags.
    if (cond < 14) {
      r.target = a + 4 + SignExtend((hw & 0xFFu) << 1, 9);
      r.flags |= CORE_INST_BRANCH | CORE_INST_COND_BRANCH | CORE_INST_INDIRECT |
                 CORE_INST_DIRECT_TARGET | CORE_INST_CONDITIONAL;
    }
  } else if ((hw & 0xF800) == 0xE000) {                 // B
    r.target = a + 4 + SignExtend((hw & 0x7FFu) << 1, 12);
    r.flags |= CORE_INST_BRANCH | CORE_INST_INDIRECT | CORE_INST_DIRECT_TARGET;
  } else if ((hw & 0xF500) == 0xB100) {                 // CBZ, CBNZ
    // The offset is unsigned, so these branch forward only, by 0 to 126 bytes past the PC. Bit 9
    // becomes offset bit 6 and bits 7 to 3 become bits 5 to 1: 0xB108 gives offset 2, target a +
    // 6.
    r.target = a + 4 + (((hw >> 3) & 0x40u) | ((hw >> 2) & 0x3Eu));
    r.flags |= CORE_INST_BRANCH | CORE_INST_COND_BRANCH | CORE_INST_INDIRECT |
               CORE_INST_DIRECT_TARGET | CORE_INST_CONDITIONAL;
  } else if ((hw & 0xFF00) == 0x4700) {                 // BX, BLX, BXNS, BLXNS
    int rm = (hw >> 3) & 0xF;
    if (hw & 0x80)
      r.flags |= CORE_INST_BRANCH | CORE_INST_CALL | CORE_INST_INDIRECT;
    else if (rm == kRegLr)
      r.flags |= CORE_INST_BRANCH | CORE_INST_RETURN;
    else
      r.flags |= CORE_INST_BRANCH | CORE_INST_INDIRECT;
  } else if ((hw & 0xFE00) == 0xBC00) {                 // POP
    // Bit 8 stands for PC and counts as a register like the others: 0xBD10, POP {R4, PC}, gives +8
    // and is a return.
    r.spChange = 4 * PopCount(hw & 0x1FF);
    if (hw & 0x100)
      r.flags |= CORE_INST_BRANCH | CORE_INST_RETURN;
  } else if ((hw & 0xFE00) == 0xB400) {                 // PUSH
    // Here bit 8 is LR: 0xB510, PUSH {R4, LR}, gives -8.
    r.spChange = -4 * PopCount(hw & 0x1FF);
  } else if ((hw & 0xFF00) == 0xB000) {                 // ADD/SUB SP, SP, #imm
    I32 imm = 4 * (hw & 0x7F);
    // Bit 7 selects subtraction: 0xB082 is SUB SP, #8 and gives -8.
    r.spChange = (hw & 0x80) ? -imm : imm;
  } else if ((hw & 0xFC00) == 0x4400) {                 // ADD/MOV with high registers
    // The top bit of Rd is stored apart, in bit 7. For 0x46F7 this gives Rd 15 and Rm 14, that is
    // MOV PC, LR, which is treated as a return.
    int rd = ((hw >> 4) & 8) | (hw & 7);
    int rm = (hw >> 3) & 0xF;
    bool mov = (hw & 0x0300) == 0x0200;
    bool add = (hw & 0x0300) == 0x0000;
    if ((mov || add) && rd == kRegPc) {
      if (mov && rm == kRegLr)
        r.flags |= CORE_INST_BRANCH | CORE_INST_RETURN;
      else
        r.flags |= CORE_INST_BRANCH | CORE_INST_INDIRECT | CORE_INST_LEAVES_FLOW;
    }
  } else if ((hw & 0xF800) == 0x4800) {                 // LDR Rt, [PC, #imm]
    // The target is the address of the literal, not its value; reading it is left to the caller.
    r.target = AlignedPc(a) + 4 * (hw & 0xFFu);
    r.literal = ThumbInfo::kWord;
    r.flags |= CORE_INST_TARGET_IN_MEMORY;
  } else if ((hw & 0xF800) == 0xA000) {                 // ADR
    r.target = AlignedPc(a) + 4 * (hw & 0xFFu);
    r.adr = true;
    r.flags |= CORE_INST_INDIRECT;
  }
}

void AnalyzeLoadStore32(U16 hw1, U16 hw2, U64 a, ThumbInfo& r)
{
  int rn = hw1 & 0xF;
  int rt = hw2 >> 12;
  // Literal loads: LDR, LDRB, LDRH, LDRSB, LDRSH (Rn = PC).
  if ((hw1 & 0xFE7F) == 0xF81F || (hw1 & 0xFE7F) == 0xF83F || (hw1 & 0xFF7F) == 0xF85F) {
    U32 imm12 = hw2 & 0xFFF;
    // Bit 7 is the add bit, so literals can lie before the instruction as well as after it.
    r.target = (hw1 & 0x80) ? AlignedPc(a) + imm12 : AlignedPc(a) - imm12;
    if ((hw1 & 0xFF7F) == 0xF85F) {
      r.literal = ThumbInfo::kWord;
      r.flags |= CORE_INST_TARGET_IN_MEMORY;
      if (rt == kRegPc)
        r.flags |= CORE_INST_BRANCH | CORE_INST_INDIRECT | CORE_INST_LEAVES_FLOW;
    } else {
      r.literal = ThumbInfo::kOther;
    }
    // The base is the PC in these forms, so the stack-pointer checks below cannot apply.
    return;
  }
  // Loads and stores of one register with the SP written back
  // (STR Rt, [SP, #-4]! and LDR Rt, [SP], #4).
  if ((hw1 & 0xFE8F) == 0xF80D && (hw2 & 0x0900) == 0x0900) {
    I32 imm = hw2 & 0xFF;
    r.spChange = (hw2 & 0x200) ? imm : -imm;
  }
  // LDR PC, [...]: a return when it pops from the stack.
  if ((hw1 & 0xFFF0) == 0xF8D0 || (hw1 & 0xFFF0) == 0xF850) {
    if (rt == kRegPc) {
      // Only the post-indexed, incrementing form based on SP counts as a pop. Any other load into
      // PC is a jump whose destination is not known from the encoding.
      bool popLike = rn == kRegSp && (hw1 & 0xFFF0) == 0xF850 && (hw2 & 0x0F00) == 0x0B00;
      if (popLike)
        r.flags |= CORE_INST_BRANCH | CORE_INST_RETURN;
      else
        r.flags |= CORE_INST_BRANCH | CORE_INST_INDIRECT | CORE_INST_LEAVES_FLOW;
    }
  }
}

void Analyze32(const CodeWindow& w, ThumbInfo& r)
{
  const U16 hw1 = w.At(0), hw2 = w.At(1);
  const U64 a = w.address;
  const int rn = hw1 & 0xF;

  // Bit 15 of the second halfword separates branches and control instructions from the immediate
  // data-processing ones, which share the first-halfword prefix and are handled further down.
  if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0x8000)) {
    // Bits 14 and 12 pick the branch form; bit 13 is J1 in the forms that have an offset, so it is
    // masked out.
    switch (hw2 & 0x5000) {
      case 0x0000: {                                    // B<c>.W or miscellaneous control
        U32 cond = (hw1 >> 6) & 0xF;
        // Values 14 and 15 are not conditions here but mark system instructions. 0xF3AF, for one,
        // has 14 in this field, which is how NOP.W reaches the other arm.
        if (cond < 14) {
          r.target = a + 4 + BranchOffsetT3(hw1, hw2);
          r.flags |= CORE_INST_BRANCH | CORE_INST_COND_BRANCH | CORE_INST_INDIRECT |
                     CORE_INST_DIRECT_TARGET | CORE_INST_CONDITIONAL;
        } else if (hw1 == 0xF3AF && hw2 == 0x8000) {
          r.flags |= CORE_INST_NOP;                     // NOP.W
        }
        return;
      }
      case 0x1000:                                      // B.W
        r.target = a + 4 + BranchOffsetT4(hw1, hw2);
        r.flags |= CORE_INST_BRANCH | CORE_INST_INDIRECT | CORE_INST_DIRECT_TARGET;
        return;
      case 0x5000:                                      // BL
        r.target = a + 4 + BranchOffsetT4(hw1, hw2);
        r.flags |= CORE_INST_BRANCH | CORE_INST_CALL | CORE_INST_INDIRECT | CORE_INST_DIRECT_TARGET;
        return;
      default:                                          // BLX to ARM code: not on M-profile
        return;
    }
  }
  if ((hw1 & 0xFFF0) == 0xE8D0 && (hw2 & 0xFFE0) == 0xF000) {   // TBB, TBH
    // The destination comes from a table indexed by a register, so no target can be set.
    r.flags |= CORE_INST_BRANCH | CORE_INST_LEAVES_FLOW;
    return;
  }
  // SG also fits the LDRD/STRD pattern below and has to be taken out first.
  if (hw1 == 0xE97F && hw2 == 0xE97F)                             // SG
    return;
  if ((hw1 & 0xFFD0) == 0xE890 || (hw1 & 0xFFD0) == 0xE910) {   // LDM (IA/DB), POP.W
    bool increment = (hw1 & 0xFFD0) == 0xE890;
    bool writeback = hw1 & 0x20;
    // The register list has one bit for each word moved: E8BD 8010, POP.W {R4, PC}, gives +8.
    // Without write-back SP does not move.
    if (rn == kRegSp && writeback)
      r.spChange = (increment ? 4 : -4) * PopCount(hw2);
    if (hw2 & 0x8000) {
      if (rn == kRegSp && writeback && increment)
        r.flags |= CORE_INST_BRANCH | CORE_INST_RETURN;
      else
        r.flags |= CORE_INST_BRANCH | CORE_INST_INDIRECT | CORE_INST_LEAVES_FLOW;
    }
    return;
  }
  if ((hw1 & 0xFFD0) == 0xE880 || (hw1 & 0xFFD0) == 0xE900) {   // STM (IA/DB), PUSH.W
    bool increment = (hw1 & 0xFFD0) == 0xE880;
    // E92D 41F0 stores R4 to R8 and LR, six words, and gives -24.
    if (rn == kRegSp && (hw1 & 0x20))
      r.spChange = (increment ? 4 : -4) * PopCount(hw2);
    return;
  }
  // At least one of the index and write-back bits must be set. With both clear the same prefix
  // holds the exclusive accesses, TT and the table branches.
  if ((hw1 & 0xFE40) == 0xE840 && (hw1 & 0x0120)) {             // LDRD, STRD
    I32 imm = 4 * (hw2 & 0xFF);
    bool up = hw1 & 0x80;
    if (rn == kRegPc && !(hw1 & 0x20)) {
      r.target = up ? AlignedPc(a) + imm : AlignedPc(a) - imm;
      r.literal = ThumbInfo::kOther;
    } else if (rn == kRegSp && (hw1 & 0x20)) {
      r.spChange = up ? imm : -imm;
    }
    return;
  }
  if ((hw1 & 0xFE00) == 0xF800) {
    AnalyzeLoadStore32(hw1, hw2, a, r);
    return;
  }
  // ADD/SUB SP, SP, #imm (modified immediate and plain 12-bit forms).
  if ((hw2 & 0x8F00) == 0x0D00) {
    if ((hw1 & 0xFBEF) == 0xF10D)
      r.spChange = static_cast<I32>(ThumbExpandImm(Imm12(hw1, hw2)));
    else if ((hw1 & 0xFBEF) == 0xF1AD)
      r.spChange = -static_cast<I32>(ThumbExpandImm(Imm12(hw1, hw2)));
    else if ((hw1 & 0xFBFF) == 0xF20D)
      r.spChange = static_cast<I32>(Imm12(hw1, hw2));
    else if ((hw1 & 0xFBFF) == 0xF2AD)
      r.spChange = -static_cast<I32>(Imm12(hw1, hw2));
  }
  if ((hw2 & 0x8000) == 0 && ((hw1 & 0xFBFF) == 0xF20F || (hw1 & 0xFBFF) == 0xF2AF)) {  // ADR.W
    U32 imm = Imm12(hw1, hw2);
    // The subtracting form, 0xF2AF, has both bits of 0xA0 set and the adding form, 0xF20F, has
    // neither.
    r.target = (hw1 & 0x00A0) ? AlignedPc(a) - imm : AlignedPc(a) + imm;
    r.adr = true;
    r.flags |= CORE_INST_INDIRECT;
    return;
  }
  if ((hw1 & 0xFF3F) == 0xED1F && (hw2 & 0x0E00) == 0x0A00) {  // VLDR literal
    U32 imm = 4 * (hw2 & 0xFF);
    r.target = (hw1 & 0x80) ? AlignedPc(a) + imm : AlignedPc(a) - imm;
    // Bit 8 tells double from single precision.
    r.literal = (hw2 & 0x100) ? ThumbInfo::kDouble : ThumbInfo::kFloat;
    return;
  }
  // The immediate counts words for both precisions, so ED2D 8B02, VPUSH {D8}, gives -8.
  if ((hw2 & 0x0E00) == 0x0A00) {                                // VPUSH, VPOP
    if ((hw1 & 0xFFBF) == 0xED2D)
      r.spChange = -4 * (hw2 & 0xFF);
    else if ((hw1 & 0xFFBF) == 0xECBD)
      r.spChange = 4 * (hw2 & 0xFF);
  }
}

std::string Reg(int n)
{
  static const char* const names[16] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7",
                                        "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};
  return names[n & 0xF];
}

const char* SpecialRegName(U32 sysm)
{
  switch (sysm) {
    case 0x00: return "APSR";
    case 0x01: return "IAPSR";
    case 0x02: return "EAPSR";
    case 0x03: return "XPSR";
    case 0x05: return "IPSR";
    case 0x06: return "EPSR";
    case 0x07: return "IEPSR";
    case 0x08: return "MSP";
    case 0x09: return "PSP";
    case 0x0A: return "MSPLIM";
    case 0x0B: return "PSPLIM";
    case 0x10: return "PRIMASK";
    case 0x11: return "BASEPRI";
    case 0x12: return "BASEPRI_MAX";
    case 0x13: return "FAULTMASK";
    case 0x14: return "CONTROL";
    case 0x88: return "MSP_NS";
    case 0x89: return "PSP_NS";
    case 0x8A: return "MSPLIM_NS";
    case 0x8B: return "PSPLIM_NS";
    case 0x90: return "PRIMASK_NS";
    case 0x91: return "BASEPRI_NS";
    case 0x93: return "FAULTMASK_NS";
    case 0x94: return "CONTROL_NS";
    case 0x98: return "SP_NS";
    default: return nullptr;
  }
}

// Each further instruction adds T when its condition equals the first and E when it is the
// opposite: 0xBF0C becomes "ITE" and "EQ". AL is written out here because ConditionName returns an
// empty string for 14.
std::string ItText(U16 hw)
{
  std::string mnemonic = "IT";
  U8 first = (hw >> 4) & 0xF;
  int count = ItCount(hw);
  for (int i = 1; i < count; ++i)
    mnemonic += ItCondition(hw, i) == first ? 'T' : 'E';
  const char* cond = first == 14 ? "AL" : ConditionName(first);
  return mnemonic + "\t" + cond;
}

}  // namespace

const char* ConditionName(U8 cond)
{
  static const char* const names[16] = {"EQ", "NE", "HS", "LO", "MI", "PL", "VS", "VC",
                                        "HI", "LS", "GE", "LT", "GT", "LE", "", ""};
  return names[cond & 0xF];
}

ItSlot FindItSlot(const CodeWindow& w)
{
  ItSlot slot;
  // Walks back one halfword at a time, so the closest plausible IT is examined first. Condition
  // field 15 is not a valid IT and is skipped.
  for (int back = 1; back <= w.before; ++back) {
    U16 hw = w.At(-back);
    if (!IsItInstruction(hw) || (hw & 0xF0) == 0xF0)
      continue;
    // The candidate may be the second half of a 32-bit instruction. A
    // halfword that cannot start one ends an instruction, so the run of
    // would-be first halfwords after it pairs up: an odd run swallows the
    // candidate.
    int run = 0;
    for (int k = -back - 1; w.Has(k) && IsWidePrefix(w.At(k)); --k)
      ++run;
    if (run % 2 == 1)
      continue;
    int count = ItCount(hw);
    // Steps forward from the IT by instruction length. For an IT at 0x1000 and a 32-bit
    // instruction at 0x1002, address 0x1006 starts at position -2, reaches 0 after one step and
    // gets index 1. If a step jumps over 0 or the block ends first, the address is not in the
    // block.
    int pos = -back + 1;
    for (int i = 0; i < count && pos <= 0; ++i) {
      if (pos == 0) {
        slot.inBlock = true;
        slot.cond = ItCondition(hw, i);
        slot.index = i;
        slot.count = count;
        slot.itAddress = w.address - 2 * back;
        return slot;
      }
      if (!w.Has(pos))
        break;
      pos += ThumbLength(w.At(pos)) / 2;
    }
    // The nearest IT instruction decides: blocks do not nest.
    return slot;
  }
  return slot;
}

ThumbInfo AnalyzeThumb(const CodeWindow& w, const ItSlot& it)
{
  ThumbInfo r;
  if (w.after < 1)
    return r;
  int length = ThumbLength(w.At(0));
  // Length stays 0 when the second halfword is missing, so callers can tell an incomplete
  // instruction from a short one.
  if (length == 4 && w.after < 2)
    return r;
  r.length = length;
  if (length == 2)
    Analyze16(w, r);
  else
    Analyze32(w, r);
  if (it.inBlock) {
    r.flags |= CORE_INST_CONDITIONAL;
    // A branch without a condition of its own becomes conditional through its block.
    if (r.flags & CORE_INST_BRANCH)
      r.flags |= CORE_INST_COND_BRANCH;
  }
  // Offsets are added in 64 bits, so a target below zero or past 4 GB has to wrap to the 32-bit
  // address space.
  r.target &= 0xFFFFFFFFu;
  return r;
}

std::string OwnDecodeText(const CodeWindow& w)
{
  if (w.after < 1)
    return {};
  const U16 hw1 = w.At(0);
  if (!IsWidePrefix(hw1)) {
    if (hw1 == 0x46C0)
      return "NOP";
    if (IsItInstruction(hw1))
      return ItText(hw1);
    // Bit 2 marks the NS variants; plain BX and BLX have it clear and fall through to the empty
    // result.
    if ((hw1 & 0xFF07) == 0x4704)
      return std::string((hw1 & 0x80) ? "BLXNS" : "BXNS") + "\t" + Reg((hw1 >> 3) & 0xF);
    return {};
  }
  if (w.after < 2)
    return {};
  const U16 hw2 = w.At(1);
  if (hw1 == 0xE97F && hw2 == 0xE97F)
    return "SG";
  // STREX shares this first halfword. The four set bits in the place of its Rt identify the TT
  // family, and bits 7 and 6 select the variant.
  if ((hw1 & 0xFFF0) == 0xE840 && (hw2 & 0xF03F) == 0xF000) {      // TT, TTT, TTA, TTAT
    static const char* const names[4] = {"TT", "TTT", "TTA", "TTAT"};
    return std::string(names[(hw2 >> 6) & 3]) + "\t" + Reg((hw2 >> 8) & 0xF) + ", " +
           Reg(hw1 & 0xF);
  }
  if (hw1 == 0xF3EF && (hw2 & 0xF000) == 0x8000) {                // MRS
    if (const char* name = SpecialRegName(hw2 & 0xFF))
      return "MRS\t" + Reg((hw2 >> 8) & 0xF) + ", " + name;
    return {};
  }
  if ((hw1 & 0xFFF0) == 0xF380 && (hw2 & 0xF300) == 0x8000) {     // MSR
    U32 sysm = hw2 & 0xFF;
    U32 mask = (hw2 >> 10) & 3;
    const char* name = SpecialRegName(sysm);
    // The mask says which status fields are written, so only registers 0 to 7 can vary it; the
    // others need the value 2. F380 8808 has mask 2 and number 8 and reads MSR MSP, R0.
    if (!name || mask == 0 || (sysm > 7 && mask != 2))
      return {};
    std::string reg = name;
    if (sysm <= 7)
      reg += mask == 2 ? "_NZCVQ" : mask == 1 ? "_G" : "_NZCVQG";
    return "MSR\t" + reg + ", " + Reg(hw1 & 0xF);
  }
  return {};
}

}  // namespace cortexm
