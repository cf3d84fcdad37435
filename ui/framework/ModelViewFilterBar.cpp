// The column filter bar of a model-view window. This first version keeps
// the flag only and makes no bar; the bar itself comes with CFilterHeaderView.
#include "ui/framework/ModelViewWindow.h"

#include <QAction>

bool CModelViewWindow::IsFilterBarShown() const
{
  return TestFlag(WF_FILTER_BAR_SHOWN);
}

void CModelViewWindow::SetFilterBarShown(bool shown)
{
  SetFlag(WF_FILTER_BAR_SHOWN, shown);
}

void CModelViewWindow::OnActionToggleFilterBarTriggered()
{
  SetFilterBarShown(actionToggleFilterBar->isChecked());
}

void CModelViewWindow::SetTableWidget(CFilterHeaderView*) {}

bool CModelViewWindow::CreateFilterBar()
{
  return false;
}

void CModelViewWindow::ApplyFilterBarFlag(bool) {}

void CModelViewWindow::UpdateFilterBarFonts() {}
