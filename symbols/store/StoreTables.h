// The symbol store's process-wide state: the tables that the load builds
// from the open program file, the indexes and caches that queries build on
// first use, and the scalars of the open file. Only the store's own
// operations read or write them, always under SymbolStoreLock; ElfApi::Close
// empties them all by resetting Store.
#pragma once

#include "core/AddrRange.h"
#include "core/MemBlock.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/CompactMultiHash.h"
#include "symbols/store/IntervalTree.h"
#include "symbols/store/SrcLoc.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMultiHash>
#include <QVector>
#include <QPair>
#include <QSet>
#include <QString>

#include <vector>

struct ELF_FILE;

typedef QList<ELF_SYM_HANDLE> ELF_SYM_LIST;
typedef QList<ELF_SYM_LOC> ELF_SYM_LOCS;
Q_DECLARE_METATYPE(ELF_SYM_LOC)

namespace ElfApi {

typedef QMultiHash<U32, ELF_SYM_HANDLE> SymsByHash;

// The question a line analysis answered: one range or a range list, and for
// instruction blocks the line. Different questions never share an answer.
struct AnalysisKey {
  QAddrRanges ranges;
  bool isList = false;
  I64 line = -1;

  bool operator==(const AnalysisKey& other) const
  {
    return isList == other.isList && line == other.line && ranges == other.ranges;
  }
};
uint qHash(const AnalysisKey& key, uint seed = 0);

// The code a line-table row covers: from its address up to the next row's
// address in its sequence, or the sequence's end.
struct LineRowSpan {
  U32 start;
  U32 end;  // exclusive
};

// What an entry's line attribute says: the line and its file's identifier
// as the store names it; found is false when the entry has none.
struct AttrLine {
  bool found = false;
  U32 line = 0;
  U32 file = 0xFFFFFFFF;
};

struct StoreTables {
  // Scalars of the open program file.
  ELF_FILE* ProgramFile = nullptr;
  QString ProgramPath;
  bool IsProgramLoaded = false;
  U32 SrcLanguage = 0;  // 1 C, 2 C++; kept across a close
  U32 ProgramLowAddr = 0xFFFFFFFF;
  U32 ProgramHighAddr = 0;
  ELF_SYM_HANDLE ScopeFunc = 0;  // function holding the current program-counter scope

  // Filled by the load.
  QMemBlocks ProgramDataBlocks;
  QHash<U32, QString> SrcFilePaths;  // file id -> path as the debugging information spells it
  QHash<U32, QString> SrcFileNames;  // file id -> file name without directories
  QHash<U32, bool> SrcFileExists;
  // The same (address, line) pairs both ways; a pair is marked when one of
  // its rows begins a statement (DWARF's is_stmt).
  CompactMultiHash<U32, CSrcLoc> AddrToSrcLocs;  // newest location first
  CompactMultiHash<CSrcLineKey, U32> SrcLocToAddrs;
  bool HasStmtRows = false;  // without any, every pair counts as a statement
  // The location of the last statement row at an address, where the table
  // lists its line older than another statement line there (a line comes
  // back at the address: the table keeps a pair once, where it came first).
  QHash<U32, CSrcLoc> LastStmtLocs;
  // Addresses the load mapped to the call of an inline expansion that starts
  // there without a row of its own: no line-table row.
  QSet<U32> CallSiteRowAddrs;
  QVector<U32> MappedAddrs;  // ascending once the load has sorted it; 4 bytes an address
  std::vector<LineRowSpan> LineRowSpans;  // ascending by start
  QHash<U32, U32> SrcFileLowAddr;
  QHash<U32, U32> SrcFileHighAddr;
  QHash<U32, QAddrRanges> SrcFileAddrRanges;  // merged code ranges, sorted by start
  QHash<U32, CAddrRange> SrcFileAddrRange;    // first range's start to last range's end
  ELF_SYM_LIST InlineList;
  ELF_SYM_LIST DwarfFuncList;
  ELF_SYM_LIST GlobalVarList;
  ELF_SYM_LIST NamespaceList;
  ELF_SYM_LIST UnitList;
  ELF_SYM_LIST TypeList;
  ELF_SYM_LIST DebugSymList;  // globals, inline expansions, functions, namespaces, units
  QMultiHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> InlineExpansions;  // abstract function -> expansions
  ELF_SYM_LIST ElfSymList;
  ELF_SYM_LIST ElfFuncSymList;
  QList<U32> ElfSymAddrs;  // distinct, ascending
  QMultiHash<U32, ELF_SYM_HANDLE> ElfSymsByAddr;  // a function entry first
  ELF_SYM_LIST FuncList;  // one function per start address
  AddrIntervals FuncIntervals;
  // The expansions' ranges, read once by the load for the function tree.
  std::vector<std::pair<ELF_SYM_HANDLE, CAddrRange>> ExpansionRanges;
  AddrIntervalTree FuncTree;  // [start, end - 2] -> function or inline expansion
  AddrIntervals FileIntervals;
  AddrIntervalTree FileTree;  // [start, end - 2] -> file id
  QMultiHash<U32, ELF_SYM_HANDLE> SrcFileFuncs;
  QList<U32> CfiRangeStarts;
  QList<U32> CfiRangeEnds;
  // The expansions' call-site attributes, read by a parallel load while
  // another thread built the line tables; by handle, empty after the load.
  std::vector<std::pair<ELF_SYM_HANDLE, AttrLine>> CallLineReads;

  // Indexes built on first use.
  QHash<ELF_SYM_HANDLE, QAddrRanges> SymAddrRangesCache;
  QHash<ELF_SYM_HANDLE, I64> EntryAddrCache;
  QMultiHash<U32, ELF_SYM_HANDLE> ScopesAtAddr;  // a single 0 when none
  SymsByHash DebugSymsByName;  // keyed by the name's hash
  SymsByHash DataSymsByName;   // the debug symbols that are no function: globals, namespaces, units
  SymsByHash TypesByName;
  SymsByHash ElfSymsByName;
  SymsByHash LocalSymsByName;
  QHash<U32, ELF_SYM_HANDLE> DebugSymsByAddr;
  QHash<U32, ELF_SYM_HANDLE> LocalSymsByAddr;
  QMultiHash<U64, ELF_SYM_HANDLE> DebugSymsByDeclLine;  // file id << 32 | line
  QHash<ELF_SYM_HANDLE, QString> ScopeNames;
  ELF_SYM_LIST ScopeSymList;  // locals of ScopeFunc
  QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> EnclosingFuncCache;
  QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> EnclosingTypeCache;
  QHash<QString, QString> MacroTable;

  // Per-symbol results of the symbol queries.
  QHash<ELF_SYM_HANDLE, QString> SymNameCache;
  QHash<ELF_SYM_HANDLE, U32> SymTagCache;
  QHash<ELF_SYM_HANDLE, U32> SymSizeCache;
  QHash<ELF_SYM_HANDLE, U32> SymAccessCache;
  QHash<ELF_SYM_HANDLE, CSrcLoc> DeclSrcLocCache;
  QHash<ELF_SYM_HANDLE, CSrcLoc> CallSiteSrcLocCache;
  QHash<ELF_SYM_HANDLE, ELF_SYM_LOC> SymLocCache;  // read for global symbols only
  QHash<ELF_SYM_HANDLE, CAddrRange> SymAddrRangeCache;
  QHash<QPair<ELF_SYM_HANDLE, QString>, I32> MemberIndexCache;  // found indexes only

  // Source files.
  QHash<U32, U32> SrcFileAliases;    // id of a moved file -> id of its new path
  QHash<U32, U32> SrcFileRedirects;  // id of a new path -> id of the moved file
  QHash<U32, QAddrRanges> SrcFileFuncRangesCache;
  QHash<U32, QAddrRanges> SrcFileCodeOutsideFuncsCache;
  QHash<U32, U32> SrcFileLineCountCache;
  ELF_SYM_LIST FuncsWithoutSrcFile;

  // Line and code analyses.
  QHash<AnalysisKey, U32> LineCountCache;
  QHash<AnalysisKey, QAddrRanges> LineBlocksCache;
  QHash<U32, U32> SrcFileInstCountCache;
  QHash<U32, U32> SrcFileCodeSizeCache;  // kept when the analyses are cleared
};

extern StoreTables Store;

// The store's parameters of its interval trees.
const int kIntervalTreeDepth = 16;
const size_t kIntervalTreeMinBucket = 64;

// The interval of a range: its end (clamped to 4 GB) minus 2, the start of
// the last possible 2-byte instruction.
AddrInterval IntervalOfRange(const CAddrRange& range, U64 value);
// A tree over the list with the store's parameters.
AddrIntervalTree BuildStoreTree(AddrIntervals list);

}  // namespace ElfApi
