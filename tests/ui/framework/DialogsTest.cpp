// The shared dialog pieces, answered by timers: the dialog base's stored
// result, the keyboard service's editing keys, the input dialog's title and
// answers, and the spin box's digit groups.
#include "core/NumberText.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/Dialog.h"
#include "ui/framework/Input.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/SpinBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>

namespace {

// Checks dialogs, key handling and number entry by acting as the user would. A modal dialog blocks
// in exec(), GetText() or GetItem(), so its ModalAnswer is set up first and acts on the dialog
// while that call is still running. Key events are either handed to CInput's static helpers
// directly or sent through the application, after which the state CInput remembers is read. That
// state and the decimal block separator outlive a single test, so the tests that change Shift or
// the separator put them back. PressEscape() delivers its key synchronously and serves as one of
// the ways to close a dialog.
void PressEscape(QWidget* w)
{
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &escape);
}

TEST(Dialog, StoredResultByTheWayItClosed)
{
  // Escape is told apart from the other refusals: it stores 2, while reject() and the close button
  // both leave 0.
  const struct {
    const char* how;
    std::function<void(CDialog*)> close;
    int result;
  } cases[] = {{"Escape", PressEscape, 2},
               {"close button", [](CDialog* d) { d->close(); }, 0},
               {"accepted", [](CDialog* d) { d->accept(); }, 1},
               {"rejected", [](CDialog* d) { d->reject(); }, 0}};
  for (const auto& c : cases) {
    CDialog dialog;
    // Must exist before exec(), which returns only once the dialog has been closed.
    ModalAnswer<CDialog> answer(c.close);
    dialog.exec();
    EXPECT_EQ(answer.Shown(), 1) << c.how;
    EXPECT_FALSE(dialog.isVisible()) << c.how;
    // The dialog is closed but still alive on the stack, so its result can be read after exec().
    EXPECT_EQ(dialog.GetResult(), c.result) << c.how;
  }
}

TEST(Input, EditingKeys)
{
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  // An AltGr character arrives with both Control and Alt set. It has to count as typing although
  // Alt+Q, with Alt alone, does not.
  const Qt::KeyboardModifiers altGr = Qt::ControlModifier | Qt::AltModifier;
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // The text the key press carries. With Control it is a control character given by the letter's
    // place in the alphabet: V is the 22nd letter, hence 0x16, and C the 3rd, hence 0x03. Both
    // carry one, yet just Ctrl+V edits, so the text alone cannot decide.
    QString text;
    bool editing;
  } cases[] = {
    {"Delete", Qt::Key_Delete, Qt::NoModifier, "", true},  // a standard binding
    {"Ctrl+V", Qt::Key_V, ctrl, QString(QChar(0x16)), true},
    {"a letter", Qt::Key_A, Qt::NoModifier, "a", true},  // it changes the sample text
    {"a capital", Qt::Key_A, Qt::ShiftModifier, "A", true},
    {"Ctrl+C", Qt::Key_C, ctrl, QString(QChar(0x03)), false},  // a command shortcut
    {"Alt+Q", Qt::Key_Q, Qt::AltModifier, "q", false},
    {"an AltGr character", Qt::Key_At, altGr, "@", true},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QString(QChar(0x08)), true},
    {"cursor left", Qt::Key_Left, Qt::NoModifier, "", false},
    {"F5", Qt::Key_F5, Qt::NoModifier, "", false},
  };
  for (const auto& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
    EXPECT_EQ(CInput::IsEditingKey(&event), c.editing) << c.name;
  }
  EXPECT_FALSE(CInput::IsEditingKey(nullptr));
}

TEST(Input, Modifiers)
{
  const struct {
    Qt::KeyboardModifiers modifiers;
    bool ctrl, shift, alt;
  } cases[] = {{Qt::NoModifier, false, false, false},
               {Qt::ControlModifier, true, false, false},
               {Qt::ShiftModifier | Qt::AltModifier, false, true, true},
               {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, true, true, true}};
  for (const auto& c : cases) {
    // Built but never sent: the helpers read the modifiers from the event itself, not from the
    // state CInput remembers.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_X, c.modifiers);
    EXPECT_EQ(CInput::IsCtrlPressed(&event), c.ctrl);
    EXPECT_EQ(CInput::IsShiftPressed(&event), c.shift);
    EXPECT_EQ(CInput::IsAltPressed(&event), c.alt);
  }
  EXPECT_FALSE(CInput::IsCtrlPressed(nullptr));
  EXPECT_FALSE(CInput::IsShiftPressed(nullptr));
  EXPECT_FALSE(CInput::IsAltPressed(nullptr));
}

TEST(Input, AutoRepeatOfTheLastKeyEvent)
{
  CInput* input = CInput::Instance();
  EXPECT_EQ(CInput::Instance(), input);
  // Never shown. sendEvent() delivers to it directly, so neither focus nor visibility matters.
  QWidget target;
  const struct {
    QEvent::Type type;
    // The last key event decides, press or release alike: a repeated release sets the flag and a
    // plain one clears it.
    bool autoRepeat;
  } events[] = {{QEvent::KeyPress, true}, {QEvent::KeyRelease, true}, {QEvent::KeyRelease, false},
                {QEvent::KeyPress, true}, {QEvent::KeyPress, false}};
  for (const auto& e : events) {
    QKeyEvent event(e.type, Qt::Key_Down, Qt::NoModifier, QString(), e.autoRepeat);
    QApplication::sendEvent(&target, &event);
    EXPECT_EQ(input->IsAutoRepeat(), e.autoRepeat);
  }
  // Other events leave it alone.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(&target, &repeat);
  QEvent other(QEvent::FocusIn);
  QApplication::sendEvent(&target, &other);
  EXPECT_TRUE(input->IsAutoRepeat());
}

TEST(Input, ShiftOfTheLastKeyEvent)
{
  // The result is dropped. The call makes sure the instance exists before the first event, as the
  // checks below use the static IsShiftDown().
  CInput::Instance();
  QWidget target;
  // Shift's own events may or may not carry its modifier: its press holds
  // it and its release lets go either way.
  const struct {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    // For keys other than Shift the modifier of the event decides. The last two rows show it
    // correcting the state without an event of Shift itself: A pressed with the modifier sets it,
    // A released without it clears it.
    bool shift;
  } events[] = {
    {QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, true},
    {QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier, true},
    {QEvent::KeyRelease, Qt::Key_Down, Qt::ShiftModifier, true},
    {QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, false},
    {QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, false},
    {QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, true},
    {QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier, true},
    {QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier, false},
    {QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::AltModifier, true},
    {QEvent::KeyRelease, Qt::Key_A, Qt::AltModifier, false},
  };
  for (const auto& e : events) {
    QKeyEvent event(e.type, e.key, e.modifiers);
    QApplication::sendEvent(&target, &event);
    // The pointer difference is the row's index, printed when the check fails.
    EXPECT_EQ(CInput::IsShiftDown(), e.shift) << &e - events;
  }
  // Other events leave it alone, even those carrying modifiers.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(&target, &press);
  // Carries no modifier while Shift counts as held, so the state would drop to false if mouse
  // events were read.
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &click);
  EXPECT_TRUE(CInput::IsShiftDown());
  // Leaves Shift released for the tests that run after this one, since the state is shared.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(&target, &release);
}

TEST(InputDialog, TitleFromTheActionText)
{
  // The mnemonic "&" and the closing dots of a menu text are dropped; a text without dots loses
  // just its "&".
  const struct {
    const char* text;
    const char* title;
  } cases[] = {{"&Go To Time...", "Go To Time"}, {"Set &Interval", "Set Interval"}, {"", ""}};
  for (const auto& c : cases) {
    CInputDialog dialog;
    dialog.SetTitle(c.text);
    EXPECT_EQ(dialog.windowTitle(), c.title);
  }
}

TEST(InputDialog, TheFormAfterConstruction)
{
  CInputDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Input");
  EXPECT_EQ(dialog.GetResult(), 0) << "no stored result: the dialog's own";
  // isHidden() and not isVisible(): the dialog has not been shown, so isVisible() would be false
  // for all its children. isHidden() tells which ones were hidden explicitly.
  EXPECT_FALSE(dialog.GetLineEdit()->isHidden());
  EXPECT_TRUE(dialog.GetComboBox()->isHidden());
  EXPECT_TRUE(dialog.GetCheckBox()->isHidden());
  EXPECT_TRUE(dialog.findChild<QWidget*>("frameHelp")->isHidden());
  auto* group = dialog.findChild<QGroupBox*>("groupBox");
  // An empty label hides the group box altogether, and a later label brings it back.
  dialog.SetLabel("");
  EXPECT_TRUE(group->isHidden());
  dialog.SetLabel("Time:");
  EXPECT_FALSE(group->isHidden());
  EXPECT_EQ(group->title(), "Time:");
  dialog.SetButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  const QList<QAbstractButton*> buttons = dialog.GetButtonBox()->buttons();
  ASSERT_EQ(buttons.size(), 3);
  for (const QAbstractButton* b : buttons)
    EXPECT_EQ(b->minimumWidth(), buttons.first()->minimumWidth());

  QStringList changed;
  QObject::connect(&dialog, &CInputDialog::TextValueChanged, [&changed](const QString& t) { changed.append(t); });
  // Disabled by hand so that the check below can see SetTextValue() enabling it again.
  dialog.GetButtonBox()->button(QDialogButtonBox::Ok)->setEnabled(false);
  dialog.SetTextValue("12");
  // One change of the text gives exactly one signal.
  EXPECT_EQ(changed, QStringList{"12"});
  EXPECT_TRUE(dialog.GetButtonBox()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST(InputDialog, HelpTextWidensAndHeightens)
{
  CInputDialog plain;
  // The hint of an untouched dialog is the baseline for both directions: help text must exceed it,
  // and clearing the help must return to exactly this size.
  const QSize designed = plain.sizeHint();
  CInputDialog helped;
  helped.SetHelpText("A help text with a line long enough to widen the dialog beyond its own design\n"
                     "second line\nthird line");
  EXPECT_FALSE(helped.findChild<QWidget*>("frameHelp")->isHidden());
  EXPECT_GT(helped.sizeHint().width(), designed.width());
  EXPECT_GT(helped.sizeHint().height(), designed.height());
  helped.SetHelpText("");
  EXPECT_TRUE(helped.findChild<QWidget*>("frameHelp")->isHidden());
  EXPECT_EQ(helped.sizeHint(), designed);
}

// Only the accepting button gives the text; every other way out gives "".
TEST(InputDialog, AnswersOfGetTextAndGetItem)
{
  const struct {
    const char* how;
    std::function<void(CInputDialog*)> close;
    bool accepted;
  } cases[] = {{"OK", [](CInputDialog* d) { d->GetButtonBox()->button(QDialogButtonBox::Ok)->click(); }, true},
               {"Cancel", [](CInputDialog* d) { d->GetButtonBox()->button(QDialogButtonBox::Cancel)->click(); },
                false},
               {"Escape", PressEscape, false},
               {"close button", [](CInputDialog* d) { d->close(); }, false}};
  // Each way of closing is run twice on a fresh dialog, once with the line edit and once with the
  // list.
  for (const auto& c : cases) {
    {
      CInputDialog dialog;
      dialog.SetTextValue("100 ms");
      // Both flags start at the value that fails, so a callback that never runs cannot pass the
      // checks.
      bool selected = false;
      bool comboShown = true;
      // Runs while GetText() is waiting. Visibility and selection have to be captured here, as the
      // dialog is closed again once the call returns.
      ModalAnswer<CInputDialog> answer([&](CInputDialog* d) {
        selected = d->GetLineEdit()->selectedText() == "100 ms";
        comboShown = d->GetComboBox()->isVisible();
        // Replaces the preset text, so an accepted dialog must return what was entered and a
        // refused one neither of the two texts.
        d->GetLineEdit()->setText("2.5 s");
        c.close(d);
      });
      EXPECT_EQ(dialog.GetText(), c.accepted ? "2.5 s" : "") << c.how;
      EXPECT_EQ(answer.Shown(), 1) << c.how;
      EXPECT_TRUE(selected) << c.how;
      EXPECT_FALSE(comboShown) << c.how;
    }
    {
      CInputDialog dialog;
      dialog.SetItems({"1 ms", "10 ms", "100 ms"}, 0);
      bool lineShown = true;
      ModalAnswer<CInputDialog> answer([&](CInputDialog* d) {
        lineShown = d->GetLineEdit()->isVisible();
        // Moves away from the initial index 0, so "100 ms" can come only from this choice and not
        // from the preset "1 ms".
        d->GetComboBox()->setCurrentIndex(2);
        c.close(d);
      });
      EXPECT_EQ(dialog.GetItem(), c.accepted ? "100 ms" : "") << c.how;
      EXPECT_FALSE(lineShown) << c.how;
    }
  }
}

class SpinBox : public testing::Test {
protected:
  // The separator is a global setting, so it is put back after each test, also when a check has
  // failed.
  void TearDown() override { SetDecBlockSeparator(m_Separator); }

private:
  // Initialised when the fixture is constructed, which happens anew for each test and before its
  // body changes the separator.
  const QChar m_Separator = GetDecBlockSeparator();
};

TEST_F(SpinBox, DigitGroupsWithTheDecimalBlockSeparator)
{
  // Digits are grouped in threes from the right and the minus sign is not counted: -1234 becomes
  // "-1:234", while 999 needs no separator.
  const struct {
    QChar separator;
    int value;
    QString text;
  } cases[] = {{' ', 1234567, "1 234 567"},
               {',', 1234567, "1,234,567"},
               {QChar(0x2008), 1234567, QString("1\u2008234\u2008567")},
               {':', -1234, "-1:234"},
               {' ', 999, "999"},
               {' ', 0, "0"}};
  for (const auto& c : cases) {
    SetDecBlockSeparator(c.separator);
    CSpinBox box;
    // A fixed locale keeps the machine's own out of the result. English groups with a comma, so
    // the rows with other separators show that the setting wins over the locale.
    box.setLocale(QLocale(QLocale::English));
    // Has to come before setValue(): a spin box clamps to its range, which is 0 to 99 by default,
    // and 1234567 would become 99.
    box.setRange(-10000000, 10000000);
    box.setValue(c.value);
    EXPECT_EQ(box.text(), c.text);
  }
}

TEST_F(SpinBox, TypedGroupsReadBack)
{
  SetDecBlockSeparator(' ');
  CSpinBox box;
  box.setLocale(QLocale(QLocale::English));
  box.setRange(0, 10000000);
  box.setValue(5);
  auto* edit = box.findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setText("2 345 678");
  // Makes the box read the text now, without Enter or a loss of focus.
  box.interpretText();
  EXPECT_EQ(box.value(), 2345678);
  EXPECT_EQ(box.text(), "2 345 678");
  // The leading 12 is not taken on its own: the text as a whole is refused and the value read
  // before stays.
  edit->setText("12x");
  box.interpretText();
  EXPECT_EQ(box.value(), 2345678) << "unreadable text changes nothing";
}

}  // namespace
