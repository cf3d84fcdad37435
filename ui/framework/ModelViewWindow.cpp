/*
 * Sets up a window around a tree view: it builds the form and its actions, installs view, proxy
 * and model, and supplies default behaviour that derived windows can refine. SetView has to run
 * before SetModel, because without a view SetModel stores the model and installs no proxy. Indexes
 * come in two kinds, the model's own and the proxy's that the view shows, and MapToSource and
 * MapFromSource convert between them. Update and scrolling restart single-shot timers whose
 * timeouts lead to UpdateData, which asks NeedsUpdate row by row. The colour getters combine
 * focus, connection, item activity and change age into what a cell shows.
 */
#include "ui/framework/ModelViewWindow.h"

#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "ui/framework/Input.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>

namespace {

// Counted from the last call of Update, so a burst of calls ends in one read.
constexpr int kUpdateDelayMs = 10;
// Counted from the last scroll movement, so the watchdog waits until scrolling has paused for a
// second.
constexpr int kWatchdogDelayMs = 1000;
constexpr int kRowPadding = 3;
constexpr int kDefaultIndentation = 14;

// The taller of the two item fonts decides, so neither names nor values are cut off: line heights
// of 15 and 17 give a row of 17 + 3 = 20 pixels.
int RowHeightOfFonts()
{
  return qMax(GetLineHeight(FONT_ITEM_NAME), GetLineHeight(FONT_ITEM_VALUE)) + kRowPadding;
}

}  // namespace

// The timers are created first because InitConnections connects them, and InitForm runs before
// InitConnections because that connects the form's actions. View and model do not exist yet, so
// whatever runs from here has to cope with null for both.
CModelViewWindow::CModelViewWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : CWindow(parent, name, flags)
{
  m_UpdateTimer = new QTimer(this);
  m_UpdateTimer->setObjectName(QStringLiteral("updateTimer"));
  m_WatchdogTimer = new QTimer(this);
  m_WatchdogTimer->setObjectName(QStringLiteral("watchdogTimer"));
  m_ColumnFitTimer = new QTimer(this);
  m_ColumnFitTimer->setObjectName(QStringLiteral("columnFitTimer"));
  // Single shot with no delay: it fires once when control returns to the event loop, so several
  // requests made in one go cost one column fit.
  m_ColumnFitTimer->setSingleShot(true);
  m_ColumnFitTimer->setInterval(0);
  connect(m_ColumnFitTimer, &QTimer::timeout, this, &CModelViewWindow::FitFollowingColumns);
  // Starts from the name font alone; SetFont takes the value font into account once one of the
  // item fonts is set.
  m_RowHeight = GetLineHeight(FONT_ITEM_NAME) + kRowPadding;
  m_Indentation = kDefaultIndentation;

  InitForm();
  // Qualified: the derived class does not exist yet.
  CModelViewWindow::InitConnections();
  SetActive(true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_ACCEPT_DROPS, true);
  m_UpdateTimer->setInterval(kUpdateDelayMs);
  m_UpdateTimer->setSingleShot(true);
  m_WatchdogTimer->setInterval(kWatchdogDelayMs);
  m_WatchdogTimer->setSingleShot(true);
}

CModelViewWindow::~CModelViewWindow()
{
  // The records in m_ViewStates are plain pointers owned by this window, so they have to be
  // deleted by hand.
  ClearStateBackup();
  // The view (with its filter bar) asks the model, and the model this
  // window, for sizes and fonts until it goes, also while the widget base
  // hides it: it goes while this still is a model-view window.
  delete takeCentralWidget();
}

// ---- The form ----

void CModelViewWindow::InitForm()
{
  // Creates the actions, so it has to come before retranslateUi and AddActions, which use them.
  setupUi();
  retranslateUi();
  // Replaces the window flags given to the constructor: with a parent, the window becomes an
  // ordinary child widget.
  setWindowFlags(Qt::Widget);
  // setupUi has already supplied a default object name, so the title is not empty even if the
  // window was created without a name.
  setWindowTitle(objectName());
  setMinimumSize(0, 0);
  setMaximumSize(65535, 65535);
  // A right click now emits customContextMenuRequested instead of opening Qt's default menu.
  setContextMenuPolicy(Qt::CustomContextMenu);
  CModelViewWindow::AddActions();
}

void CModelViewWindow::setupUi()
{
  // A name set earlier is kept; the default fills in for an empty one.
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("ModelViewWindow"));
  resize(220, 245);
  actionExpandAll = MakeFormAction(this, "actionExpandAll");
  actionExpandAll->setIcon(GetIcon(QStringLiteral("toggle-small-expand-all.png")));
  actionCollapseAll = MakeFormAction(this, "actionCollapseAll");
  actionCollapseAll->setIcon(GetIcon(QStringLiteral("toggle-small-all.png")));
  actionDisplayAsBinary = MakeFormAction(this, "actionDisplayAsBinary");
  actionDisplayAsDec = MakeFormAction(this, "actionDisplayAsDec");
  actionDisplayAsHex = MakeFormAction(this, "actionDisplayAsHex");
  actionDisplayAsChar = MakeFormAction(this, "actionDisplayAsChar");
  for (QAction* action : {actionDisplayAsBinary, actionDisplayAsDec, actionDisplayAsHex, actionDisplayAsChar})
    action->setCheckable(true);
  actionRefreshItem = MakeFormAction(this, "actionRefreshItem");
  actionRefreshItem->setIcon(GetIcon(QStringLiteral("new.png")));
  actionRefreshAll = MakeFormAction(this, "actionRefreshAll");
  actionToggleFilterBar = MakeFormAction(this, "actionToggleFilterBar");
  actionToggleFilterBar->setCheckable(true);
}

void CModelViewWindow::retranslateUi()
{
  SetFormActionTexts({
      {actionExpandAll, "E&xpand All", "Expand All", "Expand All", "Alt++"},
      {actionCollapseAll, "C&ollapse All", "Collapse All", "Collapse All", "Alt+-"},
      {actionDisplayAsBinary, "&Binary", "Show Value in Binary Representation",
       "Show Values in Binary Representation", "3"},
      {actionDisplayAsDec, "&Decimal", "Show Value in Decimal Representation",
       "Show Values in Decimal Representation", "2"},
      {actionDisplayAsHex, "&Hexadecimal", "Show Value in Hexadecimal Representation",
       "Show Values in Hexadecimal Representation", "1"},
      {actionDisplayAsChar, "&Character", "Show Value in Charachter Representation",
       "Show Values in Charachter Representation", "4"},
      {actionRefreshItem, "&Refresh Item", "Refresh Selected Item", "Refresh Selected Item", ""},
      {actionRefreshAll, "Refres&h All", "Refresh All Items", "Refresh All Items", ""},
      {actionToggleFilterBar, "&Filter Bar", "Show Filter Bar", "Show Filter Bar", ""},
  });
  actionToggleFilterBar->setIconText(QStringLiteral("Show Filter Bar"));
}

// Adds the actions to the window itself, which also lets their shortcuts work without a menu being
// open. Null actions are skipped, and the order of the calls is the order of the widget's action
// list.
void CModelViewWindow::AddActions()
{
  const struct {
    QAction* action;
    int format;
  } formats[] = {{actionDisplayAsHex, DISPLAY_FORMAT_HEX},
                 {actionDisplayAsDec, DISPLAY_FORMAT_DEC},
                 {actionDisplayAsBinary, DISPLAY_FORMAT_BINARY},
                 {actionDisplayAsChar, DISPLAY_FORMAT_CHAR}};
  for (QAction* action : {actionWinSetDisplayFormatAuto, actionWinSetDisplayFormatBinary,
                          actionWinSetDisplayFormatDec, actionWinSetDisplayFormatHex,
                          actionWinSetDisplayFormatChar}) {
    if (action)
      addAction(action);
  }
  for (const auto& f : formats) {
    if (!f.action)
      continue;
    // The four format actions share one slot, so the format travels as the action's data.
    f.action->setData(f.format);
    addAction(f.action);
  }
  for (QAction* action : {actionRefreshItem, actionRefreshAll, actionExpandAll, actionCollapseAll,
                          actionToggleFilterBar}) {
    if (action)
      addAction(action);
  }
}

void CModelViewWindow::InitConnections()
{
  Connect(actionExpandAll, SIGNAL(triggered()), this, SLOT(OnActionExpandAllTriggered()));
  Connect(actionCollapseAll, SIGNAL(triggered()), this, SLOT(OnActionCollapseAllTriggered()));
  Connect(actionToggleFilterBar, SIGNAL(triggered()), this, SLOT(OnActionToggleFilterBarTriggered()));
  for (QAction* action : {actionDisplayAsHex, actionDisplayAsDec, actionDisplayAsBinary, actionDisplayAsChar})
    Connect(action, SIGNAL(triggered()), this, SLOT(OnItemDisplayFormatActionTriggered()));
  Connect(actionRefreshItem, SIGNAL(triggered()), this, SLOT(OnActionRefreshItemTriggered()));
  Connect(actionRefreshAll, SIGNAL(triggered()), this, SLOT(OnActionRefreshAllTriggered()));
  // Each constructor of the chain runs InitConnections, and a derived class
  // that declares the slot again gives it a signature of its own: connected
  // by name, every coalesced update would run once per level.
  connect(m_UpdateTimer, &QTimer::timeout, this, &CModelViewWindow::OnUpdateTimerTimeout, Qt::UniqueConnection);
  connect(m_WatchdogTimer, &QTimer::timeout, this, &CModelViewWindow::OnWatchdogTimerTimeout, Qt::UniqueConnection);
  // The window filters its own events. Installing the same filter again moves it instead of adding
  // a second one, so an event is still filtered once when InitConnections runs several times.
  installEventFilter(this);
}

// ---- Installing the parts ----

void CModelViewWindow::SetView(CTreeView* view, bool createFilterBar)
{
  // A null view leaves the one installed before in place.
  if (!view)
    return;
  // View and header are stored before the filter bar is created and the signals are connected,
  // since both steps may look at them.
  m_View = view;
  m_Header = view->header();
  if (createFilterBar)
    CreateFilterBar();
  // Connections made by name add up, so call SetView once per view: a second call with the same
  // view would run these slots twice for one signal.
  connect(m_Header, SIGNAL(sectionResized(int, int, int)), this, SLOT(OnColumnResized(int)));
  connect(m_Header, &QHeaderView::sectionResized, this, &CModelViewWindow::NoteColumnSized, Qt::UniqueConnection);
  connect(m_Header, SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this,
          SLOT(OnSortIndicatorChanged(int, Qt::SortOrder)));
  connect(m_Header, SIGNAL(sectionHandleDoubleClicked(int)), this,
          SLOT(OnTableHeaderColDividerDoubleClicked(int)));
  // Qt delivers a header's mouse events to its viewport, so a filter on the header itself would
  // miss them.
  m_Header->viewport()->installEventFilter(this);
  connect(view, SIGNAL(collapsed(QModelIndex)), this, SLOT(OnItemCollapsed(QModelIndex)));
  connect(view, SIGNAL(expanded(QModelIndex)), this, SLOT(OnItemExpanded(QModelIndex)));
  connect(view, SIGNAL(AboutToExpand(QModelIndex)), this, SLOT(OnItemAboutToExpand(QModelIndex)));
  connect(view, SIGNAL(AboutToCollapse(QModelIndex)), this, SLOT(OnItemAboutToCollapse(QModelIndex)));
  connect(view->horizontalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(OnScrollBarValueChanged()));
  connect(view->verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(OnScrollBarValueChanged()));
  // Both are filtered because keys go to the view, while mouse and paint events go to its
  // viewport.
  view->installEventFilter(this);
  view->viewport()->installEventFilter(this);
}

// Puts the model behind a sort and filter proxy, the caller's or a new one, and shows the proxy in
// the view. Without a view it just remembers the model, and MapToSource then returns invalid
// indexes unless a proxy was installed earlier.
void CModelViewWindow::SetModel(CTableModel* model, CSortFilter* proxy)
{
  m_Model = model;
  if (!m_View)
    return;
  // Taken before setModel, which gives the view a new selection model and leaves deleting the old
  // one to the caller.
  QItemSelectionModel* oldSelection = m_View->selectionModel();
  if (!proxy)
    proxy = new CSortFilter(m_View, model);
  m_Proxy = proxy;
  m_Proxy->setSourceModel(model);
  m_View->setModel(m_Proxy);
  // Setting the proxy the view already shows keeps its selection model, and deleting that would
  // leave the view with a dangling pointer; hence the comparison.
  if (oldSelection && oldSelection != m_View->selectionModel()) {
    disconnect(oldSelection, nullptr, this, nullptr);
    delete oldSelection;
  }
  ConnectSelectionAndModel();
}

// Has to run after a new model is set, because the selection model is then a new object too.
// Disconnecting before connecting keeps one connection per slot however often this is called.
void CModelViewWindow::ConnectSelectionAndModel()
{
  QItemSelectionModel* selection = m_View->selectionModel();
  if (selection) {
    disconnect(selection, nullptr, this, nullptr);
    connect(selection, SIGNAL(currentChanged(QModelIndex, QModelIndex)), this,
            SLOT(OnSelectionChanged(QModelIndex, QModelIndex)));
  }
  if (QAbstractItemModel* viewModel = m_View->model()) {
    // Disconnects just this slot, unlike the selection model above, so other connections from the
    // view's model to this window survive. The signal comes from the proxy, so OnDataChanged
    // receives view indexes and maps them itself.
    disconnect(viewModel, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)), this,
               SLOT(OnDataChanged(QModelIndex, QModelIndex)));
    connect(viewModel, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)), this,
            SLOT(OnDataChanged(QModelIndex, QModelIndex)));
  }
}

// Null when there is no view or its delegate is of another class; the setters below then do
// nothing. They store their settings in the delegate, so a delegate installed later does not
// inherit them.
CItemDelegate* CModelViewWindow::GetItemDelegate() const
{
  return m_View ? qobject_cast<CItemDelegate*>(m_View->itemDelegate()) : nullptr;
}

// The flag lives in the delegate, where HasEntryRow reads it back; from then on GetRowCount(false)
// leaves out one row.
void CModelViewWindow::SetEntryRow(bool enabled)
{
  if (CItemDelegate* delegate = GetItemDelegate())
    delegate->m_EntryRow = enabled;
  if (m_Model)
    m_Model->Refresh();
}

void CModelViewWindow::SetSyntaxColoring(bool enabled)
{
  if (CItemDelegate* delegate = GetItemDelegate())
    delegate->m_SyntaxColoring = enabled;
}

void CModelViewWindow::SetGridLines(bool horizontal, bool vertical)
{
  if (CItemDelegate* delegate = GetItemDelegate()) {
    delegate->m_HorizontalGridLines = horizontal;
    delegate->m_VerticalGridLines = vertical;
  }
}

void CModelViewWindow::SetColumnSyntaxKind(int col, int kind)
{
  if (CItemDelegate* delegate = GetItemDelegate())
    delegate->SetColumnSyntaxMode(col, kind);
}

// ---- Overrides of the window base ----

void CModelViewWindow::Clear()
{
  if (m_Model)
    m_Model->Clear();
  // These widths were fitted to the content that has just gone, so they are dropped before the
  // change is announced.
  m_FittedWidths.clear();
  m_StartFit.Restart();
  emit ContentChanged();
}

// Reports the whole range of top-level rows as changed instead of just redrawing. It uses this
// class's IsVisible, so a hidden window still does this under the unread and all scopes.
void CModelViewWindow::Repaint()
{
  if (!IsVisible())
    return;
  if (m_Model) {
    // Counts the entry row as well: with 5 data rows and an entry row, the range runs from row 0
    // to row 5.
    const int rows = GetRowCount(true);
    const int cols = GetColumnCount();
    m_Model->NotifyDataChanged(m_Model->index(0, 0), m_Model->index(rows - 1, cols - 1));
  }
  QWidget::update();
}

// Reads nothing itself but restarts the delay. Calls at 0, 4 and 8 ms lead to one timeout at about
// 18 ms, and calls that keep coming less than 10 ms apart keep putting it off.
void CModelViewWindow::Update(U32)
{
  CInput::Instance();
  m_UpdateTimer->stop();
  m_UpdateTimer->setInterval(kUpdateDelayMs);
  m_UpdateTimer->start();
}

void CModelViewWindow::SetFont(int fontId, QFont&)
{
  if (!m_View)
    return;
  switch (fontId) {
  case FONT_ITEM_NAME:
  case FONT_ITEM_VALUE:
    // Updated before the repaint because GetIndexBelow, which walks the changed rows, steps down
    // by this height.
    m_RowHeight = RowHeightOfFonts();
    break;
  case FONT_APP:
  case FONT_TABLE_HEADER:
    UpdateFilterBarFonts();
    break;
  default:
    // Other fonts do not appear in this window, so neither a repaint nor a new column fit is
    // needed.
    return;
  }
  Repaint();
  ResizeColumns(true);
}

void CModelViewWindow::SetPreference(int id, I64 value)
{
  switch (id) {
  case PREF_RESIZE_COL_ON_EXPAND:
    SetFlag(WF_RESIZE_COL_ON_EXPAND, value != 0);
    break;
  case PREF_RESIZE_COL_ON_COLLAPSE:
    SetFlag(WF_RESIZE_COL_ON_COLLAPSE, value != 0);
    break;
  case PREF_FILTER_BARS_DISABLED:
    // Re-applies the bar under the new preference.
    SetFlag(WF_FILTER_BAR_SHOWN, TestFlag(WF_FILTER_BAR_SHOWN));
    break;
  default:
    break;
  }
}

// The language itself is not used: the current item and the sort are reset, as OnContentChanged
// does for an open window.
void CModelViewWindow::SetSrcLanguage(SRC_LANGUAGES)
{
  ClearCurrentIndex();
  SortItems(-1, -1);
}

// Returns early when nothing changes, so StateChanged is emitted for real changes alone.
// OnDeviceWriteAccess skips its refresh while the window is disabled.
void CModelViewWindow::SetEnabled(bool enabled)
{
  if (enabled == m_Enabled)
    return;
  Repaint();
  m_Enabled = enabled;
  emit StateChanged(enabled);
}

void CModelViewWindow::SetActive(bool active)
{
  if (active != m_Active)
    Repaint();
  CWindow::SetActive(active);
}

void CModelViewWindow::ScrollToTop()
{
  if (m_View)
    m_View->verticalScrollBar()->setValue(m_View->verticalScrollBar()->minimum());
}

void CModelViewWindow::ScrollToBottom()
{
  if (m_View)
    m_View->verticalScrollBar()->setValue(m_View->verticalScrollBar()->maximum());
}

// Distances are in the scroll bars' own units. Qt clamps the values, so scrolling too far stops at
// the end, and a bar that moves restarts the watchdog through OnScrollBarValueChanged.
void CModelViewWindow::ScrollBy(int dx, int dy)
{
  if (!m_View)
    return;
  QScrollBar* vertical = m_View->verticalScrollBar();
  QScrollBar* horizontal = m_View->horizontalScrollBar();
  vertical->setValue(vertical->value() + dy);
  horizontal->setValue(horizontal->value() + dx);
}

// The entry row counts here, so a window showing nothing else is not empty.
bool CModelViewWindow::IsEmpty() const
{
  return GetRowCount(true) == 0;
}

// With the unread or all scope the window counts as visible even when hidden, so Repaint and the
// restoring of expansions still work off screen.
bool CModelViewWindow::IsVisible() const
{
  return CWindow::IsVisible() || m_UpdateScope == UPDATE_SCOPE_UNREAD || m_UpdateScope == UPDATE_SCOPE_ALL;
}

void CModelViewWindow::OnFlagChanged(WINDOW_FLAGS flag, bool value)
{
  if (flag == WF_FILTER_BAR_SHOWN) {
    if (m_FilterBar)
      ApplyFilterBarFlag(value);
  } else if (flag == WF_ACCEPT_DROPS) {
    // The view's own drop setting changes together with the filter bar's; without a bar, just the
    // window takes the new value.
    if (QWidget* bar = GetFilterBarWidget()) {
      bar->setAcceptDrops(value);
      if (m_View)
        m_View->setAcceptDrops(value);
    }
    setAcceptDrops(value);
  }
}

void CModelViewWindow::OnVisibilityChanged(bool visible)
{
  // Content is loaded when the window is shown without any. A lone entry row still counts as no
  // content, since GetRowCount(false) leaves it out.
  if (visible && GetRowCount(false) == 0)
    Init();
  ResizeColumnsIfShown();
  CWindow::OnVisibilityChanged(visible);
}

void CModelViewWindow::OnContentChanged()
{
  // Flat content needs no room for expand markers. This is also where a value given to
  // SetIndentation takes effect.
  if (m_View)
    m_View->setIndentation(IsFlat() ? 0 : m_Indentation);
  if (IsOpen()) {
    ClearCurrentIndex();
    SortItems(-1, -1);
  }
  CWindow::OnContentChanged();
  QWidget* content = centralWidget();
  // Focus given to the window passes on to the view, but while the content is hidden the window
  // keeps it, as a hidden view could not take it.
  setFocusProxy(content && content->isVisible() ? m_View : nullptr);
  ResizeColumnsIfShown();
}

void CModelViewWindow::OnDragDrop(QDropEvent* event)
{
  CWindow::OnDragDrop(event);
}

void CModelViewWindow::OnSizeChanged(int w, int h)
{
  CWindow::OnSizeChanged(w, h);
}

// ---- State queries ----

bool CModelViewWindow::IsFlat() const
{
  return false;
}

bool CModelViewWindow::IsItemActive(const QModelIndex& modelIndex) const
{
  if (!m_Model)
    return false;
  // The table model marks an inactive item with both bits.
  return (int(m_Model->flags(modelIndex)) & ITEM_FLAGS_READ_ONLY) == 0;
}

// Expects a view index; a model index has to go through MapFromSource first. Without input focus
// the current row loses its highlight, unless SetForceFocus holds it.
bool CModelViewWindow::IsHighlighted(const QModelIndex& index) const
{
  return HasInputFocus() && IsCurrentIndex(index);
}

bool CModelViewWindow::HasEntryRow() const
{
  const CItemDelegate* delegate = GetItemDelegate();
  return delegate && delegate->m_EntryRow;
}

void CModelViewWindow::Init() {}

bool CModelViewWindow::HasInputFocus() const
{
  return m_ForceFocus || HasFocus();
}

// ---- Content ----

void CModelViewWindow::AddItem(QString) {}

void CModelViewWindow::InsertItem(QString text, QString)
{
  AddItem(text);
}

void CModelViewWindow::RemoveItem(QString) {}

void CModelViewWindow::SetItemText(const QModelIndex&, QString) {}

void CModelViewWindow::Invalidate()
{
  // The marks change first, because Repaint reports rows whose colours and read states depend on
  // them.
  if (CChangeMarks* marks = GetChangeMarks())
    marks->Invalidate();
  Repaint();
}

void CModelViewWindow::InvalidateValues()
{
  if (CChangeMarks* marks = GetChangeMarks())
    marks->InvalidateValues();
  Repaint();
}

void CModelViewWindow::UpdateViewport()
{
  if (m_View)
    m_View->viewport()->update();
}

void CModelViewWindow::RemoveItemAttributes(const QModelIndex& modelIndex, bool recursive, bool self)
{
  if (m_Model)
    m_Model->RemoveItemAttributesRecursive(modelIndex, recursive, self);
}

void CModelViewWindow::SetItemData(const QModelIndex& modelIndex, int role, U32 value, bool recursive,
                                   bool self)
{
  if (m_Model)
    m_Model->SetItemAttribute(modelIndex, role, value, recursive, self);
}

void CModelViewWindow::SetForceFocus(bool force)
{
  m_ForceFocus = force;
}

void CModelViewWindow::SetIndentation(int indentation)
{
  m_Indentation = indentation;
}

int CModelViewWindow::GetIndentation() const
{
  return m_Indentation;
}

int CModelViewWindow::GetItemIconChar(const QModelIndex&) const
{
  return 0;
}

// A top-level item has depth 0, its child 1 and its grandchild 2.
int CModelViewWindow::GetItemDepth(const QModelIndex& index) const
{
  int depth = 0;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
    ++depth;
  return depth;
}

// Counts the model's top-level rows, whether or not the filter hides them. With 6 rows of which
// one is the entry row, the result is 6 for all and 5 otherwise.
int CModelViewWindow::GetRowCount(bool all) const
{
  if (!m_Model)
    return 0;
  const int rows = m_Model->rowCount(QModelIndex());
  return !all && HasEntryRow() ? rows - 1 : rows;
}

// The header's count includes hidden columns; the model answers while no view is installed.
int CModelViewWindow::GetColumnCount() const
{
  if (m_Header)
    return m_Header->count();
  return m_Model ? m_Model->columnCount(QModelIndex()) : 0;
}

// Counts whole rows: a viewport of 205 pixels with rows of 20 holds 10, and the remaining 5 pixels
// are ignored. The check on the row height prevents a division by zero.
int CModelViewWindow::GetVisibleRowCapacity() const
{
  if (!m_View || !m_View->viewport() || m_RowHeight <= 0)
    return 0;
  return m_View->viewport()->height() / m_RowHeight;
}

QModelIndex CModelViewWindow::MapToSource(const QModelIndex& index) const
{
  return m_Proxy ? m_Proxy->mapToSource(index) : QModelIndex();
}

// Invalid when there is no proxy, and also when the filter hides the row, so callers must check
// the result.
QModelIndex CModelViewWindow::MapFromSource(const QModelIndex& modelIndex) const
{
  return m_Proxy ? m_Proxy->mapFromSource(modelIndex) : QModelIndex();
}

void CModelViewWindow::ScrollTo(const QModelIndex& index, QAbstractItemView::ScrollHint hint)
{
  if (m_View)
    m_View->scrollTo(index, hint);
}

void CModelViewWindow::ResetSelection()
{
  ClearCurrentIndex();
}

// ---- Row geometry and the current item ----

QModelIndex CModelViewWindow::GetCurrentIndex(int col) const
{
  if (!m_View)
    return QModelIndex();
  const QModelIndex current = m_View->currentIndex();
  // Column -1 keeps the current item's own column; another value moves to that column in the same
  // row.
  if (col != -1 && current.isValid() && col != current.column())
    return current.sibling(current.row(), col);
  return current;
}

// Compares rows, not cells: with the current item in row 3, column 0, an index in row 3, column 2
// matches, because the current item is moved to column 2 first. A row with the same number under
// another parent does not match.
bool CModelViewWindow::IsCurrentIndex(const QModelIndex& index) const
{
  const QModelIndex current = GetCurrentIndex(-1);
  if (!current.isValid() || !index.isValid())
    return false;
  return current.sibling(current.row(), index.column()) == index;
}

bool CModelViewWindow::IsItemVisible(const QModelIndex& index, const QModelIndex& last) const
{
  if (!m_View || !m_View->viewport() || !index.isValid())
    return false;
  const QRect viewport = m_View->viewport()->rect();
  // Rows count by their height alone: a deep item's cell may be squeezed to
  // nothing by its indentation and still show its row.
  const auto rowShown = [&viewport](const QRect& cell) {
    return cell.height() > 0 && cell.bottom() >= viewport.top() && cell.top() <= viewport.bottom();
  };
  // An item inside a collapsed parent has an empty rectangle, which rowShown rejects by its zero
  // height.
  const QRect first = m_View->visualRect(index);
  if (!last.isValid())
    return rowShown(first);
  // With a viewport from 0 to 199, a span from -40 to 260 shows neither end, but just one of them
  // starts above 0, so it counts as visible. If both ends lie below, it does not.
  const QRect end = m_View->visualRect(last);
  if (rowShown(first) || rowShown(end))
    return true;
  // A span that starts above the viewport and ends below it.
  return (first.top() < viewport.top()) != (end.top() < viewport.top());
}

// Finds the next row on screen by position, across levels of the tree. A cell from 40 to 59 has
// its centre at 49; adding a row height of 20 gives 69, which lies in the next row. If the row is
// much taller than m_RowHeight, the same index comes back, so a caller that loops must stop on it.
QModelIndex CModelViewWindow::GetIndexBelow(const QModelIndex& index) const
{
  if (!m_View)
    return QModelIndex();
  const QRect rect = m_View->visualRect(index);
  if (rect.isNull())
    return QModelIndex();
  return m_View->indexAt(rect.center() + QPoint(0, m_RowHeight));
}

QList<QModelIndex> CModelViewWindow::GetRowIndexes(const QModelIndex& index) const
{
  QList<QModelIndex> row;
  const int cols = GetColumnCount();
  for (int col = 0; col < cols; ++col)
    row.append(index.sibling(index.row(), col));
  return row;
}

// ---- Refresh scope and colours ----

void CModelViewWindow::SetUpdateScope(U32 scope)
{
  // Starts no read; the scope counts from the next UpdateData on, and at once in IsVisible.
  m_UpdateScope = scope;
}

U32 CModelViewWindow::GetUpdateScope() const
{
  return m_UpdateScope;
}

// The all scope reads again whatever was read before. Otherwise a non-zero read state rules the
// row out, so repeated updates do not ask twice. The unread scope then takes the row even off
// screen, while other scopes require it to be visible, which a filtered-out row is not.
bool CModelViewWindow::NeedsUpdate(const QModelIndex& modelIndex) const
{
  if (!modelIndex.isValid())
    return false;
  if (m_UpdateScope == UPDATE_SCOPE_ALL)
    return true;
  if (modelIndex.data(ITEM_ROLE_READ_STATE).toUInt() != 0)
    return false;
  if (m_UpdateScope == UPDATE_SCOPE_UNREAD)
    return true;
  return IsItemVisible(MapFromSource(modelIndex));
}

U8 CModelViewWindow::GetChangeAge(const QModelIndex& modelIndex) const
{
  // An item without this value gives 0.
  return U8(modelIndex.data(ITEM_ROLE_CHANGE_AGE).toUInt());
}

QColor CModelViewWindow::MixValueStateColor(const QModelIndex& modelIndex, const QColor& def, bool text) const
{
  const QColor color = GetValueStateColor(GetChangeAge(modelIndex), text);
  // A fully transparent colour means that this age has no colour of its own, so the caller's
  // default is used.
  return color.alpha() != 0 ? color : def;
}

// The first match wins. The highlight comes first so that the text matches the highlighted
// background, and the connection is tested before activity, so without a device inactive items are
// drawn in the normal text colour.
QColor CModelViewWindow::GetItemTextColor(const QModelIndex& modelIndex) const
{
  if (!modelIndex.isValid())
    return GetTextColor(true);
  if (IsHighlighted(MapFromSource(modelIndex)))
    return GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  if (!CDevice::Instance()->Connected.load())
    return GetTextColor(true);
  if (!IsItemActive(modelIndex))
    return GetTextColor(false);
  if (IsValueColumn(modelIndex.column()))
    return MixValueStateColor(modelIndex, GetTextColor(true), true);
  return GetTextColor(true);
}

QColor CModelViewWindow::GetItemBackgroundColor(const QModelIndex& modelIndex) const
{
  if (!modelIndex.isValid())
    return GetBaseColor();
  if (IsHighlighted(MapFromSource(modelIndex)))
    return GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  // The same conditions as for the text colour, so that the two colours of a changed value appear
  // and vanish together.
  if (CDevice::Instance()->Connected.load() && IsItemActive(modelIndex) && IsValueColumn(modelIndex.column()))
    return MixValueStateColor(modelIndex, GetBaseColor(), false);
  return GetBaseColor();
}

// ---- Slots with the base behaviour ----

void CModelViewWindow::OnActionRefreshItemTriggered() {}

void CModelViewWindow::OnActionRefreshAllTriggered() {}

void CModelViewWindow::OnUpdateTimerTimeout()
{
  UpdateData();
}

void CModelViewWindow::OnScrollBarValueChanged()
{
  // Starting a running timer begins its second anew, so the watchdog fires once after the last
  // movement and not during steady scrolling.
  m_WatchdogTimer->start();
}

void CModelViewWindow::OnItemClicked(const QModelIndex&)
{
  UpdateActions();
}

void CModelViewWindow::OnItemDoubleClicked(const QModelIndex&) {}

void CModelViewWindow::OnItemAboutToCollapse(const QModelIndex&) {}
