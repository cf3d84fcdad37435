/*
 * Turns the text of a column filter into numeric bounds and back, and matches wildcard patterns
 * against cell text. The constructor picks the integer or float parser by the column's flags; both
 * supply a number reader and a step rule to the shared ParseRange, which finds the operator and
 * works out closed bounds. FromBounds goes the other way and writes a text from given bounds. The
 * display conversions swap the two-character operators for single signs, which the parser does not
 * know.
 */
#include "ui/framework/ColumnFilter.h"

#include "core/NumberParse.h"
#include "core/Units.h"
#include "ui/framework/TableModel.h"

#include <cmath>
#include <limits>

namespace {

const QChar kLessEqualSign(0x2264);
const QChar kGreaterEqualSign(0x2265);

// The float step of ">" and "<": 2^-23, the single-precision epsilon.
const double kFloatStep = 1.0 / 8388608.0;

struct OperatorText {
  const char* text;
  int op;
};
// The table order is the search order: "<=" and ">=" must stand before "<" and ">", or "<=5" would
// be found as "<" with "=5" left as its number.
const OperatorText kOperators[] = {{"-", FILTER_OP_RANGE},
                                   {"<=", FILTER_OP_UP_TO},
                                   {">=", FILTER_OP_FROM},
                                   {">", FILTER_OP_ABOVE},
                                   {"<", FILTER_OP_BELOW}};

// A range that holds no value.
void SetEmptyRange(double* min, double* max)
{
  *min = std::numeric_limits<double>::max();
  *max = -std::numeric_limits<double>::max();
}

// x plus or minus the float step, or the next double beyond x where the
// step rounds back to x.
double StepBeyond(double x, bool up)
{
  // At 1.0 the step gives a new value, but at 1e17 neighbouring doubles lie 16 apart and the sum
  // rounds back, so the next double is taken instead.
  const double stepped = up ? x + kFloatStep : x - kFloatStep;
  if (stepped != x)
    return stepped;
  return std::nextafter(x, up ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity());
}

}  // namespace

// The float flag wins when both flags are set. A text that does not parse, or a column with
// neither flag, keeps the text and leaves Type, Min and Max at their defaults.
ColumnFilter::ColumnFilter(const QString& text, U32 columnFlags, int displayFormat)
    : Active(true), DisplayFormat(displayFormat), ColumnFlags(columnFlags), Text(text)
{
  double min = 0.0;
  double max = 0.0;
  bool isRange = false;
  if (columnFlags & COLUMN_FLAG_FLOAT)
    isRange = ParseFloatRange(text, &min, &max);
  else if (columnFlags & COLUMN_FLAG_NUMERIC)
    isRange = ParseIntRange(text, displayFormat, &min, &max);
  if (isRange) {
    Type = COLUMN_FILTER_RANGE;
    Min = min;
    Max = max;
  }
}

int ColumnFilter::ParseFilterOperator(const QString& text, int* position, int* length)
{
  for (const OperatorText& o : kOperators) {
    // The operator may stand anywhere in the text: "10-20" gives position 2 and length 1.
    const int at = text.indexOf(QLatin1String(o.text));
    if (at >= 0) {
      *position = at;
      *length = static_cast<int>(qstrlen(o.text));
      return o.op;
    }
  }
  *position = -1;
  *length = 0;
  return FILTER_OP_NONE;
}

namespace {

// The bounds of a range text whose numbers read reads. beyond gives the
// bound just above or below x, false when there is none.
template <typename T, typename Read, typename Beyond>
bool ParseRange(const QString& text, Read read, T lowest, T highest, Beyond beyond, double* min,
                double* max)
{
  int position = 0;
  int length = 0;
  const int op = ColumnFilter::ParseFilterOperator(text, &position, &length);
  bool ok = false;
  // Reads the number after the operator. Without one, position -1 and length 0 make mid(-1), which
  // is the whole text, so "42" gives the bounds 42 to 42.
  const T x = read(text.mid(position + length).trimmed(), &ok);
  if (!ok)
    return false;
  T from = x;
  T to = x;
  switch (op) {
  case FILTER_OP_RANGE:
    // Only a range reads the text before its operator: for "10-20", x is already the upper bound
    // 20 and this gives 10.
    from = read(text.left(position).trimmed(), &ok);
    if (!ok)
      return false;
    break;
  case FILTER_OP_FROM:
    to = highest;
    break;
  case FILTER_OP_UP_TO:
    from = lowest;
    break;
  case FILTER_OP_ABOVE:
    to = highest;
    // Still a successful parse: the filter is valid but no value can meet it, unlike a text that
    // is no number.
    if (!beyond(x, true, &from)) {
      SetEmptyRange(min, max);
      return true;
    }
    break;
  case FILTER_OP_BELOW:
    from = lowest;
    if (!beyond(x, false, &to)) {
      SetEmptyRange(min, max);
      return true;
    }
    break;
  default:
    break;
  }
  *min = static_cast<double>(from);
  *max = static_cast<double>(to);
  return true;
}

}  // namespace

bool ColumnFilter::ParseIntRange(const QString& text, int displayFormat, double* min, double* max)
{
  const I64 lowest = std::numeric_limits<I64>::min();
  const I64 highest = std::numeric_limits<I64>::max();
  const auto read = [displayFormat](const QString& t, bool* ok) { return ParseNumber(t, displayFormat, ok); };
  // Nothing lies beyond the ends of the range; x + 1 would overflow there.
  const auto beyond = [&](I64 x, bool up, I64* bound) {
    if (x == (up ? highest : lowest))
      return false;
    *bound = up ? x + 1 : x - 1;
    return true;
  };
  // Integer bounds are inclusive, so ">5" runs from 6 to the highest value and "<5" from the
  // lowest to 4.
  return ParseRange<I64>(text, read, lowest, highest, beyond, min, max);
}

bool ColumnFilter::ParseFloatRange(const QString& text, double* min, double* max)
{
  const double largest = std::numeric_limits<double>::max();
  const auto read = [](const QString& t, bool* ok) { return ParseDouble(t, UNIT_KIND_METRIC, ok); };
  const auto beyond = [](double x, bool up, double* bound) {
    *bound = StepBeyond(x, up);
    // There is a bound for every finite x: beyond the largest double the next one is infinity, so
    // the empty range is left to the integer parser.
    return true;
  };
  return ParseRange<double>(text, read, -largest, largest, beyond, min, max);
}

QString ColumnFilter::ToFilterDisplayText(const QString& text)
{
  QString result = text;
  result.replace(QLatin1String("<="), QString(kLessEqualSign));
  result.replace(QLatin1String(">="), QString(kGreaterEqualSign));
  return result;
}

QString ColumnFilter::FromFilterDisplayText(const QString& text)
{
  // Needed before a displayed text is parsed, because kOperators holds only the ASCII spellings.
  QString result = text;
  result.replace(kLessEqualSign, QLatin1String("<="));
  result.replace(kGreaterEqualSign, QLatin1String(">="));
  return result;
}

ColumnFilter ColumnFilter::FromBounds(const ColumnFilter& like, double min, double max,
                                      const QString& minText, const QString& maxText)
{
  const double largest = std::numeric_limits<double>::max();
  ColumnFilter f;
  f.Type = like.Type;
  f.DisplayFormat = like.DisplayFormat;
  f.ColumnFlags = like.ColumnFlags;
  // An end at or beyond the largest double counts as open, the same value ParseFloatRange gives an
  // end without a limit.
  const bool minSet = min > -largest;
  const bool maxSet = max < largest;
  // With both ends open there is nothing to filter: the result carries only the type, format and
  // flags of like.
  if (!minSet && !maxSet)
    return f;
  f.Active = true;
  f.Type = COLUMN_FILTER_RANGE;
  // Taken as given and not read back from the texts, so rounding in minText or maxText does not
  // shift the bounds.
  f.Min = min;
  f.Max = max;
  // The text uses the parser's own operators: "10" and "20" give "10-20", a lone maximum "<=20"
  // and a lone minimum ">=10".
  if (minSet && maxSet)
    f.Text = minText + QLatin1Char('-') + maxText;
  else if (maxSet)
    f.Text = QLatin1String("<=") + maxText;
  else
    f.Text = QLatin1String(">=") + minText;
  return f;
}

bool ColumnFilter::MatchText(const QString& text, const QString& pattern, int* position,
                             int* length)
{
  const bool starAtStart = pattern.startsWith(QLatin1Char('*'));
  // The size check keeps a lone "*" from counting as both stars; it then acts as a leading star
  // with an empty rest and matches every text.
  const bool starAtEnd = pattern.size() > 1 && pattern.endsWith(QLatin1Char('*'));
  if (starAtStart && starAtEnd) {
    const QString part = pattern.mid(1, pattern.size() - 2);
    *position = text.indexOf(part, 0, Qt::CaseInsensitive);
    *length = part.size();
    // Position and length are written even without a match, here and below, so they mean something
    // only when the result is true.
    return *position >= 0;
  }
  if (starAtEnd) {
    const QString part = pattern.left(pattern.size() - 1);
    *position = 0;
    *length = part.size();
    return text.startsWith(part, Qt::CaseInsensitive);
  }
  if (starAtStart) {
    // For "*.cpp" and "main.cpp" the match is at 8 - 4 = 4 with length 4.
    const QString part = pattern.mid(1);
    *position = text.size() - part.size();
    *length = part.size();
    return text.endsWith(part, Qt::CaseInsensitive);
  }
  *position = text.indexOf(pattern, 0, Qt::CaseInsensitive);
  *length = pattern.size();
  // A pattern without stars matches anywhere in the text, just as if it had one at each end.
  return *position >= 0;
}
