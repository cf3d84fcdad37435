/*
 * Remembers the keyboard state of the last key press or release in the application and decides
 * whether a key event would edit text. The single object is created on demand and works as an
 * event filter on the application, noting state while letting events through. The editing test
 * first compares the key with the standard bindings, then replays it into a hidden editor and
 * checks whether the text changed.
 */
#include "ui/framework/Input.h"

#include "core/ui/WidgetUtils.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace {

CInput* s_Instance = nullptr;

const char kSampleText[] = "w1 w2 w3 \n w4 w5 \n w6";

// Never shown; made with new, so it never outlives the application object.
QPlainTextEdit* ScratchEditor()
{
  // The QPointer turns null if the editor is destroyed, so the next call builds a new one instead
  // of returning a dangling pointer.
  static QPointer<QPlainTextEdit> editor;
  if (!editor) {
    editor = new QPlainTextEdit;
    editor->setObjectName("InputScratchEditor");
    editor->setAttribute(Qt::WA_DontShowOnScreen);
  }
  return editor;
}

bool HasModifier(const QKeyEvent* event, Qt::KeyboardModifier modifier)
{
  return event && event->modifiers().testFlag(modifier);
}

}  // namespace

CInput* CInput::Instance()
{
  // The application object must exist at the first call: the filter is installed only then.
  if (!s_Instance) {
    s_Instance = new CInput;
    if (QCoreApplication* app = QCoreApplication::instance())
      app->installEventFilter(s_Instance);
  }
  return s_Instance;
}

bool CInput::eventFilter(QObject* object, QEvent* event)
{
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    m_AutoRepeat = key->isAutoRepeat();
    // Platforms differ in whether Shift's own events carry its modifier.
    if (key->key() == Qt::Key_Shift)
      m_ShiftDown = event->type() == QEvent::KeyPress;
    else
      m_ShiftDown = key->modifiers().testFlag(Qt::ShiftModifier);
  }
  // The base class returns false, so the event still reaches its receiver.
  return QObject::eventFilter(object, event);
}

bool CInput::IsShiftDown()
{
  return s_Instance && s_Instance->m_ShiftDown;
}

bool CInput::IsCtrlPressed(const QKeyEvent* event)
{
  return HasModifier(event, Qt::ControlModifier);
}

bool CInput::IsShiftPressed(const QKeyEvent* event)
{
  return HasModifier(event, Qt::ShiftModifier);
}

bool CInput::IsAltPressed(const QKeyEvent* event)
{
  return HasModifier(event, Qt::AltModifier);
}

QList<QKeySequence::StandardKey> CInput::GetEditingStandardKeys()
{
  return {QKeySequence::Redo,
          QKeySequence::Undo,
          QKeySequence::Cut,
          QKeySequence::Paste,
          QKeySequence::Delete,
          QKeySequence::AddTab,
          QKeySequence::Replace,
          QKeySequence::DeleteStartOfWord,
          QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine,
          QKeySequence::InsertParagraphSeparator,
          QKeySequence::InsertLineSeparator};
}

bool CInput::IsEditingKey(const QKeyEvent* event)
{
  if (!event)
    return false;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Compared as key sequences: Qt orders the modifiers of a text its own way.
  const QKeySequence pressed =
      QKeySequence::fromString(KeyToShortcutText(event->key(), &modifiers), QKeySequence::PortableText);
  for (QKeySequence::StandardKey key : GetEditingStandardKeys()) {
    for (const QKeySequence& binding : QKeySequence::keyBindings(key)) {
      if (!binding.isEmpty() && binding == pressed)
        return true;
    }
  }
  // Ctrl+V has already matched Paste above; Ctrl alone with another key stops here.
  if (IsCtrlPressed(event) != IsAltPressed(event))
    return false;
  QPlainTextEdit* editor = ScratchEditor();
  // Refilled for each test, since the key tested before may have changed the text.
  editor->setPlainText(kSampleText);
  editor->document()->setModified(false);
  QTextCursor cursor = editor->textCursor();
  cursor.movePosition(QTextCursor::Start);
  // One character in, Backspace and Delete both have something to remove; at the very start
  // Backspace would change nothing.
  cursor.movePosition(QTextCursor::Right);
  editor->setTextCursor(cursor);
  QKeyEvent copy(event->type(), event->key(), modifiers, event->nativeScanCode(), event->nativeVirtualKey(),
                 event->nativeModifiers(), event->text(), event->isAutoRepeat(), event->count());
  // Straight to the editor: the application's filters (hot keys) must not
  // see the key a second time.
  static_cast<QObject*>(editor)->event(&copy);
  return editor->document()->isModified();
}
