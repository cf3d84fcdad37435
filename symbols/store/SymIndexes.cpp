// Indexes of the symbol lists by name hash, by address and by declaration
// line, built the first time a lookup needs them (the debug names also off
// the GUI thread after a large load); the symbol-table address
// search; the macro table.
#include "symbols/store/StoreInternal.h"

#include "core/PathUtils.h"
#include "core/StringHash.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/store/StoreLock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ElfApi {

namespace {

// The pause that lets a waiting GUI thread take the lock between two slices
// of a build off the GUI thread.
const std::chrono::microseconds kPauseBetweenSlices(100);

U64 DeclLineKey(U32 file, U32 line)
{
  return U64(file) << 32 | line;
}

// Looks a name up in an index built from its list on first use; an index
// built from an empty list stays empty and is tried again next time.
ELF_SYM_LIST FindByName(const QString& name, SymsByHash& index, const ELF_SYM_LIST& source)
{
  if (index.isEmpty() && !source.isEmpty())
    BuildNameIndex(source, index);
  return index.values(StringHash(name));
}

}  // namespace

void BuildNameIndex(ELF_SYM_LIST list, SymsByHash& index)
{
  // Backwards, so that a look-up returns the entries in list order.
  for (auto i = list.crbegin(); i != list.crend(); ++i) {
    const ELF_SYM_HANDLE h = *i;
    if (!h)
      continue;
    const QString name = QString::fromUtf8(ELF_GetSymName(h));
    if (name.isEmpty())
      continue;
    index.insert(StringHash(name), h);
    // A unit is also found by its file name alone.
    if (GetSymTag(h) == kTagCompileUnit) {
      const QString fileName = GetFileName(name);
      if (fileName != name)
        index.insert(StringHash(fileName), h);
    }
  }
}

ELF_SYM_LIST FindDebugSymsByName(const QString& name)
{
  return FindByName(name, Store.DebugSymsByName, Store.DebugSymList);
}

bool HasDebugNameIndex()
{
  SymbolStoreLocker lock;
  return !Store.DebugSymsByName.isEmpty() || Store.DebugSymList.isEmpty();
}

int GetDebugSymCount()
{
  SymbolStoreLocker lock;
  return Store.DebugSymList.size();
}

bool BuildDebugNameIndex(U32 program, const std::atomic<bool>* cancelled, int namesPerSlice)
{
  ELF_SYM_LIST list;
  {
    SymbolStoreLocker lock;
    if (GetProgramId() != program)
      return false;
    if (!Store.DebugSymsByName.isEmpty())
      return true;
    list = Store.DebugSymList;
  }
  // Slices from the list's end, each backwards: the order of BuildNameIndex.
  SymsByHash index;
  const int slice = std::max(1, namesPerSlice);
  for (int end = list.size(); end > 0; end -= slice) {
    if (end < list.size())
      std::this_thread::sleep_for(kPauseBetweenSlices);
    SymbolStoreLocker lock;
    if ((cancelled && cancelled->load()) || GetProgramId() != program)
      return false;
    // A lookup on another thread built it meanwhile.
    if (!Store.DebugSymsByName.isEmpty())
      return true;
    const int begin = std::max(0, end - slice);
    BuildNameIndex(list.mid(begin, end - begin), index);
  }
  SymbolStoreLocker lock;
  if (GetProgramId() != program)
    return false;
  if (Store.DebugSymsByName.isEmpty())
    Store.DebugSymsByName.swap(index);
  return true;
}

ELF_SYM_LIST FindDebugDataSymsByName(const QString& name)
{
  // The debug symbol list without its inline expansions and functions, the
  // rest in the same order.
  if (Store.DataSymsByName.isEmpty())
    BuildNameIndex(Store.GlobalVarList + Store.NamespaceList + Store.UnitList, Store.DataSymsByName);
  return Store.DataSymsByName.values(StringHash(name));
}

ELF_SYM_LIST FindTypesByName(const QString& name)
{
  return FindByName(name, Store.TypesByName, Store.TypeList);
}

ELF_SYM_LIST FindElfSymsByName(const QString& name)
{
  return FindByName(name, Store.ElfSymsByName, Store.ElfSymList);
}

void BuildAddrIndex(ELF_SYM_LIST list, QHash<U32, ELF_SYM_HANDLE>& index)
{
  for (auto i = list.crbegin(); i != list.crend(); ++i) {
    const I64 address = GetSymAddr(*i);
    if (address >= 0)
      index.insert(static_cast<U32>(address), *i);
  }
}

void BuildAddrIndex(ELF_SYM_LIST list, QMultiHash<U32, ELF_SYM_HANDLE>& index)
{
  for (auto i = list.crbegin(); i != list.crend(); ++i) {
    const I64 address = GetSymAddr(*i);
    if (address >= 0)
      index.replace(static_cast<U32>(address), *i);
  }
}

ELF_SYM_LIST FindDebugSymsAtAddr(U32 address)
{
  if (Store.DebugSymsByAddr.isEmpty() && !Store.DebugSymList.isEmpty())
    BuildAddrIndex(Store.DebugSymList, Store.DebugSymsByAddr);
  auto found = Store.DebugSymsByAddr.constFind(address);
  return found == Store.DebugSymsByAddr.constEnd() ? ELF_SYM_LIST() : ELF_SYM_LIST{found.value()};
}

ELF_SYM_HANDLE FindLocalSymAtAddr(U32 address)
{
  if (Store.LocalSymsByAddr.isEmpty() && !Store.ScopeSymList.isEmpty())
    BuildAddrIndex(Store.ScopeSymList, Store.LocalSymsByAddr);
  return Store.LocalSymsByAddr.value(address, 0);
}

ELF_SYM_LIST FindElfSymsAtAddr(U32 address)
{
  if (Store.ElfSymsByAddr.isEmpty() && !Store.ElfSymList.isEmpty())
    BuildAddrIndex(Store.ElfSymList, Store.ElfSymsByAddr);
  return Store.ElfSymsByAddr.values(address);
}

void BuildDeclLineIndex(ELF_SYM_LIST list)
{
  for (auto i = list.crbegin(); i != list.crend(); ++i) {
    ELF_ENTRY* entry = ELF_GetSymDie(*i);
    U32 found = 0;
    const U64 line = entry ? ELF_GetAttrValue(entry, kAttrDeclLine, &found) : 0;
    if (!found)
      continue;
    const U32 file = GetSrcFileId(QString::fromUtf8(ELF_GetDeclFileName(entry, kAttrDeclFile)));
    Store.DebugSymsByDeclLine.insert(DeclLineKey(file, static_cast<U32>(line)), *i);
  }
}

ELF_SYM_LIST FindSymsByDeclLine(const CSrcLoc& loc)
{
  if (Store.DebugSymsByDeclLine.isEmpty() && !Store.DebugSymList.isEmpty())
    BuildDeclLineIndex(Store.DebugSymList);
  return Store.DebugSymsByDeclLine.values(DeclLineKey(loc.file, loc.line));
}

ELF_SYM_LIST GetSymsDeclaredAt(const CSrcLoc& loc)
{
  return FindSymsByDeclLine(loc);
}

ELF_SYM_LIST FindSymsAtSrcLoc(const CSrcLoc& loc)
{
  ELF_SYM_LIST result;
  const I64 lowest = static_cast<I32>(GetPrevCodeLine(loc).line);
  for (I64 line = I64(static_cast<I32>(loc.line)) - 1; line >= lowest && result.isEmpty(); --line) {
    const CSrcLoc at(loc.file, static_cast<U32>(line), 0);
    result = GetSymsDeclaredAt(at);
    if (!result.isEmpty() || !Store.SrcLocToAddrs.contains(CSrcLineKey(at)))
      continue;
    const ELF_SYM_HANDLE function = GetFuncAtAddr(static_cast<U32>(GetAddrOfSrcLoc(at)), false);
    if (function && !IsElfSymbol(function))
      result.append(function);
  }
  if (!result.isEmpty())
    result += GetEnclosingScopes(result.first());
  return result;
}

I64 FindElfSymAddrIndex(U32 address)
{
  const QList<U32>& addrs = Store.ElfSymAddrs;
  if (addrs.isEmpty())
    return -1;
  const auto at = std::lower_bound(addrs.begin(), addrs.end(), address);
  if (at == addrs.end())
    return -1;
  const I64 position = at - addrs.begin();
  return *at == address ? position : position - 1;
}

void BuildMacroTable()
{
  if (!Store.MacroTable.isEmpty())
    return;
  const U32 n = ELF_GetMacroCount();
  for (U32 i = 0; i < n; ++i) {
    const char* text = ELF_GetMacro(i);
    if (!text || !*text)
      continue;
    const QString definition = QString::fromUtf8(text);
    const int blank = definition.indexOf(QLatin1Char(' '));
    if (blank < 0)
      Store.MacroTable.insert(definition, QString());
    else
      Store.MacroTable.insert(definition.left(blank), definition.mid(blank + 1));
  }
}

}  // namespace ElfApi
