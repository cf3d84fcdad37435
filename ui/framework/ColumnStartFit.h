// Columns start as wide as their content, as a user would size them. A
// window is often shown before its rows or their values exist: its first
// fit then measures only the headers. A column stays waiting for its start
// fit until a fit has measured text in it (or a few fits found none), and
// widths a user or a saved state gave end the wait. Columns that follow
// their texts (names and values read from the target, which come a few at a
// time and change at every halt) stay waiting: each fit widens them to what
// they show by then. Start fits stop at a limit, so that one long text does
// not push the other columns away.
#pragma once

#include <QHash>
#include <QSet>

class CColumnStartFit {
public:
  // The widest a start fit makes a column that is not the last one shown.
  static constexpr int kMaxStartWidth = 320;
  // Fits of a column that may find it without text before it stops waiting.
  static constexpr int kMaxEmptyFits = 4;

  // The width a start fit gives: the fitted width within the limit, never
  // narrower than the header text.
  static int StartWidth(int fittedWidth, int headerWidth);

  bool IsWaiting(int col) const { return !m_Done.contains(col); }
  // A fit of the column measured text in it, or none; a column that
  // follows its texts keeps waiting.
  void Fitted(int col, bool measuredText, bool follows = false);
  // Widths from the user or a saved state: no column waits any more.
  void EndWaiting(int columnCount);
  // A width the user or a saved state gave one column.
  void EndWaitingOf(int col);
  // New content (another program): every column waits again.
  void Restart();

private:
  QSet<int> m_Done;
  QHash<int, int> m_EmptyFits;
};
