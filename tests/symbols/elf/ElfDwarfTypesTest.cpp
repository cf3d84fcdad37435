// Sizes, member layouts, array shapes and bit positions of the firmware's
// globals and types against gdb (little-endian builds), the big-endian
// DWARF 4 bit positions by their formula, and type names by their rules.
#include "tests/support/CrossTools.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/symbols/elf/SymQueryBatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tarsus::test {
namespace {

const char* const kGlobals[] = {
  "g_bool", "g_char", "g_schar", "g_uchar", "g_short", "g_ushort", "g_int", "g_uint", "g_long",
  "g_ulong", "g_llong", "g_ullong", "g_float", "g_double", "g_ldouble", "g_word", "g_color",
  "g_state", "g_point", "g_flags", "g_view", "g_record", "g_records", "g_nodes", "g_list",
  "g_array", "g_matrix", "g_cube", "g_text", "g_pint", "g_ppint", "g_greeting", "g_cptr",
  "g_void", "g_binop", "g_ops", "g_precord", "g_const_int", "g_tick", "g_status_reg",
  "g_pattern", "g_lowram_buffer"};
const char* const kCxxGlobals[] = {"g_rect", "g_square", "g_ring"};
const char* const kTypes[] = {
  "struct point", "struct flags", "union word_view", "struct node", "struct record", "enum color",
  "record_t", "word_t", "u32_t", "binop_t", "state_t", "int", "char", "double", "short"};
const char* const kLayouts[] = {"struct point", "struct flags", "union word_view", "struct node",
                                "struct record"};

// gdb's values of "print" commands, in order ("$1 = 4").
std::vector<std::string> GdbValues(const std::string& elf, const std::vector<std::string>& expressions)
{
  std::vector<std::string> commands;
  for (const std::string& e : expressions)
    commands.push_back("print " + e);
  std::vector<std::string> values;
  for (const std::string& line : TextLines(GdbBatch(elf, commands)))
    if (line.size() > 1 && line[0] == '$')
      values.push_back(line.substr(line.find(" = ") + 3));
  return values;
}

struct Member {
  std::string name;
  long offset = 0;
  long bit = -1;  // -1 for no bit field
  long size = 0;
};

std::string MemberName(std::string code)
{
  code = code.substr(0, code.find(';'));
  const size_t colon = code.find(" : ");
  if (colon != std::string::npos)
    code = code.substr(0, colon);
  const size_t bracket = code.find('[');
  if (bracket != std::string::npos)
    code = code.substr(0, bracket);
  const size_t start = code.find_last_of(" *&");
  std::string name = code.substr(start == std::string::npos ? 0 : start + 1);
  return name.empty() || name == "}" ? "-" : name;
}

// The top-level members of one gdb "ptype/o" layout's lines.
std::vector<Member> ParseLayout(const std::vector<std::string>& lines)
{
  std::vector<Member> members;
  int depth = 0;
  Member pending;
  const Regex comment(R"(/\*\s*(\d+)?(?::\s*(\d+))?\s*\|?\s*(\d+)\s*\*/(.*))");
  for (const std::string& line : lines) {
    if (line.find("type = ") != std::string::npos) {
      depth = 1;
      continue;
    }
    RegexMatch m;
    const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (comment.Match(line, &m)) {
      Member member;
      member.offset = m[1].matched ? std::atol(m[1].str().c_str()) : 0;
      member.bit = m[2].matched ? std::atol(m[2].str().c_str()) : -1;
      member.size = std::atol(m[3].str().c_str());
      std::string code = m[4].str();
      code = code.substr(code.find_first_not_of(' '));
      if (code.back() == '{') {
        if (depth == 1)
          pending = member;
        ++depth;
      } else if (depth == 1) {
        member.name = MemberName(code);
        members.push_back(member);
      }
    } else if (!trimmed.empty() && trimmed[0] == '}') {
      --depth;
      if (depth == 1) {
        pending.name = MemberName(trimmed.substr(1));
        members.push_back(pending);
      }
    }
  }
  return members;
}

// gdb's "ptype/o" layouts of the types, from one gdb run: each layout's
// lines follow a marker line.
std::vector<std::vector<Member>> GdbLayouts(const std::string& elf, const std::vector<std::string>& types)
{
  std::vector<std::string> commands;
  for (const std::string& type : types)
    commands.insert(commands.end(), {"echo @@layout\\n", "ptype/o " + type});
  std::vector<std::vector<std::string>> chunks;
  for (const std::string& line : TextLines(GdbBatch(elf, commands))) {
    if (line == "@@layout")
      chunks.emplace_back();
    else if (!chunks.empty())
      chunks.back().push_back(line);
  }
  std::vector<std::vector<Member>> layouts;
  for (const auto& chunk : chunks)
    layouts.push_back(ParseLayout(chunk));
  return layouts;
}

class DwarfTypes : public testing::Test {
protected:
  void SetUp() override { TARSUS_REQUIRE_FIRMWARE(); }
};

TEST_F(DwarfTypes, SizesEqualGdb)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    if (v.bigEndian)
      continue;
    SCOPED_TRACE(v.name);
    std::vector<std::string> names(std::begin(kGlobals), std::end(kGlobals));
    names.insert(names.end(), std::begin(kTypes), std::end(kTypes));
    if (v.Has("cxx"))
      names.insert(names.end(), std::begin(kCxxGlobals), std::end(kCxxGlobals));
    std::vector<std::vector<std::string>> queries;
    std::vector<std::string> expressions;
    for (const std::string& n : names) {
      queries.push_back({"sizeof", n});
      expressions.push_back("sizeof(" + n + ")");
    }
    const auto ours = SymQueryBatch(v.Elf(), queries);
    const std::vector<std::string> ref = GdbValues(v.Elf(), expressions);
    ASSERT_EQ(ref.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(ours[i], std::vector<std::string>{ref[i]}) << names[i];
  }
}

TEST_F(DwarfTypes, MemberLayoutsEqualGdb)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    if (v.bigEndian)
      continue;
    SCOPED_TRACE(v.name);
    std::vector<std::vector<std::string>> queries;
    for (const char* t : kLayouts)
      queries.push_back({"members", t});
    const auto ours = SymQueryBatch(v.Elf(), queries);
    const std::vector<std::vector<Member>> layouts =
      GdbLayouts(v.Elf(), std::vector<std::string>(std::begin(kLayouts), std::end(kLayouts)));
    ASSERT_EQ(layouts.size(), std::size(kLayouts));
    for (size_t i = 0; i < std::size(kLayouts); ++i) {
      SCOPED_TRACE(kLayouts[i]);
      const std::vector<Member>& ref = layouts[i];
      ASSERT_EQ(ours[i].size(), ref.size());
      ASSERT_GT(ref.size(), 1u);
      for (size_t k = 0; k < ref.size(); ++k) {
        // NAME OFFSET SIZE BITPOSITION BITSIZE
        const std::vector<std::string> f = SplitFields(ours[i][k]);
        ASSERT_EQ(f.size(), 5u);
        SCOPED_TRACE(ours[i][k]);
        EXPECT_EQ(f[0], ref[k].name);
        EXPECT_EQ(std::stol(f[2]), ref[k].size);
        if (std::stol(f[4]) > 0)  // a bit field: its bit from the start of the structure
          EXPECT_EQ(std::stol(f[1]) * 8 + std::stol(f[3]), ref[k].offset * 8 + std::max(ref[k].bit, 0L));
        else
          EXPECT_EQ(std::stol(f[1]), ref[k].offset);
      }
    }
  }
}

TEST_F(DwarfTypes, ArrayShapesEqualGdb)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    if (v.bigEndian)
      continue;
    SCOPED_TRACE(v.name);
    const char* const arrays[] = {"g_array", "g_matrix", "g_cube", "g_text", "g_ops", "g_records", "g_pattern"};
    std::vector<std::vector<std::string>> queries;
    std::vector<std::string> commands;
    for (const char* a : arrays) {
      queries.push_back({"array", a});
      commands.push_back("whatis " + std::string(a));
      commands.push_back("print sizeof(" + std::string(a) + ")");
    }
    const auto ours = SymQueryBatch(v.Elf(), queries);
    std::vector<std::string> types, values;
    for (const std::string& line : TextLines(GdbBatch(v.Elf(), commands))) {
      if (line.rfind("type = ", 0) == 0)
        types.push_back(line);
      else if (line.size() > 1 && line[0] == '$')
        values.push_back(line.substr(line.find(" = ") + 3));
    }
    ASSERT_EQ(types.size(), std::size(arrays));
    ASSERT_EQ(values.size(), std::size(arrays));
    for (size_t i = 0; i < std::size(arrays); ++i) {
      SCOPED_TRACE(arrays[i]);
      // "int (*[4])(int, int)" or "short [3][4]": the first bracket group is the shape.
      std::string dims, text = types[i];
      const size_t open = text.find('[');
      for (size_t at = open; at != std::string::npos && at < text.size() && text[at] == '[';
           at = text.find(']', at) + 1)
        dims += " " + text.substr(at + 1, text.find(']', at) - at - 1);
      long count = 1;
      std::istringstream in(dims);
      for (long d; in >> d;)
        count *= d;
      // TOTAL ELEMENTSIZE COUNT DIMENSIONS...
      ASSERT_EQ(ours[i].size(), 1u);
      const long total = std::stol(values[i]);
      EXPECT_EQ(ours[i][0], values[i] + " " + std::to_string(total / count) + " " + std::to_string(count) + dims);
    }
  }
}

// DWARF 4 bit fields of a big-endian build: the bit position from the least
// significant bit of the storage unit, storage size x 8 - bit size - offset
// from the most significant bit.
TEST_F(DwarfTypes, BigEndianBitPositionsFollowTheFormula)
{
  const FirmwareVariant* v = FindFirmware("demo_be_O0_d4");
  ASSERT_NE(v, nullptr);
  std::map<std::string, long> expected;
  const std::vector<RefDie> dies = ReadelfDies(v->Elf());
  for (const RefDie& d : dies) {
    if (d.tag != "DW_TAG_member" || !d.Has("DW_AT_bit_offset") || d.parent < 0 ||
        dies[d.parent].Text("DW_AT_name") != "flags")
      continue;
    expected[d.Text("DW_AT_name")] = static_cast<long>(d.Number("DW_AT_byte_size") * 8 - d.Number("DW_AT_bit_size") -
                                                       d.Number("DW_AT_bit_offset"));
  }
  ASSERT_EQ(expected.size(), 6u);
  const auto ours = SymQueryBatch(v->Elf(), {{"members", "struct flags"}});
  ASSERT_EQ(ours[0].size(), expected.size());
  for (const std::string& line : ours[0]) {
    const std::vector<std::string> f = SplitFields(line);
    EXPECT_EQ(std::stol(f[3]), expected.at(f[0])) << line;
  }
}

struct NameCase {
  const char* entry;
  const char* name;
};

// symquery's type name of every entry ("function/local" for a local) in
// each of the C++ builds.
template <size_t N>
void ExpectDwarfTypeNames(const NameCase (&cases)[N])
{
  for (const char* variant : {"demo_O0_d5", "demo_O2_d4", "demo_tu_O2_d4"}) {
    SCOPED_TRACE(variant);
    const FirmwareVariant* v = FindFirmware(variant);
    ASSERT_NE(v, nullptr);
    std::vector<std::vector<std::string>> queries;
    for (const NameCase& c : cases)
      queries.push_back({"typename", c.entry});
    const auto ours = SymQueryBatch(v->Elf(), queries);
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(ours[i], std::vector<std::string>{cases[i].name}) << cases[i].entry;
  }
}

// Type names as the rules build them: from the inside out, qualifiers
// where they apply, typedef names shown only for unnamed aggregates.
TEST_F(DwarfTypes, TypeNamesFollowTheRules)
{
  const NameCase cases[] = {
    {"g_int", "int"},
    {"g_uchar", "uchar"},
    {"g_ullong", "long ulong"},
    {"g_word", "ulong"},
    {"g_pint", "int*"},
    {"g_ppint", "int**"},
    {"g_greeting", "const char*"},
    {"g_cptr", "char* const"},
    {"g_void", "void*"},
    {"g_binop", "int(int, int)*"},
    {"g_ops", "int(int, int)*[4]"},
    {"g_records", "struct record[3]"},
    {"g_matrix", "short[3][4]"},
    {"g_cube", "uchar[2][3][4]"},
    {"g_color", "enum color"},
    {"g_state", "enum state_t"},
    {"g_point", "struct point"},
    {"g_view", "union word_view"},
    {"g_list", "struct node*"},
    {"g_tick", "volatile ulong"},
    {"add_op", "int(int, int)"},
    {"idle_step", "void()"},
    {"g_rect", "class Rect"},
    {"cxx_demo", "int(int)"},
  };
  ExpectDwarfTypeNames(cases);
}

// A qualifier stands where it applies: before the type it qualifies, after
// the "*" of a pointer that is itself qualified. `this` of a member function
// is a const pointer, of a const member function a const pointer to const.
TEST_F(DwarfTypes, QualifiedPointersKeepTheQualifierAtItsPointer)
{
  const NameCase cases[] = {
    {"g_greeting", "const char*"},                     // pointer to const
    {"g_cptr", "char* const"},                         // const pointer
    {"c_ptr", "void* const"},                          // const pointer to void
    {"area/this", "const class Rect* const"},          // const pointer to const
    {"push/this", "struct Ring<short unsigned int, 8>* const"},
    {"cxx_demo/shapes", "const class Shape*[2]"},      // array of pointers to const
  };
  ExpectDwarfTypeNames(cases);
}

}  // namespace
}  // namespace tarsus::test
