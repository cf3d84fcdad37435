// Scopes around addresses, enclosing scopes, the current scope's locals, and
// the searches by name and address with their order, on the firmware.
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/CrossTools.h"
#include "tests/symbols/store/StoreTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>


namespace tarsus::test {
namespace {

QStringList Names(const ELF_SYM_LIST& list, int mode = 0)
{
  QStringList names;
  for (ELF_SYM_HANDLE h : list)
    names << (h ? ElfApi::GetSymName(h, mode) : QStringLiteral("0"));
  return names;
}

std::string Text(const QStringList& names)
{
  return names.join(",").toStdString();
}

class OnVariant : public testing::Test {
protected:
  void Load(const char* name)
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_TRUE(v) << name;
    store_ = std::make_unique<LoadedVariant>(*v);
    ASSERT_TRUE(store_->Ok());
  }
  void TearDown() override { store_.reset(); }

  std::unique_ptr<LoadedVariant> store_;
};

using Scopes = OnVariant;

TEST_F(Scopes, AddressOutsideEveryFunctionIsCachedAsNone)
{
  Load("demo_O0_d5");
  SymbolStoreLocker lock;
  EXPECT_EQ(ElfApi::GetScopesAtAddr(0x20000000), ELF_SYM_LIST{0});
  EXPECT_EQ(ElfApi::Store.ScopesAtAddr.values(0x20000000), ELF_SYM_LIST{0});
  EXPECT_EQ(ElfApi::GetScopesAtAddr(0x20000000), ELF_SYM_LIST{0});
  EXPECT_EQ(ElfApi::GetFuncAtAddr(0x20000000, false), 0u);
}

TEST_F(Scopes, LastTwoBytesOfAFunction)
{
  Load("demo_O0_d5");
  SymbolStoreLocker lock;
  const ELF_SYM_HANDLE main = FindFunction("main");
  const CAddrRange r = ElfApi::GetSymAddrRange(main);
  EXPECT_TRUE(ElfApi::GetScopesAtAddr(r.start).contains(main));
  EXPECT_TRUE(ElfApi::GetScopesAtAddr(static_cast<U32>(r.GetEnd()) - 2).contains(main));
  EXPECT_FALSE(ElfApi::GetScopesAtAddr(static_cast<U32>(r.GetEnd()) - 1).contains(main));
}

// Every inline expansion's first address: the expansion (or one inside it)
// without skipping, the subprogram around it with skipping, both in the
// function tree's order.
TEST_F(Scopes, InlineExpansionsAndTheirFunctions)
{
  Load("demo_O2_d5");
  SymbolStoreLocker lock;
  int checked = 0;
  for (ELF_SYM_HANDLE e : ElfApi::Store.InlineExpansions.values()) {
    // The overall range may start with an empty range; take real code.
    const QAddrRanges ranges = ElfApi::GetSymAddrRanges(e);
    if (ranges.isEmpty())
      continue;
    const U32 a = ranges.first().start;
    const ELF_SYM_LIST scopes = ElfApi::GetScopesAtAddr(a);
    const ELF_SYM_HANDLE inner = ElfApi::GetFuncAtAddr(a, false);
    const ELF_SYM_HANDLE outer = ElfApi::GetFuncAtAddr(a, true);
    ASSERT_TRUE(scopes.contains(e)) << Text(Names({e})) << " in " << Text(Names(scopes));
    EXPECT_EQ(ElfApi::GetSymTag(inner), ElfApi::kTagInlinedSubroutine);
    // The subprogram, or the symbol-table function where the code has no subprogram.
    EXPECT_TRUE(ElfApi::IsFunction(outer) && ElfApi::GetSymTag(outer) != ElfApi::kTagInlinedSubroutine)
        << Text(Names(scopes));
    EXPECT_LT(scopes.indexOf(outer), scopes.lastIndexOf(inner));
    // The function holding the expansion holds its code too, also for a C++
    // member whose declaration sits in a class (geo::Ring::push in cxx_demo).
    const QAddrRanges held = ElfApi::GetSymAddrRanges(ElfApi::GetEnclosingFunc(e));
    EXPECT_TRUE(std::any_of(held.cbegin(), held.cend(), [a](const CAddrRange& r) { return a >= r.start && a < r.GetEnd(); }))
        << Text(Names({e}));
    // The expansion's call is in the function that holds it.
    const CSrcLoc call = ElfApi::GetSymSrcLoc(e);
    EXPECT_EQ(call, ElfApi::GetCallSiteSrcLoc(e));
    EXPECT_NE(call, ElfApi::GetDeclSrcLoc(e));
    ++checked;
  }
  EXPECT_GT(checked, 5);
}

TEST_F(Scopes, EnclosingFunctionAndType)
{
  Load("demo_O0_d5");
  SymbolStoreLocker lock;
  const ELF_SYM_HANDLE calls = FindNamed("calls");
  EXPECT_EQ(ElfApi::GetEnclosingFunc(calls), FindFunction("count_calls"));
  EXPECT_TRUE(ElfApi::IsLocal(calls));
  EXPECT_FALSE(ElfApi::IsLocal(FindNamed("g_tick")));
  const ELF_SYM_HANDLE point = ElfApi::FindSymsByName("point", false, false, true, false, false).value(0);
  const ELF_SYM_HANDLE y = ElfApi::GetMember(point, 1);
  EXPECT_EQ(ElfApi::GetSymName(y, 0), "y");
  EXPECT_EQ(ElfApi::GetEnclosingScope(y, 4, ElfApi::kTypeScopeTags, ElfApi::Store.EnclosingTypeCache), point);
  EXPECT_EQ(ElfApi::Store.EnclosingTypeCache.value(y), point);
  EXPECT_EQ(ElfApi::GetEnclosingScope(point, 4, ElfApi::kTypeScopeTags, ElfApi::Store.EnclosingTypeCache), 0u);
  // A member is found by its place in the type.
  EXPECT_EQ(ElfApi::GetMemberIndex(point, "y"), 1);
}

TEST_F(Scopes, OrderOfSymbolLists)
{
  Load("demo_O2_d5");
  SymbolStoreLocker lock;
  const ELF_SYM_LIST inlines = ElfApi::Store.InlineExpansions.values();
  ASSERT_GE(inlines.size(), 2);
  const ELF_SYM_HANDLE global = FindNamed("g_tick");
  const ELF_SYM_HANDLE symbol = ElfApi::FindSymsByName("main", false, false, false, true, false).value(0);
  ASSERT_TRUE(ElfApi::IsElfSymbol(symbol));
  ELF_SYM_LIST list{global, symbol, inlines[0], inlines[1]};
  ElfApi::OrderSymList(list);
  EXPECT_EQ(list, (ELF_SYM_LIST{inlines[1], inlines[0], global, symbol}));
  ELF_SYM_LIST one{symbol};
  ElfApi::OrderSymList(one);
  EXPECT_EQ(one, ELF_SYM_LIST{symbol});
}

TEST_F(Scopes, TagFilterAndEnclosingScopes)
{
  Load("demo_O0_d5");
  const ELF_SYM_HANDLE symbol = ElfApi::FindSymsByName("main", false, false, false, true, false).value(0);
  const int funcTags[] = {46, 29};
  EXPECT_EQ(ElfApi::FilterSymsByTag({symbol}, 2, funcTags), (ELF_SYM_LIST{symbol, symbol}));
  EXPECT_EQ(ElfApi::FilterSymsByTag({symbol}, 0, funcTags), ELF_SYM_LIST{symbol});
  EXPECT_TRUE(ElfApi::FilterSymsByTag({symbol}, -1, funcTags).isEmpty());
  const int variable[] = {52};
  // code_table: a data object in the code (the symbol table keeps only those).
  const ELF_SYM_HANDLE table = ElfApi::FindSymsByName("code_table", false, false, false, true, false).value(0);
  ASSERT_EQ(ElfApi::GetSymTag(table), 1u);
  EXPECT_EQ(ElfApi::FilterSymsByTag({table, symbol}, 1, variable), ELF_SYM_LIST{table});
  // A member function's scopes: its class, namespace and unit.
  const ELF_SYM_HANDLE area = FindFunction("area");
  EXPECT_EQ(Text(Names(ElfApi::GetEnclosingScopes(area))), "Rect,geo,demo/shapes.cpp");
  EXPECT_EQ(ElfApi::FilterSymsByScope({area, FindFunction("main")}, FindNamed("geo")), ELF_SYM_LIST{area});
}

using Searches = OnVariant;

TEST_F(Searches, ByNameLocalsComeFirst)
{
  Load("demo_tu_O2_d4");
  ElfApi::SetScopeAddr(ElfApi::GetSymAddrRange(FindFunction("edges_demo")).start);
  const ELF_SYM_LIST both = ElfApi::FindSymsByName("g_shadow", true, true, false, false, true);
  ASSERT_EQ(both.size(), 2);
  EXPECT_TRUE(ElfApi::IsLocal(both[0]));
  EXPECT_FALSE(ElfApi::IsLocal(both[1]));
  EXPECT_EQ(ElfApi::FindSymsByName("g_shadow", true, false, false, false, true), ELF_SYM_LIST{both[1]});
  // The local is the one ambiguous name: mode 2 qualifies both.
  EXPECT_EQ(ElfApi::GetSymName(both[0], 2), "edges.cpp::edges_demo::g_shadow");
  EXPECT_EQ(ElfApi::GetSymName(both[1], 2), "edges.cpp::g_shadow");
  EXPECT_TRUE(ElfApi::FindSymsByName("", true, true, true, true, true).isEmpty());
}

TEST_F(Searches, ThisInsideAMemberFunction)
{
  Load("demo_O0_d5");
  const ELF_SYM_HANDLE area = FindFunction("area");
  ElfApi::SetScopeAddr(ElfApi::GetSymAddrRange(area).start);
  const ELF_SYM_LIST found = ElfApi::FindSymsByName("this", false, true, false, false, true);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(ElfApi::GetSymName(found[0], 0), "this");
  SymbolStoreLocker lock;
  EXPECT_EQ(ElfApi::GetThisSym(0), found[0]);
  EXPECT_EQ(ElfApi::GetThisSym(area), found[0]);
  // A function without one: the scope's "this".
  EXPECT_EQ(ElfApi::GetThisSym(FindFunction("main")), found[0]);
}

// The selected frame of a call stack that has its frame base at 0x20001000:
// frame-relative pieces become addresses, register pieces stay registers.
class FrameAt : public ElfApi::FrameServices {
public:
  explicit FrameAt(U64 pc) : pc_(pc) {}
  U64 GetCurrFramePC() const override { return pc_; }
  ELF_SYM_LOC EvalSelectedFrameDataLoc(const ELF_SYM_LOC& loc) const override
  {
    ELF_SYM_LOC out = loc;
    for (U32 i = 0; i < loc.count && i < 2; ++i) {
      ELF_LOC_PIECE& p = out.pieces[i];
      if (p.kind >= ELF_LOC_SP_OFFSET && p.kind <= ELF_LOC_CFA_INDIRECT) {
        p.address = 0x20001000u + static_cast<U32>(p.offset);
        p.kind = ELF_LOC_MEM;
      }
    }
    return out;
  }

private:
  U64 pc_;
};

TEST_F(Searches, CurrentScopeSelectsTheLocals)
{
  Load("demo_O0_d5");
  const U32 countCalls = ElfApi::GetSymAddrRange(FindFunction("count_calls")).start;
  ElfApi::SetScopeAddr(countCalls);
  EXPECT_EQ(Text(Names(ElfApi::GetScopeLocals(true))), "calls,step");
  EXPECT_EQ(ElfApi::FindSymsByName("calls", false, true, false, false, false).size(), 1);
  const ELF_SYM_HANDLE calls = ElfApi::FindSymsByName("calls", false, true, false, false, false).value(0);
  EXPECT_EQ(ElfApi::FindSymsAtAddr(static_cast<U32>(ElfApi::GetSymAddr(calls)), false, true, false),
            ELF_SYM_LIST{calls});
  {
    SymbolStoreLocker lock;
    EXPECT_FALSE(ElfApi::Store.LocalSymsByName.isEmpty());
  }
  // Another address of the same function keeps the list and its indexes.
  ElfApi::SetScopeAddr(countCalls + 4);
  {
    SymbolStoreLocker lock;
    EXPECT_FALSE(ElfApi::Store.LocalSymsByName.isEmpty());
  }
  // Another function replaces them: the previous locals are not found.
  const U32 applyOps = ElfApi::GetSymAddrRange(FindFunction("apply_ops")).start;
  ElfApi::SetScopeAddr(applyOps);
  EXPECT_TRUE(ElfApi::FindSymsByName("calls", false, true, false, false, false).isEmpty());
  EXPECT_EQ(ElfApi::FindSymsAtAddr(static_cast<U32>(ElfApi::GetSymAddr(calls)), false, true, false),
            ELF_SYM_LIST{});
  EXPECT_EQ(Text(Names(ElfApi::GetScopeLocals(true))), "a,b,acc,i");
  // At -O0 every local lives in the frame.
  const FrameAt frame(applyOps);
  ElfApi::SetFrameServices(&frame);
  EXPECT_EQ(Text(Names(ElfApi::GetScopeLocals(false))), "a,b,acc,i");
  ElfApi::SetFrameServices(nullptr);
}

TEST_F(Searches, RegisterVariablesAreLeftOut)
{
  Load("demo_O2_d5");
  const U32 applyOps = ElfApi::GetSymAddrRange(FindFunction("apply_ops")).start;
  ElfApi::SetScopeAddr(applyOps);
  const FrameAt frame(applyOps);
  ElfApi::SetFrameServices(&frame);
  const QStringList all = Names(ElfApi::GetScopeLocals(true));
  const QStringList inMemory = Names(ElfApi::GetScopeLocals(false));
  ElfApi::SetFrameServices(nullptr);
  EXPECT_TRUE(all.contains("a"));
  EXPECT_FALSE(inMemory.contains("a"));  // in R0
}

TEST_F(Searches, ByAddressFunctionsFirst)
{
  Load("demo_O0_d5");
  const ELF_SYM_HANDLE main = FindFunction("main");
  const U32 at = ElfApi::GetSymAddrRange(main).start;
  const ELF_SYM_LIST found = ElfApi::FindSymsAtAddr(at, true, false, true);
  ASSERT_GE(found.size(), 2);
  EXPECT_EQ(found[0], main);
  // The symbol table's function comes before the mapping symbol "$t" there.
  const ELF_SYM_HANDLE symbol = ElfApi::GetElfSymAtAddr(at);
  EXPECT_EQ(ElfApi::GetSymName(symbol, 0), "main");
  EXPECT_TRUE(found.contains(symbol));
  EXPECT_EQ(ElfApi::GetSymAddrRange(symbol), CAddrRange(at, ElfApi::GetSymAddrRange(main).size));
  EXPECT_EQ(ElfApi::GetSymTag(symbol), 2u);
  EXPECT_TRUE(ElfApi::IsFunction(symbol));
}

TEST_F(Searches, UnitsByFileNameAndSameNamesInListOrder)
{
  Load("demo_O0_d5");
  SymbolStoreLocker lock;
  const ELF_SYM_LIST units = ElfApi::FindDebugSymsByName("types.c");
  ASSERT_EQ(units.size(), 1);
  EXPECT_EQ(ElfApi::GetSymName(units[0], 0), "demo/types.c");
  ELF_SYM_LIST inList;
  for (ELF_SYM_HANDLE h : ElfApi::Store.DebugSymList)
    if (ElfApi::GetSymName(h, 0) == "mix32")
      inList << h;
  ASSERT_EQ(inList.size(), 2);
  EXPECT_EQ(ElfApi::FindDebugSymsByName("mix32"), inList);
}

// Every name the debug symbols answer to: their own, and a unit's file name.
QStringList DebugSymNames()
{
  SymbolStoreLocker lock;
  QStringList names;
  for (ELF_SYM_HANDLE h : ElfApi::Store.DebugSymList) {
    const QString name = ElfApi::GetSymName(h, 0);
    names << name << name.section('/', -1);
  }
  names.removeDuplicates();
  return names;
}

ELF_SYM_LIST LessFunctions(const ELF_SYM_LIST& list)
{
  ELF_SYM_LIST kept;
  for (ELF_SYM_HANDLE h : list)
    if (!ElfApi::IsFunction(h))
      kept << h;
  return kept;
}

// The data symbols' index answers as the whole index less its functions,
// locals first, for every name of the program and with a local in scope.
TEST_F(Searches, DataSymsByNameAreTheGlobalsLessTheFunctions)
{
  Load("demo_tu_O2_d4");
  ElfApi::SetScopeAddr(ElfApi::GetSymAddrRange(FindFunction("edges_demo")).start);
  const QStringList names = DebugSymNames() << "g_shadow" << "no_such_name";
  int ambiguous = 0;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    for (bool locals : {false, true}) {
      const ELF_SYM_LIST all = ElfApi::FindSymsByName(name, true, locals, false, false, false);
      const ELF_SYM_LIST data = ElfApi::FindDataSymsByName(name, locals);
      EXPECT_EQ(LessFunctions(data), LessFunctions(all));
      if (!locals) {
        EXPECT_EQ(data, LessFunctions(all));
      }
      ambiguous += LessFunctions(data).size() > 1;
    }
  }
  EXPECT_GT(ambiguous, 0) << "no name of two data symbols: the case that qualifies names";
}

// The index built off the GUI thread in slices answers every name as the one
// a lookup builds; a build for another program, or cancelled, leaves none.
TEST_F(Searches, NameIndexBuiltOffTheGuiThreadAnswersAsALookupsOne)
{
  Load("demo_O0_d5");
  const QStringList names = DebugSymNames();
  std::vector<ELF_SYM_LIST> expected;
  for (const QString& name : names)
    expected.push_back(ElfApi::FindSymsByName(name, true, false, false, false, false));
  const auto forget = [] {
    SymbolStoreLocker lock;
    ElfApi::Store.DebugSymsByName.clear();
  };
  forget();
  ASSERT_FALSE(ElfApi::HasDebugNameIndex());
  const U32 program = ElfApi::GetProgramId();
  const std::atomic<bool> cancelled{true};
  EXPECT_FALSE(ElfApi::BuildDebugNameIndex(program, &cancelled, 7));
  EXPECT_FALSE(ElfApi::BuildDebugNameIndex(program + 1, nullptr, 7));
  EXPECT_FALSE(ElfApi::HasDebugNameIndex());
  // Many slices, one symbol a slice, and one slice of all.
  for (int slice : {7, 1, 1 << 20}) {
    SCOPED_TRACE(slice);
    forget();
    bool built = false;
    std::thread worker([&] { built = ElfApi::BuildDebugNameIndex(program, nullptr, slice); });
    worker.join();
    EXPECT_TRUE(built);
    ASSERT_TRUE(ElfApi::HasDebugNameIndex());
    for (int i = 0; i < names.size(); ++i)
      EXPECT_EQ(ElfApi::FindSymsByName(names[i], true, false, false, false, false), expected[size_t(i)])
        << names[i].toStdString();
  }
}

TEST_F(Searches, SymbolTableAddressPositions)
{
  Load("demo_O0_d5");
  SymbolStoreLocker lock;
  const QList<U32>& addrs = ElfApi::Store.ElfSymAddrs;
  ASSERT_GE(addrs.size(), 3);
  EXPECT_EQ(ElfApi::FindElfSymAddrIndex(addrs[1]), 1);
  EXPECT_EQ(ElfApi::FindElfSymAddrIndex(addrs[1] + 1), addrs[2] > addrs[1] + 1 ? 1 : 2);
  if (addrs[0] > 0) {
    EXPECT_EQ(ElfApi::FindElfSymAddrIndex(addrs[0] - 1), -1);
  }
  EXPECT_EQ(ElfApi::FindElfSymAddrIndex(addrs.last() + 1), -1);
  EXPECT_EQ(ElfApi::GetLowestFuncAddr(), 0x50u);  // Default_Handler, the first function
}

TEST_F(Searches, FunctionDeclaredAboveALine)
{
  Load("demo_O0_d5");
  // The line below idle_step's declaration opens its body.
  const ELF_SYM_HANDLE idle = FindFunction("idle_step");
  const CSrcLoc decl = ElfApi::GetDeclSrcLoc(idle);
  const ELF_SYM_LIST found = ElfApi::GetSymsAtSrcLoc(CSrcLoc(decl.file, decl.line + 1));
  EXPECT_EQ(Text(Names(found)), "idle_step,demo/main.c");
  // Inside the body the function that owns the code above answers.
  EXPECT_EQ(Text(Names(ElfApi::GetSymsAtSrcLoc(CSrcLoc(decl.file, decl.line + 4)))), "idle_step,demo/main.c");
  EXPECT_TRUE(ElfApi::GetSymsAtSrcLoc(CSrcLoc(decl.file, 1)).isEmpty());
}

TEST_F(Searches, MacrosAndProgramImage)
{
  Load("demo_O0_d5");
  EXPECT_EQ(ElfApi::GetMacroValue("DEMO_MIX_CONSTANT"), "0x9E3779B9u");
  EXPECT_EQ(ElfApi::GetMacroValue("DEMO_MAX(a,b)"), "((a) > (b) ? (a) : (b))");
  EXPECT_EQ(ElfApi::GetMacroValue("NO_SUCH_MACRO"), "");
  // The bytes of main's code, as gdb reads them from the file.
  const CAddrRange main = ElfApi::GetSymAddrRange(FindFunction("main"));
  const U8* bytes = ElfApi::ReadProgramData(main);
  ASSERT_TRUE(bytes);
  const std::vector<uint8_t> ref = GdbBytes(FindFirmware("demo_O0_d5")->Elf(), {{"0x210", 0x28}})[0];
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + main.size), ref);
  EXPECT_EQ(ElfApi::ReadProgramData(CAddrRange(main.start, 0)), nullptr);
  SymbolStoreLocker lock;
  const CMemBlock& first = ElfApi::Store.ProgramDataBlocks.first();
  EXPECT_EQ(ElfApi::ReadProgramData(CAddrRange(first.virtualAddress + first.size - 2, 4)), nullptr);
}

}  // namespace
}  // namespace tarsus::test
