// The parts of cell texts that a column filter matched, which the item
// delegate draws again in the filter-match colour. The proxy empties the map
// before each filtering pass and adds a record for every matching cell;
// cells are keyed by their source index's item id and column, so a record
// is never drawn for another item after the rows move. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QMultiMap>
#include <QRgb>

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
  void Clear() { m_Map.clear(); }
  bool IsEmpty() const { return m_Map.isEmpty(); }
  int GetCount() const { return m_Map.size(); }
  // The records of the cell, in the order they were added.
  QList<MatchHighlight> Find(const QModelIndex& sourceIndex) const;

private:
  QMultiMap<U32, MatchHighlight> m_Map;
};
