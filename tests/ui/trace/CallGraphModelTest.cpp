// The call graph model on the demo firmware, with the core plug-in decoding
// the program in-process: every function's callees against objdump's bl and
// blx lines, the stack columns against GCC's .su and .ci files, the call
// sites against addr2line, the recursion, function-pointer and grouping
// marks, the top level of root functions against objdump and nm, the two path
// searches, and Qt's model checker over rebuilds, expansions and clearing.
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/TestPrefs.h"
#include "tests/support/TestRegex.h"
#include "ui/trace/CallGraphDataModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarsus::test::callgraph_model {

// ---- What the cross tools say ----

struct RefFunction {
  int index = 0;  // symbol index, the function id of the table
  std::string name;
  std::string unit;  // the FILE symbol before it ("calltree.c")
  bool local = false;
  U32 start = 0;
  U32 end = 0;
};

struct RefCall {
  U32 addr = 0;
  bool indirect = false;  // blx through a register
  U32 target = 0;
};

struct Reference {
  // One per start address, as the table holds them: of several symbols at
  // one address the largest, of equal ones the first.
  std::vector<RefFunction> functions;
  std::map<int, size_t> byIndex;
  std::map<U32, std::set<std::string>> namesAt;  // every function name at a start address
  std::map<U32, std::string> dwarfNames;         // a subprogram's plain name at its start

  // What the tree may call the function at a start address: its plain name
  // in the debugging information (C++ names there are not the symbols'),
  // else any of its symbols' (aliases name one function).
  std::set<std::string> NamesAt(U32 start) const
  {
    const auto it = dwarfNames.find(start);
    const std::set<std::string>& symbols = namesAt.at(start);
    return it != dwarfNames.end() && !symbols.count(it->second) ? std::set<std::string>{it->second} : symbols;
  }
  std::vector<RefCall> calls;                    // every bl and blx, in address order

  // The calls the table records for a function: through a register, or to
  // the start of a function.
  std::vector<RefCall> CallsIn(const RefFunction& f) const
  {
    std::vector<RefCall> in;
    for (const RefCall& c : calls)
      if (c.addr >= f.start && c.addr < f.end && (c.indirect || namesAt.count(c.target)))
        in.push_back(c);
    return in;
  }
  const RefFunction* Find(const std::string& name, const std::string& unit = {}) const
  {
    for (const RefFunction& f : functions)
      if (f.name == name && (unit.empty() || !f.local || f.unit == unit))
        return &f;
    return nullptr;
  }
  const RefFunction* OfIndex(U32 index) const
  {
    const auto it = byIndex.find(static_cast<int>(index));
    return it == byIndex.end() ? nullptr : &functions[it->second];
  }
};

const Reference& ReferenceOf(const FirmwareVariant& v)
{
  static std::map<std::string, Reference> cache;
  auto it = cache.find(v.name);
  if (it != cache.end())
    return it->second;
  Reference ref;
  std::string unit;
  for (const RefSymbol& s : ReadelfSymbols(v.Elf())) {
    if (s.type == "FILE")
      unit = s.name;
    if (s.type != "FUNC" || s.ndx == "UND" || s.size == 0)
      continue;
    RefFunction f;
    f.index = s.index;
    f.name = s.name;
    f.unit = unit;
    f.local = s.bind == "LOCAL";
    f.start = static_cast<U32>(s.value & ~U64(1));
    f.end = static_cast<U32>((s.value & ~U64(1)) + s.size);
    ref.namesAt[f.start].insert(f.name);
    auto same = std::find_if(ref.functions.begin(), ref.functions.end(),
                             [&](const RefFunction& g) { return g.start == f.start; });
    if (same == ref.functions.end())
      ref.functions.push_back(f);
    else if (f.end > same->end)
      *same = f;
  }
  std::sort(ref.functions.begin(), ref.functions.end(),
            [](const RefFunction& a, const RefFunction& b) { return a.start < b.start; });
  for (size_t i = 0; i < ref.functions.size(); ++i)
    ref.byIndex[ref.functions[i].index] = i;
  const std::vector<RefDie> dies = ReadelfDies(v.Elf());
  const std::map<uint64_t, int> byOffset = DiesByOffset(dies);
  for (const RefDie& d : dies) {
    // The store leaves artificial functions (static initialisers) to the symbol table.
    if (d.tag != "DW_TAG_subprogram" || !d.Has("DW_AT_low_pc") || d.Flag("DW_AT_artificial"))
      continue;
    // A concrete instance names itself through its abstract origin or declaration.
    const RefDie* named = &d;
    for (int hop = 0; hop < 4 && !named->Has("DW_AT_name"); ++hop) {
      const char* link = named->Has("DW_AT_abstract_origin") ? "DW_AT_abstract_origin" : "DW_AT_specification";
      const auto it = named->Has(link) ? byOffset.find(named->Number(link)) : byOffset.end();
      if (it == byOffset.end())
        break;
      named = &dies[static_cast<size_t>(it->second)];
    }
    if (named->Has("DW_AT_name"))
      ref.dwarfNames[static_cast<U32>(d.Number("DW_AT_low_pc") & ~uint64_t(1))] = named->Text("DW_AT_name");
  }
  static const Regex reg(R"(^(r\d+|sb|sl|fp|ip|lr)$)");
  for (const RefInstruction& i : ObjdumpDisassembly(v.Elf())) {
    if (i.data || (i.mnemonic != "bl" && i.mnemonic != "blx"))
      continue;
    RefCall c;
    c.addr = static_cast<U32>(i.addr);
    c.indirect = reg.Match(i.operands);
    if (!c.indirect)
      c.target = static_cast<U32>(std::stoul(i.operands, nullptr, 16));
    ref.calls.push_back(c);
  }
  return cache.emplace(v.name, std::move(ref)).first->second;
}

// GCC's -fstack-usage and -fcallgraph-info files of one unit.
struct GccUnit {
  std::map<std::string, int> frames;                          // .su: name -> bytes
  std::map<std::string, std::vector<std::string>> callees;    // .ci: title -> callee titles
  std::map<std::string, std::string> names;                   // .ci: title -> function name
};

GccUnit ReadGccUnit(const FirmwareVariant& v, const std::string& unit)
{
  GccUnit u;
  const std::string base = FirmwareDir() + "/" + v.name + "/" + unit;
  static const Regex suLine(R"(^[^\t]*:\d+:\d+:([^\t]+)\t(\d+)\t)");
  static const Regex node(R"re(node: \{ title: "([^"]*)" label: "([^\\"]*)\\n)re");
  static const Regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
  std::ifstream su(base + ".su");
  std::string line;
  while (std::getline(su, line)) {
    RegexMatch m;
    if (suLine.Search(line, &m))
      u.frames[m[1]] = std::stoi(m[2]);
  }
  std::ifstream ci(base + ".ci");
  while (std::getline(ci, line)) {
    RegexMatch m;
    if (node.Search(line, &m)) {
      u.names[m[1]] = m[2];
      u.callees[m[1]];
    } else if (edge.Search(line, &m)) {
      u.callees[m[1]].push_back(m[2]);
    }
  }
  return u;
}

struct Worst {
  int total = 0;
  bool marked = false;  // recursion or a call through a register below
};

// The worst sum of frames over the edges from a title, as the walk computes it.
Worst WorstOf(const GccUnit& u, const std::string& title, std::set<std::string>* path)
{
  Worst w;
  path->insert(title);
  int deepest = 0;
  for (const std::string& callee : u.callees.at(title)) {
    if (callee == "__indirect_call" || path->count(callee)) {
      w.marked = true;
      continue;
    }
    const Worst c = WorstOf(u, callee, path);
    deepest = std::max(deepest, c.total);
    w.marked |= c.marked;
  }
  path->erase(title);
  w.total = u.frames.at(u.names.at(title)) + deepest;
  return w;
}

// ---- The model's side ----

std::vector<U32> HexList(const QString& text)
{
  std::vector<U32> values;
  QString plain = text;
  plain.remove(GetHexBlockSeparator());
  for (const QString& part : plain.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
    bool ok = false;
    values.push_back(part.toUInt(&ok, 16));
    EXPECT_TRUE(ok && part.size() == 8) << part.toStdString();
  }
  return values;
}

std::string Text(const CCallGraphDataModel& model, const CallGraphNode* node, int column)
{
  return model.data(model.IndexOf(node, column), Qt::DisplayRole).toString().toStdString();
}

std::string Names(const QList<CallGraphNode*>& nodes)
{
  std::string text;
  for (const CallGraphNode* n : nodes)
    text += (text.empty() ? "" : ", ") + n->name.toStdString();
  return text;
}

const CallGraphNode* TopOf(const CCallGraphDataModel& model, U32 function)
{
  for (const CallGraphNode* n : model.TopLevel())
    if (n->function.function == function)
      return n;
  return nullptr;
}

CallGraphNode* ChildNamed(const CallGraphNode* node, const std::string& name)
{
  for (CallGraphNode* c : node->children)
    if (c->name.toStdString() == name)
      return c;
  return nullptr;
}

class CallGraphModelTest : public testing::Test {
protected:
  void TearDown() override
  {
    if (loaded_) {
      ELF_ResetCallGraph();
      ElfApi::Close();
      Core::Deinit();
    }
  }
  // The variant analysed; null (the test skipped) without the firmware.
  const FirmwareVariant* Open(const std::string& name)
  {
    if (!HaveFirmware())
      return nullptr;
    const FirmwareVariant* v = FindFirmware(name);
    EXPECT_NE(v, nullptr) << name;
    if (!v)
      return nullptr;
    loaded_ = LoadProgramForCore(v->Elf());
    EXPECT_TRUE(loaded_) << v->Elf();
    if (!loaded_)
      return nullptr;
    CallGraph_Analyse();
    return v;
  }
  void Build(CCallGraphDataModel& model, bool rootsOnly, bool group)
  {
    prefs_.Set(PREF_CG_GROUP_BY_ROOT_FUNCS, rootsOnly ? 1 : 0);
    model.SetGroupCallees(group);
    model.Build();
  }

  GuiRunEnvironment env_;
  TestPrefs prefs_;
  bool loaded_ = false;
};

// Every function's children, grouped and not, are the callees of its bl and
// blx lines in order, with their addresses; the table holds every function.
void CheckChildrenAgainstObjdump(const CCallGraphDataModel& model, const Reference& ref, bool group)
{
  ASSERT_EQ(static_cast<size_t>(model.TopLevel().size()), ref.functions.size());
  for (const CallGraphNode* top : model.TopLevel()) {
    const RefFunction* f = ref.OfIndex(top->function.function);
    ASSERT_NE(f, nullptr) << top->name.toStdString();
    SCOPED_TRACE(f->name + (group ? " grouped" : " one child per call"));
    EXPECT_EQ(top->function.start, f->start);
    EXPECT_EQ(top->function.end, f->end);
    EXPECT_TRUE(ref.NamesAt(f->start).count(top->name.toStdString()))
      << top->name.toStdString() << " is none of " << testing::PrintToString(ref.NamesAt(f->start));
    EXPECT_EQ(Text(model, top, CG_COL_CALLED_FROM), "");
    EXPECT_EQ(Text(model, top, CG_COL_CALL_SITE), "");

    // Expected children: one per call, or per callee in the order of first calls.
    std::vector<std::pair<RefCall, std::vector<U32>>> expected;
    for (const RefCall& c : ref.CallsIn(*f)) {
      auto same = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
        return e.first.indirect == c.indirect && (c.indirect || e.first.target == c.target);
      });
      if (group && same != expected.end())
        same->second.push_back(c.addr);
      else
        expected.push_back({c, {c.addr}});
    }
    ASSERT_EQ(static_cast<size_t>(top->children.size()), expected.size()) << Names(top->children);
    for (size_t i = 0; i < expected.size(); ++i) {
      const CallGraphNode* child = top->children[static_cast<int>(i)];
      const RefCall& call = expected[i].first;
      std::set<std::string> names{"<fp-call>"};
      if (!call.indirect) {
        names = ref.NamesAt(call.target);
        if (call.target == f->start)
          names = {*names.begin() + " <recursion>"};
      }
      EXPECT_TRUE(names.count(child->name.toStdString())) << i << ": " << child->name.toStdString();
      EXPECT_EQ(child->row, i);
      EXPECT_EQ(child->depth, 1u);
      EXPECT_EQ(child->parent, top);
      EXPECT_EQ(HexList(QString::fromStdString(Text(model, child, CG_COL_CALL_SITE))), expected[i].second);
      EXPECT_EQ(model.data(model.IndexOf(child, CG_COL_CALL_SITE), ITEM_ROLE_VALUE).toLongLong(),
                static_cast<qlonglong>(expected[i].second.front()));
    }
  }
}

TEST_F(CallGraphModelTest, ChildrenAreTheCalleesOfObjdumpsCallLines)
{
  for (const char* name : {"demo_mps2_soft_O0_d5", "demo_mps2_soft_O2_d5"}) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = Open(name);
    if (!v)
      TARSUS_MISSING() << NoFirmwareReason();
    const Reference& ref = ReferenceOf(*v);
    CCallGraphDataModel model;
    for (bool group : {false, true}) {
      Build(model, false, group);
      CheckChildrenAgainstObjdump(model, ref, group);
    }
    if (std::string(name).find("_O2_") != std::string::npos) {
      // ct_leaf's first instruction lies in an inline expansion of mix32:
      // the row still reads as its own function.
      const RefFunction* leaf = ref.Find("ct_leaf");
      ASSERT_NE(leaf, nullptr);
      const CallGraphNode* top = TopOf(model, static_cast<U32>(leaf->index));
      ASSERT_NE(top, nullptr);
      EXPECT_EQ(top->name, QStringLiteral("ct_leaf"));
      EXPECT_EQ(ElfApi::GetSymName(ElfApi::GetFuncAtAddr(leaf->start, false), 0), QStringLiteral("mix32"))
        << "the firmware no longer starts ct_leaf inside an inline expansion";
    }
    TearDown();
    loaded_ = false;
  }
}

// On O0 the stack columns of calltree.c's and recursion.c's functions are
// GCC's: the own frame and the worst sum over the call graph edges, marked
// with "+" below recursion and calls through pointers; each child's "Called
// From" is addr2line's place of its call sites.
TEST_F(CallGraphModelTest, StackColumnsAndCallPlacesAreGccsAndAddr2linesOnO0)
{
  const FirmwareVariant* v = Open("demo_mps2_soft_O0_d5");
  if (!v)
    TARSUS_MISSING() << NoFirmwareReason();
  const Reference& ref = ReferenceOf(*v);
  CCallGraphDataModel model;
  Build(model, false, true);
  int checked = 0;
  for (const std::string unit : {"calltree", "recursion"}) {
    const GccUnit gcc = ReadGccUnit(*v, unit);
    ASSERT_FALSE(gcc.names.empty()) << unit;
    for (const auto& [title, name] : gcc.names) {
      if (title == "__indirect_call")
        continue;
      SCOPED_TRACE(unit + ": " + title);
      const RefFunction* f = ref.Find(name, unit + ".c");
      ASSERT_NE(f, nullptr);
      const CallGraphNode* top = TopOf(model, static_cast<U32>(f->index));
      ASSERT_NE(top, nullptr);
      const int frame = gcc.frames.at(name);
      EXPECT_EQ(Text(model, top, CG_COL_STACK_LOCAL), std::to_string(frame));
      EXPECT_EQ(model.data(model.IndexOf(top, CG_COL_STACK_LOCAL), ITEM_ROLE_VALUE).toLongLong(), frame);
      std::set<std::string> path;
      const Worst worst = WorstOf(gcc, title, &path);
      std::string total = std::to_string(frame);
      qlonglong totalValue = frame;
      if (!gcc.callees.at(title).empty()) {
        totalValue = worst.total > 0 || !worst.marked ? worst.total : -1;
        total = std::to_string(worst.total);
        if (worst.marked)
          total = worst.total > 0 ? total + "+" : "N/A";
      }
      EXPECT_EQ(Text(model, top, CG_COL_STACK_TOTAL), total);
      EXPECT_EQ(model.data(model.IndexOf(top, CG_COL_STACK_TOTAL), ITEM_ROLE_VALUE).toLongLong(), totalValue);

      std::vector<uint64_t> sites;
      for (const CallGraphNode* child : top->children)
        for (U32 a : child->callSites)
          sites.push_back(a);
      if (sites.empty())
        continue;
      const std::vector<std::vector<SourcePlace>> places = Addr2line(v->Elf(), sites);
      size_t k = 0;
      for (const CallGraphNode* child : top->children) {
        std::string expected;
        for (int i = 0; i < child->callSites.size(); ++i, ++k) {
          const SourcePlace& p = places.at(k).front();
          const std::string file = QFileInfo(QString::fromStdString(p.file)).fileName().toStdString();
          expected += (expected.empty() ? "" : ", ") + file + ":" + std::to_string(p.line);
        }
        EXPECT_EQ(Text(model, child, CG_COL_CALLED_FROM), expected) << child->name.toStdString();
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);
}

// The marks of recursion and calls through pointers, and grouping, on O0.
TEST_F(CallGraphModelTest, RecursionAndFunctionPointerMarksOnO0)
{
  const FirmwareVariant* v = Open("demo_mps2_soft_O0_d5");
  if (!v)
    TARSUS_MISSING() << NoFirmwareReason();
  const Reference& ref = ReferenceOf(*v);
  const GccUnit gcc = ReadGccUnit(*v, "calltree");

  struct Case {
    const char* top;
    std::vector<std::string> descend;  // child names to follow from the top
    bool group;
    std::vector<std::string> children;
    // Per child the callee whose bl lines it stands for in the node above
    // it; "" for blx.
    std::vector<std::string> siteCallees;
    const char* depth;  // the top's depth text; null: not checked
  };
  const std::vector<Case> cases = {
    {"factorial", {}, true, {"factorial <recursion>"}, {"factorial"}, "1 + R"},
    {"fib", {}, true, {"fib <recursion>"}, {"fib"}, "1 + R"},
    {"fib", {}, false, {"fib <recursion>", "fib <recursion>"}, {"fib", "fib"}, "1 + R"},
    {"is_even", {"is_odd"}, true, {"is_even <recursion>"}, {"is_even"}, "2 + R"},
    {"apply_ops", {}, true, {"<fp-call>"}, {""}, "1 + FP"},
    {"apply_ops", {}, false, {"<fp-call>", "<fp-call>"}, {"", ""}, "1 + FP"},
  };
  CCallGraphDataModel model;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.top) + (c.group ? " grouped" : " ungrouped"));
    Build(model, false, c.group);
    const RefFunction* f = ref.Find(c.top);
    ASSERT_NE(f, nullptr);
    CallGraphNode* node = const_cast<CallGraphNode*>(TopOf(model, static_cast<U32>(f->index)));
    ASSERT_NE(node, nullptr);
    if (c.depth) {
      EXPECT_EQ(Text(model, node, CG_COL_DEPTH), c.depth);
    }
    const RefFunction* caller = f;
    for (const std::string& name : c.descend) {
      model.ExpandChildren(node);
      node = ChildNamed(node, name);
      ASSERT_NE(node, nullptr) << name;
      caller = ref.OfIndex(node->function.function);
      ASSERT_NE(caller, nullptr);
    }
    std::vector<std::string> names;
    for (const CallGraphNode* child : node->children)
      names.push_back(child->name.toStdString());
    EXPECT_EQ(names, c.children);
    ASSERT_EQ(node->children.size(), static_cast<int>(c.siteCallees.size()));
    // Grouped, one child holds every call to its callee; else one each.
    std::vector<std::vector<U32>> sites;
    for (const std::string& callee : c.siteCallees) {
      std::vector<U32> of;
      for (const RefCall& call : ref.CallsIn(*caller))
        if (callee.empty() ? call.indirect : !call.indirect && call.target == ref.Find(callee)->start)
          of.push_back(call.addr);
      ASSERT_FALSE(of.empty()) << callee;
      sites.push_back(of);
    }
    if (!c.group) {
      for (size_t i = 0; i < sites.size(); ++i)
        sites[i] = {sites[i].at(i)};
    }
    for (int i = 0; i < node->children.size(); ++i) {
      const CallGraphNode* child = node->children[i];
      EXPECT_EQ(std::vector<U32>(child->callSites.begin(), child->callSites.end()), sites[static_cast<size_t>(i)]);
      const bool leaf = child->name.endsWith(QStringLiteral(" <recursion>"));
      EXPECT_EQ(child->IsRecursionLeaf(), leaf);
      if (leaf) {
        EXPECT_TRUE(child->children.isEmpty());
        EXPECT_FALSE(model.ExpandNode(const_cast<CallGraphNode*>(child)));
        EXPECT_EQ(Text(model, child, CG_COL_STACK_LOCAL), "N/A");
        EXPECT_EQ(Text(model, child, CG_COL_DEPTH), "0");
      }
    }
  }
  // A pointer call's function: its own frame, marked, and no children below "<fp-call>".
  Build(model, false, true);
  const CallGraphNode* ops = TopOf(model, static_cast<U32>(ref.Find("apply_ops")->index));
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(Text(model, ops, CG_COL_STACK_TOTAL), std::to_string(gcc.frames.at("apply_ops")) + "+");
  EXPECT_EQ(model.data(model.IndexOf(ops, CG_COL_STACK_TOTAL), ITEM_ROLE_VALUE).toLongLong(),
            gcc.frames.at("apply_ops"));
  ASSERT_EQ(ops->children.size(), 1);
  EXPECT_FALSE(model.ExpandNode(ops->children[0]));
  EXPECT_EQ(Text(model, ops->children[0], CG_COL_STACK_TOTAL), "N/A");
  EXPECT_EQ(model.data(model.IndexOf(ops->children[0], CG_COL_STACK_TOTAL), ITEM_ROLE_VALUE).toLongLong(), -1);
  EXPECT_EQ(model.data(model.IndexOf(ops->children[0], CG_COL_STACK_LOCAL), ITEM_ROLE_VALUE).toLongLong(), -1);
  // The start-up code calls the init array through a register.
  const CallGraphNode* reset = TopOf(model, static_cast<U32>(ref.Find("Reset_Handler")->index));
  ASSERT_NE(reset, nullptr);
  const std::string depth = Text(model, reset, CG_COL_DEPTH);
  EXPECT_TRUE(depth.size() > 5 && depth.compare(depth.size() - 5, 5, " + FP") == 0) << depth;
}

// Functions that another function's bl reaches at their start but that
// are still roots, each with the reason. None so far: aliases are one row
// of the table, and a call from an enclosing library entry point counts.
struct RootDeviation {
  const char* variant;
  const char* function;
  const char* reason;
};
const std::vector<RootDeviation> kRootDeviations = {};

TEST_F(CallGraphModelTest, RootModeListsTheFunctionsNoOtherFunctionCalls)
{
  std::set<std::string> used;
  for (const char* name : {"demo_mps2_soft_O0_d5", "demo_mps2_soft_O2_d5"}) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = Open(name);
    if (!v)
      TARSUS_MISSING() << NoFirmwareReason();
    const Reference& ref = ReferenceOf(*v);
    std::set<std::string> expected;
    for (const RefFunction& f : ref.functions) {
      bool reached = false;
      for (const RefCall& c : ref.calls) {
        if (c.indirect || c.target != f.start)
          continue;
        // A call from the function itself (or an alias) does not count; one
        // from a function that encloses it does.
        for (const RefFunction& g : ref.functions)
          reached |= g.start != f.start && c.addr >= g.start && c.addr < g.end;
      }
      bool deviation = false;
      for (const RootDeviation& d : kRootDeviations) {
        if (name == std::string(d.variant) && f.name == d.function && reached) {
          deviation = true;
          used.insert(std::string(d.variant) + ":" + d.function);
        }
      }
      if (!reached || deviation)
        expected.insert(f.name);
    }
    CCallGraphDataModel model;
    Build(model, true, true);
    std::set<std::string> roots;
    for (const CallGraphNode* top : model.TopLevel()) {
      const RefFunction* f = ref.OfIndex(top->function.function);
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(top->function.root);
      roots.insert(f->name);
    }
    EXPECT_EQ(roots, expected);
    EXPECT_TRUE(roots.count("Reset_Handler"));
    EXPECT_LT(roots.size(), ref.functions.size() / 2);
    EXPECT_EQ(static_cast<U32>(model.TopLevel().size()), ELF_GetRootFuncCount());
    TearDown();
    loaded_ = false;
  }
  for (const RootDeviation& d : kRootDeviations) {
    EXPECT_TRUE(used.count(std::string(d.variant) + ":" + d.function))
      << d.variant << " " << d.function << " never needed (" << d.reason << ")";
  }
}

// The worst stack path below ct_root, under its ancestors, and the call path
// to a function found from the top level.
TEST_F(CallGraphModelTest, PathsOfGreatestStackAndToAFunction)
{
  const FirmwareVariant* v = Open("demo_mps2_soft_O0_d5");
  if (!v)
    TARSUS_MISSING() << NoFirmwareReason();
  const Reference& ref = ReferenceOf(*v);
  const GccUnit gcc = ReadGccUnit(*v, "calltree");
  auto rowOf = [&](const std::string& name, const std::string& unit = {}) {
    const RefFunction* f = ref.Find(name, unit);
    EXPECT_NE(f, nullptr) << name;
    return f ? ELF_GetCallGraphSymMap()[f->index] : kCallGraphNoRow;
  };

  // GCC's figures: from ct_root on, the callee of the largest worst total.
  std::vector<std::string> worstTitles{"ct_root"};
  for (;;) {
    std::string best;
    int bestTotal = -1;
    for (const std::string& callee : gcc.callees.at(worstTitles.back())) {
      std::set<std::string> path;
      const int total = WorstOf(gcc, callee, &path).total;
      if (total > bestTotal) {
        best = callee;
        bestTotal = total;
      }
    }
    if (best.empty())
      break;
    worstTitles.push_back(best);
  }
  std::vector<std::string> worstNames;
  for (const std::string& t : worstTitles)
    worstNames.push_back(gcc.names.at(t));
  ASSERT_EQ(worstNames, (std::vector<std::string>{"ct_root", "ct_d", "ct_leaf", "mix32"}));
  QList<U32> worst;
  for (const std::string& t : worstTitles)
    worst.append(rowOf(gcc.names.at(t), "calltree.c"));

  CCallGraphDataModel model;
  Build(model, true, true);
  // ct_root is called: find it from the top level, then its worst path below it.
  const QList<U32> toRoot = model.FindCallPath(QStringLiteral("ct_root"));
  ASSERT_GE(toRoot.size(), 2) << "ct_root is no top-level function in root mode";
  EXPECT_EQ(toRoot.last(), worst.first());
  model.ExpandModelPath(toRoot);
  CallGraphNode* node = nullptr;
  for (CallGraphNode* top : model.TopLevel())
    if (top->function.row == toRoot.first())
      node = top;
  ASSERT_NE(node, nullptr);
  for (int i = 1; i < toRoot.size() && node; ++i) {
    EXPECT_TRUE(node->expanded);
    CallGraphNode* next = nullptr;
    for (CallGraphNode* c : node->children)
      if (!next && c->function.row == toRoot[i])
        next = c;
    node = next;
  }
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->name, QStringLiteral("ct_root"));
  EXPECT_EQ(model.GetMaxStackPath(model.IndexOf(node)), toRoot.mid(0, toRoot.size() - 1) + worst);
  EXPECT_TRUE(model.GetMaxStackPath(QModelIndex()).isEmpty());

  // The path to ct_leaf is the first a depth-first search over objdump's
  // calls finds, from the roots in table order.
  std::function<bool(const RefFunction&, std::vector<std::string>*)> search =
    [&](const RefFunction& f, std::vector<std::string>* path) {
      path->push_back(f.name);
      if (f.name == "ct_leaf")
        return true;
      if (path->size() < 31) {
        for (const RefCall& c : ref.CallsIn(f)) {
          if (c.indirect || c.target == f.start)
            continue;
          const RefFunction* callee = nullptr;
          for (const RefFunction& g : ref.functions)
            if (!callee && g.start == c.target)
              callee = &g;
          if (callee && search(*callee, path))
            return true;
        }
      }
      path->pop_back();
      return false;
    };
  std::vector<std::string> expected;
  for (const CallGraphNode* top : model.TopLevel())
    if (expected.empty() && search(*ref.OfIndex(top->function.function), &expected))
      break;
  std::vector<std::string> found;
  for (U32 row : model.FindCallPath(QStringLiteral("ct_leaf")))
    found.push_back(ref.OfIndex(ELF_GetCallGraphFuncs()[row].symbol)->name);
  EXPECT_EQ(found, expected);
  EXPECT_FALSE(found.empty());
  EXPECT_TRUE(model.FindCallPath(QStringLiteral("no_such_function_here")).isEmpty());
  EXPECT_TRUE(model.FindCallPath(QString()).isEmpty());
}

// Qt's checker over every change of the tree, and the header and roles.
TEST_F(CallGraphModelTest, ModelStaysConsistentOverRebuildsExpansionsAndClear)
{
  const FirmwareVariant* v = Open("demo_mps2_soft_O0_d5");
  if (!v)
    TARSUS_MISSING() << NoFirmwareReason();
  CCallGraphDataModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QStringList headers{"Name", "Stack Total", "Stack Local", "Depth", "Called From", "Call Site PC"};
  for (int c = 0; c < CG_COL_COUNT; ++c) {
    EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
  }

  MessageCapture messages;
  Build(model, true, true);
  ASSERT_GT(model.rowCount(), 0);
  // Expand everything three levels down through the model, as the view does.
  std::function<void(CallGraphNode*, int)> expand = [&](CallGraphNode* n, int levels) {
    model.ExpandChildren(n);
    if (levels > 1)
      for (CallGraphNode* c : n->children)
        expand(c, levels - 1);
  };
  for (CallGraphNode* top : model.TopLevel())
    expand(top, 3);
  int nodes = 0;
  std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
    for (int r = 0; r < model.rowCount(parent); ++r) {
      const QModelIndex i = model.index(r, 0, parent);
      ++nodes;
      EXPECT_EQ(model.NodeOf(i)->row, static_cast<U32>(r));
      EXPECT_FALSE(model.data(i.siblingAtColumn(CG_COL_DEPTH), Qt::DecorationRole).isValid());
      EXPECT_EQ(model.data(i.siblingAtColumn(CG_COL_DEPTH), Qt::ToolTipRole).toString(), QString());
      EXPECT_EQ(model.rowCount(i.siblingAtColumn(1)), 0);
      visit(i);
    }
  };
  visit(QModelIndex());
  EXPECT_GT(nodes, model.rowCount());
  model.SetGroupCallees(false);
  model.Build();
  prefs_.Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  model.Build();
  model.ExpandModelPath(model.FindCallPath(QStringLiteral("mix32")));
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(model.TopLevel().isEmpty());
  // The demo's walks stay far below the computation limit.
  for (const QString& text : messages.Texts()) {
    EXPECT_FALSE(text.contains(QStringLiteral("computation limit"))) << text.toStdString();
  }

  // Without a program the table and the tree are empty.
  ElfApi::Close();
  CallGraph_Analyse();
  EXPECT_EQ(ELF_GetCallGraphFuncCount(), 0u);
  Build(model, false, true);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(model.FindCallPath(QStringLiteral("main")).isEmpty());
  EXPECT_EQ(CallGraph_GetTotalStack(0), -1);
}

}  // namespace tarsus::test::callgraph_model
