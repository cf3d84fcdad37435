#include "ui/framework/Window.h"

CWindow::CWindow(QWidget* parent) : QMainWindow(parent) {}

void CWindow::UpdateActions() {}

QString CWindow::GetClearAllPostfix() const
{
  return QString();
}
