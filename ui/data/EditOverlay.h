// The one-line editor a memory window lays over a hexadecimal item while
// the user types into it: as many digits as the item has, closed by
// Return (accepted), Escape, Up or Down (dropped), focus loss, or typing
// past the last digit (completed, the extra digit kept as the result so
// that the edit goes on at the next item).
#pragma once

#include "core/Types.h"

#include <QLineEdit>

class QKeyEvent;

class CEditOverlay : public QLineEdit {
  Q_OBJECT

public:
  explicit CEditOverlay(QWidget* parent);

  // Digits of the item: the mask and the length.
  void PrepareEdit(int digits);
  void ResetEdit();
  QString GetResultText() const { return m_ResultText; }
  bool IsAccepted() const { return m_Accepted; }
  bool IsCompleted() const { return m_Completed; }
  bool IsClosed() const { return m_IsClosed; }
  U32 GetItemAddress() const { return m_ItemAddress; }
  void SetItemAddress(U32 address) { m_ItemAddress = address; }
  void SetAccepted(bool accepted) { m_Accepted = accepted; }
  void SetCompleted(bool completed) { m_Completed = completed; }

signals:
  void Closed();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A click elsewhere ends the edit, whether or not every digit is there.
  void focusOutEvent(QFocusEvent* event) override;

private slots:
  void OnEditingFinished();
  void OnCursorPosChanged(int oldPos, int newPos);
  void OnTextChanged(const QString& text);

private:
  bool OnKeyPressed(QKeyEvent* event);

  QString m_SavedText;
  bool m_Accepted = false;
  bool m_Completed = false;
  bool m_IsClosed = true;
  QString m_ResultText;
  U32 m_ItemAddress = 0;
};
