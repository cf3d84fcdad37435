// The leak check sees a leak of ours made inside Qt's calls (a slot reached
// through a timer, a paint event) under the suppressions every test process
// and program run uses: a suppression naming a Qt library would match the
// Qt frames below ours and hide both. The test runs itself again as a child
// whose window leaks, and reads the child's report.
#include "tests/harness/LeakCheckTest.h"
#include "tests/support/LeakSuppressions.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <string>

namespace {

// Kept out of the optimiser's reach; cleared at once, so nothing points at the leak.
void* volatile g_sink = nullptr;

const char kProbeVariable[] = "TARSUS_LEAK_PROBE";

void RunLeakyWindow()
{
  LeakyWindow window;
  window.resize(100, 50);
  window.show();
  QTimer::singleShot(0, &window, SLOT(OnTick()));
  window.update();
  for (int round = 0; round < 100000 && !window.HasLeakedBoth(); ++round)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(window.HasLeakedBoth());
}

}  // namespace

void LeakyWindow::OnTick()
{
  g_sink = new QObject;
  g_sink = nullptr;
  m_ticked = true;
}

void LeakyWindow::paintEvent(QPaintEvent*)
{
  g_sink = new char[64];
  g_sink = nullptr;
  m_painted = true;
}

TEST(LeakCheck, ReportsOurLeaksInsideQtCalls)
{
  if (!kLeakCheck)
    GTEST_SKIP() << "this build has no leak checker";
  if (std::getenv(kProbeVariable)) {
    RunLeakyWindow();
    return;
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(SuppressQtLeaks(dir.path()));
  setenv(kProbeVariable, "1", 1);
  const tarsus::test::ToolResult r = tarsus::test::RunTool(
    {QCoreApplication::applicationFilePath().toStdString(), "--gtest_filter=LeakCheck.ReportsOurLeaksInsideQtCalls"});
  unsetenv(kProbeVariable);
  unsetenv("LSAN_OPTIONS");
  // The child's case passed; only the leak check at its exit failed it.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("LeakSanitizer: detected memory leaks"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("LeakyWindow::OnTick"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("LeakyWindow::paintEvent"), std::string::npos) << r.err;
}
