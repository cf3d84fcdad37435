// The call graph and stack usage analysis: its rules on small built programs,
// and its answers on the firmware's call-tree unit against what GCC reports
// with -fstack-usage and -fcallgraph-info=su.
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/OwnStackUsage.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/elf/ElfTestSupport.h"
#include "tests/symbols/support/CoreStandIn.h"
#include "tests/symbols/support/StoreCoreChecks.h"

#include <fstream>
#include <map>
#include <set>

namespace tarsus::test {
namespace {

// A built program: functions of given sizes in .text, direct calls and
// calls through registers at given addresses, and extra frame sizes.
class CallGraphTest : public ElfEngineTest {
protected:
  // The base fixture runs first. The message list is static and outlives a single test, so it is
  // emptied here before the callback is set; a test can then check the exact number of messages.
  void SetUp() override
  {
    ElfEngineTest::SetUp();
    // The engine's callbacks are lambdas without captures, so they cannot carry a this pointer.
    // They reach the running test's maps through this static pointer, which must be set before
    // Build hands them over.
    current = this;
    messages.clear();
    ELF_SetCallGraphMsgCallback([](const char* text, MSG_FLAGS flags) {
      messages.push_back(text);
      EXPECT_EQ(flags, 0x1Au);
    });
  }
  void TearDown() override
  {
    ELF_ResetCallGraph();
    ELF_SetCallGraphMsgCallback(nullptr);
    ElfEngineTest::TearDown();
  }

  // A function at 0x1000 + 0x100 * its number; returns the symbol index.
  U32 Func(const std::string& name, U32 size = 0x20, I32 frame = 8)
  {
    // Functions sit 0x100 apart in the order they are added: the third one finds two names and
    // gets 0x1200. The symbol's value has bit 0 set to mark Thumb code (0x1201), while starts
    // keeps the plain address.
    const U32 address = 0x1000 + 0x100 * static_cast<U32>(names.size());
    const U32 index = b.AddSymbol({name, address | 1, size, 2, 1, 1});
    names.push_back(name);
    starts[name] = address;
    // Frames are keyed by symbol index, not by name, because GetExtraFrameSize is asked with the
    // symbol index.
    frames[index] = frame;
    return index;
  }
  void Call(const std::string& from, U32 offset, const std::string& to, U32 into = 0)
  {
    // Both functions must have been added before, since indexing starts with an unknown name would
    // quietly insert address 0. Example: Call("caller", 2, "target", 6), with these as the first
    // two functions, maps 0x1002 to 0x1106.
    calls[starts[from] + offset] = starts[to] + into;
  }
  void CallIndirect(const std::string& from, U32 offset) { indirect.insert(starts[from] + offset); }

  void Build()
  {
    // The section covers each function's 0x100 slot and one slot more. Its bytes are all zero
    // because the decoding callbacks answer from the maps and never look at the code.
    b.AddSection({".text", 1, 6, 0x1000, std::vector<U8>(0x100 * names.size() + 0x100, 0)});
    file = ELF_Open(WriteTempFile("callgraph.elf", b.Build()).c_str(), false);
    ASSERT_NE(file, nullptr);
    CALL_GRAPH_OPS ops{};
    // Returning -1 tells the engine that there is no direct call at this address; 0 means that the
    // target has been filled in.
    ops.DecodeDirectCall = [](U32 a, ELF_CALL_INFO* info) -> I32 {
      auto it = current->calls.find(a);
      if (it == current->calls.end())
        return -1;
      info->target = it->second | 1;  // as a Thumb address
      return 0;
    };
    // Each even address counts as an instruction, so offsets given to Call and CallIndirect must
    // be even to be seen.
    ops.IsInstruction = [](U32 a) { return a % 2 == 0; };
    ops.IsIndirectCall = [](U32 a) { return current->indirect.count(a) != 0; };
    // A symbol without a recorded frame gives -1, the same answer as a function added with frame
    // -1: its stack use is unknown.
    ops.GetExtraFrameSize = [](U32 symbol) -> I32 {
      auto it = current->frames.find(symbol);
      return it == current->frames.end() ? -1 : it->second;
    };
    ASSERT_EQ(ELF_InitCallGraph(file, &ops), 0);
  }

  // Position of a function in the table.
  U32 F(const std::string& name)
  {
    // The position in the engine's table need not be the order of Func calls, so the name is
    // looked up through the record's symbol. After a failed lookup the test goes on with position
    // 0, already marked as failed.
    for (U32 i = 0; i < ELF_GetCallGraphFuncCount(); ++i)
      if (name == ELF_GetSymName(ELF_MakeSymHandle(file, static_cast<I32>(ELF_GetCallGraphFuncs()[i].symbol))))
        return i;
    ADD_FAILURE() << "no function " << name;
    return 0;
  }
  const ELF_FUNC_RECORD& R(const std::string& name) { return ELF_GetCallGraphFuncs()[F(name)]; }

  std::string Path(const U32* path, I32 count)
  {
    std::string text;
    for (I32 i = 0; i < count; ++i) {
      if (!text.empty())
        text += " ";
      // The cycle marker is not a table position, so it has to be recognised before the entry is
      // used as an index.
      if (path[i] == ELF_CG_PATH_CYCLE)
        text += "cycle";
      else
        text += ELF_GetSymName(ELF_MakeSymHandle(file, static_cast<I32>(ELF_GetCallGraphFuncs()[path[i]].symbol)));
    }
    return text;
  }
  std::string WorstPath(const std::string& name)
  {
    // The usage is computed first so that the path describes this function. The result is ignored
    // on purpose: -1 merely says that the same function was asked for just before.
    ELF_CalcStackUsage(F(name));
    U32 path[ELF_CG_MAX_PATH];
    return Path(path, ELF_GetWorstCallPath(F(name), path));
  }

  static CallGraphTest* current;
  static std::vector<std::string> messages;
  ElfImageBuilder b;
  ELF_FILE* file = nullptr;
  std::vector<std::string> names;
  std::map<std::string, U32> starts;
  std::map<U32, U32> calls;
  std::set<U32> indirect;
  std::map<U32, I32> frames;
};
CallGraphTest* CallGraphTest::current = nullptr;
std::vector<std::string> CallGraphTest::messages;

TEST_F(CallGraphTest, TotalsFollowTheWorstCallee)
{
  Func("main", 0x20, 16);
  Func("small", 0x20, 8);
  Func("big", 0x20, 40);
  Func("leaf", 0x20, 4);
  Call("main", 4, "small");
  Call("main", 8, "big");
  Call("small", 2, "leaf");
  Build();
  EXPECT_EQ(ELF_GetCallSiteCount(), 3u);
  EXPECT_EQ(ELF_GetRootFuncCount(), 1u);
  EXPECT_EQ(R("main").root, 1);
  EXPECT_EQ(R("leaf").root, 0);
  EXPECT_EQ(R("main").callCount, 2);
  EXPECT_EQ(R("main").callAddrs[1], 0x1008u);
  EXPECT_EQ(R("main").start, 0x1000u);
  EXPECT_EQ(R("main").end, 0x1020u);

  EXPECT_EQ(ELF_CalcStackUsage(F("main")), 0);
  // main's 16 plus big's 40. The way through small is longer but cheaper: 16 + 8 + 4 = 28.
  EXPECT_EQ(R("main").total, 56);
  // Depth counts the calls on the longest chain, main to small to leaf, even though the worst path
  // goes through big and has one call only.
  EXPECT_EQ(R("main").depth, 2);
  EXPECT_EQ(R("main").flags, 0u);
  EXPECT_EQ(R("small").total, 12);
  EXPECT_EQ(R("small").depth, 1);
  EXPECT_EQ(R("leaf").total, 4);
  EXPECT_EQ(WorstPath("main"), "main big");
  EXPECT_EQ(WorstPath("small"), "small leaf");
  EXPECT_EQ(WorstPath("leaf"), "leaf");
}

TEST_F(CallGraphTest, AskingTwiceComputesOnce)
{
  Func("first");
  Func("second");
  Build();
  EXPECT_EQ(ELF_CalcStackUsage(0), 0);  // function 0 is computed when asked first
  // Only an immediate repeat is turned down. Once function 1 has been asked for, function 0 is
  // accepted again below.
  EXPECT_EQ(ELF_CalcStackUsage(0), -1);
  EXPECT_EQ(ELF_CalcStackUsage(1), 0);
  EXPECT_EQ(ELF_CalcStackUsage(0), 0);
  // There are two functions, so position 2 is the first one out of range. The path query refuses
  // it as well.
  EXPECT_EQ(ELF_CalcStackUsage(2), -1);
  U32 path[ELF_CG_MAX_PATH];
  EXPECT_EQ(ELF_GetWorstCallPath(2, path), -1);
}

TEST_F(CallGraphTest, RecursionIsFlagged)
{
  Func("self", 0x20, 24);
  Func("ping", 0x20, 8);
  Func("pong", 0x20, 16);
  Func("caller", 0x20, 4);
  Call("self", 6, "self");
  Call("ping", 2, "pong");
  Call("pong", 2, "ping");
  Call("caller", 2, "self");
  Build();
  // A call from another function takes away the root mark; self is called by caller as well as by
  // itself.
  EXPECT_EQ(R("self").root, 0);
  EXPECT_EQ(R("caller").root, 1);
  ELF_CalcStackUsage(F("self"));
  EXPECT_EQ(R("self").flags, ELF_CG_RECURSION);
  // The frame is counted once; the call back into self adds nothing.
  EXPECT_EQ(R("self").total, 24);
  ELF_CalcStackUsage(F("ping"));
  EXPECT_EQ(R("ping").flags, ELF_CG_RECURSION);
  // ping's 8 plus pong's 16. The walk stops where pong calls ping again, and the path shows that
  // point as a cycle.
  EXPECT_EQ(R("ping").total, 24);
  EXPECT_EQ(WorstPath("ping"), "ping pong cycle");
  ELF_CalcStackUsage(F("caller"));
  // caller's own 4 plus self's 24. The recursion flag travels up to caller, although caller is not
  // part of the cycle.
  EXPECT_EQ(R("caller").total, 28);
  EXPECT_EQ(R("caller").flags, ELF_CG_RECURSION);
}

// A function called only by itself still heads a tree of its own.
TEST_F(CallGraphTest, SelfCallsKeepARoot)
{
  Func("alone", 0x20, 8);
  Call("alone", 2, "alone");
  Build();
  EXPECT_EQ(R("alone").root, 1);
  EXPECT_EQ(ELF_GetRootFuncCount(), 1u);
}

TEST_F(CallGraphTest, IndirectAndUnknownFrames)
{
  Func("dispatch", 0x20, 16);
  Func("nofde", 0x20, -1);
  Func("caller", 0x20, 8);
  CallIndirect("dispatch", 4);
  Call("caller", 2, "nofde");
  Build();
  // An indirect call takes a place in the callee list, with a marker instead of a table position.
  // Code that indexes the table with callees has to check for it.
  EXPECT_EQ(R("dispatch").callees[0], ELF_CG_INDIRECT);
  ELF_CalcStackUsage(F("dispatch"));
  EXPECT_EQ(R("dispatch").flags, ELF_CG_UNKNOWN_CALLEE);
  EXPECT_EQ(R("dispatch").total, 16);
  ELF_CalcStackUsage(F("nofde"));
  EXPECT_EQ(R("nofde").flags, ELF_CG_UNKNOWN_FRAME);
  EXPECT_EQ(R("nofde").total, -1);  // a leaf keeps its stored frame
  ELF_CalcStackUsage(F("caller"));
  EXPECT_EQ(R("caller").flags, ELF_CG_UNKNOWN_FRAME);
  // The unknown frame of nofde is left out of the sum: 8, not 8 + -1 = 7. The flag is what tells
  // that the total is incomplete.
  EXPECT_EQ(R("caller").total, 8);
}

TEST_F(CallGraphTest, DepthLimitAtLevel17)
{
  // A chain f0 to f19, three functions longer than the 17 levels that are added up.
  for (int i = 0; i < 20; ++i)
    Func("f" + std::to_string(i), 0x20, 8);
  for (int i = 0; i + 1 < 20; ++i)
    Call("f" + std::to_string(i), 2, "f" + std::to_string(i + 1));
  Build();
  ELF_CalcStackUsage(F("f0"));
  EXPECT_EQ(R("f0").flags, ELF_CG_DEPTH_LIMIT);
  // 17 frames of 8 make 136, where the whole chain would need 160. The flag marks the total as cut
  // off.
  EXPECT_EQ(R("f0").total, 17 * 8);
  EXPECT_EQ(R("f0").depth, 17);
  U32 path[ELF_CG_MAX_PATH];
  // The path holds one entry more than the frames that were counted.
  EXPECT_EQ(ELF_GetWorstCallPath(F("f0"), path), 18);
}

TEST_F(CallGraphTest, OnlyCallsToAFunctionStartCount)
{
  Func("caller");
  Func("target");
  Call("caller", 2, "target", 6);  // into the middle
  Call("caller", 8, "target");
  Call("caller", 12, "caller", 0x300);  // to no function at all
  Build();
  // Of the three calls only the one to target's first address is kept, so it moves up to index 0
  // although it was the second one made.
  ASSERT_EQ(R("caller").callCount, 1);
  EXPECT_EQ(R("caller").callAddrs[0], 0x1008u);
}

TEST_F(CallGraphTest, OversizedFunctionIsLeftOut)
{
  Func("huge", 150000000);
  Func("after");
  Call("huge", 2, "after");
  Build();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "function size invalid or exceeding limit for call graph analysis");
  // The record stays in the table but is zeroed, so positions of other functions can still be
  // looked up. The call at offset 2 is not collected either.
  EXPECT_EQ(R("huge").start, 0u);
  EXPECT_EQ(R("huge").end, 0u);
  EXPECT_EQ(R("huge").callCount, 0);
}

TEST_F(CallGraphTest, CallPathSearch)
{
  Func("a");
  Func("b");
  Func("c");
  Func("d");
  // The self call and the dead end d come before the useful call to b, so the search has to get
  // past both to find c.
  Call("a", 2, "a");
  Call("a", 4, "d");
  Call("a", 6, "b");
  Call("b", 2, "c");
  Build();
  U32 path[8] = {};
  U32 steps = 0;
  ASSERT_EQ(ELF_FindCallPath(F("a"), F("c"), 0, &steps, 8, path), 3);
  EXPECT_EQ(Path(path, 3), "a b c");
  // The step counter is passed by pointer and is set back to 0 before each new search.
  steps = 0;
  EXPECT_EQ(ELF_FindCallPath(F("c"), F("a"), 0, &steps, 8, path), 0);
  steps = 0;
  // The path a b c needs three entries, so a limit of 2 finds nothing.
  EXPECT_EQ(ELF_FindCallPath(F("a"), F("c"), 0, &steps, 2, path), 0);
  steps = 0;
  // A function reaches itself without any call: the path is that one entry, and the self call does
  // not lengthen it.
  EXPECT_EQ(ELF_FindCallPath(F("a"), F("a"), 0, &steps, 8, path), 1);
}

TEST_F(CallGraphTest, NeedsFileAndOperations)
{
  Func("a");
  // The image is put together by hand because Build fills in the operations and insists that the
  // graph can be built.
  b.AddSection({".text", 1, 6, 0x1000, std::vector<U8>(0x200, 0)});
  file = ELF_Open(WriteTempFile("callgraph.elf", b.Build()).c_str(), false);
  CALL_GRAPH_OPS ops{};
  EXPECT_EQ(ELF_InitCallGraph(file, &ops), -1);
  EXPECT_EQ(ELF_InitCallGraph(nullptr, &ops), -1);
  // A refused start leaves an empty table, not a partly filled one.
  EXPECT_EQ(ELF_GetCallGraphFuncCount(), 0u);
}

// --- The firmware's call-tree unit against GCC's own figures.

class FirmwareCallGraph : public testing::TestWithParam<std::string> {
protected:
  void TearDown() override
  {
    // The graph is dropped before the file it was built from is closed. The file is still null
    // when the test ended before opening it.
    ELF_ResetCallGraph();
    if (file)
      ELF_Close(file);
  }
  ELF_FILE* file = nullptr;
};

TEST_P(FirmwareCallGraph, MatchesGccStackUsage)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware(GetParam());
  if (!v)
    TARSUS_MISSING() << GetParam() << " not built";
  CoreStandIn core(*v);
  ASSERT_TRUE(core.Ok()) << core.Error();
  file = ELF_Open(v->Elf().c_str(), true);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(core.SetProgramFile(file), 0);
  CheckCallGraphAgainstGcc(*v, file);
}

INSTANTIATE_TEST_SUITE_P(O0, FirmwareCallGraph,
                         testing::Values("demo_O0_d5", "demo_O0_d4", "demo_be_O0_d4", "demo_relocs_O0_d5"));

}  // namespace
}  // namespace tarsus::test
