/*
 * Turns typed lines into commands and commands back into lines. ParseCommandText finds the record
 * that a name and argument count select and stores the arguments in its action's data; FormatCall
 * later reads them from there, for the echo as well as for project code. The action is thus the
 * shared state: parsing another line for the same command replaces the arguments that the next
 * formatted line shows. Project code passes stricter checks than the echo and comes back empty
 * when an argument fails them.
 */
#include "commands/ConsoleCommandLine.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandSyntax.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "symbols/store/SrcLoc.h"

#include <QAction>
#include <QMap>
#include <QMultiHash>

#include <algorithm>

namespace {

const int kHelpNameColumn = 29;
const int kHelpArgsColumn = 56;
const int kHelpHotkeyColumn = 76;
const int kHelpRuleLength = 150;

// A text already at or past the column stays whole, so an overlong cell pushes the rest of its row
// to the right.
void PadTo(QString& line, int column)
{
  while (line.length() < column)
    line += ' ';
}

// "main.c:12" for a text that names a source line the program knows.
QString SourceLocationText(const QString& text)
{
  const CSrcLoc loc = CSrcLoc::FromFileLineText(text);
  if (!loc.IsUsable())
    return QString();
  const QString path = CSrcLoc::GetFilePath(loc);
  if (path.isEmpty())
    return QString();
  return GetFileName(path) + ':' + QString::number(loc.line);
}

// What a project line may carry inside a string literal: control characters
// other than the three the lexer escapes, and double quotes, cannot pass.
bool IsWritableText(const QString& text)
{
  for (const QChar c : text) {
    if (c == QLatin1Char('"'))
      return false;
    if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t'))
      return false;
    if (c.unicode() == 0x7F)
      return false;
  }
  return true;
}

QString EscapeText(const QString& text)
{
  // One pass over the source keeps added backslashes from being escaped again: C:\a becomes C:\\a,
  // and a line feed becomes a backslash and an n.
  QString escaped;
  for (const QChar c : text) {
    if (c == QLatin1Char('\\'))
      escaped += "\\\\";
    else if (c == QLatin1Char('\n'))
      escaped += "\\n";
    else if (c == QLatin1Char('\r'))
      escaped += "\\r";
    else if (c == QLatin1Char('\t'))
      escaped += "\\t";
    else
      escaped += c;
  }
  return escaped;
}

// A value written unquoted: a word, a number or a sum, nothing that ends the call.
bool IsPlainValue(const QString& text)
{
  for (const QChar c : text) {
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_') && c != QLatin1Char('.') &&
        c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char(' '))
      return false;
  }
  return true;
}

// The line of a command; asCode writes it as project code (see GetCommandCallText).
QString FormatCall(const COMMAND_INFO& record, bool asCode)
{
  const int n = int(record.Index);
  const QString name = GetCommandName(n);
  if (name.isEmpty())
    return QString();
  QStringList args;
  QStringList stored;
  // Without a stored list the call is written with no arguments, as Name();.
  if (record.pAction && record.pAction->data().userType() == QMetaType::QStringList) {
    args = GetCommandArgs(n);
    stored = record.pAction->data().toStringList();
  }
  for (int i = 0; i < args.size(); ++i) {
    QString& arg = args[i];
    if (IsCommandParamText(n, i)) {
      // The check reads the stored text without its quotes; a single character that cannot be
      // written gives up the whole line.
      if (asCode && !IsWritableText(Unquote(stored.value(i))))
        return QString();
      // A path such as C:/a.elf passes this cheap test too, but stays unchanged unless it resolves
      // to a source line.
      if (arg.contains(':') && arg.contains('.')) {
        const QString location = SourceLocationText(arg);
        if (!location.isEmpty())
          arg = location;
      }
      arg = Quote(asCode ? EscapeText(arg) : arg);
      continue;
    }
    if (const EnumRecord* constant = FindEnum(arg.toLatin1().constData())) {
      arg = QString::fromLatin1(constant->name);
    } else {
      bool isNumber = false;
      // Base 0 also takes hexadecimal, so 0x10 counts as a number and stays as written; only other
      // texts are tried as an interface speed, where -1 means none.
      arg.toULongLong(&isNumber, 0);
      if (!isNumber) {
        const int speed = ParseInterfaceSpeed(arg.toLatin1().constData());
        if (speed != -1)
          arg = QString::number(speed);
      }
    }
    // A comma, parenthesis or quote in an unquoted value would change how the line is read back.
    if (asCode && !IsPlainValue(arg))
      return QString();
  }
  if (args.isEmpty())
    return name + "();";
  return name + " (" + args.join(", ") + ");";
}

// The records that answer to a name or alias, by the lower-case text, in
// index order; the table never changes.
const QMultiHash<QString, int>& NameIndex()
{
  static const QMultiHash<QString, int> index = [] {
    QMultiHash<QString, int> hash;
    for (int n = COMMAND_COUNT - 1; n >= 0; --n) {
      const QString name = GetCommandName(n).toLower();
      const QString alias = GetCommandAliasName(n).toLower();
      hash.insert(name, n);
      // A record whose alias equals its name goes in once, or a lookup would return its index
      // twice.
      if (alias != name)
        hash.insert(alias, n);
    }
    return hash;
  }();
  return index;
}

}  // namespace

COMMAND_INFO ParseCommandText(const QString& text, bool* ok)
{
  bool found = false;
  if (!ok)
    ok = &found;
  COMMAND_INFO none = GetCommandRecord(COMMAND_COUNT);
  const QString name = ParseCommandName(text, ok);
  if (!*ok)
    return none;
  const QStringList args = ParseCommandArgs(text, ok);
  // The last record of each parameter count that answers to the name.
  QMap<int, int> candidates;
  QList<int> named = NameIndex().values(name.toLower());
  // Ascending order matters because insert replaces an entry with the same key: of records 10 and
  // 12 with two parameters each, 12 is kept.
  std::sort(named.begin(), named.end());
  for (int n : named)
    candidates.insert(GetCommandParamCount(n), n);
  if (candidates.isEmpty()) {
    *ok = false;
    return none;
  }
  // Without an exact match the record with the most parameters is taken: given overloads of 1 and
  // 3 parameters, two arguments select the one with 3.
  const int chosen = candidates.value(args.size(), candidates.last());
  // The data is set even for a call without arguments, which clears those of an earlier call.
  if (QAction* action = GetCommandAction(chosen))
    action->setData(args.isEmpty() ? QVariant() : QVariant(args));
  *ok = true;
  return GetCommandRecord(chosen);
}

QString FormatCommandCall(const COMMAND_INFO& record)
{
  return FormatCall(record, false);
}

QString GetScriptStringLiteral(const QString& text)
{
  return IsWritableText(text) ? Quote(EscapeText(text)) : QString();
}

QString GetCommandCallText(int n)
{
  return FormatCall(GetCommandRecord(n), true);
}

bool IsCommandParamText(int n, int i)
{
  if (!GetCommandAction(n))
    return true;
  const QStringList params = GetCommandParams(n);
  // FormatCall therefore treats surplus arguments as values, which project code accepts only in
  // plain form.
  if (i < 0 || i >= params.size())
    return false;
  return params[i].contains("char") && params[i].contains('*');
}

QStringList BuildCommandHelp()
{
  QString header = "Command";
  PadTo(header, kHelpNameColumn);
  header += "Arguments";
  PadTo(header, kHelpArgsColumn);
  header += "Hotkey";
  PadTo(header, kHelpHotkeyColumn);
  header += "Description";

  // The map sorts the rows by name and keeps one for each name; of listed overloads that share a
  // name, the one with the highest index remains.
  QMap<QString, QString> rows;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const COMMAND_INFO* record = GetCommandInfo(n);
    const QString name = GetCommandName(n);
    if (!record->pAction || !record->IsListed || name.isEmpty())
      continue;
    QString line = name;
    PadTo(line, kHelpNameColumn);
    line += record->ArgNames;
    PadTo(line, kHelpArgsColumn);
    line += record->Hotkey.trimmed();
    PadTo(line, kHelpHotkeyColumn);
    line += record->Description.trimmed();
    rows.insert(name, line);
  }
  const QString rule(kHelpRuleLength, '-');
  QStringList lines = {rule, QString(), header, rule};
  lines += rows.values();
  return lines;
}

QStringList ExtractCommandNames(const QStringList& lines)
{
  QStringList names;
  for (const QString& line : lines) {
    const QString name = ParseCommandName(line);
    if (!name.isEmpty() && FindCommandByName(name) >= 0)
      names.append(name);
  }
  return names;
}

// The result tells only whether the variable exists; what the command did with the value is not
// reported.
bool PerformEditPreference(int id, I64 value, bool alsoBackup, bool echo)
{
  const SYSVAR* entry = GetSysVar(id);
  if (!entry)
    return false;
  QString text = SysVarFormatValue(entry, value);
  if (text.isEmpty())
    text = QString::number(value);
  PerformCommand(kEditPreference, QString::fromLatin1(entry->name), text, alsoBackup, echo);
  return true;
}

bool PerformEditSysVar(int id, I64 value, bool echo)
{
  const SYSVAR* entry = GetSysVar(id);
  if (!entry)
    return false;
  QString text = SysVarFormatValue(entry, value);
  if (text.isEmpty())
    text = QString::number(value);
  PerformCommand(kEditSysVar, QString::fromLatin1(entry->name), text, echo);
  return true;
}
