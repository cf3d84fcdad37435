// The File commands on source documents, File.Exit and the console's help,
// typed into the console of the shown main window (the console test driver)
// with the documents edited key by key in the source editor: what each
// saves to disk, closes, asks, echoes and reports. A document whose file
// cannot be written keeps every edit.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SourceWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

constexpr char kTyped[] = "int typed = 1;";

class DocumentCommands : public DriverSession {
protected:
  void SetUp() override
  {
    DriverSession::SetUp();
    // The editor takes the focus only in a shown window.
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    // A project with a file: File.SaveAll saves it without asking for a name.
    LoadScript("documents.tdebug",
               "void OnProjectLoad (void) {\n}\nvoid Quit (void) {\n  File.Exit ();\n  Util.Log (\"returned\");\n}\n");
  }
  void TearDown() override
  {
    CProject::Instance()->SetModified(false);
    DriverSession::TearDown();
    KScript::Reset();
  }

  CSourceWindow* Source() const { return m_window->GetSourceWindow(); }
  // "line 1" to "line N" in a file of its own folder.
  QString WriteLines(const QString& name, int count) const
  {
    const QString path = QDir(m_dir.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 1; i <= count; ++i)
      file.write(QByteArray("line ") + QByteArray::number(i) + '\n');
    return path;
  }
  static QByteArray Read(const QString& path)
  {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  }
  // The file of WriteLines with the typed line before line `at` (0: none).
  static QByteArray Edited(int count, int at)
  {
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
      if (i == at)
        text += QByteArray(kTyped) + '\n';
      text += QByteArray("line ") + QByteArray::number(i) + '\n';
    }
    return text;
  }
  // Opened, and the typed line entered before line `at`.
  void OpenAndType(const QString& path, int at)
  {
    Run({"File.Open \"" + path + "\""});
    Source()->SetCurrentTab(Source()->GetTabNumber(path));
    const QStringList out = Run({QStringLiteral("#type %1 ").arg(at) + kTyped});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  }
  QStringList Tabs() const
  {
    QStringList texts;
    for (int i = 0; i < Source()->GetTabWidget()->count(); ++i)
      texts << Source()->GetTabWidget()->tabText(i);
    return texts;
  }
  // The console's lines of a run, without the driver's status lines.
  static QStringList Console(const QStringList& out) { return out.filter(QRegularExpression("^(?!= STATUS)")); }
  // Lines as one readable text for the comparisons.
  static std::string Text(const QStringList& lines) { return lines.join(" | ").toStdString(); }
};

// Answers every save question with the button and records its text.
struct Answer {
  explicit Answer(QDialogButtonBox::StandardButton button)
      : modal([this, button](CMessageBox* box) {
          asked << box->GetText();
          box->GetButtonBox()->button(button)->click();
        })
  {
  }
  QStringList asked;
  ModalAnswer<CMessageBox> modal;
};

// Typed into the editor and saved, the file holds exactly the edited text;
// the tab loses its mark and the call is echoed with the document's name.
TEST_F(DocumentCommands, ASavedDocumentEqualsTheEditedText)
{
  const struct {
    const char* line;
    const char* echo;  // %1 the document's path
  } cases[] = {
    {"File.Save", "File.Save (\"%1\");"},
    {"File.Save a.c", "File.Save (\"a.c\");"},
    {"File.SaveAll", "File.SaveAll();"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const QString path = WriteLines(QStringLiteral("%1/a.c").arg(++n), 5);
    OpenAndType(path, 3);
    ASSERT_EQ(Text(Tabs()), Text({"a.c*"}));
    const QStringList out = Run({c.line});
    EXPECT_EQ(Read(path).toStdString(), Edited(5, 3).toStdString());
    EXPECT_EQ(Text(Console(out)), Text({QString(c.echo).arg(path)}));
    EXPECT_EQ(Text(Tabs()), Text({"a.c"}));
    Run({"File.CloseAll"});
    ASSERT_EQ(Source()->GetTabCount(), 0);
  }
  EXPECT_TRUE(QFileInfo(KScript::GetFilePath()).isFile());
}

// One question for the modified document; Cancel keeps it and reports
// nothing, No closes it unsaved and Yes saved, each echoing its name. The
// tab's close button runs the same command.
TEST_F(DocumentCommands, ClosingAModifiedDocumentFollowsTheAnswer)
{
  const struct {
    const char* how;  // a console line, or "tab" for the close button
    QDialogButtonBox::StandardButton answer;
    bool stays;
    bool saved;
    const char* echo;  // %1 the path
  } cases[] = {
    {"File.Close a.c", QDialogButtonBox::Cancel, true, false, ""},
    {"File.Close a.c", QDialogButtonBox::No, false, false, "File.Close (\"a.c\");"},
    {"File.Close", QDialogButtonBox::Yes, false, true, "File.Close (\"%1\");"},
    {"tab", QDialogButtonBox::Cancel, true, false, ""},
    {"tab", QDialogButtonBox::No, false, false, "File.Close (\"%1\");"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.answer));
    const QString path = WriteLines(QStringLiteral("%1/a.c").arg(++n), 4);
    OpenAndType(path, 2);
    Answer answer(c.answer);
    QStringList out;
    if (QString(c.how) == "tab") {
      const int shown = DrainedConsoleText().size();
      Source()->OnTabCloseRequested(Source()->GetTabNumber(path));
      out = Run({}) + DrainedConsoleText().mid(shown).split('\n', Qt::SkipEmptyParts);
    } else {
      out = Run({c.how});
    }
    EXPECT_EQ(Text(answer.asked), Text({"a.c is modified. Save changes?"}));
    EXPECT_EQ(Source()->IsOpen(path), c.stays);
    EXPECT_EQ(Text(Console(out)), Text(*c.echo ? QStringList{QString(c.echo).arg(path)} : QStringList()));
    EXPECT_EQ(Read(path).toStdString(), Edited(4, c.saved ? 2 : 0).toStdString());
    PerformCommand(kFileCloseAll);
  }
  Answer none(QDialogButtonBox::Cancel);
  const QStringList out = Run({"File.Close nosuch.c"});
  EXPECT_TRUE(out.contains("File.Close (\"nosuch.c\"): file is not open")) << out.join('\n').toStdString();
  EXPECT_TRUE(none.asked.isEmpty());
}

// Of four documents two are edited: closing the unedited leaves exactly
// those; all but the active one leaves the active tab; a cancelled close of
// all closes none and reports nothing.
TEST_F(DocumentCommands, GroupClosesLeaveWhatTheyName)
{
  QStringList paths;
  for (const char* name : {"a.c", "b.c", "c.c", "d.c"})
    paths << WriteLines(name, 3);
  for (const QString& path : paths)
    Run({"File.Open \"" + path + "\""});
  OpenAndType(paths[1], 1);
  OpenAndType(paths[3], 1);
  const QStringList before = Tabs();
  ASSERT_EQ(before.filter("*").size(), 2) << before.join(' ').toStdString();

  PerformCommand(kFileCloseAllUnedited);
  QStringList edited = before.filter("*");
  EXPECT_EQ(Text(Tabs()), Text(edited));

  {
    Answer cancel(QDialogButtonBox::Cancel);
    const QStringList out = Run({"File.CloseAll"});
    EXPECT_EQ(cancel.asked.size(), 1);
    EXPECT_TRUE(Console(out).isEmpty()) << out.join('\n').toStdString();
    EXPECT_EQ(Text(Tabs()), Text(edited));
  }
  Source()->SetCurrentTab(Source()->GetTabNumber(paths[1]));
  {
    Answer no(QDialogButtonBox::No);
    const QStringList out = Run({"File.CloseAllButThis"});
    EXPECT_EQ(Text(no.asked), Text({"The following documents are modified:\n\nd.c\n\nSave all changes before closing?"}));
    EXPECT_EQ(Text(Console(out)), Text({"File.CloseAllButThis();"}));
    EXPECT_EQ(Text(Tabs()), Text({"b.c*"}));
    EXPECT_EQ(Source()->GetActiveFile().path, paths[1]);
    Run({"File.CloseAll"});
  }
  EXPECT_EQ(Source()->GetTabCount(), 0);
  EXPECT_EQ(Read(paths[1]).toStdString(), "line 1\nline 2\nline 3\n");
}

// A document whose file became a directory cannot be saved: the command
// says why, no message box interrupts a script, the tab stays marked and
// the editor keeps the typed line, which a later save writes.
TEST_F(DocumentCommands, ASaveThatCannotWriteKeepsEveryEdit)
{
  const QString path = WriteLines("kept.c", 3);
  OpenAndType(path, 2);
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkdir(path));
  const QStringList out = Run({"File.Save", "File.SaveAll"});
  const QString refused = "File.Save (\"" + path + "\"): file could not be saved: ";
  const QStringList failures = out.filter(refused);
  ASSERT_EQ(failures.size(), 1) << out.join('\n').toStdString();
  EXPECT_GT(failures[0].size(), refused.size());
  EXPECT_EQ(out.filter("File.SaveAll(): file could not be saved: " + path + ": ").size(), 1)
    << out.join('\n').toStdString();
  EXPECT_TRUE(out.filter("= BOX").isEmpty()) << out.join('\n').toStdString();
  EXPECT_EQ(Text(Tabs()), Text({"kept.c*"}));
  EXPECT_EQ(Source()->GetDocText(path).toStdString(), Edited(3, 2).toStdString());

  ASSERT_TRUE(QDir().rmdir(path));
  Run({"File.Save"});
  EXPECT_EQ(Read(path).toStdString(), Edited(3, 2).toStdString());
  EXPECT_EQ(Text(Tabs()), Text({"kept.c"}));
}

// File.Exit asks once about the unsaved document; Cancel leaves the window
// and the device thread running. A script's File.Exit closes only after the
// script function has returned.
TEST_F(DocumentCommands, ExitAsksOnceAndCancelKeepsTheProgramRunning)
{
  const QString path = WriteLines("open.c", 3);
  OpenAndType(path, 1);
  for (const char* line : {"File.Exit", "Script.Exec Quit"}) {
    SCOPED_TRACE(line);
    int callLevelAsked = -1;
    QStringList asked;
    ModalAnswer<CMessageBox> cancel([&](CMessageBox* box) {
      asked << box->GetText();
      callLevelAsked = static_cast<int>(KScript::GetCallLevel());
      box->GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
    });
    const QStringList out = Run({line});
    EXPECT_EQ(Text(asked), Text({"The following documents are modified:\n\nopen.c\n\nSave all changes before closing?"}));
    EXPECT_EQ(callLevelAsked, 0);
    EXPECT_FALSE(out.contains("= CLOSED")) << out.join('\n').toStdString();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->IsClosing());
    EXPECT_TRUE(CDevice::Instance()->IsThreadAlive());
    EXPECT_EQ(Text(Tabs()), Text({"open.c*"}));
  }
}

// "help", "HELP" and "?" print the command table; a leading blank makes the
// line a command name that does not exist.
TEST_F(DocumentCommands, HelpLinesPrintTheCommandTable)
{
  const QString header = QString("Command").leftJustified(29) + "Arguments";
  const QString separator(150, '-');
  for (const char* line : {"help", "HELP", "?"}) {
    const QStringList out = Console(Run({line}));
    ASSERT_GT(out.size(), 100) << line;
    EXPECT_EQ(Text(out.mid(0, 4)),
              Text({"Help.Commands();", separator,
                    header.leftJustified(56) + QString("Hotkey").leftJustified(20) + "Description", separator}))
      << line;
    const QStringList close = out.filter(QRegularExpression("^File\\.Close +File +Ctrl\\+F4 +Closes a document$"));
    EXPECT_EQ(close.size(), 1) << line;
  }
  EXPECT_EQ(Text(Console(Run({" help"}))),
            Text({" help: unknown command. Type ? or help for a list of available commands."}));
}

}  // namespace
