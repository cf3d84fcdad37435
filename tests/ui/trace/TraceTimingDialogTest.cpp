// The trace timing dialog offscreen over the system-variable table: the
// 201-entry delay lists and their texts; the rows and "Identical delays" per
// port width, D1-D3 following D0 while it is checked; the summaries, change
// test and Project.SetTraceTiming lines for stored states; Ok running its line
// through the console (a stand-in for the main window's handler records the
// call and stores the delays as that handler does) and storing the override
// flag; stored delays the lists lack (6,000 ps, -125 ps) kept as they are.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleText.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "ui/trace/TraceTimingDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <memory>

namespace tarsus::test::tracesettings_timing {

// Stands in for the main window's Project.SetTraceTiming: records each call's
// arguments joined by "|" and stores the delays rounded toward zero to 50 ps.
class TimingCommandRecorder : public QWidget {
public:
  // The action is named and connected before LinkWindowActions gets the window, so a console line
  // for the command can end in Handle. No window has to be shown for this.
  TimingCommandRecorder()
  {
    auto* action = new QAction(this);
    action->setObjectName(GetCommandRecord(kProjSetTraceTiming).ActionName);
    // The functor form of connect needs no slot, which is why the class does without Q_OBJECT.
    // Passing this as context ends the connection with the recorder.
    connect(action, &QAction::triggered, this, [this] { Handle(); });
    LinkWindowActions(this);
  }

  // One entry per run, in order, so an empty list proves that no command reached the handler.
  QStringList calls;

private:
  void Handle()
  {
    const QStringList args = GetCommandArgs(kProjSetTraceTiming);
    calls << args.join(QLatin1Char('|'));
    // Integer division drops the remainder toward zero, so -130 would be stored as -100 and 1070
    // as 1050. Fewer than four arguments leave the remaining delays untouched. The sum with n
    // relies on the four delay variables having consecutive ids.
    for (int n = 0; n < 4 && n < args.size(); ++n)
      SysVarSetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + n), args[n].toInt() / 50 * 50, false);
  }
};

// The state a dialog is opened over, with delays in picoseconds. The tests fill it by position, as
// in {4, 1, {1000, 1000, 1000, 1000}}, so reordering the fields would silently swap width and
// flag.
struct StoredTiming {
  int width;
  int overrideFlag;
  std::array<int, 4> delays;
};

void Store(const StoredTiming& stored)
{
  SysVarSetValue(GetSysVar(VAR_TRACE_PORT_WIDTH), stored.width, false);
  SysVarSetValue(GetSysVar(VAR_TRACE_OVERRIDE_TIMINGS), stored.overrideFlag, false);
  for (int n = 0; n < 4; ++n)
    SysVarSetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + n), stored.delays[size_t(n)], false);
}

// Reads the variables rather than the dialog, so a test can tell a stored delay from one that is
// merely selected.
std::array<int, 4> StoredDelays()
{
  std::array<int, 4> delays{};
  for (int n = 0; n < 4; ++n)
    delays[size_t(n)] = int(SysVarGetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + n)));
  return delays;
}

// Whatever the console printed since the last call (errors of a bad line).
QStringList TakeConsoleTexts()
{
  // Reading empties the queue. Tests call this once before clicking Ok to discard older entries,
  // so that the second call returns only what the click caused.
  QStringList texts;
  ConsoleText entry;
  while (CConsoleText::TakeEntry(entry))
    texts << entry.text;
  return texts;
}

// Holds the command handler and one dialog at a time for each test. The recorder is declared
// before the dialog, so it exists before any dialog can run a command and is destroyed after it.
class TraceTimingDialogTest : public testing::Test {
protected:
  // Device values are bound before a test stores anything, and again after it, so that the stored
  // states of one test do not become the starting point of the next.
  TraceTimingDialogTest() { SysVarsBindDeviceValues(); }
  ~TraceTimingDialogTest() override
  {
    // The dialog goes first, so it no longer exists while the variables are bound again.
    dialog.reset();
    SysVarsBindDeviceValues();
  }

  // A dialog made after the variables were stored, as the settings dialog makes it.
  CTraceTimingDialog* Open(const StoredTiming& stored, bool show = true)
  {
    // Storing must come before construction: tests that pass show = false read summaries and
    // command lines from a dialog that was never shown.
    Store(stored);
    // The new dialog is built before the assignment deletes the previous one. Widget pointers
    // taken from an earlier dialog dangle after this line.
    dialog = std::make_unique<CTraceTimingDialog>(nullptr);
    if (show)
      dialog->show();
    return dialog.get();
  }
  QComboBox* List(int line) const { return dialog->findChild<QComboBox*>(QString("comboBoxDelay%1").arg(line + 1)); }
  QCheckBox* Box(const char* name) const { return dialog->findChild<QCheckBox*>(name); }
  QFrame* Row(int line) const { return dialog->findChild<QFrame*>(QString("frameDelay%1").arg(line + 1)); }
  // Selects by exact text, so the blank before the unit and the sign must match. The assertion
  // leaves only this helper: a missing text fails the test, but the test's following lines still
  // run.
  void Pick(int line, const QString& text) const
  {
    const int index = List(line)->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // Changing the index in code emits currentIndexChanged but not activated, so the dialog can
    // follow D0 here only through the former kind of signal.
    List(line)->setCurrentIndex(index);
  }
  QStringList Texts(int line) const
  {
    QStringList texts;
    for (int i = 0; i < List(line)->count(); ++i)
      texts << List(line)->itemText(i);
    return texts;
  }

  TimingCommandRecorder recorder;
  std::unique_ptr<CTraceTimingDialog> dialog;
};

TEST(TraceTimingFormat, DelayTexts)
{
  struct Case {
    int ps;
    bool blank;
    const char* text;
  };
  // Zero carries no sign, and positive values get a plus. -150 is the delicate case: its whole
  // nanoseconds are 0, so the minus cannot come from that part. The flag only decides on the blank
  // before the unit.
  const Case cases[] = {{2000, true, "+2.00 ns"}, {2000, false, "+2.00ns"}, {-150, true, "-0.15 ns"},
                        {0, true, "0.00 ns"},     {-100, true, "-0.10 ns"}, {50, false, "+0.05ns"},
                        {-5000, true, "-5.00 ns"}, {6000, true, "+6.00 ns"}, {-100000, false, "-100.00ns"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTraceDelay(c.ps, c.blank), QString(c.text)) << c.ps;
  }
}

TEST(TraceTimingFormat, ListHoldsEveryStepAndSelectsTheDefault)
{
  QComboBox list;
  // An item present beforehand shows that filling replaces the contents instead of appending;
  // otherwise the count below would be 202.
  list.addItem("left over");
  FillTraceDelayList(&list);
  // From -5000 to +5000 ps in steps of 50 makes 10000 / 50 + 1 = 201 entries. A delay on the grid
  // sits at (ps + 5000) / 50, so 0 is at 100 and the selected 2000 at 140.
  ASSERT_EQ(list.count(), 201);
  EXPECT_EQ(list.itemText(0), "-5.00 ns");
  EXPECT_EQ(list.itemText(1), "-4.95 ns");
  EXPECT_EQ(list.itemText(100), "0.00 ns");
  EXPECT_EQ(list.itemText(101), "+0.05 ns");
  EXPECT_EQ(list.itemText(200), "+5.00 ns");
  EXPECT_EQ(list.currentText(), "+2.00 ns");
  for (int i = 0; i < list.count(); ++i) {
    EXPECT_EQ(list.itemText(i), FormatTraceDelay(-5000 + 50 * i, true)) << i;
  }
}

TEST_F(TraceTimingDialogTest, FormAtDefaults)
{
  Open({4, 0, {2000, 2000, 2000, 2000}});
  EXPECT_EQ(dialog->objectName(), "TraceTimingDialog");
  EXPECT_EQ(dialog->windowTitle(), "Trace Timing");
  EXPECT_EQ(Box("checkBoxOverrideTimings")->text(), "Override Timings");
  EXPECT_FALSE(Box("checkBoxOverrideTimings")->isChecked());
  EXPECT_TRUE(Box("checkBoxIdenticalDelays")->isChecked());
  // The delay controls are disabled while the override box is clear, yet their selections can
  // still be read.
  EXPECT_FALSE(dialog->findChild<QFrame*>("frameTraceTiming")->isEnabled());
  for (int line = 0; line < 4; ++line) {
    EXPECT_EQ(List(line)->count(), 201);
    EXPECT_EQ(List(line)->currentText(), "+2.00 ns");
    EXPECT_EQ(dialog->findChild<QLabel*>(QString("labelDelay%1").arg(line + 1))->text(),
              QString("Delay D%1:").arg(line));
    EXPECT_EQ(dialog->GetDelay(line), 2000);
  }
  EXPECT_EQ(dialog->GetSummaryText(), "Default");
  EXPECT_FALSE(dialog->IsModified());
  // With nothing changed and the override off, modes 1 and 2 give no line, while mode 0 still
  // writes out the default delays.
  EXPECT_TRUE(dialog->GetCommandLines(1).isEmpty());
  EXPECT_TRUE(dialog->GetCommandLines(2).isEmpty());
  EXPECT_EQ(dialog->GetCommandLines(0), QStringList{"Project.SetTraceTiming (2000, 2000, 2000, 2000);"});
  EXPECT_TRUE(dialog->GetCommandLines(3).isEmpty());
}

TEST_F(TraceTimingDialogTest, RowsPerPortWidth)
{
  struct Case {
    int width;
    std::array<bool, 4> rows;
    bool identicalShown;
  };
  const Case cases[] = {{1, {true, false, false, false}, false},
                        {2, {true, true, false, false}, true},
                        {4, {true, true, true, true}, true}};
  for (const Case& c : cases) {
    Open({c.width, 1, {1000, 1000, 1000, 1000}});
    EXPECT_EQ(dialog->GetPortWidth(), c.width);
    for (int line = 0; line < 4; ++line) {
      // isVisible is true only if the parents are visible too, so these checks need the dialog to
      // be shown, not just constructed.
      EXPECT_EQ(Row(line)->isVisible(), c.rows[size_t(line)]) << "width " << c.width << " line " << line;
    }
    EXPECT_EQ(Box("checkBoxIdenticalDelays")->isVisible(), c.identicalShown) << c.width;
  }
  // The settings dialog hands over its own width before an opening.
  Open({4, 1, {1000, 1000, 1000, 1000}}, false);
  // The stored width stays 4 here, so the hidden third row proves that showing the dialog keeps
  // the width handed over and does not read the variable again.
  dialog->SetPortWidth(2);
  dialog->show();
  EXPECT_TRUE(Row(1)->isVisible());
  EXPECT_FALSE(Row(2)->isVisible());
}

TEST_F(TraceTimingDialogTest, IdenticalDelaysFollowD0WhileChecked)
{
  Open({4, 1, {1000, 1000, 1000, 1000}});
  QCheckBox* identical = Box("checkBoxIdenticalDelays");
  ASSERT_TRUE(identical->isChecked());
  for (int line = 1; line < 4; ++line) {
    // The rows of D1-D3 are disabled, not hidden, while they follow D0.
    EXPECT_FALSE(Row(line)->isEnabled()) << line;
  }
  Pick(0, "-0.35 ns");
  for (int line = 0; line < 4; ++line) {
    EXPECT_EQ(List(line)->currentText(), "-0.35 ns") << line;
    EXPECT_EQ(dialog->GetDelay(line), -350) << line;
  }
  EXPECT_TRUE(dialog->IsModified());
  EXPECT_EQ(dialog->GetCommandLines(1), QStringList{"Project.SetTraceTiming (-350, -350, -350, -350);"});

  // click() toggles the box as a user would. Clearing it only frees the rows: D1-D3 keep the -350
  // they took from D0.
  identical->click();
  for (int line = 1; line < 4; ++line) {
    EXPECT_TRUE(Row(line)->isEnabled()) << line;
  }
  Pick(0, "+4.50 ns");
  Pick(2, "-5.00 ns");
  EXPECT_EQ(List(1)->currentText(), "-0.35 ns");
  // D0 and D2 carry the new picks, while D1 and D3 still hold -350, so the line shows all four
  // lists being read independently.
  EXPECT_EQ(dialog->GetCommandLines(1), QStringList{"Project.SetTraceTiming (4500, -350, -5000, -350);"});

  // Checking it again brings D1-D3 to D0 at once.
  identical->click();
  for (int line = 1; line < 4; ++line) {
    EXPECT_EQ(List(line)->currentText(), "+4.50 ns") << line;
  }
}

TEST_F(TraceTimingDialogTest, SummariesChangeTestAndLines)
{
  // The expected results combine three inputs: the flag, the delays, and the width that limits
  // which lines count. The box starts checked if the flag is set or a delay differs from 2000, and
  // the state counts as modified where that box disagrees with the stored flag.
  struct Case {
    StoredTiming stored;
    // One shared delay is written with a blank before the unit, as in "Delay +1.00 ns". Differing
    // ones are listed without it, and only for lines in use: width 2 names D0 and D1.
    const char* summary;
    bool overrideChecked;
    bool identicalChecked;
    bool modified;
    const char* projectLine;  // mode 2; empty: none
  };
  const Case cases[] = {
      {{4, 0, {2000, 2000, 2000, 2000}}, "Default", false, true, false, ""},
      {{4, 1, {2000, 2000, 2000, 2000}}, "Delay +2.00 ns", true, true, false,
       "Project.SetTraceTiming (2000, 2000, 2000, 2000);"},
      {{4, 1, {1000, 1000, 1000, 1000}}, "Delay +1.00 ns", true, true, false,
       "Project.SetTraceTiming (1000, 1000, 1000, 1000);"},
      {{2, 1, {1000, 1500, 1500, 1500}}, "D0 +1.00ns, D1 +1.50ns", true, false, false,
       "Project.SetTraceTiming (1000, 1500, 1500, 1500);"},
      {{4, 1, {1000, 1500, 2000, -2500}}, "D0 +1.00ns, D1 +1.50ns, D2 +2.00ns, D3 -2.50ns", true, false, false,
       "Project.SetTraceTiming (1000, 1500, 2000, -2500);"},
      // Only D0 is in use: its delay alone counts.
      {{1, 1, {-100, 1500, 1500, 1500}}, "Delay -0.10 ns", true, true, false,
       "Project.SetTraceTiming (-100, 1500, 1500, 1500);"},
      // Width 2 with D0 = D1: "identical" though D2 and D3 differ.
      {{2, 1, {1000, 1000, 3000, 3000}}, "Delay +1.00 ns", true, true, false,
       "Project.SetTraceTiming (1000, 1000, 3000, 3000);"},
      // Differing delays override whatever the flag says; the flag keeps the summary.
      {{4, 0, {1000, 1000, 1500, 1500}}, "Default", true, false, true,
       "Project.SetTraceTiming (1000, 1000, 1500, 1500);"},
      {{4, 0, {-100, -100, -100, -100}}, "Default", true, true, true,
       "Project.SetTraceTiming (-100, -100, -100, -100);"},
  };
  for (const Case& c : cases) {
    Open(c.stored, false);
    const std::string label = QString("width %1 flag %2 D0 %3").arg(c.stored.width).arg(c.stored.overrideFlag)
                                  .arg(c.stored.delays[0]).toStdString();
    EXPECT_EQ(dialog->GetSummaryText(), QString(c.summary)) << label;
    EXPECT_EQ(Box("checkBoxOverrideTimings")->isChecked(), c.overrideChecked) << label;
    EXPECT_EQ(Box("checkBoxIdenticalDelays")->isChecked(), c.identicalChecked) << label;
    EXPECT_EQ(dialog->IsModified(), c.modified) << label;
    // An empty text must become an empty list, because a list holding one empty string would not
    // compare equal to it.
    const QStringList project = *c.projectLine ? QStringList{c.projectLine} : QStringList();
    EXPECT_EQ(dialog->GetCommandLines(2), project) << label;
    // Mode 1 gives the same line as mode 2, but only for a modified state.
    EXPECT_EQ(dialog->GetCommandLines(1), c.modified ? project : QStringList()) << label;
    // Opening a dialog must not write anything, even where it starts out as modified.
    EXPECT_EQ(StoredDelays(), c.stored.delays) << label;
  }
}

// Stored 1,000/1,000/1,500/1,500 with the flag 0: the box opens checked, so
// the change test sees a change and the line carries the stored delays; the
// flag stays 0 until Ok.
TEST_F(TraceTimingDialogTest, DifferingDelaysWithoutFlagCountAsChangeUntilOk)
{
  Open({4, 0, {1000, 1000, 1500, 1500}});
  EXPECT_TRUE(Box("checkBoxOverrideTimings")->isChecked());
  EXPECT_TRUE(dialog->findChild<QFrame*>("frameTraceTiming")->isEnabled());
  EXPECT_FALSE(Box("checkBoxIdenticalDelays")->isChecked());
  EXPECT_EQ(dialog->GetSummaryText(), "Default");
  EXPECT_TRUE(dialog->IsModified());
  EXPECT_EQ(dialog->GetCommandLines(1), QStringList{"Project.SetTraceTiming (1000, 1000, 1500, 1500);"});

  dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
  EXPECT_TRUE(recorder.calls.isEmpty());
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_TRACE_OVERRIDE_TIMINGS)), 0);

  // Cancel stored nothing, so showing the dialog again loads the same state and the change is
  // still pending for Ok.
  dialog->show();
  TakeConsoleTexts();
  dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(recorder.calls, QStringList{"1000|1000|1500|1500"});
  EXPECT_TRUE(TakeConsoleTexts().isEmpty());
  // The recorder writes only delays, so the 1 found here was stored by the dialog itself.
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_TRACE_OVERRIDE_TIMINGS)), 1);
  EXPECT_FALSE(dialog->isVisible());
  // With the flag now 1, the same four delays are spelled out where the summary said "Default"
  // before.
  EXPECT_EQ(dialog->GetSummaryText(), "D0 +1.00ns, D1 +1.00ns, D2 +1.50ns, D3 +1.50ns");
  EXPECT_FALSE(dialog->IsModified());
}

TEST_F(TraceTimingDialogTest, OkWithOverrideClearedRunsDefaultsAndStoresZero)
{
  Open({4, 1, {1000, -250, 1500, 4000}});
  QCheckBox* overrideBox = Box("checkBoxOverrideTimings");
  ASSERT_TRUE(overrideBox->isChecked());
  overrideBox->click();
  EXPECT_FALSE(dialog->findChild<QFrame*>("frameTraceTiming")->isEnabled());
  TakeConsoleTexts();
  dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  // With the override cleared, the selected 1000, -250, 1500 and 4000 are ignored and the command
  // gets the default of 2000 for each line.
  EXPECT_EQ(recorder.calls, QStringList{"2000|2000|2000|2000"});
  EXPECT_TRUE(TakeConsoleTexts().isEmpty());
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_TRACE_OVERRIDE_TIMINGS)), 0);
  EXPECT_EQ(StoredDelays(), (std::array<int, 4>{2000, 2000, 2000, 2000}));
  EXPECT_EQ(dialog->GetSummaryText(), "Default");

  // Ok without a change runs nothing.
  dialog->show();
  dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  // The count includes the first Ok, so 1 means that the second one added no call.
  EXPECT_EQ(recorder.calls.size(), 1);
}

TEST_F(TraceTimingDialogTest, CancelKeepsSelectionsForTheSettingsDialogUntilReopened)
{
  Open({4, 1, {1000, 1000, 1000, 1000}});
  Pick(0, "+3.00 ns");
  dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
  EXPECT_TRUE(recorder.calls.isEmpty());
  EXPECT_TRUE(dialog->IsModified());
  // Picking D0 moved all four lists, since equal stored delays open with "Identical delays"
  // checked. Cancel hides the dialog but leaves these selections readable.
  EXPECT_EQ(dialog->GetCommandLines(1), QStringList{"Project.SetTraceTiming (3000, 3000, 3000, 3000);"});
  dialog->show();
  // Showing the dialog loads the stored delays again, which drops the cancelled selection.
  EXPECT_EQ(List(0)->currentText(), "+1.00 ns");
  EXPECT_FALSE(dialog->IsModified());
}

// A stored delay the lists lack joins all four at its sorted place and stays
// selected, so a plain Close of the settings dialog does not overwrite it.
TEST_F(TraceTimingDialogTest, DelayOutsideTheListIsKept)
{
  struct Case {
    std::array<int, 4> delays;
    std::array<const char*, 4> shown;
    QStringList added;  // in list order
    // Indexes in the finished list, with earlier additions counted. On the plain grid -150 is at
    // 97 and -100 at 98; after -100000 takes place 0, -125 lands between them at 99. The largest,
    // 100000, ends a list of 204 at 203. Unused places stay 0 and are not read.
    std::array<int, 4> placesOfAdded;
  };
  const Case cases[] = {
      {{6000, 6000, 6000, 6000}, {"+6.00 ns", "+6.00 ns", "+6.00 ns", "+6.00 ns"}, {"+6.00 ns"}, {201}},
      {{2000, 2000, 6000, 2000}, {"+2.00 ns", "+2.00 ns", "+6.00 ns", "+2.00 ns"}, {"+6.00 ns"}, {201}},
      {{-100000, 2000, -125, 100000}, {"-100.00 ns", "+2.00 ns", "-0.125 ns", "+100.00 ns"},
       {"-100.00 ns", "-0.125 ns", "+100.00 ns"}, {0, 99, 203}},
      {{2001, 2000, 2000, 2000}, {"+2.001 ns", "+2.00 ns", "+2.00 ns", "+2.00 ns"}, {"+2.001 ns"}, {141}},
  };
  for (const Case& c : cases) {
    Open({4, 1, c.delays});
    const std::string label = QString("D0 %1 D2 %2").arg(c.delays[0]).arg(c.delays[2]).toStdString();
    for (int line = 0; line < 4; ++line) {
      // A value is added once however many lines store it: four times 6000 gives 202 entries, not
      // 205.
      ASSERT_EQ(List(line)->count(), 201 + c.added.size()) << label;
      EXPECT_EQ(List(line)->currentText(), QString(c.shown[size_t(line)])) << label << " line " << line;
      EXPECT_EQ(dialog->GetDelay(line), c.delays[size_t(line)]) << label << " line " << line;
      for (int i = 0; i < c.added.size(); ++i) {
        EXPECT_EQ(List(line)->itemText(c.placesOfAdded[size_t(i)]), c.added[i]) << label;
      }
      // The lists must stay alike, so that an extra value stored for one line can be picked for
      // any other and a copied D0 exists in all of them.
      EXPECT_EQ(Texts(line), Texts(0)) << label;
    }
    EXPECT_FALSE(dialog->IsModified()) << label;
    EXPECT_TRUE(dialog->GetCommandLines(1).isEmpty()) << label;
  }
}

TEST_F(TraceTimingDialogTest, DelayOutsideTheListChangesOnlyWhenAnotherIsPicked)
{
  Open({4, 1, {6000, 6000, 6000, 6000}});
  EXPECT_EQ(dialog->GetSummaryText(), "Delay +6.00 ns");
  EXPECT_EQ(dialog->GetCommandLines(2), QStringList{"Project.SetTraceTiming (6000, 6000, 6000, 6000);"});
  dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  // Ok on an untouched 6000 runs no command, so the delay outside the list survives.
  EXPECT_TRUE(recorder.calls.isEmpty());
  EXPECT_EQ(StoredDelays(), (std::array<int, 4>{6000, 6000, 6000, 6000}));

  dialog->show();
  EXPECT_EQ(List(3)->count(), 202);
  // All four delays are equal, so "Identical delays" is checked and this one pick replaces 6000 on
  // D1-D3 too.
  Pick(0, "+5.00 ns");
  dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(recorder.calls, QStringList{"5000|5000|5000|5000"});
  // The next opening lists only the 201 steps again.
  dialog->show();
  // The recorder has stored 5000 for all lines, so no variable holds 6000 any more and showing the
  // dialog rebuilds the lists without it.
  for (int line = 0; line < 4; ++line) {
    EXPECT_EQ(List(line)->count(), 201);
    EXPECT_EQ(List(line)->currentText(), "+5.00 ns");
  }
}

TEST_F(TraceTimingDialogTest, NegativeStoredDelayOnTheGrid)
{
  Open({4, 1, {-100, -100, -100, -100}});
  for (int line = 0; line < 4; ++line) {
    // -100 is a multiple of 50 at index 98, so a negative value must be recognised as a listed
    // step and not be added a second time.
    EXPECT_EQ(List(line)->count(), 201);
    EXPECT_EQ(List(line)->currentText(), "-0.10 ns");
    EXPECT_EQ(dialog->GetDelay(line), -100);
  }
  EXPECT_EQ(dialog->GetSummaryText(), "Delay -0.10 ns");
  EXPECT_FALSE(dialog->IsModified());
}

}  // namespace tarsus::test::tracesettings_timing
