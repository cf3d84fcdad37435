/*
 * Checks that the separator helpers put a labelled separator into a menu or tool bar as a widget
 * action holding a CMenuSeparator, and an empty label as an ordinary separator. One test fills
 * both targets, then reads their actions back.
 */
#include "ui/framework/Separators.h"

#include "core/ui/Fonts.h"
#include "ui/framework/MenuSeparator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QWidgetAction>

namespace {

TEST(Separators, LabelledAndPlain)
{
  QMenu menu;
  QToolBar bar;
  QAction* first = menu.addAction("First");
  AddSeparator(&menu, "Breakpoints");
  AddSeparator(&menu, QString());
  InsertSeparator(&menu, first, "Top");
  AddSeparator(&bar, "Tools");
  AddSeparator(nullptr, "ignored");

  // Expected order: "Top", inserted before "First", then "First", "Breakpoints" and the plain
  // separator. The null target adds nothing.
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 4);
  auto* top = qobject_cast<QWidgetAction*>(actions[0]);
  ASSERT_NE(top, nullptr);
  auto* topSeparator = qobject_cast<CMenuSeparator*>(top->defaultWidget());
  ASSERT_NE(topSeparator, nullptr);
  EXPECT_EQ(topSeparator->GetText(), "Top");
  EXPECT_EQ(topSeparator->height(), GetLineHeight(FONT_APP) + 4);
  EXPECT_EQ(actions[1], first);
  auto* labelled = qobject_cast<QWidgetAction*>(actions[2]);
  ASSERT_NE(labelled, nullptr);
  EXPECT_EQ(qobject_cast<CMenuSeparator*>(labelled->defaultWidget())->GetText(), "Breakpoints");
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(bar.actions().size(), 1);
  EXPECT_NE(qobject_cast<QWidgetAction*>(bar.actions()[0]), nullptr);
}

}  // namespace
