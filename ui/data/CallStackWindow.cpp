#include "ui/data/CallStackWindow.h"

#include "ui/framework/WindowRegistry.h"

CCallStackWindow* CCallStackWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CCallStackWindow>(parent, [](QWidget* p) { return new CCallStackWindow(p); });
}

bool CCallStackWindow::Exists()
{
  return CWindowRegistry::Exists<CCallStackWindow>();
}

CCallStackWindow::CCallStackWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Call Stack"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CCallStackWindow::~CCallStackWindow()
{
  CWindowRegistry::Leave(this);
}

QString CCallStackWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No call frames");
  return CWindow::GetEmptyWindowText(state);
}
