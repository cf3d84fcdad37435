/*
 * Converts numbers between text and binary: two parsers that return 0 or -1, a hex formatter and a
 * 32-bit load in either byte order. HexValue tells both parsers what a hex digit is; its -1 for
 * the terminator also ends their loops.
 */
#include "core/Util.h"
#include "core/UtilBuffers.h"

namespace {

int HexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool IsHexRunChar(char c)
{
  return HexValue(c) >= 0 || c == 'x' || c == 'X';
}

}  // namespace

int UTIL_ParseHex(const char* text, U64* value)
{
  if (!text)
    return -1;
  // Leading characters outside the run are skipped: "(0x1F)" starts at the 0, the run is "0x1F"
  // and the value 0x1F.
  while (*text && !IsHexRunChar(*text))
    ++text;
  int len = 0;
  while (IsHexRunChar(text[len]))
    ++len;
  if (len == 0 || len > 16)
    return -1;
  if (!value)
    return 0;
  int i = 0;
  if (len >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    i = 2;
  U64 v = 0;
  for (; i < len; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0)  // an "x" inside the run ends the number
      break;
    v = (v << 4) | static_cast<U64>(digit);
  }
  *value = v;
  return 0;
}

int UTIL_ParseU32(const char* text, U32* value)
{
  if (!text)
    return -1;
  U32 v = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const char* p = text + 2;
    if (HexValue(*p) < 0)
      return -1;
    for (; HexValue(*p) >= 0; ++p)
      v = (v << 4) | static_cast<U32>(HexValue(*p));
  } else {
    if (*text < '0' || *text > '9')
      return -1;
    // Text after the digits is ignored: "12ms" gives 12.
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
      v = v * 10 + static_cast<U32>(*p - '0');
  }
  if (value)
    *value = v;
  return 0;
}

int UTIL_HexDigitCount(U64 value)
{
  int n = 1;
  while (value >>= 4)
    ++n;
  return n;
}

char* UTIL_HexToStr(char* buf, U64 value, bool prefix0x, U32 digits)
{
  static const char kDigits[] = "0123456789ABCDEF";
  if (!buf)
    buf = UtilSharedTextBuffer();
  if (digits == 0)
    digits = static_cast<U32>(UTIL_HexDigitCount(value));
  // Beyond 16 digits the shift below would reach 64 bits, which is undefined. A count smaller than
  // the value needs keeps the low digits: 0x1234 with 2 gives "34".
  if (digits > 16)
    digits = 16;
  char* p = buf;
  if (prefix0x) {
    *p++ = '0';
    *p++ = 'x';
  }
  for (U32 i = digits; i-- > 0;)
    *p++ = kDigits[(value >> (i * 4)) & 0xF];
  *p = '\0';
  return buf;
}

char* UTIL_HexToStr0x(char* buf, U64 value)
{
  return UTIL_HexToStr(buf, value, true, 0);
}

U32 UTIL_LoadU32(const U8* p, int bigEndian)
{
  // Single-byte reads work at any alignment: 01 02 03 04 gives 0x01020304 big-endian, else
  // 0x04030201.
  if (bigEndian)
    return (U32(p[0]) << 24) | (U32(p[1]) << 16) | (U32(p[2]) << 8) | U32(p[3]);
  return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24);
}
