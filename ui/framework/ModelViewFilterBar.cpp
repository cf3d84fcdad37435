// The column filter bar of a model-view window: made around the view by
// SetView, installed ready-made by SetTableWidget, shown while the window's
// WF_FILTER_BAR_SHOWN flag is set and PREF_FILTER_BARS_DISABLED is not.
#include "core/PrefValues.h"
#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"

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

void CModelViewWindow::SetTableWidget(CFilterHeaderView* bar)
{
  if (!bar)
    return;
  m_FilterBar = bar;
  SetView(qobject_cast<CTreeView*>(bar->GetHostedView()), false);
}

bool CModelViewWindow::CreateFilterBar()
{
  // The view is taken out of the window first: a replaced central widget
  // is deleted, and the view lives on inside the bar.
  QWidget* content = takeCentralWidget();
  auto* bar = new CFilterHeaderView(this);
  m_FilterBar = bar;
  bar->SetHostedView(m_View);
  bar->installEventFilter(this);
  setCentralWidget(bar);
  if (content && content != m_View)
    content->deleteLater();
  return true;
}

void CModelViewWindow::ApplyFilterBarFlag(bool shown)
{
  m_FilterBar->SetFilterBarWanted(shown && GetPrefValue(PREF_FILTER_BARS_DISABLED) == 0);
  m_FilterBar->OnDataModelReset();
}

void CModelViewWindow::UpdateFilterBarFonts()
{
  if (m_FilterBar)
    m_FilterBar->UpdateFonts();
}

QWidget* CModelViewWindow::GetFilterBarWidget() const
{
  return m_FilterBar;
}
