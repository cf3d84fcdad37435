#include "ui/data/LocalsWindow.h"

namespace {
CLocalsWindow* g_instance = nullptr;
}

CLocalsWindow* CLocalsWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CLocalsWindow(parent);
  return g_instance;
}

bool CLocalsWindow::Exists()
{
  return g_instance != nullptr;
}

CLocalsWindow::CLocalsWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Local Data"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CLocalsWindow::~CLocalsWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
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
