// The plot widget's graphs and the operations its hosts call.
#include "ui/graphs/GraphWidget.h"

#include "core/ui/Colors.h"

#include <QComboBox>
#include <QFontMetrics>

#include <utility>

// Keeps the view, legend and canvas in step with a graph set that is either the host's or the
// widget's own. Changes to the graphs go to the set first, then refresh what is derived from it:
// common unit, legend size and view. The canvas is updated only when UpdateView reports a visible
// change. Construction builds the form before anything touches the canvas, and empties the set,
// including one passed in by the host.
CGraphWidget::CGraphWidget(QWidget* parent, CGraphSet* graphs) : QFrame(parent), m_graphs(graphs)
{
  if (!m_graphs) {
    m_ownGraphs = std::make_unique<CGraphSet>();
    m_graphs = m_ownGraphs.get();
  }
  // A writer's pass ends with one look at the view.
  connect(m_graphs, &CGraphSet::SamplesAdded, this, [this] {
    if (UpdateView())
      m_canvas->update();
  });
  BuildForm();
  InitConnections();
  RemoveAllGraphs();
  if (UpdateView())
    m_canvas->update();
  ResetView();
}

CGraphWidget::~CGraphWidget() = default;

void CGraphWidget::AddGraph(const QString& name, int valueType, const QString& unit)
{
  m_graphs->AddGraph(name, valueType, unit);
  AfterGraphsChanged();
}

void CGraphWidget::RemoveGraph(int index)
{
  if (index < 0 || index >= GetGraphCount())
    return;
  m_graphs->RemoveGraph(index);
  AfterGraphsChanged();
}

// Needed after each change to the number of graphs, since both the shared unit and the legend's
// size depend on it.
void CGraphWidget::AfterGraphsChanged()
{
  UpdateCommonUnit();
  ResizeLegend();
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::RemoveAllGraphs()
{
  m_graphs->RemoveAllGraphs();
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
  m_graphs->ClearData();
  ResetView();
  UpdateShowOnlyText();
}

double CGraphWidget::GetGraphStat(int index, int stat) const
{
  return m_graphs->GetGraphStat(index, stat);
}

void CGraphWidget::UpdateCommonUnit()
{
  m_view.commonUnit = m_graphs->GetCommonUnit();
}

void CGraphWidget::SetComboBoxItems(QComboBox* box, const QStringList& items)
{
  if (!box)
    return;
  box->setMinimumWidth(0);
  box->setFrame(false);
  box->clear();
  // Empty texts are skipped, so later entries get a lower box index than their list position.
  for (const QString& item : items)
    if (!item.isEmpty())
      box->addItem(item);
}

void CGraphWidget::SetSampleFreq(int freq)
{
  const int index = m_sampleFreqs.indexOf(freq);
  // A frequency missing from the list leaves the current choice alone.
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
  // Without graphs the modulo and division below would divide by zero.
  if (n == 0)
    return GetTextColor(true);
  // Wraps any index into 0 ... n - 1, negative ones too: with n = 4, -1 gives 3.
  const int i = ((index % n) + n) % n;
  // Spreads hues evenly by count: four graphs get 0, 63, 127 and 191, so adding a graph shifts the
  // automatic colours.
  return QColor::fromHsv(i * 255 / n, 240, 160, 255);
}

QColor CGraphWidget::GetGraphColor(int index) const
{
  // m_graphs points to a non-const set even in this const method, so the const overload must be
  // asked for.
  const CGraph& graph = std::as_const(*m_graphs).GetGraph(index);
  if (graph.color == QColor(Qt::transparent) || graph.color.alpha() == 0)
    return GetAutoColor(index);
  return graph.color;
}
