// A report of the ELF engine: an engine error code, a debug-information
// library error or an information text. The error table turns it into the
// program's numbered message.
#pragma once

#include "core/MsgFlags.h"
#include "core/Types.h"

struct ELF_REPORT {
  U32 code;             // engine error 100-133, library error, or 0 for information
  MSG_FLAGS flags;
  U32 line;             // library errors only
  U32 argCount;
  const char* args[4];
  const char* text;
  const char* function;  // library errors only
};

// Engine error codes the error table knows (the rest have no record).
enum : U32 {
  ELF_ERR_INVALID_HANDLE = 100,
  ELF_ERR_RECURSION_LIMIT = 101,
  ELF_ERR_CONST_VALUE_SIZE = 102,
  ELF_ERR_IMPLICIT_VALUE_SIZE = 103,
  ELF_ERR_ENTRY_VALUE = 104,
  ELF_ERR_TOO_MANY_PIECES = 105,
  ELF_ERR_UNALIGNED_PIECE = 106,
  ELF_ERR_LOC_ELEMENT = 107,
  ELF_ERR_TYPE_UNIT = 108,
  ELF_ERR_COMPILE_UNIT = 109,
  ELF_ERR_SRC_FILES = 110,
  ELF_ERR_SRC_LINES = 111,
  ELF_ERR_MACROS = 112,
  ELF_ERR_CALL_FRAMES = 113,
  ELF_ERR_NAME_INDEX = 114,
  ELF_ERR_EXPR_RULE = 115,
  ELF_ERR_VAL_EXPR_RULE = 116,
  ELF_ERR_CFI_VALUE_TYPE = 117,
  ELF_ERR_NO_MAGIC = 118,
  ELF_ERR_NOT_EXECUTABLE = 119,
  ELF_ERR_CLASS_NONE = 120,
  ELF_ERR_DATA_NONE = 121,
  ELF_ERR_HEADER_VERSION = 122,
  ELF_ERR_FILE_VERSION = 123,
  ELF_ERR_TOO_MANY_FILES = 124,
  ELF_ERR_CANNOT_OPEN = 125,
  ELF_ERR_FILE_SIZE = 126,
  ELF_ERR_OUT_OF_MEMORY = 127,
  ELF_ERR_READ = 128,
  ELF_ERR_DEBUG_INFO = 133,
  // Debug-information library errors as the engine reports them.
  ELF_DWARF_ERR_GENERIC = 24,
  ELF_DWARF_ERR_ARGUMENT = 25,
};
