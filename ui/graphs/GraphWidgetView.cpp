// The plot widget's view: scales, scrolling, following, the cursor, zoom,
// fits and navigation.
#include "ui/graphs/GraphWidget.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSlider>

GraphViewInput CGraphWidget::ViewInput() const
{
  GraphViewInput in;
  in.canvas = m_canvas->rect();
  in.digitWidth = m_digitWidth;
  in.lineHeight = m_lineHeight;
  in.scaleIndex = GetTimeScaleIndex();
  return in;
}

int CGraphWidget::GetTimeScaleIndex() const
{
  return m_comboBoxTimeScale ? m_comboBoxTimeScale->currentIndex() : GraphScale::kContinuous;
}

void CGraphWidget::SetTimeScaleIndex(int index)
{
  m_comboBoxTimeScale->setCurrentIndex(index);
}

bool CGraphWidget::UpdateView()
{
  RecalcView();
  return true;
}

void CGraphWidget::UpdateAll()
{
  RecalcView();
  GraphView::MakeTransforms(m_view, GetPlotRect(), &m_toPixel, &m_toWorld);
}

void CGraphWidget::RecalcView()
{
  GraphView::Recalc(m_view, m_graphs, ViewInput());
}

void CGraphWidget::ResetView()
{
  m_view.scrollOffset = 0;
  m_view.verticalOffset = 0;
  m_view.cursorTime = 0;
  m_view.timePerDiv = 0;
  m_view.verticalFitMode = 3;
  m_following = false;
}

void CGraphWidget::SetCursorPos(double t)
{
  m_view.cursorTime = t;
}

void CGraphWidget::SetCursorAndNotify(double t)
{
  SetCursorPos(t);
  emit CursorMoved(m_view.cursorTime);
}

void CGraphWidget::EnsureVisible(double, double)
{
}

void CGraphWidget::ScrollTo(double, double)
{
}

void CGraphWidget::ScrollToTime(double)
{
}

double CGraphWidget::GetTimePerPixel() const
{
  return m_view.timePerPixel;
}

double CGraphWidget::GetTimePerDiv() const
{
  return m_view.timePerDiv;
}

QRect CGraphWidget::GetPlotRect() const
{
  return GraphView::PlotRect(m_view, m_canvas->rect(), m_digitWidth);
}

QRect CGraphWidget::GetTimeAxisRect() const
{
  return GraphView::TimeAxisRect(m_canvas->rect(), m_lineHeight);
}

int CGraphWidget::GetCursorX() const
{
  return GraphView::CursorX(m_view, GetPlotRect(), m_toPixel);
}

void CGraphWidget::SetCursorPosition(int percent)
{
  m_view.cursorPos = percent;
}

void CGraphWidget::SetScrollPos(double)
{
}

void CGraphWidget::ApplySlider(int)
{
}

void CGraphWidget::UpdateScrollBar()
{
}

void CGraphWidget::UpdateFollowing()
{
}

void CGraphWidget::UpdateFixedCursor()
{
}

void CGraphWidget::UpdateMouseTime()
{
}

void CGraphWidget::OnArrowKeyPressed(QKeyEvent*)
{
}

void CGraphWidget::OnHomeEndKeyPressed(QKeyEvent*)
{
}

void CGraphWidget::OnPageKeyPressed(QKeyEvent*)
{
}

void CGraphWidget::OnScrollBarValueChanged()
{
}

void CGraphWidget::OnScrollBarActionTriggered(int)
{
  m_scrollBarAction = true;
}

void CGraphWidget::OnSliderTimeScaleValueChanged()
{
}

void CGraphWidget::OnComboBoxTimeScaleIndexChanged()
{
}

void CGraphWidget::OnTimerTimeout()
{
}

void CGraphWidget::OnCursorMenuActionTriggered(QAction*)
{
}

void CGraphWidget::OnActionGotoCursorTriggered()
{
}

void CGraphWidget::OnActionGotoTimeTriggered()
{
}

void CGraphWidget::OnActionZoomInTriggered()
{
}

void CGraphWidget::OnActionZoomOutTriggered()
{
}

void CGraphWidget::OnActionFitSelectionTriggered()
{
}

void CGraphWidget::OnActionFitWidthTriggered()
{
}

void CGraphWidget::OnActionFitHeightTriggered()
{
}

void CGraphWidget::OnActionAutoFitHeightTriggered()
{
}
