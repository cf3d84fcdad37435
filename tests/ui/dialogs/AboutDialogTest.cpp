/*
 * Checks the About dialog as built by Init under two application font sizes: its texts, the point
 * sizes within its document, and the browser and logo sizes derived from font metrics. The fixture
 * changes the process-wide application font before each run and puts it back afterwards. A
 * separate test checks that Init links an action found in the dialog to its command.
 */
#include "commands/CommandIds.h"
#include "symbols/elf/Elf.h"
#include "ui/dialogs/AboutDialog.h"

#include "commands/ActionLinking.h"
#include "core/AppInfo.h"
#include "core/ui/Fonts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>

#include <cstdlib>

namespace {

// The point size of the first text fragment that starts with `text`; -1 when
// there is none.
qreal PointSizeOf(const QTextDocument* doc, const QString& text)
{
  // A fragment is a run of text in one character format, so the searched text must begin such a
  // run; a match in the middle of one is not found.
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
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
    // Kept before the change, since the font belongs to the whole process and later tests would
    // otherwise inherit this size.
    m_Font = QApplication::font();
    QFont font = m_Font;
    font.setPointSize(GetParam());
    QApplication::setFont(font);
    // Follows setFont here and in TearDown, so the reset happens with the new application font
    // already in place.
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
  EXPECT_TRUE(text.contains(QString("Libraries: Qt %1, libdwarf %2").arg(qVersion(), ELF_GetDwarfLibVersion())))
    << text.toStdString();
  EXPECT_FALSE(browser->toHtml().contains("MS Shell Dlg 2"));
  // The title stands two points above the rest: 10 at an 8 point font, 13 at 11.
  EXPECT_EQ(PointSizeOf(doc, "Tarsus (x64)"), p + 2);
  EXPECT_EQ(PointSizeOf(doc, "The Kestrel Debugger"), p);
  EXPECT_EQ(PointSizeOf(doc, GetVersionText()), p);
  EXPECT_EQ(PointSizeOf(doc, "www."), p);

  const QFontMetrics metrics(browser->font());
  // Equal minimum and maximum pin the browser at 17 text lines, whatever the font.
  EXPECT_EQ(browser->height(), 17 * metrics.height());
  EXPECT_EQ(browser->minimumHeight(), browser->maximumHeight());
  const QLabel* logo = dialog.GetLogoLabel();
  // The logo's width is the advance of this very string in the browser's font, spaces included;
  // the height is half of it in whole pixels, so 301 would give 150.
  EXPECT_EQ(logo->width(), metrics.horizontalAdvance(".X Varnell Embedded Systems AG          X."));
  EXPECT_EQ(logo->height(), logo->width() / 2);
  EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(dialog.width(), dialog.sizeHint().width());

  // One look at it: TARSUS_SCREENSHOT_DIR=/tmp keeps a picture.
  dialog.show();
  const QPixmap shot = dialog.grab();
  EXPECT_FALSE(shot.isNull());
  if (const char* dir = std::getenv("TARSUS_SCREENSHOT_DIR"))
    shot.save(QString("%1/about-%2pt.png").arg(dir).arg(p));
}

INSTANTIATE_TEST_SUITE_P(FontSizes, AboutDialog, testing::Values(8, 11));

TEST(AboutDialogCommands, InitLinksTheDialogsActions)
{
  CAboutDialog dialog;
  auto* about = new QAction(&dialog);
  about->setObjectName("actionHelpAbout");
  // The action must already be a child of the dialog under its object name when Init runs.
  dialog.Init();
  EXPECT_EQ(GetCommandAction(kHelpAbout), about);
  EXPECT_EQ(GetCommandIndex(about), 53);
}

}  // namespace
