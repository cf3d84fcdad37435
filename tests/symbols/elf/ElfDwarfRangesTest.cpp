// Address ranges of entries, call-frame rules per PC and declaration places
// against readelf's dumps of the same firmware.
#include "tests/support/CrossTools.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/SymQueryBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarsus::test {
namespace {

// Compares symquery's answers on address ranges, frame rules and declaration places with what
// readelf and llvm-dwarfdump print. Three of the tests fill two lists side by side, queries and
// expected lines, and send the queries of a variant as one batch. Answer i belongs to query i, so
// an entry must be added to both lists or to neither. The remaining test sets the two tools
// against each other, since the range test relies on llvm-dwarfdump's lists. Hex writes the
// addresses of queries and expected text alike, so its form, lower case without leading zeros,
// must stay the one symquery prints.
std::string Hex(uint64_t v)
{
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

class DwarfRanges : public testing::Test {
protected:
  void SetUp() override { TARSUS_REQUIRE_FIRMWARE(); }
};

// Functions, inline expansions, lexical blocks and units: DW_AT_ranges lists
// of .debug_ranges and .debug_rnglists, or DW_AT_low_pc with DW_AT_high_pc.
// The lists as llvm-dwarfdump resolves them (see DieRangeLists); those of
// .debug_ranges are readelf's too.
TEST_F(DwarfRanges, EqualReadelf)
{
  const std::set<std::string> tags = {"DW_TAG_subprogram", "DW_TAG_inlined_subroutine", "DW_TAG_lexical_block",
                                      "DW_TAG_compile_unit"};
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    const std::vector<RefDie> dies = ReadelfDies(v.Elf());
    const auto lists = DieRangeLists(v.Elf());
    std::vector<std::vector<std::string>> queries;
    std::vector<std::vector<std::string>> expected;
    std::set<std::string> kinds;
    for (const RefDie& d : dies) {
      if (d.typeUnit || !tags.count(d.tag))
        continue;
      std::vector<std::string> ranges;
      if (d.Has("DW_AT_ranges")) {
        auto it = lists.find(d.offset);
        ASSERT_NE(it, lists.end()) << Hex(d.offset);
        // An empty range such as 0x8000 to 0x8000 is kept, while one that runs backwards or ends
        // at 0 is dropped.
        for (const auto& r : it->second)
          if (r.second >= r.first && r.second != 0)
            ranges.push_back(Hex(r.first) + " " + Hex(r.second));
        kinds.insert(d.tag + " list");
      } else if (d.Has("DW_AT_low_pc") && d.Has("DW_AT_high_pc")) {
        const uint64_t low = d.Number("DW_AT_low_pc");
        // DW_AT_high_pc is an address only in the addr form. In a constant form it is the length:
        // low 0x8000 with 0x20 ends at 0x8020.
        const uint64_t high = d.forms.count("DW_AT_high_pc") && d.forms.at("DW_AT_high_pc") == "addr"
                                  ? d.Number("DW_AT_high_pc")
                                  : low + d.Number("DW_AT_high_pc");
        ranges.push_back(Hex(low) + " " + Hex(high));
        kinds.insert(d.tag);
      } else {
        // An entry with neither form covers no code, as with a declaration, and is not asked
        // about.
        continue;
      }
      // The "@" names the entry by its offset, which works for blocks and other entries without a
      // name.
      queries.push_back({"ranges", "@" + Hex(d.offset)});
      expected.push_back(ranges);
    }
    ASSERT_GT(queries.size(), 30u);
    const auto ours = SymQueryBatch(v.Elf(), queries);
    for (size_t i = 0; i < queries.size(); ++i)
      EXPECT_EQ(ours[i], expected[i]) << queries[i][1];
    // kinds records which forms were met, so that a build lacking one of them cannot pass
    // unnoticed.
    EXPECT_TRUE(kinds.count("DW_TAG_subprogram"));
    EXPECT_TRUE(kinds.count("DW_TAG_compile_unit") || kinds.count("DW_TAG_compile_unit list"));
    // Optimising splits blocks and inlined bodies into separate pieces, so lists are demanded of
    // these builds only.
    if (v.opt == "O2") {
      EXPECT_TRUE(kinds.count("DW_TAG_lexical_block list") || kinds.count("DW_TAG_inlined_subroutine list"));
    }
  }
}

// readelf's "c-8" is our "[CFA - 8]", "r13+16" our "R13 + 16"; a register
// readelf leaves unset ("u") keeps its caller's value, which libdwarf says
// with its "same value" rule and symquery does not list.
std::string RuleText(const std::string& rule)
{
  // "c" means the register is saved at that address, hence the brackets, and "v" means its value
  // is the address itself: "v+8" gives "CFA + 8". The size test keeps a lone letter away from
  // stol, which would throw.
  if (rule.size() > 1 && (rule[0] == 'c' || rule[0] == 'v')) {
    const long offset = std::stol(rule.substr(1));
    const std::string magnitude = std::to_string(offset < 0 ? -offset : offset);
    const std::string body = offset == 0 ? "CFA" : "CFA " + std::string(offset < 0 ? "- " : "+ ") + magnitude;
    return rule[0] == 'c' ? "[" + body + "]" : body;
  }
  if (rule[0] == 'r') {
    // For "r13+16" the sign is at 3, so the register is the two characters before it and stol
    // reads "+16" as 16. Without a sign the rule is just another register, "r7" giving "R7".
    const size_t plus = rule.find_first_of("+-");
    if (plus == std::string::npos)
      return "R" + rule.substr(1);
    const long offset = std::stol(rule.substr(plus));
    const std::string reg = "R" + rule.substr(1, plus - 1);
    if (offset == 0)
      return reg;
    return reg + (offset < 0 ? " - " : " + ") + std::to_string(offset < 0 ? -offset : offset);
  }
  // Rules of other kinds pass through as readelf writes them.
  return rule;
}

TEST_F(DwarfRanges, ReadelfsRangeListsAreLlvmsToo)
{
  for (const char* name : {"demo_O2_d4", "demo_O0_d4"}) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_NE(v, nullptr);
    const auto byList = ReadelfRangeLists(v->Elf());
    const auto byEntry = DieRangeLists(v->Elf());
    size_t compared = 0;
    for (const RefDie& d : ReadelfDies(v->Elf())) {
      // In the sec_offset form the attribute's value is the list's offset, which is the key of
      // byList. Other forms do not give that key directly.
      if (d.typeUnit || !d.Has("DW_AT_ranges") || d.forms.at("DW_AT_ranges") != "sec_offset")
        continue;
      const auto& readelf = byList.at(d.Number("DW_AT_ranges"));
      std::vector<std::pair<uint64_t, uint64_t>> kept;
      // Empty ranges are taken out on both sides, so that only ranges covering code are compared.
      for (const auto& r : readelf)
        if (r.second > r.first)
          kept.push_back(r);
      // A copy, since the erase below must not change the map's own list.
      auto llvm = byEntry.at(d.offset);
      llvm.erase(std::remove_if(llvm.begin(), llvm.end(), [](const auto& r) { return r.second <= r.first; }),
                 llvm.end());
      EXPECT_EQ(kept, llvm) << Hex(d.offset);
      // Five lists a build are enough here. The check after the loop makes sure that there was at
      // least one.
      if (++compared == 5)
        break;
    }
    EXPECT_GT(compared, 0u);
  }
}

TEST_F(DwarfRanges, FrameRulesEqualReadelfPerRow)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    const std::vector<RefFde> fdes = ReadelfFrames(v.Elf());
    std::vector<std::vector<std::string>> queries;
    std::vector<std::vector<std::string>> expected;
    for (const RefFde& fde : fdes) {
      for (const RefFrameRow& row : fde.rows) {
        if (row.loc >= fde.end)
          continue;  // a row readelf shows at the end of the FDE's range covers nothing
        // The CFA comes first and the registers follow in rising order, which the map keyed by
        // number provides. The text is compared line by line, so this order counts.
        std::vector<std::string> lines{"cfa " + RuleText(row.cfa)};
        std::map<unsigned, std::string> regs;
        for (const auto& [column, rule] : row.regs) {
          // The "ra" column has no number of its own: the frame entry tells which register holds
          // the return address. Other columns carry theirs, "r7" giving 7.
          const unsigned reg = column == "ra" ? fde.raRegister : static_cast<unsigned>(std::stoul(column.substr(1)));
          // "u" is undefined and "s" is same value. Neither says where a register was saved, so no
          // line is expected.
          if (rule != "u" && rule != "s")
            regs[reg] = RuleText(rule);
        }
        // The stack pointer's own rule is the CFA.
        regs[13] = RuleText(row.cfa);
        for (const auto& [reg, text] : regs)
          lines.push_back("r" + std::to_string(reg) + " " + text);
        queries.push_back({"frame", Hex(row.loc)});
        expected.push_back(lines);
      }
    }
    ASSERT_GT(queries.size(), 20u);
    // An address outside the firmware's code, where no frame entry applies and the answer is the
    // single line "none".
    queries.push_back({"frame", "0xfffffff0"});
    expected.push_back({"none"});
    const auto ours = SymQueryBatch(v.Elf(), queries);
    for (size_t i = 0; i < queries.size(); ++i)
      EXPECT_EQ(ours[i], expected[i]) << queries[i][1];
  }
}

// The file of a declaration is entry N of its unit's line-table file list,
// numbered from 1 up to version 4 and from 0 in version 5, whatever the
// unit's own version.
TEST_F(DwarfRanges, DeclarationPlacesEqualReadelf)
{
  // Counted over the variants together, because builds before DWARF 5 do not have this form.
  size_t implicitConst = 0;
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    const std::vector<RefDie> dies = ReadelfDies(v.Elf());
    const auto tables = ReadelfLineTables(v.Elf());
    std::vector<std::vector<std::string>> queries;
    std::vector<std::vector<std::string>> expected;
    for (const RefDie& d : dies) {
      if (d.typeUnit || (d.tag != "DW_TAG_subprogram" && d.tag != "DW_TAG_member") || !d.Has("DW_AT_decl_file") ||
          !d.Has("DW_AT_decl_line"))
        continue;
      const RefDie& unit = dies[d.unit];
      // The line table belongs to the unit, so the file number means something only together with
      // the unit's DW_AT_stmt_list.
      auto table = tables.find(unit.Number("DW_AT_stmt_list"));
      ASSERT_NE(table, tables.end());
      const int number = static_cast<int>(d.Number("DW_AT_decl_file"));
      // The map is keyed by the number readelf prints, so the two ways of numbering need no case
      // here.
      auto file = table->second.files.find(number);
      ASSERT_NE(file, table->second.files.end()) << Hex(d.offset) << " file " << number;
      const std::string compDir = unit.Text("DW_AT_comp_dir");
      // A file entry is a directory number and a name. A number without a listed directory stands
      // for the compilation directory.
      std::string dir = table->second.dirs.count(file->second.first) ? table->second.dirs.at(file->second.first)
                                                                     : compDir;
      // A relative directory is taken from the compilation directory: "src" under "/work" with the
      // name "a.c" gives "/work/src/a.c". An absolute name, below, needs neither.
      if (!dir.empty() && dir[0] != '/')
        dir = compDir + "/" + dir;
      const std::string& name = file->second.second;
      const std::string path = name[0] == '/' ? name : dir + "/" + name;
      queries.push_back({"decl", "@" + Hex(d.offset)});
      expected.push_back({path + ":" + std::to_string(d.Number("DW_AT_decl_line"))});
      if (d.forms.count("DW_AT_decl_file") && d.forms.at("DW_AT_decl_file") == "implicit_const")
        ++implicitConst;
    }
    ASSERT_GT(queries.size(), 30u);
    const auto ours = SymQueryBatch(v.Elf(), queries);
    for (size_t i = 0; i < queries.size(); ++i)
      EXPECT_EQ(ours[i], expected[i]) << queries[i][1];
  }
  // Makes sure the implicit_const form was really met: its value is kept in the abbreviation table
  // and not with the entry.
  EXPECT_GT(implicitConst, 10u);
}

}  // namespace
}  // namespace tarsus::test
