/*
 * Combines two per-address counter tables, fetches and not-executed fetches, with decoded
 * instruction flags into counts, states and colours. CodeProfile_AddFetches and
 * CodeProfile_SetCounts write the counters and drop the cached answers a change touches. Cached
 * range questions go through RangeAnswer, which checks the range, looks in the cache of that kind,
 * computes on a miss and records the range. Invalidate runs the opposite way, from an address
 * through the interval tree to the cache keys, so caches, recorded set and tree have to stay in
 * step. CodeProfile_Init must run before counters are filled, because it takes the tables.
 */
#include "device/CodeProfile.h"

#include "device/Engine.h"

#include "core/MessageOutput.h"
#include "core/ui/Colors.h"
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreModule.h"
#include "device/Engine.h"
#include "device/ProfilePages.h"
#include "device/RangeTree.h"
#include "symbols/store/ElfApi.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr U64 kMaxRangeBytes = 10000000;
constexpr U32 kFirstMarker = 0xFFFFFFF0;
constexpr QRgb kNotFetchedColor = 0xFF000000;

struct RangeKey {
  U32 start;
  U32 end;
  bool operator==(const RangeKey& other) const { return start == other.start && end == other.end; }
};

inline uint qHash(const RangeKey& key, uint seed = 0)
{
  return ((key.start + 713u) * 31u + key.end) ^ seed;
}

enum CacheKind { kFetchSum, kNotExecSum, kCoveredInsts, kCoveredLines, kCoverageState, kCacheKinds };

// The engine's: its counter tables come from the engine's pool and go with it.
struct Profile {
  ~Profile()
  {
    IntervalTree_Free(tree.root);
    IntervalList_Free(&found);
  }

  PROFILE_PAGES* fetched = nullptr;
  PROFILE_PAGES* notExecuted = nullptr;
  bool tablesTaken = false;
  U64 totalFetched = 0;
  U64 totalNotExecuted = 0;
  QHash<RangeKey, U64> caches[kCacheKinds];
  QSet<RangeKey> recorded;
  INTERVAL_TREE tree;
  INTERVAL_LIST found;  // reused by every invalidation
};

Profile& TheProfile()
{
  return EngineState<Profile>();
}

void LogSizeExceeded()
{
  LogError("code profile analysis aborted: byte size exceeded");
}

bool AnyCached()
{
  for (const auto& cache : TheProfile().caches)
    if (!cache.isEmpty())
      return true;
  return false;
}

// Forgets the cached answers of every recorded range that holds the address.
void Invalidate(U32 address)
{
  TheProfile().found.count = 0;
  IntervalTree_Query(TheProfile().tree.root, address, address, &TheProfile().found);
  for (U32 k = 0; k < TheProfile().found.count; ++k) {
    const INTERVAL& iv = TheProfile().found.items[k];
    const RangeKey key = {static_cast<U32>(iv.start), static_cast<U32>(iv.end)};
    // The tree does not say which kinds were cached for a range, so the key is removed from all of
    // them. The range stays in the tree and in recorded, ready for the next answer.
    for (auto& cache : TheProfile().caches)
      cache.remove(key);
  }
}

// A range enters the tree once, however many kinds are cached for it and however often its answers
// are dropped and computed again.
void Record(const RangeKey& key)
{
  if (TheProfile().recorded.contains(key))
    return;
  TheProfile().recorded.insert(key);
  IntervalTree_Insert(&TheProfile().tree, key.start, key.end);
}

U32 MinInstLength()
{
  return Core::GetStaticInfo().minInstLength;
}

// The instruction's entry: from the cache, else the plug-in's decoding.
bool InstFlags(U64 address, U32* flags)
{
  CORE_INST_INFO info{};
  if (address <= 0xFFFFFFFF && Core::GetCachedInstInfo(&info, static_cast<U32>(address)) == 0) {
    *flags = info.flags;
    return true;
  }
  info = CORE_INST_INFO{};
  if (Core::AnalyzeInstAt(address, &info) == 0 && info.length > 0) {
    *flags = info.flags;
    return true;
  }
  return false;
}

// Steps by instruction alignment, not by instruction length, so the middle of a longer instruction
// is visited too. With an alignment of 2, start 0x1001 and end 0x1006 give 0x1000, 0x1002 and
// 0x1004. The 64-bit counter lets a range reach the top of the address space without wrapping to
// 0.
template <typename Visit>
void ForEachPosition(U32 start, U64 end, Visit visit)
{
  const U32 alignment = Core::InstAlignment();
  for (U64 a = Core::AlignDown(start); a < end; a += alignment)
    visit(static_cast<U32>(a));
}

U64 FetchSum(U32 start, U64 end)
{
  U64 sum = 0;
  const PROFILE_PAGES* table = TheProfile().fetched;
  ForEachPosition(start, end, [&](U32 a) { sum += ProfilePages_Get(table, a); });
  return sum;
}

U64 NotExecSum(U32 start, U64 end)
{
  U64 sum = 0;
  const PROFILE_PAGES* table = TheProfile().notExecuted;
  ForEachPosition(start, end, [&](U32 a) { sum += ProfilePages_Get(table, a); });
  return sum;
}

U64 CoveredInsts(U32 start, U64 end)
{
  U64 n = 0;
  ForEachPosition(start, end, [&](U32 a) { n += IsInstCovered(a) ? 1 : 0; });
  return n;
}

// Lines (by number) all of whose instructions are covered; an instruction
// without a location of its own belongs to the line before it.
U64 CoveredLines(U32 start, U64 end)
{
  std::map<U32, std::pair<U64, U64>> lines;  // line: instructions, covered
  CSrcLoc current;
  ForEachPosition(start, end, [&](U32 a) {
    if (!Core::IsInstAddr(a))
      return;
    const CSrcLoc loc = ElfApi::GetExactSrcLoc(a);
    if (loc.IsUsable())
      current = loc;
    if (!current.IsUsable())
      return;
    auto& line = lines[current.line];
    ++line.first;
    if (IsInstCovered(a))
      ++line.second;
  });
  U64 covered = 0;
  for (const auto& line : lines)
    covered += line.second.first == line.second.second ? 1 : 0;
  return covered;
}

U64 CoverageState(U32 start, U64 end)
{
  // Tested first, since 0 means nothing was fetched at all, while one unfetched instruction among
  // fetched ones gives 2.
  if (FetchSum(start, end) == 0)
    return 0;
  U64 state = 1;
  const U32 alignment = Core::InstAlignment();
  for (U64 a = Core::AlignDown(start); a < end && state == 1; a += alignment) {
    if (!Core::IsInstAddr(a))
      continue;
    // A conditional instruction has to be seen both executed and skipped: 5 fetches with 5 or with
    // 0 not executed give state 2, 5 with 2 leave it at 1. The loop ends at the first such find,
    // as nothing leads back from 2.
    const int s = GetInstCoverageState(a);
    if (s == kCoverageNotFetched ||
        (IsConditionalInst(static_cast<U32>(a)) && (s == kCoverageNeverExecuted || s == kCoverageAlwaysExecuted)))
      state = 2;
  }
  return state;
}

// The frame every range answer shares: checks, the cache, and recording.
U64 RangeAnswer(CacheKind kind, U32 start, U32 end)
{
  if (start >= 0xFFFFFFFF || end < start)
    return 0;
  if (kind == kCoverageState && start == 0)
    return 0;
  // Both kinds skip whatever IsInstAddr rejects, and it rejects every address before the module is
  // set up; leaving here keeps such an answer out of the cache.
  if ((kind == kCoverageState || kind == kCoveredLines) && start != end && !Core::IsInitialised())
    return 0;
  if (end - start > kMaxRangeBytes) {
    LogSizeExceeded();
    return 0;
  }
  // A single instruction is widened to the shortest instruction length: 0x1000 to 0x1000 with a
  // length of 2 becomes 0x1000 to 0x1002.
  const U64 stop = start == end ? U64(start) + MinInstLength() : end;
  // Only the key is clamped to 32 bits; the computation keeps the full stop. Start 0xFFFFFFFE with
  // length 2 stops at 0x100000000 but is filed with end 0xFFFFFFFF.
  const RangeKey key = {start, static_cast<U32>(std::min<U64>(stop, 0xFFFFFFFF))};
  auto cached = TheProfile().caches[kind].constFind(key);
  if (cached != TheProfile().caches[kind].constEnd())
    return cached.value();
  U64 value = 0;
  switch (kind) {
    case kFetchSum: value = FetchSum(start, stop); break;
    case kNotExecSum: value = NotExecSum(start, stop); break;
    case kCoveredInsts: value = CoveredInsts(start, stop); break;
    case kCoveredLines: value = CoveredLines(start, stop); break;
    case kCoverageState: value = CoverageState(start, stop); break;
    default: break;
  }
  // Shorter spans are computed afresh each time and need no invalidation. Cache entry and Record
  // belong together: Invalidate finds ranges through the tree alone, so an answer cached without
  // Record would outlive counter changes.
  if (stop - start > 4) {
    TheProfile().caches[kind].insert(key, value);
    Record(key);
  }
  return value;
}

bool HasSrcLoc(U32 address)
{
  return ElfApi::GetExactSrcLoc(address).IsUsable();
}

QRgb ColorOf(int id)
{
  return GetPrefColor(id).rgb();
}

}  // namespace

void CodeProfile_Init()
{
  if (!TheProfile().tablesTaken) {
    TheProfile().fetched = ProfilePages_Global();
    TheProfile().notExecuted = ProfilePages_TakeTable();
    TheProfile().tablesTaken = true;
  }
  CodeProfile_Reset();
}

void CodeProfile_Reset()
{
  TheProfile().totalFetched = 0;
  TheProfile().totalNotExecuted = 0;
  ProfilePages_FreePages(TheProfile().fetched);
  ProfilePages_FreePages(TheProfile().notExecuted);
  // Caches, recorded and tree are emptied together: were recorded to outlive the tree, Record
  // would skip the range and its later cached answers could no longer be found for invalidation.
  for (auto& cache : TheProfile().caches)
    cache.clear();
  TheProfile().recorded.clear();
  IntervalTree_Free(TheProfile().tree.root);
  TheProfile().tree = INTERVAL_TREE();
  IntervalList_Free(&TheProfile().found);
}

void CodeProfile_AddFetches(U32 count, const U32* addrs)
{
  if (count > kMaxRangeBytes) {
    LogSizeExceeded();
    return;
  }
  if (!addrs || !TheProfile().fetched)
    return;
  // With nothing cached there is nothing to forget.
  const bool invalidate = AnyCached();
  for (U32 i = 0; i < count; ++i) {
    const U32 a = addrs[i];
    if (a >= kFirstMarker)
      continue;
    ProfilePages_Increment(a);
    ++TheProfile().totalFetched;
    if (invalidate)
      Invalidate(a);
  }
}

void CodeProfile_SetCounts(U32 start, U32 count, U64 totalFetched, U64 totalNotExecuted, const U64* fetched,
                           const U64* notExecuted)
{
  if (count > kMaxRangeBytes) {
    LogSizeExceeded();
    return;
  }
  if (start == 0xFFFFFFFF || count == 0 || !fetched || !notExecuted)
    return;
  TheProfile().totalFetched = totalFetched;
  TheProfile().totalNotExecuted = totalNotExecuted;
  const U32 alignment = Core::InstAlignment();
  for (U32 i = 0; i < count; ++i) {
    // Entry i belongs to the i-th aligned step: from 0x8000 with alignment 2, entry 3 is 0x8006.
    const U64 position = U64(start) + U64(i) * alignment;
    if (position > 0xFFFFFFFF)
      break;
    const U32 a = static_cast<U32>(position);
    bool changed = false;
    // Writing and invalidating on a difference alone keeps the cached answers alive when the same
    // statistics arrive again.
    if (ProfilePages_Get(TheProfile().fetched, a) != fetched[i]) {
      ProfilePages_Set(TheProfile().fetched, a, fetched[i]);
      changed = true;
    }
    if (ProfilePages_Get(TheProfile().notExecuted, a) != notExecuted[i]) {
      ProfilePages_Set(TheProfile().notExecuted, a, notExecuted[i]);
      changed = true;
    }
    if (changed)
      Invalidate(a);
  }
}

U64 CodeProfile_TotalFetched()
{
  return TheProfile().totalFetched;
}

U64 CodeProfile_TotalNotExecuted()
{
  return TheProfile().totalNotExecuted;
}

U64 GetFetchCount(int address)
{
  // An address from 0x80000000 up arrives as a negative int; the cast restores its bits, so
  // -536870912 is 0xE0000000 again.
  return ProfilePages_Get(TheProfile().fetched, static_cast<U32>(address));
}

U64 GetNotExecCount(U32 address)
{
  return ProfilePages_Get(TheProfile().notExecuted, address);
}

U64 GetExecCount(U32 address)
{
  const U64 fetched = ProfilePages_Get(TheProfile().fetched, address);
  const U64 notExecuted = ProfilePages_Get(TheProfile().notExecuted, address);
  return fetched > notExecuted ? fetched - notExecuted : 0;
}

int GetInstCoverageState(U64 address)
{
  if (address > 0xFFFFFFFF)
    return kCoverageNotFetched;
  const U64 fetched = ProfilePages_Get(TheProfile().fetched, static_cast<U32>(address));
  const U64 notExecuted = ProfilePages_Get(TheProfile().notExecuted, static_cast<U32>(address));
  // This test has to precede the next one: with 0 fetched and 0 not executed, notExecuted >=
  // fetched holds as well.
  if (fetched == 0)
    return kCoverageNotFetched;
  if (notExecuted >= fetched)
    return kCoverageNeverExecuted;
  if (notExecuted == 0)
    return kCoverageAlwaysExecuted;
  return kCoveragePartlyExecuted;
}

bool IsInstCovered(U64 address)
{
  const int state = GetInstCoverageState(address);
  if (state == kCoveragePartlyExecuted)
    return true;
  return state == kCoverageAlwaysExecuted && !IsConditionalInst(static_cast<U32>(address));
}

bool IsConditionalInst(U32 address)
{
  U32 flags = 0;
  return InstFlags(address, &flags) && (flags & CORE_INST_CONDITIONAL) != 0;
}

bool IsNopInst(U64 address)
{
  U32 flags = 0;
  return Core::IsInstAddr(address) && InstFlags(address, &flags) && (flags & CORE_INST_NOP) != 0;
}

QRgb GetInstCoverageColor(U64 address)
{
  const int state = GetInstCoverageState(address);
  if (state == kCoverageNotFetched)
    return kNotFetchedColor;
  if (IsConditionalInst(static_cast<U32>(address)) &&
      (state == kCoverageNeverExecuted || state == kCoverageAlwaysExecuted))
    return ColorOf(COLOR_EXEC_PROFILE_BAD_INSTR);
  return ColorOf(COLOR_EXEC_PROFILE_GOOD_INSTR);
}

U64 ProfileAnalyzeRange(U32 start, U32 end)
{
  return RangeAnswer(kFetchSum, start, end);
}

U64 GetRangeNotExecCount(U32 start, U32 end)
{
  return RangeAnswer(kNotExecSum, start, end);
}

U64 GetRangeExecCount(U32 start, U32 end)
{
  const U64 fetched = ProfileAnalyzeRange(start, end);
  const U64 notExecuted = GetRangeNotExecCount(start, end);
  // Clamped over the whole range, not per instruction: 2 fetched with 3 not executed and 5 fetched
  // with 1 not executed give 7 - 4 = 3, while GetExecCount would add up to 0 + 4.
  return fetched > notExecuted ? fetched - notExecuted : 0;
}

U64 GetRangeCoveredInstCount(U32 start, U32 end)
{
  return RangeAnswer(kCoveredInsts, start, end);
}

U64 GetRangeCoveredLineCount(U32 start, U32 end)
{
  return RangeAnswer(kCoveredLines, start, end);
}

int GetRangeCoverageState(U32 start, U32 end)
{
  // A single instruction is answered on the four-value scale of GetInstCoverageState, where 1
  // means never executed, and not on the range scale, where 1 means fully covered. Callers have to
  // tell the two apart by start == end.
  if (start == end && start != 0 && start != 0xFFFFFFFF)
    return GetInstCoverageState(start);
  return static_cast<int>(RangeAnswer(kCoverageState, start, end));
}

QRgb GetRangeCoverageColor(U32 start, U32 end)
{
  if (start == end)
    return GetInstCoverageColor(start);
  switch (GetRangeCoverageState(start, end)) {
    case 0: return kNotFetchedColor;
    case 1: return ColorOf(COLOR_EXEC_PROFILE_GOOD_INSTR);
    default: return ColorOf(COLOR_EXEC_PROFILE_BAD_INSTR);
  }
}

U64 GetRangeFetchedInstCount(U32 start, U32 size)
{
  if (size == 0)
    return HasSrcLoc(start) ? 1 : 0;
  if (size > kMaxRangeBytes) {
    LogSizeExceeded();
    return 0;
  }
  U64 n = 0;
  ForEachPosition(start, U64(start) + size, [&](U32 a) { n += ProfilePages_Get(TheProfile().fetched, a) > 0 ? 1 : 0; });
  return n;
}

U64 GetRangesFetchCount(const QAddrRanges& ranges)
{
  U64 sum = 0;
  // Each range is answered on its own, through the cache where it is long enough; addresses that
  // two ranges share are counted twice.
  for (const CAddrRange& r : ranges)
    sum += ProfileAnalyzeRange(r.start, static_cast<U32>(std::min<U64>(r.GetEnd(), 0xFFFFFFFF)));
  return sum;
}

U64 GetRangesFetchedInstCount(const QAddrRanges& ranges)
{
  U64 sum = 0;
  for (const CAddrRange& r : ranges)
    sum += GetRangeFetchedInstCount(r.start, r.size);
  return sum;
}

U64 GetRangesFetchedLineCount(const QAddrRanges& ranges)
{
  // A set, so a line reached from several instructions or ranges counts once.
  std::set<U32> lines;
  for (const CAddrRange& r : ranges) {
    // Such an entry ends the walk, as an oversized one does below; lines collected up to then
    // still count.
    if (r.start >= 0xFFFFFFFE || (r.start == 0 && r.size == 0))
      break;
    if (r.size > kMaxRangeBytes) {
      LogSizeExceeded();
      break;
    }
    if (r.size == 0)
      return HasSrcLoc(r.start) ? 1 : 0;
    ForEachPosition(r.start, r.GetEnd(), [&](U32 a) {
      if (ProfilePages_Get(TheProfile().fetched, a) == 0)
        return;
      const CSrcLoc loc = ElfApi::GetExactSrcLoc(a);
      if (loc.IsUsable())
        lines.insert(loc.line);
    });
  }
  return lines.size();
}
