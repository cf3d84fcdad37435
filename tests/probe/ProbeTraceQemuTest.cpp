// The simulated probe's instruction trace against QEMU's execution log:
// from reset to a breakpoint on the soft-float firmware, the trace read
// back in batches must list exactly the instructions qemu-system-arm runs
// (one per translation block with -singlestep, condition-failed ones of IT
// blocks included), and the fetch counts must be how often each address
// occurs there.
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/Missing.h"

#include "tests/support/QemuRunner.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ToolRunner.h"

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace tarsus::test {
namespace {

// Addresses fetched per read. A longer trace takes several reads.
constexpr uint32_t kBatch = 100000;

// Where a run ends: at the given arrival at `function`, counted from reset.
struct TraceStop {
  const char* function;
  int hits;
};

class TraceAgainstQemu : public FirmwareTest, public ::testing::WithParamInterface<TraceStop> {
 protected:
  std::vector<uint32_t> FromQemu(const TraceStop& stop, const std::string& log)
  {
    int port = FreeLoopbackPort();
    if (port <= 0) {
      ADD_FAILURE() << "no free loopback port";
      return {};
    }
    // Without nochain, QEMU jumps straight from one translated block to the next and those
    // executions would be missing from the log.
    Qemu qemu(fw_->Elf(), port, {"-singlestep", "-d", "exec,nochain", "-D", log});
    if (!qemu.Started()) {
      ADD_FAILURE() << "qemu-system-arm did not start";
      return {};
    }
    std::ostringstream bp;
    bp << "break *0x" << std::hex << Sym(stop.function);
    std::vector<std::string> commands = {"set remotetimeout 30",
                                         "target remote 127.0.0.1:" + std::to_string(port), bp.str()};
    // Each continue runs to the next arrival at the breakpoint, matching the go calls made on the
    // probe.
    for (int i = 0; i < stop.hits; ++i)
      commands.push_back("continue");
    // Ending QEMU through gdb writes out the rest of its log.
    commands.push_back("kill");
    GdbBatch(fw_->Elf(), commands);
    // The log is parsed only after QEMU has ended, because until then its tail may still be
    // unwritten.
    EXPECT_TRUE(qemu.WaitForExit(30000)) << "QEMU did not end after gdb's kill";
    return QemuExecLogPcs(log);
  }

  std::vector<uint32_t> FromProbe(const TraceStop& stop)
  {
    // Tracing starts while the core is still halted after reset, so the first instruction is
    // included.
    EXPECT_EQ(KESTREL_STRACE_Start(), 0);
    int bp = ZEZIDODUZA_SetBPEx(Sym(stop.function), KESTREL_BP_TYPE_ANY);
    EXPECT_NE(bp, 0);
    // From the second round on, the core starts on the breakpoint's own address and must leave it
    // to reach the next hit.
    for (int i = 0; i < stop.hits; ++i) {
      EXPECT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
      EXPECT_TRUE(WaitHalted());
    }
    std::vector<uint32_t> pcs;
    std::vector<uint32_t> batch(kBatch);
    int n;
    // Each read continues where the last one stopped, and 0 means the trace is used up. A negative
    // result also ends the loop and is caught by the check after it.
    while ((n = KESTREL_STRACE_Read(batch.data(), kBatch)) > 0)
      pcs.insert(pcs.end(), batch.begin(), batch.begin() + n);
    EXPECT_EQ(n, 0);
    // The probe hands out the newest instruction first, while QEMU logs the oldest first.
    std::reverse(pcs.begin(), pcs.end());
    return pcs;
  }
};

TEST_P(TraceAgainstQemu, TheTraceIsQemusExecutionLog)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Load("demo_mps2_soft_O0_d5", "MPS2-AN386");
  const TraceStop stop = GetParam();
  std::vector<uint32_t> probe = FromProbe(stop);
  std::vector<uint32_t> qemu = FromQemu(stop, dir.filePath("exec.log").toStdString());
  // Keeps two empty or very short lists from passing as equal.
  ASSERT_GT(qemu.size(), 1000u);
  // The comparison stops at the end of the shorter list, so `at` may equal its size. The index is
  // therefore checked before either list is read there.
  auto mismatch = std::mismatch(probe.begin(), probe.end(), qemu.begin(), qemu.end());
  size_t at = static_cast<size_t>(mismatch.first - probe.begin());
  EXPECT_EQ(probe.size(), qemu.size());
  if (at < std::min(probe.size(), qemu.size()))
    ADD_FAILURE() << "instruction " << at << ": probe 0x" << std::hex << probe[at] << ", QEMU 0x" << qemu[at]
                  << " (after 0x" << (at ? qemu[at - 1] : 0) << ")";

  // Fetch counts: how often each address occurs in QEMU's list.
  std::map<uint32_t, uint64_t> occurrences;
  for (uint32_t pc : qemu)
    ++occurrences[pc];
  // The range covers every address in QEMU's list, plus 4 bytes for a wide instruction at the end.
  // With addresses from 0x100 to 0x10A, high is 0x10E, giving 7 half-words and 2 * 7 + 2 = 16
  // result items.
  uint32_t low = occurrences.begin()->first & ~1u;
  uint32_t high = occurrences.rbegin()->first + 4;
  uint32_t halfwords = (high - low) / 2;
  // Two blocks, each with one count per half-word and a total behind them. Only the first block,
  // the fetch counts, is compared here; its total is at w[halfwords].
  std::vector<uint64_t> w(2 * halfwords + 2);
  ASSERT_EQ(KESTREL_STRACE_GetInstStats(w.data(), low, static_cast<uint32_t>(w.size()), 8, 9),
            static_cast<int>(w.size()));
  int wrong = 0;
  // Stops after ten differences, as one early divergence could otherwise report nearly every
  // address.
  for (uint32_t i = 0; i < halfwords && wrong < 10; ++i) {
    auto it = occurrences.find(low + 2 * i);
    // An address QEMU never lists, such as the second half of a wide instruction, must have a
    // count of 0.
    uint64_t want = it == occurrences.end() ? 0 : it->second;
    if (w[i] != want) {
      ++wrong;
      ADD_FAILURE() << "fetch count at 0x" << std::hex << low + 2 * i << std::dec << ": " << w[i] << ", QEMU "
                    << want;
    }
  }
  EXPECT_EQ(w[halfwords], qemu.size()) << "the fetch total";
}

// The two stops share a function, so the hit count is what makes the test names unique:
// idle_step_1 and idle_step_3.
INSTANTIATE_TEST_SUITE_P(Stops, TraceAgainstQemu, ::testing::Values(TraceStop{"idle_step", 1}, TraceStop{"idle_step", 3}),
  [](const ::testing::TestParamInfo<TraceStop>& info) {
    return std::string(info.param.function) + "_" + std::to_string(info.param.hits);
  });

}  // namespace
}  // namespace tarsus::test
