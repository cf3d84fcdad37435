// The interpreter of the project-script language: a small C-like language
// read straight from its source text. A scan records where each function's
// body starts; a call reads the body again and executes it statement by
// statement, evaluating expressions as they are read. There is no token list
// and no syntax tree.
//
// Everything the interpreter makes lives in one heap that the host supplies:
// the context at its start, permanent records growing up from the bottom,
// the frames of running calls growing down from the top. Nothing is freed
// but a call's frame; the host drops the whole heap to start again.
//
// Functions return 0 (or a record) on success and -1 (or null) on failure;
// every error is raised once through the host's callback, after which the
// error flag makes every operation fail at once until it is cleared. The
// abort flag, set by the host, ends a running script at its next test.
// One thread at a time; the host is the GUI thread.
#pragma once

#include "core/Types.h"

#include <cstddef>

struct SCRIPT_RECORD;
struct SCRIPT_LEXER;

// A command's native handler: up to eight 64-bit arguments (numbers as
// values, texts as addresses of their bytes in the heap), an int result.
typedef int (*SCRIPT_NATIVE)(U64, U64, U64, U64, U64, U64, U64, U64);
// Called with the lexer state each time an error is raised.
typedef void (*SCRIPT_ERROR_CALLBACK)(const SCRIPT_LEXER* lexer);
// Called once per pass of a loop, with the lexer at the loop's head, and per
// call of a script function. It may set the abort flag, and raise an error
// (Script_Error) that the call then ends with.
typedef void (*SCRIPT_STEP_HOOK)(SCRIPT_LEXER* lexer);

enum SCRIPT_RECORD_KINDS : U32 {
  SRK_BASE_TYPE = 0,
  SRK_CONSTANT = 4,
  SRK_POINTER = 6,
  SRK_FUNCTION = 7,
  SRK_MODIFIER = 8,
  SRK_ATTRIBUTE = 9,
  SRK_RETURN_TYPE = 10,
  SRK_VARIABLE = 11,
  SRK_ARRAY = 12,
};

enum : U32 {
  SCRIPT_MODIFIER_VOLATILE = 1,
  SCRIPT_MODIFIER_CONST = 2,
  SCRIPT_MODIFIER_SIGNED = 3,
  SCRIPT_MODIFIER_UNSIGNED = 4,
  SCRIPT_ATTRIBUTE_API = 0,
  SCRIPT_MAX_NATIVE_ARGS = 8,
  SCRIPT_MAX_CALL_ARGS = 32,  // the argument block of every call
  SCRIPT_ERROR_TEXT_SIZE = 200,
};

struct SCRIPT_LIST_NODE {
  SCRIPT_LIST_NODE* next;
  SCRIPT_RECORD* record;
};
static_assert(sizeof(SCRIPT_LIST_NODE) == 16, "a list node takes 16 bytes of the heap");

// Every named thing. The kind decides the value's meaning: a size (base
// type), a number (constant), a code (modifier, attribute), or a record
// (the target of a pointer, the element of an array, a variable's type, a
// function's return-type record, a return type's type).
struct SCRIPT_RECORD {
  SCRIPT_RECORD* next;
  SCRIPT_LIST_NODE* attached;  // modifiers or attributes
  const char* name;            // zero-terminated, may be empty
  U32 kind;
  union {
    U32 number;
    SCRIPT_RECORD* record;
  } value;
};
static_assert(sizeof(SCRIPT_RECORD) == 40, "a constant takes 40 bytes of the heap");

struct SCRIPT_FUNCTION : SCRIPT_RECORD {
  SCRIPT_LIST_NODE* params;  // variable records in declaration order
  const char* body;          // just behind the header's ")"; null for a prototype
  SCRIPT_NATIVE native;      // the handler of an __api__ prototype
  const char* bodyLineStart;
  U32 bodyLine;
};

struct SCRIPT_VARIABLE : SCRIPT_RECORD {
  U8* data;
};

struct SCRIPT_ARRAY : SCRIPT_RECORD {
  U32 count;
};

struct SCRIPT_LEXER {
  const char* text;
  const char* pos;
  const char* lineStart;
  U32 line;   // from 1
  U32 error;
  U32 abort;  // set by the host; the interpreter only tests it
  const char* errorText;
  SCRIPT_ERROR_CALLBACK onError;
};

struct SCRIPT_CONTEXT {
  U8* bottom;  // next free byte of the permanent space
  U8* top;     // first used byte of the frame space
  SCRIPT_LEXER lexer;
  SCRIPT_RECORD* globalHead;
  SCRIPT_RECORD* globalTail;
  SCRIPT_RECORD* localHead;
  SCRIPT_RECORD* localTail;
  SCRIPT_RECORD* constChar;  // "__const_char", the element type of texts
  SCRIPT_RECORD* constModifier;
  // Beyond the language: the heap's extent, the depth of the reading
  // functions that call each other (bounded so that no text can exhaust the
  // machine's stack), the host's step hook and the error text's buffer.
  U8* heapStart;
  U8* heapEnd;
  U32 depth;
  SCRIPT_STEP_HOOK stepHook;
  char errorBuffer[SCRIPT_ERROR_TEXT_SIZE];
};

// ---- Context, records and heap ----

// Zeroes the heap and places the context at its start; null without heap or
// text, or when the heap cannot hold the context and the built-in records.
// The text must stay alive and unchanged as long as the context.
SCRIPT_CONTEXT* Script_CreateContext(U8* heap, U32 heapSize, const char* text, SCRIPT_ERROR_CALLBACK onError);
// The first local, then global, record with exactly that name.
SCRIPT_RECORD* Script_FindRecord(SCRIPT_CONTEXT* ctx, const char* name, U32 length);
// A function by name; null when the first record of the name is no function.
SCRIPT_FUNCTION* Script_FindFunction(SCRIPT_CONTEXT* ctx, const char* name);
bool Script_IsTypeRecord(const SCRIPT_CONTEXT* ctx, const SCRIPT_RECORD* record);
bool Script_HasApiAttribute(const SCRIPT_RECORD* function);
// A named constant of 40 bytes of permanent space at the end of the global
// list; the name is not copied. -1, silently, when it does not fit.
int Script_AddConstant(SCRIPT_CONTEXT* ctx, const char* name, U32 value);
U32 Script_FreeSpace(const SCRIPT_CONTEXT* ctx);
// Raises an error: formats it, sets the error flag and tells the host.
void Script_Error(SCRIPT_CONTEXT* ctx, const char* format, ...);
// Clears the error flag, so that calls can run again.
void Script_ClearError(SCRIPT_CONTEXT* ctx);

// ---- Declarations ----

SCRIPT_FUNCTION* Script_ParseFunctionHeader(SCRIPT_CONTEXT* ctx);
// Scans the whole text for function definitions. 0 also when the scan
// ended by an error: the error flag tells.
int Script_ParseScript(SCRIPT_CONTEXT* ctx);
// Declares a native function from a header followed by ";".
int Script_RegisterPrototype(SCRIPT_CONTEXT* ctx, const char* text, SCRIPT_NATIVE handler);

// ---- Calls ----

// Runs a script function without arguments: 0, -1 on failure (the error
// flag stays set), -2 when there is no such function. The result, when
// asked for, is the function's return value.
int Script_CallFunction(SCRIPT_CONTEXT* ctx, const char* name, U64* result);
// Runs a script function with up to 32 arguments: 0, -1 on failure (the
// error flag is cleared again), -2 when there is no such function.
int Script_CallFunctionArgs(SCRIPT_CONTEXT* ctx, const char* name, U32 count, const U64* args, U64* result);
