// The source window's lines of the user file in the real main window, with
// a project the test writes for the demo firmware: the tabs a closing
// project writes, the tabs an opening one brings back, the lines a session
// that keeps its open files leaves alone, and the counters' state. Then, on
// the halted simulated target, lines added or removed above a breakpoint
// move it, the engine's addresses following gdb's "info line".
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SettingsFile.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ModalAnswer.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <set>

namespace {

const QString kSrcUserDemoDir = QStringLiteral(TARSUS_SOURCE_DIR "/firmware/demo/");

class SrcUserFile : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    SysVarSetValue(GetSysVar(PREF_SESSION_SAVE_FLAGS), 0, false);
    SysVarSetValue(GetSysVar(PREF_SHOW_SRC_CODE_PROFILE), 0, false);
    SysVarSetValue(GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 1, false);
    CProject::Instance()->SetModified(false);
    TypedConsoleSession::TearDown();
  }

  static CSourceWindow* Source() { return CMainWindow::Instance()->GetSourceWindow(); }

  static bool RunUntil(const std::function<bool()>& done)
  {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }

  // Shown, as a user sees it; whatever its first show opens is dismissed.
  void ShowMainWindow()
  {
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    CMainWindow::Instance()->show();
    ASSERT_TRUE(RunUntil([] { return CMainWindow::Instance()->IsFirstShowDone(); }));
  }

  // A project that opens the demo firmware.
  QString WriteProject()
  {
    const QString path = m_dir.filePath("demo.tdebug");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n}\n")
                   .arg(QString::fromStdString(Elf()))
                   .toUtf8());
    return path;
  }
  static void OpenProject(const QString& path)
  {
    // The project names no device: its warnings are not this test's.
    SysVarSetValue(GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 0, false);
    CMainWindow::Instance()->OpenProject(path);
    ASSERT_TRUE(RunUntil([] { return CProject::Instance()->GetPendingOpenPath().isEmpty(); }));
    QCoreApplication::processEvents();
  }
  static QByteArray ReadBytes(const QString& path)
  {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static QStringList LinesOf(const QByteArray& text, const char* prefix)
  {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text).split('\n'))
      if (line.startsWith(QLatin1String(prefix)))
        lines << line;
    return lines;
  }
  static QStringList TabPaths()
  {
    QStringList paths;
    for (const CSrcFile& file : Source()->GetOpenDocs())
      paths << file.path;
    return paths;
  }
  static QString DocumentLine(const QString& path, int line)
  {
    return QStringLiteral("OpenDocument=\"%1\", FilePath=\"%2\", Line=%3").arg(QFileInfo(path).fileName(), path).arg(line);
  }

  QTemporaryDir m_dir;
};

// Three tabs, the middle one current and scrolled: a closing project writes
// one line each in tab order, its scroll value included, and then the
// window's own line; opening the project again brings the tabs back in
// that order.
TEST_F(SrcUserFile, ClosingWritesTheTabsInOrderAndOpeningBringsThemBack)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  const QString project = WriteProject();
  OpenProject(project);
  const QString main = kSrcUserDemoDir + "main.c", calltree = kSrcUserDemoDir + "calltree.c",
                types = kSrcUserDemoDir + "types.c";
  Source()->Open(main);
  Source()->Open(calltree, DOC_OPEN_APPEND);
  Source()->Open(types, DOC_OPEN_APPEND);
  Source()->SetCurrentTab(1);
  QScrollBar* scroll = Source()->findChild<QScrollBar*>("verticalScrollBar");
  scroll->setValue(10);
  ASSERT_EQ(scroll->value(), 10);

  CProject::Instance()->Clear();
  const QByteArray written = ReadBytes(CProject::GetUserFilePath(project));
  const QStringList lines = QString::fromUtf8(written).split('\n');
  const QStringList documents = LinesOf(written, "OpenDocument");
  EXPECT_EQ(documents, (QStringList{DocumentLine(main, 0), DocumentLine(calltree, 10), DocumentLine(types, 0)}))
      << written.toStdString();
  const QStringList own = LinesOf(written, "OpenWindow=\"Source\"");
  ASSERT_EQ(own.size(), 1) << written.toStdString();
  EXPECT_TRUE(own.first().endsWith(", ExecCountersShown=0")) << own.first().toStdString();
  EXPECT_GT(lines.indexOf(own.first()), lines.indexOf(documents.last()));

  Source()->CloseAll();
  OpenProject(project);
  EXPECT_EQ(TabPaths(), (QStringList{main, calltree, types}));
  EXPECT_EQ(Source()->GetFile(calltree).sliderPos, 10);
  EXPECT_EQ(GetPrefValue(PREF_SHOW_SRC_CODE_PROFILE), 0);
}

// Read into a window that shows a document: the tabs come after it and it
// stays current; a deleted file, a directory and a tab already there are
// passed over; "ExecCountersShown=yes" turns the counters on.
TEST_F(SrcUserFile, ReadingAppendsKeepsTheCurrentTabAndPassesOverMissingFiles)
{
  ShowMainWindow();
  const QString recursion = kSrcUserDemoDir + "recursion.c", main = kSrcUserDemoDir + "main.c",
                systick = kSrcUserDemoDir + "systick.c";
  const QString gone = m_dir.filePath("gone.c");
  {
    QFile file(gone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("int gone;\n");
  }
  ASSERT_TRUE(QFile::remove(gone));
  const QString userFile = m_dir.filePath("read.tdebug.user");
  {
    QFile file(userFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((QStringList{DocumentLine(main, 5), DocumentLine(gone, 0), DocumentLine(m_dir.path(), 0),
                            DocumentLine(recursion, 3), DocumentLine(systick, 0), "OpenDocument=\"x.c\"",
                            "OpenWindow=\"Source\", ExecCountersShown=yes"}
                    .join('\n'))
                   .toUtf8());
  }
  Source()->CloseAll();
  Source()->Open(recursion);
  const CSettingsFile file(userFile);
  Source()->ReadUserSettings(&file);
  EXPECT_EQ(TabPaths(), (QStringList{recursion, main, systick}));
  EXPECT_EQ(Source()->GetActiveFile().path, recursion);
  EXPECT_EQ(Source()->GetFile(main).sliderPos, 5);
  EXPECT_EQ(GetPrefValue(PREF_SHOW_SRC_CODE_PROFILE), 1);
  EXPECT_TRUE(Source()->GetSideBar()->GetShowCounts());
  EXPECT_TRUE(Source()->IsCodeProfileShown());
}

// A session that does not save its open files keeps the previous file's
// "OpenDocument" lines byte for byte, whatever tabs are open; the window's
// own line is written either way.
TEST_F(SrcUserFile, SessionWithoutOpenFilesKeepsThePreviousLines)
{
  ShowMainWindow();
  const QByteArray odd = "OpenDocument=\"\xc3\xb6" "dd.c\",FilePath=\"/nowhere/\xc3\xb6" "dd.c\" ,  Line=3 ";
  const QString previous = QString::fromUtf8(odd) + "\n"
                           "OpenDocument=\"main.c\", FilePath=\"" + kSrcUserDemoDir + "main.c\", Line=12\n"
                           "OpenWindow=\"Source\", ExecCountersShown=1\n";
  const struct {
    U32 flags;
    bool keeps;
  } cases[] = {{4, true}, {4 | 1 | 8, true}, {0xFFFFFFFF, true}, {1 | 2 | 8, false}, {0, false}};
  Source()->CloseAll();
  Source()->Open(kSrcUserDemoDir + "types.c");
  for (const auto& c : cases) {
    const QString path = m_dir.filePath("keep.tdebug.user");
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(previous.toUtf8());
    }
    SysVarSetValue(GetSysVar(PREF_SESSION_SAVE_FLAGS), I64(c.flags), false);
    CMainWindow::Instance()->SaveUserFile(path);
    const QByteArray written = ReadBytes(path);
    const QStringList expected = c.keeps ? LinesOf(previous.toUtf8(), "OpenDocument")
                                         : QStringList{DocumentLine(kSrcUserDemoDir + "types.c", 0)};
    EXPECT_EQ(LinesOf(written, "OpenDocument"), expected) << c.flags << "\n" << written.toStdString();
    EXPECT_EQ(written.contains(odd + '\n'), c.keeps) << c.flags;
    EXPECT_EQ(LinesOf(written, "OpenWindow=\"Source\"").size(), 1) << c.flags;
  }
}

// Lines added above a breakpoint move it down by as many lines; lines
// removed move it back; an edit that keeps the line count and an edit below
// it move nothing. The engine's addresses follow the line (gdb).
TEST_F(SrcUserFile, EditsAboveABreakpointMoveIt)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const auto infoLine = [](int line) {
    const std::string out = tarsus::test::GdbBatch(Elf(), {"info line main.c:" + std::to_string(line)});
    const size_t at = out.find("starts at address ");
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? 0u : static_cast<U32>(std::stoull(out.substr(at + 18), nullptr, 0));
  };
  const auto engine = [] {
    std::set<U32> on;
    for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints())
      if (bp.State == BP_STATE_ON)
        on.insert(bp.Addr);
    return on;
  };
  Type("Break.SetOnSrc main.c:26");
  Type("Break.SetOnSrc main.c:42");
  ASSERT_EQ(engine(), (std::set<U32>{infoLine(26), infoLine(42)}));
  const CSrcLoc line26 = CSrcLoc::FromText("main.c:26", false);
  Source()->Open(CSrcLoc::GetFilePath(line26));
  CSourceEditor* editor = Source()->GetTextEditor();
  ASSERT_EQ(editor->GetFileNo(), line26.file);

  const struct {
    const char* what;
    EDIT_EVENT event;
    std::set<int> lines;
  } cases[] = {
    {"three lines added at line 28", {1, 27, 3}, {26, 45}},
    {"a line changed", {0, 0, 0}, {26, 45}},
    {"two lines added below both", {1, 50, 2}, {26, 45}},
    {"three lines removed at line 41", {2, 40, -3}, {26, 42}},
    {"lines removed past the end", {2, 200, -2}, {26, 42}},
  };
  for (const auto& c : cases) {
    emit editor->DocumentEdited(c.event);
    Settle();
    std::set<U32> addresses;
    for (int line : c.lines) {
      addresses.insert(infoLine(line));
      const BreakpointRecord record = CBreakpointWindow::Instance()->GetBreakpoint(CSrcLoc(line26.file, U32(line)));
      EXPECT_EQ(record.state, BP_STATE_ON) << c.what << ": line " << line;
    }
    EXPECT_EQ(engine(), addresses) << c.what;
  }
}

}  // namespace
