#include "ui/data/WatchWindow.h"

namespace {
CWatchWindow* g_instance = nullptr;
}

CWatchWindow* CWatchWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CWatchWindow(parent);
  return g_instance;
}

bool CWatchWindow::Exists()
{
  return g_instance != nullptr;
}

CWatchWindow::CWatchWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Watched Data"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CWatchWindow::~CWatchWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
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
