// What the interpreter's files share: heap allocation, the lexer, the
// statement and expression readers. Not for the host.
#pragma once

#include "commands/script/ScriptInterpreter.h"

// An argument block: the count, then one 8-byte value per argument.
struct SCRIPT_ARGS {
  U64 count;
  U64 values[SCRIPT_MAX_CALL_ARGS];
};

// Deepest nesting of the reading functions (expressions, statements and
// calls together). A level takes well under 2 KB of stack, sanitizers
// included, so the bound keeps the interpreter within a few megabytes.
constexpr U32 kScriptMaxDepth = 1500;

// ---- Heap ----

// Permanent space (bottom up) and frame space (top down), 8-byte aligned;
// null when the request does not fit.
void* ScriptHeap_AllocBottom(SCRIPT_CONTEXT* ctx, U64 size);
void* ScriptHeap_AllocTop(SCRIPT_CONTEXT* ctx, U64 size);
// A record of that size and kind, zeroed; raises "out of memory." when it
// does not fit.
SCRIPT_RECORD* ScriptHeap_NewRecord(SCRIPT_CONTEXT* ctx, U32 size, U32 kind, bool frame);
// Appends record to owner's attached list (or the list at *head) with a
// node from the permanent space, or the frame space; "Out of memory." when
// it does not fit.
int ScriptHeap_AppendToList(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* record, SCRIPT_LIST_NODE** head, bool frame);
// A copy of length bytes and a terminator; "out of memory." when it does not fit.
char* ScriptHeap_CopyName(SCRIPT_CONTEXT* ctx, const char* text, U32 length, bool frame);
void Script_AppendGlobal(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* record);
void Script_AppendLocal(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* record);
// The first record behind variables, arrays, pointers and return types.
SCRIPT_RECORD* Script_BaseTypeOf(SCRIPT_RECORD* record);

// ---- Nesting ----

// Enters one level of the readers; raises "nesting too deep." beyond the bound.
bool Script_Enter(SCRIPT_CONTEXT* ctx);
inline void Script_Leave(SCRIPT_CONTEXT* ctx)
{
  --ctx->depth;
}
// One level for the span of a reading function.
struct ScriptDepthGuard {
  explicit ScriptDepthGuard(SCRIPT_CONTEXT* c) : ctx(c), entered(Script_Enter(c)) {}
  ~ScriptDepthGuard()
  {
    if (entered)
      Script_Leave(ctx);
  }
  ScriptDepthGuard(const ScriptDepthGuard&) = delete;
  ScriptDepthGuard& operator=(const ScriptDepthGuard&) = delete;
  SCRIPT_CONTEXT* ctx;
  bool entered;
};
inline bool Script_Failed(const SCRIPT_CONTEXT* ctx)
{
  return ctx->lexer.error != 0 || ctx->lexer.abort != 0;
}

// ---- Lexer ----

bool Script_IsIdentStart(char c);
bool Script_IsIdentChar(char c);
// Blanks and comments; the error flag.
U32 Script_SkipBlanks(SCRIPT_CONTEXT* ctx);
int Script_Expect(SCRIPT_CONTEXT* ctx, char c, bool quiet);
U32 Script_IdentifierLength(const char* p);
int Script_MatchKeyword(SCRIPT_CONTEXT* ctx, const char* keyword);
int Script_AcceptKeyword(SCRIPT_CONTEXT* ctx, const char* keyword);
// An integer literal into *value; false (and, unless quiet, "expected an
// integer value") with the position unchanged when there is none.
bool Script_ParseInteger(SCRIPT_CONTEXT* ctx, bool quiet, I64* value);
// A string literal into permanent space, *length its bytes before the
// terminator; null after an error. With store false the literal is only
// checked and the answer is the text itself (not a copy).
const char* Script_ParseString(SCRIPT_CONTEXT* ctx, bool store, U32* length);
SCRIPT_RECORD* Script_LookupIdentifier(SCRIPT_CONTEXT* ctx);
int Script_SkipBody(SCRIPT_CONTEXT* ctx);

// ---- Statements, expressions and calls ----

// -1 error, 0 done, 1 an executed return.
int Script_ExecStatement(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result, bool exec);
int Script_RunBody(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result);
int Script_CallScriptFunction(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, SCRIPT_ARGS* args, U64* result);
int Script_CallNative(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, const SCRIPT_ARGS* args, U64* result);
// Reads the arguments of a call up to its ")" into args (when executing).
// -1 on error; in a call statement a failed argument is dropped with its
// error, and the call is not made (*callMade false).
int Script_ReadCallArgs(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, bool exec, bool statement,
                        SCRIPT_ARGS* args, bool* callMade);
// Calls a function with the arguments read: natively or as a script function.
int Script_Invoke(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, SCRIPT_ARGS* args, U64* result);

// 1 a string (its record in *text), 0 a number (in *value), -1 an error.
int Script_EvalExpr(SCRIPT_CONTEXT* ctx, bool exec, SCRIPT_RECORD** text, U64* value, I32 minLevel);
int Script_GetValue(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* variable, U64* value);
int Script_StoreValue(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* variable, I64 index, U64 value);
int Script_MatchBinaryOp(SCRIPT_CONTEXT* ctx);
int Script_MatchUnaryOp(SCRIPT_CONTEXT* ctx);
int Script_MatchAssignOp(SCRIPT_CONTEXT* ctx);
// Kind of assignment row: 1 combines with the current value, 2 takes the new one.
U32 Script_AssignOpKind(int row);
// Applies an assignment row's operator; -1 ("expected a base type.") for a text.
int Script_ApplyAssignOp(SCRIPT_CONTEXT* ctx, int row, U64 current, SCRIPT_RECORD* text, U64 value, U64* out);
