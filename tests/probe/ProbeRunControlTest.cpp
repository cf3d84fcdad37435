// Run control on the demo firmware: reset, breakpoints, steps (also inside
// IT blocks), data breakpoints and memory access while the target runs.
#include "tests/probe/ProbeTestSupport.h"

#include "tests/support/CrossTools.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace tarsus::test {
namespace {

uint32_t Mix32(uint32_t x)
{
  x ^= x >> 16;
  x *= 0x9E3779B9u;
  x ^= x >> 13;
  return x;
}

// The first words of a section, read from the ELF file itself.
std::vector<uint32_t> SectionWords(const std::string& elf, const std::string& name, size_t count)
{
  std::vector<uint32_t> words;
  std::ifstream in(elf, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const RefSection& s : ReadelfSections(elf)) {
    if (s.name != name)
      continue;
    for (size_t i = 0; i < count && s.offset + 4 * i + 4 <= file.size(); ++i) {
      uint32_t w;
      std::memcpy(&w, file.data() + s.offset + 4 * i, 4);
      words.push_back(w);
    }
  }
  return words;
}

class RunControl : public FirmwareTest {
 protected:
  std::vector<Instruction> FunctionCode(const std::string& function)
  {
    uint32_t start = Sym(function);
    uint32_t size = 0;
    for (const RefSymbol& s : ReadelfSymbols(fw_->Elf()))
      if (s.name == function)
        size = static_cast<uint32_t>(s.size);
    return Disassemble(fw_->Elf(), start, start + size);
  }
};

TEST_F(RunControl, ResetLoadsStackPointerAndPcFromTheVectorTable)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  std::vector<uint32_t> vectors = SectionWords(fw_->Elf(), ".isr_vector", 2);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(Reg(KREG_SP), vectors[0]);
  EXPECT_EQ(Reg(KREG_MSP), vectors[0]);
  EXPECT_EQ(Reg(KREG_PC), vectors[1] & ~1u);
  EXPECT_EQ(Reg(KREG_PC), Sym("Reset_Handler"));
  EXPECT_EQ(Reg(KREG_LR), 0xFFFFFFFFu);
  EXPECT_EQ(Reg(KREG_XPSR), 0x01000000u);
  EXPECT_EQ(Reg(KREG_CONTROL), 0u);
  EXPECT_EQ(Reg(KREG_PRIMASK), 0u);
  EXPECT_EQ(ZEZIDODUZA_MeasureCPUSpeedEx(0x20000000, 1, 1), 180000000);
}

TEST_F(RunControl, BreakpointOnAFunctionThenGlobalsHoldWhatTheCodeComputed)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  RunTo("idle_step");
  uint32_t pattern = Sym("g_pattern");
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(Word(pattern + 4 * i), 0xA5A50000u | (i * 0x0101u)) << i;
  uint32_t lowram = Sym("g_lowram_buffer");
  for (uint32_t i = 0; i < 64; ++i)
    EXPECT_EQ(Word(lowram + 4 * i), Mix32(i)) << i;
  EXPECT_EQ(Word(Sym("g_factorial_10")), 3628800u);
  EXPECT_EQ(Word(Sym("g_asm_result")), 0x12345678u + 0x1111u);
}

TEST_F(RunControl, ResumingFromABreakpointStepsOverItFirst)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  int bp = ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_ANY);
  ASSERT_NE(bp, 0);
  EXPECT_EQ(ZEZIDODUZA_FindBP(Sym("idle_step")), bp);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  uint32_t tick = Word(Sym("g_tick"));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    ASSERT_TRUE(WaitHalted());
    EXPECT_EQ(Reg(KREG_PC), Sym("idle_step"));
    EXPECT_EQ(Word(Sym("g_tick")), tick + static_cast<uint32_t>(i));
  }
}

TEST_F(RunControl, StepsMoveByTheInstructionLengthOrToTheBranchTarget)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  RunTo("idle_step");
  std::vector<Instruction> code = FunctionCode("idle_step");
  ASSERT_FALSE(code.empty());
  size_t call = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i].mnemonic.rfind("bl", 0) == 0 && code[i].operands.find("<count_calls>") != std::string::npos) {
      call = i;
      break;
    }
  }
  ASSERT_GT(call, 0u) << "idle_step calls count_calls";
  // Straight-line instructions up to the call: PC moves by each length,
  // including 32-bit ones.
  for (size_t i = 0; i < call; ++i) {
    ASSERT_EQ(Reg(KREG_PC), code[i].addr) << code[i].mnemonic << " " << code[i].operands;
    ASSERT_EQ(ZEZIDODUZA_Step(), 0);
    EXPECT_EQ(Reg(KREG_PC), code[i].addr + code[i].length) << code[i].mnemonic;
  }
  // The call lands on its target with the return address in LR.
  ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  EXPECT_EQ(Reg(KREG_PC), Sym("count_calls"));
  EXPECT_EQ(Reg(KREG_LR), (code[call].addr + code[call].length) | 1u);
  EXPECT_EQ(ZEZIDODUZA_IsHalted(), 1);
}

bool IsBranch(const Instruction& i)
{
  const std::string& m = i.mnemonic;
  return m[0] == 'b' || m.rfind("cb", 0) == 0 || m.rfind("tb", 0) == 0 ||
         i.operands.find("pc") != std::string::npos;
}

// A whole pass of the main loop, through code that already ran (and was
// translated) before: every straight-line step moves to the next
// instruction, every branch to the start of an instruction.
TEST_F(RunControl, StepThroughALoopPassOfCodeThatRanBefore)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  int bp = ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_ANY);
  ASSERT_NE(bp, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    ASSERT_TRUE(WaitHalted());
  }
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(bp), 0);
  // Touch nothing of the translated code: clearing a breakpoint elsewhere.
  std::map<uint32_t, Instruction> code;
  for (const RefSection& s : ReadelfSections(fw_->Elf()))
    if (s.name == ".text")
      for (const Instruction& i : Disassemble(fw_->Elf(), static_cast<uint32_t>(s.addr),
                                              static_cast<uint32_t>(s.addr + s.size)))
        code[i.addr] = i;
  uint32_t tick = Word(Sym("g_tick"));
  uint32_t pc = Reg(KREG_PC);
  int steps = 0;
  do {
    ASSERT_TRUE(code.count(pc)) << std::hex << pc;
    const Instruction& ins = code[pc];
    ASSERT_EQ(ZEZIDODUZA_Step(), 0);
    uint32_t next = Reg(KREG_PC);
    if (!IsBranch(ins))
      ASSERT_EQ(next, pc + ins.length) << std::hex << pc << " " << ins.mnemonic << " " << ins.operands;
    else
      ASSERT_TRUE(code.count(next)) << std::hex << pc << " -> " << next;
    pc = next;
  } while (pc != Sym("idle_step") && ++steps < 1000);
  EXPECT_EQ(pc, Sym("idle_step"));
  EXPECT_GT(steps, 20);
  EXPECT_EQ(Word(Sym("g_tick")), tick + 1);
}

struct WatchCase {
  const char* name;
  uint8_t access;       // as the engine encodes it
  uint8_t accessMask;
  const char* stopsAfter;  // mnemonic prefix of the accessing instruction
};

class DataBreakpoints : public RunControl, public ::testing::WithParamInterface<WatchCase> {};

// idle_step reads g_tick, increments it and writes it back: the target
// stops right after the instruction that makes the access.
TEST_P(DataBreakpoints, StopAfterTheAccessingInstruction)
{
  TARSUS_REQUIRE_FIRMWARE();
  const WatchCase c = GetParam();
  Load("demo_O0_d5");
  RunTo("idle_step");
  uint32_t tick = Sym("g_tick");
  uint32_t before = Word(tick);
  KESTREL_DATA_EVENT e{};
  e.SizeOfStruct = sizeof e;
  e.Type = KESTREL_EVENT_TYPE_DATA_BP;
  e.Addr = tick;
  e.DataMask = 0xFFFFFFFF;
  e.Access = c.access;
  e.AccessMask = c.accessMask;
  uint32_t handle = 0;
  ASSERT_EQ(ZEZIDODUZA_SetDataEvent(&e, &handle), 0);
  ASSERT_EQ(ZEZIDODUZA_GetWPInfoEx(-1, nullptr), 1);
  KESTREL_WP_INFO info{};
  info.SizeOfStruct = sizeof info;
  ASSERT_EQ(ZEZIDODUZA_GetWPInfoEx(0, &info), 0);
  EXPECT_EQ(info.Handle, handle);
  EXPECT_EQ(info.Addr, tick);
  EXPECT_EQ(info.AccessMask, c.accessMask);
  // The mask comes back widened by the access size.
  EXPECT_EQ(info.AddrMask, (c.accessMask & 6) ? 0u : (c.access & 6) == 4 ? 3u : 0u);

  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  uint32_t pc = Reg(KREG_PC);
  std::vector<Instruction> code = FunctionCode("idle_step");
  auto accessing = std::find_if(code.begin(), code.end(), [&](const Instruction& i) {
    return i.addr + i.length == pc;
  });
  ASSERT_NE(accessing, code.end()) << std::hex << pc;
  EXPECT_EQ(accessing->mnemonic.rfind(c.stopsAfter, 0), 0u) << accessing->mnemonic << " " << accessing->operands;
  if (std::string(c.stopsAfter) == "str")
    EXPECT_EQ(Word(tick), before + 1);
  else
    EXPECT_EQ(Word(tick), before);
  ASSERT_EQ(ZEZIDODUZA_ClrDataEvent(handle), 0);
  EXPECT_EQ(ZEZIDODUZA_GetWPInfoEx(-1, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Accesses, DataBreakpoints, ::testing::Values(
  WatchCase{"WriteWord", 0x01 | 0x04, 0x10, "str"},
  WatchCase{"ReadWord", 0x04, 0x10, "ldr"},
  WatchCase{"AnyAccessAnySize", 0x00, 0x17, "ldr"}),
  [](const ::testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

TEST_F(RunControl, DataEventsAreLimitedToTheComparators)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  KESTREL_DATA_EVENT e{};
  e.SizeOfStruct = sizeof e;
  e.Type = KESTREL_EVENT_TYPE_DATA_BP;
  e.DataMask = 0xFFFFFFFF;
  e.AccessMask = 0x17;
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < 4; ++i) {
    e.Addr = 0x20000100 + 4 * i;
    uint32_t h = 0;
    ASSERT_EQ(ZEZIDODUZA_SetDataEvent(&e, &h), 0);
    handles.push_back(h);
  }
  uint32_t h = 0;
  EXPECT_EQ(ZEZIDODUZA_SetDataEvent(&e, &h), KESTREL_ERR_NO_RESOURCE);
  e.Type = 7;
  EXPECT_EQ(ZEZIDODUZA_SetDataEvent(&e, &h), KESTREL_ERR_UNSUPPORTED);
  EXPECT_EQ(ZEZIDODUZA_ClrDataEvent(0xFFFFFFFF), 0);
  EXPECT_EQ(ZEZIDODUZA_GetWPInfoEx(-1, nullptr), 0);
}

TEST_F(RunControl, HardwareComparatorsThenSoftwareBreakpoints)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  std::vector<Instruction> code = FunctionCode("main");
  ASSERT_GE(code.size(), 10u);
  // A Cortex-M4 has six instruction comparators.
  for (int i = 0; i < 6; ++i)
    ASSERT_NE(ZEZIDODUZA_SetBPEx(code[i].addr, KESTREL_BP_TYPE_HARD | 1), 0) << i;
  EXPECT_EQ(ZEZIDODUZA_SetBPEx(code[6].addr, KESTREL_BP_TYPE_HARD | 1), 0);
  int flash = ZEZIDODUZA_SetBPEx(code[6].addr, KESTREL_BP_TYPE_ANY | 1);
  ASSERT_NE(flash, 0);
  int ram = ZEZIDODUZA_SetBPEx(0x20001000, KESTREL_BP_TYPE_SOFT | 1);
  ASSERT_NE(ram, 0);
  KESTREL_BP_INFO info{};
  info.SizeOfStruct = sizeof info;
  info.Handle = static_cast<uint32_t>(flash);
  EXPECT_EQ(ZEZIDODUZA_GetBPInfoEx(-1, &info), 8);
  EXPECT_EQ(info.ImpFlags, KESTREL_BP_IMP_FLASH);
  EXPECT_EQ(info.Addr, code[6].addr);
  info.Handle = static_cast<uint32_t>(ram);
  EXPECT_EQ(ZEZIDODUZA_GetBPInfoEx(-1, &info), 8);
  EXPECT_EQ(info.ImpFlags, KESTREL_BP_IMP_SOFT_RAM);
  info.Handle = static_cast<uint32_t>(ZEZIDODUZA_FindBP(code[0].addr));
  EXPECT_EQ(ZEZIDODUZA_GetBPInfoEx(-1, &info), 8);
  EXPECT_EQ(info.ImpFlags, KESTREL_BP_IMP_HARD);
  // Software breakpoints can be switched off.
  ZEZIDODUZA_EnableSoftBPs(0);
  EXPECT_EQ(ZEZIDODUZA_SetBPEx(code[7].addr, KESTREL_BP_TYPE_SOFT), 0);
  ZEZIDODUZA_EnableSoftBPs(1);
  // A software breakpoint stops the run as well.
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
  EXPECT_EQ(ZEZIDODUZA_FindBP(code[0].addr), 0);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_SOFT), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), Sym("idle_step"));
}

// Unicorn runs an IT block as one unit; breakpoints and steps inside one
// must still stop on the exact instruction.
TEST_F(RunControl, BreakpointsAndStepsInsideAnItBlock)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O2_d5");
  std::vector<Instruction> code = FunctionCode("idle_step");
  auto it = std::find_if(code.begin(), code.end(), [](const Instruction& i) {
    return i.mnemonic.rfind("it", 0) == 0;
  });
  ASSERT_NE(it, code.end()) << "idle_step at -O2 has an IT block";
  size_t first = static_cast<size_t>(it - code.begin());
  size_t blockLength = it->mnemonic.size() - 1;  // "itt" opens two instructions
  ASSERT_LT(first + blockLength, code.size());
  // A breakpoint on each instruction of the block stops there, pass after pass.
  for (size_t k = first + 1; k <= first + blockLength; ++k) {
    uint32_t target = code[k].addr;
    int bp = ZEZIDODUZA_SetBPEx(target, KESTREL_BP_TYPE_ANY);
    ASSERT_NE(bp, 0);
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
      ASSERT_TRUE(WaitHalted());
      EXPECT_EQ(Reg(KREG_PC), target) << round;
    }
    ASSERT_EQ(ZEZIDODUZA_ClrBPEx(bp), 0);
  }
  // Steps from the IT instruction visit each instruction of the block.
  ASSERT_NE(ZEZIDODUZA_SetBPEx(it->addr, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  ASSERT_EQ(Reg(KREG_PC), it->addr);
  for (size_t i = first; i <= first + blockLength; ++i) {
    ASSERT_EQ(Reg(KREG_PC), code[i].addr) << code[i].mnemonic;
    ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  }
  EXPECT_EQ(Reg(KREG_PC), code[first + blockLength + 1].addr);
  EXPECT_EQ(Reg(KREG_XPSR) & 0x0600FC00u, 0u) << "left the IT block";
}

// Unicorn calls no hook for an instruction whose condition fails inside an
// IT block: a breakpoint there still stops, whatever the condition (as an
// instruction comparator does), and steps visit every instruction.
class ItBlock : public ProbeTest {
 protected:
  static constexpr uint32_t kCode = 0x20001000;
  void SetUp() override
  {
    ProbeTest::SetUp();
    Connect("MK66FN2M0XXX18");
    WriteCode(kCode, {0x2001,    // movs r0, #1
                      0x2801,    // cmp r0, #1
                      0xBF0B,    // itete eq
                      0x3101,    // addeq r1, #1
                      0x3201,    // addne r2, #1   (fails)
                      0x3301,    // addeq r3, #1
                      0x602B,    // strne r3, [r5] (fails)
                      0x2607,    // movs r6, #7
                      0xE7FE});  // b .
    SetReg(KREG_PC, kCode);
    SetReg(KREG_SP, 0x20002000);
    SetReg(KREG_R5, 0x20000100);
    ASSERT_EQ(ZEZIDODUZA_WriteU32(0x20000100, 0xAAAAAAAA), 0);
  }
};

TEST_F(ItBlock, BreakpointOnAnInstructionWhoseConditionFails)
{
  ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 8, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), kCode + 8);
  EXPECT_EQ(Reg(KREG_R1), 1u);
  EXPECT_NE(Reg(KREG_XPSR) & 0x0600FC00u, 0u) << "still inside the block";
  // On to a breakpoint later in the block: the failing add did nothing.
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 0xC, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), kCode + 0xC);
  EXPECT_EQ(Reg(KREG_R2), 0u);
  EXPECT_EQ(Reg(KREG_R3), 1u);
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
  ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  EXPECT_EQ(Reg(KREG_PC), kCode + 0xE);
  EXPECT_EQ(Word(0x20000100), 0xAAAAAAAAu) << "the failing store stored nothing";
}

TEST_F(ItBlock, StepsVisitEveryInstruction)
{
  for (uint32_t offset = 0; offset < 0x10; offset += 2) {
    ASSERT_EQ(Reg(KREG_PC), kCode + offset);
    ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  }
  EXPECT_EQ(Reg(KREG_PC), kCode + 0x10);
  EXPECT_EQ(Reg(KREG_R1), 1u);
  EXPECT_EQ(Reg(KREG_R2), 0u);
  EXPECT_EQ(Reg(KREG_R3), 1u);
  EXPECT_EQ(Reg(KREG_R6), 7u);
  EXPECT_EQ(Word(0x20000100), 0xAAAAAAAAu);
}

// Memory reads and halt polling from other threads while the target runs
// interrupt its slices thousands of times; the program must not notice.
TEST_F(RunControl, AccessWhileRunningLeavesTheProgramIntact)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  uint32_t tick = Sym("g_tick");
  uint32_t loops = Sym("g_loop_count");
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<bool> monotonic{true};
  std::thread reader([&] {
    uint32_t last = 0;
    while (!stop) {
      uint32_t v = 0;
      uint8_t status = 1;
      if (ZEZIDODUZA_ReadMemU32(tick, 1, &v, &status) == 1 && status == 0) {
        if (v < last)
          monotonic = false;
        last = v;
        ++reads;
      }
    }
  });
  std::thread poller([&] {
    while (!stop) {
      EXPECT_EQ(ZEZIDODUZA_IsHalted(), 0);
      uint64_t sp;
      KESTREL_ReadRegByIndex(KREG_SP, &sp);
    }
  });
  while (reads < 3000)
    std::this_thread::yield();
  stop = true;
  reader.join();
  poller.join();
  EXPECT_TRUE(monotonic);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_ANY), 0);
  ASSERT_TRUE(WaitHalted());
  ASSERT_EQ(Reg(KREG_PC), Sym("idle_step"));
  // Each pass increments both once: a block run twice would break this.
  EXPECT_EQ(Word(tick), Word(loops));
  EXPECT_GT(Word(tick), 0u);
}

TEST_F(RunControl, HaltStopsARunningTargetAndStepFailsWhileRunning)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_O0_d5");
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  EXPECT_EQ(ZEZIDODUZA_IsHalted(), 0);
  EXPECT_NE(ZEZIDODUZA_Step(), 0);
  ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
  EXPECT_EQ(ZEZIDODUZA_IsHalted(), 1);
  uint32_t pc = Reg(KREG_PC);
  EXPECT_GE(pc, Sym("Reset_Handler") & 0xFFFF0000u);
  // Halted, the PC stays put.
  EXPECT_EQ(Reg(KREG_PC), pc);
  EXPECT_EQ(ZEZIDODUZA_Reset(), 0);
  EXPECT_EQ(Reg(KREG_PC), Sym("Reset_Handler"));
}

}  // namespace
}  // namespace tarsus::test
