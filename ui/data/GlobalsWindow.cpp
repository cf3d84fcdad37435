#include "ui/data/GlobalsWindow.h"

#include "ui/framework/WindowRegistry.h"

CGlobalsWindow* CGlobalsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CGlobalsWindow>(parent, [](QWidget* p) { return new CGlobalsWindow(p); });
}

bool CGlobalsWindow::Exists()
{
  return CWindowRegistry::Exists<CGlobalsWindow>();
}

CGlobalsWindow::CGlobalsWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Global Data"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CGlobalsWindow::~CGlobalsWindow()
{
  CWindowRegistry::Leave(this);
}

QString CGlobalsWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No global variables");
  return CSymbolsWindow::GetEmptyWindowText(state);
}

CSymbol* CGlobalsWindow::GetSymbol(U64) const
{
  return nullptr;
}
