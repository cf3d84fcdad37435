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
  const double stepped = up ? x + kFloatStep : x - kFloatStep;
  if (stepped != x)
    return stepped;
  return std::nextafter(x, up ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity());
}

}  // namespace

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

bool ColumnFilter::ParseIntRange(const QString& text, int displayFormat, double* min, double* max)
{
  const I64 lowest = std::numeric_limits<I64>::min();
  const I64 highest = std::numeric_limits<I64>::max();
  int position = 0;
  int length = 0;
  const int op = ParseFilterOperator(text, &position, &length);
  bool ok = false;
  const I64 x = ParseNumber(text.mid(position + length).trimmed(), displayFormat, &ok);
  if (!ok)
    return false;
  switch (op) {
  case FILTER_OP_RANGE: {
    const I64 from = ParseNumber(text.left(position).trimmed(), displayFormat, &ok);
    if (!ok)
      return false;
    *min = static_cast<double>(from);
    *max = static_cast<double>(x);
    return true;
  }
  case FILTER_OP_FROM:
    *min = static_cast<double>(x);
    *max = static_cast<double>(highest);
    return true;
  case FILTER_OP_UP_TO:
    *min = static_cast<double>(lowest);
    *max = static_cast<double>(x);
    return true;
  case FILTER_OP_ABOVE:
    // Nothing lies above the largest value; x + 1 would overflow.
    if (x == highest)
      SetEmptyRange(min, max);
    else {
      *min = static_cast<double>(x + 1);
      *max = static_cast<double>(highest);
    }
    return true;
  case FILTER_OP_BELOW:
    if (x == lowest)
      SetEmptyRange(min, max);
    else {
      *min = static_cast<double>(lowest);
      *max = static_cast<double>(x - 1);
    }
    return true;
  default:
    *min = static_cast<double>(x);
    *max = static_cast<double>(x);
    return true;
  }
}

bool ColumnFilter::ParseFloatRange(const QString& text, double* min, double* max)
{
  const double largest = std::numeric_limits<double>::max();
  int position = 0;
  int length = 0;
  const int op = ParseFilterOperator(text, &position, &length);
  bool ok = false;
  const double x = ParseDouble(text.mid(position + length).trimmed(), UNIT_KIND_METRIC, &ok);
  if (!ok)
    return false;
  switch (op) {
  case FILTER_OP_RANGE: {
    const double from = ParseDouble(text.left(position).trimmed(), UNIT_KIND_METRIC, &ok);
    if (!ok)
      return false;
    *min = from;
    *max = x;
    return true;
  }
  case FILTER_OP_FROM:
    *min = x;
    *max = largest;
    return true;
  case FILTER_OP_UP_TO:
    *min = -largest;
    *max = x;
    return true;
  case FILTER_OP_ABOVE:
    *min = StepBeyond(x, true);
    *max = largest;
    return true;
  case FILTER_OP_BELOW:
    *min = -largest;
    *max = StepBeyond(x, false);
    return true;
  default:
    *min = x;
    *max = x;
    return true;
  }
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
  const bool minSet = min > -largest;
  const bool maxSet = max < largest;
  if (!minSet && !maxSet)
    return f;
  f.Active = true;
  f.Type = COLUMN_FILTER_RANGE;
  f.Min = min;
  f.Max = max;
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
  const bool starAtEnd = pattern.size() > 1 && pattern.endsWith(QLatin1Char('*'));
  if (starAtStart && starAtEnd) {
    const QString part = pattern.mid(1, pattern.size() - 2);
    *position = text.indexOf(part, 0, Qt::CaseInsensitive);
    *length = part.size();
    return *position >= 0;
  }
  if (starAtEnd) {
    const QString part = pattern.left(pattern.size() - 1);
    *position = 0;
    *length = part.size();
    return text.startsWith(part, Qt::CaseInsensitive);
  }
  if (starAtStart) {
    const QString part = pattern.mid(1);
    *position = text.size() - part.size();
    *length = part.size();
    return text.endsWith(part, Qt::CaseInsensitive);
  }
  *position = text.indexOf(pattern, 0, Qt::CaseInsensitive);
  *length = pattern.size();
  return *position >= 0;
}
