// Unit tables shared by formatting and parsing, and numbers written with a
// unit: scaled by powers of 1000, as hours/minutes/seconds, as percentages.
#pragma once

#include "core/Types.h"

#include <QString>

class QDate;

enum UNIT_KINDS {
  UNIT_KIND_METRIC = 1,     // metric prefixes, base 1
  UNIT_KIND_TIME = 2,       // nanoseconds
  UNIT_KIND_FREQUENCY = 3,  // hertz
  UNIT_KIND_BYTES = 4,      // bytes
};

// Text of the first row with that factor; a fallback unit when none has it;
// null for an unlisted kind.
const char* GetUnitSuffix(U64 factor, int unitKind);
// Factor of the first row whose text ends the text (case ignored); 0 when none.
U64 GetUnitFactor(const QString& text, int unitKind);
// Removes each row's text in table order where it ends the text.
void RemoveUnitSuffix(QString& text, int unitKind);

QString FormatWithUnit(I64 value, int precision, bool isSigned, bool withBlank, int unitKind);
QString FormatFrequency(U64 hz);
QString FormatDuration(I64 ns, int precision);
QString FormatTime(U64 time, bool withUnit, bool nanoseconds, bool blocks);
QString FormatMicroseconds(U64 us);
QString FormatFractionDigits(int value, bool pad3, bool stripZeros);
QString FormatPercent(float value, int precision);
QString FormatDateYYMMDD(const QDate& date);

// "%d:%03d ms" of an elapsed time: whole milliseconds, then the nanoseconds
// below one microsecond (12,345,678 ns give "12:678 ms"). The text lives in
// the calling thread's buffer until its next elapsed-time text.
const char* FormatElapsedTime(I64 nanoseconds);
// "%d:%03d ms" of an elapsed time: whole milliseconds, then the microseconds
// within the millisecond (12,345,678 ns give "12:345 ms"); a negative time
// keeps its sign in front.
QString FormatElapsedMs(I64 nanoseconds);
