// Text helpers of the type-name code.
#include "symbols/elf/Elf.h"

#include "core/Util.h"

// Copies and replaces text in caller-owned buffers through the UTIL string routines, and shortens
// C integer spellings with an ordered replacement table.
U32 ELF_CopyString(char* dst, const char* src, I32 size)
{
  // A negative size would turn into a huge unsigned limit in the cast below.
  if (!dst || !src || size < 1)
    return 0;
  return UTIL_CopyString(dst, src, static_cast<U32>(size));
}

int ELF_ReplaceFirst(const char* oldText, const char* newText, char* buffer)
{
  return UTIL_StrReplaceFirst(buffer, oldText, newText);
}

int ELF_NormalizeTypeName(char* buffer)
{
  // In this order, each to its first occurrence: the unsigned long long spellings
  // must go before "unsigned long" would take their tail.
  static const char* const kReplacements[][2] = {
    {"unsigned char", "uchar"},
    {"short unsigned int", "ushort"},
    {"unsigned short int", "ushort"},
    {"unsigned short", "ushort"},
    {"long long unsigned int", "long ulong"},
    {"unsigned long long int", "long ulong"},
    {"unsigned long long", "long ulong"},
    {"unsigned int", "uint"},
    {"long unsigned int", "ulong"},
    {"long uint", "ulong"},
    {"unsigned long int", "ulong"},
    {"unsigned long", "ulong"},
    {"signed char", "char"},
    {"short signed int", "short"},
    {"signed short int", "short"},
    {"signed short", "short"},
    {"short int", "short"},
    {"signed int", "int"},
    {"long signed int", "long"},
    {"signed long int", "long"},
    {"signed long", "long"},
    {"long int", "long"},
    {"long long signed int", "long long"},
    {"signed long long int", "long long"},
    {"signed long long", "long long"},
    {"long long int", "long long"},
  };
  if (!buffer)
    return -1;
  // Later rows work on what earlier ones left: "long unsigned int" first becomes "long uint"
  // through the "unsigned int" row, and the "long uint" row then makes it "ulong". Moving a row
  // can therefore change results. Each replacement is shorter than the text it replaces, so the
  // name never outgrows its buffer.
  for (const auto& r : kReplacements)
    UTIL_StrReplaceFirst(buffer, r[0], r[1]);
  return 0;
}
