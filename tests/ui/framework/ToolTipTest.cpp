// The shared tool tip: header and body texts, when a request shows, moves or
// is ignored (timer intervals are read, never waited for), the preference and
// the hold-off, placement at the screen's edges, the watchdog, and the data
// the value layer hands it through its sink.
#include "commands/SysVars.h"
#include "core/ToolTipSink.h"
#include "ui/framework/ToolTip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

namespace {

// The tip's top left corner lies this far right of and below the requested position where the
// screen has room: a request at (200, 150) opens at (212, 167).
const QPoint kMouseOffset(12, 17);

// The tip is one object shared by the whole process, so state would leak from case to case.
// Constructor and destructor therefore both reset it, which keeps a failed case from disturbing
// the next one.
class ToolTip : public testing::Test {
protected:
  ToolTip()
  {
    // One case switches the tool tip preference off, so the system variables are bound anew at
    // both ends of a case.
    SysVarsBindDeviceValues();
    main.setObjectName("MainWindow");
    main.setGeometry(50, 50, 400, 300);
    main.show();
    QApplication::processEvents();
    // Whatever an earlier case left: hidden, empty, no hold-off.
    tip->HoldOff(0);
    // HoldOff leaves the hide pending on the show timer. Calling the slot by hand carries it out
    // at once, without an event loop.
    tip->OnShowTimerTimeout();
  }
  ~ToolTip() override
  {
    tip->HoldOff(0);
    tip->OnShowTimerTimeout();
    SysVarsBindDeviceValues();
  }

  // The header becomes "counter - Counts the timer ticks", 32 characters and so below the limit of
  // 50, which leaves the body empty. Title, text and rows are set separately, and none of these
  // calls shows anything.
  void Fill()
  {
    tip->m_Title = "counter";
    tip->SetText("Counts the timer ticks. Reset at start.");
    tip->SetNameValueLists({"Value", "Type"}, {"0x0000002A", "unsigned int"});
  }

  // Runs the pending request as the show timer would.
  void ShowNow(const QPoint& pos)
  {
    tip->ShowAt(pos, 0);
    // A failed ASSERT leaves only this helper, not the test that called it; the checks there still
    // run.
    ASSERT_TRUE(tip->IsShowPending());
    tip->OnShowTimerTimeout();
    ASSERT_TRUE(tip->isVisible());
  }

  QMainWindow main;
  // Initialised before the constructor's body runs, which already uses it. The fixture does not
  // own the tip and must not delete it.
  CToolTip* tip = CToolTip::Instance();
};

struct TextCase {
  const char* title;
  QString description;
  QString header;
  QString body;  // "=": the wrapped description
};

// Title "T" with " - " and a first sentence of n characters: 4 + n in all.
QString Sentence(int n)
{
  return QString(n, 'w');
}

// The header takes the first sentence while title, " - " and sentence stay below 50 characters.
// With "T", 45 characters make 1 + 3 + 45 = 49 and fit; 46 make 50, and the whole description
// moves to the body. When the sentence fits, the rest of the text appears in neither part. The
// last title has 47 characters and no description, so it gets no separator either.
const TextCase kTextCases[] = {
  {"counter", "", "counter", ""},
  {"counter", "Counts ticks. Reset at start.", "counter - Counts ticks", ""},
  {"counter", "Counts ticks", "counter - Counts ticks", ""},
  {"T", Sentence(45) + ". More.", "T - " + Sentence(45), ""},
  {"T", Sentence(46) + ". More.", "T", "="},
  {"T", Sentence(46), "T", "="},
  {"A title of forty-seven characters, long enough!", "", "A title of forty-seven characters, long enough!", ""},
};

// Takes only the parameter interface, because TestWithParam would bring in testing::Test a second
// time beside the one from the fixture.
class ToolTipTexts : public ToolTip, public testing::WithParamInterface<TextCase> {};

TEST_P(ToolTipTexts, HeaderAndBodySplitAtFiftyCharacters)
{
  const TextCase& c = GetParam();
  tip->m_Title = c.title;
  tip->SetText(c.description);
  EXPECT_EQ(tip->GetHeaderText(), c.header);
  EXPECT_EQ(tip->GetBodyText(), c.body == "=" ? tip->GetDescription() : c.body);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolTipTexts, testing::ValuesIn(kTextCases));

TEST_F(ToolTip, DataAsTheCallersSetIt)
{
  tip->SetText("one two three four five six seven eight nine ten eleven twelve");
  // The first line has 44 characters; " ten" would make it 48, so the break replaces the space
  // before that word.
  EXPECT_EQ(tip->GetDescription(), "one two three four five six seven eight nine\nten eleven twelve");
  tip->SetNameValueLists({"a", "b", "c"}, {"1"});
  EXPECT_EQ(tip->GetNames(), (QStringList{"a", "b", "c"}));
  // The names decide the number of rows, and missing values are filled up with empty strings.
  EXPECT_EQ(tip->GetValues(), (QStringList{"1", "", ""}));
  tip->Clear();
  EXPECT_TRUE(tip->GetNames().isEmpty());
  EXPECT_TRUE(tip->GetDescription().isEmpty());
  // Clearing the data also asks for a hide, since a visible tip would have nothing left to show.
  EXPECT_TRUE(tip->IsHidePending());
}

TEST_F(ToolTip, TheValueLayerFillsItThroughTheSink)
{
  // The call returns the text, while the names and values reach the shared tip, padded there as
  // with SetNameValueLists.
  EXPECT_EQ(FillToolTip("x", {"Value", "Type"}, {"3"}), "x");
  EXPECT_EQ(tip->GetText(), "x");
  EXPECT_EQ(tip->GetNames(), (QStringList{"Value", "Type"}));
  EXPECT_EQ(tip->GetValues(), (QStringList{"3", ""}));
}

TEST_F(ToolTip, OpensBesideTheMouseAndPaints)
{
  Fill();
  EXPECT_EQ(tip->GetShowTimer()->interval(), 0);
  ShowNow(QPoint(200, 150));
  EXPECT_EQ(tip->pos(), QPoint(200, 150) + kMouseOffset);
  EXPECT_EQ(tip->size(), tip->sizeHint());
  EXPECT_TRUE(tip->GetWatchdogTimer()->isActive());
  EXPECT_EQ(tip->GetWatchdogTimer()->interval(), 500);
  EXPECT_FALSE(tip->IsShowPending());
  // grab() paints the widget into a pixmap, so the check needs no screenshot. The corner pixel
  // belongs to the background.
  const QImage image = tip->grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 0), tip->palette().color(QPalette::ToolTipBase));

  const QSize withRows = tip->size();
  tip->SetNameValueLists({}, {});
  // The new position is 100 pixels away, so the request is not ignored as a small move, and the
  // tip takes its new size when the timer slot runs.
  tip->ShowAt(QPoint(300, 150), 0);
  tip->OnShowTimerTimeout();
  EXPECT_LT(tip->height(), withRows.height()) << "rows make it taller";
}

struct MoveCase {
  QPoint by;
  bool moves;
};

const MoveCase kMoveCases[] = {
  {{2, 2}, false}, {{-2, 2}, false}, {{2, -2}, false}, {{0, 0}, false},
  {{3, 0}, true},  {{0, -3}, true},  {{2, 3}, true},   {{-3, -3}, true},
};

class ToolTipMoves : public ToolTip, public testing::WithParamInterface<MoveCase> {};

TEST_P(ToolTipMoves, AtThreePixelsNotTwo)
{
  Fill();
  const QPoint start(200, 150);
  ShowNow(start);
  tip->ShowAt(start + GetParam().by, 0);
  EXPECT_EQ(tip->IsShowPending(), GetParam().moves);
  // An ignored request leaves nothing pending, so there is no later position to check.
  if (!GetParam().moves)
    return;
  EXPECT_EQ(tip->GetShowTimer()->interval(), 200) << "a visible tip waits 200 ms, whatever the delay";
  tip->OnShowTimerTimeout();
  EXPECT_EQ(tip->pos(), start + GetParam().by + kMouseOffset);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolTipMoves, testing::ValuesIn(kMoveCases));

TEST_F(ToolTip, AVisibleTipWaitsTwoHundredWhateverTheDelay)
{
  Fill();
  ShowNow(QPoint(200, 150));
  // The long delay complements the zero delay in the move cases: 200 ms replaces a longer delay as
  // well as a shorter one.
  tip->ShowAt(QPoint(260, 150), 1500);
  EXPECT_TRUE(tip->GetShowTimer()->isActive());
  EXPECT_EQ(tip->GetShowTimer()->interval(), 200);
}

TEST_F(ToolTip, APendingShowIsNotRestarted)
{
  Fill();
  tip->ShowAt(QPoint(100, 100), 700);
  EXPECT_EQ(tip->GetShowTimer()->interval(), 700);
  // The second request replaces the position but not the running delay. Restarting the timer would
  // put the tip off for as long as the mouse keeps moving.
  tip->ShowAt(QPoint(180, 120), 0);
  EXPECT_EQ(tip->GetShowTimer()->interval(), 700) << "the delay runs on";
  EXPECT_TRUE(tip->IsShowPending());
  tip->OnShowTimerTimeout();
  EXPECT_EQ(tip->pos(), QPoint(180, 120) + kMouseOffset) << "at the newer position";
}

TEST_F(ToolTip, NothingWhileThePreferenceIsOff)
{
  Fill();
  SysVarSetValue(GetSysVar(PREF_SHOW_TOOLTIPS), 0, false);
  tip->ShowAt(QPoint(200, 150), 0);
  EXPECT_FALSE(tip->IsShowPending());
  // Gives a timer with interval 0 the chance to fire, so a request that was queued in spite of the
  // preference would show up here.
  QApplication::processEvents();
  EXPECT_FALSE(tip->isVisible());
}

TEST_F(ToolTip, NothingRightAfterAHoldOff)
{
  Fill();
  ShowNow(QPoint(200, 150));
  tip->HoldOff(500);
  EXPECT_TRUE(tip->IsHidePending());
  EXPECT_EQ(tip->GetShowTimer()->interval(), 0);
  tip->OnShowTimerTimeout();
  EXPECT_FALSE(tip->isVisible());
  // The hold-off has emptied the tip. With a title set again, the refusal below can be put down to
  // the hold-off and not to missing text. The request also has to come before the hold-off of 500
  // has run out.
  tip->m_Title = "counter";
  tip->ShowAt(QPoint(300, 200), 0);
  EXPECT_FALSE(tip->IsShowPending());
}

TEST_F(ToolTip, CancelHidesOnTheNextTurn)
{
  Fill();
  ShowNow(QPoint(200, 150));
  tip->Cancel();
  EXPECT_TRUE(tip->IsHidePending());
  EXPECT_TRUE(tip->GetText().isEmpty());
  EXPECT_TRUE(tip->isVisible()) << "until the show timer runs";
  // The hide waits on the show timer with no delay, so one round of event handling is enough to
  // carry it out.
  QApplication::processEvents();
  EXPECT_FALSE(tip->isVisible());
  EXPECT_FALSE(tip->GetWatchdogTimer()->isActive());
}

struct EdgeCase {
  const char* name;
  int fromRight;   // the mouse's distance from the screen's right edge, 0: the middle
  int fromBottom;  // likewise from the bottom edge
  bool left;
  bool above;
};

// With the mouse 5 pixels from the right edge, the offset of 12 puts the target 7 pixels past it,
// and the tip goes to the left. At the bottom the offset of 17 overshoots by 12, and the tip goes
// above. Both sides are decided independently, as the corner shows.
const EdgeCase kEdgeCases[] = {
  {"middle", 0, 0, false, false},
  {"right edge", 5, 0, true, false},
  {"bottom edge", 0, 5, false, true},
  {"corner", 5, 5, true, true},
};

class ToolTipEdges : public ToolTip, public testing::WithParamInterface<EdgeCase> {};

TEST_P(ToolTipEdges, OpensLeftOfOrAboveTheMouse)
{
  const EdgeCase& c = GetParam();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QPoint mouse(c.fromRight ? screen.right() - c.fromRight : screen.center().x(),
                     c.fromBottom ? screen.bottom() - c.fromBottom : screen.center().y());
  Fill();
  ShowNow(mouse);
  const QPoint target = mouse + kMouseOffset;
  // The target already contains the offset of 12, so taking off 24 leaves the same gap of 12 on
  // the other side of the mouse.
  EXPECT_EQ(tip->x(), c.left ? target.x() - tip->width() - 24 : target.x());
  // Taking off 17 just cancels the offset, so a tip above the mouse ends directly at the mouse's
  // y, with no gap.
  EXPECT_EQ(tip->y(), c.above ? target.y() - tip->height() - 17 : target.y());
  EXPECT_LE(tip->geometry().right(), screen.right());
  EXPECT_LE(tip->geometry().bottom(), screen.bottom());
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolTipEdges, testing::ValuesIn(kEdgeCases),
                         [](const testing::TestParamInfo<EdgeCase>& info) {
                           // GoogleTest does not accept spaces in the names of parameterised
                           // tests.
                           return QString(info.param.name).remove(' ').toStdString();
                         });

TEST_F(ToolTip, TheWatchdogHidesItOnceTheMouseLeavesTheApplication)
{
  Fill();
  ShowNow(QPoint(120, 120));
  QCursor::setPos(QPoint(100, 100));  // over the main window
  tip->OnWatchdogTimerTimeout();
  EXPECT_FALSE(tip->IsHidePending());
  EXPECT_EQ(tip->GetText(), "counter");

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QCursor::setPos(screen.bottomRight() - QPoint(10, 10));
  // On a screen hardly larger than the main window the corner could still lie over it, and the
  // next tick would prove nothing.
  ASSERT_FALSE(main.frameGeometry().contains(QCursor::pos()));
  tip->OnWatchdogTimerTimeout();
  EXPECT_TRUE(tip->IsHidePending());
  EXPECT_TRUE(tip->GetShowTimer()->isActive());
  EXPECT_EQ(tip->GetShowTimer()->interval(), 0);
  tip->OnShowTimerTimeout();
  EXPECT_FALSE(tip->isVisible());
  EXPECT_FALSE(tip->GetWatchdogTimer()->isActive());
  // The pointer is shared with the cases that follow, so it goes back to where their main window
  // opens.
  QCursor::setPos(QPoint(100, 100));
}

}  // namespace
