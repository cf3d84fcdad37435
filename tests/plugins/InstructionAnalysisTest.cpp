// AnalyzeInst: control-flow flags, targets, literal addresses and stack-pointer
// changes, for instructions assembled at test time and over the firmware
// (where objdump says what each instruction is).
#include "tests/plugins/CorePluginHost.h"
#include "tests/plugins/FakeProbe.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ObjdumpCompare.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace tarsus::test {
namespace {

constexpr U32 B = CORE_INST_BRANCH;
constexpr U32 CB = CORE_INST_COND_BRANCH;
constexpr U32 IND = CORE_INST_INDIRECT;
constexpr U32 CALL = CORE_INST_CALL;
constexpr U32 RET = CORE_INST_RETURN;
constexpr U32 MEM = CORE_INST_TARGET_IN_MEMORY;
constexpr U32 DIR = CORE_INST_DIRECT_TARGET;
constexpr U32 LEAVE = CORE_INST_LEAVES_FLOW;
constexpr U32 NOP = CORE_INST_NOP;
constexpr U32 COND = CORE_INST_CONDITIONAL;
constexpr U32 STEP = CORE_INST_STEP_OVER;

struct Case {
  const char* source;    // one instruction (an IT block: its instructions; the last is checked)
  U32 flags;
  int spChange;
  const char* target;    // label of the expected target, or null
};

const Case kCases[] = {
  // Stack-pointer changes.
  {"push {r4, r5, r6, lr}", 0, -16, nullptr},
  {"pop {r4, r5, r6, pc}", B | RET, 16, nullptr},
  {"push.w {r4-r11, lr}", 0, -36, nullptr},
  {"pop.w {r4-r11, pc}", B | RET, 36, nullptr},
  {"sub sp, #16", 0, -16, nullptr},
  {"add sp, #508", 0, 508, nullptr},
  {"sub.w sp, sp, #4096", 0, -4096, nullptr},
  {"add.w sp, sp, #0x10000", 0, 0x10000, nullptr},
  {"subw sp, sp, #0x123", 0, -0x123, nullptr},
  {"addw sp, sp, #0x123", 0, 0x123, nullptr},
  {"vpush {d8, d9}", 0, -16, nullptr},
  {"vpop {s16-s19}", 0, 16, nullptr},
  {"str r4, [sp, #-4]!", 0, -4, nullptr},
  {"ldr r4, [sp], #4", 0, 4, nullptr},
  {"strd r4, r5, [sp, #-8]!", 0, -8, nullptr},
  {"ldrd r4, r5, [sp], #8", 0, 8, nullptr},
  {"ldr pc, [sp], #4", B | RET, 4, nullptr},
  {"mov sp, r7", 0, 0, nullptr},        // unknown amount: not counted
  {"add sp, r3", 0, 0, nullptr},
  {"str r0, [sp, #8]", 0, 0, nullptr},
  // Returns, calls and jumps through registers.
  {"bx lr", B | RET, 0, nullptr},
  {"mov pc, lr", B | RET, 0, nullptr},
  {"bx r3", B | IND, 0, nullptr},
  {"blx r3", B | CALL | IND, 0, nullptr},
  {"add pc, r3", B | IND | LEAVE, 0, nullptr},
  {"ldmia r0!, {r1, pc}", B | IND | LEAVE, 0, nullptr},
  {"tbb [pc, r0]", B | LEAVE, 0, nullptr},
  {"tbh [pc, r0, lsl #1]", B | LEAVE, 0, nullptr},
  // Direct branches and calls.
  {"bl near", B | CALL | IND | DIR, 0, "near"},
  {"bl far", B | CALL | IND | DIR, 0, "far"},
  {"b near", B | IND | DIR, 0, "near"},
  {"b.w far", B | IND | DIR, 0, "far"},
  {"beq near", B | CB | IND | DIR | COND, 0, "near"},
  {"bne.w far", B | CB | IND | DIR | COND, 0, "far"},
  {"cbz r0, ahead", B | CB | IND | DIR | COND, 0, "ahead"},
  {"cbnz r7, ahead", B | CB | IND | DIR | COND, 0, "ahead"},
  // Literals and addresses.
  {"ldr r0, lit_word", MEM, 0, "lit_word"},
  {"ldr.w r9, lit_word", MEM, 0, "lit_word"},
  {"ldr.w pc, lit_word", B | IND | LEAVE | MEM, 0, "lit_word"},
  {"vldr s0, lit_word", 0, 0, "lit_word"},
  {"ldrh r1, lit_word", 0, 0, "lit_word"},
  {"adr r0, lit_word", IND, 0, "lit_word"},
  {"adr.w r10, lit_word", IND, 0, "lit_word"},
  // No-operations, breakpoints, conditional execution.
  {"nop", NOP, 0, nullptr},
  {"nop.w", NOP, 0, nullptr},
  {".hword 0x46c0", NOP, 0, nullptr},   // mov r8, r8
  {"wfi", 0, 0, nullptr},
  {"bkpt 0xab", STEP, 0, nullptr},
  {"bkpt 0x01", 0, 0, nullptr},
  {"svc 0", 0, 0, nullptr},
  {"it eq\n moveq r0, #1", COND, 0, nullptr},
  {"itte ne\n addne r0, #1\n ldrne.w r1, [r2, #4]\n bxeq lr", B | RET | CB | COND, 0, nullptr},
  {"itt ge\n addge r0, #1\n popge {r4, pc}", B | RET | CB | COND, 8, nullptr},
  // ARMv8-M.
  {"sg", 0, 0, nullptr},
  {"bxns lr", B | RET, 0, nullptr},
  {"blxns r4", B | CALL | IND, 0, nullptr},
  {"lda r0, [r1]", 0, 0, nullptr},
};

std::string TempPath(const std::string& name)
{
  return ::testing::TempDir() + "/" + name;
}

// Assembles the cases, each under the label case_<n>, with the labels they
// name; returns the label addresses and puts the code into the host's memory.
std::map<std::string, uint64_t> AssembleCases(CorePluginHost& host)
{
  std::ostringstream src;
  src << "  .syntax unified\n  .thumb\n  .text\nnear:\n  nop\n";
  int n = 0;
  for (const Case& c : kCases) {
    std::string text = c.source;
    size_t lastLine = text.rfind('\n');
    if (lastLine == std::string::npos)
      src << "case_" << n << ":\n  " << text << "\n";
    else
      src << "  " << text.substr(0, lastLine) << "\ncase_" << n << ":\n  " << text.substr(lastLine + 1) << "\n";
    ++n;
  }
  src << "ahead:\n  nop\n  .align 2\nlit_word:\n  .word 0x12345678\n  .space 8192\nfar:\n  nop\n";
  std::string s = TempPath("analysis_cases.s"), o = TempPath("analysis_cases.o"),
              bin = TempPath("analysis_cases.bin");
  std::ofstream(s) << src.str();
  ToolResult as = RunTool({CrossTool("as"), "-mcpu=cortex-m33", "-mfpu=fpv5-d16", s, "-o", o});
  EXPECT_EQ(as.exitCode, 0) << as.err;
  RunCrossTool("objcopy", {"-O", "binary", "-j", ".text", o, bin});
  std::ifstream in(bin, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i < bytes.size(); ++i)
    host.TargetMemory()[i] = bytes[i];
  std::map<std::string, uint64_t> labels;
  for (const NmSymbol& sym : Nm(o))
    labels[sym.name] = sym.addr;
  return labels;
}

// objdump's target operand: "40c <memcpy>" or "r3, 7e <f+0x2a>".
uint64_t RefTarget(const std::string& ops)
{
  size_t lt = ops.find(" <");
  size_t start = lt == std::string::npos ? std::string::npos : ops.rfind(' ', lt - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return std::strtoull(ops.substr(start, lt - start).c_str(), nullptr, 16);
}

class InstructionAnalysis : public ::testing::Test {
 protected:
  void SetUp() override
  {
    FakeProbe::Reset().coreNames[kTestCortexM33] = "Cortex-M33";
    std::string error;
    ASSERT_TRUE(host_.Load(CorePluginHost::Config(kTestCortexM33), &error)) << error;
  }
  CorePluginHost host_;
};

TEST_F(InstructionAnalysis, FlagsTargetsAndStackChanges)
{
  if (!HaveProgram(CrossTool("as")))
    TARSUS_MISSING() << NoFirmwareReason();
  std::map<std::string, uint64_t> labels = AssembleCases(host_);
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    uint64_t addr = labels.at("case_" + std::to_string(n++));
    CORE_INST_INFO info{};
    ASSERT_EQ(host_.Analyze(addr, &info), 0);
    EXPECT_EQ(info.encodingKind, CORE_ENCODING_HALFWORDS);
    EXPECT_EQ(info.flags, c.flags) << std::hex << "0x" << info.flags;
    EXPECT_EQ(static_cast<I32>(info.spChange), c.spChange);
    if (c.target)
      EXPECT_EQ(info.target, labels.at(c.target));
    else
      EXPECT_EQ(info.target, 0u);
  }
}

TEST_F(InstructionAnalysis, RefusesWhatIsNoInstruction)
{
  CORE_INST_INFO info{};
  host_.WriteTarget(0x100, 0xF7FFF7FF);   // a 32-bit prefix followed by nothing readable
  host_.TargetMemory().erase(0x102);
  host_.TargetMemory().erase(0x103);
  EXPECT_EQ(host_.Analyze(0x101, &info), 1);   // odd address
  EXPECT_LT(host_.Analyze(0x200, &info), 0);   // nothing readable
  EXPECT_EQ(info.length, 0);
  EXPECT_EQ(host_.Analyze(0x100, &info), 1);   // half an instruction
  EXPECT_EQ(info.length, 0);
  host_.WriteTarget(0x300, 0xFFFFFFFF);        // an undefined coprocessor encoding
  EXPECT_EQ(host_.Analyze(0x300, &info), 1);
  int result = 1;
  EXPECT_EQ(host_.Text(0x300, 0, &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(host_.Api().AnalyzeInst(0x100, nullptr), -1);
}

// The first instruction of each IT block's slots: the plug-in finds the block
// by looking back, also behind 32-bit instructions whose second halfword
// looks like a first one.
TEST(InstructionAnalysisFirmware, FlagsAgreeWithObjdump)
{
  TARSUS_REQUIRE_FIRMWARE();
  std::map<std::string, int> seen;
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    FakeProbe::Reset();
    TestProgram program(v.Elf());
    CorePluginHost host;
    std::string error;
    ASSERT_TRUE(host.LoadFirmware(v, program, &error)) << error;
    std::map<uint64_t, RefInstruction> ref;
    for (const RefInstruction& r : ObjdumpDisassembly(v.Elf()))
      ref[r.addr] = r;

    int itLeft = 0;
    for (const TestProgram::Region& region : program.Regions()) {
      if (region.data)
        continue;
      for (uint64_t addr = region.start; addr < region.end;) {
        auto it = ref.find(addr);
        if (it == ref.end() || it->second.data) {
          addr += 2;
          continue;
        }
        const RefInstruction& r = it->second;
        addr += r.length;
        CORE_INST_INFO info{};
        ASSERT_EQ(host.Analyze(r.addr, &info), 0) << std::hex << r.addr;
        std::string m = r.mnemonic;
        if (m.size() > 2 && (m.compare(m.size() - 2, 2, ".n") == 0 || m.compare(m.size() - 2, 2, ".w") == 0))
          m.resize(m.size() - 2);
        bool inIt = itLeft > 0;
        if (inIt)
          --itLeft;
        SCOPED_TRACE(std::to_string(r.addr) + " " + r.mnemonic + " " + r.operands);
        EXPECT_EQ((info.flags & COND) != 0, inIt || ((info.flags & CB) != 0));
        bool pcList = r.operands.find("pc}") != std::string::npos;
        // gcc pops the PC alone with a post-indexed load at -O1.
        bool popsPc = ((m.rfind("pop", 0) == 0 || m.rfind("ldmia", 0) == 0) && pcList) ||
                      (m == "ldr" && r.operands.rfind("pc, [sp], #", 0) == 0);
        if (m == "bl") {
          EXPECT_EQ(info.flags & (B | CALL | DIR), B | CALL | DIR);
          EXPECT_EQ(info.target, RefTarget(r.operands));
          ++seen["call"];
        } else if (m == "blx" || m == "blxns") {
          EXPECT_EQ(info.flags & (B | CALL | DIR), B | CALL);
          ++seen["call through register"];
        } else if (m.rfind("bx", 0) == 0 && r.operands == "lr") {
          EXPECT_TRUE(info.flags & RET);
          ++seen["return"];
        } else if (popsPc) {
          EXPECT_TRUE(info.flags & RET);
          ++seen["return"];
        } else if (m.rfind("cbz", 0) == 0 || m.rfind("cbnz", 0) == 0) {
          EXPECT_EQ(info.flags & (B | CB | DIR), B | CB | DIR);
          EXPECT_EQ(info.target, RefTarget(r.operands));
          ++seen["compare and branch"];
        } else if (m[0] == 'b' && (m.size() == 1 || m.size() == 3) && r.operands.find('<') != std::string::npos) {
          EXPECT_EQ(info.flags & (B | DIR | CALL), B | DIR);
          EXPECT_EQ((info.flags & CB) != 0, m.size() == 3 || inIt);
          EXPECT_EQ(info.target, RefTarget(r.operands));
          ++seen[m.size() == 3 ? "conditional branch" : "branch"];
        } else if (m == "tbb" || m == "tbh") {
          EXPECT_EQ(info.flags & (B | LEAVE), B | LEAVE);
          ++seen["table branch"];
        } else if (m == "nop") {
          EXPECT_EQ(info.flags, NOP | (inIt ? COND : 0));
          ++seen["nop"];
        } else if (m.rfind("it", 0) == 0 && m.find_first_not_of("ite") == std::string::npos) {
          itLeft = static_cast<int>(m.size()) - 1;
          EXPECT_EQ(info.flags, 0u);
          ++seen["it"];
        } else {
          EXPECT_EQ(info.flags & (B | CALL | RET | NOP), 0u);
        }
        if (uint64_t literal = ObjdumpLiteralAddress(r)) {
          EXPECT_EQ(info.target, literal);
          ++seen["literal"];
        }
      }
    }
  }
  for (const char* kind : {"call", "call through register", "return", "branch", "conditional branch",
                           "compare and branch", "table branch", "literal", "it", "nop"})
    EXPECT_GT(seen[kind], 0) << kind;
}

}  // namespace
}  // namespace tarsus::test
