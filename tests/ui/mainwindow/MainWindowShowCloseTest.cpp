// The first show decides what opens (command line, recent projects, the
// preference to reopen the last one, the welcome screen's answers); the
// close asks what it must, ends a session first, stops the device thread and
// leaves the settings in the map in a fixed order; F6 halts a running target.
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/MessageOutput.h"
#include "core/SettingsStore.h"
#include "core/ui/Colors.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "ui/dialogs/ProjectWizard.h"
#include "ui/dialogs/WelcomeDialog.h"
#include "ui/framework/MessageBox.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class ShowAndClose : public TypedConsoleSession {
protected:
  // Shows the window and lets its first show run to the end.
  static void ShowFirstTime(CMainWindow* window)
  {
    window->show();
    for (int round = 0; round < 30000 && !window->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(window->IsFirstShowDone());
    QApplication::setActiveWindow(window);
  }
  // Shown, with whatever the first show opened dismissed.
  static void ShowPastFirstShow(CMainWindow* window)
  {
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    ShowFirstTime(window);
  }

  // A project file whose OnProjectLoad logs its name.
  QString WriteProject(const QString& name)
  {
    const QString path = m_projects.filePath(name + ".tdebug");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(KScript::BuildProjectText({QString("Util.Log(\"loading %1\");").arg(name)}).toUtf8());
    return path;
  }

  // Answers "Close this Session?" or the save question with the button.
  static std::unique_ptr<ModalAnswer<CMessageBox>> AnswerBox(QDialogButtonBox::StandardButton button,
                                                             QStringList* asked)
  {
    return std::make_unique<ModalAnswer<CMessageBox>>([button, asked](CMessageBox* box) {
      *asked << box->windowTitle().trimmed() + ": " + box->GetText();
      box->GetButtonBox()->button(button)->click();
    });
  }

  QTemporaryDir m_projects;
};

struct FirstShowCase {
  const char* name;
  bool recent;            // two recent projects, "first" the most recent
  bool reopenMostRecent;  // PREF_START_WITH_MOST_RECENT_PROJ
  int welcomeAnswer;      // the button clicked when the welcome screen shows
  int welcomes;
  int wizards;
  int openDialogs;
  const char* opened;     // the project loaded, by name; empty for none
};

void PrintTo(const FirstShowCase& c, std::ostream* os)
{
  *os << c.name;
}

class FirstShow : public ShowAndClose, public testing::WithParamInterface<FirstShowCase> {};

TEST_P(FirstShow, DecidesWhatOpens)
{
  const FirstShowCase& c = GetParam();
  // The recent projects are read when the window is made.
  delete CMainWindow::Instance();
  const QStringList recent = c.recent ? QStringList{WriteProject("first"), WriteProject("second")} : QStringList();
  SetSetting({"AppData", "MainWindow"}, "RecentProjects", recent);
  CMainWindow* window = CMainWindow::Instance();
  // The new window's console starts empty, whatever the earlier cases logged.
  Mark();
  ASSERT_EQ(window->GetRecentProjects().size(), c.recent ? 2 : 0);
  SysVarSetValue(GetSysVar(PREF_START_WITH_MOST_RECENT_PROJ), c.reopenMostRecent ? 1 : 0, true);
  ModalAnswer<CWelcomeScreen> welcome([&](CWelcomeScreen* screen) {
    screen->GetButton(CWelcomeScreen::Result(c.welcomeAnswer))->click();
  });
  ModalAnswer<CProjectWizard> wizard([](CProjectWizard* dialog) { dialog->reject(); });
  ModalAnswer<QFileDialog> openDialog([](QFileDialog* dialog) { dialog->reject(); });
  ShowFirstTime(window);
  // The project's script logs its line once the open has ended.
  const QString loading = QString("loading %1").arg(c.opened);
  WaitUntil([&] {
    return CProject::Instance()->GetPendingOpenPath().isEmpty() &&
           (!*c.opened || !NewLines().filter(loading).isEmpty());
  });
  EXPECT_EQ(welcome.Shown(), c.welcomes);
  EXPECT_EQ(wizard.Shown(), c.wizards);
  EXPECT_EQ(openDialog.Shown(), c.openDialogs);
  const QString opened = *c.opened ? m_projects.filePath(QString(c.opened) + ".tdebug") : QString();
  EXPECT_EQ(CProject::Instance()->GetFilePath(), opened);
  if (*c.opened) {
    EXPECT_EQ(NewLines().filter(loading).size(), 1) << NewLines().join('\n').toStdString();
  }
  SysVarSetValue(GetSysVar(PREF_START_WITH_MOST_RECENT_PROJ), 0, true);
}

INSTANTIATE_TEST_SUITE_P(
  Cases, FirstShow,
  testing::Values(FirstShowCase{"NoRecentProject", false, false, -1, 0, 1, 0, ""},
                  FirstShowCase{"MostRecentReopened", true, true, -1, 0, 0, 0, "first"},
                  FirstShowCase{"WelcomeStartEmpty", true, false, 0, 1, 0, 0, ""},
                  FirstShowCase{"WelcomeCreateNew", true, false, 1, 1, 1, 0, ""},
                  FirstShowCase{"WelcomeLoadExisting", true, false, 2, 1, 0, 1, ""},
                  FirstShowCase{"WelcomeLoadRecent", true, false, 3, 1, 0, 0, "first"}),
  [](const testing::TestParamInfo<FirstShowCase>& info) { return info.param.name; });

QStringList g_showCloseQtMessages;

void RecordShowCloseQtMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
  g_showCloseQtMessages << text;
}

// The actions no command claims are reported at the first show, once.
TEST_F(ShowAndClose, UnlinkedActionsAreReportedOnce)
{
  CMainWindow* window = CMainWindow::Instance();
  auto* stray = new QAction(window);
  stray->setObjectName("actionNoCommandOfThisName");
  window->addAction(stray);
  LinkWindowActions(window);
  g_showCloseQtMessages.clear();
  qInstallMessageHandler(RecordShowCloseQtMessage);
  ShowPastFirstShow(window);
  window->OnWindowShown();
  window->hide();
  window->show();
  Settle();
  qInstallMessageHandler(QtMsgHandler);
  EXPECT_EQ(g_showCloseQtMessages.filter("could not be linked: actionNoCommandOfThisName").size(), 1)
    << g_showCloseQtMessages.join('\n').toStdString();
}

TEST_F(ShowAndClose, F6HaltsARunningTarget)
{
  StartHalted();
  Type("Debug.Continue");
  ASSERT_FALSE(CDevice::Instance()->Halted);
  QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
  EXPECT_TRUE(QApplication::sendEvent(CConsoleWindow::Instance(), &f6));
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  EXPECT_TRUE(CDevice::Instance()->Halted);
}

// No keeps the session; Yes ends it and the window closes once the
// disconnect has completed, with the device thread ended.
TEST_F(ShowAndClose, ClosingWhileConnectedEndsTheSessionFirst)
{
  CMainWindow* window = CMainWindow::Instance();
  ShowPastFirstShow(window);
  StartHalted();
  QStringList asked;
  {
    auto no = AnswerBox(QDialogButtonBox::No, &asked);
    EXPECT_FALSE(window->close());
  }
  Settle();
  EXPECT_EQ(asked, QStringList{"Stop Debugging: Close this Session?"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(CDevice::Instance()->Connected);

  auto yes = AnswerBox(QDialogButtonBox::Yes, &asked);
  EXPECT_FALSE(window->close()) << "the window stays until the disconnect completed";
  EXPECT_TRUE(window->isVisible());
  WaitUntil([window] { return !window->isVisible(); });
  EXPECT_EQ(asked.size(), 2);
  EXPECT_FALSE(CDevice::Instance()->Connected);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(CDevice::Instance()->IsThreadAlive());
  EXPECT_TRUE(NewLines().contains("Kestrel: disconnected from target device")) << NewLines().join('\n').toStdString();
}

TEST_F(ShowAndClose, CancellingTheSaveQuestionKeepsTheProgramRunning)
{
  CMainWindow* window = CMainWindow::Instance();
  ShowPastFirstShow(window);
  CProject::Instance()->SetModified(true);
  QStringList asked;
  {
    auto cancel = AnswerBox(QDialogButtonBox::Cancel, &asked);
    EXPECT_FALSE(window->close());
  }
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->IsClosing());
  EXPECT_TRUE(CDevice::Instance()->IsThreadAlive());
  CProject::Instance()->SetModified(false);
}

// What the close has done when the project closes and when the core plug-in
// goes: the steps in their order.
TEST_F(ShowAndClose, TheCloseRunsItsStepsInOrder)
{
  CMainWindow* window = CMainWindow::Instance();
  ShowPastFirstShow(window);
  Prepare();
  const QString project = WriteProject("closing");
  KScript::SetFilePath(project);
  SetSetting({"AppData", "MessageTimeouts"}, "12345", "4294967295");
  for (const QString& key : {MakeSettingsKey({"AppData", "MainWindow"}, "Version"),
                             MakeSettingsKey({"AppData", "Preferences", "Preferences"}, "PREF_SHOW_TOOLTIPS"),
                             MakeSettingsKey({"AppData", "Preferences", "Colors"}, "COLOR_PC_INACTIVE")})
    RemoveSetting(key);
  SysVarSetValue(GetSysVar(PREF_SHOW_TOOLTIPS), 0, true);
  SetColorPref(COLOR_PC_INACTIVE, qRgb(4, 5, 6), true);

  QStringList log;
  auto state = [window] {
    QStringList timers;
    for (QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
      if (timer->isActive())
        timers << timer->objectName() + "/" + timer->metaObject()->className();
    return QString("closing=%1 timeouts=%2 timers=%3 appdata=%4 thread=%5 colours=%6 preferences=%7 program=%8")
      .arg(window->IsClosing())
      .arg(!GetSettingKeys({"AppData", "MessageTimeouts"}).isEmpty())
      .arg(timers.join(','))
      .arg(HasSetting({"AppData", "MainWindow"}, "Version"))
      .arg(CDevice::Instance()->IsThreadAlive())
      .arg(HasSetting({"AppData", "Preferences", "Colors"}, "COLOR_PC_INACTIVE"))
      .arg(HasSetting({"AppData", "Preferences", "Preferences"}, "PREF_SHOW_TOOLTIPS"))
      .arg(ElfApi::GetMainFuncAddr() >= 0);
  };
  QObject::connect(CProject::Instance(), &CProject::AboutToClose, window,
                   [&] { log << "project closes: " + state(); });
  QObject::connect(window, &CMainWindow::PluginUnloaded, window, [&] { log << "plug-in unloaded: " + state(); });
  EXPECT_TRUE(window->close());
  log << "closed: " + state();
  const QStringList expected = {
    "project closes: closing=1 timeouts=0 timers= appdata=1 thread=1 colours=0 preferences=0 program=1",
    "plug-in unloaded: closing=1 timeouts=0 timers= appdata=1 thread=0 colours=1 preferences=1 program=0",
    "closed: closing=1 timeouts=0 timers= appdata=1 thread=0 colours=1 preferences=1 program=0",
  };
  EXPECT_EQ(log, expected) << log.join('\n').toStdString();
}

// Closing on a stop signal asks nothing, not even with a changed project.
TEST_F(ShowAndClose, ClosingWithoutQuestionsAsksNothing)
{
  CMainWindow* window = CMainWindow::Instance();
  ShowPastFirstShow(window);
  CProject::Instance()->SetModified(true);
  QStringList asked;
  auto cancel = AnswerBox(QDialogButtonBox::Cancel, &asked);
  EXPECT_TRUE(window->CloseWithoutQuestions());
  Settle();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_FALSE(CDevice::Instance()->IsThreadAlive());
}

}  // namespace
