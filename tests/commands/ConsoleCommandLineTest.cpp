// Typed lines, echoed calls, project lines and the command help.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "ui/console/ConsoleWindow.h"
#include "commands/SysVars.h"
#include "symbols/store/ElfApi.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <QAction>

#include <algorithm>

namespace {

// A line naming command n with made-up arguments: texts with a blank, numbers.
QString DummyLine(const QString& name, int n, QStringList* args)
{
  // Fills args with the bare values the parser should return and writes the quoted form into the
  // line. For File.Load, with one text and one number, args becomes "text 0" and "3" and the line
  // reads File.Load ("text 0", 3); with the blank protected by the quotes.
  args->clear();
  for (int i = 0; i < GetCommandParamCount(n); ++i)
    args->append(IsCommandParamText(n, i) ? QString("text %1").arg(i) : QString::number(i + 2));
  QStringList written;
  for (int i = 0; i < args->size(); ++i)
    written.append(IsCommandParamText(n, i) ? '"' + args->at(i) + '"' : args->at(i));
  return name + " (" + written.join(", ") + ");";
}

// Each test gets a linked window that listens to the console and a record of the arguments its
// handler received. The member seen is declared before window because the window's handler writes
// to it and must not outlive it.
class ConsoleCommandLine : public testing::Test {
protected:
  void SetUp() override
  {
    // Several tests compare the whole console text, so output of an earlier test must be gone.
    ClearConsole();
    CConsoleWindow::AddCommandListener(&window);
  }
  void TearDown() override { CloseConsole(); }
  // The arguments each call of the handler saw.
  QList<QStringList> Seen() const { return seen; }

  QList<QStringList> seen;
  // Arguments are copied while the handler runs, because they are cleared from the action once the
  // call is over.
  TestCommandWindow window{[this](int n) { seen.append(GetCommandArgs(n)); }};
};

TEST_F(ConsoleCommandLine, EveryNamedCommandIsFoundAndItsCallReadsBack)
{
  int named = 0;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const QString name = GetCommandName(n);
    if (name.isEmpty())
      continue;
    ++named;
    SCOPED_TRACE(qPrintable(name));
    QStringList args;
    // Each command must be found by its name as declared, in capitals and, where it has one, by
    // its alias.
    QStringList names = {name, name.toUpper()};
    if (!GetCommandAliasName(n).isEmpty())
      names.append(GetCommandAliasName(n));
    for (const QString& typed : names) {
      bool ok = false;
      // Parsing also stores the arguments with the command, without running it. GetCommandArgs and
      // FormatCommandCall below read that stored state, so the order matters: parse, compare,
      // format, then parse the formatted call and compare again.
      const COMMAND_INFO found = ParseCommandText(DummyLine(typed, n, &args), &ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(found.Index, U32(n));
      EXPECT_EQ(GetCommandArgs(n), args);
      const QString call = FormatCommandCall(found);
      ParseCommandText(call, &ok);
      ASSERT_TRUE(ok) << qPrintable(call);
      EXPECT_EQ(ParseCommandText(call).Index, U32(n)) << qPrintable(call);
      EXPECT_EQ(GetCommandArgs(n), args) << qPrintable(call);
    }
  }
  // Keeps the test from passing just because names came back empty and were skipped.
  EXPECT_EQ(named, 180);
}

TEST_F(ConsoleCommandLine, TypedLines)
{
  struct Case {
    QString line;
    // 1 means that the command ran and 0 that the line names no command. The value 2, for a known
    // command that cannot run now, is covered by a later test.
    int result;
    int command;  // -1: none ran
    QStringList args;
  };
  // Text after the closing parenthesis is ignored, and an alias runs the command it stands for.
  // The help words work in either case, but not after a leading blank.
  const Case cases[] = {
    {"Break.Set 0x1F0", 1, kBreakSet, {"0x1F0"}},
    {"Break.Set (0x1F0)", 1, kBreakSet, {"0x1F0"}},
    {"break.set(0x1F0); trailing", 1, kBreakSet, {"0x1F0"}},
    {"Debug.Start", 1, kDebugStart, {}},
    {"Edit.Preferences ()", 1, kToolsPreferences, {}},
    {"tools.preferences ()", 1, kToolsPreferences, {}},
    {"Util.Log (\"a, b\")", 1, kUtilLog, {"a, b"}},
    {"help", 1, kHelpCommands, {}},
    {"HELP", 1, kHelpCommands, {}},
    {"?", 1, kHelpCommands, {}},
    {" help", 0, -1, {}},
    {"foo", 0, -1, {}},
    {"X (1)", 0, -1, {}},
    {"", 0, -1, {}},
    {"   ", 0, -1, {}},
  };
  for (const Case& c : cases) {
    seen.clear();
    // The window's list grows over all cases, so each case compares with a copy taken before its
    // line ran. The list of seen arguments is emptied instead, which makes its first entry the one
    // of this case.
    const QList<int> before = window.Calls();
    EXPECT_EQ(CConsoleWindow::ExecuteCommand(c.line), c.result) << qPrintable(c.line);
    if (c.command < 0) {
      EXPECT_EQ(window.Calls(), before) << qPrintable(c.line);
    } else {
      ASSERT_EQ(window.Calls().size(), before.size() + 1) << qPrintable(c.line);
      EXPECT_EQ(window.Calls().last(), c.command) << qPrintable(c.line);
      EXPECT_EQ(seen.value(0), c.args) << qPrintable(c.line);
    }
  }
  const QStringList lines = ConsoleLines();
  EXPECT_TRUE(lines.contains(" help: unknown command. Type ? or help for a list of available commands."));
  EXPECT_TRUE(lines.contains("foo: unknown command. Type ? or help for a list of available commands."));
  EXPECT_TRUE(lines.contains("X (1): unknown command. Type ? or help for a list of available commands."));
  EXPECT_TRUE(lines.contains(" unknown command. Type ? or help for a list of available commands."));
}

TEST_F(ConsoleCommandLine, MoreArgumentsThanAnyDeclarationPickTheLargest)
{
  // The count check leaves a status text on the command. It is printed as a second line after the
  // handler, following the echo, and then cleared with the arguments.
  window.SetHandler([](int n) { CheckCommandArgCount(n, -1); });
  EXPECT_EQ(CConsoleWindow::ExecuteCommand("Util.Log (a, b)"), 1);
  EXPECT_EQ(window.Calls().last(), kUtilLog);
  // The second argument lies beyond the declared text parameter: unquoted.
  EXPECT_EQ(ConsoleLines(), (QStringList{"Util.Log (\"a\", b);", "Util.Log (\"a\", b): wrong parameter count"}));
  EXPECT_FALSE(GetCommandAction(kUtilLog)->data().isValid()) << "cleared after the call";
  EXPECT_EQ(GetCommandStatusText(kUtilLog), "");
}

TEST_F(ConsoleCommandLine, DisabledAndUnlinkedCommands)
{
  // A disabled action and a missing one give the same result, 2, and the same message, which
  // repeats the name as it was typed. Neither reaches the handler.
  SetActionAvailable(window.Action(kDebugStart), false);
  EXPECT_EQ(CConsoleWindow::ExecuteCommand("debug.start ()"), 2);
  UnlinkWindowActions(&window);
  bool ok = false;
  // Parsing needs only the command table; a linked action is needed just to run the command.
  EXPECT_EQ(ParseCommandText("File.Open (a)", &ok).Index, U32(kFileOpen)) << "known, though unlinked";
  EXPECT_TRUE(ok);
  EXPECT_EQ(CConsoleWindow::ExecuteCommand("File.Open (a)"), 2);
  EXPECT_EQ(ConsoleLines(), (QStringList{"debug.start: Command disabled", "File.Open: Command disabled"}));
  EXPECT_TRUE(window.Calls().isEmpty());
}

TEST_F(ConsoleCommandLine, EchoesOfCalls)
{
  // Two of the commands fail through their status text. File.Close then shows both its echo and
  // the failure, Watch.Add only the failure. The command kFileCloseAllUnedited prints nothing,
  // since it has no call text.
  window.SetHandler([](int n) {
    if (n == kFileClose)
      SetCommandStatusText(n, "file not found");
    if (n == kWatchAdd)
      SetCommandStatusText(n, "invalid parameter");
  });
  PerformCommand(kFileOpen, "C:/prj/a.elf");
  PerformCommand(kDebugStart);
  PerformCommand(kDebugSetResetMode, "rm_reset_halt");
  PerformCommand(kFileClose, "b.c");
  PerformCommand(kWatchAdd, "x");
  PerformCommand(kFileCloseAllUnedited);
  PerformCommand(kSetSemihosting, "Disabled");
  EXPECT_EQ(ConsoleLines(), (QStringList{
                              "File.Open (\"C:/prj/a.elf\");",
                              "Debug.Start();",
                              "Debug.SetResetMode (RM_RESET_HALT);",
                              "File.Close (\"b.c\");",
                              "File.Close (\"b.c\"): file not found",
                              "Watch.Add (\"x\"): invalid parameter",
                              // A named constant is found by name or display text, first row
                              // first: the echo writes what the command ran.
                              "Project.SetSemihosting (BP_STATE_DISABLED);",
                            }));
  // Arguments and status must not stay behind, or a later call could pick them up.
  for (int n : {kFileOpen, kFileClose, kWatchAdd, kFileCloseAllUnedited})
    EXPECT_FALSE(GetCommandAction(n)->data().isValid()) << n;
}

TEST_F(ConsoleCommandLine, AResetCallIsNeitherEchoedNorReported)
{
  // Resetting the arguments inside the handler withdraws the call. File.Close prints neither echo
  // nor status here, though it prints both when its handler only sets a status, so its echo
  // depends on what the handler leaves behind.
  window.SetHandler([](int n) {
    SetCommandStatusText(n, "cancelled");
    ResetCommandArgs(n);
  });
  PerformCommand(kFileClose, "b.c");
  PerformCommand(kFileOpen, "a.c");
  EXPECT_EQ(ConsoleLines(), QStringList{"File.Open (\"a.c\");"}) << "echoed before its handler ran";
  EXPECT_FALSE(GetCommandAction(kFileClose)->data().isValid());
  // The action still fires, but without the listener nothing more is printed.
  CConsoleWindow::RemoveCommandListener(&window);
  PerformCommand(kFileOpen, "a.c");
  EXPECT_EQ(ConsoleLines().size(), 1) << "no longer a listener";
}

TEST_F(ConsoleCommandLine, FormattedArgumentsByParameterKind)
{
  struct Case {
    int n;
    QStringList args;
    QString call;
  };
  // A text parameter is quoted. Any other value becomes a named constant if one matches, such as
  // "4 MHz" giving FREQ_4_MHZ. A frequency without a constant is written in hertz, so "3.5 MHz"
  // gives 3500000, and "yes" gives 1. A word that fits none of these stays as it is.
  const Case cases[] = {
    {kFileLoad, {"x.bin", "0x20000000"}, "File.Load (\"x.bin\", 0x20000000);"},
    {kFileLoad, {"x.bin", "4 MHz"}, "File.Load (\"x.bin\", FREQ_4_MHZ);"},
    {kFileLoad, {"x.bin", "3.5 MHz"}, "File.Load (\"x.bin\", 3500000);"},
    {kFileLoad, {"x.bin", "auto"}, "File.Load (\"x.bin\", FREQ_AUTO);"},
    {kFileLoad, {"x.bin", "yes"}, "File.Load (\"x.bin\", 1);"},
    {kFileLoad, {"x.bin", "words"}, "File.Load (\"x.bin\", words);"},
    {kSetJTAGConfig, {"2", "adaptive"}, "Project.SetJTAGConfig (2, FREQ_ADAPTIVE);"},
    {kBreakSetOnSrc, {"noloc.c"}, "Break.SetOnSrc (\"noloc.c\");"},
    {kDebugStart, {}, "Debug.Start();"},
  };
  for (const Case& c : cases) {
    // Arguments stay stored until cleared, so each case starts from none. Debug.Start has none and
    // is formatted without the blank before its parentheses.
    ClearCommandData(c.n);
    if (!c.args.isEmpty())
      SetCommandArgList(c.n, c.args);
    EXPECT_EQ(FormatCommandCall(GetCommandRecord(c.n)), c.call);
  }
  // A command without a prototype and the end record both give an empty text, which callers have
  // to expect.
  EXPECT_EQ(FormatCommandCall(GetCommandRecord(kFileCloseAllUnedited)), "");
  EXPECT_EQ(FormatCommandCall(GetCommandRecord(353)), "");
  EXPECT_TRUE(IsCommandParamText(kFileLoad, 0));
  EXPECT_FALSE(IsCommandParamText(kFileLoad, 1));
  // File.Load has two parameters; an index past them counts as not text, which is why surplus
  // arguments are written without quotes.
  EXPECT_FALSE(IsCommandParamText(kFileLoad, 2));
}

TEST_F(ConsoleCommandLine, SourceLocationsAreWrittenShort)
{
  TARSUS_REQUIRE_FIRMWARE();
  const tarsus::test::FirmwareVariant* variant = tarsus::test::FindFirmware("demo_O0_d5");
  ASSERT_NE(variant, nullptr);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(variant->Elf())), 0);
  // With a program loaded, a location whose file is found there loses its directory and column:
  // "/elsewhere/src/main.c:12:3" becomes "main.c:12". A file the program does not know is left as
  // given.
  SetCommandArgs(kBreakSetOnSrc, "/elsewhere/src/main.c:12:3");
  EXPECT_EQ(FormatCommandCall(GetCommandRecord(kBreakSetOnSrc)), "Break.SetOnSrc (\"main.c:12\");");
  SetCommandArgs(kBreakSetOnSrc, "nosuchfile.c:12");
  EXPECT_EQ(FormatCommandCall(GetCommandRecord(kBreakSetOnSrc)), "Break.SetOnSrc (\"nosuchfile.c:12\");");
  // The loaded program is shared state, so it is closed for the tests that follow.
  ElfApi::Close();
}

// Project lines are program code: a text argument cannot end its string.
TEST_F(ConsoleCommandLine, ProjectLinesEscapeTheirTexts)
{
  struct Case {
    QString oldPath;
    QString newPath;
    QString line;  // empty: refused
  };
  const Case cases[] = {
    {"C:/a", "D:/b", "Project.AddFileAlias (\"C:/a\", \"D:/b\");"},
    {"C:\\x\\", ");Evil();//", "Project.AddFileAlias (\"C:\\\\x\\\\\", \");Evil();//\");"},
    {"tab\there", "line\nfeed\r", "Project.AddFileAlias (\"tab\\there\", \"line\\nfeed\\r\");"},
    {"a\"b", "c", ""},
    {"bell\a", "c", ""},
    {"del\x7f", "c", ""},
  };
  for (const Case& c : cases) {
    SetCommandArgs(kProjAddFileAlias, c.oldPath, c.newPath);
    EXPECT_EQ(GetCommandCallText(kProjAddFileAlias), c.line) << qPrintable(c.oldPath);
  }
  // The echo stays as it is.
  SetCommandArgs(kProjAddFileAlias, "C:\\x\\", ");Evil();//");
  EXPECT_EQ(FormatCommandCall(GetCommandRecord(kProjAddFileAlias)),
            "Project.AddFileAlias (\"C:\\x\\\", \");Evil();//\");");
  // Values written without quotes must be plain words or numbers.
  SetCommandArgs(kSetJTAGConfig, "1", "2);Evil(");
  EXPECT_EQ(GetCommandCallText(kSetJTAGConfig), "");
  SetCommandArgs(kSetJTAGConfig, "1", "-2");
  EXPECT_EQ(GetCommandCallText(kSetJTAGConfig), "Project.SetJTAGConfig (1, -2);");
  // The display text contains blanks and an ampersand, yet is accepted, because it is first turned
  // into its constant, a plain word.
  SetCommandArgs(kDebugSetResetMode, "Reset & Halt");
  EXPECT_EQ(GetCommandCallText(kDebugSetResetMode), "Debug.SetResetMode (RM_RESET_HALT);");
}

TEST_F(ConsoleCommandLine, TheHelpListsLinkedListedNamedCommands)
{
  QStringList expected;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    // Of the 201 listed records, 173 also have a name. Watch.Add shows the opposite case: it has a
    // name but is not listed.
    if (GetCommandRecord(n).IsListed && !GetCommandName(n).isEmpty())
      expected.append(GetCommandName(n));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected.size(), 173);
  EXPECT_FALSE(expected.contains("Watch.Add"));

  const QStringList help = BuildCommandHelp();
  // Four lines come before the commands: a rule, an empty line, the column titles and another
  // rule. The commands follow sorted by name, so an index into expected plus 4 finds a command's
  // line.
  ASSERT_EQ(help.size(), 4 + expected.size());
  const QString rule(150, '-');
  EXPECT_EQ(help[0], rule);
  EXPECT_EQ(help[1], "");
  EXPECT_EQ(help[2], QString("Command").leftJustified(29) + QString("Arguments").leftJustified(27) +
                       QString("Hotkey").leftJustified(20) + "Description");
  EXPECT_EQ(help[3], rule);
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(help[4 + i].section(' ', 0, 0), expected[i]);
  EXPECT_EQ(help[4 + expected.indexOf("File.Load")],
            QString("File.Load").leftJustified(29) + QString("File, Address").leftJustified(27) +
              QString("Ctrl+Shift+L").leftJustified(20) + "Downloads a file to target memory");
  // The first column is 29 wide: Break.SetOnData has 15 characters and gets 14 blanks,
  // Project.SetConsoleLogFile has 25 and gets 4.
  EXPECT_TRUE(help[4 + expected.indexOf("Break.SetOnData")].startsWith("Break.SetOnData              Symbol"));
  EXPECT_TRUE(help[4 + expected.indexOf("Project.SetConsoleLogFile")].startsWith(
    "Project.SetConsoleLogFile    File"));

  // Commands of windows that do not exist are missing.
  UnlinkWindowActions(&window);
  QWidget other;
  (new QAction(&other))->setObjectName("actionDebugHalt");
  LinkWindowActions(&other);
  // One linked command is left, so the help has its four heading lines and one entry.
  EXPECT_EQ(BuildCommandHelp().size(), 5);
  EXPECT_TRUE(BuildCommandHelp()[4].startsWith("Debug.Halt "));

  ClearConsole();
  CConsoleWindow::PrintCommandHelp();
  QStringList printed = BuildCommandHelp();
  printed.removeAll(QString());  // the console shows no empty texts
  EXPECT_EQ(ConsoleLines(), printed);
}

TEST_F(ConsoleCommandLine, NamesOfSettingLines)
{
  // Only lines naming a known command count. The last line names File.Open again in small letters
  // and adds nothing, so duplicates are found regardless of case.
  EXPECT_EQ(ExtractCommandNames({"File.Open (\"a\");", "Foo.Bar ();", "X (1)", "Debug.Start();", "file.open (a)"}),
            (QStringList{"File.Open", "Debug.Start"}));
}

TEST_F(ConsoleCommandLine, VariablesChangeThroughTheirCommands)
{
  // Each change runs as a command whose arguments are texts: the variable's name, its value as
  // displayed, and the flags. So 0 becomes "no" for a yes/no setting and 2 becomes "Reset & Run"
  // for the reset mode, while a plain number such as 1000 stays a number.
  EXPECT_TRUE(PerformEditPreference(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0, true, true));
  EXPECT_TRUE(PerformEditSysVar(VAR_RESET_MODE, 2, false));
  EXPECT_TRUE(PerformEditSysVar(PREF_MAX_SYMBOL_MEMBERS, 1000, true));
  // Neither 84 nor -1 is accepted as a variable here; the functions return false and run no
  // command, so only three calls are recorded.
  EXPECT_FALSE(PerformEditPreference(84, 0, false, true));
  EXPECT_FALSE(PerformEditSysVar(-1, 0, true));
  EXPECT_EQ(window.Calls(), (QList<int>{kEditPreference, kEditSysVar, kEditSysVar}));
  EXPECT_EQ(seen, (QList<QStringList>{{"PREF_SHOW_PROJECT_WARNINGS_DIALOG", "no", "true", "true"},
                                      {"VAR_RESET_MODE", "Reset & Run", "false"},
                                      {"PREF_MAX_SYMBOL_MEMBERS", "1000", "true"}}));
}

}  // namespace
