// The welcome screen records the user's choice and closes; the main window
// reads the result and the chosen project afterwards.
#include "ui/dialogs/WelcomeDialog.h"

#include "tests/support/ModalAnswer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QThread>

namespace {

struct WelcomeChoiceCase {
  const char* name;
  QStringList recent;
  CWelcomeScreen::Result button;
  int result;
  const char* project;
};

void PrintTo(const WelcomeChoiceCase& c, std::ostream* os)
{
  *os << c.name;
}

class WelcomeScreenChoice : public testing::TestWithParam<WelcomeChoiceCase> {};

// Clicks the button from within the dialog's own loop, as a user would.
TEST_P(WelcomeScreenChoice, RecordsTheChoice)
{
  const WelcomeChoiceCase& c = GetParam();
  CWelcomeScreen welcome;
  welcome.InitConnections();
  welcome.SetRecentProjects(c.recent);
  welcome.SetFonts(QApplication::font());
  EXPECT_EQ(welcome.GetDropDownButton()->isEnabled(), !c.recent.isEmpty());
  EXPECT_TRUE(welcome.findChild<QLabel*>("labelTitle")->font().bold()) << "the title stays bold";
  EXPECT_FALSE(welcome.findChild<QLabel*>("labelSubTitle")->font().bold());
  ModalAnswer<CWelcomeScreen> answer([&](CWelcomeScreen* w) { w->GetButton(c.button)->click(); });
  welcome.exec();
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(welcome.GetResult(), c.result);
  EXPECT_EQ(welcome.GetSelectedProject(), c.project);
}

const QStringList kWelcomeRecent = {"/p/first.tdebug", "/p/second.tdebug"};

INSTANTIATE_TEST_SUITE_P(
  Buttons, WelcomeScreenChoice,
  testing::Values(WelcomeChoiceCase{"StartEmpty", kWelcomeRecent, CWelcomeScreen::kStartEmpty, 0, ""},
                  WelcomeChoiceCase{"CreateNew", kWelcomeRecent, CWelcomeScreen::kCreateNew, 1, ""},
                  WelcomeChoiceCase{"LoadExisting", kWelcomeRecent, CWelcomeScreen::kLoadExisting, 2, ""},
                  WelcomeChoiceCase{"LoadRecent", kWelcomeRecent, CWelcomeScreen::kLoadRecent, 3, "/p/first.tdebug"},
                  WelcomeChoiceCase{"LoadRecentWithoutAny", {}, CWelcomeScreen::kLoadRecent, 0, ""}),
  [](const testing::TestParamInfo<WelcomeChoiceCase>& info) { return info.param.name; });

TEST(WelcomeScreen, AMenuEntryChoosesThatProject)
{
  CWelcomeScreen welcome;
  welcome.InitConnections();
  welcome.SetRecentProjects(kWelcomeRecent);
  ASSERT_EQ(welcome.GetRecentProjectsMenu()->actions().size(), 2);
  welcome.GetRecentProjectsMenu()->actions()[1]->trigger();
  EXPECT_EQ(welcome.GetResult(), CWelcomeScreen::kLoadRecent);
  EXPECT_EQ(welcome.GetSelectedProject(), "/p/second.tdebug");
}

// Escape leaves the dialog open; Return clicks the focused button; closing
// through the title bar chooses nothing.
TEST(WelcomeScreen, KeysAndTheTitleBar)
{
  CWelcomeScreen welcome;
  welcome.InitConnections();
  welcome.show();
  QApplication::setActiveWindow(&welcome);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&welcome, &escape);
  QApplication::processEvents();
  EXPECT_TRUE(welcome.isVisible());
  EXPECT_EQ(welcome.GetResult(), CWelcomeScreen::kNone);

  welcome.GetButton(CWelcomeScreen::kLoadExisting)->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&welcome, &enter);
  // The click comes at the end of its animation; the rounds are a guard.
  for (int round = 0; round < 30000 && welcome.isVisible(); ++round) {
    QApplication::processEvents();
    QThread::msleep(1);
  }
  EXPECT_FALSE(welcome.isVisible());
  EXPECT_EQ(welcome.GetResult(), CWelcomeScreen::kLoadExisting);

  CWelcomeScreen closed;
  closed.show();
  closed.close();
  EXPECT_EQ(closed.GetResult(), CWelcomeScreen::kNone);
}

// The welcome screen in the program's font with its recent-projects menu
// open below "Open Recent Project"; the menu, a window of its own, is drawn
// into the dialog's image where it stands on the screen. The image goes to
// the folder TARSUS_SCREENSHOT_DIR names.
TEST(WelcomeScreen, ScreenshotWithTheRecentMenuOpen)
{
  CWelcomeScreen welcome;
  welcome.InitConnections();
  welcome.SetRecentProjects({"/home/user/projects/blinky/blinky.tdebug", "/home/user/projects/motor/motor.tdebug",
                             "/home/user/projects/demo/demo.tdebug"});
  welcome.SetFonts(QApplication::font());
  welcome.show();
  welcome.GetDropDownButton()->click();
  QMenu* menu = welcome.GetRecentProjectsMenu();
  ASSERT_TRUE(menu->isVisible());
  // The menu opens at (50, h - h / 4) of the recent button.
  QPushButton* recent = welcome.GetButton(CWelcomeScreen::kLoadRecent);
  const int h = recent->height();
  const QPoint corner = recent->mapTo(&welcome, QPoint(50, h - h / 4));
  const QImage popup = menu->grab().toImage();
  const QRect menuRect(welcome.mapFromGlobal(menu->pos()), popup.size());
  EXPECT_EQ(menuRect.topLeft(), corner);
  const QImage dialog = welcome.grab().toImage();
  // The menu may reach past the dialog's edges.
  QImage image(dialog.size().expandedTo(QSize(menuRect.right() + 1, menuRect.bottom() + 1)), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.drawImage(0, 0, dialog);
  painter.drawImage(menuRect.topLeft(), popup);
  painter.end();
  menu->close();
  EXPECT_EQ(welcome.GetResult(), CWelcomeScreen::kNone) << "opening the menu chooses nothing";
  const QByteArray folder = qgetenv("TARSUS_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(folder)).filePath("welcome-recent-menu.png")));
  }
}

}  // namespace
