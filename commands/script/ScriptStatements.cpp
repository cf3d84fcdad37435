// Statements, read and executed straight from the text. A statement read
// with exec clear has no effect at all (branches not taken, loop bodies whose
// condition is false), so its syntax errors are still reported.
#include "commands/script/ScriptInternal.h"

namespace {

// Runs a function by reading its body: Script_RunBody puts the lexer at the opening brace and
// takes statements until the closing brace, a return or a failure. Script_ExecStatement enters a
// nesting level and chooses a handler by the first word, and blocks, branches and loops call it
// again for the statements inside them. Loops save a Position and jump back to it, so the same
// text is read anew on each pass. A result of 1 travels up through the handlers unchanged, which
// is how a return leaves nested blocks and loops.
struct Position {
  const char* pos;
  const char* lineStart;
  U32 line;
};

Position Here(const SCRIPT_CONTEXT* ctx)
{
  return {ctx->lexer.pos, ctx->lexer.lineStart, ctx->lexer.line};
}

// The three fields move together; restoring the position alone would leave later errors with the
// wrong line.
void GoTo(SCRIPT_CONTEXT* ctx, const Position& p)
{
  ctx->lexer.pos = p.pos;
  ctx->lexer.lineStart = p.lineStart;
  ctx->lexer.line = p.line;
}

// A failed statement inside a block or a body: an error, or only the abort flag.
int FailureResult(const SCRIPT_CONTEXT* ctx)
{
  // An abort without an error counts as a normal end. A failure that set neither flag still gives
  // -1.
  return (ctx->lexer.error || !ctx->lexer.abort) ? -1 : 0;
}

// The host's step hook, once per pass with the lexer at the loop's head, so
// that an error the hook raises names the loop's line. True when the loop
// must end: the hook stopped the script.
bool PassLoop(SCRIPT_CONTEXT* ctx, const Position& head)
{
  GoTo(ctx, head);
  if (ctx->stepHook)
    ctx->stepHook(&ctx->lexer);
  return Script_Failed(ctx);
}

// "(" expression ")": the condition's truth; -1 on error.
int ReadCondition(SCRIPT_CONTEXT* ctx, bool exec)
{
  if (Script_Expect(ctx, '(', false) != 0)
    return -1;
  SCRIPT_RECORD* text = nullptr;
  U64 value = 0;
  const int kind = Script_EvalExpr(ctx, exec, &text, &value, 0);
  if (kind < 0 || Script_Expect(ctx, ')', false) != 0)
    return -1;
  // A text as condition counts as false.
  return kind == 0 && value != 0 ? 1 : 0;
}

// Expects the position on the opening brace. Locals declared inside are not removed at the closing
// brace, so they can still be found behind the block.
int ExecBlock(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result, bool exec)
{
  ++ctx->lexer.pos;  // "{"
  for (;;) {
    if (Script_Expect(ctx, '}', true) == 0)
      return 0;
    if (Script_Failed(ctx))
      return FailureResult(ctx);
    const int r = Script_ExecStatement(ctx, function, result, exec);
    if (r == 1)
      return 1;
    if (r < 0)
      return FailureResult(ctx);
  }
}

int ExecReturn(SCRIPT_CONTEXT* ctx, U64* result, bool exec)
{
  SCRIPT_RECORD* text = nullptr;
  U64 value = 0;
  const int kind = Script_EvalExpr(ctx, exec, &text, &value, 0);
  // The semicolon is required before the result is written, so a return without one fails and
  // leaves *result alone.
  if (kind < 0 || Script_Expect(ctx, ';', false) != 0)
    return -1;
  if (!exec)
    return 0;
  if (result)
    *result = kind == 1 ? 0 : value;
  return 1;
}

int ExecIf(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result, bool exec)
{
  const int condition = ReadCondition(ctx, exec);
  if (condition < 0)
    return -1;
  // Both branches are read whatever the condition, as reading is the only way to get behind them;
  // at most one is read with exec set. After an executed return the else part is not read, since
  // the call is over.
  const int r = Script_ExecStatement(ctx, function, result, exec && condition == 1);
  if (r != 0)
    return r;
  if (Script_AcceptKeyword(ctx, "else") == 0)
    return Script_ExecStatement(ctx, function, result, exec && condition == 0);
  return Script_Failed(ctx) ? -1 : 0;
}

// The last reading of the body, with exec clear, is what moves the lexer behind the loop. With i
// starting at 0 and raised by 1 in the body, while (i < 2) reads its condition three times,
// executes the body twice and skips it once.
int ExecWhile(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result, bool exec)
{
  const Position condition = Here(ctx);
  for (;;) {
    GoTo(ctx, condition);
    const int holds = ReadCondition(ctx, exec);
    if (holds < 0)
      return -1;
    if (!exec || holds == 0)
      return Script_ExecStatement(ctx, function, result, false) < 0 ? -1 : 0;
    const int r = Script_ExecStatement(ctx, function, result, true);
    if (r != 0)
      return r;
    if (PassLoop(ctx, condition))
      return FailureResult(ctx);
  }
}

// The body comes before the condition, so it executes at least once when exec is set. With exec
// clear, body and condition are read a single time and the loop ends.
int ExecDo(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result, bool exec)
{
  const Position body = Here(ctx);
  for (;;) {
    const int r = Script_ExecStatement(ctx, function, result, exec);
    if (r != 0)
      return r;
    if (Script_AcceptKeyword(ctx, "while") != 0) {
      if (!Script_Failed(ctx))
        Script_Error(ctx, "syntax error. Missing \"while\" at line %d", int(ctx->lexer.line));
      return -1;
    }
    const int holds = ReadCondition(ctx, exec);
    if (holds < 0 || Script_Expect(ctx, ';', false) != 0)
      return -1;
    if (!exec || holds == 0)
      return 0;
    if (PassLoop(ctx, body))
      return FailureResult(ctx);
  }
}

// variable [ "[" index "]" ] assignment-operator expression ";"
int ExecAssignment(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* variable, bool exec)
{
  const SCRIPT_RECORD* type = variable->value.record;
  const bool isArray = type && type->kind == SRK_ARRAY;
  SCRIPT_RECORD* text = nullptr;
  U64 index = 0;
  if (isArray) {
    if (Script_Expect(ctx, '[', false) != 0)
      return -1;
    const int kind = Script_EvalExpr(ctx, exec, &text, &index, 0);
    if (kind < 0)
      return -1;
    if (kind == 1) {
      Script_Error(ctx, "expected a value.");
      return -1;
    }
    if (Script_Expect(ctx, ']', false) != 0)
      return -1;
    // Tested before the right side is read, so a bad index stops the statement before calls in
    // that expression can run.
    if (exec && (static_cast<I64>(index) < 0 || index >= static_cast<const SCRIPT_ARRAY*>(type)->count)) {
      Script_Error(ctx, "array index out of range.");
      return -1;
    }
  }
  const int op = Script_MatchAssignOp(ctx);
  if (op < 0)
    return Script_Failed(ctx) ? -1 : 0;  // a name alone does nothing
  U64 value = 0;
  text = nullptr;
  if (Script_EvalExpr(ctx, exec, &text, &value, 0) < 0 || Script_Expect(ctx, ';', false) != 0)
    return -1;
  if (!exec)
    return 0;
  U64 current = 0;
  // The right side has been evaluated by now, so if it calls a function that changes the variable,
  // the changed value is combined. With x at 4, x += 3 loads 4, computes 7 and stores it.
  // Script_GetValue reads plain base-type variables only, hence the separate answer for arrays.
  if (Script_AssignOpKind(op) == 1) {
    if (isArray) {
      Script_Error(ctx, "expected a base type.");
      return -1;
    }
    if (Script_GetValue(ctx, variable, &current) != 0)
      return -1;
  }
  U64 stored = 0;
  if (Script_ApplyAssignOp(ctx, op, current, text, value, &stored) != 0)
    return -1;
  return Script_StoreValue(ctx, variable, static_cast<I64>(index), stored);
}

// { modifier } type [ "*" ] name [ "[" count "]" ] ";". It takes effect
// whether executed or not: each pass makes a new local in the frame space.
int ExecDeclaration(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* first)
{
  auto* variable = static_cast<SCRIPT_VARIABLE*>(ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_VARIABLE), SRK_VARIABLE, true));
  if (!variable)
    return -1;
  // Linked with exec clear as well: in a skipped block a later statement that names this local
  // must find it, or checking that statement would end in a syntax error.
  Script_AppendLocal(ctx, variable);
  SCRIPT_RECORD* record = first;
  while (record->kind == SRK_MODIFIER) {
    // The node goes with the local into the frame, which the call frees.
    if (ScriptHeap_AppendToList(ctx, record, &variable->attached, true) != 0)
      return -1;
    record = Script_LookupIdentifier(ctx);
    if (!record) {
      if (!Script_Failed(ctx))
        Script_Error(ctx, "syntax error.");
      return -1;
    }
  }
  if (!Script_IsTypeRecord(ctx, record))
    return -1;
  if (record->kind != SRK_BASE_TYPE) {
    Script_Error(ctx, "currently only basic data types for local variables are allowed.");
    return -1;
  }
  SCRIPT_RECORD* type = record;
  U64 size = record->value.number;
  if (Script_Expect(ctx, '*', true) == 0) {
    SCRIPT_RECORD* pointer = ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_RECORD), SRK_POINTER, true);
    if (!pointer)
      return -1;
    pointer->value.record = type;
    type = pointer;
  }
  if (Script_SkipBlanks(ctx))
    return -1;
  const U32 n = Script_IdentifierLength(ctx->lexer.pos);
  if (n == 0) {
    Script_Error(ctx, "expected an identifier.");
    return -1;
  }
  // A name in the source text has no terminator of its own, so the record needs a copy; being in
  // the frame space, it goes when the call ends.
  const char* name = ScriptHeap_CopyName(ctx, ctx->lexer.pos, n, true);
  if (!name)
    return -1;
  ctx->lexer.pos += n;
  if (Script_Expect(ctx, '[', true) == 0) {
    I64 count = 0;
    if (!Script_ParseInteger(ctx, false, &count) || Script_Expect(ctx, ']', true) != 0)
      return -1;
    auto* array = static_cast<SCRIPT_ARRAY*>(ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_ARRAY), SRK_ARRAY, true));
    if (!array)
      return -1;
    array->value.record = type;
    array->count = static_cast<U32>(count);
    type = array;
    // The product of two 32-bit numbers cannot overflow 64 bits, so the allocation sees the full
    // size: 10 elements of 4 bytes ask for 40.
    size *= array->count;
  }
  U8* data = static_cast<U8*>(ScriptHeap_AllocTop(ctx, size));
  if (!data) {
    Script_Error(ctx, "out of memory.");
    return -1;
  }
  // Named only once it has its storage: a local never lacks it.
  variable->value.record = type;
  variable->data = data;
  variable->name = name;
  return Script_Expect(ctx, ';', false);
}

// The semicolon is checked before the call is made, so a statement without one never reaches the
// function. An argument that failed leaves callMade false, and the statement then counts as done
// without a call.
int ExecCall(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, bool exec)
{
  SCRIPT_ARGS args;
  bool callMade = false;
  if (Script_ReadCallArgs(ctx, function, exec, true, &args, &callMade) != 0 ||
      Script_Expect(ctx, ';', false) != 0)
    return -1;
  if (!exec || !callMade)
    return 0;
  U64 dropped = 0;
  return Script_Invoke(ctx, function, &args, &dropped);
}

int ExecStatementInner(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result, bool exec)
{
  if (Script_SkipBlanks(ctx))
    return -1;
  if (*ctx->lexer.pos == '{')
    return ExecBlock(ctx, function, result, exec);
  // Keywords are tried before names, so a variable called like one of them cannot start a
  // statement.
  if (Script_AcceptKeyword(ctx, "return") == 0)
    return ExecReturn(ctx, result, exec);
  if (Script_AcceptKeyword(ctx, "if") == 0)
    return ExecIf(ctx, function, result, exec);
  if (Script_MatchKeyword(ctx, "else") == 0) {
    Script_Error(ctx, "keyword \"else\" is not allowed without \"if\"");
    return -1;
  }
  if (Script_MatchKeyword(ctx, "for") == 0) {
    Script_Error(ctx, "keyword \"for\" is not yet supported");
    return -1;
  }
  if (Script_AcceptKeyword(ctx, "while") == 0)
    return ExecWhile(ctx, function, result, exec);
  if (Script_AcceptKeyword(ctx, "do") == 0)
    return ExecDo(ctx, function, result, exec);
  // The lookup moves behind the name, and the handlers below start reading from there.
  SCRIPT_RECORD* record = Script_LookupIdentifier(ctx);
  if (!record) {
    if (!Script_Failed(ctx))
      Script_Error(ctx, "syntax error.");
    return -1;
  }
  switch (record->kind) {
  case SRK_VARIABLE:
    return ExecAssignment(ctx, record, exec);
  case SRK_MODIFIER:
  case SRK_BASE_TYPE:
    return ExecDeclaration(ctx, record);
  case SRK_FUNCTION:
    return ExecCall(ctx, static_cast<SCRIPT_FUNCTION*>(record), exec);
  default:
    return 0;  // the statement ends behind the name
  }
}

}  // namespace

// Refuses to start once an error or the abort flag is set, which is how an abort by the host stops
// a script between two statements.
int Script_ExecStatement(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result, bool exec)
{
  if (!ctx || !ctx->lexer.text || !function || Script_Failed(ctx))
    return -1;
  ScriptDepthGuard guard(ctx);
  if (!guard.entered)
    return -1;
  return ExecStatementInner(ctx, function, result, exec);
}

int Script_RunBody(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, U64* result)
{
  // A body that ends without a return, or fails before one, reports this -1 as its value; finish
  // writes it on the way out whenever the caller asked for a result.
  U64 value = static_cast<U64>(-1);
  const auto finish = [&](int status) {
    if (result)
      *result = value;
    return status;
  };
  if (!function->body) {
    Script_Error(ctx, "function has no body.");
    return finish(-1);
  }
  SCRIPT_LEXER& lx = ctx->lexer;
  // The lexer is moved here and not put back afterwards, so a caller that wants to go on reading
  // at the call must save its place first.
  lx.pos = function->body;
  lx.line = function->bodyLine;
  lx.lineStart = function->bodyLineStart;
  if (Script_Expect(ctx, '{', false) != 0)
    return finish(-1);
  for (;;) {
    if (Script_Failed(ctx))
      return finish(FailureResult(ctx));
    if (Script_Expect(ctx, '}', true) == 0)
      return finish(0);
    const int r = Script_ExecStatement(ctx, function, &value, true);
    // An executed return becomes plain success here, so the 1 never leaves the body it belongs to.
    if (r == 1)
      return finish(0);
    if (r < 0)
      return finish(FailureResult(ctx));
  }
}
