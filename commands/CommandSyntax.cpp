/*
 * Splits a command text into name and arguments. Both parsers first look for the call parenthesis,
 * which selects the form: with one, the name ends before it and commas separate the arguments;
 * without one, the first word is the name and blanks separate them.
 */
#include "commands/CommandSyntax.h"

#include "core/TextUtils.h"

namespace {

// Splits at every separator outside double quotes, keeping empty parts.
QStringList SplitOutsideQuotes(const QString& text, QChar separator)
{
  QStringList parts;
  QString part;
  bool quoted = false;
  for (const QChar c : text) {
    // The quote itself stays in the part, for Unquote to take off later; a,"b,c" gives two parts.
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    if (c == separator && !quoted) {
      parts.append(part);
      part.clear();
    } else {
      part.append(c);
    }
  }
  parts.append(part);
  return parts;
}

// The first "(" outside double quotes, or -1: a "(" inside a quoted
// argument ("(unsigned short)g_var") belongs to that argument.
int CallParenAt(const QString& text)
{
  bool quoted = false;
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('"'))
      quoted = !quoted;
    else if (text.at(i) == QLatin1Char('(') && !quoted)
      return i;
  }
  return -1;
}

}  // namespace

QString ParseCommandName(const QString& text, bool* ok)
{
  auto result = [ok](bool found, const QString& name) {
    if (ok)
      *ok = found;
    return found ? name : QString();
  };
  if (text.isEmpty())
    return result(false, QString());
  const int paren = CallParenAt(text);
  if (paren < 0)
    return result(true, GetFirstWord(text));
  int end = paren - 1;
  while (end >= 1 && text.at(end).isSpace())
    --end;
  if (end < 1)
    return result(false, QString());
  // In "int File.Open (" end is 12 and the last blank before it is at 3, so the name is the nine
  // characters from 4 and the return type drops off.
  const int start = text.lastIndexOf(QLatin1Char(' '), end) + 1;
  if (start >= end)
    return result(false, QString());
  return result(true, text.mid(start, end - start + 1));
}

QStringList ParseCommandArgs(const QString& text, bool* ok)
{
  if (ok)
    *ok = true;
  QString taken;
  QChar separator;
  const int open = CallParenAt(text);
  if (open >= 0) {
    const int close = text.lastIndexOf(QLatin1Char(')'));
    // Covers "()" as well as a missing ")", where close is -1.
    if (close <= open + 1)
      return QStringList();
    taken = text.mid(open + 1, close - open - 1);
    separator = QLatin1Char(',');
  } else {
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
      return QStringList();
    taken = text.mid(blank + 1).trimmed();
    separator = QLatin1Char(' ');
  }
  QStringList parts = SplitOutsideQuotes(taken, separator);
  for (QString& part : parts)
    part = Unquote(part.trimmed());
  // Makes a prototype declared with (void) count zero parameters, the upper limit that
  // CheckCommandArgCount uses.
  if (parts.size() == 1 && parts.first().compare(QLatin1String("void"), Qt::CaseInsensitive) == 0)
    return QStringList();
  return parts;
}
