#include "ui/data/FunctionsWindow.h"

#include "ui/framework/WindowRegistry.h"

CFunctionsWindow* CFunctionsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CFunctionsWindow>(parent, [](QWidget* p) { return new CFunctionsWindow(p); });
}

bool CFunctionsWindow::Exists()
{
  return CWindowRegistry::Exists<CFunctionsWindow>();
}

CFunctionsWindow::CFunctionsWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Functions"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CFunctionsWindow::~CFunctionsWindow()
{
  CWindowRegistry::Leave(this);
}

QString CFunctionsWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No functions");
}
