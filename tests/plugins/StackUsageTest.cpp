// The stack-pointer changes AnalyzeInst reports add up, by the debugger's own
// stack usage walk (the deepest point over a function's instructions), to the
// frame sizes GCC reports with -fstack-usage for the firmware's functions.
#include "tests/plugins/CorePluginHost.h"
#include "tests/plugins/FakeProbe.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <set>

namespace tarsus::test {
namespace {

struct GccFrame {
  std::string unit;     // source file of the node, e.g. "demo/calltree.c"
  std::string symbol;   // the function's ELF symbol name
  int bytes = 0;
  std::string kind;     // "static", "dynamic", "dynamic,bounded"
};

// Functions whose frame GCC counts differently, with the reason: the bytes
// the instructions use beyond GCC's figure.
struct KnownDifference {
  const char* symbol;
  int extra;
  const char* reason;
};
const KnownDifference kKnownDifferences[] = {
  {"sum_args", 16, "variadic: GCC leaves out the push of r0-r3 below the frame"},
  {"sample_span", 16, "structure passed by value: GCC leaves out its spill from r0-r3"},
  {"vla_sum", 0, "variable-length array: GCC calls the frame dynamic and gives the fixed part; "
                 "the SUB SP, SP, Rn of the array has no known size either"},
};

int ExtraBytes(const std::string& symbol, std::set<std::string>* used)
{
  for (const KnownDifference& d : kKnownDifferences) {
    if (symbol == d.symbol) {
      used->insert(symbol);
      return d.extra;
    }
  }
  return 0;
}

// The call-graph files (-fcallgraph-info=su) name each function by its
// symbol and give GCC's frame size.
std::vector<GccFrame> ReadGccFrames(const std::string& dir)
{
  std::vector<GccFrame> frames;
  static const Regex node(
    R"re(node: \{ title: "([^"]*)" label: "[^"]*\\n([^"\\]*):\d+:\d+\\n(\d+) bytes \(([a-z,]+)\)")re");
  // The global type: another file of the unity build names a flag DIR.
  ::DIR* d = opendir(dir.c_str());
  if (!d)
    return frames;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 4 || name.compare(name.size() - 3, 3, ".ci") != 0)
      continue;
    std::ifstream in(dir + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
      RegexMatch m;
      if (!node.Search(line, &m))
        continue;
      GccFrame f;
      std::string title = m[1];
      f.symbol = title.substr(title.rfind(':') + 1);
      f.unit = m[2];
      f.bytes = std::stoi(m[3]);
      f.kind = m[4];
      frames.push_back(f);
    }
  }
  closedir(d);
  return frames;
}

// Function symbols by name; local ones also under "<file>:<name>".
std::multimap<std::string, RefSymbol> FunctionSymbols(const std::string& elf)
{
  std::multimap<std::string, RefSymbol> result;
  std::string file;
  for (const RefSymbol& s : ReadelfSymbols(elf)) {
    if (s.type == "FILE")
      file = s.name;
    if (s.type != "FUNC")
      continue;
    if (s.bind == "LOCAL")
      result.insert({file + ":" + s.name, s});
    else
      result.insert({s.name, s});
  }
  return result;
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool InData(const TestProgram& program, uint64_t addr)
{
  for (const TestProgram::Region& r : program.Regions())
    if (addr >= r.start && addr < r.end)
      return r.data;
  return false;
}

// The debugger's own stack usage of a function: follow the stack-pointer
// changes instruction by instruction, keep the deepest point.
int OwnStackUsage(const CorePluginHost& host, const TestProgram& program, uint64_t start, uint64_t end)
{
  int depth = 0, deepest = 0;
  for (uint64_t a = start; a < end;) {
    CORE_INST_INFO info{};
    if (InData(program, a) || host.Analyze(a, &info) != 0 || info.length <= 0) {
      a += 2;
      continue;
    }
    depth -= static_cast<I32>(info.spChange);
    deepest = std::max(deepest, depth);
    a += static_cast<uint64_t>(info.length);
  }
  return deepest;
}

TEST(CorePluginStackUsage, MatchesGccFrameSizes)
{
  TARSUS_REQUIRE_FIRMWARE();
  std::set<std::string> differences;
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    FakeProbe::Reset();
    TestProgram program(v.Elf());
    CorePluginHost host;
    std::string error;
    ASSERT_TRUE(host.LoadFirmware(v, program, &error)) << error;
    std::multimap<std::string, RefSymbol> symbols = FunctionSymbols(v.Elf());
    std::set<uint64_t> starts;
    for (const auto& entry : symbols)
      starts.insert(entry.second.value & ~uint64_t(1));

    int compared = 0;
    for (const GccFrame& f : ReadGccFrames(FirmwareDir() + "/" + v.name)) {
      // The name of a secure entry function belongs to its gateway veneer.
      auto range = symbols.equal_range("__acle_se_" + f.symbol);
      if (range.first == range.second)
        range = symbols.equal_range(f.symbol);
      if (range.first == range.second)
        range = symbols.equal_range(FileName(f.unit) + ":" + f.symbol);
      if (range.first == range.second)
        continue;   // inlined everywhere, or merged away
      for (auto it = range.first; it != range.second; ++it) {
        uint64_t start = it->second.value & ~uint64_t(1);
        uint64_t end = start + it->second.size;
        if (it->second.size == 0) {   // the linker moved the size to the entry veneer
          auto next = starts.upper_bound(start);
          ASSERT_NE(next, starts.end());
          end = *next;
        }
        int own = OwnStackUsage(host, program, start, end);
        SCOPED_TRACE(f.unit + " " + f.symbol + " (" + f.kind + ")");
        EXPECT_EQ(own, f.bytes + ExtraBytes(f.symbol, &differences));
        EXPECT_TRUE(f.kind == "static" || ExtraBytes(f.symbol, &differences) == 0);
        ++compared;
      }
    }
    EXPECT_GT(compared, 10);
  }
  for (const KnownDifference& d : kKnownDifferences)
    EXPECT_EQ(differences.count(d.symbol), 1u) << d.symbol << " was not met";
}

}  // namespace
}  // namespace tarsus::test
