// Function headers, shared by script definitions and the commands' native
// prototypes; the scan of a whole script; the registration of a prototype.
#include "commands/script/ScriptInternal.h"

namespace {

// The next identifier's record; "syntax error." when there is none.
SCRIPT_RECORD* LookupOrFail(SCRIPT_CONTEXT* ctx)
{
  SCRIPT_RECORD* record = Script_LookupIdentifier(ctx);
  // An error raised by the lookup itself keeps its own message.
  if (!record && !ctx->lexer.error)
    Script_Error(ctx, "syntax error.");
  return record;
}

// The identifier at the position, copied to the permanent space.
const char* TakeName(SCRIPT_CONTEXT* ctx)
{
  if (Script_SkipBlanks(ctx))
    return nullptr;
  const U32 n = Script_IdentifierLength(ctx->lexer.pos);
  if (n == 0) {
    Script_Error(ctx, "expected an identifier.");
    return nullptr;
  }
  // The copy is needed because the text has no terminator behind the name. The position moves on
  // only once the copy has succeeded.
  const char* name = ScriptHeap_CopyName(ctx, ctx->lexer.pos, n, false);
  if (name)
    ctx->lexer.pos += n;
  return name;
}

// One parameter: { modifier } type [ "*" ] name.
bool ParseParameter(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function)
{
  SCRIPT_RECORD* record = LookupOrFail(ctx);
  if (!record)
    return false;
  auto* param = static_cast<SCRIPT_VARIABLE*>(ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_VARIABLE), SRK_VARIABLE, false));
  if (!param)
    return false;
  // Modifiers are attached to the parameter and not to the type, whose record is shared with the
  // other users of that type.
  while (record->kind == SRK_MODIFIER) {
    if (ScriptHeap_AppendToList(ctx, record, &param->attached, false) != 0)
      return false;
    record = LookupOrFail(ctx);
    if (!record)
      return false;
  }
  if (!Script_IsTypeRecord(ctx, record))
    return false;
  SCRIPT_RECORD* type = record;
  if (Script_Expect(ctx, '*', true) == 0) {
    // The pointer gets a record of its own around the shared type. "const char *s" becomes a
    // variable with const attached, leading to a pointer, leading to char.
    SCRIPT_RECORD* pointer = ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_RECORD), SRK_POINTER, false);
    if (!pointer)
      return false;
    pointer->value.record = type;
    type = pointer;
  }
  param->value.record = type;
  param->name = TakeName(ctx);
  if (!param->name)
    return false;
  // Linked as the last step, so params holds only complete parameters.
  return ScriptHeap_AppendToList(ctx, param, &function->params, false) == 0;
}

bool ParseParameters(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function)
{
  if (Script_Expect(ctx, '(', false) != 0)
    return false;
  // "void" is taken as the empty list's keyword even when no ")" follows it.
  Script_AcceptKeyword(ctx, "void");
  if (Script_Failed(ctx))
    return false;
  if (Script_Expect(ctx, ')', true) == 0)
    return true;
  for (;;) {
    if (!ParseParameter(ctx, function))
      return false;
    // For "int a, int b)" the first round takes "int a" and the comma, finds no ")" and goes on;
    // the second takes "int b", finds no comma and ends at the ")".
    Script_Expect(ctx, ',', true);
    if (Script_Failed(ctx))
      return false;
    if (Script_Expect(ctx, ')', true) == 0)
      return true;
  }
}

}  // namespace

// Reads attributes, modifiers, return type, name and parameters, and leaves the position behind
// the ")", where Script_ParseScript expects the body and Script_RegisterPrototype the ";". The
// records come from the permanent space, which a failed parse does not give back.
SCRIPT_FUNCTION* Script_ParseFunctionHeader(SCRIPT_CONTEXT* ctx)
{
  if (!ctx || Script_Failed(ctx))
    return nullptr;
  auto* function =
      static_cast<SCRIPT_FUNCTION*>(ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_FUNCTION), SRK_FUNCTION, false));
  if (!function)
    return nullptr;
  SCRIPT_RECORD* returnType = ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_RECORD), SRK_RETURN_TYPE, false);
  if (!returnType)
    return nullptr;
  function->value.record = returnType;
  // The function joins the globals while its name is still "", which no identifier matches. From
  // TakeName on it can be found, even while its parameters are being read.
  Script_AppendGlobal(ctx, function);

  SCRIPT_RECORD* record = LookupOrFail(ctx);
  if (!record)
    return nullptr;
  while (record->kind == SRK_ATTRIBUTE) {
    if (record->value.number != SCRIPT_ATTRIBUTE_API) {
      Script_Error(ctx, "invalid function attribute.");
      return nullptr;
    }
    if (ScriptHeap_AppendToList(ctx, record, &function->attached, false) != 0)
      return nullptr;
    record = LookupOrFail(ctx);
    if (!record)
      return nullptr;
  }
  // Modifiers of the return type have no effect.
  while (record->kind == SRK_MODIFIER) {
    record = LookupOrFail(ctx);
    if (!record)
      return nullptr;
  }
  if (!Script_IsTypeRecord(ctx, record))
    return nullptr;
  // Fills the wrapper made above, through which Script_BaseTypeOf gets from the return type to its
  // base type.
  returnType->value.record = record;
  function->name = TakeName(ctx);
  if (!function->name || !ParseParameters(ctx, function))
    return nullptr;
  return function;
}

// Parses the headers only; each body is noted and skipped. After the scan a function can thus be
// found by name wherever it stands in the text.
int Script_ParseScript(SCRIPT_CONTEXT* ctx)
{
  if (!ctx || Script_Failed(ctx))
    return -1;
  SCRIPT_LEXER& lx = ctx->lexer;
  for (;;) {
    if (Script_SkipBlanks(ctx) || *lx.pos == 0)
      return 0;
    // The header parse reads the identifier again.
    const U32 n = Script_IdentifierLength(lx.pos);
    // A definition has to begin with a known word, such as a type, a modifier or an attribute. A
    // length of 0 is tested first, since it would match a record with an empty name.
    if (n == 0 || !Script_FindRecord(ctx, lx.pos, n)) {
      Script_Error(ctx, "syntax error.");
      return -1;
    }
    SCRIPT_FUNCTION* function = Script_ParseFunctionHeader(ctx);
    if (!function)
      return -1;
    // The three belong together: a position without its line and line start would leave the
    // lexer's line count wrong when the body is run from here.
    function->body = lx.pos;
    function->bodyLine = lx.line;
    function->bodyLineStart = lx.lineStart;
    Script_SkipBody(ctx);
    if (Script_Failed(ctx))
      return 0;
  }
}

// Borrows the lexer to read a prototype from another text and puts the script's position back on
// success and on failure. Names are copied, so text is needed only during the call. The prototype
// must carry __api__ for Script_Invoke to reach the handler.
int Script_RegisterPrototype(SCRIPT_CONTEXT* ctx, const char* text, SCRIPT_NATIVE handler)
{
  if (!ctx || !text || Script_Failed(ctx))
    return -1;
  SCRIPT_LEXER& lx = ctx->lexer;
  const SCRIPT_LEXER saved = lx;
  lx.pos = text;
  lx.lineStart = text;
  lx.line = 1;
  SCRIPT_FUNCTION* function = Script_ParseFunctionHeader(ctx);
  const bool ok = function && Script_Expect(ctx, ';', false) == 0;
  if (ok) {
    function->native = handler;
    function->body = nullptr;
  }
  // Restores the position and not the whole saved lexer, so an error raised by the prototype stays
  // visible to the caller.
  lx.pos = saved.pos;
  lx.lineStart = saved.lineStart;
  lx.line = saved.line;
  return ok ? 0 : -1;
}
