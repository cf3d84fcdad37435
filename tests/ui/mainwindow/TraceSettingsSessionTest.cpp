// The trace settings dialog over the main window's own command handlers: Save
// into a copy of the new-project file (its earlier trace lines replaced by the
// non-default ones, the Save button's flag cleared; a project that cannot be
// written reported and the flag kept), and the SWO page on the simulated
// "MPS2-AN386", halted: Auto measures the core once, the speed list is the
// probe's for that clock, and Close configures SWO through the console.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "probe/include/Kestrel.h"
#include "tests/support/QStringPrinters.h"
#include "ui/framework/SpinBox.h"
#include "ui/trace/TraceSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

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

}  // namespace tarsus::test::tracesettings_session
