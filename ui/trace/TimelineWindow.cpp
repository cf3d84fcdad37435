#include "ui/trace/TimelineWindow.h"

#include "ui/framework/WindowRegistry.h"

CTimelineWindow* CTimelineWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CTimelineWindow>(parent, [](QWidget* p) { return new CTimelineWindow(p); });
}

bool CTimelineWindow::Exists()
{
  return CWindowRegistry::Exists<CTimelineWindow>();
}

CTimelineWindow::CTimelineWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Timeline"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CTimelineWindow::~CTimelineWindow()
{
  CWindowRegistry::Leave(this);
}

QString CTimelineWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No timeline data");
  return CWindow::GetEmptyWindowText(state);
}
