// The export of every little-endian firmware assembles again without a
// warning; linked by a script that puts each section at the address the
// header lists, each section's bytes equal the original's, except where a
// rule of the table of deliberate differences below applies.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/ui/source/AsmExportSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace tarsus::test {
namespace {

// Takes each little-endian firmware through export, assembler and linker, then compares the result
// with the original ELF. The section table in the exported text's header supplies both the
// addresses for the linker script and the list of sections to compare. Data sections must match
// exactly. A code section that differs is disassembled from both files, cut into functions by
// symbol name and walked instruction by instruction, and each difference is booked under a named
// rule. The counts per rule are shared by all variants and checked after the last one.
struct ReassemblySection {
  std::string name;
  U64 start = 0;
  U64 size = 0;
  std::string flags;
};

// The rows of the header's "Exported Sections" table.
std::vector<ReassemblySection> ReassemblyExportedSections(const std::string& text)
{
  std::vector<ReassemblySection> sections;
  std::istringstream in(text.substr(0, text.find("*/")));
  std::string line;
  bool table = false;
  // A row "    .text 0x00001000 0x00000200 X" gives start 0x1000, size 0x200 and flags "X". The
  // flags may be empty, but a blank must follow the size. Lines of another shape are skipped.
  const Regex row(R"(^    (\S+) +0x([0-9A-F]{8}) +0x([0-9A-F]{8}) +(\S*)$)");
  while (std::getline(in, line)) {
    RegexMatch m;
    if (line == "  Exported Sections:")
      table = true;
    else if (table && row.Match(line, &m))
      sections.push_back({m[1], std::stoull(m[2], nullptr, 16), std::stoull(m[3], nullptr, 16), m[4]});
  }
  return sections;
}

std::string ReassemblyHex(U64 v)
{
  // Room for "0x", the 16 digits of the greatest U64 and the terminator, 19 characters in all.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// A section's bytes of a linked file (objcopy -O binary -j).
std::vector<unsigned char> ReassemblySectionBytes(const std::string& elf, const std::string& section,
                                                  const std::string& out)
{
  ToolResult r = RunTool({CrossTool("objcopy"), "-O", "binary", "-j", section, elf, out});
  // A failed objcopy gives the same empty result as an empty section; for the original, the
  // caller's check against the listed size tells them apart.
  if (r.exitCode != 0)
    return {};
  return ReadBytes(out);
}

// A deliberate difference between the original's code bytes and the
// reassembled ones, with why the export makes it; the test fails when a
// rule is never needed.
struct ReassemblyRule {
  // Also the key of the use counts, so it must be spelled as in the use() calls of
  // ReassemblyCompareFunction; otherwise its count stays zero and the final check fails.
  const char* name;
  const char* reason;
};

const ReassemblyRule kReassemblyRules[] = {
  {"width", "the export drops the first \".W\" of an instruction, and the assembler picks the narrow "
            "encoding where one reaches (a tail call that the linker made wide, an ADR)"},
  {"trailing nop", "with option bit 0 the NOPs that pad a function's end are removed"},
  {"alignment fill", "a function's \".balign\" fills with a NOP of its own where code before it shrank"},
  {"moved target", "a branch, call, PC-relative load or pool word whose target moved with an earlier "
                   "width change or removed NOP"},
};

struct ReassemblyInst {
  U64 addr = 0;
  std::string bytes;     // objdump's hex column without blanks
  std::string mnemonic;  // without ".w" or ".n"
  std::string operands;
};

// objdump -d -z of one section.
std::vector<ReassemblyInst> ReassemblyDisassembly(const std::string& elf, const std::string& section)
{
  std::vector<ReassemblyInst> list;
  const Regex line(R"(^ *([0-9a-f]+):\t([0-9a-f ]+?) *\t(\S+)\s*(.*)$)");
  const Regex raw(R"(^ *([0-9a-f]+):\t((?:[0-9a-f]{8} )+) .*$)");  // words of an object
  for (const std::string& text : TextLines(RunCrossTool("objdump", {"-d", "-z", "-j", section, elf}))) {
    RegexMatch m;
    // One line may hold several words, and each becomes an entry of its own: "00000001 00000002"
    // at 0x100 gives entries at 0x100 and 0x104. The ".word" mnemonic lets ReassemblyRefersByPc
    // accept them as words that may hold a moved address.
    if (raw.Match(text, &m)) {
      U64 addr = std::stoull(m[1], nullptr, 16);
      std::istringstream words{std::string(m[2])};
      for (std::string word; words >> word; addr += 4)
        list.push_back({addr, word, ".word", "0x" + word});
      continue;
    }
    if (!line.Match(text, &m))
      continue;
    ReassemblyInst inst;
    inst.addr = std::stoull(m[1], nullptr, 16);
    // Without the blanks, four digits mean a 16-bit instruction and eight a 32-bit one, which is
    // how the comparison tells narrow from wide.
    for (char c : std::string(m[2]))
      if (c != ' ')
        inst.bytes += c;
    inst.mnemonic = m[3];
    // "b.w" and "b.n" both become "b", so the two widths of one operation compare equal. The
    // length check leaves at least one character for ReassemblyRefersByPc, which reads
    // mnemonic[0].
    for (const char* suffix : {".w", ".n"})
      if (inst.mnemonic.size() > 2 && inst.mnemonic.compare(inst.mnemonic.size() - 2, 2, suffix) == 0)
        inst.mnemonic.resize(inst.mnemonic.size() - 2);
    inst.operands = m[4];
    list.push_back(inst);
  }
  return list;
}

// Function names with their start, of one file's symbol table (Thumb bit cleared).
std::map<std::string, U64> ReassemblyFunctions(const std::string& elf)
{
  std::map<std::string, U64> functions;
  // The first entry wins when a name occurs twice. Bit 0 marks Thumb state and is not part of the
  // address, so with it set a start would not line up with objdump's addresses.
  for (const RefSymbol& s : ReadelfSymbols(elf))
    if (s.type == "FUNC" && s.ndx != "UND")
      functions.emplace(s.name, s.value & ~U64(1));
  return functions;
}

// Goes by spelling alone: a leading "b", "cb" for compare-and-branch, a leading "." for pool
// words, or "pc" among the operands.
bool ReassemblyRefersByPc(const ReassemblyInst& i)
{
  return i.mnemonic[0] == 'b' || i.mnemonic.compare(0, 2, "cb") == 0 || i.mnemonic[0] == '.' ||
         i.operands.find("pc") != std::string::npos;
}

// Walks one function's instructions in both files side by side; every
// difference must fall under a rule. The bytes of differing instructions.
size_t ReassemblyCompareFunction(const std::vector<ReassemblyInst>& want, const std::vector<ReassemblyInst>& got,
                                 std::map<std::string, int>* uses, std::string* unexplained)
{
  // i runs over the original and j over the reassembled list. Both advance past a pair, but only
  // one advances past a NOP the other side lacks, which keeps the lists aligned.
  size_t differing = 0, i = 0, j = 0;
  auto use = [&](const char* rule, const std::string& bytes) {
    ++(*uses)[rule];
    differing += bytes.size() / 2;
  };
  while (i < want.size() || j < got.size()) {
    if (i < want.size() && j < got.size()) {
      const ReassemblyInst& o = want[i];
      const ReassemblyInst& n = got[j];
      if (o.bytes == n.bytes) {
        ++i, ++j;
        continue;
      }
      // A wide ADR reads "addw" or "subw", its narrow form "add".
      const bool sameOperation = o.mnemonic == n.mnemonic || o.mnemonic == n.mnemonic + "w" ||
                                 (o.mnemonic == "subw" && n.mnemonic == "add");
      // Only wide to narrow is accepted. An original "f000 b802" (b.w) against "e002" (b.n) books
      // four bytes, the size of the original instruction.
      if (sameOperation && o.bytes.size() == 8 && n.bytes.size() == 4) {
        use("width", o.bytes);
        ++i, ++j;
        continue;
      }
      // With operation and length equal, only a PC-relative reference may differ in its bytes; any
      // other change goes on to the NOP checks and then counts as unexplained.
      if (o.mnemonic == n.mnemonic && o.bytes.size() == n.bytes.size() && ReassemblyRefersByPc(o)) {
        use("moved target", o.bytes);
        ++i, ++j;
        continue;
      }
    }
    // Comes after the pair checks, so a NOP that both sides hold has already been consumed there.
    if (i < want.size() && want[i].mnemonic == "nop") {
      bool last = true;
      // The NOP is trailing only if nothing but NOPs follows it in the original. For "bx lr, nop,
      // nop" against "bx lr", both narrow NOPs are booked as trailing, four bytes together; with a
      // pool word behind them they would be alignment fill.
      for (size_t k = i; k < want.size(); ++k)
        last = last && want[k].mnemonic == "nop";
      use(last ? "trailing nop" : "alignment fill", want[i].bytes);
      ++i;
      continue;
    }
    if (j < got.size() && got[j].mnemonic == "nop") {
      use("alignment fill", got[j].bytes);
      ++j;
      continue;
    }
    // The loop condition guarantees that at least one list has an entry left, so got[j] is valid
    // when the original has ended.
    const ReassemblyInst& at = i < want.size() ? want[i] : got[j];
    char text[64];
    std::snprintf(text, sizeof text, "0x%llX ", static_cast<unsigned long long>(at.addr));
    *unexplained = text + (i < want.size() ? want[i].mnemonic + " " + want[i].operands : std::string("-")) +
                   " / " + (j < got.size() ? got[j].mnemonic + " " + got[j].operands : std::string("-"));
    // The walk stops at the first unexplained difference, as the lists can no longer be paired
    // reliably; the count covers the bytes up to there.
    return differing;
  }
  return differing;
}

// The instructions of [start, next function start) of a section's list.
std::vector<ReassemblyInst> ReassemblyRange(const std::vector<ReassemblyInst>& list, U64 start, U64 end)
{
  std::vector<ReassemblyInst> range;
  for (const ReassemblyInst& i : list)
    if (i.addr >= start && i.addr < end)
      range.push_back(i);
  return range;
}

// The bytes of one code section that differ, function by function.
size_t ReassemblyCompareCode(const std::string& wantElf, const std::string& gotElf, const ReassemblySection& s,
                             U64 gotEnd, std::map<std::string, int>* uses)
{
  const std::vector<ReassemblyInst> want = ReassemblyDisassembly(wantElf, s.name);
  const std::vector<ReassemblyInst> got = ReassemblyDisassembly(gotElf, s.name);
  const std::map<std::string, U64> wantFunctions = ReassemblyFunctions(wantElf);
  // With {0x100: 0x100, 0x1F8: 0x200}, the original's [0x100, 0x200) is compared with the
  // reassembled [0x100, 0x1F8). A function that only one file names stays in the range of the one
  // before it.
  std::map<U64, U64> starts;  // reassembled start -> original start, of functions both name
  for (const auto& [name, start] : ReassemblyFunctions(gotElf))
    if (wantFunctions.count(name) && start >= s.start && start < gotEnd)
      starts[start] = wantFunctions.at(name);
  // Covers code ahead of the first shared function; emplace leaves an entry already at that
  // address alone.
  starts.emplace(s.start, s.start);
  size_t differing = 0;
  for (auto it = starts.begin(); it != starts.end(); ++it) {
    const auto next = std::next(it);
    const U64 gotStop = next == starts.end() ? gotEnd : next->first;
    const U64 wantStop = next == starts.end() ? s.start + s.size : next->second;
    std::string unexplained;
    differing += ReassemblyCompareFunction(ReassemblyRange(want, it->second, wantStop),
                                           ReassemblyRange(got, it->first, gotStop), uses, &unexplained);
    EXPECT_EQ(unexplained, "") << s.name << " function at " << ReassemblyHex(it->second);
  }
  return differing;
}

TEST(AsmExportReassembly, EveryLittleEndianVariantAssemblesAndLinksToItsBytes)
{
  TARSUS_REQUIRE_FIRMWARE();
  std::map<std::string, int> ruleUses;
  std::ostringstream note;
  const ASMEXPORT_OPTIONS options{ASMEXPORT_REMOVE_TRAILING_NOPS, 4, 10100};
  for (const FirmwareVariant& v : FirmwareVariants()) {
    if (v.bigEndian)
      continue;
    SCOPED_TRACE(v.name);
    AsmExportOutcome outcome;
    {
      // The inner block ends the program's lifetime before the tools run; outcome is declared
      // outside to carry the text on.
      AsmExportProgram program(v);
      ASSERT_TRUE(program.Ok());
      outcome = RunAsmExport(&options, v.name + ".s", v.Elf());
    }
    ASSERT_EQ(outcome.create, 0);
    EXPECT_EQ(outcome.write, 0);
    const std::string base = ::testing::TempDir() + "/asmexport_" + v.name;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // assembler reads it.
    std::ofstream(base + ".s") << outcome.text;
    std::vector<std::string> as{CrossTool("as"), "-mthumb"};
    for (const std::string& flag : AsmExportCpuFlags(v))
      as.push_back(flag);
    as.insert(as.end(), {base + ".s", "-o", base + ".o"});
    ToolResult assembled = RunTool(as);
    ASSERT_EQ(assembled.exitCode, 0) << assembled.err.substr(0, 4000);
    EXPECT_EQ(assembled.err, "") << assembled.err.substr(0, 4000);

    // The symbols the text uses without defining them take the original's values.
    std::map<std::string, U64> original;
    // Values keep their Thumb bit here, unlike in ReassemblyFunctions. The first definition of a
    // name counts.
    for (const RefSymbol& s : ReadelfSymbols(v.Elf()))
      if (s.ndx != "UND" && !original.count(s.name))
        original[s.name] = s.value;
    std::ostringstream script;
    script << "SECTIONS\n{\n";
    const std::vector<ReassemblySection> sections = ReassemblyExportedSections(outcome.text);
    ASSERT_FALSE(sections.empty());
    for (const ReassemblySection& s : sections)
      script << "  " << s.name << " " << ReassemblyHex(s.start) << " : { KEEP(*(" << s.name << ")) }\n";
    script << "  /DISCARD/ : { *(.ARM.attributes) }\n}\n";
    // An undefined symbol's line has two fields, the type and the name, as there is no value to
    // print.
    for (const std::string& line : TextLines(RunCrossTool("nm", {"-u", base + ".o"}))) {
      const std::vector<std::string> f = TextFields(line);
      if (f.size() != 2)
        continue;
      ASSERT_TRUE(original.count(f[1])) << "the text uses " << f[1] << ", which the original lacks";
      script << f[1] << " = " << ReassemblyHex(original[f[1]]) << ";\n";
    }
    std::ofstream(base + ".ld") << script.str();
    // The linker would make secure gateway veneers for these names; the
    // image holds its veneers already.
    for (const std::string& line : TextLines(RunCrossTool("nm", {base + ".o"}))) {
      const std::vector<std::string> f = TextFields(line);
      // "__acle_se_" has 10 characters. Dropping the first two turns "__acle_se_foo" into
      // "acle_se_foo", and this must happen before the link.
      if (f.size() == 3 && f[2].compare(0, 10, "__acle_se_") == 0)
        RunCrossTool("objcopy", {"--redefine-sym", f[2] + "=" + f[2].substr(2), base + ".o"});
    }
    ToolResult linked = RunTool({CrossTool("ld"), "-T", base + ".ld", "-e", "0", base + ".o", "-o", base + ".elf"});
    ASSERT_EQ(linked.exitCode, 0) << linked.err.substr(0, 4000);

    size_t differing = 0;
    for (const ReassemblySection& s : sections) {
      const std::vector<unsigned char> want = ReassemblySectionBytes(v.Elf(), s.name, base + ".want.bin");
      const std::vector<unsigned char> got = ReassemblySectionBytes(base + ".elf", s.name, base + ".got.bin");
      // Also stops the test when objcopy failed on a section that is not empty, before the
      // comparison uses the bytes.
      ASSERT_EQ(want.size(), s.size) << s.name;
      if (s.flags.find('X') == std::string::npos) {
        EXPECT_TRUE(got == want) << s.name << ": data sections and the vector table are copied byte for byte";
        continue;
      }
      if (got == want)
        continue;
      // Each rule shrinks code or keeps its size, or fills a gap that shrinking left, so a longer
      // section is an error in itself.
      EXPECT_LE(got.size(), want.size()) << s.name;
      differing += ReassemblyCompareCode(v.Elf(), base + ".elf", s, s.start + got.size(), &ruleUses);
    }
    note << v.name << ": " << differing << " code bytes differ\n";
  }
  // The counts are summed over all variants, so a single firmware need not use every rule. A rule
  // without any use reads as zero here.
  for (const ReassemblyRule& rule : kReassemblyRules) {
    EXPECT_GT(ruleUses[rule.name], 0) << "the rule \"" << rule.name << "\" is never needed";
    note << rule.name << ": " << ruleUses[rule.name] << " instructions\n";
  }
  std::cout << note.str();
}

}  // namespace
}  // namespace tarsus::test
