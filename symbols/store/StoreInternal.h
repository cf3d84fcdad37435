// Operations of the symbol store that only the store itself calls, with
// SymbolStoreLock held by their caller: address ranges of symbols, the
// indexes built on first use, the source places of symbols and the code
// ranges of source files.
#pragma once

#include "symbols/store/ElfApi.h"

#include <vector>

namespace ElfApi {

// The DWARF attributes of a declaration's and a call's file.
constexpr U16 kAttrDeclFile = 58;
constexpr U16 kAttrCallFile = 88;

// The answer kept for the key, computed and kept on a miss. The computation
// may fill other tables, so nothing refers into the cache across it.
template <typename Key, typename T, typename Compute>
T CachedAnswer(QHash<Key, T>& cache, const Key& key, Compute compute)
{
  auto found = cache.constFind(key);
  if (found != cache.constEnd())
    return found.value();
  const T value = compute();
  cache.insert(key, value);
  return value;
}

// --- Address ranges of symbols ---

QAddrRanges ComputeSymAddrRanges(ELF_SYM_HANDLE handle);  // sorted by start
QAddrRanges GetSymAddrRanges(ELF_SYM_HANDLE handle);      // cached
// Reads the symbol's ranges and caches its span; gives the ranges too
// when asked, from the same read.
CAddrRange CacheSymAddrRange(ELF_SYM_HANDLE handle, QAddrRanges* ranges);
// Code ranges of the source file a compilation unit is named after, and their span.
QAddrRanges GetUnitFileRanges(ELF_SYM_HANDLE handle);
CAddrRange GetUnitFileSpan(ELF_SYM_HANDLE handle);
// Lowest non-zero start of a symbol-table function; 0xFFFFFFFF when none.
U32 GetLowestFuncAddr();

// --- Code ranges of source files ---

void BuildSrcFileRanges();
// The same in two halves: what it reads of the engine (each file's id and
// the ranges of its units), then the rest, which takes no lock and reads no
// engine.
struct SrcFileUnitRanges {
  U32 id = 0;
  QList<QAddrRanges> units;
};
std::vector<SrcFileUnitRanges> ReadSrcFileUnitRanges();
void BuildSrcFileRanges(const std::vector<SrcFileUnitRanges>& read);
bool RangeTouchesFileLines(U32 fileId, const CAddrRange& range);

// --- Indexes built on first use ---

void BuildNameIndex(ELF_SYM_LIST list, SymsByHash& index);
ELF_SYM_LIST FindDebugSymsByName(const QString& name);
// FindDebugSymsByName less its functions (subprograms and inline expansions), in its order.
ELF_SYM_LIST FindDebugDataSymsByName(const QString& name);
ELF_SYM_LIST FindTypesByName(const QString& name);
ELF_SYM_LIST FindElfSymsByName(const QString& name);
// The entry that comes first in the list wins at each address.
void BuildAddrIndex(ELF_SYM_LIST list, QHash<U32, ELF_SYM_HANDLE>& index);
void BuildAddrIndex(ELF_SYM_LIST list, QMultiHash<U32, ELF_SYM_HANDLE>& index);
ELF_SYM_LIST FindDebugSymsAtAddr(U32 address);
ELF_SYM_HANDLE FindLocalSymAtAddr(U32 address);
ELF_SYM_LIST FindElfSymsAtAddr(U32 address);
void BuildDeclLineIndex(ELF_SYM_LIST list);
ELF_SYM_LIST FindSymsByDeclLine(const CSrcLoc& loc);
ELF_SYM_LIST GetSymsDeclaredAt(const CSrcLoc& loc);
// The symbols declared on the nearest line above, or the function owning
// the nearest code line above, then the enclosing scopes of the first.
ELF_SYM_LIST FindSymsAtSrcLoc(const CSrcLoc& loc);
// Position of the address, else of the one below it, in ElfSymAddrs; -1 when none.
I64 FindElfSymAddrIndex(U32 address);
void BuildMacroTable();

// --- Source places of symbols and addresses ---

// 1 data, 0 first address of its source line, -1 otherwise.
I32 ClassifyAddr(U64 address);
CSrcLoc GetAttrSrcLoc(ELF_SYM_HANDLE handle, I32 attribute);
// GetAttrSrcLoc in two halves: what the entry says (the engine's part, which
// needs no line table), then the location with the fallbacks that read them.
AttrLine ReadAttrLine(ELF_SYM_HANDLE handle, I32 attribute);
CSrcLoc FinishAttrSrcLoc(ELF_SYM_HANDLE handle, I32 attribute, const AttrLine& read);
CSrcLoc GetSrcLocAtSymAddr(ELF_SYM_HANDLE handle);
CSrcLoc GetSrcLocInEnclosingFunc(ELF_SYM_HANDLE handle);
// Address of the line-table row whose span holds the address; -1 when none.
I64 GetCoveringRowAddr(U32 address);
// The row address whose locations an address takes: its own, else the
// covering row's, else the mapped address below it in the same function at
// most 256 bytes back; -1 when none.
I64 GetNearRowAddr(U32 address);
QSrcLocs GetSrcLocsNearAddr(U32 address);
U32 FindSrcFileIdByName(const QString& fileName);
I64 GetUnitSrcFileId(ELF_SYM_HANDLE unit);
// The call-site attributes a parallel load read ahead for the expansion; null when none.
const AttrLine* FindCallLineRead(ELF_SYM_HANDLE handle);
QString GetEngineSymName(ELF_SYM_HANDLE handle);

}  // namespace ElfApi
