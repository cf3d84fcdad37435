// The script host: parsing and loading, calls by name and event id with their
// limits and result codes, the last error, the shared constants, the data
// area's argument check, and new projects from the templates.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/script/ScriptInterpreter.h"
#include "core/PathUtils.h"
#include "core/StringHash.h"
#include "device/Device.h"
#include "tests/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// Parses short script texts, calls their functions by name or event id and checks the return code,
// the result value and the last error. The script is shared state behind KScript, not a member of
// the fixture, so TearDown resets it for the next test. Script.Exec travels through the test
// window to the handler installed in SetUp, which calls back into KScript; this is how the tests
// get nested calls. Order matters inside a test: a run-time error blocks later calls until the
// next Parse, while a stop does not. The template tests at the end work without the fixture.
class ScriptHost : public testing::Test {
protected:
  void SetUp() override
  {
    ClearConsole();
    CDevice::Instance()->StopThread(false);
    // Script.Exec runs a script function by name, as the main window does.
    m_window.SetHandler([](int n) {
      if (n != kScriptExec)
        return;
      const QString name = GetCommandArg(n);
      // The result pointer is null, so the called function's own return value is dropped. What
      // Script.Exec returns to the script is the status of the call: 0 when the function ran,
      // whatever it returned.
      SetCommandResult(n, KScript::CallFunction(name, StringHash(name), 0, nullptr, nullptr));
    });
  }
  void TearDown() override
  {
    // The offer callbacks of a test refer to its local variables, which no longer exist at this
    // point, so they are removed first.
    KScript::SetStopOffer(nullptr, nullptr);
    KScript::Reset();
    CloseConsole();
  }

  // The second argument is 0 here, while the Script.Exec handler passes the hash of the name;
  // functions are found either way. Without parameters the count is 0 and the pointer null.
  static int Call(const QString& name, std::vector<U64> params = {}, U64* result = nullptr)
  {
    return KScript::CallFunction(name, 0, U32(params.size()), params.empty() ? nullptr : params.data(), result);
  }

  TestCommandWindow m_window;
};

TEST_F(ScriptHost, CallsCheckTheirLimitsInOrder)
{
  // No script has been parsed yet, so there is no interpreter to call.
  EXPECT_EQ(Call("f"), -1);
  EXPECT_EQ(KScript::GetLastError(), "Script interpreter not allocated");
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\n"
                           "int Seven (int a, int b, int c, int d, int e, int f, int g) { return a + b + c + d + e + f + g; }\n"),
            0);
  // Starts at a value no call here returns, so a result that was not written would be noticed. The
  // seven arguments add up to 28, and the refused call with eight must leave 0.
  U64 result = 99;
  EXPECT_EQ(Call("Seven", {1, 2, 3, 4, 5, 6, 7}, &result), 0);
  EXPECT_EQ(result, 28u);
  EXPECT_EQ(Call("Seven", {1, 2, 3, 4, 5, 6, 7, 8}, &result), -6);
  EXPECT_EQ(result, 0u) << "the result is cleared first";
  EXPECT_EQ(KScript::GetLastError(), "maximum amount of parameters (7) exceeded");
  EXPECT_EQ(Call(""), -2);
  EXPECT_EQ(KScript::GetLastError(), "empty function name");
  EXPECT_EQ(Call("Missing"), -2);
  EXPECT_EQ(KScript::GetLastError(), "unknown function");
  // From here on a call reports 0 although the script is closing; the last error is the only sign
  // of it.
  KScript::MarkClosing();
  EXPECT_EQ(Call("Seven", {1, 2, 3, 4, 5, 6, 7}), 0);
  EXPECT_EQ(KScript::GetLastError(), "script is closing");
}

// Each level returns the status of the call below it. The call beyond the limit fails, so the
// deepest function returns that failure code, but it ends normally and its own call counts as 0.
// Every level above therefore returns 0, and the limit shows only in the last error.
TEST_F(ScriptHost, RecursionThroughScriptExecStopsAtTheTwelfthLevel)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\n"
                           "int Again (void) { return Script.Exec(\"Again\"); }\n"),
            0);
  U64 result = 0;
  EXPECT_EQ(Call("Again", {}, &result), 0);
  EXPECT_EQ(static_cast<I64>(result), 0) << "each level but the last ran its inner call";
  EXPECT_EQ(KScript::GetLastError(), "maximum call level reached");
  // The level and the running id must be back at their idle values, 0 and -1, after the whole
  // chain has unwound.
  EXPECT_EQ(KScript::GetCallLevel(), 0u);
  EXPECT_EQ(KScript::GetRunningId(), -1);
}

TEST_F(ScriptHost, ARunTimeErrorRefusesEveryLaterCallUntilTheNextParse)
{
  const QString text = "void OnProjectLoad (void) { }\n"
                       "void AfterTargetHalt (void) {\n  int x;\n  x = y;\n}\n"
                       "void BeforeTargetResume (void) { }\n";
  ASSERT_EQ(KScript::Parse(text), 0);
  EXPECT_TRUE(KScript::HasEventFunction(SCRIPT_EVENT_AFTER_TARGET_HALT));
  EXPECT_EQ(KScript::CallEventFunction(SCRIPT_EVENT_AFTER_TARGET_HALT), -1);
  EXPECT_EQ(KScript::GetLastError(), "unknown identifier at line 4");
  // BeforeTargetResume has no error of its own. The -4 comes from the error still pending from the
  // call before, and only a new Parse clears it.
  EXPECT_EQ(KScript::CallEventFunction(SCRIPT_EVENT_BEFORE_TARGET_RESUME), -4);
  EXPECT_EQ(KScript::GetLastError(), "syntax error");
  EXPECT_EQ(KScript::CallEventFunction(SCRIPT_EVENT_ON_PROJECT_LOAD), -4);
  ASSERT_EQ(KScript::Parse(text), 0);
  EXPECT_EQ(KScript::CallEventFunction(SCRIPT_EVENT_BEFORE_TARGET_RESUME), 0);
  // Event ids end at 15, BeforeTargetResume, so 16 names no function.
  EXPECT_EQ(KScript::CallEventFunction(16), -2);
  EXPECT_EQ(KScript::GetLastError(), "unknown function");
}

TEST_F(ScriptHost, ParseFailuresLeaveTheirText)
{
  EXPECT_EQ(KScript::Parse(""), -1);
  EXPECT_EQ(KScript::GetLastError(), "empty file");
  QString text = "void OnProjectLoad (void) {\n";
  for (int i = 0; i < 10; ++i)
    text += "  Util.Log(\"x\");\n";
  text += "  return Util.Log(\"a\\q\");\n}\n";
  EXPECT_EQ(KScript::Parse(text), 0) << "bodies are read when they run";
  EXPECT_EQ(KScript::CallEventFunction(SCRIPT_EVENT_ON_PROJECT_LOAD), -1);
  EXPECT_EQ(KScript::GetLastError(), "unexpected escape character at line 12");
  // The surplus brace stands outside any function body, so Parse itself meets it, unlike the bad
  // escape above, which is found when the function runs.
  EXPECT_EQ(KScript::Parse("void OnProjectLoad (void) {\n}\n}\n"), -1);
  EXPECT_EQ(KScript::GetLastError(), "syntax error at line 3");
  EXPECT_TRUE(KScript::IsErrorPending());
}

TEST_F(ScriptHost, ParseIsRefusedWhileACallRuns)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\nint Reparse (void) { return Script.Exec(\"Inner\"); }\n"
                           "int Inner (void) { return 3; }\n"),
            0);
  // The handler parses while the call is still running.
  int parsed = 0;
  // This replaces the fixture's handler, so Script.Exec does not run Inner here; it only tries to
  // parse while Reparse is still active.
  m_window.SetHandler([&parsed](int n) {
    if (n == kScriptExec)
      parsed = KScript::Parse("void OnProjectLoad (void) { }");
  });
  U64 result = 0;
  EXPECT_EQ(Call("Reparse", {}, &result), 0);
  EXPECT_EQ(parsed, -1) << "the data area of the running call is not freed";
  EXPECT_EQ(Call("Inner", {}, &result), 0) << "the old script is still there";
  EXPECT_EQ(result, 3u);
}

// Walks one script file through its states: missing, without the required function, loaded,
// unchanged, changed on disk, reloaded and saved under another name.
TEST_F(ScriptHost, LoadNeedsOnProjectLoadAndReloadsAChangedFile)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("p.tdebug");
  EXPECT_EQ(KScript::Load(path), -1);
  EXPECT_EQ(KScript::GetLastError(), "file not found");
  WriteTextFile(path, "void Other (void) { }\n", true);
  EXPECT_EQ(KScript::Load(path), -1);
  EXPECT_EQ(KScript::GetLastError(), "Required user function missing: void OnProjectLoad (void);");
  WriteTextFile(path, "void OnProjectLoad (void) { }\n", true);
  EXPECT_EQ(KScript::Load(path), 0);
  EXPECT_EQ(KScript::GetFilePath(), path);
  EXPECT_EQ(KScript::GetDirectory(), GetDirectory(path));
  EXPECT_FALSE(KScript::IsFileChanged());
  // ReloadIfChanged returns 0 when there was nothing to do and 1 when it loaded the file again.
  EXPECT_EQ(KScript::ReloadIfChanged(), 0);
  WriteTextFile(path, "void OnProjectLoad (void) { }\nint Two (void) { return 2; }\n", true);
  EXPECT_TRUE(KScript::IsFileChanged());
  EXPECT_EQ(KScript::ReloadIfChanged(), 1);
  U64 result = 0;
  // Two exists only in the rewritten file, so a result of 2 proves that the new text was parsed
  // and not just noticed.
  EXPECT_EQ(Call("Two", {}, &result), 0);
  EXPECT_EQ(result, 2u);

  const QString saved = dir.filePath("q.tdebug");
  EXPECT_EQ(KScript::Save(saved, QString()), 0);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The saved bytes have \r\n line ends, although the text was given with \n.
  EXPECT_EQ(file.readAll(), "void OnProjectLoad (void) { }\r\nint Two (void) { return 2; }\r\n");
  // Saving under a new name also makes that file the current one, and the write just made does not
  // count as a change from outside.
  EXPECT_EQ(KScript::GetFilePath(), saved);
  EXPECT_FALSE(KScript::IsFileChanged());
}

struct ConstantCase {
  const char* name;
  I64 value;
};

// Checks the constants from inside a script, by returning each one from a function, and then
// counts the names in the table by prefix.
TEST_F(ScriptHost, SharedNamesAreScriptConstants)
{
  const ConstantCase cases[] = {
    {"DISABLED", 0},
    {"BP_STATE_DISABLED", 3},
    {"RM_BREAK_AT_MAIN", 1},
    {"RM_BREAK_AT_SYMBOL", 1},
    {"BP_TYPE_HARD", 1},
    {"VAR_RESET_MODE", 0},
    {"VAR_BREAK_AT_THIS_SYMBOL", 12},
    {"PREF_BIN_BLOCK_SEPARATOR", 83},
    {"COLOR_SELECTION_HIGHLIGHT", 0},
    {"COLOR_LOGGING_SCRIPT", 23},
    {"COLOR_TABLE_FILTER_MATCH", 38},
    {"FONT_APP", 0},
    {"FONT_CONSOLE", 8},
    {"FONT_EXEC_COUNTERS", 10},
  };
  QString text = "void OnProjectLoad (void) { }\n";
  // One function per constant, named by its index: the first is "int C0 (void) { return DISABLED;
  // }". The calls below use the same index to find it.
  for (size_t i = 0; i < std::size(cases); ++i)
    text += QString("int C%1 (void) { return %2; }\n").arg(i).arg(cases[i].name);
  ASSERT_EQ(KScript::Parse(text), 0) << KScript::GetLastError().toStdString();
  for (size_t i = 0; i < std::size(cases); ++i) {
    U64 result = 0;
    EXPECT_EQ(Call(QString("C%1").arg(i), {}, &result), 0) << cases[i].name;
    EXPECT_EQ(static_cast<I64>(result), cases[i].value) << cases[i].name;
  }
  // Parse accepts the lower-case name because function bodies are not read until they run; the
  // call is what fails.
  EXPECT_EQ(KScript::Parse("void OnProjectLoad (void) { }\nint F (void) { return disabled; }\n"), 0);
  EXPECT_EQ(Call("F"), -1) << "constant names keep their case";

  int variables = 0, colours = 0, fonts = 0;
  for (const ScriptConstant& c : GetScriptConstants()) {
    const QString name = c.name;
    // Each comparison adds 1 when it holds. The totals agree with the highest values listed above
    // when numbering starts at 0: 83 gives 84 variables, 38 gives 39 colours and 10 gives 11
    // fonts.
    variables += name.startsWith("VAR_") || name.startsWith("PREF_");
    colours += name.startsWith("COLOR_");
    fonts += name.startsWith("FONT_");
  }
  EXPECT_EQ(variables, 84);
  EXPECT_EQ(colours, 39);
  EXPECT_EQ(fonts, 11);
}

TEST_F(ScriptHost, ATableTooLargeForTheDataAreaRegistersFewerSilently)
{
  // This vector is the interpreter's data area, made too small for the table on purpose. The
  // context works inside it, so it must live as long as ctx is used.
  std::vector<U8> heap(8 * 1024);
  int errors = 0;
  // The error callback is a lambda without captures, so it reaches the counter through a static
  // pointer, set again on each run of the test.
  static int* s_errors = nullptr;
  s_errors = &errors;
  SCRIPT_CONTEXT* ctx = Script_CreateContext(heap.data(), U32(heap.size()), "",
                                             [](const SCRIPT_LEXER*) { ++*s_errors; });
  ASSERT_NE(ctx, nullptr);
  const int added = AddScriptConstants(ctx, GetScriptConstants());
  EXPECT_GT(added, 0);
  EXPECT_LT(added, int(GetScriptConstants().size()));
  // Little free space shows that adding stopped because the area was full and not for some other
  // reason.
  EXPECT_LT(Script_FreeSpace(ctx), 40u);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(ctx->lexer.error, 0u);
}

TEST_F(ScriptHost, ATextMustLieAndEndInTheDataArea)
{
  EXPECT_FALSE(KScript::CheckArgPointer("x", "KAPI::UtilLogGen")) << "no data area";
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\nint F (void) { return Util.Log(\"in the area\"); }\n"), 0);
  ClearConsole();
  // The literal belongs to the test program and not to the script, so it lies outside the data
  // area even though one now exists. The refusal is printed once.
  EXPECT_FALSE(KScript::CheckArgPointer("x", "KAPI::UtilLogGen"));
  EXPECT_EQ(ConsoleLines().filter("Invalid").size(), 1);
  // The command name is what remains of the entry point's name without the KAPI:: in front and the
  // Gen at the end.
  EXPECT_EQ(KScript::GetCommandOfEntryPoint("KAPI::FileOpenGen"), "FileOpen");
  EXPECT_EQ(KScript::GetCommandOfEntryPoint(""), "");
  U64 result = 0;
  EXPECT_EQ(Call("F", {}, &result), 0);
  EXPECT_EQ(result, 0u) << "a literal of the script passes";
}

// Functions that never end, each stopped at its third offer: the call, and
// the call around it, end with the stop's error at the line of the loop that
// runs, which the console names; later calls run again.
struct StopCase {
  // The function called from outside. The offers and the console line give this name even when the
  // endless loop is in a function it calls.
  const char* call;
  std::vector<U64> params;
  const char* error;
};

// Joins the fixture with a parameter, so each case starts with a new SetUp and ends with a Reset.
class StoppingAScript : public ScriptHost, public testing::WithParamInterface<StopCase> {};

TEST_P(StoppingAScript, EndsItWithAnErrorThatSaysWhere)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\n"
                           "int Spin (void) {\n"
                           "  int i;\n"
                           "  i = 0;\n"
                           "  while (1) {\n"
                           "    i += 1;\n"
                           "  }\n"
                           "}\n"
                           "int SpinWith (int n) { while (n) { } }\n"
                           "int Outer (void) { Inner (); return 1; }\n"
                           "int Inner (void) {\n"
                           "  do { } while (1);\n"
                           "}\n"
                           "int ThroughExec (void) { return Script.Exec (\"Spin\"); }\n"
                           "int Seven (void) { return 7; }\n"),
            0);
  QStringList offered;
  int withdrawn = 0;
  QList<U32> returnedAtLevel;
  KScript::SetStopOffer(
    [&](const QString& function) {
      // The first two offers are left unanswered, so the script must go on and offer again; the
      // third asks for the stop. The function handed to RequestStop notes the call level at the
      // moment it is told, which must be 0, with nested calls gone too.
      offered << function;
      if (offered.size() == 3)
        KScript::RequestStop("script stopped by the user",
                             [&returnedAtLevel] { returnedAtLevel << KScript::GetCallLevel(); });
    },
    [&withdrawn] { ++withdrawn; });
  ClearConsole();
  U64 result = 99;
  EXPECT_EQ(Call(GetParam().call, GetParam().params, &result), -1);
  EXPECT_EQ(offered, QStringList({GetParam().call, GetParam().call, GetParam().call}));
  EXPECT_EQ(withdrawn, 1);
  EXPECT_EQ(returnedAtLevel, QList<U32>{0}) << "told once, when the call has returned";
  EXPECT_TRUE(KScript::WasStopped());
  EXPECT_EQ(KScript::GetLastError(), GetParam().error);
  EXPECT_EQ(ConsoleLines().filter("Script function"),
            QStringList{QStringLiteral("Script function \"%1\": %2").arg(GetParam().call, GetParam().error)});
  EXPECT_EQ(KScript::GetCallLevel(), 0u);
  // A run-time error stays pending and makes later calls return -4. A stop must not, so Seven can
  // be called without a new Parse, and that call also clears WasStopped.
  EXPECT_FALSE(KScript::IsErrorPending()) << "a stop is no fault of the script";
  EXPECT_EQ(Call("Seven", {}, &result), 0);
  EXPECT_EQ(result, 7u);
  EXPECT_FALSE(KScript::WasStopped());
}

INSTANTIATE_TEST_SUITE_P(
  Functions, StoppingAScript,
  testing::Values(StopCase{"Spin", {}, "script stopped by the user at line 5"},
                  StopCase{"SpinWith", {1}, "script stopped by the user at line 9"},
                  StopCase{"Outer", {}, "script stopped by the user at line 12"},
                  StopCase{"ThroughExec", {}, "script stopped by the user at line 5"}),
  [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.call); });

// A function that lets the program handle its events (Util.Sleep does) keeps
// it responsive, however long it runs: nothing is offered.
TEST_F(ScriptHost, AFunctionThatLetsEventsBeHandledIsNotOffered)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\n"
                           "int Waits (void) {\n"
                           "  int i;\n"
                           "  i = 0;\n"
                           "  while (i < 100) { Util.Sleep (20); i += 1; }\n"
                           "  return i;\n"
                           "}\n"),
            0);
  // Handles events for as long as the script asked. With 100 passes of 20 ms each, the function
  // runs for at least two seconds, and still no offer may come.
  m_window.SetHandler([](int n) {
    if (n != kUtilSleep)
      return;
    QElapsedTimer slept;
    slept.start();
    while (slept.elapsed() < GetCommandArg(n).toInt())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  });
  int offers = 0;
  KScript::SetStopOffer([&offers](const QString&) { ++offers; }, nullptr);
  U64 result = 0;
  EXPECT_EQ(Call("Waits", {}, &result), 0);
  EXPECT_EQ(result, 100u);
  EXPECT_EQ(offers, 0);
  EXPECT_FALSE(KScript::WasStopped());
}

// A stop asked for while nothing runs is forgotten, its asker told at once.
TEST_F(ScriptHost, AStopWhileNothingRunsIsForgotten)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\nint Seven (void) { return 7; }\n"), 0);
  int returned = 0;
  // The function passed in must be called before RequestStop returns, since the count is checked
  // on the next line. Seven then runs to its end, so the request was not kept for the next call.
  KScript::RequestStop("script stopped by the user", [&returned] { ++returned; });
  EXPECT_EQ(returned, 1);
  U64 result = 0;
  EXPECT_EQ(Call("Seven", {}, &result), 0);
  EXPECT_EQ(result, 7u);
}

// The golden text was checked line by line against the templates' table.
TEST(ScriptTemplates, ANewProjectFromFixedLinesEqualsTheGoldenTextAndParses)
{
  const QStringList lines{"Project.SetDevice (\"MPS2-AN386\");", "File.Open (\"demo.elf\");",
                          "Project.SetTargetIF (\"SWD\");", "File.Open (\"second.elf\");"};
  const QString text = KScript::CreateProjectScript(lines);
  const QString golden = ReadTextFile(QStringLiteral(COMMANDS_TEST_DATA "/new_project.tdebug"));
  // Stops here when the golden text could not be had, so that this is not reported as a difference
  // in the templates.
  ASSERT_FALSE(golden.isEmpty());
  EXPECT_EQ(text, golden);
  EXPECT_EQ(KScript::Parse(text), 0) << KScript::GetLastError().toStdString();
  EXPECT_TRUE(KScript::HasEventFunction(SCRIPT_EVENT_ON_PROJECT_LOAD));
  // A function that the template holds only as a comment is not there for the host, so its event
  // has nothing to call.
  EXPECT_FALSE(KScript::HasEventFunction(SCRIPT_EVENT_BEFORE_TARGET_RESUME)) << "commented out";
  // There is no fixture here to do it, and the parsed script would otherwise stay for the next
  // test.
  KScript::Reset();
}

TEST(ScriptTemplates, SectionsAndNames)
{
  // Valid ids run from 1 to 15; the numbers on either side give an empty name.
  EXPECT_EQ(GetScriptCallbackName(0), "");
  EXPECT_EQ(GetScriptCallbackName(16), "");
  EXPECT_EQ(GetScriptCallbackName(1), "OnProjectLoad");
  EXPECT_EQ(GetScriptCallbackName(15), "BeforeTargetResume");
  // A line that opens no file goes into the dialog section, indented by two spaces, and the user
  // section stays empty.
  EXPECT_EQ(KScript::BuildOnProjectLoad({"a;"}),
            "void OnProjectLoad (void) {\n" + KScript::GetDialogSettingsMarker() + "  a;\n" +
              KScript::GetUserSettingsMarker() + "}\n");
  // The result is an index into the list: entry 0 differs in case and is passed over, so entry 1
  // is found.
  EXPECT_EQ(KScript::FindUserSettingsLine({"file.open (\"x\");", "File.Open (\"y\");"}), 1)
    << "the name counts only with its case";
  EXPECT_EQ(KScript::GetDialogSettingsMarker(), "  //\n  // Dialog-generated settings\n  //\n");
  EXPECT_EQ(KScript::GetUserSettingsMarker(), "  //\n  // User settings\n  //\n");
  const QString text = KScript::CreateProjectScript({});
  EXPECT_TRUE(text.startsWith("/*********************************************************************"));
  EXPECT_GT(text.lastIndexOf("//void BeforeTargetResume (void) {"), text.lastIndexOf("AfterTargetHalt"))
    << "the last function is BeforeTargetResume, commented out";
  EXPECT_TRUE(text.contains("  //\n  // User settings\n  //\n}\n")) << "no File.Open line: an empty section";
}

}  // namespace
