#include "ui/graphs/PowerGraphWindow.h"

namespace {
CPowerGraphWindow* g_instance = nullptr;
}

CPowerGraphWindow* CPowerGraphWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CPowerGraphWindow(parent);
  return g_instance;
}

bool CPowerGraphWindow::Exists()
{
  return g_instance != nullptr;
}

CPowerGraphWindow::CPowerGraphWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Power Graph"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CPowerGraphWindow::~CPowerGraphWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CPowerGraphWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No power samples");
  return CWindow::GetEmptyWindowText(state);
}
