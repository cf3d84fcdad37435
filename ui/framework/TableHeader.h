// The horizontal column header of every tree and table view. Beside a plain
// header it keeps one saved column state (visible columns in their order,
// their widths, sort column and order) that travels through the project's
// user file as one "TableHeader" line per header, named after the window
// that holds the header. Its visibility signal and index conversions serve
// the column filter bar. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QHeaderView>
#include <QString>

class CModelViewWindow;

class CTableHeader : public QHeaderView {
  Q_OBJECT

public:
  enum { MAX_SAVED_COLUMNS = 10 };

  // The saved state as read from a user-file line; all zero when empty.
  struct HeaderState {
    U32 NameHash;
    I32 SortCol;
    I32 SortOrder;  // 0 ascending, 1 descending
    I32 VisibleCount;
    I32 VisibleCols[16];  // logical indices in shown order
    I32 ColWidths[16];    // pixels, position by position with VisibleCols; 0: none saved
  };

  explicit CTableHeader(QWidget* parent);
  ~CTableHeader() override;

  QSize sizeHint() const override;

  // Hides or shows the section and tells the filter bar.
  void SetColumnHidden(int LogicalIdx, bool Hidden);

  // Positions among the shown (not hidden) sections in visual order, for any
  // header; -1 where there is no such section.
  static int LogicalToShownIndex(const QHeaderView* header, int LogicalIdx);
  static int ShownToLogicalIndex(const QHeaderView* header, int ShownIdx);

  // The name of the window that holds the header, else the header's object name.
  QString GetStateName() const;
  // The "TableHeader" line of the live header: what the user file keeps.
  QString GetStateLine() const;
  // "TableHeader", the first key of every header's line.
  static QString GetStateLineKey();
  // Takes the line into the saved state when it names this header and has a
  // usable visible column; another header's line changes nothing.
  bool ReadStateLine(const QString& line);
  bool HasValidState() const;
  // Shows, orders and sizes the columns and sets the sort indicator from a
  // valid saved state.
  void ApplyState();
  // Whether the window lets the column be shown; true without a window.
  bool IsColumnShowable(int LogicalIdx) const;

  const HeaderState& GetSavedState() const { return m_State; }

signals:
  void SectionVisibilityChanged(int LogicalIdx, bool Visible);

private:
  CModelViewWindow* GetWindow() const;
  QString GetSectionText(int LogicalIdx) const;
  int FindSectionByText(const QString& text) const;
  int GetShownCount() const;
  void ClearState();
  int GetStateValues(int item, int* values) const;
  QString FormatStateValue(int item, const int* values, int count) const;
  int ParseStateValue(int item, const QString& text, int* values);
  void SetStateValues(int item, const int* values, int count);
  int ParseVisibleCols(const QString& text, int* values);
  int ParseColWidths(const QString& text, int* values) const;
  void SortShownSections();

  HeaderState m_State;
  // Which saved positions of the last "VisibleCols" read were taken; their
  // widths are kept, the others dropped with their columns.
  bool m_SavedColumnTaken[MAX_SAVED_COLUMNS] = {};
  int m_SavedColumnCount = 0;
};
