// The trace settings dialog offscreen over the system-variable table: the
// count and frequency fields read as one table (units, commas, rounding,
// texts that name no value); the command lines of the changed and the
// non-default mode against golden lines for each source and stored states;
// Close running exactly the changed lines through the console (stand-ins for
// the main window's handlers record each call and store its values), a plain
// Close, Escape and the title-bar close running nothing; the SWO page without
// probe support; the Save button's program-wide flag.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ConsoleText.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "device/Device.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QStringPrinters.h"
#include "ui/framework/SpinBox.h"
#include "ui/trace/TraceFileDialog.h"
#include "ui/trace/TraceSettingsDialog.h"
#include "ui/trace/TraceTimingDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tarsus::test::tracesettings_dialog {

// Stands in for the main window's trace commands and Edit.SysVar: records
// each call as the console echoes it and stores its values in the variables.
class TraceCommandRecorder : public QWidget {
public:
  // The handlers store what they are given, so a dialog opened afterwards loads the result of the
  // lines just run. Linking comes last, when all the actions exist under their names.
  TraceCommandRecorder()
  {
    // The variable is looked up by the name in the first argument, so this one handler serves the
    // instruction count, the timestamps and the core clock.
    Add(kEditSysVar, [](const QStringList& args) {
      SysVarSetValueFromText(FindSysVar(args.value(0)), args.value(1), false);
    });
    Add(kProjSetTraceSource, [](const QStringList& args) {
      SysVarSetValueFromText(GetSysVar(VAR_TRACE_SOURCE), args.value(0), false);
    });
    Add(kProjSetTracePortWidth, [](const QStringList& args) {
      SysVarSetValue(GetSysVar(VAR_TRACE_PORT_WIDTH), args.value(0).toInt(), false);
    });
    // Integer division rounds each delay down to a multiple of 50: 1234 / 50 * 50 gives 1200. The
    // four delay variables must have consecutive indexes.
    Add(kProjSetTraceTiming, [](const QStringList& args) {
      for (int n = 0; n < 4; ++n)
        SysVarSetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + n), args.value(n).toInt() / 50 * 50, false);
    });
    Add(kProjSetTraceFile, [](const QStringList& args) {
      SysVarSetValueFromText(GetSysVar(VAR_TRACE_FILE_PATH), args.value(0), false);
      SysVarSetValue(GetSysVar(VAR_TRACE_FILE_MAX_SIZE), I64(args.value(1).toULongLong()), false);
    });
    // Speeds come as texts such as "6 MHz" or "auto" and are stored as numbers.
    Add(kProjConfigSWO, [](const QStringList& args) {
      SysVarSetValue(GetSysVar(VAR_SWO_SPEED), ParseInterfaceSpeed(args.value(0).toLatin1().constData()), false);
      SysVarSetValue(GetSysVar(VAR_SWO_CPU_SPEED), ParseInterfaceSpeed(args.value(1).toLatin1().constData()), false);
    });
    LinkWindowActions(this);
  }

  // Holds whole lines such as Project.SetTraceSource ("SWO"); in the order they ran, so the list
  // compares directly with GetCommandLines.
  QStringList calls;

private:
  // The lambda copies n and store, because it runs long after Add has returned. The call is
  // recorded first, then its values are stored.
  void Add(int n, std::function<void(const QStringList&)> store)
  {
    auto* action = new QAction(this);
    action->setObjectName(GetCommandRecord(n).ActionName);
    connect(action, &QAction::triggered, this, [this, n, store] {
      calls << FormatCommandCall(GetCommandRecord(n));
      store(GetCommandArgs(n));
    });
  }
};

// The variables a case stores; a negative number keeps the default.
struct Stored {
  // Unlike the other members this one has no "keep" value by default: a case that names no source
  // stores 0, which is None.
  int source = 0;
  int width = -1;
  I64 maxCount = -1;
  int timestamps = -1;
  I64 coreClock = -1;
  I64 swoCpu = -1;
  I64 swoSpeed = -1;
  int delay0 = -1;  // with the override flag set
};

// Skipped variables keep whatever they hold, not necessarily their default. Loops over cases
// therefore rebind the variables after each case that stored more than the source.
void Store(const Stored& s)
{
  auto set = [](int index, I64 value) {
    if (value >= 0)
      SysVarSetValue(GetSysVar(index), value, false);
  };
  set(VAR_TRACE_SOURCE, s.source);
  set(VAR_TRACE_PORT_WIDTH, s.width);
  set(VAR_TRACE_MAX_INST_CNT, s.maxCount);
  set(VAR_TRACE_TIMESTAMPS_ENABLED, s.timestamps);
  set(VAR_TRACE_CORE_CLOCK, s.coreClock);
  set(VAR_SWO_CPU_SPEED, s.swoCpu);
  set(VAR_SWO_SPEED, s.swoSpeed);
  // One delay goes to all four data lines, together with the override flag.
  if (s.delay0 >= 0) {
    set(VAR_TRACE_OVERRIDE_TIMINGS, 1);
    for (int n = 0; n < 4; ++n)
      set(VAR_TRACE_PORT_DELAY_0 + n, s.delay0);
  }
}

U64 Var(int index)
{
  return U64(SysVarGetValue(GetSysVar(index)));
}

class TraceSettingsDialogTest : public testing::Test {
protected:
  // The variables, the probe capability and the unsaved flag are shared by the whole program, so
  // each test starts by setting all three.
  TraceSettingsDialogTest()
  {
    SysVarsBindDeviceValues();
    SetSWOSupport(true);
    CTraceSettingsDialog::ResetUnsaved();
  }
  ~TraceSettingsDialogTest() override
  {
    // Closed before the shared state is put back, so that no dialog is alive while the variables
    // change under it.
    dialog.reset();
    SetSWOSupport(true);
    SysVarsBindDeviceValues();
    CTraceSettingsDialog::ResetUnsaved();
  }

  // Has to be set before Open when a test wants the dialog built with or without SWO.
  static void SetSWOSupport(bool on) { CDevice::Instance()->Caps[HW_CAP_SWO].store(on ? 1 : 0); }

  // A dialog made and shown after the variables were stored, as the command makes it.
  CTraceSettingsDialog* Open(const Stored& stored)
  {
    Store(stored);
    return Reopen();
  }
  // Stores nothing, so the new dialog shows the variables as the last Close left them. The
  // previous dialog is deleted and its child pointers end with it.
  CTraceSettingsDialog* Reopen()
  {
    dialog = std::make_unique<CTraceSettingsDialog>(nullptr);
    dialog->show();
    return dialog.get();
  }
  // A missing child is reported by name as a test failure, and null is still returned.
  template <class T>
  T* Child(const char* name) const
  {
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }
  QCheckBox* Box(const char* name) const { return Child<QCheckBox>(name); }
  QComboBox* List(const char* name) const { return Child<QComboBox>(name); }
  void Close() { dialog->GetCloseButton()->click(); }

  // The commands need linked actions to carry their arguments into a line.
  TraceCommandRecorder recorder;
  std::unique_ptr<CTraceSettingsDialog> dialog;
};

// ---- Reading the fields ----

struct FieldCase {
  const char* field;  // editBoxMaxInstCnt or editBoxCpuClock
  const char* text;
  U64 value;  // 0: names no value, no line
};

TEST_F(TraceSettingsDialogTest, FieldsReadTheirTextWithUnitsOrNameNoValue)
{
  // Commas group digits in a count, "4,000,000", but mark the decimals in "1,5GHz". A small m
  // still means mega. "99999P" read as peta would be about 1.0e20, beyond the 1.8e19 a U64 can
  // hold, and names no value.
  const FieldCase cases[] = {
    {"editBoxMaxInstCnt", "1.2M", 1200000ull},     {"editBoxMaxInstCnt", "4,000,000", 4000000ull},
    {"editBoxMaxInstCnt", "2.2G", 2200000000ull},  {"editBoxMaxInstCnt", "5G", 5000000000ull},
    {"editBoxMaxInstCnt", "4m", 4000000ull},       {"editBoxMaxInstCnt", "12345", 12345ull},
    {"editBoxMaxInstCnt", "0", 0},                 {"editBoxMaxInstCnt", "abc", 0},
    {"editBoxMaxInstCnt", "-3", 0},                {"editBoxMaxInstCnt", "", 0},
    {"editBoxMaxInstCnt", "99999P", 0},            {"editBoxCpuClock", "200MHz", 200000000ull},
    {"editBoxCpuClock", "0.2GHz", 200000000ull},   {"editBoxCpuClock", "1,5GHz", 1500000000ull},
    {"editBoxCpuClock", "48 MHz", 48000000ull},    {"editBoxCpuClock", "32768Hz", 32768ull},
    {"editBoxCpuClock", "0 Hz", 0},                {"editBoxCpuClock", "abc", 0},
    {"editBoxCpuClock", "-5MHz", 0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
    const bool count = QByteArray(c.field) == "editBoxMaxInstCnt";
    Open({TRACE_SOURCE_ETM});
    // Taken before the edit: this is the value an unreadable text has to fall back to.
    const U64 stored = Var(count ? VAR_TRACE_MAX_INST_CNT : VAR_TRACE_CORE_CLOCK);
    Edit(c.field)->setText(QString::fromLatin1(c.text));
    bool ok = false;
    const U64 read = count ? dialog->ReadMaxInstCount(&ok) : dialog->ReadCpuClock(&ok);
    // "0" is a count, but no frequency; an unreadable field stands for its variable.
    const bool readable = c.value != 0 || (count && QByteArray(c.text) == "0");
    EXPECT_EQ(ok, readable);
    EXPECT_EQ(read, readable ? c.value : stored);
    EXPECT_EQ(count ? dialog->GetMaxInstCount() : dialog->GetCpuClock(), readable ? c.value : stored);
    const QString name = count ? "VAR_TRACE_MAX_INST_CNT" : "VAR_TRACE_CORE_CLOCK";
    const QStringList expected =
      readable ? QStringList{QString("Edit.SysVar (%1, %2);").arg(name).arg(c.value)} : QStringList{};
    // None of the readable texts equals the default of 10M or 100 MHz, so each of them makes
    // exactly one line.
    EXPECT_EQ(dialog->GetCommandLines(TRACE_LINES_CHANGED), expected);
    EXPECT_EQ(dialog->IsModified(), readable);
  }
}

struct StoredFieldCase {
  Stored stored;
  const char* countText;  // as the dialog shows the stored count
  const char* clockText;
};

// Shown values read back as stored: no line and no change, also where the
// shown text rounds (ten digits) or reads one less when truncated.
TEST_F(TraceSettingsDialogTest, StoredValuesShownAndClosedUntouchedMakeNoLine)
{
  // 12345678901 is shown with ten digits as "12.3456789G", which by itself would read as
  // 12345678900. An untouched field must still give the stored number.
  const StoredFieldCase cases[] = {
    {{TRACE_SOURCE_ETM}, "10M", "100 MHz"},
    {{TRACE_SOURCE_ETM, -1, 1052787934, -1, 72000000}, "1.052787934G", "72 MHz"},
    {{TRACE_SOURCE_ETM, -1, 12345678901ll, -1, 123456789}, "12.3456789G", "123.456789 MHz"},
    {{TRACE_SOURCE_ETM, -1, 5000000000ll}, "5G", "100 MHz"},
    {{TRACE_SOURCE_ETM, -1, 99999}, "99999", "100 MHz"},
    {{TRACE_SOURCE_ETM, -1, 100000}, "100k", "100 MHz"},
  };
  for (const StoredFieldCase& c : cases) {
    SCOPED_TRACE(c.countText);
    Open(c.stored);
    EXPECT_EQ(Edit("editBoxMaxInstCnt")->text(), c.countText);
    EXPECT_EQ(Edit("editBoxCpuClock")->text(), c.clockText);
    // 10000000 is the default count, expected where the case stores none.
    EXPECT_EQ(dialog->GetMaxInstCount(), U64(c.stored.maxCount >= 0 ? c.stored.maxCount : 10000000));
    EXPECT_FALSE(dialog->IsModified());
    EXPECT_EQ(dialog->GetCommandLines(TRACE_LINES_CHANGED), QStringList());
    EXPECT_FALSE(dialog->GetSaveButton()->isEnabled());
    // The next case may leave a variable out and then expects its default, as "100 MHz" after the
    // case with 123456789.
    SysVarsBindDeviceValues();
  }
}

// ---- Command lines ----

// An edit of the dialog's fields before the lines are taken.
using FieldEdit = std::function<void(CTraceSettingsDialog&)>;

// These three helpers use the child without testing it, so the name must exist in the dialog.
void SetText(CTraceSettingsDialog& d, const char* name, const char* text)
{
  d.findChild<QLineEdit*>(name)->setText(QString::fromLatin1(text));
}

void SetChecked(CTraceSettingsDialog& d, const char* name, bool on)
{
  d.findChild<QCheckBox*>(name)->setChecked(on);
}

// For the source list the index is the TRACE_SOURCE value itself. For the port width it is only a
// position: 0, 1 and 2 stand for 1, 2 and 4 bits.
void SetIndex(CTraceSettingsDialog& d, const char* name, int index)
{
  d.findChild<QComboBox*>(name)->setCurrentIndex(index);
}

// One edit is checked against both modes: the changed lines compare the dialog with the variables,
// the non-default lines compare with the defaults.
struct LinesCase {
  const char* name;
  Stored stored;
  FieldEdit edit;                // null: the dialog as loaded
  QStringList changed;      // mode 1, as the console runs them
  QStringList nonDefault;   // mode 2, as the project stores them
};

// Used by two tests, one that only asks for the lines and one that runs them by Close.
std::vector<LinesCase> LinesCases()
{
  // Every value stored here differs from its default, so the project's mode writes a line for
  // each.
  const Stored pins{TRACE_SOURCE_ETM, 2, 5000000000ll, 0, 200000000};
  // A CPU speed of 0 is Auto and appears as "auto" in the ConfigSWO line.
  const Stored swo{TRACE_SOURCE_SWO, -1, -1, 0, -1, 0, 6000000};
  // In the non-default lists the stored value decides whether there is a line, and the dialog's
  // value is what it says: timestamps stored as 0 and then ticked give a line with 1. Only
  // settings of the chosen source appear, so the Trace Buffer case with a stored width and count
  // gives the source line alone.
  return {
    {"source None at defaults", {}, nullptr, {}, {}},
    {"source None chosen from Trace Pins", {TRACE_SOURCE_ETM}, [](CTraceSettingsDialog& d) {
       SetIndex(d, "comboBoxTraceSource", TRACE_SOURCE_NONE);
     },
     {"Project.SetTraceSource (\"None\");"}, {"Project.SetTraceSource (\"None\");"}},
    {"Trace Pins chosen at defaults", {}, [](CTraceSettingsDialog& d) {
       // The stored source is still the default None, so the project's list stays empty although
       // the dialog already shows Trace Pins.
       SetIndex(d, "comboBoxTraceSource", TRACE_SOURCE_ETM);
     },
     {"Project.SetTraceSource (\"Trace Pins\");"}, {}},
    {"Trace Pins stored at defaults", {TRACE_SOURCE_ETM}, nullptr, {},
     {"Project.SetTraceSource (\"Trace Pins\");"}},
    {"Trace Pins stored", pins, nullptr, {},
     {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTracePortWidth (2);",
      "Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 5000000000);", "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 0);",
      "Edit.SysVar (VAR_TRACE_CORE_CLOCK, 200000000);"}},
    {"Trace Pins: every field edited", pins, [](CTraceSettingsDialog& d) {
       // Position 0 is the "1 bit" entry, hence the width 1 in the expected line.
       SetIndex(d, "comboBoxTracePortWidth", 0);
       SetText(d, "editBoxMaxInstCnt", "2.2G");
       SetChecked(d, "checkBoxTimestamps", true);
       SetText(d, "editBoxCpuClock", "1,5GHz");
     },
     {"Project.SetTracePortWidth (1);", "Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 2200000000);",
      "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 1);", "Edit.SysVar (VAR_TRACE_CORE_CLOCK, 1500000000);"},
     {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTracePortWidth (1);",
      "Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 2200000000);", "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 1);",
      "Edit.SysVar (VAR_TRACE_CORE_CLOCK, 1500000000);"}},
    {"Trace Pins: texts that name no value", pins, [](CTraceSettingsDialog& d) {
       // Both texts are unreadable, so there is no changed line and the project's lines carry the
       // stored 5000000000 and 200000000.
       SetText(d, "editBoxMaxInstCnt", "abc");
       SetText(d, "editBoxCpuClock", "0 Hz");
     },
     {},
     {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTracePortWidth (2);",
      "Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 5000000000);", "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 0);",
      "Edit.SysVar (VAR_TRACE_CORE_CLOCK, 200000000);"}},
    {"Trace Pins: a stored delay beyond the lists", {TRACE_SOURCE_ETM, -1, -1, -1, -1, -1, -1, 6000}, nullptr, {},
     {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTraceTiming (6000, 6000, 6000, 6000);"}},
    {"Trace Buffer stored", {TRACE_SOURCE_ETB, 1, 4000000}, nullptr, {},
     {"Project.SetTraceSource (\"Trace Buffer\");"}},
    {"Trace Buffer chosen from SWO", swo, [](CTraceSettingsDialog& d) {
       // The stored SWO speed and timestamps drop out of both lists, because the lines follow the
       // source chosen in the dialog.
       SetIndex(d, "comboBoxTraceSource", TRACE_SOURCE_ETB);
     },
     {"Project.SetTraceSource (\"Trace Buffer\");"}, {"Project.SetTraceSource (\"Trace Buffer\");"}},
    {"SWO stored", swo, nullptr, {},
     {"Project.SetTraceSource (\"SWO\");", "Project.ConfigSWO (\"6 MHz\", \"auto\");",
      "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 0);"}},
    {"SWO: speeds typed", swo, [](CTraceSettingsDialog& d) {
       SetChecked(d, "checkBoxAutoSelectCpuClock", false);
       d.findChild<CSpinBox*>("spinBoxCpuClockSWO")->setValue(72000000);
       // 1.5 MHz is not a whole number of megahertz and is written as "1500000 Hz", while 72000000
       // becomes "72 MHz".
       d.findChild<QComboBox*>("comboBoxSWOClock")->setEditText("1.5 MHz");
       SetChecked(d, "checkBoxTimestampsSWO", true);
     },
     {"Project.ConfigSWO (\"1500000 Hz\", \"72 MHz\");", "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 1);"},
     {"Project.SetTraceSource (\"SWO\");", "Project.ConfigSWO (\"1500000 Hz\", \"72 MHz\");",
      "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 1);"}},
    {"SWO: both Auto", swo, [](CTraceSettingsDialog& d) {
       // ConfigSWO carries both speeds in one line, so the CPU speed is repeated although only the
       // SWO speed changed.
       SetChecked(d, "checkBoxAutoSelectSWOClock", true);
     },
     {"Project.ConfigSWO (\"auto\", \"auto\");"},
     {"Project.SetTraceSource (\"SWO\");", "Project.ConfigSWO (\"auto\", \"auto\");",
      "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 0);"}},
    {"SWO: an unreadable speed", swo, [](CTraceSettingsDialog& d) {
       // "fast" is no speed: the field stands for the stored 6 MHz and nothing counts as changed.
       d.findChild<QComboBox*>("comboBoxSWOClock")->setEditText("fast");
     },
     {},
     {"Project.SetTraceSource (\"SWO\");", "Project.ConfigSWO (\"6 MHz\", \"auto\");",
      "Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 0);"}},
    {"SWO chosen at defaults", {}, [](CTraceSettingsDialog& d) {
       SetIndex(d, "comboBoxTraceSource", TRACE_SOURCE_SWO);
     },
     {"Project.SetTraceSource (\"SWO\");"}, {}},
  };
}

TEST_F(TraceSettingsDialogTest, LinesOfEachModeFollowTheSourceAndTheVariables)
{
  for (const LinesCase& c : LinesCases()) {
    SCOPED_TRACE(c.name);
    Open(c.stored);
    if (c.edit)
      c.edit(*dialog);
    EXPECT_EQ(dialog->GetCommandLines(TRACE_LINES_CHANGED), c.changed);
    EXPECT_EQ(dialog->GetCommandLines(TRACE_LINES_NON_DEFAULT), c.nonDefault);
    EXPECT_EQ(dialog->IsModified(), !c.changed.isEmpty());
    // A mode number the dialog does not know gives no lines.
    EXPECT_EQ(dialog->GetCommandLines(7), QStringList());
    SysVarsBindDeviceValues();
  }
}

// Close runs the changed lines in order, which store the dialog's values:
// a second dialog then has no change to run.
TEST_F(TraceSettingsDialogTest, CloseRunsExactlyTheChangedLines)
{
  for (const LinesCase& c : LinesCases()) {
    SCOPED_TRACE(c.name);
    // The recorder lives for the whole test, so the calls of the previous case have to be dropped
    // first.
    recorder.calls.clear();
    Open(c.stored);
    if (c.edit)
      c.edit(*dialog);
    // Some cases hold texts that name no value, about which Close warns; the capture is in place
    // before that happens.
    MessageCapture messages;
    Close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(recorder.calls, c.changed);
    // Nothing is stored in between, so this dialog loads what the recorder's handlers wrote. A
    // line with a wrong value would show up here as a remaining change.
    Reopen();
    EXPECT_EQ(dialog->GetCommandLines(TRACE_LINES_CHANGED), QStringList());
    EXPECT_FALSE(dialog->IsModified());
    SysVarsBindDeviceValues();
  }
}

TEST_F(TraceSettingsDialogTest, ClosedValuesReachTheVariables)
{
  Open({TRACE_SOURCE_NONE});
  SetIndex(*dialog, "comboBoxTraceSource", TRACE_SOURCE_ETM);
  // Position 1 in the width list is 2 bits, which is the value expected in the variable.
  SetIndex(*dialog, "comboBoxTracePortWidth", 1);
  SetText(*dialog, "editBoxMaxInstCnt", "4,000,000");
  SetChecked(*dialog, "checkBoxTimestamps", false);
  Close();
  EXPECT_EQ(Var(VAR_TRACE_SOURCE), 1u);
  EXPECT_EQ(Var(VAR_TRACE_PORT_WIDTH), 2u);
  EXPECT_EQ(Var(VAR_TRACE_MAX_INST_CNT), 4000000u);
  EXPECT_EQ(Var(VAR_TRACE_TIMESTAMPS_ENABLED), 0u);
  // The clock was not edited and keeps its default of 100 MHz.
  EXPECT_EQ(Var(VAR_TRACE_CORE_CLOCK), 100000000u);
}

// Typed changes closed by Escape or by the title bar run nothing.
TEST_F(TraceSettingsDialogTest, EscapeAndTitleBarCloseRunNothing)
{
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "title bar");
    // The second round needs no rebinding: the first must have stored nothing, as the checks at
    // the end of the loop show.
    Open({TRACE_SOURCE_ETM});
    SetText(*dialog, "editBoxMaxInstCnt", "2.2G");
    SetIndex(*dialog, "comboBoxTraceSource", TRACE_SOURCE_SWO);
    if (escape) {
      // Sent directly to the dialog, so the test does not depend on which window has the keyboard
      // focus.
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(dialog.get(), &key);
    } else {
      // This takes the path of the window's own close event, not that of the Close button, which
      // would run the changed lines.
      dialog->close();
    }
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(recorder.calls, QStringList());
    EXPECT_EQ(Var(VAR_TRACE_SOURCE), 1u);
    EXPECT_EQ(Var(VAR_TRACE_MAX_INST_CNT), 10000000u);
  }
}

// ---- Warnings and the SWO page without support ----

struct WarningCase {
  const char* name;
  Stored stored;
  FieldEdit edit;
  const char* warning;  // the start of the one warning
};

TEST_F(TraceSettingsDialogTest, TextsThatNameNoValueAreWarnedAboutAndKept)
{
  const WarningCase cases[] = {
    {"count", {TRACE_SOURCE_ETM}, [](CTraceSettingsDialog& d) { SetText(d, "editBoxMaxInstCnt", "abc"); },
     "Trace settings: \"abc\" is not a valid maximum instruction count, the count stays 10M"},
    {"negative count", {TRACE_SOURCE_ETM}, [](CTraceSettingsDialog& d) { SetText(d, "editBoxMaxInstCnt", "-3"); },
     "Trace settings: \"-3\" is not a valid maximum instruction count, the count stays 10M"},
    {"frequency", {TRACE_SOURCE_ETM}, [](CTraceSettingsDialog& d) { SetText(d, "editBoxCpuClock", "0 Hz"); },
     "Trace settings: \"0 Hz\" is not a valid CPU frequency, the frequency stays 100 MHz"},
    {"SWO speed", {TRACE_SOURCE_SWO, -1, -1, -1, -1, 0, 6000000}, [](CTraceSettingsDialog& d) {
       d.findChild<QComboBox*>("comboBoxSWOClock")->setEditText("fast");
     },
     "Trace settings: \"fast\" is not a valid SWO speed, the speed stays 6 MHz"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.calls.clear();
    Open(c.stored);
    c.edit(*dialog);
    // An unreadable text counts as the stored value, so it is no modification even though the
    // field looks different.
    EXPECT_FALSE(dialog->IsModified());
    MessageCapture messages;
    Close();
    EXPECT_EQ(recorder.calls, QStringList());
    QStringList warnings;
    // Other messages may be captured too, so only those of this dialog are kept, without their
    // line end. The list comparison then also shows that there was just one.
    for (const QString& text : messages.Texts()) {
      if (text.startsWith("Trace settings:"))
        warnings << text.trimmed();
    }
    EXPECT_EQ(warnings, QStringList{QString::fromLatin1(c.warning)});
    SysVarsBindDeviceValues();
  }
}

// Without SWO the page is disabled and empty; the stored speeds stay.
TEST_F(TraceSettingsDialogTest, SWOPageWithoutSupportKeepsTheStoredSpeeds)
{
  // Switched off before Open, so that the dialog is built without the capability.
  SetSWOSupport(false);
  Open({TRACE_SOURCE_SWO, -1, -1, -1, -1, 72000000, 6000000});
  EXPECT_EQ(dialog->findChild<QStackedWidget*>("stackedWidget")->currentWidget()->objectName(), "pageSWO");
  for (const char* name : {"checkBoxAutoSelectCpuClock", "checkBoxAutoSelectSWOClock", "checkBoxTimestampsSWO"}) {
    EXPECT_FALSE(Box(name)->isEnabled()) << name;
  }
  auto* spin = Child<CSpinBox>("spinBoxCpuClockSWO");
  EXPECT_FALSE(spin->isEnabled());
  // With a maximum of 0 the spin box cannot hold the stored 72000000. The getters below must
  // therefore take the speeds from the variables, or Close would overwrite them.
  EXPECT_EQ(spin->maximum(), 0);
  EXPECT_FALSE(List("comboBoxSWOClock")->isEnabled());
  EXPECT_EQ(List("comboBoxSWOClock")->count(), 0);
  EXPECT_EQ(dialog->GetSWOCpuSpeed(), 72000000u);
  EXPECT_EQ(dialog->GetSWOSpeed(), 6000000);
  // A speed list arriving late leaves the page empty.
  U32 speeds[] = {12000000, 6000000};
  dialog->OnDeviceGetSWOSpeedsDone(72000000, 2, speeds);
  EXPECT_EQ(List("comboBoxSWOClock")->count(), 0);
  EXPECT_FALSE(dialog->IsModified());
  EXPECT_EQ(dialog->GetCommandLines(TRACE_LINES_CHANGED), QStringList());
  Close();
  EXPECT_EQ(recorder.calls, QStringList());
  EXPECT_EQ(Var(VAR_SWO_CPU_SPEED), 72000000u);
  EXPECT_EQ(Var(VAR_SWO_SPEED), 6000000u);
}

// The speed list in the order given; a typed speed not among them stays.
TEST_F(TraceSettingsDialogTest, SWOSpeedListKeepsATypedSpeedOrFollowsAuto)
{
  // The SWO speed 0 is Auto; the CPU speed is fixed at 72 MHz.
  Open({TRACE_SOURCE_SWO, -1, -1, -1, -1, 72000000, 0});
  U32 speeds[] = {36000000, 18000000, 12000000, 9000000};
  dialog->OnDeviceGetSWOSpeedsDone(72000000, 4, speeds);
  QComboBox* list = List("comboBoxSWOClock");
  QStringList items;
  for (int i = 0; i < list->count(); ++i)
    items << list->itemText(i);
  EXPECT_EQ(items, QStringList({"36000000", "18000000", "12000000", "9000000"}));
  // Under Auto the first entry of the list is shown, while the dialog's own value stays 0.
  EXPECT_EQ(list->currentText(), "36000000");
  EXPECT_EQ(dialog->GetSWOSpeed(), 0);  // Auto
  Box("checkBoxAutoSelectSWOClock")->setChecked(false);
  EXPECT_TRUE(list->isEnabled());
  list->setEditText("7000000");
  // The same list arrives again. 7000000 is not in it, and refilling the box must not replace the
  // user's text.
  dialog->OnDeviceGetSWOSpeedsDone(72000000, 4, speeds);
  EXPECT_EQ(list->currentText(), "7000000");
  // Entry 2 is 12000000; it has to survive the next refill just as the typed speed did.
  list->setCurrentIndex(2);
  dialog->OnDeviceGetSWOSpeedsDone(72000000, 4, speeds);
  EXPECT_EQ(list->currentText(), "12000000");
  EXPECT_EQ(dialog->GetSWOSpeed(), 12000000);
  Box("checkBoxAutoSelectSWOClock")->setChecked(true);
  EXPECT_EQ(list->currentIndex(), 0);
  // A measured speed shows in the spin box while Auto reads as 0.
  Box("checkBoxAutoSelectCpuClock")->setChecked(true);
  // The measured 25 MHz is for display only. Were it returned as the setting, a line with a fixed
  // speed would replace "auto".
  dialog->OnDeviceMeasureCoreSpeedDone(25000000);
  EXPECT_EQ(Child<CSpinBox>("spinBoxCpuClockSWO")->value(), 25000000);
  EXPECT_EQ(dialog->GetSWOCpuSpeed(), 0u);
  EXPECT_FALSE(Child<CSpinBox>("spinBoxCpuClockSWO")->isEnabled());
}

// ---- The form and the unsaved flag ----

TEST_F(TraceSettingsDialogTest, FormShowsTheSourcePageAndHidesTheTraceFile)
{
  struct PageCase {
    int source;
    const char* page;
  };
  // Source 2, the trace buffer, has no settings of its own and shares the empty page with None.
  for (const PageCase& c : {PageCase{0, "pageNone"}, PageCase{1, "pageTracePort"}, PageCase{2, "pageNone"},
                            PageCase{3, "pageSWO"}}) {
    SCOPED_TRACE(c.page);
    Open({c.source});
    EXPECT_EQ(List("comboBoxTraceSource")->currentIndex(), c.source);
    EXPECT_EQ(dialog->findChild<QStackedWidget*>("stackedWidget")->currentWidget()->objectName(), c.page);
  }
  EXPECT_EQ(dialog->windowTitle(), "Trace Settings");
  EXPECT_FALSE(Child<QGroupBox>("groupBoxTraceFile")->isVisibleTo(dialog.get()));
  QComboBox* widths = List("comboBoxTracePortWidth");
  EXPECT_EQ(widths->count(), 3);
  EXPECT_EQ(widths->itemText(0), "1 bit");
  EXPECT_EQ(widths->itemText(2), "4 bit");
  EXPECT_EQ(widths->currentText(), "4 bit");
  EXPECT_EQ(Edit("editBoxTraceTiming")->text(), "Default");
  EXPECT_EQ(Edit("editBoxTraceFile")->text(), "Off");
  EXPECT_TRUE(Edit("editBoxTraceTiming")->isReadOnly());
  // This is 2^31 - 2, one less than the largest int.
  EXPECT_EQ(Child<CSpinBox>("spinBoxCpuClockSWO")->maximum(), 2147483646);
  Open({TRACE_SOURCE_ETM});
  Box("checkBoxTimestamps")->setChecked(false);
  EXPECT_FALSE(Child<QGroupBox>("groupBoxCoreClock")->isEnabled());

  // A summary wider than its box shows its beginning.
  for (int line = 0; line < 4; ++line)
    SysVarSetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + line), 500 * (line + 1), false);
  // Without this flag the delays are ignored and the summary reads "Default", as checked above.
  SysVarSetValue(GetSysVar(VAR_TRACE_OVERRIDE_TIMINGS), 1, false);
  Open({TRACE_SOURCE_ETM});
  // Delays are stored in picoseconds: 500 * (line + 1) gives 500 to 2000, shown as 0.50ns to
  // 2.00ns.
  EXPECT_EQ(Edit("editBoxTraceTiming")->text(), "D0 +0.50ns, D1 +1.00ns, D2 +1.50ns, D3 +2.00ns");
  // A line edit scrolls to its cursor, so position 0 is what keeps the start of a long text in
  // view.
  EXPECT_EQ(Edit("editBoxTraceTiming")->cursorPosition(), 0);
}

TEST_F(TraceSettingsDialogTest, SaveButtonFollowsTheProgramWideUnsavedFlag)
{
  // Loading a stored source is no change of the user's.
  for (int source : {TRACE_SOURCE_ETM, TRACE_SOURCE_SWO}) {
    // Filling the fields from these non-default values changes the widgets too, but must not set
    // the unsaved flag.
    Open({source, 2, 4000000, 0});
    EXPECT_FALSE(dialog->GetSaveButton()->isEnabled()) << source;
    EXPECT_FALSE(CTraceSettingsDialog::IsUnsaved());
  }
  SysVarsBindDeviceValues();
  Open({TRACE_SOURCE_ETM});
  SetText(*dialog, "editBoxMaxInstCnt", "4M");
  EXPECT_TRUE(dialog->GetSaveButton()->isEnabled());
  // Typed back to the stored value, the flag stays until a Save.
  SetText(*dialog, "editBoxMaxInstCnt", "10M");
  EXPECT_TRUE(dialog->GetSaveButton()->isEnabled());
  Close();
  // The count is back at the stored 10M, so Close has no line to run although Save is still
  // enabled.
  EXPECT_EQ(recorder.calls, QStringList());
  Reopen();
  // The dialog that set the flag has been deleted. The button is enabled because the flag belongs
  // to the program, whereas IsModified compares just this dialog with the variables.
  EXPECT_TRUE(dialog->GetSaveButton()->isEnabled());
  EXPECT_FALSE(dialog->IsModified());
}

}  // namespace tarsus::test::tracesettings_dialog
