/*
 * Hosts a tree view under a row of editable filter cells and keeps cells, header, scroll bar and
 * view aligned. Text typed into a cell goes through SetColumnFilterText to the view's CSortFilter,
 * which holds the filters, and RefreshFilterTexts reads them back into the cells. Signals from the
 * header, scroll bars and model mostly just set counters or arm the single timer, and
 * OnTimerTimeout then does the work in a fixed order. SetHostedView has to run before the
 * view-dependent parts do anything; until then they return early or give defaults. The m_Updating
 * flag keeps texts written by code from being taken for user input.
 */
#include "ui/framework/ColumnFilterBar.h"

#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SetFilterDialog.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

const int kTimerIntervalMs = 10;
// A new menu request within this many milliseconds of the last menu's closing is ignored, see
// IsMenuTooSoon.
const int kMenuGuardMs = 100;
// Layout is repeated on this many ticks, about 50 ms in all, so that size changes landing shortly
// after the triggering signal are still taken in.
const int kLayoutTicks = 5;
const int kScrollBarTicks = 2;

qint64 SystemClock()
{
  return QDateTime::currentMSecsSinceEpoch();
}

// Shared by all bars in the process, as SetClock is static.
CFilterHeaderView::Clock g_Clock = SystemClock;

QVBoxLayout* CreateBoxLayout(const QString& name, QWidget* parent)
{
  auto* layout = new QVBoxLayout(parent);
  layout->setObjectName(name);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// A layout nested in outer that keeps its widgets at their size limits.
QVBoxLayout* CreateInnerLayout(const QString& name, QVBoxLayout* outer)
{
  auto* layout = new QVBoxLayout;
  layout->setObjectName(name);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
  outer->addLayout(layout);
  return layout;
}

}  // namespace

CFilterHeaderItemDelegate::CFilterHeaderItemDelegate(QAbstractItemView* view) : CItemDelegate(view)
{
  m_GridColor = QColor(60, 60, 60, 255);
}

QWidget* CFilterHeaderItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
  QWidget* editor = CItemDelegate::createEditor(parent, option, index);
  // The base class may give no editor. The two pixels keep the editor inside its cell: a cell 100
  // wide gets an editor of at most 98.
  if (editor)
    editor->setMaximumWidth(option.rect.width() - 2);
  return editor;
}

void CFilterHeaderItemDelegate::ShowEditorContextMenu(QLineEdit*, const QPoint&)
{
  // The bar shows its own menu from editorContextMenuRequested.
}

CFilterHeaderViewVerticalScrollBar::CFilterHeaderViewVerticalScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{
}

QSize CFilterHeaderViewVerticalScrollBar::sizeHint() const
{
  // The zero width affects just the hint. The visible width comes from the setFixedWidth call in
  // ReplaceVerticalScrollBar.
  return QSize(0, QScrollBar::sizeHint().height());
}

// The order matters: SetUpFilterRow and UpdateFonts use widgets that BuildForm creates. The filter
// row starts explicitly hidden, which is the state OnDataModelReset compares with when it first
// decides to show it.
CFilterHeaderView::CFilterHeaderView(QWidget* parent) : QWidget(parent)
{
  m_Timer.setSingleShot(true);
  m_Timer.setInterval(kTimerIntervalMs);
  BuildForm();
  SetUpFilterRow();
  UpdateFonts();
  m_FrameFilterBar->hide();
  connect(m_FilterBarWidget, &QTableWidget::cellChanged, this, &CFilterHeaderView::OnFilterCellEditComplete);
  m_FilterBarWidget->installEventFilter(this);
  m_FilterBarWidget->viewport()->installEventFilter(this);
  connect(&m_Timer, &QTimer::timeout, this, &CFilterHeaderView::OnTimerTimeout);
}

CFilterHeaderView::~CFilterHeaderView()
{
  // The header and the scroll bar go back to the view, so that they die
  // with it and it never outlives them.
  if (m_View) {
    // The filters come off first, so that events sent by the reparenting below no longer reach
    // eventFilter.
    m_View->removeEventFilter(this);
    m_View->viewport()->removeEventFilter(this);
    if (QHeaderView* header = m_View->header())
      header->setParent(m_View);
    m_View->verticalScrollBar()->setParent(m_View);
  }
}

void CFilterHeaderView::SetClock(Clock clock)
{
  // A null clock restores the system clock.
  g_Clock = clock ? clock : SystemClock;
}

// Builds a grid of two columns: header, filter row and view lie in rows 0 to 2 of the first, and
// the scroll bar frame spans all three rows in the second.
void CFilterHeaderView::BuildForm()
{
  setObjectName(QStringLiteral("FilterHeaderView"));
  resize(626, 485);
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);

  m_FrameTableHeader = CreateFrame(QStringLiteral("frameTableHeader"), this);
  m_FrameTableHeader->setMinimumHeight(20);
  m_FrameTableHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_LayoutTableHeader =
      CreateInnerLayout(QStringLiteral("layoutTableHeader"), CreateBoxLayout(QStringLiteral("verticalLayout_4"), m_FrameTableHeader));
  grid->addWidget(m_FrameTableHeader, 0, 0);

  m_FrameFilterBar = CreateFrame(QStringLiteral("frameFilterBar"), this);
  m_FrameFilterBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  QVBoxLayout* barLayout = CreateBoxLayout(QStringLiteral("verticalLayout_2"), m_FrameFilterBar);
  m_ScrollAreaFilterBar = new QScrollArea(m_FrameFilterBar);
  m_ScrollAreaFilterBar->setObjectName(QStringLiteral("scrollAreaFilterBar"));
  m_ScrollAreaFilterBar->setFrameShape(QFrame::NoFrame);
  m_ScrollAreaFilterBar->setAutoFillBackground(true);
  m_ScrollAreaFilterBar->setWidgetResizable(true);
  m_ScrollAreaFilterBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* contents = new QWidget;
  contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  contents->setGeometry(0, 0, 605, 191);
  QVBoxLayout* contentsLayout = CreateBoxLayout(QStringLiteral("verticalLayout_3"), contents);
  m_FilterBarWidget = new QTableWidget(1, 0, contents);
  m_FilterBarWidget->setObjectName(QStringLiteral("filterBarWidget"));
  m_FilterBarWidget->setFrameShape(QFrame::NoFrame);
  m_FilterBarWidget->setLineWidth(0);
  m_FilterBarWidget->setAutoScroll(false);
  m_FilterBarWidget->setWordWrap(false);
  m_FilterBarWidget->setCornerButtonEnabled(false);
  contentsLayout->addWidget(m_FilterBarWidget);
  // The scroll area takes ownership of contents here, which was created without a parent.
  m_ScrollAreaFilterBar->setWidget(contents);
  barLayout->addWidget(m_ScrollAreaFilterBar);
  grid->addWidget(m_FrameFilterBar, 1, 0);

  m_FrameTableView = CreateFrame(QStringLiteral("frameTableView"), this);
  // No layout: the view is placed by PlaceView.
  grid->addWidget(m_FrameTableView, 2, 0);

  m_FrameVerticalScrollBar = CreateFrame(QStringLiteral("frameVerticalScrollBar"), this);
  m_FrameVerticalScrollBar->setMinimumWidth(20);
  m_FrameVerticalScrollBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  m_VerticalLayout = CreateBoxLayout(QStringLiteral("verticalLayout"), m_FrameVerticalScrollBar);
  // The bottom margin is a starting value; UpdateScrollBarFrame replaces it with the horizontal
  // scroll bar's height or 0.
  m_VerticalLayout->setContentsMargins(0, 0, 0, 22);
  m_LayoutVerticalScrollBar = CreateInnerLayout(QStringLiteral("layoutVerticalScrollBar"), m_VerticalLayout);
  grid->addWidget(m_FrameVerticalScrollBar, 0, 1, 3, 1);
  // The rows take what height is left, also while the filter row is hidden:
  // without it the header's row would grow and push the rows down.
  grid->setRowStretch(2, 1);
}

void CFilterHeaderView::SetUpFilterRow()
{
  QTableWidget* row = m_FilterBarWidget;
  m_Delegate = new CFilterHeaderItemDelegate(row);
  connect(m_Delegate, &CItemDelegate::editorContextMenuRequested, this,
          &CFilterHeaderView::OnFilterBarEditorContextMenuRequested);
  // This signal filters while the user is still typing; cellChanged, connected in the constructor,
  // follows when the editor commits its text.
  connect(m_Delegate, &CItemDelegate::editorTextChanged, this, &CFilterHeaderView::OnFilterBarTextChanged);
  row->setContextMenuPolicy(Qt::CustomContextMenu);
  row->setSelectionMode(QAbstractItemView::NoSelection);
  row->setAttribute(Qt::WA_MacShowFocusRect, false);
  row->setFocusPolicy(Qt::ClickFocus);
  row->horizontalHeader()->hide();
  row->verticalHeader()->hide();
  row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  row->setRowCount(1);
  row->setShowGrid(false);
  row->setItemDelegateForRow(0, m_Delegate);
  row->horizontalHeader()->setStretchLastSection(true);
  // The scroll bars are hidden but still work: OnHScrollBarValueChanged moves the filter cells
  // through the horizontal one.
  m_ScrollAreaFilterBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_ScrollAreaFilterBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // Window and highlight take the base color in each color group, so that a current or highlighted
  // cell does not stand out from the rest of the row.
  QPalette palette = row->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor base = palette.color(group, QPalette::Base);
    palette.setColor(group, QPalette::Window, base);
    palette.setColor(group, QPalette::Highlight, base);
  }
  row->setPalette(palette);
}

// Has to run before ConnectView, because setVerticalScrollBar deletes the old bar and connections
// made to it would be lost with it.
void CFilterHeaderView::ReplaceVerticalScrollBar()
{
  // The width is read from the old bar, since the hint of the new one has width 0.
  const int width = m_View->verticalScrollBar()->sizeHint().width();
  auto* bar = new CFilterHeaderViewVerticalScrollBar;
  bar->setFixedWidth(width);
  m_View->setVerticalScrollBar(bar);
  m_FrameVerticalScrollBar->setFixedWidth(width);
}

// Takes one view for the life of the bar; a null view or a second call is ignored. The parts are
// moved into their frames first, then connected, then sized, and the scheduled layout rounds
// settle what the first pass could not yet know.
void CFilterHeaderView::SetHostedView(QTreeView* view)
{
  if (!view || m_View)
    return;
  m_View = view;
  ReplaceVerticalScrollBar();
  // Placed by hand, not by the frame's layout: see PlaceView.
  view->setParent(m_FrameTableView);
  // Changing the parent hides a widget, so the view has to be shown again.
  view->show();
  m_FrameTableView->installEventFilter(this);
  if (QHeaderView* header = view->header()) {
    m_LayoutTableHeader->addWidget(header);
    m_FrameTableHeader->setFixedHeight(header->height());
  }
  m_LayoutVerticalScrollBar->addWidget(view->verticalScrollBar());
  ConnectView();
  UpdateFonts();
  SyncColumnCount();
  PlaceView();
  ScheduleLayout(kLayoutTicks);
}

void CFilterHeaderView::PlaceView()
{
  if (!m_View)
    return;
  // Qt 5's tree view keeps room above its rows as high as its header's
  // minimum height, also when the header stands elsewhere, as here in its
  // own frame above the filter cells: that empty room goes above the
  // frame's top edge, out of sight.
  const int room = m_View->viewport()->y();
  // With a viewport starting at y = 25 in a frame of 600 x 400, the view is placed at (0, -25)
  // with size 600 x 425, so its rows fill the frame exactly.
  const QRect placed(0, -room, m_FrameTableView->width(), m_FrameTableView->height() + room);
  // Placing the view can resize its viewport, whose Resize event leads back here through
  // eventFilter. Leaving an unchanged geometry alone ends that chain.
  if (m_View->geometry() != placed)
    m_View->setGeometry(placed);
}

void CFilterHeaderView::ConnectView()
{
  if (QHeaderView* header = m_View->header()) {
    connect(header, &QHeaderView::sectionResized, this, &CFilterHeaderView::OnSectionLayoutChanged);
    connect(header, &QHeaderView::sectionMoved, this, &CFilterHeaderView::OnSectionLayoutChanged);
    connect(header, &QHeaderView::sectionCountChanged, this, &CFilterHeaderView::OnSectionCountChanged);
    if (auto* table = qobject_cast<CTableHeader*>(header))
      connect(table, &CTableHeader::SectionVisibilityChanged, this, &CFilterHeaderView::OnSectionVisibilityChanged);
  }
  QScrollBar* v = m_View->verticalScrollBar();
  QScrollBar* h = m_View->horizontalScrollBar();
  connect(v, &QScrollBar::valueChanged, this, &CFilterHeaderView::OnVScrollBarValueChanged);
  connect(h, &QScrollBar::valueChanged, this, &CFilterHeaderView::OnHScrollBarValueChanged);
  connect(v, &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnVScrollBarRangeChanged);
  connect(h, &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnHScrollBarRangeChanged);
  m_View->installEventFilter(this);
  // A model set or replaced after the view was hosted is noticed on the next paint.
  m_View->viewport()->installEventFilter(this);
}

// Moves the row-change connections from the previous source model to the current one. It runs on
// each tick through OnDataModelReset, so the early return for an unchanged model is the usual
// path. The QPointer turns null when the watched model is destroyed, so no disconnect is tried on
// a dead object.
void CFilterHeaderView::WatchModel()
{
  QAbstractItemModel* model = GetSourceModel();
  if (model == m_WatchedModel)
    return;
  if (m_WatchedModel)
    disconnect(m_WatchedModel, nullptr, this, nullptr);
  m_WatchedModel = model;
  if (!model)
    return;
  // One tick decides whether the bar shows; the signals only arm it.
  auto arm = [this] { StartTimer(); };
  connect(model, &QAbstractItemModel::rowsInserted, this, arm);
  connect(model, &QAbstractItemModel::rowsRemoved, this, arm);
  connect(model, &QAbstractItemModel::modelReset, this, arm);
  connect(model, &QAbstractItemModel::layoutChanged, this, arm);
}

// Heights derive from the font's line height: with 14 pixels the filter row and its frame get 20,
// the scroll area 19 and the header 21. The constructor calls this before a view exists, which
// sets just the filter row; SetHostedView calls it again for the header.
void CFilterHeaderView::UpdateFonts()
{
  const QFont& font = GetFont(FONT_TABLE_HEADER);
  if (m_FilterBarWidget->verticalHeader()) {
    const int height = GetLineHeight(FONT_TABLE_HEADER) + 6;
    m_FilterBarWidget->setFont(font);
    m_FilterBarWidget->setRowHeight(0, height);
    m_FrameFilterBar->setFixedHeight(height);
    m_ScrollAreaFilterBar->setFixedHeight(height - 1);
  }
  QHeaderView* header = m_View ? m_View->header() : nullptr;
  if (header) {
    header->setFont(font);
    header->setFixedHeight(GetLineHeight(FONT_TABLE_HEADER) + 7);
    m_FrameTableHeader->setFixedHeight(header->height());
  }
}

bool CFilterHeaderView::IsFilterRowShown() const
{
  // isHidden reads the frame's own flag, whereas isVisible would also be false while a parent is
  // hidden.
  return !m_FrameFilterBar->isHidden();
}

// Null without a view, and also when the view's model is not a CSortFilter; filters are then
// neither read nor stored.
CSortFilter* CFilterHeaderView::GetProxy() const
{
  return m_View ? qobject_cast<CSortFilter*>(m_View->model()) : nullptr;
}

// Looks through any sort and filter proxy to the model behind it. OnDataModelReset relies on this:
// it counts unfiltered rows, so a filter that matches nothing does not take the filter row away
// from the user.
QAbstractItemModel* CFilterHeaderView::GetSourceModel() const
{
  if (!m_View)
    return nullptr;
  if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_View->model()))
    return proxy->sourceModel();
  return m_View->model();
}

// The cells count shown sections, the proxy counts logical ones. With logical sections 0, 1 and 2
// in their original order and section 1 hidden, cell 1 belongs to logical section 2. Without a
// view the result is -1, which callers treat as no column.
int CFilterHeaderView::ToLogical(int Col) const
{
  return m_View ? CTableHeader::ShownToLogicalIndex(m_View->header(), Col) : -1;
}

QString CFilterHeaderView::GetColumnFilterText(int Col) const
{
  CSortFilter* proxy = GetProxy();
  const int logical = ToLogical(Col);
  return proxy && logical >= 0 ? proxy->GetFilterText(logical) : QStringLiteral("*");
}

ColumnFilter CFilterHeaderView::GetColumnFilter(int Col) const
{
  CSortFilter* proxy = GetProxy();
  const int logical = ToLogical(Col);
  return proxy && logical >= 0 ? proxy->GetFilter(logical) : ColumnFilter();
}

// Accepts the text as the cell shows it, so U+2264 followed by 5 reaches the proxy as "<=5". The
// scroll bar update is scheduled because filtering changes the number of rows and with it the
// scroll range.
void CFilterHeaderView::SetColumnFilterText(int Col, const QString& Text)
{
  CSortFilter* proxy = GetProxy();
  const int logical = ToLogical(Col);
  if (proxy && logical >= 0)
    proxy->SetFilterText(logical, ColumnFilter::FromFilterDisplayText(Text));
  ScheduleScrollBarUpdate(kScrollBarTicks);
}

void CFilterHeaderView::SetColumnFilter(int Col, const ColumnFilter& Filter)
{
  CSortFilter* proxy = GetProxy();
  const int logical = ToLogical(Col);
  if (proxy && logical >= 0) {
    // Editing the proxy's container directly filters nothing by itself; the RefreshFilter call
    // below makes the change take effect. An inactive record is removed rather than stored.
    if (Filter.Active)
      proxy->GetFilters().insert(logical, Filter);
    else
      proxy->GetFilters().remove(logical);
    proxy->RefreshFilter();
  }
  ScheduleScrollBarUpdate(kScrollBarTicks);
}

void CFilterHeaderView::RefreshFilterTexts()
{
  // Setting an item's text emits cellChanged. Without the flag OnFilterCellEditComplete would
  // write the text back to the proxy and call this method again.
  m_Updating = true;
  for (int c = 0; c < m_FilterBarWidget->columnCount(); ++c) {
    const QString text = ColumnFilter::ToFilterDisplayText(GetColumnFilterText(c));
    if (QTableWidgetItem* item = m_FilterBarWidget->item(0, c))
      item->setText(text);
    else
      m_FilterBarWidget->setItem(0, c, new QTableWidgetItem(text));
  }
  m_Updating = false;
}

void CFilterHeaderView::StartTimer()
{
  // A running timer is not restarted: signals arriving faster than the interval would otherwise
  // keep pushing the tick back.
  if (!m_Timer.isActive())
    m_Timer.start();
}

void CFilterHeaderView::ScheduleLayout(int ticks)
{
  // The count is replaced, not added to, so a burst of signals leaves one set of rounds to run.
  m_LayoutTicks = ticks;
  StartTimer();
}

void CFilterHeaderView::ScheduleScrollBarUpdate(int ticks)
{
  m_ScrollBarTicks = ticks;
  StartTimer();
}

void CFilterHeaderView::SyncColumnCount()
{
  QHeaderView* header = m_View ? m_View->header() : nullptr;
  // One cell per shown section: 8 sections with 3 hidden give 5 cells.
  if (header)
    m_FilterBarWidget->setColumnCount(header->count() - header->hiddenSectionCount());
}

void CFilterHeaderView::SyncColumnWidths()
{
  QHeaderView* header = m_View ? m_View->header() : nullptr;
  if (!header)
    return;
  int total = 0;
  for (int i = 0; i < m_FilterBarWidget->columnCount(); ++i) {
    const int width = header->sectionSize(CTableHeader::ShownToLogicalIndex(header, i));
    m_FilterBarWidget->setColumnWidth(i, width);
    total += width;
  }
  // The table is made as wide as all its columns together, for example 400 for 80, 120 and 200, so
  // the scroll area around it has the width to scroll along with the view.
  m_FilterBarWidget->setFixedWidth(total);
  m_ScrollAreaFilterBar->verticalScrollBar()->setRange(0, 0);
  m_ScrollAreaFilterBar->setFixedHeight(m_FilterBarWidget->height());
}

void CFilterHeaderView::UpdateScrollBarFrame()
{
  if (!m_View)
    return;
  const QScrollBar* v = m_View->verticalScrollBar();
  const QScrollBar* h = m_View->horizontalScrollBar();
  // A range such as 0 to 0 means all rows fit, and the whole scroll bar frame is hidden.
  const bool vertical = v->maximum() > v->minimum();
  m_FrameVerticalScrollBar->setVisible(vertical);
  QMargins margins = m_VerticalLayout->contentsMargins();
  // The margin makes the vertical bar end above the horizontal one while both are shown.
  margins.setBottom(vertical && h->isVisible() ? h->height() : 0);
  m_VerticalLayout->setContentsMargins(margins);
}

// True while a filter cell or a cell of the hosted tree is being edited; the section handlers then
// leave the layout alone.
bool CFilterHeaderView::IsEditorOpen() const
{
  // The bar's own two views are asked: the delegates' shared flag stays set
  // after an editor closed without a commit (Escape, its window closed).
  for (int c = 0; c < m_FilterBarWidget->columnCount(); ++c) {
    if (m_FilterBarWidget->indexWidget(m_FilterBarWidget->model()->index(0, c)))
      return true;
  }
  const auto* tree = qobject_cast<const CTreeView*>(m_View);
  return tree && tree->GetEditedIndex().isValid();
}

void CFilterHeaderView::OnSectionLayoutChanged()
{
  // Re-laid out cells would overwrite the text being typed.
  if (!IsEditorOpen())
    ScheduleLayout(kLayoutTicks);
}

void CFilterHeaderView::OnSectionCountChanged()
{
  if (IsEditorOpen())
    return;
  SyncColumnCount();
  ScheduleLayout(kLayoutTicks);
}

void CFilterHeaderView::OnSectionVisibilityChanged(int, bool)
{
  // Hiding a section leaves the header's count as it was but changes the number of filter cells,
  // so the row is recounted here as well.
  OnSectionCountChanged();
}

void CFilterHeaderView::OnHScrollBarValueChanged(int Value)
{
  m_ScrollAreaFilterBar->horizontalScrollBar()->setValue(Value);
}

void CFilterHeaderView::OnVScrollBarValueChanged(int) {}

void CFilterHeaderView::OnHScrollBarRangeChanged()
{
  ScheduleScrollBarUpdate(kScrollBarTicks);
}

void CFilterHeaderView::OnVScrollBarRangeChanged()
{
  ScheduleScrollBarUpdate(kScrollBarTicks);
}

void CFilterHeaderView::EditFilterCell(int Col)
{
  const QModelIndex cell = m_FilterBarWidget->model()->index(0, Col);
  if (!cell.isValid())
    return;
  m_FilterBarWidget->setFocus();
  // The current cell has to be set before typing starts, because OnFilterBarTextChanged finds its
  // column through currentColumn.
  m_FilterBarWidget->setCurrentIndex(cell);
  // A cell that is already being edited just gets its editor focused again.
  if (QWidget* editor = m_FilterBarWidget->indexWidget(cell))
    editor->setFocus();
  else
    m_FilterBarWidget->edit(cell);
}

void CFilterHeaderView::OnFilterBarClicked(const QPoint& Pos, int Button)
{
  if (Button == Qt::LeftButton)
    OnFilterBarClicked(m_FilterBarWidget->indexAt(Pos), Button);
}

void CFilterHeaderView::OnFilterBarClicked(const QModelIndex& Index, int)
{
  if (Index.isValid())
    EditFilterCell(Index.column());
}

void CFilterHeaderView::OnFilterCellEditComplete(int Row, int Col)
{
  if (m_Updating)
    return;
  const QTableWidgetItem* item = m_FilterBarWidget->item(Row, Col);
  SetColumnFilterText(Col, item ? item->text() : QString());
  // A typed "<=" comes back as its one-character form.
  RefreshFilterTexts();
  ScheduleScrollBarUpdate(kScrollBarTicks);
}

// The signal brings the text without a column. The cells are not refreshed here, as that would
// interfere with the text still being typed.
void CFilterHeaderView::OnFilterBarTextChanged(const QString& Text)
{
  if (!m_Updating)
    SetColumnFilterText(m_FilterBarWidget->currentColumn(), Text);
}

// With a menu closed at 5000, a request at 5060 is refused and one at 5100 is let through.
bool CFilterHeaderView::IsMenuTooSoon() const
{
  // A right click that closed the last menu must not open the next one.
  return g_Clock() - m_LastMenuTime < kMenuGuardMs;
}

int CFilterHeaderView::ColumnAtGlobalPos(const QPoint& globalPos) const
{
  // Gives -1 to the right of the last cell; OpenSetFilterDialog then opens nothing.
  return m_FilterBarWidget->columnAt(m_FilterBarWidget->viewport()->mapFromGlobal(globalPos).x());
}

// Takes ownership of the menu and blocks until it closes. The caller sets m_MenuColumn first,
// because the Set Filter action uses it on a later tick.
void CFilterHeaderView::ShowMenu(QMenu* menu, const QPoint& globalPos)
{
  // exec runs an event loop in which the menu may be destroyed, for example together with its
  // parent. The guard is then null and deleting it does nothing.
  QPointer<QMenu> guard(menu);
  menu->addAction(QStringLiteral("Clear &All Filters"), this, &CFilterHeaderView::OnActionClearAllFiltersTriggered);
  menu->addAction(QStringLiteral("&Set Filter..."), this, &CFilterHeaderView::OnActionSetFilterTriggered);
  CPopupMenu::InitIcons();
  menu->exec(globalPos);
  delete guard;
  // Stamped after exec has returned, so the guard period starts when the menu closes, however long
  // it was open.
  m_LastMenuTime = g_Clock();
}

void CFilterHeaderView::OnFilterBarContextMenuRequested(const QPoint& Pos)
{
  if (IsMenuTooSoon())
    return;
  m_MenuColumn = ColumnAtGlobalPos(Pos);
  ShowMenu(new CPopupMenu(Pos), Pos);
}

void CFilterHeaderView::OnFilterBarEditorContextMenuRequested(QLineEdit* pEditor, const QPoint& Pos)
{
  if (!pEditor || IsMenuTooSoon())
    return;
  const QPoint globalPos = pEditor->mapToGlobal(Pos);
  m_MenuColumn = ColumnAtGlobalPos(globalPos);
  // The standard actions belong to this menu, so it has to stay alive until ShowMenu returns.
  std::unique_ptr<QMenu> standard(pEditor->createStandardContextMenu());
  auto* menu = new CPopupMenu(pEditor);
  menu->AddActions(standard->actions());
  menu->addSeparator();
  ShowMenu(menu, globalPos);
}

bool CFilterHeaderView::OnFilterBarFocusChanged()
{
  return false;
}

bool CFilterHeaderView::OnTreeViewKeyPressed(QKeyEvent* pEvent)
{
  QHeaderView* header = m_View ? m_View->header() : nullptr;
  if (pEvent->key() != Qt::Key_Up || !header || !m_FilterBarWidget->isVisible() || m_FilterBarWidget->hasFocus())
    return false;
  const QModelIndex current = m_View->currentIndex();
  const QRect rect = m_View->visualRect(current);
  // Up from the first visible row goes into the filter cell above it.
  if (!rect.isValid() || rect.top() >= 3)
    return false;
  // The view's current index has a logical column, while the filter row needs the position among
  // shown sections.
  const int col = CTableHeader::LogicalToShownIndex(header, current.column());
  m_FilterBarWidget->setCurrentCell(0, col);
  EditFilterCell(col);
  return true;
}

bool CFilterHeaderView::OnFilterBarKeyPressed(QKeyEvent* pEvent)
{
  if (!m_View)
    return false;
  if (pEvent->key() == Qt::Key_Down) {
    // Down enters the topmost visible row, in the column of the current filter cell. In an empty
    // view the index is invalid, and so is its sibling.
    const QModelIndex top = m_View->indexAt(QPoint(0, 0));
    const int logical = ToLogical(m_FilterBarWidget->currentColumn());
    m_View->setCurrentIndex(top.sibling(top.row(), logical));
    m_View->setFocus();
    return true;
  }
  if (pEvent->key() == Qt::Key_Up) {
    QScrollBar* v = m_View->verticalScrollBar();
    // Up scrolls the view by one step and moves its current row up, while the focus stays in the
    // filter row.
    v->setValue(v->value() - 1);
    const QModelIndex above = m_View->indexAbove(m_View->currentIndex());
    if (above.isValid())
      m_View->setCurrentIndex(above);
    return true;
  }
  return false;
}

// Watches the filter table and its viewport, the hosted view and its viewport, and the view's
// frame. Returning true ends an event here; a break passes it on to its target.
bool CFilterHeaderView::eventFilter(QObject* watched, QEvent* event)
{
  const bool filterRow = watched == m_FilterBarWidget;
  const bool filterViewport = watched == m_FilterBarWidget->viewport();
  switch (event->type()) {
  case QEvent::KeyPress:
    if (m_View && watched == m_View)
      return OnTreeViewKeyPressed(static_cast<QKeyEvent*>(event));
    if (filterRow || filterViewport)
      return OnFilterBarKeyPressed(static_cast<QKeyEvent*>(event));
    break;
  case QEvent::MouseButtonPress:
    if (filterViewport) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      OnFilterBarClicked(mouse->pos(), mouse->button());
      // Ends presses of any button, though just the left one starts an edit, so the table's own
      // click handling does not run.
      return true;
    }
    break;
  case QEvent::ContextMenu:
    if (filterViewport) {
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      menuEvent->accept();
      OnFilterBarContextMenuRequested(menuEvent->globalPos());
      return true;
    }
    break;
  case QEvent::Wheel:
    // The wheel over the filter cells scrolls the rows below them.
    if (filterViewport && m_View)
      QApplication::sendEvent(m_View->viewport(), event);
    break;
  case QEvent::Paint:
    // During a paint the timer is merely armed; the connections are switched on the tick, outside
    // the painting.
    if (m_View && watched == m_View->viewport() && GetSourceModel() != m_WatchedModel)
      StartTimer();
    break;
  case QEvent::Resize:
  case QEvent::Move:
    if (watched == m_FrameTableView || (m_View && watched == m_View->viewport()))
      PlaceView();
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

void CFilterHeaderView::OnDataModelReset()
{
  WatchModel();
  const QAbstractItemModel* model = GetSourceModel();
  const bool wanted = m_FilterBarWanted && model && isVisible() && model->rowCount() > 0;
  // Returns when the row already is as wanted: hidden and not wanted, or shown and wanted. What
  // follows therefore runs on a change alone.
  if (!m_FrameFilterBar || m_FrameFilterBar->isHidden() != wanted)
    return;
  // Filters are cleared on hiding as well as on showing, so no rows stay filtered out by cells the
  // user cannot see.
  OnActionClearAllFiltersTriggered();
  m_FrameFilterBar->setVisible(wanted);
  // One round is enough for this change; called from OnTimerTimeout, it runs within the same tick.
  ScheduleLayout(1);
}

// Runs model check, layout, scroll bar update and dialog in this order, and rearms the timer while
// there was work. After ScheduleLayout(5), five ticks lay out the cells; if nothing else was
// scheduled, the sixth finds nothing to do and the timer stops.
void CFilterHeaderView::OnTimerTimeout()
{
  OnDataModelReset();
  bool again = false;
  if (m_LayoutTicks > 0) {
    --m_LayoutTicks;
    SyncColumnWidths();
    RefreshFilterTexts();
    // Makes the block below run in this same tick, so the scroll bar frame follows the new layout
    // at once.
    m_ScrollBarTicks = 1;
    again = true;
  }
  if (m_ScrollBarTicks > 0) {
    --m_ScrollBarTicks;
    UpdateScrollBarFrame();
    again = true;
  }
  if (m_SetFilterPending) {
    // Cleared before the dialog opens, because the timer can fire again inside the dialog's event
    // loop and would open a second one.
    m_SetFilterPending = false;
    OpenSetFilterDialog();
    again = true;
  }
  if (again)
    StartTimer();
}

void CFilterHeaderView::OnActionClearAllFiltersTriggered()
{
  if (CSortFilter* proxy = GetProxy()) {
    proxy->GetFilters().clear();
    proxy->RefreshFilter();
  }
  RefreshFilterTexts();
  ScheduleScrollBarUpdate(kScrollBarTicks);
}

void CFilterHeaderView::OnActionSetFilterTriggered()
{
  // The dialog opens on the next tick, after the menu has closed.
  m_SetFilterPending = true;
  StartTimer();
}

void CFilterHeaderView::OpenSetFilterDialog()
{
  const int col = m_MenuColumn;
  // Covers a menu opened beside the cells (-1) and columns hidden since the menu was open.
  if (col < 0 || col >= m_FilterBarWidget->columnCount())
    return;
  QPointer<CFilterHeaderDialog> dialog = new CFilterHeaderDialog(this);
  dialog->setWindowTitle(QStringLiteral("Set Filter"));
  dialog->setWindowIcon(GetIcon(QStringLiteral("funnel-small.png")));
  dialog->SetFilter(GetColumnFilter(col));
  dialog->exec();
  // The dialog is a child of the bar, so both may be gone after exec; no member is touched in that
  // case.
  if (!dialog)
    return;
  if (dialog->GetResult() == QDialog::Accepted) {
    SetColumnFilter(col, dialog->GetFilter());
    RefreshFilterTexts();
    ScheduleScrollBarUpdate(kScrollBarTicks);
  }
  delete dialog;
  m_FilterBarWidget->setFocus();
  // Puts the user back into the cell, whether the dialog was accepted or cancelled.
  if (m_FilterBarWidget->item(0, col))
    EditFilterCell(col);
}

void CFilterHeaderView::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  ScheduleLayout(kLayoutTicks);
}
