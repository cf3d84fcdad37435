#include "ui/data/LocalsWindow.h"

#include "ui/framework/WindowRegistry.h"

CLocalsWindow* CLocalsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CLocalsWindow>(parent, [](QWidget* p) { return new CLocalsWindow(p); });
}

bool CLocalsWindow::Exists()
{
  return CWindowRegistry::Exists<CLocalsWindow>();
}

CLocalsWindow::CLocalsWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Local Data"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CLocalsWindow::~CLocalsWindow()
{
  CWindowRegistry::Leave(this);
}

QString CLocalsWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No local variables");
  return CSymbolsWindow::GetEmptyWindowText(state);
}

CSymbol* CLocalsWindow::GetSymbol(U64) const
{
  return nullptr;
}
