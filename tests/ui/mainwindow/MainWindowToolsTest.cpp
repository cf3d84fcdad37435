// The console test driver's clipboard line: written after the line that
// changed the clipboard's text, C-escaped, and not after one that left it.
// The Tools, find and export commands through the driver, their dialogs
// answered as a user would; the steps through the find results.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "tests/support/ModalAnswer.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/dialogs/FindResultsWindow.h"
#include "ui/dialogs/FindSymbolWidget.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/SysVarsEditor.h"
#include "ui/source/DisasmExportDialog.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/TraceSettingsDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QRegularExpression>

namespace {

class ToolsDriverLines : public DriverSession {};

// A text put on the clipboard and the one line the driver has to print for it.
struct ClipboardLineCase {
  const char* text;
  const char* line;
};

TEST_F(ToolsDriverLines, AChangedClipboardIsWrittenOnceAndEscaped)
{
  // Quote, backslash, newline, tab and carriage return have short escapes; other control
  // characters become three octal digits, so code 7 gives \007 and 0x7f, which is 127, gives \177.
  // An empty text still counts as a change and prints an empty pair of quotes.
  const ClipboardLineCase cases[] = {
    {"plain words", "= CLIPBOARD \"plain words\""},
    {"a\"b\\c\nd\te\rf", "= CLIPBOARD \"a\\\"b\\\\c\\nd\\te\\rf\""},
    {"bell\a|\x7f|", "= CLIPBOARD \"bell\\007|\\177|\""},
    {"", "= CLIPBOARD \"\""},
  };
  auto* edit = CConsoleWindow::Instance()->findChild<QLineEdit*>("lineEdit");
  ASSERT_NE(edit, nullptr);
  // A starting text that differs from that of the cases, so the first copy in a case is a real
  // change.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  for (const ClipboardLineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The second of three lines copies; the third copies the same text again.
    int entered = 0;
    const QString text = QString::fromUtf8(c.text);
    // Acts as a command that copies: it counts the entered lines and sets the text on the second
    // and third. The first line leaves the clipboard alone, and the third sets what is already
    // there, so neither may print a clipboard line.
    const auto connection = QObject::connect(edit, &QLineEdit::returnPressed, [&entered, text] {
      if (++entered >= 2)
        QGuiApplication::clipboard()->setText(text);
    });
    const QStringList out = Run({"Help", "Help", "Help"});
    // The callback refers to the local counter, which ends with this pass of the loop, so it must
    // not stay connected.
    QObject::disconnect(connection);
    QStringList clipboardLines;
    int at = -1;
    for (int i = 0; i < out.size(); ++i) {
      if (out[i].startsWith(QLatin1String("= CLIPBOARD "))) {
        clipboardLines << out[i];
        at = i;
      }
    }
    // Compared as a whole list, so a second clipboard line for the repeated copy fails the test
    // just as a missing one does.
    ASSERT_EQ(clipboardLines, QStringList{QString::fromUtf8(c.line)}) << out.join('\n').toStdString();
    // It follows the status of the second line, before the third line's output.
    EXPECT_EQ(out.mid(0, at).filter(QRegularExpression("^= STATUS ")).size(), 2);
    // Without this the next case would start from the text of the last one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }
}

class ToolsCommands : public DriverSession {
protected:
  // The find dialog is shared through Instance(), so it is deleted to keep its text and its choice
  // of where to look from reaching the next test. This comes before the base class takes the
  // session down.
  void TearDown() override
  {
    delete CFindReplaceDialog::Instance();
    DriverSession::TearDown();
  }
  // True if at least one line contains the part; false for empty output.
  static bool HasLineWith(const QStringList& out, const QString& part)
  {
    return std::any_of(out.begin(), out.end(), [&part](const QString& l) { return l.contains(part); });
  }
  // Goes from a page number to its tree item; SelectedPage() goes the opposite way, so the tests
  // can speak of pages by number only.
  static void SelectPreferencesPage(CPreferencesDialog* dialog, int page)
  {
    dialog->treeWidget->setCurrentItem(dialog->FindTreeItem(page));
  }
  static int SelectedPage(const CPreferencesDialog* dialog)
  {
    return CPreferencesDialog::GetPageIndex(dialog->treeWidget->currentItem());
  }
  // Presses the button instead of calling close(), because the dialog treats the two ways
  // differently.
  static void ClosePreferences(CPreferencesDialog* dialog)
  {
    dialog->buttonBox->button(QDialogButtonBox::Close)->click();
  }
};

// The settings group with the remembered answers of message boxes; a key in it stands for one
// answer.
const QStringList kTimeoutGroupsOfTest{"AppData", "MessageTimeouts"};

// Each Tools command opens its dialog once; with an argument it opens none.
TEST_F(ToolsCommands, ToolsDialogsOpenOnlyWithoutArguments)
{
  struct Case {
    const char* command;
    const char* dialog;
  };
  const Case cases[] = {{"Tools.SysVars", "CSysVarsEditor"},
                        {"Tools.KestrelSettings", "CKestrelSettingsDialog"},
                        {"Tools.TraceSettings", "CTraceSettingsDialog"},
                        {"Tools.Preferences", "CPreferencesDialog"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    QStringList shown;
    // Listens for the common base class, so a wrong dialog is caught too and shows up by its class
    // name in the comparison below.
    ModalAnswer<CDialog> answer([&shown](CDialog* dialog) {
      shown << dialog->metaObject()->className();
      // Queued, so the dialog is rejected from its own event loop after this callback has
      // returned.
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    const QStringList refused = Run({QString::fromLatin1(c.command) + " 1"});
    EXPECT_TRUE(HasLineWith(refused, "wrong parameter count")) << refused.join('\n').toStdString();
    EXPECT_EQ(answer.Shown(), 0);
    Run({QString::fromLatin1(c.command)});
    // The list must hold exactly this one name, which rules out a second dialog as well as a
    // different one.
    EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.dialog)});
  }
}

// The Close button forgets the remembered answers when the option is on, the
// title bar keeps them; the option is off afterwards whichever way the dialog
// closed. The dialog opens on the page shown last, General, Application at first.
TEST_F(ToolsCommands, PreferencesClosedForgetTheRememberedAnswersWhenAsked)
{
  struct Case {
    const char* way;
    bool forgotten;
  };
  // Forgets the page shown last, so the first dialog opens on page 1. The second case finds page 1
  // too, as neither case selects another.
  RemoveSetting(MakeSettingsKey({"AppData", "PreferencesDialog"}, "RecentPageID"));
  for (const Case& c : {Case{"Close", true}, Case{"title bar", false}}) {
    SCOPED_TRACE(c.way);
    // Stored anew in each pass, since the Close case is expected to have removed it.
    SetSetting(kTimeoutGroupsOfTest, "12345", "1");
    Run({"Edit.Preference PREF_RESET_DIALOG_DNSA 1"});
    ASSERT_EQ(GetPrefValue(PREF_RESET_DIALOG_DNSA), 1);
    int firstPage = -1;
    ModalAnswer<CPreferencesDialog> answer([&](CPreferencesDialog* dialog) {
      firstPage = SelectedPage(dialog);
      if (c.forgotten)
        ClosePreferences(dialog);
      else
        dialog->close();
    });
    Run({"Tools.Preferences"});
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_EQ(firstPage, 1);
    // The group is empty after Close and still has its key after the title bar, so emptiness has
    // to equal the case's flag.
    EXPECT_EQ(GetSettingKeys(kTimeoutGroupsOfTest).isEmpty(), c.forgotten);
    EXPECT_EQ(GetPrefValue(PREF_RESET_DIALOG_DNSA), 0);
  }
}

TEST_F(ToolsCommands, ANewApplicationFontReopensThePreferencesOnTheSelectedPage)
{
  RemoveSetting(MakeSettingsKey({"AppData", "PreferencesDialog"}, "RecentPageID"));
  // The font belongs to the whole application, so it is kept here and put back once the command
  // has returned.
  const QFont font = QApplication::font();
  std::vector<int> pages;
  // Runs once per opening. The first time it selects page 5 and enlarges the font by 3 points
  // without closing the dialog; the font change itself has to end it and open it again. The second
  // time it records the page and closes, which lets the command return.
  ModalAnswer<CPreferencesDialog> answer([&](CPreferencesDialog* dialog) {
    pages.push_back(SelectedPage(dialog));
    if (pages.size() == 1) {
      SelectPreferencesPage(dialog, 5);
      QFont larger = font;
      larger.setPointSize(font.pointSize() + 3);
      QApplication::setFont(larger);
    } else {
      ClosePreferences(dialog);
    }
  });
  Run({"Tools.Preferences"});
  QApplication::setFont(font);
  EXPECT_EQ(answer.Shown(), 2);
  EXPECT_EQ(pages, (std::vector<int>{1, 5}));
}

TEST_F(ToolsCommands, FileFindLooksInTheProjectAndFindTextKeepsTheChoiceWithTheFocusedWord)
{
  CFindReplaceDialog* dialog = CFindReplaceDialog::Instance();
  // Set to something other than the project first, so the check after File.Find proves that the
  // command changed it.
  dialog->SetLookIn(CFindReplaceDialog::kCurrentDocument);
  Run({"File.Find"});
  EXPECT_EQ(dialog->GetLookIn(), CFindReplaceDialog::kCurrentProject);
  EXPECT_TRUE(dialog->isVisible());

  // A choice that File.Find does not make, so it can be seen that Find.Text leaves it as it is.
  dialog->SetLookIn(CFindReplaceDialog::kAllOpenDocuments);
  CSourceWindow* source = m_window->GetSourceWindow();
  ASSERT_NE(source, nullptr);
  const QString path = QDir(m_dir.path()).filePath("main.c");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("int g_count;\nint g_tick;\n");
  file.close();
  source->Open(path);
  // The cursor inside g_tick.
  source->GetTextEditor()->SetCursorTextPos(QPoint(6, 1));
  // The change of focus is announced by hand, so the test does not depend on a window system
  // activating the window. The assertion that follows makes sure the source window took it.
  emit qApp->focusChanged(nullptr, source);
  ASSERT_TRUE(source->HasFocus());
  // The echo shows the word taken.
  const QStringList out = Run({"Find.Text"});
  EXPECT_TRUE(HasLineWith(out, "Find.Text (\"g_tick\");")) << out.join('\n').toStdString();
  EXPECT_FALSE(HasLineWith(out, "Find.Text();")) << out.join('\n').toStdString();
  EXPECT_EQ(dialog->GetLookIn(), CFindReplaceDialog::kAllOpenDocuments);
  EXPECT_EQ(dialog->GetFindText(), QStringLiteral("g_tick"));
  EXPECT_EQ(dialog->GetOpenDocuments(), source->GetFilePaths());

  // A text given wins over the word.
  Run({"Find.Text other"});
  EXPECT_EQ(dialog->GetFindText(), QStringLiteral("other"));
}

struct ResultStepCase {
  const char* command;
  int line;             // the source line (from 0) the editor then shows; -1: none
  const char* failure;  // the command's message when it fails
};

// The next and previous find result step through the records of the last
// Find All and show each in the source window; past either end, or without
// results, the command fails and the selection stays.
TEST_F(ToolsCommands, NextAndPreviousResultStepThroughTheFindResults)
{
  CSourceWindow* source = m_window->GetSourceWindow();
  ASSERT_NE(source, nullptr);
  const QString path = QDir(m_dir.path()).filePath("main.c");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("int g_tick;\nint other;\nvoid f(void) { g_tick++; }\nint x;\nint y = g_tick;\n");
  file.close();
  source->Open(path);
  CFindResultsWindow* results = CFindResultsWindow::Instance();
  // The results window is shared, so anything left in it would spoil the check for an empty list.
  results->Clear();
  const QStringList none = Run({"View.NextResult"});
  EXPECT_TRUE(HasLineWith(none, "no find results")) << none.join('\n').toStdString();

  // As a Find All of g_tick fills the window.
  results->AppendLine("Find all \"g_tick\"");
  for (const QPoint& at : {QPoint(4, 0), QPoint(15, 2), QPoint(8, 4)})
    CFindResultsWindow::AddResult(path, at, 6, QStringLiteral("line"));
  results->ShowResults();
  results->AppendLine("Matching Lines: 3");
  const ResultStepCase cases[] = {
    {"View.PrevResult", 4, nullptr},  {"View.NextResult", -1, "no next find result"},
    {"View.PrevResult", 2, nullptr},  {"View.PrevResult", 0, nullptr},
    {"View.PrevResult", -1, "no previous find result"}, {"View.NextResult", 2, nullptr},
  };
  // Kept across the steps: after a failed command the editor and the selection must still be where
  // the last successful one put them.
  int shown = -1;
  for (const ResultStepCase& c : cases) {
    const QStringList out = Run({c.command});
    SCOPED_TRACE(testing::Message() << c.command << " to " << c.line);
    // The failure messages in the table share the words "find result", so for a step that should
    // succeed the test looks for those words and expects not to find them.
    EXPECT_EQ(HasLineWith(out, c.failure ? c.failure : "find result"), c.failure != nullptr)
      << out.join('\n').toStdString();
    if (c.line >= 0)
      shown = c.line;
    EXPECT_EQ(QFileInfo(source->GetActiveFile().path).fileName(), "main.c");
    EXPECT_EQ(source->GetTextEditor()->GetCursorTextPos().y(), shown);
    EXPECT_EQ(results->GetSelectedIndex(), shown / 2);
  }
  results->Clear();
}

TEST_F(ToolsCommands, FindFuncShowsThePopUpWhateverItsArgument)
{
  Run({"Find.Func x"});
  CFindSymbolWidget* popup = nullptr;
  // The pop-up is not modal and is still open when Run() returns, so it is looked up among the
  // top-level widgets. Hidden ones are passed over.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<CFindSymbolWidget*>(w); p && p->isVisible())
      popup = p;
  }
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->GetKind(), 0);
  popup->close();
}

TEST_F(ToolsCommands, AnExportEchoesTheChosenFileAndACancelledOneNothing)
{
  // The export needs a loaded program; its function main is looked for in the written file.
  LoadProject(Elf());
  const QString path = QDir(m_dir.path()).filePath("program.dis");
  {
    // Limited to its own block, so this answer is gone before the one that cancels is set up and
    // the two cannot both react to one dialog.
    ModalAnswer<CDisassemblyExportDialog> answer([&](CDisassemblyExportDialog* dialog) {
      dialog->findChild<QLineEdit*>(QStringLiteral("editBoxFile"))->setText(path);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    const QStringList out = Run({"File.ExportDisassembly"});
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_TRUE(HasLineWith(out, "File.ExportDisassembly (\"" + path)) << out.join('\n').toStdString();
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The newline before the name makes sure that main stands as a label at the start of a line, not
  // as an operand within one.
  EXPECT_TRUE(file.readAll().contains("\nmain:"));
  {
    ModalAnswer<CDisassemblyExportDialog> answer(
      [](CDisassemblyExportDialog* dialog) { QMetaObject::invokeMethod(dialog, "reject"); });
    // The path from the first export is not entered again; the dialog is rejected at once, and not
    // even the bare command name may be echoed.
    const QStringList out = Run({"File.ExportDisassembly"});
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_FALSE(HasLineWith(out, "File.ExportDisassembly")) << out.join('\n').toStdString();
  }
}

}  // namespace
