// The symbol store: the namespace ElfApi of free functions over the tables
// built from the one open program file (StoreTables.h). The queries take
// SymbolStoreLock for their whole run and return copies; the operations
// marked "caller holds the lock" expect it held. A lookup that finds nothing
// returns the null value of its type (0 handle, empty CSrcLoc, -1 address,
// {0, 0} range, 65535 tag, empty list) and reports no error.
#pragma once

#include "core/AddrRange.h"
#include "symbols/elf/ElfTypes.h"
#include "symbols/store/CodeAnalyses.h"
#include "symbols/store/SrcLoc.h"
#include "symbols/store/StoreTables.h"

#include <QString>
#include <atomic>
#include <vector>
#include <QStringList>

namespace ElfApi {

// DWARF tags the store tests for.
enum : U32 {
  kTagClass = 2,
  kTagEnumeration = 4,
  kTagLexicalBlock = 11,
  kTagCompileUnit = 17,
  kTagStructure = 19,
  kTagSubroutineType = 21,
  kTagUnion = 23,
  kTagInlinedSubroutine = 29,
  kTagSubprogram = 46,
  kTagVariable = 52,
  kTagNamespace = 57,
};

// DWARF attributes of declaration and call-site places.
enum : I32 { kAttrDeclLine = 59, kAttrCallLine = 89 };

// Tag sets of GetEnclosingScope: the nearest function, else inline
// expansion; the nearest structure, else class, enumeration, union.
extern const U32 kFuncScopeTags[2];
extern const U32 kTypeScopeTags[4];

// --- Closing, and lookups by address and source line ---

// Closes the program file and empties every table; safe on an empty store.
void Close();
// Closes the previous program, opens the file with its debugging information
// and fills every table, writing a timing line per step to the Qt debug
// stream: 0, or -1 (the store empty) when the file cannot be opened or the
// core support module refuses it.
int Load(QString path);
// Label of the core module's function-table row that covers the address
// (with exact, only when the row starts there).
QString GetAddrLabel(U64 address, bool exact);
ELF_SYM_HANDLE GetMainFunc();
I64 GetMainFuncAddr();
I64 GetEntryPoint();
// Lowest load address of the program data blocks.
I64 GetProgramBaseAddr();
I64 GetSrcFileIdAtAddr(U32 address);
// The address's locations, sorted. An unmapped address takes those of the
// line-table row that covers it; one that no row covers, those of the
// mapped address below it in the same function at most 256 bytes back.
QSrcLocs GetSrcLocsAtAddr(U32 address);
CSrcLoc GetSrcLoc(U32 address);      // smallest
CSrcLoc GetLastSrcLoc(U32 address);  // largest
// The one line an address shows everywhere (the PC line, call stack frames,
// disassembly, tool tips), as a debugger's "info line *ADDR": at the row
// address GetSrcLocsAtAddr takes, the last statement row in line-table
// order, else the row recorded last. Inside an inline expansion that is the
// inlined line.
CSrcLoc GetPcSrcLoc(U32 address);
// The location recorded last (GetExact) or first for exactly this address.
CSrcLoc GetExactSrcLoc(U32 address);
CSrcLoc GetFirstRecordedSrcLoc(U32 address);
// The line's addresses where a statement of it begins (rows with DWARF's
// is_stmt); all of its addresses when it has no such row.
QAddrList GetAddrsOfSrcLoc(const CSrcLoc& loc);  // ascending
I64 GetAddrOfSrcLoc(const CSrcLoc& loc);         // lowest
// Where a breakpoint on the line goes: the lowest of those addresses in each
// function and inline expansion that holds some.
QAddrList GetBreakAddrsOfSrcLoc(const CSrcLoc& loc);  // ascending
// The location of the last statement row (in line-table order) at exactly
// this address, the line a step shows when it stops there; the null
// location when none. A step reaches a new line only at one.
CSrcLoc GetStmtSrcLoc(U32 address);
// The locations of every statement row at exactly this address, newest first.
QSrcLocs GetStmtSrcLocs(U32 address);
// The lowest mapped address in [start, end) where a statement of another
// line than loc's begins; -1 when none.
I64 FindOtherLineStmt(U32 start, U32 end, const CSrcLoc& loc);
bool HasSrcLoc(U32 address);
bool RangeHasSrcLoc(const CAddrRange& range);
I64 GetPrevMappedAddr(U32 address);
I64 GetNextMappedAddr(U32 address);
// Instruction addresses of the line's block that starts at an address, of
// every block of the line (statement or not), and of the block at the
// line's lowest address.
QAddrList GetLineBlockAddrs(const CSrcLoc& loc, I64 address);
QAddrList GetLineCodeAddrs(const CSrcLoc& loc);
QAddrList GetLineFirstBlockAddrs(const CSrcLoc& loc);
// A breakpoint on the line has code of its own.
bool LineHasCode(const CSrcLoc& loc);
bool IsLineStart(U32 address);
CSrcLoc GetNextCodeLine(const CSrcLoc& loc);
CSrcLoc GetPrevCodeLine(const CSrcLoc& loc);
// The first address after the current line, for source-level steps; 0 or -1.
I32 GetNextLineAddr(U32 address, U32* out);
QStringList GetSymNames(const ELF_SYM_LIST& list);
QString GetAccessText(int access);

// --- Symbol queries ---

// Scope modes: 0 plain, 1 qualified by the scope, 2 qualified when ambiguous.
QString GetSymName(ELF_SYM_HANDLE handle, int mode);
QString GetScopeName(ELF_SYM_HANDLE handle);
QString GetBaseClassNames(ELF_SYM_HANDLE handle);
U32 GetSymAccess(ELF_SYM_HANDLE handle);
ELF_SYM_HANDLE GetEnclosingFunc(ELF_SYM_HANDLE handle);
bool IsLocal(ELF_SYM_HANDLE handle);
QString GetMacroValue(const QString& name);
I32 GetMemberIndex(ELF_SYM_HANDLE type, const QString& member);
struct BaseMemberIndex {
  I32 base;
  I32 member;
};
BaseMemberIndex GetBaseMemberIndex(ELF_SYM_HANDLE type, const QString& member);
ELF_SYM_HANDLE GetMember(ELF_SYM_HANDLE handle, U32 index);
ELF_SYM_HANDLE GetTypeSym(ELF_SYM_HANDLE handle, bool resolve);
// pc -1: the call stack's selected frame's.
ELF_SYM_LOC GetSymLoc(ELF_SYM_HANDLE handle, I64 pc);
// The bytes of the expression a location piece of kind ELF_LOC_EXPR keeps;
// empty for any other piece.
std::vector<U8> GetLocExpr(const ELF_LOC_PIECE& piece);
// The value expression the caller function passed in the register at the
// call returning to returnAddr, when its call sites record one for a call
// of callee; empty otherwise.
std::vector<U8> GetCallSiteValue(ELF_SYM_HANDLE caller, U32 returnAddr, U32 reg, ELF_SYM_HANDLE callee);
CSrcLoc GetDeclSrcLoc(ELF_SYM_HANDLE handle);
CSrcLoc GetCallSiteSrcLoc(ELF_SYM_HANDLE handle);
CSrcLoc GetSymSrcLoc(ELF_SYM_HANDLE handle);
QString GetSymFileName(ELF_SYM_HANDLE handle);
bool IsSignedType(ELF_SYM_HANDLE handle);
U32 GetSymTag(ELF_SYM_HANDLE handle);
ELF_ARRAY_INFO GetArrayInfo(ELF_SYM_HANDLE handle);
U32 GetSymSize(ELF_SYM_HANDLE handle);
QString GetTypeName(ELF_SYM_HANDLE handle);
bool IsElfSymbol(ELF_SYM_HANDLE handle);
bool IsFunction(ELF_SYM_HANDLE handle);
I64 GetSymAddr(ELF_SYM_HANDLE handle);
CAddrRange GetSymAddrRange(ELF_SYM_HANDLE handle);
// Where the code of a function or inline expansion is entered: the start of
// its first range in the order its entry lists them; -1 when none.
I64 GetEntryAddr(ELF_SYM_HANDLE handle);

// --- Source files and location text ---

QList<U32> GetSrcFileIds();
QStringList GetSrcFilePaths();
QString GetSrcFilePath(U32 id);
U32 GetSrcFileId(const QString& path);  // 0xFFFFFFFF when unknown
bool IsSrcFilePresent(U32 id);
// A file missing at load is shown from its new path from now on.
void RedirectSrcFile(const QString& oldPath, const QString& newPath);
CAddrRange GetSrcFileAddrRange(U32 id);
QAddrRanges GetSrcFileAddrRanges(U32 id);
QAddrRanges GetSrcFileFuncRanges(U32 id);
QAddrRanges GetSrcFileCodeOutsideFuncs(U32 id);
// Source lines with code in the file's code ranges.
U32 GetSrcFileLineCount(U32 id);
ELF_SYM_LIST GetSrcFileFuncs(U32 id);
struct SrcRange {
  CSrcLoc first;
  CSrcLoc last;
};
SrcRange GetFuncSrcRange(ELF_SYM_HANDLE function);
CAddrRange GetProgramAddrRange();
// Kinds of ParseLocation.
enum : int {
  kLocationNone = -1,
  kLocationNumber = 0,
  kLocationSrcLine = 1,
  kLocationSymAddr = 2,
  kLocationSymDecl = 3,
};
// A hexadecimal address, a symbol, or file:line; {0, 0} when none.
CAddrRange ParseLocation(const QString& text, int* kind);

// --- Symbol lists, searches and the current scope ---

ELF_SYM_LIST GetFunctions();
ELF_SYM_LIST GetGlobalVars();
ELF_SYM_LIST GetInlineExpansions(ELF_SYM_HANDLE function);
ELF_SYM_LIST GetFuncsWithoutSrcFile();
ELF_SYM_LIST GetScopeLocals(bool all);
ELF_SYM_LIST GetParentScopes(ELF_SYM_HANDLE handle);
ELF_SYM_LIST GetEnclosingScopes(ELF_SYM_HANDLE handle);
// Every lexical block between the local and its function holds the address:
// the local is visible there (a loop's counter is not, after its loop).
bool IsLocalInScopeAt(ELF_SYM_HANDLE local, U32 address);
ELF_SYM_LIST FilterSymsByTag(const ELF_SYM_LIST& list, int count, const int* tags);
ELF_SYM_LIST FilterSymsByScope(const ELF_SYM_LIST& list, ELF_SYM_HANDLE scope);
ELF_SYM_LIST FindSymsByName(const QString& name, bool globals, bool locals, bool types, bool symbolTable,
                            bool order);
// The index of the debug symbols by name that FindSymsByName's globals build
// on their first lookup. HasDebugNameIndex: built (or nothing to index).
// BuildDebugNameIndex builds it for the program of that id from any thread,
// taking the lock for a slice of symbols at a time: true once it is there,
// false when cancelled or another program was loaded meanwhile.
bool HasDebugNameIndex();
int GetDebugSymCount();
bool BuildDebugNameIndex(U32 program, const std::atomic<bool>* cancelled, int namesPerSlice = 2048);
// FindSymsByName's answer for globals (and locals) less the debug symbols
// that are functions, from an index a fraction of the size of the globals'
// one: a name's scope is known without indexing every inline expansion.
ELF_SYM_LIST FindDataSymsByName(const QString& name, bool locals);
ELF_SYM_LIST FindSymsAtAddr(U32 address, bool globals, bool locals, bool symbolTable);
ELF_SYM_LIST GetSymsAtSrcLoc(const CSrcLoc& loc);
ELF_SYM_HANDLE GetFuncAtAddr(U32 address, bool skipInline);
ELF_SYM_HANDLE GetElfSymAtAddr(U32 address);
// Makes the function at the program counter the scope of local lookups.
void SetScopeAddr(U32 pc);
// The range's bytes inside one program data block; null when none holds
// them. Valid until the next load or close.
const U8* ReadProgramData(const CAddrRange& range);

// --- Scopes (caller holds the lock) ---

// Functions and inline expansions whose interval holds the address, in the
// function tree's query order; the single handle 0 when none.
ELF_SYM_LIST GetScopesAtAddr(U32 address);
ELF_SYM_HANDLE GetEnclosingScope(ELF_SYM_HANDLE symbol, U32 count, const U32* tags,
                                 QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& cache);
void GetLocalSyms(ELF_SYM_LIST& list, ELF_SYM_HANDLE function);
ELF_SYM_HANDLE GetThisSym(ELF_SYM_HANDLE function);
ELF_SYM_LIST FindLocalSymsByName(const QString& name);
QString BuildScopeName(ELF_SYM_HANDLE handle);
QString GetCachedScopeName(ELF_SYM_HANDLE handle);
bool QualifySymName(QString& name, ELF_SYM_HANDLE handle, U32 mode);
// Inline expansions last to first, other debugging entries, then symbol-table entries.
void OrderSymList(ELF_SYM_LIST& list);

// --- Small accessors ---

QString GetProgramPath();
I32 GetByteOrder();  // 0 little, 1 big, 2 unknown or no file
// Names the program file open now, changing with every load; kNoProgramId
// while none is open or a load runs.
const U32 kNoProgramId = 0x10000;
U32 GetProgramId();
// Source language of the program last loaded: 1 C, 2 C++, 0 other.
U32 GetSrcLanguage();

}  // namespace ElfApi
