// Symbol trees of the firmware's globals, as "symquery FILE symbol" prints
// them, next to gdb on the ELF file alone: every node's size, address (where
// +N offsets reach it from the root), type, and the bit positions of
// bit-fields. The differences that are meant are rules with their reasons;
// a rule that is never needed fails the test.
#include "values/Symbol.h"

#include "core/PrefValues.h"
#include "core/TypeNames.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/TestPrefs.h"
#include "tests/support/TestRegex.h"
#include "tests/symbols/elf/SymQueryBatch.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace tarsus::test {
namespace {

const char* const kRoots[] = {
  "g_bool", "g_char", "g_schar", "g_uchar", "g_short", "g_ushort", "g_int", "g_uint", "g_long", "g_ulong",
  "g_llong", "g_ullong", "g_float", "g_double", "g_ldouble", "g_word", "g_flags", "g_record", "g_view",
  "g_color", "g_state", "g_mode", "g_const_int", "g_tick", "g_status_reg", "g_array", "g_matrix", "g_grid",
  "g_pint", "g_ppint", "g_binop", "g_void", "g_cptr", "g_list", "g_square", "g_psquare", "g_packet"};

struct Node {
  int level = 0;
  std::string expression, type, bits, location;
  U32 kind = 0;
  U32 size = 0;
  long long address = -1;   // reached from the root's address by +N offsets
  long long rootBit = -1;   // a bit-field's bit from the root, through members only
  std::string parentType;
  // An enumeration's enumerators in the order of their values.
  std::vector<std::string> enumerators;
};

// The fields of gdb's answers that a node is compared with.
struct Reference {
  std::string size, address, whatis, ptype;
};

std::string WithoutBlanksBefore(std::string text)
{
  for (const char* mark : {" *", " &", " ["}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
      text.erase(at, 1);
  }
  return text;
}

std::string AfterTypeIs(const std::string& answer)
{
  const size_t at = answer.find("type = ");
  return at == std::string::npos ? std::string() : answer.substr(at + 7);
}

// ptype's type without a structure's body: the header before " {" (and a
// class's base list), then what follows the closing brace (" *", " [4]").
std::string PtypeHeader(const std::string& answer)
{
  const std::string text = AfterTypeIs(answer);
  const size_t open = text.find(" {");
  if (open == std::string::npos)
    return text.substr(0, text.find('\n'));
  std::string head = text.substr(0, open);
  head = head.substr(0, head.find(" : "));
  const size_t close = text.rfind('}');
  return head + text.substr(close + 1);
}

std::string WithoutBitRange(const std::string& type)
{
  static const Regex range(R"(\[\d+:\d+\]$)");
  return range.Replace(type, "");
}

// gdb's resolved type in the store's spelling.
std::string StoreSpelling(const Reference& r)
{
  return WithoutBlanksBefore(NormalizeTypeName(QString::fromStdString(PtypeHeader(r.ptype))).toStdString());
}

struct Rule {
  const char* name;
  const char* reason;
  // Explains a difference of the node's value from gdb's.
  std::function<bool(const Node&, const Reference&)> applies;
};

bool Unevaluable(const Node& n)
{
  return n.expression.find('<') != std::string::npos;
}

bool IsFunctionType(const std::string& text)
{
  return text.find('(') != std::string::npos;
}

// A type name in the store's spelling: short integer names, no blank before
// "*", "&" or "[".
std::string Spelled(const std::string& gdbType)
{
  return WithoutBlanksBefore(NormalizeTypeName(QString::fromStdString(gdbType)).toStdString());
}

// A function or function-pointer type: result, parameters, pointer levels.
struct FunctionType {
  std::string result;
  std::vector<std::string> parameters;
  int pointers = 0;
  bool operator==(const FunctionType& o) const
  {
    return result == o.result && parameters == o.parameters && pointers == o.pointers;
  }
};

std::vector<std::string> Parameters(const std::string& list)
{
  std::vector<std::string> out;
  std::istringstream in(list);
  for (std::string p; std::getline(in, p, ',');) {
    const size_t start = p.find_first_not_of(' ');
    out.push_back(start == std::string::npos ? std::string() : Spelled(p.substr(start)));
  }
  return out;
}

// The store's "int(int, int)*".
FunctionType OurFunctionType(const std::string& text)
{
  static const Regex form(R"(^(.*?)\((.*)\)(\**)$)");
  RegexMatch m;
  if (!form.Match(text, &m))
    return {};
  return {m[1], Parameters(m[2]), int(m[3].length())};
}

// gdb's "int (*)(int, int)" or "int (int, int)".
FunctionType GdbFunctionType(const std::string& text)
{
  static const Regex form(R"(^(.*?) ?(?:\((\*+)\))?\((.*)\)$)");
  RegexMatch m;
  if (!form.Match(text, &m))
    return {};
  return {Spelled(m[1]), Parameters(m[3]), int(m[2].length())};
}

// gdb's "enum {A = -1, B, C}": the names in the order of their values.
std::vector<std::string> GdbEnumerators(const std::string& ptype)
{
  const size_t open = ptype.find('{');
  const size_t close = ptype.rfind('}');
  std::map<long long, std::string> byValue;
  if (open == std::string::npos || close == std::string::npos)
    return {};
  std::istringstream in(ptype.substr(open + 1, close - open - 1));
  long long next = 0;
  for (std::string item; std::getline(in, item, ',');) {
    std::istringstream words(item);
    std::string name, equals;
    long long value = next;
    words >> name >> equals >> value;
    byValue[value] = name;
    next = value + 1;
  }
  std::vector<std::string> names;
  for (const auto& [value, name] : byValue)
    names.push_back(name);
  return names;
}

// "const" and "volatile" of a type name, and the name without them.
std::pair<std::set<std::string>, std::string> Qualifiers(const std::string& type)
{
  std::set<std::string> found;
  std::string rest = type;
  for (const char* word : {"const", "volatile"}) {
    const Regex qualifier(std::string(R"(\s*\b)") + word + R"(\b\s*)");
    if (qualifier.Search(rest))
      found.insert(word);
    rest = qualifier.Replace(rest, " ");
  }
  const size_t first = rest.find_first_not_of(' ');
  const size_t last = rest.find_last_not_of(' ');
  rest = first == std::string::npos ? std::string() : rest.substr(first, last - first + 1);
  return {found, Spelled(rest)};
}

// Rules for the sizes.
const std::vector<Rule>& SizeRules()
{
  static const std::vector<Rule> rules = {
    {"no gdb expression", "\"<inherited members>\" groups and anonymous members have names gdb cannot evaluate",
     [](const Node& n, const Reference&) { return Unevaluable(n); }},
    {"member function", "a member function's size is its code's; gdb gives 1 or cannot pick an overload",
     [](const Node& n, const Reference&) { return n.kind == SYM_KIND_FUNCTION; }},
    {"function-pointer target", "the store's type of a function pointer's target is the function's return type",
     [](const Node& n, const Reference&) { return IsFunctionType(n.parentType) && n.location == "*+0"; }},
    {"void", "a void target has no size; gdb counts 1", [](const Node& n, const Reference& r) {
       return n.type == "void" && n.size == 0 && r.size == "1";
     }},
  };
  return rules;
}

// Rules for the type names, tried on what the earlier rules left.
const std::vector<Rule>& TypeRules()
{
  static const std::vector<Rule> rules = {
    {"no gdb expression", "\"<inherited members>\" groups and anonymous members have names gdb cannot evaluate",
     [](const Node& n, const Reference&) { return Unevaluable(n); }},
    {"member function", "a member function is typed as the store spells functions; gdb may not pick an overload",
     [](const Node& n, const Reference&) { return n.kind == SYM_KIND_FUNCTION; }},
    {"bit-field range", "a bit-field's type carries \"[HI:LO]\" (in the store's spelling)",
     [](const Node& n, const Reference& r) {
       return !n.bits.empty() && WithoutBitRange(n.type) != n.type &&
              (WithoutBlanksBefore(AfterTypeIs(r.whatis)) == WithoutBitRange(n.type) ||
               StoreSpelling(r) == WithoutBitRange(n.type));
     }},
    {"store spelling", "the store names the type behind typedefs, with short integer names (\"ulong\")",
     [](const Node& n, const Reference& r) { return StoreSpelling(r) == n.type; }},
    {"function type", "the store writes function and function-pointer types as \"int(int, int)*\"",
     [](const Node& n, const Reference& r) {
       const FunctionType ours = OurFunctionType(n.type);
       return !ours.result.empty() && ours == GdbFunctionType(PtypeHeader(r.ptype));
     }},
    {"anonymous type", "an anonymous enumeration is named by its keyword and its typedef",
     [](const Node& n, const Reference& r) {
       const std::string gdb = AfterTypeIs(r.ptype);
       return gdb.rfind("enum {", 0) == 0 && n.type == "enum " + AfterTypeIs(r.whatis) &&
              !n.enumerators.empty() && n.enumerators == GdbEnumerators(gdb);
     }},
    {"namespace", "the store names a class without its namespace",
     [](const Node& n, const Reference& r) {
       std::string gdb = PtypeHeader(r.ptype);
       for (size_t at; (at = gdb.find("geo::")) != std::string::npos;)
         gdb.erase(at, 5);
       return WithoutBlanksBefore(gdb) == n.type;
     }},
    {"qualifiers", "the store keeps one qualifier of \"const volatile\", the last",
     [](const Node& n, const Reference& r) {
       auto [ours, ourRest] = Qualifiers(n.type);
       auto [gdb, gdbRest] = Qualifiers(PtypeHeader(r.ptype));
       if (gdb.size() != 2)
         return false;  // a single qualifier must stand where gdb's does
       gdb.erase("const");
       return ours == gdb && ourRest == gdbRest;
     }},
  };
  return rules;
}

// Explains a difference by the first rule that applies; counts its uses.
bool Explained(const std::vector<Rule>& rules, const Node& n, const Reference& r, std::map<std::string, int>& uses)
{
  for (const Rule& rule : rules) {
    if (rule.applies(n, r)) {
      ++uses[rule.name];
      return true;
    }
  }
  return false;
}

std::vector<Node> ParseTree(const std::vector<std::string>& lines)
{
  std::vector<Node> nodes;
  std::vector<Node*> path;  // the last node of each level
  for (const std::string& line : lines) {
    const std::vector<std::string> f = TabFields(line);
    EXPECT_EQ(f.size(), 7u) << line;
    if (f.size() != 7)
      continue;
    Node n;
    n.level = std::stoi(f[0]);
    n.expression = f[1];
    n.type = f[2];
    n.kind = static_cast<U32>(std::stoul(f[3]));
    n.size = static_cast<U32>(std::stoul(f[4]));
    n.bits = f[5] == "-" ? std::string() : f[5];
    n.location = f[6];
    nodes.push_back(n);
  }
  // Addresses and bit positions from the root, through +N offsets.
  for (size_t i = 0; i < nodes.size(); ++i) {
    Node& n = nodes[i];
    path.resize(size_t(n.level));
    const Node* parent = path.empty() ? nullptr : path.back();
    if (parent)
      n.parentType = parent->type;
    if (!parent && n.location.rfind("0x", 0) == 0)
      n.address = std::stoll(n.location, nullptr, 16);
    else if (parent && parent->address >= 0 && n.location[0] == '+')
      n.address = parent->address + std::stoll(n.location.substr(1));
    if (!n.bits.empty() && n.address >= 0 && !path.empty()) {
      const long long bit = std::stoll(n.bits.substr(0, n.bits.find(':')));
      n.rootBit = (n.address - nodes[0].address) * 8 + bit;
    }
    path.push_back(&n);
  }
  return nodes;
}

// Bit-fields of gdb's "ptype/o ROOT" in declaration order: name and bit from the root.
std::vector<std::pair<std::string, long long>> GdbBitFields(const std::string& layout)
{
  std::vector<std::pair<std::string, long long>> fields;
  static const Regex line(R"(/\*\s*(\d+):\s*(\d+)\s*\|\s*\d+\s*\*/\s*(.*?)\s*(\w+)\s*:\s*\d+;)");
  std::istringstream in(layout);
  for (std::string text; std::getline(in, text);) {
    RegexMatch m;
    if (line.Search(text, &m))
      fields.emplace_back(m[4].str(), std::stoll(m[1].str()) * 8 + std::stoll(m[2].str()));
  }
  return fields;
}

// The enumerators of a node's enumeration in the value layer, by the
// node's path of member names from its root.
std::vector<std::string> OurEnumerators(const std::string& expression)
{
  std::vector<std::string> path;
  std::istringstream in(expression);
  for (std::string name; std::getline(in, name, '.');)
    path.push_back(name);
  ELF_SYM_HANDLE root = 0;
  for (ELF_SYM_HANDLE c : ElfApi::FindSymsByName(QString::fromStdString(path[0]), true, false, false, false, false))
    if (ElfApi::GetSymTag(c) == ElfApi::kTagVariable)
      root = c;
  if (!root)
    return {};
  CSymbol symbol(root, ~U64(0), 0);
  CSymbol* at = &symbol;
  for (size_t p = 1; p < path.size() && at; ++p) {
    CSymbol* child = nullptr;
    for (int i = 0; i < at->GetMemberCount() && !child; ++i)
      if (at->GetChild(i).GetName().toStdString() == path[p])
        child = &at->GetChild(i);
    at = child;
  }
  if (!at)
    return {};
  std::map<I32, std::string> byValue;
  const QHash<U32, QString>& enumerators = at->GetEnumerators();
  for (auto it = enumerators.begin(); it != enumerators.end(); ++it)
    byValue[static_cast<I32>(it.key())] = it.value().toStdString();
  std::vector<std::string> names;
  for (const auto& [value, name] : byValue)
    names.push_back(name);
  return names;
}

std::string LastName(const std::string& expression)
{
  const size_t at = expression.find_last_of(".>");
  return at == std::string::npos ? expression : expression.substr(at + 1);
}

void CompareVariant(const FirmwareVariant& v, std::map<std::string, int>& sizeUses,
                    std::map<std::string, int>& typeUses)
{
  std::vector<std::vector<std::string>> queries;
  for (const char* root : kRoots)
    queries.push_back({"symbol", root, "3"});
  const auto answers = SymQueryBatch(v.Elf(), queries);
  std::vector<Node> nodes;
  std::vector<std::string> commands;
  std::vector<size_t> layoutCommand(std::size(kRoots));
  std::vector<std::pair<size_t, size_t>> treeRange;  // nodes of each root
  LoadedProgram program(v.Elf());
  ASSERT_TRUE(program.Ok());
  for (size_t r = 0; r < std::size(kRoots); ++r) {
    std::vector<Node> tree = ParseTree(answers[r]);
    for (Node& n : tree)
      if (n.type.rfind("enum ", 0) == 0)
        n.enumerators = OurEnumerators(n.expression);
    EXPECT_FALSE(tree.empty()) << kRoots[r];
    treeRange.emplace_back(nodes.size(), nodes.size() + tree.size());
    nodes.insert(nodes.end(), tree.begin(), tree.end());
    layoutCommand[r] = commands.size();
    commands.push_back(std::string("ptype/o ") + kRoots[r]);
  }
  const size_t first = commands.size();
  for (const Node& n : nodes) {
    commands.push_back("print sizeof(" + n.expression + ")");
    commands.push_back("print &(" + n.expression + ")");
    commands.push_back("whatis " + n.expression);
    commands.push_back("ptype " + n.expression);
  }
  const std::vector<std::string> gdb = GdbAnswers(v.Elf(), commands);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    SCOPED_TRACE(n.expression + " (" + n.type + ")");
    const size_t at = first + 4 * i;
    const Reference ref{PrintedValue(gdb[at]), gdb[at + 1], gdb[at + 2], gdb[at + 3]};
    if (std::to_string(n.size) != ref.size) {
      EXPECT_TRUE(Explained(SizeRules(), n, ref, sizeUses)) << "size " << n.size << ", gdb: " << gdb[at];
    }
    const std::string whatis = WithoutBlanksBefore(AfterTypeIs(ref.whatis));
    if (whatis != n.type) {
      EXPECT_TRUE(Explained(TypeRules(), n, ref, typeUses)) << "gdb: " << ref.whatis << " / " << ref.ptype;
    }
    if (n.address >= 0 && n.bits.empty() && n.kind != SYM_KIND_FUNCTION && !Unevaluable(n)) {
      // "$4 = (int *) 0x20000008 <g_int>", or without the type for a char.
      static const Regex pointer(R"(^\$\d+ = (?:\(.*\) )?(0x[0-9a-f]+))");
      RegexMatch m;
      if (pointer.Search(ref.address, &m))
        EXPECT_EQ(n.address, std::stoll(m[1].str(), nullptr, 16));
      else
        ADD_FAILURE() << "gdb gives no address: " << ref.address;
    }
    // A bit-field lies inside its own storage unit.
    if (!n.bits.empty()) {
      const long long bit = std::stoll(n.bits.substr(0, n.bits.find(':')));
      const long long width = std::stoll(n.bits.substr(n.bits.find(':') + 1));
      EXPECT_LE(bit + width, 8LL * n.size);
    }
  }
  // Bit-fields reached through members only, in order, at gdb's positions.
  for (size_t r = 0; r < std::size(kRoots); ++r) {
    std::vector<std::pair<std::string, long long>> ours;
    for (size_t i = treeRange[r].first; i < treeRange[r].second; ++i)
      if (nodes[i].rootBit >= 0 && nodes[i].expression.find('[') == std::string::npos)
        ours.emplace_back(LastName(nodes[i].expression), nodes[i].rootBit);
    EXPECT_EQ(ours, GdbBitFields(gdb[layoutCommand[r]])) << kRoots[r];
  }
}

// DWARF 5 counts a bit-field's bit from the start of the structure, DWARF 4
// from its storage unit: both builds read every field from its own unit.
TEST(SymbolTreeGdb, BitFieldsReadTheirOwnUnit)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::vector<std::string> expected = {
    "1\tg_flags.mode\tuint[2:0]\t3\t4\t0:3\t+0",     "1\tg_flags.level\tint[7:3]\t2\t4\t3:5\t+0",
    "1\tg_flags.enabled\tuint[8:8]\t3\t4\t8:1\t+0",  "1\tg_flags.wide\tuint[19:0]\t3\t4\t0:20\t+4",
    "1\tg_flags.nibble\tushort[7:4]\t133\t2\t4:4\t+6", "1\tg_flags.ready\t_Bool[0:0]\t1\t1\t0:1\t+7"};
  for (const char* name : {"demo_O0_d5", "demo_O0_d4"}) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_TRUE(v);
    std::vector<std::string> lines = SymQueryLines({v->Elf(), "symbol", "g_flags", "1"});
    ASSERT_EQ(lines.size(), 7u);
    lines.erase(lines.begin());
    EXPECT_EQ(lines, expected);
  }
}

struct CountRule {
  const char* name;
  const char* reason;
};
const CountRule kCountRule = {"member bound",
                              "arrays offer at most PREF_MAX_SYMBOL_MEMBERS children (here 8)"};

TEST(SymbolTreeGdb, NodesEqualGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  std::map<std::string, int> sizeUses, typeUses;
  for (const char* name : {"demo_O0_d5", "demo_O0_d4"}) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_TRUE(v);
    CompareVariant(*v, sizeUses, typeUses);
  }
  for (const Rule& r : SizeRules())
    EXPECT_GT(sizeUses[r.name], 0) << "size rule never needed: " << r.name << " (" << r.reason << ")";
  for (const Rule& r : TypeRules())
    EXPECT_GT(typeUses[r.name], 0) << "type rule never needed: " << r.name << " (" << r.reason << ")";
}

// The children an array offers, next to gdb's element count.
TEST(SymbolTreeGdb, ElementCountsEqualGdbUpToTheBound)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_TRUE(v);
  const char* const arrays[] = {"g_array", "g_matrix", "g_grid", "g_text", "g_pattern", "g_lowram_buffer", "g_cube"};
  std::vector<std::string> commands;
  for (const char* a : arrays)
    commands.push_back(std::string("print sizeof(") + a + ")/sizeof(" + a + "[0]" +
                       (std::string(a) == "g_matrix" || std::string(a) == "g_grid" ? "[0]" : "") +
                       (std::string(a) == "g_cube" ? "[0][0]" : "") + ")");
  const std::vector<std::string> gdb = GdbAnswers(v->Elf(), commands);
  LoadedProgram program(v->Elf());
  ASSERT_TRUE(program.Ok());
  TestPrefs prefs;
  prefs.Set(PREF_MAX_SYMBOL_MEMBERS, 8);
  int uses = 0;
  for (size_t i = 0; i < std::size(arrays); ++i) {
    SCOPED_TRACE(arrays[i]);
    ELF_SYM_HANDLE h = 0;
    for (ELF_SYM_HANDLE c : ElfApi::FindSymsByName(QString::fromLatin1(arrays[i]), true, false, false, false, false))
      if (ElfApi::GetSymTag(c) == ElfApi::kTagVariable)
        h = c;
    ASSERT_NE(h, 0u);
    CSymbol s(h, ~U64(0), 0);
    const long long count = std::stoll(PrintedValue(gdb[i]));
    if (s.GetMemberCount() != count) {
      EXPECT_EQ(s.GetMemberCount(), 8) << kCountRule.reason;
      EXPECT_GT(count, 8);
      ++uses;
    }
    // The last offered child exists, the next one does not.
    EXPECT_FALSE(s.GetChild(s.GetMemberCount() - 1).GetName().isEmpty());
    EXPECT_TRUE(s.GetChild(s.GetMemberCount()).GetName().isEmpty());
  }
  EXPECT_GT(uses, 0) << "count rule never needed: " << kCountRule.name;
}

}  // namespace
}  // namespace tarsus::test
