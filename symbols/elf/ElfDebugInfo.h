// Queries on the debugging information that the open loaded: the lists of
// units, globals, types, namespaces, functions and inline expansions, source
// files, line records, macros and call-frame rules.
#pragma once

#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfLocation.h"

struct ELF_FILE;

// Counts of the lists; 0 while an open or close runs or before the file is usable.
U32 ELF_GetUnitCount(ELF_FILE* file);
U32 ELF_GetGlobalVarCount(ELF_FILE* file);
U32 ELF_GetTypeCount(ELF_FILE* file);
U32 ELF_GetNamespaceCount(ELF_FILE* file);
U32 ELF_GetFuncCount(ELF_FILE* file);
U32 ELF_GetInlineCount(ELF_FILE* file);
// Count of the function list of a file in a slot.
U32 ELF_GetFuncEntryCount(ELF_FILE* file);
// Entry index of item i of a list; 0 out of range.
U32 ELF_GetUnitIndex(ELF_FILE* file, U32 i);
U32 ELF_GetGlobalVarIndex(ELF_FILE* file, U32 i);
U32 ELF_GetTypeIndex(ELF_FILE* file, U32 i);
U32 ELF_GetNamespaceIndex(ELF_FILE* file, U32 i);
U32 ELF_GetFuncIndex(ELF_FILE* file, U32 i);
U32 ELF_GetInlineIndex(ELF_FILE* file, U32 i);
ELF_ENTRY* ELF_GetGlobalVarEntry(ELF_FILE* file, U32 i);
// Number of entries registered by the load and since.
U32 ELF_GetRegisteredEntryCount(ELF_FILE* file);
// Releases the library entries that the load keeps for its own questions
// (they make reading functions and inline expansions cheap); ELF_Close
// releases them too.
void ELF_ReleaseWalkDies(ELF_FILE* file);
// Gives the line records back once the caller has built its own tables from
// them (a large program has millions); asking for them later reads them again.
void ELF_ReleaseLines(ELF_FILE* file);
// Highest DWARF version of the units; 0 without debug information.
U32 ELF_GetDwarfVersion(ELF_FILE* file);
// 1 C, 2 C++.
U32 ELF_GetSourceLanguage(ELF_FILE* file);
// 1 C, 2 C++, 0 unknown: from DW_AT_language, else from the unit's name.
U32 ELF_GetUnitLanguage(ELF_ENTRY* unitEntry);
// Return-address register of the first CIE.
U32 ELF_GetReturnAddressRegister(ELF_FILE* file);
// The type name of an entry, built once and kept; "" when none.
const char* ELF_GetTypeNameCached(ELF_ENTRY* entry);
// Position of "_VARNELL_QMX" in the list of global variables; -1 when none.
I32 ELF_FindQmxControlBlock(ELF_FILE* file);

// Source files and line records of the main program file (ELF_CurrentFile).
U32 ELF_GetSrcFileCount();
const char* ELF_GetSrcFileName(U32 i);
U32 ELF_GetLineCount();
U32 ELF_GetMacroCount();
// The definition text of macro i (name and value); 0 out of range.
const char* ELF_GetMacro(U32 i);
// The source file that was current at macro i's definition, and its line.
I64 ELF_GetMacroFile(U32 i);
I64 ELF_GetMacroLine(U32 i);
// Compilation units that use source file i.
I32 ELF_GetSrcFileUnitCount(ELF_FILE* file, U32 i);
ELF_ENTRY* ELF_GetSrcFileUnit(ELF_FILE* file, U32 i, U32 j);
// Fields of line record i of a file; -1 out of range.
I64 ELF_GetLineAddr(ELF_FILE* file, U32 i);
I64 ELF_GetLineNumber(ELF_FILE* file, U32 i);
I64 ELF_GetLineColumn(ELF_FILE* file, U32 i);
// The record's file path; 0 when none.
const char* ELF_GetLineFile(ELF_FILE* file, U32 i);
// The record ends a sequence: its address is the first one after the
// sequence's code, and no code of its line lies there.
bool ELF_IsLineEndSequence(ELF_FILE* file, U32 i);
// The record begins a statement (DWARF's is_stmt); false out of range.
bool ELF_IsLineStmt(ELF_FILE* file, U32 i);
U32 ELF_GetLineCountOf(ELF_FILE* file);

// Call frames.
U32 ELF_GetFdeCount(ELF_FILE* file);
U32 ELF_GetCieCount(ELF_FILE* file);
// Start and end (exclusive) of FDE i, as linked; false out of range.
bool ELF_GetFdeRange(ELF_FILE* file, U32 i, U32* start, U32* end);
// The rule of the canonical frame address at an address; empty on failure.
void ELF_GetCfaRule(ELF_SYM_LOC* out, ELF_FILE* file, U32 address);
// One rule per register 0 .. count-1 (count capped at 16,400); the count, 0 on failure.
U32 ELF_GetRegRules(ELF_FILE* file, U32 address, U32 count, ELF_SYM_LOC* out);
// One call-frame register rule as a location.
void ELF_RuleToLoc(ELF_SYM_LOC* out, U32 valueType, U32 offsetRelevant, U32 reg, U32 ruleRegister,
                   I32 offset);
