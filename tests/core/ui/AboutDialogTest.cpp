/*
 * Checks the about dialog at two application font sizes, and the separators that menus and tool
 * bars receive. The dialog cases set the application font before the dialog is built, because the
 * expected text sizes, browser height and logo width all derive from it, and they put the old font
 * back afterwards. The separator case fills a menu and a tool bar by hand and reads the resulting
 * actions back in display order.
 */
#include "core/AppInfo.h"
#include "core/ui/AboutDialog.h"
#include "core/ui/Fonts.h"
#include "core/ui/Separators.h"
#include "ui/framework/MenuSeparator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QWidgetAction>

#include <cstdlib>

namespace {

// The point size of the first text fragment that starts with `text`; -1 when
// there is none.
qreal PointSizeOf(const QTextDocument* doc, const QString& text)
{
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      // A fragment is a run of text with one character format, so a match needs `text` to begin
      // where a block or a new format begins.
      if (f.text().startsWith(text))
        return f.charFormat().fontPointSize();
    }
  }
  return -1;
}

class AboutDialog : public testing::TestWithParam<int> {
protected:
  void SetUp() override
  {
    // Saved before the change so that TearDown can restore it; the application font is shared by
    // the whole process.
    m_Font = QApplication::font();
    QFont font = m_Font;
    font.setPointSize(GetParam());
    QApplication::setFont(font);
    ResetFont(FONT_APP);
  }
  void TearDown() override
  {
    QApplication::setFont(m_Font);
    ResetFont(FONT_APP);
  }
  QFont m_Font;
};

TEST_P(AboutDialog, AdaptsTextsAndSizesToTheApplicationFont)
{
  const int p = GetParam();
  CAboutDialog dialog;
  dialog.Init();
  EXPECT_EQ(dialog.objectName(), "AboutDialog");
  EXPECT_EQ(dialog.windowTitle(), "About Tarsus");
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(dialog.GetCloseButton()->text(), "  OK  ");

  QTextBrowser* browser = dialog.GetInfoBrowser();
  const QTextDocument* doc = browser->document();
  const QString text = doc->toPlainText();
  EXPECT_TRUE(text.startsWith("Tarsus (x64)  \nThe Kestrel Debugger\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\n" + GetVersionText() + "\n"));
  EXPECT_TRUE(text.contains("Compiled on:\n" + GetBuildDate() + "\n"));
  EXPECT_FALSE(text.contains("V1.0"));
  EXPECT_FALSE(text.contains("4:30 pm"));
  EXPECT_FALSE(browser->toHtml().contains("MS Shell Dlg 2"));
  // The title is two points larger than the application font and the other texts follow it: 10 and
  // 8 at 8 points, 13 and 11 at 11 points.
  EXPECT_EQ(PointSizeOf(doc, "Tarsus (x64)"), p + 2);
  EXPECT_EQ(PointSizeOf(doc, "The Kestrel Debugger"), p);
  EXPECT_EQ(PointSizeOf(doc, GetVersionText()), p);
  EXPECT_EQ(PointSizeOf(doc, "www."), p);

  const QFontMetrics metrics(browser->font());
  EXPECT_EQ(browser->height(), 17 * metrics.height());
  // Equal limits fix the height at those 17 lines, so the layout cannot stretch or squeeze the
  // browser.
  EXPECT_EQ(browser->minimumHeight(), browser->maximumHeight());
  const QLabel* logo = dialog.GetLogoLabel();
  // The logo is as wide as this sample text in the browser's font, so it grows with the font; its
  // height is half of that, rounded down.
  EXPECT_EQ(logo->width(), metrics.horizontalAdvance(".X Varnell Embedded Systems AG          X."));
  EXPECT_EQ(logo->height(), logo->width() / 2);
  EXPECT_FALSE(logo->pixmap()->isNull());
  EXPECT_EQ(dialog.width(), dialog.sizeHint().width());

  // One look at it: TARSUS_SCREENSHOT_DIR=/tmp keeps a picture.
  dialog.show();
  const QPixmap shot = dialog.grab();
  EXPECT_FALSE(shot.isNull());
  // The point size is part of the file name, so the two runs do not overwrite each other's
  // picture.
  if (const char* dir = std::getenv("TARSUS_SCREENSHOT_DIR"))
    shot.save(QString("%1/about-%2pt.png").arg(dir).arg(p));
}

INSTANTIATE_TEST_SUITE_P(FontSizes, AboutDialog, testing::Values(8, 11));

TEST(Separators, LabelledAndPlain)
{
  QMenu menu;
  QToolBar bar;
  QAction* first = menu.addAction("First");
  AddSeparator(&menu, "Breakpoints");
  AddSeparator(&menu, QString());
  // Goes in before `first`, so the final order is Top, First, Breakpoints and the plain separator.
  InsertSeparator(&menu, first, "Top");
  AddSeparator(&bar, "Tools");
  // A null target has no effect: the counts below stay at four and one.
  AddSeparator(nullptr, "ignored");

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
  // An empty text gives an ordinary Qt separator instead of a widget action.
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(bar.actions().size(), 1);
  EXPECT_NE(qobject_cast<QWidgetAction*>(bar.actions()[0]), nullptr);
}

}  // namespace
