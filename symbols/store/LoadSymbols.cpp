// The symbol lists of the load: the debugging information's lists, the
// inline expansions with their call sites, the symbol-table indexes and the
// function list with one function per start address.
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/LoadSteps.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreServices.h"

#include <QSet>
#include <QtDebug>

#include <algorithm>

namespace ElfApi {

namespace {

const U32 kSectionExecutable = 0x4;  // SHF_EXECINSTR

// The engine's list as handles; 0 where the engine has no usable entry.
void FillList(ELF_SYM_LIST& list, U32 (*count)(ELF_FILE*), U32 (*index)(ELF_FILE*, U32))
{
  ELF_FILE* const file = Store.ProgramFile;
  list = ELF_SYM_LIST();
  const U32 n = count(file);
  list.reserve(static_cast<int>(n));
  int nulls = 0;
  for (U32 i = 0; i < n; ++i) {
    const bool usable = !ELF_IsOpening() && !ELF_IsClosing() && ELF_IsOpen(file);
    const ELF_SYM_HANDLE h = usable ? ELF_MakeDieHandle(file, ELF_GetEntry(file, index(file, i))) : 0;
    nulls += h ? 0 : 1;
    list.append(h);
  }
  if (nulls)
    qWarning() << "Warning: found " << nulls << " null pointers in symbol list";
}

bool IsFunctionType(U32 type)
{
  return type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC;
}

}  // namespace

void BuildDebugSymLists()
{
  FillList(Store.InlineList, ELF_GetInlineCount, ELF_GetInlineIndex);
  FillList(Store.DwarfFuncList, ELF_GetFuncCount, ELF_GetFuncIndex);
  FillList(Store.GlobalVarList, ELF_GetGlobalVarCount, ELF_GetGlobalVarIndex);
  FillList(Store.NamespaceList, ELF_GetNamespaceCount, ELF_GetNamespaceIndex);
  FillList(Store.UnitList, ELF_GetUnitCount, ELF_GetUnitIndex);
  FillList(Store.TypeList, ELF_GetTypeCount, ELF_GetTypeIndex);
  Store.DebugSymList = Store.GlobalVarList + Store.InlineList + Store.DwarfFuncList + Store.NamespaceList +
                       Store.UnitList;
}

namespace {

// The expansion goes into InlineExpansions, its ranges into ExpansionRanges;
// its address.
I64 ReadInlineExpansion(ELF_SYM_HANDLE e, QAddrRanges& ranges)
{
  Store.InlineExpansions.insert(ELF_NavigateDieNoArg(ELF_GetAbstractOrigin, e), e);
  // One read of its ranges gives its start now and the function tree's intervals later.
  if (e && !Store.SymAddrRangeCache.contains(e)) {
    CacheSymAddrRange(e, &ranges);
    for (const CAddrRange& r : ranges)
      Store.ExpansionRanges.emplace_back(e, r);
  }
  return GetSymAddr(e);
}

// An address whose only location is an inline call maps to the line of the call.
void MapCallSiteRow(ELF_SYM_HANDLE e, I64 address)
{
  if (address == -1 || Store.AddrToSrcLocs.contains(static_cast<U32>(address)))
    return;
  const CSrcLoc call = GetCallSiteSrcLoc(e);
  if (call.IsInvalid() || call.IsEmpty())
    return;
  const U32 a = static_cast<U32>(address);
  Store.AddrToSrcLocs.insert(a, call);
  Store.SrcLocToAddrs.insert(CSrcLineKey(call), a);
  Store.MappedAddrs.append(a);
  Store.CallSiteRowAddrs.insert(a);
}

void StartExpansionRanges()
{
  Store.ExpansionRanges.clear();
  Store.ExpansionRanges.reserve(static_cast<size_t>(Store.InlineList.size()));
}

bool ByHandle(const std::pair<ELF_SYM_HANDLE, AttrLine>& a, const std::pair<ELF_SYM_HANDLE, AttrLine>& b)
{
  return a.first < b.first;
}

}  // namespace

void HashInlineExpansions()
{
  const ELF_SYM_LIST expansions = Store.InlineList;
  StartExpansionRanges();
  QAddrRanges ranges;
  for (ELF_SYM_HANDLE e : expansions)
    MapCallSiteRow(e, ReadInlineExpansion(e, ranges));
  Store.InlineList.clear();
}

std::vector<I64> ReadInlineExpansions()
{
  StartExpansionRanges();
  std::vector<I64> addresses;
  addresses.reserve(static_cast<size_t>(Store.InlineList.size()));
  QAddrRanges ranges;
  for (ELF_SYM_HANDLE e : Store.InlineList)
    addresses.push_back(ReadInlineExpansion(e, ranges));
  return addresses;
}

void ReadCallLines()
{
  std::vector<std::pair<ELF_SYM_HANDLE, AttrLine>>& reads = Store.CallLineReads;
  reads.clear();
  reads.reserve(static_cast<size_t>(Store.InlineList.size()));
  for (ELF_SYM_HANDLE e : Store.InlineList)
    if (e)
      reads.emplace_back(e, ReadAttrLine(e, kAttrCallLine));
  std::stable_sort(reads.begin(), reads.end(), ByHandle);
}

void MapCallSiteRows(const std::vector<I64>& addresses)
{
  const ELF_SYM_LIST expansions = Store.InlineList;
  for (int i = 0; i < expansions.size(); ++i)
    MapCallSiteRow(expansions[i], addresses[static_cast<size_t>(i)]);
  Store.InlineList.clear();
}

const AttrLine* FindCallLineRead(ELF_SYM_HANDLE handle)
{
  const std::vector<std::pair<ELF_SYM_HANDLE, AttrLine>>& reads = Store.CallLineReads;
  const std::pair<ELF_SYM_HANDLE, AttrLine> key(handle, AttrLine());
  auto found = std::lower_bound(reads.begin(), reads.end(), key, ByHandle);
  return found != reads.end() && found->first == handle ? &found->second : nullptr;
}

void CacheCallSites()
{
  // The functions window and the call stack ask for every expansion's call
  // site; read afresh later, each entry costs the library a search of its units.
  for (auto e = Store.InlineExpansions.constBegin(); e != Store.InlineExpansions.constEnd(); ++e)
    GetCallSiteSrcLoc(e.value());
  std::vector<std::pair<ELF_SYM_HANDLE, AttrLine>>().swap(Store.CallLineReads);
}

void BuildElfSymTables()
{
  ELF_FILE* const file = Store.ProgramFile;
  Store.ElfFuncSymList.clear();
  Store.ElfSymsByAddr.clear();
  Store.ElfSymList.clear();
  Store.ElfSymAddrs.clear();
  QSet<U32> addresses;
  const U32 sections = ELF_GetSectionCount(file);
  const U32 n = ELF_GetSymCount(file);
  for (U32 i = 0; i < n; ++i) {
    const ELF_SYM_HANDLE h = ELF_GetSymHandle(file, static_cast<I32>(i));
    if (!h)
      continue;
    // Absolute, common and undefined symbols have no executable section.
    const I32 section = ELF_GetSymSectionIndex(h);
    if (section < 0 || static_cast<U32>(section) >= sections ||
        !(ELF_GetSectionFlags(file, static_cast<U32>(section)) & kSectionExecutable))
      continue;
    const U32 address = AlignDown(ELF_RelocateAddr(ELF_GetSymValue(h)));
    if (IsFunctionType(ELF_GetSymTag(h))) {
      const QString name = GetSymName(h, 0);
      if (name.startsWith(QLatin1Char('?')) || name.startsWith(QLatin1Char('$')))
        continue;
      Store.ElfFuncSymList.append(h);
    }
    Store.ElfSymsByAddr.insert(address, h);
    Store.ElfSymList.append(h);
    addresses.insert(address);
  }
  Store.ElfSymAddrs = addresses.values();
  std::sort(Store.ElfSymAddrs.begin(), Store.ElfSymAddrs.end());
  // A lookup by address finds a function first.
  for (U32 a : Store.ElfSymAddrs) {
    const ELF_SYM_LIST at = Store.ElfSymsByAddr.values(a);
    if (IsFunctionType(ELF_GetSymTag(at.first())))
      continue;
    auto function = std::find_if(at.begin(), at.end(), [](ELF_SYM_HANDLE h) { return IsFunctionType(ELF_GetSymTag(h)); });
    if (function != at.end())
      Store.ElfSymsByAddr.insert(a, *function);
  }
}

// One function per start address. A function with a range of its own takes
// its start unless a longer one holds it already. A function known only
// through its inline expansions takes the start of one of them only where
// nothing else starts: it must not hide the caller whose code begins with
// the expansion, nor another inline-only function there.
void BuildFuncList()
{
  Store.FuncsWithoutSrcFile.clear();
  Store.FuncList.clear();
  QHash<U32, ELF_SYM_HANDLE> chosen;
  QHash<U32, U32> lengths;
  auto takeOwnRange = [&](ELF_SYM_HANDLE f) {
    const CAddrRange r = GetSymAddrRange(f);
    if (r.start == 0 || r.size == 0)
      return;
    auto length = lengths.constFind(r.start);
    if (length != lengths.constEnd() && r.size <= length.value())
      return;
    chosen.insert(r.start, f);
    lengths.insert(r.start, r.size);
  };
  QList<QPair<U32, ELF_SYM_HANDLE>> inlineOnly;
  for (ELF_SYM_HANDLE f : Store.DwarfFuncList) {
    const ELF_SYM_LIST expansions = Store.InlineExpansions.values(f);  // newest first
    if (expansions.isEmpty()) {
      takeOwnRange(f);
      continue;
    }
    for (ELF_SYM_HANDLE e : expansions) {
      const CAddrRange r = GetSymAddrRange(e);
      if (r.start != 0 && r.size != 0) {
        inlineOnly.append({r.start, f});
        break;
      }
    }
  }
  for (ELF_SYM_HANDLE s : Store.ElfFuncSymList)
    takeOwnRange(s);
  for (const auto& f : inlineOnly)
    if (!chosen.contains(f.first))
      chosen.insert(f.first, f.second);
  Store.FuncList = chosen.values();
  Store.ElfFuncSymList.clear();
  Store.DwarfFuncList.clear();
}

}  // namespace ElfApi
