// Calls: arguments into an argument block, script functions with their
// parameters in the frame, native functions through their handlers, and the
// host's two entry points.
#include "commands/script/ScriptInternal.h"

#include <cstdint>
#include <cstring>

namespace {

U32 ParamCount(const SCRIPT_FUNCTION* function)
{
  U32 n = 0;
  for (const SCRIPT_LIST_NODE* p = function->params; p; p = p->next)
    ++n;
  return n;
}

bool CheckParamCount(SCRIPT_CONTEXT* ctx, U32 count)
{
  if (count <= SCRIPT_MAX_CALL_ARGS)
    return true;
  Script_Error(ctx, "maximum amount of parameters (%d) exceeded", int(SCRIPT_MAX_CALL_ARGS));
  return false;
}

// Everything a call changes of the lexer and the frame.
struct CallState {
  const char* pos;
  const char* lineStart;
  U32 line;
  // Putting this back releases the records that the call placed in the frame.
  U8* top;
  SCRIPT_RECORD* localHead;
  SCRIPT_RECORD* localTail;
};

// Starts an empty local list, so that the called function finds its own parameters and the globals
// but none of the caller's locals. LeaveCall must follow with the saved state.
CallState EnterCall(SCRIPT_CONTEXT* ctx)
{
  const CallState saved = {ctx->lexer.pos, ctx->lexer.lineStart, ctx->lexer.line,
                           ctx->top,       ctx->localHead,       ctx->localTail};
  ctx->localHead = nullptr;
  ctx->localTail = nullptr;
  return saved;
}

// Frame records made since EnterCall are gone after this, so no pointer to them may be kept. The
// error flag is not part of the state, so an error raised in the body still reaches the caller.
void LeaveCall(SCRIPT_CONTEXT* ctx, const CallState& saved)
{
  ctx->lexer.pos = saved.pos;
  ctx->lexer.lineStart = saved.lineStart;
  ctx->lexer.line = saved.line;
  ctx->top = saved.top;
  ctx->localHead = saved.localHead;
  ctx->localTail = saved.localTail;
}

}  // namespace

int Script_ReadCallArgs(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, bool exec, bool statement,
                        SCRIPT_ARGS* args, bool* callMade)
{
  *callMade = exec;
  std::memset(args, 0, sizeof *args);
  if (Script_Expect(ctx, '(', false) != 0)
    return -1;
  const U32 count = ParamCount(function);
  // The limit matters only when executing, since values are written only while *callMade is set.
  if (exec && !CheckParamCount(ctx, count))
    return -1;
  args->count = count;
  U32 i = 0;
  for (const SCRIPT_LIST_NODE* p = function->params; p; p = p->next, ++i) {
    SCRIPT_RECORD* text = nullptr;
    U64 value = 0;
    // *callMade takes the place of exec, so once an argument has failed the later ones are read
    // without effect. The function can then still return 0, and the caller has to look at
    // *callMade before it calls.
    const int kind = Script_EvalExpr(ctx, *callMade, &text, &value, 0);
    if (kind < 0) {
      // In a call statement the failed argument's error has been reported:
      // the call is dropped and the rest of the statement read without effect.
      if (!statement || ctx->lexer.abort || !ctx->lexer.error)
        return -1;
      Script_ClearError(ctx);
      *callMade = false;
    } else if (*callMade) {
      // Kind 1 delivers a record, whose data pointer is passed as a number; other results are
      // passed by value.
      args->values[i] = kind == 1 ? U64(reinterpret_cast<uintptr_t>(static_cast<SCRIPT_VARIABLE*>(text)->data)) : value;
    }
    // Optional, because no comma follows the last argument.
    Script_Expect(ctx, ',', true);
    if (Script_Failed(ctx))
      return -1;
  }
  return Script_Expect(ctx, ')', false);
}

// The __api__ attribute alone picks the path; a handler on a function without it is not used here.
int Script_Invoke(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, SCRIPT_ARGS* args, U64* result)
{
  if (!Script_HasApiAttribute(function))
    return Script_CallScriptFunction(ctx, function, args, result);
  if (!function->native) {
    // A script definition marked __api__: its body is no handler.
    Script_Error(ctx, "function has no native handler.");
    return -1;
  }
  return Script_CallNative(ctx, function, args, result);
}

int Script_CallNative(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, const SCRIPT_ARGS* args, U64* result)
{
  if (!function || !function->native)
    return -1;
  U64 value = 0;
  if (args->count <= SCRIPT_MAX_NATIVE_ARGS) {
    const U64* v = args->values;
    // The handler gets eight values whatever the count. Places without an argument are 0 if the
    // block was cleared first, as Script_ReadCallArgs does.
    value = static_cast<U64>(static_cast<I64>(function->native(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7])));
  }
  if (result)
    *result = value;
  return 0;
}

int Script_CallScriptFunction(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, SCRIPT_ARGS* args, U64* result)
{
  if (ctx->stepHook)
    ctx->stepHook(&ctx->lexer);
  // The hook gets the lexer and may raise an error, so the state is tested after it. Script_Enter
  // stands last because it raises the depth: a test failing behind it would return without the
  // matching Script_Leave.
  if (Script_Failed(ctx) || !CheckParamCount(ctx, ParamCount(function)) || !Script_Enter(ctx))
    return -1;
  const CallState saved = EnterCall(ctx);
  int status = 0;
  U32 i = 0;
  for (const SCRIPT_LIST_NODE* p = function->params; p; p = p->next, ++i) {
    auto* param = static_cast<SCRIPT_VARIABLE*>(ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_VARIABLE), SRK_VARIABLE, true));
    if (!param) {
      status = -1;
      break;
    }
    param->attached = p->record->attached;
    param->name = p->record->name;
    param->value.record = p->record->value.record;
    // The parameter has no storage of its own but points into the argument block. The block must
    // therefore outlive the body, and what is written through data lands in it.
    param->data = reinterpret_cast<U8*>(&args->values[i]);
    Script_AppendLocal(ctx, param);
  }
  if (status == 0)
    status = Script_RunBody(ctx, function, result);
  LeaveCall(ctx, saved);
  Script_Leave(ctx);
  return status;
}

// Runs the body without binding parameters. *result is written only on success, and an error stays
// raised for the caller, unlike in Script_CallFunctionArgs.
int Script_CallFunction(SCRIPT_CONTEXT* ctx, const char* name, U64* result)
{
  if (!ctx || Script_Failed(ctx))
    return -1;
  SCRIPT_FUNCTION* function = Script_FindFunction(ctx, name);
  if (!function)
    return -2;
  ctx->lexer.errorText = nullptr;
  if (ctx->stepHook)
    ctx->stepHook(&ctx->lexer);
  if (Script_Failed(ctx) || !Script_Enter(ctx))
    return -1;
  const CallState saved = EnterCall(ctx);
  U64 value = 0;
  const int status = Script_RunBody(ctx, function, &value);
  LeaveCall(ctx, saved);
  Script_Leave(ctx);
  if (result && status == 0)
    *result = value;
  return status;
}

int Script_CallFunctionArgs(SCRIPT_CONTEXT* ctx, const char* name, U32 count, const U64* args, U64* result)
{
  if (!ctx || (count != 0 && !args))
    return -1;
  // Looked up before the error state is tested, so an unknown name gives -2 even while an error is
  // pending.
  SCRIPT_FUNCTION* function = Script_FindFunction(ctx, name);
  if (!function)
    return -2;
  if (Script_Failed(ctx))
    return -1;
  SCRIPT_ARGS block;
  std::memset(&block, 0, sizeof block);
  block.count = count;
  // The copy is capped at the size of the block, which was cleared before: a function of three
  // parameters called with one value sees 0 in the other two.
  if (count)
    std::memcpy(block.values, args, sizeof(U64) * (count < SCRIPT_MAX_CALL_ARGS ? count : SCRIPT_MAX_CALL_ARGS));
  U64 value = 0;
  if (Script_CallScriptFunction(ctx, function, &block, &value) == 0) {
    if (result)
      *result = value;
    return 0;
  }
  // Lowers just the flag, so this failure does not block the next call, while the message stays in
  // the context.
  Script_ClearError(ctx);
  return -1;
}
