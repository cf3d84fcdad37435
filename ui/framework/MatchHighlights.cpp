/*
 * Stores any number of highlights per cell under a key made from the source row's item id and the
 * column. Find() puts those produced on demand by m_Make before the stored ones.
 */
#include "ui/framework/MatchHighlights.h"

#include "ui/framework/TableModel.h"

#include <QModelIndex>
#include <QVariant>

U32 CMatchHighlights::GetCellKey(const QModelIndex& sourceIndex)
{
  const U32 id = sourceIndex.data(ITEM_ROLE_ID).toUInt();
  return (id + 713u) * 31u + static_cast<U32>(sourceIndex.column());
}

void CMatchHighlights::Add(const QModelIndex& sourceIndex, const MatchHighlight& highlight)
{
  m_Map.insert(GetCellKey(sourceIndex), highlight);
}

void CMatchHighlights::Add(const QModelIndex& sourceIndex, const QList<MatchHighlight>& highlights)
{
  const U32 key = GetCellKey(sourceIndex);
  for (const MatchHighlight& h : highlights)
    m_Map.insert(key, h);
}

QList<MatchHighlight> CMatchHighlights::Find(const QModelIndex& sourceIndex) const
{
  QList<MatchHighlight> found;
  if (m_Make)
    m_Make(sourceIndex, &found);
  if (m_Map.isEmpty())
    return found;
  // QMultiMap hands out the latest insertion first.
  QList<MatchHighlight> added = m_Map.values(GetCellKey(sourceIndex));
  // Restores the order of insertion; the item delegate draws in list order, so a later highlight
  // covers an earlier one.
  std::reverse(added.begin(), added.end());
  return found + added;
}
