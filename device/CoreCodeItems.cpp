/*
 * Decides where instructions and data items start, how long they are, and which text and symbol
 * belong to them. The map table has the first word: an address in a data row is no instruction
 * start, and elsewhere the cached length decides. Disassembly asks the plug-in and then cuts the
 * item at the next map row, program section or shown address. LookupLiteralSymbol reads the word
 * at an address and, where no relocation answers, hands it to LookupSymbol. The shown address is
 * shared state and therefore atomic.
 */
#include "device/CoreCodeItems.h"

#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "symbols/elf/ElfRanges.h"
#include "symbols/elf/ElfReloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The largest value lies below no item end, so FirstBoundaryInside needs no special test for an
// unset shown address.
constexpr U64 kNone = ~U64(0);
constexpr U32 kBranch = CORE_INST_BRANCH;
constexpr U32 kCall = CORE_INST_CALL;
constexpr U32 kLeavesFlow = CORE_INST_LEAVES_FLOW;
// DisassembleToText takes no size from its caller, so the buffer passed to it must hold at least
// this much.
constexpr U32 kTextSize = 128;

std::atomic<U64> shownAddress{kNone};

// A cached entry the walks accept: the module is set up, the page exists
// and the length is not negative.
bool CachedLength(U64 address, I32* length)
{
  if (!Core::IsInitialised() || address > 0xFFFFFFFF)
    return false;
  CORE_INST_INFO info{};
  Core::GetCachedInstInfo(&info, static_cast<U32>(address));
  *length = info.length;
  return info.length >= 0;
}

bool IsInstStart(U64 address)
{
  I32 length = 0;
  return !Core::IsInDataRow(address) && CachedLength(address, &length) && length != 0;
}

// The entry of an instruction address: from the cache, else from the plug-in.
bool EntryAt(U64 address, CORE_INST_INFO* info)
{
  if (address <= 0xFFFFFFFF && Core::GetCachedInstInfo(info, static_cast<U32>(address)) == 0)
    return true;
  *info = CORE_INST_INFO{};
  return Core::AnalyzeInstAt(address, info) >= 0 && info->length > 0;
}

// Names starting with $ include the ARM mapping symbols $a, $t and $d, which mark kinds of content
// and name nothing. LookupSymbol gives up on such a name and does not search for another.
bool IsLocalLabel(const char* name)
{
  return std::strncmp(name, ".L", 2) == 0 || name[0] == '$' || name[0] == '?';
}

bool IsFunctionKind(U32 kind)
{
  return kind == Core::kSymKindFunction || kind == Core::kSymKindThumbFunction || kind == Core::kSymKindAnyTyped ||
         kind == Core::kSymKindAny;
}

// The first boundary strictly inside (address, address + length), in the
// order the boundaries are tried; 0 when none.
U64 FirstBoundaryInside(U64 address, U64 itemEnd)
{
  auto inside = [&](U64 b) { return b > address && b < itemEnd; };
  U64 nextRow = Core::GetCodeEnd();
  const I32 row = Core::FindMapIndex(address);
  if (row >= 0) {
    nextRow = Core::GetMapRowEnd(row);
  } else {
    for (U32 r = 0; r < Core::GetMapRowCount(); ++r) {
      if (Core::GetMapRow(static_cast<I32>(r))->start > address) {
        nextRow = Core::GetMapRow(static_cast<I32>(r))->start;
        break;
      }
    }
  }
  if (inside(nextRow))
    return nextRow;
  for (U32 s = 0; s < Core::GetProgramSectionCount(); ++s) {
    const U64 start = Core::GetProgramSection(s)->start;
    if (inside(start))
      return start;
  }
  const U64 shown = shownAddress.load();
  // 0 can stand for "none" because a boundary inside the item is greater than its address.
  return inside(shown) ? shown : 0;
}

int Disassemble(U64 address, char* text, U32 size, bool extended)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api)
    return -1;
  const CORE_DisassembleFunc dataSlot = extended ? api->DisassembleDataEx : api->DisassembleData;
  const bool data = Core::IsInDataRow(address);
  const CORE_DisassembleFunc slot = data ? dataSlot : extended ? api->DisassembleInstEx : api->DisassembleInst;
  if (!slot)
    return -1;
  const U32 itemSize = data ? Core::GetDataItemSize(address) : Core::GetInstLength(address);
  const int result = slot(address, itemSize, text, size);
  if (result < 1)
    return result;
  // A 4-byte instruction at 0x100 with a section starting at 0x102 is clipped to 2; the data slot
  // then overwrites the instruction's text with that of the 2 bytes.
  const int clipped = Core::ClipItemLength(address, result);
  if (clipped == result)
    return result;
  // Cut by a boundary: the part before it is shown as data.
  if (dataSlot)
    dataSlot(address, static_cast<U32>(clipped), text, size);
  return clipped;
}

const char* SymbolName(ELF_FILE* file, I32 index)
{
  return ELF_GetSymName(ELF_MakeSymHandle(file, index));
}

}  // namespace

namespace Core {

void SetShownAddress(U64 address)
{
  shownAddress.store(address);
}

U64 GetShownAddress()
{
  return shownAddress.load();
}

bool IsInstAddr(U64 address)
{
  return IsInstStart(address);
}

U32 GetDataItemSize(U64 address)
{
  const I32 row = FindMapIndex(address);
  const MAP_ROW* r = GetMapRow(row);
  if (!r || r->kind != 1)
    return 0;
  const U64 end = GetMapRowEnd(row);
  if (end <= address)
    return 0;
  // The last item of a row can be shorter than a word: with a row end of 0x206 and 4-byte words,
  // the item at 0x204 has 2 bytes.
  return static_cast<U32>(std::min<U64>(end - address, GetStaticInfo().wordSize));
}

I32 GetPrevInstAddr(U64 address, U64* prev)
{
  const U64 alignment = InstAlignment();
  const U64 maxLength = GetStaticInfo().maxInstLength;
  if (alignment > maxLength)
    return -1;
  const U64 a = AlignDown(address);
  // Takes the nearest start within the longest instruction length: from 0x1003 with alignment 2
  // and length 4 it tries 0x1000 and 0xFFE. The test at < a ends the walk when the subtraction
  // wraps below address 0.
  for (U64 at = a - alignment; at < a && a - at <= maxLength; at -= alignment) {
    if (IsInstStart(at)) {
      if (prev)
        *prev = at;
      return 0;
    }
  }
  return -1;
}

I32 GetNextInstAddr(U64 address, U64* next)
{
  const U64 alignment = InstAlignment();
  const U64 maxLength = GetStaticInfo().maxInstLength;
  if (alignment > maxLength)
    return -1;
  for (U64 at = AlignDown(address) + alignment; at > address && at - address <= maxLength; at += alignment) {
    if (IsInstStart(at)) {
      if (next)
        *next = at;
      return 0;
    }
  }
  return -1;
}

U8 GetItemSize(U64 address)
{
  if (IsInstStart(address))
    return static_cast<U8>(GetInstLength(address));
  // Not an instruction start, so the item is the gap up to the next one: 0x102 inside a 4-byte
  // instruction at 0x100, followed by one at 0x104, gives 2. The gap is no longer than the longest
  // instruction.
  U64 next = 0;
  if (GetNextInstAddr(address, &next) == 0)
    return static_cast<U8>(next - address);
  return static_cast<U8>(GetStaticInfo().minInstLength);
}

U32 GetItemLength(U64 address)
{
  return IsInDataRow(address) ? GetDataItemSize(address) : GetItemSize(address);
}

bool IsStraightLine(U64 start, U64 end)
{
  // Instruction by instruction, as the code runs: an instruction whose
  // entry is not known could leave the range, a return among them.
  for (U64 at = AlignDown(start); at < end;) {
    CORE_INST_INFO info{};
    if (IsInDataRow(at) || !EntryAt(at, &info))
      return false;
    // A call is let through because the flow comes back behind it; any other branch ends the
    // straight line.
    if ((info.flags & kLeavesFlow) || ((info.flags & kBranch) && !(info.flags & kCall)))
      return false;
    at += static_cast<U64>(info.length);
  }
  return true;
}

bool IsReturnInst(U64 address)
{
  CORE_INST_INFO info{};
  return EntryAt(address, &info) && (info.flags & CORE_INST_RETURN) != 0;
}

int ClipItemLength(U64 address, int length)
{
  // Zero and negative results of the plug-in are passed on unchanged.
  if (length <= 0)
    return length;
  const U64 boundary = FirstBoundaryInside(address, address + static_cast<U64>(length));
  return boundary ? static_cast<int>(boundary - address) : length;
}

int DisassembleItem(U64 address, char* text, U32 size)
{
  return text ? Disassemble(address, text, size, true) : -1;
}

int DisassembleToText(U64 address, char* text)
{
  return text ? Disassemble(address, text, kTextSize, false) : -1;
}

I32 LookupSymbol(U64 address, bool exact, U32 kind, const char** name, U64* start, U64* end)
{
  ELF_FILE* file = GetProgramFile();
  if (!file || address > 0xFFFFFFFF)
    return -1;
  const U32 a = static_cast<U32>(address);
  I32 found = -1;
  bool function = false;
  if (IsFunctionKind(kind)) {
    // Index 0 is the null symbol of an ELF symbol table, hence s > 0 below.
    const I32 s = ELF_FindSymByAddr(file, a, true);
    const ELF_SYMBOL* sym = s > 0 ? ELF_GetSymEntry(file, static_cast<U32>(s)) : nullptr;
    // Both sides are aligned because a Thumb function's symbol value has bit 0 set: 0x1001 has to
    // match address 0x1000 exactly.
    if (sym && (!exact || AlignDown(sym->st_value) == AlignDown(a))) {
      found = s;
      function = true;
    }
  }
  if (found < 0 && (kind == kSymKindObject || kind == kSymKindAnyTyped || kind == kSymKindAny))
    found = ELF_FindSymByAddrAndType(file, a, exact, kSymKindObject);
  if (found < 0 && (kind == kSymKindNoType || kind == kSymKindAny))
    found = ELF_FindSymByAddrAndType(file, a, exact, kSymKindNoType);
  const ELF_SYMBOL* sym = found >= 0 ? ELF_GetSymEntry(file, static_cast<U32>(found)) : nullptr;
  const char* symName = sym ? SymbolName(file, found) : nullptr;
  if (!symName || !*symName || IsLocalLabel(symName))
    return -1;
  U64 symStart = sym->st_value;
  if (function && symStart != 0xFFFFFFFE && symStart != 0xFFFFFFFF)
    symStart = AlignDown(symStart);
  if (name)
    *name = symName;
  if (start)
    *start = symStart;
  if (end)
    *end = symStart + sym->st_size;
  return found;
}

I32 LookupLiteralSymbol(U64 address, bool exact, U32 kind, const char** name, U64* word, U64* end)
{
  U8 bytes[4];
  if (!ReadImageBytes(address, 4, bytes))
    return -1;
  // A pointer is data: on a big-endian Cortex-M (BE8) data is big-endian
  // while instructions stay little-endian.
  const bool big = GetConfig().dataEndianness == 1;
  // The bytes 00 10 00 20 read as 0x20001000 in little-endian and as 0x00100020 in big-endian
  // order.
  const U32 w = big ? U32(bytes[0]) << 24 | U32(bytes[1]) << 16 | U32(bytes[2]) << 8 | bytes[3]
                    : U32(bytes[3]) << 24 | U32(bytes[2]) << 16 | U32(bytes[1]) << 8 | bytes[0];
  if (word)
    *word = w;
  const char* relocName = nullptr;
  U32 relocValue = 0;
  const U32 reloc = address <= 0xFFFFFFFF ? ELF_GetRelocSym(static_cast<U32>(address), &relocName, &relocValue)
                                          : 0xFFFFFFFF;
  if (reloc != 0xFFFFFFFF) {
    const bool named = relocName && *relocName;
    // A relocation names the symbol directly and goes before a search by value. An exact request
    // takes it only when its value equals the stored word and, if a name is wanted, it has one.
    if (!exact || (relocValue == w && (!name || named))) {
      if (name)
        *name = relocName;
      if (end) {
        const ELF_SYMBOL* sym = ELF_GetSymEntry(GetProgramFile(), reloc);
        *end = U64(relocValue) + (sym ? sym->st_size : 0);
      }
      return static_cast<I32>(reloc);
    }
  }
  // 0 tells the caller that the word was read but no symbol belongs to it, unlike -1 for
  // unreadable memory.
  if (w == 0)
    return 0;
  U64 start = 0;
  const I32 found = LookupSymbol(w, exact, kind, name, &start, end);
  // Even a lookup that is not exact has to end on a symbol starting at the word itself.
  // LookupSymbol may already have filled name and end, so they count only when the result is
  // positive.
  return found >= 1 && start == w ? found : 0;
}

}  // namespace Core
