// The compiled command table against the transcribed catalogue, and the
// properties every record must have.
#include "commands/ActionLinking.h"
#include "commands/CommandTable.h"
#include "commands/ScriptEntries.h"
#include "commands/ScriptEntryAdapter.h"
#include "tests/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <set>

namespace {

// What the fixture says about one record. The defaults describe a record with no line of its own:
// not present, no script entry, no system variable.
struct ExpectedRecord {
  bool present = false;
  QString prototype;
  QString argNames;
  QString hotkey;
  QString actionName;
  // Flag letters tested one by one: L listed, R repeatable, Q raw arguments, E echo after the run.
  QString flags;
  bool scriptEntry = false;
  U32 sysVar = COMMAND_NO_SYSVAR;
  QString description;  // empty where the catalogue gives none
  QString shortText;
};

// The records are sized to COMMAND_COUNT up front and indexed by the record number in each line,
// so the fixture need not list them in order. A number outside that range must not occur in it.
struct Catalogue {
  QVector<ExpectedRecord> records = QVector<ExpectedRecord>(COMMAND_COUNT);
  QMap<QString, int> groupCounts;  // group header's count
  QMap<QString, int> groupRows;    // rows seen under it
  int actionNameExceptions = 0;
  QList<QPair<QString, QString>> aliases;
  QList<QPair<QString, QString>> hotkeyAliases;
};

QString Unquoted(QString field)
{
  // Strips one pair of quotes and keeps the text between them as it is, blanks included. The size
  // check keeps a single quote character from counting as both ends of a pair.
  field = field.trimmed();
  if (field.size() >= 2 && field.startsWith('"') && field.endsWith('"'))
    field = field.mid(1, field.size() - 2);
  return field;
}

const Catalogue& ReadCatalogue()
{
  // Parsed once, on first use, and shared by the tests of this process. A later line overwrites
  // fields set by an earlier one, so an actionname line has to follow the table row of its record.
  static const Catalogue catalogue = [] {
    Catalogue c;
    QString group;
    const QRegularExpression header(R"re(^\*\*(\w+)\*\* \((\d+)\)$)re");
    const QRegularExpression ui(R"re(^ui (\d+) (\w+) "(.*)" (\S+)$)re");
    for (const QString& line : ReadFixtureLines("CommandTable.txt")) {
      const QStringList words = line.split(' ');
      if (const auto m = header.match(line); m.hasMatch()) {
        group = m.captured(1);
        c.groupCounts[group] = m.captured(2).toInt();
      } else if (line.startsWith("| ")) {
        // Drops the leading "| " and the trailing " |" before splitting: "| 2 | a |" has 9
        // characters, and the 5 from position 2 on are "2 | a".
        const QStringList fields = line.mid(2, line.size() - 4).split(" | ");
        EXPECT_EQ(fields.size(), 5) << qPrintable(line);
        ExpectedRecord& r = c.records[fields[0].toInt()];
        r.present = true;
        r.prototype = Unquoted(fields[1]);
        r.argNames = Unquoted(fields[2]);
        r.hotkey = Unquoted(fields[3]);
        // The last field mixes the flag letters with an optional remark. The remark is read first
        // and then cut out, leaving the letters alone.
        r.scriptEntry = !fields[4].contains("(no script entry)");
        r.flags = QString(fields[4]).remove("(no script entry)").trimmed();
        // The last word before the first parenthesis is the command's name: "__api__ int File.Open
        // (const char* sFileName);" gives "File.Open" and, without the dot, the action name
        // "actionFileOpen".
        const QString name = r.prototype.section('(', 0, 0).trimmed().section(' ', -1);
        r.actionName = "action" + QString(name).remove('.');
        c.groupRows[group]++;
      } else if (words[0] == "actionname") {
        // Replaces the action name derived from the prototype for a command that does not follow
        // the naming pattern.
        c.records[words[1].toInt()].actionName = words[2];
        c.actionNameExceptions++;
      } else if (const auto m = ui.match(line); m.hasMatch()) {
        // A ui line describes a record without a prototype, so its prototype, argument names and
        // script entry keep their defaults. A "-" stands for no flags, since the pattern needs
        // some text there.
        ExpectedRecord& r = c.records[m.captured(1).toInt()];
        r.present = true;
        r.actionName = m.captured(2);
        r.hotkey = m.captured(3);
        r.flags = m.captured(4) == "-" ? QString() : m.captured(4);
      } else if (words[0] == "sysvar") {
        c.records[words[1].toInt()].sysVar = words[2].toUInt();
      } else if (words[0] == "alias") {
        c.aliases.append({words[1], words[2]});
      } else if (words[0] == "hotkey") {
        c.hotkeyAliases.append({words[1], words[2]});
      } else if (words[0] == "text") {
        const QStringList parts = line.mid(5).split(" | ");
        ExpectedRecord& r = c.records[parts[0].toInt()];
        r.description = parts[1];
        r.shortText = parts[2];
      } else {
        ADD_FAILURE() << "unread fixture line: " << qPrintable(line);
      }
    }
    return c;
  }();
  return catalogue;
}

void ExpectRecordEqualsCatalogue(int n)
{
  // A fatal assertion leaves only this function, so the calling loop still goes on to the next
  // record.
  const ExpectedRecord& e = ReadCatalogue().records[n];
  ASSERT_TRUE(e.present) << "the catalogue misses record " << n;
  const COMMAND_INFO r = GetCommandRecord(n);
  EXPECT_EQ(r.Index, U32(n));
  EXPECT_EQ(r.Prototype, e.prototype);
  EXPECT_EQ(r.ArgNames, e.argNames);
  EXPECT_EQ(r.Hotkey, e.hotkey);
  EXPECT_EQ(r.ActionName, e.actionName);
  EXPECT_EQ(r.IsListed, e.flags.contains('L'));
  EXPECT_EQ(r.IsRepeatable, e.flags.contains('R'));
  EXPECT_EQ(r.HasRawArgs, e.flags.contains('Q'));
  EXPECT_EQ(r.EchoAfterRun, e.flags.contains('E'));
  EXPECT_EQ(r.pHandler != nullptr, e.scriptEntry);
  EXPECT_EQ(r.SysVarID, e.sysVar);
  EXPECT_EQ(r.pAction, nullptr) << "no window has linked it";
  // Texts are compared only where the catalogue has them; the checks below still require some text
  // in every record.
  if (!e.description.isEmpty()) {
    EXPECT_EQ(r.Description, e.description);
    EXPECT_EQ(r.ShortText, e.shortText);
  }
  EXPECT_FALSE(r.Description.isEmpty());
  EXPECT_FALSE(r.ShortText.isEmpty());
}

// The parameters counted from the prototype's text, independently of the parser.
int CountParameters(const QString& prototype)
{
  // Takes the text between the first "(" and the next ")". For "int F (int a, int b);" that is
  // "int a, int b", whose one comma makes two parameters.
  const QString inner = prototype.section('(', 1).section(')', 0, 0).trimmed();
  return inner.isEmpty() || inner == "void" ? 0 : inner.count(',') + 1;
}

void ExpectNameParametersAndHotKeyRead(int n)
{
  const COMMAND_INFO r = GetCommandRecord(n);
  const QString name = GetCommandName(n);
  if (r.Prototype.isEmpty()) {
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(FindCommandByName(name), 8) << "an empty name finds the first record without one";
  } else {
    // The blank in front makes sure that the name is a whole word of the prototype and not the
    // tail of a longer one.
    EXPECT_TRUE(r.Prototype.contains(" " + name)) << qPrintable(name);
    EXPECT_EQ(FindCommandByName(name), n);
  }
  EXPECT_EQ(GetCommandParamCount(n), CountParameters(r.Prototype));
  if (r.Hotkey.isEmpty())
    return;
  const QKeySequence key(r.Hotkey);
  // A hotkey is one key combination, not a sequence of several. Text that Qt cannot read would
  // show up as an unknown key below.
  ASSERT_EQ(key.count(), 1) << qPrintable(r.Hotkey);
  EXPECT_NE(key[0], int(Qt::Key_unknown));
  // Qt orders the modifiers its own way: compare modifiers and key as sets.
  auto parts = [](const QString& text) {
    // Splits off the key and sorts the modifiers: "Ctrl+Shift+L" becomes "Ctrl", "Shift", "L". A
    // plus sign that is itself the key needs its own branch, because splitting "Ctrl++" at the
    // last "+" would leave an empty key; chopping two characters leaves "Ctrl" and the preset "+".
    QString rest = text;
    QString last = "+";
    if (rest.endsWith("++"))
      rest.chop(2);
    else if (rest == "+")
      rest.clear();
    else {
      last = rest.section('+', -1);
      rest = rest.section('+', 0, -2);
    }
    QStringList modifiers = rest.isEmpty() ? QStringList() : rest.split('+');
    modifiers.sort();
    // Appended after the sort, so the key stays last and cannot be mistaken for a modifier.
    return modifiers << last;
  };
  EXPECT_EQ(parts(key.toString(QKeySequence::PortableText)), parts(r.Hotkey)) << qPrintable(r.Hotkey);
}

// One test over all records: a process per record would cost more than the checks.
TEST(CommandTable, EveryRecordEqualsTheCatalogue)
{
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    SCOPED_TRACE(n);
    ExpectRecordEqualsCatalogue(n);
  }
}

TEST(CommandTable, EveryRecordHasItsNameParametersAndOneHotKey)
{
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    SCOPED_TRACE(n);
    ExpectNameParametersAndHotKeyRead(n);
  }
}

TEST(CommandTable, CountsAndGroupsAgree)
{
  const Catalogue& c = ReadCatalogue();
  for (auto it = c.groupCounts.cbegin(); it != c.groupCounts.cend(); ++it)
    EXPECT_EQ(c.groupRows.value(it.key()), it.value()) << qPrintable(it.key());
  // The same 41 exceptions are counted again below from the compiled table, so fixture and table
  // have to agree on how many there are.
  EXPECT_EQ(c.actionNameExceptions, 41);

  int named = 0, scripted = 0, listed = 0, repeatable = 0, raw = 0, echoAfter = 0, exceptions = 0, linked = 0;
  QSet<QString> names, actionNames;
  std::set<KAPI_ENTRY> entries;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const COMMAND_INFO r = GetCommandRecord(n);
    if (!r.Prototype.isEmpty()) {
      ++named;
      names.insert(GetCommandName(n));
      if (r.ActionName != "action" + GetCommandName(n).remove('.'))
        ++exceptions;
    }
    if (r.pHandler) {
      ++scripted;
      // A handler shared by two commands would make this set smaller than the count of scripted
      // commands.
      entries.insert(r.pHandler);
    }
    listed += r.IsListed;
    repeatable += r.IsRepeatable;
    raw += r.HasRawArgs;
    echoAfter += r.EchoAfterRun;
    linked += r.SysVarID != COMMAND_NO_SYSVAR;
    // Action names are matched to a window's actions without regard to case, which the mixed-case
    // names of TestCommandWindow rely on. Two names differing only in case would therefore clash.
    actionNames.insert(r.ActionName.toLower());
  }
  EXPECT_EQ(named, 180);
  EXPECT_EQ(names.size(), 180) << "no two commands share a name";
  EXPECT_EQ(scripted, 171);
  EXPECT_EQ(entries.size(), 171u) << "each command has its own entry";
  EXPECT_EQ(listed, 201);
  EXPECT_EQ(repeatable, 98);
  EXPECT_EQ(raw, 1);
  EXPECT_EQ(echoAfter, 14);
  EXPECT_EQ(exceptions, 41);
  EXPECT_EQ(linked, 7);
  EXPECT_EQ(actionNames.size(), COMMAND_COUNT) << "action names are unique, whatever their case";
}

TEST(CommandTable, ScriptEntriesAreNamedAfterTheirCommands)
{
  struct Case {
    int n;
    KAPI_ENTRY entry;
  };
  // The catalogue comparison asks only whether a handler exists and the count test only whether
  // handlers differ, so two swapped handlers would pass both. These samples tie record numbers to
  // particular functions.
  const Case cases[] = {
    {2, &ScriptEntryAdapter<&KAPI::FileOpenGen>},
    {42, &ScriptEntryAdapter<&KAPI::DebugSetNextStmntGen>},
    {169, &ScriptEntryAdapter<&KAPI::BreakEditGen>},
    {174, &ScriptEntryAdapter<&KAPI::BreakSetCommandOnAddrGen>},
    {207, &ScriptEntryAdapter<&KAPI::CoverageExcludeNOPsGen>},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetCommandRecord(c.n).pHandler, c.entry) << c.n;
}

TEST(CommandTable, FailedLookupsGiveTheEndRecord)
{
  // Covers a negative number, the first number after the last record, 352, and one far beyond.
  // Each gives a record with Index 353 and nothing else set, so a caller can recognise a failed
  // lookup by its index.
  for (int n : {-1, 353, 1000}) {
    const COMMAND_INFO r = GetCommandRecord(n);
    EXPECT_EQ(r.Index, 353u);
    EXPECT_FALSE(r.IsListed || r.IsRepeatable || r.HasRawArgs || r.EchoAfterRun);
    EXPECT_EQ(r.pHandler, nullptr);
    EXPECT_TRUE(r.Hotkey.isEmpty() && r.Prototype.isEmpty() && r.ArgNames.isEmpty() && r.Description.isEmpty() &&
                r.ShortText.isEmpty() && r.ActionName.isEmpty());
    EXPECT_EQ(r.pAction, nullptr);
    EXPECT_EQ(GetCommandInfo(n), GetCommandInfo(353));
  }
  EXPECT_EQ(GetCommandRecord(352).ActionName, "actionWinSetDisplayFormatHex");
}

TEST(CommandTable, AliasTablesEqualTheCatalogue)
{
  const Catalogue& c = ReadCatalogue();
  // The count includes the closing null pair, hence the one extra. The loop below runs over the
  // catalogue's aliases and so stops before that pair.
  ASSERT_EQ(GetCommandAliasCount(), c.aliases.size() + 1);
  for (int i = 0; i < c.aliases.size(); ++i) {
    EXPECT_EQ(GetCommandAliasTable()[i].first, c.aliases[i].first);
    EXPECT_EQ(GetCommandAliasTable()[i].second, c.aliases[i].second);
  }
  EXPECT_EQ(GetCommandAliasTable()[c.aliases.size()].first, nullptr) << "ends with a null pair";
  EXPECT_EQ(GetCommandAliasTable()[c.aliases.size()].second, nullptr);
  // Unlike the alias table, this count has no extra closing entry.
  ASSERT_EQ(GetHotkeyAliasCount(), c.hotkeyAliases.size());
  for (int i = 0; i < c.hotkeyAliases.size(); ++i) {
    EXPECT_EQ(GetHotkeyAliasTable()[i].hotkey, c.hotkeyAliases[i].first);
    EXPECT_EQ(GetHotkeyAliasTable()[i].alternative, c.hotkeyAliases[i].second);
  }
}

}  // namespace
