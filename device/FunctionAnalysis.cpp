/*
 * Walks an address range item by item through the core's disassembler, keeps each formatted line
 * by address, and keeps instruction counts by range. Every walk ends in DisassembleInstCached,
 * which fills the text cache as a side effect; GetInstText and IsInstTextCached only look there
 * and never disassemble. Counting takes another path: it asks the core whether each aligned
 * address is an instruction and stores no text. The two caches are plain globals without a lock,
 * shared by all functions here, and must be cleared together when the core's view of the code
 * changes.
 */
#include "device/FunctionAnalysis.h"

#include "core/AddrRange.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/Util.h"
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/ElfApi.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

constexpr U64 kMaxWalkSize = 100000000;
constexpr U64 kMaxSafeStartDistance = 10000;
constexpr U32 kTextSize = 128;

// Counts are keyed by the ranges themselves: a kind word (0 one range, 1 a
// list), then the pairs.
typedef QVector<U32> CountKey;

// Keyed by the signed address of the public calls; negative addresses are never stored.
QHash<I64, QString> instTexts;
QHash<CountKey, U64> instCounts;

U32 MinInstLength()
{
  return Core::GetStaticInfo().minInstLength;
}

// The first tab pads the mnemonic to the longest one; the next becomes a blank.
QString FormatInstText(const char* text)
{
  // With a longest mnemonic of 7, "MOV\tR0,\tR1" has p = 3 and pad = 5, so the operands start at
  // column 8; "ADDS\tR0" has p = 4 and pad = 4 and starts there too.
  QString s = QString::fromLatin1(text);
  const int p = s.indexOf('\t');
  if (p < 0)
    return s;
  const int pad = static_cast<int>(Core::GetStaticInfo().maxMnemonicLength) - p + 1;
  s.replace(p, 1, QString::fromLatin1(UTIL_GetSpaces(pad)));
  // The search resumes behind the inserted blanks: from 3 + 5 = 8 in the example.
  const int next = s.indexOf('\t', p + std::max(pad, 0));
  if (next >= 0)
    s.replace(next, 1, QStringLiteral(" "));
  return s;
}

// The item's length when the disassembler gave none: a cached instruction's,
// else the plug-in's decoding; else the failed result.
int FallbackLength(I64 address, int failed)
{
  if (address < 0 || address > 0xFFFFFFFF)
    return failed;
  CORE_INST_INFO info{};
  if (Core::GetCachedInstInfo(&info, static_cast<U32>(address)) == 0)
    return info.length;
  // The plug-in gets a zeroed record, whatever the failed cache lookup left in it.
  info = CORE_INST_INFO{};
  if (Core::AnalyzeInstAt(static_cast<U64>(address), &info) == 0)
    return info.length;
  return failed;
}

void WarnWalkLimit(U32 start)
{
  LogWarning("Size of function @ " + FormatHex(start, 0, true, false) + " exceeds limit for disassembly analysis");
}

// The walk of AnalyzeFunctionRange once the range was checked.
void Walk(U32 start, U32 end, U32 maxAddrs, U32* addrs)
{
  // An item never advances by less than the alignment, so that a missing
  // plug-in (minimum length 0) cannot stop the walk.
  const U64 minStep = std::max<U64>(Core::InstAlignment(), 1);
  U32 recorded = 0;
  // The 64-bit counter lets a range near the top of the address space end: 0xFFFFFFFE + 4 is
  // 0x100000002, past any end, where 32 bits would wrap to 2. A start inside an alignment unit is
  // walked from that unit's beginning.
  for (U64 a = Core::AlignDown(start); a < end;) {
    const int size = DisassembleInstCached(static_cast<I64>(a));
    // A full address buffer stops only the recording; the walk goes on, so that the texts of the
    // whole range get cached.
    if (addrs && recorded < maxAddrs)
      addrs[recorded++] = static_cast<U32>(a);
    a += std::max<U64>(size > 0 ? U64(size) : 0, minStep);
  }
}

U64 CountInstructions(U32 start, U32 end)
{
  const U32 alignment = Core::InstAlignment();
  U64 count = 0;
  // Steps by the alignment, not by item length: with alignment 2, 0x100 to 0x108 asks about four
  // addresses, and a 4-byte instruction counts once if the core marks only its first half-word.
  for (U64 a = Core::AlignDown(start); a < end; a += alignment)
    count += Core::IsInstAddr(a) ? 1 : 0;
  return count;
}

}  // namespace

// Asks the disassembler on every call, even for a cached address, and overwrites the stored text.
// Text is stored only when the disassembler gives both a length and a non-empty line; with a
// fallback length, an older text of that address stays.
int DisassembleInstCached(I64 address)
{
  char text[kTextSize];
  std::memset(text, 0, sizeof text);
  int result = Core::DisassembleItem(static_cast<U64>(address), text, kTextSize);
  text[kTextSize - 1] = '\0';
  if (result >= 1) {
    if (address >= -1 && text[0] != '\0') {
      const QString formatted = FormatInstText(text);
      if (address >= 0)
        instTexts.insert(address, formatted);
    }
  } else {
    result = FallbackLength(address, result);
  }
  // Turns a failed result, zero or negative, into the minimum length, so callers can't tell a
  // failure from a short item.
  return std::max(result, static_cast<int>(MinInstLength()));
}

QString GetInstText(I64 address)
{
  if (address < 0)
    return QString();
  return instTexts.value(address);
}

bool IsInstTextCached(U32 address)
{
  return instTexts.contains(address);
}

void ClearDisassemblyCache()
{
  instTexts.clear();
  instCounts.clear();
}

int AnalyzeFunctionRange(U32 start, U32 end, U32 maxAddrs, U32* addrs)
{
  // Must come before the subtraction below, which is unsigned and would turn a reversed range into
  // a huge size.
  if (end <= start)
    return -1;
  if (end - start >= kMaxWalkSize) {
    WarnWalkLimit(start);
    return -1;
  }
  Walk(start, end, maxAddrs, addrs);
  return 0;
}

U32 AnalyzeFunctionRanges(U32 count, const U32* ranges)
{
  U32 walked = 0;
  for (U32 i = 0; ranges && i < count; ++i) {
    const U32 start = ranges[2 * i];
    const U32 end = ranges[2 * i + 1];
    // A bad pair is passed over and the rest are still walked; the return value is how the caller
    // learns of it.
    if (end <= start)
      continue;
    if (end - start >= kMaxWalkSize) {
      WarnWalkLimit(start);
      continue;
    }
    Walk(start, end, 0, nullptr);
    ++walked;
  }
  return walked;
}

int AnalyzeFunction(U32 address)
{
  const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(address, false);
  if (!function)
    return -1;
  const CAddrRange range = ElfApi::GetSymAddrRange(function);
  if (range.start == 0 || range.size == 0)
    return -1;
  // A range reaching past the address space ends at 0 or below its start.
  return AnalyzeFunctionRange(range.start, range.start + range.size, 0, nullptr);
}

U64 GetInstCount(U32 start, U32 end)
{
  if (end < start)
    return 0;
  if (end - start >= kMaxWalkSize) {
    // Returns ahead of the cache, so a range this large is reported again at each call.
    LogError("Size of function @ " + FormatHex(start, 0, true, false) +
             " exceeds limit for instruction count analysis");
    return 0;
  }
  // The leading 0 keeps this key apart from a one-pair list, whose key is 1 followed by the same
  // two addresses.
  const CountKey key = {0, start, end};
  auto cached = instCounts.constFind(key);
  if (cached != instCounts.constEnd())
    return cached.value();
  const U64 count = CountInstructions(start, end);
  instCounts.insert(key, count);
  return count;
}

U64 GetInstCountOfRanges(U32 count, const U32* ranges)
{
  if (count == 0 || !ranges)
    return 0;
  CountKey key;
  key.reserve(static_cast<int>(2 * count + 1));
  key.append(1);
  for (U32 i = 0; i < 2 * count; ++i)
    key.append(ranges[i]);
  auto cached = instCounts.constFind(key);
  if (cached != instCounts.constEnd())
    return cached.value();
  U64 sum = 0;
  // Each range also enters the cache by itself, so lists sharing a range reuse its count. These
  // calls insert into the hash, so the iterator from above must not be used after them.
  for (U32 i = 0; i < count; ++i)
    sum += GetInstCount(ranges[2 * i], ranges[2 * i + 1]);
  instCounts.insert(key, sum);
  return sum;
}

U64 GetSafeDisassemblyStart(U64 pc, bool* found)
{
  bool any = false;
  if (found)
    *found = false;
  // Only an address within 32 bits whose byte can be read from the program file has a start to
  // look for.
  if (pc > 0xFFFFFFFF || !ElfApi::ReadProgramData(CAddrRange(static_cast<U32>(pc), 1)))
    return pc;
  U64 best = 0;
  const I32 row = Core::FindMapIndex(pc);
  if (const Core::MAP_ROW* r = Core::GetMapRow(row)) {
    // Capped at the PC so that the distance computed below can't underflow.
    best = std::min(Core::AlignDown(r->start), pc);
    any = true;
  }
  ELF_FILE* file = Core::GetProgramFile();
  const I32 symbol = file ? ELF_FindSymByAddr(file, static_cast<U32>(pc), false) : -1;
  if (const ELF_SYMBOL* s = symbol >= 0 ? ELF_GetSymEntry(file, static_cast<U32>(symbol)) : nullptr) {
    const U64 start = std::min(Core::AlignDown(s->st_value), pc);
    // The later start wins, being nearer: for a row at 0x1000, a function at 0x1200 and PC 0x1234
    // it is 0x1200, 52 bytes back.
    best = any ? std::max(best, start) : start;
    any = true;
  }
  if (!any)
    return pc;
  if (found)
    *found = true;
  if (pc - best <= kMaxSafeStartDistance)
    return best;
  LogWarning("A safe disassembly start address for PC " + FormatHex(pc, 0, true, false) +
             " could not be determined. Disassembling from PC.");
  return pc;
}
