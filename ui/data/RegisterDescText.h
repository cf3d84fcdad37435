// The texts of register description files: numbers in their notations,
// flags, array index lists and description white space. Plain functions.
#pragma once

#include "core/Types.h"

#include <QString>
#include <QStringList>

// A number as description files write it: "+" signs dropped, a k, M, G or
// T suffix (steps of 1,000), "#" binary, else C notation ("0x", leading
// "0" octal, decimal). False, with 0, for anything else.
bool ReadDescNumber(const QString& text, U64* value);
// Flags and register indices: C notation only; false for any other text.
bool ReadDescFlag(const QString& text, U64* value);
// The index texts of an array: "first-last" gives the decimal texts of
// that range, else the list split at commas. At most limit texts: a range
// of billions is never made.
QStringList ParseDimIndex(const QString& text, int limit);
// Every run of two blanks becomes one.
QString CollapseBlanks(QString text);
// One line: runs of white space, line ends too, become one blank.
QString SimplifyDescription(const QString& text);
