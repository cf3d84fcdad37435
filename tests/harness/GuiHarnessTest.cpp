/*
 * Shows a widget and grabs it, checking that Qt works on its offscreen platform.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

TEST(GuiHarness, RunsOnTheOffscreenPlatform)
{
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
  QWidget w;
  w.resize(200, 100);
  w.show();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.grab().size(), QSize(200, 100));
}
