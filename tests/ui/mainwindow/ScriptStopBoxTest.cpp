// A project-script function that never ends, typed into the console of the
// shown main window (the console test driver): a box offers to stop it,
// application-modal, naming the function; its Stop button and Escape both
// end the function with an error that gives the loop's line, the console
// says where in which file, and the project's functions run again.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/SpinScript.h"
#include "ui/framework/MessageBox.h"

#include <QApplication>

namespace {

struct StopAnswer {
  const char* name;
  const char* driverLine;  // how the box is answered; none: Escape
};

class ScriptStopBox : public DriverSession, public testing::WithParamInterface<StopAnswer> {
protected:
  void SetUp() override
  {
    DriverSession::SetUp();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    LoadScript("spin.tdebug", tarsus::test::kSpinScript);
  }
  void TearDown() override
  {
    DriverSession::TearDown();
    KScript::Reset();
  }
};

TEST_P(ScriptStopBox, EndsTheFunctionWithAnErrorThatSaysWhere)
{
  QStringList lines;
  if (*GetParam().driverLine)
    lines << GetParam().driverLine;
  QString text;
  bool modal = false;
  // Seen as the user sees it; then left to the driver.
  ModalAnswer<CMessageBox> look([&](CMessageBox* box) {
    text = box->GetText();
    modal = box->isModal() && QApplication::activeModalWidget() == box;
    box->setProperty("answered", false);
  });
  const QStringList out = Run(lines << "Script.Exec Spin");
  EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  EXPECT_EQ(text.toStdString(), "The script function \"Spin\" is still running, and the program waits for it.\n\n"
                                "Stop it, or wait for it to end.");
  EXPECT_TRUE(modal);
  EXPECT_EQ(KScript::GetLastError(), "script stopped by the user at line 6");
  EXPECT_EQ(GetCommandResult(kScriptExec), -1);
  EXPECT_TRUE(out.contains("Script function \"Spin\": script stopped by the user at line 6 in " +
                           QDir(m_dir.path()).filePath("spin.tdebug")))
    << out.join('\n').toStdString();
  EXPECT_TRUE(out.filter("Check for valid command syntax").isEmpty()) << out.join('\n').toStdString();
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<CMessageBox*>(widget) && widget->isVisible()) << "the box is gone";

  EXPECT_TRUE(Run({"Script.Exec Seven"}).contains("Script function \"Seven\" executed"));
  EXPECT_EQ(GetCommandResult(kScriptExec), 7);
}

INSTANTIATE_TEST_SUITE_P(Answers, ScriptStopBox,
                         testing::Values(StopAnswer{"StopButton", "#answer Stop"}, StopAnswer{"Escape", ""}),
                         [](const testing::TestParamInfo<StopAnswer>& info) { return std::string(info.param.name); });

}  // namespace
