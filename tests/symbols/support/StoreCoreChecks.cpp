/*
 * Compares the store's call graph, stack figures and instruction counts with expectations worked
 * out here from tool output. For the call graph, ReadCallGraphInfo parses GCC's nodes and edges,
 * Worst walks them for the expected total and flags of a function, and CheckCallGraphAgainstGcc
 * matches each node to its function record by unit and name. CheckSrcFileInstCounts goes through
 * the source files that have code, counting objdump's instructions in their ranges and adding up
 * readelf's function sizes.
 */
#include "tests/symbols/support/StoreCoreChecks.h"

#include "core/AddrRange.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/CallGraphOps.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/OwnStackUsage.h"
#include "symbols/store/StoreServices.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace tarsus::test {
namespace {

// The unit stays empty for a title without a colon, which is a function visible outside its unit.
struct GccNode {
  std::string unit;    // "calltree.c", the unit whose code holds the function
  std::string name;
  int frame = 0;
  std::vector<std::string> callees;  // titles; "__indirect_call" for a call through a register
};

// The nodes of a -fcallgraph-info=su file, by title.
std::map<std::string, GccNode> ReadCallGraphInfo(const std::string& path)
{
  // The label holds name, location and frame size, parted by a backslash and an n as two
  // characters, not by real line ends. A node without a byte figure does not match.
  static const Regex node(R"re(node: \{ title: "([^"]*)" label: "([^\\"]*)\\n[^"]*\\n(\d+) bytes)re");
  static const Regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
  std::map<std::string, GccNode> nodes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    RegexMatch m;
    if (node.Search(line, &m)) {
      GccNode n;
      const std::string title = m[1];
      const size_t colon = title.rfind(':');
      if (colon != std::string::npos) {  // "demo/calltree.c:mix32": local to that unit
        const size_t slash = title.rfind('/', colon);
        // In "demo/calltree.c:mix32" the slash is at 4 and the colon at 15, so the ten characters
        // from 5 on give "calltree.c".
        const size_t from = slash == std::string::npos ? 0 : slash + 1;
        n.unit = title.substr(from, colon - from);
      }
      n.name = m[2];
      n.frame = std::stoi(m[3]);
      // This replaces the whole entry, callees included, so a node has to come before its edges in
      // the file.
      nodes[title] = n;
    } else if (edge.Search(line, &m)) {
      nodes[m[1]].callees.push_back(m[2]);
    }
  }
  return nodes;
}

// The total is the function's own frame plus its costliest callee's total; the flags also cover
// what its callees reach.
struct Expected {
  int total = 0;
  bool recursion = false;
  bool indirect = false;
};

// Walks depth first, with path holding the titles on the current call chain. Every callee except
// the indirect placeholder must have a node, since at() throws for an unknown title.
Expected Worst(const std::map<std::string, GccNode>& nodes, const std::string& title, std::set<std::string>* path)
{
  Expected e;
  const GccNode& n = nodes.at(title);
  path->insert(title);
  int worst = 0;
  for (const std::string& callee : n.callees) {
    if (callee == "__indirect_call") {
      e.indirect = true;
      continue;
    }
    // A callee already on the chain closes a cycle. It sets the flag and adds no stack, which also
    // ends the descent.
    if (path->count(callee)) {
      e.recursion = true;
      continue;
    }
    const Expected c = Worst(nodes, callee, path);
    worst = std::max(worst, c.total);
    e.recursion |= c.recursion;
    e.indirect |= c.indirect;
  }
  // Taken off again so that a sibling branch calling the same function is not mistaken for
  // recursion.
  path->erase(title);
  e.total = n.frame + worst;
  return e;
}

}  // namespace

void CheckCallGraphAgainstGcc(const FirmwareVariant& v, ELF_FILE* file)
{
  ASSERT_EQ(ELF_InitCallGraph(file, ElfApi::GetCallGraphOps()), 0);

  // Function records by unit and name: local ones are told apart by the FILE symbol before them.
  std::map<std::string, U32> records;
  std::string unit;
  for (const RefSymbol& s : ReadelfSymbols(v.Elf())) {
    if (s.type == "FILE")
      unit = s.name;
    // The symbol map is indexed by symbol number, so numbers beyond its count must be left out
    // first.
    if (s.type != "FUNC" || s.index >= static_cast<int>(ELF_GetCallGraphSymCount()))
      continue;
    const U32 position = ELF_GetCallGraphSymMap()[s.index];
    // Several symbols may map to one record; only the one the record itself names gets an entry.
    if (ELF_GetCallGraphFuncs()[position].symbol == static_cast<U32>(s.index))
      records[(s.bind == "LOCAL" ? unit + ":" : std::string()) + s.name] = position;
  }
  const std::map<std::string, GccNode> nodes = ReadCallGraphInfo(FirmwareDir() + "/" + v.name + "/calltree.ci");
  ASSERT_GT(nodes.size(), 10u);
  for (const auto& [title, node] : nodes) {
    if (title == "__indirect_call")
      continue;
    SCOPED_TRACE(title);
    // A local title carries a directory that the FILE symbol key lacks, so the key is rebuilt from
    // unit and name, as in "calltree.c:mix32".
    const std::string key = title.find(':') == std::string::npos ? title : node.unit + ":" + node.name;
    // Checked before the lookup below, because operator[] would quietly add a missing key with
    // position 0.
    ASSERT_TRUE(records.count(key)) << key;
    const U32 f = records[key];
    const ELF_FUNC_RECORD& r = ELF_GetCallGraphFuncs()[f];
    // Both sources of the own frame agree with GCC's.
    EXPECT_EQ(static_cast<int>(GetFuncOwnStackUsage(r.symbol)), node.frame);
    EXPECT_EQ(ELF_GetFrameSizeAt(r.start), node.frame);
    // Must run before the comparisons, which read this function's total and flags through r.
    ELF_CalcStackUsage(f);
    std::set<std::string> path;
    const Expected e = Worst(nodes, title, &path);
    EXPECT_EQ(r.total, e.total);
    EXPECT_EQ((r.flags & ELF_CG_RECURSION) != 0, e.recursion);
    EXPECT_EQ((r.flags & ELF_CG_UNKNOWN_CALLEE) != 0, e.indirect);
    EXPECT_EQ(r.flags & (ELF_CG_UNKNOWN_FRAME | ELF_CG_DEPTH_LIMIT), 0u);
  }
  // The deepest chain of the unit and its worst path.
  const U32 root = records["ct_root"];
  ELF_CalcStackUsage(root);
  EXPECT_EQ(ELF_GetCallGraphFuncs()[root].depth, 5);
  U32 worst[ELF_CG_MAX_PATH];
  const I32 n = ELF_GetWorstCallPath(root, worst);
  // Stops here on another length, so that the entries compared below are known to be filled.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(worst[1], records["ct_d"]);
  EXPECT_EQ(worst[2], records["ct_leaf"]);
  EXPECT_EQ(worst[3], records["calltree.c:mix32"]);
  U32 path[16];
  U32 steps = 0;
  // This search goes through ct_c, which the worst path above leaves out: the costliest chain is
  // not the longest.
  EXPECT_EQ(ELF_FindCallPath(root, records["calltree.c:mix32"], 0, &steps, 16, path), 6);
  EXPECT_EQ(path[3], records["ct_c"]);
}

void CheckSrcFileInstCounts(const FirmwareVariant& v)
{
  const std::vector<RefInstruction> instructions = ObjdumpDisassembly(v.Elf());
  std::map<U32, U32> sizes;
  // Sizes are keyed by the address without the Thumb bit, to match the range starts looked up
  // below.
  for (const RefSymbol& s : ReadelfSymbols(v.Elf()))
    if (s.type == "FUNC" && s.size != 0)
      sizes[static_cast<U32>(s.value & ~U64(1))] = static_cast<U32>(s.size);

  int files = 0;
  for (U32 id : ElfApi::GetSrcFileIds()) {
    const QAddrRanges ranges = ElfApi::GetSrcFileAddrRanges(id);
    if (ranges.isEmpty())
      continue;
    U32 expected = 0;
    for (const RefInstruction& i : instructions)
      for (const CAddrRange& r : ranges)
        if (!i.data && i.addr >= r.start && i.addr < r.GetEnd())
          ++expected;
    // The order matters: another thread gets 0 while nothing is cached, the calling thread then
    // does the count, and after that any thread gets the cached figure. The file's count must
    // therefore not have been asked for earlier. Starting at 1 shows that the 0 was really
    // returned.
    U32 offThread = 1;
    std::thread([&] { offThread = ElfApi::GetSrcFileInstCount(id); }).join();
    EXPECT_EQ(offThread, 0u);
    EXPECT_EQ(ElfApi::GetSrcFileInstCount(id), expected) << ElfApi::GetSrcFilePath(id).toStdString();
    std::thread([&] { offThread = ElfApi::GetSrcFileInstCount(id); }).join();
    EXPECT_EQ(offThread, expected);  // cached now

    U32 size = 0;
    // Inlined code already lies within the size of the function that contains it, so adding it
    // would count it twice.
    for (ELF_SYM_HANDLE f : ElfApi::GetSrcFileFuncs(id))
      if (ElfApi::GetSymTag(f) != ElfApi::kTagInlinedSubroutine)
        size += sizes[ElfApi::GetSymAddrRange(f).start];
    EXPECT_EQ(ElfApi::GetSrcFileCodeSize(id), size) << ElfApi::GetSrcFilePath(id).toStdString();
    ++files;
  }
  // Guards against a pass in which nearly every file was skipped for having no ranges.
  EXPECT_GT(files, 3);
}

}  // namespace tarsus::test
