#include "ui/dialogs/KestrelWebControlWindow.h"

#include "ui/framework/WindowRegistry.h"

CKestrelWebControlWindow* CKestrelWebControlWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CKestrelWebControlWindow>(parent, [](QWidget* p) { return new CKestrelWebControlWindow(p); });
}

bool CKestrelWebControlWindow::Exists()
{
  return CWindowRegistry::Exists<CKestrelWebControlWindow>();
}

CKestrelWebControlWindow::CKestrelWebControlWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Kestrel Control Panel"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CKestrelWebControlWindow::~CKestrelWebControlWindow()
{
  CWindowRegistry::Leave(this);
}

QString CKestrelWebControlWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No control panel");
  return CWindow::GetEmptyWindowText(state);
}
