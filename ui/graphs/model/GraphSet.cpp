// The graphs of one plot and their statistics.
#include "ui/graphs/model/GraphSet.h"

#include <utility>

// Keeps a plot's graphs in a vector and answers lookups by index without failing: a bad index
// yields one shared spare record. Statistics go through the same lookup, so they need no range
// check of their own. A reference to a real graph points into the vector, so adding or removing
// graphs can invalidate it.
CGraphSet::CGraphSet(QObject* parent) : QObject(parent)
{
  m_empty.inUse = false;
}

CGraphSet::~CGraphSet() = default;

CGraph& CGraphSet::EmptyGraph() const
{
  // A caller may have written into it at its last miss.
  m_empty = CGraph();
  // The assignment replaced the whole record, flag included, so the flag is cleared again.
  m_empty.inUse = false;
  return m_empty;
}

CGraph& CGraphSet::GetGraph(int index)
{
  if (index < 0 || index >= GetGraphCount())
    return EmptyGraph();
  return m_graphs[size_t(index)];
}

const CGraph& CGraphSet::GetGraph(int index) const
{
  if (index < 0 || index >= GetGraphCount())
    return EmptyGraph();
  return m_graphs[size_t(index)];
}

void CGraphSet::AddGraph(const QString& name, int valueType, const QString& unit)
{
  CGraph graph;
  graph.name = name;
  graph.valueType = valueType;
  graph.unit = unit;
  m_graphs.push_back(std::move(graph));
}

void CGraphSet::RemoveGraph(int index)
{
  // Later graphs move down by one: after removing 1 of three, graph 2 answers to index 1.
  if (index >= 0 && index < GetGraphCount())
    m_graphs.erase(m_graphs.begin() + index);
}

void CGraphSet::RemoveAllGraphs()
{
  m_graphs.clear();
}

void CGraphSet::ClearData()
{
  for (CGraph& graph : m_graphs)
    graph.Clear();
}

double CGraphSet::GetGraphStat(int index, int stat) const
{
  const CGraph& graph = GetGraph(index);
  // Without a sample there is no newest entry to read, so both newest statistics report 0.0.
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

QString CGraphSet::GetCommonUnit() const
{
  // No graphs and differing units both give an empty string.
  QString unit = m_graphs.empty() ? QString() : m_graphs.front().unit;
  for (const CGraph& graph : m_graphs) {
    if (graph.unit != unit)
      return QString();
  }
  return unit;
}
