#include "ui/data/EditOverlay.h"

#include <QFocusEvent>
#include <QKeyEvent>

CEditOverlay::CEditOverlay(QWidget* parent) : QLineEdit(parent)
{
  setObjectName(QStringLiteral("editOverlay"));
  setStyleSheet(QStringLiteral("QLineEdit {border: 1px solid dark gray; border-radius: 0px;}"));
  setMaxLength(maxLength() % 256);
  connect(this, &QLineEdit::editingFinished, this, &CEditOverlay::OnEditingFinished);
  connect(this, &QLineEdit::cursorPositionChanged, this, &CEditOverlay::OnCursorPosChanged);
  connect(this, &QLineEdit::textEdited, this, &CEditOverlay::OnTextChanged);
  installEventFilter(this);
  hide();
}

void CEditOverlay::PrepareEdit(int digits)
{
  ResetEdit();
  setInputMask(QString(digits, QLatin1Char('H')));
  setMaxLength(digits);
}

void CEditOverlay::ResetEdit()
{
  m_Accepted = false;
  m_Completed = false;
  m_ResultText.clear();
  m_ItemAddress = 0;
}

bool CEditOverlay::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == this && event->type() == QEvent::KeyPress)
    return OnKeyPressed(static_cast<QKeyEvent*>(event));
  return QLineEdit::eventFilter(watched, event);
}

void CEditOverlay::showEvent(QShowEvent* event)
{
  m_IsClosed = false;
  QLineEdit::showEvent(event);
}

void CEditOverlay::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  if (!m_IsClosed && event->reason() != Qt::PopupFocusReason)
    OnEditingFinished();
}

void CEditOverlay::OnEditingFinished()
{
  if (m_IsClosed)
    return;
  m_IsClosed = true;
  hide();
  emit Closed();
}

// Each way out closes the edit once: the focus loss of the hiding finds
// it closed, and the next item's edit may open from the Closed signal.
bool CEditOverlay::OnKeyPressed(QKeyEvent* event)
{
  if (m_IsClosed)
    return false;
  switch (event->key()) {
  case Qt::Key_Escape:
  case Qt::Key_Up:
  case Qt::Key_Down:
    m_Accepted = false;
    m_ResultText.clear();
    OnEditingFinished();
    return event->key() == Qt::Key_Escape;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    m_Accepted = true;
    m_ResultText.clear();
    OnEditingFinished();
    return false;
  default:
    break;
  }
  // One digit past the last: the item is complete as it stands and the
  // digit starts the next one. Taken here, before the mask overwrites the
  // last digit with it.
  bool hex = false;
  event->text().toUInt(&hex, 16);
  if (m_Completed && hex && event->text().size() == 1 && cursorPosition() == maxLength() - 1) {
    setText(m_SavedText);
    m_Accepted = false;
    m_ResultText = m_SavedText + event->text();
    OnEditingFinished();
    return true;
  }
  return false;
}

void CEditOverlay::OnCursorPosChanged(int oldPos, int newPos)
{
  if (m_IsClosed)
    return;
  const int m = maxLength();
  if (oldPos == m - 1 && newPos == m) {
    m_SavedText = text();
    m_Completed = true;
    setCursorPosition(m - 1);
  } else if (newPos > oldPos) {
    m_Completed = false;
  }
}

void CEditOverlay::OnTextChanged(const QString& typed)
{
  if (m_IsClosed)
    return;
  if (cursorPosition() == maxLength() && m_Completed) {
    if (!m_SavedText.isEmpty())
      setText(m_SavedText);
    m_Accepted = false;
    m_ResultText = typed;
    OnEditingFinished();
  }
}
