// Source places of symbols and of addresses without a place of their own,
// the naming of units without a real file name, data addresses, and two
// accessors of the store's scalars.
#include "symbols/store/StoreInternal.h"

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"

#include <algorithm>

namespace ElfApi {

namespace {

// The row of the core module's function table that carries the label of
// the row covering the address is marked as data.
bool IsDataRowAt(U64 address)
{
  const CoreServices& core = GetCoreServices();
  CoreFunctionRow row, labelled;
  const I32 index = core.FindFunctionIndex(address);
  if (index < 0 || !core.GetFunctionRow(index, &row))
    return false;
  const I32 labelRow = core.GetLabelRow(row.labelIndex);
  return labelRow >= 0 && core.GetFunctionRow(labelRow, &labelled) && labelled.kind == 1;
}

CSrcLoc NewestLocAt(I64 address)
{
  // The guard keeps -1 from turning into the key 0xFFFFFFFF. Of several places at one address,
  // value() returns the one inserted last.
  return address < 0 ? CSrcLoc() : Store.AddrToSrcLocs.value(static_cast<U32>(address));
}

}  // namespace

// Answers 1 for data, 0 for the address where a source line begins, and -1 for everything else.
// With rows for one line at 0x100 and 0x120, only 0x100 gives 0. Data is tested first, so it wins
// over line information.
I32 ClassifyAddr(U64 address)
{
  if (IsDataRowAt(address))
    return 1;
  const ELF_SYM_HANDLE symbol = GetElfSymAtAddr(static_cast<U32>(address));
  if (symbol && GetSymTag(symbol) == ELF_STT_OBJECT)
    return 1;
  const CSrcLoc loc = GetExactSrcLoc(static_cast<U32>(address));
  if (loc.IsInvalid() || loc.IsEmpty())
    return -1;
  // The line's lowest address of all its rows, statements or not.
  const QList<U32> addresses = Store.SrcLocToAddrs.values(CSrcLineKey(loc));
  // The list must not be empty before its minimum is read. The comparison uses the full 64-bit
  // address, so one beyond 32 bits gives -1 even when its low half matches a row.
  return !addresses.isEmpty() && *std::min_element(addresses.begin(), addresses.end()) == address ? 0 : -1;
}

AttrLine ReadAttrLine(ELF_SYM_HANDLE handle, I32 attribute)
{
  AttrLine read;
  ELF_ENTRY* entry = ELF_GetSymDie(handle);
  U32 found = 0;
  const U64 line = entry ? ELF_GetAttrValue(entry, static_cast<U16>(attribute), &found) : 0;
  // The flag decides, not the line, so an attribute whose value is 0 still counts as read.
  if (!found)
    return read;
  const U16 fileAttribute = attribute == kAttrDeclLine ? kAttrDeclFile : kAttrCallFile;
  read.found = true;
  read.line = static_cast<U32>(line);
  read.file = GetSrcFileId(QString::fromUtf8(ELF_GetDeclFileName(entry, fileAttribute)));
  return read;
}

// Completes what ReadAttrLine found. Without the attribute, a call line is sought among the
// enclosing function's lines, and a declaration line at the symbol's own address.
CSrcLoc FinishAttrSrcLoc(ELF_SYM_HANDLE handle, I32 attribute, const AttrLine& read)
{
  if (!read.found)
    return attribute == kAttrCallLine ? GetSrcLocInEnclosingFunc(handle) : GetSrcLocAtSymAddr(handle);
  U32 id = read.file;
  // For these two identifiers the file is taken from the newest row at the symbol's address, while
  // the line from the attribute is kept.
  if (id == 0xFFFFFFFE || id == 0xFFFFFFFF)
    id = NewestLocAt(GetSymAddr(handle)).file;
  return CSrcLoc(id, read.line, 0);
}

CSrcLoc GetAttrSrcLoc(ELF_SYM_HANDLE handle, I32 attribute)
{
  if (!handle)
    return CSrcLoc();
  if (attribute != kAttrDeclLine && attribute != kAttrCallLine)
    return GetSrcLocAtSymAddr(handle);
  return FinishAttrSrcLoc(handle, attribute, ReadAttrLine(handle, attribute));
}

CSrcLoc GetSrcLocAtSymAddr(ELF_SYM_HANDLE handle)
{
  return Store.AddrToSrcLocs.value(static_cast<U32>(GetSymAddr(handle)));
}

CSrcLoc GetSrcLocInEnclosingFunc(ELF_SYM_HANDLE handle)
{
  const I64 address = GetSymAddr(handle);
  SymbolStoreLocker lock;
  const ELF_SYM_HANDLE function = GetEnclosingScope(handle, 2, kFuncScopeTags, Store.EnclosingFuncCache);
  if (!function)
    return CSrcLoc();
  const CAddrRange range = GetSymAddrRange(function);
  const CSrcLoc first = GetSrcLoc(range.start);
  // The range's end is one past the function, so the nearest mapped address before it stands for
  // the function's last row.
  const I64 lastAddress = GetPrevMappedAddr(static_cast<U32>(range.GetEnd()));
  const CSrcLoc last = GetLastSrcLoc(static_cast<U32>(lastAddress));
  const QSrcLocs locs = GetSrcLocsAtAddr(static_cast<U32>(address));
  for (auto loc = locs.crbegin(); loc != locs.crend(); ++loc)
    if (loc->file == first.file && loc->line >= first.line && loc->line <= last.line)
      return *loc;
  return CSrcLoc();
}

I64 GetCoveringRowAddr(U32 address)
{
  // The search needs the spans sorted by start. With spans 0x100 to 0x110 and 0x120 to 0x130,
  // address 0x108 gives 0x100, while 0x118 falls in the gap and gives -1.
  const std::vector<LineRowSpan>& spans = Store.LineRowSpans;
  auto after = std::upper_bound(spans.begin(), spans.end(), address,
                                [](U32 a, const LineRowSpan& span) { return a < span.start; });
  if (after == spans.begin())
    return -1;
  const LineRowSpan& span = *(after - 1);
  return address < span.end ? I64(span.start) : -1;
}

I64 GetNearRowAddr(U32 address)
{
  if (Store.AddrToSrcLocs.contains(address))
    return address;
  // These two addresses count only when they have a row of their own, which was tested just
  // before; no neighbour is sought for them.
  if (address == 0 || address == 0xFFFFFFFF)
    return -1;
  // A row covers the address up to the next row, across the boundaries of
  // inline expansions in between: its line is the address's line.
  const I64 row = GetCoveringRowAddr(address);
  if (row >= 0 && Store.AddrToSrcLocs.contains(static_cast<U32>(row)))
    return row;
  const ELF_SYM_HANDLE function = GetFuncAtAddr(address, false);
  if (!function)
    return -1;
  const I64 previous = GetPrevMappedAddr(address);
  // The previous row is used only within the same function or expansion and at most 256 bytes
  // back: a row at 0x1000 serves 0x1100 but not 0x1101. The test for -1 has to come before the
  // casts.
  if (previous == -1 || GetFuncAtAddr(static_cast<U32>(previous), false) != function ||
      address - static_cast<U32>(previous) >= 257)
    return -1;
  return previous;
}

QSrcLocs GetSrcLocsNearAddr(U32 address)
{
  const I64 row = GetNearRowAddr(address);
  return row < 0 ? QSrcLocs() : Store.AddrToSrcLocs.values(static_cast<U32>(row));
}

U32 FindSrcFileIdByName(const QString& fileName)
{
  // Of several files with this name the smallest identifier wins, so that
  // the choice does not depend on the hash table's order.
  U32 best = 0xFFFFFFFF;
  bool found = false;
  for (auto i = Store.SrcFileNames.constBegin(); i != Store.SrcFileNames.constEnd(); ++i) {
    // Names are compared without regard to case, and identifiers that are keys in the redirect
    // table are passed over even if their name matches.
    if (Store.SrcFileRedirects.contains(i.key()) || i.value().compare(fileName, Qt::CaseInsensitive) != 0)
      continue;
    if (!found || i.key() < best)
      best = i.key();
    found = true;
  }
  return best;
}

I64 GetUnitSrcFileId(ELF_SYM_HANDLE unit)
{
  SymbolStoreLocker lock;
  // GetSrcFileIdAtAddr below relies on these ranges, so they are built before the first lookup.
  if (Store.SrcFileAddrRange.isEmpty())
    BuildSrcFileRanges();
  const QAddrRanges ranges = GetSymAddrRanges(unit);
  // Only the unit's first range is consulted; a unit without ranges is looked up at address 0.
  return GetSrcFileIdAtAddr(ranges.isEmpty() ? 0 : ranges.first().start);
}

QString GetEngineSymName(ELF_SYM_HANDLE handle)
{
  QString name = QString::fromUtf8(ELF_GetSymName(handle));
  // Such units carry a placeholder, possibly behind a directory, so the end of the name is tested.
  // The path of the file at the unit's code replaces it; if none is found, the engine's name
  // stays.
  if (GetSymTag(handle) == kTagCompileUnit &&
      (name.endsWith(QLatin1String("<built-in>")) || name.endsWith(QLatin1String("<stdin>")))) {
    const I64 id = GetUnitSrcFileId(handle);
    if (id != -1)
      name = GetSrcFilePath(static_cast<U32>(id));
  }
  return name;
}

QString GetProgramPath()
{
  SymbolStoreLocker lock;
  return Store.ProgramPath;
}

I32 GetByteOrder()
{
  SymbolStoreLocker lock;
  // The answer 2 means that there is no program file, or none with a valid slot in the engine.
  if (!Store.ProgramFile || ELF_GetSlot(Store.ProgramFile) < 0)
    return 2;
  return static_cast<I32>(ELF_GetByteOrder(Store.ProgramFile));
}

U32 GetSrcLanguage()
{
  SymbolStoreLocker lock;
  return Store.SrcLanguage;
}

}  // namespace ElfApi
