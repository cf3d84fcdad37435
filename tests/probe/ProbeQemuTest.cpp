// The simulated target against QEMU: gdb-multiarch drives qemu-system-arm
// ("mps2-an386", a Cortex-M4) through the same breakpoints on the
// soft-float firmware; core registers, globals and the stack must agree.
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/Missing.h"

#include "tests/support/QemuRunner.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ToolRunner.h"

#include <cstring>
#include <map>
#include <sstream>

namespace tarsus::test {
namespace {

// Runs the same firmware to the same breakpoint on the simulated target and under QEMU, then
// compares the two states value by value. Each Stop names a function and the hit of its breakpoint
// at which to look. The test loads the firmware first, since both paths take symbols and sections
// from it. FromProbe then reads the state through the probe library, and FromQemu parses it from
// gdb's printed output. Both fill a Snapshot over the same data range and stack limit, so sizes
// must match as well as contents.
struct Stop {
  const char* function;
  int hits;
};

struct Snapshot {
  std::map<std::string, uint32_t> registers;
  std::vector<uint32_t> data;   // .data and .bss
  std::vector<uint32_t> stack;  // from SP to the top of the stack
};

constexpr uint32_t kStackTop = 0x20030000;
// FromProbe pairs these names by position with its list of register indices, so both must keep the
// same order. The names are also those gdb prints.
const char* const kRegisters[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9",
                                  "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};

// Reads the output of gdb's x command, where a line such as "0x20000000: 0x00000001 0x00000002"
// yields 1 and 2. Lines that do not start with an address, such as the markers, are skipped. The
// result is shorter than `count` if gdb printed less.
std::vector<uint32_t> ParseWords(const std::string& text, size_t count)
{
  std::vector<uint32_t> words;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && words.size() < count) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || line.rfind("0x", 0) != 0)
      continue;
    std::istringstream values(line.substr(colon + 1));
    std::string v;
    while (values >> v && words.size() < count)
      words.push_back(static_cast<uint32_t>(std::stoul(v, nullptr, 16)));
  }
  return words;
}

class QemuComparison : public FirmwareTest, public ::testing::WithParamInterface<Stop> {
 protected:
  // [start, end) of .data through .bss.
  std::pair<uint32_t, uint32_t> DataRange()
  {
    // Both stay 0 if the sections are not found, which the test's check on the size of the range
    // catches. Anything between .data and .bss is included.
    uint32_t start = 0, end = 0;
    for (const RefSection& s : ReadelfSections(fw_->Elf())) {
      if (s.name == ".data")
        start = static_cast<uint32_t>(s.addr);
      if (s.name == ".bss")
        end = static_cast<uint32_t>(s.addr + s.size);
    }
    return {start, end};
  }

  Snapshot FromQemu(const Stop& stop)
  {
    Snapshot snap;
    int port = FreeLoopbackPort();
    // This function returns a value, so it cannot use ASSERT macros. It records a failure and
    // returns an empty snapshot, and the test then stops at the first missing register.
    if (port <= 0) {
      ADD_FAILURE() << "no free loopback port";
      return snap;
    }
    Qemu qemu(fw_->Elf(), port);
    if (!qemu.Started()) {
      ADD_FAILURE() << "qemu-system-arm did not start";
      return snap;
    }
    auto [start, end] = DataRange();
    std::ostringstream bp, data;
    // The asterisk makes gdb break at the exact address. Given a function name it would normally
    // stop after the prologue, where SP and registers may already differ from the probe's stop at
    // the entry.
    bp << "break *0x" << std::hex << Sym(stop.function);
    // The count is decimal and in words, the address hexadecimal: a range of 0x100 bytes gives
    // x/64xw.
    data << "x/" << std::dec << (end - start) / 4 << "xw 0x" << std::hex << start;
    std::vector<std::string> commands = {"set remotetimeout 30",
                                         "target remote 127.0.0.1:" + std::to_string(port), bp.str()};
    for (int i = 0; i < stop.hits; ++i)
      commands.push_back("continue");
    // The doubled backslash leaves \n for gdb to expand, so each marker ends its own line. The
    // three markers divide the output and must stay in this order for the substrings below.
    commands.push_back("echo @@registers\\n");
    commands.push_back("info registers");
    commands.push_back("echo @@data\\n");
    commands.push_back(data.str());
    commands.push_back("echo @@stack\\n");
    commands.push_back("x/64xw $sp");
    commands.push_back("kill");
    std::string out = GdbBatch(fw_->Elf(), commands);
    size_t r = out.find("@@registers"), d = out.find("@@data"), s = out.find("@@stack");
    if (r == std::string::npos || d == std::string::npos || s == std::string::npos) {
      ADD_FAILURE() << "unexpected gdb output:\n" << out;
      return snap;
    }
    std::istringstream regs(out.substr(r, d - r));
    std::string line;
    while (std::getline(regs, line)) {
      std::istringstream fields(line);
      std::string name, value;
      // Keeps the first value after the name and only if it is hexadecimal, which drops the marker
      // line too.
      if (fields >> name >> value && value.rfind("0x", 0) == 0)
        snap.registers[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    }
    snap.data = ParseWords(out.substr(d, s - d), (end - start) / 4);
    snap.stack = ParseWords(out.substr(s), 64);
    uint32_t sp = snap.registers["sp"];
    // Near the top, 64 words from SP reach past the stack. With sp at 0x2002FFF0 only 4 words are
    // kept. The minimum stops resize from padding a short gdb answer with zeros.
    if (sp && sp < kStackTop)
      snap.stack.resize(std::min<size_t>(snap.stack.size(), (kStackTop - sp) / 4));
    return snap;
  }

  Snapshot FromProbe(const Stop& stop)
  {
    Snapshot snap;
    int bp = ZEZIDODUZA_SetBPEx(Sym(stop.function), KESTREL_BP_TYPE_ANY);
    EXPECT_NE(bp, 0);
    // From the second round on, the core starts out halted on the breakpoint address and must run
    // on to the next hit.
    for (int i = 0; i < stop.hits; ++i) {
      EXPECT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
      EXPECT_TRUE(WaitHalted());
    }
    const uint32_t index[] = {KREG_R0, KREG_R1, KREG_R2, KREG_R3, KREG_R4, KREG_R5, KREG_R6, KREG_R7, KREG_R8,
                              KREG_R9, KREG_R10, KREG_R11, KREG_R12, KREG_SP, KREG_LR, KREG_PC, KREG_XPSR};
    for (size_t i = 0; i < std::size(kRegisters); ++i)
      snap.registers[kRegisters[i]] = Reg(index[i]);
    auto [start, end] = DataRange();
    snap.data.resize((end - start) / 4);
    EXPECT_EQ(ZEZIDODUZA_ReadMemEx(start, end - start, snap.data.data(), 4), static_cast<int>(end - start));
    uint32_t sp = snap.registers["sp"];
    // The same limit as in FromQemu, 64 words or what is left below the top, so that the sizes
    // agree.
    snap.stack.resize(std::min<size_t>(64, (kStackTop - sp) / 4));
    EXPECT_EQ(ZEZIDODUZA_ReadMemEx(sp, static_cast<uint32_t>(snap.stack.size() * 4), snap.stack.data(), 4),
              static_cast<int>(snap.stack.size() * 4));
    return snap;
  }
};

TEST_P(QemuComparison, RegistersAndGlobalsAgreeAtTheSameBreakpoint)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  Load("demo_mps2_soft_O0_d5", "MPS2-AN386");
  const Stop stop = GetParam();
  Snapshot probe = FromProbe(stop);
  Snapshot qemu = FromQemu(stop);
  for (const char* name : kRegisters) {
    // Checked before the lookup, because operator[] would insert a missing register as 0.
    ASSERT_TRUE(qemu.registers.count(name)) << name;
    EXPECT_EQ(probe.registers[name], qemu.registers[name]) << name;
  }
  // Agreement alone would not show that both sides stopped at the intended function.
  EXPECT_EQ(probe.registers["pc"], Sym(stop.function));
  auto [start, end] = DataRange();
  // Guards against a comparison of nothing: the range must be larger than 64 bytes, and gdb must
  // have delivered every word of it.
  ASSERT_GT(end, start + 64);
  ASSERT_EQ(qemu.data.size(), (end - start) / 4);
  ASSERT_FALSE(qemu.stack.empty());
  ASSERT_EQ(probe.data.size(), qemu.data.size());
  for (size_t i = 0; i < probe.data.size(); ++i)
    EXPECT_EQ(probe.data[i], qemu.data[i]) << "data word " << i << " at 0x" << std::hex << start + 4 * i;
  ASSERT_EQ(probe.stack.size(), qemu.stack.size());
  for (size_t i = 0; i < probe.stack.size(); ++i)
    EXPECT_EQ(probe.stack[i], qemu.stack[i]) << "stack word " << i;
}

INSTANTIATE_TEST_SUITE_P(Stops, QemuComparison, ::testing::Values(
  Stop{"ct_leaf", 1}, Stop{"cxx_demo", 1}, Stop{"idle_step", 3}),
  [](const ::testing::TestParamInfo<Stop>& info) {
    // The hit count is part of the test name, as in idle_step_3, so one function can be listed
    // with different counts.
    return std::string(info.param.function) + "_" + std::to_string(info.param.hits);
  });

}  // namespace
}  // namespace tarsus::test
