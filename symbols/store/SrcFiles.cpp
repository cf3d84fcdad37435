// The source-file table as the rest of the program sees it: identifiers,
// paths, redirections of moved files, code ranges and functions of a file,
// the source span of a function and the program's address range.
#include "symbols/store/StoreInternal.h"

#include "core/PathUtils.h"
#include "core/RangeSets.h"
#include "symbols/store/CodeAnalyses.h"
#include "symbols/store/StoreLock.h"


#include <algorithm>

namespace ElfApi {

namespace {

// Turns a moved file's old identifier into the new one in a single step; an identifier without an
// alias stays as it is.
U32 Aliased(U32 id)
{
  return Store.SrcFileAliases.value(id, id);
}

}  // namespace

QList<U32> GetSrcFileIds()
{
  SymbolStoreLocker lock;
  QList<U32> ids;
  // A redirect's key is the new identifier of a moved file. Skipping it lists the file once, under
  // its old identifier.
  for (auto i = Store.SrcFilePaths.constBegin(); i != Store.SrcFilePaths.constEnd(); ++i)
    if (!Store.SrcFileRedirects.contains(i.key()))
      ids.append(i.key());
  // The hash table's order changes from run to run.
  std::sort(ids.begin(), ids.end());
  return ids;
}

QStringList GetSrcFilePaths()
{
  SymbolStoreLocker lock;
  QStringList paths;
  // GetSrcFileIds takes the lock again while it is held here, so the lock must stay re-entrant.
  // Aliased then gives a moved file's new path for its old identifier.
  for (U32 id : GetSrcFileIds()) {
    auto path = Store.SrcFilePaths.constFind(Aliased(id));
    if (path != Store.SrcFilePaths.constEnd())
      paths.append(path.value());
  }
  return paths;
}

QString GetSrcFilePath(U32 id)
{
  SymbolStoreLocker lock;
  return Store.SrcFilePaths.value(Aliased(id));
}

U32 GetSrcFileId(const QString& path)
{
  if (path.isEmpty())
    return 0xFFFFFFFF;
  SymbolStoreLocker lock;
  const U32 id = CSrcLoc::FileIdOfPath(path);
  auto redirect = Store.SrcFileRedirects.constFind(id);
  // The path of a moved file's new place leads back to the old identifier, the reverse of Aliased.
  // This must precede the test below, since RedirectSrcFile enters the new identifier in
  // SrcFilePaths too.
  if (redirect != Store.SrcFileRedirects.constEnd())
    return redirect.value();
  if (Store.SrcFilePaths.contains(id))
    return id;
  // An unknown path is matched by file name alone, so its directory plays no part in the answer.
  return FindSrcFileIdByName(GetFileName(path));
}

bool IsSrcFilePresent(U32 id)
{
  SymbolStoreLocker lock;
  return Store.SrcFileExists.value(Aliased(id), false);
}

void RedirectSrcFile(const QString& oldPath, const QString& newPath)
{
  if (oldPath.isEmpty() || newPath.isEmpty())
    return;
  SymbolStoreLocker lock;
  const U32 oldId = CSrcLoc::FileIdOfPath(oldPath);
  auto exists = Store.SrcFileExists.constFind(oldId);
  // Only a file that the table knows and has marked as missing can be redirected. Its own flag
  // stays false afterwards, so a later call can replace the alias, while IsSrcFilePresent follows
  // the alias and answers true.
  if (exists == Store.SrcFileExists.constEnd() || exists.value())
    return;
  const U32 newId = CSrcLoc::FileIdOfPath(newPath);
  Store.SrcFileAliases.insert(oldId, newId);
  Store.SrcFileRedirects.insert(newId, oldId);
  Store.SrcFilePaths.insert(newId, newPath);
  Store.SrcFileNames.insert(newId, GetFileName(newPath));
  Store.SrcFileExists.insert(newId, true);
}

CAddrRange GetSrcFileAddrRange(U32 id)
{
  SymbolStoreLocker lock;
  // One build fills both the span and the range table, so whichever getter comes first pays for
  // both.
  if (Store.SrcFileAddrRange.isEmpty())
    BuildSrcFileRanges();
  return Store.SrcFileAddrRange.value(id, CAddrRange(0, 0));
}

QAddrRanges GetSrcFileAddrRanges(U32 id)
{
  SymbolStoreLocker lock;
  if (Store.SrcFileAddrRanges.isEmpty())
    BuildSrcFileRanges();
  return Store.SrcFileAddrRanges.value(id);
}

QAddrRanges GetSrcFileFuncRanges(U32 id)
{
  SymbolStoreLocker lock;
  return CachedAnswer(Store.SrcFileFuncRangesCache, id, [id] {
    QAddrRanges ranges;
    for (ELF_SYM_HANDLE f : GetSrcFileFuncs(id)) {
      // Inline expansions add no ranges of their own, so GetSrcFileCodeOutsideFuncs does not
      // subtract code that only they cover.
      if (GetSymTag(f) == kTagInlinedSubroutine)
        continue;
      const CAddrRange r = GetSymAddrRange(f);
      // Drops functions without code and those whose range starts at address 0.
      if (r.start != 0 && r.size != 0)
        ranges.append(r);
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
  });
}

QAddrRanges GetSrcFileCodeOutsideFuncs(U32 id)
{
  SymbolStoreLocker lock;
  return CachedAnswer(Store.SrcFileCodeOutsideFuncsCache, id, [id] {
    // With file ranges [0x100, 0x200) and one function at [0x120, 0x180), [0x100, 0x120) and
    // [0x180, 0x200) remain.
    return SubtractAddrRanges(GetSrcFileAddrRanges(id), GetSrcFileFuncRanges(id));
  });
}

U32 GetSrcFileLineCount(U32 id)
{
  SymbolStoreLocker lock;
  return CachedAnswer(Store.SrcFileLineCountCache, id,
                      [id] { return static_cast<U32>(GetLineCountOfRanges(GetSrcFileAddrRanges(id))); });
}

ELF_SYM_LIST GetSrcFileFuncs(U32 id)
{
  SymbolStoreLocker lock;
  return Store.SrcFileFuncs.values(id);
}

SrcRange GetFuncSrcRange(ELF_SYM_HANDLE function)
{
  SymbolStoreLocker lock;
  if (!IsFunction(function))
    return SrcRange{};
  const CAddrRange range = GetSymAddrRange(function);
  CSrcLoc first = GetDeclSrcLoc(function);
  if (!first.IsUsable()) {
    // Without a usable declaration the span starts at the function's first address, or at the next
    // mapped one when that has no source location.
    const I64 at = HasSrcLoc(range.start) ? I64(range.start) : GetNextMappedAddr(range.start);
    first = GetSrcLoc(static_cast<U32>(at));
    if (!first.IsUsable())
      return SrcRange{};
  }
  const I64 p1 = GetPrevMappedAddr(static_cast<U32>(range.GetEnd()));
  // With no mapped address before the end, the span shrinks to its first location.
  if (p1 == -1)
    return SrcRange{first, first};
  const I64 p2 = GetPrevMappedAddr(static_cast<U32>(p1));
  const U32 at = GetLastSrcLoc(static_cast<U32>(p2)).line > GetLastSrcLoc(static_cast<U32>(p1)).line
                     ? static_cast<U32>(p2)
                     : static_cast<U32>(p1);
  CSrcLoc last = GetLastSrcLoc(at);
  // Only line and column come from the row. The file is forced to that of the start, so both ends
  // name the same file.
  last.file = first.file;
  return SrcRange{first, last};
}

CAddrRange GetProgramAddrRange()
{
  SymbolStoreLocker lock;
  const U32 low = Store.ProgramLowAddr, high = Store.ProgramHighAddr;
  // Without the test, a high address below the low one would wrap to a huge unsigned size.
  return CAddrRange(low, high > low ? high - low : 0);
}

}  // namespace ElfApi
