// The timeline window's interactive surface: the form with its tool bar, the
// fifteen command-linked actions, the context menu with its cursor and time
// stamp submenus, the mouse, wheel and keys on the canvas and the block tool
// tip. What the handlers do to the view is TimelineView.cpp.
#include "ui/trace/TimelineWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "core/ui/Icons.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kTimelineWorkIntervalMs = 1;
// The short delay applies while a tip is already up, so it moves on to the next block quickly; the
// long one applies before a tip first appears.
constexpr int kTooltipShownDelayMs = 50;
constexpr int kTooltipHiddenDelayMs = 400;
// No tool tip this close to the last press (the larger of dx and dy).
constexpr int kTooltipPressRadius = 6;
// A press this close to the cursor column grabs the cursor; a release this
// close to the press is a click.
constexpr int kCursorGrabPixels = 2;
// Compared with a strict less-than, so a release 0 or 1 pixel from the press counts.
constexpr int kClickPixels = 2;
// A right drag this long (Manhattan) draws a band; a menu request further
// than kMenuDragPixels from the press belongs to a drag.
constexpr int kBandDragPixels = 3;
constexpr int kMenuDragPixels = 2;
// The cursor keeps this far from the canvas edges while dragged.
constexpr int kDragEdgePixels = 5;

constexpr int kSliderSingleStep = 21474836;  // zoom unit times about e^0.14
constexpr int kSliderPageStep = 85899345;    // zoom unit times e^0.56

bool IsMovable(int cursorMode)
{
  return cursorMode == -1;
}

QLabel* MakeSpacerLabel(QWidget* parent, const char* name, int width)
{
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFixedWidth(width);
  return label;
}

}  // namespace

// ---- Form ----

void CTimelineWindow::BuildForm()
{
  resize(727, 370);
  setContextMenuPolicy(Qt::CustomContextMenu);

  // A row is kept free between the canvas and the horizontal bar.
  m_form = CCanvasForm::Build(this, 2);
  // The minimum shows the newest end, which is drawn at the right.
  m_form.horizontal->setInvertedAppearance(true);
  m_form.horizontal->setInvertedControls(true);

  toolBar = new QToolBar(this);
  toolBar->setObjectName(QStringLiteral("toolBar"));
  toolBar->setMaximumHeight(24);
  // Inserted right to left: the status label ends up at the left.
  toolBar->setLayoutDirection(Qt::RightToLeft);
  toolBar->setAutoFillBackground(true);
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->setIconSize(QSize(16, 16));
  addToolBar(Qt::TopToolBarArea, toolBar);

  sliderDivSize = new QSlider(Qt::Horizontal, toolBar);
  sliderDivSize->setObjectName(QStringLiteral("sliderDivSize"));
  sliderDivSize->setMinimumWidth(50);
  sliderDivSize->setMaximumWidth(175);
  sliderDivSize->setRange(TimelineView::kSliderMin, TimelineView::kSliderMax);
  // The lowest value is the closest zoom: ZoomUnitAt gives e^0, one data unit per 50 pixels before
  // any clock scaling.
  sliderDivSize->setValue(TimelineView::kSliderMin);
  sliderDivSize->setSingleStep(kSliderSingleStep);
  sliderDivSize->setPageStep(kSliderPageStep);

  // The first item added to an empty combo box becomes current and emits currentIndexChanged. The
  // form therefore has to be built before InitConnections connects that signal, or filling the
  // list would edit the preference.
  comboBoxTSFormat = new QComboBox(toolBar);
  comboBoxTSFormat->setObjectName(QStringLiteral("comboBoxTSFormat"));
  comboBoxTSFormat->setFrame(false);
  comboBoxTSFormat->setMinimumWidth(0);
  comboBoxTSFormat->setLayoutDirection(Qt::LeftToRight);
  const SYSVAR* format = GetSysVar(PREF_TIMESTAMP_FORMAT);
  const QStringList names = SysVarGetValueNames(format);
  const QList<I64> values = SysVarGetValues(format);
  // The two lists run in parallel, so an entry without a name is skipped only after its index has
  // been used for both. Item positions can then differ from list positions, which is why each item
  // carries its value as data.
  for (int i = 0; i < names.size() && i < values.size(); ++i) {
    if (!names[i].isEmpty())
      comboBoxTSFormat->addItem(names[i], qlonglong(values[i]));
  }

  labelStatus = new QLabel(toolBar);
  labelStatus->setObjectName(QStringLiteral("labelStatus"));
  // The expanding policy lets the label take the width the other tool bar items leave over.
  labelStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  labelStatus->setLayoutDirection(Qt::LeftToRight);

  m_workTimer = new QTimer(this);
  m_workTimer->setObjectName(QStringLiteral("workTimer"));
  // Single shot: one start gives at most one timeout, and a start while the timer is pending
  // begins the interval anew.
  m_workTimer->setSingleShot(true);
  m_workTimer->setInterval(kTimelineWorkIntervalMs);
  m_tooltipTimer = new QTimer(this);
  m_tooltipTimer->setObjectName(QStringLiteral("tooltipDelayTimer"));
  m_tooltipTimer->setSingleShot(true);
  // Only a first value: HandleTooltipDelay sets the interval again before it starts the timer.
  m_tooltipTimer->setInterval(kTooltipShownDelayMs);
}

void CTimelineWindow::CreateActions()
{
  // Holds the address of each action member, so one loop both creates the actions and fills the
  // members. UpdateActions tests the first of them to see whether this has run.
  const struct {
    QAction** member;
    const char* name;
    const char* text;
    const char* icon;
  } actions[] = {
    {&actionTimelineZoomIn, "actionTimelineZoomIn", "Zoom &In", "plus-white.png"},
    {&actionTimelineZoomOut, "actionTimelineZoomOut", "Zoom &Out", "minus-white.png"},
    {&actionTimelineFitWidth, "actionTimelineFitWidth", "Fit &Width", nullptr},
    {&actionTimelineFitSelection, "actionTimelineFitSelection", "&Fit Selection", nullptr},
    {&actionTimelineGotoFuncStart, "actionTimelineGotoFuncStart", "Block &Start", "arrow-left-small.png"},
    {&actionTimelineGotoFuncEnd, "actionTimelineGotoFuncEnd", "Block &End", "arrow-right-small.png"},
    {&actionTimelineGotoNextFunc, "actionTimelineGotoNextFunc", "Go To &next function on level",
     "arrow-right-small.png"},
    {&actionTimelineGotoPrevFunc, "actionTimelineGotoPrevFunc", "Go To pre&vious function on level",
     "arrow-left-small.png"},
    {&actionTimelineGotoNextExec, "actionTimelineGotoNextExec", "Go To &next execution", "arrow-right-small.png"},
    {&actionTimelineGotoPrevExec, "actionTimelineGotoPrevExec", "Go To pre&vious execution", "arrow-left-small.png"},
    {&actionTimelineToggleTimeRef, "actionTimelineToggleTimeRef", "Toggle &Reference", nullptr},
    {&actionTimelineClearTimeRefs, "actionTimelineClearTimeRefs", "Clear &All References", nullptr},
    {&actionTimelineGotoTimeRef, "actionTimelineGotoTimeRef", "Go To Refere&nce", nullptr},
    {&actionTimelineGotoCursor, "actionTimelineGotoCursor", "&Go To Cursor", nullptr},
    {&actionTimelineShowToolbar, "actionTimelineShowToolbar", "&Toolbar", nullptr},
  };
  for (const auto& a : actions) {
    QAction* action = MakeFormAction(this, a.name);
    action->setText(QString::fromLatin1(a.text));
    if (a.icon)
      action->setIcon(GetIcon(QString::fromLatin1(a.icon)));
    // Added to the window so that the shortcut works wherever its focus is.
    addAction(action);
    *a.member = action;
  }
  // Has to be checkable, because OnActionShowToolbarTriggered takes the bar's new visibility from
  // the check mark.
  actionTimelineShowToolbar->setCheckable(true);
  actionTimelineShowToolbar->setChecked(true);

  // Right to left: Zoom In at the right, the status label at the left.
  toolBar->addAction(actionTimelineZoomIn);
  toolBar->addAction(actionTimelineZoomOut);
  // Inserted before Zoom Out, the slider lies between the two buttons: seen from the right, Zoom
  // In, slider, Zoom Out.
  toolBar->insertWidget(actionTimelineZoomOut, sliderDivSize);
  toolBar->addWidget(MakeSpacerLabel(toolBar, "labelSpacerCombo", 4));
  toolBar->addWidget(comboBoxTSFormat);
  auto* title = new QLabel(QStringLiteral("Timestamps") + QStringLiteral(":  "), toolBar);
  title->setObjectName(QStringLiteral("labelTimestamps"));
  title->setLayoutDirection(Qt::LeftToRight);
  toolBar->addWidget(title);
  toolBar->addWidget(MakeSpacerLabel(toolBar, "labelSpacerStatus", 16));
  toolBar->addWidget(labelStatus);
  // The bar creates its tool buttons when actions are added, so this loop has to follow the
  // addAction calls. A button held down repeats its action at twice the usual rate.
  for (QToolButton* button : toolBar->findChildren<QToolButton*>()) {
    button->setAutoRepeat(true);
    button->setAutoRepeatInterval(button->autoRepeatInterval() / 2);
  }

  // The records give each action its shortcut, status tip and tool tip.
  LinkWindowActions(this);
}

// The menu belongs to parent and the group to the menu, so both go when the context menu that
// asked for them is destroyed. A new one is built for each opening, which keeps the check mark in
// step with m_cursorMode.
QMenu* CTimelineWindow::BuildCursorMenu(QWidget* parent)
{
  auto* menu = new QMenu(QStringLiteral("&Cursor"), parent);
  auto* group = new QActionGroup(menu);
  const struct {
    const char* text;
    // The value CursorColumn works with: -1 for movable, otherwise percent of the canvas width. On
    // a canvas 700 pixels wide, 1 gives column 7 and 50 gives column 350.
    int mode;
  } modes[] = {
    {"Cursor Movable", -1},   {"Cursor Left", 1},      {"Cursor at 10 %", 10}, {"Cursor at 20 %", 20},
    {"Cursor at 30 %", 30},   {"Cursor at 40 %", 40},  {"Cursor at center", 50}, {"Cursor at 60 %", 60},
    {"Cursor at 70 %", 70},   {"Cursor at 80 %", 80},  {"Cursor at 90 %", 90},
  };
  for (const auto& m : modes) {
    QAction* action = menu->addAction(QString::fromLatin1(m.text));
    action->setCheckable(true);
    action->setData(m.mode);
    // setChecked emits toggled but not triggered, so marking the current mode does not run the
    // handler connected below.
    action->setChecked(m.mode == m_cursorMode);
    group->addAction(action);
  }
  connect(menu, &QMenu::triggered, this, &CTimelineWindow::OnCursorMenuActionTriggered);
  return menu;
}

QMenu* CTimelineWindow::BuildTimestampMenu(QWidget* parent)
{
  auto* menu = new QMenu(QStringLiteral("Ti&mestamps"), parent);
  auto* group = new QActionGroup(menu);
  const SYSVAR* format = GetSysVar(PREF_TIMESTAMP_FORMAT);
  const QStringList names = SysVarGetValueNames(format);
  const QList<I64> values = SysVarGetValues(format);
  // Read at each build, so the mark shows the preference as it is when the context menu opens,
  // whichever control changed it last.
  const I64 current = GetPrefValue(PREF_TIMESTAMP_FORMAT);
  for (int i = 0; i < names.size() && i < values.size(); ++i) {
    if (names[i].isEmpty())
      continue;
    QAction* action = menu->addAction(names[i]);
    action->setCheckable(true);
    action->setData(qlonglong(values[i]));
    action->setChecked(values[i] == current);
    group->addAction(action);
  }
  connect(menu, &QMenu::triggered, this, &CTimelineWindow::OnActionTimeFormatTriggered);
  return menu;
}

void CTimelineWindow::InitConnections()
{
  CWindow::InitConnections();
  // Qt::UniqueConnection, here and below, keeps a repeated call from connecting a handler twice,
  // which would run a zoom or a jump two times per trigger.
  for (QScrollBar* bar : {m_form.horizontal, m_form.vertical}) {
    connect(bar, &QScrollBar::valueChanged, this, &CTimelineWindow::OnScrollBarValueChanged, Qt::UniqueConnection);
    connect(bar, &QScrollBar::actionTriggered, this, &CTimelineWindow::OnScrollBarActionTriggered,
            Qt::UniqueConnection);
  }
  // The slots take no argument; Qt drops the checked flag that triggered passes. A handler that
  // needs the state has to ask its action.
  const struct {
    QAction* action;
    void (CTimelineWindow::*slot)();
  } handlers[] = {
    {actionTimelineZoomIn, &CTimelineWindow::OnActionZoomInTriggered},
    {actionTimelineZoomOut, &CTimelineWindow::OnActionZoomOutTriggered},
    {actionTimelineFitWidth, &CTimelineWindow::OnActionFitWidthTriggered},
    {actionTimelineFitSelection, &CTimelineWindow::OnActionFitSelectionTriggered},
    {actionTimelineGotoFuncStart, &CTimelineWindow::OnActionGotoFuncStartTriggered},
    {actionTimelineGotoFuncEnd, &CTimelineWindow::OnActionGotoFuncEndTriggered},
    {actionTimelineGotoNextFunc, &CTimelineWindow::OnActionGotoNextFuncTriggered},
    {actionTimelineGotoPrevFunc, &CTimelineWindow::OnActionGotoPrevFuncTriggered},
    {actionTimelineGotoNextExec, &CTimelineWindow::OnActionGotoNextExecTriggered},
    {actionTimelineGotoPrevExec, &CTimelineWindow::OnActionGotoPrevExecTriggered},
    {actionTimelineToggleTimeRef, &CTimelineWindow::OnActionToggleTimeRefTriggered},
    {actionTimelineClearTimeRefs, &CTimelineWindow::OnActionClearAllTimeRefs},
    {actionTimelineGotoTimeRef, &CTimelineWindow::OnActionGotoTimeRefTriggered},
    {actionTimelineGotoCursor, &CTimelineWindow::OnActionGotoCursorTriggered},
    {actionTimelineShowToolbar, &CTimelineWindow::OnActionShowToolbarTriggered},
  };
  for (const auto& h : handlers)
    connect(h.action, &QAction::triggered, this, h.slot, Qt::UniqueConnection);
  connect(comboBoxTSFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CTimelineWindow::OnComboBoxTSFormatValueChanged, Qt::UniqueConnection);
  connect(sliderDivSize, &QSlider::valueChanged, this, &CTimelineWindow::OnSliderDivSizeValueChanged,
          Qt::UniqueConnection);
  connect(m_workTimer, &QTimer::timeout, this, &CTimelineWindow::OnDoWorkTimerTimeout, Qt::UniqueConnection);
  connect(m_tooltipTimer, &QTimer::timeout, this, &CTimelineWindow::OnTooltipDelayTimeout, Qt::UniqueConnection);
  // eventFilter has branches of its own for these two: button releases on the horizontal bar and
  // resizes of the tool bar.
  m_form.FilterEvents(this, {m_form.horizontal, toolBar});
}

// ---- Actions ----

void CTimelineWindow::UpdateActions()
{
  CWindow::UpdateActions();
  // May be called before CreateActions, when the members are still null.
  if (!actionTimelineZoomIn)
    return;
  // Toggle Reference, the two actions that depend on existing references and Go To Cursor are not
  // switched on here.
  for (QAction* action :
       {actionTimelineZoomIn, actionTimelineZoomOut, actionTimelineFitWidth, actionTimelineFitSelection,
        actionTimelineGotoFuncStart, actionTimelineGotoFuncEnd, actionTimelineGotoNextFunc,
        actionTimelineGotoPrevFunc, actionTimelineGotoNextExec, actionTimelineGotoPrevExec,
        actionTimelineShowToolbar})
    SetActionAvailable(action, true);
  // The captions name the selected block's function. The actions outlive a selection, so the other
  // branch has to put the general captions back, or they would go on naming the previous block.
  if (m_selected.HasFunction()) {
    const QString name = QStringLiteral(" ") + GetBlockName(m_selected);
    actionTimelineGotoFuncStart->setText(QStringLiteral("Go to &start of") + name);
    actionTimelineGotoFuncEnd->setText(QStringLiteral("Go to &end of") + name);
    actionTimelineGotoNextExec->setText(QStringLiteral("Go to &next execution of") + name);
    actionTimelineGotoPrevExec->setText(QStringLiteral("Go to pre&vious execution of") + name);
  } else {
    actionTimelineGotoFuncStart->setText(QStringLiteral("Block &Start"));
    actionTimelineGotoFuncEnd->setText(QStringLiteral("Block &End"));
    actionTimelineGotoNextExec->setText(QStringLiteral("Go To &next execution"));
    actionTimelineGotoPrevExec->setText(QStringLiteral("Go To pre&vious execution"));
  }
  // OnContextMenuRequested adds both reference actions without a test of its own and relies on the
  // visibility set here.
  const bool references = g_TraceStore.markers.Count > 0;
  actionTimelineClearTimeRefs->setVisible(references);
  actionTimelineGotoTimeRef->setVisible(references);
}

void CTimelineWindow::OnFrameSelectionChanged()
{
  UpdateStatusLabel();
  UpdateActions();
  Repaint();
}

void CTimelineWindow::OnActionShowToolbarTriggered()
{
  // Qt toggles a checkable action before it emits triggered, so isChecked is already the new
  // state. The context menu holds the action too, so a hidden bar can be brought back.
  toolBar->setVisible(actionTimelineShowToolbar->isChecked());
}

void CTimelineWindow::OnActionTimeFormatTriggered(QAction* action)
{
  // Only the preference is edited, as the combo box does; neither control changes the view's
  // format directly.
  if (action)
    PerformEditPreference(PREF_TIMESTAMP_FORMAT, action->data().toLongLong(), false, true);
}

void CTimelineWindow::OnComboBoxTSFormatValueChanged(int index)
{
  // SetTimeFormat sets the index itself with updates disabled.
  if (index < 0 || !comboBoxTSFormat->updatesEnabled())
    return;
  // Uses the item's data, not the index: unnamed values are left out of the list, so the two can
  // differ.
  PerformEditPreference(PREF_TIMESTAMP_FORMAT, comboBoxTSFormat->itemData(index).toLongLong(), false, true);
}

void CTimelineWindow::OnTooltipMenuActionTriggered(QAction* action)
{
  if (!action)
    return;
  // Each action stands for one bit of the preference, and isChecked is the state after the click.
  // With 5 stored, checking bit 2 gives 7 and unchecking bit 4 gives 1; the other bits stay.
  const I64 bit = action->data().toLongLong();
  const I64 current = GetPrefValue(PREF_TIMELINE_TOOLTIPS);
  PerformEditPreference(PREF_TIMELINE_TOOLTIPS, action->isChecked() ? (current | bit) : (current & ~bit), false,
                        true);
}

// ---- Context menu ----

QPoint CTimelineWindow::GetContextMenuPos(int reason) const
{
  // Remembered for OnContextMenuRequested, which receives only a position and has to tell a mouse
  // request, reason 0, from a keyboard one.
  m_menuReason = reason;
  const QPoint pointer = mapFromGlobal(QCursor::pos());
  if (reason == 0)
    return pointer;
  // Clipped in data space first: an unset block lies far outside int pixels.
  const QRectF data = BlockDataRect(m_selected).intersected(m_view.canvasData);
  // toAlignedRect grows outwards to whole pixels, so a block thinner than a pixel still gives a
  // rectangle to place the menu at.
  const QRect block =
    data.isEmpty() ? QRect() : m_view.forward.mapRect(data).toAlignedRect().intersected(m_view.plot);
  if (block.isEmpty())
    return pointer;
  // The bottom centre of the block's visible part, converted to window coordinates, which
  // OnContextMenuRequested expects and maps back to the canvas.
  return m_form.canvas->mapTo(const_cast<CTimelineWindow*>(this), QPoint(block.center().x(), block.bottom()));
}

void CTimelineWindow::OnContextMenuRequested(QPoint pos)
{
  // A keyboard request has no press to compare with.
  const bool byMouse = m_menuReason == 0;
  // Back to 0 at once, so a later request that sets no reason is treated as coming from the mouse.
  m_menuReason = 0;
  if (IsEmpty())
    return;
  // A band starts at 3 pixels and the menu is dropped above 2, so in whole pixels a right press
  // leads to one or the other, not both.
  if (byMouse && (m_form.canvas->mapFrom(this, pos) - m_pressPoint).manhattanLength() > kMenuDragPixels)
    return;
  // The captions and the visibility of the reference actions have to be current before the menu
  // shows them.
  UpdateActions();
  CPopupMenu menu(this);
  if (!m_band.isEmpty())
    menu.addAction(actionTimelineFitSelection);
  menu.addAction(actionTimelineFitWidth);
  // A fixed cursor's column is a percentage of the canvas and so is already in view; there is
  // nothing to go to.
  if (IsMovable(m_cursorMode))
    menu.addAction(actionTimelineGotoCursor);
  menu.addAction(actionTimelineGotoTimeRef);
  AddSeparator(&menu, QString());
  menu.addAction(actionTimelineGotoFuncStart);
  menu.addAction(actionTimelineGotoFuncEnd);
  AddSeparator(&menu, QString());
  menu.addAction(actionTimelineGotoPrevExec);
  menu.addAction(actionTimelineGotoNextExec);
  AddSeparator(&menu, QString());
  menu.addAction(actionTimelineGotoPrevFunc);
  menu.addAction(actionTimelineGotoNextFunc);
  AddSeparator(&menu, QString());
  menu.addAction(actionTimelineToggleTimeRef);
  menu.addAction(actionTimelineClearTimeRefs);
  AddSeparator(&menu, QString());
  menu.addMenu(BuildCursorMenu(&menu));
  menu.addMenu(BuildTimestampMenu(&menu));
  menu.addAction(actionTimelineShowToolbar);
  // While set, eventFilter keeps m_pointer when the pointer leaves for the menu, and
  // OnTooltipDelayTimeout shows no tip.
  m_menuOpen = true;
  UpdateStatusLabel();
  menu.Exec(mapToGlobal(pos));
  m_menuOpen = false;
  // The band goes whatever was chosen, but not before Exec returns, so an action that runs while
  // the menu is up still finds it.
  m_band = QRect();
  UpdateStatusLabel();
  Repaint();
}

// ---- Events ----

bool CTimelineWindow::eventFilter(QObject* watched, QEvent* event)
{
  // The handlers watch the events without consuming them: apart from the wheel, the result is the
  // base class's, so the widgets still do their own processing.
  const QEvent::Type type = event->type();
  if (watched == m_form.canvas) {
    switch (type) {
    case QEvent::MouseButtonPress: OnWindowClicked(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseButtonDblClick: OnWindowDoubleClicked(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseMove: OnMouseMoved(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseButtonRelease: OnMouseButtonReleased(static_cast<QMouseEvent*>(event)); break;
    case QEvent::Wheel:
      OnMouseWheelScrolled(static_cast<QWheelEvent*>(event));
      // Zoomed here; no scroll area around the window may scroll as well.
      CWindow::eventFilter(watched, event);
      return true;
    case QEvent::KeyPress: OnKeyPressed(static_cast<QKeyEvent*>(event)); break;
    // Qt sends the resize event after the geometry has changed, so the rectangle is already the
    // new one.
    case QEvent::Resize: OnSizeChanged(m_form.canvas->rect().width(), m_form.canvas->rect().height()); break;
    default: break;
    }
  } else if (watched == m_form.horizontal && type == QEvent::MouseButtonRelease) {
    OnScrollBarMouseReleased(static_cast<QMouseEvent*>(event));
  } else if (watched == toolBar && type == QEvent::Resize && labelStatus) {
    // The label gives way while the bar lays out; the status update widens it again.
    labelStatus->setMaximumWidth(0);
  }
  // Applies to whichever filtered widget the pointer leaves. The position -1, -1 means no pointer,
  // which OnTooltipDelayTimeout checks for by x.
  if (type == QEvent::Leave && !m_menuOpen) {
    m_pointer = QPoint(-1, -1);
    Repaint();
  }
  return CWindow::eventFilter(watched, event);
}

void CTimelineWindow::OnScrollBarMouseReleased(QMouseEvent*)
{
  RequestMoreDataIfWanted();
}

// ---- Mouse ----

void CTimelineWindow::OnWindowClicked(QMouseEvent* event)
{
  const QPoint at = event->pos();
  m_cursorDrag = std::abs(at.x() - m_view.CursorColumn(GetCursorX())) < kCursorGrabPixels;
  // The press point and both scroll values are the fixed origin of a drag. OnMouseMoved works out
  // the whole distance from them on each move, so rounding and clamping do not add up.
  m_pressPoint = at;
  m_pointer = at;
  m_pressButton = int(event->button());
  m_pressHValue = m_form.horizontal->value();
  m_pressVValue = m_form.vertical->value();
  if (event->buttons() & Qt::LeftButton) {
    ClearSelection();
    // A band of zero width counts as empty, so a left press discards an earlier band and a new one
    // appears only once a modified drag widens it.
    m_band = QRect(at.x(), 0, 0, m_form.canvas->height());
  }
  // With a band present, a right press leaves the selection alone and keeps the band, so that the
  // menu can offer Fit Selection.
  if ((event->buttons() & Qt::RightButton) && m_band.isEmpty()) {
    // Starts without function and length because SelectBlock runs whether or not a block was hit.
    TimelineBlock block{0, kTimelineNoFunction, 0, 0};
    BlockAtPixel(at, &block);
    SelectBlock(block);
  }
  CToolTip::Instance()->Cancel();
  // After the selection, since the captions are made from m_selected.
  UpdateActions();
}

void CTimelineWindow::OnWindowDoubleClicked(QMouseEvent* event)
{
  // Works in fixed cursor modes as well, unlike the single click, which needs a movable cursor.
  SetCursor(m_view.ToData(QPointF(event->pos())).x(), true);
}

void CTimelineWindow::OnMouseMoved(QMouseEvent* event)
{
  m_pointer = event->pos();
  const Qt::MouseButtons buttons = event->buttons();
  const bool modified = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
  const bool rightDrag = (buttons & Qt::RightButton) &&
                         (m_pointer - m_pressPoint).manhattanLength() >= kBandDragPixels;
  // The order decides: a grabbed cursor wins over panning, and panning needs the left button
  // without Shift, Ctrl or Alt.
  if (m_cursorDrag) {
    const QRect canvas = m_form.canvas->rect();
    // Nested min and max, not std::clamp, whose limits must be in order: on a canvas under 11
    // pixels wide they would cross. At 700 pixels the column stays within 5 to 694.
    const int column =
      std::max(canvas.left() + kDragEdgePixels, std::min(m_pointer.x(), canvas.right() - kDragEdgePixels));
    SetCursor(m_view.ToData(QPointF(column, m_pointer.y())).x(), true);
    m_form.canvas->setCursor(Qt::SplitHCursor);
  } else if ((buttons & Qt::LeftButton) && !modified) {
    // The view follows the pointer from where the press left it.
    const double dx = double(m_pressPoint.x() - m_pointer.x()) * m_view.xScale * m_view.scrollFactor;
    // Dragging right makes dx negative and raises the value, which shows older data, so the
    // picture moves with the pointer. It is clamped in double, before the cast, because a few
    // pixels can amount to more scroll units than int holds.
    const double h = std::clamp(double(m_pressHValue) - dx, double(m_form.horizontal->minimum()),
                                double(m_form.horizontal->maximum()));
    m_form.horizontal->setValue(int(h));
    // Vertical scroll values are pixels, so no factor is needed. Dragging down raises the value
    // and brings higher levels into view.
    const int v = m_pressVValue - (m_pressPoint.y() - m_pointer.y());
    m_form.vertical->setValue(std::clamp(v, m_form.vertical->minimum(), m_form.vertical->maximum()));
    m_form.canvas->setCursor(Qt::ClosedHandCursor);
  } else if (((buttons & Qt::LeftButton) && modified) || rightDrag) {
    const int left = std::min(m_pressPoint.x(), m_pointer.x());
    const int right = std::max(m_pressPoint.x(), m_pointer.x());
    // QRect's corner points are inclusive, hence right - 1: from 100 to 130 the band covers
    // columns 100 to 129, 30 pixels.
    m_band = QRect(QPoint(left, 0), QPoint(right - 1, m_form.canvas->height() - 1));
  } else if (buttons == Qt::NoButton) {
    // Reached only with no button held, so a drag does not start the tool tip timer.
    HandleTooltipDelay();
    const bool onCursor = IsMovable(m_cursorMode) &&
                          std::abs(m_pointer.x() - m_view.CursorColumn(GetCursorX())) <= kCursorGrabPixels;
    m_form.canvas->setCursor(onCursor ? Qt::SplitHCursor : Qt::ArrowCursor);
  }
  Repaint();
}

void CTimelineWindow::OnMouseButtonReleased(QMouseEvent* event)
{
  m_cursorDrag = false;
  // Only the horizontal distance counts. A left drag that panned the view ends further away and
  // leaves the cursor where it was.
  if (IsMovable(m_cursorMode) && m_pressButton == Qt::LeftButton &&
      std::abs(event->pos().x() - m_pressPoint.x()) < kClickPixels)
    SetCursor(m_view.ToData(QPointF(event->pos())).x(), true);
  Repaint();
  RequestMoreDataIfWanted();
}

void CTimelineWindow::OnMouseWheelScrolled(QWheelEvent* event)
{
  // The wheel zooms: a vertical turn goes to the zoom slider, a horizontal
  // one to the horizontal bar, each reversed.
  const QPoint delta = event->angleDelta();
  // A tie counts as vertical, so a diagonal turn zooms.
  const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
  QWidget* target = vertical ? static_cast<QWidget*>(sliderDivSize) : static_cast<QWidget*>(m_form.horizontal);
  // Keeps only the axis the target is meant to follow. The sign is turned because the smallest
  // slider value is the closest zoom.
  const QPoint reversed = vertical ? QPoint(0, -delta.y()) : QPoint(-delta.x(), 0);
  QWheelEvent resent(QPointF(target->rect().center()), event->globalPosition(), -event->pixelDelta(), reversed,
                     event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source());
  // Delivered before the call returns, so an event on the stack is enough. The target then applies
  // its own step sizes and limits.
  QApplication::sendEvent(target, &resent);
  // The band is stored in pixels and would cover other data after a zoom or scroll.
  m_band = QRect();
  CToolTip::Instance()->Cancel();
  event->accept();
}

// ---- Keys ----

void CTimelineWindow::OnKeyPressed(QKeyEvent* event)
{
  CToolTip::Instance()->Cancel();
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down: OnArrowKeyPressed(event); break;
  case Qt::Key_Home:
  case Qt::Key_End: OnHomeEndKeyPressed(event); break;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown: OnPageKeyPressed(event); break;
  default: break;
  }
  RequestMoreDataIfWanted();
  // Up and Down can change the selected block, which the captions name.
  UpdateActions();
}

void CTimelineWindow::OnArrowKeyPressed(QKeyEvent* event)
{
  const double x = GetCursorX();
  const double unit = m_view.zoomUnit;
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  TimelineBlock block;
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right: {
    // One instruction's width at the cursor, which differs per instruction
    // in the cycle and time formats.
    const double t = std::trunc(XToTime(x));
    // The step is the distance between the middles of neighbouring instructions, added to x so the
    // cursor keeps its place within one. In the instruction format, Right from 7.3 takes t = 7 and
    // adds 8.5 - 7.5, giving 8.3.
    const double here = TimeToX(t + 0.5);
    // With Shift the step is half a division from x rounded up: at x = 7.3 and division 4, Left
    // gives 6 and Right gives 10.
    double target = 0;
    if (event->key() == Qt::Key_Left)
      target = shift ? std::ceil(x) - m_view.division / 2 : x + (TimeToX(t - 0.5) - here);
    else
      target = shift ? std::ceil(x) + m_view.division / 2 : x + (TimeToX(t + 1.5) - here);
    SetCursor(target, true);
    KeepCursorVisible(unit, unit);
    break;
  }
  case Qt::Key_Down:
    // The level is unsigned, so 0 has to be tested before the subtraction or it would wrap to a
    // huge level. The cursor stays; only the selection moves to the block one level lower.
    if (m_selected.level > 0 && BlockAt(m_selected.level - 1, x, &block))
      SelectBlock(block);
    break;
  case Qt::Key_Up:
    // First the block one level up at the cursor; failing that, the next one on that level,
    // provided it ends before the selected block does, so Up does not jump into a later call.
    if (BlockAt(m_selected.level + 1, x, &block)) {
      SelectBlock(block);
    } else if (NextBlockOnLevel(m_selected.level + 1, x, &block) && block.end < m_selected.end) {
      // The next call inside the selected block: selected, the cursor on it.
      SelectBlock(block);
      // The middle of the block's first instruction. begin itself is a boundary that the previous
      // block may share; for begin 120 the cursor goes to 120.5.
      SetCursor(TimeToX(double(block.begin) + 0.5), true);
      // Both arguments are in data units: 11 pixels, and one zoom unit of 50 pixels.
      KeepCursorVisible(11 * m_view.xScale, unit);
    }
    break;
  default: break;
  }
}

void CTimelineWindow::OnHomeEndKeyPressed(QKeyEvent* event)
{
  // The extent's left edge is the oldest data and its right edge the newest.
  if (event->key() == Qt::Key_Home)
    SetCursor(m_view.extent.left(), true);
  else
    SetCursor(m_view.extent.right(), false);
  KeepCursorVisible(m_view.zoomUnit, m_view.zoomUnit);
}

void CTimelineWindow::OnPageKeyPressed(QKeyEvent* event)
{
  // Kept so that ScrollBy gets the distance the cursor really moved, read back after SetCursor,
  // and not the width that was asked for.
  const double before = GetCursorX();
  const double width = m_view.visible.width();
  // Page Up goes to newer data and rounds up, Page Down to older and rounds down: from 100.5 with
  // a width of 50 they give 151 and 50.
  SetCursor(event->key() == Qt::Key_PageUp ? std::ceil(before) + width : std::floor(before) - width, true);
  // The cursor keeps its pixel; the view moves under it.
  if (IsMovable(m_cursorMode))
    ScrollBy(before - GetCursorX(), 0);
}

// ---- Tool tip ----

void CTimelineWindow::HandleTooltipDelay()
{
  CToolTip* tip = CToolTip::Instance();
  // A visible tip whose position is no longer over the canvas is taken down at once, without
  // waiting for the timer.
  if (tip->isVisible() && !tip->pos().isNull() &&
      !m_form.canvas->rect().contains(m_form.canvas->mapFromGlobal(tip->pos())))
    tip->Cancel();
  // Starting a running timer restarts it, so the timeout comes only after the pointer has rested
  // for this interval.
  m_tooltipTimer->setInterval(tip->isVisible() ? kTooltipShownDelayMs : kTooltipHiddenDelayMs);
  const QPoint d = m_pointer - m_pressPoint;
  if (std::max(std::abs(d.x()), std::abs(d.y())) < kTooltipPressRadius)
    m_tooltipTimer->stop();
  else
    m_tooltipTimer->start();
}

void CTimelineWindow::OnTooltipDelayTimeout()
{
  // Checked again here because a button, the menu or a switch to another application may have come
  // in since the timer was started.
  if (QApplication::mouseButtons() == Qt::NoButton && !m_menuOpen && QApplication::activeWindow()) {
    CToolTip* tip = CToolTip::Instance();
    TimelineBlock block;
    // The x test rejects the -1 left behind when the pointer went out, and the block is looked up
    // where the pointer is now, not where it was when the timer started.
    if (m_pointer.x() >= 0 && BlockAtPixel(m_pointer, &block)) {
      tip->SetNameValueLists({GetBlockText(block)}, {QString()});
      // Set before ShowAt, so the tip appears with this block's title and not the previous one.
      tip->m_Title = GetBlockName(block);
      tip->ShowAt(m_form.canvas->mapToGlobal(m_pointer));
    } else {
      tip->Cancel();
    }
  }
  // Outside the condition: the status label follows the resting pointer even when no tip may be
  // shown.
  UpdateStatusLabel();
  toolBar->update();
}
