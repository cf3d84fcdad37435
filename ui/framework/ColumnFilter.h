// The filter of one column as the sort and filter proxy keeps it, and the
// filter text syntax the filter bar and the Set Filter dialog write:
// in a text column a case-insensitive substring, anchored at the end by a
// leading "*" and at the start by a trailing one; in a numeric column a
// range: "10-20", "<=5", ">=5", ">5", "<5" or "5" (the first operator found,
// in that order, wins). A numeric-column text that does not read as a range
// stays a text filter. The bar shows "<=" as U+2264 and ">=" as U+2265.
#pragma once

#include "core/Types.h"

#include <QString>

enum COLUMN_FILTER_TYPES : int { COLUMN_FILTER_TEXT = 0, COLUMN_FILTER_RANGE = 1 };

// The operators of a range text, in the order they are searched for.
enum COLUMN_FILTER_OPERATORS : int {
  FILTER_OP_NONE = 0,   // the exact value
  FILTER_OP_RANGE = 1,  // "-"
  FILTER_OP_FROM = 2,   // ">="
  FILTER_OP_UP_TO = 3,  // "<="
  FILTER_OP_ABOVE = 4,  // ">"
  FILTER_OP_BELOW = 5   // "<"
};

struct ColumnFilter {
  bool Active = false;
  int Type = COLUMN_FILTER_TEXT;
  int DisplayFormat = 0;  // DISPLAY_FORMAT_HEX reads hexadecimal bounds
  U32 ColumnFlags = 0;    // COLUMN_FLAGS
  double Max = 0.0;
  double Min = 0.0;
  QString Text;

  ColumnFilter() = default;
  // An active filter of the text: a range in a numeric column when the text
  // reads as one, a text filter otherwise.
  ColumnFilter(const QString& text, U32 columnFlags, int displayFormat);

  // Whether value lies in [Min, Max].
  bool IsInRange(double value) const { return Min <= value && value <= Max; }

  // The operator found first and its position and length; FILTER_OP_NONE
  // with position -1 and length 0 when there is none.
  static int ParseFilterOperator(const QString& text, int* position, int* length);
  // Integer bounds as doubles; the open ends are -2^63 and 2^63 - 1. A
  // bound beyond them (">" of 2^63 - 1, "<" of -2^63) gives an empty range.
  static bool ParseIntRange(const QString& text, int displayFormat, double* min, double* max);
  // Floating-point bounds; the open ends are plus or minus the largest
  // double; ">x" and "<x" never keep x itself.
  static bool ParseFloatRange(const QString& text, double* min, double* max);

  // "<=" to U+2264 and ">=" to U+2265, and back.
  static QString ToFilterDisplayText(const QString& text);
  static QString FromFilterDisplayText(const QString& text);

  // The record of a range that was entered as two bounds (the Set Filter
  // dialog): the bounds as read, an open side given as plus or minus the
  // largest double, and the filter text the bar shows for them: "a-b",
  // ">=a", "<=b"; with both sides open an inactive record with an empty text.
  static ColumnFilter FromBounds(const ColumnFilter& like, double min, double max,
                                 const QString& minText, const QString& maxText);

  // The wildcard match of a text filter, ignoring case: where the pattern's
  // text occurs in the cell text, and its length.
  static bool MatchText(const QString& text, const QString& pattern, int* position, int* length);
};
