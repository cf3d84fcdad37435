// The context, its heap and its records, and the way errors are raised.
#include "commands/script/ScriptInternal.h"

#include "core/Util.h"

#include <cstdarg>
#include <cstring>
#include <new>

namespace {

// Must be a power of two, since it is turned into a bit mask below.
constexpr U64 kAlign = 8;

// A predefined word of the language. The record made from it points to this name without a copy,
// and value becomes its value.number.
struct BuiltIn {
  const char* name;
  U32 kind;
  U32 value;
};

// In the order the global list holds them.
const BuiltIn kBuiltIns[] = {
  {"volatile", SRK_MODIFIER, SCRIPT_MODIFIER_VOLATILE},
  {"const", SRK_MODIFIER, SCRIPT_MODIFIER_CONST},
  {"signed", SRK_MODIFIER, SCRIPT_MODIFIER_SIGNED},
  {"unsigned", SRK_MODIFIER, SCRIPT_MODIFIER_UNSIGNED},
  {"__api__", SRK_ATTRIBUTE, SCRIPT_ATTRIBUTE_API},
  {"char", SRK_BASE_TYPE, 1},
  {"int", SRK_BASE_TYPE, 4},
  {"__int64", SRK_BASE_TYPE, 8},
  {"void", SRK_BASE_TYPE, 0},
  {"__const_char", SRK_BASE_TYPE, 1},
};

// Rounds up to a multiple of kAlign: 13 gives (13 + 7) & ~7 = 16, and 16 stays 16.
U64 AlignUp(U64 n)
{
  return (n + kAlign - 1) & ~(kAlign - 1);
}

// Makes one global record per row and remembers the two that the context refers to directly. Both
// rows must stay in the table, since the last step attaches the const modifier to the __const_char
// record through these pointers.
bool CreateBuiltIns(SCRIPT_CONTEXT* ctx)
{
  for (const BuiltIn& b : kBuiltIns) {
    SCRIPT_RECORD* record = ScriptHeap_NewRecord(ctx, sizeof(SCRIPT_RECORD), b.kind, false);
    if (!record)
      return false;
    record->name = b.name;
    record->value.number = b.value;
    Script_AppendGlobal(ctx, record);
    if (b.kind == SRK_MODIFIER && b.value == SCRIPT_MODIFIER_CONST)
      ctx->constModifier = record;
    if (std::strcmp(b.name, "__const_char") == 0)
      ctx->constChar = record;
  }
  return ScriptHeap_AppendToList(ctx, ctx->constModifier, &ctx->constChar->attached, false) == 0;
}

}  // namespace

// Puts the context at the start of the caller's heap and leaves the rest to two allocators growing
// towards each other: permanent space up from bottom, frame space down from top. The result lies
// inside that heap and needs no release of its own. Neither heap nor text is copied, so both must
// outlive the context.
SCRIPT_CONTEXT* Script_CreateContext(U8* heap, U32 heapSize, const char* text, SCRIPT_ERROR_CALLBACK onError)
{
  if (!heap || !text || heapSize < AlignUp(sizeof(SCRIPT_CONTEXT)) + 1024)
    return nullptr;
  std::memset(heap, 0, heapSize);
  auto* ctx = new (heap) SCRIPT_CONTEXT();
  ctx->heapStart = heap;
  ctx->heapEnd = heap + heapSize;
  ctx->bottom = heap + AlignUp(sizeof(SCRIPT_CONTEXT));
  // Rounds the size down to a multiple of 8: with 5003 bytes, top starts at offset 5000.
  ctx->top = heap + (heapSize & ~U32(kAlign - 1));
  ctx->lexer.text = text;
  ctx->lexer.pos = text;
  ctx->lexer.lineStart = text;
  ctx->lexer.line = 1;
  // Set before the built-ins are made, so that running out of memory there is reported.
  ctx->lexer.onError = onError;
  if (!CreateBuiltIns(ctx))
    return nullptr;
  return ctx;
}

U32 Script_FreeSpace(const SCRIPT_CONTEXT* ctx)
{
  return static_cast<U32>(ctx->top - ctx->bottom);
}

// Space taken here is not given back when a call returns, unlike that of ScriptHeap_AllocTop.
void* ScriptHeap_AllocBottom(SCRIPT_CONTEXT* ctx, U64 size)
{
  const U64 n = AlignUp(size);
  // Comparing the rounded size before moving keeps bottom from passing top.
  if (n > Script_FreeSpace(ctx))
    return nullptr;
  void* p = ctx->bottom;
  ctx->bottom += n;
  return p;
}

// LeaveCall gives this space back by restoring top. Nothing clears it then, so the memory returned
// here can hold data of earlier calls.
void* ScriptHeap_AllocTop(SCRIPT_CONTEXT* ctx, U64 size)
{
  const U64 n = AlignUp(size);
  if (n > Script_FreeSpace(ctx))
    return nullptr;
  ctx->top -= n;
  return ctx->top;
}

SCRIPT_RECORD* ScriptHeap_NewRecord(SCRIPT_CONTEXT* ctx, U32 size, U32 kind, bool frame)
{
  void* p = frame ? ScriptHeap_AllocTop(ctx, size) : ScriptHeap_AllocBottom(ctx, size);
  if (!p) {
    Script_Error(ctx, "out of memory.");
    return nullptr;
  }
  // Reused frame space is not zero, and callers rely on empty lists and null pointers in a new
  // record.
  std::memset(p, 0, size);
  // Every record type is a plain aggregate that starts with SCRIPT_RECORD.
  auto* record = static_cast<SCRIPT_RECORD*>(p);
  record->name = "";
  record->kind = kind;
  return record;
}

// Walks to the end before linking, so parameters keep the order of the text and meet their
// arguments by position. The node is separate from the record, whose next stays untouched, so one
// record can stand in several lists. *head must be null or a valid list.
int ScriptHeap_AppendToList(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* record, SCRIPT_LIST_NODE** head, bool frame)
{
  void* p = frame ? ScriptHeap_AllocTop(ctx, sizeof(SCRIPT_LIST_NODE))
                  : ScriptHeap_AllocBottom(ctx, sizeof(SCRIPT_LIST_NODE));
  if (!p) {
    Script_Error(ctx, "Out of memory.");
    return -1;
  }
  auto* node = static_cast<SCRIPT_LIST_NODE*>(p);
  node->next = nullptr;
  node->record = record;
  SCRIPT_LIST_NODE** link = head;
  while (*link)
    link = &(*link)->next;
  *link = node;
  return 0;
}

// Adds the terminator that FindInList tests for. The length is widened to 64 bits before 1 is
// added, so the sum cannot wrap to 0.
char* ScriptHeap_CopyName(SCRIPT_CONTEXT* ctx, const char* text, U32 length, bool frame)
{
  void* p = frame ? ScriptHeap_AllocTop(ctx, U64(length) + 1) : ScriptHeap_AllocBottom(ctx, U64(length) + 1);
  if (!p) {
    Script_Error(ctx, "out of memory.");
    return nullptr;
  }
  char* copy = static_cast<char*>(p);
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// Links through record->next, so a record can be in the global or the local list but not in both.
// Lookups take the first match: of two globals with one name, the earlier wins.
void Script_AppendGlobal(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* record)
{
  record->next = nullptr;
  if (ctx->globalTail)
    ctx->globalTail->next = record;
  else
    ctx->globalHead = record;
  ctx->globalTail = record;
}

void Script_AppendLocal(SCRIPT_CONTEXT* ctx, SCRIPT_RECORD* record)
{
  record->next = nullptr;
  if (ctx->localTail)
    ctx->localTail->next = record;
  else
    ctx->localHead = record;
  ctx->localTail = record;
}

// Unlike ScriptHeap_NewRecord, a full heap gives -1 here and raises no error. The name is kept by
// pointer and must outlive the context.
int Script_AddConstant(SCRIPT_CONTEXT* ctx, const char* name, U32 value)
{
  if (!ctx || !name || Script_FreeSpace(ctx) < sizeof(SCRIPT_RECORD))
    return -1;
  auto* record = static_cast<SCRIPT_RECORD*>(ScriptHeap_AllocBottom(ctx, sizeof(SCRIPT_RECORD)));
  std::memset(record, 0, sizeof(SCRIPT_RECORD));
  record->name = name;
  record->kind = SRK_CONSTANT;
  record->value.number = value;
  Script_AppendGlobal(ctx, record);
  return 0;
}

namespace {

SCRIPT_RECORD* FindInList(SCRIPT_RECORD* head, const char* name, U32 length)
{
  for (SCRIPT_RECORD* r = head; r; r = r->next) {
    // The name may point into the script text, where no terminator follows it, so the end of the
    // record's name is tested by hand: "int" does not match "interval", whose fourth character is
    // not 0.
    if (std::strncmp(r->name, name, length) == 0 && r->name[length] == 0)
      return r;
  }
  return nullptr;
}

}  // namespace

// Locals come first, so a parameter hides a global of the same name.
SCRIPT_RECORD* Script_FindRecord(SCRIPT_CONTEXT* ctx, const char* name, U32 length)
{
  if (!ctx || !name)
    return nullptr;
  SCRIPT_RECORD* record = FindInList(ctx->localHead, name, length);
  return record ? record : FindInList(ctx->globalHead, name, length);
}

SCRIPT_FUNCTION* Script_FindFunction(SCRIPT_CONTEXT* ctx, const char* name)
{
  if (!ctx || !name)
    return nullptr;
  SCRIPT_RECORD* record = Script_FindRecord(ctx, name, static_cast<U32>(std::strlen(name)));
  // Another kind of record found first under this name hides the function and gives nullptr.
  return (record && record->kind == SRK_FUNCTION) ? static_cast<SCRIPT_FUNCTION*>(record) : nullptr;
}

bool Script_IsTypeRecord(const SCRIPT_CONTEXT*, const SCRIPT_RECORD* record)
{
  return record && (record->kind == 0 || record->kind == 2 || record->kind == 3);
}

bool Script_HasApiAttribute(const SCRIPT_RECORD* function)
{
  for (const SCRIPT_LIST_NODE* n = function ? function->attached : nullptr; n; n = n->next) {
    if (n->record && n->record->kind == SRK_ATTRIBUTE && n->record->value.number == SCRIPT_ATTRIBUTE_API)
      return true;
  }
  return false;
}

// Follows value.record through the wrapping records: for a parameter "char *s" from the variable
// to the pointer to char. Modifiers are kept in attached and play no part.
SCRIPT_RECORD* Script_BaseTypeOf(SCRIPT_RECORD* record)
{
  // Types are built only from types made before them, so the chain ends.
  while (record && (record->kind == SRK_VARIABLE || record->kind == SRK_ARRAY || record->kind == SRK_POINTER ||
                    record->kind == SRK_RETURN_TYPE))
    record = record->value.record;
  return record;
}

// Flag and text are set before the callback, so that it sees them. The message lives in the
// context's single buffer until the next error overwrites it. Control comes back to the caller,
// which has to return its own failure.
void Script_Error(SCRIPT_CONTEXT* ctx, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  UTIL_vsnprintf(ctx->errorBuffer, sizeof ctx->errorBuffer, format, args);
  va_end(args);
  ctx->lexer.errorText = ctx->errorBuffer;
  ctx->lexer.error = 1;
  if (ctx->lexer.onError)
    ctx->lexer.onError(&ctx->lexer);
}

void Script_ClearError(SCRIPT_CONTEXT* ctx)
{
  if (ctx)
    ctx->lexer.error = 0;
}

// A true result must be matched by Script_Leave; on false the depth is unchanged and no
// Script_Leave may follow.
bool Script_Enter(SCRIPT_CONTEXT* ctx)
{
  if (ctx->depth >= kScriptMaxDepth) {
    Script_Error(ctx, "nesting too deep.");
    return false;
  }
  ++ctx->depth;
  return true;
}
