// The column filter bar: the widget a model-view window puts in place of its
// bare tree view. One column holds the view's header, a one-row table of
// filter cells (one per shown column, as wide as it) and the view; the view's
// vertical scroll bar stands beside all three. Text typed into a cell filters
// the rows at once through the view's CSortFilter, which keeps the filters;
// the bar only shows them. A context menu clears all filters or opens the Set
// Filter dialog for one column. The bar shows only while the window wants it
// and the source model has rows. Layout work after header, scroll-bar and
// resize signals is coalesced on one 10 ms single-shot timer.
// GUI thread only.
#pragma once

#include "ui/framework/ColumnFilter.h"
#include "ui/framework/ItemDelegate.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

class CSortFilter;
class QAbstractItemModel;
class QFrame;
class QKeyEvent;
class QLayout;
class QLineEdit;
class QMenu;
class QModelIndex;
class QScrollArea;
class QTableWidget;
class QTreeView;
class QVBoxLayout;

// The delegate of the filter cells: editors no wider than their cell, and
// the editor's context menu left to the bar.
class CFilterHeaderItemDelegate : public CItemDelegate {
  Q_OBJECT

public:
  explicit CFilterHeaderItemDelegate(QAbstractItemView* view);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

protected:
  void ShowEditorContextMenu(QLineEdit* Editor, const QPoint& Pos) override;
};

// The view's vertical scroll bar, moved beside the bar: it asks the view
// for no room of its own.
class CFilterHeaderViewVerticalScrollBar : public QScrollBar {
  Q_OBJECT

public:
  explicit CFilterHeaderViewVerticalScrollBar(QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

class CFilterHeaderView : public QWidget {
  Q_OBJECT

public:
  explicit CFilterHeaderView(QWidget* parent = nullptr);
  ~CFilterHeaderView() override;

  // Takes the view, its header and its vertical scroll bar into the bar's
  // frames; called once by the owning window.
  void SetHostedView(QTreeView* view);
  QTreeView* GetHostedView() const { return m_View; }
  QTableWidget* GetFilterRow() const { return m_FilterBarWidget; }
  QFrame* GetFilterBarFrame() const { return m_FrameFilterBar; }
  QFrame* GetTableHeaderFrame() const { return m_FrameTableHeader; }
  // Font slot FONT_TABLE_HEADER for the header and the filter cells.
  void UpdateFonts();

  // Written by the owning window from its filter-bar flag and preference;
  // OnDataModelReset applies it.
  void SetFilterBarWanted(bool wanted) { m_FilterBarWanted = wanted; }
  bool IsFilterBarWanted() const { return m_FilterBarWanted; }
  // The filter cells are shown (the bar itself may be hidden with its window).
  bool IsFilterRowShown() const;

  // Filter-row columns are positions among the header's shown sections.
  QString GetColumnFilterText(int Col) const;
  ColumnFilter GetColumnFilter(int Col) const;
  void SetColumnFilterText(int Col, const QString& Text);
  void SetColumnFilter(int Col, const ColumnFilter& Filter);
  void RefreshFilterTexts();

  // Milliseconds since the epoch when the last filter-bar menu closed.
  qint64 GetLastMenuTime() const { return m_LastMenuTime; }
  void SetLastMenuTime(qint64 ms) { m_LastMenuTime = ms; }
  // The filter-row column a menu was opened on; -1 before the first.
  int GetMenuColumn() const { return m_MenuColumn; }
  // The clock of the menu guard; tests fix it.
  using Clock = qint64 (*)();
  static void SetClock(Clock clock);

  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  void OnSectionLayoutChanged();
  void OnSectionCountChanged();
  void OnSectionVisibilityChanged(int Col, bool Visible);
  void OnHScrollBarValueChanged(int Value);
  void OnVScrollBarValueChanged(int Value);
  void OnHScrollBarRangeChanged();
  void OnVScrollBarRangeChanged();
  void OnFilterBarClicked(const QPoint& Pos, int Button);
  void OnFilterBarClicked(const QModelIndex& Index, int Button);
  void OnFilterCellEditComplete(int Row, int Col);
  void OnFilterBarContextMenuRequested(const QPoint& Pos);
  void OnFilterBarEditorContextMenuRequested(QLineEdit* pEditor, const QPoint& Pos);
  bool OnFilterBarFocusChanged();
  bool OnTreeViewKeyPressed(QKeyEvent* pEvent);
  bool OnFilterBarKeyPressed(QKeyEvent* pEvent);
  void OnFilterBarTextChanged(const QString& Text);
  void OnDataModelReset();
  void OnTimerTimeout();
  void OnActionClearAllFiltersTriggered();
  void OnActionSetFilterTriggered();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void BuildForm();
  void SetUpFilterRow();
  void ReplaceVerticalScrollBar();
  void ConnectView();
  void PlaceView();
  void WatchModel();
  void ScheduleLayout(int ticks);
  void ScheduleScrollBarUpdate(int ticks);
  void StartTimer();
  void SyncColumnCount();
  void SyncColumnWidths();
  void UpdateScrollBarFrame();
  void OpenSetFilterDialog();
  void EditFilterCell(int Col);
  void ShowMenu(QMenu* menu, const QPoint& globalPos);
  bool IsMenuTooSoon() const;
  bool IsEditorOpen() const;
  int ColumnAtGlobalPos(const QPoint& globalPos) const;
  CSortFilter* GetProxy() const;
  QAbstractItemModel* GetSourceModel() const;
  int ToLogical(int Col) const;

  QTimer m_Timer;
  CFilterHeaderItemDelegate* m_Delegate = nullptr;
  QTreeView* m_View = nullptr;

  QFrame* m_FrameTableHeader = nullptr;
  QLayout* m_LayoutTableHeader = nullptr;
  QFrame* m_FrameFilterBar = nullptr;
  QScrollArea* m_ScrollAreaFilterBar = nullptr;
  QTableWidget* m_FilterBarWidget = nullptr;
  QFrame* m_FrameTableView = nullptr;
  QFrame* m_FrameVerticalScrollBar = nullptr;
  QVBoxLayout* m_VerticalLayout = nullptr;
  QLayout* m_LayoutVerticalScrollBar = nullptr;

  qint64 m_LastMenuTime = 0;
  int m_MenuColumn = -1;
  bool m_FilterBarWanted = false;
  bool m_Updating = false;
  bool m_SetFilterPending = false;
  int m_LayoutTicks = 0;
  int m_ScrollBarTicks = 0;
  // The model whose row changes are watched, to show or hide the bar.
  QPointer<QAbstractItemModel> m_WatchedModel;
};
