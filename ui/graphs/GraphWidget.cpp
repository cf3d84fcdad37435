// The plot widget's graphs and the operations its hosts call.
#include "ui/graphs/GraphWidget.h"

#include "core/ui/Colors.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHash>

#include <utility>

namespace {

// Live widgets by their never-reused numbers.
QHash<U32, CGraphWidget*>& Registry()
{
  static QHash<U32, CGraphWidget*> widgets;
  return widgets;
}

U32 g_nextInstance = 0;

CGraph& EmptyGraph()
{
  static CGraph empty;
  empty = CGraph();
  empty.inUse = false;
  return empty;
}

}  // namespace

CGraphWidget::CGraphWidget(QWidget* parent) : QFrame(parent), m_instance(g_nextInstance++)
{
  Registry().insert(m_instance, this);
  BuildForm();
  InitConnections();
  RemoveAllGraphs();
  if (UpdateView())
    m_canvas->update();
  ResetView();
}

CGraphWidget::~CGraphWidget()
{
  Registry().remove(m_instance);
}

CGraph& CGraphWidget::GetGraph(U32 instance, int index)
{
  CGraphWidget* widget = Registry().value(instance, nullptr);
  if (!widget || index < 0 || index >= widget->GetGraphCount())
    return EmptyGraph();
  return widget->m_graphs[size_t(index)];
}

void CGraphWidget::AddGraph(const QString& name, int valueType, const QString& unit)
{
  CGraph graph;
  graph.name = name;
  graph.valueType = valueType;
  graph.unit = unit;
  m_graphs.push_back(std::move(graph));
  AfterGraphsChanged();
}

void CGraphWidget::RemoveGraph(int index)
{
  if (index < 0 || index >= GetGraphCount())
    return;
  m_graphs.erase(m_graphs.begin() + index);
  AfterGraphsChanged();
}

void CGraphWidget::AfterGraphsChanged()
{
  UpdateCommonUnit();
  ResizeLegend();
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::RemoveAllGraphs()
{
  m_graphs.clear();
  m_selection = QRect();
  if (UpdateView())
    m_canvas->update();
  ResetView();
  RecalcView();
  UpdateCommonUnit();
  ResizeLegend();
  UpdateShowOnlyText();
}

void CGraphWidget::ClearData()
{
  for (CGraph& graph : m_graphs)
    graph.Clear();
  ResetView();
  UpdateShowOnlyText();
}

double CGraphWidget::GetGraphStat(int index, int stat) const
{
  const CGraph& graph = GetGraph(m_instance, index);
  const bool any = graph.GetCount() > 0;
  switch (stat) {
  case STAT_COUNT: return double(U64(graph.GetCount()));
  case STAT_NEWEST_TIME: return any ? double(graph.GetNewestTime()) : 0.0;
  case STAT_NEWEST_VALUE: return any ? graph.GetNewestValue() : 0.0;
  case STAT_MIN_VALUE: return graph.minValue;
  case STAT_MAX_VALUE: return graph.maxValue;
  case STAT_AVERAGE: return graph.average;
  case STAT_CHANGE_COUNT: return double(graph.changeCount);
  case STAT_MIN_CHANGE: return graph.minChange;
  case STAT_MAX_CHANGE: return graph.maxChange;
  default: return 0.0;
  }
}

void CGraphWidget::UpdateCommonUnit()
{
  QString unit = m_graphs.empty() ? QString() : m_graphs.front().unit;
  for (const CGraph& graph : m_graphs) {
    if (graph.unit != unit) {
      unit.clear();
      break;
    }
  }
  m_view.commonUnit = unit;
}

void CGraphWidget::SetComboBoxItems(QComboBox* box, const QStringList& items)
{
  if (!box)
    return;
  box->setMinimumWidth(0);
  box->setFrame(false);
  box->clear();
  for (const QString& item : items)
    if (!item.isEmpty())
      box->addItem(item);
}

void CGraphWidget::SetSampleFreq(int freq)
{
  const int index = m_sampleFreqs.indexOf(freq);
  if (index >= 0 && m_comboBoxSampleFreq)
    m_comboBoxSampleFreq->setCurrentIndex(index);
}

int CGraphWidget::GetSampleFreq() const
{
  const int index = m_comboBoxSampleFreq ? m_comboBoxSampleFreq->currentIndex() : -1;
  if (index < 0 || index >= m_sampleFreqs.size())
    return 0;
  return m_sampleFreqs[index];
}

void CGraphWidget::SetFont(const QFont& font)
{
  setFont(font);
  const QFontMetrics metrics(font);
  m_lineHeight = metrics.height();
  m_digitWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  ResizeLegend();
  if (UpdateView())
    m_canvas->update();
}

QColor CGraphWidget::GetAutoColor(int index) const
{
  const int n = GetGraphCount();
  if (n == 0)
    return GetTextColor(true);
  const int i = ((index % n) + n) % n;
  return QColor::fromHsv(i * 255 / n, 240, 160, 255);
}

QColor CGraphWidget::GetGraphColor(int index) const
{
  const CGraph& graph = GetGraph(m_instance, index);
  if (graph.color == QColor(Qt::transparent) || graph.color.alpha() == 0)
    return GetAutoColor(index);
  return graph.color;
}
