// Every script entry that waits for target jobs, with its job failing on the
// device thread: the command's handler schedules the job the entry waits for
// first, the job hook fails it, and the entry must return -1 with an error
// line in the console that names the command and the job. A process of its
// own: the device thread must run, which the other command tests stop.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandTable.h"
#include "commands/KapiTargetAccess.h"
#include "commands/ScriptHost.h"
#include "core/GuiThread.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJob.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/commands/ScriptEntryCases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// How the hook fails the job: -1 is reported as a failed job (status 1);
// below -1 the job ends without a completion event (status 2).
struct FailureMode {
  const char* name;
  I64 result;
};
const FailureMode kModes[] = {{"failed", -1}, {"failed silently", -2}};

U32 JobTypeNamed(const QString& name)
{
  for (U32 type = JT_CONNECT; type < JT_ANY; ++type) {
    if (name == QLatin1String(GetJobTypeName(type)))
      return type;
  }
  return JT_NONE;
}

// The first job type the entry waits for; JT_NONE for none.
U32 FirstWait(const EntryCase& c)
{
  const QString first = QString::fromLatin1(c.waits).section(' ', 0, 0);
  return first.isEmpty() ? U32{JT_NONE} : JobTypeNamed(QString(first).remove('+'));
}

class ScriptJobFailure : public testing::TestWithParam<FailureMode> {
protected:
  void SetUp() override
  {
    RecordGuiThread();
    ClearConsole();
    BindFreshSysVars();
    ASSERT_TRUE(CDevice::Instance()->IsThreadAlive());
    // Project.SetKestrelScript checks that its file exists.
    QFile script(m_dir.filePath("probe.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    m_window.SetHandler([this](int) { ScheduleJob(m_job); });
    const I64 result = GetParam().result;
    CDevice::Instance()->SetJobRunHook([this, result](DEVICE_JOB* job, I64* out) {
      *out = job->Type == m_job ? result : 0;
      return true;
    });
  }
  void TearDown() override
  {
    CDevice::Instance()->SetJobRunHook(nullptr);
    while (DeliverDeviceEvents(1000) > 0) {
    }
    KScript::Reset();
    CloseConsole();
  }

  static void ScheduleJob(U32 type)
  {
    if (type == JT_NONE)
      return;
    DEVICE_JOB job{};
    job.Type = type;
    if (JobNeedsDynParam(type))
      AllocJobParam(&job, 0, 8);
    CDevice::Instance()->ScheduleJob(&job);
  }

  I64 Run(const QString& expression) { return RunScriptExpression(m_dir.filePath("p.tdebug"), expression); }

  QTemporaryDir m_dir;
  TestCommandWindow m_window;
  U32 m_job = JT_NONE;
};

TEST_P(ScriptJobFailure, EachEntryReturnsItsFailedJobAndSaysSoInTheConsole)
{
  int checked = 0;
  for (const EntryCase& c : kEntries) {
    m_job = FirstWait(c);
    if (m_job == JT_NONE || c.result != 0)
      continue;
    ++checked;
    const QString call = QString::fromLatin1(c.call);
    const QString command = call.left(call.indexOf('('));
    ClearConsole();
    EXPECT_EQ(Run(call), -1) << c.call << " with " << GetJobTypeName(m_job) << " " << GetParam().name;
    const QString line = QStringLiteral("%1: job %2 failed").arg(command, QLatin1String(GetJobTypeName(m_job)));
    EXPECT_FALSE(ConsoleLines().filter(line).isEmpty()) << c.call << ": no \"" << line.toStdString() << "\" in\n  "
                                               << ConsoleLines().join("\n  ").toStdString();
  }
  EXPECT_EQ(checked, 63) << "the entries that wait for a job";
}

INSTANTIATE_TEST_SUITE_P(Modes, ScriptJobFailure, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<FailureMode>& info) { return info.param.result == -1 ? "Reported" : "Silent"; });

// A job that ran fine leaves the entry's result as the handler stored it.
TEST(ScriptJobSuccess, AJobThatSucceedsKeepsTheResult)
{
  ClearConsole();
  TestCommandWindow window([](int) {
    DEVICE_JOB job{};
    job.Type = JT_SET_CONFIG_PARAM;
    CDevice::Instance()->ScheduleJob(&job);
  });
  CDevice::Instance()->SetJobRunHook([](DEVICE_JOB*, I64* out) {
    *out = 0;
    return true;
  });
  QTemporaryDir dir;
  EXPECT_EQ(RunScriptExpression(dir.filePath("p.tdebug"), "Project.SetTIFSpeed(\"4 MHz\")"), 0);
  EXPECT_TRUE(ConsoleLines().filter("failed").isEmpty());
  CDevice::Instance()->SetJobRunHook(nullptr);
  KScript::Reset();
  CloseConsole();
}

}  // namespace
