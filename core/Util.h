// The C modules' own formatted printing and small C utilities. The formatter
// understands a small set of conversions, pads numbers with zeros, prints
// hexadecimal in upper case and never overruns its buffer.
#pragma once

#include "core/MsgFlags.h"
#include "core/Types.h"

#include <cstdarg>

// Formatting. A character is stored only while written + 1 < size; the text is
// always terminated. Returns a pointer to the terminating zero.
char* UTIL_vsnprintf(char* buf, U32 size, const char* fmt, va_list args);
// Null without writing when buf is null or size is 0.
char* UTIL_snprintf(char* buf, U32 size, const char* fmt, ...);
// Formats into a 4,096-byte buffer of the calling thread and returns its start.
char* UTIL_sprintfStatic(const char* fmt, ...);

// A duration (nanoseconds or microseconds) as text, in a buffer of the calling
// thread shared with UTIL_HexToStr.
char* UTIL_FormatTime(U64 time, bool withUnit, bool nanoseconds, bool groupSeparator);
int UTIL_GetTimeTextWidth(U64 time);

// Strings. The replacements need room for the grown text in the buffer.
int UTIL_StrReplace(char* text, const char* find, const char* repl);
int UTIL_StrReplaceFirst(char* text, const char* find, const char* repl);
int UTIL_Quote(char* text);  // the buffer must hold 256 characters
const char* UTIL_GetSpaces(int n);
const char* UTIL_GetFileName(const char* path);
void UTIL_StrCopy(char* dst, const char* src, U32 size);
U32 UTIL_CopyString(char* dst, const char* src, U32 size);
void UTIL_strncat(char* dst, const char* src, int maxCopy, int dstSize);

// Numbers.
int UTIL_ParseHex(const char* text, U64* value);
int UTIL_ParseU32(const char* text, U32* value);
int UTIL_HexDigitCount(U64 value);
// A null buf means the calling thread's buffer shared with UTIL_FormatTime.
char* UTIL_HexToStr(char* buf, U64 value, bool prefix0x, U32 digits);
char* UTIL_HexToStr0x(char* buf, U64 value);
U32 UTIL_LoadU32(const U8* p, int bigEndian);

// Memory. A failed allocation is reported on standard error and ends the program.
void* UTIL_Malloc(U32 size);
void UTIL_Free(void* p);

// Three-way comparators of the chunked arrays: 0 equal, -1 *a < *b, 1 otherwise.
// On 1 they remember b in UTIL_LastLowerElement (the element last found below
// the key when the key is a).
int UTIL_CompareI64(const I64* a, const I64* b);
int UTIL_CompareI32(const I32* a, const I32* b);
int UTIL_CompareDouble(const double* a, const double* b);
extern thread_local const void* UTIL_LastLowerElement;

// The exported symbol of a loaded library, or null (with a warning through the
// log callback when one is installed).
void* UTIL_GetDllFunction(void* module, const char* name);

// The log callback of the C modules; null drops their messages.
typedef int (*UTIL_LOG_CALLBACK)(const char* text, MSG_FLAGS flags);
void UTIL_SetLogCallback(UTIL_LOG_CALLBACK callback);
UTIL_LOG_CALLBACK UTIL_GetLogCallback();
