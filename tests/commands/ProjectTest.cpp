// The project: its paths, the user file's lines, the settings sections of
// OnProjectLoad, the setting lines, hostile values that must never change
// the script's shape, the warnings shown once per project, and the deferred
// open.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/SettingsFile.h"
#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/CmdLineOptions.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/PathUtils.h"
#include "device/Device.h"
#include "tests/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

#include <sys/resource.h>

namespace {

// The arguments of every emission of a signal, and a wait for the next one.
struct Emissions {
  QList<QString> args;
  int Count() const { return args.size(); }
  // Waits for an emission that comes after the call; earlier ones do not count. A test whose
  // signal may already have arrived must therefore look at Count first. Returns false once ms
  // milliseconds pass without a new one.
  bool Wait(int ms)
  {
    const int before = args.size();
    QElapsedTimer waited;
    waited.start();
    while (args.size() == before && waited.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return args.size() > before;
  }
};

// The generic lambda lets one helper serve signals that carry a path and signals that carry a
// bool, which is stored as "true" or "false". The project outlives the test, so the connection is
// tied to context and ends with it; otherwise a later emission would write into a record that is
// gone.
template <typename Signal>
void Record(CProject* project, Signal signal, Emissions* into, QObject* context)
{
  QObject::connect(project, signal, context, [into](auto value) { into->args.append(QVariant(value).toString()); });
}

// A failed ASSERT leaves just this helper, not the calling test. An existing file is overwritten
// from its start.
void WriteFile(const QString& path, const QByteArray& bytes)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// ---- Settings text file ------------------------------------------------------

class Environment : public testing::Environment {
  void SetUp() override { ERR_Init(); }
};
// Registered while statics are initialised, so ERR_Init has run before the first test starts.
// gtest takes ownership of the object and deletes it.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

TEST(SettingsFile, LinesValuesAndSorting)
{
  QTemporaryDir dir;
  const QString withEnd = dir.filePath("a.user");
  const QString withoutEnd = dir.filePath("b.user");
  WriteFile(withEnd, "OpenWindow=B, DockArea=2\r\nBreakpoint=1\n");
  const QString windows = dir.filePath("c.user");
  // One line with the awkward forms: a quoted value, blanks around the equals sign, a second
  // equals sign and an item without a value. The table below expects the quotes to stay, the
  // blanks to go, "h=4=5" to give "4" and the bare DockArea to give an empty text.
  WriteFile(windows, "OpenWindow=\"Watched Data\", x=1, w = 350 ,h=4=5, DockArea\n");
  WriteFile(withoutEnd, "x=1\ny=2");
  const CSettingsFile a(withEnd);
  const CSettingsFile b(withoutEnd);
  EXPECT_EQ(a.GetLineCount(), 3) << "a final line end gives one empty line more";
  EXPECT_EQ(b.GetLineCount(), 2);
  // Index 2 is the empty line behind the final line end. Indexes 7 and -1 lie outside the file and
  // give an empty text too, so the line count is what tells the cases apart.
  EXPECT_EQ(a.GetLine(2), "");
  EXPECT_EQ(a.GetLine(7), "");
  EXPECT_EQ(a.GetLine(-1), "");
  EXPECT_EQ(a.GetValue(0, "DockArea"), "2");
  EXPECT_EQ(a.GetValue(0, "OpenWindow"), "B");
  EXPECT_EQ(a.GetValue(0, "Missing"), "");
  const CSettingsFile c(windows);
  // "Area" and "Open" are mere parts of item names and "dockarea" differs in letter case, so none
  // of the three may find a value.
  const struct {
    const char* key;
    const char* value;
  } items[] = {{"Area", ""},        {"Open", ""},   {"dockarea", ""},
               {"OpenWindow", "\"Watched Data\""}, {"x", "1"},   {"w", "350"},
               {"h", "4"},          {"DockArea", ""}};
  for (const auto& item : items)
    EXPECT_EQ(c.GetValue(0, item.key), item.value) << item.key << ": items are found by their exact name";
  // Unlike GetValue, GetLines goes by the start of the line: "Open" finds the OpenWindow line,
  // returned without its CR. An empty start matches all three lines, the empty last one included.
  EXPECT_EQ(a.GetLines("Open"), QStringList{"OpenWindow=B, DockArea=2"});
  EXPECT_EQ(a.GetLines("").size(), 3);

  // A file that does not exist behaves like one without lines; no call has to be guarded by a
  // check for it.
  const CSettingsFile missing(dir.filePath("none.user"));
  EXPECT_EQ(missing.GetLineCount(), 0);
  EXPECT_EQ(missing.GetLine(0), "");
  EXPECT_EQ(missing.GetValue(0, "x"), "");
  EXPECT_TRUE(missing.GetLines("").isEmpty());

  QStringList lines{"OpenWindow=B", "Breakpoint=1", "OpenWindow=A", "Zed", "Alpha=3"};
  SortSettingLines(lines);
  // The order goes by the name before the equals sign, and lines with the same name keep their
  // order: OpenWindow=B stays ahead of OpenWindow=A. Sorting whole lines would swap the two.
  EXPECT_EQ(lines, (QStringList{"Alpha=3", "Breakpoint=1", "OpenWindow=B", "OpenWindow=A", "Zed"}));
}

// ---- Paths ---------------------------------------------------------------------

TEST(ProjectPaths, UserFilePath)
{
  // The user file's name is built by cutting the path at its last dot, so "C:/p/a.x" gives
  // "C:/p/a.tdebug.user". The dot may also sit in a directory name, as "/p.d/a" shows. A path
  // without a dot gives an empty text.
  const struct {
    const char* project;
    const char* user;
  } cases[] = {{"a.tdebug", "a.tdebug.user"},
               {"C:/p/a.tdebug", "C:/p/a.tdebug.user"},
               {"C:/p/a.x", "C:/p/a.tdebug.user"},
               {"/p.d/a", "/p.tdebug.user"},
               {"/p/a", ""},
               {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(CProject::GetUserFilePath(c.project), c.user) << c.project;
}

TEST(ProjectPaths, ProbeScriptReplacesOnlyTheExtension)
{
  QTemporaryDir dir;
  // The directory's name contains the project extension on purpose. Replacing "tdebug" throughout
  // the path would lead to kestrel-work/a.kestrel, the decoy written below, instead of the script
  // next to the project.
  const QString work = dir.filePath("tdebug-work");
  ASSERT_TRUE(QDir().mkpath(work));
  const QString project = work + "/a.tdebug";
  WriteFile(project, "void OnProjectLoad (void) {\n}\n");
  KScript::SetFilePath(project);
  EXPECT_EQ(CProject::Instance()->GetKestrelScriptFilePath(), "") << "no probe script yet";
  QDir().mkpath(dir.filePath("kestrel-work"));
  WriteFile(dir.filePath("kestrel-work/a.kestrel"), "x");
  EXPECT_EQ(CProject::Instance()->GetKestrelScriptFilePath(), "") << "another directory is never taken";
  WriteFile(work + "/a.kestrel", "x");
  EXPECT_EQ(CProject::Instance()->GetKestrelScriptFilePath(), work + "/a.kestrel");
  EXPECT_EQ(CProject::Instance()->GetFilePath(), project);
  EXPECT_EQ(CProject::Instance()->GetDirectory(), work);
  EXPECT_EQ(GetProjectDir(), work) << "the path macro follows the script host";
  // The script host's path is shared by the whole process, so it is emptied again for the tests
  // that follow; without a project path there is no probe script either.
  KScript::SetFilePath(QString());
  EXPECT_EQ(CProject::Instance()->GetKestrelScriptFilePath(), "");
}

// ---- Project file sections -------------------------------------------------------

class ProjectFile : public testing::Test {
protected:
  void SetUp() override { ClearConsole(); }
  // The script host and the console are shared too: a script or console text left here would show
  // up in the next test.
  void TearDown() override
  {
    KScript::Reset();
    CloseConsole();
  }
  static QString NewProject(const QStringList& lines) { return KScript::CreateProjectScript(lines); }
  static QString Body(const QString& text)
  {
    int start = 0;
    int end = 0;
    if (CProject::FindProjectLoadBody(text, &start, &end) < 0)
      return "<none>";
    // For an empty body end - start - 1 is -1, which QString::mid takes as "up to the end of the
    // text". The lower bound of 0 keeps the closing brace and what follows out of the result.
    return text.mid(start, qMax(0, end - start - 1));
  }
  TestCommandWindow window;
};

TEST_F(ProjectFile, NewUserLinesGoRightAfterTheMarker)
{
  QString text = NewProject({"Project.SetDevice (\"D\");", "File.Open (\"a.elf\");"});
  // The second new line already has its indent of two blanks and must not get another. Both go
  // ahead of the existing File.Open line, in the order given, while the dialog section stays as it
  // was.
  ASSERT_TRUE(CProject::WriteSettingsSection(text, CProject::SECTION_USER, true,
                                             {"Util.Log (\"one\");", "  Util.Log (\"two\");"}));
  EXPECT_EQ(Body(text), QString("  //\n  // Dialog-generated settings\n  //\n  Project.SetDevice (\"D\");\n"
                                "  //\n  // User settings\n  //\n  Util.Log (\"one\");\n  Util.Log (\"two\");\n"
                                "  File.Open (\"a.elf\");"));
  EXPECT_EQ(KScript::Parse(text), 0) << qPrintable(KScript::GetLastError());
}

TEST_F(ProjectFile, ADialogLineReplacesTheOldOneCommentedOrNot)
{
  QString text = NewProject({"Project.SetDevice (\"Old\");", "// Project.SetDevice (\"Older\");",
                             "Project.SetTIFSpeed (\"1 MHz\");"});
  // Passes a list of one pattern, the one that matches the SetDevice lines. Both the live and the
  // commented line go, while the speed line has to survive.
  ASSERT_TRUE(CProject::RemoveSettingLines(text, CProject::GetKestrelPatterns().mid(1, 1)));
  // Removing and writing are separate steps: without the removal above, the body would hold the
  // old device lines next to the new one, and the count of 1 below would fail.
  ASSERT_TRUE(CProject::WriteSettingsSection(text, CProject::SECTION_DIALOG, true, {"Project.SetDevice (\"New\");"}));
  const QString body = Body(text);
  EXPECT_EQ(body.count("Project.SetDevice"), 1);
  EXPECT_TRUE(body.contains("  Project.SetDevice (\"New\");\n  Project.SetTIFSpeed (\"1 MHz\");\n  //\n  // User"))
      << qPrintable(body);
}

TEST_F(ProjectFile, ABodyWithoutMarkersTakesLinesAtItsTopReindented)
{
  QString text = "void OnProjectLoad (void) {\n      Util.Log (\"a\");\n\n\tUtil.Log (\"b\");\n}\n";
  // Without a user marker to go to, the new line lands at the top of the body. The whole body is
  // then indented by two blanks, whether a line had six blanks or a tab before, and the blank line
  // stays empty.
  ASSERT_TRUE(CProject::WriteSettingsSection(text, CProject::SECTION_USER, true, {"File.Open (\"x\");"}));
  EXPECT_EQ(text, "void OnProjectLoad (void) {\n  File.Open (\"x\");\n  Util.Log (\"a\");\n\n  Util.Log (\"b\");\n}\n");
}

TEST_F(ProjectFile, AnEmptyBodyStaysAFunction)
{
  QString text = "void OnProjectLoad (void) {\n}\n";
  // There is nothing to remove here. The point is that the closing brace keeps its own line and
  // the text comes back unchanged.
  ASSERT_TRUE(CProject::RemoveSettingLines(text, {"Project.SetDevice"}));
  EXPECT_EQ(text, "void OnProjectLoad (void) {\n}\n");
  ASSERT_TRUE(CProject::WriteSettingsSection(text, CProject::SECTION_USER, true, {"Util.Log (\"a\");"}));
  // Comparing text would not show whether the inserted line still sits inside the function, so the
  // script is parsed and the event function looked up.
  EXPECT_EQ(KScript::Parse(text), 0) << qPrintable(text);
  EXPECT_TRUE(KScript::HasEventFunction(SCRIPT_EVENT_ON_PROJECT_LOAD));
}

TEST_F(ProjectFile, WithoutOnProjectLoadNothingIsWritten)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("p.tdebug");
  WriteFile(path, "void Other (void) {\n}\n");
  QStringList reasons;
  CProject::Hooks().showSaveWarning = [&](const QString& reason) { reasons.append(reason); };
  // SetDevice matches the given pattern and belongs to the dialog section, Util.Log to the user
  // section, so both sections are tried and both fail.
  EXPECT_FALSE(CProject::Instance()->WriteSettings(path, true, {"Project.SetDevice (\"D\");", "Util.Log (\"a\");"},
                                                   {"Project.SetDevice"}));
  // The hook refers to the local list and outlives this test unless it is taken back here.
  CProject::Hooks().showSaveWarning = nullptr;
  EXPECT_EQ(reasons.size(), 2) << "one report for each section";
  EXPECT_TRUE(reasons.value(0).startsWith("could not determine text insertion position."));
  EXPECT_FALSE(ConsoleLines().filter("Error writing project settings :could not determine").isEmpty());
}

TEST_F(ProjectFile, WriteSettingsWritesBothSectionsWithCrLf)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("p.tdebug");
  KScript::Save(path, NewProject({"Project.SetDevice (\"Old\");", "File.Open (\"a.elf\");"}));
  // The caller passes one mixed list. The patterns decide which lines go to the dialog section,
  // and also which old lines are removed first, here the one with "Old".
  ASSERT_TRUE(CProject::Instance()->WriteSettings(path, true, {"Project.SetDevice (\"New\");", "Util.Log (\"a\");"},
                                                  CProject::GetKestrelPatterns()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Equal counts mean that no LF stands without a CR before it.
  EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "every line ends in CR LF";
  // ReadTextFile gives the lines with a plain LF, so the expected texts below can be written
  // without CR.
  const QString body = Body(ReadTextFile(path));
  EXPECT_FALSE(body.contains("Old"));
  EXPECT_TRUE(body.contains("  //\n  Project.SetDevice (\"New\");\n"));
  EXPECT_TRUE(body.contains("// User settings\n  //\n  Util.Log (\"a\");\n  File.Open (\"a.elf\");"));
  EXPECT_FALSE(CProject::Instance()->WriteSettings(dir.filePath("none.tdebug"), true, {}, {}))
      << "no file and nobody to ask for one";
}

// A file-size limit makes the write fail even for root, who writes read-only
// files; the process ignores SIGXFSZ meanwhile so the write answers EFBIG.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    // The signal is ignored before the limit is lowered. In the other order, a write in between
    // could end the process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Starts from the old values so that the hard limit stays as it is. A process without
    // privileges may raise its soft limit again up to the hard one, which the destructor relies
    // on.
    struct rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Undoes the steps in reverse: the limit goes first, while the signal is still ignored. The
  // object must therefore live just as long as the write under test.
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  bool IsSet() const { return m_set; }

private:
  struct rlimit m_old = {};
  void (*m_oldHandler)(int) = nullptr;
  bool m_set = false;
};

TEST_F(ProjectFile, AFailedWriteIsReportedAndChangesNothing)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("p.tdebug");
  KScript::Save(path, NewProject({"Project.SetDevice (\"D\");", "Project.SetTraceSource (\"SWO\");"}));
  KScript::SetFilePath(path);
  const QByteArray before = ReadFileBytes(path, 1 << 20);
  const QStringList lines{"Project.SetTraceSource (\"Trace Pins\");"};
  QStringList reasons;
  CProject::Hooks().showSaveWarning = [&](const QString& reason) { reasons.append(reason); };
  // Starts with a value that stands for neither outcome: the calls below answer 0 for a failed
  // write and 1 for a done one.
  int answer = -1;
  {
    // The project text is far longer than 16 bytes, so writing it must fail. The block ends the
    // limit before the checks, which may have output of their own to write.
    FileSizeLimit limit(16);
    ASSERT_TRUE(limit.IsSet());
    answer = CProject::Instance()->WriteTraceSettings(lines);
  }
  CProject::Hooks().showSaveWarning = nullptr;
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ReadFileBytes(path, 1 << 20), before) << "the old file stays whole";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.tdebug"}) << "no temporary file left behind";
  const QString prefix = "cannot write " + QDir::toNativeSeparators(path) + ": ";
  ASSERT_EQ(reasons.size(), 1);
  // The reason behind the prefix comes from the system and its wording is not fixed, so the check
  // asks just that there is one.
  EXPECT_TRUE(reasons[0].startsWith(prefix) && reasons[0].size() > prefix.size()) << qPrintable(reasons[0]);
  EXPECT_EQ(ConsoleLines().filter("Error writing project settings :" + prefix).size(), 1)
      << qPrintable(ConsoleLines().join('\n'));
  EXPECT_TRUE(ConsoleLines().filter("Trace settings were written").isEmpty());

  // Without the limit the same call writes the line and says so.
  EXPECT_EQ(CProject::Instance()->WriteTraceSettings(lines), 1);
  const QString body = Body(ReadTextFile(path));
  EXPECT_TRUE(body.contains("Project.SetTraceSource (\"Trace Pins\");")) << qPrintable(body);
  EXPECT_FALSE(body.contains("SWO"));
  EXPECT_EQ(ConsoleLines().filter("Trace settings were written to the project file").size(), 1);
}

TEST_F(ProjectFile, StoringOneVariableLeavesTheOthers)
{
  // Starts from the default values, as the next call depends on 0 being the default of
  // VAR_ALLOW_BMA_EMULATION.
  BindFreshSysVars();
  QTemporaryDir dir;
  const QString path = dir.filePath("p.tdebug");
  KScript::Save(path, NewProject({"Edit.SysVar (VAR_ACCESS_WIDTH, 4);", "Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 1);"}));
  // The file holds 1 for this variable. Storing 0 removes that line and adds none, because a
  // missing line already means the default; the line of the other variable is not touched.
  ASSERT_TRUE(CProject::Instance()->StoreSysVarSetting(path, VAR_ALLOW_BMA_EMULATION, 0));
  const QString body = Body(ReadTextFile(path));
  EXPECT_TRUE(body.contains("VAR_ACCESS_WIDTH"));
  EXPECT_FALSE(body.contains("VAR_ALLOW_BMA_EMULATION")) << "a default value only removes the old line";
  EXPECT_FALSE(CProject::Instance()->StoreSysVarSetting(path, 84, 0));
}

TEST_F(ProjectFile, NewProjectTextWithoutPlugInIsTheTemplatesText)
{
  const QStringList lines{"Project.SetDevice (\"MPS2-AN386\");", "File.Open (\"demo.elf\");",
                          "Project.SetTargetIF (\"SWD\");", "File.Open (\"second.elf\");"};
  const QString golden = ReadTextFile(QStringLiteral(COMMANDS_TEST_DATA "/new_project.tdebug"));
  // Without this check an empty expected text could hide that the data file was not read.
  ASSERT_FALSE(golden.isEmpty());
  EXPECT_EQ(KScript::BuildProjectText(lines), golden);
  QTemporaryDir dir;
  KScript::Save(dir.filePath("n.tdebug"), KScript::BuildProjectText(lines));
  QFile file(dir.filePath("n.tdebug"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The data file was read with plain LF, while Save writes CR LF, so the expected text is
  // converted before the raw bytes are compared.
  EXPECT_EQ(QString::fromUtf8(file.readAll()), QString(golden).replace("\n", "\r\n")) << "byte for byte, CR LF";
}

// ---- Setting lines -----------------------------------------------------------------

class SettingLines : public ProjectFile {
protected:
  void SetUp() override
  {
    ProjectFile::SetUp();
    // The tests write the device's Config directly, so its thread is stopped before the copy is
    // taken and the fields are changed.
    CDevice::Instance()->StopThread(false);
    config = CDevice::Instance()->Config;
    CProject::Instance()->Clear();
  }
  void TearDown() override
  {
    // Config belongs to the shared device object. It is put back before the project is cleared,
    // and the base class cleans up last.
    CDevice::Instance()->Config = config;
    CProject::Instance()->Clear();
    ProjectFile::TearDown();
  }
  static void SetDeviceName(const QByteArray& name)
  {
    DEV_CONFIG& c = CDevice::Instance()->Config;
    // qstrncpy cuts a name that does not fit and still ends it with a zero byte, so no test value
    // can run past the field.
    qstrncpy(c.DeviceName, name.constData(), sizeof c.DeviceName);
  }
  DEV_CONFIG config;
};

TEST_F(SettingLines, CurrentSetup)
{
  DEV_CONFIG& c = CDevice::Instance()->Config;
  SetDeviceName("MK66FN2M0XXX18");
  // The fields hold numbers that the lines turn into names: host interface 1 gives "USB", target
  // interface 1 gives "SWD", and a speed of 4000000 gives "4 MHz".
  c.Params[DEV_CONFIG_HOST_IF] = 1;
  c.Params[DEV_CONFIG_TARGET_IF] = 1;
  c.Params[DEV_CONFIG_TIF_SPEED] = 4000000;
  CProject::Instance()->AddSvdFile("/x/a.svd");
  EXPECT_EQ(CProject::Instance()->GetSetupLines(),
            (QStringList{"Project.SetDevice (\"MK66FN2M0XXX18\");", "Project.SetHostIF (\"USB\", \"\");",
                         "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");",
                         "Project.AddSvdFile (\"/x/a.svd\");"}));
  // The value 2 gives an empty interface name, yet the line itself is still written, so the
  // positions of the other lines do not move.
  c.Params[DEV_CONFIG_TARGET_IF] = 2;
  EXPECT_EQ(CProject::Instance()->GetSetupLines().value(2), "Project.SetTargetIF (\"\");");

  QTemporaryDir dir;
  KScript::SetFilePath(dir.filePath("p.tdebug"));
  CProject::Instance()->SetDataFile(dir.filePath("bin/a.elf"));
  const QStringList lines = CProject::Instance()->GetSetupLines();
  // The five lines from above are followed by one for the data file and two path substitutes. The
  // data file lies below the project's directory, so its line uses the macro and still holds after
  // the project is moved. The substitutes cover the directory as spelled and in lower case.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[5], "File.Open (\"$(ProjectDir)/bin/a.elf\");");
  EXPECT_EQ(lines[6], "Project.AddPathSubstitute (\"" + dir.path() + "\", \"$(ProjectDir)\");");
  EXPECT_EQ(lines[7], "Project.AddPathSubstitute (\"" + dir.path().toLower() + "\", \"$(ProjectDir)\");");
}

TEST_F(SettingLines, CommandLine)
{
  struct Case {
    CmdLineOptions options;
    bool ok;
    QStringList lines;
    QString error;
  };
  auto options = [](QString device, QString host, QString target) {
    CmdLineOptions o;
    o.device = device;
    o.hostInterface = host;
    o.targetInterface = target;
    return o;
  };
  CmdLineOptions full = options("MK66FN2M0XXX18", "IP", "SWD");
  full.hostInterfaceValue = "10.0.0.2";
  full.speed = "4 MHz";
  full.jtagConfig = "1,5";
  full.programFile = "/a/b.elf";
  // A JTAG setting gives a line if it consists of two numbers: "1,5" above becomes SetJTAGConfig
  // (1, 5). Three numbers here and a single one below leave the line out, without an error and
  // without failing the whole call.
  CmdLineOptions three = options("D", "USB", "JTAG");
  three.jtagConfig = "1,2,3";
  CmdLineOptions one = options("D", "USB", "JTAG");
  one.jtagConfig = "7";
  const QList<Case> cases = {
      {options("", "", ""), false, {}, "required argument \"device\" is missing."},
      {options("D", "", "JTAG"), false, {}, "required argument \"host interface\" is missing."},
      {options("D", "USB", ""), false, {}, "required argument \"target interface\" is missing."},
      {options("D", "USB", "JTAG"),
       true,
       {"Project.SetDevice (\"D\");", "Project.SetHostIF (\"USB\", \"\");", "Project.SetTargetIF (\"JTAG\");"},
       ""},
      {full,
       true,
       {"Project.SetDevice (\"MK66FN2M0XXX18\");", "Project.SetHostIF (\"IP\", \"10.0.0.2\");",
        "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");", "Project.SetJTAGConfig (1, 5);",
        "File.Open (\"/a/b.elf\");"},
       ""},
      {three, true, {"Project.SetDevice (\"D\");", "Project.SetHostIF (\"USB\", \"\");", "Project.SetTargetIF (\"JTAG\");"}, ""},
      {one, true, {"Project.SetDevice (\"D\");", "Project.SetHostIF (\"USB\", \"\");", "Project.SetTargetIF (\"JTAG\");"}, ""},
  };
  for (const Case& c : cases) {
    // The console is not cleared between the cases, so errors are counted against the number from
    // before. The search text lacks its first letter to match with either letter case.
    const int before = ConsoleLines().filter("ailed to create project").size();
    QStringList lines;
    EXPECT_EQ(CProject::GetCommandLineLines(c.options, lines), c.ok) << qPrintable(c.options.device);
    EXPECT_EQ(lines, c.lines);
    const QStringList errors = ConsoleLines().filter("ailed to create project");
    if (c.error.isEmpty()) {
      EXPECT_EQ(errors.size(), before);
    } else {
      ASSERT_EQ(errors.size(), before + 1) << "only the first missing argument is reported";
      EXPECT_TRUE(errors.last().endsWith(c.error)) << qPrintable(errors.last());
    }
  }
}

TEST_F(SettingLines, SystemVariables)
{
  BindFreshSysVars();
  EXPECT_TRUE(CProject::GetSystemSettingLines().isEmpty()) << "defaults give no line";
  SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "my_main", false);
  SysVarSetValue(GetSysVar(VAR_ALLOW_BMA_EMULATION), 1, false);
  const QStringList lines = CProject::GetSystemSettingLines();
  EXPECT_TRUE(lines.contains("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"my_main\");")) << qPrintable(lines.join('|'));
  EXPECT_EQ(lines.filter("VAR_ALLOW_BMA_EMULATION").size(), 1) << qPrintable(lines.join('|'));
  // The value has five characters, with a backslash second and a line feed fourth. In the script
  // both must appear as escapes, or the line feed would break the string literal apart.
  SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "a\\b\nc", false);
  EXPECT_TRUE(CProject::GetSystemSettingLines().contains("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"a\\\\b\\nc\");"));
  // The access width's names are no identifiers of the script: its number is written.
  for (const char* name : {"Byte", "HalfWord", "Word"}) {
    SYSVAR* width = GetSysVar(VAR_ACCESS_WIDTH);
    // The result is checked first: with a refused name the variable would keep its previous width,
    // and the line for that width would still be found.
    ASSERT_GE(SysVarSetValueFromText(width, name, false), 0) << name;
    const QString line = QStringLiteral("Target.SetAccessWidth (%1);").arg(SysVarGetValue(width));
    EXPECT_TRUE(CProject::GetSystemSettingLines().contains(line)) << name;
  }
  // The variables are shared, so the defaults are bound again for the tests that follow.
  BindFreshSysVars();
}

// A hostile value either comes back from the script exactly, or its line is
// left out with a warning: the script never runs a call of another shape.
TEST_F(SettingLines, HostileValuesRoundTripOrAreLeftOut)
{
  const int kSetDevice = FindCommandByName("Project.SetDevice");
  const int kFileOpen = FindCommandByName("File.Open");
  QList<QPair<int, QStringList>> seen;
  // Records each command the script runs, with its arguments as the script passed them. What
  // counts is what arrives here, not how the line was written.
  window.SetHandler([&](int n) { seen.append({n, GetCommandArgs(n)}); });
  // The sixth value is the telling one: pasted unescaped between quotes, it would end the string,
  // close the call and start a Util.Log call of its own.
  const QStringList values = {"A\"B", "A)B", "A;B", "A\\B", "A\nB", "A\");Util.Log(\"x", "C:\\p\\a.elf", "x\\\"y"};
  for (const QString& value : values) {
    CProject::Instance()->ClearWarnings();
    SetDeviceName(value.toUtf8());
    // The same value serves as device name and as data file, so it goes through two setting lines,
    // SetDevice and File.Open.
    CProject::Instance()->SetDataFile(value);
    const QStringList lines = CProject::Instance()->GetSetupLines();
    // Calls and warnings of the previous value are dropped, so the checks below see this round
    // alone.
    seen.clear();
    KScript::Reset();
    CProject::Instance()->CreateFromLines(lines);
    QStringList devices;
    QStringList programs;
    for (const auto& s : seen) {
      if (s.first == kSetDevice)
        devices.append(s.second.value(0));
      else if (s.first == kFileOpen)
        programs.append(s.second.value(0));
      EXPECT_NE(s.first, FindCommandByName("Util.Log")) << "no call of another shape";
    }
    // A double quote is what makes a line unwritable. Backslashes, brackets, semicolons and line
    // feeds have to come through unchanged.
    const bool writable = !value.contains('"');
    const QStringList warnings = CProject::Instance()->GetWarnings();
    if (writable) {
      EXPECT_EQ(programs, QStringList{value});
      // With a line feed the two lines part ways: File.Open still gets the exact value, while
      // SetDevice is refused with a warning.
      if (value.contains('\n'))
        EXPECT_FALSE(warnings.filter("Project.SetDevice refused").isEmpty()) << "the probe never sees a line feed";
      else
        EXPECT_EQ(devices, QStringList{value});
    } else {
      EXPECT_TRUE(devices.isEmpty());
      EXPECT_TRUE(programs.isEmpty());
      // Two warnings, one for the SetDevice line and one for the File.Open line.
      EXPECT_EQ(CProject::Instance()->GetWarnings().filter("left out of the project").size(), 2)
          << qPrintable(CProject::Instance()->GetWarnings().join('|'));
    }
  }
  CProject::Instance()->SetDataFile(QString());
}

// ---- Warnings and the project's life -------------------------------------------------

class ProjectLife : public SettingLines {};

TEST_F(ProjectLife, DuplicateCommands)
{
  ASSERT_EQ(KScript::Parse(NewProject({"Project.SetDevice (\"A\");", "Project.SetDevice (\"B\");",
                                       "// Project.SetDevice (\"C\");", "Project.AddSvdFile (\"a\");",
                                       "Project.AddSvdFile (\"b\");", "Project.SetTargetIF (\"SWD\");"})),
            0);
  // Two commands occur more than once, but AddSvdFile may be repeated. SetDevice is named once,
  // not once for each occurrence.
  EXPECT_EQ(CProject::Instance()->GetDuplicateCommands(), QStringList{"Project.SetDevice"});
  EXPECT_EQ(CProject::Instance()->GetWarnings().filter("project command specified twice: Project.SetDevice").size(), 1);
}

TEST_F(ProjectLife, WarningsAreShownOncePerProject)
{
  QTemporaryDir dir;
  // The option has to be set before GetLogFilePath is called in the next line. It is global, so
  // the end of the test clears it.
  g_CmdLineOptions.logFile = dir.filePath("program.log");
  ASSERT_TRUE(OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath()));
  CProject* project = CProject::Instance();
  project->AddWarning("Some Warning");
  project->AddWarning("some warning");
  project->AddWarning("other");
  // The list has the newest warning first and keeps both spellings; letter case is ignored when
  // reporting. Of the three entries, two are therefore shown.
  EXPECT_EQ(project->GetWarnings(), (QStringList{"other", "some warning", "Some Warning"}));
  EXPECT_EQ(project->ReportWarnings(), 2) << "letter case does not make a text new";
  EXPECT_EQ(project->ReportWarnings(), 0);
  ASSERT_LT(KScript::Parse("void OnProjectLoad (void) { int (\n"), 0);
  // The script error follows the same rule: shown at the first request, then not again until
  // Clear.
  EXPECT_EQ(project->ReportScriptError(), 1);
  EXPECT_EQ(project->ReportScriptError(), 0);
  project->Clear();
  EXPECT_TRUE(project->GetWarnings().filter("other").isEmpty()) << "Clear empties the pending warnings";
  project->AddWarning("other");
  EXPECT_EQ(project->ReportWarnings(), 2) << "after Clear the texts are shown again (with the script error)";
  // Buffered lines must reach the file before it is closed and read back.
  FlushLogBuffer();
  CloseOutputFile(OUTPUT_FILE_PROGRAM_LOG);
  const QString log = ReadTextFile(dir.filePath("program.log"));
  // Two of the ReportWarnings calls had something new to show, the one before Clear and the one
  // after it. "other" was among the texts both times and appears in the log with a capital.
  EXPECT_EQ(log.count("[W] Project warning (2074)"), 2) << qPrintable(log);
  EXPECT_EQ(log.count("[W] Other"), 2);
  g_CmdLineOptions.logFile.clear();
}

TEST_F(ProjectLife, ClearWithoutFileAndDeferredOpens)
{
  CProject* project = CProject::Instance();
  QObject context;
  Emissions aboutToClose, closed, modified, aboutToOpen, opened;
  Record(project, &CProject::AboutToClose, &aboutToClose, &context);
  Record(project, &CProject::Closed, &closed, &context);
  Record(project, &CProject::ModifiedChanged, &modified, &context);
  Record(project, &CProject::AboutToOpen, &aboutToOpen, &context);
  Record(project, &CProject::Opened, &opened, &context);
  // No file is open yet, so there is nothing to close and neither closing signal may come. The
  // modified state is still announced, once, and a project without a file counts as loaded.
  project->Clear();
  EXPECT_EQ(aboutToClose.Count(), 0);
  EXPECT_EQ(closed.Count(), 0);
  ASSERT_EQ(modified.Count(), 1);
  EXPECT_EQ(modified.args[0], "false");
  EXPECT_TRUE(project->IsLoaded());

  QTemporaryDir dir;
  const QString first = dir.filePath("first.tdebug");
  const QString second = dir.filePath("second.tdebug");
  WriteFile(first, "void OnProjectLoad (void) {\n}\n");
  WriteFile(second, "void OnProjectLoad (void) {\n}\n");
  project->Open(first);
  // Both calls announce themselves at once with AboutToOpen, but the opening waits for the event
  // loop. The second path replaces the first before that, so a single Opened comes, for the second
  // file.
  project->Open(second);
  EXPECT_EQ(aboutToOpen.Count(), 2);
  ASSERT_TRUE(opened.Wait(5000));
  EXPECT_EQ(opened.Count(), 1);
  EXPECT_EQ(opened.args[0], second);
  EXPECT_EQ(project->GetFilePath(), second);
  project->Clear();
  // Now a file is open, so the same call emits both closing signals.
  EXPECT_EQ(aboutToClose.Count(), 1);
  EXPECT_EQ(closed.Count(), 1);

  project->Open(dir.filePath("missing.tdebug"));
  // Opened is emitted for a missing file too. Listeners have to ask IsLoaded to learn whether the
  // open worked.
  ASSERT_TRUE(opened.Wait(5000));
  EXPECT_FALSE(project->IsLoaded());
}

// An open asked for while a script function runs happens once it returns.
TEST_F(ProjectLife, AnOpenDuringAScriptFunctionWaitsForIt)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("next.tdebug");
  WriteFile(path, "void OnProjectLoad (void) {\n}\n");
  CProject* project = CProject::Instance();
  QObject context;
  Emissions opened;
  Record(project, &CProject::Opened, &opened, &context);
  bool openedWhileRunning = false;
  // F calls Util.Sleep, so this handler runs in the middle of the script function. An open carried
  // out here would replace the script while it is still running.
  window.SetHandler([&](int n) {
    if (n != FindCommandByName("Util.Sleep"))
      return;
    project->Open(path);
    // Let the open timer fire a few times while the function still runs.
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    openedWhileRunning = opened.Count() > 0;
  });
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) {\n}\nint F (void) { Util.Sleep(0); return 1; }\n"), 0);
  U64 result = 0;
  // Returns after F has ended, so from here on the open may happen.
  KScript::CallFunction("F", 0, 0, nullptr, &result);
  EXPECT_FALSE(openedWhileRunning);
  // The open may already be done by now, and Wait accepts new emissions alone, so the count is
  // checked first.
  ASSERT_TRUE(opened.Count() > 0 || opened.Wait(5000));
  EXPECT_EQ(project->GetFilePath(), path);
}

// An open asked for while another is being opened, whose windows run an
// event loop (as a dock layout does), happens once that open has ended.
TEST_F(ProjectLife, AnOpenDuringAnOpenWaitsForIt)
{
  QTemporaryDir dir;
  const QString first = dir.filePath("first.tdebug");
  const QString second = dir.filePath("second.tdebug");
  WriteFile(first, "void OnProjectLoad (void) {\n}\n");
  WriteFile(second, "void OnProjectLoad (void) {\n}\n");
  CProject* project = CProject::Instance();
  QObject context;
  Emissions opened;
  // Connected ahead of the handler below, so a path is already recorded when that handler starts
  // its own event loop.
  Record(project, &CProject::Opened, &opened, &context);
  // Is above zero while a handler of Opened is still running. A path that arrives then belongs to
  // an open nested in another one and is noted in openedInside.
  int depth = 0;
  QStringList openedInside;
  QObject::connect(project, &CProject::Opened, &context, [&](const QString& path) {
    if (depth > 0)
      openedInside << path;
    ++depth;
    if (path == first) {
      project->Open(second);
      // The open timer fires twice while the windows take the project.
      auto* timer = project->findChild<QTimer*>(QStringLiteral("openTimer"));
      ASSERT_NE(timer, nullptr);
      int fired = 0;
      const QMetaObject::Connection counting = QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
      QElapsedTimer guard;
      guard.start();
      // Two timeouts show that the second open had its chance during the first and was put off.
      // The guard ends the loop if the timer stops firing.
      while (fired < 2 && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      // The counting connection has no context object and refers to a local variable, so it must
      // end before the handler returns.
      QObject::disconnect(counting);
    }
    --depth;
  });
  project->Open(first);
  ASSERT_TRUE(opened.Wait(5000));
  // The second open may have followed within the wait above, hence the count before another wait.
  ASSERT_TRUE(opened.Count() > 1 || opened.Wait(5000));
  // Joined to one text so that a failure prints the paths that were opened too early.
  EXPECT_EQ(openedInside.join(QLatin1Char('|')).toStdString(), "");
  EXPECT_EQ(opened.args, (QList<QString>{first, second}));
  EXPECT_EQ(project->GetFilePath(), second);
}

}  // namespace
