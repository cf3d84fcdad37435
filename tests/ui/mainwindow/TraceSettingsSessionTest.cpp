// The trace settings dialog over the main window's own command handlers: Save
// into a copy of the new-project file (its earlier trace lines replaced by the
// non-default ones, the Save button's flag cleared; a project that cannot be
// written reported and the flag kept), and the SWO page on the simulated
// "MPS2-AN386", halted: Auto measures the core once, the speed list is the
// probe's for that clock, and Close configures SWO through the console.
// The timing dialog's Ok while connected adjusts the probe's sampling once;
// a saved project's trace lines run again, in order, through scriptrun.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "core/Units.h"
#include "probe/include/Kestrel.h"
#include "tests/device/CallLog.h"
#include "tests/support/Firmware.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/ScriptRunTool.h"
#include "ui/framework/SpinBox.h"
#include "ui/trace/TraceSettingsDialog.h"
#include "ui/trace/TraceTimingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace tarsus::test::tracesettings_session {

// The source tree's project data, found from this file's own place.
QString NewProjectFile()
{
  return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../commands/data/new_project.tdebug");
}

// The lines of the project's dialog-generated or user section, trimmed.
QStringList Section(const QString& path, bool user)
{
  const QStringList lines = ReadTextFile(path).split(QLatin1Char('\n'));
  const QString header = user ? "// User settings" : "// Dialog-generated settings";
  QStringList section;
  bool inside = false;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith("// ")) {
      inside = line == header;
    } else if (line == "}") {
      inside = false;
    } else if (inside && !line.isEmpty() && line != "//") {
      section << line;
    }
  }
  return section;
}

class TraceSettingsSession : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    dialog.reset();
    CTraceSettingsDialog::ResetUnsaved();
    TypedConsoleSession::TearDown();
  }

  CTraceSettingsDialog* Open()
  {
    dialog = std::make_unique<CTraceSettingsDialog>(CMainWindow::Instance());
    dialog->show();
    return dialog.get();
  }

  // The console lines since the last call.
  QStringList TakeLines()
  {
    const QStringList lines = NewLines();
    m_Shown = ConsoleLines().size();
    return lines;
  }

  // Trace Pins on 1, 2 or 4 bits (list row 0-2), and through the timing
  // dialog's Ok four different delays; answers the delays the dialog took.
  std::vector<int> SetPinsAndTimings(int widthRow)
  {
    dialog->findChild<QComboBox*>("comboBoxTraceSource")->setCurrentIndex(TRACE_SOURCE_ETM);
    dialog->findChild<QComboBox*>("comboBoxTracePortWidth")->setCurrentIndex(widthRow);
    std::vector<int> delays;
    ModalAnswer<CTraceTimingDialog> answer([&delays](CTraceTimingDialog* timing) {
      if (!timing->findChild<QCheckBox*>("checkBoxOverrideTimings")->isChecked())
        timing->findChild<QCheckBox*>("checkBoxOverrideTimings")->click();
      if (timing->findChild<QCheckBox*>("checkBoxIdenticalDelays")->isChecked())
        timing->findChild<QCheckBox*>("checkBoxIdenticalDelays")->click();
      for (int line = 0; line < CTraceTimingDialog::LINE_COUNT; ++line) {
        QComboBox* list = timing->GetDelayList(line);
        list->setCurrentIndex(list->count() / 2 + 10 * (line + 1));
        delays.push_back(timing->GetDelay(line));
      }
      timing->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    dialog->findChild<QToolButton*>("buttonTraceTiming")->click();
    EXPECT_EQ(answer.Shown(), 1);
    return delays;
  }

  std::unique_ptr<CTraceSettingsDialog> dialog;
};

TEST_F(TraceSettingsSession, SaveReplacesTheProjectsTraceLinesWithTheNonDefaultOnes)
{
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("trace.tdebug");
  QString text = ReadTextFile(NewProjectFile());
  ASSERT_FALSE(text.isEmpty()) << NewProjectFile().toStdString();
  // Earlier trace lines of a former Save.
  text.replace("  File.Open (\"second.elf\");\n",
               "  File.Open (\"second.elf\");\n  Project.SetTracePortWidth (1);\n"
               "  Edit.SysVar (VAR_TRACE_CORE_CLOCK, 5000000);\n");
  WriteTextFile(path, text, true);
  KScript::SetFilePath(path);

  Open();
  dialog->findChild<QComboBox*>("comboBoxTraceSource")->setCurrentIndex(TRACE_SOURCE_ETM);
  dialog->findChild<QLineEdit*>("editBoxMaxInstCnt")->setText("4M");
  EXPECT_TRUE(dialog->GetSaveButton()->isEnabled());
  dialog->GetSaveButton()->click();
  const QStringList out = TakeLines();
  EXPECT_TRUE(out.contains("Trace settings were written to the project file")) << out.join('\n').toStdString();
  // The new lines lead their sections; the project sorts Edit.SysVar lines
  // among the user's settings.
  EXPECT_EQ(Section(path, false), QStringList({"Project.SetTraceSource (\"Trace Pins\");",
                                               "Project.SetDevice (\"MPS2-AN386\");", "Project.SetTargetIF (\"SWD\");",
                                               "File.Open (\"second.elf\");"}))
    << ReadTextFile(path).toStdString();
  EXPECT_EQ(Section(path, true),
            QStringList({"Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 4000000);", "File.Open (\"demo.elf\");"}));
  EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), 1);
  Open();
  EXPECT_FALSE(dialog->GetSaveButton()->isEnabled());

  // Back to None at the defaults: Save leaves no trace line.
  dialog->findChild<QComboBox*>("comboBoxTraceSource")->setCurrentIndex(TRACE_SOURCE_NONE);
  Type("Edit.SysVar VAR_TRACE_MAX_INST_CNT 10000000");
  dialog->GetSaveButton()->click();
  EXPECT_EQ(Section(path, false), QStringList({"Project.SetDevice (\"MPS2-AN386\");", "Project.SetTargetIF (\"SWD\");",
                                               "File.Open (\"second.elf\");"}));
  EXPECT_EQ(Section(path, true), QStringList{"File.Open (\"demo.elf\");"});
  KScript::SetFilePath(QString());
}

// On the simulated "MPS2-AN386" with no clock set, the trace runs at the
// board's 25 MHz: the variable, the trace store's times and the dialog's
// CPU frequency; at that default Save writes no clock line.
TEST_F(TraceSettingsSession, TheSimulatedBoardsClockIsTheDefaultCoreClock)
{
  Prepare();
  EXPECT_EQ(GetPrefValue(VAR_TRACE_CORE_CLOCK), 25000000);
  EXPECT_EQ(g_TraceStore.cpuFrequency, 25000000u);
  Open();
  EXPECT_EQ(dialog->findChild<QLineEdit*>("editBoxCpuClock")->text(), FormatFrequency(25000000));
  dialog->findChild<QComboBox*>("comboBoxTraceSource")->setCurrentIndex(TRACE_SOURCE_ETM);
  EXPECT_FALSE(dialog->GetCommandLines(TRACE_LINES_NON_DEFAULT).join('\n').contains("VAR_TRACE_CORE_CLOCK"));
  dialog.reset();
  // Back to a device without a known clock, as the other cases expect.
  Type("Project.SetDevice Unspecified");
  EXPECT_EQ(GetPrefValue(VAR_TRACE_CORE_CLOCK), 100000000);
}

TEST_F(TraceSettingsSession, SaveThatCannotWriteKeepsTheFlagAndTheAppliedSettings)
{
  QTemporaryDir dir;
  KScript::SetFilePath(QDir(dir.path()).filePath("missing/none.tdebug"));
  Open();
  dialog->findChild<QComboBox*>("comboBoxTraceSource")->setCurrentIndex(TRACE_SOURCE_ETB);
  TakeLines();
  // The project has no file: the Save As question is cancelled, and so is any warning box.
  QStringList asked;
  ModalAnswer<QDialog> cancel([&asked](QDialog* d) {
    asked << d->metaObject()->className();
    d->reject();
  });
  dialog->GetSaveButton()->click();
  EXPECT_FALSE(asked.isEmpty());
  const QStringList out = TakeLines();
  EXPECT_TRUE(out.filter("Error writing project settings").size() == 1) << out.join('\n').toStdString();
  EXPECT_FALSE(out.contains("Trace settings were written to the project file"));
  EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), 2);
  EXPECT_TRUE(CTraceSettingsDialog::IsUnsaved());
  Open();
  EXPECT_TRUE(dialog->GetSaveButton()->isEnabled());
  KScript::SetFilePath(QString());
}

TEST_F(TraceSettingsSession, SWOAutoMeasuresTheHaltedCoreAndListsTheProbesSpeeds)
{
  StartHalted();
  TakeJobs();
  Open();
  dialog->findChild<QComboBox*>("comboBoxTraceSource")->setCurrentIndex(TRACE_SOURCE_SWO);
  Settle();
  EXPECT_EQ(Count(TakeJobs(), JT_MEASURE_CORE_SPEED), 1);
  const U32 clock = CDevice::Instance()->CoreClockHz.load();
  ASSERT_NE(clock, 0u);
  EXPECT_EQ(U32(dialog->findChild<CSpinBox*>("spinBoxCpuClockSWO")->value()), clock);
  uint32_t speeds[10] = {};
  // The stand-in's answer for that clock, without limit, as the engine asks it.
  const int n = ZEZIDODUZA_SWO_GetCompatibleSpeeds(clock, 0, speeds, 10);
  ASSERT_GT(n, 1);
  QStringList expected;
  for (int i = 0; i < n; ++i)
    expected << QString::number(speeds[i]);
  auto* list = dialog->findChild<QComboBox*>("comboBoxSWOClock");
  QStringList items;
  for (int i = 0; i < list->count(); ++i)
    items << list->itemText(i);
  EXPECT_EQ(items, expected);

  // A typed speed stays when the list comes again.
  dialog->findChild<QCheckBox*>("checkBoxAutoSelectSWOClock")->setChecked(false);
  list->setEditText("1234");
  CDevice::Instance()->GetCompatibleSWOSpeedsAsync(clock);
  Settle();
  EXPECT_EQ(list->currentText(), "1234");
  list->setCurrentIndex(1);
  TakeLines();
  dialog->GetCloseButton()->click();
  Settle();
  const QString line = QString("Project.ConfigSWO (\"%1\", \"auto\");").arg(FormatInterfaceSpeed(speeds[1], true));
  EXPECT_TRUE(TakeLines().contains(line)) << line.toStdString();
  EXPECT_EQ(U32(GetPrefValue(VAR_SWO_SPEED)), speeds[1]);
  EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), 3);

  // Running: no measurement.
  Type("Debug.Continue");
  TakeJobs();
  Open();
  dialog->findChild<QCheckBox*>("checkBoxAutoSelectCpuClock")->setChecked(false);
  dialog->findChild<QCheckBox*>("checkBoxAutoSelectCpuClock")->setChecked(true);
  Settle();
  EXPECT_EQ(Count(TakeJobs(), JT_MEASURE_CORE_SPEED), 0);
  dialog.reset();
  Type("Debug.Halt");
}

TEST_F(TraceSettingsSession, TimingOkWhileConnectedAdjustsTheProbesSamplingOnce)
{
  StartHalted();
  device_test::ProbeCallLog log;
  device_test::TakeCalls();
  Open();
  const std::vector<int> delays = SetPinsAndTimings(2);
  ASSERT_EQ(delays.size(), 4u);
  EXPECT_EQ(std::set<int>(delays.begin(), delays.end()).size(), 4u) << "four different delays";
  dialog->GetCloseButton()->click();
  Settle();
  U32 words[4];
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetPrefValue(VAR_TRACE_PORT_DELAY_0 + i), delays[i]) << i;
    words[i] = static_cast<U32>(delays[i]);
  }
  QStringList sent;
  for (const QString& call : device_test::CallsOf(device_test::TakeCalls(), "ExecCommand("))
    if (call.contains("TraceSampleAdjust"))
      sent << call;
  ASSERT_EQ(sent.size(), 1) << sent.join('\n').toStdString();
  EXPECT_TRUE(sent[0].contains(QString::fromLatin1(CDevice::BuildTraceSampleAdjustCmd(words)))) << sent[0].toStdString();
  EXPECT_TRUE(sent[0].contains("TD3 = ")) << "one delay a data line: " << sent[0].toStdString();
}

TEST_F(TraceSettingsSession, SavedProjectRunsItsTraceLinesAgainInOrder)
{
  TARSUS_REQUIRE_FIRMWARE();
  QTemporaryDir dir;
  const QDir at(dir.path());
  const QString path = at.filePath("trace.tdebug");
  WriteTextFile(path, ReadTextFile(NewProjectFile()), true);
  // The programs the project opens, beside it.
  const QString elf = QString::fromStdString(FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
  ASSERT_TRUE(QFile::copy(elf, at.filePath("demo.elf")));
  ASSERT_TRUE(QFile::copy(elf, at.filePath("second.elf")));
  KScript::SetFilePath(path);

  Open();
  SetPinsAndTimings(1);
  dialog->findChild<QLineEdit*>("editBoxMaxInstCnt")->setText("2M");
  dialog->findChild<QCheckBox*>("checkBoxTimestamps")->setChecked(false);
  dialog->GetSaveButton()->click();
  KScript::SetFilePath(QString());
  const QStringList dialogLines = Section(path, false);
  const QStringList userLines = Section(path, true);
  ASSERT_GE(dialogLines.filter("Project.SetTrace").size(), 3) << dialogLines.join('\n').toStdString();
  ASSERT_EQ(userLines.filter("Edit.SysVar").size(), 2) << userLines.join('\n').toStdString();

  const ScriptRunOutput run = RunScriptRun({path.toStdString()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto at_line = run.lines.begin();
  for (const QString& echo : dialogLines + userLines) {
    at_line = std::find(at_line, run.lines.end(), echo.toStdString());
    EXPECT_NE(at_line, run.lines.end()) << "missing or out of order: " << echo.toStdString();
  }
  for (const std::string& line : run.lines) {
    EXPECT_EQ(line.find("invalid"), std::string::npos) << line;
    EXPECT_EQ(line.find("rror"), std::string::npos) << line;
  }
}

}  // namespace tarsus::test::tracesettings_session
