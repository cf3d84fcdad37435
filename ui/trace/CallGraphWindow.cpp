#include "ui/trace/CallGraphWindow.h"

#include "ui/framework/WindowRegistry.h"

CCallGraphWindow* CCallGraphWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CCallGraphWindow>(parent, [](QWidget* p) { return new CCallGraphWindow(p); });
}

bool CCallGraphWindow::Exists()
{
  return CWindowRegistry::Exists<CCallGraphWindow>();
}

CCallGraphWindow::CCallGraphWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Call Graph"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CCallGraphWindow::~CCallGraphWindow()
{
  CWindowRegistry::Leave(this);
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
