#include "ui/trace/CallGraphWindow.h"

namespace {
CCallGraphWindow* g_instance = nullptr;
}

CCallGraphWindow* CCallGraphWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CCallGraphWindow(parent);
  return g_instance;
}

bool CCallGraphWindow::Exists()
{
  return g_instance != nullptr;
}

CCallGraphWindow::CCallGraphWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Call Graph"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CCallGraphWindow::~CCallGraphWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CCallGraphWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No call graph");
}

void CCallGraphWindow::UpdateAsync(const QString& function)
{
  m_function = function;
  update();
}
