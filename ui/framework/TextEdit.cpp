#include "ui/framework/TextEdit.h"

#include "ui/framework/Input.h"

#include <QWheelEvent>

CTextEdit::CTextEdit(QWidget* parent) : QTextEdit(parent)
{
  QPalette p = palette();
  p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Current, QPalette::Base));
  setPalette(p);
}

void CTextEdit::wheelEvent(QWheelEvent* event)
{
  // The keyboard service tracks the modifiers the memory window reads.
  CInput::Instance();
  if (event->modifiers() & Qt::ControlModifier) {
    event->accept();
    return;
  }
  QTextEdit::wheelEvent(event);
}
