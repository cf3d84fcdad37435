// The source window editing, saving and closing documents, offscreen, on
// temporary copies of the firmware sources in every kind of line end and a
// Latin-1 one: a typed line marks the tab, moves a breakpoint below it and
// is saved in the file's own line ends and encoding (compared with cmp
// against the file sed makes of the copy); the questions about unsaved
// changes and their answers; a save that cannot write.
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "device/Device.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "values/BreakpointList.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char kSrcSaveTyped[] = "int typed_line = 1;";

// The output of a shell command line, which must succeed.
QByteArray SrcSaveShell(const QString& command)
{
  QProcess process;
  process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
  const bool finished = process.waitForFinished(60000);
  EXPECT_TRUE(finished && process.exitCode() == 0) << command.toStdString() << ": "
                                                   << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

QString SrcSaveQuote(const QString& path)
{
  return QLatin1Char('\'') + path + QLatin1Char('\'');
}

class SrcSaveTest : public testing::Test {
protected:
  SrcSaveTest()
  {
    prefs_.Set(PREF_SHOW_SIDEBAR_SRC, 1);
    prefs_.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs_.Set(PREF_TAB_SPACING, 4);
    prefs_.Set(PREF_RESTRICT_SRC_EDIT, 0);
    window_.SetBreakpointList(&breakpoints_);
    window_.resize(800, 600);
    window_.show();
    window_.centralWidget()->layout()->activate();
    QApplication::processEvents();
  }
  ~SrcSaveTest() override { CDevice::Instance()->Connected = false; }

  static QString Firmware(const char* name)
  {
    return QStringLiteral(TARSUS_SOURCE_DIR "/firmware/demo/") + QLatin1String(name);
  }
  // A file of the temporary folder made by a shell command (with $src the
  // firmware source and $out the file).
  QString Make(const QString& name, const QString& source, const QString& command)
  {
    const QString path = dir_.filePath(name);
    QDir().mkpath(GetDirectory(path));
    SrcSaveShell(QStringLiteral("src=%1; out=%2; %3").arg(SrcSaveQuote(source), SrcSaveQuote(path), command));
    return path;
  }
  QString WriteLines(const QString& name, int count)
  {
    return Make(name, QString(), QStringLiteral("seq -f 'line %g' %1 > \"$out\"").arg(count));
  }
  CSourceEditor* Editor() const { return window_.GetTextEditor(); }
  void Focus()
  {
    QApplication::setActiveWindow(&window_);
    Editor()->GetCanvas()->setFocus();
    QApplication::processEvents();
  }
  // Types a line at the start of a source line, as the user does.
  void TypeLineAt(int line, const QString& text)
  {
    Focus();
    Editor()->ClearSelection();
    Editor()->SetCursorTextPos(QPoint(0, line - 1));
    for (QChar c : text)
      Type(c.toLatin1(), Qt::Key_unknown);
    Type(0, Qt::Key_Return);
  }
  // A question took the focus: the user comes back to the editor.
  void Type(char c, Qt::Key key)
  {
    if (!window_.HasFocus())
      Focus();
    if (c)
      QTest::keyClick(Editor()->GetCanvas(), c);
    else
      QTest::keyClick(Editor()->GetCanvas(), key);
  }
  QStringList TabTexts() const
  {
    QStringList texts;
    for (int i = 0; i < window_.GetTabWidget()->count(); ++i)
      texts << window_.GetTabWidget()->tabText(i);
    return texts;
  }
  static bool SameBytes(const QString& a, const QString& b)
  {
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
  }

  GuiRunEnvironment environment_;
  TestPrefs prefs_;
  QTemporaryDir dir_;
  BreakpointList breakpoints_;
  CSourceWindow window_;
};

// The copy as made, the file sed makes of it with the typed line, and the
// line-end format the save asks for (none: the file's own).
TEST_F(SrcSaveTest, TypedLineIsSavedInTheFilesOwnLineEndsAndEncoding)
{
  const QString typed = QString::fromLatin1(kSrcSaveTyped);
  const struct {
    const char* name;
    const char* make;      // the copy from $src
    const char* expected;  // the file expected after the save, from $out
    const char* format;    // the answer to the line-end question, "" none asked, "-" Cancel
  } cases[] = {
      {"lf", "cp \"$src\" \"$out\"", "sed '5i\\%1' \"$out\"", ""},
      {"crlf", "sed 's/$/\\r/' \"$src\" > \"$out\"", "sed '5i\\%1\\r' \"$out\"", ""},
      {"cr", "tr '\\n' '\\r' < \"$src\" > \"$out\"", "tr '\\r' '\\n' < \"$out\" | sed '5i\\%1' | tr '\\n' '\\r'", ""},
      {"no line end", "sed -z 's/\\n$//' \"$src\" > \"$out\"", "sed '5i\\%1' \"$out\"", ""},
      {"latin1", "sed '1s|\\*/$|caf\\xe9 \\xb5s\\xa0 */|' \"$src\" > \"$out\"", "sed '5i\\%1' \"$out\"", ""},
      {"mixed, crlf chosen", "sed '1,3s/$/\\r/' \"$src\" > \"$out\"", "sed 's/\\r$//; 5i\\%1' \"$out\" | sed 's/$/\\r/'",
       "Windows format (CR+LF)"},
      {"mixed, cancelled", "sed '1,3s/$/\\r/' \"$src\" > \"$out\"", "sed 's/\\r$//; 5i\\%1' \"$out\"", "-"},
  };
  CDevice::Instance()->Connected = true;
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString copy = Make(QStringLiteral("%1/types.c").arg(++file), Firmware("types.c"), c.make);
    const QString expected = dir_.filePath(QStringLiteral("%1/expected.c").arg(file));
    SrcSaveShell(QStringLiteral("out=%1; %2 > %3")
                     .arg(SrcSaveQuote(copy), QString::fromLatin1(c.expected).arg(typed), SrcSaveQuote(expected)));
    window_.Open(copy);
    const U32 key = window_.GetFile(copy).fileNo;
    ASSERT_EQ(Editor()->GetFileNo(), key);
    EXPECT_EQ(window_.GetFile(copy).utf8, QString(c.name) != "latin1");
    BreakpointList* breakpoints = &breakpoints_;
    breakpoints->SetBreakpointsOnSrcLoc(CSrcLoc(key, 10, 0), BP_STATE_ON, BP_TYPE_ANY);

    // Connected: the first key asks, once for the file.
    ModalAnswer<CMessageBox> question([](CMessageBox* box) {
      box->GetButtonBox()->button(QDialogButtonBox::Yes)->click();
    });
    TypeLineAt(5, typed);
    EXPECT_EQ(question.Shown(), 1);
    EXPECT_EQ(Editor()->GetLine(4).text.toString(), typed);
    EXPECT_EQ(window_.GetTabWidget()->tabText(0), QStringLiteral("types.c*"));
    EXPECT_TRUE(window_.HasDocumentWithUnsavedChanges());
    EXPECT_EQ(window_.GetDocsWithUnsavedChangesFileNames(), QStringList{"types.c"});
    EXPECT_EQ(breakpoints->GetBreakpoint(CSrcLoc(key, 11, 0)).location, CSrcLoc(key, 11, 0));
    EXPECT_TRUE(breakpoints->GetBreakpoint(CSrcLoc(key, 10, 0)).location.IsEmpty());

    QStringList offered;
    ModalAnswer<CInputDialog> format([&](CInputDialog* dialog) {
      for (int i = 0; i < dialog->GetComboBox()->count(); ++i)
        offered << dialog->GetComboBox()->itemText(i);
      if (QString(c.format) == "-") {
        dialog->reject();
        return;
      }
      dialog->GetComboBox()->setCurrentText(c.format);
      dialog->accept();
    });
    EXPECT_TRUE(window_.SaveDocument(key));
    EXPECT_EQ(format.Shown(), *c.format ? 1 : 0);
    if (*c.format) {
      EXPECT_EQ(offered, window_.GetLineEndingNames());
    }
    EXPECT_TRUE(SameBytes(copy, expected)) << SrcSaveShell("cmp " + SrcSaveQuote(copy) + " " + SrcSaveQuote(expected) +
                                                           " || true")
                                                  .toStdString();
    EXPECT_EQ(window_.GetTabWidget()->tabText(0), QStringLiteral("types.c"));
    EXPECT_FALSE(window_.HasDocumentWithUnsavedChanges());
    EXPECT_TRUE(window_.IsDocumentModified(key));
    breakpoints->ClearAllBreakpointsAsync();
  }
  EXPECT_EQ(CSourceWindow::GetLineEndingNames(),
            (QStringList{"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)", "None"}));
}

// A CR LF file with the character that once stood in for line ends comes
// back byte for byte.
TEST_F(SrcSaveTest, CrLfFileWithAnyCharacterComesBackUnchanged)
{
  const QString copy = Make("marker.c", QString(), "printf '/* \\345\\201\\240 */\\r\\nint a;\\r\\n' > \"$out\"");
  const QString original = dir_.filePath("original.c");
  QFile::copy(copy, original);
  window_.Open(copy);
  EXPECT_TRUE(window_.SaveDocument(window_.GetFile(copy).fileNo));
  EXPECT_TRUE(SameBytes(copy, original));
}

TEST_F(SrcSaveTest, ClosingAsksAboutUnsavedChanges)
{
  const QString a = WriteLines("a.c", 3), b = WriteLines("b.c", 4), c = WriteLines("c.c", 5);
  QStringList asked;
  int button = QDialogButtonBox::Cancel;
  ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
    asked << box->GetText();
    box->GetButtonBox()->button(static_cast<QDialogButtonBox::StandardButton>(button))->click();
  });
  auto openAll = [&] {
    window_.Open(c);
    window_.Open(b);
    window_.Open(a);
  };

  EXPECT_EQ(window_.NotifyUserClose("nothing.c"), 1);
  openAll();
  EXPECT_EQ(window_.NotifyUserCloseAll(), 0) << "nothing modified, nothing asked";
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(window_.GetDocumentCount(), 0);

  openAll();
  window_.SetCurrentTab(1);
  TypeLineAt(1, "typed");
  ASSERT_EQ(TabTexts(), (QStringList{"a.c", "b.c*", "c.c"}));
  button = QDialogButtonBox::Cancel;
  EXPECT_EQ(window_.NotifyUserCloseAll(), 2);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.at(0), "The following documents are modified:\n\nb.c\n\nSave all changes before closing?");
  EXPECT_EQ(TabTexts(), (QStringList{"a.c", "b.c*", "c.c"}));
  EXPECT_EQ(window_.NotifyUserClose(b), 2);
  EXPECT_EQ(asked.at(1), "b.c is modified. Save changes?");
  EXPECT_EQ(window_.GetTabCount(), 3);

  // Every tab modified: none is unedited.
  window_.SetCurrentTab(0);
  TypeLineAt(1, "typed");
  window_.SetCurrentTab(2);
  TypeLineAt(1, "typed");
  window_.CloseAllUneditedDocuments();
  EXPECT_EQ(window_.GetTabCount(), 3);

  // Not saved: the file stays as it was, the document closes; it is not
  // the current one.
  window_.SetCurrentTab(0);
  button = QDialogButtonBox::No;
  EXPECT_EQ(window_.NotifyUserClose(c), 0);
  EXPECT_EQ(SrcSaveShell("cat " + SrcSaveQuote(c)), "line 1\nline 2\nline 3\nline 4\nline 5\n");
  // Saved: the current document and the one behind it.
  button = QDialogButtonBox::Yes;
  EXPECT_EQ(window_.NotifyUserCloseAll(), 1);
  EXPECT_EQ(window_.GetDocumentCount(), 0);
  EXPECT_EQ(SrcSaveShell("head -2 " + SrcSaveQuote(a) + " " + SrcSaveQuote(b)),
            "==> " + a.toUtf8() + " <==\ntyped\nline 1\n\n==> " + b.toUtf8() + " <==\ntyped\nline 1\n");

  // Reopened, a closed document shows its file, not the dropped edits.
  window_.Open(c);
  EXPECT_EQ(Editor()->GetText(), "line 1\nline 2\nline 3\nline 4\nline 5\n");
  EXPECT_FALSE(window_.HasDocumentWithUnsavedChanges());

  // None modified: all close; one tab: nothing closes.
  openAll();
  window_.CloseAllButThis();
  EXPECT_EQ(window_.GetTabCount(), 1);
  EXPECT_EQ(window_.GetActiveFile().path, a);
  window_.CloseAllButThis();
  EXPECT_EQ(window_.GetTabCount(), 1);
  window_.Open(b);
  window_.CloseAllUneditedDocuments();
  EXPECT_EQ(window_.GetTabCount(), 0);
  EXPECT_TRUE(window_.IsEmpty());
}

// The current document is told from a namesake of another directory by its path.
TEST_F(SrcSaveTest, CloseAllButThisKeepsTheCurrentDocumentNotItsNamesake)
{
  const QString inA = WriteLines("dirA/main.c", 2), inB = WriteLines("dirB/main.c", 3);
  window_.Open(inA);
  window_.Open(inB);
  window_.SetCurrentTab(1);
  ASSERT_EQ(window_.GetActiveFile().path, inA);
  ASSERT_EQ(window_.GetTabFile(0).path, inB);
  window_.CloseAllButThis();
  ASSERT_EQ(window_.GetTabCount(), 1);
  EXPECT_EQ(window_.GetTabFile(0).path, inA);
  EXPECT_EQ(window_.GetActiveFile().path, inA);

  // The namesake's changes are asked about before it closes.
  window_.Open(inB);
  TypeLineAt(1, "typed");
  window_.SetCurrentTab(1);
  ASSERT_EQ(window_.GetActiveFile().path, inA);
  QStringList asked;
  ModalAnswer<CMessageBox> cancel([&](CMessageBox* box) {
    asked << box->GetText();
    box->GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(window_.NotifyUserCloseAllButThis(), 2);
  EXPECT_EQ(asked, QStringList{"The following documents are modified:\n\nmain.c\n\nSave all changes before closing?"});
  EXPECT_EQ(window_.GetTabCount(), 2);
}

// A file whose directory became a plain file cannot be written, not even
// by root: the failure is shown with the path and the reason, and the
// document stays modified and open whatever close asked for it.
TEST_F(SrcSaveTest, SaveThatCannotWriteKeepsTheDocument)
{
  const QString kept = WriteLines("kept.c", 2);
  const QString lost = WriteLines("sub/lost.c", 3);
  window_.Open(kept);
  window_.Open(lost);
  TypeLineAt(1, "typed");
  const U32 key = window_.GetFile(lost).fileNo;
  SrcSaveShell("rm -r " + SrcSaveQuote(dir_.filePath("sub")) + " && echo plain > " + SrcSaveQuote(dir_.filePath("sub")));

  QStringList shown;
  ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
    shown << box->GetText();
    QAbstractButton* yes = box->GetButtonBox()->button(QDialogButtonBox::Yes);
    (yes ? yes : box->GetButtonBox()->button(QDialogButtonBox::Ok))->click();
  });
  EXPECT_FALSE(window_.SaveDocument(key));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.at(0).startsWith(lost + " could not be saved: ")) << shown.at(0).toStdString();
  EXPECT_GT(shown.at(0).size(), (lost + " could not be saved: ").size());
  EXPECT_TRUE(window_.GetFile(lost).unsaved);
  EXPECT_EQ(TabTexts(), (QStringList{"lost.c*", "kept.c"}));

  EXPECT_EQ(window_.NotifyUserClose(lost), 2);
  EXPECT_EQ(window_.NotifyUserCloseAll(), 2);
  window_.SetCurrentTab(1);
  EXPECT_EQ(window_.NotifyUserCloseAllButThis(), 2);
  EXPECT_FALSE(window_.SaveAll());
  EXPECT_EQ(window_.GetTabCount(), 2);
  EXPECT_TRUE(window_.GetFile(lost).unsaved);
  EXPECT_EQ(window_.GetDocText(lost), "typed\nline 1\nline 2\nline 3\n");
  // Each failed save said so: the direct one, three closes and SaveAll; and
  // the three questions before them.
  EXPECT_EQ(shown.filter(" could not be saved: ").size(), 5);
}

}  // namespace
