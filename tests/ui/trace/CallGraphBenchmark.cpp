// The call graph on the large generated firmware: the analysis with the
// tree's build as the window's Init runs them, with only root functions at
// the top level and with every function; and one top-level function
// expanded fully, each node's children's children built down the subtree as
// a view expanding every item would. Its calls reach most of the program
// along exponentially many paths, so "fully" stops at the 17 levels a stack
// walk covers: the tree of the walk whose values the nodes show.
#include "core/PrefValues.h"
#include "symbols/elf/ElfCallGraph.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/TestPrefs.h"
#include "ui/trace/CallGraphDataModel.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <string>

namespace tarsus::bench::callgraph {

using tarsus::test::ResidentMb;

// The program loaded once, with the core plug-in.
bool Prepare(benchmark::State& state)
{
  static int loaded = -1;
  if (loaded < 0)
    loaded = tarsus::test::LoadProgramForCore(TARSUS_LARGE_FIRMWARE) ? 1 : 0;
  if (!loaded)
    state.SkipWithError("the large firmware or the core plug-in is missing: build large_firmware and CorePluginARM");
  return loaded;
}

U64 CountNodes(const CallGraphNode* node)
{
  U64 n = 1;
  for (const CallGraphNode* child : node->children)
    n += CountNodes(child);
  return n;
}

U64 CountNodes(const CCallGraphDataModel& model)
{
  U64 n = 0;
  for (const CallGraphNode* node : model.TopLevel())
    n += CountNodes(node);
  return n;
}

void BM_InitAndBuild(benchmark::State& state, bool rootsOnly)
{
  if (!Prepare(state))
    return;
  TestPrefs prefs;
  prefs.Set(PREF_CG_GROUP_BY_ROOT_FUNCS, rootsOnly ? 1 : 0);
  CCallGraphDataModel model;
  const double before = ResidentMb();
  double analyseMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CallGraph_Analyse();
    analyseMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    model.Build();
  }
  int limited = 0;
  for (const CallGraphNode* node : model.TopLevel())
    limited += node->HitLimit() ? 1 : 0;
  state.counters["functions"] = ELF_GetCallGraphFuncCount();
  state.counters["call_sites"] = ELF_GetCallSiteCount();
  state.counters["top_level"] = model.TopLevel().size();
  state.counters["nodes"] = CountNodes(model);
  state.counters["at_step_limit"] = limited;
  state.counters["analyse_ms"] = analyseMs / state.iterations();
  state.counters["resident_MB_added"] = ResidentMb() - before;
}

// The levels below a top-level function that a stack walk covers.
constexpr U32 kWalkLevels = 17;

void ExpandFully(CCallGraphDataModel& model, CallGraphNode* node)
{
  // Expanding a node builds the level below its children.
  if (node->depth + 2 > kWalkLevels)
    return;
  model.ExpandChildren(node);
  for (CallGraphNode* child : node->children)
    ExpandFully(model, child);
}

// The root function whose walk took the most steps within the step limit:
// the largest tree that still shows complete values.
CallGraphNode* LargestWalkRoot(const CCallGraphDataModel& model)
{
  CallGraphNode* best = nullptr;
  for (CallGraphNode* node : model.TopLevel()) {
    const U64 steps = node->function.steps;
    if (steps <= kCallGraphStepLimit && (!best || steps > best->function.steps))
      best = node;
  }
  return best;
}

void BM_ExpandOneFunctionFully(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  TestPrefs prefs;
  prefs.Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  CCallGraphDataModel model;
  CallGraph_Analyse();
  model.Build();
  const CallGraphNode* chosen = LargestWalkRoot(model);
  if (!chosen) {
    state.SkipWithError("no root function within the step limit");
    return;
  }
  const QString name = chosen->name;
  const U32 row = chosen->function.row;
  const U64 steps = chosen->function.steps;
  CallGraphNode* node = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    model.Build();
    for (CallGraphNode* top : model.TopLevel()) {
      if (top->function.row == row)
        node = top;
    }
    state.ResumeTiming();
    // As the view does before it expands an item: the walk from its top level.
    ELF_CalcStackUsage(row);
    ExpandFully(model, node);
  }
  state.SetLabel(name.toStdString());
  state.counters["walk_steps"] = steps;
  state.counters["nodes"] = node ? CountNodes(node) : 0;
}

BENCHMARK_CAPTURE(BM_InitAndBuild, roots, true)
  ->Name("CallGraph/InitAndBuild/roots")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3);
BENCHMARK_CAPTURE(BM_InitAndBuild, every_function, false)
  ->Name("CallGraph/InitAndBuild/every_function")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3);
BENCHMARK(BM_ExpandOneFunctionFully)
  ->Name("CallGraph/ExpandOneFunctionFully")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3);

}  // namespace tarsus::bench::callgraph
