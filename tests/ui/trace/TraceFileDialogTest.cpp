// The trace file dialog offscreen over the system-variable table: its form;
// size texts read in metric or byte units (unreadable ones disable Ok);
// stored sizes shown and read back unchanged; paths no command line can
// carry (empty, a double quote, control characters) disabling Ok; the
// summaries; the change test and the Project.SetTraceFile lines per mode;
// Ok running its line through the console (a stand-in for the main window's
// handler records the call and stores the values as that handler does) and
// storing the enable flag; Cancel storing nothing.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "ui/trace/TraceFileDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace tarsus::test::tracesettings_file {

// Stands in for the main window's Project.SetTraceFile: records each call's
// arguments joined by "|" and stores path, size and keep-start choice.
class FileCommandRecorder : public QWidget {
public:
  // The action is found by the object name from the command's record, so it has to exist under
  // that name before LinkWindowActions runs as the last step.
  FileCommandRecorder()
  {
    auto* action = new QAction(this);
    action->setObjectName(GetCommandRecord(kProjSetTraceFile).ActionName);
    connect(action, &QAction::triggered, this, [this] { Handle(); });
    LinkWindowActions(this);
  }

  QStringList calls;

private:
  // Runs while the console executes the line. A missing argument comes back from args.value as an
  // empty string, which stores an empty path, size 0 or keep end.
  void Handle()
  {
    const QStringList args = GetCommandArgs(kProjSetTraceFile);
    calls << args.join(QLatin1Char('|'));
    SysVarSetValueFromText(GetSysVar(VAR_TRACE_FILE_PATH), args.value(0), false);
    // Read as 64 bits, since the default size of 4000000000 does not fit in a signed 32-bit int.
    SysVarSetValue(GetSysVar(VAR_TRACE_FILE_MAX_SIZE), static_cast<I64>(args.value(1).toULongLong()), false);
    // The text "1" alone means keep start; other texts store 0. The enable flag is left untouched
    // here, so a test that finds it changed knows the dialog wrote it.
    SysVarSetValue(GetSysVar(VAR_TRACE_FILE_KEEP_START), args.value(2) == QLatin1String("1") ? 1 : 0, false);
  }
};

// Cases may name just the leading members: {1, "/tmp/trace.log"} still has the 4 GB limit and keep
// start.
struct StoredFile {
  I64 enabled = 0;
  QString path;
  U64 maxSize = 4000000000ULL;
  I64 keepStart = 1;
};

// Writes all four variables, so nothing of an earlier case remains. It sets them directly, without
// a command, and the recorder sees no call.
void Store(const StoredFile& stored)
{
  SysVarSetValue(GetSysVar(VAR_TRACE_FILE_ENABLED), stored.enabled, false);
  SysVarSetValueFromText(GetSysVar(VAR_TRACE_FILE_PATH), stored.path, false);
  SysVarSetValue(GetSysVar(VAR_TRACE_FILE_MAX_SIZE), static_cast<I64>(stored.maxSize), false);
  SysVarSetValue(GetSysVar(VAR_TRACE_FILE_KEEP_START), stored.keepStart, false);
}

class TraceFileDialogTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Puts the variables back to their defaults. The recorder follows, so that its linked action
    // is there before a dialog's Ok runs a line.
    SysVarsBindDeviceValues();
    recorder = std::make_unique<FileCommandRecorder>();
  }
  void TearDown() override
  {
    dialog.reset();
    recorder.reset();
    SysVarsBindDeviceValues();
  }
  // The values must be stored before the dialog is constructed, because it loads them then. The
  // fixture owns the result; the next Open deletes it, and pointers to its child widgets with it.
  CTraceFileDialog* Open(const StoredFile& stored)
  {
    Store(stored);
    dialog = std::make_unique<CTraceFileDialog>(nullptr);
    return dialog.get();
  }
  bool OkEnabled() const { return dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->isEnabled(); }
  // Gives null when no child has both this type and this name, so a caller has to test the pointer
  // before using it.
  template <typename T>
  T* Child(const char* name) const
  {
    return dialog->findChild<T*>(QLatin1String(name));
  }

  std::unique_ptr<FileCommandRecorder> recorder;
  std::unique_ptr<CTraceFileDialog> dialog;
};

TEST_F(TraceFileDialogTest, FormAndDefaults)
{
  // The stored path is empty here. Ok is nevertheless enabled further down, because a trace file
  // that is off needs no path.
  Open({});
  EXPECT_EQ(dialog->objectName(), "TraceFileDialog");
  EXPECT_EQ(dialog->windowTitle(), "Trace File");
  for (const char* name : {"frameEnableTraceFile", "line1", "frameTraceFileSettings", "frameFilePathOuter",
                           "frameFilePath", "frameFilePathInner", "frameMaxFileSize", "FrameTraceFileOverflow",
                           "line2", "frameDialogButtons"}) {
    EXPECT_NE(Child<QFrame>(name), nullptr) << name;
  }
  for (const char* name : {"labelFilePath", "labelMaxFileSize", "label_3", "LabelTraceFileOverflow"}) {
    EXPECT_NE(Child<QLabel>(name), nullptr) << name;
  }
  ASSERT_NE(Child<QCheckBox>("checkBoxTraceFileEnabled"), nullptr);
  ASSERT_NE(Child<QLineEdit>("editBoxFilePath"), nullptr);
  ASSERT_NE(Child<QLineEdit>("editBoxMaxFileSize"), nullptr);
  ASSERT_NE(Child<QRadioButton>("radioButtonStopRecording"), nullptr);
  ASSERT_NE(Child<QRadioButton>("radioButtonContinueRecording"), nullptr);
  ASSERT_NE(Child<QDialogButtonBox>("buttonBox"), nullptr);
  auto* button = Child<QToolButton>("buttonFilePath");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "...");
  EXPECT_EQ(button->toolTip(), "Choose via Dialog");
  EXPECT_FALSE(button->icon().isNull());
  // A non-null icon does not say which picture was loaded, so the list of missing ones is asked
  // for this name as well.
  EXPECT_FALSE(GetMissingIcons().contains("pencil.png"));

  // The defaults: file off, settings frame disabled, Ok enabled, 4GB, keep start.
  EXPECT_FALSE(dialog->GetEnableBox()->isChecked());
  EXPECT_FALSE(Child<QFrame>("frameTraceFileSettings")->isEnabled());
  EXPECT_TRUE(OkEnabled());
  EXPECT_EQ(dialog->GetMaxSizeEdit()->text(), "4GB");
  EXPECT_TRUE(dialog->GetStopRecordingButton()->isChecked());
  EXPECT_FALSE(dialog->IsModified());
  EXPECT_EQ(dialog->GetSummaryText(), "Off");
}

struct SizeCase {
  const char* text;
  bool readable;
  U64 size;
};

// Units are powers of 1000: "2.2GB" is 2200000000 and "1.5k" is 1500. Setting the text is enough
// to update Ok, as a user's typing would.
TEST_F(TraceFileDialogTest, SizeTextsReadAsMetricThenBytes)
{
  const SizeCase cases[] = {
      {"4G", true, 4000000000ULL},       {"4 GB", true, 4000000000ULL},   {"4 gb", true, 4000000000ULL},
      {"4GB", true, 4000000000ULL},      {"4MB", true, 4000000ULL},       {"2.2GB", true, 2200000000ULL},
      {"50000 Bytes", true, 50000},      {"1 byte", true, 1},             {"100", true, 100},
      {"1.5k", true, 1500},              {"5TB", true, 5000000000000ULL}, {"abc", false, 0},
      {"", false, 0},                    {"-3", false, 0},                {"4 XB", false, 0},
  };
  // Enabled and with a usable path, so that the size text alone decides whether Ok is available.
  Open({1, "/tmp/trace.log"});
  for (const SizeCase& c : cases) {
    dialog->GetMaxSizeEdit()->setText(c.text);
    // An unreadable text gives size 0. Since 0 is also what "0 Bytes" reads as, validity is asked
    // separately.
    EXPECT_EQ(dialog->GetMaxFileSize(), c.size) << c.text;
    EXPECT_EQ(dialog->IsInputValid(), c.readable) << c.text;
    EXPECT_EQ(OkEnabled(), c.readable) << c.text;
  }
  // A disabled file does not check the size.
  dialog->GetEnableBox()->click();
  // The field still holds "4 XB" from the last case, which kept Ok disabled until the file was
  // switched off.
  EXPECT_TRUE(OkEnabled());
  EXPECT_FALSE(Child<QFrame>("frameTraceFileSettings")->isEnabled());
}

// A null text leaves the shown form open and checks the round trip alone.
struct ShownSizeCase {
  U64 stored;
  const char* shown;
};

// What loading shows reads back as the stored size: no change, no line.
TEST_F(TraceFileDialogTest, StoredSizesAreShownAndReadBackUnchanged)
{
  // 99999 is still written in bytes, while 100000 turns into 100kB. 1052787934 needs all of its
  // ten digits in the GB text to be read back as the same number.
  const ShownSizeCase cases[] = {
      {99999, "99999 Bytes"},      {0, "0 Bytes"},           {100000, "100kB"},
      {1500000, "1.5MB"},          {4000000000ULL, "4GB"},   {1052787934ULL, "1.052787934GB"},
      {12345678901ULL, nullptr},
  };
  for (const ShownSizeCase& c : cases) {
    Open({1, "/tmp/trace.log", c.stored});
    if (c.shown) {
      EXPECT_EQ(dialog->GetMaxSizeEdit()->text(), c.shown) << c.stored;
    }
    EXPECT_EQ(dialog->GetMaxFileSize(), c.stored) << c.stored;
    EXPECT_FALSE(dialog->IsModified()) << c.stored;
    EXPECT_TRUE(dialog->GetCommandLines(1).isEmpty()) << c.stored;
  }
}

struct PathCase {
  const char* name;
  QString path;
  bool valid;
};

// The path stands between double quotes in the command line. A quote inside it would end the
// argument early, and in the "quote and call" case the rest would read as a second command.
TEST_F(TraceFileDialogTest, OkNeedsAPathACommandLineCanCarry)
{
  // QChar(1) is joined in as a piece of its own, since in "\x01b" the letter b would count as part
  // of the hex escape.
  const PathCase cases[] = {
      {"empty", "", false},
      {"double quote", "/tmp/a\"b.log", false},
      {"quote and call", "/tmp/x\"); Util.Log(\"y", false},
      {"tab", "/tmp/a\tb.log", false},
      {"control", QString("/tmp/a") + QChar(1) + "b.log", false},
      {"delete", QString("/tmp/a") + QChar(0x7F), false},
      {"plain", "/tmp/trace.log", true},
      {"comma and parentheses", "/tmp/a, b (1).log", true},
      {"backslashes", "C:\\Temp\\Trace.log", true},
  };
  // The size keeps its valid default of 4 GB throughout, so only the path can change the outcome.
  Open({1, "/tmp/trace.log"});
  for (const PathCase& c : cases) {
    dialog->GetPathEdit()->setText(c.path);
    EXPECT_EQ(dialog->IsInputValid(), c.valid) << c.name;
    EXPECT_EQ(OkEnabled(), c.valid) << c.name;
  }
}

struct SummaryCase {
  StoredFile stored;
  const char* summary;
};

TEST_F(TraceFileDialogTest, Summaries)
{
  const SummaryCase cases[] = {
      {{0, "/tmp/trace.log", 4000000000ULL, 1}, "Off"},
      {{1, "/tmp/trace.log", 4000000000ULL, 1}, "/tmp/trace.log, Max. 4GB, Keep Start"},
      {{1, "/tmp/trace.log", 4000000000ULL, 0}, "/tmp/trace.log, Max. 4GB, Keep End"},
      {{1, "", 1500000, 1}, "Max. 1.5MB, Keep Start"},
      {{1, "/tmp/t.bin", 50000, 0}, "/tmp/t.bin, Max. 50000 Bytes, Keep End"},
  };
  for (const SummaryCase& c : cases) {
    Open(c.stored);
    EXPECT_EQ(dialog->GetSummaryText(), c.summary) << c.summary;
    // The two radio buttons show one variable: keep start 0 checks "continue", 1 checks "stop".
    EXPECT_EQ(dialog->GetContinueRecordingButton()->isChecked(), c.stored.keepStart == 0) << c.summary;
  }
  // "Off" follows the stored flag, whatever the fields hold.
  Open({0, "/tmp/trace.log"});
  dialog->GetEnableBox()->click();
  dialog->GetPathEdit()->setText("/tmp/other.log");
  dialog->GetMaxSizeEdit()->setText("4MB");
  EXPECT_EQ(dialog->GetSummaryText(), "Off");
}

// The edit is a plain function pointer, so its lambdas can capture nothing and get the dialog
// passed in.
struct EditCase {
  const char* name;
  StoredFile stored;
  void (*edit)(CTraceFileDialog*);
  const char* changedLine;  // null: no change
};

TEST_F(TraceFileDialogTest, ChangesAndTheirLines)
{
  const StoredFile on{1, "/tmp/trace.log", 4000000000ULL, 1};
  // Any one change writes the whole line with all three arguments. Sizes are compared as numbers,
  // so "4 gb" equals the stored 4000000000 and makes no line. Switching the file off writes an
  // empty path and size 0.
  const EditCase cases[] = {
      {"untouched", on, [](CTraceFileDialog*) {}, nullptr},
      {"path only", on, [](CTraceFileDialog* d) { d->GetPathEdit()->setText("/tmp/other.log"); },
       "Project.SetTraceFile (\"/tmp/other.log\", 4000000000, 1);"},
      {"size", on, [](CTraceFileDialog* d) { d->GetMaxSizeEdit()->setText("4MB"); },
       "Project.SetTraceFile (\"/tmp/trace.log\", 4000000, 1);"},
      {"same size other text", on, [](CTraceFileDialog* d) { d->GetMaxSizeEdit()->setText("4 gb"); }, nullptr},
      {"keep end", on, [](CTraceFileDialog* d) { d->GetContinueRecordingButton()->click(); },
       "Project.SetTraceFile (\"/tmp/trace.log\", 4000000000, 0);"},
      {"disabled", on, [](CTraceFileDialog* d) { d->GetEnableBox()->click(); },
       "Project.SetTraceFile (\"\", 0, 1);"},
      {"enabled", {0, "/tmp/t.log", 4000000000ULL, 0}, [](CTraceFileDialog* d) { d->GetEnableBox()->click(); },
       "Project.SetTraceFile (\"/tmp/t.log\", 4000000000, 0);"},
  };
  for (const EditCase& c : cases) {
    Open(c.stored);
    c.edit(dialog.get());
    // IsModified and the mode 1 lines have to agree: a change without a line would be lost on Ok.
    EXPECT_EQ(dialog->IsModified(), c.changedLine != nullptr) << c.name;
    const QStringList expected = c.changedLine ? QStringList{c.changedLine} : QStringList();
    EXPECT_EQ(dialog->GetCommandLines(1), expected) << c.name;
  }
}

struct ModeCase {
  const char* name;
  StoredFile stored;
  U32 mode;
  QStringList lines;
};

// Mode 0 every line, 2 the project's line (escaped as the script reads it)
// while the file is enabled; the console's lines escape nothing.
TEST_F(TraceFileDialogTest, LinesPerMode)
{
  const StoredFile off{0, "/tmp/trace.log", 4000000000ULL, 1};
  // The path holds single backslashes, doubled here only by the C++ literal. Mode 0 passes them on
  // as they are; mode 2 doubles them, which makes four in the expected literal.
  const StoredFile windows{1, "C:\\Temp\\Trace.log", 2200000000ULL, 0};
  const ModeCase cases[] = {
      {"all, off", off, 0, {"Project.SetTraceFile (\"\", 0, 1);"}},
      {"non-default, off", off, 2, {}},
      {"other mode", windows, 3, {}},
      {"all, on", windows, 0, {"Project.SetTraceFile (\"C:\\Temp\\Trace.log\", 2200000000, 0);"}},
      {"non-default, on", windows, 2, {"Project.SetTraceFile (\"C:\\\\Temp\\\\Trace.log\", 2200000000, 0);"}},
  };
  for (const ModeCase& c : cases) {
    Open(c.stored);
    EXPECT_EQ(dialog->GetCommandLines(c.mode), c.lines) << c.name;
  }
  // A stored path no line can carry gives no line at all.
  Open({1, "/tmp/x\"); Util.Log(\"y"});
  // Mode 0 otherwise gives a line even for a disabled file, so the empty list here comes from the
  // path alone.
  EXPECT_TRUE(dialog->GetCommandLines(0).isEmpty());
  EXPECT_TRUE(dialog->GetCommandLines(2).isEmpty());
}

TEST_F(TraceFileDialogTest, OkRunsTheChangedLineAndStoresTheFlag)
{
  // A path-only change, with characters the console's argument split must keep.
  Open({1, "/tmp/trace.log"});
  dialog->GetPathEdit()->setText("/tmp/a, b (1).log");
  ASSERT_TRUE(OkEnabled());
  dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
  // Three parts between the bars show that the comma and the parentheses inside the quotes did not
  // split the path.
  EXPECT_EQ(recorder->calls, QStringList{"/tmp/a, b (1).log|4000000000|1"});
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_TRACE_FILE_PATH)), "/tmp/a, b (1).log");
  EXPECT_EQ(dialog->GetResult(), 1);

  // Enabling with a new size and keep end: one line, then the flag.
  recorder->calls.clear();
  Open({0, "/tmp/trace.log"});
  dialog->GetEnableBox()->click();
  dialog->GetMaxSizeEdit()->setText("2.2GB");
  dialog->GetContinueRecordingButton()->click();
  dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(recorder->calls, QStringList{"/tmp/trace.log|2200000000|0"});
  // The recorder's handler stores path, size and keep-start but not this flag, so the 1 was
  // written by the dialog itself.
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_TRACE_FILE_ENABLED)), 1);
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_TRACE_FILE_MAX_SIZE)), 2200000000LL);
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_TRACE_FILE_KEEP_START)), 0);
  // The same dialog reads the variables again. It finds no change only if the line and the flag
  // together stored everything that was edited.
  dialog->LoadFromSysVars();
  EXPECT_FALSE(dialog->IsModified());

  // Ok without a change runs nothing; Cancel stores nothing.
  recorder->calls.clear();
  Open({1, "/tmp/trace.log"});
  dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
  EXPECT_TRUE(recorder->calls.isEmpty());
  Open({1, "/tmp/trace.log"});
  // The click switches the file off in the dialog only; after Cancel the variable still has to be
  // 1.
  dialog->GetEnableBox()->click();
  dialog->GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
  EXPECT_TRUE(recorder->calls.isEmpty());
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_TRACE_FILE_ENABLED)), 1);
  EXPECT_EQ(dialog->GetResult(), 0);
}

}  // namespace tarsus::test::tracesettings_file
