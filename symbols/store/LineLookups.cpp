// Lookups by source line: a line's addresses and instruction blocks, where a
// breakpoint can go, the neighbouring code lines and the target of a
// source-level step.
#include "symbols/store/StoreInternal.h"

#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"

#include <QSet>

#include <algorithm>

namespace ElfApi {

namespace {

bool HasCode(U32 file, U32 line)
{
  return Store.SrcLocToAddrs.contains(CSrcLineKey(file, line));
}

bool ListsLine(const QSrcLocs& locs, const CSrcLoc& loc)
{
  return std::any_of(locs.begin(), locs.end(), [&](const CSrcLoc& l) { return l.SameLine(loc); });
}

// A pair of the line tables from a statement row; every pair is one in a
// program whose line tables mark none.
bool IsStatement(bool marked)
{
  return marked || !Store.HasStmtRows;
}

QAddrList Sorted(QAddrList addrs)
{
  if (addrs.size() > 1)
    std::sort(addrs.begin(), addrs.end());
  return addrs;
}

// Every address of the line, statement or not: the code the line covers.
QAddrList AllAddrsOfLine(const CSrcLoc& loc)
{
  return Sorted(Store.SrcLocToAddrs.values(CSrcLineKey(loc)));
}

}  // namespace

QAddrList GetAddrsOfSrcLoc(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  QAddrList statements, others;
  Store.SrcLocToAddrs.ForEachMarkedValue(CSrcLineKey(loc), [&](U32 a, bool marked) {
    (IsStatement(marked) ? statements : others).append(a);
    return true;
  });
  return Sorted(statements.isEmpty() ? others : statements);
}

QAddrList GetBreakAddrsOfSrcLoc(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  QAddrList result;
  QSet<ELF_SYM_HANDLE> scopes;
  for (U32 a : GetAddrsOfSrcLoc(loc)) {
    const ELF_SYM_HANDLE scope = GetFuncAtAddr(a, false);
    if (!scopes.contains(scope)) {
      scopes.insert(scope);
      result.append(a);
    }
  }
  return result;
}

CSrcLoc GetStmtSrcLoc(U32 address)
{
  SymbolStoreLocker lock;
  CSrcLoc found;
  if (address == 0 || address == 0xFFFFFFFF)
    return found;
  const auto last = Store.LastStmtLocs.constFind(address);
  if (last != Store.LastStmtLocs.constEnd())
    return last.value();
  Store.AddrToSrcLocs.ForEachMarkedValue(address, [&](const CSrcLoc& l, bool marked) {
    if (IsStatement(marked))
      found = l;
    return !IsStatement(marked);
  });
  return found;
}

QSrcLocs GetStmtSrcLocs(U32 address)
{
  SymbolStoreLocker lock;
  QSrcLocs found;
  if (address == 0 || address == 0xFFFFFFFF)
    return found;
  Store.AddrToSrcLocs.ForEachMarkedValue(address, [&](const CSrcLoc& l, bool marked) {
    if (IsStatement(marked))
      found.append(l);
    return true;
  });
  return found;
}

I64 FindOtherLineStmt(U32 start, U32 end, const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  const QVector<U32>& mapped = Store.MappedAddrs;
  for (auto it = std::lower_bound(mapped.begin(), mapped.end(), start); it != mapped.end() && *it < end; ++it) {
    bool other = false;
    Store.AddrToSrcLocs.ForEachMarkedValue(*it, [&](const CSrcLoc& l, bool marked) {
      other = IsStatement(marked) && !l.SameLine(loc);
      return !other;
    });
    if (other)
      return *it;
  }
  return -1;
}

I64 GetAddrOfSrcLoc(const CSrcLoc& loc)
{
  const QAddrList addrs = GetAddrsOfSrcLoc(loc);
  return addrs.isEmpty() ? -1 : I64(addrs.first());
}

QAddrList GetLineBlockAddrs(const CSrcLoc& loc, I64 address)
{
  SymbolStoreLocker lock;
  const CoreServices& core = GetCoreServices();
  QAddrList block;
  if (address < 0 || !core.IsPluginActive())
    return block;
  const U64 end = U64(address) + 256;
  for (U64 a = AlignDown(static_cast<U32>(address)); a < end && a <= 0xFFFFFFFF; a += InstAlignment()) {
    // Addresses without an instruction (the second half of a 32-bit one,
    // padding) are passed over.
    if (!core.IsInstAddr(static_cast<U32>(a)))
      continue;
    if (!ListsLine(GetSrcLocsAtAddr(static_cast<U32>(a)), loc))
      break;
    block.append(static_cast<U32>(a));
  }
  return block;
}

QAddrList GetLineCodeAddrs(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  // A row close behind another can still start a block of its own: the
  // line's code may resume after one instruction of another line.
  QSet<U32> covered;
  QAddrList result;
  for (U32 start : AllAddrsOfLine(loc)) {
    if (covered.contains(start))
      continue;
    QAddrList block = GetLineBlockAddrs(loc, start);
    // A block that runs into a literal pool keeps the pool out.
    if (!block.isEmpty() && ClassifyAddr(block.last()) == 1)
      block.removeLast();
    for (U32 a : block)
      if (!covered.contains(a)) {
        covered.insert(a);
        result.append(a);
      }
  }
  return Sorted(result);
}

QAddrList GetLineFirstBlockAddrs(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  const I64 first = GetAddrOfSrcLoc(loc);
  return first < 0 ? QAddrList() : GetLineBlockAddrs(loc, first);
}

bool LineHasCode(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  if (!loc.IsUsable() || !HasCode(loc.file, loc.line))
    return false;
  const CSrcLoc next = GetNextCodeLine(loc);
  if (!next.IsUsable())
    return true;
  // Both lists are sorted; a line of an inline function in a header can
  // have tens of thousands of addresses.
  const QAddrList own = GetAddrsOfSrcLoc(loc);
  const QAddrList following = GetAddrsOfSrcLoc(next);
  for (auto a = own.begin(), b = following.begin(); a != own.end() && b != following.end();) {
    if (*a == *b)
      return false;
    *a < *b ? ++a : ++b;
  }
  return true;
}

bool IsLineStart(U32 address)
{
  SymbolStoreLocker lock;
  if (!Store.AddrToSrcLocs.contains(address))
    return false;
  const CSrcLoc loc = Store.AddrToSrcLocs.value(address);
  // A line of an inline function in a header can have tens of thousands of
  // addresses: two are enough to know it has more than one.
  int addresses = 0;
  Store.SrcLocToAddrs.ForEachValue(CSrcLineKey(loc), [&addresses](U32) { return ++addresses < 2; });
  if (addresses == 1)
    return true;
  const I64 previous = GetPrevMappedAddr(address);
  if (previous == -1)
    return true;
  bool listed = false;
  Store.AddrToSrcLocs.ForEachValue(static_cast<U32>(previous), [&](const CSrcLoc& l) {
    listed = l.SameLine(loc);
    return !listed;
  });
  return !listed;
}

CSrcLoc GetNextCodeLine(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  for (U64 line = U64(loc.line) + 1; line <= U64(loc.line) + 1000 && line <= 0xFFFFFFFF; ++line)
    if (HasCode(loc.file, static_cast<U32>(line)))
      return CSrcLoc(loc.file, static_cast<U32>(line), 0);
  return CSrcLoc();
}

CSrcLoc GetPrevCodeLine(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  // The line counts as signed: above 0x7FFFFFFF there is nothing before it.
  for (I64 line = I64(static_cast<I32>(loc.line)) - 1; line >= 0; --line)
    if (HasCode(loc.file, static_cast<U32>(line)))
      return CSrcLoc(loc.file, static_cast<U32>(line), 0);
  return CSrcLoc();
}

I32 GetNextLineAddr(U32 address, U32* out)
{
  SymbolStoreLocker lock;
  if (!out)
    return -1;
  const CSrcLoc current = GetSrcLoc(address);
  const U64 limit = U64(address) + 1000;
  for (U64 a = AlignDown(address); a < limit && a < Store.ProgramHighAddr; a += InstAlignment()) {
    // A step reaches a line where one of its statements begins.
    const CSrcLoc loc = GetStmtSrcLoc(static_cast<U32>(a));
    if (loc.IsUsable() && !loc.SameLine(current)) {
      *out = static_cast<U32>(a);
      return 0;
    }
  }
  return -1;
}

}  // namespace ElfApi
