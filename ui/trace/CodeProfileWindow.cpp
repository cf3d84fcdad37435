#include "ui/trace/CodeProfileWindow.h"

namespace {
CCodeProfileWindow* g_instance = nullptr;
}

CCodeProfileWindow* CCodeProfileWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CCodeProfileWindow(parent);
  return g_instance;
}

bool CCodeProfileWindow::Exists()
{
  return g_instance != nullptr;
}

CCodeProfileWindow::CCodeProfileWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Code Profile"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CCodeProfileWindow::~CCodeProfileWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CCodeProfileWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No profile data");
  return CWindow::GetEmptyWindowText(state);
}

void CCodeProfileWindow::ClearDataWithNotification()
{
  Clear();
}
