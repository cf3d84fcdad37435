// The steps of ElfApi::Load that fill the store's tables, in their order.
// Each runs under SymbolStoreLock, held by the load for its whole run.
#pragma once

#include "core/Types.h"
#include "symbols/store/SrcLoc.h"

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
void SortMappedAddrs();        // 10
void BuildElfSymTables();      // 11
void BuildFuncList();          // 12
void BuildFuncTree();          // 13
void BuildFileTree();          // 14
void HashSrcFileFuncs();       // 15
void BuildCfiRanges();         // 16
void CacheCallSites();         // 17: while the walk's library entries are still kept

// Only the address leaves the location's line, and only the location's file
// leaves the address; the pairs that stay keep their statement marks.
void UnmapAddrFromFile(U32 address, const CSrcLoc& loc);

}  // namespace ElfApi
