/*
 * Holds a settings file as a list of lines and offers helpers to take apart, check, quote and
 * order such lines. The class loads the lines in its constructor and answers by index or prefix;
 * BlankLine changes just the copy in memory. QuoteSettingValue, SplitSettingItems and
 * UnquoteSettingValue form a round trip for values that contain commas or quotes.
 */
#include "commands/SettingsFile.h"

#include "core/PathUtils.h"
#include "core/TextUtils.h"

#include <QMultiMap>

CSettingsFile::CSettingsFile(const QString& path) : m_filePath(path)
{
  const QString text = ReadTextFile(path);
  // Splitting an empty text would give one empty line, and a missing file would then count as
  // having a line.
  if (!text.isEmpty())
    m_lines = text.split('\n');
}

QString CSettingsFile::GetLine(int index) const
{
  return index >= 0 && index < m_lines.size() ? m_lines[index] : QString();
}

void CSettingsFile::BlankLine(int index)
{
  if (index >= 0 && index < m_lines.size())
    m_lines[index].clear();
}

QStringList CSettingsFile::GetLines(const QString& prefix) const
{
  QStringList lines;
  for (const QString& line : m_lines)
    if (line.startsWith(prefix))
      lines.append(line);
  return lines;
}

// Cuts at every comma, also inside quotes, and returns the value with its quotes;
// SplitSettingItems is the one that respects them. An index out of range needs no check, as
// GetLine gives an empty line.
QString CSettingsFile::GetValue(int index, const QString& key) const
{
  // By exact name: "w" must not find "OpenWindow=\"Watched Data\"".
  for (const QString& item : GetLine(index).split(',')) {
    const int equals = item.indexOf('=');
    if (equals < 0 || item.left(equals).trimmed() != key)
      continue;
    return item.section('=', 1, 1).trimmed();
  }
  return QString();
}

QList<SettingItem> SplitSettingItems(const QString& line)
{
  // Starts with one empty part so that last() is valid from the first character.
  QStringList parts(QString{});
  bool quoted = false;
  for (const QChar c : line) {
    // A doubled quote switches the state twice and so stays inside the value: a="x"",y",b=1 gives
    // two items.
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted)
      parts.append(QString());
    else
      parts.last().append(c);
  }
  QList<SettingItem> items;
  items.reserve(parts.size());
  for (const QString& part : parts) {
    const int eq = part.indexOf(QLatin1Char('='));
    items.append({(eq < 0 ? part : part.left(eq)).trimmed(), eq < 0 ? QString() : part.mid(eq + 1).trimmed()});
  }
  return items;
}

bool IsSettingLine(const QString& line, const QStringList& keys)
{
  if (line.size() > kMaxSettingLineLength)
    return false;
  int quotes = 0;
  for (const QChar c : line) {
    // Bytes that are no text: control characters, and what did not decode.
    const ushort u = c.unicode();
    // 0xFFFD is the Unicode replacement character, which stands for bytes that did not decode. A
    // carriage return is refused too.
    if ((u < 0x20 && u != '\t') || (u >= 0x7F && u < 0xA0) || u == 0xFFFD)
      return false;
    quotes += c == QLatin1Char('"');
  }
  if (quotes % 2 != 0)
    return false;
  const QString text = Unquote(line.trimmed());
  const int equals = text.indexOf(QLatin1Char('='));
  return equals > 0 && keys.contains(text.left(equals).trimmed());
}

QString QuoteSettingValue(const QString& text)
{
  QString doubled = text;
  doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString UnquoteSettingValue(const QString& value)
{
  // A single quote character both starts and ends with a quote; the size test sends it to Unquote.
  if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
    return Unquote(value);
  QString text = value.mid(1, value.size() - 2);
  text.replace(QLatin1String("\"\""), QLatin1String("\""));
  return text;
}

// A line without "=" is its own key. Keys compare by character code, so "B" comes before "a".
void SortSettingLines(QStringList& lines)
{
  // Inserted from the last line to the first, each before the entries of its
  // key: lines with equal keys come out in file order.
  QMultiMap<QString, QString> map;
  for (int i = lines.size() - 1; i >= 0; --i)
    map.insert(lines[i].section('=', 0, 0), lines[i]);
  lines = map.values();
}
