// Context menus: actions found by the start of their text without "&",
// the standard Copy and Paste icons, the shared check-box icon and the
// parent taken from the screen position.
#include "core/ui/Icons.h"
#include "ui/framework/PopupMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <memory>

namespace {

// The order counts. "Copy" begins both the first and the third text once "&" is dropped, and the
// first must win. The icon test takes entries 0 and 1 as the two that get icons.
const char* const kActionTexts[] = {"&Copy Value", "Paste", "Co&py All", "Expand", "E&xpand All"};

std::unique_ptr<CPopupMenu> MakeMenu()
{
  auto menu = std::make_unique<CPopupMenu>(static_cast<QWidget*>(nullptr));
  QList<QAction*> actions;
  // The menu owns the actions as their parent; the list only carries the pointers to AddActions.
  for (const char* text : kActionTexts)
    actions.append(new QAction(text, menu.get()));
  menu->AddActions(actions);
  return menu;
}

struct FindCase {
  const char* text;
  const char* found;  // null: none
};

// The search is case-sensitive and "&" is dropped from the action's text only, so "copy" and
// "&Copy" find nothing. The empty text begins every entry and gives the first.
const FindCase kFindCases[] = {
  {"Copy", "&Copy Value"},
  {"Copy Value", "&Copy Value"},
  {"Copy A", "Co&py All"},
  {"Paste", "Paste"},
  {"Expand", "Expand"},
  {"Expand A", "E&xpand All"},
  {"", "&Copy Value"},
  {"copy", nullptr},
  {"Value", nullptr},
  {"&Copy", nullptr},
  {"Paste Special", nullptr},
};

class PopupMenuFind : public testing::TestWithParam<FindCase> {};

TEST_P(PopupMenuFind, FirstActionWhoseTextBeginsSo)
{
  const auto menu = MakeMenu();
  QAction* action = menu->FindAction(GetParam().text);
  if (!GetParam().found) {
    // The message is built only when the check fails, so action is not null when its text is read.
    EXPECT_EQ(action, nullptr) << action->text().toStdString();
  } else {
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), GetParam().found);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PopupMenuFind, testing::ValuesIn(kFindCases));

TEST(PopupMenu, CopyAndPasteGetTheStandardIcons)
{
  const auto menu = MakeMenu();
  const QIcon& copy = GetIcon("document-copy.png");
  const QIcon& paste = GetIcon("clipboard-paste-document-text.png");
  // Null icons share the cache key 0, so without these checks two missing images would compare
  // equal below.
  ASSERT_FALSE(copy.isNull());
  ASSERT_FALSE(paste.isNull());
  EXPECT_EQ(GetPixmap("document-copy.png", false).size(), QSize(16, 16));
  EXPECT_EQ(GetPixmap("clipboard-paste-document-text.png", false).size(), QSize(16, 16));
  const QList<QAction*> actions = menu->actions();
  EXPECT_EQ(actions[0]->icon().cacheKey(), copy.cacheKey());
  EXPECT_EQ(actions[1]->icon().cacheKey(), paste.cacheKey());
  for (int i = 2; i < actions.size(); ++i)
    EXPECT_TRUE(actions[i]->icon().isNull()) << actions[i]->text().toStdString();
}

TEST(PopupMenu, InitIconsLoadsTheCheckBoxOnce)
{
  CPopupMenu::InitIcons();
  // An icon built anew would get another key, so an unchanged key after the second call means the
  // same icon was kept.
  const qint64 key = CPopupMenu::GetCheckBoxIconKey();
  EXPECT_FALSE(CPopupMenu::GetCheckBoxIcon().isNull());
  EXPECT_EQ(key, GetIcon("checkbox-hollow.png").cacheKey());
  CPopupMenu::InitIcons();
  EXPECT_EQ(CPopupMenu::GetCheckBoxIconKey(), key);
}

TEST(PopupMenu, ParentIsTheWidgetUnderThePosition)
{
  QWidget under;
  under.setGeometry(100, 100, 200, 100);
  under.show();
  // The window has to be on screen before a look-up by position can find it. It covers x 100 to
  // 299 and y 100 to 199, so (150, 150) hits it and (50, 50) misses.
  QApplication::processEvents();
  EXPECT_EQ(CPopupMenu(QPoint(150, 150)).parentWidget(), &under);
  EXPECT_EQ(CPopupMenu(QPoint(50, 50)).parentWidget(), nullptr);
}

TEST(PopupMenu, ExecRunsModallyUntilClosed)
{
  const auto menu = MakeMenu();
  // Queued before Exec because Exec blocks: the timer fires inside its event loop, and closing
  // without a choice gives null.
  QTimer::singleShot(0, menu.get(), &QMenu::close);
  EXPECT_EQ(menu->Exec(QPoint(20, 20)), nullptr);
  EXPECT_FALSE(CPopupMenu::GetCheckBoxIcon().isNull());
}

}  // namespace
