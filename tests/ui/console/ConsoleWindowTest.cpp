// The console window: texts shown with their colours and time stamps, the
// drain pace, the log file, and the command line with its history.
#include "ui/console/ConsoleWindow.h"

#include "commands/CommandTable.h"
#include "core/PrefValues.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/TestPrefs.h"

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
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTimer>

#include <thread>

namespace {

class ConsoleWindow : public testing::Test {
protected:
  // Runs once for the suite. The colours go back to their defaults because the tests compare with
  // fixed values such as B22222 for errors.
  static void SetUpTestSuite()
  {
    RecordGuiThread();
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
  }
  void SetUp() override
  {
    console = CConsoleWindow::Instance();
    // Returns with the update timer stopped, so a test starts from a console at rest.
    DrainAll();
  }
  // The console is a single instance, so it is deleted after each test to give the next one an
  // empty window.
  void TearDown() override { delete CConsoleWindow::Instance(); }

  // Lets the console's update timer drain the ring until it has shown all:
  // the timer stops after a pass that found nothing to show.
  void DrainAll()
  {
    // Handles what is already queued, including the wake of a fresh post. Without this the timer
    // might not be running yet and the loop below would end before anything was shown.
    QCoreApplication::processEvents();
    const QTimer* timer = console->findChild<QTimer*>("updateTimer");
    while (timer->isActive())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // An empty console gives a list with one empty line, not an empty list.
  QStringList Lines() { return console->GetText().split('\n'); }
  QColor ColourOfLine(int line)
  {
    const QTextBlock block = console->findChild<QPlainTextEdit*>("textEditor")->document()->findBlockByNumber(line);
    // Takes the colour of the first fragment, which is enough while a line has a single colour.
    // Lines count from 0.
    return block.begin().fragment().charFormat().foreground().color();
  }

  CConsoleWindow* console = nullptr;
};

TEST_F(ConsoleWindow, ShowsPostedTextsInTheirColours)
{
  CConsoleWindow::PostText("first", QColor(10, 20, 30), 0);
  // Transparent stands for the default text colour, as the last check shows.
  CConsoleWindow::Print("second", Qt::transparent, 0);
  // An empty text adds no line, so two lines are expected from three posts.
  CConsoleWindow::PostText("", Qt::red, 0);
  DrainAll();
  EXPECT_EQ(Lines(), (QStringList{"first", "second"}));
  EXPECT_EQ(ColourOfLine(0), QColor(10, 20, 30));
  EXPECT_EQ(ColourOfLine(1), GetTextColor(true));
}

// The window base clears a window on a disconnect and when it is hidden;
// the console keeps the session's record through both.
TEST_F(ConsoleWindow, KeepsItsTextThroughADisconnectAndHiding)
{
  CConsoleWindow::PostText("kept", Qt::black, 0);
  DrainAll();
  EXPECT_EQ(console->GetFlags() & (WF_CLEAR_ON_HIDE | WF_CLEAR_ON_DISCONNECT), 0u);
  // The disconnect handler and the visibility signal are invoked directly, so neither a device nor
  // a shown window is needed.
  console->OnDeviceDisconnectDone();
  emit console->VisibilityChanged(false);
  DrainAll();
  EXPECT_EQ(Lines(), QStringList{"kept"});
}

TEST_F(ConsoleWindow, MessagesReachItWithoutPrefix)
{
  EXPECT_TRUE(IsConsolePresent());
  // The line end is dropped and the first letter becomes a capital on the way to the console. The
  // text meant for the log file does not appear at all.
  OutputMsg("something failed\r\n", MSG_APP_ERROR);
  OutputMsg("for your information", MSG_APP_INFO);
  OutputMsg("log file only", MSG_APP_INFO_TO_LOGFILE);
  DrainAll();
  EXPECT_EQ(Lines(), (QStringList{"Something failed", "For your information"}));
  EXPECT_EQ(ColourOfLine(0), QColor(0xB2, 0x22, 0x22));

  delete CConsoleWindow::Instance();
  EXPECT_FALSE(IsConsolePresent()) << "a destroyed console is not posted to";
  EXPECT_EQ(OutputMsg("nowhere", MSG_APP_INFO), 0);
  EXPECT_FALSE(CConsoleWindow::Exists());
  // The fixture's pointer has dangled since the delete above; the new instance makes it valid
  // again.
  console = CConsoleWindow::Instance();
}

// A text posted while no console exists makes none: it waits in the ring,
// and the console made next (by the main window) shows it at its first drain.
TEST_F(ConsoleWindow, ATextWithoutAConsoleWaitsForTheNext)
{
  delete CConsoleWindow::Instance();
  CConsoleWindow::PostText("waiting for a console", Qt::black, 0);
  // Lets the wake run while there is still no window, which is the moment it could wrongly create
  // one.
  QCoreApplication::processEvents();
  EXPECT_FALSE(CConsoleWindow::Exists()) << "the wake makes no window";
  console = CConsoleWindow::Instance();
  DrainAll();
  EXPECT_TRUE(Lines().contains("waiting for a console")) << console->GetText().toStdString();
}

TEST_F(ConsoleWindow, TextsFromOtherThreads)
{
  std::thread device([] {
    for (int i = 0; i < 5; ++i)
      CConsoleWindow::PostText(QString("device %1").arg(i), Qt::blue, 0);
  });
  // Joined before draining, so all five texts are in the ring and must come out in the order they
  // were posted.
  device.join();
  DrainAll();
  EXPECT_EQ(Lines(), (QStringList{"device 0", "device 1", "device 2", "device 3", "device 4"}));
}

TEST_F(ConsoleWindow, AFullRingDropsNewTexts)
{
  // No events are handled during the loop, so nothing drains meanwhile. The ring takes 1000 texts,
  // 0 to 999, and the 200 after them are dropped; the older ones are not overwritten.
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
  // Cut to 1000 characters, and the log file gets the cut text too, not the full 1500.
  CConsoleWindow::PostText(QString(1500, 'x'), Qt::black, 0);
  CConsoleWindow::PostText("two\nlines", Qt::black, 0);
  DrainAll();
  EXPECT_EQ(Lines().first().length(), 1000);
  QFile log(dir.filePath("console.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), QByteArray(1000, 'x') + "\ntwo\nlines\n");
  // An empty name closes the log, and does so before the temporary directory is removed at the end
  // of the test.
  console->SetLogFile(QString());
  EXPECT_FALSE(IsOutputFileOpen(OUTPUT_FILE_CONSOLE_LOG));
}

TEST_F(ConsoleWindow, AFullRingIsShownOverTenPeriods)
{
  const QTimer* timer = console->findChild<QTimer*>("updateTimer");
  for (int i = 0; i < 1200; ++i)
    CConsoleWindow::PostText(QString::number(i), Qt::black, 0);
  QList<int> shownAfterEachPeriod;
  // The lambda refers to a local list. That holds because DrainAll returns with the timer stopped,
  // and the console with its connection is deleted before another test runs.
  QObject::connect(timer, &QTimer::timeout, console,
                   [&] { shownAfterEachPeriod.append(console->GetText().split('\n').size()); });
  DrainAll();
  // The slot connected after the console's own runs after each drain.
  EXPECT_EQ(shownAfterEachPeriod,
            (QList<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1000}));
}

TEST_F(ConsoleWindow, UpdateLeavesARunningTimerAlone)
{
  QTimer* timer = console->findChild<QTimer*>("updateTimer");
  console->Update(0);
  ASSERT_TRUE(timer->isActive());
  const int id = timer->timerId();
  // If each post or update restarted the timer, a steady stream of them would put off the drain
  // for as long as it lasted.
  for (int i = 0; i < 5; ++i) {
    console->Update(0);
    CConsoleWindow::PostText("more", Qt::black, 0);
  }
  EXPECT_EQ(timer->timerId(), id) << "a restarted timer gets a new id and its 100 ms anew";
  DrainAll();
}

TEST_F(ConsoleWindow, OneTimeStampPerLine)
{
  TestPrefs prefs;
  // The stored preference and the console's own setting are changed together, here and when
  // switching back at the end.
  prefs.Set(PREF_SHOW_TIMESTAMPS_CONSOLE, 1);
  console->SetPreference(PREF_SHOW_TIMESTAMPS_CONSOLE, 1);
  // All lines of one text share one stamp, so its three are compared with each other. The text
  // after it may fall into a later moment, so its stamp is only counted.
  CConsoleWindow::PostText("one\ntwo\nthree", Qt::black, 0);
  CConsoleWindow::PostText("four", Qt::black, 0);
  DrainAll();
  const QStringList stamps = console->GetTimeStampText().split('\n');
  ASSERT_EQ(stamps.size(), 4);
  EXPECT_EQ(stamps[0], stamps[1]);
  EXPECT_EQ(stamps[1], stamps[2]);
  EXPECT_FALSE(stamps[0].isEmpty());
  // The stamp column must have been widened to be readable.
  EXPECT_GT(console->findChild<QPlainTextEdit*>("textEditorTS")->maximumWidth(), 10);
  console->Clear();
  EXPECT_TRUE(console->GetText().isEmpty());
  EXPECT_TRUE(console->GetTimeStampText().isEmpty());
  prefs.Set(PREF_SHOW_TIMESTAMPS_CONSOLE, 0);
  console->SetPreference(PREF_SHOW_TIMESTAMPS_CONSOLE, 0);
}

TEST_F(ConsoleWindow, ALogPastSixteenMillionBytesIsCutBack)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("console.log");
  console->SetLogFile(path);
  {
    QFile grow(path);
    ASSERT_TRUE(grow.open(QIODevice::Append));
    const QByteArray block(1000000, 'a');
    for (int i = 0; i < 16; ++i)
      grow.write(block);
    // Sixteen blocks make 16,000,000 bytes, and this one more takes the file past the limit.
    grow.write("b");
  }
  CConsoleWindow::PostText("next", Qt::black, 0);
  DrainAll();
  QFile log(path);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // 16000 bytes of the old content are kept, followed by the new text and its line end, 5 bytes.
  // The single "b" is not among those kept, since the new text follows directly on a run of "a".
  EXPECT_EQ(log.size(), 16000 + 5);
  EXPECT_TRUE(log.readAll().endsWith(QByteArray(10, 'a') + "next\n"));
  console->SetLogFile(QString());
}

class ConsoleCommandEntry : public ConsoleWindow {
protected:
  void SetUp() override
  {
    // The base goes first because it makes the console whose text is cleared below; TearDown
    // undoes the steps in reverse.
    ConsoleWindow::SetUp();
    CConsoleWindow::AddCommandListener(&window);
    console->findChild<QPlainTextEdit*>("textEditor")->clear();
  }
  void TearDown() override
  {
    CConsoleWindow::RemoveCommandListener(&window);
    ConsoleWindow::TearDown();
  }
  void Key(int key)
  {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent handles the key before it returns, so the effect can be checked at once and the
    // event may live on the stack.
    QCoreApplication::sendEvent(Entry(), &press);
  }
  void Enter(const QString& text)
  {
    // Replaces whatever the entry held, so a text recalled from the history does not mix with the
    // new one.
    Entry()->setText(text);
    Key(Qt::Key_Return);
  }
  QLineEdit* Entry() { return console->findChild<QLineEdit*>("lineEdit"); }

  // Help.Commands prints the help, as the main window's handler does.
  TestCommandWindow window{[](int n) {
    if (n == 55)
      CConsoleWindow::PrintCommandHelp();
  }};
};

TEST_F(ConsoleCommandEntry, AnUnknownLineIsReportedInTheErrorColour)
{
  Enter("foo");
  DrainAll();
  const QStringList lines = Lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], "foo: unknown command. Type ? or help for a list of available commands.");
  EXPECT_EQ(ColourOfLine(0), QColor(0xB2, 0x22, 0x22));
  // The entry is emptied even when the line was not a known command.
  EXPECT_TRUE(Entry()->text().isEmpty());
}

TEST_F(ConsoleCommandEntry, HelpPrintsTheCommandTable)
{
  // Upper case shows that the command is recognised whatever its case.
  Enter("HELP");
  DrainAll();
  const QStringList lines = Lines();
  ASSERT_GT(lines.size(), 150);
  // The columns are padded with a varying number of spaces, hence the "+"; the heading must come
  // exactly once.
  EXPECT_TRUE(lines.filter(QRegularExpression("^Command +Arguments +Hotkey +Description")).size() == 1)
      << qPrintable(lines.mid(0, 4).join('\n'));
  // The space after the name keeps longer names that begin the same way from matching.
  EXPECT_FALSE(lines.filter(QRegularExpression("^File\\.Open ")).isEmpty());
}

TEST_F(ConsoleCommandEntry, HistoryKeepsOneEntryPerLineAndWraps)
{
  Enter("a.b");
  Enter("c.d");
  Enter("a.b");
  // A repeated line moves to the end instead of being listed twice, so three entries leave two
  // lines.
  EXPECT_EQ(console->GetHistory(), (QStringList{"c.d", "a.b"}));
  Key(Qt::Key_Up);
  EXPECT_EQ(Entry()->text(), "c.d");
  Key(Qt::Key_Up);
  EXPECT_EQ(Entry()->text(), "a.b");
  Key(Qt::Key_Up);
  EXPECT_EQ(Entry()->text(), "c.d") << "after the oldest the most recent again";
  Key(Qt::Key_Down);
  EXPECT_EQ(Entry()->text(), "a.b");
  Key(Qt::Key_Down);
  EXPECT_EQ(Entry()->text(), "c.d");
  // Shows what the entered lines have put in the ring, so it does not wait there for the next
  // test's console.
  DrainAll();
}

}  // namespace
