// The main window's own operations: its title by project state, the block
// separators of its preferences, the operations over its window lists, and
// the connect and reset buttons that follow the modes, and the core plug-in
// host's file question that goes with the window.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "device/CorePluginHost.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceWindow.h"

#include <QToolButton>

namespace tarsus::test::mainwindow_core {

class MainWindowCore : public TypedConsoleSession {};

// The plug-in host keeps the window's file question after the window went:
// a core whose plug-in file is missing is then refused without a question.
TEST_F(MainWindowCore, AWindowGoneAsksForNoPluginFile)
{
  delete CMainWindow::Instance();
  SetCorePluginDialogAllowed(true);
  char path[1024] = "";
  // The test program's folder has no plug-ins: the default file is missing.
  EXPECT_EQ(SelectCorePluginPath(kCortexM4, path), -1);
  EXPECT_STREQ(path, "");
  SetCorePluginDialogAllowed(false);
  CMainWindow::Instance();
}

TEST_F(MainWindowCore, TitleFollowsTheProject)
{
  CMainWindow* w = CMainWindow::Instance();
  const QString app = GetAppTitle(true, true);
  CProject::Instance()->Clear();
  const struct {
    bool modified;
    QString title;
  } cases[] = {{false, app + " - New Project"}, {true, app + " - *New Project"}};
  for (const auto& c : cases) {
    CProject::Instance()->SetModified(c.modified);
    w->UpdateWindowTitle();
    EXPECT_EQ(w->windowTitle().toStdString(), c.title.toStdString());
  }
  CProject::Instance()->SetModified(false);
}

TEST_F(MainWindowCore, SeparatorPreferencesAndWindowLists)
{
  CMainWindow* w = CMainWindow::Instance();
  const struct {
    I64 value;
    QChar separator;
  } cases[] = {{0, QChar(0x2008)}, {1, QChar(' ')}, {2, QChar(',')}, {3, QChar(':')}, {7, QChar(0x2008)}};
  for (const auto& c : cases) {
    w->SetPreference(PREF_HEX_BLOCK_SEPARATOR, c.value);
    EXPECT_EQ(GetHexBlockSeparator(), c.separator) << c.value;
  }
  w->SetPreference(PREF_HEX_BLOCK_SEPARATOR, 0);
  // No window answers an action; one memory and one register window exist.
  EXPECT_EQ(w->PerformAction(1, QVariant(), QVariant(), QVariant(), QVariant()), -1);
  for (int i : {-1, 0, 1}) {
    EXPECT_EQ(w->GetMemoryWindow(i) != nullptr, i == 0) << i;
    EXPECT_EQ(w->GetRegisterWindow(i) != nullptr, i == 0) << i;
  }
}

// The buttons take the mode action's tip and the command's hot key; a mode
// outside 0 to 2 changes nothing.
TEST_F(MainWindowCore, ButtonsFollowTheModes)
{
  CMainWindow* w = CMainWindow::Instance();
  EXPECT_TRUE(w->SetResetMode(RM_RESET_HALT));
  EXPECT_EQ(GetPrefValue(VAR_RESET_MODE), RM_RESET_HALT);
  const QString tip = w->GetResetButton()->toolTip();
  EXPECT_TRUE(tip.endsWith("(F4)")) << tip.toStdString();
  EXPECT_FALSE(w->SetResetMode(3));
  EXPECT_EQ(GetPrefValue(VAR_RESET_MODE), RM_RESET_HALT);
  EXPECT_EQ(w->GetResetButton()->toolTip(), tip);
  EXPECT_TRUE(w->SetConnectMode(CM_ATTACH_HALT));
  EXPECT_TRUE(w->GetConnectButton()->toolTip().endsWith("(F5)"));
  EXPECT_FALSE(w->SetConnectMode(-1));
  EXPECT_EQ(GetPrefValue(VAR_CONNECT_MODE), CM_ATTACH_HALT);
  w->SetConnectMode(CM_DOWNLOAD_RESET);
  w->SetResetMode(RM_BREAK_AT_SYMBOL);
}

// The code profile is in use while its window is open or a code view shows
// execution counters: the disassembly view's count as much as the source's.
TEST_F(MainWindowCore, CodeProfileIsInUseWhileAnyViewShowsCounts)
{
  CMainWindow* w = CMainWindow::Instance();
  auto* profile = w->FindWindow(QStringLiteral("Code Profile"));
  auto* disassembly = qobject_cast<CDisassemblyWindow*>(w->FindWindow(QStringLiteral("Disassembly")));
  auto* source = qobject_cast<CSourceWindow*>(w->FindWindow(QStringLiteral("Source")));
  ASSERT_NE(profile, nullptr);
  ASSERT_NE(disassembly, nullptr);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(disassembly->GetSideBar(), nullptr);
  ASSERT_FALSE(profile->IsOpen());
  source->SetPreference(PREF_SHOW_SRC_CODE_PROFILE, 0);
  disassembly->GetSideBar()->SetShowCounts(false);
  EXPECT_FALSE(w->IsCodeProfileShown());
  disassembly->GetSideBar()->SetShowCounts(true);
  EXPECT_TRUE(w->IsCodeProfileShown());
  disassembly->GetSideBar()->SetShowCounts(false);
  source->SetPreference(PREF_SHOW_SRC_CODE_PROFILE, 1);
  EXPECT_TRUE(w->IsCodeProfileShown());
}

}  // namespace tarsus::test::mainwindow_core
