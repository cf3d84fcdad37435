#include "ui/graphs/DataGraphWindow.h"

#include "core/PrefValues.h"
#include "ui/framework/WindowRegistry.h"

CDataGraphWindow* CDataGraphWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CDataGraphWindow>(parent, [](QWidget* p) { return new CDataGraphWindow(p); });
}

bool CDataGraphWindow::Exists()
{
  return CWindowRegistry::Exists<CDataGraphWindow>();
}

CDataGraphWindow::CDataGraphWindow(QWidget* parent)
    : CWindow(parent, QStringLiteral("Data Graph")), m_hssSpeed(GetPrefValue(VAR_HSS_SPEED))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CDataGraphWindow::~CDataGraphWindow()
{
  CWindowRegistry::Leave(this);
}

QString CDataGraphWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No sampled data");
  return CWindow::GetEmptyWindowText(state);
}

void CDataGraphWindow::SetPreference(int id, I64 value)
{
  if (id == VAR_HSS_SPEED)
    m_hssSpeed = value;
}
