#include "ui/data/GlobalsWindow.h"

namespace {
CGlobalsWindow* g_instance = nullptr;
}

CGlobalsWindow* CGlobalsWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CGlobalsWindow(parent);
  return g_instance;
}

bool CGlobalsWindow::Exists()
{
  return g_instance != nullptr;
}

CGlobalsWindow::CGlobalsWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Global Data"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CGlobalsWindow::~CGlobalsWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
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
