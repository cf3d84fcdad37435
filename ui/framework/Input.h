// The process-wide keyboard service: whether the last key press or release
// was an auto-repeat and had Shift held, null-safe modifier tests, and
// whether a key event would change text, so that read-only views can refuse
// or redirect editing keys.
// GUI thread only.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QKeyEvent;

class CInput : public QObject {
  Q_OBJECT

public:
  // Created on first use, watching every event of the application; it lives
  // as long as the process.
  static CInput* Instance();

  bool IsAutoRepeat() const { return m_AutoRepeat; }
  // Shift held at the last key press or release the filter saw (its own
  // press and release included); false before the filter exists.
  static bool IsShiftDown();

  static bool IsCtrlPressed(const QKeyEvent* event);
  static bool IsShiftPressed(const QKeyEvent* event);
  static bool IsAltPressed(const QKeyEvent* event);

  // The standard keys that edit text, in the order they are checked.
  static QList<QKeySequence::StandardKey> GetEditingStandardKeys();
  // True for a standard editing binding, and for any key that changes a
  // sample text unless exactly one of Control and Alt is held (a command
  // shortcut); AltGr (both held) types characters.
  static bool IsEditingKey(const QKeyEvent* event);

protected:
  bool eventFilter(QObject* object, QEvent* event) override;

private:
  CInput() = default;

  bool m_AutoRepeat = false;
  bool m_ShiftDown = false;
};
