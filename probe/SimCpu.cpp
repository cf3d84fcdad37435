/*
 * Keeps the simulated core's registers in the Unicorn engine and performs exception entry and
 * return on them. EnterException stacks a frame, fetches the handler's address from the vector
 * table and leaves an EXC_RETURN value in LR; ReturnFromException decodes such a value and undoes
 * the frame. Faults go through TakeFault, which asks the system control space for the exception to
 * enter, so entry and faults can call each other up to a depth limit. Attach must come before any
 * register access.
 */
#include "probe/SimCpu.h"

#include "probe/include/KestrelRegisters.h"

#include <unicorn/unicorn.h>

#include <cstring>

namespace kestrel {

namespace {

constexpr uint32_t kXpsrThumb = 1u << 24;
constexpr uint32_t kXpsrRealigned = 1u << 9;
constexpr uint32_t kControlSpsel = 1u << 1;
constexpr uint32_t kBasicFrame = 0x20;
// The basic frame's eight words plus S0 to S15, FPSCR and one reserved word: 26 words, 0x68 bytes.
constexpr uint32_t kFpFrame = 0x68;
constexpr int kMaxNestedFaults = 2;

}  // namespace

void SimCpu::Attach(uc_engine* uc, SimMemory* memory, SystemControl* scs, const DeviceDesc& device,
                    const CoreTraits& core)
{
  uc_ = uc;
  memory_ = memory;
  scs_ = scs;
  core_ = core;
  // An ARMv6-M core has no FPU, whatever the device's entry says.
  fpu_ = device.fpu && !core.v6m;
  bootAddr_ = device.bootAddr;
}

uint32_t SimCpu::Get(int reg) const
{
  uint32_t v = 0;
  uc_reg_read(uc_, reg, &v);
  return v;
}

void SimCpu::Set(int reg, uint32_t value)
{
  uc_reg_write(uc_, reg, &value);
}

uint32_t SimCpu::Pc() const { return Get(UC_ARM_REG_PC); }
// Addresses from vectors or the debugger may carry the Thumb bit, which is not part of the PC.
void SimCpu::SetPc(uint32_t pc) { Set(UC_ARM_REG_PC, pc & ~1u); }
uint32_t SimCpu::Xpsr() const { return Get(UC_ARM_REG_XPSR); }
uint32_t SimCpu::Control() const { return Get(UC_ARM_REG_CONTROL); }
void SimCpu::SetControl(uint32_t control) { Set(UC_ARM_REG_CONTROL, control); }

PriorityMasks SimCpu::Masks() const
{
  PriorityMasks m;
  m.primask = (Get(UC_ARM_REG_PRIMASK) & 1) != 0;
  // ARMv6-M has neither BASEPRI nor FAULTMASK, so those fields keep their defaults.
  if (!core_.v6m) {
    m.basepri = static_cast<uint8_t>(Get(UC_ARM_REG_BASEPRI));
    m.faultmask = (Get(UC_ARM_REG_FAULTMASK) & 1) != 0;
  }
  return m;
}

bool SimCpu::ReadReg(uint32_t index, uint64_t* value) const
{
  // Relies on the probe's numbers for R0 to R12 running from 0 and on Unicorn's constants for them
  // being consecutive.
  if (index <= KREG_R12) {
    *value = Get(UC_ARM_REG_R0 + static_cast<int>(index));
    return true;
  }
  switch (index) {
    case KREG_SP: *value = Get(UC_ARM_REG_SP); return true;
    case KREG_LR: *value = Get(UC_ARM_REG_LR); return true;
    case KREG_PC: *value = Pc(); return true;
    case KREG_XPSR: *value = Xpsr() | kXpsrThumb; return true;  // M-profile cores run Thumb only
    case KREG_MSP: *value = Get(UC_ARM_REG_MSP); return true;
    case KREG_PSP: *value = Get(UC_ARM_REG_PSP); return true;
    case KREG_PRIMASK: *value = Get(UC_ARM_REG_PRIMASK) & 1; return true;
    case KREG_CONTROL: *value = Control(); return true;
    case KREG_BASEPRI:
      if (core_.v6m) return false;
      *value = Get(UC_ARM_REG_BASEPRI) & 0xFF;
      return true;
    case KREG_FAULTMASK:
      if (core_.v6m) return false;
      *value = Get(UC_ARM_REG_FAULTMASK) & 1;
      return true;
    case KREG_MSPLIM:
      if (!core_.v8m) return false;
      *value = msplim_;
      return true;
    case KREG_PSPLIM:
      if (!core_.v8m) return false;
      *value = psplim_;
      return true;
    case KREG_FPSCR:
      if (!fpu_) return false;
      *value = Get(UC_ARM_REG_FPSCR);
      return true;
    default:
      if (index >= KREG_S0 && index <= KREG_S31 && fpu_) {
        *value = Get(UC_ARM_REG_S0 + static_cast<int>(index - KREG_S0));
        return true;
      }
      return false;
  }
}

bool SimCpu::WriteReg(uint32_t index, uint64_t value)
{
  uint32_t v = static_cast<uint32_t>(value);
  if (index <= KREG_R12) {
    Set(UC_ARM_REG_R0 + static_cast<int>(index), v);
    return true;
  }
  switch (index) {
    // The low two bits of a stack pointer are always zero on these cores; MSP and PSP below are
    // treated alike.
    case KREG_SP: Set(UC_ARM_REG_SP, v & ~3u); return true;
    case KREG_LR: Set(UC_ARM_REG_LR, v); return true;
    case KREG_PC: SetPc(v); return true;
    case KREG_XPSR: Set(UC_ARM_REG_XPSR, v | kXpsrThumb); return true;
    case KREG_MSP: Set(UC_ARM_REG_MSP, v & ~3u); return true;
    case KREG_PSP: Set(UC_ARM_REG_PSP, v & ~3u); return true;
    case KREG_PRIMASK: Set(UC_ARM_REG_PRIMASK, v & 1); return true;
    case KREG_CONTROL: {
      // Bit 2 is FPCA and is writable only with an FPU. Without one, setting it would make the
      // next entry's CONTROL claim a context that does not exist.
      uint32_t mask = core_.v6m ? 0x3u : (fpu_ ? 0x7u : 0x3u);
      SetControl(v & mask);
      return true;
    }
    case KREG_BASEPRI:
      if (core_.v6m) return false;
      Set(UC_ARM_REG_BASEPRI, v & 0xFF);
      return true;
    case KREG_FAULTMASK:
      if (core_.v6m) return false;
      Set(UC_ARM_REG_FAULTMASK, v & 1);
      return true;
    case KREG_MSPLIM:
      if (!core_.v8m) return false;
      // Stack limits have 8-byte granularity, so the low three bits are dropped: 0x20000107 is
      // kept as 0x20000100.
      msplim_ = v & ~7u;
      return true;
    case KREG_PSPLIM:
      if (!core_.v8m) return false;
      psplim_ = v & ~7u;
      return true;
    case KREG_FPSCR:
      if (!fpu_) return false;
      Set(UC_ARM_REG_FPSCR, v);
      return true;
    default:
      if (index >= KREG_S0 && index <= KREG_S31 && fpu_) {
        Set(UC_ARM_REG_S0 + static_cast<int>(index - KREG_S0), v);
        return true;
      }
      return false;
  }
}

void SimCpu::Reset()
{
  // Thread mode on the main stack, no masking, no floating-point context.
  Set(UC_ARM_REG_XPSR, kXpsrThumb);
  SetControl(0);
  Set(UC_ARM_REG_PRIMASK, 0);
  if (!core_.v6m) {
    Set(UC_ARM_REG_BASEPRI, 0);
    Set(UC_ARM_REG_FAULTMASK, 0);
  }
  for (int r = 0; r <= 12; ++r)
    Set(UC_ARM_REG_R0 + r, 0);
  if (fpu_) {
    Set(UC_ARM_REG_FPSCR, 0);
    for (int s = 0; s < 32; ++s)
      Set(UC_ARM_REG_S0 + s, 0);
  }
  msplim_ = psplim_ = 0;
  // An unreadable vector table reads as all ones, so Reset still completes, with MSP 0xFFFFFFFC
  // and PC 0xFFFFFFFE.
  uint32_t sp = memory_->Read32(bootAddr_).value_or(0xFFFFFFFFu);
  uint32_t pc = memory_->Read32(bootAddr_ + 4).value_or(0xFFFFFFFFu);
  Set(UC_ARM_REG_PSP, 0);
  Set(UC_ARM_REG_MSP, sp & ~3u);
  Set(UC_ARM_REG_LR, 0xFFFFFFFFu);
  SetPc(pc & ~1u);
}

bool SimCpu::EnterException(int exc, uint32_t returnAddress)
{
  return EnterException(exc, returnAddress, 0);
}

// Registers stay untouched until both the frame is written and the vector is read. If stacking
// fails, the fault taken instead therefore still sees the interrupted state. `depth` counts the
// faults nested in this way.
bool SimCpu::EnterException(int exc, uint32_t returnAddress, int depth)
{
  uint32_t control = Control();
  uint32_t xpsr = Xpsr();
  bool handlerMode = (xpsr & 0x1FF) != 0;
  // Handler mode runs on the main stack even if SPSEL is set.
  bool usePsp = !handlerMode && (control & kControlSpsel);
  bool fpFrame = fpu_ && (control & kControlFpca);
  uint32_t sp = usePsp ? Get(UC_ARM_REG_PSP) : Get(UC_ARM_REG_MSP);
  uint32_t frameSize = fpFrame ? kFpFrame : kBasicFrame;
  bool realign = (sp & 4) && (core_.v6m || scs_->StackAlign8());
  // Both frame sizes are multiples of 8, so clearing bit 2 is enough to align the frame. SP
  // 0x20001004 with a basic frame gives 0x20000FE4, then 0x20000FE0. Bit 9 of the stacked xPSR
  // records the 4 bytes skipped, and the return adds them back to reach 0x20001004.
  uint32_t frame = (sp - frameSize) & ~(realign ? 4u : 0u);

  // Zeroed, so the reserved last word of a floating-point frame is stacked as 0.
  uint32_t words[kFpFrame / 4] = {};
  words[0] = Get(UC_ARM_REG_R0);
  words[1] = Get(UC_ARM_REG_R1);
  words[2] = Get(UC_ARM_REG_R2);
  words[3] = Get(UC_ARM_REG_R3);
  words[4] = Get(UC_ARM_REG_R12);
  words[5] = Get(UC_ARM_REG_LR);
  words[6] = returnAddress & ~1u;
  words[7] = (xpsr & ~kXpsrRealigned) | kXpsrThumb | (realign ? kXpsrRealigned : 0);
  if (fpFrame) {
    for (int s = 0; s < 16; ++s)
      words[8 + s] = Get(UC_ARM_REG_S0 + s);
    words[24] = Get(UC_ARM_REG_FPSCR);
  }
  uint8_t bytes[sizeof words];
  std::memcpy(bytes, words, sizeof words);
  if (memory_->Write(frame, frameSize, bytes) != frameSize) {
    // A hard fault that cannot be stacked has nothing left to escalate to, and the depth limit
    // ends a chain of faults whose own frames fail. Both are lockup.
    if (depth >= kMaxNestedFaults || exc == kExcHardFault)
      return false;
    return TakeFault(Fault::StkErr, 0, returnAddress, depth + 1);
  }
  std::optional<uint32_t> vector = memory_->Read32(scs_->Vtor() + 4u * static_cast<uint32_t>(exc));
  if (!vector)
    return false;

  // Both stack pointers are held aside and written back after CONTROL and XPSR, because a change
  // of mode or SPSEL changes which of them SP stands for.
  uint32_t msp = Get(UC_ARM_REG_MSP);
  uint32_t psp = Get(UC_ARM_REG_PSP);
  (usePsp ? psp : msp) = frame;
  // Handler mode runs on the main stack without floating-point context.
  SetControl(control & ~(kControlSpsel | kControlFpca));
  // Keeps the condition flags, Q and GE but drops the IT bits, so the handler does not start
  // inside the interrupted code's IT block.
  Set(UC_ARM_REG_XPSR, (xpsr & 0xF80F0000u) | kXpsrThumb | static_cast<uint32_t>(exc));
  Set(UC_ARM_REG_PSP, psp);
  Set(UC_ARM_REG_MSP, msp);
  // Thread mode on the process stack with a basic frame gives 0xFFFFFFFD, on the main stack
  // 0xFFFFFFF9, and handler mode 0xFFFFFFF1. A floating-point frame clears bit 4, turning the
  // first into 0xFFFFFFED.
  uint32_t excReturn = 0xFFFFFFE1u | (fpFrame ? 0 : 0x10u) | (handlerMode ? 0 : 0x8u) | (usePsp ? 0x4u : 0);
  Set(UC_ARM_REG_LR, excReturn);
  SetPc(*vector & ~1u);
  // Marked active only here, where entry can no longer fail.
  scs_->Activate(exc);
  if (observer_)
    observer_->OnExceptionEntry();
  return true;
}

bool SimCpu::ReturnFromException(uint32_t excReturn)
{
  int exc = CurrentException();
  uint32_t low = excReturn & 0x0F;
  // The low nibble allows a return to a handler (1), to thread mode on the main stack (9) or on
  // the process stack (D). A floating-point frame needs an FPU, and there must be an exception to
  // return from.
  bool valid = (excReturn & 0xFFFFFF00u) == 0xFFFFFF00u && (low == 0x1 || low == 0x9 || low == 0xD) &&
               ((excReturn & 0x10) || fpu_) && exc != 0;
  // Deactivate is reached only with a valid value, so a malformed one leaves the active state as
  // it was.
  if (!valid || !scs_->Deactivate(exc))
    return TakeFault(Fault::InvPc, 0, excReturn, 0);
  bool toThread = excReturn & 0x8;
  bool fromPsp = excReturn & 0x4;
  bool fpFrame = !(excReturn & 0x10);
  uint32_t msp = Get(UC_ARM_REG_MSP);
  uint32_t psp = Get(UC_ARM_REG_PSP);
  uint32_t frame = fromPsp ? psp : msp;
  uint32_t frameSize = fpFrame ? kFpFrame : kBasicFrame;
  uint32_t words[kFpFrame / 4] = {};
  uint8_t bytes[sizeof words];
  if (memory_->Read(frame, frameSize, bytes) != frameSize)
    return TakeFault(Fault::UnstkErr, 0, excReturn, 0);
  std::memcpy(words, bytes, sizeof words);
  uint32_t stackedXpsr = words[7];
  uint32_t newSp = frame + frameSize + ((stackedXpsr & kXpsrRealigned) ? 4 : 0);
  (fromPsp ? psp : msp) = newSp;

  uint32_t control = Control() & ~(kControlSpsel | kControlFpca);
  if (toThread && fromPsp)
    control |= kControlSpsel;
  if (fpFrame)
    control |= kControlFpca;
  // Thread mode has exception number 0 whatever the frame holds; otherwise the frame names the
  // handler that was interrupted.
  uint32_t ipsr = toThread ? 0 : (stackedXpsr & 0x1FF);
  if (!toThread && ipsr == 0)
    ipsr = static_cast<uint32_t>(exc);  // a frame without its handler's number: keep a valid mode
  Set(UC_ARM_REG_XPSR, (stackedXpsr & ~(kXpsrRealigned | 0x1FFu)) | kXpsrThumb | ipsr);
  SetControl(control);
  // As on entry, the stack pointers follow XPSR and CONTROL, which settle the stack in use.
  Set(UC_ARM_REG_PSP, psp);
  Set(UC_ARM_REG_MSP, msp);
  Set(UC_ARM_REG_R0, words[0]);
  Set(UC_ARM_REG_R1, words[1]);
  Set(UC_ARM_REG_R2, words[2]);
  Set(UC_ARM_REG_R3, words[3]);
  Set(UC_ARM_REG_R12, words[4]);
  Set(UC_ARM_REG_LR, words[5]);
  if (fpFrame) {
    for (int s = 0; s < 16; ++s)
      Set(UC_ARM_REG_S0 + s, words[8 + s]);
    Set(UC_ARM_REG_FPSCR, words[24]);
  }
  SetPc(words[6]);
  if (observer_)
    observer_->OnExceptionReturn();
  return true;
}

bool SimCpu::TakeFault(Fault fault, uint32_t address, uint32_t returnAddress)
{
  return TakeFault(fault, address, returnAddress, 0);
}

// RaiseFault gets the current masks and returns the exception to enter, or 0 for lockup. Passing
// `depth` on lets EnterException limit a chain of stacking faults.
bool SimCpu::TakeFault(Fault fault, uint32_t address, uint32_t returnAddress, int depth)
{
  int target = scs_->RaiseFault(fault, address, Masks());
  if (target == 0)
    return false;
  return EnterException(target, returnAddress, depth);
}

}  // namespace kestrel
