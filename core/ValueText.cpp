/*
 * Turns raw value bytes into display text and edited text back into bytes, both steered by a base
 * type code. For display, FormatValue settles the format, then loads exactly as many bytes as the
 * type has, signed or unsigned as the format needs. For editing, ValueTextToBytes cleans the text,
 * parses it by type and streams the result in little-endian order. A failure shows as an empty
 * string or an empty array, so callers must check for that.
 */
#include "core/ValueText.h"

#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/Units.h"

#include <QDataStream>

#include <cstring>
#include <limits>

namespace {

// The copy avoids alignment and aliasing trouble: data may point anywhere into a byte buffer.
template <class T>
T Load(const void* data)
{
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// The value's own bytes, zero-extended; 0 for a code without a known width.
bool LoadUnsigned(const void* data, int baseType, U64* value)
{
  switch (baseType) {
    case BASE_TYPE_RAW:
    case BASE_TYPE_LONGLONG:
    case BASE_TYPE_ULONGLONG:
    case BASE_TYPE_POINTER: *value = Load<U64>(data); return true;
    case BASE_TYPE_INT:
    case BASE_TYPE_UINT:
    case BASE_TYPE_LONG:
    case BASE_TYPE_ULONG: *value = Load<U32>(data); return true;
    case BASE_TYPE_SHORT:
    case BASE_TYPE_USHORT: *value = Load<U16>(data); return true;
    case BASE_TYPE_CHAR:
    case BASE_TYPE_UCHAR: *value = Load<U8>(data); return true;
    // The output stays untouched and the caller picks the fallback: hexadecimal gives no text,
    // binary takes 32 bits.
    default: return false;
  }
}

QString FormatDecimalValue(const void* data, int baseType, int digits, bool prefix0x, bool blocks)
{
  // The type loaded decides the sign: the bytes FF FF read as -1 for a short and as 65535 for an
  // unsigned short. Raw values are never grouped, whatever blocks says.
  switch (baseType) {
    case BASE_TYPE_RAW: return FormatDecimalU64(Load<U64>(data), false);
    case BASE_TYPE_INT:
    case BASE_TYPE_LONG: return FormatDecimalInt(Load<I32>(data), blocks);
    case BASE_TYPE_SHORT: return FormatDecimalInt(Load<I16>(data), blocks);
    case BASE_TYPE_USHORT: return FormatDecimalInt(Load<U16>(data), blocks);
    case BASE_TYPE_UINT:
    case BASE_TYPE_ULONG: return FormatDecimalUInt(Load<U32>(data), blocks);
    case BASE_TYPE_LONGLONG: return FormatDecimalI64(Load<I64>(data), blocks);
    case BASE_TYPE_ULONGLONG: return FormatDecimalU64(Load<U64>(data), blocks);
    case BASE_TYPE_CHAR: return QString::number(Load<I8>(data));
    case BASE_TYPE_UCHAR: return QString::number(Load<U8>(data));
    case BASE_TYPE_POINTER: return FormatHex(Load<U64>(data), digits, prefix0x, blocks);  // stays hexadecimal
    default: return QString();
  }
}

// A signed reading with an unsigned fallback, kept within [lo, hi].
bool ReadSigned(const QString& text, int base, I64 lo, I64 hi, I64* value)
{
  bool ok = false;
  I64 v = text.toInt(&ok, base);
  if (!ok) {
    const U64 u = text.toUInt(&ok, base);
    if (!ok || u > U64(hi))
      return false;
    v = I64(u);
  }
  // The limits are those of the target type, not of int: 40000 parses, but fails for a short,
  // whose upper limit is 32767.
  if (v < lo || v > hi)
    return false;
  *value = v;
  return true;
}

// The static type of value sets how many bytes go out, so callers cast to the exact width of the
// target type.
template <class T>
void Write(QDataStream& out, T value)
{
  out << value;
}

}  // namespace

QString FormatValue(const void* data, int baseType, int format, int digits, bool prefix0x, bool blocks)
{
  if (!data)
    return QString();
  // Automatic display must be settled before the switch below, which has no case for it and would
  // return an empty string.
  if (format == DISPLAY_FORMAT_AUTO)
    format = baseType == BASE_TYPE_RAW || baseType == BASE_TYPE_POINTER ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC;
  // Floating-point and boolean types leave before the switch, so the chosen format has no effect
  // on them.
  if (baseType == BASE_TYPE_FLOAT)
    return FormatDoubleValue(Load<float>(data));
  if (baseType == BASE_TYPE_DOUBLE)
    return FormatDoubleValue(Load<double>(data));
  if (baseType == BASE_TYPE_BOOL)
    return FormatBinary(Load<U8>(data), 1, false, 0);

  U64 value = 0;
  switch (format) {
    case DISPLAY_FORMAT_HEX:
      if (!LoadUnsigned(data, baseType, &value))
        return QString();
      return FormatHex(value, digits, prefix0x, blocks);
    case DISPLAY_FORMAT_DEC: return FormatDecimalValue(data, baseType, digits, prefix0x, blocks);
    // Takes the first byte for any type, which is the lowest one in little-endian order.
    case DISPLAY_FORMAT_CHAR: return FormatCharLiteral(Load<U8>(data));
    case DISPLAY_FORMAT_BINARY:
      // The value's own width: an 8-byte value keeps its high half and a
      // 1- or 2-byte value shows no bytes of its neighbours.
      if (!LoadUnsigned(data, baseType, &value))
        value = Load<U32>(data);
      return FormatBinary(value, U32(digits), prefix0x, 0);
    default: return QString();
  }
}

QString FormatDoubleValue(double value)
{
  // Twenty significant digits are more than the 17 a double needs to be read back unchanged, so
  // different values never look the same.
  return QString("%1").arg(value, 0, 'g', 20);
}

QString FormatCharLiteral(U8 c)
{
  // Newline, carriage return and zero get their short escapes first, since they would otherwise
  // end in the numeric form. That form pads to three digits: code 27 becomes '\027'. Quotes and
  // backslashes are printable and stay as they are.
  QString body;
  if (c == 10)
    body = QLatin1String("\\n");
  else if (c == 13)
    body = QLatin1String("\\r");
  else if (c == 0)
    body = QLatin1String("\\0");
  else if (QChar(c).isPrint())
    body = QChar(c);
  else
    body = QString("\\%1").arg(c, 3, 10, QLatin1Char('0'));  // decimal, not octal
  return QLatin1Char('\'') + body + QLatin1Char('\'');
}

QByteArray ValueTextToBytes(QString text, int baseType, int base)
{
  // The stream writes straight into bytes, and each case writes only after a successful parse, so
  // a refused text leaves nothing behind. The base applies to whole numbers only; floating-point
  // text has none.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.setFloatingPointPrecision(QDataStream::DoublePrecision);

  // A text value is written as typed: number clean-up would turn its commas
  // into points and cut trailing letters ("Total" would become "Tota").
  if (baseType != BASE_TYPE_TEXT)
    NormalizeNumberText(text, UNIT_KIND_METRIC);
  if (text.isEmpty())
    return QByteArray();

  bool ok = false;
  I64 s = 0;
  switch (baseType) {
    case BASE_TYPE_BOOL: {
      const uint v = text.toUInt(&ok, base);
      ok = ok && v <= 1;
      if (ok)
        Write(out, quint8(v));
      break;
    }
    case BASE_TYPE_INT:
      ok = ReadSigned(text, base, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &s);
      if (ok)
        Write(out, qint32(s));
      break;
    case BASE_TYPE_UINT:
    case BASE_TYPE_POINTER:
    case BASE_TYPE_ULONG: {
      // long and pointers are 32 bits on the target.
      const uint v = text.toUInt(&ok, base);
      if (ok)
        Write(out, quint32(v));
      break;
    }
    case BASE_TYPE_LONGLONG: {
      qint64 v = text.toLongLong(&ok, base);
      // The unsigned second try admits bit patterns above the signed range: FFFFFFFFFFFFFFFF in
      // base 16 is stored as -1.
      if (!ok)
        v = qint64(text.toULongLong(&ok, base));
      if (ok)
        Write(out, v);
      break;
    }
    case BASE_TYPE_ULONGLONG:
    case BASE_TYPE_UNION: {
      const qulonglong v = text.toULongLong(&ok, base);
      if (ok)
        Write(out, quint64(v));
      break;
    }
    case BASE_TYPE_DOUBLE: {
      const double v = text.toDouble(&ok);
      if (ok)
        Write(out, v);
      break;
    }
    case BASE_TYPE_TEXT:
      ok = true;
      Write(out, text.toLatin1());
      break;
    case BASE_TYPE_LONG: {
      qint32 v = text.toInt(&ok, base);
      // Accepts the full 32-bit pattern: 4294967295 is stored as -1, whereas the INT case refuses
      // it through ReadSigned.
      if (!ok)
        v = qint32(text.toUInt(&ok, base));
      if (ok)
        Write(out, v);
      break;
    }
    case BASE_TYPE_SHORT:
      ok = ReadSigned(text, base, -32768, 32767, &s);
      if (ok)
        Write(out, qint16(s));
      break;
    case BASE_TYPE_CHAR:
      ok = ReadSigned(text, base, -128, 127, &s);
      if (ok)
        Write(out, qint8(s));
      break;
    case BASE_TYPE_USHORT: {
      const ushort v = text.toUShort(&ok, base);
      if (ok)
        Write(out, quint16(v));
      break;
    }
    case BASE_TYPE_UCHAR: {
      const uint v = text.toUInt(&ok, base);
      // The text is parsed wider than it is stored, so 256 is refused here and not cut down to 0.
      ok = ok && v <= 255;
      if (ok)
        Write(out, quint8(v));
      break;
    }
    case BASE_TYPE_FLOAT: {
      const float v = text.toFloat(&ok);
      if (ok) {
        quint32 bits;
        // The stream is set to double precision and would write a float as 8 bytes. Sending its
        // bits as an integer keeps it at 4.
        std::memcpy(&bits, &v, sizeof bits);
        Write(out, bits);
      }
      break;
    }
    default: break;
  }
  // A type without a case above leaves ok false and gives the empty array too.
  return ok ? bytes : QByteArray();
}

bool StringToBool(const QString& text, bool* ok)
{
  static const char* const kTrue[] = {"true", "on", "1", "0x1", "enabled", "active", "yes"};
  static const char* const kFalse[] = {"false", "off", "0", "0x0", "disabled", "inactive", "no"};
  // Whole words are compared after lowering the case and nothing is trimmed, so "ON" matches but
  // "on " does not.
  const QString lower = text.toLower();
  for (const char* word : kTrue) {
    if (lower == QLatin1String(word)) {
      if (ok)
        *ok = true;
      return true;
    }
  }
  for (const char* word : kFalse) {
    if (lower == QLatin1String(word)) {
      if (ok)
        *ok = true;
      return false;
    }
  }
  if (ok)
    *ok = false;
  // An unknown word returns false just as "off" does; only ok tells them apart.
  return false;
}
