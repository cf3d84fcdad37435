/*
 * Runs the console window against a real event loop: texts posted directly, through the message
 * output or from a second thread wait in the ring until the window's timer moves them into its
 * text edit, where the tests read them back as lines and block colours. The fixture fetches the
 * shared window before a test and deletes it afterwards, so shown lines do not carry over. A test
 * has to call DrainAll between posting and checking, since nothing is shown before events are
 * processed.
 */
#include "commands/ConsoleWindow.h"

#include "core/GuiThread.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/ui/Colors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <thread>

namespace {

class ConsoleWindow : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    RecordGuiThread();
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
  }
  void SetUp() override
  {
    console = CConsoleWindow::Instance();
    DrainAll();
  }
  void TearDown() override { delete CConsoleWindow::Instance(); }

  // Lets the console's update timer drain the ring until it has shown all:
  // the timer stops after a pass that found nothing to show.
  void DrainAll()
  {
    // A post from another thread reaches the window as a queued call, which may not have started
    // the timer yet. This pass delivers it before the loop looks at the timer.
    QCoreApplication::processEvents();
    const QTimer* timer = console->findChild<QTimer*>();
    while (timer->isActive())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QStringList Lines() { return console->GetText().split('\n'); }
  QColor ColourOfLine(int line)
  {
    const QTextBlock block = console->findChild<QPlainTextEdit*>()->document()->findBlockByNumber(line);
    // Reads the block's first fragment, so the line must exist and hold text.
    return block.begin().fragment().charFormat().foreground().color();
  }

  CConsoleWindow* console = nullptr;
};

TEST_F(ConsoleWindow, ShowsPostedTextsInTheirColours)
{
  CConsoleWindow::PostText("first", QColor(10, 20, 30), 0);
  CConsoleWindow::Print("second", Qt::transparent, 0);
  CConsoleWindow::PostText("", Qt::red, 0);
  DrainAll();
  EXPECT_EQ(Lines(), (QStringList{"first", "second"}));
  EXPECT_EQ(ColourOfLine(0), QColor(10, 20, 30));
  EXPECT_EQ(ColourOfLine(1), GetTextColor(true));
}

TEST_F(ConsoleWindow, MessagesReachItWithoutPrefix)
{
  EXPECT_TRUE(IsConsolePresent());
  // The shown text gains a capital and loses its CR LF; the message for the log file stays out.
  OutputMsg("something failed\r\n", MSG_APP_ERROR);
  OutputMsg("for your information", MSG_APP_INFO);
  OutputMsg("log file only", MSG_APP_INFO_TO_LOGFILE);
  DrainAll();
  EXPECT_EQ(Lines(), (QStringList{"Something failed", "For your information"}));
  EXPECT_EQ(ColourOfLine(0), QColor(0xB2, 0x22, 0x22));

  delete CConsoleWindow::Instance();
  EXPECT_FALSE(IsConsolePresent()) << "a destroyed console is not posted to";
  EXPECT_EQ(OutputMsg("nowhere", MSG_APP_INFO), 0);
  // Checked after OutputMsg, so it also shows that the message created no new window.
  EXPECT_FALSE(CConsoleWindow::Exists());
  console = CConsoleWindow::Instance();
}

TEST_F(ConsoleWindow, TextsFromOtherThreads)
{
  std::thread device([] {
    for (int i = 0; i < 5; ++i)
      CConsoleWindow::PostText(QString("device %1").arg(i), Qt::blue, 0);
  });
  device.join();
  DrainAll();
  EXPECT_EQ(Lines(), (QStringList{"device 0", "device 1", "device 2", "device 3", "device 4"}));
}

TEST_F(ConsoleWindow, AFullRingDropsNewTexts)
{
  // No events run between the posts, so nothing is drained and the last 200 texts find the ring
  // full.
  for (int i = 0; i < 1200; ++i)
    CConsoleWindow::PostText(QString::number(i), Qt::black, 0);
  DrainAll();
  const QStringList lines = Lines();
  ASSERT_EQ(lines.size(), 1000);
  EXPECT_EQ(lines.first(), "0");
  EXPECT_EQ(lines.last(), "999");
}

TEST_F(ConsoleWindow, LongTextsAreCutAndLogged)
{
  QTemporaryDir dir;
  console->SetLogFile(dir.filePath("console.log"));
  CConsoleWindow::PostText(QString(1500, 'x'), Qt::black, 0);
  CConsoleWindow::PostText("two\nlines", Qt::black, 0);
  DrainAll();
  EXPECT_EQ(Lines().first().length(), 1000);
  QFile log(dir.filePath("console.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The log gets the cut text, and a line end after each entry.
  EXPECT_EQ(log.readAll(), QByteArray(1000, 'x') + "\ntwo\nlines\n");
  console->SetLogFile(QString());
  EXPECT_FALSE(IsOutputFileOpen(OUTPUT_FILE_CONSOLE_LOG));
}

}  // namespace
