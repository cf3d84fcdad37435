/*
 * Formats integers, doubles, bit ranges, address spans and bytes as text, split into blocks where
 * the caller and the preferences ask for it. The hexadecimal functions build on FormatHexC and
 * FormatHexEx, which share one buffer per thread; the integer decimal ones meet in FormatDecimal.
 * Separators and the preference reader are process-wide atomics that are loaded during each
 * formatting call, so a change shows in the next text without any notice to the callers.
 */
#include "core/NumberText.h"

#include "core/Util.h"

#include <QLocale>

#include <atomic>
#include <cmath>

namespace {

const ushort kHalfSpace = 0x2008;

// Written on the GUI thread, read by formatters on any thread.
std::atomic<ushort> g_hexSeparator{kHalfSpace};
std::atomic<ushort> g_decSeparator{kHalfSpace};
std::atomic<ushort> g_binSeparator{kHalfSpace};
std::atomic<HEX_BLOCKS_PREF_READER> g_hexBlocksReader{nullptr};

const char kHexDigits[] = "0123456789ABCDEF";

// Room for "0x", 20 digits and the terminator.
const int kHexBufferSize = 24;

// One buffer per thread: a text handed out on the device thread cannot be
// overwritten by another thread before its caller copies it.
char* HexBuffer()
{
  thread_local char buffer[kHexBufferSize];
  return buffer;
}

QChar SeparatorOrDefault(QChar separator)
{
  return separator.isNull() ? GetDecBlockSeparator() : separator;
}

// Locale text of a grouped number with the chosen separator.
QString WithSeparator(QString text, QChar separator)
{
  // The English locale groups with commas and uses a point for decimals, so replacing commas
  // cannot hit the decimal point.
  if (separator != QLatin1Char(','))
    text.replace(QLatin1Char(','), separator);
  return text;
}

// The magnitude is passed apart from the value so that one test serves signed and unsigned types:
// -1234 has magnitude 1234 and is grouped, -999 is not.
template <class T>
QString FormatDecimal(T value, U64 magnitude, bool blocks, QChar separator)
{
  if (!blocks || magnitude < 1000)
    return QString::number(value);
  return WithSeparator(QLocale(QLocale::English).toString(value), SeparatorOrDefault(separator));
}

// Subtracts in unsigned arithmetic because negating the lowest I64 would overflow; here it gives
// 2^63.
U64 Magnitude(I64 value)
{
  return value < 0 ? U64(0) - U64(value) : U64(value);
}

}  // namespace

// Relaxed order is enough: each separator stands alone and no other data is published through it.
QChar GetHexBlockSeparator() { return QChar(g_hexSeparator.load(std::memory_order_relaxed)); }
QChar GetDecBlockSeparator() { return QChar(g_decSeparator.load(std::memory_order_relaxed)); }
QChar GetBinBlockSeparator() { return QChar(g_binSeparator.load(std::memory_order_relaxed)); }
void SetHexBlockSeparator(QChar c) { g_hexSeparator.store(c.unicode(), std::memory_order_relaxed); }
void SetDecBlockSeparator(QChar c) { g_decSeparator.store(c.unicode(), std::memory_order_relaxed); }
void SetBinBlockSeparator(QChar c) { g_binSeparator.store(c.unicode(), std::memory_order_relaxed); }

QChar BlockSeparatorForChoice(int choice)
{
  switch (choice) {
    case 1: return QLatin1Char(' ');
    case 2: return QLatin1Char(',');
    case 3: return QLatin1Char(':');
    default: return QChar(kHalfSpace);
  }
}

void SetHexBlocksPrefReader(HEX_BLOCKS_PREF_READER reader)
{
  g_hexBlocksReader.store(reader);
}

QString FormatHex(U64 value, int digits, bool prefix0x, bool allowBlocks)
{
  const HEX_BLOCKS_PREF_READER reader = g_hexBlocksReader.load();
  const bool prefOn = reader ? reader() : true;
  return FormatHexEx(value, digits, prefix0x, prefOn && allowBlocks);
}

// With blocks on, prefix0x has no effect: up to five digits get "0x", longer numbers get none.
// Longer ones are filled to whole groups of four, so 0x123456 with six digits makes (6 + 3) / 4 =
// 2 groups, "0012" and "3456" with the separator between them.
QString FormatHexEx(U64 value, int digits, bool prefix0x, bool blocks)
{
  if (!blocks)
    return QString::fromLatin1(FormatHexC(value, digits, prefix0x));
  if (digits < 1)
    digits = UTIL_HexDigitCount(value);
  char* buffer = HexBuffer();
  if (digits <= 5) {
    // Small numbers always read like "0x1F".
    UTIL_HexToStr(buffer, value, true, U32(digits));
    return QString::fromLatin1(buffer);
  }
  int groups = (digits + 3) / 4;
  // Four groups cover 64 bits; a fifth would shift by 64, which is undefined.
  if (groups > 4)
    groups = 4;
  QString text;
  for (int g = groups - 1; g >= 0; --g) {
    UTIL_HexToStr(buffer, (value >> (16 * g)) & 0xFFFF, false, 4);
    text += QLatin1String(buffer);
    if (g > 0)
      text += GetHexBlockSeparator();
  }
  return text;
}

// The text lies in the buffer that FormatHexEx also uses, so a call of either on this thread may
// overwrite it. Zero digits means as many as the value needs. The limit of 20 keeps prefix, digits
// and terminator within the 24 bytes, and also catches a negative count, which turns huge as
// unsigned.
const char* FormatHexC(U64 value, int digits, bool prefix0x)
{
  U32 count = static_cast<U32>(digits);
  if (count == 0)
    count = static_cast<U32>(UTIL_HexDigitCount(value));
  if (count > 20)
    count = 20;
  return UTIL_HexToStr(HexBuffer(), value, prefix0x, count);
}

// Builds the text from the lowest nibble up, over the digits of value only; mask bits above them
// are not looked at. Value 0x1234 with mask 0xFF0F gives "12X4". A full mask goes to FormatHex and
// gets "0x" whatever prefix0x says.
QString FormatHexWithMask(U64 value, U64 mask, bool prefix0x, bool allowBlocks)
{
  if (mask == ~U64(0))
    return FormatHex(value, 0, true, allowBlocks);
  if (mask == 0)
    return QString();
  const int n = UTIL_HexDigitCount(value);
  QString digits;
  for (int i = 0; i < n; ++i) {
    const U64 m = (mask >> (4 * i)) & 0xF;
    if (m == 0xF)
      digits.prepend(QLatin1Char(kHexDigits[(value >> (4 * i)) & 0xF]));
    else if (m == 0)
      digits.prepend(QLatin1Char('X'));
    else
      return QString();  // a partly known nibble cannot be shown
  }
  // Blocks as FormatHex sets them: only with the block preference on.
  const HEX_BLOCKS_PREF_READER reader = g_hexBlocksReader.load();
  if (allowBlocks && (reader ? reader() : true) && digits.size() >= 8)
    digits.insert(digits.size() - 4, GetHexBlockSeparator());
  // Comes last so that the length test and the insert position above count digits alone.
  if (prefix0x)
    digits.prepend(QLatin1String("0x"));
  return digits;
}

QString FormatAddrSpan(U64 first, U64 last)
{
  if (first == last)
    return QString();
  return FormatHex(first, 8, false, false) + QLatin1Char('-') + FormatHex(last, 8, false, false);
}

QString FormatBytesHex(const QByteArray& bytes)
{
  QString text;
  text.reserve(bytes.size() * 3);
  for (char b : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside the digit
    // table.
    const U8 v = static_cast<U8>(b);
    text += QLatin1Char(kHexDigits[v >> 4]);
    text += QLatin1Char(kHexDigits[v & 0xF]);
    text += QLatin1Char(' ');
  }
  return text.trimmed();
}

QString FormatDecimalInt(int value, bool blocks, QChar separator)
{
  return FormatDecimal(value, Magnitude(value), blocks, separator);
}

QString FormatDecimalUInt(U32 value, bool blocks, QChar separator)
{
  return FormatDecimal(value, value, blocks, separator);
}

QString FormatDecimalI64(I64 value, bool blocks, QChar separator)
{
  return FormatDecimal(static_cast<qlonglong>(value), Magnitude(value), blocks, separator);
}

QString FormatDecimalU64(U64 value, bool blocks, QChar separator)
{
  return FormatDecimal(static_cast<qulonglong>(value), value, blocks, separator);
}

QString FormatDecimalDouble(double value, QChar separator)
{
  // Compared as a double: truncating a huge value to 64 bits is undefined.
  if (!(std::fabs(std::trunc(value)) >= 1000))
    return QString::number(value, 'g', 6);
  return WithSeparator(QLocale(QLocale::English).toString(value, 'g', 6), SeparatorOrDefault(separator));
}

// Pads with zeros to at least digits places and does not cut a longer value; 0 digits means no
// padding. Blocks are counted from the highest bit: value 5 with 8 digits, prefix and blocks of 4
// gives "b'0000 0101".
QString FormatBinary(U64 value, U32 digits, bool prefix, int blockSize)
{
  // A 64-bit value never needs more than 64 digits.
  const int width = digits > 64 ? 64 : int(digits);
  const QString bits = width > 0 ? QString("%1").arg(value, width, 2, QLatin1Char('0')) : QString::number(value, 2);
  QString text;
  if (prefix)
    text = QLatin1String("b'");
  for (int i = 0; i < bits.size(); ++i) {
    if (blockSize > 0 && i > 0 && i % blockSize == 0)
      text += QLatin1Char(' ');
    text += bits.at(i);
  }
  return text;
}

// Bit 8 with width 4 gives "[11:8]". Width 0 has no highest bit and gives an empty text.
QString FormatBitRange(U32 lsb, int width)
{
  if (width == 0)
    return QString();
  const U32 msb = lsb + static_cast<U32>(width) - 1;
  return QString("[%1:%2]").arg(msb).arg(lsb);
}
