// The call graph: the function table with its call sites, the stack
// computation over it and the path searches.
#include "symbols/elf/ElfCallGraph.h"

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfRanges.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/elf/ElfSymbols.h"

#include <cstdlib>
#include <algorithm>
#include <vector>

namespace {

// Turns a file's function symbols into a call graph and answers stack and path questions from it.
// ELF_InitCallGraph fills one record per function, scans each function's address range with the
// caller's decode operations to collect call sites, then marks the functions that no other one
// calls directly. ELF_CalcStackUsage walks the callees of one function and stores totals in the
// records it reaches; ELF_GetWorstCallPath follows those totals, so it has to come after. The
// state is shared in g_graph, where call sites name callees by symbol index and symMap turns that
// into a table position.
const U32 kMaxFunctionSize = 100000000;
const U64 kMaxWalkSteps = 1000000;
const U32 kMaxWalkDepth = 17;
const U64 kMaxPathSteps = 10000000;
const U16 kMaxCallSites = 65535;

struct CallGraph {
  ELF_FILE* file = nullptr;
  CALL_GRAPH_OPS ops{};
  ELF_FUNC_RECORD* funcs = nullptr;
  U32 funcCount = 0;
  U32* symMap = nullptr;
  U32 symCount = 0;
  U32 callSiteCount = 0;
  U32 rootCount = 0;
  I64 lastComputed = -1;
  std::vector<U8> onPath;  // the walk's current path, one flag per function
};

CallGraph g_graph;
CALL_GRAPH_MSG_CALLBACK g_msgCallback = nullptr;

// The core's instruction alignment, as the core support module gave it to the engine.
U32 Alignment()
{
  const U32 alignment = ELF_GetInstAlignment();
  return alignment ? alignment : 1;
}

U32 AlignDown(U32 value)
{
  return value - value % Alignment();
}

// Allocation failures lose the call site.
void AddCallSite(ELF_FUNC_RECORD* f, U32 callee, U32 address)
{
  if (f->callCount == kMaxCallSites)
    return;
  if (f->callCount == f->callCapacity) {
    const U32 capacity = f->callCapacity ? 2u * f->callCapacity : 4u;
    // Doubling from 4 reaches 32768; the next step, 65536, no longer fits the U16 fields and is
    // cut to 65535.
    const U16 newCapacity = capacity > kMaxCallSites ? kMaxCallSites : static_cast<U16>(capacity);
    U32* callees = static_cast<U32*>(std::realloc(f->callees, newCapacity * sizeof(U32)));
    if (!callees)
      return;
    // Stored at once because realloc may have freed the old block. callCapacity rises only after
    // both arrays have grown, so when the second realloc fails, the next call site simply tries to
    // grow them again.
    f->callees = callees;
    U32* addrs = static_cast<U32*>(std::realloc(f->callAddrs, newCapacity * sizeof(U32)));
    if (!addrs)
      return;
    f->callAddrs = addrs;
    f->callCapacity = newCapacity;
  }
  f->callees[f->callCount] = callee;
  f->callAddrs[f->callCount] = address;
  ++f->callCount;
  ++g_graph.callSiteCount;
}

// The function symbol whose code starts exactly at a run-time address; -1
// when none. A function's calls to itself are kept, so the walk flags them as
// recursion.
I32 CalleeAt(U32 target)
{
  const I32 callee = ELF_FindSymByAddr(g_graph.file, ELF_UnrelocateAddr(target), true);
  if (callee < 0)
    return -1;
  const U32 start = ELF_GetSymRangeStart(ELF_MakeSymHandle(g_graph.file, callee), 0);
  return AlignDown(ELF_RelocateAddr(start)) == target ? callee : -1;
}

// Steps by the alignment, not by instruction length. A direct call is kept only when its target is
// a function start; an indirect one is kept as ELF_CG_INDIRECT, which later makes the walk report
// an unknown callee.
void BuildCallEdges()
{
  const U32 alignment = Alignment();
  for (U32 i = 0; i < g_graph.funcCount; ++i) {
    ELF_FUNC_RECORD* f = &g_graph.funcs[i];
    for (U64 a = f->start; a < f->end; a += alignment) {
      const U32 address = static_cast<U32>(a);
      ELF_CALL_INFO info{};
      if (g_graph.ops.DecodeDirectCall(address, &info) == 0) {
        const I32 callee = CalleeAt(AlignDown(info.target));
        if (callee >= 0)
          AddCallSite(f, static_cast<U32>(callee), address);
      } else if (g_graph.ops.IsInstruction(address) && g_graph.ops.IsIndirectCall(address)) {
        AddCallSite(f, ELF_CG_INDIRECT, address);
      }
    }
  }
}

// Needs two passes, since a callee can stand before its caller in the table. An indirect call
// names no symbol, so a function reached only through pointers is marked as a root.
void MarkRootFuncs()
{
  std::vector<U8> called(g_graph.symCount, 0);
  for (U32 i = 0; i < g_graph.funcCount; ++i) {
    const ELF_FUNC_RECORD& f = g_graph.funcs[i];
    // Calls of a function to itself do not make it a callee.
    for (U32 c = 0; c < f.callCount; ++c)
      if (f.callees[c] < g_graph.symCount && f.callees[c] != f.symbol)
        called[f.callees[c]] = 1;
  }
  g_graph.rootCount = 0;
  for (U32 i = 0; i < g_graph.funcCount; ++i) {
    ELF_FUNC_RECORD& f = g_graph.funcs[i];
    f.root = f.symbol < g_graph.symCount && called[f.symbol] ? 0 : 1;
    g_graph.rootCount += f.root;
  }
}

// Position of the record of a callee; funcCount for an indirect call or a
// symbol that is no function of the table.
U32 FunctionOf(U32 symbol)
{
  if (symbol >= g_graph.symCount)
    return g_graph.funcCount;
  const U32 position = g_graph.symMap[symbol];
  // symMap holds 0 for symbols that are not functions, which is also the first function's
  // position. Comparing the symbol back tells them apart: if symbol 7 is no function and record 0
  // has symbol 3, the result is funcCount.
  return position < g_graph.funcCount && g_graph.funcs[position].symbol == symbol ? position : g_graph.funcCount;
}

// What one level of the walk reports to the level above. The step counter is shared by all levels,
// while deepest and flags are fresh for each function with calls, so its record describes only
// itself and what lies below.
struct WalkState {
  U64* steps;
  U32* deepest;
  U32* flags;
};

// Returns the function's own frame plus the largest result among its callees. With A (16 bytes)
// calling B (32) and D (24), and B calling C (8), B totals 40, D 24 and A 56 at depth 2. Nothing
// is reused: a function reached along two paths is walked twice, within the step budget, and its
// record keeps the values of the last visit.
I32 WalkStackUsage(U32 g, U32 depth, const WalkState& caller)
{
  if (depth > *caller.deepest)
    *caller.deepest = depth;
  if (++*caller.steps > kMaxWalkSteps)
    return 0;
  if (g >= g_graph.funcCount) {
    *caller.flags |= ELF_CG_UNKNOWN_CALLEE;
    return 0;
  }
  if (depth >= kMaxWalkDepth) {
    *caller.flags |= ELF_CG_DEPTH_LIMIT;
    return 0;
  }
  if (g_graph.onPath[g]) {
    *caller.flags |= ELF_CG_RECURSION;
    return 0;
  }
  ELF_FUNC_RECORD& f = g_graph.funcs[g];
  I32 own = f.ownFrame;
  U32 ownFlags = 0;
  if (own < 0) {
    ownFlags = ELF_CG_UNKNOWN_FRAME;
    own = 0;
  }
  *caller.flags |= ownFlags;
  if (f.callCount == 0) {
    f.total = f.ownFrame;
    f.flags = ownFlags;
    f.depth = 0;
    return own;
  }
  g_graph.onPath[g] = 1;
  U32 deepest = depth, flags = ownFlags;
  const WalkState mine{caller.steps, &deepest, &flags};
  I32 worst = 0;
  for (U32 c = 0; c < f.callCount; ++c) {
    const I32 result = WalkStackUsage(FunctionOf(f.callees[c]), depth + 1, mine);
    if (result > worst)
      worst = result;
  }
  // Summed in 64 bits, as 0x7FFFFFF0 plus 0x20 would overflow an I32; the stored total stops at
  // 0x7FFFFFFF.
  const I64 total = static_cast<I64>(worst) + own;
  f.total = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<I32>(total);
  f.flags = flags;
  f.depth = static_cast<U8>(deepest - depth);
  if (deepest > *caller.deepest)
    *caller.deepest = deepest;
  *caller.flags |= flags;
  // Leaving the path lets a sibling branch enter this function again; otherwise a helper shared by
  // two callees would be flagged as recursion.
  g_graph.onPath[g] = 0;
  return f.total;
}

bool OnPath(const U32* path, U32 count, U32 function)
{
  for (U32 i = 0; i < count; ++i)
    if (path[i] == function)
      return true;
  return false;
}

// The callee of largest total not yet on the path; funcCount when none, with
// *cycle set when a callee was left out for being on the path.
U32 PickWorstCallee(U32 function, const U32* path, U32 count, U64* steps, bool* cycle)
{
  const ELF_FUNC_RECORD& f = g_graph.funcs[function];
  U32 best = g_graph.funcCount;
  for (U32 c = 0; c < f.callCount; ++c) {
    ++*steps;
    const U32 callee = FunctionOf(f.callees[c]);
    if (callee >= g_graph.funcCount)
      continue;
    if (OnPath(path, count, callee)) {
      *cycle = true;
      continue;
    }
    if (best == g_graph.funcCount || g_graph.funcs[callee].total > g_graph.funcs[best].total)
      best = callee;
  }
  return best;
}

}  // namespace

void ELF_SetCallGraphMsgCallback(CALL_GRAPH_MSG_CALLBACK callback)
{
  g_msgCallback = callback;
}

// Frees the call-site arrays before the table that points to them. The message callback lives
// outside g_graph and survives; pointers obtained from the table and map getters do not.
void ELF_ResetCallGraph()
{
  for (U32 i = 0; i < g_graph.funcCount; ++i) {
    std::free(g_graph.funcs[i].callees);
    std::free(g_graph.funcs[i].callAddrs);
  }
  std::free(g_graph.funcs);
  std::free(g_graph.symMap);
  g_graph = CallGraph{};
}

int ELF_InitCallGraph(ELF_FILE* file, const CALL_GRAPH_OPS* ops)
{
  ELF_ResetCallGraph();
  if (!file || !ops || !ops->DecodeDirectCall || !ops->IsInstruction || !ops->IsIndirectCall ||
      !ops->GetExtraFrameSize)
    return -1;
  g_graph.file = file;
  g_graph.ops = *ops;
  const U32 funcCount = ELF_GetFuncSymCount(file);
  const U32 symCount = ELF_GetSymCount(file);
  g_graph.funcs = static_cast<ELF_FUNC_RECORD*>(std::calloc(funcCount ? funcCount : 1, sizeof(ELF_FUNC_RECORD)));
  g_graph.symMap = static_cast<U32*>(std::calloc(symCount ? symCount : 1, sizeof(U32)));
  if (!g_graph.funcs || !g_graph.symMap) {
    ELF_ResetCallGraph();
    return -1;
  }
  // The counts are set only once both arrays exist; otherwise the reset after a failed allocation
  // would index a null table.
  g_graph.funcCount = funcCount;
  g_graph.symCount = symCount;
  g_graph.onPath.assign(funcCount, 0);

  for (U32 i = 0; i < funcCount; ++i) {
    ELF_FUNC_RECORD& f = g_graph.funcs[i];
    const I32 symbol = ELF_GetFuncSym(file, static_cast<I32>(i));
    if (symbol < 0)
      continue;
    const ELF_SYM_HANDLE handle = ELF_MakeSymHandle(file, symbol);
    f.symbol = static_cast<U32>(symbol);
    const U32 start = ELF_GetSymRangeStart(handle, 0);
    const I64 end = ELF_GetSymEndRelocated(handle, 0);
    f.start = start ? AlignDown(ELF_RelocateAddr(start)) : 0;
    f.end = start && end > 0 ? AlignDown(static_cast<U32>(end)) : 0;
    const I32 cfa = ELF_GetFrameSizeAt(f.start);
    const I32 extra = ops->GetExtraFrameSize(f.symbol);
    // The larger value wins, so the frame stays unknown only when both sources are negative: -1
    // and 16 give 16.
    f.ownFrame = cfa > extra ? cfa : extra;
    if (f.symbol < symCount)
      g_graph.symMap[f.symbol] = i;
    // The order test comes first because the unsigned difference wraps: end 0x100 minus start
    // 0x200 is 0xFFFFFF00. An oversized function loses its range and so gets no call sites, but
    // its record and frame stay and it can still be a callee.
    if (f.end > f.start && f.end - f.start > kMaxFunctionSize) {
      if (g_msgCallback)
        g_msgCallback("function size invalid or exceeding limit for call graph analysis",
                      MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE);
      f.start = f.end = 0;
    }
    if (f.end <= f.start)
      f.start = f.end = 0;
  }
  BuildCallEdges();
  MarkRootFuncs();
  return 0;
}

ELF_FUNC_RECORD* ELF_GetCallGraphFuncs()
{
  return g_graph.funcs;
}

U32 ELF_GetCallGraphFuncCount()
{
  return g_graph.funcCount;
}

const U32* ELF_GetCallGraphSymMap()
{
  return g_graph.symMap;
}

U32 ELF_GetCallGraphSymCount()
{
  return g_graph.symCount;
}

U32 ELF_GetCallSiteCount()
{
  return g_graph.callSiteCount;
}

U32 ELF_GetRootFuncCount()
{
  return g_graph.rootCount;
}

int ELF_CalcStackUsage(U32 function)
{
  if (function >= g_graph.funcCount || g_graph.lastComputed == function)
    return -1;
  g_graph.lastComputed = function;
  ELF_FUNC_RECORD& f = g_graph.funcs[function];
  f.flags = 0;
  f.depth = 0;
  f.steps = 0;
  std::fill(g_graph.onPath.begin(), g_graph.onPath.end(), 0);
  U32 deepest = 0, flags = 0;
  const I32 total = WalkStackUsage(function, 0, WalkState{&f.steps, &deepest, &flags});
  // A leaf keeps the frame it stored, so an unknown frame reads as negative.
  if (f.callCount != 0)
    f.total = total;
  return 0;
}

// Relies on the depth and totals of earlier walks, so run ELF_CalcStackUsage for the function
// first; a record no walk has reached has depth 0 and gives a path of one entry. A function whose
// only call is to itself has depth 1 and yields itself, then ELF_CG_PATH_CYCLE.
I32 ELF_GetWorstCallPath(U32 function, U32 path[ELF_CG_MAX_PATH])
{
  if (function >= g_graph.funcCount || !path)
    return -1;
  path[0] = function;
  U32 count = 1;
  U32 limit = g_graph.funcs[function].depth + 1u;
  if (limit > ELF_CG_MAX_PATH)
    limit = ELF_CG_MAX_PATH;
  U64 steps = 0;
  while (count < limit && steps <= kMaxPathSteps) {
    const U32 last = path[count - 1];
    if (g_graph.funcs[last].callCount == 0)
      break;
    bool cycle = false;
    const U32 next = PickWorstCallee(last, path, count, &steps, &cycle);
    if (next >= g_graph.funcCount) {
      if (cycle)
        path[count++] = ELF_CG_PATH_CYCLE;
      break;
    }
    path[count++] = next;
  }
  return static_cast<I32>(count);
}

// Start with depth 0 and a zeroed step count, which is not reset here. There is no visited set, so
// a cycle is followed until the depth or the step budget runs out. Backtracking overwrites path,
// whose entries count only up to the returned length: a target two calls down gives length 3.
I32 ELF_FindCallPath(U32 from, U32 to, U8 depth, U32* steps, U32 maxDepth, U32 path[])
{
  if (from >= g_graph.funcCount || !steps || !path || depth >= maxDepth)
    return 0;
  if (++*steps > kMaxPathSteps)
    return 0;
  path[depth] = from;
  if (from == to)
    return depth + 1;
  // The next level needs a slot in path, and its U8 depth must not wrap from 255 to 0.
  if (depth + 1u >= maxDepth || depth == 0xFF)
    return 0;
  const ELF_FUNC_RECORD& f = g_graph.funcs[from];
  for (U32 c = 0; c < f.callCount; ++c) {
    if (f.callees[c] == f.symbol)
      continue;
    const I32 length = ELF_FindCallPath(FunctionOf(f.callees[c]), to, static_cast<U8>(depth + 1), steps, maxDepth,
                                        path);
    if (length > 0)
      return length;
  }
  return 0;
}

I32 ELF_GetFrameSizeAt(U32 address)
{
  if (!ELF_IsOpen(g_graph.file))
    return -1;
  return ELF_GetMaxCfaOffset(g_graph.file, ELF_UnrelocateAddr(address));
}
