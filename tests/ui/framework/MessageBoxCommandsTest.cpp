// The message box among the command layer: its actions are linked, and the
// system-variable table decides whether it offers "Do not show again".
#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>

#include <memory>

namespace {

// Gives the first message box under construction an action of its own, before
// the constructor links the box's actions.
class ActionPlanter : public QObject {
public:
  QAction* planted = nullptr;
  bool busy = false;

protected:
  bool eventFilter(QObject* object, QEvent* event) override
  {
    if (!busy && !planted && event->type() == QEvent::ChildAdded && qobject_cast<CMessageBox*>(object)) {
      busy = true;  // the new action is a child added too
      planted = new QAction(object);
      planted->setObjectName("actionHelpAbout");
    }
    return false;
  }
};

TEST(MessageBoxCommands, TheBoxLinksItsActions)
{
  ActionPlanter planter;
  qApp->installEventFilter(&planter);
  auto box = std::make_unique<CMessageBox>(nullptr, Qt::WindowFlags());
  qApp->removeEventFilter(&planter);
  ASSERT_NE(planter.planted, nullptr);
  EXPECT_EQ(GetCommandAction(kHelpAbout), planter.planted);
  box.reset();
  EXPECT_EQ(GetCommandAction(kHelpAbout), nullptr) << "gone with its box";
}

TEST(MessageBoxCommands, TheTablesPreferenceHidesTheCheckBox)
{
  SysVarsBindDeviceValues();
  std::unique_ptr<CMessageBox> shown(CreateMessageBox("T", "X", DNSA_FOREVER, QString(), QDialogButtonBox::Ok));
  EXPECT_FALSE(shown->GetCheckBox()->isHidden());
  SysVarSetValue(GetSysVar(PREF_DIALOG_SHOW_DNSA), 0, false);
  std::unique_ptr<CMessageBox> hidden(CreateMessageBox("T", "X", DNSA_FOREVER, QString(), QDialogButtonBox::Ok));
  EXPECT_TRUE(hidden->GetCheckBox()->isHidden());
  SysVarsBindDeviceValues();
}

}  // namespace
