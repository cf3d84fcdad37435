#include "ui/dialogs/FindResultsWindow.h"

namespace {
CFindResultsWindow* g_instance = nullptr;
}

CFindResultsWindow* CFindResultsWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CFindResultsWindow(parent);
  return g_instance;
}

bool CFindResultsWindow::Exists()
{
  return g_instance != nullptr;
}

CFindResultsWindow::CFindResultsWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Find Results"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CFindResultsWindow::~CFindResultsWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No find results");
}
