/*
 * Caps start widths and keeps the set of columns whose start fit is done.
 */
#include "ui/framework/ColumnStartFit.h"

#include <algorithm>

int CColumnStartFit::StartWidth(int fittedWidth, int headerWidth)
{
  return std::max(std::min(fittedWidth, kMaxStartWidth), headerWidth);
}

void CColumnStartFit::Fitted(int col, bool measuredText, bool follows)
{
  if (follows)
    return;
  // With the limit of 4, a column's fourth textless fit ends its wait; a fit with text ends it at
  // once.
  if (measuredText || ++m_EmptyFits[col] >= kMaxEmptyFits)
    m_Done.insert(col);
}

void CColumnStartFit::EndWaiting(int columnCount)
{
  for (int col = 0; col < columnCount; ++col)
    m_Done.insert(col);
}

void CColumnStartFit::EndWaitingOf(int col)
{
  m_Done.insert(col);
}

void CColumnStartFit::Restart()
{
  m_Done.clear();
  m_EmptyFits.clear();
}
