// The plot widget's form, the controls it lends to the host's tool bar, its
// two context menus and the slots of its actions and boxes.
#include "ui/graphs/GraphWidget.h"

#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/Separators.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Creates the plot widget's controls and actions, wires them to slots, lends some of them to a
// host's tool bar and shows them in two context menus. BuildForm must run first, since
// InitConnections and InitToolBar use the objects it makes. Picks in the frequency, scale and
// clear event menus are passed to the combo boxes, so that a box and its menu share one state.
// Slots change the view or the graphs and end in RefreshCanvas, which decides whether to repaint.
// Menus and the colour dialog run nested event loops, after which the widget may be gone.
struct ActionSpec {
  // A pointer to member lets BuildForm store each new action in the widget's own field from one
  // loop.
  QAction* CGraphWidget::*member;
  const char* name;
  const char* text;
  const char* tip;
  // Empty for none, but never null: BuildForm looks at the first character. The same holds for the
  // icon.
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

// The legend snaps to an edge it is dropped closer to than these.
constexpr int kSnapLeftTop = 14;
// Measured from the legend's far side to the canvas's right or bottom edge.
constexpr int kSnapRightBottom = 12;
// The gap kept at the left and top only; at the right and bottom MoveLegend works from the canvas
// edge itself.
constexpr int kSnapMargin = 2;
// Far enough to reach any edge of any canvas.
constexpr int kResnapPush = 100000;
// Room the bar keeps besides the frame, in pixels and digit widths.
constexpr int kToolBarSlack = 48;
constexpr int kToolButtonWidth = 24;

// The position is compared directly with the view's cursorPos, so both must use the same values,
// -1 included.
struct CursorChoice {
  const char* text;
  int position;  // -1 movable, else percent of the plot width
};
// The cursor menu is filled in this order and its action i takes the position of row i.
const CursorChoice kCursorChoices[] = {
  {"Cursor Movable", -1}, {"Cursor Left", 0},       {"Cursor at 10 %", 10}, {"Cursor at 20 %", 20},
  {"Cursor at 30 %", 30}, {"Cursor at 40 %", 40},   {"Cursor at center", 50}, {"Cursor at 60 %", 60},
  {"Cursor at 70 %", 70}, {"Cursor at 80 %", 80},   {"Cursor at 90 %", 90},
};

// The entry with exactly that text, as a menu of the box's texts chose it.
void SelectByText(QComboBox* box, const QAction* action)
{
  if (!box || !action)
    return;
  // The first entry with the text wins, so texts in a box should differ. Without a match the box
  // keeps its index.
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i) == action->text()) {
      // The box signals only a changed index, so choosing the current entry again triggers
      // nothing.
      box->setCurrentIndex(i);
      return;
    }
  }
}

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
  // A name given by the host is kept.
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
    // The keys work only while the widget or one of its children has the focus, so two plot
    // widgets in one window do not compete for them. This needs the addAction calls below.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (*spec.icon)
      action->setIcon(GetIcon(QString::fromLatin1(spec.icon)));
    if (spec.check != 0) {
      action->setCheckable(true);
      // Setting the check mark emits no triggered signal, which is what the slots listen to, so
      // the start state runs no slot.
      action->setChecked(spec.check == 2);
    }
    this->*spec.member = action;
  }
  actionGotoTime->setIconVisibleInMenu(false);
  for (QAction* CGraphWidget::*member : kWidgetActionOrder)
    addAction(this->*member);

  // Two by two cells: the canvas, the vertical bar to its right, the horizontal bar below it, and
  // a spacer filling the corner between the bars.
  m_gridLayout = new QGridLayout(this);
  m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
  m_gridLayout->setSpacing(0);
  m_gridLayout->setContentsMargins(0, 0, 0, 0);
  m_canvas = new QFrame(this);
  m_canvas->setObjectName(QStringLiteral("Canvas"));
  // Without tracking, Qt reports mouse moves only while a button is held.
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
  // A child of the canvas and in no layout: its position counts from the canvas's corner and is
  // set by MoveLegend alone once the form stands.
  m_legend = new QFrame(m_canvas);
  m_legend->setObjectName(QStringLiteral("frameLegend"));
  m_legend->setGeometry(260, 0, 120, 101);
  m_legend->setFocusPolicy(Qt::ClickFocus);
  m_legend->setFrameShape(QFrame::NoFrame);
  m_legend->setFrameShadow(QFrame::Raised);

  m_sliderTimeScale = new QSlider(Qt::Horizontal, this);
  m_sliderTimeScale->setObjectName(QStringLiteral("sliderTimeScale"));
  // Puts the smallest value at the right end.
  m_sliderTimeScale->setInvertedAppearance(true);
  m_sliderTimeScale->setMinimumWidth(100);
  m_sliderTimeScale->setMaximumWidth(175);
  // The range comes before the value, because setValue clamps to the range in force.
  m_sliderTimeScale->setRange(GraphScale::kSliderMin, GraphScale::kSliderMax);
  m_sliderTimeScale->setValue(0);
  m_sliderTimeScale->setSingleStep(GraphScale::kSliderSingleStep);
  m_sliderTimeScale->setPageStep(GraphScale::kSliderPageStep);
  m_sliderTimeScale->hide();

  m_comboBoxTimeScale = NewBox(this, "comboBoxTimeScale");
  QStringList scales;
  // An entry's place in the box is its scale index; kDefault below and the test for kContinuous in
  // UpdateToolBarLayout rely on that.
  for (int i = 0; i < GraphScale::kCount; ++i)
    scales << GraphScale::Text(i);
  m_comboBoxTimeScale->addItems(scales);
  m_comboBoxTimeScale->setCurrentIndex(GraphScale::kDefault);
  m_comboBoxClearEvent = NewBox(this, "comboBoxClearEvent");
  // The order is fixed: the data graph window sets this box's index straight from
  // ClearEventFromString.
  m_comboBoxClearEvent->addItems(
    {QStringLiteral("Clear On Resume"), QStringLiteral("Clear On Reset"), QStringLiteral("Clear Never")});
  m_comboBoxSampleFreq = NewBox(this, "comboBoxSampleFreq");
  // Until a host's tool bar takes them, the boxes are nobody's to show.
  for (QComboBox* box : {m_comboBoxTimeScale, m_comboBoxClearEvent, m_comboBoxSampleFreq})
    box->hide();

  // One timeout per start, 250 ms later; starting it again while it runs begins the wait anew.
  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  m_timer->setInterval(250);
}

// To be called once, after BuildForm and before InitToolBar. Qt runs slots in the order they were
// connected, and InitToolBar adds a second slot to the time scale box that must find the new scale
// already applied. A second call would run every slot twice.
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
  // Events of the canvas, the legend and the widget itself all pass through this widget's
  // eventFilter before their usual handling.
  m_canvas->installEventFilter(this);
  m_legend->installEventFilter(this);
  installEventFilter(this);
}

// ---- Tool bar ----

void CGraphWidget::InitToolBar(QToolBar* bar)
{
  if (!bar)
    return;
  // The actions own their widgets and belong to the widget, so the controls
  // leave the bar with it whichever of the two goes first.
  if (!m_toolBarSpacerAction) {
    // Built on the first call only; a later call, for the same or another bar, adds the same
    // actions again. The spacer has no parent because setDefaultWidget hands it to the action.
    auto* spacer = new QLabel;
    spacer->setObjectName(QStringLiteral("labelToolBarSpacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBarSpacerAction = new QWidgetAction(this);
    m_toolBarSpacerAction->setDefaultWidget(spacer);

    m_toolBarFrame = new QFrame;
    m_toolBarFrame->setObjectName(QStringLiteral("frameToolBar"));
    m_toolBarFrame->setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(m_toolBarFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Sampling Freq.:") + QLatin1Char(' '), m_toolBarFrame);
    label->setObjectName(QStringLiteral("labelSampleFreq"));
    layout->addWidget(label);
    for (QComboBox* box : {m_comboBoxSampleFreq, m_comboBoxTimeScale, m_comboBoxClearEvent}) {
      layout->addWidget(box);
      // Adding a box to the layout makes it a child of the frame, but it stays hidden from
      // BuildForm until it is shown explicitly.
      box->show();
    }
    m_toolBarFrameAction = new QWidgetAction(this);
    m_toolBarFrameAction->setDefaultWidget(m_toolBarFrame);

    m_sliderAction = new QWidgetAction(this);
    m_sliderAction->setDefaultWidget(m_sliderTimeScale);
    // The slider shows in "Continuous" only, after the view took the new scale.
    connect(m_comboBoxTimeScale, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CGraphWidget::UpdateToolBarLayout);
  }
  bar->addAction(m_toolBarSpacerAction);
  bar->addAction(m_toolBarFrameAction);
  bar->addAction(actionZoomOut);
  bar->addAction(actionZoomIn);
  // The slider goes in front of Zoom In, which gives the order spacer, frame, Zoom Out, slider,
  // Zoom In.
  bar->insertAction(actionZoomIn, m_sliderAction);
  // Runs over the whole bar, so buttons the host put there earlier get the same width and repeat.
  // The spacer, frame and slider are no tool buttons and are passed over.
  for (QAction* action : bar->actions()) {
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
      button->setAutoRepeat(true);
      button->setFixedWidth(kToolButtonWidth);
    }
  }
  if (m_toolBar != bar) {
    // A host may drop its bar before the widget.
    connect(bar, &QObject::destroyed, this, [this, bar] {
      // Only the pointer's value is compared, as the bar is already being destroyed. A bar that
      // was replaced in the meantime must not clear the current one.
      if (m_toolBar == bar)
        m_toolBar = nullptr;
    });
  }
  m_toolBar = bar;
  UpdateToolBarLayout();
}

void CGraphWidget::UpdateToolBarLayout()
{
  if (!m_toolBar || !m_toolBarFrameAction)
    return;
  const bool continuous = GetTimeScaleIndex() == GraphScale::kContinuous;
  // With a frame hint of 300 and digits 7 wide this gives 300 + 14 + 48 = 362, and the slider's
  // minimum of 100 raises it to 462 in the continuous scale. The bar must be wider than that, not
  // just equal.
  int needed = m_toolBarFrame->sizeHint().width() + 2 * m_digitWidth + kToolBarSlack;
  if (continuous)
    needed += m_sliderTimeScale->minimumWidth();
  const bool fits = m_toolBar->width() > needed;
  const QList<QAction*> actions = m_toolBar->actions();
  // The bar is changed only when the frame's presence differs from what is wanted, so repeated
  // calls leave it alone.
  const bool inBar = actions.contains(m_toolBarFrameAction);
  if (fits && !inBar) {
    // Back behind the spacer, where InitToolBar put it.
    const int spacer = actions.indexOf(m_toolBarSpacerAction);
    // When no action stands at that place, value() gives null and insertAction appends the frame
    // at the end.
    m_toolBar->insertAction(actions.value(spacer >= 0 ? spacer + 1 : 1), m_toolBarFrameAction);
  } else if (!fits && inBar) {
    // Takes the action off the bar without deleting it, so the frame and its boxes can come back
    // when there is room.
    m_toolBar->removeAction(m_toolBarFrameAction);
  }
  m_sliderAction->setVisible(fits && continuous);
  m_sliderTimeScale->setEnabled(fits && continuous);
}

// ---- Legend placement ----

void CGraphWidget::MoveLegend(const QPoint& pos)
{
  const QRect canvas = m_canvas->rect();
  QPoint at = pos;
  // The flags describe this move alone: a legend dragged away from an edge is no longer held there
  // on the next resize.
  m_snapLeft = m_snapTop = m_snapRight = m_snapBottom = false;
  if (pos.x() < kSnapLeftTop) {
    at.setX(kSnapMargin);
    m_snapLeft = true;
  }
  if (pos.y() < kSnapLeftTop) {
    at.setY(kSnapMargin);
    m_snapTop = true;
  }
  // Each edge is tested against the requested position, not the corrected one. In a canvas 400
  // wide right() is 399, so a legend of 120 snaps from x = 268 on (388 > 387) and lands at 279. If
  // left and right both apply, right wins because it comes later.
  if (pos.x() + m_legend->width() > canvas.right() - kSnapRightBottom) {
    at.setX(canvas.right() - m_legend->width());
    m_snapRight = true;
  }
  if (pos.y() + m_legend->height() > canvas.bottom() - kSnapRightBottom) {
    at.setY(canvas.bottom() - m_legend->height());
    m_snapBottom = true;
  }
  m_legend->move(at);
}

// Pushes the legend far past every edge it was held at and lets MoveLegend snap it back to where
// that edge is now. Held right at x = 279, it goes to 100279 and, in a canvas grown to 600, lands
// at 479. Pushes to opposite edges cancel out, and the old position is tested again.
void CGraphWidget::ResnapLegend()
{
  QPoint pos = m_legend->pos();
  if (m_snapLeft)
    pos.rx() -= kResnapPush;
  if (m_snapTop)
    pos.ry() -= kResnapPush;
  if (m_snapRight)
    pos.rx() += kResnapPush;
  if (m_snapBottom)
    pos.ry() += kResnapPush;
  MoveLegend(pos);
}

void CGraphWidget::UpdateShowOnlyText()
{
  // Without a valid selection the action keeps its last text.
  if (m_selectedGraph < 0 || m_selectedGraph >= GetGraphCount())
    return;
  // A copy, since the doubling of "&" below must not reach the graph's own name.
  QString name = m_graphs->GetGraph(m_selectedGraph).name;
  const QString text = QStringLiteral("Show Only");
  // A name's "&" is no mnemonic.
  name.replace(QLatin1Char('&'), QStringLiteral("&&"));
  // The name a&b is set as "a&&b" and shown as "a&b"; a graph without a name gets the plain text
  // without quotes.
  actionShowGraph->setText(name.isEmpty() ? text : text + QStringLiteral(" \"") + name + QLatin1Char('"'));
}

void CGraphWidget::RefreshCanvas(bool always)
{
  // UpdateView stands first on purpose: the other way round, a true always would skip it and the
  // canvas would be painted from an outdated view.
  if (UpdateView() || always)
    m_canvas->update();
}

// ---- Menus ----

void CGraphWidget::OnPlotContextMenuRequested(QContextMenuEvent* event)
{
  // A right drag ends far from its press: it selected a band instead.
  if (!isVisible() || (event->globalPos() - m_pressPos).manhattanLength() > 2)
    return;
  // The menu is a child of the widget and dies with it; the QPointer then turns null.
  QPointer<CPopupMenu> menu = new CPopupMenu(this);
  if (!m_selection.isNull())
    menu->addAction(actionFitSelection);
  menu->addAction(actionFitWidth);
  menu->addAction(actionFitHeight);
  AddSeparator(menu, QString());
  // Offered for a movable cursor only; the fixed positions are zero or more.
  if (m_view.cursorPos < 0)
    menu->addAction(actionGotoCursor);
  menu->addAction(actionGotoTime);
  menu->addAction(actionClearData);
  AddSeparator(menu, QString());

  QStringList cursorTexts;
  int cursorCurrent = -1;
  for (const CursorChoice& choice : kCursorChoices) {
    // If no choice has the current position, the index stays -1 and no entry is checked.
    if (choice.position == m_view.cursorPos)
      cursorCurrent = cursorTexts.size();
    cursorTexts << QString::fromLatin1(choice.text);
  }
  QMenu* cursorMenu = AddChoiceMenu(menu, QStringLiteral("&Cursor"), cursorTexts, cursorCurrent);
  const QList<QAction*> cursorActions = cursorMenu->actions();
  // Replaces the running number AddChoiceMenu stored: the cursor menu's actions carry a
  // percentage, or -1 for movable.
  for (int i = 0; i < cursorActions.size(); ++i)
    cursorActions[i]->setData(kCursorChoices[i].position);
  connect(cursorMenu, &QMenu::triggered, this, &CGraphWidget::OnCursorMenuActionTriggered);
  if (m_comboBoxSampleFreq) {
    // The entries repeat the box's texts unchanged, because the slot finds the choice again by its
    // text.
    QMenu* freqMenu = AddChoiceMenu(menu, QStringLiteral("Sampling Fre&q."), GetComboBoxItems(m_comboBoxSampleFreq),
                                    m_comboBoxSampleFreq->currentIndex());
    connect(freqMenu, &QMenu::triggered, this, &CGraphWidget::OnSampleFreqMenuActionTriggered);
  }
  QStringList scales;
  for (int i = 0; i < GraphScale::kCount; ++i)
    scales << GraphScale::Text(i);
  QMenu* scaleMenu = AddChoiceMenu(menu, QStringLiteral("Ti&me Scale"), scales, GetTimeScaleIndex());
  connect(scaleMenu, &QMenu::triggered, this, &CGraphWidget::OnTimeScaleMenuActionTriggered);
  QMenu* clearMenu = AddChoiceMenu(menu, QStringLiteral("Clear E&vent"), GetComboBoxItems(m_comboBoxClearEvent),
                                   m_comboBoxClearEvent ? m_comboBoxClearEvent->currentIndex() : -1);
  connect(clearMenu, &QMenu::triggered, this, &CGraphWidget::OnClearEventMenuActionTriggered);
  // Host actions are split in two: those with a submenu join the choice menus here, plain ones
  // follow the check marks at the end. Null entries are skipped in both loops.
  for (QAction* action : hostActions) {
    if (action && action->menu())
      menu->addAction(action);
  }
  AddSeparator(menu, QString());
  menu->addAction(actionAutoFitHeight);
  menu->addAction(actionDrawPoints);
  for (QAction* action : hostActions) {
    if (action && !action->menu())
      menu->addAction(action);
  }

  // Exec runs an event loop of its own, in which the host may delete this widget. After that no
  // member may be touched, not even to reset the flag.
  const QPointer<CGraphWidget> alive(this);
  if (!menu->isEmpty()) {
    // Keeps the selection while the menu takes the focus, and the zoom
    // anchor off the mouse.
    m_contextMenuOpen = true;
    menu->Exec(event->globalPos());
    if (!alive)
      return;
    m_contextMenuOpen = false;
  }
  // Also deletes the choice menus, which are its children, and with them their connections. The
  // actions added from outside belong to others and remain.
  delete menu;
  RefreshCanvas();
}

void CGraphWidget::OnLegendContextMenuRequested(QContextMenuEvent* event)
{
  if (GetGraphCount() == 0 || !isVisible())
    return;
  QPointer<CPopupMenu> menu = new CPopupMenu(this);
  // Show Only needs a selected graph; the other entries work without one.
  if (m_selectedGraph >= 0 && m_selectedGraph < GetGraphCount())
    menu->addAction(actionShowGraph);
  menu->addAction(actionShowAll);
  menu->addAction(actionHideAll);
  AddSeparator(menu, QString());
  menu->addAction(actionSetColor);
  menu->addAction(actionResetColors);
  const QPointer<CGraphWidget> alive(this);
  // Set only while the menu is open, and reset only if the widget outlived it, as in the plot
  // menu.
  m_contextMenuOpen = true;
  menu->Exec(event->globalPos());
  if (!alive)
    return;
  m_contextMenuOpen = false;
  delete menu;
}

// The submenu belongs to the parent menu and is returned only so that the caller can connect it. A
// current of -1 checks no entry.
QMenu* CGraphWidget::AddChoiceMenu(QMenu* parent, const QString& title, const QStringList& texts, int current)
{
  auto* menu = new QMenu(title, parent);
  for (int i = 0; i < texts.size(); ++i) {
    QAction* action = menu->addAction(texts[i]);
    action->setCheckable(true);
    action->setChecked(i == current);
    action->setData(i);
  }
  parent->addMenu(menu);
  return menu;
}

// An index without a graph still opens the dialog, but the result is stored only in a record that
// is in use.
void CGraphWidget::OnLegendIconClicked(int index)
{
  // Without a main window (a widget in a host of its own) the host centres it.
  QWidget* parent = FindMainWindow();
  if (!parent)
    parent = window();
  // Its parent is another window, which may close and delete the dialog while it runs; hence the
  // QPointer and the null test on reading the colour.
  QPointer<QColorDialog> dialog = new QColorDialog(GetGraphColor(index), parent);
  dialog->adjustSize();
  CenterOnParent(dialog);
  const QPointer<CGraphWidget> alive(this);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!alive)
    return;
  const QColor chosen = dialog ? dialog->selectedColor() : QColor();
  delete dialog;
  // Fetched after the dialog has closed: a reference taken earlier could dangle if the graphs
  // changed while it was open.
  CGraph& graph = GetGraph(index);
  if (accepted && chosen.isValid() && graph.inUse)
    graph.color = chosen;
  m_legend->update();
  // Forced, so that the new colour shows even when the view itself has not changed.
  RefreshCanvas(true);
}

// ---- Slots ----

void CGraphWidget::OnSizeChanged(int, int)
{
  // All three follow from the new size: the view, the edges the legend is held at and the room in
  // the tool bar.
  RefreshCanvas();
  ResnapLegend();
  UpdateToolBarLayout();
}

void CGraphWidget::OnComboBoxSampleFreqIndexChanged()
{
  emit SettingChanged(0, GetSampleFreq());
}

void CGraphWidget::OnTimeScaleMenuActionTriggered(QAction* action)
{
  // Goes through the box, so that its index signal applies the scale exactly as a choice in the
  // box does.
  SelectByText(m_comboBoxTimeScale, action);
}

void CGraphWidget::OnSampleFreqMenuActionTriggered(QAction* action)
{
  SelectByText(m_comboBoxSampleFreq, action);
}

void CGraphWidget::OnClearEventMenuActionTriggered(QAction* action)
{
  SelectByText(m_comboBoxClearEvent, action);
}

void CGraphWidget::OnActionDrawPointsTriggered()
{
  // Qt flips the check mark before it emits triggered, so this already reads the new state.
  m_view.drawPoints = actionDrawPoints->isChecked();
  RefreshCanvas();
}

void CGraphWidget::OnActionClearDataTriggered()
{
  ClearData();
}

void CGraphWidget::SetAllVisible(bool visible)
{
  for (CGraph& graph : *m_graphs) {
    // Records not in use are left alone, here and in the other slots that change graphs.
    if (graph.inUse)
      graph.visible = visible;
  }
  m_legend->update();
  RefreshCanvas(true);
}

void CGraphWidget::OnActionHideAllTriggered()
{
  SetAllVisible(false);
}

void CGraphWidget::OnActionShowAllTriggered()
{
  SetAllVisible(true);
}

void CGraphWidget::OnActionShowGraphTriggered()
{
  // Hides everything first and then shows the one graph again. If the selection gives no record in
  // use, all graphs stay hidden.
  OnActionHideAllTriggered();
  CGraph& graph = GetGraph(m_selectedGraph);
  if (graph.inUse)
    graph.visible = true;
  m_legend->update();
  RefreshCanvas(true);
}

void CGraphWidget::OnActionSetColorTriggered()
{
  // Any selection outside the graphs is passed on as -1.
  OnLegendIconClicked(m_selectedGraph >= 0 && m_selectedGraph < GetGraphCount() ? m_selectedGraph : -1);
}

void CGraphWidget::OnActionResetColorsTriggered()
{
  for (CGraph& graph : *m_graphs) {
    if (graph.inUse)
      graph.color = Qt::transparent;
  }
  m_legend->update();
  RefreshCanvas(true);
}
