// The assembler export writer: turns the open program file into one GNU
// assembler source text (unified syntax) that assembles again: a comment
// header, then every loadable section with bytes in the file, code as
// functions with labels, data as objects of data directives, the vector
// table as words. A plain function module: results 0 or -1, messages
// through ASMEXPORT_pfLog. GUI thread only (it uses the core module).
#pragma once

#include "core/Types.h"

struct ELF_FILE;
struct ASMEXPORT_CONTEXT;

// flags bit 0: remove NOPs at the end of functions. Maximum function
// alignment: 0 ("None") or 0x7FFFFFFF ("Default") leave it unlimited.
// version: major * 10000 + minor * 100 + revision.
struct ASMEXPORT_OPTIONS {
  U32 flags;
  U32 maxFunctionAlignment;
  U32 version;
};

enum : U32 {
  ASMEXPORT_REMOVE_TRAILING_NOPS = 1,
  ASMEXPORT_ALIGN_DEFAULT = 0x7FFFFFFF,
};

// Level 1 with every message; null callbacks drop messages and progress.
typedef void (*ASMEXPORT_LOG_FUNC)(const char* text, U32 level);
typedef void (*ASMEXPORT_PROGRESS_FUNC)(int percent);
extern ASMEXPORT_LOG_FUNC ASMEXPORT_pfLog;
extern ASMEXPORT_PROGRESS_FUNC ASMEXPORT_pfProgress;

// Reads the program facts and builds the symbol records, labels and caller
// lists: 0 and the context, or -1 (context null) for a null out pointer or
// ELF handle. options may be null.
int ASMEXPORT_Create(ELF_FILE* elf, const char* programFile, const ASMEXPORT_OPTIONS* options,
                     ASMEXPORT_CONTEXT** context);
// Builds the whole text (owned by the context until free); only the file
// name of outputPath is printed. 0, or -1 when a section could not be
// written: the text then holds what was made and must not be saved as an
// export. Call once per context.
int ASMEXPORT_Write(ASMEXPORT_CONTEXT* context, const char* outputPath, const char** text);
// The length of the text handed out by write.
U64 ASMEXPORT_GetTextSize(const ASMEXPORT_CONTEXT* context);
int ASMEXPORT_Free(ASMEXPORT_CONTEXT* context);

// "V%u.%u%c": 10100 gives "V1.1 ".
const char* ASMEXPORT_GetVersionText(U32 version);
