// The option box and the preferences dialog over the real preference table,
// with the main window's Edit.Preference handler: what each control shows,
// what it runs (read back from the console's echo) and what it stores.
#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/ui/Fonts.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/VariableBox.h"
#include "ui/framework/ValueBoxes.h"
#include "ui/mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace tarsus::test::prefdialogs {

// Settings group in which the dialog keeps RecentPageID. SetUp removes that key, and TheRecentPage
// writes and reads it directly.
const QStringList kPreferencesDialogGroups{"AppData", "PreferencesDialog"};

// Eleven options of mixed kind: eight are yes/no and become check boxes, while the three
// separators go to the name list. OptionBoxSplitsYesNoVariablesFromTheOthers relies on those
// counts.
const QList<int> kApplicationPage{PREF_START_WITH_MOST_RECENT_PROJ, PREF_SHOW_PROJECT_WARNINGS_DIALOG,
                                  PREF_SHOW_PROGBAR_WHILE_RUNNING,  PREF_DIALOG_SHOW_DNSA,
                                  PREF_RESET_DIALOG_DNSA,           PREF_SHOW_HEX_BLOCKS,
                                  PREF_SHOW_TOOLTIPS,               PREF_SHOW_SYMBOL_ICONS,
                                  PREF_HEX_BLOCK_SEPARATOR,         PREF_DEC_BLOCK_SEPARATOR,
                                  PREF_BIN_BLOCK_SEPARATOR};

// Fixture that gives each test a new main window, default preferences and a console mark. The run
// environment is shared by the whole suite. A test acts on a control and then reads the console
// lines added since the mark to see which command ran.
class PreferenceControls : public testing::Test {
protected:
  // Created once, before the first SetUp, because the main window of each test is built inside
  // this environment. It is deleted only after the last TearDown has destroyed its window.
  static void SetUpTestSuite() { s_Environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_Environment;
  }
  void SetUp() override
  {
    // Called for its effect only: the window must exist before a control runs a command. TearDown
    // deletes it, so the next test starts with a new one.
    CMainWindow::Instance();
    // From the defaults, whatever an earlier case of the program (a main
    // window's stored settings) left.
    ResetPreferences();
    // A page stored by an earlier dialog would decide the page shown first.
    // ANewApplicationFontRebuildsTheDialog counts on starting at page 1.
    RemoveSetting(MakeSettingsKey(kPreferencesDialogGroups, "RecentPageID"));
    // Taken last, so that lines printed while the window was built or the preferences were reset
    // do not count as new.
    m_Shown = ConsoleLines().size();
  }
  void TearDown() override
  {
    ResetPreferences();
    delete CMainWindow::Instance();
  }
  // Every preference back at its default, the user's value too.
  static void ResetPreferences()
  {
    // Covers the IDs from PREF_SHOW_EXPANSION_BAR up to the end of the table; variables with lower
    // IDs keep their values.
    for (int id = PREF_SHOW_EXPANSION_BAR; id < SYSVAR_COUNT; ++id) {
      SYSVAR* entry = GetSysVar(id);
      // Text variables are skipped, as the reset goes through the numeric value and default. A
      // test that changes one must restore it itself.
      if (!SysVarIsString(entry))
        SysVarSetValue(entry, SysVarGetDefault(entry), true);
    }
  }

  // Leaves the mark where it is, so repeated calls return the same lines again; NewEchoes is the
  // one that moves it.
  QStringList NewLines() { return ConsoleLines().mid(m_Shown); }
  // Returns the new lines that contain the command anywhere in their text, then moves the mark
  // past all new lines, including those that did not match. A call whose result is dropped
  // therefore clears earlier output before the action under test.
  QStringList NewEchoes(const QString& command)
  {
    QStringList lines = NewLines().filter(command);
    m_Shown = ConsoleLines().size();
    return lines;
  }
  static QStringList ConsoleLines()
  {
    // Text ending in a line feed splits into one extra empty entry: "a\nb\n" gives "a", "b" and
    // "". Counted as 3, the mark would make mid(3) miss the next real line, which takes index 2.
    // Empty text likewise yields no lines instead of one.
    QStringList lines = DrainedConsoleText().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }
  static QStringList Texts(const QList<QCheckBox*>& boxes)
  {
    QStringList texts;
    for (const QCheckBox* box : boxes)
      texts << box->text();
    return texts;
  }
  static QStringList Items(const QComboBox* combo)
  {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
      texts << combo->itemText(i);
    return texts;
  }
  // Finds the entry by the variable ID held as its item data, so the order of the list does not
  // matter. An ID that is not in the list gives index -1, which leaves the combo box without a
  // current entry.
  static void Select(CVariableBox* box, int id)
  {
    QComboBox* names = box->GetNameList();
    names->setCurrentIndex(names->findData(id));
  }
  // Check boxes are matched by their label, the variable's short name. The result is null when the
  // box shows no check box for the variable, for example because it is in the name list.
  static QCheckBox* CheckBoxOf(CVariableBox* box, int id)
  {
    for (QCheckBox* check : box->GetCheckBoxes()) {
      if (check->text() == QString::fromUtf8(GetSysVar(id)->shortName))
        return check;
    }
    return nullptr;
  }

  static GuiRunEnvironment* s_Environment;
  // Number of console lines already seen; NewLines starts at this index.
  int m_Shown = 0;
};
GuiRunEnvironment* PreferenceControls::s_Environment = nullptr;

// One variable list and the expected split. A count of 0 or an empty names list also means that
// the matching frame must be hidden.
struct OptionBoxCase {
  const char* name;
  QList<int> variables;
  int checkBoxes;
  QStringList names;
};

// Yes/no variables become check boxes, every other a name-list entry; a
// frame without contents stays hidden.
TEST_F(PreferenceControls, OptionBoxSplitsYesNoVariablesFromTheOthers)
{
  const OptionBoxCase cases[] = {
    {"application page", kApplicationPage, 8,
     {" Hexadecimal block separator", " Decimal block separator", " Binary block separator"}},
    {"two names that are no yes/no words", {PREF_CALLSTACK_LAYOUT, PREF_CALLSTACK_DEPTH_LIMIT}, 0,
     {" Callstack Layout", " Callstack Depth Limit"}},
    {"yes/no only", {PREF_SHOW_SIDEBAR_SRC, PREF_LOCK_HEADER_BAR}, 2, {}},
  };
  for (const OptionBoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVariableBox box;
    box.SetVariables(c.variables);
    EXPECT_EQ(box.GetCheckBoxes().size(), c.checkBoxes);
    EXPECT_EQ(Items(box.GetNameList()), c.names);
    // The box itself is not shown here, so isVisible() would be false for both frames. isHidden()
    // tells whether a frame was hidden explicitly.
    EXPECT_EQ(box.GetCheckBoxFrame()->isHidden(), c.checkBoxes == 0);
    EXPECT_EQ(box.GetVariablesFrame()->isHidden(), c.names.isEmpty());
  }
  CVariableBox box;
  box.SetVariables(kApplicationPage);
  EXPECT_TRUE(Texts(box.GetCheckBoxes()).contains("Show symbol tooltips"));
  // Fills the same box a second time: the new list must replace the old one, so the selected
  // variable is no longer one of the separators.
  box.SetVariables({PREF_CALLSTACK_LAYOUT});
  EXPECT_EQ(box.GetSelectedVarIndex(), PREF_CALLSTACK_LAYOUT);
  EXPECT_FALSE(box.GetValueChooser()->isEditable());
  EXPECT_EQ(Items(box.GetValueChooser()), (QStringList{"Current Frame at Top", "Current Frame at Bottom"}));
}

// A check box runs Edit.Preference with 1 or 0 and the user's value is stored too.
TEST_F(PreferenceControls, ACheckBoxRunsEditPreference)
{
  CVariableBox box;
  box.SetVariables(kApplicationPage);
  SYSVAR* tooltips = GetSysVar(PREF_SHOW_TOOLTIPS);
  QCheckBox* check = CheckBoxOf(&box, PREF_SHOW_TOOLTIPS);
  ASSERT_NE(check, nullptr);
  ASSERT_EQ(check->isChecked(), SysVarGetValue(tooltips) != 0);
  const bool initial = check->isChecked();
  // Starts with the opposite of the current state, because setChecked() with an unchanged state
  // emits no signal and would run no command. The second round brings the initial value back.
  for (bool on : {!initial, initial}) {
    NewEchoes("Edit.Preference");
    check->setChecked(on);
    EXPECT_EQ(SysVarGetValue(tooltips), on ? 1 : 0);
    EXPECT_EQ(NewEchoes("Edit.Preference"),
              QStringList{QString("Edit.Preference (PREF_SHOW_TOOLTIPS, %1);").arg(on ? 1 : 0)});
    // The user's own value follows.
    SysVarSetValue(tooltips, on ? 0 : 1, false);
    // The line above changed only the current value, to the opposite. Restoring must bring back
    // what the check box stored: with on true, the value goes 1, 0, 1.
    SysVarRestoreBackup(tooltips);
    EXPECT_EQ(SysVarGetValue(tooltips), on ? 1 : 0);
  }
}

// Typed text: a value with a blank goes in double quotes, a refused text
// leaves the variable and the line edit's text, reset restores the default.
TEST_F(PreferenceControls, TypedValuesAndReset)
{
  CVariableBox box;
  box.SetVariables({PREF_MAX_SYMBOL_MEMBERS, PREF_CALLSTACK_DEPTH_LIMIT});
  SYSVAR* members = GetSysVar(PREF_MAX_SYMBOL_MEMBERS);
  const I64 initial = SysVarGetValue(members);
  ASSERT_EQ(box.GetSelectedVarIndex(), PREF_MAX_SYMBOL_MEMBERS);
  // lineEdit() is null unless the combo box is editable, so the assertion below also proves that a
  // number variable accepts typed text.
  QLineEdit* edit = box.GetValueChooser()->lineEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), SysVarFormatValue(members, -1));
  EXPECT_FALSE(box.GetResetButton()->isEnabled());

  // The rows build on each other: value is what the variable holds after the row, so the two
  // refused texts expect the 250 left by the first. echoed is the text expected in the command,
  // with the outer blanks of " 250 " gone.
  struct TypedCase {
    const char* typed;
    bool accepted;
    I64 value;
    const char* echoed;
  };
  const TypedCase cases[] = {
    {" 250 ", true, 250, "250"},
    {"12 34", false, 250, "12 34"},
    {"many", false, 250, "many"},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    NewEchoes("Edit.Preference");
    edit->setText(c.typed);
    // setText() does not emit editingFinished, so the test emits it in place of the Enter key or
    // the loss of focus.
    emit edit->editingFinished();
    EXPECT_EQ(SysVarGetValue(members), c.value);
    EXPECT_EQ(edit->text(), c.typed) << "the line edit keeps what was typed";
    const QStringList echoes = NewEchoes("Edit.Preference");
    ASSERT_FALSE(echoes.isEmpty());
    EXPECT_TRUE(echoes[0].startsWith(QString("Edit.Preference (PREF_MAX_SYMBOL_MEMBERS, %1").arg(c.echoed)))
      << echoes.join('\n').toStdString();
    // Checks both directions: an accepted text must give no such message and a refused one must
    // give it.
    EXPECT_EQ(echoes.filter("invalid parameter").isEmpty(), c.accepted) << echoes.join('\n').toStdString();
    EXPECT_EQ(box.GetResetButton()->isEnabled(), SysVarIsSet(members));
  }
  EXPECT_TRUE(box.GetResetButton()->isEnabled());
  // At this point the variable holds 250 and the line edit still reads "many"; the reset has to
  // replace both.
  box.GetResetButton()->click();
  EXPECT_EQ(SysVarGetValue(members), initial);
  EXPECT_EQ(edit->text(), SysVarFormatValue(members, -1));
  EXPECT_FALSE(box.GetResetButton()->isEnabled());
}

// A list entry: choosing applies it; selecting the entry in the name list
// applies nothing; reset chooses the default entry.
TEST_F(PreferenceControls, ListValuesApplyOnlyWhenChosen)
{
  SYSVAR* separator = GetSysVar(PREF_DEC_BLOCK_SEPARATOR);
  const QStringList names = SysVarGetValueNames(separator);
  ASSERT_EQ(names, (QStringList{"Half Space", "Space", "Comma", "Colon"}));
  SysVarSetValueFromText(separator, "Comma", true);
  CVariableBox box;
  // The hexadecimal separator comes first and is the initial selection, so choosing the decimal
  // one below is a real change of entry.
  box.SetVariables({PREF_HEX_BLOCK_SEPARATOR, PREF_DEC_BLOCK_SEPARATOR});
  NewEchoes("Edit.Preference");
  Select(&box, PREF_DEC_BLOCK_SEPARATOR);
  EXPECT_EQ(box.GetValueChooser()->currentText(), "Comma");
  EXPECT_TRUE(NewEchoes("Edit.Preference").isEmpty()) << "selecting an entry applies nothing";
  EXPECT_EQ(box.GetResetButton()->isEnabled(), SysVarIsSet(separator));

  // The index in the variable's value names serves as the index in the chooser, so both must list
  // the values in the same order; "Colon" is 3.
  box.GetValueChooser()->setCurrentIndex(names.indexOf("Colon"));
  EXPECT_EQ(SysVarFormatValue(separator, -1), "Colon");
  EXPECT_EQ(NewEchoes("Edit.Preference"), QStringList{"Edit.Preference (PREF_DEC_BLOCK_SEPARATOR, Colon);"});
  box.GetResetButton()->click();
  EXPECT_EQ(SysVarGetValue(separator), SysVarGetDefault(separator));
  EXPECT_EQ(box.GetValueChooser()->currentText(), SysVarFormatValue(separator, -1));
  EXPECT_FALSE(box.GetResetButton()->isEnabled());
}

// The tree lists Callstack above Callgraph, yet each item shows its own page.
TEST_F(PreferenceControls, TheTreeAndItsPages)
{
  CPreferencesDialog dialog;
  std::vector<int> order;
  // itemBelow() follows the rows as displayed and skips the children of collapsed items, so the
  // expected order also requires an expanded tree.
  for (QTreeWidgetItem* item = dialog.treeWidget->topLevelItem(0); item; item = dialog.treeWidget->itemBelow(item))
    order.push_back(CPreferencesDialog::GetPageIndex(item));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(dialog.stackedWidget->count(), 18);
  EXPECT_EQ(dialog.windowTitle(), "Preferences");
  EXPECT_EQ(dialog.objectName(), "PreferencesDialog");
  ASSERT_EQ(dialog.buttonBox->buttons().size(), 1);
  EXPECT_EQ(dialog.buttonBox->standardButton(dialog.buttonBox->buttons()[0]), QDialogButtonBox::Close);

  // FindTreeItem takes a page index, not a row: page 2 stands in the fourth row, below page 3.
  dialog.treeWidget->setCurrentItem(dialog.FindTreeItem(2));
  EXPECT_EQ(dialog.treeWidget->currentItem()->text(0), "Callgraph Window");
  EXPECT_EQ(dialog.stackedWidget->currentIndex(), 2);
  const QList<CVariableBox*> callgraph = dialog.stackedWidget->widget(2)->findChildren<CVariableBox*>();
  ASSERT_EQ(callgraph.size(), 1);
  EXPECT_EQ(Texts(callgraph[0]->GetCheckBoxes()), QStringList{"Group by root functions"});
  EXPECT_EQ(dialog.labelTitle1->text(), "General");
  EXPECT_EQ(dialog.labelTitle2->text(), "Callgraph Window");
  EXPECT_FALSE(dialog.labelSeparator->isHidden());

  const QList<CVariableBox*> tables = dialog.stackedWidget->widget(10)->findChildren<CVariableBox*>();
  ASSERT_EQ(tables.size(), 2);
  EXPECT_EQ(tables[0]->title(), "Show Character Value");
  // Adding check boxes and names counts the options of a group however they are split. The second
  // group has 4, one of them in the name list, which leaves 3 check boxes.
  EXPECT_EQ(tables[0]->GetCheckBoxes().size() + tables[0]->GetNameList()->count(), 6);
  EXPECT_EQ(tables[1]->GetCheckBoxes().size() + tables[1]->GetNameList()->count(), 4);
  EXPECT_EQ(Items(tables[1]->GetNameList()), QStringList{" Symbol member count display limit"});

  // A top-level item has no parent to name, so its own name becomes the first title, the second
  // stays empty and the separator is hidden.
  dialog.treeWidget->setCurrentItem(dialog.treeWidget->topLevelItem(0));
  EXPECT_EQ(dialog.stackedWidget->currentIndex(), 0);
  EXPECT_EQ(dialog.labelTitle1->text(), "General");
  EXPECT_EQ(dialog.labelTitle2->text(), "");
  EXPECT_TRUE(dialog.labelSeparator->isHidden());

  const QList<CFontBox*> fonts = dialog.stackedWidget->widget(16)->findChildren<CFontBox*>();
  ASSERT_EQ(fonts.size(), 1);
  EXPECT_EQ(fonts[0]->GetComboBox()->count(), 4);
  EXPECT_EQ(dialog.stackedWidget->widget(17)->findChild<CColorBox*>()->GetComboBox()->count(), 15);
}

// The page shown first: General, Application without a stored page; a
// stored page that names none is ignored; the destructor stores the page.
TEST_F(PreferenceControls, TheRecentPage)
{
  struct RecentCase {
    QVariant stored;
    int preselected;
    int shown;
  };
  // With nothing stored, page 1 is shown although 14 was selected. 18 is one past the last page,
  // as the indices run from 0 to 17, so 14 stays. 9 is valid and replaces 14.
  const RecentCase cases[] = {{QVariant(), 14, 1}, {18, 14, 14}, {9, 14, 9}};
  for (const RecentCase& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    if (c.stored.isValid())
      SetSetting(kPreferencesDialogGroups, "RecentPageID", c.stored);
    else
      RemoveSetting(MakeSettingsKey(kPreferencesDialogGroups, "RecentPageID"));
    auto* dialog = new CPreferencesDialog;
    // Selected before show(), which is where a stored page takes effect; this tells an ignored
    // page from an applied one.
    dialog->treeWidget->setCurrentItem(dialog->FindTreeItem(c.preselected));
    dialog->show();
    EXPECT_EQ(dialog->stackedWidget->currentIndex(), c.shown);
    // Page 5 differs from every stored and shown page of the cases, so reading it back proves that
    // the deletion wrote it.
    dialog->treeWidget->setCurrentItem(dialog->FindTreeItem(5));
    delete dialog;
    EXPECT_EQ(GetSetting(kPreferencesDialogGroups, "RecentPageID").toInt(), 5);
  }
}

// "Do not show again": the Close button forgets the stored answers when the
// option is ticked, the title bar keeps them; the option reads 0 afterwards
// in both cases, also through the settings.
TEST_F(PreferenceControls, ResetAllDialogOptions)
{
  const QStringList timeouts{"AppData", "MessageTimeouts"};
  for (bool closeButton : {true, false}) {
    SCOPED_TRACE(closeButton ? "Close" : "title bar");
    // Stored anew in each round, since the Close round is expected to empty the group.
    SetSetting(timeouts, "12345", "1");
    ModalAnswer<CPreferencesDialog> answer([&](CPreferencesDialog* dialog) {
      dialog->treeWidget->setCurrentItem(dialog->FindTreeItem(1));
      CVariableBox* box = dialog->stackedWidget->widget(1)->findChild<CVariableBox*>();
      CheckBoxOf(box, PREF_RESET_DIALOG_DNSA)->setChecked(true);
      if (closeButton)
        dialog->buttonBox->button(QDialogButtonBox::Close)->click();
      else
        dialog->close();
    });
    CConsoleWindow::ExecuteCommand("Tools.Preferences");
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_EQ(GetSettingKeys(timeouts).isEmpty(), closeButton);
    EXPECT_EQ(GetPrefValue(PREF_RESET_DIALOG_DNSA), 0);
    SysVarsSavePreferences();
    // Sets the current value to 1 so that loading has something to undo; otherwise a load that did
    // nothing would pass as well.
    SysVarSetValue(GetSysVar(PREF_RESET_DIALOG_DNSA), 1, false);
    SysVarsLoadPreferences();
    EXPECT_EQ(GetPrefValue(PREF_RESET_DIALOG_DNSA), 0);
  }
}

// A new application font chosen on Appearance, Application closes the dialog;
// it opens again on that page, built in the new font.
TEST_F(PreferenceControls, ANewApplicationFontRebuildsTheDialog)
{
  const QFont before = QApplication::font();
  QFont chosen = GetFont(FONT_APP);
  // Four points larger, so that the new font can be told from the old by its size alone.
  chosen.setPointSize(chosen.pointSize() + 4);
  std::vector<int> pages;
  QFont secondFont;
  ModalAnswer<CPreferencesDialog> answer([&](CPreferencesDialog* dialog) {
    pages.push_back(dialog->stackedWidget->currentIndex());
    // The second showing only records the font and closes. Choosing a font again here would repeat
    // the rebuilding.
    if (pages.size() > 1) {
      secondFont = dialog->font();
      dialog->buttonBox->button(QDialogButtonBox::Close)->click();
      return;
    }
    dialog->treeWidget->setCurrentItem(dialog->FindTreeItem(14));
    CFontBox* fonts = dialog->stackedWidget->widget(14)->findChild<CFontBox*>();
    fonts->GetComboBox()->setCurrentIndex(fonts->GetComboBox()->findData(FONT_APP));
    // Must be in place before the click below, which opens the font dialog from within this
    // handler.
    ModalAnswer<QFontDialog> choose([&](QFontDialog* d) {
      d->setCurrentFont(chosen);
      d->accept();
    });
    fonts->findChild<QToolButton*>("buttonSelectFont")->click();
  });
  CConsoleWindow::ExecuteCommand("Tools.Preferences");
  // Read before the two lines below undo the change; the application font is global and would
  // otherwise carry over into later tests.
  const QFont application = QApplication::font();
  ResetFont(FONT_APP);
  QApplication::setFont(before);
  EXPECT_EQ(answer.Shown(), 2);
  EXPECT_EQ(pages, (std::vector<int>{1, 14}));
  EXPECT_EQ(application.pointSize(), chosen.pointSize());
  EXPECT_EQ(secondFont.pointSize(), chosen.pointSize());
}

}  // namespace tarsus::test::prefdialogs
