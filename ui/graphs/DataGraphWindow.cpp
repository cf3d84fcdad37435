// The data graph window's construction and form: the tab bar with the tool
// bar beside it, the three pages, the parts' set-up, the bar heights that
// follow the window font, fonts, repaints and the status text.
#include "ui/graphs/DataGraphWindow.h"

#include "commands/ActionLinking.h"
#include "commands/SysVars.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/GraphSettings.h"
#include "ui/graphs/GraphWidget.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The setup model holds its own copy of this text and passes it as the window argument of the add
// command, so the two strings have to stay equal for that command to name this window.
const char kWindowName[] = "Data Graph";
// Pixels added to the measured text width in FitSampleColumns, so that a cell's text does not
// touch the column's edge.
constexpr int kSampleColumnPadding = 12;

QFrame* MakeFrame(QWidget* parent, const char* name)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(QLatin1String(name));
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

// The window's actions bound to their command records, as LinkWindowActions
// binds them, leaving out the plot's and the samples table's, which no record
// names and which would otherwise be reported as unlinked.
void LinkOwnActions(QWidget* window, const QList<const QWidget*>& parts)
{
  // The search is recursive, so it also returns actions that the plot and the samples table
  // created for themselves; the action's parent decides below whose it is.
  for (QAction* action : window->findChildren<QAction*>()) {
    const auto* owner = qobject_cast<const QWidget*>(action->parent());
    bool inPart = false;
    // A part counts with its whole widget subtree, and a null part is skipped. An action whose
    // parent is no widget has a null owner, belongs to no part and goes on to the name search.
    for (const QWidget* part : parts)
      inPart = inPart || (part && owner && (owner == part || part->isAncestorOf(owner)));
    if (inPart)
      continue;
    // Names are compared without regard to case and the first matching record wins, so an action
    // is linked to at most one command. Without a match the action is left as it is.
    for (int n = 0; n < COMMAND_COUNT; ++n) {
      if (action->objectName().compare(GetCommandRecord(n).ActionName, Qt::CaseInsensitive) == 0) {
        LinkCommandAction(n, action);
        break;
      }
    }
  }
}

// Passing the owner to the constructor installs the layout on it, which is why later code can
// fetch it with layout() and just add widgets. Margins and spacing are zero so that nested frames
// add no gaps.
template <class Layout>
Layout* MakeLayout(QWidget* owner)
{
  auto* layout = new Layout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

CDataGraphWindow* CDataGraphWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CDataGraphWindow>(parent, [](QWidget* p) { return new CDataGraphWindow(p); });
}

bool CDataGraphWindow::Exists()
{
  return CWindowRegistry::Exists<CDataGraphWindow>();
}

// Builds the window in dependency order: the form creates the pages, the pages receive the plot,
// the setup view and the samples table, and only then are actions linked, the tool bar filled and
// signals connected. The sampling speed is read in the initializer list because BuildPlot hands it
// to the plot.
CDataGraphWindow::CDataGraphWindow(QWidget* parent)
    : CModelViewWindow(parent, QLatin1String(kWindowName)), m_HssSpeed(GetPrefValue(VAR_HSS_SPEED))
{
  m_Clock.start();
  // Set before any part is built: the plot takes this font and the bar heights are computed from
  // it.
  m_WindowFont = GetFont(FONT_APP);
  ReadSettings();
  setObjectName(QStringLiteral("DataGraphWindow"));
  setWindowIcon(GetIcon(QStringLiteral("window-symbol-trace.png")));
  BuildForm();
  setWindowTitle(QLatin1String(kWindowName));
  setContextMenuPolicy(Qt::CustomContextMenu);

  // The plot and the actions first: the setup model is handed the plot, and
  // the plot shows two of the window's actions in its menu. Then the command
  // records give the actions their keys.
  BuildActions();
  BuildPlot();
  BuildSetupPage(m_PageSetup);
  // Has to follow BuildSetupPage, since the samples model is constructed with the setup model's
  // pointer and would otherwise be given null.
  BuildSamplesTable();
  // Runs after both parts exist; with null pointers here their private actions would no longer be
  // recognised and left out.
  LinkOwnActions(this, {m_GraphWidget, m_SamplesTable});
  BuildToolBar();
  // The flags once the parts exist: drops reach the view and the plot.
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_ACCEPT_DROPS, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);

  m_ReadTimer = new QTimer(this);
  m_ReadTimer->setObjectName(QStringLiteral("readTimer"));
  m_ReadTimer->setInterval(kReadIntervalMs);
  // Single shot: after firing it stays quiet until started again, so reads that take longer than
  // the interval do not run into further timeouts. The sample timer below keeps QTimer's default
  // and repeats.
  m_ReadTimer->setSingleShot(true);
  m_SampleTimer = new QTimer(this);
  m_SampleTimer->setObjectName(QStringLiteral("sampleTimer"));
  m_SampleTimer->setInterval(kUpdateIntervalMs);

  InitConnections();
  Clear();
  Repaint();
}

// Tears down from the outside in: settings are written while the widgets still exist, timers stop
// before anything they could touch goes, then the views are deleted, and the models last.
CDataGraphWindow::~CDataGraphWindow()
{
  WriteSettings();
  CWindowRegistry::Leave(this);
  StopTimers();
  // The models ask the plot and the buffer until they go: before the members.
  if (m_SamplesTable)
    m_SamplesTable->SetModel(nullptr);
  // takeCentralWidget passes ownership to the caller, so this delete destroys the form with all
  // pages, the setup view, the plot and the samples table. The pointers into that tree are cleared
  // right after, which lets the null checks elsewhere in the class hold during the rest of the
  // teardown.
  delete takeCentralWidget();
  m_GraphWidget = nullptr;
  m_SamplesTable = nullptr;
  m_View = nullptr;
  m_Header = nullptr;
  m_FilterBar = nullptr;
  m_Proxy = nullptr;
  // The samples model was given the setup model's address, so it is deleted before the model it
  // refers to.
  delete m_SamplesModel;
  m_SamplesModel = nullptr;
  m_Model = nullptr;
  delete m_SetupModel;
  m_SetupModel = nullptr;
}

// ---- The form ----

void CDataGraphWindow::BuildForm()
{
  // Lays out the tab bar with the tool bar's frame beside it, and the stacked pages beneath. The
  // tab widget supplies only the tabs, its own pages being empty widgets; the real content lives
  // in the stacked widget, so both must be switched to the same index.
  m_Form = new QWidget(this);
  m_Form->setObjectName(QStringLiteral("centralWidget"));
  setCentralWidget(m_Form);
  auto* outer = MakeLayout<QVBoxLayout>(m_Form);

  m_FrameTabBar = MakeFrame(m_Form, "frameTabBar");
  auto* top = MakeLayout<QHBoxLayout>(m_FrameTabBar);
  m_TabWidget = new QTabWidget(m_FrameTabBar);
  m_TabWidget->setObjectName(QStringLiteral("tabWidget"));
  m_TabWidget->setDocumentMode(true);
  m_TabWidget->setTabShape(QTabWidget::Triangular);
  // Maximum keeps the tabs no wider than their size hint; the tool bar's frame, added with stretch
  // 1, takes the rest of the row.
  m_TabWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  const struct {
    const char* name;
    const char* text;
  } tabs[] = {{"tabSetup", "Setup"}, {"tabGraphs", "Graphs"}, {"tabSamples", "Samples"}};
  for (const auto& t : tabs) {
    auto* tab = new QWidget;
    tab->setObjectName(QLatin1String(t.name));
    m_TabWidget->addTab(tab, QLatin1String(t.text));
  }
  top->addWidget(m_TabWidget);
  m_FrameToolBar = MakeFrame(m_FrameTabBar, "frameToolBar");
  m_FrameToolBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The layout stays empty here; BuildToolBar finds it through layout() and puts the tool bar in
  // it.
  MakeLayout<QHBoxLayout>(m_FrameToolBar);
  top->addWidget(m_FrameToolBar, 1);
  outer->addWidget(m_FrameTabBar);

  m_StackedWidget = new QStackedWidget(m_Form);
  m_StackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  // The same order as the tabs above: 0 setup, 1 graphs, 2 samples. Repaint switches on these
  // numbers, so a page inserted in between means changing the tabs, this table and that switch
  // together. Each entry holds the address of a member, which the loop fills.
  const struct {
    QWidget** page;
    const char* name;
  } pages[] = {{&m_PageSetup, "pageSetup"}, {&m_PageGraphs, "pageGraphs"}, {&m_PageSamples, "pageSamples"}};
  for (const auto& p : pages) {
    *p.page = new QWidget(m_StackedWidget);
    (*p.page)->setObjectName(QLatin1String(p.name));
    MakeLayout<QVBoxLayout>(*p.page);
    m_StackedWidget->addWidget(*p.page);
  }
  outer->addWidget(m_StackedWidget, 1);
  m_TabWidget->setCurrentIndex(0);
  m_StackedWidget->setCurrentIndex(0);
}

void CDataGraphWindow::BuildSetupPage(QWidget* page)
{
  auto* view = new CTreeView(page, false);
  view->setObjectName(QStringLiteral("treeViewSetup"));
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->setDragDropMode(QAbstractItemView::DragDrop);
  auto* bar = new CFilterHeaderView(page);
  bar->setObjectName(QStringLiteral("filterHeaderSetup"));
  bar->SetHostedView(view);
  page->layout()->addWidget(bar);
  SetTableWidget(bar);
  bar->installEventFilter(this);
  // Giving the window the focus passes it on to the table's viewport, so keys reach the setup
  // table directly.
  setFocusProxy(view->viewport());

  // The model gets the window as its owner, which it asks for each item's display format, and
  // shares the graph set and the sample buffer with the plot and the samples model instead of
  // holding copies.
  m_SetupModel = new CDataGraphSetupDataModel(this, &m_Graphs, &m_Buffer);
  if (m_SetupModel->objectName().isEmpty())
    m_SetupModel->setObjectName(QStringLiteral("DataGraphSetupDataModel"));
  // No sorting: row r stays graph r of the plot and column r + 2 of the samples.
  SetModel(m_SetupModel);
  SetSortingEnabled(false);
  SetColumnSyntaxKind(DGS_TYPE, 2);
  SetSyntaxColoring(true);
  SetEntryRow(true);
  // One entry per column, in the order of the DGS_ constants. If the column count grows without a
  // new entry, the array still compiles and the added column silently gets 0.
  const U8 columnFlags[DGS_COLUMN_COUNT] = {1, 2, 64, 64, 64, 64, 16, 64, 64};
  for (int col = 0; col < DGS_COLUMN_COUNT; ++col)
    SetColumnFlags(col, columnFlags[col]);
  // The framework's add and remove-all actions, Remove and Clear Data work
  // while the setup view has the focus.
  for (QAction* action : {actionWinAdd, actionWinClear, actionDataGraphRemove, actionDataGraphClearData}) {
    // The first two actions come from the framework and may be null, as BuildActions also allows
    // for.
    if (action)
      view->addAction(action);
  }
}

void CDataGraphWindow::BuildActions()
{
  actionDataGraphRemove = MakeFormAction(this, "actionDataGraphRemove");
  actionDataGraphRemove->setIcon(GetIcon(QStringLiteral("cross-script.png")));
  actionDataGraphClearData = MakeFormAction(this, "actionDataGraphClearData");
  actionDataGraphUniformSampleSpacing = MakeFormAction(this, "actionDataGraphUniformSampleSpacing");
  actionDataGraphUniformSampleSpacing->setCheckable(true);
  actionDataGraphShowToolbar = MakeFormAction(this, "actionDataGraphShowToolbar");
  actionDataGraphShowToolbar->setCheckable(true);
  actionDataGraphShowToolbar->setChecked(true);
  actionDataGraphShowToolbar->setIcon(GetIcon(QStringLiteral("ui-toolbar.png")));
  actionDataGraphShowToolbar->setIconVisibleInMenu(false);
  SetFormActionTexts({
      {actionDataGraphRemove, "&Remove", "Remove Selected Item", "Remove Symbol from Watched Data", "Shift+R"},
      {actionDataGraphClearData, "&Clear Data", "Resets the Window's Data Contents", "", "Shift+L"},
      {actionDataGraphUniformSampleSpacing, "&Uniform Sample Spacing", "Uniform Sample Spacing", nullptr, ""},
      {actionDataGraphShowToolbar, "&Toolbar", "Show Toolbar", nullptr, ""},
  });
  if (actionWinAdd) {
    actionWinAdd->setText(QStringLiteral("Add &Symbol..."));
    actionWinAdd->setIcon(GetIcon(QStringLiteral("symbol-plus.png")));
  }
  if (actionWinClear)
    actionWinClear->setText(QStringLiteral("&Remove All..."));
}

void CDataGraphWindow::BuildPlot()
{
  m_GraphWidget = new CGraphWidget(m_PageGraphs, &m_Graphs);
  m_GraphWidget->setObjectName(QStringLiteral("graphWidget"));
  m_PageGraphs->layout()->addWidget(m_GraphWidget);
  // The numeric frequencies and the names shown in the box are both taken from this one variable,
  // so a change to its permitted values reaches both.
  const SYSVAR* speed = GetSysVar(VAR_HSS_SPEED);
  QList<int> freqs;
  for (I64 value : SysVarGetValues(speed))
    freqs << int(value);
  m_GraphWidget->SetSampleFreqList(freqs);
  CGraphWidget::SetComboBoxItems(m_GraphWidget->GetSampleFreqBox(), SysVarGetValueNames(speed));
  m_GraphWidget->hostActions << actionDataGraphUniformSampleSpacing << actionDataGraphShowToolbar;
  // Raised around the call so that code reached from SetSampleFreq can tell this initial setting
  // from a choice made by the user. It has to be lowered again straight after, or later choices
  // would look like the window's own.
  m_SettingFreq = true;
  m_GraphWidget->SetSampleFreq(int(m_HssSpeed));
  m_SettingFreq = false;
  // The lambda keeps a bare pointer to the window. That holds because the destructor deletes the
  // plot along with the form, before the window itself is gone.
  m_GraphWidget->snapTime = [this](U64 time) { return SnapTimeToSample(time); };
  m_GraphWidget->SetFont(m_WindowFont);
}

void CDataGraphWindow::BuildSamplesTable()
{
  m_SamplesTable = new CTableWidget(m_PageSamples);
  m_SamplesTable->setObjectName(QStringLiteral("tableWidgetSamples"));
  m_PageSamples->layout()->addWidget(m_SamplesTable);
  m_SamplesModel = new CDataGraphSamplesDataModel(this, m_SetupModel, &m_Buffer);
  if (m_SamplesModel->objectName().isEmpty())
    m_SamplesModel->setObjectName(QStringLiteral("DataGraphSamplesDataModel"));
  m_SamplesTable->SetModel(m_SamplesModel);
  // The name its header's line in the user file goes by.
  m_SamplesTable->setObjectName(QStringLiteral("DataGraphSamples"));
  if (QHeaderView* header = m_SamplesTable->GetTable()->horizontalHeader())
    header->setObjectName(QStringLiteral("DataGraphSamples"));
  SetUpSamplesExport(m_SamplesTable, QStringLiteral("Exporting Data Graph Data..."), GetDefaultExportPath());
  m_SamplesTable->SetFont(GetFont(FONT_ITEM_VALUE));
}

void CDataGraphWindow::BuildToolBar()
{
  m_ToolBar = new QToolBar(m_FrameToolBar);
  m_ToolBar->setObjectName(QStringLiteral("toolBar"));
  if (QLayout* layout = m_FrameToolBar->layout(); layout && m_GraphWidget) {
    m_GraphWidget->InitToolBar(m_ToolBar);
    layout->addWidget(m_ToolBar);
  }
  m_ToolBar->setStyleSheet(QStringLiteral("QToolBar{border: 0px}"));
  // Called once the tool bar exists; an earlier call would skip it and leave it at its natural
  // height.
  UpdateBarHeights();
}

// ---- Heights and fonts ----

int CDataGraphWindow::GetBarHeight() const
{
  return GraphBarHeight(m_WindowFont);
}

// Gives the tool bar, the tabs and the frame around them one height derived from the window font,
// so they stay aligned. It must run again whenever m_WindowFont changes.
void CDataGraphWindow::UpdateBarHeights()
{
  const int h = GetBarHeight();
  if (m_ToolBar)
    m_ToolBar->setFixedHeight(h);
  ApplyGraphTabBarStyle(m_TabWidget, h);
  if (m_FrameTabBar)
    m_FrameTabBar->setFixedHeight(h);
}

// Passes a changed font to the parts that draw with it, then repaints and measures again, because
// heights and column widths depend on the new metrics.
void CDataGraphWindow::SetFont(int fontId, QFont& font)
{
  switch (fontId) {
  case FONT_APP:
    // Stored first: UpdateBarHeights further down computes the height from this member, not from
    // the argument.
    m_WindowFont = font;
    UpdateFilterBarFonts();
    if (m_GraphWidget)
      m_GraphWidget->SetFont(font);
    if (m_SamplesTable) {
      m_SamplesTable->UpdateHeaderHeight();
      // The table's cells keep the value font even when the application font is what changed.
      m_SamplesTable->SetFont(GetFont(FONT_ITEM_VALUE));
    }
    break;
  case FONT_ITEM_VALUE:
    if (m_SamplesTable)
      m_SamplesTable->SetFont(font);
    break;
  case FONT_TABLE_HEADER:
    UpdateFilterBarFonts();
    if (m_SamplesTable)
      m_SamplesTable->UpdateHeaderHeight();
    break;
  default:
    // Other fonts leave at once, so neither the repaint nor the base class's SetFont runs for
    // them.
    return;
  }
  Repaint();
  UpdateBarHeights();
  ResizeColumns(true);
  FitSampleColumns();
  CModelViewWindow::SetFont(fontId, font);
}

// Widens the samples table's columns to fit the header and the newest row. Measuring only the last
// row keeps the cost independent of the number of samples; a longer text in an earlier row is not
// taken into account.
void CDataGraphWindow::FitSampleColumns()
{
  if (!m_SamplesTable || !m_SamplesModel)
    return;
  QTableWidget* table = m_SamplesTable->GetTable();
  const QFontMetrics header(table->horizontalHeader()->font());
  const QFontMetrics cells(table->viewport()->font());
  const int rows = m_SamplesModel->rowCount();
  // Model and table can disagree on the number of columns, so only those both have are touched.
  const int columns = qMin(m_SamplesModel->columnCount(), table->columnCount());
  for (int col = 0; col < columns; ++col) {
    int width = header.horizontalAdvance(m_SamplesModel->headerData(col, Qt::Horizontal).toString());
    if (rows > 0)
      width = qMax(width, cells.horizontalAdvance(m_SamplesModel->index(rows - 1, col).data().toString()));
    width += kSampleColumnPadding;
    // Columns only grow, so a wider setting is kept and widths do not jitter as values change.
    // With a header of 60 pixels and a last cell of 85, the width is 85 + 12 = 97: a column at 90
    // becomes 97, one at 120 stays.
    if (table->columnWidth(col) < width)
      table->setColumnWidth(col, width);
  }
}

// ---- Repaints and answers ----

int CDataGraphWindow::GetCurrentPage() const
{
  // Without a tab widget the answer is the samples page, which Repaint handles in its default
  // branch, where the model is checked for null.
  return m_TabWidget ? m_TabWidget->currentIndex() : 2;
}

// Refreshes only the page in front, so a hidden page costs nothing and has to be repainted when it
// is shown.
void CDataGraphWindow::Repaint()
{
  switch (GetCurrentPage()) {
  case 0:
    if (m_SetupModel)
      m_SetupModel->NotifyDataChanged(QModelIndex(), QModelIndex());
    break;
  case 1:
    // UpdateView reports whether the picture has changed; the canvas is painted again only then.
    if (m_GraphWidget && m_GraphWidget->UpdateView())
      m_GraphWidget->GetCanvas()->update();
    break;
  default:
    if (m_SamplesModel)
      m_SamplesModel->NotifyDataChanged(QModelIndex(), QModelIndex());
    FitSampleColumns();
    break;
  }
}

QString CDataGraphWindow::GetStatusText() const
{
  U64 count = 0, spanMs = 0, step = 0, stepTime = 0;
  if (m_SetupModel) {
    count = m_Buffer.GetCount();
    // The guard matters: an empty buffer has no first or last sample to subtract. Times are in
    // microseconds, hence the division: with uniform spacing at 1000 Hz and a last index of 5000,
    // the span is 5000 * 1000 / 1000 = 5000 ms. GetSampleTimeConst is used because GetSampleTime
    // may move the time origin when asked for index 0.
    if (count > 0)
      spanMs = (m_SetupModel->GetSampleTimeConst(m_Buffer.GetLastIndex()) - m_SetupModel->GetSampleTimeConst(0)) / 1000;
    // Both values are gathered by ProcessSamples as it consumes records and go back to 0 when the
    // data is reset, so they cover the whole run, including samples the ring has since dropped.
    step = m_SetupModel->GetLargestStep();
    stepTime = m_SetupModel->GetLargestStepTime();
  }
  return QStringLiteral("Data Graph: ") + FormatDecimalU64(count, true) + QStringLiteral(" samples (") +
         FormatDecimalU64(spanMs, true) + QStringLiteral("ms). Max delta: ") + FormatDecimalU64(step, true) +
         QStringLiteral(" us @ ") + FormatDecimalU64(stepTime, true) + QStringLiteral(" us");
}

QString CDataGraphWindow::GetName() const
{
  return QLatin1String(kWindowName);
}

QString CDataGraphWindow::GetClearAllPostfix() const
{
  return QStringLiteral("Data Graphs");
}

QString CDataGraphWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("Not supported");
}

bool CDataGraphWindow::IsEmpty() const
{
  // False even with no items: the setup page still offers its entry row for typing an expression.
  return false;
}

bool CDataGraphWindow::IsEscKeyOpActive() const
{
  return false;
}

bool CDataGraphWindow::IsBackgrMemAccRequired() const
{
  return false;
}
