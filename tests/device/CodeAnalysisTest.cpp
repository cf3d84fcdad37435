// The function analysis caches and the code profile over a small built
// program and a plug-in table of the test's own: .text at 0x1000 with code,
// a literal pool at 0x1020 and code again from 0x1028; the functions "f"
// (0x1000, 0x40 bytes) and "big" (0x10000, 16,000 bytes).
#include "core/CmdLineOptions.h"
#include "core/MessageOutput.h"
#include "core/ui/Colors.h"
#include "device/CodeProfile.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "device/ProfilePages.h"
#include "symbols/elf/Elf.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreServices.h"
#include "tests/device/ThumbCoreInfo.h"
#include "tests/support/MessageCapture.h"
#include "tests/symbols/elf/ElfImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

// The program as the test's plug-in sees it, by address; a missing address holds no instruction.
// It lives outside the fixture because the plug-in's slots are plain functions without access to
// the fixture. SetUp fills it anew.
std::map<U64, CORE_INST_INFO> decoded;
std::map<U64, std::string> texts;  // instruction texts the plug-in gives; others "op"
// Counts the calls of both the instruction and the data slot, which shows whether a range was
// walked at all.
int disassembled = 0;
int undecodedLength = 0;  // > 0: what the plug-in decodes where the program has nothing

CORE_INST_INFO Inst(I32 length, U32 flags = 0)
{
  CORE_INST_INFO i{};
  i.length = length;
  i.flags = flags;
  return i;
}

// Looks the address up in the map and ignores the program's bytes. It returns 0 with the
// instruction, or 1 where there is none, unless undecodedLength makes up one of that length.
int AnalyzeInst(U64 address, CORE_INST_INFO* info)
{
  auto it = decoded.find(address);
  if (it != decoded.end()) {
    *info = it->second;
    return 0;
  }
  if (undecodedLength == 0)
    return 1;
  *info = Inst(undecodedLength);
  return 0;
}

// Returns the length it was given, so the caller's decoded length decides how far a walk moves on;
// a length of 0 is a failure.
int DisassembleInst(U64 address, U32 length, char* text, U32 size)
{
  ++disassembled;
  auto it = texts.find(address);
  std::snprintf(text, size, "%s", it == texts.end() ? "op\tx" : it->second.c_str());
  return length ? static_cast<int>(length) : -1;
}

// Puts the length into the text, so a test can see how many bytes were asked for.
int DisassembleData(U64, U32 length, char* text, U32 size)
{
  ++disassembled;
  std::snprintf(text, size, ".word\t%u", length);
  return static_cast<int>(length);
}

int GetMapSymPrefix(char* prefix, U32 size)
{
  std::snprintf(prefix, size, "$");
  return 1;
}

// Returns 0 for a mapping symbol and 1 for other names; the kind is 0 for code ("$t") and 1 for
// data ("$d"). An empty name fails the first comparison, before its second character would be
// read.
int ClassifyMapSym(const char* name, U32* kind, char*, U32)
{
  if (name[0] != '$' || (name[1] != 't' && name[1] != 'd'))
    return 1;
  if (kind)
    *kind = name[1] == 'd' ? 1 : 0;
  return 0;
}

CORE_STATIC_INFO Info()
{
  return device_test::ThumbCoreInfo(20);
}

// The code: 2-byte instructions at 0x1000..0x101E with a 4-byte one at
// 0x1008; the pool's 8 bytes at 0x1020; then 2-byte ones to 0x1040.
void DecodeProgram()
{
  decoded.clear();
  // 0x100A is left out because it is the second half of the 4-byte instruction at 0x1008. That
  // leaves 15 instructions before the pool and 12 after it.
  for (U64 a = 0x1000; a < 0x1040; a += 2)
    if ((a < 0x1020 || a >= 0x1028) && a != 0x100A)
      decoded[a] = Inst(a == 0x1008 ? 4 : 2);
  for (U64 a = 0x10000; a < 0x10000 + 16000; a += 2)
    decoded[a] = Inst(2);
}

// Gives each test a new plug-in table, program and instruction cache and an empty disassembly
// cache and profile. These are global in the engine, so what one test leaves behind would reach
// the next.
class CodeAnalysis : public testing::Test {
protected:
  void SetUp() override
  {
    api = CORE_PLUGIN_API{};
    api.AnalyzeInst = AnalyzeInst;
    api.DisassembleInst = DisassembleInst;
    api.DisassembleInstEx = DisassembleInst;
    api.DisassembleData = DisassembleData;
    api.DisassembleDataEx = DisassembleData;
    api.GetMapSymPrefix = GetMapSymPrefix;
    api.ClassifyMapSym = ClassifyMapSym;
    // The table has to be in place before the caches are filled below, since filling them decodes
    // through AnalyzeInst.
    Core::SetPluginApi(&api);
    Core::SetStaticInfo(Info());
    // The walks' warnings show only with debugging output; colours start unset.
    g_CmdLineOptions.debug = true;
    ResetColorPref(COLOR_EXEC_PROFILE_GOOD_INSTR);
    ResetColorPref(COLOR_EXEC_PROFILE_BAD_INSTR);
    DecodeProgram();
    texts.clear();
    disassembled = 0;
    undecodedLength = 0;

    ElfImageBuilder b;
    // The section contents are all zero and do not matter: what stands at an address comes from
    // the map of decoded instructions.
    const U32 text = b.AddSection({".text", 1, 6, 0x1000, std::vector<U8>(0x40, 0)});
    const U32 big = b.AddSection({".big", 1, 6, 0x10000, std::vector<U8>(16000, 0)});
    const U16 t = static_cast<U16>(text);
    b.AddSymbol({"$t", 0x1000, 0, 0, 0, t});
    b.AddSymbol({"$d", 0x1020, 0, 0, 0, t});
    b.AddSymbol({"$t", 0x1028, 0, 0, 0, t});
    // Bit 0 of a function symbol's value marks Thumb code; the function itself starts at 0x1000.
    b.AddSymbol({"f", 0x1001, 0x40, 2, 1, t});
    b.AddSymbol({"$t", 0x10000, 0, 0, 0, static_cast<U16>(big)});
    b.AddSymbol({"big", 0x10001, 16000, 2, 1, static_cast<U16>(big)});
    b.AddSegment({1, 0, 0x1000, 0x1000, 0x40, 0x40, 5, static_cast<int>(text)});
    b.AddSegment({1, 0, 0x10000, 0x10000, 16000, 16000, 5, static_cast<int>(big)});
    path = WriteTempFile("code_analysis.elf", b.Build());
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(path)), 0);
    FillInstCache();
    ClearDisassemblyCache();
    CodeProfile_Init();
  }
  void TearDown() override
  {
    CodeProfile_Reset();
    ClearDisassemblyCache();
    ElfApi::Close();
    Core::Deinit();
    // The table is a member of the fixture, so the engine must let go of it before the fixture is
    // destroyed.
    Core::SetPluginApi(nullptr);
    g_CmdLineOptions.debug = false;
  }
  // Rebuilds the instruction cache from the map. A test that changes an instruction's flags or
  // removes one calls this again, because the cache keeps what it decoded before.
  static void FillInstCache()
  {
    static const U8 bytes[1] = {};
    Core::ClearInstCache();
    Core::AnalyzeAdd(0x1000, 0x1040, bytes);
    Core::AnalyzeAdd(0x10000, 0x10000 + 16000, bytes);
  }

  CORE_PLUGIN_API api{};
  std::string path;
};

// ---- Function analysis ----

TEST_F(CodeAnalysis, TheFirstTabPadsTheMnemonicAndTheNextBecomesABlank)
{
  texts[0x1000] = "mov\tr0,\tr1";
  texts[0x1002] = "nop";
  texts[0x1004] = "ldrsh.w\tr1, [r2]";
  EXPECT_EQ(DisassembleInstCached(0x1000), 2);
  EXPECT_EQ(DisassembleInstCached(0x1002), 2);
  EXPECT_EQ(DisassembleInstCached(0x1004), 2);
  // The operands start in column 9: "mov" gets six blanks and "ldrsh.w" two. The second tab turns
  // into a single blank, and a text without a tab stays as it is.
  EXPECT_EQ(GetInstText(0x1000), QString("mov      r0, r1"));
  EXPECT_EQ(GetInstText(0x1002), QString("nop"));
  EXPECT_EQ(GetInstText(0x1004), QString("ldrsh.w  r1, [r2]"));
  EXPECT_TRUE(IsInstTextCached(0x1000));
  EXPECT_FALSE(IsInstTextCached(0x1006));
  // An invalid address and one not yet disassembled both give an empty text.
  EXPECT_EQ(GetInstText(-1), QString());
  EXPECT_EQ(GetInstText(0x1006), QString());
}

// Addresses from 0x80000000 up (system memory, external RAM) are cached and
// found like any other.
TEST_F(CodeAnalysis, TextsOfTheUpperHalfOfTheAddressSpaceAreFound)
{
  // The values lie on both sides of 0x80000000, where an address kept as a signed 32-bit number
  // turns negative, and reach up to the last even address.
  for (U32 address : {0x7FFFFFFEu, 0x80000000u, 0xE0001000u, 0xFFFFFFFEu}) {
    decoded[address] = Inst(2);
    texts[address] = "nop";
    EXPECT_FALSE(IsInstTextCached(address)) << std::hex << address;
    EXPECT_EQ(DisassembleInstCached(address), 2) << std::hex << address;
    EXPECT_TRUE(IsInstTextCached(address)) << std::hex << address;
    EXPECT_EQ(GetInstText(address), QString("nop")) << std::hex << address;
  }
  // A neighbour of a cached address that was not disassembled itself must not be found.
  EXPECT_FALSE(IsInstTextCached(0x80000002));
}

TEST_F(CodeAnalysis, AnItemWithoutTextTakesTheDecodedLength)
{
  // The pool is data: its items come from the data slot.
  EXPECT_EQ(DisassembleInstCached(0x1020), 4);
  EXPECT_EQ(GetInstText(0x1020), QString(".word    4"));
  // Without a disassembler the decoded length counts, at least 2.
  api.DisassembleInstEx = nullptr;
  EXPECT_EQ(DisassembleInstCached(0x1008), 4);
  EXPECT_EQ(DisassembleInstCached(0x100A), 2) << "no instruction there: the minimum length";
  // Only the length was found, and no text is stored for it.
  EXPECT_FALSE(IsInstTextCached(0x1008));
}

TEST_F(CodeAnalysis, WalksAFunctionItemByItem)
{
  std::vector<U32> walked(64, 0);
  // The start is odd as in a Thumb symbol; the walk drops bit 0 and records 0x1000 first.
  ASSERT_EQ(AnalyzeFunctionRange(0x1001, 0x1040, 64, walked.data()), 0);
  std::vector<U32> expected;
  // The expected walk: 27 instructions and the pool's two words at 0x1020 and 0x1024, 29 items in
  // all.
  for (U32 a = 0x1000; a < 0x1040;) {
    expected.push_back(a);
    a += a == 0x1008 ? 4 : (a == 0x1020 || a == 0x1024) ? 4 : 2;
  }
  walked.resize(expected.size());
  EXPECT_EQ(walked, expected);
  // At most maxAddrs recorded; an empty range is refused.
  std::vector<U32> three(4, 0xFFFFFFFF);
  ASSERT_EQ(AnalyzeFunctionRange(0x1000, 0x1040, 3, three.data()), 0);
  EXPECT_EQ(three, (std::vector<U32>{0x1000, 0x1002, 0x1004, 0xFFFFFFFF}));
  EXPECT_EQ(AnalyzeFunctionRange(0x1040, 0x1040, 0, nullptr), -1);
  // Any address inside the function will do, not just its start.
  EXPECT_EQ(AnalyzeFunction(0x1012), 0);
  EXPECT_EQ(AnalyzeFunction(0x5000), -1) << "no function there";
  // Pairs of start and end. The second pair is reversed and refused, so two of the three count as
  // walked.
  const U32 ranges[] = {0x1000, 0x1010, 0x1030, 0x1020, 0x1020, 0x1040};
  EXPECT_EQ(AnalyzeFunctionRanges(3, ranges), 2u);
}

TEST_F(CodeAnalysis, RangesOverTheLimitAreNotWalked)
{
  // Warnings go to the standard output (with debugging output) and the log.
  testing::internal::CaptureStdout();
  // Exactly 100,000,000 bytes are already too many; the range is refused before anything is
  // disassembled.
  EXPECT_EQ(AnalyzeFunctionRange(0x1000, 0x1000 + 100000000, 0, nullptr), -1);
  EXPECT_EQ(disassembled, 0);
  const U32 ranges[] = {0x1000, 0x1000 + 100000000, 0x1000, 0x1004};
  EXPECT_EQ(AnalyzeFunctionRanges(2, ranges), 1u);
  // One line comes from the single range and one from the list, whose second pair of 4 bytes is
  // still walked.
  const QStringList lines = QString::fromStdString(testing::internal::GetCapturedStdout())
                              .split('\n')
                              .filter("Size of function @ 0x1000 exceeds limit for disassembly analysis");
  EXPECT_EQ(lines.size(), 2);
  // Just below the limit the range is walked; the longest items the
  // instruction cache passes on keep that walk short.
  undecodedLength = 255;
  disassembled = 0;
  EXPECT_EQ(AnalyzeFunctionRange(0x1000, 0x1000 + 99999999, 0, nullptr), 0) << "just below the limit";
  EXPECT_GT(disassembled, 0);
  // At most 392,156 steps of 255 bytes, plus the 8000 instructions of "big", which lies in the
  // range, and some room for the items of "f".
  EXPECT_LT(disassembled, 100000000 / 255 + 8000 + 100);
}

TEST_F(CodeAnalysis, InstructionCountsAreKeptUntilTheCacheIsCleared)
{
  // An end before the start counts nothing.
  EXPECT_EQ(GetInstCount(0x100, 0x0FF), 0u);
  // 0x1000-0x103F: 27 instructions (16 half-words before the pool less the
  // second half of the 4-byte one, then 12 after it).
  EXPECT_EQ(GetInstCount(0x1000, 0x1040), 27u);
  // Removes one instruction and rebuilds the instruction cache only; the count stays 27 until the
  // disassembly cache is cleared, and is 26 then.
  decoded.erase(0x1000);
  FillInstCache();
  EXPECT_EQ(GetInstCount(0x1000, 0x1040), 27u) << "cached across the rebuilt instruction cache";
  ClearDisassemblyCache();
  EXPECT_EQ(GetInstCount(0x1000, 0x1040), 26u);
  // Ranges that share the arithmetic key ((start + 713) * 31 + end) keep
  // their own counts.
  EXPECT_EQ(GetInstCount(0x1001, 0x1040 - 31), 14u);
  // The other range with the same key, 0x1001 to 0x1021, holds the 15 half-words from 0x1002 to
  // 0x101E less 0x100A, 14 in all. It must not take the place of this count.
  EXPECT_EQ(GetInstCount(0x1000, 0x1040), 26u);
  // The first range has eight half-words less 0x100A and the removed 0x1000, which makes 6; the
  // second has all 12 after the pool.
  const U32 list[] = {0x1000, 0x1010, 0x1028, 0x1040};
  EXPECT_EQ(GetInstCountOfRanges(2, list), 6u + 12u);
  EXPECT_EQ(GetInstCountOfRanges(0, list), 0u);
  EXPECT_EQ(ElfApi::GetCoreServices().GetInstCountOfRanges(2, list), 18u) << "the store's count";
  {
    MessageCapture capture;
    // Over the limit the answer is 0 with one message, not a partial count.
    EXPECT_EQ(GetInstCount(0x1000, 0x1000 + 100000000), 0u);
    ASSERT_EQ(capture.Texts().size(), 1);
    EXPECT_TRUE(capture.Texts()[0].contains("Size of function @ 0x1000 exceeds limit for instruction count analysis"));
  }
}

TEST_F(CodeAnalysis, ASafeDisassemblyStartLiesAtMost10000BytesBack)
{
  bool found = false;
  // Inside "f" with no closer mapping symbol the start of the function is taken.
  EXPECT_EQ(GetSafeDisassemblyStart(0x1012, &found), 0x1000u);
  EXPECT_TRUE(found);
  EXPECT_EQ(GetSafeDisassemblyStart(0x102C, &found), 0x1028u) << "the mapping row is closer";
  // Exactly 10,000 bytes back is still accepted.
  EXPECT_EQ(GetSafeDisassemblyStart(0x10000 + 10000, &found), 0x10000u);
  testing::internal::CaptureStdout();
  // The start of "big" is 12,000 bytes back, too far, so the address itself comes back with a
  // warning; found is true even then.
  EXPECT_EQ(GetSafeDisassemblyStart(0x10000 + 12000, &found), 0x10000u + 12000);
  EXPECT_TRUE(found);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("A safe disassembly start address for PC 0x12EE0 could not be determined. Disassembling from PC."),
            std::string::npos)
    << out;
}

// ---- Code profile ----

TEST_F(CodeAnalysis, InstructionStatesAndCoverage)
{
  decoded[0x1002].flags = CORE_INST_CONDITIONAL;
  decoded[0x1004].flags = CORE_INST_CONDITIONAL;
  FillInstCache();
  // One counter per half-word from 0x1000 on. The sums, 27 and 16, are the totals handed over
  // below.
  const U64 fetched[] = {5, 10, 10, 2};
  const U64 notExecuted[] = {0, 10, 3, 3};
  CodeProfile_SetCounts(0x1000, 4, 27, 16, fetched, notExecuted);
  EXPECT_EQ(CodeProfile_TotalFetched(), 27u);
  EXPECT_EQ(CodeProfile_TotalNotExecuted(), 16u);

  EXPECT_EQ(GetInstCoverageState(0x1000), kCoverageAlwaysExecuted);
  EXPECT_TRUE(IsInstCovered(0x1000));
  // Fetched 10 times and not executed 10 times: reached, but its condition never held.
  EXPECT_EQ(GetInstCoverageState(0x1002), kCoverageNeverExecuted);
  EXPECT_FALSE(IsInstCovered(0x1002));
  EXPECT_EQ(GetInstCoverageState(0x1004), kCoveragePartlyExecuted);
  EXPECT_TRUE(IsInstCovered(0x1004));
  // The difference would be -1; the count stops at 0 and does not wrap round.
  EXPECT_EQ(GetExecCount(0x1006), 0u) << "fetched 2, not executed 3";
  EXPECT_EQ(GetExecCount(0x1004), 7u);
  // Lies beyond the four counters set, so it was never fetched.
  EXPECT_EQ(GetInstCoverageState(0x100C), kCoverageNotFetched);

  EXPECT_EQ(GetInstCoverageColor(0x100C), 0xFF000000u);
  EXPECT_EQ(GetInstCoverageColor(0x1000), GetPrefColor(COLOR_EXEC_PROFILE_GOOD_INSTR).rgb());
  EXPECT_EQ(GetInstCoverageColor(0x1002), GetPrefColor(COLOR_EXEC_PROFILE_BAD_INSTR).rgb());
  // An instruction executed at least once takes the good colour, even if it was skipped at times.
  EXPECT_EQ(GetInstCoverageColor(0x1004), GetPrefColor(COLOR_EXEC_PROFILE_GOOD_INSTR).rgb());
  EXPECT_EQ(GetPrefColor(COLOR_EXEC_PROFILE_GOOD_INSTR).rgb(), 0xFFE3FFC1u);
  EXPECT_EQ(GetPrefColor(COLOR_EXEC_PROFILE_BAD_INSTR).rgb(), 0xFFFFD700u);

  // Ranges: nothing fetched, fully covered, partly covered.
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1008), 27u);
  EXPECT_EQ(GetRangeNotExecCount(0x1000, 0x1008), 16u);
  // Taken from the sums, 27 less 16. Adding up the single counts would give 5 + 0 + 7 + 0 = 12,
  // because the one at 0x1006 stops at 0.
  EXPECT_EQ(GetRangeExecCount(0x1000, 0x1008), 11u);
  EXPECT_EQ(GetRangeCoveredInstCount(0x1000, 0x1008), 2u) << "0x1000 and 0x1004";
  // For a range 0 means nothing fetched, 1 covered and 2 partly covered.
  EXPECT_EQ(GetRangeCoverageState(0x1010, 0x1020), 0);
  // 0x1006 has an execution count of 0 as well, but it is not conditional and does not hold the
  // range back.
  EXPECT_EQ(GetRangeCoverageState(0x1004, 0x1008), 1) << "partly executed is covered";
  EXPECT_EQ(GetRangeCoverageState(0x1000, 0x1008), 2) << "a conditional one never executed";
  EXPECT_EQ(GetRangeCoverageState(0x1004, 0x1010), 2) << "instructions never fetched";
  EXPECT_EQ(GetRangeCoverageColor(0x1010, 0x1020), 0xFF000000u);
  EXPECT_EQ(GetRangeCoverageColor(0x1004, 0x1008), GetPrefColor(COLOR_EXEC_PROFILE_GOOD_INSTR).rgb());
  EXPECT_EQ(GetRangeCoverageColor(0x1000, 0x1008), GetPrefColor(COLOR_EXEC_PROFILE_BAD_INSTR).rgb());
  EXPECT_EQ(GetRangeCoverageColor(0x1002, 0x1002), GetPrefColor(COLOR_EXEC_PROFILE_BAD_INSTR).rgb());
  // start = end is one instruction.
  EXPECT_EQ(ProfileAnalyzeRange(0x1002, 0x1002), 10u);
  // A range of a single instruction answers with that instruction's own state.
  EXPECT_EQ(GetRangeCoverageState(0x1002, 0x1002), kCoverageNeverExecuted);
  EXPECT_EQ(GetRangeCoverageState(0, 0x10), 0) << "a start of 0";
  EXPECT_EQ(ProfileAnalyzeRange(0x1008, 0x1000), 0u) << "reversed";
  // The last address of all must not make the end wrap round.
  EXPECT_EQ(ProfileAnalyzeRange(0xFFFFFFFF, 0xFFFFFFFF), 0u);

  // The second argument is a size here, not an end address: the 16 bytes from 0x1000 hold the four
  // fetched instructions.
  EXPECT_EQ(GetRangeFetchedInstCount(0x1000, 0x10), 4u);
  EXPECT_EQ(GetRangesFetchCount({CAddrRange(0x1000, 4), CAddrRange(0x1004, 4)}), 27u);
  EXPECT_EQ(GetRangesFetchedInstCount({CAddrRange(0x1000, 4), CAddrRange(0x1004, 0x10)}), 4u);

  EXPECT_TRUE(IsConditionalInst(0x1002));
  EXPECT_FALSE(IsConditionalInst(0x1000));
  decoded[0x1006].flags = CORE_INST_NOP;
  // The flags are read from the instruction cache, so the change shows only after it is rebuilt.
  FillInstCache();
  EXPECT_TRUE(IsNopInst(0x1006));
  EXPECT_FALSE(IsNopInst(0x1000));
  EXPECT_FALSE(IsNopInst(0x1020)) << "data";
}

TEST_F(CodeAnalysis, RangesOverTenMillionBytesAreRefused)
{
  MessageCapture capture;
  // One byte over the limit is refused with a message; the limit itself is answered below without
  // one.
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1000 + 10000001), 0u);
  ASSERT_EQ(capture.Texts().size(), 1);
  EXPECT_TRUE(capture.Texts()[0].contains("code profile analysis aborted: byte size exceeded", Qt::CaseInsensitive));
  capture.Clear();
  ProfileAnalyzeRange(0x1000, 0x1000 + 10000000);
  EXPECT_TRUE(capture.Texts().isEmpty()) << "10,000,000 bytes are answered";
  std::vector<U32> many(10000001, 0x1000);
  // The same limit holds for the number of fetches in one call. The whole batch is refused, so the
  // counter stays 0 although each entry names 0x1000.
  CodeProfile_AddFetches(static_cast<U32>(many.size()), many.data());
  EXPECT_EQ(GetFetchCount(0x1000), 0u) << "nothing changes";
  EXPECT_EQ(capture.Texts().size(), 1);
}

// Every answer for a range of more than 4 bytes is cached; a counter change
// inside it forgets the answer, one outside keeps it.
TEST_F(CodeAnalysis, ChangedCountersForgetTheCachedAnswersOfTheirRanges)
{
  // The last two values are markers in the trace and not addresses, which leaves four fetches, two
  // of them at 0x1002.
  const U32 trace[] = {0x1000, 0x1002, 0x1002, 0x1030, 0xFFFFFFF0, 0xFFFFFFF1};
  CodeProfile_AddFetches(6, trace);
  EXPECT_EQ(CodeProfile_TotalFetched(), 4u) << "markers are not counted";
  EXPECT_EQ(GetFetchCount(0x1002), 2u);
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1010), 3u);
  // The same sum as the longer range, but its 4 bytes are too few to be cached, which the checks
  // below make visible.
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1004), 3u);
  EXPECT_EQ(ProfileAnalyzeRange(0x1028, 0x1040), 1u);
  // Counters written behind the profile's back show whether an answer is cached.
  ProfilePages_Set(ProfilePages_Global(), 0x1000, 100);
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1010), 3u) << "cached";
  // Added up anew from the counters: 100 and 2. The longer range above still gives its cached 3.
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1004), 102u) << "4 bytes are never cached";
  const U32 outside[] = {0x1030};
  CodeProfile_AddFetches(1, outside);
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1010), 3u) << "a fetch elsewhere keeps it";
  EXPECT_EQ(ProfileAnalyzeRange(0x1028, 0x1040), 2u) << "its own range was forgotten";
  const U32 inside[] = {0x100E};
  CodeProfile_AddFetches(1, inside);
  // The fetch at 0x100E lies inside the range, so the sum is made again: 100 + 2 + 1, now with the
  // value written directly.
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1010), 103u) << "recomputed";
  // The probe's statistics forget the ranges of the counters they change.
  ProfilePages_Set(ProfilePages_Global(), 0x1004, 50);
  const U64 same[] = {100};
  const U64 zero[] = {0};
  CodeProfile_SetCounts(0x1000, 1, 0, 0, same, zero);
  // Setting the counter at 0x1000 to the 100 it already has is no change, so the cached answer
  // stays.
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1010), 103u) << "an unchanged counter keeps it";
  const U64 changed[] = {7};
  CodeProfile_SetCounts(0x1000, 1, 0, 0, changed, zero);
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1010), 7u + 2 + 50 + 1);
  // Resetting drops the cached answers along with the counters, the totals and the pages.
  CodeProfile_Reset();
  EXPECT_EQ(ProfileAnalyzeRange(0x1000, 0x1010), 0u);
  EXPECT_EQ(CodeProfile_TotalFetched(), 0u);
  EXPECT_EQ(ProfilePages_PageCount(ProfilePages_Global()), 0u);
}

}  // namespace
}  // namespace tarsus::test
