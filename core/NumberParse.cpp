/*
 * Turns typed or copied text into integers, doubles, times, frequencies and address ranges, or
 * tests whether it would read as a number. ParseNumber and ParseDouble check the first character,
 * fetch the unit's factor, have NormalizeNumberText strip the text, convert the rest with Qt and
 * multiply by the factor. Times and frequencies go through ParseDouble and then DoubleToU64.
 * Results depend on the block separators set at the time of the call.
 */
#include "core/NumberParse.h"

#include "core/NumberText.h"
#include "core/Units.h"

#include <QStringList>

namespace {

bool IsHexLetter(QChar c)
{
  const ushort u = c.unicode();
  return (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == 'X' || u == 'x';
}

// The first character of anything that may be a number.
bool MayStartNumber(QChar c)
{
  return c.isDigit() || IsHexLetter(c) || c == QLatin1Char('-');
}

void SetFlag(bool* ok, bool value)
{
  if (ok)
    *ok = value;
}

// A double as the 64-bit pattern of a count: from 2^63 up as unsigned, below
// as signed; values no 64-bit integer holds are clamped instead of undefined.
U64 DoubleToU64(double v)
{
  // NaN is the one value that differs from itself, and casting it to an integer is undefined.
  if (v != v)
    return 0;
  if (v >= 18446744073709551616.0)
    return ~U64(0);
  if (v >= 9223372036854775808.0)
    return static_cast<U64>(v);
  if (v < -9223372036854775808.0)
    return U64(1) << 63;
  // Goes through I64 because casting a negative double straight to unsigned is undefined: -1.0
  // gives 0xFFFFFFFFFFFFFFFF. A fraction is cut, so 2.7 gives 2.
  return static_cast<U64>(static_cast<I64>(v));
}

}  // namespace

void StripIntegerSuffix(QString& text)
{
  for (int i = 0; i < 2 && !text.isEmpty(); ++i) {
    const QChar last = text.at(text.size() - 1).toLower();
    if (last != QLatin1Char('l') && last != QLatin1Char('u'))
      break;
    text.chop(1);
  }
}

void NormalizeNumberText(QString& text, int unitKind)
{
  if (text.isEmpty())
    return;
  const QChar hex = GetHexBlockSeparator();
  const QChar dec = GetDecBlockSeparator();
  const QChar bin = GetBinBlockSeparator();
  // A comma chosen as block separator goes before commas become points, or
  // "1,234,567" as written by the formatters would read as 1.234.
  const QChar comma = QLatin1Char(',');
  if (hex == comma || dec == comma || bin == comma)
    text.remove(comma);
  text.replace(comma, QLatin1Char('.'));
  text.remove(hex);
  if (dec != hex)
    text.remove(dec);
  if (bin != dec)
    text.remove(bin);
  if (text.startsWith(QLatin1String("b'")))
    text.remove(QLatin1String("b'"));
  RemoveUnitSuffix(text, unitKind);
  StripIntegerSuffix(text);
}

I64 ParseNumber(QString text, int base, bool* ok)
{
  SetFlag(ok, false);
  if (text.isEmpty())
    return 0;
  if (text.at(0) == QLatin1Char(' '))
    text = text.trimmed();
  if (text.isEmpty() || !MayStartNumber(text.at(0)))
    return 0;
  // Has to be read before NormalizeNumberText removes the unit; 0 leaves the value unscaled.
  const U64 factor = GetUnitFactor(text, UNIT_KIND_METRIC);
  NormalizeNumberText(text, UNIT_KIND_METRIC);
  bool good = false;
  // Hexadecimal is read unsigned so that all 64 bits fit: "FFFFFFFFFFFFFFFF" comes back as -1.
  // Base 0 lets the prefix decide: "0x10" gives 16, "010" gives 8.
  U64 value = base == 16 ? text.toULongLong(&good, 16) : static_cast<U64>(text.toLongLong(&good, 0));
  if (factor != 0)
    value *= factor;  // wraps, as documented
  SetFlag(ok, good);
  if (ok && !good)
    return 0;
  return static_cast<I64>(value);
}

double ParseDouble(QString text, int unitKind, bool* ok)
{
  SetFlag(ok, false);
  if (!text.isEmpty() && text.at(0) == QLatin1Char(' '))
    text = text.trimmed();
  if (text.isEmpty() || !(text.at(0).isDigit() || text.at(0) == QLatin1Char('-')))
    return 0.0;
  const U64 factor = GetUnitFactor(text, unitKind);
  NormalizeNumberText(text, unitKind);
  bool good = false;
  double value = text.toDouble(&good);
  if (factor != 0)
    value *= static_cast<double>(factor);
  SetFlag(ok, good);
  if (ok && !good)
    return 0.0;
  return value;
}

U64 ParseTimeNs(const QString& text)
{
  bool ok = false;
  const double ns = ParseDouble(text, UNIT_KIND_TIME, &ok);
  // A text that does not parse gives the same 0 as a real zero.
  return ok ? DoubleToU64(ns) : 0;
}

U64 ParseFrequencyHz(const QString& text, bool* ok)
{
  return DoubleToU64(ParseDouble(text, UNIT_KIND_FREQUENCY, ok));
}

// Hexadecimal is tried first, so a word made of hex digits, such as "face", counts as a number.
// With normalize set, a failed text is stripped and tested once more; passing false there ends the
// recursion.
bool IsNumericLiteral(const QString& text, bool normalize)
{
  if (text.isEmpty() || !MayStartNumber(text.at(0)))
    return false;
  bool good = false;
  text.toULongLong(&good, 16);
  if (good)
    return true;
  text.toDouble(&good);
  if (good)
    return true;
  if (!normalize)
    return false;
  QString copy = text;
  NormalizeNumberText(copy, UNIT_KIND_METRIC);
  return IsNumericLiteral(copy, false);
}

bool IsDoubleText(const QString& text)
{
  if (text.isEmpty())
    return false;
  const QChar c = text.at(0);
  if (!MayStartNumber(c) && c != QLatin1Char('.') && c != QLatin1Char(','))
    return false;
  bool good = false;
  text.toDouble(&good);
  return good;
}

bool IsUInt64Text(const QString& text)
{
  if (text.isEmpty() || !MayStartNumber(text.at(0)))
    return false;
  bool good = false;
  text.toULongLong(&good, 0);
  return good;
}

// Both "1000,0x20" and "1000-1020" give 0x1000 and 0x1020. A size follows C rules, so "1000,20"
// ends at 0x1014. The outputs are written only after both numbers were read, so a failure leaves
// them untouched.
bool ParseAddrRangeText(const QString& text, U64* start, U64* end)
{
  QStringList parts;
  bool withSize;
  if (text.contains(QLatin1Char(','))) {
    parts = text.split(QLatin1Char(','));
    withSize = true;
  } else if (text.contains(QLatin1Char('-'))) {
    parts = text.split(QLatin1Char('-'));
    withSize = false;
  } else {
    return false;
  }
  if (parts.size() != 2)
    return false;
  bool good = false;
  const U64 first = parts[0].toULongLong(&good, 16);
  if (!good)
    return false;
  const U64 second = parts[1].toULongLong(&good, withSize ? 0 : 16);
  if (!good)
    return false;
  if (start)
    *start = first;
  if (end)
    *end = withSize ? first + second : second;
  return true;
}
