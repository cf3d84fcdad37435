/*
 * Picks rows at multiples of a rounded-up stride, plus every viewport row.
 */
#include "ui/framework/model/ColumnFitSample.h"

#include <algorithm>

CColumnFitSample::CColumnFitSample(int rows, int first, int shown)
    : m_Stride(rows > kMeasuredRows ? (rows + kMeasuredRows - 1) / kMeasuredRows : 1),
      m_First(std::max(first, 0)),
      m_Shown(std::max(shown, 0))
{
}

int CColumnFitSample::Next(int row) const
{
  // With 10000 rows the stride is 3, so row 4 leads to 6 outside the viewport.
  int next = (row / m_Stride + 1) * m_Stride;
  const int shownNext = std::max(row + 1, m_First);
  if (shownNext < m_First + m_Shown)
    next = std::min(next, shownNext);
  return next;
}
