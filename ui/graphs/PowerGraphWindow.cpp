// The power graph window's construction, form, fonts, user-file items and
// default export path.
#include "ui/graphs/PowerGraphWindow.h"

#include "commands/SysVars.h"
#include "core/NumberParse.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/TextUtils.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "ui/framework/DockableFrame.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/graphs/GraphSettings.h"
#include "ui/graphs/PowerTraceDataModel.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// The constructor reads this key and the destructor writes it, both under the AppData group and
// the window's object name. Key and object name must stay as they are for a stored folder to be
// found again.
const char kDefaultDirKey[] = "DefaultDir";
// This name and the next two identify the window's items in the user file. GetUserSetting compares
// them exactly, case included, so changing one makes the entries already saved under it unknown.
const char kVisibleTab[] = "VisibleTab";
const char kSamplingFreq[] = "SamplingFreq";
const char kClearEvent[] = "ClearEvent";

constexpr int kInitialFreqHz = 10000;
// The constructor passes this value straight to SetTimeAverage, while the menu's check mark comes
// from kTimeAverageInitialEntry. Change both together, or the menu marks a different average from
// the one in use.
constexpr int kInitialTimeAverageMs = 100;
constexpr int kReadIntervalMs = 100;
constexpr int kWorkIntervalMs = 1;
constexpr int kRepaintIntervalMs = 50;

// The running-average entries: item data 0 to 3.
const char* const kAverageTexts[] = {"Off", "10 Samples", "100 Samples", "1000 Samples"};
// These texts are data as well as labels: OnTimeFilterActionTriggered parses the text of the
// chosen entry, so "1 s" becomes 1000 ms. Each must stay readable to ParseTimeNs. Only "Off" is
// known by its item data 0 and is not parsed.
const char* const kTimeAverageTexts[] = {"Off",   "1 ms",   "2 ms",   "5 ms",   "10 ms", "20 ms",
                                         "50 ms", "100 ms", "200 ms", "500 ms", "1 s"};
// Counted from zero with "Off" as entry 0, so an entry inserted before "100 ms" shifts this index.
constexpr int kTimeAverageInitialEntry = 7;  // "100 ms"

// Both styles use palette roles instead of fixed colours, so the title follows the application's
// palette.
const char kTitleStyle[] = "background:palette(button); color:palette(text)";
const char kFocusedTitleStyle[] = "background:palette(highlight); color:palette(highlighted-text)";

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text)
{
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

QFrame* NewFrame(QWidget* parent, const char* name)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(QLatin1String(name));
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

// Constructing a layout with a widget installs it there, and Qt accepts only one layout per
// widget, so call this once for each owner. Margins and spacing are set to zero because the
// style's defaults would leave gaps between the nested frames.
template <class Layout>
Layout* NewLayout(QWidget* owner)
{
  auto* layout = new Layout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Single-shot means the interval is the delay from start() to one timeout, not a period. To run
// again, the timer has to be started again, and a start() while it is pending begins the delay
// anew.
QTimer* NewSingleShot(QObject* parent, const char* name, int interval)
{
  auto* timer = new QTimer(parent);
  timer->setObjectName(QLatin1String(name));
  timer->setSingleShot(true);
  timer->setInterval(interval);
  return timer;
}

// Each entry carries its index as item data, and the handlers choose by that index. For the
// running average it selects from kAverageWindows in PowerGraphInput.cpp: entry 2, "100 Samples",
// gives 100, so both lists need the same order. There is no action group, so Qt does not uncheck
// the other entries; CheckMenuEntry does that after a choice.
QMenu* NewChoiceMenu(QWidget* parent, const QString& title, const char* const* texts, int count, int checked)
{
  auto* menu = new QMenu(title, parent);
  for (int i = 0; i < count; ++i) {
    QAction* entry = menu->addAction(QLatin1String(texts[i]));
    entry->setCheckable(true);
    entry->setChecked(i == checked);
    entry->setData(i);
  }
  return menu;
}

}  // namespace

// The registry is handed a function that builds the window, not a finished window. The destructor
// signs the window off again with Leave.
CPowerGraphWindow* CPowerGraphWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CPowerGraphWindow>(parent, [](QWidget* p) { return new CPowerGraphWindow(p); });
}

bool CPowerGraphWindow::Exists()
{
  return CWindowRegistry::Exists<CPowerGraphWindow>();
}

// The order of the steps matters. The trace store and the default folder come first because the
// samples table uses both. The form must exist before anything is placed in it, the menus before
// SetUpPlot takes their actions, the tool bar before ApplyBarHeights sizes it, and the timers
// before InitConnections connects them.
CPowerGraphWindow::CPowerGraphWindow(QWidget* parent) : CWindow(parent, QStringLiteral("PowerGraph"))
{
  // This sets the sample limit only for the start; SetPreference later overwrites m_trace.maxCount
  // when the preference changes.
  PowerTrace_Init(&m_trace, U64(GetPrefValue(PREF_MAX_POWER_SAMPLES)));
  m_defaultDir = GetSetting({QStringLiteral("AppData"), objectName()}, QLatin1String(kDefaultDirKey)).toString();
  BuildForm();
  setContextMenuPolicy(Qt::CustomContextMenu);
  m_readTimer = NewSingleShot(this, "readTimer", kReadIntervalMs);
  m_workTimer = NewSingleShot(this, "workTimer", kWorkIntervalMs);
  m_repaintTimer = NewSingleShot(this, "repaintTimer", kRepaintIntervalMs);
  BuildAverageMenus();
  SetUpToolBar();
  SetUpSamplesTable();
  SetUpPlot();
  ApplyAverageStyles();
  ApplyBarHeights();
  InitConnections();
  Clear();
  // Kept on hiding and disconnecting; nothing to add.
  for (WINDOW_FLAGS flag : {WF_CONTENTS_MODIFIABLE, WF_CLEAR_ON_HIDE, WF_CLEAR_ON_DISCONNECT})
    SetFlag(flag, false);
  // The same sequence as in SetSamplingFreq: set the rate, stop, clear, start. Samples taken at
  // two different rates therefore do not end up in one trace.
  graphWidget->SetSampleFreq(kInitialFreqHz);
  StopPowerTrace();
  Clear();
  StartPowerTrace();
  SetTimeAverage(kInitialTimeAverageMs);
}

CPowerGraphWindow::~CPowerGraphWindow()
{
  // The folder saved is the one GetDefaultDir resolves, not the raw text that was read at the
  // start.
  SetSetting({QStringLiteral("AppData"), objectName()}, QLatin1String(kDefaultDirKey), GetDefaultDir());
  CWindowRegistry::Leave(this);
  // The table reads the store until its model goes: before the members.
  tableWidgetSamples->SetModel(nullptr);
  // Deleted by hand because Qt deletes child objects only in the base class destructor, when
  // m_trace, which the model points to, is already gone.
  delete m_model;
  m_model = nullptr;
}

// ---- Form ----

void CPowerGraphWindow::BuildForm()
{
  resize(544, 435);
  setWindowTitle(QStringLiteral("Power Graph"));

  actionPowerGraphUniformSampleSpacing = new QAction(this);
  actionPowerGraphUniformSampleSpacing->setObjectName(QStringLiteral("actionPowerGraphUniformSampleSpacing"));
  actionPowerGraphUniformSampleSpacing->setCheckable(true);
  actionPowerGraphUniformSampleSpacing->setText(QStringLiteral("&Uniform Sample Spacing"));
  actionPowerGraphUniformSampleSpacing->setToolTip(QStringLiteral("Uniform Sample Spacing"));
  actionPowerGraphShowToolbar = new QAction(this);
  actionPowerGraphShowToolbar->setObjectName(QStringLiteral("actionPowerGraphShowToolbar"));
  actionPowerGraphShowToolbar->setCheckable(true);
  // Matches the tool bar, which starts visible. setChecked does not emit triggered, so this sets
  // the mark without running OnActionShowToolbarTriggered.
  actionPowerGraphShowToolbar->setChecked(true);
  actionPowerGraphShowToolbar->setText(QStringLiteral("&Toolbar"));
  actionPowerGraphShowToolbar->setToolTip(QStringLiteral("Show Toolbar"));
  actionPowerGraphShowToolbar->setIcon(GetIcon(QStringLiteral("ui-toolbar.png")));
  actionPowerGraphShowToolbar->setIconVisibleInMenu(false);

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  auto* layout = NewLayout<QVBoxLayout>(central);

  // Only the tab widget's bar is used: the stacked widget below holds the pages.
  frameTabBar = NewFrame(central, "frameTabBar");
  auto* barLayout = NewLayout<QHBoxLayout>(frameTabBar);
  tabWidget = new QTabWidget(frameTabBar);
  tabWidget->setObjectName(QStringLiteral("tabWidget"));
  tabWidget->setDocumentMode(true);
  // Neither the tab widget nor its bar may take the focus. FocusShownPage leaves a focus held by
  // another widget alone, so a click on a tab would otherwise keep the keys away from the plot and
  // the table.
  tabWidget->setFocusPolicy(Qt::NoFocus);
  tabWidget->tabBar()->setFocusPolicy(Qt::NoFocus);
  // The tab widget takes no more width than it asks for; the tool bar frame, added with stretch 1,
  // gets the rest of the row.
  tabWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // The two tab pages stay empty and exist only because a tab needs a widget. They are created
  // without a parent, and addTab takes them over.
  tabGraphs = new QWidget;
  tabGraphs->setObjectName(QStringLiteral("tabGraphs"));
  tabSamples = new QWidget;
  tabSamples->setObjectName(QStringLiteral("tabSamples"));
  tabWidget->addTab(tabGraphs, QStringLiteral("Graphs"));
  tabWidget->addTab(tabSamples, QStringLiteral("Samples"));
  barLayout->addWidget(tabWidget);
  frameToolBar = NewFrame(frameTabBar, "frameToolBar");
  frameToolBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  barLayout->addWidget(frameToolBar, 1);
  layout->addWidget(frameTabBar);

  stackedWidget = new QStackedWidget(central);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  pageGraphs = new QWidget;
  pageGraphs->setObjectName(QStringLiteral("pageGraphs"));
  // The plot receives the address of the window's own m_graphs, so the graphs belong to the window
  // and not to the widget.
  graphWidget = new CGraphWidget(pageGraphs, &m_graphs);
  graphWidget->setObjectName(QStringLiteral("graphWidget"));
  NewLayout<QVBoxLayout>(pageGraphs)->addWidget(graphWidget);
  pageSamples = new QWidget;
  pageSamples->setObjectName(QStringLiteral("pageSamples"));
  tableWidgetSamples = new CTableWidget(pageSamples);
  tableWidgetSamples->setObjectName(QStringLiteral("tableWidgetSamples"));
  NewLayout<QVBoxLayout>(pageSamples)->addWidget(tableWidgetSamples);
  // Pages must be added in the order of the tabs, since the tab index is used directly as the page
  // index. kGraphsTab (0) and kSamplesTab (1) in PowerGraphInput.cpp rely on the same order.
  stackedWidget->addWidget(pageGraphs);
  stackedWidget->addWidget(pageSamples);
  layout->addWidget(stackedWidget, 1);
  setCentralWidget(central);

  // Floating over the plot, outside its layout; the value row twice as tall
  // as the title.
  frameAverage = new CDockableFrame(graphWidget);
  frameAverage->setObjectName(QStringLiteral("frameAverage"));
  auto* averageLayout = NewLayout<QVBoxLayout>(frameAverage);
  labelAverageTitle = NewLabel(frameAverage, "labelAverageTitle", QString());
  labelAverageTitle->setAlignment(Qt::AlignCenter);
  frameAverageValue = NewFrame(frameAverage, "frameAverageValue");
  auto* valueLayout = NewLayout<QHBoxLayout>(frameAverageValue);
  // Replaces the zero spacing from NewLayout, so that the number and its unit do not touch.
  valueLayout->setSpacing(4);
  labelAveragePower = NewLabel(frameAverageValue, "labelAveragePower", QStringLiteral("0.000"));
  labelAveragePower->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labelUnit = NewLabel(frameAverageValue, "labelUnit", QStringLiteral("mA"));
  valueLayout->addWidget(labelAveragePower);
  valueLayout->addWidget(labelUnit);
  averageLayout->addWidget(labelAverageTitle, 1);
  averageLayout->addWidget(frameAverageValue, 2);
  // This is only the starting place. As long as the legend has not displaced the panel,
  // PlaceAverageReadout takes its current position as the home it returns to.
  frameAverage->move(3, 3);
}

void CPowerGraphWindow::BuildAverageMenus()
{
  m_menuAverage = NewChoiceMenu(this, QStringLiteral("Show Average"), kAverageTexts, int(std::size(kAverageTexts)), 0);
  m_menuAverage->setObjectName(QStringLiteral("menuShowAverage"));
  m_menuTimeAverage = NewChoiceMenu(this, QStringLiteral("Show Time Average"), kTimeAverageTexts,
                                    int(std::size(kTimeAverageTexts)), kTimeAverageInitialEntry);
  m_menuTimeAverage->setObjectName(QStringLiteral("menuShowTimeAverage"));
  // QMenu::triggered reports chosen entries only. The marks set by NewChoiceMenu and
  // CheckMenuEntry do not come back through these handlers.
  connect(m_menuAverage, &QMenu::triggered, this, &CPowerGraphWindow::OnFilterActionTriggered);
  connect(m_menuTimeAverage, &QMenu::triggered, this, &CPowerGraphWindow::OnTimeFilterActionTriggered);
}

void CPowerGraphWindow::SetUpToolBar()
{
  m_toolBar = new QToolBar(frameToolBar);
  m_toolBar->setObjectName(QStringLiteral("toolBar"));
  m_toolBar->setStyleSheet(QStringLiteral("QToolBar{border: 0px}"));
  m_toolBar->setMovable(false);
  NewLayout<QHBoxLayout>(frameToolBar)->addWidget(m_toolBar);
  graphWidget->InitToolBar(m_toolBar);
}

void CPowerGraphWindow::SetUpSamplesTable()
{
  // The average window is one for every samples table: it starts off here.
  CPowerTraceDataModel::SetAverageCount(0);
  // The model works on m_trace through a pointer, so the store has to outlive it; the destructor
  // sees to that.
  m_model = new CPowerTraceDataModel(&m_trace, this);
  tableWidgetSamples->SetModel(m_model);
  // Named, so that the user file can bring its columns back.
  tableWidgetSamples->GetTable()->horizontalHeader()->setObjectName(tableWidgetSamples->objectName());
  SetUpSamplesExport(tableWidgetSamples, QStringLiteral("Exporting Power Graph Data..."), GetDefaultExportPath());
}

void CPowerGraphWindow::SetUpPlot()
{
  const SYSVAR* speed = GetSysVar(VAR_POWER_SAMPLING_SPEED);
  QList<int> freqs;
  // The numbers and the names shown in the box are taken from the same system variable, so that
  // entry n of the box stands for frequency n of the list.
  for (I64 value : SysVarGetValues(speed))
    freqs << int(value);
  graphWidget->SetSampleFreqList(freqs);
  CGraphWidget::SetComboBoxItems(graphWidget->GetSampleFreqBox(), SysVarGetValueNames(speed));
  // Its line height and digit width come from its font.
  graphWidget->SetFont(GetFont(FONT_APP));
  graphWidget->labelDecimals = 3;
  // Times are in microseconds here. The result is the time of the sample row found for the given
  // time, or 0 when there is no such row.
  graphWidget->snapTime = [this](U64 time) { return SnapTimeToSample(time); };
  graphWidget->SetSampleFreq(kInitialFreqHz);
  // The enum value serves as the index in the box. GetClearEvent and SetClearEvent do the same, so
  // the items must keep the order of CLEAR_EVENTS.
  graphWidget->GetClearEventBox()->setCurrentIndex(CLEAR_ON_RESUME);
  graphWidget->hostActions = {actionPowerGraphUniformSampleSpacing, m_menuAverage->menuAction(),
                              m_menuTimeAverage->menuAction(), actionPowerGraphShowToolbar};
}

void CPowerGraphWindow::InitConnections()
{
  connect(m_readTimer, &QTimer::timeout, this, &CPowerGraphWindow::OnReadTimerTimeout);
  connect(m_workTimer, &QTimer::timeout, this, &CPowerGraphWindow::OnWorkTimerTimeout);
  connect(m_repaintTimer, &QTimer::timeout, this, &CPowerGraphWindow::OnRepaintTimerTimeout);
  // Connected only after SetUpPlot, so the settings made there do not reach
  // OnGraphWidgetSettingChanged, which would pass them on to the sampling speed variable.
  connect(graphWidget, &CGraphWidget::SettingChanged, this, &CPowerGraphWindow::OnGraphWidgetSettingChanged);
  connect(graphWidget, &CGraphWidget::CursorMoved, this, &CPowerGraphWindow::OnCursorMoved);
  connect(graphWidget, &CGraphWidget::MouseMoved, this, &CPowerGraphWindow::OnGraphWidgetMouseMoved);
  connect(tableWidgetSamples, &CTableWidget::RowSelected, this, &CPowerGraphWindow::OnSampleListRowSelected);
  // Slots run in the order they were connected. The stack has to switch first, because
  // OnTabIndexChanged then scrolls and focuses the new page, and a hidden page cannot take the
  // focus.
  connect(tabWidget, &QTabWidget::currentChanged, stackedWidget, &QStackedWidget::setCurrentIndex);
  connect(tabWidget, &QTabWidget::currentChanged, this, &CPowerGraphWindow::OnTabIndexChanged);
  connect(actionPowerGraphUniformSampleSpacing, &QAction::triggered, this,
          &CPowerGraphWindow::OnActionTSFromFreqTriggered);
  connect(actionPowerGraphShowToolbar, &QAction::triggered, this, &CPowerGraphWindow::OnActionShowToolbarTriggered);
  // The window filters its own events: eventFilter sees its mouse, leave, focus and key events
  // before event() does.
  installEventFilter(this);
  // The title of the average panel shows whether the panel has the focus.
  frameAverage->installEventFilter(this);
  // The readout keeps clear of the legend wherever either goes.
  graphWidget->installEventFilter(this);
  graphWidget->GetLegend()->installEventFilter(this);
}

// ---- Fonts and heights ----

void CPowerGraphWindow::SetFont(int fontId, QFont& font)
{
  switch (fontId) {
  case FONT_APP:
    // Set first because ApplyBarHeights, at the end, measures font(), the window's own font.
    setFont(font);
    tableWidgetSamples->UpdateHeaderHeight();
    // A font set on the window spreads to child widgets that have none of their own, so the table
    // is given its separate value font again.
    tableWidgetSamples->SetFont(GetFont(FONT_ITEM_VALUE));
    graphWidget->SetFont(font);
    ApplyAverageStyles();
    break;
  case FONT_ITEM_VALUE: tableWidgetSamples->SetFont(font); break;
  case FONT_TABLE_HEADER: tableWidgetSamples->UpdateHeaderHeight(); break;
  default: break;
  }
  Repaint();
  ApplyBarHeights();
}

void CPowerGraphWindow::ApplyBarHeights()
{
  // One height, derived from the window's font, serves the tabs, both frames and the tool bar,
  // which keeps the row level.
  const int h = GraphBarHeight(font());
  ApplyGraphTabBarStyle(tabWidget, h);
  frameTabBar->setFixedHeight(h);
  frameToolBar->setFixedHeight(h);
  m_toolBar->setFixedHeight(h);
}

void CPowerGraphWindow::ApplyAverageStyles()
{
  frameAverage->setStyleSheet(QStringLiteral("background:palette(base)"));
  // The readout is shown at twice the size of the mono font. A QFont sized in pixels reports a
  // point size of -1, so that case doubles the pixels instead: 9 pt becomes 18 pt, and 12 px
  // becomes 24 px. The lower bound of 1 keeps setPixelSize from getting zero or less.
  QFont mono = GetFont(FONT_APP_MONO);
  if (mono.pointSizeF() > 0)
    mono.setPointSizeF(2 * mono.pointSizeF());
  else
    mono.setPixelSize(2 * std::max(1, mono.pixelSize()));
  labelAveragePower->setFont(mono);
  labelUnit->setFont(mono);
  ApplyAverageTitleStyle();
  // The labels take their new size at the next text.
  m_lastAverageTextLength = -1;
  // The inner row is sized before the panel, which is then fitted around it.
  frameAverageValue->adjustSize();
  frameAverage->adjustSize();
}

void CPowerGraphWindow::ApplyAverageTitleStyle()
{
  // Called on every focus change of the panel. Setting a style sheet makes Qt style the label
  // again even if the text is equal, hence the comparison first.
  const QString style = QLatin1String(frameAverage->hasFocus() ? kFocusedTitleStyle : kTitleStyle);
  if (labelAverageTitle->styleSheet() != style)
    labelAverageTitle->setStyleSheet(style);
}

// ---- User-file items ----

QList<int> CPowerGraphWindow::GetUserSettings() const
{
  return CWindow::GetUserSettings() << WUS_VISIBLE_TAB << WUS_SAMPLING_FREQ << WUS_CLEAR_EVENT;
}

// The reverse of GetUserSettingName. SetUserSetting finds its case through this lookup, so a new
// item needs an entry in both methods as well as in the list from GetUserSettings.
int CPowerGraphWindow::GetUserSetting(const QString& name) const
{
  if (name == QLatin1String(kVisibleTab))
    return WUS_VISIBLE_TAB;
  if (name == QLatin1String(kSamplingFreq))
    return WUS_SAMPLING_FREQ;
  if (name == QLatin1String(kClearEvent))
    return WUS_CLEAR_EVENT;
  return CWindow::GetUserSetting(name);
}

QString CPowerGraphWindow::GetUserSettingName(int id) const
{
  switch (id) {
  case WUS_VISIBLE_TAB: return QLatin1String(kVisibleTab);
  case WUS_SAMPLING_FREQ: return QLatin1String(kSamplingFreq);
  case WUS_CLEAR_EVENT: return QLatin1String(kClearEvent);
  default: return CWindow::GetUserSettingName(id);
  }
}

QString CPowerGraphWindow::GetUserSettingValueStr(int id) const
{
  switch (id) {
  case WUS_VISIBLE_TAB: return QString::number(tabWidget->currentIndex());
  // The frequency is an int, and a negative one converted to U64 would turn into a huge number: -1
  // would become 18446744073709551615. It is raised to 0 first.
  case WUS_SAMPLING_FREQ: return FormatFrequency(U64(std::max(0, GetSamplingFreq())));
  case WUS_CLEAR_EVENT: return ClearEventToString(GetClearEvent());
  default: return CWindow::GetUserSettingValueStr(id);
  }
}

// For this window's own items the result is true even if the value is rejected: it says that the
// name was recognised, not that anything changed. Other names go to the base class.
bool CPowerGraphWindow::SetUserSetting(const QString& name, const QString& value)
{
  // Trimmed before unquoting, so that spaces outside the quotes do not hide them.
  const QString text = Unquote(value.trimmed());
  switch (GetUserSetting(name)) {
  case WUS_VISIBLE_TAB: {
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    // With two tabs only 0 and 1 pass; a value such as 2 or a word leaves the current tab.
    if (ok && index >= 0 && index < tabWidget->count())
      tabWidget->setCurrentIndex(index);
    return true;
  }
  case WUS_SAMPLING_FREQ: {
    bool ok = false;
    // Parsed in 64 bits so that the limit can be checked before the cast: anything above
    // 2147483647 would not fit the int that SetSampleFreq gets.
    const U64 hz = ParseFrequencyHz(text, &ok);
    // A word that is no frequency leaves the tracing as it is.
    if (!ok || hz > U64(INT32_MAX))
      return true;
    // Reached only with a usable frequency, because from here on the recorded samples are dropped
    // and tracing starts over.
    graphWidget->SetSampleFreq(int(hz));
    StopPowerTrace();
    Clear();
    StartPowerTrace();
    return true;
  }
  // SetClearEvent ignores a number outside the items of the box, so such a value keeps the present
  // choice.
  case WUS_CLEAR_EVENT: SetClearEvent(CLEAR_EVENTS(ClearEventFromString(text))); return true;
  default: return CWindow::SetUserSetting(name, value);
  }
}

// ---- Export ----

QString CPowerGraphWindow::GetDefaultExportFileName()
{
  // Only the date distinguishes the names, so two made on the same day are equal.
  return QStringLiteral("Tarsus_PowerGraph_") + FormatDateYYMMDD(QDate::currentDate()) + QStringLiteral(".csv");
}

// Both the export path and the value saved on destruction go through here, so they agree on the
// folder.
QString CPowerGraphWindow::GetDefaultDir() const
{
  return GetExportDirectory(m_defaultDir);
}

QString CPowerGraphWindow::GetDefaultExportPath() const
{
  const QString name = GetDefaultExportFileName();
  const QString path = GetDefaultDir() + QLatin1Char('/') + name;
  // If the file cannot be created in the default folder, the bare name is returned, and the path
  // is then relative. Callers must not count on a folder being part of it.
  return CanCreateFile(path) ? path : name;
}
