// Scalar values as text by base type and display format, and edited text
// back to the bytes written to target memory (little-endian).
#pragma once

#include "core/Types.h"

#include <QByteArray>
#include <QString>

// data holds 8 bytes with the value in host (little-endian) order.
QString FormatValue(const void* data, int baseType, int format, int digits, bool prefix0x, bool blocks);
QString FormatDoubleValue(double value);
QString FormatCharLiteral(U8 c);
// An empty array when the text does not read as the type or is out of range.
QByteArray ValueTextToBytes(QString text, int baseType, int base);
bool StringToBool(const QString& text, bool* ok);
