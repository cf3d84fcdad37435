// Editing in the source editor, offscreen: edit keys applied by the file's
// hidden buffer and the document reloaded from it, the edit events with
// their line deltas, the modified state around saves, undo and switches
// between files, and the editing permission with its question while the
// target is connected.
#include "core/PrefValues.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SourceEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char kSrcEditPath[] = "/src/edit.c";

QString SrcEditLines(int count)
{
  QStringList lines;
  for (int i = 1; i <= count; ++i)
    lines << QStringLiteral("line %1").arg(i);
  return lines.join('\n') + '\n';
}

class SrcEditView : public testing::Test {
protected:
  void SetUp() override
  {
    qRegisterMetaType<U32>("U32");
    prefs_.Set(PREF_SHOW_EXPANSION_BAR, 1);
    prefs_.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs_.Set(PREF_TAB_SPACING, 4);
    prefs_.Set(PREF_RESTRICT_SRC_EDIT, 0);
    editor_.SetScrollBars(&vBar_, &hBar_);
    editor_.resize(480, 10 * editor_.GetRowHeight());
    editor_.layout()->activate();
    host_.show();
    QApplication::setActiveWindow(&host_);
    editor_.GetCanvas()->setFocus();
  }
  void TearDown() override { CDevice::Instance()->Connected = false; }

  // Sends a key as the canvas gets it; true when the editor consumed it.
  bool Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
  {
    // A question took the focus: the user comes back to the editor.
    if (!editor_.GetCanvas()->hasFocus()) {
      QApplication::setActiveWindow(&host_);
      editor_.GetCanvas()->setFocus();
    }
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    return editor_.OnKeyPressed(&event);
  }

  TestPrefs prefs_;
  QWidget host_;
  QScrollBar vBar_{Qt::Vertical, &host_};
  QScrollBar hBar_{Qt::Horizontal, &host_};
  CSourceEditor editor_{&host_};
};

TEST_F(SrcEditView, EditKeysReloadTheDocumentAndReportLineDeltas)
{
  QApplication::clipboard()->setText("a\nb");
  const struct {
    const char* name;
    QPoint cursor;
    int selectLength;  // from the cursor, 0 for none
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    U32 kind;
    int row;
    int delta;
    QPoint after;
    int line;  // a document line to check, and its text
    const char* lineText;
  } cases[] = {
      {"a character", {2, 0}, 0, Qt::Key_X, Qt::NoModifier, "X", 0, 0, 0, {3, 0}, 0, "liXne 1"},
      {"enter in the middle of line 10", {2, 9}, 0, Qt::Key_Return, Qt::NoModifier, "\r", 1, 9, 1, {0, 10}, 10, "ne 10"},
      {"backspace at the start of line 11", {0, 10}, 0, Qt::Key_Backspace, Qt::NoModifier, "", 2, 10, -1, {7, 9}, 9,
       "line 10line 11"},
      {"delete at the end of line 1", {6, 0}, 0, Qt::Key_Delete, Qt::NoModifier, "", 2, 1, -1, {6, 0}, 0, "line 1line 2"},
      {"typing over a selection", {0, 0}, 4, Qt::Key_Z, Qt::NoModifier, "Z", 0, 0, 0, {1, 0}, 0, "Z 1"},
      {"paste of two lines", {0, 2}, 0, Qt::Key_V, Qt::ControlModifier, "", 1, 2, 1, {1, 3}, 3, "bline 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor_.DiscardChanges(editor_.GetFileNo());
    editor_.SetText(SrcEditLines(20), kSrcEditPath);
    editor_.ClearSelection();
    editor_.SetCursorTextPos(c.cursor);
    if (c.selectLength > 0)
      editor_.SetSelection(c.cursor, c.selectLength);
    QSignalSpy edited(&editor_, &CSourceEditor::DocumentEdited);
    QSignalSpy state(&editor_, &CSourceEditor::DocumentStateChanged);
    EXPECT_TRUE(Key(c.key, c.mods, c.text));
    ASSERT_EQ(edited.size(), 1);
    const EDIT_EVENT event = edited.at(0).at(0).value<EDIT_EVENT>();
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(event.row, c.row);
    EXPECT_EQ(event.delta, c.delta);
    EXPECT_EQ(editor_.GetCursorTextPos(), c.after);
    EXPECT_FALSE(editor_.HasSelection());
    EXPECT_EQ(editor_.GetLine(c.line).text.toString(), QString(c.lineText));
    EXPECT_EQ(editor_.GetSrcLineCount(), 21 + c.delta);
    // Once from the edit event, once after the key.
    ASSERT_EQ(state.size(), 2);
    for (const QList<QVariant>& args : state) {
      EXPECT_EQ(args.at(0).value<U32>(), editor_.GetFileNo());
      EXPECT_TRUE(args.at(1).toBool());
    }
    EXPECT_EQ(editor_.GetEditedText(kSrcEditPath), editor_.GetText());
    // The lines as a load of the same text makes them.
    CSourceEditor loaded;
    loaded.SetText(editor_.GetText(), "/src/loaded.c");
    ASSERT_EQ(editor_.GetLineCount(), loaded.GetLineCount());
    for (int i = 0; i < loaded.GetLineCount(); ++i) {
      EXPECT_EQ(editor_.GetLine(i).textStart, loaded.GetLine(i).textStart) << i;
      EXPECT_EQ(editor_.GetLine(i).lineNumber, loaded.GetLine(i).lineNumber) << i;
      EXPECT_EQ(editor_.GetLine(i).text.toString(), loaded.GetLine(i).text.toString()) << i;
    }
  }
}

// Typing a block comment's start colours the lines below it as comment,
// removing it again as code; a no-break space stays what it is.
TEST_F(SrcEditView, EditsCarryCommentStatesAndCharacters)
{
  editor_.SetText(SrcEditLines(30) + QString(QChar::Nbsp), kSrcEditPath);
  editor_.GetCanvas()->grab();
  ASSERT_TRUE(editor_.GetLine(5).tokenized);
  editor_.SetCursorTextPos(QPoint(0, 0));
  Key(Qt::Key_Slash, Qt::NoModifier, "/");
  Key(Qt::Key_Asterisk, Qt::NoModifier, "*");
  editor_.GetCanvas()->grab();
  EXPECT_EQ(editor_.GetLine(0).text.toString(), "/*line 1");
  EXPECT_EQ(editor_.GetLine(5).commentState, 1);
  EXPECT_EQ(editor_.GetLine(29).commentState, 1);
  Key(Qt::Key_Backspace);
  editor_.GetCanvas()->grab();
  EXPECT_EQ(editor_.GetLine(5).commentState, 0);
  EXPECT_EQ(editor_.GetLine(29).commentState, 0);
  EXPECT_TRUE(editor_.GetText().endsWith(QChar::Nbsp));
  EXPECT_TRUE(editor_.GetEditedText(kSrcEditPath).endsWith(QChar::Nbsp));
}

TEST_F(SrcEditView, ModifiedStateAcrossSavesUndoAndFiles)
{
  const QString other = QStringLiteral("/src/other.c");
  editor_.SetText(SrcEditLines(3), kSrcEditPath);
  const U32 file = editor_.GetFileNo();
  EXPECT_FALSE(editor_.IsDocumentModified(file));
  editor_.OnDocumentSaved(file);  // no edits yet: 0 undo steps recorded
  EXPECT_FALSE(editor_.IsDocumentModified(file));
  editor_.SetCursorTextPos(QPoint(0, 0));
  editor_.SetLineHighlight(CSrcLoc(file, 2), QColor(Qt::red));
  Key(Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_TRUE(editor_.IsDocumentModified(file));
  EXPECT_EQ(editor_.GetLineHighlights().value(2), QColor(Qt::red).rgb()) << "the PC line keeps its colour";
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(editor_.IsDocumentModified(file)) << "every edit undone";
  EXPECT_EQ(editor_.GetLine(0).text.toString(), "line 1");

  // The edits stay with the file while another one is shown.
  Key(Qt::Key_B, Qt::NoModifier, "b");
  editor_.SetText("int other;\n", other);
  EXPECT_TRUE(editor_.IsDocumentModified(file));
  EXPECT_FALSE(editor_.IsDocumentModified(editor_.GetFileNo()));
  EXPECT_EQ(editor_.GetEditedText(kSrcEditPath), "bline 1\nline 2\nline 3\n");
  EXPECT_EQ(editor_.GetEditedText(other), QString());
  // Saved while not shown: judged by its own buffer, not the one shown.
  editor_.OnDocumentSaved(file);
  EXPECT_FALSE(editor_.IsDocumentModified(file));
  editor_.SetText("whatever was read", kSrcEditPath);
  EXPECT_EQ(editor_.GetText(), "bline 1\nline 2\nline 3\n");

  // Dropped once; a second drop says nothing.
  QSignalSpy state(&editor_, &CSourceEditor::DocumentStateChanged);
  editor_.DiscardChanges(file);
  editor_.DiscardChanges(file);
  ASSERT_EQ(state.size(), 1);
  EXPECT_EQ(state.at(0).at(0).value<U32>(), file);
  EXPECT_FALSE(state.at(0).at(1).toBool());
  EXPECT_FALSE(editor_.HasEditBuffer(file));
  EXPECT_EQ(editor_.GetEditedText(kSrcEditPath), QString());

  // Clear keeps the edits, Reset drops them.
  Key(Qt::Key_C, Qt::NoModifier, "c");
  editor_.Clear();
  EXPECT_TRUE(editor_.HasEditBuffer(file));
  editor_.Reset();
  EXPECT_FALSE(editor_.HasEditBuffer(file));
  EXPECT_FALSE(editor_.IsDocumentModified(file));
}

TEST_F(SrcEditView, EditingPermission)
{
  enum { kNoQuestion = -1 };
  const struct {
    const char* name;
    int restriction;
    bool connected;
    int answer;  // the button of the question, or none asked
    bool consumed;
    int questions;  // after two keys
  } cases[] = {
      {"free", 0, false, kNoQuestion, true, 0},
      {"never", 2, false, kNoQuestion, false, 0},
      {"not while debugging, connected", 1, true, kNoQuestion, false, 0},
      {"not while debugging, not connected", 1, false, kNoQuestion, true, 0},
      {"connected, continued", 0, true, QDialogButtonBox::Yes, true, 1},
      {"connected, not continued", 0, true, QDialogButtonBox::No, false, 2},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs_.Set(PREF_RESTRICT_SRC_EDIT, c.restriction);
    CDevice::Instance()->Connected = c.connected;
    // A file of its own: confirmations last as long as the editor.
    const QString path = QStringLiteral("/src/permission%1.c").arg(++file);
    editor_.SetText("abc\ndef\n", path);
    editor_.SetCursorTextPos(QPoint(0, 0));
    QStringList questions;
    ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
      questions << box->GetText();
      box->GetButtonBox()->button(static_cast<QDialogButtonBox::StandardButton>(c.answer))->click();
    });
    EXPECT_EQ(Key(Qt::Key_X, Qt::NoModifier, "x"), c.consumed);
    EXPECT_EQ(Key(Qt::Key_Y, Qt::NoModifier, "y"), c.consumed);
    EXPECT_EQ(questions.size(), c.questions);
    if (!questions.isEmpty()) {
      EXPECT_TRUE(questions.at(0).startsWith("You are about to edit this document.")) << questions.at(0).toStdString();
    }
    EXPECT_EQ(editor_.GetLine(0).text.toString(), c.consumed ? "xyabc" : "abc");
    EXPECT_EQ(editor_.HasEditBuffer(editor_.GetFileNo()), c.consumed);
    // Moving around is no edit.
    EXPECT_TRUE(Key(Qt::Key_Right));
  }

  // The "File not found" notice has no file to edit.
  prefs_.Set(PREF_RESTRICT_SRC_EDIT, 0);
  CDevice::Instance()->Connected = false;
  editor_.SetText("File not found:\n\n/src/gone.c", QString());
  editor_.SetCursorTextPos(QPoint(0, 0));
  EXPECT_FALSE(Key(Qt::Key_X, Qt::NoModifier, "x"));
  EXPECT_EQ(editor_.GetLine(0).text.toString(), "File not found:");
}

}  // namespace
