// The script-callable commands, called from a project script: what each
// hands its handler (index and argument texts), which jobs it waits for,
// what it returns, and how a text argument outside the script data area is
// refused. The device thread does not run here, so commands that need the
// target refuse before they run.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/KapiCommands.h"
#include "commands/KapiTargetAccess.h"
#include "commands/Project.h"
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "commands/SysVars.h"
#include "core/ConfirmedPaths.h"
#include "core/GuiThread.h"
#include "core/PrefValues.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceJob.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/commands/ScriptEntryCases.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

namespace {

// Calls the script commands and compares what the command handler received, which device jobs were
// waited for and what the script got back. SetUp hooks a recording handler into the test window
// and an observer into the job waits; Run clears both records, evaluates one expression as a
// script function's return value and leaves the records for the test to read. Tests that need a
// command to return something set m_store first. Some tests go past Run and call KAPI functions or
// the command table's handlers directly, after parsing a minimal script.
class ScriptEntries : public testing::Test {
protected:
  void SetUp() override
  {
    RecordGuiThread();
    ClearConsole();
    BindFreshSysVars();
    // The waits then return at once: no connection will come.
    CDevice::Instance()->StopThread(false);
    ASSERT_TRUE(m_dir.isValid());
    QFile probe(m_dir.filePath("probe.txt"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    // A record is the command index, a colon and the arguments joined by bars, such as "21:g|AHB".
    // With m_store at 0 the handler stores no result, so the entry's own default is seen.
    m_window.SetHandler([this](int n) {
      m_ran << QString::number(n) + ":" + GetCommandArgs(n).join('|');
      if (m_store)
        SetCommandResult(n, m_store);
    });
    // A plus sign after the job name marks a wait that processes events; without it the wait does
    // not.
    KAPI::SetJobWaitObserver([this](U32 type, bool processEvents) {
      m_waits << QString::fromLatin1(GetJobTypeName(type)) + (processEvents ? "+" : "");
    });
  }
  void TearDown() override
  {
    // The observer captures this fixture, so it has to go before the fixture is destroyed, or a
    // later wait would call into a dead object.
    KAPI::SetJobWaitObserver(nullptr);
    KScript::Reset();
    CProject::Instance()->ClearWarnings();
    CloseConsole();
  }

  // Runs the expression as the return value of a script function.
  I64 Run(const QString& expression)
  {
    m_ran.clear();
    m_waits.clear();
    return RunScriptExpression(m_dir.filePath("p.tdebug"), expression);
  }

  QTemporaryDir m_dir;
  TestCommandWindow m_window;
  QStringList m_ran;
  QStringList m_waits;
  I64 m_store = 0;
};

// Runs in both directions: every case in kEntries must give its expected result and records, and
// every command with a handler must have a case.
TEST_F(ScriptEntries, EachEntryPacksItsArgumentsRunsItsCommandAndWaits)
{
  std::set<QString> covered;
  for (const EntryCase& c : kEntries) {
    const QString call = QString::fromLatin1(c.call);
    // The command name is the text before the bracket, so "Debug.Halt()" covers "Debug.Halt".
    covered.insert(call.left(call.indexOf('(')));
    EXPECT_EQ(Run(call), c.result) << c.call;
    EXPECT_EQ(m_ran.join(' '), QString::fromLatin1(c.ran)) << c.call;
    EXPECT_EQ(m_waits.join(' '), QString::fromLatin1(c.waits)) << c.call;
  }
  int entries = 0;
  // Commands without a handler cannot be called this way and are passed over. The total is fixed,
  // so adding or removing an entry has to be matched here as well as in the cases.
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    if (!GetCommandInfo(n)->pHandler)
      continue;
    ++entries;
    EXPECT_EQ(covered.count(GetCommandName(n)), 1u) << "no case for " << GetCommandName(n).toStdString();
  }
  EXPECT_EQ(entries, 171);
}

// Only the low 32 bits survive: 0x123456789 becomes 0x23456789, whose top bit is clear, so it
// stays positive. 0xFFFFFFFF has the top bit set and becomes -1.
TEST_F(ScriptEntries, TheResultIsTheStoredOneCutTo32BitsAndSignExtended)
{
  m_store = 0x123456789;
  EXPECT_EQ(Run("Elf.GetBaseAddr()"), 0x23456789);
  m_store = 0xFFFFFFFF;
  EXPECT_EQ(Run("Elf.GetEndianess()"), -1) << "the script's int becomes -1";
  m_store = -7;
  EXPECT_EQ(Run("Script.Exec(\"f\")"), -7);
}

// The device thread is stopped here: the interface speed's job is refused,
// and the script must not hear success while the configuration stays.
TEST_F(ScriptEntries, AJobWithNoDeviceThreadIsRefusedAndTheEntryFails)
{
  CDevice* device = CDevice::Instance();
  const U32 before = device->GetConfigParam(DEV_CONFIG_TIF_SPEED);
  // This replaces the recording handler. Whatever command runs now asks for the speed change,
  // which is why Project.AddSvdFile below fails on the same refused job.
  m_window.SetHandler([device](int) { device->SetConfigParamAsync(DEV_CONFIG_TIF_SPEED, 4000000); });
  EXPECT_EQ(Run("Project.SetTIFSpeed(\"4 MHz\")"), -1);
  EXPECT_EQ(device->GetConfigParam(DEV_CONFIG_TIF_SPEED), before);
  EXPECT_TRUE(ConsoleLines().contains("Project.SetTIFSpeed: the target job was not scheduled")) << ConsoleLines().join('\n').toStdString();
  EXPECT_EQ(Run("Project.AddSvdFile(\"a.svd\")"), -1) << "any command whose job is refused";
}

// Both commands return -1 because their actions are switched off, yet Break.EditOnData still goes
// through its two waits while Debug.Halt waits for nothing.
TEST_F(ScriptEntries, AnUnavailableCommandGivesMinusOneAndWaitsOnlyWhenAlways)
{
  SetActionAvailable(m_window.Action(170), false);
  SetActionAvailable(m_window.Action(36), false);
  EXPECT_EQ(Run("Break.EditOnData(8, 0, 2, 4, 0x10, 0xF)"), -1);
  EXPECT_EQ(m_waits.join(' '), "JT_CLEAR_WPS JT_SET_WPS");
  EXPECT_EQ(Run("Debug.Halt()"), -1);
  EXPECT_TRUE(m_waits.isEmpty());
}

// Nothing is connected here: only the cache can answer.
TEST_F(ScriptEntries, AFullyCachedReadNeedsNoProbe)
{
  // Little-endian test data: the first four bytes read as 0x12345678, the two at offset 4 as
  // 0xABCD, and the single byte at offset 3 as 0x12.
  const U8 bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
  ASSERT_EQ(DataCache_StoreByName("", 0x20001000, 6, bytes, nullptr), 6);
  EXPECT_EQ(Run("Target.ReadU32(0x20001000)"), 0x12345678);
  EXPECT_EQ(Run("Target.ReadU16(0x20001004)"), 0xABCD) << "little-endian in the low 16 bits";
  EXPECT_EQ(Run("Target.ReadU8(0x20001003)"), 0x12);
  U8 buffer[2] = {};
  // A read of zero bytes is an error, even at an address the cache holds.
  EXPECT_EQ(KAPI::ReadTargetMem(0x20001000, 0, buffer), -1);
  // Run empties the record at each call, so this covers the ReadU8 and the direct read after it:
  // neither reached the command window.
  EXPECT_TRUE(m_ran.isEmpty());
}

TEST_F(ScriptEntries, EditSysVarSetsTheVariableBeforeItRuns)
{
  EXPECT_EQ(Run("Edit.SysVar(VAR_RESET_MODE, 2)"), 0);
  EXPECT_EQ(GetPrefValue(VAR_RESET_MODE), 2);
  EXPECT_EQ(Run("Edit.SysVar(VAR_BREAK_AT_THIS_SYMBOL, \"idle_step\")"), 0);
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "idle_step");
  // The integer 5 is no valid text. The entry still returns 0 and its command still runs, but with
  // the value the variable already had, so the record below shows idle_step and not 5.
  EXPECT_EQ(Run("Edit.SysVar(VAR_BREAK_AT_THIS_SYMBOL, 5)"), 0);
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "idle_step") << "a bad text changes nothing";
  EXPECT_EQ(m_ran.join(' '), "17:VAR_BREAK_AT_THIS_SYMBOL|idle_step") << "the command still runs";
}

TEST_F(ScriptEntries, StoredArgumentsLoseTheirQuotes)
{
  KScript::Parse("void OnProjectLoad (void) { }");
  m_ran.clear();
  // The handler sees the argument without its quotes, whereas the action's data checked below for
  // Window.Add keeps them.
  EXPECT_EQ(KAPI::EditMemZone("g", "\"AHB\""), 0);
  EXPECT_EQ(m_ran.join(' '), "21:g|AHB");
  m_ran.clear();
  EXPECT_EQ(KAPI::WindowAdd("Watch", "\"g\""), 0);
  EXPECT_EQ(GetCommandAction(kWindowAdd)->data().toStringList(), (QStringList{"Watch", "\"g\""})) << "stored as given";
}

// Every entry with a text parameter, given the number 5 for the first one.
TEST_F(ScriptEntries, AnIntegerForTheFirstTextIsRefusedWithOneMessage)
{
  // The text check needs a script's data area to compare against, and the address 5 does not lie
  // in it.
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }"), 0);
  QStringList expected;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const COMMAND_INFO* record = GetCommandInfo(n);
    if (!record->pHandler)
      continue;
    const QStringList params = GetCommandParams(n);
    // Finds the first parameter declared as char*; commands without one are left out of the
    // expected list.
    int text = -1;
    for (int i = 0; i < params.size() && text < 0; ++i) {
      if (params[i].contains("char*"))
        text = i;
    }
    if (text < 0)
      continue;
    // A handler takes eight 64-bit values whatever its command's parameter count. With the first
    // text at index 2 the call is (0, 0, 5, 0, 0, 0, 0, 0).
    U64 args[8] = {};
    args[text] = 5;
    EXPECT_EQ(record->pHandler(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]), -1)
      << record->Prototype.toStdString();
    // The messages are collected in table order and compared as a whole list, so each command must
    // report exactly once, even if it has further text parameters, which are null here.
    expected << "Invalid command argument in command \"" + GetCommandName(n) + "\": 0x5 (5)";
  }
  EXPECT_EQ(expected.size(), 91);
  EXPECT_EQ(ConsoleLines().filter("Invalid command argument"), expected);
  EXPECT_TRUE(m_ran.isEmpty()) << "no command ran";
}

// The literals "a", "b" and "m" are valid texts; the fifth and seventh arguments are not. Only the
// 5 may be reported, because checking ends there and the 6 is never reached.
TEST_F(ScriptEntries, BreakEditStopsAtTheFirstBadText)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\n"
                           "int T (void) { return Break.Edit(\"a\", \"b\", 0, 0, 5, \"m\", 6); }\n"),
            0);
  U64 result = 0;
  ClearConsole();
  // Two levels of result: the call of T itself succeeds with 0, and the -1 of the refused command
  // arrives as T's return value.
  EXPECT_EQ(KScript::CallFunction("T", 0, 0, nullptr, &result), 0);
  EXPECT_EQ(static_cast<I64>(result), -1);
  EXPECT_EQ(ConsoleLines().filter("Invalid command argument"),
            QStringList{"Invalid command argument in command \"Break.Edit\": 0x5 (5)"});
  EXPECT_TRUE(m_ran.isEmpty());
}

// The warning is a fragment to be found inside the one project warning the call leaves.
struct GuardCase {
  const char* call;
  const char* warning;  // null: the command runs
};

// The script path given by Run lies in m_dir, so that is the project directory which relative
// names such as "sub/c.log" start from.
TEST_F(ScriptEntries, ScriptsWriteFilesOnlyInTheProjectDirectoryOrWhereConfirmed)
{
  QDir(m_dir.path()).mkdir("sub");
  // The link's name lies inside the project directory, but it leads to a device. This shows that
  // what the path points to is checked, not just where it is.
  QFile::link("/dev/null", m_dir.filePath("null"));
  const GuardCase cases[] = {
    {"Project.SetConsoleLogFile(\"sub/c.log\")", nullptr},
    {"Project.SetConsoleLogFile(\"/tmp/elsewhere/c.log\")", "file outside the project directory not confirmed"},
    {"Project.SetConsoleLogFile(\"../c.log\")", "file outside the project directory not confirmed"},
    {"Project.SetTerminalLogFile(\"null\")", "not a regular file"},
    {"Project.SetKestrelLogFile(\"sub\")", "not a regular file"},
    {"Project.SetTraceFile(\"/tmp/t.bin\", 0, 0)", "file outside the project directory not confirmed"},
    {"Trace.ExportCSV(\"/tmp/t.csv\")", "file outside the project directory not confirmed"},
    {"File.SaveProjectAs(\"/tmp/p.tdebug\")", "file outside the project directory not confirmed"},
    {"File.ExportDisassembly(\"/tmp/d.txt\")", "file outside the project directory not confirmed"},
    {"Profile.Export(\"/tmp/p.txt\")", "file outside the project directory not confirmed"},
    {"Profile.ExportCSV(\"/tmp/p.csv\", 0)", "file outside the project directory not confirmed"},
    {"Project.SetCorePlugin(\"/tmp/evil.so\")", "plug-in outside the plug-ins directory not confirmed"},
    {"Project.SetOSPlugin(\"/tmp/evil.so\")", "plug-in outside the plug-ins directory not confirmed"},
    {"Project.SetKestrelScript(\"missing.txt\")", "no regular file"},
    {"Project.SetKestrelScript(\"sub\")", "no regular file"},
    {"Exec.Command(\"a\\nb\")", "control character in text"},
    {"Project.SetDevice(\"a\\tb\")", "control character in text"},
    {"Edit.SysVar(VAR_TRACE_FILE_PATH, \"/tmp/t.bin\")", nullptr},
  };
  for (const GuardCase& c : cases) {
    // Without this, warnings of earlier cases would add up and the count of one below would fail.
    CProject::Instance()->ClearWarnings();
    const I64 result = Run(c.call);
    if (c.warning) {
      EXPECT_EQ(result, -1) << c.call;
      EXPECT_TRUE(m_ran.isEmpty()) << c.call;
      ASSERT_EQ(CProject::Instance()->GetWarnings().size(), 1) << c.call;
      EXPECT_TRUE(CProject::Instance()->GetWarnings()[0].contains(c.warning)) << c.call;
    } else {
      EXPECT_EQ(result, 0) << c.call;
      EXPECT_EQ(m_ran.size(), 1) << c.call;
    }
  }
  // The Edit.SysVar case is listed as running because the command returns 0 and is dispatched; the
  // refusal shows only in the variable's value.
  EXPECT_NE(SysVarGetText(GetSysVar(VAR_TRACE_FILE_PATH)), "/tmp/t.bin") << "the trace file path was not taken";
}

TEST_F(ScriptEntries, AConfirmedPathIsAskedOnceAndKept)
{
  int asked = 0;
  // Only the first question is answered with yes. If the second call asked again, it would be
  // refused and asked would become 2.
  ScriptGuards::SetConfirmationQuestion([&asked](const QString&, const QString&) { return ++asked == 1; });
  // A folder of its own: a path confirmed by an earlier run stays in the settings.
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Links in the temporary path are resolved first, so the confirmation is checked for the
  // resolved name.
  const QString path = QDir(dir.path()).canonicalPath() + "/confirmed_c.log";
  const QString call = "Project.SetConsoleLogFile(\"" + path + "\")";
  EXPECT_EQ(Run(call), 0);
  EXPECT_EQ(Run(call), 0) << "kept in the settings";
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsPathConfirmed(path));
  // The question holds a reference to the local counter, so it must be removed before the test
  // returns.
  ScriptGuards::SetConfirmationQuestion(nullptr);
}

}  // namespace
