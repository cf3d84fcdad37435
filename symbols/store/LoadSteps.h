// The steps of ElfApi::Load that fill the store's tables, in their order.
// Each runs under SymbolStoreLock, held by the load for its whole run.
#pragma once

#include "core/Types.h"
#include "symbols/store/SrcLoc.h"

#include <vector>

class QElapsedTimer;

namespace ElfApi {

void LoadProgramImage();       // 1: ProgramDataBlocks and the program bounds
void AddLineFilePaths();       // 2: SrcFilePaths and SrcFileNames from the line records
void AddSrcTableFilePaths();   // 3: the same from the engine's source-file table
void InitSrcFileExists();      // 4
void BuildLineTables();        // 5: AddrToSrcLocs, SrcLocToAddrs, MappedAddrs, LineRowSpans, file bounds
// 6 is BuildSrcFileRanges.
void CleanUpLineTables();      // 7: locations outside their file's code span leave
void BuildDebugSymLists();     // 8
void HashInlineExpansions();   // 9: InlineExpansions and the call-site locations
// Step 9 in two halves for a parallel load: the expansions without the line
// tables (their addresses, in InlineList's order), then the call-site rows.
std::vector<I64> ReadInlineExpansions();
void MapCallSiteRows(const std::vector<I64>& addresses);
// Reads every expansion's call-site attributes ahead of step 17; no line table needed.
void ReadCallLines();
void SortMappedAddrs();        // 10
void BuildElfSymTables();      // 11
void BuildFuncList();          // 12
void BuildFuncTree();          // 13
void BuildFileTree();          // 14
void HashSrcFileFuncs();       // 15
void BuildCfiRanges();         // 16
void CacheCallSites();         // 17: while the walk's library entries are still kept

// Steps 5 to 17 with their timing lines. With more than one load thread
// (ELF_GetLoadThreads) the line tables are built on a helper thread beside
// the symbol steps; the tables, their order and the reports are the same.
void BuildTables(const QElapsedTimer& timer);

// Only the address leaves the location's line, and only the location's file
// leaves the address; the pairs that stay keep their statement marks.
void UnmapAddrFromFile(U32 address, const CSrcLoc& loc);

}  // namespace ElfApi
