/*
 * Provides independent text helpers that mostly return a new string, while the list functions
 * change the caller's list in place. Several build on each other: quoting goes through Unquote,
 * symbol tests go through RemoveDelimited and IsIdentifier, and wrapping goes through SplitWords.
 * Only ToCString keeps results between calls, in a ring that it reuses.
 */
#include "core/TextUtils.h"

#include <QByteArray>
#include <QMap>
#include <QMultiMap>
#include <QRegExp>
#include <QTextCodec>
#include <QTextStream>

#include <array>

// Takes at most one quote from each end, and each end by itself, so a text with a quote on one
// side only loses that one.
QString Unquote(const QString& text)
{
  QString result = text;
  if (result.startsWith('"'))
    result.remove(0, 1);
  if (result.endsWith('"'))
    result.chop(1);
  return result;
}

QString Quote(const QString& text)
{
  // Unquoting first keeps an already quoted text from getting a second pair.
  return '"' + Unquote(text) + '"';
}

QString QuoteIfNeeded(const QString& text)
{
  if (text.isEmpty() || !text.contains(' '))
    return text;
  if (text.length() >= 2 && text.startsWith('"') && text.endsWith('"'))
    return text;
  return Quote(text);
}

QString Parenthesize(const QString& text)
{
  return text.isEmpty() ? text : '(' + text + ')';
}

QString CsvField(const QString& text, bool forceQuotes)
{
  const bool needed = forceQuotes || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                      text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
  if (!needed)
    return text;
  QString quoted = text;
  // Inner quotes are doubled before the outer pair is added, which must stay single: a"b becomes
  // "a""b".
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

const char* ToCString(const QString& text, bool nullIfEmpty)
{
  // One ring per thread: the device thread converts texts too, and a shared
  // ring would hand out a slot another thread is still reading.
  thread_local std::array<QByteArray, 16> ring;
  thread_local unsigned index = 0;
  // Empty texts use no slot of the ring, so they do not shorten the life of earlier pointers.
  if (text.isEmpty())
    return nullIfEmpty ? nullptr : "";
  index = (index + 1) % ring.size();
  ring[index] = text.toLatin1();
  return ring[index].constData();
}

QString DecodeText(const QByteArray& bytes)
{
  QTextStream stream(bytes, QIODevice::ReadOnly);
  return stream.readAll();
}

QString DecodeSourceBytes(const QByteArray& bytes, bool* utf8)
{
  // With null as the default codec, this is non-null only when a byte-order mark is found;
  // DecodeText then picks the codec by that mark.
  if (QTextCodec::codecForUtfText(bytes, nullptr)) {
    if (utf8)
      *utf8 = true;
    return DecodeText(bytes);
  }
  // The state counts undecodable bytes, which would otherwise show up only as replacement
  // characters. Plain ASCII has none and so counts as UTF-8.
  QTextCodec::ConverterState state;
  const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
  const bool valid = state.invalidChars == 0;
  if (utf8)
    *utf8 = valid;
  return valid ? text : QString::fromLatin1(bytes);
}

static bool IsAsciiWordChar(QChar c)
{
  const ushort u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Tests the characters only: a leading digit passes, an empty text does not.
bool IsIdentifier(const QString& text)
{
  if (text.isEmpty())
    return false;
  for (QChar c : text) {
    if (!IsAsciiWordChar(c))
      return false;
  }
  return true;
}

bool IsPlainSymbolExpression(const QString& text)
{
  // Dropping subscripts and member operators leaves the bare names joined: "a->b[i].c" becomes
  // "abc" and passes, while "a+b" fails on the plus sign.
  QString t = RemoveDelimited(text, "[]");
  t.remove("->");
  t.remove('.');
  return IsIdentifier(t.trimmed());
}

int IndexOfAny(const QString& text, const QString& chars, int from)
{
  if (chars.isEmpty())
    return -1;
  for (int i = qMax(from, 0); i < text.length(); ++i) {
    if (chars.contains(text.at(i)))
      return i;
  }
  return -1;
}

QString RemoveDelimited(const QString& text, const QString& delimiters)
{
  QString r = text;
  int a = IndexOfAny(r, delimiters, 0);
  int b = IndexOfAny(r, delimiters, a + 1);
  // Each round cuts from one delimiter through the next: "a[1]b[2]" becomes "ab[2]", then "ab".
  // With no delimiter both indexes are -1, and with a single one b is -1, so the loop ends and an
  // unpaired delimiter stays.
  while (b > a) {
    r.remove(a, b - a + 1);
    a = IndexOfAny(r, delimiters, 0);
    b = IndexOfAny(r, delimiters, a + 1);
  }
  return r;
}

QString RemoveControlChars(const QString& text)
{
  const QByteArray bytes = text.toLatin1();
  QByteArray kept;
  kept.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Besides printable ASCII, only tab, line feed and carriage return are kept; characters above
    // 126 go too.
    if ((b >= 32 && b <= 126) || b == 9 || b == 10 || b == 13)
      kept.append(ch);
  }
  return QString::fromLatin1(kept);
}

QString StripNonAscii(const QString& text)
{
  QString result;
  result.reserve(text.length());
  for (QChar c : text) {
    if (c.unicode() < 0x80)
      result.append(c);
  }
  return result;
}

QString GetFirstWord(const QString& text)
{
  int i = 0;
  while (i < text.length() && text.at(i).isSpace())
    ++i;
  if (i >= text.length())
    return QString();
  // Leading white space of any kind is skipped, but only a blank ends the word, so a tab inside it
  // stays.
  int j = text.indexOf(' ', i + 1);
  if (j < 0)
    j = text.length();
  return text.mid(i, j - i);
}

QStringList SplitWords(const QString& text)
{
  return text.simplified().split(' ', Qt::SkipEmptyParts);
}

QStringList WrapText(const QString& text)
{
  const int lineWidth = 46;
  const QStringList words = SplitWords(text);
  if (words.isEmpty())
    return QStringList();
  QString wrapped = words.first();
  int room = lineWidth - words.first().length();
  for (int i = 1; i < words.size(); ++i) {
    const QString& w = words.at(i);
    // The + 1 is the joining blank. After a first word of 40 letters, room is 6: a word of 5 still
    // fits, one of 6 starts a new line. A word longer than the line is not broken; room then turns
    // negative and the next word wraps.
    if (room >= w.length() + 1) {
      wrapped += ' ' + w;
      room -= w.length() + 1;
    } else {
      wrapped += '\n' + w;
      room = lineWidth - w.length();
    }
  }
  return wrapped.split('\n');
}

void SortCaseInsensitive(QStringList& list)
{
  // The multimap keeps entries that differ only in case, where a plain map would hold just one of
  // them.
  QMultiMap<QString, QString> byLowerCase;
  for (const QString& entry : list)
    byLowerCase.insert(entry.toLower(), entry);
  list = byLowerCase.values();
}

void SortUniqueCaseInsensitive(QStringList& list)
{
  QMap<QString, QString> byLowerCase;
  for (const QString& entry : list) {
    const QString key = entry.toLower();
    if (!byLowerCase.contains(key))
      byLowerCase.insert(key, entry);
  }
  list = byLowerCase.values();
}

void RemoveMatchingLines(QStringList& lines, const QStringList& patterns)
{
  QList<QRegExp> expressions;
  for (const QString& p : patterns)
    expressions.append(QRegExp(p, Qt::CaseSensitive, QRegExp::RegExp));
  QStringList kept;
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    bool matches = false;
    for (const QRegExp& rx : expressions) {
      // A pattern may match anywhere in the trimmed line; lines that stay keep their original
      // blanks.
      if (trimmed.contains(rx)) {
        matches = true;
        break;
      }
    }
    if (!matches)
      kept.append(line);
  }
  lines = kept;
}

void IndentLines(QStringList& lines)
{
  for (QString& line : lines) {
    // Existing indentation is replaced, not added to, so repeated calls change nothing more. Empty
    // lines stay empty.
    if (!line.isEmpty())
      line = "  " + line.trimmed();
  }
}

void PrependLines(QStringList& lines, const QStringList& head)
{
  lines = head + lines;
}

int FindMatchingBrace(const QString& text, int from)
{
  if (from < 0 || from > text.length())
    return -1;
  // The search begins inside an open block, so from belongs just behind its opening brace: in
  // "{a{b}c}", from 1 gives 6. Braces in strings and comments count as well.
  int depth = 1;
  for (int i = from; i < text.length(); ++i) {
    if (text.at(i) == '{')
      ++depth;
    else if (text.at(i) == '}' && --depth == 0)
      return i;
  }
  return -1;
}

const QHash<char, float>& GetLetterFrequencies()
{
  // Built on the first call and shared afterwards. Only lower-case keys exist, so callers must
  // convert letters before looking them up.
  static const QHash<char, float> table = {
    {'a', 8.167f}, {'b', 1.492f}, {'c', 2.782f}, {'d', 4.253f}, {'e', 12.702f}, {'f', 2.282f},
    {'g', 2.015f}, {'h', 6.094f}, {'i', 6.966f}, {'j', 0.153f}, {'k', 0.772f}, {'l', 4.025f},
    {'m', 2.406f}, {'n', 6.749f}, {'o', 7.507f}, {'p', 1.929f}, {'q', 0.095f}, {'r', 5.987f},
    {'s', 6.327f}, {'t', 9.056f}, {'u', 2.758f}, {'v', 0.978f}, {'w', 2.361f}, {'x', 0.150f},
    {'y', 1.974f}, {'z', 0.074f}};
  return table;
}
