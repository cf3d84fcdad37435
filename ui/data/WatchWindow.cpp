#include "ui/data/WatchWindow.h"

#include "ui/framework/WindowRegistry.h"

CWatchWindow* CWatchWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CWatchWindow>(parent, [](QWidget* p) { return new CWatchWindow(p); });
}

bool CWatchWindow::Exists()
{
  return CWindowRegistry::Exists<CWatchWindow>();
}

CWatchWindow::CWatchWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Watched Data"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CWatchWindow::~CWatchWindow()
{
  CWindowRegistry::Leave(this);
}

QString CWatchWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No watched expressions");
  return CSymbolsWindow::GetEmptyWindowText(state);
}

CSymbol* CWatchWindow::GetSymbol(U64) const
{
  return nullptr;
}
