/*
 * Turns the value of a system variable into text and a text into its value, with one pair of
 * functions per kind, gathered in the tables after the unnamed namespace. The formatters load the
 * value from the entry and render it within the caller's buffer. The 32-bit number parsers check a
 * text against the range in the entry's values text and pass the result to StoreNumber. That
 * writes the value, then the optional backup, then calls SysVarValueStored; strings keep the same
 * order, with both writes under the text lock. List and range texts are read through small cursor
 * functions that hold no state of their own.
 */
#include "commands/ValueKinds.h"

#include "commands/SysVarStorage.h"
#include "core/EnumTable.h"
#include "core/TextUtils.h"
#include "core/Util.h"

#include <QString>

#include <cstring>

namespace {

// One less than the 64 bytes of a name buffer, which leaves room for the terminator.
const int kNameChars = 63;

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

void SkipBlanks(const char** cursor)
{
  while (IsBlank(**cursor))
    ++*cursor;
}

// Decimal digits as a magnitude; 0, -4 without digits, -3 beyond 64 bits.
int ParseDecimal(const char** cursor, U64* value)
{
  const char* p = *cursor;
  if (!IsDigit(*p))
    return -4;
  U64 v = 0;
  int result = 0;
  for (; IsDigit(*p); ++p) {
    const U64 digit = U64(*p - '0');
    // Tests before multiplying whether v * 10 + digit still fits 64 bits. For a last digit of 6
    // the limit is (18446744073709551615 - 6) / 10 = 1844674407370955160, so 18446744073709551616
    // gives -3. The loop runs on all the same, so that the cursor ends behind the whole number.
    if (v > (~U64(0) - digit) / 10)
      result = -3;
    v = v * 10 + digit;
  }
  *cursor = p;
  *value = v;
  return result;
}

// A number of a values text: "0x" hexadecimal, "-" decimal or decimal, after
// blanks, read as 32 bits as the table's own texts are written. *negative
// tells the sign. 0, or -4 without digits.
int ParseListNumber(const char** cursor, I64* value, bool* negative)
{
  SkipBlanks(cursor);
  const char* p = *cursor;
  *negative = false;
  U64 magnitude = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    U32 hex = 0;
    // Only missing digits fail here; an overflow is passed over and the low 32 bits are kept.
    if (SYSVAR_ParseHex(&p, &hex) == -4)
      return -4;
    magnitude = hex;
  } else {
    if (*p == '-') {
      *negative = true;
      ++p;
      SkipBlanks(&p);
    }
    if (ParseDecimal(&p, &magnitude) == -4)
      return -4;
    // Decimal numbers are cut to 32 bits as well, so 4294967297 reads as 1. The sign is applied
    // after the cut.
    magnitude &= 0xFFFFFFFFu;
  }
  *cursor = p;
  *value = *negative ? -I64(magnitude) : I64(magnitude);
  return 0;
}

bool HasValue(const SYSVAR* entry)
{
  return entry && entry->value;
}

// The caller has already checked entry and value with HasValue; the backup may be missing and is
// checked here. SysVarValueStored comes last so that it runs with both copies written.
void StoreNumber(const SYSVAR* entry, int alsoBackup, U64 value)
{
  SysVarStoreNumber(entry, entry->value, value);
  if (alsoBackup >= 1 && entry->backup)
    SysVarStoreNumber(entry, entry->backup, value);
  SysVarValueStored(entry);
}

// ---- selection ----

int SelectionFormat(const SYSVAR* entry, int, char* buffer, U32 size)
{
  if (!HasValue(entry) || !buffer || size == 0)
    return -1;
  const U32 current = SysVarLoad32(entry->value);
  // A missing list is read as an empty one, which ends at once and gives -2.
  const char* cursor = entry->values ? entry->values : "";
  char name[kNameChars + 1];
  I32 value = 0;
  // Starts one below 0 so that a first entry without a number gets 0.
  I32 previous = -1;
  for (;;) {
    const int r = SYSVAR_ParseListEntry(&cursor, name, &value, &previous);
    if (r < 0)
      return r;
    if (r == 1)
      return -2;
    if (U32(value) == current) {
      UTIL_snprintf(buffer, size, "%s", name);
      return 0;
    }
  }
}

// Looks the unquoted text up in the list, where the first entry of that name wins, and otherwise
// tries it through SysVarParseValue. A malformed list does not prevent the second try: its code is
// kept in result and returned only when that try fails too.
int SelectionParse(const SYSVAR* entry, int alsoBackup, const char* text)
{
  if (!HasValue(entry) || !text)
    return -1;
  const QByteArray wanted = Unquote(QString::fromUtf8(text)).toUtf8();
  const char* cursor = entry->values ? entry->values : "";
  char name[kNameChars + 1];
  I32 value = 0;
  I32 previous = -1;
  int result = -1;
  for (;;) {
    const int r = SYSVAR_ParseListEntry(&cursor, name, &value, &previous);
    if (r < 0) {
      result = r;
      break;
    }
    if (r == 1)
      break;
    // List names are kept to 63 characters, so the comparison stops there too and a longer text
    // still matches its shortened entry. Upper and lower case differ.
    if (strncmp(name, wanted.constData(), kNameChars) == 0) {
      StoreNumber(entry, alsoBackup, U32(value));
      return 0;
    }
  }
  bool ok = false;
  const I64 named = SysVarParseValue(entry, QString::fromUtf8(wanted), &ok);
  if (ok) {
    SysVarSetValue(const_cast<SYSVAR*>(entry), named, alsoBackup >= 1);
    return 0;
  }
  return result;
}

const char* SelectionName()
{
  return "string selection";
}

// ---- unsigned and signed int ----

int NumberFormat(const SYSVAR* entry, char* buffer, U32 size, bool isSigned)
{
  if (!HasValue(entry) || !buffer || size == 0)
    return -1;
  const U32 raw = SysVarLoad32(entry->value);
  I64 minimum = 0;
  I64 maximum = 0;
  // Without a usable range the number is still written, with a note behind it, so the buffer holds
  // text although the result is -4.
  if (SYSVAR_ParseRange(entry->values, &minimum, &maximum) < 0) {
    if (isSigned)
      UTIL_snprintf(buffer, size, "%d (Could not check range).", int(I32(raw)));
    else
      UTIL_snprintf(buffer, size, "%u (Could not check range).", raw);
    return -4;
  }
  // The same 32 bits are widened by the sign of the kind: 0xFFFFFFFF becomes -1 for a signed
  // variable and 4294967295 for an unsigned one. One 64-bit comparison then serves both.
  const I64 value = isSigned ? I64(I32(raw)) : I64(raw);
  if (value < minimum || value > maximum) {
    if (isSigned)
      UTIL_snprintf(buffer, size, "Value %d is out of range (Min: %d, Max: %d)", int(value), int(minimum),
                    int(maximum));
    else
      UTIL_snprintf(buffer, size, "Value %u is out of range (Min: %u, Max: %u)", U32(value), U32(minimum),
                    U32(maximum));
    return -3;
  }
  if (isSigned)
    UTIL_snprintf(buffer, size, "%d", int(value));
  else
    UTIL_snprintf(buffer, size, "%u", U32(value));
  return 0;
}

// A value beyond 32 bits is refused as out of range rather than wrapped.
int NumberParse(const SYSVAR* entry, int alsoBackup, const char* text, bool isSigned)
{
  if (!HasValue(entry) || !text)
    return -1;
  SysVarMarkOverridden(entry);
  I64 minimum = 0;
  I64 maximum = 0;
  if (SYSVAR_ParseRange(entry->values, &minimum, &maximum) < 0)
    return -4;
  const char* p = text;
  I64 value = 0;
  if (p[0] == '-') {
    if (!isSigned)
      return -2;
    ++p;
    SkipBlanks(&p);
    U64 magnitude = 0;
    const int r = ParseDecimal(&p, &magnitude);
    if (r < 0)
      return r;
    // The negative side reaches one further than the positive: 2147483648 is accepted here as
    // -2147483648, while the decimal branch below stops a signed number at 2147483647.
    if (magnitude > 0x80000000u)
      return -3;
    value = -I64(magnitude);
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    U32 hex = 0;
    const int r = SYSVAR_ParseHex(&p, &hex);
    if (r < 0)
      return r;
    // Hexadecimal gives the bit pattern, so 0xFFFFFFFE is -2 for a signed variable and 4294967294
    // for an unsigned one.
    value = isSigned ? I64(I32(hex)) : I64(hex);
  } else {
    SkipBlanks(&p);
    U64 magnitude = 0;
    const int r = ParseDecimal(&p, &magnitude);
    if (r < 0)
      return r;
    if (magnitude > (isSigned ? 0x7FFFFFFFu : 0xFFFFFFFFu))
      return -3;
    value = I64(magnitude);
  }
  if (value < minimum || value > maximum)
    return -3;
  // The cast keeps the two's complement form of a negative number: -2 is stored as 0xFFFFFFFE,
  // which NumberFormat turns back through I32.
  StoreNumber(entry, alsoBackup, U32(value));
  return 0;
}

int UIntFormat(const SYSVAR* entry, int, char* buffer, U32 size)
{
  return NumberFormat(entry, buffer, size, false);
}

int UIntParse(const SYSVAR* entry, int alsoBackup, const char* text)
{
  return NumberParse(entry, alsoBackup, text, false);
}

const char* UIntName()
{
  return "unsigned int";
}

int IntFormat(const SYSVAR* entry, int, char* buffer, U32 size)
{
  return NumberFormat(entry, buffer, size, true);
}

int IntParse(const SYSVAR* entry, int alsoBackup, const char* text)
{
  return NumberParse(entry, alsoBackup, text, true);
}

const char* IntName()
{
  return "signed int";
}

// ---- speed ----

int SpeedFormat(const SYSVAR* entry, int, char* buffer, U32 size)
{
  if (!HasValue(entry) || !buffer || size == 0)
    return -1;
  UTIL_snprintf(buffer, size, "%s", FormatInterfaceSpeed(SysVarLoad32(entry->value), true));
  return 0;
}

// Passes the speed on as decimal text so that NumberParse does the range check and the store. A
// negative result of ParseInterfaceSpeed becomes a text with "-", which the unsigned path refuses.
// Sixteen bytes hold the longest int, -2147483648, with its terminator.
int SpeedParse(const SYSVAR* entry, int alsoBackup, const char* text)
{
  if (!HasValue(entry) || !text)
    return -1;
  char decimal[16];
  UTIL_snprintf(decimal, sizeof decimal, "%d", ParseInterfaceSpeed(text));
  return NumberParse(entry, alsoBackup, decimal, false);
}

// ---- string ----

int StringFormat(const SYSVAR* entry, int, char* buffer, U32 size)
{
  if (!HasValue(entry) || !buffer || size == 0)
    return -1;
  // StringParse rewrites the text in place, so the lock is held until the copy is done.
  std::lock_guard<std::mutex> lock(SysVarTextLock());
  const char* text = static_cast<const char*>(entry->value);
  // An empty text leaves the buffer as the caller passed it, and the result is still 0.
  if (*text)
    UTIL_snprintf(buffer, size, "%s", text);
  return 0;
}

const char* StringName()
{
  return "string";
}

// A text that does not fit whole is refused: a path cut short names another file.
int StringParse(const SYSVAR* entry, int alsoBackup, const char* text)
{
  if (!HasValue(entry) || !text || strcmp(entry->kind->GetName(), "string") != 0)
    return -1;
  // The terminator needs a byte too, so a text of exactly SYSVAR_TEXT_SIZE characters is refused.
  if (strlen(text) >= size_t(SYSVAR_TEXT_SIZE))
    return -1;
  {
    std::lock_guard<std::mutex> lock(SysVarTextLock());
    char* value = static_cast<char*>(entry->value);
    // Clearing the whole field first leaves no rest of a longer old text behind the new
    // terminator.
    memset(value, 0, SYSVAR_TEXT_SIZE);
    strcpy(value, text);
    if (alsoBackup >= 1 && entry->backup) {
      char* backup = static_cast<char*>(entry->backup);
      memset(backup, 0, SYSVAR_TEXT_SIZE);
      strcpy(backup, text);
    }
  }
  // Called after the block, when the lock is released: a std::mutex must not be locked again by
  // the thread that holds it.
  SysVarValueStored(entry);
  return 0;
}

// ---- unsigned 64-bit ----

int U64Format(const SYSVAR* entry, int, char* buffer, U32 size)
{
  if (!HasValue(entry) || !buffer || size == 0)
    return -1;
  UTIL_snprintf(buffer, size, "%llu", static_cast<unsigned long long>(SysVarLoad64(entry->value)));
  return 0;
}

int U64Parse(const SYSVAR* entry, int alsoBackup, const char* text)
{
  if (!HasValue(entry) || !text)
    return -1;
  bool ok = false;
  // Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8. A number beyond 64 bits clears ok.
  const U64 value = QString::fromUtf8(text).trimmed().toULongLong(&ok, 0);
  if (!ok)
    return -1;
  StoreNumber(entry, alsoBackup, value);
  SysVarMarkOverridden(entry);
  return 0;
}

const char* U64Name()
{
  return "unsigned long long";
}

// Fills the third slot of the kind tables, where these kinds have nothing to do.
int NoOperation()
{
  return 0;
}

}  // namespace

const SYSVAR_KIND SYSVAR_KIND_SELECTION = {SelectionFormat, SelectionParse, NoOperation, SelectionName};
const SYSVAR_KIND SYSVAR_KIND_UINT = {UIntFormat, UIntParse, NoOperation, UIntName};
const SYSVAR_KIND SYSVAR_KIND_INT = {IntFormat, IntParse, NoOperation, IntName};
// Shares UIntName, so GetName does not tell this kind from SYSVAR_KIND_UINT.
const SYSVAR_KIND SYSVAR_KIND_SPEED = {SpeedFormat, SpeedParse, NoOperation, UIntName};
const SYSVAR_KIND SYSVAR_KIND_STRING = {StringFormat, StringParse, NoOperation, StringName};
const SYSVAR_KIND SYSVAR_KIND_U64 = {U64Format, U64Parse, NoOperation, U64Name};

int SYSVAR_ParseHex(const char** cursor, U32* value)
{
  const char* p = *cursor;
  U64 v = 0;
  int digits = 0;
  int result = 0;
  for (;; ++p, ++digits) {
    const char c = *p;
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0)
      break;
    v = (v << 4) | U64(d);
    // Checked after each digit, so v stays within 36 bits. In 123456789 the ninth digit makes
    // 0x123456789, which is cut to 0x23456789 and marked -3, while the loop reads on to the end of
    // the digits.
    if (v > 0xFFFFFFFFu) {
      result = -3;
      v &= 0xFFFFFFFFu;
    }
  }
  *cursor = p;
  *value = U32(v);
  if (digits == 0)
    return -4;
  return result;
}

int SYSVAR_ParseListEntry(const char** cursor, char name[64], I32* value, I32* previous)
{
  const char* p = *cursor;
  // A "," at the very end adds no entry, as the cursor then stands on the terminator, while "A,,B"
  // has an entry with an empty name in the middle.
  if (*p == '\0')
    return 1;
  int length = 0;
  while (*p && *p != '=' && *p != ',') {
    // Characters beyond the limit are read but dropped, so that the cursor still reaches the "="
    // or ",".
    if (length < kNameChars)
      name[length++] = *p;
    ++p;
  }
  name[length] = '\0';
  bool implicit = true;
  if (*p == '=') {
    ++p;
    if (*p == ',' || *p == '\0')
      return -4;
    I64 number = 0;
    bool negative = false;
    if (ParseListNumber(&p, &number, &negative) < 0)
      return -4;
    // A negative number is not taken as the value; the entry counts on as if it had none. After an
    // entry of 3, "A=-5" gives 4.
    if (!negative) {
      *value = I32(U32(number));
      implicit = false;
    }
    while (*p && *p != ',')
      ++p;
  }
  // Counting goes on from the entry before, whether that had a number or not: "Off,On,Auto=5,Max"
  // gives 0, 1, 5 and 6.
  if (implicit)
    *value = *previous + 1;
  *previous = *value;
  if (*p == ',')
    ++p;
  *cursor = p;
  return 0;
}

// The order is fixed, with nothing allowed between the first number and ",SysVarMax=" or behind
// the second number: "sysvarmin=-5,SysVarMax=0x10" gives -5 and 16. On -4 the minimum may already
// be written, so neither bound may be used then.
int SYSVAR_ParseRange(const char* text, I64* minimum, I64* maximum)
{
  static const char kMin[] = "SysVarMin=";
  static const char kMax[] = ",SysVarMax=";
  if (!text || qstrnicmp(text, kMin, sizeof kMin - 1) != 0)
    return -4;
  const char* p = text + sizeof kMin - 1;
  bool negative = false;
  if (ParseListNumber(&p, minimum, &negative) < 0)
    return -4;
  if (qstrnicmp(p, kMax, sizeof kMax - 1) != 0)
    return -4;
  p += sizeof kMax - 1;
  if (ParseListNumber(&p, maximum, &negative) < 0 || *p != '\0')
    return -4;
  return 0;
}
