// The plot widget's view arithmetic.
#include "ui/graphs/GraphView.h"

#include "ui/graphs/Graph.h"

namespace GraphScale {

QString Text(int)
{
  return QString();
}

double MicrosPerDiv(int)
{
  return 0;
}

double SliderTimePerPixel(int)
{
  return 1;
}

bool SliderValueFor(double, int*)
{
  return false;
}

}  // namespace GraphScale

namespace GraphView {

QRect PlotRect(const GRAPH_VIEW&, const QRect& canvas, int)
{
  return canvas;
}

QRect TimeAxisRect(const QRect& canvas, int)
{
  return canvas;
}

double TimePerPixel(const GRAPH_VIEW&, int, int, int)
{
  return 1;
}

double TimePerDiv(const GRAPH_VIEW&, int, int)
{
  return 0;
}

void Recalc(GRAPH_VIEW&, const std::vector<CGraph>&, const GraphViewInput&)
{
}

void FitValueAxis(GRAPH_VIEW&, int)
{
}

QList<I64> GridLines(double, double, int, int)
{
  return {};
}

double ScrollRange(const GRAPH_VIEW&)
{
  return 0;
}

double ScrollScaleFor(const GRAPH_VIEW&)
{
  return 1;
}

int TimeToScrollPos(const GRAPH_VIEW&, double)
{
  return 0;
}

double ScrollPosToTime(const GRAPH_VIEW&, int)
{
  return 0;
}

int ScrollSingleStep(const GRAPH_VIEW&)
{
  return 1;
}

int ScrollPageStep(const GRAPH_VIEW&)
{
  return 0;
}

void MakeTransforms(const GRAPH_VIEW&, const QRect&, QTransform* toPixel, QTransform* toWorld)
{
  *toPixel = QTransform();
  *toWorld = QTransform();
}

int CursorX(const GRAPH_VIEW&, const QRect& plot, const QTransform&)
{
  return plot.left();
}

}  // namespace GraphView

bool GraphPaintedView::ChangedBeforeRecalc(const GRAPH_VIEW&, bool, bool, const QPoint&)
{
  return false;
}

bool GraphPaintedView::ChangedAfterRecalc(const GRAPH_VIEW&)
{
  return true;
}
