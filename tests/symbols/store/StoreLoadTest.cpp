// The program load: its sequence, failure paths and timing lines, and the
// tables it fills from every firmware variant, against counts derived from
// readelf's dumps by the load's rules.
#include "core/Units.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/files/FileWorker.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/NameIndexJob.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/CrossTools.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/QtMessages.h"
#include "tests/support/TestRegex.h"
#include "tests/symbols/store/StoreTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <thread>

namespace tarsus::test {

namespace {

using ElfApi::Store;

// FillsTheStore compares these with the captured messages index by index, so a step that is added,
// dropped or moved in the load needs the same change here and in that test's count of 16.
const char* const kStepTexts[] = {
  "Program data segments initialized in: ",
  "Parsed source file paths found in address mapping table: ",
  "Parsed source file paths found in source files table: ",
  "Initialized file exists flags: ",
  "Parsed source to address mapping table: ",
  "parsed file address ranges: ",
  "Cleaned up address mapping table: ",
  "Build debug symbol lists: ",
  "Hashed function inline expansions: ",
  "Sorted program address list: ",
  "Build symbol table: ",
  "Build functions list: ",
  "build function interval tree: ",
  "build file interval tree: ",
  "hashed file functions: ",
  "parsed call frame information: ",
};

// The part after the colon is what remains below a microsecond, not the microseconds: 12345678
// gives 12 ms and 678 ns, and the 345 microseconds between them do not show.
TEST(LoadTimeText, MillisecondsThenNanosecondsBelowAMicrosecond)
{
  EXPECT_STREQ(FormatElapsedTime(3000007), "3:007 ms");
  EXPECT_STREQ(FormatElapsedTime(12345678), "12:678 ms");
  EXPECT_STREQ(FormatElapsedTime(0), "0:000 ms");
  // Each thread has its own text.
  const char* mine = FormatElapsedTime(1000001);
  std::string other;
  // The text is copied into a std::string inside the thread, because the thread's own text need
  // not outlive it. The join comes before the copy is read.
  std::thread([&] { other = FormatElapsedTime(2000002); }).join();
  EXPECT_STREQ(mine, "1:001 ms");
  EXPECT_EQ(other, "2:002 ms");
}

// What a failed load must leave behind. The loop over the slots catches an ELF file that was
// opened before the failure and not closed again.
void ExpectEmptyStore()
{
  SymbolStoreLocker lock;
  EXPECT_FALSE(Store.IsProgramLoaded);
  EXPECT_EQ(Store.ProgramFile, nullptr);
  EXPECT_TRUE(Store.ProgramPath.isEmpty());
  EXPECT_TRUE(Store.SrcFilePaths.isEmpty());
  EXPECT_TRUE(Store.FuncList.isEmpty());
  EXPECT_TRUE(Store.ProgramDataBlocks.isEmpty());
  for (int slot = 0; slot < ELF_MAX_FILES; ++slot)
    EXPECT_EQ(ELF_GetFileInSlot(slot), nullptr) << slot;
}

TEST(LoadFailure, NoFileOrNoElfFile)
{
  QtMessages messages;
  EXPECT_EQ(ElfApi::Load(""), -1);
  ExpectEmptyStore();
  QTemporaryDir dir;
  const QString text = dir.filePath("notes.elf");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a program");
  // Closing writes out the buffered bytes, so the load meets a file with content that is not ELF
  // rather than an empty one.
  f.close();
  EXPECT_EQ(ElfApi::Load(text), -1);
  ExpectEmptyStore();
}

// A core module that refuses the program file.
class RefusingCore : public ElfApi::CoreServices {
public:
  // The module counts as initialised, so that the refusal below is what makes the load fail.
  bool IsModuleInitialised() const override { return true; }
  I32 SetProgramFile(ELF_FILE*) const override { return -1; }
};

// The program file itself is a good one, so the failure comes after it was opened. The load must
// then undo what it has done so far.
TEST(LoadFailure, CoreModuleRefusesTheFile)
{
  TARSUS_REQUIRE_FIRMWARE();
  RefusingCore core;
  ElfApi::SetCoreServices(&core);
  EXPECT_EQ(ElfApi::Load(QString::fromStdString(FirmwareVariants().front().Elf())), -1);
  // The core is a local object, so its pointer is withdrawn before the test ends. The check above
  // is an EXPECT, which lets this line run even when it fails.
  ElfApi::SetCoreServices(nullptr);
  ExpectEmptyStore();
}

// --- The counts by the store's rules, from readelf's dumps.

struct Range {
  // The end is exclusive. An entry without usable code keeps 0 for both, and the callers also
  // reject a start of 0.
  U64 start = 0;
  U64 end = 0;
};

// The entry's range as the store takes it: the lowest start to the highest
// end of its ranges, both lowered to the instruction alignment.
Range DieRange(const RefDie& d, const std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>>& lists)
{
  Range r;
  // Start values that stand for "nothing found": if no pair or attribute replaces them, the test
  // below returns the empty range.
  U64 low = ~U64(0), high = 0;
  if (d.Has("DW_AT_ranges")) {
    auto it = lists.find(d.offset);
    if (it != lists.end())
      for (const auto& p : it->second)
        if (p.second >= p.first && p.second != 0) {
          low = std::min<U64>(low, p.first);
          high = std::max<U64>(high, p.second);
        }
  } else if (d.Has("DW_AT_low_pc") && d.Has("DW_AT_high_pc")) {
    low = d.Number("DW_AT_low_pc");
    const auto form = d.forms.find("DW_AT_high_pc");
    // DW_AT_high_pc is an end address in the form "addr" and a length in the other forms: a low of
    // 0x210 with a length of 0x40 ends at 0x250.
    high = form != d.forms.end() && form->second == "addr" ? d.Number("DW_AT_high_pc") : low + d.Number("DW_AT_high_pc");
  }
  if (low == ~U64(0) || high == 0)
    return r;
  r.start = low & ~U64(1);
  r.end = high & ~U64(1);
  return r;
}

// Both the derived counts and InlineExpansionsHideNoCode filter entries with this, so a change in
// what the store lists has to be followed here once.
bool Listed(const RefDie& d)
{
  return !d.typeUnit && !d.Flag("DW_AT_declaration") && !d.Flag("DW_AT_artificial");
}

// A location that is a fixed address and nothing else.
bool StaticAddress(const RefDie& d)
{
  // The closing parenthesis must directly follow the address and end the text, so an expression
  // with a further operation after DW_OP_addr does not match.
  static const Regex addr(R"re(\(DW_OP_addr: [0-9a-f]+\)$)re");
  auto it = d.attrs.find("DW_AT_location");
  return it != d.attrs.end() && addr.Search(it->second);
}

// Climbs the parent indices until a negative one, so a variable nested in lexical blocks still
// counts as inside its function. The indices refer to the full list of entries, not to a filtered
// one.
bool InFunction(const std::vector<RefDie>& dies, const RefDie& d)
{
  for (int p = d.parent; p >= 0; p = dies[static_cast<size_t>(p)].parent)
    if (dies[static_cast<size_t>(p)].tag == "DW_TAG_subprogram")
      return true;
  return false;
}

struct DerivedCounts {
  size_t functions = 0;
  size_t globals = 0;
};

// Counts functions by distinct start address, not by name: a debug entry and a symbol at the same
// address, or two symbols there, make one function. Debug entries, inline expansions and the
// symbol table each add their starts to sets whose union is the result.
DerivedCounts Derive(const std::string& elf)
{
  const std::vector<RefDie> dies = ReadelfDies(elf);
  const auto lists = DieRangeLists(elf);
  DerivedCounts counts;
  std::map<U64, std::vector<size_t>> expansions;  // origin offset -> expansions in entry order
  for (size_t i = 0; i < dies.size(); ++i)
    if (dies[i].tag == "DW_TAG_inlined_subroutine" && Listed(dies[i]))
      expansions[dies[i].Number("DW_AT_abstract_origin")].push_back(i);

  std::set<U64> own, inlineOnly;
  for (const RefDie& d : dies) {
    // A variable outside functions counts even without a location. One inside a function counts if
    // it has a fixed address, as a static local does.
    if (d.tag == "DW_TAG_variable" && Listed(d) && (!InFunction(dies, d) || StaticAddress(d)))
      ++counts.globals;
    if (d.tag != "DW_TAG_subprogram" || !Listed(d))
      continue;
    // Expansions refer to their function by the offset of its entry. A function found here takes
    // its start from an expansion, never from its own entry.
    auto e = expansions.find(d.offset);
    if (e == expansions.end()) {
      const Range r = DieRange(d, lists);
      if (r.start != 0 && r.end > r.start)
        own.insert(r.start);
      continue;
    }
    for (auto it = e->second.rbegin(); it != e->second.rend(); ++it) {  // newest first
      const Range r = DieRange(dies[*it], lists);
      if (r.start != 0 && r.end > r.start) {
        inlineOnly.insert(r.start);
        // One start per function is enough. If the newest expansion has no usable range, the next
        // older one is tried; if none has, the function is not counted.
        break;
      }
    }
  }
  // Functions of the symbol table in executable sections; a size of 0 is
  // the distance to the next function or the section's end.
  std::map<int, RefSection> sections;
  for (const RefSection& s : ReadelfSections(elf))
    sections[s.index] = s;
  std::map<int, std::set<U64>> starts;
  const std::vector<RefSymbol> symbols = ReadelfSymbols(elf);
  // Symbols that the loop below skips by name are included here, since they still bound the size
  // of the function before them.
  for (const RefSymbol& s : symbols)
    if (s.type == "FUNC")
      starts[std::atoi(s.ndx.c_str())].insert(s.value & ~U64(1));
  for (const RefSymbol& s : symbols) {
    // Names beginning with '$' include the ARM mapping symbols, which mark code and data rather
    // than functions. UND and ABS symbols belong to no section that could be looked up.
    if (s.type != "FUNC" || s.name.empty() || s.name[0] == '$' || s.name[0] == '?' || s.ndx == "UND" || s.ndx == "ABS")
      continue;
    const int ndx = std::atoi(s.ndx.c_str());
    auto section = sections.find(ndx);
    if (section == sections.end() || section->second.flags.find('X') == std::string::npos)
      continue;
    const U64 start = s.value & ~U64(1);
    U64 size = s.size;
    if (size == 0) {
      // upper_bound passes over other symbols at the same start, which would make the size 0. With
      // functions at 0x200 and 0x220, the first gets 0x20; the last one in a section reaches to
      // the section's end.
      auto next = starts[ndx].upper_bound(start);
      const U64 end = next != starts[ndx].end() ? *next : section->second.addr + section->second.size;
      size = end > start ? end - start : 0;
    }
    if (start != 0 && size != 0)
      own.insert(start);
  }
  // An expansion at the start of a function with its own range adds nothing: main at 0x210 that
  // begins with an inlined call at 0x210 counts once.
  std::set<U64> all = own;
  all.insert(inlineOnly.begin(), inlineOnly.end());
  counts.functions = all.size();
  return counts;
}

class LoadVariant : public testing::TestWithParam<FirmwareVariant> {};

TEST_P(LoadVariant, FillsTheStore)
{
  const FirmwareVariant& v = GetParam();
  QtMessages messages;
  // Messages from before this load would upset the count of step lines and the check for a single
  // total line.
  QtMessages::Clear();
  LoadedVariant store(v);
  ASSERT_TRUE(store.Ok());
  SymbolStoreLocker lock;

  // The step lines in their order, then the totals.
  QStringList steps;
  // The messages form the outer loop, so the steps are gathered in the order they were printed and
  // the comparison below checks that order too.
  for (const QString& m : messages.Texts())
    for (const char* text : kStepTexts)
      if (m.startsWith(QString(text) + " ") && m.endsWith(" ms"))
        steps.append(text);
  ASSERT_EQ(steps.size(), 16) << messages.Texts().join("\n").toStdString();
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(steps[i], kStepTexts[i]);
  EXPECT_TRUE(messages.Texts().filter(QRegExp("^ELF-API wrapper initialized in   \\d+:\\d{3} ms$")).size() == 1)
    << messages.Texts().join("\n").toStdString();
  EXPECT_TRUE(messages.Texts().contains(QString("Function count:  %1").arg(Store.FuncList.size())));
  EXPECT_TRUE(messages.Texts().contains(QString("Global variable count:  %1").arg(Store.GlobalVarList.size())));

  const DerivedCounts derived = Derive(v.Elf());
  EXPECT_EQ(static_cast<size_t>(Store.FuncList.size()), derived.functions);
  EXPECT_EQ(static_cast<size_t>(Store.GlobalVarList.size()), derived.globals);

  EXPECT_TRUE(Store.IsProgramLoaded);
  EXPECT_EQ(Store.ProgramPath, QString::fromStdString(v.Elf()));
  // These three lists must be empty again once the load has ended, unlike the function and global
  // lists compared above.
  EXPECT_TRUE(Store.InlineList.isEmpty());
  EXPECT_TRUE(Store.DwarfFuncList.isEmpty());
  EXPECT_TRUE(Store.ElfFuncSymList.isEmpty());
  EXPECT_EQ(store.Core().ProgramFileCalls(), 1);
  EXPECT_EQ(store.Core().SetImageCalls(), 1);

  // The image: the file's load segments, in the store's own bytes.
  const QMemBlocks segments = KFile::CFileWorker::Instance()->ReadFile(QString::fromStdString(v.Elf()), -1);
  ASSERT_EQ(Store.ProgramDataBlocks.size(), segments.size());
  for (int i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(Store.ProgramDataBlocks[i].address, segments[i].address);
    EXPECT_EQ(Store.ProgramDataBlocks[i].virtualAddress, segments[i].virtualAddress);
    EXPECT_EQ(Store.ProgramDataBlocks[i].data, segments[i].data);
  }

  // The line tables' relations.
  const QSet<U32> mapped(Store.MappedAddrs.begin(), Store.MappedAddrs.end());
  // Equal sizes mean that no address is listed twice, as the set would have dropped the repeats.
  EXPECT_EQ(mapped.size(), Store.MappedAddrs.size());
  EXPECT_TRUE(std::is_sorted(Store.MappedAddrs.begin(), Store.MappedAddrs.end()));
  const QList<U32> keys = Store.AddrToSrcLocs.uniqueKeys();
  EXPECT_EQ(mapped, QSet<U32>(keys.begin(), keys.end()));
  size_t pairs = 0;
  // Each address and line pair must be found in the opposite direction as well. The equal totals
  // after the loop then show that the reverse table has no surplus entries.
  for (auto it = Store.AddrToSrcLocs.constBegin(); it != Store.AddrToSrcLocs.constEnd(); ++it, ++pairs)
    EXPECT_TRUE(Store.SrcLocToAddrs.contains(CSrcLineKey(it.value()), it.key()));
  EXPECT_EQ(pairs, static_cast<size_t>(Store.SrcLocToAddrs.size()));
  // One function per start address (inline-only functions take theirs from an expansion).
  std::set<U32> starts;
  for (ELF_SYM_HANDLE f : Store.FuncList) {
    const CAddrRange r = ElfApi::GetSymAddrRange(f);
    if (r.size != 0) {
      EXPECT_TRUE(starts.insert(r.start).second) << std::hex << r.start;
    }
  }
  EXPECT_TRUE(std::is_sorted(Store.CfiRangeStarts.begin(), Store.CfiRangeStarts.end()));
  EXPECT_EQ(Store.CfiRangeStarts.size(), Store.CfiRangeEnds.size());
  EXPECT_GT(Store.CfiRangeStarts.size(), 10);
}

// Applies to the test below as well: parameterised tests are expanded when the test program
// starts, whatever their order in the file.
INSTANTIATE_TEST_SUITE_P(Variants, LoadVariant, testing::ValuesIn(FirmwareVariants()));

// A function known only through inline expansions takes no start that a
// function with its own range holds (main of an optimised build begins with
// an inlined call), and every range of every expansion is in the function
// tree, while the gaps between an expansion's ranges are its caller's code.
TEST_P(LoadVariant, InlineExpansionsHideNoCode)
{
  const FirmwareVariant& v = GetParam();
  LoadedVariant store(v);
  ASSERT_TRUE(store.Ok());
  SymbolStoreLocker lock;
  std::set<U32> ownStarts;
  for (ELF_SYM_HANDLE f : Store.FuncList)
    if (ElfApi::GetSymAddrRange(f).size != 0)
      ownStarts.insert(ElfApi::GetSymAddrRange(f).start);
  const std::vector<RefDie> dies = ReadelfDies(v.Elf());
  const auto lists = DieRangeLists(v.Elf());
  // Functions with expansions are left out of the check below, because their listed start may come
  // from an expansion instead of their own range.
  std::set<U64> origins;
  for (const RefDie& d : dies)
    if (d.tag == "DW_TAG_inlined_subroutine")
      origins.insert(d.Number("DW_AT_abstract_origin"));
  int checked = 0;
  for (const RefDie& d : dies) {
    if (d.tag != "DW_TAG_subprogram" || !Listed(d) || origins.count(d.offset))
      continue;
    const Range r = DieRange(d, lists);
    if (r.start == 0 || r.end <= r.start)
      continue;
    EXPECT_TRUE(ownStarts.count(static_cast<U32>(r.start))) << d.Text("DW_AT_name") << " at " << std::hex << r.start;
    ++checked;
  }
  // Guards against a pass in which the filters above left nothing to check.
  EXPECT_GT(checked, 10);

  int gaps = 0;
  for (auto e = Store.InlineExpansions.constBegin(); e != Store.InlineExpansions.constEnd(); ++e) {
    const QAddrRanges ranges = ElfApi::GetSymAddrRanges(e.value());
    // Asks the tree for a single address and looks for this very expansion among the hits. Other
    // hits do not matter, since the caller's range covers the gaps too.
    auto covers = [&](U32 a) {
      AddrIntervals hits;
      Store.FuncTree.FindOverlaps(a, a, hits);
      return std::any_of(hits.begin(), hits.end(), [&](const AddrInterval& i) { return i.value == e.value(); });
    };
    for (int k = 0; k < ranges.size(); ++k) {
      if (ranges[k].start == 0 || ranges[k].size == 0)
        continue;
      EXPECT_TRUE(covers(ranges[k].start)) << ElfApi::GetSymName(e.value(), 0).toStdString();
      if (k + 1 < ranges.size()) {
        // Steps by the instruction alignment: ranges 0x300 to 0x310 and 0x320 onwards give the
        // eight gap addresses 0x310 to 0x31E. The 64-bit counter cannot wrap at the top of the
        // address space.
        for (U64 a = ranges[k].GetEnd(); a < ranges[k + 1].start; a += 2, ++gaps)
          EXPECT_FALSE(covers(static_cast<U32>(a))) << ElfApi::GetSymName(e.value(), 0).toStdString() << " at "
                                                    << std::hex << a;
      }
    }
  }
  if (v.opt == "O2") {
    EXPECT_GT(gaps, 0);
  }
}

// No Close between the loads, so each Load has to clear away its predecessor. Getting the first
// count again at the end shows that nothing of the second program stayed.
TEST(LoadVariantTwice, SecondLoadReplacesTheFirst)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant& a = FirmwareVariants().front();
  const FirmwareVariant& b = FirmwareVariants().back();
  CoreStandIn core(a);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(a.Elf())), 0);
  const int functions = ElfApi::GetFunctions().size();
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(b.Elf())), 0);
  EXPECT_EQ(ElfApi::GetProgramPath(), QString::fromStdString(b.Elf()));
  EXPECT_EQ(ELF_GetFileInSlot(1), nullptr);  // the first program was closed
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(a.Elf())), 0);
  EXPECT_EQ(ElfApi::GetFunctions().size(), functions);
  ElfApi::Close();
}

// A program whose symbol table holds no function: no line tables.
TEST(LoadWithoutFunctions, HasNoLineTables)
{
  TARSUS_REQUIRE_FIRMWARE();
  QTemporaryDir dir;
  const std::string stripped = dir.filePath("nofunc.elf").toStdString();
  const FirmwareVariant& v = FirmwareVariants().front();
  // Removes the symbols but keeps the debug sections, so the line information is still in the
  // file.
  RunCrossTool("objcopy", {"--wildcard", "--strip-symbol=*", v.Elf(), stripped});
  CoreStandIn core(v);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(stripped)), 0);
  {
    SymbolStoreLocker lock;
    // The file itself has line entries, so the empty tables below result from the load's rule and
    // not from missing input.
    EXPECT_GT(ELF_GetLineCountOf(Store.ProgramFile), 100u);
    EXPECT_TRUE(Store.AddrToSrcLocs.isEmpty());
    EXPECT_TRUE(Store.MappedAddrs.isEmpty());
    EXPECT_FALSE(Store.SrcFilePaths.isEmpty());
  }
  ElfApi::Close();
}

// After a large load the name index is built off this thread: the reactions
// that wait for it run on a later turn of the event loop, with the index
// there; one whose context is gone, or whose program another load replaced,
// never runs; with the index built a reaction runs at once.
TEST(NameIndexAfterLoad, ReactionsWaitForTheBuild)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant& a = FirmwareVariants().front();
  const FirmwareVariant& b = FirmwareVariants().back();
  CoreStandIn core(a);
  const int large = ElfApi::g_BackgroundNameIndexSyms;
  // A limit of 0 makes even the small demo program count as large, so its index is built in the
  // background. The old value is put back at the end for later tests.
  ElfApi::g_BackgroundNameIndexSyms = 0;
  // Reactions arrive through this thread's event loop, so it has to be run while waiting; sleeping
  // would block them. After a minute the wait gives up and the checks that follow fail.
  const auto waitFor = [](const int& ran) {
    QElapsedTimer waited;
    waited.start();
    while (ran == 0 && waited.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  QObject context;
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(a.Elf())), 0);
  ASSERT_FALSE(ElfApi::HasDebugNameIndex());
  int ran = 0, gone = 0, replaced = 0;
  {
    // The build needs the store: held, it cannot end before both reactions
    // wait and one's context is gone.
    SymbolStoreLocker hold;
    auto* goes = new QObject;
    // The sum tells the cases apart: 1 is one run with the index present, 2 would be two runs, and
    // 100 or more a run without the index.
    ElfApi::WhenNameIndexReady(&context, [&] { ran += ElfApi::HasDebugNameIndex() ? 1 : 100; });
    ElfApi::WhenNameIndexReady(goes, [&] { ++gone; });
    delete goes;
  }
  // The event loop has not been run since the reactions were registered, so this holds even if the
  // build has finished since the lock was released.
  EXPECT_EQ(ran, 0) << "a reaction waits for the build";
  waitFor(ran);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(gone, 0);
  ElfApi::WhenNameIndexReady(&context, [&] { ++ran; });
  EXPECT_EQ(ran, 2) << "the index is there: at once";

  ASSERT_EQ(ElfApi::Load(QString::fromStdString(b.Elf())), 0);
  ElfApi::WhenNameIndexReady(&context, [&] { ++replaced; });
  // Replaces the program while the reaction registered for it is still waiting, which must cancel
  // that reaction.
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(a.Elf())), 0);
  // The count is still 2 from above, and waitFor would return at once without this reset.
  ran = 0;
  ElfApi::WhenNameIndexReady(&context, [&] { ++ran; });
  waitFor(ran);
  EXPECT_EQ(ran, 1);
  // Checked after the new program's reaction has run, so the event loop has had its chance to
  // deliver the old one.
  EXPECT_EQ(replaced, 0);
  ElfApi::g_BackgroundNameIndexSyms = large;
  ElfApi::Close();
}

}  // namespace
}  // namespace tarsus::test
