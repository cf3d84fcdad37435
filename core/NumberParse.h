// Numbers read from text typed by the user or copied from the program's own
// output: block separators, the binary prefix, units and C integer suffixes
// are removed first. A null flag pointer is allowed everywhere.
#pragma once

#include "core/Types.h"

#include <QString>

// Removes block separators, "b'", the units of unitKind and integer suffixes;
// a comma that is no block separator becomes a decimal point.
void NormalizeNumberText(QString& text, int unitKind);
// Removes up to two trailing "l"/"u" letters.
void StripIntegerSuffix(QString& text);

// base 16 reads hexadecimal; any other base C rules ("0x", leading "0" octal).
I64 ParseNumber(QString text, int base, bool* ok);
double ParseDouble(QString text, int unitKind, bool* ok);
U64 ParseTimeNs(const QString& text);
U64 ParseFrequencyHz(const QString& text, bool* ok);

bool IsNumericLiteral(const QString& text, bool normalize);
bool IsDoubleText(const QString& text);
bool IsUInt64Text(const QString& text);
// "start,size" or "start-end", start hexadecimal.
bool ParseAddrRangeText(const QString& text, U64* start, U64* end);
