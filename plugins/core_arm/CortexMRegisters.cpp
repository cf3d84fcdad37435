// Register access through the probe, register numbering, CPU modes, core
// names and semihosting requests of the Cortex-M plug-in.
#include "plugins/core_arm/PluginState.h"

#include "probe/include/KestrelRegisters.h"

#include <cstring>

namespace cortexm {

namespace {

constexpr U32 kXpsrThumb = 1u << 24;
constexpr U32 kIpsrMask = 0x1FF;
constexpr U32 kControlNPriv = 1u << 0;
constexpr U32 kModeUnprivileged = 1u << 9;
constexpr U16 kSemihostingBkpt = 0xBEAB;
// The top byte of every Cortex-M core identifier.
constexpr U32 kCortexMFamily = 0x0E;

const char* ExceptionName(U32 number)
{
  switch (number) {
    case 1: return "Reset";
    case 2: return "NMI";
    case 3: return "HardFault";
    case 4: return "MemManage";
    case 5: return "BusFault";
    case 6: return "UsageFault";
    case 7: return "SecureFault";
    case 11: return "SVCall";
    case 12: return "DebugMonitor";
    case 14: return "PendSV";
    case 15: return "SysTick";
    default: return nullptr;
  }
}

}  // namespace

int ReadReg(U32 probeIndex, U32 size, U64* value)
{
  if (!value || size < 4)
    return -1;
  return State().probe.ReadReg(probeIndex, value);
}

int ReadRegs(U32 count, const U32* probeIndices, U32 byteSize, U64* values, U8* status)
{
  if (!probeIndices || !values || !status || U64(byteSize) < U64(count) * 8)
    return -1;
  std::memset(status, 1, count);
  if (count == 0)
    return 0;
  return State().probe.ReadRegs(probeIndices, count, values, status) < 0 ? -1 : 0;
}

int WriteReg(U32 probeIndex, U32 size, const U64* value)
{
  if (!value || size < 4)
    return -1;
  return State().probe.WriteReg(probeIndex, *value);
}

int ReadCPReg(const char* name, U32 size, U64* value)
{
  if (!name || !value || size < 4)
    return -1;
  return State().probe.ReadCPReg(name, value);
}

int WriteCPReg(const char* name, U32 size, const U64* value)
{
  if (!name || !value || size < 4)
    return -1;
  return State().probe.WriteCPReg(name, *value);
}

U32 GetKestrelRegIndex(U32 coreIndex)
{
  if (coreIndex <= kCoreRegPc)
    return KREG_R0 + coreIndex;
  if (coreIndex >= kCoreRegS0 && coreIndex < kCoreRegS0 + 32)
    return KREG_S0 + (coreIndex - kCoreRegS0);
  return 0xFFFFFFFFu;
}

// CPU mode: the active exception number in handler mode; in thread mode 0,
// or bit 9 for unprivileged execution.
int GetCPUMode(U32* mode)
{
  U64 xpsr = 0;
  if (!mode || State().probe.ReadReg(KREG_XPSR, &xpsr) != 0)
    return -1;
  U32 exception = static_cast<U32>(xpsr) & kIpsrMask;
  if (exception != 0) {
    *mode = exception;
    return 0;
  }
  U64 control = 0;
  bool unprivileged = State().probe.ReadReg(KREG_CONTROL, &control) == 0 && (control & kControlNPriv);
  *mode = unprivileged ? kModeUnprivileged : 0;
  return 0;
}

// Execution mode: the instruction set state, 2 for Thumb (a Cortex-M core
// without the T bit is about to fault).
int GetExecMode(U32* mode)
{
  U64 xpsr = 0;
  if (!mode || State().probe.ReadReg(KREG_XPSR, &xpsr) != 0)
    return -1;
  *mode = (xpsr & kXpsrThumb) ? 2 : 0;
  return 0;
}

int GetCPUModeText(U32 mode, char* text, U32 size)
{
  if (!text || size == 0)
    return -1;
  U32 exception = mode & kIpsrMask;
  std::string s;
  if (exception == 0) {
    s = (mode & kModeUnprivileged) ? "Thread mode (unprivileged)" : "Thread mode (privileged)";
  } else if (const char* name = ExceptionName(exception)) {
    s = std::string("Handler mode (") + name + ")";
  } else if (exception >= 16) {
    s = "Handler mode (IRQ " + std::to_string(exception - 16) + ")";
  } else {
    s = "Handler mode (exception " + std::to_string(exception) + ")";
  }
  CopyText(s, text, size);
  return 0;
}

int GetCoreName(U32 coreId, char* text, U32 size)
{
  if (!text || size == 0)
    return -1;
  std::string name = State().probe.CoreName(coreId);
  CopyText(name.empty() ? "Cortex-M" : name, text, size);
  return 0;
}

// Every Cortex-M core takes the one register set shipped beside the
// plug-in; its "Peripherals" group holds the system peripherals, so no core
// has a peripheral file of its own.
int GetCpuSVDFile(U32 coreId, char* path, U32 size)
{
  if (!path || size == 0 || (coreId >> 24) != kCortexMFamily)
    return 1;
  CopyText("CortexM4F.xml", path, size);
  return 0;
}

int GetPeriphSVDFile(U32, char*, U32)
{
  return 1;
}

// A halt at BKPT 0xAB is a semihosting request: operation in r0, parameter
// block address in r1.
int HandleSemihosting(U32 pc, U32* operation, U64* operandAddress)
{
  PluginState& s = State();
  if (!operation || !operandAddress || !s.initialised || (pc & 1))
    return 0;
  U64 hw = 0;
  CodeReader reader(s.haveHost ? s.host.ReadMemory : nullptr, s.bigEndianCode, s.bigEndianCode);
  if (!reader.ReadValue(pc, 2, &hw) || hw != kSemihostingBkpt)
    return 0;
  U64 r0 = 0, r1 = 0;
  if (s.probe.ReadReg(KREG_R0, &r0) != 0 || s.probe.ReadReg(KREG_R1, &r1) != 0)
    return 0;
  *operation = static_cast<U32>(r0);
  *operandAddress = r1 & 0xFFFFFFFFu;
  return 1;
}

int CompleteSemihosting(I64 result)
{
  return State().probe.WriteReg(KREG_R0, static_cast<U32>(result));
}

}  // namespace cortexm
