// The base of every window that shows a tree or a table: a CWindow whose
// central widget is a CTreeView over a CTableModel seen through a CSortFilter,
// optionally inside a CFilterHeaderView. It owns what these windows do alike:
// the expand, collapse, display-format, refresh and filter-bar actions, the
// coalesced refresh of item values, change marking, column sizing, titles and
// flags, sorting, keys and mouse, dragging, and saved view states.
//
// A derived window builds its model and view and calls SetView (or
// SetTableWidget), SetModel and the column setters from its constructor.
// Every operation that needs a missing part (view, header, model, proxy,
// filter bar, delegate, scroll bar) does nothing or answers its none value.
//
// Index parameters and results are view indexes (of the proxy) unless named
// modelIndex (of the source model). Rows have one height, m_RowHeight, so row
// positions are computed, never measured. GUI thread only.
//
// The bodies live in: ModelViewWindow.cpp (parts, actions, fonts, flags,
// content, row geometry, colours, refresh scope), ModelViewColumns.cpp
// (columns, fitting, column menu, sorting), ModelViewFilterBar.cpp (the filter
// bar), ModelViewHeader.cpp (header state bytes), ModelViewExpansion.cpp
// (expansion), ModelViewMenus.cpp (display formats, context menus),
// ModelViewState.cpp (saved view states), ModelViewRefresh.cpp (value
// reads, device events, the walk that marks changed values) and
// ModelViewInteraction.cpp (keys, mouse, drag, row walks and look-ups). The
// change marks themselves (read states, previous values, change ages and
// their rules) belong to the model (CChangeMarks, model/ChangeMarks.h).
#pragma once

#include "core/Types.h"
#include "ui/framework/ColumnStartFit.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/Window.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class CFilterHeaderView;
class CItemDelegate;
class CPopupMenu;
class CSortFilter;
class CTreeView;
class QDrag;
class QHeaderView;
class QKeyEvent;
class QMouseEvent;
struct ViewStateRecord;

// Which items UpdateData reads.
enum UPDATE_SCOPES : U32 {
  UPDATE_SCOPE_VIEWPORT = 0,  // items whose rectangle meets the viewport
  UPDATE_SCOPE_UNREAD = 1,    // every item not yet read; IsVisible() answers true
  UPDATE_SCOPE_ALL = 2        // every item, every time; IsVisible() answers true
};

// What RestoreState leaves as it is.
enum DO_NOT_RESTORE_FLAGS : U32 {
  DNR_COLUMN_WIDTHS = 1,
  DNR_EXPANSION = 2,
  DNR_SCROLL_POSITION = 4,
  DNR_SORTING = 8,
  DNR_CURRENT_ITEM = 16
};

class CModelViewWindow : public CWindow {
  Q_OBJECT

public:
  CModelViewWindow(QWidget* parent = nullptr, const QString& name = QString(),
                   Qt::WindowFlags flags = Qt::WindowFlags());
  ~CModelViewWindow() override;

  // ---- Overrides of the window base ----
  void Clear() override;
  void Repaint() override;
  void Update(U32 pc) override;
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  void ShowContextMenu(QPoint pos) override;
  void SetSrcLanguage(SRC_LANGUAGES language) override;
  void SetEnabled(bool enabled) override;
  void SetActive(bool active) override;
  void ScrollToTop() override;
  void ScrollToBottom() override;
  void ScrollBy(int dx, int dy) override;
  void ClearStateBackup() override;
  void BackupState(int stateId) override;
  void RestoreState(int stateId, U32 doNotRestoreFlags) override;
  using CWindow::RestoreState;
  void ExpandAll() override;
  void CollapseAll() override;
  void SetDisplayFormat(int format) override;
  QPoint GetContextMenuPos(int reason) const override;
  bool IsEmpty() const override;
  bool IsVisible() const override;
  void AddDisplayAllAsMenu(const QPoint& pos, QMenu* menu) override;
  void UpdateActions() override;

  // ---- Device events: clear or age the value marks, then the base ----
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceWriteAccess() override;

  // ---- Own operations: state queries ----
  // False: the content has a hierarchy.
  virtual bool IsFlat() const;
  // Every (no) top-level item with children is expanded.
  virtual bool IsAllExpanded() const;
  virtual bool IsAllCollapsed() const;
  // Every cell of the current row counts as current.
  virtual bool IsCurrentIndex(const QModelIndex& index) const;
  // An item editor is open on the index; on any item for an invalid index.
  virtual bool IsEditing(const QModelIndex& index) const;
  // Role 53 of the index.
  virtual bool IsExpanded(const QModelIndex& index) const;
  // The item's flags hold neither 0x400 nor ItemIsDropEnabled.
  virtual bool IsItemActive(const QModelIndex& modelIndex) const;
  // The item's rectangle, or the span from it to last, meets the viewport.
  virtual bool IsItemVisible(const QModelIndex& index, const QModelIndex& last = QModelIndex()) const;
  // HasInputFocus() and IsCurrentIndex.
  virtual bool IsHighlighted(const QModelIndex& index) const;
  virtual bool CanSort() const;
  virtual bool IsSortingEnabled() const;
  // The last top-level row is an entry row for new items.
  virtual bool HasEntryRow() const;
  // WF_FILTER_BAR_SHOWN is set, whether or not the preference hides the bar.
  virtual bool IsFilterBarShown() const;
  // Listed in the header's column menu.
  virtual bool GetColumnVisibleFlag(int col) const;
  // The column's cells may be edited.
  virtual bool GetColumnProperty(int col) const;
  // Empty: derived windows (re)fill their content.
  virtual void Init();
  // True while forced focus is set, else HasFocus().
  virtual bool HasInputFocus() const;
  // The column shows item values with change colours.
  virtual bool IsValueColumn(int col) const;

  // ---- Own operations: content ----
  virtual void AddActions();
  virtual void AddItem(QString text);
  virtual void InsertItem(QString text, QString before);
  // Forgets read states, previous values and change ages; repaints.
  virtual void Invalidate();
  // Forgets previous values and change ages; repaints.
  virtual void InvalidateValues();
  virtual void UpdateViewport();
  virtual void RemoveItemAttributes(const QModelIndex& modelIndex, bool recursive, bool self);
  virtual void ResizeColumns(bool force);
  // mode 0 fits to the widest item, 1 to the 90 % quantile, 2 as the
  // column's quantile-fit flag says. Only widens unless force or the last
  // shown column.
  virtual void ResizeColumn(int col, bool force, int mode);
  virtual void RemoveItem(QString text);
  virtual void SetItemText(const QModelIndex& index, QString text);
  // Reads the values of the rows in the update scope.
  virtual void UpdateData();
  virtual QByteArray GetHeaderState() const;
  virtual bool SetHeaderState(QByteArray state);
  virtual void SetFilterBarShown(bool shown);
  // ascending: 1 ascending, 0 descending, -1 the header's order; a column
  // outside the header keeps the header's sort column.
  virtual void SortItems(int col, int ascending);
  virtual void SetUpdateScope(U32 scope);
  virtual U32 GetUpdateScope() const;
  // Whether the item is to be read now.
  virtual bool NeedsUpdate(const QModelIndex& modelIndex) const;
  virtual void SetValueColumn(int col, bool value);

  // ---- Own operations: installing the parts ----
  virtual void SetView(CTreeView* view, bool createFilterBar);
  virtual void SetTableWidget(CFilterHeaderView* bar);
  // A null proxy makes a new CSortFilter (a child of the model).
  virtual void SetModel(CTableModel* model, CSortFilter* proxy = nullptr);
  virtual void SetSortingEnabled(bool enabled);
  virtual void SetEntryRow(bool enabled);
  virtual void SetSyntaxColoring(bool enabled);

  // ---- Own operations: columns ----
  // Hiding is refused while at most one column is shown.
  virtual void ShowColumn(int col, bool show);
  void ShowColumn(int col, bool show, bool) { ShowColumn(col, show); }
  virtual void SetColumnVisibleFlag(int col, bool visible);
  virtual void SetColumnProperty(int col, bool editable);
  // Adds the implied bits: 2 adds 1; 8, 16, 32, 64 add 4.
  virtual void SetColumnFlags(int col, U8 flags);
  virtual void SetColumnTitle(int col, QString title);
  virtual void SetForceFocus(bool force);
  // Applied by the next OnContentChanged().
  virtual void SetIndentation(int indentation);
  virtual void SetGridLines(bool horizontal, bool vertical);
  virtual void SetItemData(const QModelIndex& modelIndex, int role, U32 value, bool recursive,
                           bool self);
  // 0: no letter icon.
  virtual int GetItemIconChar(const QModelIndex& modelIndex) const;
  virtual bool IsResizeOnExpand(const QModelIndex& index) const;
  virtual bool IsResizeOnCollapse(const QModelIndex& index) const;
  // Role 36 of the index.
  virtual U8 GetChangeAge(const QModelIndex& modelIndex) const;
  virtual U8 GetItemDisplayFormat(const QModelIndex& modelIndex) const;
  virtual U8 GetColumnDisplayFormat(int col) const;
  // Valid ancestors; 0 for a top-level item.
  virtual int GetItemDepth(const QModelIndex& index) const;
  virtual QColor GetItemTextColor(const QModelIndex& modelIndex) const;
  virtual QColor GetItemBackgroundColor(const QModelIndex& modelIndex) const;
  virtual QSize GetHeaderSizeHint(int col) const;
  virtual QSize GetItemSizeHint(const QModelIndex& modelIndex) const;
  // Text columns take font slot 2, fixed-pitch and numeric columns slot 3.
  virtual QFont GetColumnFont(int col) const;
  // 1 (text) for a column never set.
  virtual U8 GetColumnFlags(int col) const;
  // Logical index of the last shown section; -1 when none shows.
  virtual int GetLastVisibleColumn() const;
  virtual int GetSortColumn() const;
  virtual Qt::SortOrder GetSortOrder() const;
  virtual QString GetColumnTitle(int col) const;
  // The title, else the model's header text.
  virtual QString GetColumnName(int col) const;
  virtual int GetColumnWidth(int col) const;
  // The column's syntax-colouring kind for the item delegate.
  virtual void SetColumnSyntaxKind(int col, int kind);
  virtual void SetColumnQuantileFit(int col, bool quantile);
  virtual int GetIndentation() const;
  // Top-level rows of the source model; all = false leaves out an entry row.
  virtual int GetRowCount(bool all) const;
  virtual int GetColumnCount() const;
  // Whole rows that fit the viewport.
  virtual int GetVisibleRowCapacity() const;
  virtual int GetVisibleColumnCount() const;

  // ---- Own operations: navigation ----
  virtual void SetCurrentRow(int row);
  virtual void SetCurrentIndex(const QModelIndex& index);
  virtual void ExpandItem(const QModelIndex& index);
  virtual void ExpandTopLevelItems();
  virtual void ResetSelection();
  virtual void ClearCurrentIndex();
  virtual void ScrollTo(const QModelIndex& index, QAbstractItemView::ScrollHint hint);
  virtual QRect GetContentRect() const;
  virtual QRect GetHeaderRect() const;
  virtual QModelIndex MapToSource(const QModelIndex& index) const;
  virtual QModelIndex MapFromSource(const QModelIndex& modelIndex) const;
  virtual QModelIndex GetNextSibling(const QModelIndex& index) const;
  // The top-level row of the content in column col.
  virtual QModelIndex GetTopLevelIndex(int row, int col = 0) const;
  virtual QModelIndex GetTopLevelAncestor(const QModelIndex& index) const;
  virtual QModelIndex GetPreviousIndex(const QModelIndex& index) const;
  virtual QModelIndex GetNextIndex(const QModelIndex& index) const;
  virtual QModelIndex MoveIndex(const QModelIndex& index, int rows) const;
  virtual QModelIndex GetIndexAbove(const QModelIndex& index) const;
  // The view's index one row height below the index's centre; invalid for
  // an index without a rectangle.
  virtual QModelIndex GetIndexBelow(const QModelIndex& index) const;
  // The index's sibling in every column, in column order.
  virtual QList<QModelIndex> GetRowIndexes(const QModelIndex& index) const;
  virtual QModelIndex IndexAt(const QPoint& pos) const;
  // The model index of the first row, in display order, whose text in
  // column 0 equals name.
  virtual QModelIndex GetModelIndex(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
  // The model index of the first row whose model item is item.
  virtual QModelIndex FindIndexByItem(const void* item) const;
  // Among the rows whose base text contains text in any case: the first
  // equal to it, else the first equal in another case, else the first.
  virtual QModelIndex FindIndexByText(const QString& text, int col) const;
  // The first row whose base text equals name.
  virtual QModelIndex FindIndexByName(const QString& name, int col = 0) const;
  // The view's current index, or its sibling in col (-1: its own column).
  virtual QModelIndex GetCurrentIndex(int col = -1) const;
  // Rows from the top level down (col -1: the current column); the walk
  // stops at the first item on the way outside the viewport.
  virtual QModelIndex FindIndexByPath(const QList<int>& path, int col) const;
  // Every row of the expanded tree in display order, in column col; model
  // indexes when toSource.
  virtual QList<QModelIndex> GetAllRowIndexes(int col, bool toSource = false) const;
  // Model indexes of the rows inside the viewport, top to bottom.
  virtual QList<QModelIndex> GetVisibleRowIndexes(int col) const;
  // The model indexes UpdateData reads, by update scope.
  virtual QList<QModelIndex> GetUpdateIndexes(int col = 0) const;
  // The children of parent, depth first; each followed by its own when all,
  // or when expandedOnly and it is expanded.
  virtual QList<QModelIndex> GetChildIndexes(const QModelIndex& parent, bool expandedOnly = false,
                                             bool all = false) const;

  // ---- Not virtual ----
  void AddExpandCollapseActions(QMenu* menu);
  // Fits the columns once they first have content to fit: when the window
  // shows and some section is narrower than the minimum width.
  void ResizeColumnsIfShown();
  // The column widens to the texts that come after its first fit (rows
  // added or opened, values read), until the user or a saved state sizes it
  // (ColumnStartFit.h).
  void SetColumnFollowsTexts(int col, bool follows);
  // Widths given to the header from outside (the user file's line): the
  // columns keep them.
  void KeepColumnWidths();
  // The change-level colour of the item's age, else def.
  QColor MixValueStateColor(const QModelIndex& modelIndex, const QColor& def, bool text) const;

  // The rows from the top level down to the index (at most 100).
  QList<int> GetIndexPath(const QModelIndex& index) const;

  // The coalesced read of item values is still to come.
  bool IsUpdatePending() const;

  // The header's column menu: a checkable entry per column whose visible
  // flag is set, checked while it shows; null when no column is listed.
  CPopupMenu* BuildColumnMenu();

  // ---- Item interaction (ModelViewInteraction.cpp) ----
  // Toggles the first user-checkable cell of the index's row.
  void ToggleCheckState(const QModelIndex& index);
  // Drags the item pressed last once the mouse moved far enough with the
  // left button held.
  void StartDragIfMoved(const QPoint& pos);
  // The text up to its first "(", trimmed; a text without one, whole.
  static QString GetItemBaseText(const QString& text);
  // -1: the next change of the current item scrolls nothing; else a ScrollHint.
  int GetKeyScrollHint() const { return m_KeyScrollHint; }
  QPoint GetLastPressPos() const { return m_LastPressPos; }

  // ---- The parts, for derived windows, the model and tests ----
  CTreeView* GetView() const { return m_View; }
  QHeaderView* GetHeader() const { return m_Header; }
  CTableModel* GetModel() const { return m_Model; }
  CSortFilter* GetProxy() const { return m_Proxy; }
  CFilterHeaderView* GetFilterBar() const { return m_FilterBar; }
  CItemDelegate* GetItemDelegate() const;
  int GetRowHeight() const { return m_RowHeight; }

  // Never narrower: a fitted column, the section a shown column gets.
  static constexpr int kMinColumnWidth = 27;
  static constexpr int kShownColumnWidth = 100;

public slots:
  // ---- Slots; a derived window overrides the operation, never the slot ----
  virtual void OnActionExpandAllTriggered();
  virtual void OnActionCollapseAllTriggered();
  virtual void OnActionRefreshItemTriggered();
  virtual void OnActionRefreshAllTriggered();
  virtual void OnActionToggleFilterBarTriggered();
  virtual void OnKeyPressed(QKeyEvent* event);
  virtual void OnKeyPlusPressed();
  virtual void OnKeyMinusPressed();
  virtual void OnUpdateTimerTimeout();
  virtual void OnWatchdogTimerTimeout();
  virtual void OnMouseMoved(QMouseEvent* event);
  virtual void OnContentAreaClicked(QMouseEvent* event);
  virtual void OnTableAreaDoubleClicked(QMouseEvent* event);
  virtual void OnItemClicked(const QModelIndex& modelIndex);
  virtual void OnItemDoubleClicked(const QModelIndex& modelIndex);
  virtual void OnItemDisplayFormatActionTriggered();
  virtual void OnItemAboutToExpand(const QModelIndex& index);
  virtual void OnItemAboutToCollapse(const QModelIndex& index);
  virtual void OnItemExpanded(const QModelIndex& index);
  virtual void OnItemCollapsed(const QModelIndex& index);
  virtual void OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
  virtual void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  virtual void OnScrollBarValueChanged();
  virtual void OnHeaderContextMenuRequested(QPoint pos);
  // Makes the last section stretch from the first resize on.
  virtual void OnColumnResized(int col);
  virtual void OnSortIndicatorChanged(int col, Qt::SortOrder order);
  virtual void OnHeaderContextMenuActionTriggered();
  // Fits the column to its widest item, also when that narrows it.
  virtual void OnTableHeaderColDividerDoubleClicked(int logicalCol);

protected slots:
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnSizeChanged(int w, int h) override;
  void OnFlagChanged(WINDOW_FLAGS flag, bool value) override;
  void OnVisibilityChanged(bool visible) override;
  void OnContentChanged() override;

public:
  virtual void AddDisplayAsMenu(const QPoint& pos, QMenu* menu);
  virtual QDrag* CreateDrag(const QModelIndex& index);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void InitConnections() override;

  // ---- Filter bar (ModelViewFilterBar.cpp) ----
  // Makes the bar around the view and installs it as the central widget;
  // false when it cannot.
  bool CreateFilterBar();
  // Shows or hides the bar for WF_FILTER_BAR_SHOWN under the preference.
  void ApplyFilterBarFlag(bool shown);
  void UpdateFilterBarFonts();
  // The bar as a widget; null without one.
  QWidget* GetFilterBarWidget() const;

  // ---- Saved view states (ModelViewState.cpp) ----
  // Records the keys of the expanded items below index, removes those of
  // the collapsed ones it reaches.
  void BackupExpansion(const QModelIndex& index, QHash<uint, bool>& keys, int depth) const;
  void BackupCurrentItem(ViewStateRecord* record) const;
  void BackupColumns(ViewStateRecord* record) const;
  void BackupScrollPosition(ViewStateRecord* record) const;
  void RestoreExpansion(U32 doNotRestoreFlags, const ViewStateRecord* record);
  // Expands the recorded items from index down, up to maxChildren children each.
  void ReexpandItems(const QModelIndex& index, const QHash<uint, bool>& keys, int depth, int maxChildren);
  void RestoreColumns(U32 doNotRestoreFlags, const ViewStateRecord* record);
  void RestoreScrollPosition(U32 doNotRestoreFlags, const ViewStateRecord* record);
  void RestoreCurrentItem(U32 doNotRestoreFlags, const ViewStateRecord* record);
  // Every record forgets its expanded items and keeps the rest.
  void ClearExpansionBackups();

  // ---- The form ----
  QAction* actionExpandAll = nullptr;
  QAction* actionCollapseAll = nullptr;
  QAction* actionDisplayAsBinary = nullptr;
  QAction* actionDisplayAsDec = nullptr;
  QAction* actionDisplayAsHex = nullptr;
  QAction* actionDisplayAsChar = nullptr;
  QAction* actionRefreshItem = nullptr;
  QAction* actionRefreshAll = nullptr;
  QAction* actionToggleFilterBar = nullptr;

  // ---- Parts ----
  CFilterHeaderView* m_FilterBar = nullptr;
  QHeaderView* m_Header = nullptr;
  CTreeView* m_View = nullptr;
  CTableModel* m_Model = nullptr;
  CSortFilter* m_Proxy = nullptr;
  QTimer* m_UpdateTimer = nullptr;
  QTimer* m_WatchdogTimer = nullptr;

  // ---- Per-column settings, keyed by logical column ----
  QMap<int, bool> m_ValueColumns;
  QMap<int, int> m_FittedWidths;
  QMap<int, U8> m_ColumnFlags;
  QMap<int, bool> m_QuantileFitColumns;
  QMap<int, QString> m_ColumnTitles;
  QMap<int, bool> m_ColumnNotListed;  // the visible flag, stored inverted
  QMap<int, bool> m_ColumnEditable;
  QMap<int, ViewStateRecord*> m_ViewStates;
  QMap<int, bool> m_FollowingColumns;
  CColumnStartFit m_StartFit;
  bool m_StartFitting = false;      // a fit of ResizeColumnsIfShown runs
  bool m_SizingColumn = false;      // the window sizes a section itself
  bool m_FittingShownRows = false;  // a fit measures the viewport's rows only
  // Coalesces the fits that values read and rows opened ask for.
  QTimer* m_ColumnFitTimer = nullptr;

  // -1: the next change of the current item scrolls nothing; else a ScrollHint.
  int m_KeyScrollHint = -1;
  U32 m_UpdateScope = UPDATE_SCOPE_VIEWPORT;
  QPoint m_LastPressPos;
  int m_RowHeight = 0;
  int m_Indentation = 14;
  bool m_ForceFocus = false;

  // ---- Value refresh (ModelViewRefresh.cpp) ----
  // The model's change marks; null without a model.
  CChangeMarks* GetChangeMarks() const;
  // Marks only the rows the marks recorded as read, of a change over many
  // top-level rows; false when the walk has to visit every row.
  bool MarkReadRowsIn(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  // Not hidden, in a shown column and under expanded ancestors only.
  bool IsRowShown(const QModelIndex& index) const;

  // ---- Item interaction (ModelViewInteraction.cpp) ----
  // The item under the last press and whether the view showed it expanded
  // before that press, which the view may have toggled.
  QPersistentModelIndex m_PressedIndex;
  bool m_PressedExpanded = false;

private:
  void InitForm();
  void setupUi();
  void retranslateUi();
  // The selection model's current-item and the proxy's data connections.
  void ConnectSelectionAndModel();
  int MeasureHeaderTextWidth(int col) const;
  int MeasureDecorationWidth(const QModelIndex& index) const;
  // Widens the columns that wait for their start fit to their texts.
  void FitWaitingColumns();
  // Widens the columns that follow their texts to the rows in view.
  void FitFollowingColumns();
  bool IsFollowing(int col) const;
  // FitFollowingColumns on the next turn of the event loop.
  void FitColumnsLater();
  // A section sized by the user or a saved state ends its column's wait.
  void NoteColumnSized(int col, int oldSize, int newSize);
};
