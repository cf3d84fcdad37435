#include "ui/data/FunctionsWindow.h"

namespace {
CFunctionsWindow* g_instance = nullptr;
}

CFunctionsWindow* CFunctionsWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CFunctionsWindow(parent);
  return g_instance;
}

bool CFunctionsWindow::Exists()
{
  return g_instance != nullptr;
}

CFunctionsWindow::CFunctionsWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Functions"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CFunctionsWindow::~CFunctionsWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CFunctionsWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No functions");
}
