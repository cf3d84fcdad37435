// Projects through the main window: opening while a session runs or while
// another project opens, a script that does not parse (its error said with
// its own open, its text written by Save Project As), the variables every
// open and creation resets, the source-path statistics, the default CPU
// register file, the projects the command line makes, the user file that a
// closing project writes and an opening one reads back, and where the
// project's warnings are shown.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/SysVars.h"
#include "core/ConfirmedPaths.h"
#include "core/CmdLineOptions.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/RegisterSet.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/files/FileFinder.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/framework/HeaderTestWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/framework/MessageBox.h"

#include <QListWidget>
#include <QRegularExpression>

#include <QAbstractButton>
#include <QDialogButtonBox>

namespace {

class ProjectsInWindow : public DriverSession {
protected:
  // A project made in memory stays modified: later cases would be asked to save it.
  void TearDown() override
  {
    CProject::Instance()->SetModified(false);
    DriverSession::TearDown();
  }
  QString PathIn(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  QString WriteProject(const QString& name, const QString& text) const
  {
    const QString path = PathIn(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    return path;
  }
  // Opens the project and waits until its open timer has loaded it.
  void OpenAndWait(const QString& path)
  {
    m_window->OpenProject(path);
    WaitForOpen();
  }
  static void WaitForOpen()
  {
    ASSERT_TRUE(ProcessEventsUntil([] { return CProject::Instance()->GetPendingOpenPath().isEmpty(); }));
    QCoreApplication::processEvents();
  }
  // What the console printed since the last call.
  QString NewConsoleText()
  {
    const QString text = DrainedConsoleText();
    const QString added = text.mid(m_consoleSeen);
    m_consoleSeen = text.size();
    return added;
  }
  static QByteArray FileBytes(const QString& path)
  {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The session a failed open or a save must leave alone: the program, the
  // breakpoints, the target.
  static std::string SessionState()
  {
    CDevice* device = CDevice::Instance();
    const QString program = CProject::Instance()->GetDataFilePath();
    return QStringLiteral("program=%1 elf=%2 breakpoints=%3 connected=%4")
      .arg(program.isEmpty() ? QStringLiteral("none") : program)
      .arg(ELF_CurrentFile.load() ? 1 : 0)
      .arg(device->GetBreakpointCount())
      .arg(device->Connected.load() ? 1 : 0)
      .toStdString();
  }
  // The demo project as the repository holds it (line ends and all), opening
  // the test firmware with the build's core plug-in; broken, without the brace
  // that closes OnProjectLoad.
  static QString DemoProjectText(bool broken)
  {
    QFile demo(QStringLiteral(TARSUS_SOURCE_DIR "/firmware/demo/Demo.tdebug"));
    if (!demo.open(QIODevice::ReadOnly))
      return QString();
    QString text = QString::fromUtf8(demo.readAll());
    const QString eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    text.replace(QRegularExpression(QStringLiteral(R"(File\.Open \("[^"]*"\);)")),
                 QStringLiteral("File.Open (\"%1\");").arg(Elf()));
    text.replace(QStringLiteral("  Project.SetDevice"),
                 QStringLiteral("  Project.SetCorePlugin (\"%1\");%2  Project.SetDevice").arg(TARSUS_CORE_PLUGIN_PATH, eol));
    if (broken) {
      const int body = text.indexOf(QLatin1String("void OnProjectLoad (void) {"));
      const int brace = body < 0 ? -1 : text.indexOf(QLatin1String("\n}"), body);
      if (brace < 0)
        return QString();
      text.remove(brace + 1, 1);
    }
    return text;
  }

  int m_consoleSeen = 0;
};

QString LoggingProject(const QString& word)
{
  return QStringLiteral("void OnProjectLoad (void) {\n  Util.Log (\"%1 loaded\");\n}\n").arg(word);
}

struct SessionAnswerCase {
  const char* answer;
  bool opens;
};

TEST_F(ProjectsInWindow, OpeningWhileConnectedWaitsForTheDisconnectOrChangesNothing)
{
  TARSUS_REQUIRE_FIRMWARE();
  const SessionAnswerCase cases[] = {{"No", false}, {"Yes", true}};
  for (const SessionAnswerCase& c : cases) {
    LoadProject(Elf(), QStringLiteral("void AfterTargetDisconnect (void) {\n  Util.Log (\"after disconnect\");\n}\n"));
    const QString first = KScript::GetFilePath();
    Run({"Debug.Start"});
    ASSERT_TRUE(CDevice::Instance()->Connected.load());
    const QString second = WriteProject("second.tdebug", LoggingProject("second"));
    NewConsoleText();
    const QStringList out = Run({QStringLiteral("#answer %1").arg(c.answer), "File.Open " + second});
    const QString said = NewConsoleText();
    EXPECT_TRUE(out.contains("= BOX Stop Debugging: Close this Session?")) << c.answer;
    EXPECT_EQ(CDevice::Instance()->Connected.load(), !c.opens) << c.answer;
    EXPECT_EQ(KScript::GetFilePath(), c.opens ? second : first) << c.answer;
    EXPECT_EQ(said.count("second loaded"), c.opens ? 1 : 0) << said.toStdString();
    if (c.opens) {
      EXPECT_LT(said.indexOf("after disconnect"), said.indexOf("second loaded")) << said.toStdString();
    } else {
      EXPECT_FALSE(said.contains("after disconnect")) << said.toStdString();
      Run({"Debug.Stop"});
    }
  }
}

struct NotParsedCase {
  const char* name;
  const char* text;
  const char* error;  // the script host's, which the warning names with the file
};

// The failure names the project file the error is in.
TEST_F(ProjectsInWindow, AScriptThatDoesNotParseStopsBeforeOnProjectLoad)
{
  const NotParsedCase cases[] = {
    {"a brace too many", "void OnProjectLoad (void) {\n  Util.Log (\"never\");\n}\n}\n", "syntax error at line 4"},
    {"no OnProjectLoad", "void Other (void) {\n  Util.Log (\"never\");\n}\n",
     "Required user function missing: void OnProjectLoad (void);"},
  };
  m_window->show();
  for (const NotParsedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString broken = WriteProject("broken.tdebug", c.text);
    CConsoleWindow::Instance()->hide();
    const QString all = Run({"File.Open " + broken}).join('\n');
    const QString failure =
      QStringLiteral("Project warning (2074): script interpretation failure: %1 in %2.").arg(c.error, broken);
    EXPECT_EQ(GetCommandStatusText(kFileOpen).toStdString(), "") << "File.Open's call had ended";
    EXPECT_EQ(all.count(failure, Qt::CaseInsensitive), 1) << all.toStdString();
    EXPECT_FALSE(all.contains("never")) << all.toStdString();
    EXPECT_TRUE(CConsoleWindow::Instance()->isVisible());
  }
}

struct SaveAfterFailureCase {
  const char* name;
  const char* target;  // empty: the project's own file
  const char* saved;   // the file the save writes
};

// A project whose script did not parse keeps its text: Save Project As
// writes that text, over its own file or under another name, and the file
// opens again with the same failure; the session stays as the failed open
// left it.
TEST_F(ProjectsInWindow, SavingAProjectThatDidNotParseWritesItsText)
{
  TARSUS_REQUIRE_FIRMWARE();
  const QString broken = DemoProjectText(true);
  ASSERT_FALSE(broken.isEmpty());
  const SaveAfterFailureCase cases[] = {
    {"its own file", "", "Bad.tdebug"},
    {"another name", "Other.tdebug", "Other.tdebug"},
    {"a name without extension", "Third", "Third.tdebug"},
  };
  for (const SaveAfterFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = WriteProject("Bad.tdebug", broken);
    Run({"File.Open " + path});
    const QString failure = KScript::GetLastError();
    ASSERT_TRUE(failure.startsWith("unexpected end of file looking for '}' at line ")) << failure.toStdString();
    const std::string session = SessionState();
    EXPECT_EQ(session, "program=none elf=0 breakpoints=0 connected=0");

    const QString target = *c.target ? PathIn(c.target) : path;
    const QString saved = PathIn(c.saved);
    NewConsoleText();
    Run({"File.SaveProjectAs " + target});
    const QString said = NewConsoleText();
    EXPECT_FALSE(said.contains("File.SaveProjectAs (\"" + target + "\"):")) << said.toStdString();
    // Byte for byte: the demo's line ends are the ones a project is written with.
    const QByteArray bytes = broken.toUtf8();
    EXPECT_TRUE(FileBytes(saved) == bytes) << FileBytes(saved).size() << " bytes, not " << bytes.size();
    EXPECT_TRUE(FileBytes(path) == bytes) << FileBytes(path).size() << " bytes, not " << bytes.size();
    EXPECT_EQ(KScript::GetFilePath(), saved);
    EXPECT_FALSE(CProject::Instance()->IsModified());
    EXPECT_EQ(SessionState(), session);

    Run({"File.Open " + saved});
    EXPECT_EQ(KScript::GetLastError(), failure) << "read back as the user wrote it";
    EXPECT_EQ(SessionState(), session);
  }
}

struct NextOpenCase {
  const char* name;
  bool nextParses;
  const char* nextError;  // the next open's own failure; empty when it parses
};

// A failed open's error is said once, with that open: the next open, of a
// project that parses or of another that does not, says only what is its own.
TEST_F(ProjectsInWindow, AFailedOpensErrorStaysWithThatOpen)
{
  TARSUS_REQUIRE_FIRMWARE();
  const NextOpenCase cases[] = {
    {"a project that parses", true, ""},
    {"another that does not parse", false, "syntax error at line 3"},
  };
  for (const NextOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString bad = WriteProject("Bad.tdebug", DemoProjectText(true));
    NewConsoleText();
    Run({"File.Open " + bad});
    const QString first = NewConsoleText();
    EXPECT_EQ(first.count("Project warning (2074): script interpretation failure: unexpected end of file"), 1)
      << first.toStdString();

    const QString next = c.nextParses ? WriteProject("Demo.tdebug", DemoProjectText(false))
                                      : WriteProject("Next.tdebug", "void OnProjectLoad (void) {\n}\n}\n");
    Run({"File.Open " + next});
    const QString said = NewConsoleText();
    EXPECT_FALSE(said.contains("unexpected end of file")) << said.toStdString();
    EXPECT_FALSE(said.contains("File.Open (\"" + next + "\"):")) << said.toStdString();
    EXPECT_EQ(said.count("Project warning (2074)"), c.nextParses ? 0 : 1) << said.toStdString();
    if (!c.nextParses)
      EXPECT_EQ(said.count(c.nextError), 1) << said.toStdString();
    EXPECT_EQ(KScript::GetFilePath(), next);
    EXPECT_EQ(SessionState(), c.nextParses ? "program=" + Elf().toStdString() + " elf=1 breakpoints=0 connected=0"
                                           : "program=none elf=0 breakpoints=0 connected=0");
  }
}

struct OpenDuringOpenCase {
  const char* name;
  bool itself;  // else it opens another project
};

// A project whose OnProjectLoad opens a project, itself or another, opens
// once: the second open, which would run inside the first, is refused with
// an error naming both files.
TEST_F(ProjectsInWindow, AProjectOpenedWhileOneIsOpeningIsRefused)
{
  const OpenDuringOpenCase cases[] = {{"itself", true}, {"another project", false}};
  for (const OpenDuringOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString first = PathIn("first.tdebug");
    const QString second = c.itself ? first : WriteProject("second.tdebug", LoggingProject("second"));
    WriteProject("first.tdebug", QStringLiteral("void OnProjectLoad (void) {\n"
                                                "  Util.Log (\"first loaded\");\n"
                                                "  File.Open (\"%1\");\n"
                                                "}\n")
                                   .arg(second));
    // Opens that went on would never end: a few, and the files are taken away.
    constexpr int kEnough = 4;
    int opens = 0;
    QObject context;
    QObject::connect(CProject::Instance(), &CProject::AboutToOpen, &context, [&opens, first, second](QString) {
      if (++opens == kEnough) {
        QFile::remove(first);
        QFile::remove(second);
      }
    });
    NewConsoleText();
    Run({"File.Open " + first});
    const QString said = NewConsoleText();
    EXPECT_EQ(opens, 1) << said.toStdString();
    EXPECT_EQ(said.count("first loaded"), 1) << said.toStdString();
    EXPECT_FALSE(said.contains("second loaded")) << said.toStdString();
    const QString refusal =
      QStringLiteral("Project \"%1\" not opened: project \"%2\" is being opened").arg(second, first);
    EXPECT_EQ(said.count(refusal), 1) << said.toStdString();
    EXPECT_EQ(KScript::GetFilePath(), first);
    EXPECT_TRUE(CProject::Instance()->IsLoaded());
    EXPECT_TRUE(CProject::Instance()->GetPendingOpenPath().isEmpty());
    EXPECT_EQ(SessionState(), "program=none elf=0 breakpoints=0 connected=0");
  }
}

struct SaveWithoutTextCase {
  const char* name;
  const char* projectText;  // null: a new project of a fresh start
  bool written;             // else refused, saying why
};

// A project that gives no text is saved as a project the program reads back
// (a new one gets its setup's text), or not at all: never as an empty file
// in place of the user's.
TEST_F(ProjectsInWindow, AProjectWithoutTextIsNeverSavedAsAnEmptyFile)
{
  const SaveWithoutTextCase cases[] = {
    {"a new project", nullptr, true},
    {"an empty project file", "", false},
  };
  for (const SaveWithoutTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.projectText) {
      Run({"File.Open " + WriteProject("empty.tdebug", c.projectText)});
    } else {
      KScript::Reset();
      Run({"File.NewProject"});
    }
    const QString saved = PathIn("saved.tdebug");
    QFile::remove(saved);
    const QString said = Run({"File.SaveProjectAs " + saved}).join('\n');
    EXPECT_EQ(QFileInfo::exists(saved), c.written) << said.toStdString();
    if (c.written) {
      EXPECT_EQ(KScript::Load(saved), 0) << KScript::GetLastError().toStdString();
    } else {
      EXPECT_TRUE(said.contains("File.SaveProjectAs (\"" + saved +
                                "\"): nothing to save: the project file could not be read or is empty"))
        << said.toStdString();
    }
  }
}

// Each way to a new project starts the break symbol, the sampling speed and
// the trace source from where a new project starts.
TEST_F(ProjectsInWindow, OpenAndCreationResetTheProjectOwnedVariables)
{
  const QString project = WriteProject("vars.tdebug", LoggingProject("vars"));
  const struct {
    const char* way;
    std::function<void()> run;
  } ways[] = {
    {"open", [&] { OpenAndWait(project); }},
    {"creation", [&] { m_window->CreateProject(QString(), {"Util.Log (\"created\");"}, false); }},
  };
  for (const auto& w : ways) {
    SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "other_main", false);
    SysVarSetValue(GetSysVar(VAR_HSS_SPEED), 50, false);
    SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 1, false);
    w.run();
    EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)).toStdString(), "main") << w.way;
    EXPECT_EQ(GetPrefValue(VAR_HSS_SPEED), 1000) << w.way;
    EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), 0) << w.way;
  }
}

struct ResolutionCase {
  int resolved;
  int missing;
  const char* lines;
};

TEST_F(ProjectsInWindow, ResolutionCountsPrintOneLineEachAboveZero)
{
  const ResolutionCase cases[] = {
    {0, 3, "3 source files not found"},
    {2, 0, "2 source file paths resolved"},
    {1, 2, "1 source file paths resolved|2 source files not found"},
  };
  CFileFinder* finder = CFileFinder::Instance();
  for (const ResolutionCase& c : cases) {
    finder->Clear();
    for (int i = 0; i < c.resolved; ++i) {
      const QString path = PathIn(QStringLiteral("found%1.c").arg(i));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      finder->Resolve(path);
    }
    for (int i = 0; i < c.missing; ++i)
      finder->Resolve(QStringLiteral("/no/such/dir/missing%1.c").arg(i));
    int reported = 0;
    const QMetaObject::Connection counting =
      QObject::connect(finder, &CFileFinder::SrcFileResStatsChanged, [&reported] { ++reported; });
    NewConsoleText();
    ASSERT_TRUE(ProcessEventsUntil([&reported] { return reported > 0; }));
    QObject::disconnect(counting);
    QStringList lines = NewConsoleText().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.join('|').toStdString(), c.lines);
  }
  finder->Clear();
}

// The file the core plug-in names as a core's default CPU register-set file.
QByteArray g_defaultCpuFile;

int NameDefaultCpuFile(U32, char* path, U32 size)
{
  qstrncpy(path, g_defaultCpuFile.constData(), size);
  return 0;
}

// A project created while no CPU description gives the registers loads the
// file the core plug-in names for the core, saying so as information: a
// project without such a file is the usual case, not a fault.
TEST_F(ProjectsInWindow, ADefaultCpuFileIsLoadedWithANote)
{
  QAction* addSvd = m_window->findChild<QAction*>(GetCommandRecord(kProjAddSvdFile).ActionName);
  ASSERT_TRUE(addSvd);
  const QString cpuFile = WriteProject("Cortex-M4.svd", "<device/>");
  g_defaultCpuFile = cpuFile.toUtf8();
  const CORE_PLUGIN_API* loaded = Core::GetPluginApi();
  CORE_PLUGIN_API api = loaded ? *loaded : CORE_PLUGIN_API{};
  api.GetCpuSVDFile = NameDefaultCpuFile;
  Core::SetPluginApi(&api);
  RegisterSet& registers = m_window->GetRegisterSet();
  registers.SetCpuDescription(false);
  QStringList added;
  const QMetaObject::Connection recording =
    QObject::connect(m_window, &CWindow::ActionTriggered, [&added, addSvd](QAction* a) {
      // Before the handler: the console's echo clears the arguments after it.
      if (a == addSvd)
        added << GetCommandArgs(kProjAddSvdFile);
    });
  NewConsoleText();
  m_window->CreateProject(QString(), {"Util.Log (\"created\");"}, false);
  const QString said = NewConsoleText();
  EXPECT_TRUE(said.contains("No CPU register description file in the project: loading the core's default, " +
                            cpuFile))
    << said.toStdString();
  EXPECT_FALSE(said.contains("warning")) << said.toStdString();
  EXPECT_EQ(added, QStringList{cpuFile});

  // A register set that has a CPU description needs none.
  registers.SetCpuDescription(true);
  m_window->CreateProject(QString(), {"Util.Log (\"created\");"}, false);
  const QString again = NewConsoleText();
  EXPECT_FALSE(again.contains("CPU register description")) << again.toStdString();
  EXPECT_EQ(added.size(), 1);
  QObject::disconnect(recording);
  Core::SetPluginApi(loaded);
}

// ---- The command line ----

class CommandLineProjects : public ProjectsInWindow {
protected:
  void TearDown() override
  {
    g_CmdLineOptions = m_savedOptions;
    CProject::Instance()->SetCreatedFromCommandLine(false);
    ProjectsInWindow::TearDown();
  }
  void Parse(const QStringList& words)
  {
    // The device's core plug-in loads from the build, as beside the program.
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    CProject::Instance()->SetCorePluginPath(TARSUS_CORE_PLUGIN_PATH);
    ParseCommandLine(&g_CmdLineOptions, QStringList{"tarsus"} + words);
  }

  CmdLineOptions m_savedOptions = g_CmdLineOptions;
};

TEST_F(CommandLineProjects, DeviceHostAndTargetInterfaceCreateTheProjectInMemory)
{
  Parse({"-device", "MPS2-AN386", "-usb", "-if", "SWD"});
  EXPECT_TRUE(m_window->CreateProjectFromCmdLine());
  EXPECT_TRUE(KScript::GetFilePath().isEmpty());
  EXPECT_TRUE(CProject::Instance()->IsModified());
  const QString text = KScript::GetScriptText();
  EXPECT_TRUE(text.contains("Project.SetDevice (\"MPS2-AN386\");")) << text.toStdString();
  EXPECT_TRUE(text.contains("Project.SetTargetIF (\"SWD\");")) << text.toStdString();
  Run({});
  EXPECT_STREQ(CDevice::Instance()->GetConfig().DeviceName, "MPS2-AN386");
}

TEST_F(CommandLineProjects, AMissingTargetInterfaceIsTheOnlyLine)
{
  const QString before = KScript::GetFilePath();
  Parse({"-device", "MPS2-AN386", "-usb"});
  NewConsoleText();
  EXPECT_FALSE(m_window->CreateProjectFromCmdLine());
  Run({});
  const QStringList lines = NewConsoleText().split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.join('|').toStdString(),
            "Failed to create project from command line arguments: required argument \"target interface\" is "
            "missing.");
  EXPECT_FALSE(IsCorePluginLoaded()) << "no plug-in for a project that is not made";
  EXPECT_EQ(KScript::GetFilePath(), before);
}

TEST_F(CommandLineProjects, AnExistingProjectFileGetsItsSettingsRewrittenAndOpens)
{
  const QString path = WriteProject("cmdline.tdebug", QStringLiteral("void OnProjectLoad (void) {\n"
                                                                     "  Project.SetCorePlugin (\"%1\");\n"
                                                                     "  Project.SetDevice (\"Other\");\n"
                                                                     "  Util.Log (\"kept\");\n"
                                                                     "}\n")
                                                         .arg(TARSUS_CORE_PLUGIN_PATH));
  Parse({"-device", "MPS2-AN386", "-usb", "-if", "SWD", "-project", path});
  NewConsoleText();
  QStringList warned;
  ModalAnswer<CWarningsDialog> warnings([&warned](CWarningsDialog* dialog) {
    for (int i = 0; i < dialog->GetList()->count(); ++i)
      warned << dialog->GetList()->item(i)->text();
    dialog->reject();
  });
  EXPECT_TRUE(m_window->CreateProjectFromCmdLine());
  const QStringList out = Run({});
  EXPECT_EQ(warned.join('|').toStdString(), "");
  const QString said = NewConsoleText();
  EXPECT_FALSE(out.join('\n').contains("= BOX")) << out.join('\n').toStdString() << said.toStdString()
                                                << CProject::Instance()->GetWarnings().join('|').toStdString();
  EXPECT_TRUE(said.contains("Project settings were written to the project file")) << said.toStdString();
  EXPECT_EQ(said.count("kept"), 1) << said.toStdString();
  EXPECT_EQ(KScript::GetFilePath(), path);
  // The generated lines take the place of the old device line; the others stay.
  const QString golden = QStringLiteral(
                           "void OnProjectLoad (void) {\n"
                           "  Project.SetDevice (\"MPS2-AN386\");\n"
                           "  Project.SetHostIF (\"USB\", \"\");\n"
                           "  Project.SetTargetIF (\"SWD\");\n"
                           "  Project.SetCorePlugin (\"%1\");\n"
                           "  Util.Log (\"kept\");\n"
                           "}\n")
                           .arg(TARSUS_CORE_PLUGIN_PATH);
  EXPECT_EQ(ReadTextFile(path).toStdString(), golden.toStdString());
}

// ---- The user file ----

TEST_F(ProjectsInWindow, TheUserFileBringsBackADockTheFilterBarAndTheColumns)
{
  auto* table = new HeaderTestWindow("Test Table", {{"Name", 0, 0}, {"Value", 0, 0}, {"Type", 0, 0}}, true);
  auto* dock = new CDockWindow(m_window);
  dock->setObjectName("dockWidgetTestTable");
  dock->setWidget(table);
  m_window->addDockWidget(Qt::BottomDockWidgetArea, dock);
  m_window->AddWindow(table);
  m_window->show();
  dock->show();
  {
    // What the first show of the window opens (the wizard) is not this case's.
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_window->IsFirstShowDone(); }));
  }
  const QString project = WriteProject("layout.tdebug", LoggingProject("layout"));
  OpenAndWait(project);

  // The state the project closes with.
  m_window->addDockWidget(Qt::LeftDockWidgetArea, dock);
  m_window->resizeDocks({dock}, {260}, Qt::Horizontal);
  table->SetFilterBarShown(true);
  table->Header()->hideSection(1);
  QCoreApplication::processEvents();
  const int width = dock->width();
  CProject::Instance()->Clear();
  const QString userFile = CProject::GetUserFilePath(project);
  const QString written = ReadTextFile(userFile);
  EXPECT_TRUE(written.contains("OpenWindow=\"dockWidgetTestTable\", DockArea=LEFT")) << written.toStdString();
  EXPECT_FALSE(written.contains("OpenWindow=\"MainWindow\"")) << "windows outside docks write nothing";
  EXPECT_TRUE(written.contains("FilterBarShown=1")) << written.toStdString();
  EXPECT_TRUE(written.contains("TableHeader=")) << written.toStdString();

  // Changed in between; the opening brings the written state back.
  m_window->addDockWidget(Qt::BottomDockWidgetArea, dock);
  table->SetFilterBarShown(false);
  table->Header()->showSection(1);
  OpenAndWait(project);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
  EXPECT_EQ(dock->width(), width);
  EXPECT_TRUE(table->IsFilterBarShown());
  EXPECT_TRUE(table->Header()->isSectionHidden(1));
  EXPECT_FALSE(table->Header()->isSectionHidden(2));
}

struct WarningsShownCase {
  const char* name;
  bool fromFile;  // opened from its file, else created as the command line does
  bool dialogOn;  // the preference that allows the warnings dialog
  bool inDialog;
  bool inConsole;
};

// A project's warnings, such as a program file that is missing, reach the
// user in the warnings dialog or, where none is shown, in the console.
TEST_F(ProjectsInWindow, WarningsWithoutTheDialogGoToTheConsole)
{
  const QString missing = PathIn("missing.elf");
  const QString line = QStringLiteral("File.Open (\"%1\");").arg(missing);
  const QString project = WriteProject("warned.tdebug", "void OnProjectLoad (void) {\n  " + line + "\n}\n");
  const I64 dialogBefore = GetPrefValue(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  const WarningsShownCase cases[] = {
    {"command line", false, true, false, true},
    {"dialog turned off", true, false, false, true},
    {"dialog", true, true, true, false},
  };
  for (const WarningsShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    SysVarSetValue(GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG), c.dialogOn ? 1 : 0, false);
    QStringList listed;
    ModalAnswer<CWarningsDialog> answer([&listed](CWarningsDialog* d) {
      for (int i = 0; i < d->GetList()->count(); ++i)
        listed << d->GetList()->item(i)->text();
      d->GetButtonBox()->button(QDialogButtonBox::Ignore)->click();
    });
    NewConsoleText();
    if (c.fromFile)
      OpenAndWait(project);
    else
      m_window->CreateProject(QString(), {line}, false);
    // Made in memory, it would ask to be saved when the next one opens.
    CProject::Instance()->SetModified(false);
    const QString said = NewConsoleText();
    // The finder's own note of the missing path ("File not found: ...") is not the warning.
    EXPECT_EQ(said.contains("Project warning (2070): file not found: " + missing), c.inConsole) << said.toStdString();
    EXPECT_EQ(listed.filter("file not found: " + missing).size(), c.inDialog ? 1 : 0) << listed.join('\n').toStdString();
    EXPECT_TRUE(CProject::Instance()->GetWarnings().isEmpty());
  }
  SysVarSetValue(GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG), dialogBefore, false);
}

}  // namespace
