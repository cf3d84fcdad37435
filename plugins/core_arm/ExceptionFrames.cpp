// Unwinding of Cortex-M exception frames. A frame whose PC holds an
// EXC_RETURN value is the hardware's stacked context: r0-r3, r12, LR, the
// interrupted PC and xPSR, optionally the FP context, on MSP or PSP. Every
// other frame is left to the program's call-frame information.
#include "plugins/core_arm/PluginState.h"

#include "probe/include/KestrelRegisters.h"

#include <cstring>

namespace cortexm {

namespace {

// The host's register rule record (104 bytes): a location of at most two
// pieces, each {kind, address, register, offset, size, value, base location}.
struct LocPiece {
  U32 kind;
  U32 address;
  U32 reg;
  I32 offset;
  U32 size;
  U32 pad;
  U64 value;
  U32 baseKind;
  U32 baseAddress;
  U32 baseReg;
  I32 baseOffset;
};
struct RegRule {
  U32 count;
  U32 pad;
  LocPiece pieces[2];
};
static_assert(sizeof(RegRule) == kElfSymLocSize, "register rule record layout");

constexpr U32 kLocConst = 1;
constexpr U32 kLocMem = 2;
constexpr U32 kLocReg = 4;
constexpr U32 kRegSameValue = 1035;

// EXC_RETURN: bits 31-7 set, bit 1 clear (0xFFFFFFFF, the reset value of LR,
// is none).
constexpr U32 kExcReturnMask = 0xFFFFFF82;
constexpr U32 kExcReturnPattern = 0xFFFFFF80;
constexpr U32 kExcReturnSpsel = 1u << 2;       // 1: the frame is on PSP
constexpr U32 kExcReturnThread = 1u << 3;      // 1: return to thread mode
constexpr U32 kExcReturnBasicFrame = 1u << 4;  // 0: the frame has the FP context
constexpr U32 kExcReturnDcrs = 1u << 5;        // v8-M, 0: callee registers stacked too
constexpr U32 kBasicFrameSize = 0x20;
constexpr U32 kExtendedFrameSize = 0x68;
constexpr U32 kAdditionalStateSize = 0x28;
constexpr U32 kXpsrStackAligned = 1u << 9;

struct ExceptionFrame {
  U32 excReturn = 0;
  U32 frame = 0;       // address of the stacked r0
  U32 callerSp = 0;    // SP of the interrupted code
};

bool IsExceptionFrame(const CORE_REG_SET* regs, U32* excReturn)
{
  if (!regs || !regs->values || !regs->status || regs->count <= kCoreRegPc)
    return false;
  if (regs->status[kCoreRegPc] != 0)
    return false;
  U32 pc = static_cast<U32>(regs->values[kCoreRegPc]);
  if ((pc & kExcReturnMask) != kExcReturnPattern)
    return false;
  *excReturn = pc;
  return true;
}

bool LocateFrame(const CORE_REG_SET* regs, U32 excReturn, ExceptionFrame* f)
{
  PluginState& s = State();
  U64 base = 0;
  // A frame on the process stack: PSP has not moved since the exception
  // (handlers run on MSP).
  if (excReturn & kExcReturnSpsel) {
    if (s.probe.ReadReg(KREG_PSP, &base) != 0)
      return false;
  } else {
    if (regs->status[kCoreRegSp] != 0)
      return false;
    base = regs->values[kCoreRegSp];
  }
  U32 frame = static_cast<U32>(base);
  if (s.v8 && !(excReturn & kExcReturnDcrs))
    frame += kAdditionalStateSize;
  U32 size = (excReturn & kExcReturnBasicFrame) ? kBasicFrameSize : kExtendedFrameSize;
  U64 xpsr = 0;
  U32 padding = 0;
  if (s.Reader().ReadValue(frame + 0x1C, 4, &xpsr) && (xpsr & kXpsrStackAligned))
    padding = 4;
  f->excReturn = excReturn;
  f->frame = frame;
  f->callerSp = frame + size + padding;
  return true;
}

void SetRule(RegRule* rule, U32 kind, U32 address, U32 reg, U64 value)
{
  std::memset(rule, 0, sizeof(*rule));
  rule->count = 1;
  rule->pieces[0].kind = kind;
  rule->pieces[0].address = address;
  rule->pieces[0].reg = reg;
  rule->pieces[0].value = value;
}

}  // namespace

int GetUnwindRules(CORE_REG_SET* regs, CORE_UNWIND_QUERY* query)
{
  U32 excReturn = 0;
  ExceptionFrame f;
  if (!query || !regs || !regs->rules || !IsExceptionFrame(regs, &excReturn) ||
      !LocateFrame(regs, excReturn, &f))
    return 1;
  RegRule* rules = reinterpret_cast<RegRule*>(regs->rules);
  for (U32 r = 0; r < regs->count; ++r)
    SetRule(&rules[r], kLocReg, 0, kRegSameValue, 0);   // r4-r11 are not stacked
  static const struct { U32 reg; U32 offset; } kStacked[] = {
    {0, 0x00}, {1, 0x04}, {2, 0x08}, {3, 0x0C}, {12, 0x10}, {kCoreRegLr, 0x14}, {kCoreRegPc, 0x18}};
  for (const auto& st : kStacked)
    SetRule(&rules[st.reg], kLocMem, f.frame + st.offset, 0, 0);
  SetRule(&rules[kCoreRegSp], kLocConst, 0, 0, f.callerSp);
  query->raIndex = kCoreRegPc;   // execution resumes at the stacked PC
  return 0;
}

int GetFrameName(const CORE_REG_SET* regs, char* text, U32 size)
{
  U32 excReturn = 0;
  if (!text || size == 0 || !IsExceptionFrame(regs, &excReturn))
    return 1;
  std::string name = "Exception frame (";
  name += (excReturn & kExcReturnThread) ? "Thread mode, " : "Handler mode, ";
  name += (excReturn & kExcReturnSpsel) ? "PSP" : "MSP";
  if (!(excReturn & kExcReturnBasicFrame))
    name += ", FP context";
  name += ")";
  CopyText(name, text, size);
  return 0;
}

}  // namespace cortexm
