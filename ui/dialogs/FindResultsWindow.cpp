#include "ui/dialogs/FindResultsWindow.h"

#include "ui/framework/WindowRegistry.h"

CFindResultsWindow* CFindResultsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CFindResultsWindow>(parent, [](QWidget* p) { return new CFindResultsWindow(p); });
}

bool CFindResultsWindow::Exists()
{
  return CWindowRegistry::Exists<CFindResultsWindow>();
}

CFindResultsWindow::CFindResultsWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Find Results"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CFindResultsWindow::~CFindResultsWindow()
{
  CWindowRegistry::Leave(this);
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No find results");
}
