// The status bar in a main window: the first refresh's texts, a burst of
// setters refreshed once (counted in widget writes), the progress message
// against a temporary tip, progress ends and restarts, the cancel flag and
// the progress reports of the lower layers.
#include "core/ProgressOutput.h"
#include "ui/framework/StatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QTimer>

#include <string>

namespace {

// Runs the event loop until the bar's refresh timer has fired.
void Settle(const CStatusBar* bar)
{
  // The wait is bounded at 20 seconds, so a timer that keeps being armed fails the test instead of
  // hanging it.
  QElapsedTimer waited;
  waited.start();
  while (bar->GetRefreshTimer()->isActive() && waited.elapsed() < 20000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  // A fatal assertion leaves just this helper. The calling test goes on, so its later checks may
  // fail as well.
  ASSERT_FALSE(bar->GetRefreshTimer()->isActive());
}

// Texts as std::string, which failures print readably.
std::string LabelText(const CStatusBar* bar, const char* name)
{
  const auto* label = bar->findChild<QLabel*>(name);
  // A missing label gives a text such as "<no labelStatus>", so the comparison fails with the name
  // in its message instead of reading through a null pointer.
  return label ? label->text().toStdString() : std::string("<no ") + name + ">";
}

std::string StatusText(const CStatusBar* bar)
{
  return LabelText(bar, "labelStatus");
}

// Shares its name with the Progress:: calls further down. The lookup of a name before :: skips
// functions, so the two do not clash.
const QProgressBar* Progress(const CStatusBar* bar)
{
  return bar->findChild<QProgressBar*>("progressBar");
}

class StatusBar : public testing::Test {
protected:
  // No events are processed here, so a test begins before the first refresh and calls Settle
  // itself when it needs the refreshed state.
  StatusBar()
  {
    main.setObjectName("MainWindow");
    main.setCentralWidget(new QWidget);
    bar = new CStatusBar;
    // The main window takes ownership of the bar and deletes it with the fixture, so the tests
    // must not.
    main.setStatusBar(bar);
    main.resize(640, 300);
    main.show();
  }

  // The toolkit's temporary message, as hovering an action with a status tip gives it.
  void Tip(const QString& text)
  {
    QStatusTipEvent tip(text);
    // sendEvent delivers at once. The main window hands the tip to its status bar as a temporary
    // message, and an empty text clears that message.
    QApplication::sendEvent(&main, &tip);
  }

  QMainWindow main;
  CStatusBar* bar = nullptr;
};

TEST_F(StatusBar, FirstRefreshShowsTheInitialTexts)
{
  EXPECT_EQ(StatusText(bar), "Opening Data File...") << "the form's text until the first refresh";
  EXPECT_TRUE(bar->GetRefreshTimer()->isActive());
  // The timer is single-shot, so setters called within the 50 ms share one refresh, and an idle
  // bar has no timer running.
  EXPECT_EQ(bar->GetRefreshTimer()->interval(), 50);
  EXPECT_TRUE(bar->GetRefreshTimer()->isSingleShot());
  Settle(bar);
  EXPECT_EQ(StatusText(bar), "Ready");
  EXPECT_EQ(LabelText(bar, "labelWindowStatus"), "Ln 0  Ch 0");
  EXPECT_EQ(LabelText(bar, "labelConnectionInfo"), "Disconnected");
  EXPECT_TRUE(Progress(bar)->isHidden());
  EXPECT_FALSE(bar->WasCanceled());
}

TEST_F(StatusBar, ABurstOfSettersCostsOneRefresh)
{
  // Lets the first refresh finish, so its writes are not counted as part of the burst.
  Settle(bar);
  const int before = bar->GetWidgetWriteCount();
  const QString kConnection[] = {"Connected", "Disconnected"};
  bar->StartProgress(0, 1000);
  for (int i = 1; i < 1000; ++i) {
    switch (i % 4) {
    case 0: bar->SetStatusMessage(QString("Message %1").arg(i)); break;
    case 1: bar->SetActiveWindowStatus(QString("Ln %1  Ch 1").arg(i)); break;
    // The last call here is i = 998: 998 / 4 is 249, and 250 % 2 picks "Connected". This differs
    // from the "Disconnected" already shown, so the label needs its one write. The last calls of
    // the other three setters are at 996, 997 and 999.
    case 2: bar->SetConnectionInfo(kConnection[(i / 4 + 1) % 2]); break;
    case 3: bar->SetProgressValue(i); break;
    }
  }
  EXPECT_EQ(bar->GetWidgetWriteCount(), before) << "nothing written before the event loop runs";
  EXPECT_EQ(StatusText(bar), "Ready");
  Settle(bar);
  // Progress bar shown, its range, its value and the three labels: once each.
  EXPECT_EQ(bar->GetWidgetWriteCount() - before, 6);
  EXPECT_EQ(StatusText(bar), "Message 996");
  EXPECT_EQ(LabelText(bar, "labelWindowStatus"), "Ln 997  Ch 1");
  EXPECT_EQ(LabelText(bar, "labelConnectionInfo"), "Connected");
  EXPECT_EQ(bar->GetProgressValue(), 999);
  EXPECT_EQ(Progress(bar)->maximum(), 1000);
  EXPECT_FALSE(Progress(bar)->isHidden());
  QApplication::processEvents();
  EXPECT_EQ(bar->GetWidgetWriteCount() - before, 6) << "an idle bar writes nothing";
}

TEST_F(StatusBar, TheSameStatusMessageArmsOnce)
{
  Settle(bar);
  // The settled bar already holds "Ready", so setting it again must not arm the timer.
  bar->SetStatusMessage("Ready");
  EXPECT_FALSE(bar->GetRefreshTimer()->isActive());
  bar->SetStatusMessage("CPU halted");
  EXPECT_TRUE(bar->GetRefreshTimer()->isActive());
  Settle(bar);
  bar->SetStatusMessage("CPU halted");
  EXPECT_FALSE(bar->GetRefreshTimer()->isActive());
  EXPECT_EQ(StatusText(bar), "CPU halted");
}

TEST_F(StatusBar, AProgressMessageWinsOverATipAndYieldsAfterTheEnd)
{
  // The tip arrives while progress runs. A tip still present at the end takes over the label,
  // while an empty one leaves the status message.
  const struct {
    const char* tip;
    const char* afterEnd;
  } cases[] = {{"Halts the target", "Halts the target"}, {"", "Ready"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    bar->StartProgress(0, 100);
    bar->SetProgressMessage("Exporting Power Graph Data...");
    Tip(c.tip);
    Settle(bar);
    EXPECT_EQ(StatusText(bar), "Exporting Power Graph Data...");
    EXPECT_FALSE(Progress(bar)->isHidden());
    // Ending the progress also drops its message, otherwise the label would go on showing the
    // export text.
    bar->EndProgress();
    Settle(bar);
    EXPECT_EQ(StatusText(bar), c.afterEnd);
    EXPECT_TRUE(Progress(bar)->isHidden());
    // Also clears the tip for the next case, as both cases use the same bar.
    Tip("");
    Settle(bar);
    EXPECT_EQ(StatusText(bar), "Ready") << "the tip's end shows the status message again";
  }
}

TEST_F(StatusBar, ATipShowsWithoutProgressUntilItEnds)
{
  Tip("Resets the target");
  Settle(bar);
  EXPECT_EQ(StatusText(bar), "Resets the target");
  // A QStatusBar hides its ordinary widgets while a temporary message is up, which would take the
  // label showing the tip with them.
  EXPECT_TRUE(bar->findChild<QWidget*>("StatusBar")->isVisible()) << "the form stays shown beside the toolkit's message";
  Tip("");
  Settle(bar);
  EXPECT_EQ(StatusText(bar), "Ready");
}

TEST_F(StatusBar, EndThenStartBeforeTheTickKeepsTheBar)
{
  bar->StartProgress(0, 10);
  Settle(bar);
  EXPECT_FALSE(Progress(bar)->isHidden());
  bar->EndProgress();
  // Both calls fall before one refresh, and the later one wins: the bar stays visible and takes
  // the new range, with its value starting at the new minimum of 5.
  bar->StartProgress(5, 20);
  Settle(bar);
  EXPECT_FALSE(Progress(bar)->isHidden());
  EXPECT_EQ(Progress(bar)->minimum(), 5);
  EXPECT_EQ(Progress(bar)->maximum(), 20);
  EXPECT_EQ(bar->GetProgressValue(), 5);
  bar->StartProgress(0, 10);
  bar->EndProgress();
  Settle(bar);
  EXPECT_TRUE(Progress(bar)->isHidden()) << "an end after the start ends it";
}

TEST_F(StatusBar, CancelHoldsUntilTheNextProgress)
{
  bar->OnButtonCancelClicked();
  EXPECT_TRUE(bar->WasCanceled());
  bar->StartProgress(0, 1);
  EXPECT_FALSE(bar->WasCanceled());
  bar->OnButtonCancelClicked();
  // Ending the progress clears the flag too, so a caller has to read WasCanceled before it calls
  // EndProgress.
  bar->EndProgress();
  EXPECT_FALSE(bar->WasCanceled());
}

TEST_F(StatusBar, FontReachesEveryLabel)
{
  QFont font = bar->font();
  font.setPointSize(font.pointSize() + 3);
  bar->SetFont(font);
  // Checked without Settle: the font must reach the labels directly, not through the refresh
  // timer.
  for (const char* name : {"labelStatus", "labelWindowStatus", "labelConnectionInfo"})
    EXPECT_EQ(bar->findChild<QLabel*>(name)->font(), font) << name;
}

// Uses the shared bar from Instance rather than the fixture's, so the test has to delete what it
// creates.
TEST(ProgramStatusBar, TakesTheProgressReports)
{
  CStatusBar* bar = CStatusBar::Instance();
  EXPECT_EQ(CStatusBar::Instance(), bar);
  CStatusBar::ProgressStart(0, 50, "Exporting Data Graph Data...");
  CStatusBar::ProgressSetValue(7);
  Settle(bar);
  EXPECT_EQ(StatusText(bar), "Exporting Data Graph Data...");
  EXPECT_EQ(Progress(bar)->maximum(), 50);
  EXPECT_EQ(bar->GetProgressValue(), 7);
  CStatusBar::ProgressEnd();
  Settle(bar);
  EXPECT_TRUE(Progress(bar)->isHidden());

  // The lower layers' reports.
  Progress::SetMessage("Loading...");
  Progress::Start(10, 30);
  Progress::SetValue(20);
  Settle(bar);
  EXPECT_EQ(StatusText(bar), "Loading...");
  EXPECT_EQ(bar->GetProgressValue(), 20);
  Progress::End();
  Settle(bar);
  EXPECT_EQ(StatusText(bar), "Ready");

  delete bar;
  Progress::Start(0, 1);  // goes nowhere once the bar is gone
  // With the first bar deleted, Instance must give a usable bar again. This one is deleted as
  // well, so none is left for later tests.
  CStatusBar* again = CStatusBar::Instance();
  EXPECT_NE(again, nullptr);
  delete again;
}

}  // namespace
