// The first show decides what opens; the close asks what it must, stops the
// device thread and leaves every setting in the settings map, which main
// writes to the store once the window is gone.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "core/CmdLineOptions.h"
#include "core/PrefValues.h"
#include "core/StartTime.h"
#include "core/TraceStore.h"
#include "core/ui/AppearancePrefs.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/dialogs/WelcomeDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/source/SourceWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>

#include <cstdlib>

namespace {

// With TARSUS_TEST_MESSAGES set the first show reports when it began and ended.
void ReportFirstShowTime(const char* when)
{
  const char* messages = std::getenv("TARSUS_TEST_MESSAGES");
  if (messages && *messages)
    qDebug("First show %s %lld ms after start", when, static_cast<long long>(GetMsSinceProgramStart()));
}

}  // namespace

void CMainWindow::OnWindowShown()
{
  if (m_firstShowStarted)
    return;
  m_firstShowStarted = true;
  ReportFirstShowTime("began");
  // The separators' style, the probe library's location and the connection
  // of every window (which emits InitComplete) come first, with the window layout.
  SetSeparatorStyle();
  LogKestrelSoftwarePath();
  ConnectWindows();
  DecideWhatOpensFirst();
  OnSideBarStateChanged();
  ReportUnlinkedActions();
  m_firstShowDone = true;
  ReportFirstShowTime("ended");
}

void CMainWindow::DecideWhatOpensFirst()
{
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1 && QFileInfo(args[1]).suffix() == QLatin1String("tdebug")) {
    PerformCommand(kFileOpen, args[1]);
    return;
  }
  if (!g_CmdLineOptions.device.isEmpty()) {
    // A failure has logged its reason; nothing else opens then.
    CreateProjectFromCmdLine();
    return;
  }
  if (m_recentProjects.isEmpty()) {
    OnActionFileNewProjectTriggered();
    OnActionFileNewProjectWizardTriggered();
    return;
  }
  if (GetPrefValue(PREF_START_WITH_MOST_RECENT_PROJ)) {
    PerformCommand(kFileOpen, m_recentProjects.first());
    return;
  }
  auto* welcome = new CWelcomeScreen(this);
  welcome->InitConnections();
  welcome->SetRecentProjects(m_recentProjects);
  welcome->SetFonts(GetFont(FONT_APP));
  welcome->exec();
  const int choice = welcome->GetResult();
  const QString project = welcome->GetSelectedProject();
  delete welcome;
  switch (choice) {
  case CWelcomeScreen::kStartEmpty: PerformCommand(kFileNewProject); break;
  case CWelcomeScreen::kCreateNew:
    OnActionFileNewProjectTriggered();
    OnActionFileNewProjectWizardTriggered();
    break;
  case CWelcomeScreen::kLoadExisting: ShowOpenProjectDialog(); break;
  case CWelcomeScreen::kLoadRecent: PerformCommand(kFileOpen, project); break;
  default: break;  // closed through its title bar
  }
}

bool CMainWindow::CloseWithoutQuestions()
{
  m_closingWithoutQuestions = true;
  return close();
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
  OnWindowClosed(event);
}

void CMainWindow::OnWindowClosed(QCloseEvent* event)
{
  // Closed already (File.Exit, then the end of the program): the stop
  // sequence runs once.
  if (m_closing) {
    event->accept();
    return;
  }
  if (!m_closingWithoutQuestions) {
    if (CDevice::Instance()->Connected.load()) {
      // The session ends first; its disconnect completion closes the window.
      if (ConfirmStopDebugging() == 1) {
        OnActionDebugStopTriggered();
        m_pendingCloseAction = 3;
      }
      event->ignore();
      return;
    }
    if (QuerySaveProject() == 2) {
      event->ignore();
      return;
    }
    if (m_sourceWindow && m_sourceWindow->HasDocumentWithUnsavedChanges() && m_sourceWindow->NotifyUserCloseAll() == 2) {
      event->ignore();
      return;
    }
  }
  ShutDown();
  CWindow::closeEvent(event);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != this && widget->isVisible())
      widget->close();
  }
  event->accept();
}

// Nothing is asked from here on; project-script callbacks are skipped.
void CMainWindow::ShutDown()
{
  m_closing = true;
  CMessageBox::ClearMessageTimeouts();
  StopAllTimers();
  SaveAppData();
  SavePerspective();
  CProject::Instance()->Clear();
  StopDeviceThread();
  SaveAppearancePrefs();
  SysVarsSavePreferences();
  SysVarsBindDeviceValues();
  ElfApi::Close();
  UnloadCorePluginAndAnnounce();
  ClearTraceStore();
  ReleaseFontResources();
}
