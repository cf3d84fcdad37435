// Data locations of globals and locals against gdb: "info address" for
// globals and "info scope" for the locals of each function, at the start of
// each range of a location list (DWARF 4 .debug_loc and DWARF 5
// .debug_loclists builds alike).
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/symbols/elf/SymQueryBatch.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace tarsus::test {
namespace {

const char* const kFunctions[] = {"ct_leaf", "ct_c", "ct_b", "ct_a", "ct_d", "ct_root", "factorial",
                                  "is_even", "is_odd", "apply_ops", "count_calls", "main", "types_init",
                                  "add_op", "sub_op", "cxx_demo", "edges_demo", "sum_args", "vla_sum",
                                  "sample_span"};

// A location as symquery prints its pieces: "KIND 0xADDR REG OFFSET 0xVALUE
// SIZE BASEKIND 0xBASEADDR BASEREG BASEOFFSET", without the text line.
std::string Piece(unsigned kind, unsigned address, unsigned reg, int offset, unsigned long long value,
                  unsigned size = 0, unsigned baseKind = 0, unsigned baseReg = 0, int baseOffset = 0)
{
  char text[200];
  std::snprintf(text, sizeof text, "%u 0x%x %u %d 0x%llx %u %u 0x0 %u %d", kind, address, reg, offset, value, size,
                baseKind, baseReg, baseOffset);
  return text;
}

unsigned RegisterNumber(const std::string& name)
{
  if (name == "sp")
    return 13;
  if (name == "lr")
    return 14;
  if (name == "pc")
    return 15;
  if (name[0] == 's')
    return 64 + static_cast<unsigned>(std::stoul(name.substr(1)));
  if (name[0] == 'd')
    return 256 + static_cast<unsigned>(std::stoul(name.substr(1)));
  return static_cast<unsigned>(std::stoul(name.substr(1)));
}

// A piece kept as expression bytes, evaluated when read: its index and file
// vary, its kind does not.
const char kKeptExpression[] = "17 kept";

// The pieces the location should have, from gdb's description of it: the
// shapes the engine translates, and the expression's bytes kept for anything
// else gdb computes.
std::vector<std::string> Expected(const std::string& description, const std::vector<std::string>& ops)
{
  RegexMatch m;
  if (Regex(R"(static storage at address 0x([0-9a-f]+))").Search(description, &m))
    return {Piece(2, static_cast<unsigned>(std::stoul(m[1], nullptr, 16)), 0, 0, 0)};
  if (Regex(R"(a variable in \$(\w+))").Search(description, &m))
    return {Piece(4, 0, RegisterNumber(m[1]), 0, 0)};
  if (Regex(R"(the constant (\d+))").Search(description, &m))
    return {Piece(1, 0, 0, 0, std::stoull(m[1]))};
  if (description.find("complex DWARF expression") == std::string::npos)
    return {};  // optimized out, a constant value: no location
  // ops: "DW_OP_fbreg -16", "DW_OP_breg3 -3 [$r3]", "DW_OP_stack_value", ...
  const std::string op0 = ops.size() > 0 ? ops[0] : "", op1 = ops.size() > 1 ? ops[1] : "",
                    op2 = ops.size() > 2 ? ops[2] : "";
  if (ops.size() == 1 && Regex(R"(DW_OP_fbreg (-?\d+))").Match(op0, &m))
    return {Piece(11, 0, 0, std::stoi(m[1]), 0)};
  if (ops.size() == 1 && Regex(R"(DW_OP_breg(\d+) (-?\d+) .*)").Match(op0, &m))
    return {Piece(6, 0, 0, 0, 0, 0, 5, static_cast<unsigned>(std::stoul(m[1])), std::stoi(m[2]))};
  if (ops.size() == 2 && op1 == "DW_OP_stack_value" &&
      Regex(R"(DW_OP_breg(\d+) (-?\d+) .*)").Match(op0, &m))
    return {Piece(16, 0, 0, 0, 0, 0, 5, static_cast<unsigned>(std::stoul(m[1])), std::stoi(m[2]))};
  if (ops.size() == 2 && op1 == "DW_OP_stack_value" && Regex(R"(DW_OP_lit(\d+))").Match(op0, &m))
    return {Piece(1, 0, 0, 0, std::stoull(m[1]))};
  if (ops.size() == 3 && op2 == "DW_OP_stack_value" && op0.find("entry_value") != std::string::npos &&
      Regex(R"(DW_OP_reg(\d+) .*)").Match(op1, &m))
    return {Piece(15, 0, 0, 0, 0, 0, 4, static_cast<unsigned>(std::stoul(m[1])), 0)};
  return {kKeptExpression};
}

// Our pieces with a kept expression's varying fields left out.
std::vector<std::string> Comparable(std::vector<std::string> pieces)
{
  for (std::string& p : pieces) {
    if (p.rfind("17 ", 0) == 0)
      p = kKeptExpression;
  }
  return pieces;
}

struct LocalCase {
  std::string function;
  std::string symbol;
  unsigned pc = 0;
  std::vector<std::string> pieces;
};

// Every local of every listed function, at each range of its location list
// (or at the function's start), with the pieces gdb's description calls for.
std::vector<LocalCase> LocalCases(const std::string& elf)
{
  std::set<std::string> present;
  for (const RefSymbol& s : ReadelfSymbols(elf))
    if (s.type == "FUNC")
      present.insert(s.name);
  std::vector<std::string> commands;
  for (const char* f : kFunctions) {
    if (!present.count(f))
      continue;
    commands.push_back(std::string("info address ") + f);
    commands.push_back(std::string("info scope ") + f);
  }
  std::vector<LocalCase> cases;
  std::string function;
  unsigned start = 0;
  LocalCase current;
  std::string description;
  std::vector<std::string> ops;
  bool inList = false;
  auto flush = [&] {
    // Inlined functions show up as symbols of the scope too.
    if (!current.symbol.empty() && !description.empty() && description.rfind("a function", 0) != 0) {
      LocalCase c = current;
      c.pieces = Expected(description, ops);
      cases.push_back(c);
    }
    description.clear();
    ops.clear();
  };
  const Regex functionAt(R"re(Symbol "(\w+)(\(.*\))?" is a function at address 0x([0-9a-f]+)\.)re");
  const Regex symbolLine(R"(Symbol (\w+) is (.*))");
  const Regex rangeLine(R"(\s+(?:Base address 0x[0-9a-f]+\s+)?Range 0x([0-9a-f]+)-0x([0-9a-f]+): (.*))");
  const Regex opLine(R"(\s+\d+: (DW_OP_.*))");
  for (const std::string& line : TextLines(GdbBatch(elf, commands))) {
    RegexMatch m;
    if (functionAt.Match(line, &m)) {
      flush();
      current = LocalCase{};
      function = m[1];
      start = static_cast<unsigned>(std::stoul(m[3], nullptr, 16));
    } else if (symbolLine.Match(line, &m)) {
      flush();
      current = LocalCase{function, m[1], start, {}};
      inList = m[2].str().find("multi-location") != std::string::npos;
      if (!inList)
        description = m[2];
    } else if (inList && rangeLine.Match(line, &m)) {
      flush();
      // The middle of the range: an empty range of another entry (a location
      // view) may sit at its start. Empty ranges themselves cover no PC for gdb.
      const unsigned low = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
      const unsigned high = static_cast<unsigned>(std::stoul(m[2], nullptr, 16));
      current.pc = (low + (high - low) / 2) & ~1u;
      if (current.pc < low)
        current.pc = low;
      description = high > low ? m[3].str() : "";
    } else if (opLine.Match(line, &m)) {
      ops.push_back(m[1]);
    }
  }
  flush();
  return cases;
}

class DwarfLocations : public testing::Test {
protected:
  void SetUp() override { TARSUS_REQUIRE_FIRMWARE(); }
};

TEST_F(DwarfLocations, GlobalsEqualGdbInfoAddress)
{
  const char* const globals[] = {"g_int", "g_record", "g_records", "g_matrix", "g_tick", "g_pattern",
                                 "g_lowram_buffer", "g_root_result", "g_loop_count", "g_const_int"};
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::vector<std::vector<std::string>> queries;
    std::vector<std::string> commands;
    for (const char* g : globals) {
      queries.push_back({"location", g});
      commands.push_back(std::string("info address ") + g);
    }
    const auto ours = SymQueryBatch(v.Elf(), queries);
    std::vector<unsigned> ref;
    const Regex staticAt(R"re(Symbol "\w+" is static storage at address 0x([0-9a-f]+)\.)re");
    for (const std::string& line : TextLines(GdbBatch(v.Elf(), commands))) {
      RegexMatch m;
      if (staticAt.Match(line, &m))
        ref.push_back(static_cast<unsigned>(std::stoul(m[1], nullptr, 16)));
    }
    ASSERT_EQ(ref.size(), std::size(globals));
    for (size_t i = 0; i < ref.size(); ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "[%X]", ref[i]);
      EXPECT_EQ(ours[i], (std::vector<std::string>{text, Piece(2, ref[i], 0, 0, 0)})) << globals[i];
    }
  }
}

TEST_F(DwarfLocations, LocalsEqualGdbInfoScope)
{
  for (const char* variant : {"demo_O0_d5", "demo_O0_d4", "demo_O2_d5", "demo_O2_d4", "demo_tu_O2_d4",
                              "demo_be_O0_d4", "demo_m33_O2_d5"}) {
    SCOPED_TRACE(variant);
    const FirmwareVariant* v = FindFirmware(variant);
    ASSERT_NE(v, nullptr);
    const std::vector<LocalCase> cases = LocalCases(v->Elf());
    ASSERT_GT(cases.size(), 15u);
    std::vector<std::vector<std::string>> queries;
    for (const LocalCase& c : cases)
      queries.push_back({"location", c.function + "/" + c.symbol, std::to_string(c.pc)});
    const auto ours = SymQueryBatch(v->Elf(), queries);
    size_t located = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].function + "/" + cases[i].symbol + " at " + std::to_string(cases[i].pc));
      ASSERT_FALSE(ours[i].empty());
      const std::vector<std::string> pieces = Comparable({ours[i].begin() + 1, ours[i].end()});
      EXPECT_EQ(pieces, cases[i].pieces) << ours[i][0];
      located += !cases[i].pieces.empty();
    }
    EXPECT_GT(located, 10u);
  }
}

}  // namespace
}  // namespace tarsus::test
