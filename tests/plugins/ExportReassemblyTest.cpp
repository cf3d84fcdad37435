// The disassembly export turns the plug-in's instruction texts into GNU
// assembler source: ";" comments become "//", the first ".W" goes, the
// mnemonic column is lower-cased, "[0x........]" address notes are dropped,
// targets become labels and literal loads keep "=value". What comes out of
// the firmware's code must assemble again with arm-none-eabi-as.
#include "tests/plugins/CorePluginHost.h"
#include "tests/plugins/FakeProbe.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace tarsus::test {
namespace {

std::string Label(uint64_t addr)
{
  char buf[24];
  std::snprintf(buf, sizeof(buf), "L_%llX", static_cast<unsigned long long>(addr));
  return buf;
}

// The export's rewriting of one instruction text (W: maximum mnemonic length).
std::string ExportLine(std::string text, const CORE_INST_INFO& info, size_t w)
{
  for (size_t pos; (pos = text.find(';')) != std::string::npos;)
    text.replace(pos, 1, "//");
  size_t wide = text.find(".W");
  if (wide != std::string::npos)
    text.erase(wide, 2);
  size_t tab = text.find('\t');
  if (tab != std::string::npos)
    text.replace(tab, 1, std::string(w > tab + 1 ? w - tab - 1 : 1, ' '));
  for (size_t i = 0; i < text.size() && i + 1 < w; ++i)
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  size_t note = text.find("// [0x");
  if (note != std::string::npos)
    text.resize(note);
  if ((info.flags & CORE_INST_INDIRECT) && info.target != 0) {
    size_t comma = text.find(", ", w - 1);
    size_t at = comma == std::string::npos ? w - 1 : comma + 2;
    text = text.substr(0, at) + Label(info.target);
  }
  return text;
}

std::string Hex(uint64_t v)
{
  char buf[24];
  std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

TEST(CorePluginExport, FirmwareCodeAssemblesAgain)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    bool v8 = v.Has("v8m");
    FakeProbe::Reset().coreNames[kTestCortexM33] = "Cortex-M33";
    TestProgram program(v.Elf());
    CorePluginHost host;
    std::string error;
    ASSERT_TRUE(host.LoadFirmware(v, program, &error)) << error;
    CORE_STATIC_INFO info{};
    ASSERT_EQ(host.Api().GetStaticInfo(&info, sizeof(info)), 0);

    std::ostringstream src;
    src << "  .syntax unified\n  .thumb\n";
    int lines = 0;
    for (const TestProgram::Region& region : program.Regions()) {
      src << "  .section " << region.section << ".at_" << std::hex << region.start << std::dec
          << ", \"ax\", %progbits\n";
      if (region.data) {
        // Literal pools go to the assembler; the data stays addressable.
        src << "  .pool\n";
        for (uint64_t a = region.start; a < region.end; ++a) {
          uint8_t byte = 0;
          program.Read(a, 1, &byte);
          src << Label(a) << ": .byte " << Hex(byte) << "\n";
        }
        continue;
      }
      for (uint64_t a = region.start; a < region.end;) {
        CORE_INST_INFO inst{};
        int result = host.Analyze(a, &inst);
        std::string text = host.Text(a);
        if (result != 0 || text.empty()) {   // padding the linker left
          uint8_t bytes[2] = {};
          program.Read(a, 2, bytes);
          src << Label(a) << ": .hword " << Hex(bytes[0] | (bytes[1] << 8)) << "\n";
          a += 2;
          continue;
        }
        src << Label(a) << ":\n    " << ExportLine(text, inst, info.maxMnemonicLength) << "\n";
        ++lines;
        a += static_cast<uint64_t>(inst.length);
      }
    }
    // Targets outside the code listed here (other sections) become absolute symbols.
    std::string listing = src.str();
    std::set<std::string> defined, used;
    for (size_t pos = 0; (pos = listing.find("L_", pos)) != std::string::npos;) {
      size_t end = pos + 2;
      while (end < listing.size() && std::isxdigit(static_cast<unsigned char>(listing[end])))
        ++end;
      std::string name = listing.substr(pos, end - pos);
      if (end == pos + 2 || (pos > 0 && std::isalnum(static_cast<unsigned char>(listing[pos - 1])))) {
        pos = end;
        continue;
      }
      (end < listing.size() && listing[end] == ':' ? defined : used).insert(name);
      pos = end;
    }
    for (const std::string& name : used)
      if (!defined.count(name))
        src << "  .set " << name << ", 0x" << name.substr(2) << "\n";

    std::string s = ::testing::TempDir() + "/export_" + v.name + ".s";
    std::ofstream(s) << src.str();
    std::vector<std::string> argv{CrossTool("as"), v8 ? "-mcpu=cortex-m33" : "-mcpu=cortex-m4",
                                  v8 ? "-mfpu=fpv5-sp-d16" : "-mfpu=fpv4-sp-d16",
                                  "-mfloat-abi=hard", s, "-o", s + ".o"};
    ToolResult as = RunTool(argv);
    EXPECT_EQ(as.exitCode, 0) << as.err.substr(0, 3000);
    EXPECT_EQ(as.err.find("Error"), std::string::npos) << as.err.substr(0, 3000);
    EXPECT_GT(lines, 100);
  }
}

}  // namespace
}  // namespace tarsus::test
