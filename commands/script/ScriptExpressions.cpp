// Expressions, evaluated while they are read, over 64-bit values; the three
// operator tables and their handlers; reading and storing variables.
#include "commands/script/ScriptInternal.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Evaluates an expression in the same pass that reads it, by precedence climbing. Script_EvalExpr
// enters a nesting level, reads an optional unary operator and a primary, then folds in binary
// operators, calling itself for the right side with that operator's level as the minimum.
// Operators travel as table row numbers, so BinaryOp must list them in the order of kBinaryOps.
// With exec clear the same path moves the lexer and reports syntax errors, but calls no function
// and copies no text. Assignments match their operator here, combine old and new value, and store
// the result.
enum BinaryOp : int {
  OP_GE, OP_LE, OP_AND, OP_OR, OP_EQ, OP_NE, OP_SHL, OP_SHR, OP_MUL, OP_DIV,
  OP_ADD, OP_SUB, OP_GT, OP_LT, OP_BITAND, OP_BITOR, OP_XOR,
};

struct OpRow {
  const char* text;
  I32 number;  // binding level (binary), row number (unary), kind (assignment)
};

// Searched in this order, so ">=" wins over ">", "&&" over "&" and so on.
const OpRow kBinaryOps[] = {
  {">=", 11}, {"<=", 13}, {"&&", 5}, {"||", 4}, {"==", 10}, {"!=", 9}, {"<<", 16}, {">>", 15}, {"*", 21},
  {"/", 20}, {"+", 18}, {"-", 17}, {">", 12}, {"<", 14}, {"&", 8}, {"|", 6}, {"^", 7}, {nullptr, 42},
};
// ComputeUnary names these rows by plain numbers, so moving a row means changing its cases too.
// The doubled signs stand first, or "--" would match as a single "-".
const OpRow kUnaryOps[] = {
  {"++", 35}, {"--", 34}, {"!", 33}, {"~", 32}, {"-", 31}, {"+", 30}, {nullptr, 42},
};
// Rows 0 to 8 pair one to one with kAssignBinary. "=" is row 9 and has no partner there, so a new
// combining row belongs before it, with its operator at the same place below.
const OpRow kAssignOps[] = {
  {"+=", 1}, {"-=", 1}, {"*=", 1}, {"/=", 1}, {"&=", 1}, {"|=", 1}, {"^=", 1}, {"<<=", 1}, {">>=", 1}, {"=", 2},
  {nullptr, 42},
};
// The binary operator behind each combining assignment row.
const BinaryOp kAssignBinary[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_BITAND, OP_BITOR, OP_XOR, OP_SHL, OP_SHR};

// Moves behind the operator it finds and returns its row. -1 means no operator or a failed lexer;
// callers tell the two apart with Script_Failed.
int MatchOp(SCRIPT_CONTEXT* ctx, const OpRow* table)
{
  if (Script_SkipBlanks(ctx))
    return -1;
  for (int i = 0; table[i].text; ++i) {
    const size_t n = std::strlen(table[i].text);
    if (std::strncmp(ctx->lexer.pos, table[i].text, n) == 0) {
      ctx->lexer.pos += n;
      return i;
    }
  }
  return -1;
}

U64 Compute(int op, U64 a, U64 b)
{
  const I64 sa = static_cast<I64>(a);
  const I64 sb = static_cast<I64>(b);
  switch (op) {
  case OP_GE: return sa >= sb;
  case OP_LE: return sa <= sb;
  // Both operands are evaluated before this point, so a call to the right of && or || runs
  // whatever the left side gave.
  case OP_AND: return a != 0 && b != 0;
  case OP_OR: return a != 0 || b != 0;
  case OP_EQ: return a == b;
  case OP_NE: return a != b;
  // The mask keeps the count within 0 to 63, since a longer shift is undefined in C++: 1 << 65
  // shifts by 1 and gives 2.
  case OP_SHL: return a << (b & 63);
  case OP_SHR: return static_cast<U64>(sa >> (b & 63));
  case OP_MUL: return a * b;
  case OP_DIV:
    // Defined results where the machine would trap.
    if (sb == 0)
      return 0;
    if (sa == INT64_MIN && sb == -1)
      return a;
    return static_cast<U64>(sa / sb);
  case OP_ADD: return a + b;
  case OP_SUB: return a - b;
  case OP_GT: return sa > sb;
  case OP_LT: return sa < sb;
  case OP_BITAND: return a & b;
  case OP_BITOR: return a | b;
  case OP_XOR: return a ^ b;
  default: return 0;
  }
}

U64 ComputeUnary(int row, U64 x)
{
  switch (row) {
  case 0: return x + 1;
  case 1: return x - 1;
  case 2: return x == 0;
  case 3: return ~x;
  case 4: return U64(0) - x;
  default: return x;
  }
}

// The operand of a text that is only read for its syntax: nothing is
// stored, and nothing reads its data.
SCRIPT_RECORD* UnreadText()
{
  static SCRIPT_VARIABLE record = [] {
    SCRIPT_VARIABLE r{};
    r.name = "";
    r.kind = SRK_VARIABLE;
    return r;
  }();
  return &record;
}

// A literal as an operand: a variable of its own, an array of "__const_char"
// one longer than the text.
SCRIPT_RECORD* ReadTextOperand(SCRIPT_CONTEXT* ctx, bool exec)
{
  U32 length = 0;
  const char* bytes = Script_ParseString(ctx, exec, &length);
  if (!bytes)
    return nullptr;
  if (!exec)
    return UnreadText();
  // An executed literal takes new permanent space for its bytes and both records on each pass, and
  // keeps it until the host drops the heap.
  auto* array = static_cast<SCRIPT_ARRAY*>(ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_ARRAY), SRK_ARRAY, false));
  if (!array)
    return nullptr;
  array->value.record = ctx->constChar;
  array->count = length + 1;
  auto* text = static_cast<SCRIPT_VARIABLE*>(ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_VARIABLE), SRK_VARIABLE, false));
  if (!text)
    return nullptr;
  text->value.record = array;
  text->data = reinterpret_cast<U8*>(const_cast<char*>(bytes));
  return text;
}

// Takes the lowest byte first, whatever the machine's byte order, and fills the upper bits with
// zeros: the bytes 34 12 give 0x1234, and a single FF gives 255, not -1.
U64 LoadBytes(const U8* p, U32 size)
{
  U64 v = 0;
  for (U32 i = size; i > 0; --i)
    v = (v << 8) | p[i - 1];
  return v;
}

bool IsArrayVariable(const SCRIPT_RECORD* variable)
{
  return variable->value.record && variable->value.record->kind == SRK_ARRAY;
}

int ReadArrayElement(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* variable, bool exec, U64* value)
{
  if (Script_Expect(ctx, '[', false) != 0)
    return -1;
  SCRIPT_RECORD* text = nullptr;
  U64 index = 0;
  const int kind = Script_EvalExpr(ctx, exec, &text, &index, 0);
  if (kind < 0)
    return -1;
  if (kind == 1) {
    Script_Error(ctx, "expected a value.");
    return -1;
  }
  if (Script_Expect(ctx, ']', false) != 0)
    return -1;
  const auto* array = static_cast<const SCRIPT_ARRAY*>(variable->value.record);
  // Tested only when executing: with exec clear a call inside the index yields 0 instead of its
  // result, so the index describes no real access.
  if (exec && (static_cast<I64>(index) < 0 || index >= array->count)) {
    Script_Error(ctx, "array index out of range.");
    return -1;
  }
  const SCRIPT_RECORD* element = Script_BaseTypeOf(variable->value.record);
  if (!element || element->kind != SRK_BASE_TYPE) {
    Script_Error(ctx, "currently, only arrays of base type variables are allowed.");
    return -1;
  }
  const U32 size = element->value.number;
  if (size < 1 || size > 8) {
    Script_Error(ctx, "unsupported base type size.");
    return -1;
  }
  *value = exec ? LoadBytes(static_cast<SCRIPT_VARIABLE*>(variable)->data + U64(size) * index, size) : 0;
  return 0;
}

// The arguments are read in both modes, so a skipped call still has its syntax checked; its value
// then stays the 0 that EvalExprInner started with.
int CallInExpression(SCRIPT_CONTEXT* ctx, SCRIPT_FUNCTION* function, bool exec, U64* value)
{
  SCRIPT_ARGS args;
  bool callMade = false;
  if (Script_ReadCallArgs(ctx, function, exec, false, &args, &callMade) != 0)
    return -1;
  if (!exec)
    return 0;
  return Script_Invoke(ctx, function, &args, value);
}

// The primary after an optional unary operator: 1 a text, 0 a number, -1 an error.
int ReadPrimary(SCRIPT_CONTEXT* ctx, bool exec, SCRIPT_RECORD** text, U64* value)
{
  SCRIPT_LEXER& lx = ctx->lexer;
  if (Script_SkipBlanks(ctx))
    return -1;
  if (*lx.pos == '(') {
    ++lx.pos;
    const int kind = Script_EvalExpr(ctx, exec, text, value, 0);
    if (kind < 0 || Script_Expect(ctx, ')', false) != 0)
      return -1;
    return kind;
  }
  if (*lx.pos == '"') {
    *text = ReadTextOperand(ctx, exec);
    return *text ? 1 : -1;
  }
  I64 number = 0;
  // Quiet, so that without a literal no error is raised and the same position can be tried as an
  // identifier. In "- -5" the second minus belongs to the literal.
  if (Script_ParseInteger(ctx, true, &number)) {
    *value = static_cast<U64>(number);
    return 0;
  }
  const U32 n = Script_IdentifierLength(lx.pos);
  if (n == 0) {
    Script_Error(ctx, "expected a value or an identifier.");
    return -1;
  }
  SCRIPT_RECORD* record = Script_FindRecord(ctx, lx.pos, n);
  lx.pos += n;
  if (!record) {
    Script_Error(ctx, "unknown identifier.");
    return -1;
  }
  switch (record->kind) {
  case SRK_CONSTANT:
    *value = record->value.number;
    return 0;
  case SRK_VARIABLE:
    if (IsArrayVariable(record))
      return ReadArrayElement(ctx, record, exec, value);
    return Script_GetValue(ctx, record, value);
  case SRK_FUNCTION:
    return CallInExpression(ctx, static_cast<SCRIPT_FUNCTION*>(record), exec, value);
  default:
    Script_Error(ctx, "syntax error. Unexpected type");
    return -1;
  }
}

int EvalExprInner(SCRIPT_CONTEXT* ctx, bool exec, SCRIPT_RECORD** text, U64* value, I32 minLevel)
{
  const int unary = Script_MatchUnaryOp(ctx);
  if (Script_Failed(ctx))
    return -1;
  U64 accumulated = 0;
  const int kind = ReadPrimary(ctx, exec, text, &accumulated);
  if (kind != 0)
    return kind;  // a text ends the expression at once
  if (unary >= 0)
    accumulated = ComputeUnary(unary, accumulated);
  for (;;) {
    const int op = Script_MatchBinaryOp(ctx);
    if (op < 0) {
      if (Script_Failed(ctx))
        return -1;
      break;
    }
    // This operator belongs to an outer call, so the position goes back to its first character. In
    // 2 * 3 + 4 the right side is read with minimum 21, meets + at 18 and returns 3; the outer
    // loop then takes + and reaches 10. In 2 + 3 * 4 the minimum is 18, so * at 21 is folded
    // first, giving 14.
    if (kBinaryOps[op].number < minLevel) {
      ctx->lexer.pos -= std::strlen(kBinaryOps[op].text);
      break;
    }
    SCRIPT_RECORD* rightText = nullptr;
    U64 right = 0;
    if (Script_EvalExpr(ctx, exec, &rightText, &right, kBinaryOps[op].number) < 0)
      return -1;
    // Also raised with exec clear, because UnreadText supplies a record for a literal that is only
    // checked.
    if (rightText) {
      Script_Error(ctx, "expected a base type.");
      return -1;
    }
    accumulated = Compute(op, accumulated, right);
  }
  *value = accumulated;
  return 0;
}

}  // namespace

int Script_MatchBinaryOp(SCRIPT_CONTEXT* ctx)
{
  return MatchOp(ctx, kBinaryOps);
}

int Script_MatchUnaryOp(SCRIPT_CONTEXT* ctx)
{
  return MatchOp(ctx, kUnaryOps);
}

int Script_MatchAssignOp(SCRIPT_CONTEXT* ctx)
{
  return MatchOp(ctx, kAssignOps);
}

U32 Script_AssignOpKind(int row)
{
  return row >= 0 && kAssignOps[row].text ? U32(kAssignOps[row].number) : 0;
}

// The row must come from a successful match, as it indexes kAssignBinary unchecked. "=" never gets
// there: its kind 2 takes value directly. For +=, current 4 and value 3 give 7.
int Script_ApplyAssignOp(SCRIPT_CONTEXT* ctx, int row, U64 current, SCRIPT_RECORD* text, U64 value, U64* out)
{
  if (text) {
    Script_Error(ctx, "expected a base type.");
    return -1;
  }
  *out = Script_AssignOpKind(row) == 2 ? value : Compute(kAssignBinary[row], current, value);
  return 0;
}

// Clears both outputs before its first test, so even an immediate failure leaves them defined.
// Parentheses, array indices and right operands all recurse through here, which is how the depth
// guard counts them.
int Script_EvalExpr(SCRIPT_CONTEXT* ctx, bool exec, SCRIPT_RECORD** text, U64* value, I32 minLevel)
{
  *text = nullptr;
  *value = 0;
  if (!ctx || !ctx->lexer.text || Script_Failed(ctx))
    return -1;
  ScriptDepthGuard guard(ctx);
  if (!guard.entered)
    return -1;
  return EvalExprInner(ctx, exec, text, value, minLevel);
}

int Script_GetValue(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* variable, U64* value)
{
  const SCRIPT_RECORD* type = variable->value.record;
  if (!type || type->kind != SRK_BASE_TYPE) {
    Script_Error(ctx, "expected a base type.");
    return -1;
  }
  const U32 size = type->value.number;
  if (size < 1 || size > 8) {
    Script_Error(ctx, "unsupported base type size.");
    return -1;
  }
  *value = LoadBytes(static_cast<SCRIPT_VARIABLE*>(variable)->data, size);
  return 0;
}

// Writes the low bytes of value, lowest first, as LoadBytes reads them: 0x1234 stored in one byte
// leaves 0x34. The index counts elements and is ignored unless the variable is an array.
int Script_StoreValue(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* variable, I64 index, U64 value)
{
  SCRIPT_RECORD* type = variable->value.record;
  SCRIPT_RECORD* element = type;
  if (type && type->kind == SRK_ARRAY) {
    if (index < 0 || U64(index) >= static_cast<SCRIPT_ARRAY*>(type)->count) {
      Script_Error(ctx, "array index out of range.");
      return -1;
    }
    element = Script_BaseTypeOf(type);
  } else {
    index = 0;
  }
  if (!element || element->kind != SRK_BASE_TYPE) {
    Script_Error(ctx, "assignments are allowed for base types only");
    return -1;
  }
  const U32 size = element->value.number;
  if (size < 1) {
    Script_Error(ctx, "base type size must be at least 1 byte");
    return -1;
  }
  if (size > 8) {
    Script_Error(ctx, "base type size exceeds 8 bytes");
    return -1;
  }
  U8* p = static_cast<SCRIPT_VARIABLE*>(variable)->data + U64(size) * U64(index);
  for (U32 i = 0; i < size; ++i, value >>= 8)
    p[i] = static_cast<U8>(value);
  return 0;
}
