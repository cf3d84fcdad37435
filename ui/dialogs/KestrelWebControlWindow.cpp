#include "ui/dialogs/KestrelWebControlWindow.h"

namespace {
CKestrelWebControlWindow* g_instance = nullptr;
}

CKestrelWebControlWindow* CKestrelWebControlWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CKestrelWebControlWindow(parent);
  return g_instance;
}

bool CKestrelWebControlWindow::Exists()
{
  return g_instance != nullptr;
}

CKestrelWebControlWindow::CKestrelWebControlWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Kestrel Control Panel"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CKestrelWebControlWindow::~CKestrelWebControlWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CKestrelWebControlWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No control panel");
  return CWindow::GetEmptyWindowText(state);
}
