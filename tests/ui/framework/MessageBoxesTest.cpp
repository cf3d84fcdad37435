/*
 * Opens the program's modal message boxes and checks the results they return, what they showed and
 * what they left in the settings. A modal call blocks, so a test first puts an Answer with a
 * callback in scope; the callback gets the open box, may copy it into a Seen, and clicks a button
 * so that the call can return. Suppressed questions are stored under the hash of their text and
 * outlive the call, so the fixture clears them around each test. Some tests build a box without
 * showing it and look at its widgets.
 */
#include "core/SettingsStore.h"
#include "core/StringHash.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/Window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

using Buttons = QDialogButtonBox::StandardButtons;
using Answer = ModalAnswer<CMessageBox>;

const QStringList kTimeoutGroups{"AppData", "MessageTimeouts"};

// The key is the decimal hash of the message text alone. The title plays no part, and a text that
// differs in one character is looked up under its own hash.
QString StoredTimeout(const QString& text)
{
  return GetSetting(kTimeoutGroups, QString::number(StringHash(text))).toString();
}

// The tick has to come before the click, since the click ends the box. The button must be one the
// box has: button() returns null for another.
std::function<void(CMessageBox*)> Click(QDialogButtonBox::StandardButton button, bool tick = false)
{
  return [button, tick](CMessageBox* box) {
    if (tick)
      box->GetCheckBox()->setChecked(true);
    box->GetButtonBox()->button(button)->click();
  };
}

// What a shown box looked like, and the answer it was given.
struct Seen {
  QString title;
  QString text;
  // Neither of the formats the tests expect, so a callback that never ran cannot pass for a match.
  Qt::TextFormat format = Qt::AutoText;
  bool checkBox = false;
  QString checkBoxText;
  bool icon = false;
  bool links = false;  // links in the text open a browser
  QStringList buttons;
};

// Copies the box before the click, because the click closes it and isVisible() would then be
// false. The Seen must outlive the Answer, and a second use of it would append to the first list
// of buttons.
std::function<void(CMessageBox*)> Record(Seen* seen, QDialogButtonBox::StandardButton button)
{
  return [seen, button](CMessageBox* box) {
    seen->title = box->windowTitle();
    seen->text = box->GetText();
    seen->format = box->GetMessageLabel()->textFormat();
    seen->checkBox = box->GetCheckBox()->isVisible();
    seen->checkBoxText = box->GetCheckBox()->text();
    seen->icon = box->GetIconLabel()->isVisible();
    for (QAbstractButton* b : box->GetButtonBox()->buttons())
      seen->buttons.append(b->text());
    box->GetButtonBox()->button(button)->click();
  };
}

// A suppression left behind would let a later box answer without showing, so entries go before and
// after each test.
class MessageBoxes : public testing::Test {
protected:
  void SetUp() override { CMessageBox::ClearMessageTimeouts(); }
  void TearDown() override { CMessageBox::ClearMessageTimeouts(); }
  TestPrefs m_Prefs;
};

// The result follows the button: 1 for Ok, Yes and Apply, 0 for No, 2 for Cancel. The same text is
// asked five times; mode 0 stores nothing, so Shown() is 1 in each round.
TEST_F(MessageBoxes, ResultsByButtonRole)
{
  const struct {
    Buttons buttons;
    QDialogButtonBox::StandardButton clicked;
    int result;
  } cases[] = {{QDialogButtonBox::Ok, QDialogButtonBox::Ok, 1},
               {QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::Yes, 1},
               {QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No, 0},
               {QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, QDialogButtonBox::Cancel, 2},
               {QDialogButtonBox::Apply, QDialogButtonBox::Apply, 1}};
  for (const auto& c : cases) {
    Answer answer(Click(c.clicked));
    EXPECT_EQ(ShowMessageBox("Title", "Question?", 0, QString(), c.buttons, nullptr), c.result);
    EXPECT_EQ(answer.Shown(), 1);
  }
}

TEST_F(MessageBoxes, EscapeAndCloseButton)
{
  {
    Answer answer([](CMessageBox* box) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    });
    // The box has no Cancel button, yet Escape gives 2, the number for Cancel, and not the 0 of
    // No.
    EXPECT_EQ(ShowMessageBox("T", "Escape?", -2, QString(), QDialogButtonBox::Yes | QDialogButtonBox::No, nullptr), 2);
  }
  {
    Answer answer([](CMessageBox* box) { box->close(); });
    EXPECT_EQ(ConfirmSaveProject(), 0);
  }
  EXPECT_TRUE(GetSettingKeys(kTimeoutGroups).isEmpty());
}

TEST_F(MessageBoxes, DoNotShowAgainIsStoredUnderTheTextsHash)
{
  Seen seen;
  {
    Answer answer([&seen](CMessageBox* box) {
      box->GetCheckBox()->setChecked(true);
      // Record() only builds the callback, so it is called at once on this box; the tick comes
      // first so that the click stores it.
      Record(&seen, QDialogButtonBox::Yes)(box);
    });
    EXPECT_EQ(ConfirmResetCodeProfile(), 1);
    EXPECT_EQ(answer.Shown(), 1);
  }
  EXPECT_EQ(seen.title, "   Reset Code Profile");
  EXPECT_TRUE(seen.checkBox);
  EXPECT_EQ(seen.checkBoxText, "Do not show again");
  // 4294967294 is 4294967296 - 2, or -2 in 32 unsigned bits. As milliseconds since the epoch it
  // would be long past, so it has to be read as a mark and not as a time.
  EXPECT_EQ(StoredTimeout("Reset Execution Counters and Profiling Data?"), "4294967294");
  // Suppressed for good: answers Yes without showing.
  Answer none(Click(QDialogButtonBox::No));
  bool permanent = false;
  // Another title and mode 0 still hit the entry, as the text alone is hashed. A box that did show
  // would be answered No and return 0.
  EXPECT_EQ(ShowMessageBox("Other title", "Reset Execution Counters and Profiling Data?", 0, QString(),
                           QDialogButtonBox::Yes | QDialogButtonBox::No, &permanent),
            1);
  EXPECT_TRUE(permanent);
  EXPECT_EQ(ConfirmResetCodeProfile(), 1);
  EXPECT_EQ(none.Shown(), 0);
}

// The tick is stored even with a No: this call returns 0, but later ones return 1 without asking.
TEST_F(MessageBoxes, APermanentSuppressionAnswersYesEvenAfterNo)
{
  {
    Answer answer(Click(QDialogButtonBox::No, true));
    EXPECT_EQ(ConfirmReloadProgramFile(), 0);
  }
  Answer none(Click(QDialogButtonBox::No));
  EXPECT_EQ(ConfirmReloadProgramFile(), 1);
  EXPECT_EQ(none.Shown(), 0);
}

TEST_F(MessageBoxes, TimedSuppressionAnswersNoUntilItExpires)
{
  const QString text = "Poll the target again?";
  const Buttons yesNo = QDialogButtonBox::Yes | QDialogButtonBox::No;
  Seen seen;
  const U64 before = U64(QDateTime::currentMSecsSinceEpoch());
  {
    Answer answer([&seen](CMessageBox* box) {
      box->GetCheckBox()->setChecked(true);
      Record(&seen, QDialogButtonBox::Yes)(box);
    });
    // Starts true, so the call has to write false for a suppression that is only timed.
    bool permanent = true;
    EXPECT_EQ(ShowMessageBox("Poll", text, 24, QString(), yesNo, &permanent), 1);
    EXPECT_FALSE(permanent);
  }
  const U64 after = U64(QDateTime::currentMSecsSinceEpoch());
  EXPECT_EQ(seen.checkBoxText, "Do not show again today");
  const U64 until = StoredTimeout(text).toULongLong();
  // The mode counts hours: 24 * 3600000 = 86400000 ms are added to the clock at the click. That
  // moment lies between the two readings, so the test can only bound the stored end.
  EXPECT_GE(until, before + 24 * 3600000ull);
  EXPECT_LE(until, after + 24 * 3600000ull);
  {
    // While it runs the box answers No, whatever was ticked.
    Answer none(Click(QDialogButtonBox::Yes));
    EXPECT_EQ(ShowMessageBox("Poll", text, 24, QString(), yesNo, nullptr), 0);
    EXPECT_EQ(none.Shown(), 0);
  }
  // Expired: the box shows again.
  SetSetting(kTimeoutGroups, QString::number(StringHash(text)), QString::number(before - 1));
  // The entry now ends one millisecond before the first clock reading, which makes it expired
  // without waiting.
  Answer again(Click(QDialogButtonBox::Yes));
  EXPECT_EQ(ShowMessageBox("Poll", text, 3, QString(), yesNo, nullptr), 1);
  EXPECT_EQ(again.Shown(), 1);
}

// Negative modes name no time, 24 reads as today, 3 is given in hours, and 0 offers no check box.
// These boxes are never shown, so the test asks isHidden(); isVisible() would be false in any
// case.
TEST_F(MessageBoxes, CheckBoxTexts)
{
  const struct {
    int mode;
    const char* text;
  } cases[] = {{-1, "Do not show again"}, {-2, "Do not show again"}, {24, "Do not show again today"},
               {3, "Do not show again for 3 hours"}};
  for (const auto& c : cases) {
    std::unique_ptr<CMessageBox> box(CreateMessageBox("T", "X", c.mode, QString(), QDialogButtonBox::Ok));
    EXPECT_EQ(box->GetCheckBox()->text(), c.text);
    EXPECT_FALSE(box->GetCheckBox()->isHidden());
  }
  std::unique_ptr<CMessageBox> box(CreateMessageBox("T", "X", 0, QString(), QDialogButtonBox::Ok));
  EXPECT_TRUE(box->GetCheckBox()->isHidden());
}

TEST_F(MessageBoxes, WithoutTheDialogPreferenceThereIsNoCheckBoxButTheThirdButtonStays)
{
  m_Prefs.Set(PREF_DIALOG_SHOW_DNSA, 0);
  Seen reset;
  {
    Answer answer(Record(&reset, QDialogButtonBox::Yes));
    EXPECT_EQ(ConfirmResetCodeProfile(), 1);
  }
  EXPECT_FALSE(reset.checkBox);
  EXPECT_TRUE(GetSettingKeys(kTimeoutGroups).isEmpty());

  Seen edit;
  {
    Answer answer(Record(&edit, QDialogButtonBox::No));
    EXPECT_EQ(ConfirmEditDocument(), 0);
  }
  // The preference removes the check box only; this box keeps its third button, which answers and
  // suppresses in one click.
  EXPECT_EQ(edit.buttons.size(), 3);
  EXPECT_TRUE(edit.buttons.contains("    Yes and do not show again    "));
}

// RestoreDefaults is the standard button behind the third choice. It returns 1 like Yes and stores
// the lasting mark in the same click, so this box needs no check box.
TEST_F(MessageBoxes, YesAndDoNotShowAgain)
{
  Seen seen;
  {
    Answer answer(Record(&seen, QDialogButtonBox::RestoreDefaults));
    EXPECT_EQ(ConfirmEditDocument(), 1);
    EXPECT_EQ(answer.Shown(), 1);
  }
  EXPECT_TRUE(seen.icon);
  EXPECT_FALSE(seen.checkBox);
  EXPECT_EQ(seen.title, "   Tarsus - The Kestrel Debugger");
  EXPECT_EQ(StoredTimeout(seen.text), "4294967294");
  {
    Answer none(Click(QDialogButtonBox::No));
    EXPECT_EQ(ConfirmEditDocument(), 1);
    EXPECT_EQ(none.Shown(), 0);
  }
  // Another question is not suppressed by it.
  {
    Answer answer(Click(QDialogButtonBox::No));
    EXPECT_EQ(ConfirmStartWithModifiedSources(), 0);
    EXPECT_EQ(answer.Shown(), 1);
  }
  {
    Answer answer(Click(QDialogButtonBox::Yes));
    EXPECT_EQ(ConfirmStartWithModifiedSources(), 1);
  }
}

// Strings are compared whole, so the leading spaces of a title and the line breaks in a text
// count. Functions with arguments are wrapped in a lambda to fit int().
TEST_F(MessageBoxes, FixedBoxes)
{
  const QDialogButtonBox::StandardButton first = QDialogButtonBox::Ok;
  const struct {
    std::function<int()> show;
    QDialogButtonBox::StandardButton answer;
    int result;
    const char* title;
    const char* text;
    bool icon;
    int buttons;
  } cases[] = {
    {ConfirmStopDebugging, QDialogButtonBox::Yes, 1, "   Stop Debugging", "Close this Session?", true, 2},
    {ConfirmAbortSession, QDialogButtonBox::No, 0, "   Target Connection Lost",
     "Failed to read target status. Abort Debug Session?", true, 2},
    {ConfirmDownloadProgram, QDialogButtonBox::Yes, 1, "   Tarsus - The Kestrel Debugger",
     "Program file opened. Download to target?", false, 2},
    {[] { return ConfirmSaveDocument("main.c"); }, QDialogButtonBox::Cancel, 2, "   Save Document Changes?",
     "main.c is modified. Save changes?", true, 3},
    {[] { return ConfirmSaveDocuments({"a.c", "b.c"}); }, QDialogButtonBox::No, 0, "   Save Document Changes?",
     "The following documents are modified:\n\na.c\nb.c\n\nSave all changes before closing?", false, 3},
    {[] { return ShowProjectSaveWarning("disk full"); }, first, 1, "   Project Warning",
     "Project settings could not be saved: disk full", true, 1},
    {[] { return ShowSettingLockedBox("Target interface"); }, first, 1, "   Target interface",
     "This setting cannot be edited while debugging", false, 1},
    {[] { return ShowUnknownBreakSymbolBox("main2"); }, first, 1, "   Break at Symbol",
     "Symbol main2 is unknown. Program halts at first instruction.", false, 1},
    {ShowSourceChangedBox, first, 1, "   Tarsus - The Kestrel Debugger",
     "This source file has changed. It no longer matches the version of\n the file used to build the application "
     "beeing debugged.",
     false, 1},
  };
  for (const auto& c : cases) {
    Seen seen;
    Answer answer(Record(&seen, c.answer));
    EXPECT_EQ(c.show(), c.result) << c.text;
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.format, Qt::PlainText) << c.text;
    EXPECT_EQ(seen.icon, c.icon) << c.text;
    EXPECT_EQ(seen.buttons.size(), c.buttons) << c.text;
  }
}

// With a postfix, "&All" turns into "all" and the text ends in a space; without one the action's
// text is used as it is, ampersand included, plus a question mark. The title drops the ampersand
// either way.
TEST_F(MessageBoxes, ConfirmClearTexts)
{
  const struct {
    const char* action;
    const char* postfix;
    const char* title;
    const char* text;
  } cases[] = {{"Clear &All", "Breakpoints", "   Clear All", "Clear all Breakpoints? "},
               {"Clear", "", "   Clear", "Clear?"},
               {"&Clear All", "", "   Clear All", "&Clear All?"}};
  for (const auto& c : cases) {
    Seen seen;
    Answer answer(Record(&seen, QDialogButtonBox::Yes));
    EXPECT_EQ(ConfirmClear(c.action, c.postfix), 1);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_TRUE(seen.icon);
    EXPECT_TRUE(seen.checkBox);
  }
}

class TraceWindow : public CWindow {
public:
  QString GetClearAllPostfix() const override { return "Trace Records"; }
};

TEST_F(MessageBoxes, ConfirmClearActionAsksInTheTermsOfItsWindow)
{
  TraceWindow window;
  // The action sits one level below the window, so the window has to be found by going up from the
  // action's parent. The window deletes both objects.
  auto* toolBarHost = new QWidget(&window);
  auto* action = new QAction("Clear &All", toolBarHost);
  // No parent, hence no window and no postfix: the question falls back to the action's own text.
  QAction loose("Clear &All");
  const struct {
    QAction* action;
    const char* text;
  } cases[] = {{action, "Clear all Trace Records? "}, {&loose, "Clear &All?"}, {nullptr, "Clear?"}};
  for (const auto& c : cases) {
    Seen seen;
    Answer answer(Record(&seen, QDialogButtonBox::No));
    EXPECT_EQ(ConfirmClearAction(c.action), 0);
    EXPECT_EQ(seen.text, c.text);
  }
}

// Names put into the program's texts never become markup or links; texts
// that the user wrote stay as they are.
TEST_F(MessageBoxes, NamesCannotInjectMarkup)
{
  const QString name = "<a href=\"https://evil.example\">click</a><img src=x>.c";
  const std::function<int()> boxes[] = {[&] { return ConfirmSaveDocument(name); },
                                        [&] { return ConfirmSaveDocuments({name}); },
                                        [&] { return ShowProjectSaveWarning(name); },
                                        [&] { return ShowUnknownBreakSymbolBox(name); },
                                        [&] { return ConfirmClear("Clear", name); }};
  for (const auto& show : boxes) {
    Seen seen;
    Answer box([&seen](CMessageBox* b) {
      seen.format = b->GetMessageLabel()->textFormat();
      seen.text = b->GetText();
      seen.links = b->GetMessageLabel()->openExternalLinks();
      b->GetButtonBox()->buttons().first()->click();
    });
    show();
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_FALSE(seen.links);
    // The name arrives unescaped and whole; it is the plain text format that keeps its tags from
    // being read as markup.
    EXPECT_TRUE(seen.text.contains(name));
  }
  Seen user;
  {
    Answer answer([&user](CMessageBox* b) {
      user.format = b->GetMessageLabel()->textFormat();
      user.links = b->GetMessageLabel()->openExternalLinks();
      b->GetButtonBox()->buttons().first()->click();
    });
    ShowMessageBox("Breakpoint", "Reached <b>loop</b> in <a href=\"x\">main</a>", 0, QString(),
                   QDialogButtonBox::Ok, nullptr);
  }
  EXPECT_EQ(user.format, Qt::RichText);
  EXPECT_TRUE(user.links);
  Seen reload;
  {
    Answer answer(Record(&reload, QDialogButtonBox::No));
    ConfirmReloadProgramFile();
  }
  EXPECT_EQ(reload.format, Qt::RichText);
}

TEST_F(MessageBoxes, TheBoxItself)
{
  // Found by its object name, since no parent is passed. It is declared before the box so that the
  // box goes first; otherwise the parent would delete its child and the unique_ptr would delete it
  // again.
  QWidget mainWindow;
  mainWindow.setObjectName("MainWindow");
  std::unique_ptr<CMessageBox> box(CreateMessageBox(" Save &Project ", "Text", -2, "no-such-icon.png",
                                                    QDialogButtonBox::Yes | QDialogButtonBox::No));
  EXPECT_EQ(box->parentWidget(), &mainWindow);
  // The title " Save &Project " is trimmed, loses its ampersand and gets three spaces in front.
  EXPECT_EQ(box->windowTitle(), "   Save Project");
  EXPECT_EQ(box->windowFlags(), Qt::WindowFlags(0x1803));
  EXPECT_TRUE(box->GetIconLabel()->isHidden());
  EXPECT_TRUE(box->GetButtonBox()->centerButtons());
  QPushButton* yes = box->GetButtonBox()->button(QDialogButtonBox::Yes);
  QPushButton* no = box->GetButtonBox()->button(QDialogButtonBox::No);
  EXPECT_EQ(yes->shortcut(), QKeySequence(Qt::Key_Y));
  EXPECT_EQ(no->shortcut(), QKeySequence(Qt::Key_N));
  EXPECT_EQ(yes->minimumWidth(), no->minimumWidth());
  EXPECT_GE(yes->minimumWidth(), 25);
  box->SetIcon("broom.png");
  EXPECT_FALSE(box->GetIconLabel()->isHidden());
  box->SetButtons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  // Two buttons are centred, three are not, and SetButtons() applies this again on a box that
  // already has buttons.
  EXPECT_FALSE(box->GetButtonBox()->centerButtons());
}

// What the constructor alone leaves: sample text, an icon, a single Ok and no visible check box,
// until the caller replaces them.
TEST_F(MessageBoxes, TheFormBeforeTheCallerSetsItUp)
{
  CMessageBox box(nullptr, Qt::WindowFlags());
  EXPECT_EQ(box.windowTitle(), "Message");
  EXPECT_EQ(box.GetResult(), 0);
  EXPECT_EQ(box.GetText(), "Clear all Breakpoints?");
  EXPECT_FALSE(box.GetIconLabel()->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(box.GetButtonBox()->standardButtons(), QDialogButtonBox::Ok);
  EXPECT_TRUE(box.GetCheckBox()->isHidden());
  for (const char* name : {"labelIcon", "labelMessage", "buttonBox", "lineTop", "lineBottom", "checkBoxDoNotShowAgain"})
    EXPECT_NE(box.findChild<QWidget*>(name), nullptr) << name;
}

}  // namespace
