// The parts of cell texts that a column filter matched, which the item
// delegate draws again in the filter-match colour. Records added are kept
// under the source index's item id and column, so a record is never drawn
// for another item after the rows move; the proxy's own matches are made
// when a cell is asked for (a pass over a million rows would otherwise add a
// record per row shown or not). GUI thread only.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QMultiMap>
#include <QRgb>

#include <functional>

class QModelIndex;

struct MatchHighlight {
  int Position;
  int Length;
  QRgb Color;
};

class CMatchHighlights {
public:
  // (item id + 713) * 31 + column of a source index, in unsigned 32-bit
  // arithmetic; the item id is the index's ITEM_ROLE_ID.
  static U32 GetCellKey(const QModelIndex& sourceIndex);

  void Add(const QModelIndex& sourceIndex, const MatchHighlight& highlight);
  void Add(const QModelIndex& sourceIndex, const QList<MatchHighlight>& highlights);
  // Empties the records added; the made ones stay while their maker is set.
  void Clear() { m_Map.clear(); }
  bool IsEmpty() const { return m_Map.isEmpty() && !m_Make; }
  // The records added.
  int GetCount() const { return m_Map.size(); }
  // The records the maker makes for the cell, then those added, in the
  // order they were added.
  QList<MatchHighlight> Find(const QModelIndex& sourceIndex) const;

  // Appends the records of a source cell; empty for none.
  using Maker = std::function<void(const QModelIndex& sourceIndex, QList<MatchHighlight>* records)>;
  void SetMaker(Maker make) { m_Make = std::move(make); }

private:
  QMultiMap<U32, MatchHighlight> m_Map;
  Maker m_Make;
};
