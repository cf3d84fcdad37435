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
#include "core/PrefValues.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceJob.h"
#include "tests/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

namespace {

struct EntryCase {
  const char* call;     // a script expression
  const char* ran;      // "index:arg|arg" per command run, blank-separated
  const char* waits;    // job types waited for, blank-separated ("+" processing events)
  I64 result;
};

// clang-format off
const EntryCase kEntries[] = {
  {"File.NewProject()", "0:", "", 0},
  {"File.NewProjectWizard()", "1:", "", 0},
  {"File.Open(\"a.elf\")", "2:a.elf", "JT_END_DOWNLOAD", 0},
  {"File.OpenRecent(-2)", "3:-2", "JT_END_DOWNLOAD", 0},
  {"File.Load(\"a.bin\", 0x8000000)", "4:a.bin|0x08000000", "JT_END_DOWNLOAD", 0},
  {"File.Close(\"a.c\")", "5:a.c", "", 0},
  {"File.CloseAll()", "6:", "", 0},
  {"File.CloseAllButThis()", "7:", "", 0},
  {"File.Find(\"a.c\")", "9:a.c", "", 0},
  {"File.Save(\"a.c\")", "10:a.c", "", 0},
  {"File.SaveProjectAs(\"b.tdebug\")", "11:b.tdebug", "", 0},
  {"File.SaveAll()", "12:", "", 0},
  {"File.ExportDisassembly(\"d.txt\")", "13:d.txt", "", 0},
  {"File.Exit()", "14:", "", 0},
  {"Edit.Preference(PREF_MAX_SYMBOL_MEMBERS, 100)", "16:PREF_MAX_SYMBOL_MEMBERS|100|false|true", "", 0},
  {"Edit.SysVar(VAR_RESET_MODE, 2)", "17:VAR_RESET_MODE|Reset & Run", "JT_SET_CONFIG_PARAM+", 0},
  {"Edit.SysVar(VAR_BREAK_AT_THIS_SYMBOL, \"idle_step\")", "17:VAR_BREAK_AT_THIS_SYMBOL|idle_step", "JT_SET_CONFIG_PARAM+", 0},
  {"Edit.SysVar(84, 1)", "", "", -1},
  {"Edit.Color(COLOR_PC_ACTIVE, \"#ff0000\")", "18:COLOR_PC_ACTIVE|#ff0000", "", 0},
  {"Edit.Color(39, \"red\")", "18:|red", "", 0},
  {"Edit.Font(8, \"Mono\")", "19:FONT_CONSOLE|Mono", "", 0},
  {"Edit.Font(11, \"Mono\")", "19:|Mono", "", 0},
  {"Edit.RefreshRate(\"g\", 10)", "20:g|10", "", 0},
  {"Edit.MemZone(\"g\", \"AHB\")", "21:g|AHB", "", 0},
  {"Edit.DisplayFormat(\"g\", 16)", "22:g|16", "", 0},
  {"Find.Text(\"x\")", "23:x", "", 0},
  {"Tools.KestrelSettings()", "26:", "JT_CONFIGURE", 0},
  {"Tools.TraceSettings()", "27:", "", 0},
  {"Tools.Preferences()", "28:", "", 0},
  {"Tools.SysVars()", "29:", "", 0},
  {"Debug.Start()", "30:", "", 0},
  {"Debug.Stop()", "31:", "JT_DISCONNECT", 0},
  {"Debug.Connect()", "32:", "", 0},
  {"Debug.Disconnect()", "33:", "JT_DISCONNECT", 0},
  {"Debug.Download()", "34:", "JT_END_DOWNLOAD", 0},
  {"Debug.Continue()", "35:", "JT_CONTINUE", 0},
  {"Debug.Halt()", "36:", "JT_HALT", 0},
  {"Debug.Reset()", "37:", "", -1},
  {"Debug.StepInto()", "38:", "JT_STEP_INTO JT_STEP_INST", 0},
  {"Debug.StepOver()", "39:", "JT_STEP_OVER JT_STEP_INST", 0},
  {"Debug.StepOut()", "40:", "JT_STEP_OUT JT_STEP_INST", 0},
  {"Debug.SetNextPC(0x100)", "41:0x00000100", "JT_WRITE_REG", 0},
  {"Debug.SetNextStatement(\"a.c:3\")", "42:a.c:3", "JT_WRITE_REG", 0},
  {"Debug.RunTo(\"main\")", "43:main", "JT_RUN_TO", 0},
  {"Debug.SetResetMode(1)", "44:RM_BREAK_AT_SYMBOL", "", 0},
  {"Debug.SetResetMode(3)", "44:", "", 0},
  {"Debug.SetConnectMode(2)", "45:CM_ATTACH_HALT", "", 0},
  {"Debug.ReadIntoInstCache(0x100, 0x20)", "46:0x100|0x20", "", 0},
  {"Help.About()", "53:", "", 0},
  {"Help.UserGuide()", "54:", "", 0},
  {"Help.Commands()", "55:", "", 0},
  {"Util.Sleep(-5)", "56:-5", "", 0},
  {"Util.Log(\"hi\")", "57:hi", "", 0},
  {"Util.LogHex(\"v\", 255)", "58:v|0xFF", "", 0},
  {"Script.Exec(\"f\")", "59:f", "", 0},
  {"Script.DefineConst(\"N\", \"1+2\")", "60:N|1+2", "", 0},
  {"Window.Show(\"Memory\")", "82:Memory", "", 0},
  {"Window.Close(\"Memory\")", "83:Memory", "", 0},
  {"Window.CloseAll()", "84:", "", 0},
  {"Window.SetDisplayFormat(\"Watch\", 16)", "87:Watch|16", "", 0},
  {"Window.Add(\"Watch\", \"g\")", "88:Watch|g", "", 0},
  {"Window.Insert(\"Watch\", \"g\", \"h\")", "89:Watch|g|h", "", 0},
  {"Window.Remove(\"Watch\", \"g\")", "90:Watch|g", "", 0},
  {"Window.Clear(\"Watch\")", "91:Watch", "", 0},
  {"Window.ExpandAll(\"Watch\")", "92:Watch", "", 0},
  {"Window.CollapseAll(\"Watch\")", "93:Watch", "", 0},
  {"Window.ShowFullScreen(1)", "94:1", "", 0},
  {"Toolbar.Show(\"Debug\")", "95:Debug", "", 0},
  {"Toolbar.Close(\"Debug\")", "96:Debug", "", 0},
  {"Project.SetDevice(\"MPS2-AN386\")", "101:MPS2-AN386", "JT_SET_CONFIG_PARAM", 0},
  {"Project.SetKestrelScript(\"probe.txt\")", "102:probe.txt", "JT_SET_CONFIG_PARAM", 0},
  {"Project.SetKestrelLogFile(\"k.log\")", "103:k.log", "JT_SET_CONFIG_PARAM", 0},
  {"Project.AddSvdFile(\"a.svd\")", "104:a.svd", "", 0},
  {"Project.SetHostIF(\"USB\", \"123\")", "105:USB|123", "JT_SET_CONFIG_PARAM", 0},
  {"Project.SetTargetIF(\"SWD\")", "106:SWD", "JT_SET_CONFIG_PARAM", 0},
  {"Project.SetTIFSpeed(\"4 MHz\")", "107:4 MHz", "JT_SET_CONFIG_PARAM", 0},
  {"Project.SetJTAGConfig(-1, 4)", "108:-1|4", "JT_SET_CONFIG_PARAM", 0},
  {"Project.ConfigSWO(\"1 MHz\", \"2 MHz\")", "109:1 MHz|2 MHz", "", 0},
  {"Project.SetSWO(1, \"a\", \"b\")", "110:1|a|b", "JT_START_SWO_TRACE", 0},
  {"Project.SetSWO(0, \"a\", \"b\")", "110:0|a|b", "", 0},
  {"Project.SetSemihosting(1)", "111:1", "", 0},
  {"Project.ConfigSemihosting(\"x\")", "112:x", "", 0},
  {"Project.SetQMX(0)", "113:0", "JT_STOP_QMX", 0},
  {"Project.SetQMX(7)", "113:7", "JT_START_QMX", 0},
  {"Project.AddQMXSearchRange(0x20000000, 0x400)", "114:0x20000000|0x400", "", 0},
  {"Project.AddRootPath(\"r\")", "115:r", "", 0},
  {"Project.AddSearchPath(\"s\")", "116:s", "", 0},
  {"Project.AddFileAlias(\"o\", \"n\")", "117:o|n", "", 0},
  {"Project.AddPathSubstitute(\"p\", \"q\")", "118:p|q", "", 0},
  {"Project.SetOSPlugin(\"\")", "119:", "", 0},
  {"Project.SetCorePlugin(\"\")", "120:", "", 0},
  {"Project.SetBPType(2)", "121:2", "", 0},
  {"Project.RelocateSymbols(\"s\", -4)", "122:s|-4", "", 0},
  {"Project.SetTraceSource(\"SWO\")", "123:SWO", "", 0},
  {"Project.SetTracePortWidth(4)", "124:4", "", 0},
  {"Project.SetTraceTiming(1, 2, 3, -4)", "125:1|2|3|-4", "", 0},
  {"Project.SetTraceFile(\"t.bin\", 1000, 7)", "126:t.bin|1000|1", "", 0},
  {"Project.SetConsoleLogFile(\"c.log\")", "127:c.log", "", 0},
  {"Project.SetTerminalLogFile(\"t.log\")", "128:t.log", "", 0},
  {"Project.DisableSessionSave(3)", "129:0x3", "", 0},
  {"Project.SetMemZoneRunning(\"AHB\")", "130:AHB", "", 0},
  {"View.Data(\"g\")", "131:g", "", 0},
  {"View.MemoryMap(\"g\")", "132:g", "", 0},
  {"View.Source(\"a.c:1\")", "133:a.c:1", "", 0},
  {"View.Disassembly(\"main\")", "134:main", "", 0},
  {"View.CallGraph(\"main\")", "135:main", "", 0},
  {"View.InstTrace(-1)", "136:-1", "", 0},
  {"View.Memory(0x20)", "137:0x00000020", "", 0},
  {"View.Line(5)", "138:5", "", 0},
  {"View.PC()", "139:", "", 0},
  {"View.PCLine()", "140:", "", 0},
  {"View.NextResult()", "141:", "", 0},
  {"View.PrevResult()", "142:", "", 0},
  {"Trace.SetPoint(1, \"a.c:3\")", "143:TP_OP_STOP|a.c:3", "JT_SET_TPS", 0},
  {"Trace.SetPoint(2, \"a.c:3\")", "143:|a.c:3", "JT_SET_TPS", 0},
  {"Trace.ClearPoint(\"a.c:3\")", "144:a.c:3", "JT_CLEAR_TPS", 0},
  {"Trace.EnablePoint(\"a.c:3\")", "145:a.c:3", "JT_SET_TPS", 0},
  {"Trace.DisablePoint(\"a.c:3\")", "146:a.c:3", "JT_SET_TPS", 0},
  {"Trace.ClearAllPoints()", "147:", "JT_CLEAR_ALL_TPS", 0},
  {"Trace.ExportCSV(\"t.csv\")", "148:t.csv", "", 0},
  {"Break.SetOnSrc(\"a.c:3\")", "149:a.c:3", "JT_SET_BP JT_SET_BPS", 0},
  {"Break.SetOnSrcEx(\"a.c:3\", 2)", "150:a.c:3|BP_TYPE_SOFT", "JT_SET_BP JT_SET_BPS", 0},
  {"Break.ClearOnSrc(\"a.c:3\")", "151:a.c:3", "JT_CLEAR_BP JT_CLEAR_BPS", 0},
  {"Break.EnableOnSrc(\"a.c:3\")", "152:a.c:3", "JT_SET_BP JT_SET_BPS", 0},
  {"Break.DisableOnSrc(\"a.c:3\")", "153:a.c:3", "JT_SET_BP JT_SET_BPS", 0},
  {"Break.SetOnData(0x20000000, 0xFFFFFFFF, 1, 4, 0x12, 0xFF)",
   "154:0x20000000|0xFFFFFFFF|AT_WRITE_ONLY|AW_WORD|0x12|0x000000FF", "JT_SET_WPS", 0},
  {"Break.ClearOnData(0x20000000, 0, 0, 0, 0, 0)", "155:0x20000000|0x00000000|AT_READ_ONLY|AW_ANY|0x0|0x00000000",
   "JT_CLEAR_WPS", 0},
  {"Break.EnableOnData(4, 0, 3, 2, 0, 0)", "156:0x00000004|0x00000000|AT_NO_ACCESS|AW_HALF_WORD|0x0|0x00000000",
   "JT_SET_WPS", 0},
  {"Break.DisableOnData(4, 0, 4, 1, 0, 0)", "157:0x00000004|0x00000000||AW_BYTE|0x0|0x00000000", "JT_SET_WPS", 0},
  {"Break.SetOnSymbol(\"g\", 2, 3, 0, 0)", "158:g|AT_READ_WRITE||0x0|0x00000000", "JT_SET_WPS", 0},
  {"Break.ClearOnSymbol(\"g\", 0, 0, 0, 0)", "159:g|AT_READ_ONLY|AW_ANY|0x0|0x00000000", "JT_CLEAR_WPS", 0},
  {"Break.EnableOnSymbol(\"g\", 0, 0, 0, 0)", "160:g|AT_READ_ONLY|AW_ANY|0x0|0x00000000", "JT_SET_WPS", 0},
  {"Break.DisableOnSymbol(\"g\", 0, 0, 0, 0)", "161:g|AT_READ_ONLY|AW_ANY|0x0|0x00000000", "JT_SET_WPS", 0},
  {"Break.Set(0x8000)", "162:0x00008000", "JT_SET_BP", 0},
  {"Break.SetEx(0x20000000, 1)", "163:0x20000000|BP_TYPE_HARD", "JT_SET_BP", 0},
  {"Break.SetEx(0x20000000, 7)", "163:0x20000000|", "JT_SET_BP", 0},
  {"Break.Clear(0x8000)", "164:0x00008000", "JT_CLEAR_BP", 0},
  {"Break.Enable(0x8000)", "165:0x00008000", "JT_SET_BP", 0},
  {"Break.Disable(0x8000)", "166:0x00008000", "JT_SET_BP", 0},
  {"Break.ClearAll()", "167:", "JT_CLEAR_ALL_BPS", 0},
  {"Break.ClearAllOnData()", "168:", "JT_CLEAR_ALL_WPS", 0},
  {"Break.Edit(\"a.c:3\", \"x>1\", 1, 2, \"t\", \"m\", \"b\")", "169:a.c:3|x>1|1|2|t|m|b", "", 0},
  {"Break.EditOnData(8, 0, 2, 4, 0x10, 0xF)", "170:0x00000008|0x00000000|AT_READ_WRITE|AW_WORD|0x10|0x0000000F",
   "JT_CLEAR_WPS JT_SET_WPS", 0},
  {"Break.EditOnSymbol(\"g\", 2, 4, 0x10, 0xF)", "171:g|AT_READ_WRITE|AW_WORD|0x10|0x0000000F",
   "JT_CLEAR_WPS JT_SET_WPS", 0},
  {"Break.SetType(\"a.c:3\", 1)", "172:a.c:3|1", "JT_SET_BP JT_SET_BPS", 0},
  {"Break.SetCommand(\"a.c:3\", \"f\")", "173:a.c:3|f", "", 0},
  {"Break.SetCmdOnAddr(0x8000, \"f\")", "173:0x8000|f", "", 0},
  // Without a connection the target commands refuse before they run.
  {"Target.SetReg(\"R0\", 1)", "", "", -1},
  {"Target.GetReg(\"15\")", "", "", -1},
  {"Target.WriteU64(0x20000000, 1)", "", "", -1},
  {"Target.WriteU32(0x20000000, 1)", "", "", -1},
  {"Target.WriteU16(0x20000000, 1)", "", "", -1},
  {"Target.WriteU8(0x20000000, 1)", "", "", -1},
  {"Target.ReadU32(0x20000000)", "", "", 0},
  {"Target.ReadU16(0x20000000)", "", "", 0},
  {"Target.ReadU8(0x20000000)", "", "", 0},
  {"Target.FillMemory(0x20000000, 4, 0)", "", "", -1},
  {"Target.SaveMemory(\"m.bin\", 0x20000000, 4)", "", "", -1},
  {"Target.LoadMemory(\"m.bin\", 0x20000000)", "", "", -1},
  {"Target.SetAccessWidth(4)", "187:4", "JT_SET_CONFIG_PARAM", 0},
  {"Target.SetEndianess(1)", "188:1", "JT_SET_CONFIG_PARAM", 0},
  {"Target.LoadMemoryMap(\"m.xml\")", "189:m.xml", "", 0},
  {"Target.AddMemorySegment(\"RAM\", 0x20000000, 0x1000)", "190:RAM|0x20000000|0x1000", "", 0},
  {"Target.PowerOn(1)", "191:1", "", 0},
  {"Exec.Connect()", "192:", "JT_CONNECT+", 0},
  {"Exec.Reset()", "193:", "JT_RESET", 0},
  {"Exec.Download(\"a.hex\")", "194:a.hex", "JT_WRITE_MEM JT_END_DOWNLOAD", 0},
  {"Exec.Command(\"SetX 1\")", "195:SetX 1", "JT_EXEC_KESTREL_CMD", 0},
  {"Elf.GetBaseAddr()", "196:", "", 0},
  {"Elf.GetEntryPointPC()", "197:", "", 0},
  {"Elf.GetEntryFuncPC()", "198:", "", 0},
  {"Elf.GetExprValue(\"x+1\")", "199:x+1", "", 0},
  {"Elf.GetEndianess()", "200:", "", 0},
  {"Profile.Export(\"p.txt\")", "201:p.txt", "", 0},
  {"Profile.ExportCSV(\"p.csv\", 1)", "202:p.csv|1", "", 0},
  {"Profile.Exclude(\"f*\")", "203:f*", "", 0},
  {"Profile.Include(\"f*\")", "204:f*", "", 0},
  {"Coverage.Exclude(\"f*\")", "205:f*", "", 0},
  {"Coverage.Include(\"f*\")", "206:f*", "", 0},
  {"Coverage.ExcludeNOPs()", "207:", "", 0},
};
// clang-format on

class ScriptEntries : public testing::Test {
protected:
  void SetUp() override
  {
    ClearConsole();
    BindFreshSysVars();
    // The waits then return at once: no connection will come.
    CDevice::Instance()->StopThread(false);
    ASSERT_TRUE(m_dir.isValid());
    QFile probe(m_dir.filePath("probe.txt"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    m_window.SetHandler([this](int n) {
      m_ran << QString::number(n) + ":" + GetCommandArgs(n).join('|');
      if (m_store)
        SetCommandResult(n, m_store);
    });
    KAPI::SetJobWaitObserver([this](U32 type, bool processEvents) {
      m_waits << QString::fromLatin1(GetJobTypeName(type)) + (processEvents ? "+" : "");
    });
  }
  void TearDown() override
  {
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
    KScript::SetFilePath(m_dir.filePath("p.tdebug"));
    const QString text = "void OnProjectLoad (void) { }\nint T (void) { return " + expression + "; }\n";
    EXPECT_EQ(KScript::Parse(text), 0) << KScript::GetLastError().toStdString();
    U64 result = 0;
    EXPECT_EQ(KScript::CallFunction("T", 0, 0, nullptr, &result), 0) << KScript::GetLastError().toStdString();
    return static_cast<I64>(result);
  }

  QTemporaryDir m_dir;
  TestCommandWindow m_window;
  QStringList m_ran;
  QStringList m_waits;
  I64 m_store = 0;
};

TEST_F(ScriptEntries, EachEntryPacksItsArgumentsRunsItsCommandAndWaits)
{
  std::set<QString> covered;
  for (const EntryCase& c : kEntries) {
    const QString call = QString::fromLatin1(c.call);
    covered.insert(call.left(call.indexOf('(')));
    EXPECT_EQ(Run(call), c.result) << c.call;
    EXPECT_EQ(m_ran.join(' '), QString::fromLatin1(c.ran)) << c.call;
    EXPECT_EQ(m_waits.join(' '), QString::fromLatin1(c.waits)) << c.call;
  }
  int entries = 0;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    if (!GetCommandInfo(n)->pHandler)
      continue;
    ++entries;
    EXPECT_EQ(covered.count(GetCommandName(n)), 1u) << "no case for " << GetCommandName(n).toStdString();
  }
  EXPECT_EQ(entries, 171);
}

TEST_F(ScriptEntries, TheResultIsTheStoredOneCutTo32BitsAndSignExtended)
{
  m_store = 0x123456789;
  EXPECT_EQ(Run("Elf.GetBaseAddr()"), 0x23456789);
  m_store = 0xFFFFFFFF;
  EXPECT_EQ(Run("Elf.GetEndianess()"), -1) << "the script's int becomes -1";
  m_store = -7;
  EXPECT_EQ(Run("Script.Exec(\"f\")"), -7);
}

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
  const U8 bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
  ASSERT_EQ(DataCache_StoreByName("", 0x20001000, 6, bytes, nullptr), 6);
  EXPECT_EQ(Run("Target.ReadU32(0x20001000)"), 0x12345678);
  EXPECT_EQ(Run("Target.ReadU16(0x20001004)"), 0xABCD) << "little-endian in the low 16 bits";
  EXPECT_EQ(Run("Target.ReadU8(0x20001003)"), 0x12);
  U8 buffer[2] = {};
  EXPECT_EQ(KAPI::ReadTargetMem(0x20001000, 0, buffer), -1);
  EXPECT_TRUE(m_ran.isEmpty());
}

TEST_F(ScriptEntries, EditSysVarSetsTheVariableBeforeItRuns)
{
  EXPECT_EQ(Run("Edit.SysVar(VAR_RESET_MODE, 2)"), 0);
  EXPECT_EQ(GetPrefValue(VAR_RESET_MODE), 2);
  EXPECT_EQ(Run("Edit.SysVar(VAR_BREAK_AT_THIS_SYMBOL, \"idle_step\")"), 0);
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "idle_step");
  EXPECT_EQ(Run("Edit.SysVar(VAR_BREAK_AT_THIS_SYMBOL, 5)"), 0);
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "idle_step") << "a bad text changes nothing";
  EXPECT_EQ(m_ran.join(' '), "17:VAR_BREAK_AT_THIS_SYMBOL|idle_step") << "the command still runs";
}

TEST_F(ScriptEntries, StoredArgumentsLoseTheirQuotes)
{
  KScript::Parse("void OnProjectLoad (void) { }");
  m_ran.clear();
  EXPECT_EQ(KAPI::EditMemZone("g", "\"AHB\""), 0);
  EXPECT_EQ(m_ran.join(' '), "21:g|AHB");
  m_ran.clear();
  EXPECT_EQ(KAPI::WindowAdd("Watch", "\"g\""), 0);
  EXPECT_EQ(GetCommandAction(kWindowAdd)->data().toStringList(), (QStringList{"Watch", "\"g\""})) << "stored as given";
}

// Every entry with a text parameter, given the number 5 for the first one.
TEST_F(ScriptEntries, AnIntegerForTheFirstTextIsRefusedWithOneMessage)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }"), 0);
  QStringList expected;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const COMMAND_INFO* record = GetCommandInfo(n);
    if (!record->pHandler)
      continue;
    const QStringList params = GetCommandParams(n);
    int text = -1;
    for (int i = 0; i < params.size() && text < 0; ++i) {
      if (params[i].contains("char*"))
        text = i;
    }
    if (text < 0)
      continue;
    U64 args[8] = {};
    args[text] = 5;
    EXPECT_EQ(record->pHandler(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]), -1)
      << record->Prototype.toStdString();
    QString entry = GetCommandName(n).remove('.');
    if (entry == "DebugSetNextStatement")
      entry = "DebugSetNextStmnt";
    if (entry == "BreakSetCmdOnAddr")
      entry = "BreakSetCommandOnAddr";
    expected << "Invalid command argument in command \"" + entry + "\": 0x5 (5)";
  }
  EXPECT_EQ(expected.size(), 91);
  EXPECT_EQ(ConsoleLines().filter("Invalid command argument"), expected);
  EXPECT_TRUE(m_ran.isEmpty()) << "no command ran";
}

TEST_F(ScriptEntries, BreakEditStopsAtTheFirstBadText)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { }\n"
                           "int T (void) { return Break.Edit(\"a\", \"b\", 0, 0, 5, \"m\", 6); }\n"),
            0);
  U64 result = 0;
  ClearConsole();
  EXPECT_EQ(KScript::CallFunction("T", 0, 0, nullptr, &result), 0);
  EXPECT_EQ(static_cast<I64>(result), -1);
  EXPECT_EQ(ConsoleLines().filter("Invalid command argument"),
            QStringList{"Invalid command argument in command \"BreakEdit\": 0x5 (5)"});
  EXPECT_TRUE(m_ran.isEmpty());
}

struct GuardCase {
  const char* call;
  const char* warning;  // null: the command runs
};

TEST_F(ScriptEntries, ScriptsWriteFilesOnlyInTheProjectDirectoryOrWhereConfirmed)
{
  QDir(m_dir.path()).mkdir("sub");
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
  EXPECT_NE(SysVarGetText(GetSysVar(VAR_TRACE_FILE_PATH)), "/tmp/t.bin") << "the trace file path was not taken";
}

TEST_F(ScriptEntries, AConfirmedPathIsAskedOnceAndKept)
{
  int asked = 0;
  ScriptGuards::SetConfirmationQuestion([&asked](const QString&, const QString&) { return ++asked == 1; });
  // A folder of its own: a path confirmed by an earlier run stays in the settings.
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).canonicalPath() + "/confirmed_c.log";
  const QString call = "Project.SetConsoleLogFile(\"" + path + "\")";
  EXPECT_EQ(Run(call), 0);
  EXPECT_EQ(Run(call), 0) << "kept in the settings";
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsPathConfirmed(path));
  ScriptGuards::SetConfirmationQuestion(nullptr);
}

}  // namespace
