#include "ui/data/CallStackWindow.h"

namespace {
CCallStackWindow* g_instance = nullptr;
}

CCallStackWindow* CCallStackWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CCallStackWindow(parent);
  return g_instance;
}

bool CCallStackWindow::Exists()
{
  return g_instance != nullptr;
}

CCallStackWindow::CCallStackWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Call Stack"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CCallStackWindow::~CCallStackWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CCallStackWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No call frames");
  return CWindow::GetEmptyWindowText(state);
}
