#include "ui/trace/TimelineWindow.h"

namespace {
CTimelineWindow* g_instance = nullptr;
}

CTimelineWindow* CTimelineWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CTimelineWindow(parent);
  return g_instance;
}

bool CTimelineWindow::Exists()
{
  return g_instance != nullptr;
}

CTimelineWindow::CTimelineWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Timeline"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CTimelineWindow::~CTimelineWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CTimelineWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No timeline data");
  return CWindow::GetEmptyWindowText(state);
}
