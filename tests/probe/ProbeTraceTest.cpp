// The simulated probe's instruction trace and statistics: a small program
// in RAM with an IT block and a conditional branch, whose trace is known
// instruction by instruction, and the SysTick firmware for exception
// markers and the statistics of its IT-block loop.
#include "tests/probe/ProbeTestSupport.h"

#include "tests/support/CrossTools.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarsus::test {
namespace {

constexpr uint32_t kCode = 0x20001000;

// r0 counts three passes; on pass 1 the IT block's "eq" instruction runs,
// on passes 0 and 2 its "ne" instruction; the closing branch falls through
// once. Ends in "b ." at kCode + 0x12.
const std::vector<uint16_t> kItProgram = {
  0x2000,  // 00 movs r0, #0
  0x2103,  // 02 movs r1, #3
  0x2801,  // 04 loop: cmp r0, #1
  0xBF0C,  // 06 ite eq
  0x3201,  // 08 addeq r2, #1
  0x3301,  // 0a addne r3, #1
  0x3001,  // 0c adds r0, #1
  0x4288,  // 0e cmp r0, r1
  0xD1F8,  // 10 bne loop
  0xE7FE,  // 12 b .
};
constexpr uint32_t kEnd = kCode + 0x12;

// Both addeq and addne are listed in every pass, because an instruction whose condition fails is
// still traced. That gives 2 + 3 * 7 = 23 entries.
std::vector<uint32_t> ExpectedItTrace()
{
  std::vector<uint32_t> pcs = {kCode, kCode + 2};
  for (int pass = 0; pass < 3; ++pass)
    for (uint32_t off = 0x04; off <= 0x10; off += 2)
      pcs.push_back(kCode + off);
  return pcs;
}

// Everything the trace holds, oldest first, read in batches of `batch`.
std::vector<uint32_t> ReadAllOldestFirst(uint32_t batch, std::vector<uint64_t>* stamps = nullptr)
{
  std::vector<uint32_t> pcs;
  std::vector<uint32_t> chunk(batch);
  std::vector<KESTREL_STRACE_TIMESTAMP_INFO> info(batch);
  // Each read continues further back in time from where the last one ended, and 0 means the trace
  // is drained: with 23 entries and a batch of 5 the reads give 5, 5, 5, 5, 3 and 0. The bound
  // ends the loop even if 0 never comes.
  for (int reads = 0; reads < 100000; ++reads) {
    int num = -1;
    int n = KESTREL_STRACE_ReadEx(chunk.data(), batch, info.data(), &num, 0);
    EXPECT_GE(n, 0);
    if (n <= 0)
      break;
    EXPECT_EQ(num, stamps ? n : num);
    for (int i = 0; i < n; ++i) {
      pcs.push_back(chunk[i]);
      if (stamps) {
        // InstIndex counts within one read, so it starts at 0 again in each batch.
        EXPECT_EQ(info[i].InstIndex, static_cast<uint32_t>(i));
        EXPECT_EQ(info[i].Reserved, 0u);
        stamps->push_back(info[i].TimeStamp);
      }
    }
  }
  // Entries come newest first both within a batch and across batches, so one reversal at the end
  // orders the whole list. The stamps are reversed too, which keeps (*stamps)[i] with pcs[i].
  std::reverse(pcs.begin(), pcs.end());
  if (stamps)
    std::reverse(stamps->begin(), stamps->end());
  return pcs;
}

// The words are one fetch count per half-word and a total, then one not-executed count per
// half-word and a total. For 10 half-words that makes 22: counts at 0..9, total at 10, counts at
// 11..20, total at 21.
std::vector<uint64_t> Stats(uint32_t addr, uint32_t halfwords)
{
  // With this fill, a word the call left unwritten does not pass for a count of zero.
  std::vector<uint64_t> words(2 * halfwords + 2, 0xDEAD);
  EXPECT_EQ(KESTREL_STRACE_GetInstStats(words.data(), addr, static_cast<uint32_t>(words.size()), 8, 9),
            static_cast<int>(words.size()));
  return words;
}

class TraceOnRam : public ProbeTest {
 protected:
  void SetUp() override
  {
    ProbeTest::SetUp();
    Connect("MK66FN2M0XXX18");
    WriteCode(kCode, kItProgram);
    SetReg(KREG_PC, kCode);
  }

  // Runs from the current PC to the breakpoint on the closing "b .", which halts before that
  // instruction runs and so keeps it out of the trace. To run the program again, a test must first
  // set PC back to kCode. A failed ASSERT leaves only this helper, not the test that called it.
  void RunToEnd()
  {
    int bp = ZEZIDODUZA_SetBPEx(kEnd, KESTREL_BP_TYPE_ANY);
    ASSERT_NE(bp, 0);
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    ASSERT_TRUE(WaitHalted());
    ASSERT_EQ(Reg(KREG_PC), kEnd);
    ASSERT_EQ(ZEZIDODUZA_ClrBPEx(bp), 0);
  }
};

TEST_F(TraceOnRam, ConditionFailedInstructionsAreInTheTrace)
{
  // A batch of 5 leaves a short last read of 3, and 100000 takes all 23 entries at once. The
  // program sets r0 and r1 itself, so resetting PC is enough to repeat it. The exact comparison
  // also needs Start to drop the previous run's entries.
  for (uint32_t batch : {1u, 5u, 100000u}) {
    SCOPED_TRACE(batch);
    SetReg(KREG_PC, kCode);
    ASSERT_EQ(KESTREL_STRACE_Start(), 0);
    RunToEnd();
    EXPECT_EQ(ReadAllOldestFirst(batch), ExpectedItTrace());
    // Drained: further reads give nothing.
    uint32_t pc = 0;
    EXPECT_EQ(KESTREL_STRACE_Read(&pc, 1), 0);
  }
}

TEST_F(TraceOnRam, ReadsGoBackFromTheNewestAndStartAgainAfterAStep)
{
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  uint32_t pcs[4] = {};
  ASSERT_EQ(KESTREL_STRACE_Read(pcs, 2), 2);
  EXPECT_EQ(pcs[0], kCode + 0x10);  // the branch that fell through
  EXPECT_EQ(pcs[1], kCode + 0x0E);
  ASSERT_EQ(KESTREL_STRACE_Read(pcs, 2), 2);
  EXPECT_EQ(pcs[0], kCode + 0x0C);
  // The step records a new instruction and puts the read position back at the newest entry, so
  // 0x10 and 0x0E are delivered a second time.
  ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  ASSERT_EQ(KESTREL_STRACE_Read(pcs, 3), 3);
  EXPECT_EQ(pcs[0], kEnd);  // the stepped instruction
  EXPECT_EQ(pcs[1], kCode + 0x10);
  EXPECT_EQ(pcs[2], kCode + 0x0E);
}

TEST_F(TraceOnRam, StatisticsCountFetchesAndInstructionsNotExecuted)
{
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  std::vector<uint64_t> w = Stats(kCode, 10);
  // Half-words 0..9, fetch total, then the not-executed counts and total.
  const uint64_t fetch[10] = {1, 1, 3, 3, 3, 3, 3, 3, 3, 0};
  // Index i stands for kCode + 2 * i. The addeq at 4 fails on passes 0 and 2, the addne at 5 on
  // pass 1, and the bne at 8 counts as not executed when it falls through on pass 2.
  const uint64_t skip[10] = {0, 0, 0, 0, 2, 1, 0, 0, 1, 0};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(w[i], fetch[i]) << "fetches at +" << 2 * i;
    EXPECT_EQ(w[11 + i], skip[i]) << "not executed at +" << 2 * i;
  }
  EXPECT_EQ(w[10], 23u);
  EXPECT_EQ(w[21], 4u);
  // An odd count of words, another item size or no buffer are refused.
  uint64_t words[8];
  // Seven words cannot be split into two equal halves of counts and total.
  EXPECT_LT(KESTREL_STRACE_GetInstStats(words, kCode, 7, 8, 9), 0);
  EXPECT_LT(KESTREL_STRACE_GetInstStats(words, kCode, 8, 4, 9), 0);
  EXPECT_LT(KESTREL_STRACE_GetInstStats(nullptr, kCode, 8, 8, 9), 0);
  EXPECT_LT(KESTREL_STRACE_GetInstStats(words, kCode, 0, 8, 9), 0);
}

TEST_F(TraceOnRam, UnpacedStampsCountTheInstructionsRun)
{
  KESTREL_SIM_SetUnpaced(1);
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  std::vector<uint64_t> stamps;
  std::vector<uint32_t> pcs = ReadAllOldestFirst(4, &stamps);
  ASSERT_EQ(pcs, ExpectedItTrace());
  // One cycle per instruction run; a condition-failed one shares the one before's.
  ASSERT_EQ(stamps.size(), pcs.size());
  // The difference is unsigned, so a stamp that went backwards would wrap to a huge value and fail
  // as well.
  for (size_t i = 1; i < stamps.size(); ++i)
    EXPECT_LE(stamps[i] - stamps[i - 1], 1u) << i;
  // The bne that falls through still takes a cycle, although the statistics count it as not
  // executed. Only the 3 failed IT-block instructions share a stamp, which leaves 20 cycles, or 19
  // from the first to the last.
  EXPECT_EQ(stamps.back() - stamps.front(), 19u) << "20 instructions ran, 3 failed their condition";
}

TEST_F(TraceOnRam, PacedStampsNeverRiseWithTheIndex)
{
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  std::vector<uint64_t> stamps;
  ReadAllOldestFirst(7, &stamps);
  ASSERT_EQ(stamps.size(), ExpectedItTrace().size());
  // Index 0 is the newest entry, so in oldest-first order the stamps must not fall. Equal
  // neighbours are allowed, and no exact distance is expected when the run is paced.
  EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
}

TEST_F(TraceOnRam, WithoutTimeStampsTheReadGivesNone)
{
  char answer[128] = {};
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("TRACE_SetEnableTimestamps=0", answer, sizeof answer), 0) << answer;
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  uint32_t pcs[30];
  KESTREL_STRACE_TIMESTAMP_INFO info[30];
  int num = -1;
  // The addresses are still delivered in full; num is what tells the caller that no time stamps
  // came with them.
  EXPECT_EQ(KESTREL_STRACE_ReadEx(pcs, 30, info, &num, 0), 23);
  EXPECT_EQ(num, 0);
}

TEST_F(TraceOnRam, TraceEventsStartAndPauseTheRecording)
{
  KESTREL_STRACE_EVENT_INFO start{};
  start.SizeOfStruct = sizeof start;
  start.Op = 0;
  start.Addr = kCode + 0x0C;  // adds r0, #1
  KESTREL_STRACE_EVENT_INFO stop = start;
  stop.Op = 1;
  stop.Addr = kCode + 0x10;  // bne loop
  ASSERT_EQ(KESTREL_STRACE_Control(KESTREL_STRACE_CMD_SET_EVENT, &start), 0);
  ASSERT_EQ(KESTREL_STRACE_Control(KESTREL_STRACE_CMD_SET_EVENT, &stop), 0);
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  // The instruction at the stop address is itself recorded, so each pass adds 0x0C, 0x0E and 0x10,
  // nine entries in all. Recording then rests until the start address comes round again.
  std::vector<uint32_t> expected;
  for (int pass = 0; pass < 3; ++pass)
    expected.insert(expected.end(), {kCode + 0x0C, kCode + 0x0E, kCode + 0x10});
  EXPECT_EQ(ReadAllOldestFirst(100), expected);
  std::vector<uint64_t> w = Stats(kCode, 10);
  // The events gate the statistics as well as the trace: index 6 is the adds at 0x0C, index 4 the
  // addeq at 0x08.
  EXPECT_EQ(w[6], 3u);
  EXPECT_EQ(w[4], 0u) << "before the start address";
  EXPECT_EQ(w[11 + 8], 1u) << "the branch fell through once";

  // Without events everything is recorded again.
  ASSERT_EQ(KESTREL_STRACE_Control(KESTREL_STRACE_CMD_CLR_ALL_EVENTS, nullptr), 0);
  SetReg(KREG_PC, kCode);
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  EXPECT_EQ(ReadAllOldestFirst(100), ExpectedItTrace());

  KESTREL_STRACE_EVENT_INFO bad = start;
  bad.Op = 2;
  EXPECT_NE(KESTREL_STRACE_Control(KESTREL_STRACE_CMD_SET_EVENT, &bad), 0);
  bad = start;
  bad.SizeOfStruct = 16;
  EXPECT_NE(KESTREL_STRACE_Control(KESTREL_STRACE_CMD_SET_EVENT, &bad), 0);
  EXPECT_NE(KESTREL_STRACE_Control(KESTREL_STRACE_CMD_SET_EVENT, nullptr), 0);
  EXPECT_NE(KESTREL_STRACE_Control(7, nullptr), 0);
}

TEST_F(TraceOnRam, AFullTraceKeepsTheNewestInstructions)
{
  KESTREL_SIM_SetTraceBufferSize(10);
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  RunToEnd();
  std::vector<uint32_t> all = ExpectedItTrace();
  // The last 10 of the 23 entries begin inside pass 1, with its 0x0C, 0x0E and 0x10, followed by
  // the 7 of pass 2.
  std::vector<uint32_t> newest(all.end() - 10, all.end());
  EXPECT_EQ(ReadAllOldestFirst(3), newest);
}

TEST_F(TraceOnRam, ReadsNeedAHaltedTargetAndAConnection)
{
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  SetReg(KREG_PC, kEnd);  // b .
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  uint32_t pc = 0;
  EXPECT_LT(KESTREL_STRACE_Read(&pc, 1), 0);
  // Statistics are read while the target runs.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The count is polled because the first fetch may come some time after the go; the deadline
  // keeps a target that never runs from hanging the test.
  while (Stats(kEnd, 1)[0] == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(Stats(kEnd, 1)[0], 0u);
  ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(KESTREL_STRACE_Read(&pc, 1), 1);
  EXPECT_EQ(pc, kEnd);
  EXPECT_EQ(KESTREL_STRACE_Read(nullptr, 1), -1);
  ZEZIDODUZA_Close();
  EXPECT_LT(KESTREL_STRACE_Start(), 0);
  EXPECT_LT(KESTREL_STRACE_Read(&pc, 1), 0);
}

TEST(TraceCapabilities, StatisticsAndConfiguration)
{
  uint32_t caps = 0;
  EXPECT_EQ(ZEZIDODUZA_RAWTRACE_Control(KESTREL_RAWTRACE_CMD_GET_CAPS, &caps), 0);
  EXPECT_EQ(caps, KESTREL_RAWTRACE_CAP_INST_STATS);
  EXPECT_LT(ZEZIDODUZA_RAWTRACE_Control(KESTREL_RAWTRACE_CMD_GET_CAPS, nullptr), 0);
  EXPECT_LT(ZEZIDODUZA_RAWTRACE_Control(1, &caps), 0);
  struct Case {
    const char* text;
    int result;
  };
  // The keyword matches in either case and blanks around "=" are accepted, but a width of 3, a
  // missing number or trailing text is refused.
  const Case cases[] = {{"PortWidth=1", 0}, {"PortWidth=2", 0}, {"PortWidth=4", 0}, {"portwidth = 4", 0},
                        {"PortWidth=3", -1}, {"PortWidth=", -1}, {"PortWidth=4x", -1}, {"Width=4", -1},
                        {"", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(KESTREL_STRACE_Config(c.text), c.result) << c.text;
  EXPECT_EQ(KESTREL_STRACE_Config(nullptr), -1);
}

// The SysTick firmware: markers around every exception, and the statistics
// of its IT-block loop.
class TraceOnFirmware : public FirmwareTest {};

TEST_F(TraceOnFirmware, ExceptionEntryAndReturnAreMarked)
{
  TARSUS_REQUIRE_FIRMWARE();
  KESTREL_SIM_SetUnpaced(1);
  Load("demo_systick_O0_d5");
  RunTo("idle_step");
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  uint32_t count = Sym("g_systick_count");
  uint32_t before = Word(count);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The counter is read while the target runs. If three more ticks do not come in time, the loop
  // just ends and the check on handlers below can fail.
  while (Word(count) < before + 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
  ASSERT_TRUE(WaitHalted());
  std::vector<uint32_t> pcs = ReadAllOldestFirst(100000);
  uint32_t handler = Sym("SysTick_Handler");
  uint32_t handlerEnd = Sym("SVC_Handler");  // the next function
  ASSERT_LT(handler, handlerEnd);
  int entries = 0, returns = 0, handlers = 0;
  // The checks look at the entry before, so the walk starts at 1. The entry after is looked at
  // only if there is one, as the halt may cut the trace anywhere.
  for (size_t i = 1; i < pcs.size(); ++i) {
    if (pcs[i] == handler) {
      ++handlers;
      EXPECT_EQ(pcs[i - 1], KESTREL_STRACE_MARKER_EXC_ENTRY) << i;
    }
    if (pcs[i] == KESTREL_STRACE_MARKER_EXC_ENTRY) {
      ++entries;
      if (i + 1 < pcs.size()) {
        EXPECT_EQ(pcs[i + 1], handler) << "only SysTick interrupts the main loop";
      }
    }
    if (pcs[i] == KESTREL_STRACE_MARKER_EXC_RETURN) {
      ++returns;
      EXPECT_GE(pcs[i - 1], handler) << "the handler's last instruction comes before its return";
      EXPECT_LT(pcs[i - 1], handlerEnd);
      if (i + 1 < pcs.size()) {
        EXPECT_LT(pcs[i + 1], KESTREL_STRACE_MARKER_EXC_ENTRY);
      }
    }
  }
  EXPECT_GE(handlers, 3);
  // The halt may come between an entry and the handler's first instruction.
  bool entryLast = pcs.back() == KESTREL_STRACE_MARKER_EXC_ENTRY;
  EXPECT_EQ(entries, handlers + (entryLast ? 1 : 0));
  // A halt inside the handler leaves its entry without a return, for example 4 entries and 3
  // returns.
  EXPECT_TRUE(returns == entries || returns + 1 == entries) << returns << " returns, " << entries << " entries";
}

TEST_F(TraceOnFirmware, TheItLoopsConditionsFailHalfTheTime)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  // Recording has to begin before this run, because the loop under test is executed during
  // start-up and not after idle_step.
  RunTo("idle_step");  // start-up ran it_loop(100)
  EXPECT_EQ(Word(Sym("g_it_even")), 50u);
  EXPECT_EQ(Word(Sym("g_it_odd")), 50u);
  uint32_t start = Sym("it_loop");
  uint32_t size = 0;
  for (const RefSymbol& sym : ReadelfSymbols(fw_->Elf()))
    if (sym.name == "it_loop")
      size = static_cast<uint32_t>(sym.size);
  std::vector<Instruction> code = Disassemble(fw_->Elf(), start, start + size);
  ASSERT_FALSE(code.empty());
  // The span ends with the last disassembled instruction instead of the symbol's size. If that is
  // a 2-byte instruction at start + 0x1A, there are 14 half-words.
  uint32_t halfwords = (code.back().addr + code.back().length - start) / 2;
  std::vector<uint64_t> w = Stats(start, halfwords);
  auto fetched = [&](const Instruction& ins) { return w[(ins.addr - start) / 2]; };
  // The not-executed counts follow the fetch counts and their total. With 14 half-words, the
  // instruction at start + 8 has its fetches at index 4 and its skips at 19.
  auto skipped = [&](const Instruction& ins) { return w[halfwords + 1 + (ins.addr - start) / 2]; };
  auto is = [](const Instruction& ins, const char* prefix) { return ins.mnemonic.rfind(prefix, 0) == 0; };
  int checked = 0;
  for (const Instruction& ins : code) {
    SCOPED_TRACE(ins.mnemonic + " " + ins.operands);
    if (is(ins, "addeq") || is(ins, "addne")) {
      EXPECT_EQ(fetched(ins), 100u);
      EXPECT_EQ(skipped(ins), 50u);
      ++checked;
    } else if (is(ins, "bne")) {
      EXPECT_EQ(fetched(ins), 100u);
      EXPECT_EQ(skipped(ins), 1u) << "not taken after the last pass";
      ++checked;
    } else if (is(ins, "ite") || is(ins, "lsls") || is(ins, "adds") || is(ins, "cmp")) {
      EXPECT_EQ(fetched(ins), 100u);
      EXPECT_EQ(skipped(ins), 0u);
      ++checked;
    } else {
      // Instructions outside the loop body run once, as it_loop is called a single time.
      EXPECT_EQ(fetched(ins), 1u);
      EXPECT_EQ(skipped(ins), 0u);
    }
    // The second half-word of a 32-bit instruction counts nothing.
    if (ins.length == 4) {
      EXPECT_EQ(w[(ins.addr + 2 - start) / 2], 0u);
    }
  }
  // Seven instructions make up one pass. One with an unexpected mnemonic would land in the last
  // branch and be held to a single fetch.
  EXPECT_EQ(checked, 7);
  EXPECT_GE(w[halfwords], 100u * 7) << "the fetch total covers all code";
  // The loop itself gives 50 + 50 + 1 = 101 skips; these totals are lower bounds because other
  // code adds to them.
  EXPECT_GE(w[2 * halfwords + 1], 101u);
}

}  // namespace
}  // namespace tarsus::test
