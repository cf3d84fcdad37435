// The program's numbered messages: 96 records, each with its flags, category,
// code and format, prepared at start-up into a template that callers fill
// with the own formatter.
#pragma once

#include "core/ElfReport.h"
#include "core/MsgFlags.h"
#include "core/Types.h"

struct ErrorTableRecord {
  I32 id;          // index 0-95; a record whose id differs from its index is refused
  MSG_FLAGS flags;
  U32 category;    // 1000 ELF, 2000 project, 3000-5000 without category word
  U32 code;        // category + id, set by ERR_Init
  U32 argCount;    // "%" characters in format, set by ERR_Init
  char text[256];  // the prepared template, set by ERR_Init
  const char* format;
};

const int ERR_RECORD_COUNT = 96;

int ERR_Init();
int ERR_BuildText(int id);
// Fill the template (or the bare format) of record id into buf, at most
// size - 1 characters. An unknown id gives "" and leaves buf untouched.
const char* ERR_Format(int id, char* buf, U32 size, ...);
const char* ERR_FormatWithHint(int id, char* buf, U32 size, ...);
const char* ERR_FormatPlain(int id, char* buf, U32 size, ...);
// Copy of the record matching an ELF engine report, its text filled with the
// report's arguments; 0, or -1 when no record matches.
int ERR_FormatReport(const ELF_REPORT* report, ErrorTableRecord* out);

// The record as prepared, or null for an unknown id.
const ErrorTableRecord* ERR_GetRecord(int id);
