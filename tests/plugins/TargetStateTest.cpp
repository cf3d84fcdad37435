// What the plug-in asks of the target: registers through the probe, CPU and
// execution modes, core names, semihosting requests, and the unwinding of
// exception frames from the stacked context.
#include "tests/plugins/CorePluginHost.h"
#include "tests/plugins/FakeProbe.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarsus::test {
namespace {

// Drives the plug-in's API in a Cortex-M33 configuration while FakeProbe stands for the target.
// Tests set the probe's registers, their presence or its connection, call the API, then check the
// outputs or what the probe holds afterwards. SetUp resets that shared probe, so a dropped
// connection in one test does not reach the next. The unwinding tests pass a Frame whose arrays
// the plug-in fills through pointers, with the stacked words written to host_'s target memory.
// Most calls return 0 for success, but HandleSemihosting returns 1 for a request and 0 for none.
class TargetState : public ::testing::Test {
 protected:
  void SetUp() override
  {
    FakeProbe& p = FakeProbe::Reset();
    // CoreNamesComeFromTheProbe needs a core number without a name, so only these two get one.
    p.coreNames[kTestCortexM4] = "Cortex-M4";
    p.coreNames[kTestCortexM33] = "Cortex-M33";
    std::string error;
    ASSERT_TRUE(host_.Load(CorePluginHost::Config(kTestCortexM33), &error)) << error;
  }
  FakeProbe& Probe() { return FakeProbe::Get(); }
  const CORE_PLUGIN_API& Api() { return host_.Api(); }
  CorePluginHost host_;
};

TEST_F(TargetState, RegistersGoThroughTheProbe)
{
  Probe().regs[KREG_R5] = 0x1234;
  Probe().regs[KREG_PC] = 0x8000130;
  Probe().present[KREG_FPSCR] = false;   // a core without an FPU
  U64 value = 0;
  EXPECT_EQ(Api().ReadReg(KREG_R5, 8, &value), 0);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_NE(Api().ReadReg(KREG_FPSCR, 8, &value), 0);
  EXPECT_NE(Api().ReadReg(KREG_COUNT, 8, &value), 0);
  EXPECT_NE(Api().ReadReg(KREG_R5, 8, nullptr), 0);

  // The absent FPSCR is in the middle to show that a failed register does not stop the ones after
  // it.
  const U32 indices[3] = {KREG_R5, KREG_FPSCR, KREG_PC};
  U64 values[3] = {};
  U8 status[3] = {9, 9, 9};
  // Three 64-bit values need 24 bytes, so 16 is refused.
  EXPECT_NE(Api().ReadRegs(3, indices, 16, values, status), 0);   // byte size too small
  // The call as a whole succeeds; the missing register shows only as status 1 in its own slot.
  ASSERT_EQ(Api().ReadRegs(3, indices, 24, values, status), 0);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 1);
  EXPECT_EQ(status[2], 0);
  EXPECT_EQ(values[0], 0x1234u);
  EXPECT_EQ(values[2], 0x8000130u);

  U64 pc = 0x8000140;
  EXPECT_EQ(Api().WriteReg(KREG_PC, 8, &pc), 0);
  EXPECT_EQ(Probe().regs[KREG_PC], 0x8000140u);

  Probe().cpRegs["CPACR"] = 0xF00000;
  // The lower-case name finds the probe's "CPACR", so case does not matter.
  EXPECT_EQ(Api().ReadCPReg("cpacr", 8, &value), 0);
  EXPECT_EQ(value, 0xF00000u);
  EXPECT_NE(Api().ReadCPReg("NOSUCHREG", 8, &value), 0);
  U64 control = 2;
  // CONTROL also has a probe number, and the write by name arrives in that numbered register.
  EXPECT_EQ(Api().WriteCPReg("CONTROL", 8, &control), 0);
  EXPECT_EQ(Probe().regs[KREG_CONTROL], 2u);

  Probe().connected = false;
  EXPECT_NE(Api().ReadReg(KREG_R5, 8, &value), 0);
}

TEST_F(TargetState, CoreRegistersAreDwarfNumbers)
{
  // In DWARF numbering 0 to 15 are the core registers and 64 to 95 are S0 to S31. The rows 16, 63
  // and 96 pin the edges of these ranges; 0xFFFFFFFF means no such register.
  const struct { U32 core; U32 probe; } cases[] = {
    {0, KREG_R0}, {12, KREG_R12}, {13, KREG_SP}, {14, KREG_LR}, {15, KREG_PC},
    {64, KREG_S0}, {95, KREG_S31}, {16, 0xFFFFFFFF}, {63, 0xFFFFFFFF}, {96, 0xFFFFFFFF},
    {256, 0xFFFFFFFF}};
  for (const auto& c : cases)
    EXPECT_EQ(Api().GetKestrelRegIndex(c.core), c.probe) << c.core;
}

TEST_F(TargetState, ModesAndTheirTexts)
{
  // In handler mode the result is the exception number from the low bits of xPSR: 0x15 is 21, and
  // less the 16 system exceptions that is IRQ 5. CONTROL bit 0 counts in thread mode only, as the
  // SysTick row shows. The unprivileged value 0x200 is above the nine-bit exception numbers, so it
  // cannot clash with one.
  const struct {
    U32 xpsr;
    U32 control;
    U32 mode;
    const char* text;
  } cases[] = {
    {0x01000000, 0, 0, "Thread mode (privileged)"},
    {0x01000000, 1, 0x200, "Thread mode (unprivileged)"},
    {0x0100000F, 1, 15, "Handler mode (SysTick)"},
    {0x01000003, 0, 3, "Handler mode (HardFault)"},
    {0x01000015, 0, 21, "Handler mode (IRQ 5)"},
  };
  for (const auto& c : cases) {
    Probe().regs[KREG_XPSR] = c.xpsr;
    Probe().regs[KREG_CONTROL] = c.control;
    U32 mode = 0xDEAD;
    ASSERT_EQ(Api().GetCPUMode(&mode), 0);
    EXPECT_EQ(mode, c.mode);
    char text[64];
    EXPECT_EQ(Api().GetCPUModeText(mode, text, sizeof(text)), 0);
    EXPECT_STREQ(text, c.text);
  }
  // The last case left 0x01000015 in xPSR, whose bit 24 is the Thumb state bit. Clearing the
  // register below turns the answer to 0.
  U32 exec = 0;
  ASSERT_EQ(Api().GetExecMode(&exec), 0);
  EXPECT_EQ(exec, 2u);   // Thumb
  Probe().regs[KREG_XPSR] = 0;
  ASSERT_EQ(Api().GetExecMode(&exec), 0);
  EXPECT_EQ(exec, 0u);
  Probe().connected = false;
  EXPECT_NE(Api().GetCPUMode(&exec), 0);

  // The probe is still disconnected here: the text depends on the mode number alone. Eight bytes
  // keep seven characters, and the cut is no error.
  char small[8];
  EXPECT_EQ(Api().GetCPUModeText(0, small, sizeof(small)), 0);
  EXPECT_STREQ(small, "Thread ");
}

TEST_F(TargetState, CoreNamesComeFromTheProbe)
{
  char text[64];
  EXPECT_EQ(Api().GetCoreName(kTestCortexM4, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "Cortex-M4");
  // The probe was given no name for this number, so the family name is returned.
  EXPECT_EQ(Api().GetCoreName(0x0E0000FE, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "Cortex-M");
  EXPECT_NE(Api().GetBPFlags(0x100), 0u);
  EXPECT_EQ(Api().GetBPFlags(0x100) & ~0xFu, 0u);   // mode bits only
}

TEST_F(TargetState, SemihostingRequestsAtBkptAB)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_m33_O2_d5");
  ASSERT_NE(v, nullptr);
  TestProgram program(v->Elf());
  host_.SetProgram(&program);
  uint64_t call = 0, other = 0;
  for (const NmSymbol& s : Nm(v->Elf())) {
    // Bit 0 of a Thumb function's address marks the state and is cleared to get the instruction's
    // address.
    if (s.name == "semihost_call")
      call = s.addr & ~1ull;
    if (s.name == "main")
      other = s.addr & ~1ull;
  }
  ASSERT_NE(call, 0u);
  Probe().regs[KREG_R0] = 0x05;   // SYS_WRITE
  Probe().regs[KREG_R1] = 0x20001F00;
  U32 op = 0;
  U64 block = 0;
  EXPECT_EQ(Api().HandleSemihosting(static_cast<U32>(call), &op, &block), 1);
  EXPECT_EQ(op, 5u);
  EXPECT_EQ(block, 0x20001F00u);
  // R0 and R1 still hold a valid request, so it is the instruction at the address that decides.
  EXPECT_EQ(Api().HandleSemihosting(static_cast<U32>(other), &op, &block), 0);
  EXPECT_EQ(Api().HandleSemihosting(0x7FFFFFF0, &op, &block), 0);   // unreadable

  CORE_INST_INFO info{};
  ASSERT_EQ(host_.Analyze(call, &info), 0);
  EXPECT_TRUE(info.flags & CORE_INST_STEP_OVER);   // resuming steps over it

  EXPECT_EQ(Api().CompleteSemihosting(42), 0);
  EXPECT_EQ(Probe().regs[KREG_R0], 42u);
  // The result is stored as 32 bits, so -1 reads back as 0xFFFFFFFF.
  EXPECT_EQ(Api().CompleteSemihosting(-1), 0);
  EXPECT_EQ(Probe().regs[KREG_R0], 0xFFFFFFFFu);
  EXPECT_EQ(Api().InitSemihosting(""), 0);
  EXPECT_EQ(Api().DeinitSemihosting(), 0);
}

// A frame of 16 registers as the debugger's register-set table holds them.
struct Frame {
  U64 values[16] = {};
  // 0 marks a known value; a test sets 1 to make a register unknown.
  U8 status[16] = {};
  U8 rules[16][kElfSymLocSize] = {};
  // The constructor points set and query into this object's own arrays, so a copied Frame would
  // still refer to the original.
  CORE_REG_SET set{};
  CORE_UNWIND_QUERY query{};

  Frame(U32 pc, U32 sp)
  {
    values[15] = pc;
    values[13] = sp;
    set.count = 16;
    set.valueSize = 8;
    set.values = values;
    set.status = status;
    set.rules = reinterpret_cast<ELF_SYM_LOC*>(rules);
    // Starts at LR, so that a switch to the stacked PC, index 15, is visible after the call.
    query.raIndex = 14;
    query.regCount = 16;
    query.rules = set.rules;
  }
  // First piece of a rule: {kind, address, register, value}.
  U32 Kind(int r) const { return Word(r, 8); }
  U32 Address(int r) const { return Word(r, 12); }
  U32 Register(int r) const { return Word(r, 16); }
  // The tests read this for kind 1, Address for kind 2 and Register for kind 4.
  U64 Value(int r) const
  {
    U64 v;
    std::memcpy(&v, &rules[r][32], 8);
    return v;
  }
  U32 Word(int r, int offset) const
  {
    U32 v;
    std::memcpy(&v, &rules[r][offset], 4);
    return v;
  }
};

TEST_F(TargetState, ExceptionFramesAreUnwoundFromTheStackedContext)
{
  // The frame's PC holds an EXC_RETURN value. Bit 2 selects PSP, bit 3 thread mode, a clear bit 4
  // means an FP context was stacked, and a clear bit 5 that the callee registers were too.
  const struct {
    const char* what;
    U32 excReturn;
    U32 stackedXpsr;
    U32 frame;        // where the stacked r0 lies
    // A basic frame is 0x20 bytes and one with FP context 0x68. Bit 9 of the stacked xPSR adds 4
    // for realignment, giving 0x20001024. In the last row 0x28 bytes of callee context lie below
    // r0, so SP is 0x20001000 + 0x28 + 0x20.
    U32 callerSp;
    const char* name;
  } cases[] = {
    {"thread, MSP, basic frame", 0xFFFFFFF9, 0x01000000, 0x20001000, 0x20001020,
     "Exception frame (Thread mode, MSP)"},
    {"realigned stack", 0xFFFFFFF9, 0x01000200, 0x20001000, 0x20001024,
     "Exception frame (Thread mode, MSP)"},
    {"handler, MSP", 0xFFFFFFF1, 0x0100000F, 0x20001000, 0x20001020,
     "Exception frame (Handler mode, MSP)"},
    {"thread, PSP", 0xFFFFFFFD, 0x01000000, 0x20002000, 0x20002020,
     "Exception frame (Thread mode, PSP)"},
    {"FP context", 0xFFFFFFE9, 0x01000000, 0x20001000, 0x20001068,
     "Exception frame (Thread mode, MSP, FP context)"},
    {"secure callee registers stacked too", 0xFFFFFFD9, 0x01000000, 0x20001028, 0x20001048,
     "Exception frame (Thread mode, MSP)"},
  };
  Probe().regs[KREG_PSP] = 0x20002000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, words of the previous case could satisfy a read from a wrong address.
    host_.TargetMemory().clear();
    for (U32 i = 0; i < 8; ++i)
      host_.WriteTarget(c.frame + 4 * i, 0x100 + i);
    // Replaces the eighth word written by the loop, so it has to follow it.
    host_.WriteTarget(c.frame + 0x1C, c.stackedXpsr);
    Frame f(c.excReturn, 0x20001000);
    ASSERT_EQ(Api().GetUnwindRules(&f.set, &f.query), 0);
    EXPECT_EQ(f.query.raIndex, 15u);
    // Stacking order: the position gives the word offset, for example LR at 5 is frame + 0x14.
    const int stacked[7] = {0, 1, 2, 3, 12, 14, 15};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(f.Kind(stacked[i]), 2u) << stacked[i];           // memory
      EXPECT_EQ(f.Address(stacked[i]), c.frame + 4u * i) << stacked[i];
    }
    EXPECT_EQ(f.Kind(13), 1u);                                    // the caller's SP, a constant
    EXPECT_EQ(f.Value(13), c.callerSp);
    for (int r = 4; r <= 11; ++r) {
      EXPECT_EQ(f.Kind(r), 4u) << r;                              // same value as above
      EXPECT_EQ(f.Register(r), 1035u) << r;
    }
    char name[64];
    EXPECT_EQ(Api().GetFrameName(&f.set, name, sizeof(name)), 0);
    EXPECT_STREQ(name, c.name);
  }
}

TEST_F(TargetState, OrdinaryFramesUseTheCallFrameInformation)
{
  Frame ordinary(0x08000130, 0x20001000);
  EXPECT_NE(Api().GetUnwindRules(&ordinary.set, &ordinary.query), 0);
  char name[64] = "unchanged";
  EXPECT_NE(Api().GetFrameName(&ordinary.set, name, sizeof(name)), 0);

  // All upper bits match an EXC_RETURN value, yet it must be refused.
  Frame resetLr(0xFFFFFFFF, 0x20001000);   // the outermost frame's return address after reset
  EXPECT_NE(Api().GetUnwindRules(&resetLr.set, &resetLr.query), 0);

  Frame unknownPc(0xFFFFFFF9, 0x20001000);
  // The value alone would be accepted; the status has to be honoured first.
  unknownPc.status[15] = 1;
  EXPECT_NE(Api().GetUnwindRules(&unknownPc.set, &unknownPc.query), 0);

  // This value selects PSP, and the frame's own SP is no substitute when the probe cannot read it.
  Frame pspUnreadable(0xFFFFFFFD, 0x20001000);
  Probe().present[KREG_PSP] = false;
  EXPECT_NE(Api().GetUnwindRules(&pspUnreadable.set, &pspUnreadable.query), 0);
  EXPECT_NE(Api().GetUnwindRules(nullptr, &ordinary.query), 0);
}

}  // namespace
}  // namespace tarsus::test
