/*
 * Checks how project warnings and script errors reach the user: through a modal warnings dialog,
 * the program log and the console window coming forward. A modal dialog blocks its caller, so a
 * case first sets up an Answer holding a callback and only then calls the code that opens the
 * dialog. Click builds such a callback, and Record wraps one to copy out what the dialog shows.
 * Cases share one GUI environment but each gets its own main window. The warnings list, the
 * script's error and path, and the preferences are global, so the fixture and several cases reset
 * them.
 */
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "ui/console/ConsoleWindow.h"
#include "core/PathUtils.h"
#include "core/OutputFiles.h"
#include "core/MessageOutput.h"
#include "core/CmdLineOptions.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/SysVars.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModalAnswer.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectWarnings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>


namespace {

using Answer = ModalAnswer<CWarningsDialog>;

// What the warnings dialog showed.
struct Seen {
  QString title;
  QString text;
  QStringList items;
  // Starts true and is ANDed with each row, so one row without an icon turns it false. An empty
  // list leaves it true, so it means something only together with a check of items.
  bool icons = true;
  QStringList buttons;
  QString defaultButton;
};

// Everything is copied before the wrapped answer runs, because that answer normally closes the
// dialog. The callback keeps the bare pointer, so the Seen object must outlive the Answer that
// holds it.
std::function<void(CWarningsDialog*)> Record(Seen* seen, std::function<void(CWarningsDialog*)> answer)
{
  return [seen, answer](CWarningsDialog* d) {
    seen->title = d->windowTitle();
    seen->text = d->findChild<QLabel*>()->text();
    for (int i = 0; i < d->GetList()->count(); ++i) {
      seen->items.append(d->GetList()->item(i)->text());
      seen->icons = seen->icons && !d->GetList()->item(i)->icon().isNull();
    }
    for (QAbstractButton* b : d->GetButtonBox()->buttons()) {
      seen->buttons.append(b->text());
      if (static_cast<QPushButton*>(b)->isDefault())
        seen->defaultButton = b->text();
    }
    answer(d);
  };
}

// The box returns null for a standard button it does not have, so pass only buttons the dialog
// under test really shows.
std::function<void(CWarningsDialog*)> Click(QDialogButtonBox::StandardButton button)
{
  return [button](CWarningsDialog* d) { d->GetButtonBox()->button(button)->click(); };
}

class ProjectWarnings : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_Environment = new GuiRunEnvironment;
  }
  static void TearDownTestSuite()
  {
    delete s_Environment;
  }
  // A window per case, over the case's engine.
  // The script's last error outlives the case, and the next case's main
  // window would report it as a project warning of its own.
  void TearDown() override
  {
    KScript::SetLastError(QString());
    delete CMainWindow::Instance();
  }
  void SetUp() override
  {
    // The window comes first and the clearing after it, so a warning raised while the window is
    // built does not count as one of the case's own.
    m_Window = CMainWindow::Instance();
    CProject::Instance()->ClearWarnings();
    KScript::ClearError();
    SysVarsBindDeviceValues();
  }

  static GuiRunEnvironment* s_Environment;
  CMainWindow* m_Window = nullptr;
};
GuiRunEnvironment* ProjectWarnings::s_Environment = nullptr;

TEST_F(ProjectWarnings, NoWarningsNoDialog)
{
  // Ignore would make the call return 1, so the 0 below can only come from the path without a
  // dialog. Should one appear after all, this answer closes it instead of leaving the run blocked.
  Answer answer(Click(QDialogButtonBox::Ignore));
  EXPECT_EQ(ShowProjectWarningsDialog(m_Window, true), 0);
  EXPECT_EQ(answer.Shown(), 0);
}

TEST_F(ProjectWarnings, TheDialogListsTheWarningsNewestFirst)
{
  CProject::Instance()->AddWarning("first warning");
  // The markup must come back letter for letter in the list, not be interpreted or stripped.
  CProject::Instance()->AddWarning("second <b>warning</b>");
  Seen seen;
  {
    Answer answer(Record(&seen, Click(QDialogButtonBox::Ignore)));
    EXPECT_EQ(ShowProjectWarningsDialog(m_Window, true), 1);
    EXPECT_EQ(answer.Shown(), 1);
  }
  EXPECT_EQ(seen.title, "Project File Warnings");
  EXPECT_EQ(seen.text, "The project file contains errors:");
  EXPECT_EQ(seen.items, (QStringList{"second <b>warning</b>", "first warning"}));
  EXPECT_TRUE(seen.icons);
  EXPECT_EQ(seen.buttons.size(), 4);
  EXPECT_TRUE(seen.buttons.contains("Edit"));
  EXPECT_TRUE(seen.buttons.contains("  Ignore && Do Not Show Again  "));
  EXPECT_EQ(seen.defaultButton, "Ignore");
  EXPECT_TRUE(CProject::Instance()->GetWarnings().isEmpty());
}

// Only Cancel gives -1. Escape counts as going on here and gives 1, although the dialog's own Exec
// reports it as 2, as TheDialogsButtons shows.
TEST_F(ProjectWarnings, ResultsOfTheDialog)
{
  const struct {
    std::function<void(CWarningsDialog*)> answer;
    int result;
  } cases[] = {{Click(QDialogButtonBox::Cancel), -1},
               {Click(QDialogButtonBox::Ignore), 1},
               {[](CWarningsDialog* d) {
                  // Edit leaves the dialog open.
                  d->GetButtonBox()->button(QDialogButtonBox::Open)->click();
                  d->GetButtonBox()->button(QDialogButtonBox::Ignore)->click();
                },
                1},
               {[](CWarningsDialog* d) {
                  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                  QApplication::sendEvent(d, &escape);
                },
                1}};
  for (const auto& c : cases) {
    // Each call empties the list, so every round needs a new warning; without it the second round
    // would show no dialog and return 0.
    CProject::Instance()->AddWarning("warning");
    Answer answer(c.answer);
    EXPECT_EQ(ShowProjectWarningsDialog(m_Window, true), c.result);
    EXPECT_TRUE(CProject::Instance()->GetWarnings().isEmpty());
  }
}

TEST_F(ProjectWarnings, WithoutTheDialogWarningsAreClearedAndTheResultIsOne)
{
  // Cancel would turn the result into -1, so a result of 1 also shows that no dialog was answered.
  Answer answer(Click(QDialogButtonBox::Cancel));
  CProject::Instance()->AddWarning("warning");
  EXPECT_EQ(ShowProjectWarningsDialog(m_Window, false), 1);
  EXPECT_TRUE(CProject::Instance()->GetWarnings().isEmpty());
  // The argument is true from here on, so the preference alone has to keep the dialog away.
  SysVarSetValue(GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 0, false);
  CProject::Instance()->AddWarning("warning");
  EXPECT_EQ(ShowProjectWarningsDialog(m_Window, true), 1);
  EXPECT_TRUE(CProject::Instance()->GetWarnings().isEmpty());
  EXPECT_EQ(answer.Shown(), 0);
}

// "Ignore && Do Not Show Again" edits the preference through its command, so
// the change is echoed and recorded like any other, then accepts.
TEST_F(ProjectWarnings, IgnoreAndDoNotShowAgainEditsThePreference)
{
  QWidget handlers;
  auto* editPreference = new QAction(&handlers);
  // The action gets its name and parent before the linking call, which is handed nothing but the
  // parent widget.
  editPreference->setObjectName("actionEditPreference");
  LinkWindowActions(&handlers);
  QStringList seen;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(editPreference, &QAction::triggered, &scope, [&seen] { seen = GetCommandArgs(kEditPreference); });

  CProject::Instance()->AddWarning("warning");
  Answer answer(Click(QDialogButtonBox::Retry));
  EXPECT_EQ(ShowProjectWarningsDialog(m_Window, true), 1);
  EXPECT_EQ(answer.Shown(), 1);
  // Stops the case before seen is indexed. The arguments are the preference's name, its new value
  // and two flags.
  ASSERT_EQ(seen.size(), 4);
  const SYSVAR* entry = FindSysVar(seen[0]);
  EXPECT_EQ(entry, GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG));
  bool ok = false;
  // The value is parsed rather than compared as text, so any spelling that reads as 0 passes.
  EXPECT_EQ(SysVarParseValue(entry, seen[1], &ok), 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(seen.mid(2), (QStringList{"true", "true"})) << "stored as the user's own value, echoed";
}

TEST_F(ProjectWarnings, AScriptErrorIsLoggedOnceAndBringsTheConsoleForward)
{
  // A warning goes to the program log, never to the console.
  MessageCapture console_texts;
  QTemporaryDir dir;
  // The option is set before the log is opened, since the path passed to the open call comes from
  // GetLogFilePath().
  g_CmdLineOptions.logFile = dir.filePath("program.log");
  ASSERT_TRUE(OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath()));
  // Flushes first, so buffered lines are in the file when it is read. Only lines for warning 2074
  // are kept, and mid(4) drops the four characters "[W] " in front of the message.
  auto logged = [&] {
    FlushLogBuffer();
    QStringList lines;
    for (const QString& line : ReadTextFile(dir.filePath("program.log")).split('\n'))
      if (line.startsWith("[W] Project warning (2074)"))
        lines.append(line.mid(4));
    return lines;
  };
  QWidget* console = CConsoleWindow::Instance();
  // Hidden again before each check, so a console that is no longer hidden must have been brought
  // up by the call in between. isHidden() reads the widget's own state, so the main window need
  // not be on screen.
  console->hide();
  CheckProjectWarnings(m_Window);
  EXPECT_TRUE(console->isHidden()) << "no error pending";
  EXPECT_TRUE(logged().isEmpty());

  // The failure names the project file it is in.
  const QString path = KScript::GetFilePath();
  KScript::SetFilePath(dir.filePath("run.tdebug"));
  KScript::SetLastError("undefined symbol Foo at line 3");
  CheckProjectWarnings(m_Window);
  EXPECT_FALSE(console->isHidden());
  ASSERT_EQ(logged().size(), 1);
  EXPECT_EQ(logged()[0], "Project warning (2074): script interpretation failure: undefined symbol Foo at line 3 in " +
                           dir.filePath("run.tdebug") + ".");

  // The same error again, also in other letter case: neither logged nor shown.
  console->hide();
  CheckProjectWarnings(m_Window);
  KScript::SetLastError("UNDEFINED SYMBOL FOO AT LINE 3");
  CheckProjectWarnings(m_Window);
  EXPECT_TRUE(console->isHidden());
  EXPECT_EQ(logged().size(), 1);

  // A different text counts as a new error: the log grows from one line to two and the console
  // comes up again.
  KScript::SetLastError("division by zero at line 9");
  CheckProjectWarnings(m_Window);
  EXPECT_FALSE(console->isHidden());
  EXPECT_EQ(logged().size(), 2);
  EXPECT_TRUE(console_texts.Texts().isEmpty());
  CloseOutputFile(OUTPUT_FILE_PROGRAM_LOG);
  g_CmdLineOptions.logFile.clear();
  KScript::SetFilePath(path);
}

// Event functions and functions by name run through the main window; a
// failure is reported once and every later call is refused until the next parse.
TEST_F(ProjectWarnings, ScriptFunctionsRunThroughTheMainWindow)
{
  ASSERT_EQ(KScript::Parse("void OnProjectLoad (void) { int x; x = 1; }\n"
                           "void AfterTargetHalt (void) {\n  int x;\n  x = y;\n}\n"),
            0);
  EXPECT_EQ(m_Window->ExecuteScriptCallback(1), 0);
  // An unknown name gives -2 but does not block the script: the next callback still runs and fails
  // with its own -1. Only that runtime failure makes callback 1, which worked before, return -4.
  EXPECT_EQ(m_Window->ExecuteScriptFunction("Missing"), -2);
  EXPECT_EQ(KScript::GetLastError(), "unknown function");
  EXPECT_EQ(m_Window->ExecuteScriptCallback(14), -1);
  EXPECT_EQ(KScript::GetLastError(), "unknown identifier at line 4");
  EXPECT_EQ(m_Window->ExecuteScriptCallback(1), -4) << "refused until the script is parsed again";
  KScript::Reset();
}

}  // namespace

namespace tarsus::test::warningsdialog {

// Takes the URLs the desktop is asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

public:
  QList<QUrl> urls;

public slots:
  // Qt calls this by the name given to setUrlHandler, so it must stay a slot called Open that
  // takes one QUrl.
  void Open(const QUrl& url) { urls << url; }
};

struct WarningsButtonCase {
  const char* name;
  std::function<void(CWarningsDialog*)> answer;
  int result;
};

}  // namespace tarsus::test::warningsdialog

namespace {

using tarsus::test::warningsdialog::UrlRecorder;
using tarsus::test::warningsdialog::WarningsButtonCase;

// The dialog's own results, and Edit handing the project file to the desktop
// while the dialog stays open.
TEST_F(ProjectWarnings, TheDialogsButtons)
{
  // These are Exec's raw results, before ShowProjectWarningsDialog maps them: Cancel is 0 here but
  // -1 there, and Escape is 2 here but 1 there.
  QTemporaryDir dir;
  const QString path = dir.filePath("warned.tdebug");
  KScript::SetFilePath(path);
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("file", &recorder, "Open");
  const WarningsButtonCase cases[] = {
    {"Escape",
     [](CWarningsDialog* d) {
       QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
       QApplication::sendEvent(d, &escape);
     },
     2},
    {"Cancel", Click(QDialogButtonBox::Cancel), 0},
    {"Ignore", Click(QDialogButtonBox::Ignore), 1},
    {"title bar", [](CWarningsDialog* d) { d->close(); }, 0},
    {"Edit twice, then Ignore",
     [&recorder](CWarningsDialog* d) {
       for (int i = 1; i <= 2; ++i) {
         d->GetButtonBox()->button(QDialogButtonBox::Open)->click();
         EXPECT_TRUE(d->isVisible());
         // Each click must hand over exactly one URL, and at once: one after the first click, two
         // after the second.
         EXPECT_EQ(recorder.urls.size(), i);
       }
       d->GetButtonBox()->button(QDialogButtonBox::Ignore)->click();
     },
     1},
  };
  for (const WarningsButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder serves all cases, so it is emptied for each; otherwise the count in the Edit
    // case could start above zero.
    recorder.urls.clear();
    CWarningsDialog dialog(m_Window);
    dialog.AddWarning("a warning");
    Answer answer(c.answer);
    EXPECT_EQ(dialog.Exec("&Download...", "heading"), c.result);
    EXPECT_EQ(answer.Shown(), 1);
    // The title loses the menu text's "&" and trailing dots, so an action's text can be passed as
    // it is.
    EXPECT_EQ(dialog.windowTitle(), "Download");
    // Enabled and nothing else: the rows can be neither selected nor edited.
    EXPECT_EQ(dialog.GetList()->item(0)->flags(), Qt::ItemIsEnabled);
    for (const QUrl& url : recorder.urls) {
      EXPECT_EQ(url, QUrl::fromLocalFile(path));
    }
  }
  // The handler points at the local recorder, so it is removed before the recorder goes out of
  // scope.
  QDesktopServices::unsetUrlHandler("file");
  KScript::SetFilePath(QString());
}

// "Ignore && Do Not Show Again" shows one "&", sets the preference to 0
// through its command (echoed) and gives 1.
TEST_F(ProjectWarnings, IgnoreAndDoNotShowAgainShowsOneAmpersand)
{
  SysVarSetValue(GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 1, true);
  // Counts the pieces so that only later text is searched. The last piece is whatever follows the
  // final line break: "a\nb\n" splits into three, the third empty, and new text begins in that
  // one. Hence mid(shown - 1) and not mid(shown).
  const int shown = DrainedConsoleText().split('\n').size();
  CWarningsDialog dialog(m_Window);
  QPushButton* retry = dialog.GetButtonBox()->button(QDialogButtonBox::Retry);
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), "  Ignore && Do Not Show Again  ");
  EXPECT_EQ(QString(retry->text()).replace("&&", "&").trimmed(), "Ignore & Do Not Show Again");
  Answer answer(Click(QDialogButtonBox::Retry));
  EXPECT_EQ(dialog.Exec("Project File Warnings", "heading"), 1);
  EXPECT_EQ(GetPrefValue(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 0);
  const QStringList echoed = DrainedConsoleText().split('\n').mid(shown - 1).filter("PREF_SHOW_PROJECT_WARNINGS_DIALOG");
  EXPECT_EQ(echoed.size(), 1) << echoed.join('\n').toStdString();
  SysVarSetValue(GetSysVar(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 1, true);
}

// The failed download's report has OK only.
TEST_F(ProjectWarnings, ADownloadFailureHasOkOnly)
{
  // Code -2 becomes the compare phase message, and comparing the whole button list proves that
  // none of the project dialog's other buttons remain.
  Seen seen;
  Answer answer(Record(&seen, Click(QDialogButtonBox::Ok)));
  EXPECT_EQ(m_Window->ShowDownloadFailedDialog(-2), 1);
  EXPECT_EQ(seen.title, "Download failed");
  EXPECT_EQ(seen.items, QStringList{"error during compare phase"});
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

}  // namespace

#include "ProjectWarningsTest.moc"
