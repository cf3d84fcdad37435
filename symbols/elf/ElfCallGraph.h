// The static call graph of a program file, built from its machine code, and
// per function the worst-case stack use through its callees, the call depth
// and warning flags; also the worst call path and a call path between two
// functions. The caller decodes the instructions (through the core support
// module) and hands the operations in; the graph lives until it is reset or
// built again. All state is global and unlocked: one thread builds and reads it.
#pragma once

#include "core/MsgFlags.h"
#include "core/Types.h"

struct ELF_FILE;

// What the decode operation fills; only the target is read.
struct ELF_CALL_INFO {
  U32 target;
};

struct CALL_GRAPH_OPS {
  // 0 when the instruction at the address is a branch-with-link to a fixed
  // address, with that address in the record; non-zero otherwise.
  I32 (*DecodeDirectCall)(U32 address, ELF_CALL_INFO* info);
  // An instruction starts at the address.
  bool (*IsInstruction)(U32 address);
  // The instruction at the address calls through a register.
  bool (*IsIndirectCall)(U32 address);
  // Stack bytes of the function at a symbol index; -1 when unknown.
  I32 (*GetExtraFrameSize)(U32 symbolIndex);
  // Kept with the others, never called.
  void* reserved;
};

typedef void (*CALL_GRAPH_MSG_CALLBACK)(const char* text, MSG_FLAGS flags);

// Flags of ELF_FUNC_RECORD::flags.
enum : U32 {
  ELF_CG_RECURSION = 1,
  ELF_CG_UNKNOWN_CALLEE = 2,
  ELF_CG_UNKNOWN_FRAME = 4,
  ELF_CG_DEPTH_LIMIT = 8,
};

// A callee that is called through a register.
const U32 ELF_CG_INDIRECT = 0xFFFFFFFF;
// The last entry of a worst path whose next callee would close a cycle.
const U32 ELF_CG_PATH_CYCLE = 0x7FFFFFFF;
const U32 ELF_CG_MAX_PATH = 32;

struct ELF_FUNC_RECORD {
  U8 root;           // no recorded call site calls this function
  U32 symbol;        // index of the function symbol
  U32 start;         // relocated, aligned down to the instruction alignment
  U32 end;           // exclusive, aligned down
  I32 ownFrame;      // negative when unknown
  I32 total;         // worst-case stack use with callees
  U64 steps;         // steps of the stack computation started here
  U8 depth;          // deepest call level below this function
  U32 flags;         // ELF_CG_*
  U16 callCount;
  U16 callCapacity;  // starts at 4 and doubles
  U32* callees;      // symbol index per call site, ELF_CG_INDIRECT for an indirect call
  U32* callAddrs;    // address of each call instruction
};

// Discards the previous graph and builds one for the file: 0, or -1 for a
// null file or when one of the first four operations is missing.
int ELF_InitCallGraph(ELF_FILE* file, const CALL_GRAPH_OPS* ops);
void ELF_ResetCallGraph();
// Receives the size warning of the build; null drops it.
void ELF_SetCallGraphMsgCallback(CALL_GRAPH_MSG_CALLBACK callback);

// The function table (in the order of the file's function list), the
// symbol-to-function map (one entry per symbol of the file: the record's
// position for a function symbol, 0 for others) and the counts.
ELF_FUNC_RECORD* ELF_GetCallGraphFuncs();
U32 ELF_GetCallGraphFuncCount();
const U32* ELF_GetCallGraphSymMap();
U32 ELF_GetCallGraphSymCount();
U32 ELF_GetCallSiteCount();
U32 ELF_GetRootFuncCount();

// Fills the function's total, depth and flags: 0, or -1 when the function was
// the one computed last (nothing is done) or lies outside the table.
int ELF_CalcStackUsage(U32 function);
// The callees of largest total from the function down; the number of entries
// written (at least 1), -1 for a function outside the table.
I32 ELF_GetWorstCallPath(U32 function, U32 path[ELF_CG_MAX_PATH]);
// A path from `from` to `to` found depth first: its length (0 when none),
// path[k] the function at level k. path holds maxDepth entries.
I32 ELF_FindCallPath(U32 from, U32 to, U8 depth, U32* steps, U32 maxDepth, U32 path[]);

// Own frame size from the call-frame information: the largest CFA offset of
// the FDE covering a link address; -1 without an FDE.
I32 ELF_GetMaxCfaOffset(ELF_FILE* file, U32 address);
// The same for a run-time address in the analysed file; -1 when that file is not open.
I32 ELF_GetFrameSizeAt(U32 address);
