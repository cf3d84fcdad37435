// Over the code of every firmware variant, the plug-in's instruction lengths,
// encodings and disassembly texts equal what arm-none-eabi-objdump says.
#include "tests/plugins/CorePluginHost.h"
#include "tests/plugins/FakeProbe.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ObjdumpCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

namespace tarsus::test {
namespace {

std::string Upper(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(CorePluginDisassembly, MatchesObjdumpOverEveryVariant)
{
  TARSUS_REQUIRE_FIRMWARE();
  std::set<std::string> seenMnemonics;
  TextRuleUses().clear();
  FakeProbe& probe = FakeProbe::Reset();
  probe.coreNames[kTestCortexM4] = "Cortex-M4";
  probe.coreNames[kTestCortexM33] = "Cortex-M33";
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    TestProgram program(v.Elf());
    CorePluginHost host;
    std::string error;
    ASSERT_TRUE(host.LoadFirmware(v, program, &error)) << error;
    CORE_STATIC_INFO staticInfo{};
    ASSERT_EQ(host.Api().GetStaticInfo(&staticInfo, sizeof(staticInfo)), 0);
    const size_t maxMnemonic = staticInfo.maxMnemonicLength;

    std::map<uint64_t, RefInstruction> ref;
    for (const RefInstruction& insn : ObjdumpDisassembly(v.Elf()))
      ref[insn.addr] = insn;

    int compared = 0, mismatches = 0;
    for (const TestProgram::Region& region : program.Regions()) {
      if (region.data)
        continue;
      for (uint64_t addr = region.start; addr < region.end;) {
        auto it = ref.find(addr);
        if (it == ref.end() || it->second.data) {   // objdump's "..." over zero fill
          addr += 2;
          continue;
        }
        const RefInstruction& r = it->second;
        CORE_INST_INFO info{};
        int result = host.Analyze(addr, &info);
        int textResult = 0;
        std::string text = host.Text(addr, 0, &textResult);
        std::string expected = CanonicalObjdump(r);
        std::string actual = CanonicalPlugin(text);
        bool same = result == 0 && info.length == r.length && textResult == r.length &&
                    expected == actual && Upper(r.encoding) == host.Encoding(addr);
        if (!same && ++mismatches <= 20)
          ADD_FAILURE() << std::hex << addr << ": objdump '" << r.mnemonic << " " << r.operands
                        << "' (" << r.encoding << ", " << expected << ") plug-in '" << text
                        << "' (" << host.Encoding(addr) << ", " << actual << ") length "
                        << std::dec << info.length << " result " << result;
        // The debugger pads mnemonics to the maximum length: none may reach it.
        EXPECT_LT(std::min(text.find('\t'), text.size()), maxMnemonic) << text;
        seenMnemonics.insert(r.mnemonic);
        ++compared;
        addr += r.length;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, 100);
  }
  // Every deliberate difference is needed somewhere.
  for (const TextRule& rule : DisassemblyTextRules())
    EXPECT_GT(TextRuleUses()[rule.name], 0) << rule.name << ": " << rule.reason;
  // The v8-M forms the decoder library gets wrong were all met.
  for (const char* m : {"sg", "tt", "ttt", "tta", "ttat", "bxns", "blxns", "lda", "stl", "ldaex",
                        "stlex", "ldaexb", "stlexh"})
    EXPECT_EQ(seenMnemonics.count(m), 1u) << m;
}

// Every instruction's text and analysis of a variant, in address order.
std::vector<std::string> Listing(const CorePluginHost& host, const TestProgram& program)
{
  std::vector<std::string> lines;
  for (const TestProgram::Region& region : program.Regions()) {
    if (region.data)
      continue;
    for (uint64_t addr = region.start; addr < region.end; addr += 2) {
      CORE_INST_INFO info{};
      int result = host.Analyze(addr, &info);
      lines.push_back(std::to_string(addr) + " " + std::to_string(result) + " " +
                      std::to_string(info.length) + " " + std::to_string(info.flags) + " " +
                      std::to_string(info.target) + " " + host.Text(addr) + " " + host.Encoding(addr));
    }
  }
  return lines;
}

// The debugger swaps the bytes of aligned target reads on big-endian devices
// but not those from the program file; the plug-in reads the same either way.
TEST(CorePluginDisassembly, SameOnBigEndianTargetsWhateverTheReadsSwap)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_be_O0_d4");
  ASSERT_NE(v, nullptr);
  TestProgram program(v->Elf());
  CorePluginHost host;
  std::string error;
  FakeProbe::Reset();
  ASSERT_TRUE(host.LoadFirmware(*v, program, &error)) << error;
  std::vector<std::string> plain = Listing(host, program);
  host.SetSwapAlignedReads(true);
  EXPECT_EQ(Listing(host, program), plain);
  EXPECT_GT(plain.size(), 100u);
}

// The debugger calls the plug-in from its GUI and device threads at once.
TEST(CorePluginDisassembly, SameFromSeveralThreads)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O2_d5");
  ASSERT_NE(v, nullptr);
  TestProgram program(v->Elf());
  CorePluginHost host;
  std::string error;
  FakeProbe::Reset();
  ASSERT_TRUE(host.LoadFirmware(*v, program, &error)) << error;
  std::vector<std::string> expected = Listing(host, program);
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&] { r = Listing(host, program); });
  for (std::thread& t : threads)
    t.join();
  for (const auto& r : results)
    EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace tarsus::test
