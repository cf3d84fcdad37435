/*
 * Writes numbers as text with a unit and finds or removes the unit at the end of a text.
 * Formatting and parsing share one table per unit kind, reached through GetTable, so both know the
 * same units. FormatWithUnit picks a power of 1000 that the table has a unit for; the frequency
 * and duration functions are thin calls of it. The remaining functions build their texts without
 * the tables.
 */
#include "core/Units.h"

#include "core/Util.h"

#include <QDate>

namespace {

struct UnitRow {
  const char* text;
  U64 factor;
};

const U64 kE9 = 1000000000ull;

// Row order matters: lookups take the first matching row.
const UnitRow kMetric[] = {
  {"k", 1000ull}, {"M", 1000000ull}, {"G", kE9}, {"T", 1000 * kE9}, {"P", 1000000 * kE9},
};
// "s" stands after "ns", "us" and "ms", because a text ending in "ms" also ends in "s". "min"
// precedes "m", so a factor of one minute is written as "min".
const UnitRow kTimes[] = {
  {"ns", 1},          {"us", 1000},          {"ms", 1000000},
  {"s", kE9},         {"min", 60 * kE9},     {"m", 60 * kE9},
  {"kSec", 1000 * kE9}, {"MSec", 1000000 * kE9}, {"TSec", kE9 * kE9},
  {"h", 3600 * kE9},
};
// "Hz" comes last because the other three units end in it.
const UnitRow kFrequencies[] = {
  {"kHz", 1000}, {"MHz", 1000000}, {"GHz", kE9}, {"Hz", 1},
};
const UnitRow kBytes[] = {
  {"byte", 1}, {"bytes", 1}, {"kB", 1000}, {"MB", 1000000},
  {"GB", kE9}, {"TB", 1000 * kE9}, {"PB", 1000000 * kE9},
};

// The fallback is the unit written when no row has the wanted factor.
struct UnitTable {
  const UnitRow* rows;
  int count;
  const char* fallback;
};

bool GetTable(int unitKind, UnitTable* table)
{
  switch (unitKind) {
    case UNIT_KIND_METRIC: *table = {kMetric, int(std::size(kMetric)), ""}; return true;
    case UNIT_KIND_TIME: *table = {kTimes, int(std::size(kTimes)), "s"}; return true;
    case UNIT_KIND_FREQUENCY: *table = {kFrequencies, int(std::size(kFrequencies)), "Hz"}; return true;
    case UNIT_KIND_BYTES: *table = {kBytes, int(std::size(kBytes)), "byte"}; return true;
    // The table is left unset here, so callers must test the result before using it.
    default: return false;
  }
}

const UnitRow* FindFactor(const UnitTable& table, U64 factor)
{
  for (int i = 0; i < table.count; ++i)
    if (table.rows[i].factor == factor)
      return &table.rows[i];
  return nullptr;
}

bool EndsWithUnitLetter(const QString& text)
{
  return !text.isEmpty() && text.at(text.size() - 1).isLetter();
}

}  // namespace

const char* GetUnitSuffix(U64 factor, int unitKind)
{
  UnitTable table;
  if (!GetTable(unitKind, &table))
    return nullptr;
  const UnitRow* row = FindFactor(table, factor);
  return row ? row->text : table.fallback;
}

U64 GetUnitFactor(const QString& text, int unitKind)
{
  UnitTable table;
  // A text that ends in a digit or a blank has no unit and gives 0, which no row uses as a factor.
  if (!EndsWithUnitLetter(text) || !GetTable(unitKind, &table))
    return 0;
  for (int i = 0; i < table.count; ++i)
    if (text.endsWith(QLatin1String(table.rows[i].text), Qt::CaseInsensitive))
      return table.rows[i].factor;
  return 0;
}

void RemoveUnitSuffix(QString& text, int unitKind)
{
  UnitTable table;
  if (!EndsWithUnitLetter(text) || !GetTable(unitKind, &table))
    return;
  // The loop runs on after a match, so each later row is tested against the shortened text. A
  // blank before the unit remains: "10 kHz" becomes "10 ".
  for (int i = 0; i < table.count; ++i) {
    const QLatin1String unit(table.rows[i].text);
    if (text.endsWith(unit, Qt::CaseInsensitive))
      text.chop(unit.size());
  }
}

QString FormatWithUnit(I64 value, int precision, bool isSigned, bool withBlank, int unitKind)
{
  // Negating in unsigned arithmetic gives the most negative value a magnitude too. With isSigned
  // false, the bits of value are read as a U64.
  const U64 magnitude = isSigned && value < 0 ? U64(0) - U64(value) : U64(value);
  const double m = static_cast<double>(magnitude);
  U64 factor = m < 1e3 ? 1 : m < 1e6 ? 1000 : m < 1e9 ? 1000000 : m < 1e12 ? kE9 : m < 1e15 ? 1000 * kE9 : 1000000 * kE9;
  // Scale only to a factor the kind has a unit for, so that 10^12 Hz is not
  // written as "1 Hz".
  UnitTable table;
  // 10^12 Hz starts with the factor 10^12, finds no row, drops to 10^9 and is written as "1000
  // GHz". The loop ends at 1 at the latest.
  if (GetTable(unitKind, &table))
    while (factor > 1 && !FindFactor(table, factor))
      factor /= 1000;
  const char* unit = GetUnitSuffix(factor, unitKind);

  QString number;
  // An exact multiple is written as an integer whatever the precision: 2000000 Hz is "2 MHz" even
  // with precision 2. Otherwise 1500 ns gives "1.5 us" with precision -1 and "1.50 us" with 2.
  if (magnitude % factor == 0) {
    number = isSigned ? QString::number(value / I64(factor)) : QString::number(U64(value) / factor);
  } else {
    const double v = (isSigned ? static_cast<double>(value) : static_cast<double>(U64(value))) / static_cast<double>(factor);
    number = precision == -1 ? QString::number(v, 'g', 10) : QString::number(v, 'f', precision);
  }
  if (withBlank && unit)
    number += ' ';
  if (unit)
    number += QLatin1String(unit);
  return number;
}

QString FormatFrequency(U64 hz)
{
  // The cast keeps the bits, and isSigned false turns them back into the unsigned value.
  return FormatWithUnit(static_cast<I64>(hz), -1, false, true, UNIT_KIND_FREQUENCY);
}

QString FormatDuration(I64 ns, int precision)
{
  return FormatWithUnit(ns, precision, true, true, UNIT_KIND_TIME);
}

QString FormatTime(U64 time, bool withUnit, bool nanoseconds, bool blocks)
{
  // The text lies in a buffer that the thread's next call may overwrite, so it is copied into a
  // QString at once.
  return QString::fromLatin1(UTIL_FormatTime(time, withUnit, nanoseconds, blocks));
}

QString FormatFractionDigits(int value, bool pad3, bool stripZeros)
{
  QString text;
  // Padding is decided on the full value, before zeros are stripped: 50 becomes "05", the digits
  // of .050, and 7 becomes "007". It expects values from 0 to 999.
  if (pad3) {
    if (value < 100)
      text += '0';
    if (value < 10)
      text += '0';
  }
  // Zero is excluded because its remainder is always 0 and the loop would not end.
  if (stripZeros && value != 0)
    while (value % 10 == 0)
      value /= 10;
  return text + QString::number(value);
}

// Writes the nonzero parts from hours down. Smaller parts attach with a dot to the seconds or
// milliseconds before them, and the unit follows the last digit: 1500000 gives "1.5s", 2500 gives
// "2.5ms" and 3723004005 gives "1h 2min 3.004.005s".
QString FormatMicroseconds(U64 t)
{
  if (t == 0)
    return QStringLiteral("0");
  // 64-bit parts: the same text in range, and no overflow beyond it.
  const U64 us = t % 1000;
  const U64 ms = (t / 1000) % 1000;
  const U64 totalSeconds = t / 1000000;
  const U64 s = totalSeconds % 60;
  const U64 totalMinutes = totalSeconds / 60;
  const U64 min = totalMinutes % 60;
  const U64 h = totalMinutes / 60;

  QString text;
  if (h != 0)
    text += QString::number(h) + 'h';
  if (min != 0) {
    if (!text.isEmpty())
      text += ' ';
    text += QString::number(min) + QLatin1String("min");
  }
  if (s != 0) {
    if (!text.isEmpty())
      text += ' ';
    text += QString::number(s);
    // Microseconds attach to the seconds only through milliseconds. Without these the seconds are
    // closed first, so 1000020 gives "1s 20us".
    text += ms != 0 ? QLatin1String(".") : us != 0 ? QLatin1String("s ") : QLatin1String("s");
  } else if (!text.isEmpty() && (ms != 0 || us != 0)) {
    // Hours or minutes followed by milliseconds: keep the parts apart.
    text += ' ';
  }
  if (ms != 0) {
    // Milliseconds are padded only as a fraction of seconds. Their trailing zeros must stay when
    // microseconds follow, or the digit groups would shift.
    text += FormatFractionDigits(int(ms), s != 0, us == 0 && s != 0);
    text += us != 0 ? QLatin1String(".") : s != 0 ? QLatin1String("s") : QLatin1String("ms");
  }
  if (us != 0) {
    text += FormatFractionDigits(int(us), ms != 0, ms != 0);
    // The unit is that of the largest part in the dotted number, not that of the last digits.
    text += s != 0 && ms != 0 ? QLatin1String("s") : ms != 0 ? QLatin1String("ms") : QLatin1String("us");
  }
  return text;
}

QString FormatPercent(float value, int precision)
{
  QString text = QString::number(value, 'f', precision) + '%';
  // Leading blanks align values from 0 to 100 in a column: "  7.5%", " 42.0%", "100.0%".
  if (value < 10)
    return QLatin1String("  ") + text;
  if (value < 100)
    return ' ' + text;
  return text;
}

QString FormatDateYYMMDD(const QDate& date)
{
  // Each part takes two digits with a leading zero, so 7 March 2024 gives "240307".
  return QString("%1%2%3")
    .arg(date.year() % 100, 2, 10, QChar('0'))
    .arg(date.month(), 2, 10, QChar('0'))
    .arg(date.day(), 2, 10, QChar('0'));
}

const char* FormatElapsedTime(I64 nanoseconds)
{
  thread_local char text[16];
  UTIL_snprintf(text, sizeof text, "%d:%03d ms", static_cast<int>(nanoseconds / 1000000),
                static_cast<int>(nanoseconds % 1000));
  return text;
}

QString FormatElapsedMs(I64 nanoseconds)
{
  // The magnitude as unsigned, so that the most negative time has one too.
  const U64 magnitude = nanoseconds < 0 ? 0 - static_cast<U64>(nanoseconds) : static_cast<U64>(nanoseconds);
  // The sign is written separately because a time under one millisecond has a whole part of 0,
  // which cannot carry it: -500000 ns gives "-0:500 ms".
  return QString("%1%2:%3 ms")
    .arg(nanoseconds < 0 ? "-" : "")
    .arg(magnitude / 1000000)
    .arg(static_cast<uint>(magnitude / 1000 % 1000), 3, 10, QChar('0'));
}
