#include "ui/graphs/PowerGraphWindow.h"

#include "ui/framework/WindowRegistry.h"

CPowerGraphWindow* CPowerGraphWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CPowerGraphWindow>(parent, [](QWidget* p) { return new CPowerGraphWindow(p); });
}

bool CPowerGraphWindow::Exists()
{
  return CWindowRegistry::Exists<CPowerGraphWindow>();
}

CPowerGraphWindow::CPowerGraphWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Power Graph"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CPowerGraphWindow::~CPowerGraphWindow()
{
  CWindowRegistry::Leave(this);
}

QString CPowerGraphWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No power samples");
  return CWindow::GetEmptyWindowText(state);
}
