#include "ui/framework/Dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

CDialog::CDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

int CDialog::GetResult() const
{
  return m_Result != -1 ? m_Result : result();
}

void CDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Escape) {
    close();
    m_Result = 2;
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDialog::closeEvent(QCloseEvent* event)
{
  // Accepted: the dialog hides and keeps its result instead of rejecting.
  event->accept();
}
