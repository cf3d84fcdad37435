// The plot widget's form, the controls it lends to the host's tool bar, its
// two context menus and the slots of its actions and boxes.
#include "ui/graphs/GraphWidget.h"

#include "core/ui/Icons.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

namespace {

struct ActionSpec {
  QAction* CGraphWidget::*member;
  const char* name;
  const char* text;
  const char* tip;
  const char* shortcut;
  const char* icon;
  int check;  // 0 none, 1 checkable off, 2 checkable on
};

// "Shift+L" stays on Show All alone: Qt triggers none of several actions
// that share a key sequence.
const ActionSpec kActions[] = {
  {&CGraphWidget::actionZoomOut, "actionZoomOut", "Zoom &Out", "Zoom Out (-)", "-", "minus-white.png", 0},
  {&CGraphWidget::actionZoomIn, "actionZoomIn", "Zoom &In", "Zoom In (+)", "+", "plus-white.png", 0},
  {&CGraphWidget::actionDrawPoints, "actionDrawPoints", "Draw &Points", "Draw Points", "", "", 1},
  {&CGraphWidget::actionGotoTime, "actionGotoTime", "Go To &Time...", "Go To Time", "Ctrl+G", "clock-frame.png", 0},
  {&CGraphWidget::actionSetColor, "actionSetColor", "Set &Color...", "Set Graph Color", "", "paint-brush.png", 0},
  {&CGraphWidget::actionShowAll, "actionShowAll", "&Show All", "Show all Graphs", "Shift+L", "", 0},
  {&CGraphWidget::actionHideAll, "actionHideAll", "&Hide All", "Hide all Graphs", "", "", 0},
  {&CGraphWidget::actionResetColors, "actionResetColors", "&Reset Colors", "Resets the Graph Colors", "",
   "colors-reset.png", 0},
  {&CGraphWidget::actionShowGraph, "actionShowGraph", "S&how", "Show Selected Graph Only", "", "", 0},
  {&CGraphWidget::actionFitSelection, "actionFitSelection", "&Fit Selection", "Fit Selection", "Ctrl+S", "", 0},
  {&CGraphWidget::actionGotoCursor, "actionGotoCursor", "Go To C&ursor", "Go To Cursor", "Ctrl+C", "", 0},
  {&CGraphWidget::actionClearData, "actionClearData", "Clear &Data", "Clear Data", "Ctrl+R", "", 0},
  {&CGraphWidget::actionFitWidth, "actionFitWidth", "Fit &Width", "Fit Width", "Ctrl+W", "", 0},
  {&CGraphWidget::actionFitHeight, "actionFitHeight", "Fit &Height", "Fit Height", "Ctrl+H", "", 0},
  {&CGraphWidget::actionAutoFitHeight, "actionAutoFitHeight", "&Auto-Fit Height", "Auto-Fit Height", "Ctrl+A", "", 2},
};

// Added to the widget in this order, so that their keys work inside it.
QAction* CGraphWidget::*const kWidgetActionOrder[] = {
  &CGraphWidget::actionShowGraph,    &CGraphWidget::actionShowAll,     &CGraphWidget::actionHideAll,
  &CGraphWidget::actionResetColors,  &CGraphWidget::actionSetColor,    &CGraphWidget::actionZoomIn,
  &CGraphWidget::actionZoomOut,      &CGraphWidget::actionDrawPoints,  &CGraphWidget::actionClearData,
  &CGraphWidget::actionGotoTime,     &CGraphWidget::actionGotoCursor,  &CGraphWidget::actionFitSelection,
  &CGraphWidget::actionFitWidth,     &CGraphWidget::actionFitHeight,   &CGraphWidget::actionAutoFitHeight,
};

QComboBox* NewBox(QWidget* parent, const char* name)
{
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setMinimumWidth(0);
  box->setFrame(false);
  return box;
}

}  // namespace

void CGraphWidget::BuildForm()
{
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("GraphWidget"));
  resize(400, 291);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Raised);
  setWindowTitle(QStringLiteral("Frame"));

  for (const ActionSpec& spec : kActions) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(spec.name));
    action->setText(QString::fromUtf8(spec.text));
    action->setToolTip(QString::fromUtf8(spec.tip));
    if (*spec.shortcut)
      action->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut)));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (*spec.icon)
      action->setIcon(GetIcon(QString::fromLatin1(spec.icon)));
    if (spec.check != 0) {
      action->setCheckable(true);
      action->setChecked(spec.check == 2);
    }
    this->*spec.member = action;
  }
  actionGotoTime->setIconVisibleInMenu(false);
  for (QAction* CGraphWidget::*member : kWidgetActionOrder)
    addAction(this->*member);

  m_gridLayout = new QGridLayout(this);
  m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
  m_gridLayout->setSpacing(0);
  m_gridLayout->setContentsMargins(0, 0, 0, 0);
  m_canvas = new QFrame(this);
  m_canvas->setObjectName(QStringLiteral("Canvas"));
  m_canvas->setMouseTracking(true);
  m_canvas->setFocusPolicy(Qt::WheelFocus);
  m_canvas->setFrameShape(QFrame::NoFrame);
  m_canvas->setFrameShadow(QFrame::Sunken);
  m_canvas->setContextMenuPolicy(Qt::CustomContextMenu);
  m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_gridLayout->addWidget(m_canvas, 0, 0);
  m_verticalScrollBar = new QScrollBar(Qt::Vertical, this);
  m_verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  m_verticalScrollBar->setFocusPolicy(Qt::NoFocus);
  m_gridLayout->addWidget(m_verticalScrollBar, 0, 1);
  m_horizontalScrollBar = new QScrollBar(Qt::Horizontal, this);
  m_horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  m_horizontalScrollBar->setFocusPolicy(Qt::NoFocus);
  m_horizontalScrollBar->setRange(GraphScale::kScrollMin, GraphScale::kScrollMax);
  m_gridLayout->addWidget(m_horizontalScrollBar, 1, 0);
  m_spacerWidget = new QWidget(this);
  m_spacerWidget->setObjectName(QStringLiteral("spacerWidget"));
  m_gridLayout->addWidget(m_spacerWidget, 1, 1);
  m_legend = new QFrame(m_canvas);
  m_legend->setObjectName(QStringLiteral("frameLegend"));
  m_legend->setGeometry(260, 0, 120, 101);
  m_legend->setFocusPolicy(Qt::ClickFocus);
  m_legend->setFrameShape(QFrame::NoFrame);
  m_legend->setFrameShadow(QFrame::Raised);

  m_sliderTimeScale = new QSlider(Qt::Horizontal, this);
  m_sliderTimeScale->setObjectName(QStringLiteral("sliderTimeScale"));
  m_sliderTimeScale->setInvertedAppearance(true);
  m_sliderTimeScale->setMinimumWidth(100);
  m_sliderTimeScale->setMaximumWidth(175);
  m_sliderTimeScale->setRange(GraphScale::kSliderMin, GraphScale::kSliderMax);
  m_sliderTimeScale->setValue(0);
  m_sliderTimeScale->setSingleStep(GraphScale::kSliderSingleStep);
  m_sliderTimeScale->setPageStep(GraphScale::kSliderPageStep);
  m_sliderTimeScale->hide();

  m_comboBoxTimeScale = NewBox(this, "comboBoxTimeScale");
  QStringList scales;
  for (int i = 0; i < GraphScale::kCount; ++i)
    scales << GraphScale::Text(i);
  m_comboBoxTimeScale->addItems(scales);
  m_comboBoxTimeScale->setCurrentIndex(GraphScale::kDefault);
  m_comboBoxClearEvent = NewBox(this, "comboBoxClearEvent");
  m_comboBoxClearEvent->addItems(
    {QStringLiteral("Clear On Resume"), QStringLiteral("Clear On Reset"), QStringLiteral("Clear Never")});
  m_comboBoxSampleFreq = NewBox(this, "comboBoxSampleFreq");
  // Until a host's tool bar takes them, the boxes are nobody's to show.
  for (QComboBox* box : {m_comboBoxTimeScale, m_comboBoxClearEvent, m_comboBoxSampleFreq})
    box->hide();

  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  m_timer->setInterval(250);
}

void CGraphWidget::InitConnections()
{
  connect(actionZoomIn, &QAction::triggered, this, &CGraphWidget::OnActionZoomInTriggered);
  connect(actionZoomOut, &QAction::triggered, this, &CGraphWidget::OnActionZoomOutTriggered);
  connect(actionDrawPoints, &QAction::triggered, this, &CGraphWidget::OnActionDrawPointsTriggered);
  connect(actionGotoTime, &QAction::triggered, this, &CGraphWidget::OnActionGotoTimeTriggered);
  connect(actionGotoCursor, &QAction::triggered, this, &CGraphWidget::OnActionGotoCursorTriggered);
  connect(actionClearData, &QAction::triggered, this, &CGraphWidget::OnActionClearDataTriggered);
  connect(actionFitSelection, &QAction::triggered, this, &CGraphWidget::OnActionFitSelectionTriggered);
  connect(actionFitWidth, &QAction::triggered, this, &CGraphWidget::OnActionFitWidthTriggered);
  connect(actionFitHeight, &QAction::triggered, this, &CGraphWidget::OnActionFitHeightTriggered);
  connect(actionAutoFitHeight, &QAction::triggered, this, &CGraphWidget::OnActionAutoFitHeightTriggered);
  connect(actionShowAll, &QAction::triggered, this, &CGraphWidget::OnActionShowAllTriggered);
  connect(actionHideAll, &QAction::triggered, this, &CGraphWidget::OnActionHideAllTriggered);
  connect(actionShowGraph, &QAction::triggered, this, &CGraphWidget::OnActionShowGraphTriggered);
  connect(actionSetColor, &QAction::triggered, this, &CGraphWidget::OnActionSetColorTriggered);
  connect(actionResetColors, &QAction::triggered, this, &CGraphWidget::OnActionResetColorsTriggered);
  connect(m_horizontalScrollBar, &QScrollBar::valueChanged, this, &CGraphWidget::OnScrollBarValueChanged);
  connect(m_horizontalScrollBar, &QScrollBar::actionTriggered, this, &CGraphWidget::OnScrollBarActionTriggered);
  connect(m_verticalScrollBar, &QScrollBar::valueChanged, this, &CGraphWidget::OnScrollBarValueChanged);
  connect(m_sliderTimeScale, &QSlider::valueChanged, this, &CGraphWidget::OnSliderTimeScaleValueChanged);
  connect(m_comboBoxTimeScale, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CGraphWidget::OnComboBoxTimeScaleIndexChanged);
  connect(m_comboBoxSampleFreq, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CGraphWidget::OnComboBoxSampleFreqIndexChanged);
  connect(m_timer, &QTimer::timeout, this, &CGraphWidget::OnTimerTimeout);
  m_canvas->installEventFilter(this);
  m_legend->installEventFilter(this);
  installEventFilter(this);
}

// ---- Tool bar ----

void CGraphWidget::InitToolBar(QToolBar* bar)
{
  m_toolBar = bar;
}

void CGraphWidget::UpdateToolBarLayout()
{
}

// ---- Legend placement ----

void CGraphWidget::MoveLegend(const QPoint& pos)
{
  m_legend->move(pos);
}

void CGraphWidget::ResnapLegend()
{
}

void CGraphWidget::UpdateShowOnlyText()
{
}

// ---- Menus ----

void CGraphWidget::OnPlotContextMenuRequested(QContextMenuEvent*)
{
}

void CGraphWidget::OnLegendContextMenuRequested(QContextMenuEvent*)
{
}

QMenu* CGraphWidget::AddChoiceMenu(QMenu*, const QString&, const QStringList&, int)
{
  return nullptr;
}

void CGraphWidget::OnLegendIconClicked(int)
{
}

// ---- Slots ----

void CGraphWidget::OnSizeChanged(int, int)
{
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::OnComboBoxSampleFreqIndexChanged()
{
  emit SettingChanged(0, GetSampleFreq());
}

void CGraphWidget::OnTimeScaleMenuActionTriggered(QAction*)
{
}

void CGraphWidget::OnSampleFreqMenuActionTriggered(QAction*)
{
}

void CGraphWidget::OnClearEventMenuActionTriggered(QAction*)
{
}

void CGraphWidget::OnActionDrawPointsTriggered()
{
}

void CGraphWidget::OnActionClearDataTriggered()
{
  ClearData();
}

void CGraphWidget::OnActionHideAllTriggered()
{
}

void CGraphWidget::OnActionShowAllTriggered()
{
}

void CGraphWidget::OnActionShowGraphTriggered()
{
}

void CGraphWidget::OnActionSetColorTriggered()
{
}

void CGraphWidget::OnActionResetColorsTriggered()
{
}
