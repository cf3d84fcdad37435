#include "ui/graphs/DataGraphWindow.h"

#include "core/PrefValues.h"

namespace {
CDataGraphWindow* g_instance = nullptr;
}

CDataGraphWindow* CDataGraphWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CDataGraphWindow(parent);
  return g_instance;
}

bool CDataGraphWindow::Exists()
{
  return g_instance != nullptr;
}

CDataGraphWindow::CDataGraphWindow(QWidget* parent)
    : CWindow(parent, QStringLiteral("Data Graph")), m_hssSpeed(GetPrefValue(VAR_HSS_SPEED))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CDataGraphWindow::~CDataGraphWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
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
