// The user guide the build prints beside the program, and F1 opening it with
// the desktop's viewer. This program runs from a folder whose Doc/ is the
// program's own, so the handler finds the guide where the program does.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/AppInfo.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QUrl>

namespace tarsus::test::userguide {

// Takes the URLs the desktop is asked to open, in place of its viewer.
class UrlRecorder : public QObject {
  Q_OBJECT

public:
  QList<QUrl> urls;

public slots:
  void Open(const QUrl& url) { urls << url; }
};

}  // namespace tarsus::test::userguide

namespace {

using tarsus::test::userguide::UrlRecorder;

const QString kGuide = QStringLiteral(TARSUS_USER_GUIDE_PDF);

class UserGuide : public testing::Test {
protected:
  static void SetUpTestSuite() { s_environment = new GuiRunEnvironment; }
  static void TearDownTestSuite() { delete s_environment; }
  void SetUp() override { m_window = CMainWindow::Instance(); }
  void TearDown() override
  {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete m_window;
  }

  static inline GuiRunEnvironment* s_environment = nullptr;
  CMainWindow* m_window = nullptr;
};

// A PDF of some pages: its header, its end marker and page objects.
TEST_F(UserGuide, TheBuildPrintsItAsAPdf)
{
  QFile file(kGuide);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kGuide.toStdString();
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-")) << bytes.left(16).toStdString();
  EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
  EXPECT_GE(bytes.count("/Type /Page\n"), 2);
}

// F1 hands the guide beside the program to the desktop and reports nothing.
TEST_F(UserGuide, F1OpensTheGuideBesideTheProgram)
{
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
  QAction* action = GetCommandAction(kHelpManual);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F1));
  action->trigger();
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(QFileInfo(recorder.urls[0].toLocalFile()).canonicalFilePath(), QFileInfo(kGuide).canonicalFilePath());
  EXPECT_TRUE(GetCommandStatusText(kHelpManual).isEmpty()) << GetCommandStatusText(kHelpManual).toStdString();
}

// With no viewer to start (no URL handler, no desktop opener on an empty
// PATH, and the offscreen platform, which has no desktop services) F1 says
// so in the console and the status bar, with the guide's path.
TEST_F(UserGuide, F1WithoutAViewerSaysWhereTheGuideIs)
{
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "");
  for (const char* name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
    qunsetenv(name);
  const int shown = DrainedConsoleText().size();
  QAction* action = GetCommandAction(kHelpManual);
  ASSERT_NE(action, nullptr);
  action->trigger();
  qputenv("PATH", path);
  const QString guide = QDir::cleanPath(GetDocDir() + "TarsusUserGuide.pdf");
  const QString text = "no viewer could be started for the user guide; open it by hand: " + guide;
  EXPECT_TRUE(DrainedConsoleText().mid(shown).split('\n').contains("Help.UserGuide(): " + text))
    << DrainedConsoleText().mid(shown).toStdString();
  CStatusBar* bar = CStatusBar::Instance();
  QMetaObject::invokeMethod(bar, "OnTimerTimeout");
  EXPECT_EQ(bar->findChild<QLabel*>("labelStatus")->text(), "N" + text.mid(1));
}

}  // namespace

#include "MainWindowHelpTest.moc"
