// Mouse, wheel, keys, tool tips, the go-to dialog, the context menu and the
// segment dialog of the memory usage window.
#include "ui/graphs/MemoryUsageWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/Units.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"
#include "ui/graphs/MemMapConfigDialog.h"

#include <QAction>
#include <QApplication>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace MemUsage;

namespace {

// The wait while no tip is showing; with one already visible, OnMouseMoved uses
// kTooltipShownDelayMs.
constexpr int kTooltipDelayMs = 900;
// Compared with the horizontal and vertical distances added together: 20 across and 16 down make
// 36 and start a drag.
constexpr int kDragStartPixels = 35;
constexpr int kClickPixels = 5;
constexpr int kDoubleSelectMs = 200;

const char kGotoHelp[] =
  "Address:        \t\t e.g.  0x20000000\nAddress Range:  \t e.g.  0x20000000,1024\nSymbol:         \t\t e.g.  "
  "main\nExpression:     \t\t e.g.  (MyStruct*)0x20000000";

}  // namespace

// ---- Events ----

bool CMemoryUsageWindow::eventFilter(QObject* watched, QEvent* event)
{
  // Canvas events are routed to the handlers here, while key presses are taken from both the
  // canvas and the window itself, so keys work whichever has the focus.
  const QEvent::Type type = event->type();
  if (watched == m_form.canvas) {
    switch (type) {
    case QEvent::MouseButtonPress:
      OnWindowClicked(static_cast<QMouseEvent*>(event));
      OnMouseButtonPressed(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonDblClick: OnMouseButtonDoubleClicked(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseMove: OnMouseMoved(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseButtonRelease: OnMouseButtonReleased(static_cast<QMouseEvent*>(event)); break;
    // The base filter still sees the wheel, but its result is ignored: returning true keeps the
    // canvas from handling the same turn again.
    case QEvent::Wheel:
      OnMouseWheelScrolled(static_cast<QWheelEvent*>(event));
      CWindow::eventFilter(watched, event);
      return true;
    case QEvent::Resize: OnSizeChanged(m_form.canvas->width(), m_form.canvas->height()); break;
    case QEvent::Leave:
      // A point outside the canvas makes MayShowToolTip refuse until the mouse moves over it
      // again.
      m_cursorPixel = QPoint(-1, -1);
      m_tooltipTimer->stop();
      Repaint();
      break;
    default: break;
    }
  }
  if (watched == m_form.canvas || watched == this) {
    if (type == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Control only sets its flag and repaints; it does not reach OnKeyPressed and so does not
      // hold off tool tips. For other keys auto-repeat passes, which lets a held arrow key keep
      // stepping, except for Escape, which acts once per press.
      if (key->key() == Qt::Key_Control) {
        m_controlHeld = true;
        Repaint();
      } else if (!key->isAutoRepeat() || key->key() != Qt::Key_Escape) {
        OnKeyPressed(key);
      }
      // Handled here once; the window would see the canvas's key again.
      if (watched == m_form.canvas)
        return true;
    } else if (type == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) {
      m_controlHeld = false;
      Repaint();
    }
  }
  return CWindow::eventFilter(watched, event);
}

void CMemoryUsageWindow::showEvent(QShowEvent* event)
{
  CWindow::showEvent(event);
  if (IsEmpty() || m_initPending)
    Init();
}

void CMemoryUsageWindow::OnSizeChanged(int w, int h)
{
  CWindow::OnSizeChanged(w, h);
  HoldToolTips(1000);
  // The scale is scene units per pixel, so a larger one is further out. A view zoomed out beyond
  // the whole map is fitted again, and so is one resized while the post-load timer runs; a closer
  // view keeps its zoom.
  if (m_postLoadTimer->isActive() || GetScale() > GetFitAllScale())
    ScaleToFitAllRegions();
  else
    Update();
}

void CMemoryUsageWindow::OnVisibilityChanged(bool visible)
{
  CWindow::OnVisibilityChanged(visible);
  // The fit belongs to the first time the window becomes visible; later hiding and showing does
  // not repeat it here.
  if (visible && !m_firstFitDone) {
    m_firstFitDone = true;
    ScaleToFitAllRegions();
    ScaleToFitAllRegions();
  }
}

void CMemoryUsageWindow::OnFocusChanged(bool hasFocus)
{
  m_hasFocus = hasFocus;
  CWindow::OnFocusChanged(hasFocus);
  if (!hasFocus)
    CToolTip::Instance()->Cancel();
  Repaint();
}

// ---- Mouse ----

void CMemoryUsageWindow::OnWindowClicked(QMouseEvent*)
{
  m_form.canvas->setFocus(Qt::MouseFocusReason);
}

void CMemoryUsageWindow::OnWindowDoubleClicked(QMouseEvent*)
{
  Repaint();
}

void CMemoryUsageWindow::OnMouseButtonPressed(QMouseEvent* event)
{
  // The scale divides the scroll position below, so a press before there is a valid scale is
  // ignored.
  if (!(GetScale() > 0))
    return;
  m_pressPos = event->pos();
  m_pressHScroll = m_form.horizontal->value();
  // Kept in pixels so that a pan can add the mouse distance directly: a bar value of 3000 at scale
  // 10 is stored as 300, and a drag of 20 pixels down asks for 320.
  m_pressVPixels = m_form.vertical->value() / GetScale();
  CToolTip::Instance()->Cancel();
  UpdateActions();
  // A right press selects at once. Other buttons start a band whose corners coincide, which the
  // release takes for a click unless a horizontal drag has moved the second corner.
  if (event->buttons() & Qt::RightButton)
    SelectAt(PixelToScene(event->pos()));
  else
    m_band0 = m_band1 = PixelToScene(event->pos());
}

void CMemoryUsageWindow::OnMouseMoved(QMouseEvent* event)
{
  m_cursorPixel = event->pos();
  m_cursorScene = PixelToScene(event->pos());
  // The offset under the cursor and the pixel distance from the viewport's middle are remembered
  // for OnMouseWheelScrolled, which zooms around them. Positions below 0 are raised to 0 before
  // the lookup.
  m_cursorFileOffset = FileOffsetAt(std::max(0.0, m_cursorScene.y()));
  const QRectF viewport = GetViewport();
  m_cursorFromCentre = event->pos().y() - (viewport.top() + viewport.bottom()) / 2;
  if (event->buttons() & Qt::LeftButton) {
    HoldToolTips(500);
    const QPoint delta = event->pos() - m_pressPos;
    // The direction is decided once, when the threshold is passed, and then holds until the
    // release or Escape, however the mouse moves on.
    if (m_drag == DRAG_NONE && delta.manhattanLength() > kDragStartPixels) {
      m_drag = IsPanDrag(delta.x(), delta.y()) ? DRAG_VERTICAL : DRAG_HORIZONTAL;
    }
    if (m_drag == DRAG_VERTICAL) {
      // The picture follows the mouse.
      ScrollTo(m_pressHScroll - delta.x(), static_cast<int>(m_pressVPixels + delta.y()));
      // With no band left, the release that ends a pan does not zoom.
      m_band0 = m_band1 = QPointF();
      m_form.canvas->setCursor(Qt::ClosedHandCursor);
    } else if (m_drag == DRAG_HORIZONTAL) {
      m_band1 = m_cursorScene;
      m_form.canvas->setCursor(Qt::ArrowCursor);
    }
  } else {
    m_form.canvas->setCursor(Qt::ArrowCursor);
    if (MayShowToolTip()) {
      m_tooltipTimer->setInterval(CToolTip::Instance()->isVisible() ? kTooltipShownDelayMs : kTooltipDelayMs);
      // No tip is started within 5 pixels of the last press on both axes, so one does not pop up
      // over a spot just clicked. Beyond that each move restarts the timer, and the tip waits
      // until the mouse rests.
      const QPoint fromPress = event->pos() - m_pressPos;
      if (std::abs(fromPress.x()) > kClickPixels || std::abs(fromPress.y()) > kClickPixels)
        m_tooltipTimer->start();
      else
        m_tooltipTimer->stop();
    } else {
      CToolTip::Instance()->Cancel();
    }
  }
  Repaint();
}

void CMemoryUsageWindow::OnMouseButtonReleased(QMouseEvent* event)
{
  const QRectF band = GetRubberBand();
  // A null point stands for no band. A plain click has a band of zero width and height and falls
  // through to the click branch.
  const bool bandSet = !m_band0.isNull() && !m_band1.isNull();
  if (bandSet && (band.width() != 0 || band.height() != 0)) {
    const U64 f0 = FileOffsetAt(std::max(0.0, band.top() + 0.5));
    const U64 f1 = FileOffsetAt(std::max(0.0, band.bottom() + 0.5));
    // Both ends belong to the range, hence the 1: offsets 0x100 and 0x1FF give a size of 0x100.
    ScaleToFitFile(f0, f1 - f0 + 1);
  } else if ((event->pos() - m_pressPos).manhattanLength() < kClickPixels && event->button() != Qt::RightButton) {
    // A right click selected at its press.
    if (!m_lastClick.isValid() || m_lastClick.elapsed() > kDoubleSelectMs)
      SelectAt(PixelToScene(event->pos()));
    // Restarted by every click, selecting or not. The second release of a fast double click
    // therefore selects nothing, which matters because FitSelection may have zoomed in between and
    // put another region under the cursor.
    m_lastClick.start();
  }
  m_drag = DRAG_NONE;
  m_band0 = m_band1 = QPointF();
  m_form.canvas->setCursor(Qt::ArrowCursor);
  Repaint();
}

void CMemoryUsageWindow::OnMouseButtonDoubleClicked(QMouseEvent* event)
{
  OnWindowDoubleClicked(event);
  if (event->buttons() & Qt::LeftButton)
    FitSelection();
}

void CMemoryUsageWindow::FitSelection()
{
  U64 fileOffset = 0;
  U64 size = 0;
  if (m_layout.SelectionSpan(&fileOffset, &size))
    ScaleToFitFile(fileOffset, size);
}

void CMemoryUsageWindow::OnMouseWheelScrolled(QWheelEvent* event)
{
  const QPoint delta = event->angleDelta();
  if ((event->modifiers() & Qt::ControlModifier) && delta.y() != 0) {
    // Forward zooms in, and the address under the cursor stays under it.
    const int steps = delta.y() / 120 != 0 ? delta.y() / 120 : (delta.y() > 0 ? 1 : -1);
    // Both values describe the view before the zoom, so they are taken before the slider moves.
    const U64 under = m_cursorFileOffset;
    const double fromCentre = m_cursorFromCentre;
    // Smaller slider values are closer in, so forward steps are negated.
    m_zoomSlider->setValue(ZoomStepped(m_zoomSlider->value(), -steps));
    // Scene y grows up the screen. With the address at 5000, the cursor 100 pixels below the
    // middle and a new scale of 4, the centre goes to 5400, which leaves the address 100 pixels
    // below it.
    CentreOn(QPointF(GetVisibleRect().center().x(), DisplayPos(under) + fromCentre * GetScale()));
  } else {
    // The stronger axis picks the bar, and a tie goes to the vertical one.
    QScrollBar* bar = std::abs(delta.y()) >= std::abs(delta.x()) ? m_form.vertical : m_form.horizontal;
    // Up the wheel is up the addresses.
    const int sign = bar == m_form.vertical ? 1 : -1;
    // Qt reports 120 per wheel notch. A delta of 240 with a single step of 10 and 3 scroll lines
    // moves the bar by 60; less than a notch, as touchpads send, moves it one single step by sign.
    const int notches = (bar == m_form.vertical ? delta.y() : delta.x()) / 120;
    const int amount = notches != 0 ? notches * bar->singleStep() * QApplication::wheelScrollLines()
                                    : (delta.y() + delta.x() > 0 ? 1 : -1) * bar->singleStep();
    // The sum is formed in 64 bits and clamped before the cast, so a bar near the end of the int
    // range does not wrap.
    bar->setValue(static_cast<int>(std::clamp<I64>(I64(bar->value()) + sign * I64(amount), bar->minimum(),
                                                   bar->maximum())));
  }
  m_cursorPixel = event->position().toPoint();
  HoldToolTips(500);
  event->accept();
}

void CMemoryUsageWindow::OnPinchGestureEvent(QPinchGesture* gesture)
{
  if (!gesture)
    return;
  // The total scale factor counts from the start of the gesture, so it is applied to the slider
  // value saved then. Applying it to the current value would compound the zoom with each event.
  if (gesture->state() == Qt::GestureStarted)
    m_pinchStart = m_zoomSlider->value();
  const QPoint centre = m_form.canvas->mapFromGlobal(gesture->centerPoint().toPoint());
  const QPointF scene = PixelToScene(centre);
  // Looked up from the gesture's centre and not from the remembered cursor, since the fingers may
  // be elsewhere.
  const U64 under = FileOffsetAt(std::max(0.0, scene.y()));
  const QRectF viewport = GetViewport();
  const double fromCentre = centre.y() - (viewport.top() + viewport.bottom()) / 2;
  m_zoomSlider->setValue(PinchZoom(m_pinchStart, gesture->totalScaleFactor()));
  CentreOn(QPointF(GetVisibleRect().center().x(), DisplayPos(under) + fromCentre * GetScale()));
  HoldToolTips(500);
}

// ---- Zoom actions ----

void CMemoryUsageWindow::ZoomBy(int steps)
{
  Layout().UpdateAnchor();
  // The anchor's offset is saved before the slider changes the scale; its new scene position is
  // worked out from it afterwards.
  const U64 anchor = FileOffsetAt(std::max(0.0, m_layout.AnchorScene().y()));
  m_zoomSlider->setValue(ZoomStepped(m_zoomSlider->value(), steps));
  if (!HasSelection() || !m_layout.HasAnchor())
    return;
  // The selection's anchor stays where it was on screen.
  const QRectF visible = GetVisibleRect();
  // The bar's value is the scene y at the bottom of the view. An anchor at 5000, 50 pixels below
  // the top margin, with a visible height of 2000 and a scale of 4 gives 5000 - 2000 + 200 = 3200.
  const double y = DisplayPos(anchor) - visible.height() + (m_layout.AnchorPixel().y() - kMargin) * GetScale();
  m_form.vertical->setValue(static_cast<int>(std::clamp(y, 0.0, double(m_form.vertical->maximum()))));
  m_layout.SetAnchorSceneY(DisplayPos(anchor));
  // Clamping at the ends of the bar can push the selection off screen, so it is brought back if
  // its centre is not visible.
  const QRectF selection = GetSelectionSceneRect();
  if (!selection.isNull() && !GetVisibleRect().contains(selection.center()))
    ScrollIntoView(selection.center());
}

void CMemoryUsageWindow::OnActionZoomInTriggered()
{
  ZoomBy(-1);
}

void CMemoryUsageWindow::OnActionZoomOutTriggered()
{
  ZoomBy(1);
}

void CMemoryUsageWindow::OnActionShowAllTriggered()
{
  ScaleToFitAllRegions();
  ScaleToFitAllRegions();
}

// ---- Keys ----

void CMemoryUsageWindow::OnKeyPressed(QKeyEvent* event)
{
  HoldToolTips(1000);
  switch (event->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Left:
  case Qt::Key_Right: OnArrowKeyPressed(event); break;
  case Qt::Key_PageUp: OnPageKeyPressed(true); break;
  case Qt::Key_PageDown: OnPageKeyPressed(false); break;
  case Qt::Key_Home: OnHomeEndKeyPressed(true); break;
  case Qt::Key_End: OnHomeEndKeyPressed(false); break;
  case Qt::Key_Space:
  case Qt::Key_Return:
  case Qt::Key_Enter: FitSelection(); break;
  case Qt::Key_Escape: OnESCKeyPressed(); break;
  default: break;
  }
}

void CMemoryUsageWindow::OnArrowKeyPressed(QKeyEvent* event)
{
  switch (event->key()) {
  case Qt::Key_Up: OnKeyUpOrDownPressed(true); break;
  case Qt::Key_Down: OnKeyUpOrDownPressed(false); break;
  case Qt::Key_Left: OnKeyLeftOrRightPressed(true); break;
  case Qt::Key_Right: OnKeyLeftOrRightPressed(false); break;
  default: break;
  }
}

void CMemoryUsageWindow::OnKeyUpOrDownPressed(bool up)
{
  if (!HasSelection()) {
    // Without a selection either key goes to scene y 0, the low end of the map, and selects
    // nothing.
    CentreOn(QPointF(GetVisibleRect().center().x(), 0));
    return;
  }
  MEMMAP_REGION r;
  // This fails when there is no region to step to. The selection then stays, and the view centres
  // on its edge in the direction of the key.
  if (!CLayout::GetRegion(GetSelectionType(), m_layout.StepIndex(up), &r)) {
    const QRectF selection = GetSelectionSceneRect();
    CentreOn(QPointF(GetVisibleRect().center().x(), up ? selection.bottom() : selection.top()));
    return;
  }
  const QRectF box = RegionBox(r);
  // Because y grows upwards, bottom() is the upper edge of the box and top() the lower one. The
  // edge scrolled to is the far one in the direction of travel.
  const QPointF edge(box.left(), up ? box.bottom() : box.top());
  if (!GetVisibleRect().contains(edge))
    ScrollIntoView(edge);
  SelectItem(r);
}

void CMemoryUsageWindow::OnKeyLeftOrRightPressed(bool left)
{
  MEMMAP_REGION r;
  if (!Layout().RegionBeside(left, &r))
    return;
  const QRectF box = RegionBox(r);
  const QRectF visible = GetVisibleRect();
  if (!visible.intersects(box)) {
    // Half the visible width is added so that the box's left edge lands at the left of the view:
    // left 300 and width 800 centre on 700. A box only cut off at a side is scrolled horizontally
    // and keeps its height on screen.
    CentreOn(QPointF(box.left() + visible.width() / 2, box.center().y()));
  } else if (box.left() < visible.left() || box.right() > visible.right()) {
    m_form.horizontal->setValue(static_cast<int>(box.left()));
  }
  SelectItem(r);
}

void CMemoryUsageWindow::OnPageKeyPressed(bool up)
{
  const int type = m_layout.KeyType();
  if (type < 0)
    return;
  QScrollBar* bar = m_form.vertical;
  MEMMAP_REGION r;
  // At either end a page key selects the end region.
  if (up ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum()) {
    if (CLayout::GetRegion(type, CLayout::EndIndex(type, up), &r))
      SelectItem(r);
    return;
  }
  const int page = bar->pageStep();
  // Up adds to the value, as the bar's maximum is the upper end of the map.
  bar->setValue(std::clamp(bar->value() + (up ? page : -page), bar->minimum(), bar->maximum()));
  if (CLayout::GetRegion(type, Layout().TopLevelAtAnchor(type), &r))
    SelectItem(r);
}

// Home picks the same end as page up does at the top of the bar, and the view centres on the outer
// edge of the region there.
void CMemoryUsageWindow::OnHomeEndKeyPressed(bool home)
{
  const int type = m_layout.KeyType();
  MEMMAP_REGION r;
  if (type < 0 || !CLayout::GetRegion(type, CLayout::EndIndex(type, home), &r))
    return;
  SelectItem(r);
  const QRectF box = RegionBox(r);
  CentreOn(QPointF(GetVisibleRect().center().x(), home ? box.bottom() : box.top()));
}

void CMemoryUsageWindow::OnESCKeyPressed()
{
  m_band0 = m_band1 = QPointF();
  m_drag = DRAG_NONE;
  // With the band cleared and the press position at the canvas origin, the release that follows
  // neither zooms nor, unless it falls within 5 pixels of that corner, selects.
  m_pressPos = QPoint();
  Repaint();
}

bool CMemoryUsageWindow::IsEscKeyOpActive() const
{
  // True only while a band has some extent. A pan does not count, because it clears both corners.
  return std::abs(m_band0.x() - m_band1.x()) > 1e-12 || std::abs(m_band0.y() - m_band1.y()) > 1e-12;
}

// ---- Tool tips ----

void CMemoryUsageWindow::HoldToolTips(int ms)
{
  // The hold is kept twice: by the tool tip itself and here for MayShowToolTip. A new hold
  // replaces the running one even if shorter, so 500 ms asked for right after 1000 ms ends after
  // 500.
  CToolTip::Instance()->HoldOff(ms);
  m_toolTipHold.start();
  m_toolTipHoldMs = ms;
}

bool CMemoryUsageWindow::MayShowToolTip() const
{
  const bool held = m_toolTipHold.isValid() && m_toolTipHold.elapsed() < m_toolTipHoldMs;
  return m_form.canvas->rect().contains(m_cursorPixel) && !m_menuOpen && GetPrefValue(PREF_SHOW_TOOLTIPS) != 0 &&
         !held && m_hasFocus;
}

void CMemoryUsageWindow::OnTooltipDelayTimeout()
{
  CToolTip* tip = CToolTip::Instance();
  // The mouse or the focus may have changed since the timer started, so the conditions are checked
  // again. With a button down or no active window, nothing is shown and a visible tip is left
  // alone.
  if (QApplication::mouseButtons() != Qt::NoButton || !QApplication::activeWindow())
    return;
  QString title;
  QStringList names;
  QStringList values;
  if (!MayShowToolTip() || !GetToolTipAt(m_cursorPixel, &title, &names, &values)) {
    tip->Cancel();
    return;
  }
  tip->m_Title = title;
  tip->SetNameValueLists(names, values);
  tip->ShowAt(m_form.canvas->mapToGlobal(m_cursorPixel));
}

// ---- Dialogs and menu ----

void CMemoryUsageWindow::OnActionGotoDialogTriggered()
{
  CInputDialog dialog(this);
  dialog.SetTitle(actionMemUsageGotoDialog->text());
  dialog.setWindowIcon(actionMemUsageGotoDialog->icon());
  dialog.SetLabel(QStringLiteral("Memory Map Location:"));
  dialog.SetTextValue(m_lastDialogInput);
  dialog.SetHelpText(QString::fromLatin1(kGotoHelp));
  // An empty result runs no command but is remembered all the same, so the next dialog starts with
  // an empty field.
  m_lastDialogInput = dialog.GetText();
  if (!m_lastDialogInput.isEmpty())
    PerformCommand(kViewMemoryMap, m_lastDialogInput);
}

void CMemoryUsageWindow::OnActionEditSegmentsTriggered()
{
  CMemMapConfigDialog::Run(this);
  // Runs whatever the dialog returned, since an import changes the map even if the dialog is then
  // dismissed.
  Init();
}

QPoint CMemoryUsageWindow::GetContextMenuPos(int reason) const
{
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  // Reason 0 places the menu at the cursor. For other reasons it goes to the middle of the visible
  // part of the selection, or to the cursor when nothing of a selection is in view.
  if (reason == 0)
    return cursor;
  const QRectF frame = PixelRect(Layout().ClipVertically(GetSelectionSceneRect(), kMargin)).intersected(GetViewport());
  if (!HasSelection() || frame.isEmpty())
    return cursor;
  return m_form.canvas->mapTo(const_cast<CMemoryUsageWindow*>(this), frame.center().toPoint());
}

void CMemoryUsageWindow::OnContextMenuRequested(QPoint pos)
{
  if (IsEmpty())
    return;
  UpdateActions();
  auto* menu = new CPopupMenu(this);
  for (int command : {kViewSource, kViewDisassembly, kViewData}) {
    // A command without an action is left out of the menu.
    if (QAction* action = GetCommandAction(command))
      menu->addAction(action);
  }
  AddSeparator(menu, QString());
  menu->addAction(actionMemUsageZoomIn);
  menu->addAction(actionMemUsageZoomOut);
  menu->addAction(actionMemUsageShowAll);
  AddSeparator(menu, QString());
  menu->addAction(actionMemUsageGotoDialog);
  menu->addAction(actionMemUsageEditSegments);
  // Set until Exec returns, so that mouse moves arriving while the menu is open do not bring up a
  // tool tip over it.
  m_menuOpen = true;
  CToolTip::Instance()->Cancel();
  menu->Exec(mapToGlobal(pos));
  m_menuOpen = false;
  delete menu;
}
