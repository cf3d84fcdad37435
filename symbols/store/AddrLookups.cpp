// Lookups by address: the source locations of an address with the
// nearest-address fallback, the mapped addresses around it, its source file
// and label, and the program's entry, base and main function.
#include "symbols/store/StoreInternal.h"

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"


#include <algorithm>

namespace ElfApi {

namespace {

// Works on its own copy. GetSrcLoc and GetLastSrcLoc depend on this order, as they take the first
// and last element for smallest and largest.
QSrcLocs Sorted(QSrcLocs locs)
{
  if (locs.size() > 1)
    std::sort(locs.begin(), locs.end());
  return locs;
}

}  // namespace

QString GetAddrLabel(U64 address, bool exact)
{
  SymbolStoreLocker lock;
  const CoreServices& core = GetCoreServices();
  CoreFunctionRow row, labelled;
  const I32 index = core.FindFunctionIndex(address);
  if (index < 0 || !core.GetFunctionRow(index, &row))
    return QString();
  // Two steps: the row covering the address gives a label index, which leads to the row that owns
  // the label. The exact test below compares with that second row's start, not with the covering
  // row's.
  const I32 labelRow = core.GetLabelRow(row.labelIndex);
  if (labelRow < 0 || !core.GetFunctionRow(labelRow, &labelled))
    return QString();
  if (exact && labelled.start != address)
    return QString();
  return core.GetLabelName(labelRow);
}

ELF_SYM_HANDLE GetMainFunc()
{
  SymbolStoreLocker lock;
  return Store.ProgramFile ? ELF_GetMainFuncHandle(Store.ProgramFile) : 0;
}

I64 GetMainFuncAddr()
{
  SymbolStoreLocker lock;
  // GetMainFunc takes the lock again while it is held here, so the lock has to be re-entrant;
  // other queries nest in the same way.
  const ELF_SYM_HANDLE main = GetMainFunc();
  if (!main)
    return -1;
  const CAddrRange range = GetSymAddrRange(main);
  return range.start == 0xFFFFFFFF ? -1 : I64(range.start);
}

I64 GetEntryPoint()
{
  SymbolStoreLocker lock;
  if (!Store.ProgramFile || !ELF_IsOpen(Store.ProgramFile))
    return -1;
  if (ELF_GetRelocRegionCount() > 0)
    return ELF_GetEntryPointRelocated(Store.ProgramFile);
  return ELF_GetEntryPoint(Store.ProgramFile);
}

I64 GetProgramBaseAddr()
{
  SymbolStoreLocker lock;
  // -1 also stands for "none seen yet": the first block replaces it, and an empty list returns it.
  // Blocks at 0x8000 and 0x2000 give 0x2000.
  I64 lowest = -1;
  for (const CMemBlock& block : Store.ProgramDataBlocks)
    if (lowest < 0 || block.address < lowest)
      lowest = block.address;
  return lowest;
}

I64 GetSrcFileIdAtAddr(U32 address)
{
  SymbolStoreLocker lock;
  if (address == 0xFFFFFFFF)
    return -1;
  AddrIntervals found;
  Store.FileTree.FindOverlaps(address, address, found);
  // Where several file intervals hold the address, the last one the tree reports wins.
  return found.empty() ? -1 : I64(found.back().value);
}

QSrcLocs GetSrcLocsAtAddr(U32 address)
{
  SymbolStoreLocker lock;
  // 0 and 0xFFFFFFFF count as no address here, whereas GetExactSrcLoc looks up whatever it is
  // given.
  if (Store.AddrToSrcLocs.isEmpty() || address == 0 || address == 0xFFFFFFFF)
    return QSrcLocs();
  const QSrcLocs own = Store.AddrToSrcLocs.values(address);
  return Sorted(own.isEmpty() ? GetSrcLocsNearAddr(address) : own);
}

CSrcLoc GetSrcLoc(U32 address)
{
  const QSrcLocs locs = GetSrcLocsAtAddr(address);
  return locs.isEmpty() ? CSrcLoc() : locs.first();
}

CSrcLoc GetLastSrcLoc(U32 address)
{
  const QSrcLocs locs = GetSrcLocsAtAddr(address);
  return locs.isEmpty() ? CSrcLoc() : locs.last();
}

CSrcLoc GetPcSrcLoc(U32 address)
{
  SymbolStoreLocker lock;
  // From here on the row's address stands in for the one asked about, which may lie inside a row
  // and have no entry of its own.
  I64 row = GetNearRowAddr(address);
  // The inlined code's own row, not the call's row the load added.
  if (row >= 0 && Store.CallSiteRowAddrs.contains(static_cast<U32>(row))) {
    const I64 covering = GetCoveringRowAddr(address);
    if (covering >= 0 && Store.AddrToSrcLocs.contains(static_cast<U32>(covering)))
      row = covering;
  }
  if (row < 0)
    return CSrcLoc();
  const CSrcLoc statement = GetStmtSrcLoc(static_cast<U32>(row));
  // Without a statement row, value() supplies the location recorded last at the row.
  return statement.IsUsable() ? statement : Store.AddrToSrcLocs.value(static_cast<U32>(row));
}

CSrcLoc GetExactSrcLoc(U32 address)
{
  SymbolStoreLocker lock;
  return Store.AddrToSrcLocs.value(address);
}

CSrcLoc GetFirstRecordedSrcLoc(U32 address)
{
  SymbolStoreLocker lock;
  const QSrcLocs locs = Store.AddrToSrcLocs.values(address);
  // values() lists the newest first, so the last element is the oldest. If A was recorded before
  // B, the list is B, A and the answer is A.
  return locs.isEmpty() ? CSrcLoc() : locs.last();
}

bool HasSrcLoc(U32 address)
{
  SymbolStoreLocker lock;
  return Store.AddrToSrcLocs.contains(address) || !GetSrcLocsNearAddr(address).isEmpty();
}

bool RangeHasSrcLoc(const CAddrRange& range)
{
  SymbolStoreLocker lock;
  if (HasSrcLoc(range.start))
    return true;
  // -1 counts as 0xFFFFFFFF: inside a range that reaches the end of the address space.
  const U32 next = static_cast<U32>(GetNextMappedAddr(range.start));
  // The end is exclusive: for start 0x100 and size 0x10, a next mapped address of 0x10C counts and
  // 0x110 does not.
  return next < range.GetEnd();
}

I64 GetPrevMappedAddr(U32 address)
{
  SymbolStoreLocker lock;
  const QVector<U32>& mapped = Store.MappedAddrs;
  // The binary search needs MappedAddrs in ascending order. The result is strictly below the
  // address: with 0x10, 0x14 and 0x18 mapped, 0x14 gives 0x10, and 0x10 gives -1.
  auto i = std::lower_bound(mapped.begin(), mapped.end(), address);
  return i == mapped.begin() ? -1 : I64(*(i - 1));
}

I64 GetNextMappedAddr(U32 address)
{
  SymbolStoreLocker lock;
  const QVector<U32>& mapped = Store.MappedAddrs;
  // Strictly above, so a mapped address does not return itself: 0x14 gives 0x18 in the same list.
  auto i = std::upper_bound(mapped.begin(), mapped.end(), address);
  return i == mapped.end() ? -1 : I64(*i);
}

QStringList GetSymNames(const ELF_SYM_LIST& list)
{
  SymbolStoreLocker lock;
  QStringList names;
  for (ELF_SYM_HANDLE h : list) {
    // Null handles are dropped, so the names may be fewer than the handles and must not be matched
    // to them by index.
    if (!h)
      continue;
    QString name = GetSymName(h, 2);
    if (name.isEmpty())
      name = QString::fromUtf8(ELF_GetSymName(h));
    names.append(name);
  }
  return names;
}

QString GetAccessText(int access)
{
  // These are DWARF's accessibility codes; any other value gives empty text.
  switch (access) {
  case 1:
    return QStringLiteral("public");
  case 2:
    return QStringLiteral("protected");
  case 3:
    return QStringLiteral("private");
  default:
    return QString();
  }
}

}  // namespace ElfApi
