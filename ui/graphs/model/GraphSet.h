// The graphs of one plot: their samples, names, units, colours and flags,
// owned by the window that samples them (the data and power graphs) and
// shown by its plot widget. Writers append to a graph's samples directly and
// then say so with NotifySamplesAdded, once per pass, so that the plot looks
// at its view once however many samples came. Index i is graph i of the plot
// (and row i of the data graph's setup). GUI thread only.
#pragma once

#include "ui/graphs/model/Graph.h"

#include <QObject>
#include <QString>

#include <vector>

// A graph's statistics by number; the data graph's setup columns 2 to 8 take
// them in this order.
struct GraphStats {
  enum GRAPH_STAT {
    STAT_COUNT = 0,
    STAT_NEWEST_TIME,
    STAT_NEWEST_VALUE,
    STAT_MIN_VALUE,
    STAT_MAX_VALUE,
    STAT_AVERAGE,
    STAT_CHANGE_COUNT,
    STAT_MIN_CHANGE,
    STAT_MAX_CHANGE
  };
};

class CGraphSet : public QObject, public GraphStats {
  Q_OBJECT

public:
  explicit CGraphSet(QObject* parent = nullptr);
  ~CGraphSet() override;

  int GetGraphCount() const { return int(m_graphs.size()); }
  // The graph at index; for any other index the set's empty record, reset
  // at every miss, whose in-use flag is false (it takes no sample).
  CGraph& GetGraph(int index);
  const CGraph& GetGraph(int index) const;
  std::vector<CGraph>& GetGraphs() { return m_graphs; }
  const std::vector<CGraph>& GetGraphs() const { return m_graphs; }
  std::vector<CGraph>::iterator begin() { return m_graphs.begin(); }
  std::vector<CGraph>::iterator end() { return m_graphs.end(); }
  std::vector<CGraph>::const_iterator begin() const { return m_graphs.begin(); }
  std::vector<CGraph>::const_iterator end() const { return m_graphs.end(); }

  // A new empty graph at the end.
  void AddGraph(const QString& name, int valueType, const QString& unit);
  // Nothing for an index out of range.
  void RemoveGraph(int index);
  void RemoveAllGraphs();
  // Samples and statistics gone; graphs, names, colours and flags kept.
  void ClearData();

  // A GRAPH_STAT of a graph (an invalid index reads the empty record); 0.0
  // for another stat.
  double GetGraphStat(int index, int stat) const;
  // Unit of every graph when they all share it, else empty.
  QString GetCommonUnit() const;

  // Emits SamplesAdded: the end of a writer's pass.
  void NotifySamplesAdded() { emit SamplesAdded(); }

signals:
  void SamplesAdded();

private:
  CGraph& EmptyGraph() const;

  std::vector<CGraph> m_graphs;
  mutable CGraph m_empty;
};
