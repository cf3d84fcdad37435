// The source window's tab bar offscreen: the two style sheets as the focus
// comes and goes, the "*" of a document the editor reports modified, the
// current tab moved to the front in a narrow window, the drop-down list of
// tabs under its button, a right click that picks the tab before its menu,
// and one press on a close button closing one document only.
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Icons.h"
#include "symbols/files/FileFinder.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/PopupMenu.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CodeProfileWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace tarsus::test {
namespace {

const char kSrcTabsFocusedSheetStart[] =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button {subcontrol-position:right}"
    "QTabBar::close-button:selected {image: url(:/Resources/Icons/titlebar-close-icon-white.png); icon-size:10px}"
    "QTabBar::close-button:!selected {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}"
    "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}QTabBar::tab "
    "{padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}QTabBar::tab:selected "
    "{font-weight: bold; color: palette(highlighted-text)}QTabBar::tab:selected {min-width:";
const char kSrcTabsFocusedSheetEnd[] = "px}QTabBar::scroller {width: 0px}";
const char kSrcTabsUnfocusedSheet[] =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button {subcontrol-position:right}"
    "QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}"
    "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}QTabBar::tab "
    "{padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}QTabBar::scroller "
    "{width: 0px}";

class SrcTabsTest : public testing::Test {
protected:
  SrcTabsTest()
  {
    prefs.Set(PREF_SHOW_SIDEBAR_SRC, 1);
    prefs.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs.Set(PREF_TAB_SPACING, 4);
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    window.move(40, 40);
    window.resize(800, 400);
    window.show();
    window.centralWidget()->layout()->activate();
    other.move(40, 500);
    other.show();
    // Both windows' activations by the platform come first.
    QApplication::processEvents();
  }
  ~SrcTabsTest() override
  {
    CFileFinder::Instance()->Clear();
    if (CCodeProfileWindow::Exists())
      delete CCodeProfileWindow::Instance();
  }

  QString Write(const QString& name)
  {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("int x;\nint y;\n");
    return path;
  }
  // Documents in this order, the first current.
  void OpenAll(const QStringList& names)
  {
    for (int i = 0; i < names.size(); ++i)
      window.Open(Write(names.at(i)), i == 0 ? DOC_OPEN_SHOW : DOC_OPEN_APPEND);
    // The tab row takes the tabs' height.
    QApplication::processEvents();
  }
  QStringList TabTextList() const
  {
    QStringList texts;
    for (int i = 0; i < window.GetTabWidget()->count(); ++i)
      texts << window.GetTabWidget()->tabText(i);
    return texts;
  }
  std::string TabTexts() const { return TabTextList().join(", ").toStdString(); }
  void FocusWindow()
  {
    QApplication::setActiveWindow(&window);
    window.GetTextEditor()->setFocus();
    QApplication::processEvents();
  }
  void FocusOther()
  {
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QApplication::processEvents();
  }
  // Where the close button of a tab is, on the screen.
  QPoint CloseButtonCenter(int tab) const
  {
    QWidget* button = window.GetTabBar()->tabButton(tab, QTabBar::RightSide);
    return button ? button->mapToGlobal(button->rect().center()) : QPoint(-1, -1);
  }

  GuiRunEnvironment environment;
  TestPrefs prefs;
  QTemporaryDir dir;
  CSourceWindow window;
  QLineEdit other;
};

// Focused: the current tab's bold text width + 26 as its least width and the
// highlight colour as the bar's base; without the focus all tabs look alike.
TEST_F(SrcTabsTest, StyleSheetsFollowTheFocus)
{
  OpenAll({"focus_main.c", "b.c"});
  FocusWindow();
  ASSERT_TRUE(window.HasFocus());
  QFont bold = window.GetTabWidget()->font();
  bold.setWeight(75);
  const int width = QFontMetrics(bold).horizontalAdvance("focus_main.c");
  EXPECT_EQ(window.GetTabWidget()->styleSheet(),
            QString(kSrcTabsFocusedSheetStart) + QString::number(width + 26) + kSrcTabsFocusedSheetEnd);
  QTabBar* bar = window.GetTabBar();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    EXPECT_EQ(bar->palette().color(group, QPalette::Base), bar->palette().color(QPalette::Active, QPalette::Highlight));

  FocusOther();
  ASSERT_FALSE(window.HasFocus());
  EXPECT_EQ(window.GetTabWidget()->styleSheet(), QString(kSrcTabsUnfocusedSheet));
  EXPECT_EQ(bar->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

  // Back again, on another current tab: its own width.
  window.SetCurrentTab(1);
  FocusWindow();
  const int widthB = QFontMetrics(bold).horizontalAdvance("b.c");
  EXPECT_EQ(window.GetTabWidget()->styleSheet(),
            QString(kSrcTabsFocusedSheetStart) + QString::number(widthB + 26) + kSrcTabsFocusedSheetEnd);
}

// The mark follows what the editor reports, once, on any tab.
TEST_F(SrcTabsTest, UnsavedMarkFollowsTheEditor)
{
  OpenAll({"a.c", "b.c"});
  const U32 a = window.GetTabFile(0).fileNo, b = window.GetTabFile(1).fileNo;
  const struct {
    U32 file;
    bool modified;
    const char* texts;
  } steps[] = {
    {a, true, "a.c*, b.c"},   {a, true, "a.c*, b.c"}, {b, true, "a.c*, b.c*"},
    {a, false, "a.c, b.c*"}, {b, false, "a.c, b.c"},
  };
  for (const auto& step : steps) {
    emit window.GetTextEditor()->DocumentStateChanged(step.file, step.modified);
    EXPECT_EQ(TabTexts(), step.texts);
  }
}

// A tab beyond the width, made current, comes to the front; a visible one
// stays; narrowing the window brings the current tab forward too.
TEST_F(SrcTabsTest, CurrentTabKeptVisibleInANarrowWindow)
{
  QStringList names;
  for (int i = 0; i < 8; ++i)
    names << QString("narrow_%1.c").arg(i);
  OpenAll(names);
  window.resize(300, 400);
  QApplication::processEvents();
  QTabWidget* tabs = window.GetTabWidget();
  QTabBar* bar = window.GetTabBar();
  ASSERT_GT(bar->tabRect(7).right(), tabs->width());

  window.SetCurrentTab(1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  window.SetCurrentTab(7);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(tabs->tabText(0), "narrow_7.c");
  EXPECT_EQ(tabs->tabText(7), "narrow_0.c");
  EXPECT_EQ(tabs->tabToolTip(0), window.GetActiveFile().path);
  EXPECT_EQ(window.GetActiveFile().fileName, "narrow_7.c");
  EXPECT_LE(bar->tabRect(0).right(), tabs->width() - window.GetTabBarDropDownButton()->width() - 5);

  window.resize(800, 400);
  QApplication::processEvents();
  window.SetCurrentTab(5);
  ASSERT_EQ(tabs->currentIndex(), 5);
  window.resize(250, 400);
  QApplication::processEvents();
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(window.GetActiveFile().fileName, tabs->tabText(0));
}

// The list shows every tab text with its "*", its right edge under the
// button's, and picks the chosen document.
TEST_F(SrcTabsTest, DropDownListsTheTabsUnderItsButton)
{
  QStringList names;
  for (int i = 0; i < 6; ++i)
    names << QString("list_%1.c").arg(i);
  OpenAll(names);
  window.resize(300, 400);
  QApplication::processEvents();
  emit window.GetTextEditor()->DocumentStateChanged(window.GetTabFile(2).fileNo, true);
  const std::string texts = TabTexts();
  ASSERT_NE(texts.find("list_2.c*"), std::string::npos);

  QToolButton* button = window.GetTabBarDropDownButton();
  QStringList listed;
  QRect menuRect;
  ModalAnswer<QMenu> answer([&](QMenu* menu) {
    for (QAction* action : menu->actions())
      listed << action->text();
    menuRect = menu->geometry();
    menu->setActiveAction(menu->actions().at(4));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::mousePress(button, Qt::LeftButton);
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(listed.join(", ").toStdString(), texts);
  EXPECT_EQ(menuRect.right(), button->mapToGlobal(QPoint(button->width() - 1, 0)).x());
  EXPECT_EQ(menuRect.top(), button->mapToGlobal(QPoint(0, button->height())).y());
  EXPECT_EQ(window.GetActiveFile().fileName, "list_4.c");
}

// The press that opens the tab bar's menu first makes its tab current.
TEST_F(SrcTabsTest, RightClickMakesTheTabCurrentBeforeItsMenu)
{
  OpenAll({"a.c", "b.c", "c.c"});
  QTabBar* bar = window.GetTabBar();
  QString currentAtMenu;
  QObject::connect(bar, &QWidget::customContextMenuRequested,
                   [&] { currentAtMenu = window.GetActiveFile().fileName; });
  const QPoint pos = bar->mapTo(&window, bar->tabRect(2).center());
  ModalAnswer<CPopupMenu> answer([](CPopupMenu* menu) { menu->close(); });
  QTest::mousePress(window.windowHandle(), Qt::RightButton, Qt::NoModifier, pos);
  QTest::mouseRelease(window.windowHandle(), Qt::RightButton, Qt::NoModifier, pos);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(currentAtMenu, "c.c");
  EXPECT_EQ(window.GetActiveFile().fileName, "c.c");
}

// A press on a close button of the inactive window closes that document as
// the focus arrives. The next tab then lies under the same cursor: it stays
// open until the button is released and pressed again.
TEST_F(SrcTabsTest, OnePressOnACloseButtonClosesOneDocument)
{
  OpenAll({"a.c", "b.c", "c.c"});
  FocusOther();
  QCursor::setPos(CloseButtonCenter(0));
  const QPoint otherPos(5, 5);
  QTest::mousePress(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, otherPos);
  FocusWindow();
  EXPECT_EQ(TabTexts(), "b.c, c.c");
  // The fault's setting: the next close button is under the cursor.
  ASSERT_EQ(window.GetTabBar()->tabAt(window.GetTabBar()->mapFromGlobal(QCursor::pos())), 0);
  window.UpdateDocTabBar();
  EXPECT_EQ(TabTexts(), "b.c, c.c");
  QTest::mouseRelease(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, otherPos);

  // The next press closes the next document.
  QTest::mousePress(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, otherPos);
  window.UpdateDocTabBar();
  EXPECT_EQ(TabTexts(), "c.c");
  QTest::mouseRelease(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, otherPos);
  window.UpdateDocTabBar();
  EXPECT_EQ(TabTexts(), "c.c");
}

// Six demo sources in a narrow, focused window, one of them modified, a
// hidden one made current: the bold highlighted current tab in front, the
// "*", the close buttons and the drop-down button. The image goes to the
// folder TARSUS_SCREENSHOT_DIR names.
TEST_F(SrcTabsTest, ScreenshotOfANarrowWindowWithManyTabs)
{
  // The program's pictures, as the icon loader provides them.
  ASSERT_FALSE(GetPixmap("arrow-down.png", true).isNull());
  const QString demo = QStringLiteral(TARSUS_SOURCE_DIR "/firmware/demo/");
  const QStringList names{"main.c", "calltree.c", "types.c", "frames.c", "systick.c", "streams.c"};
  for (int i = 0; i < names.size(); ++i)
    window.Open(demo + names.at(i), i == 0 ? DOC_OPEN_SHOW : DOC_OPEN_APPEND);
  window.resize(460, 300);
  QApplication::processEvents();
  emit window.GetTextEditor()->DocumentStateChanged(window.GetFile("types.c").fileNo, true);
  FocusWindow();
  window.SetCurrentTab(window.GetTabNumber("streams.c"));
  QApplication::processEvents();
  QTabWidget* tabs = window.GetTabWidget();
  ASSERT_EQ(tabs->tabText(0), "streams.c");
  ASSERT_EQ(tabs->currentIndex(), 0);
  ASSERT_TRUE(TabTextList().contains("types.c*"));
  // Not every tab fits: the list reaches the others.
  ASSERT_GT(window.GetTabBar()->tabRect(tabs->count() - 1).right(), tabs->width());

  const QImage image = window.grab().toImage();
  // The drop-down button shows its arrow.
  QToolButton* button = window.GetTabBarDropDownButton();
  const QRect buttonRect(button->mapTo(&window, QPoint(0, 0)), button->size());
  QSet<QRgb> buttonColours;
  for (int y = buttonRect.top(); y <= buttonRect.bottom(); ++y)
    for (int x = buttonRect.left(); x <= buttonRect.right(); ++x)
      buttonColours.insert(image.pixel(x, y));
  EXPECT_GT(buttonColours.size(), 2);
  // The current tab's close button shows its white cross.
  QWidget* close = window.GetTabBar()->tabButton(0, QTabBar::RightSide);
  ASSERT_TRUE(close);
  const QRect closeRect(close->mapTo(&window, QPoint(0, 0)), close->size());
  int white = 0;
  for (int y = closeRect.top(); y <= closeRect.bottom(); ++y)
    for (int x = closeRect.left(); x <= closeRect.right(); ++x)
      white += QColor(image.pixel(x, y)).lightness() > 240;
  EXPECT_GT(white, 0);
  const QByteArray folder = qgetenv("TARSUS_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(folder)).filePath("source-tabs.png")));
  }
}

}  // namespace
}  // namespace tarsus::test
