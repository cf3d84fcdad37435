/*
 * Turns the texts of register description files into numbers, index lists and tidied descriptions,
 * without keeping any state. ReadCNumber is the strict parser beneath both public number readers
 * and the range form of ParseDimIndex; unreadable numbers are reported by false, unreadable ranges
 * by an empty list.
 */
#include "ui/data/RegisterDescText.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// C notation over the whole text.
bool ReadCNumber(const QString& text, U64* value)
{
  const std::string s = text.toStdString();
  if (s.empty() || s[0] == '-' || s[0] == ' ')
    return false;
  char* end = nullptr;
  // strtoull sets errno only on failure, so it is cleared first. Base 0 picks hex, octal or
  // decimal by prefix, and the end check refuses trailing text such as "12x".
  errno = 0;
  const unsigned long long n = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || !end || *end != '\0')
    return false;
  *value = n;
  return true;
}

}  // namespace

bool ReadDescNumber(const QString& input, U64* value)
{
  *value = 0;
  QString text = input;
  text.remove(QLatin1Char('+'));
  U64 multiplier = 1;
  if (!text.isEmpty()) {
    // No suffix letter is a hex digit, so "0x1F" stays whole; "4k" becomes 4 times 1,000.
    switch (text.back().toLower().unicode()) {
    case 'k':
      multiplier = 1000ull;
      break;
    case 'm':
      multiplier = 1000000ull;
      break;
    case 'g':
      multiplier = 1000000000ull;
      break;
    case 't':
      multiplier = 1000000000000ull;
      break;
    default:
      break;
    }
    if (multiplier != 1)
      text.chop(1);
  }
  U64 n = 0;
  bool ok = false;
  if (text.startsWith(QLatin1Char('#'))) {
    const QString digits = text.mid(1);
    n = digits.toULongLong(&ok, 2);
    ok = ok && !digits.isEmpty();
  }
  if (!ok)
    ok = ReadCNumber(text, &n);
  if (!ok)
    return false;
  *value = n * multiplier;
  return true;
}

bool ReadDescFlag(const QString& text, U64* value)
{
  return ReadCNumber(text, value);
}

QStringList ParseDimIndex(const QString& text, int limit)
{
  QStringList indices;
  const int dash = text.indexOf(QLatin1Char('-'));
  if (dash >= 0) {
    U64 first = 0;
    U64 last = 0;
    if (!ReadCNumber(text.left(dash).trimmed(), &first) || !ReadCNumber(text.mid(dash + 1).trimmed(), &last))
      return indices;
    // With a limit of 2, "3-6" gives "3" and "4". The limit also ends the loop when last is the
    // greatest U64, which i can never exceed.
    for (U64 i = first; i <= last && indices.size() < limit; ++i)
      indices << QString::number(i);
    return indices;
  }
  indices = text.split(QLatin1Char(','));
  return indices.mid(0, limit);
}

QString CollapseBlanks(QString text)
{
  // One pass turns four blanks into two, so it repeats until no pair is left.
  while (text.contains(QLatin1String("  ")))
    text.replace(QLatin1String("  "), QLatin1String(" "));
  return text;
}

QString SimplifyDescription(const QString& text)
{
  return text.simplified();
}
