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

constexpr int kTooltipDelayMs = 900;
constexpr int kDragStartPixels = 35;
constexpr int kClickPixels = 5;
constexpr int kDoubleSelectMs = 200;
// Rows of a group's tool tip; a group of thousands would fill the screen.
constexpr int kGroupTipRows = 40;

const char kGotoHelp[] =
  "Address:        \t\t e.g.  0x20000000\nAddress Range:  \t e.g.  0x20000000,1024\nSymbol:         \t\t e.g.  "
  "main\nExpression:     \t\t e.g.  (MyStruct*)0x20000000";

QString SizeText(U64 size)
{
  return FormatWithUnit(static_cast<I64>(size), 1, false, false, 1) + QStringLiteral(" Byte");
}

}  // namespace

// ---- Events ----

bool CMemoryUsageWindow::eventFilter(QObject* watched, QEvent* event)
{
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
    case QEvent::Wheel:
      OnMouseWheelScrolled(static_cast<QWheelEvent*>(event));
      CWindow::eventFilter(watched, event);
      return true;
    case QEvent::Resize: OnSizeChanged(m_form.canvas->width(), m_form.canvas->height()); break;
    case QEvent::Leave:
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
  if (m_postLoadTimer->isActive() || m_sy > GetFitAllScale())
    ScaleToFitAllRegions();
  else
    Update();
}

void CMemoryUsageWindow::OnVisibilityChanged(bool visible)
{
  CWindow::OnVisibilityChanged(visible);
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
  if (!(m_sy > 0))
    return;
  m_pressPos = event->pos();
  m_pressHScroll = m_form.horizontal->value();
  m_pressVPixels = m_form.vertical->value() / m_sy;
  CToolTip::Instance()->Cancel();
  UpdateActions();
  if (event->buttons() & Qt::RightButton)
    SelectAt(PixelToScene(event->pos()));
  else
    m_band0 = m_band1 = PixelToScene(event->pos());
}

void CMemoryUsageWindow::OnMouseMoved(QMouseEvent* event)
{
  m_cursorPixel = event->pos();
  m_cursorScene = PixelToScene(event->pos());
  m_cursorFileOffset = FileOffsetAt(std::max(0.0, m_cursorScene.y()));
  const QRectF viewport = GetViewport();
  m_cursorFromCentre = event->pos().y() - (viewport.top() + viewport.bottom()) / 2;
  if (event->buttons() & Qt::LeftButton) {
    HoldToolTips(500);
    const QPoint delta = event->pos() - m_pressPos;
    if (m_drag == DRAG_NONE && delta.manhattanLength() > kDragStartPixels) {
      const double angle = std::atan2(std::abs(delta.y()), std::abs(delta.x())) * 57.3248;
      m_drag = angle > 70 ? DRAG_VERTICAL : DRAG_HORIZONTAL;
    }
    if (m_drag == DRAG_VERTICAL) {
      // The picture follows the mouse.
      ScrollTo(m_pressHScroll - delta.x(), static_cast<int>(m_pressVPixels + delta.y()));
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
  const bool bandSet = !m_band0.isNull() && !m_band1.isNull();
  if (bandSet && (band.width() != 0 || band.height() != 0)) {
    const U64 f0 = FileOffsetAt(std::max(0.0, band.top() + 0.5));
    const U64 f1 = FileOffsetAt(std::max(0.0, band.bottom() + 0.5));
    ScaleToFitFile(f0, f1 - f0 + 1);
  } else if ((event->pos() - m_pressPos).manhattanLength() < kClickPixels && event->button() != Qt::RightButton) {
    // A right click selected at its press.
    if (!m_lastClick.isValid() || m_lastClick.elapsed() > kDoubleSelectMs)
      SelectAt(PixelToScene(event->pos()));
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
  if ((event->buttons() & Qt::LeftButton) && HasSelection()) {
    MEMMAP_REGION first;
    MEMMAP_REGION last;
    if (GetRegion(m_selType, m_selFirst, &first) && GetRegion(m_selType, m_selLast, &last))
      ScaleToFitFile(first.FileOffset, last.FileOffset - first.FileOffset + last.Size);
  }
}

void CMemoryUsageWindow::OnMouseWheelScrolled(QWheelEvent* event)
{
  const QPoint delta = event->angleDelta();
  if ((event->modifiers() & Qt::ControlModifier) && delta.y() != 0) {
    // Forward zooms in, and the address under the cursor stays under it.
    const int steps = delta.y() / 120 != 0 ? delta.y() / 120 : (delta.y() > 0 ? 1 : -1);
    const I64 value = std::clamp<I64>(I64(m_zoomSlider->value()) - I64(steps) * kZoomStep, -kZoomLimit, kZoomLimit);
    const U64 under = m_cursorFileOffset;
    const double fromCentre = m_cursorFromCentre;
    m_zoomSlider->setValue(static_cast<int>(value));
    CentreOn(QPointF(GetVisibleRect().center().x(), DisplayPos(under) + fromCentre * m_sy));
  } else {
    QScrollBar* bar = std::abs(delta.y()) >= std::abs(delta.x()) ? m_form.vertical : m_form.horizontal;
    // Up the wheel is up the addresses.
    const int sign = bar == m_form.vertical ? 1 : -1;
    const int notches = (bar == m_form.vertical ? delta.y() : delta.x()) / 120;
    const int amount = notches != 0 ? notches * bar->singleStep() * QApplication::wheelScrollLines()
                                    : (delta.y() + delta.x() > 0 ? 1 : -1) * bar->singleStep();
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
  if (gesture->state() == Qt::GestureStarted)
    m_pinchStart = m_zoomSlider->value();
  const QPoint centre = m_form.canvas->mapFromGlobal(gesture->centerPoint().toPoint());
  const QPointF scene = PixelToScene(centre);
  const U64 under = FileOffsetAt(std::max(0.0, scene.y()));
  const QRectF viewport = GetViewport();
  const double fromCentre = centre.y() - (viewport.top() + viewport.bottom()) / 2;
  // Clamped before the conversion: a wide pinch would leave the int range.
  const double value = std::trunc(m_pinchStart - (gesture->totalScaleFactor() - 1) * (kZoomLimit / 5.0));
  m_zoomSlider->setValue(static_cast<int>(std::clamp(value, -double(kZoomLimit), double(kZoomLimit))));
  CentreOn(QPointF(GetVisibleRect().center().x(), DisplayPos(under) + fromCentre * m_sy));
  HoldToolTips(500);
}

// ---- Zoom actions ----

void CMemoryUsageWindow::ZoomBy(int steps)
{
  UpdateAnchors();
  const U64 anchor = FileOffsetAt(std::max(0.0, m_anchorScene.y()));
  const I64 value = std::clamp<I64>(I64(m_zoomSlider->value()) + I64(steps) * kZoomStep, -kZoomLimit, kZoomLimit);
  m_zoomSlider->setValue(static_cast<int>(value));
  if (!HasSelection() || !m_hasAnchor)
    return;
  // The selection's anchor stays where it was on screen.
  const QRectF visible = GetVisibleRect();
  const double y = DisplayPos(anchor) - visible.height() + (m_anchorPixel.y() - kMargin) * m_sy;
  m_form.vertical->setValue(static_cast<int>(std::clamp(y, 0.0, double(m_form.vertical->maximum()))));
  m_anchorScene.setY(DisplayPos(anchor));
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
  case Qt::Key_Enter: {
    MEMMAP_REGION first;
    MEMMAP_REGION last;
    if (HasSelection() && GetRegion(m_selType, m_selFirst, &first) && GetRegion(m_selType, m_selLast, &last))
      ScaleToFitFile(first.FileOffset, last.FileOffset - first.FileOffset + last.Size);
    break;
  }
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
    CentreOn(QPointF(GetVisibleRect().center().x(), 0));
    return;
  }
  const int type = m_selType;
  const int next = up ? NextTopLevel(type, m_selLast) : PrevTopLevel(type, TopLevelOf(type, m_selFirst));
  MEMMAP_REGION r;
  if (!GetRegion(type, next, &r)) {
    const QRectF selection = GetSelectionSceneRect();
    CentreOn(QPointF(GetVisibleRect().center().x(), up ? selection.bottom() : selection.top()));
    return;
  }
  const QRectF box = RegionBox(r);
  const QPointF edge(box.left(), up ? box.bottom() : box.top());
  if (!GetVisibleRect().contains(edge))
    ScrollIntoView(edge);
  SelectItem(r);
}

void CMemoryUsageWindow::OnKeyLeftOrRightPressed(bool left)
{
  if (!HasSelection())
    return;
  const int c = ColumnOfType(m_selType) + (left ? -1 : 1);
  if (c < 0 || c >= m_columns.size())
    return;
  UpdateAnchors();
  const QRectF selection = GetSelectionSceneRect();
  const double y = m_hasAnchor ? m_anchorScene.y() : selection.center().y();
  const Hit hit = RegionAt(QPointF(m_columns[c].x + 1, y));
  MEMMAP_REGION r;
  if (!GetRegion(m_columns[c].type, hit.index >= 0 ? hit.index : hit.lastTried, &r))
    return;
  const QRectF box = RegionBox(r);
  const QRectF visible = GetVisibleRect();
  if (!visible.intersects(box)) {
    CentreOn(QPointF(box.left() + visible.width() / 2, box.center().y()));
  } else if (box.left() < visible.left() || box.right() > visible.right()) {
    m_form.horizontal->setValue(static_cast<int>(box.left()));
  }
  SelectItem(r);
}

void CMemoryUsageWindow::OnPageKeyPressed(bool up)
{
  if (m_columns.isEmpty())
    return;
  const int type = HasSelection() ? m_selType : m_columns.first().type;
  const int count = MemMap_GetRegionCount(type);
  MEMMAP_REGION r;
  if (up && m_form.vertical->value() >= m_form.vertical->maximum()) {
    if (GetRegion(type, PrevTopLevel(type, count), &r))
      SelectItem(r);
    return;
  }
  if (!up && m_form.vertical->value() <= m_form.vertical->minimum()) {
    if (GetRegion(type, 0, &r))
      SelectItem(r);
    return;
  }
  const int page = m_form.vertical->pageStep();
  m_form.vertical->setValue(std::clamp(m_form.vertical->value() + (up ? page : -page),
                                         m_form.vertical->minimum(), m_form.vertical->maximum()));
  const int c = ColumnOfType(type);
  if (m_hasAnchor && c >= 0) {
    const Hit hit = RegionAt(QPointF(m_columns[c].x + 1, PixelToScene(m_anchorPixel).y()));
    if (GetRegion(type, TopLevelOf(type, hit.index >= 0 ? hit.index : hit.lastTried), &r))
      SelectItem(r);
  }
}

void CMemoryUsageWindow::OnHomeEndKeyPressed(bool home)
{
  if (m_columns.isEmpty())
    return;
  const int type = HasSelection() ? m_selType : m_columns.first().type;
  MEMMAP_REGION r;
  if (!GetRegion(type, home ? PrevTopLevel(type, MemMap_GetRegionCount(type)) : 0, &r))
    return;
  SelectItem(r);
  const QRectF box = RegionBox(r);
  CentreOn(QPointF(GetVisibleRect().center().x(), home ? box.bottom() : box.top()));
}

void CMemoryUsageWindow::OnESCKeyPressed()
{
  m_band0 = m_band1 = QPointF();
  m_drag = DRAG_NONE;
  m_pressPos = QPoint();
  Repaint();
}

bool CMemoryUsageWindow::IsEscKeyOpActive() const
{
  return std::abs(m_band0.x() - m_band1.x()) > 1e-12 || std::abs(m_band0.y() - m_band1.y()) > 1e-12;
}

// ---- Tool tips ----

void CMemoryUsageWindow::HoldToolTips(int ms)
{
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

bool CMemoryUsageWindow::GetToolTipAt(const QPoint& pixel, QString* title, QStringList* names,
                                      QStringList* values) const
{
  const QPointF scene = PixelToScene(pixel);
  const int c = ColumnAt(scene.x());
  if (c < 0)
    return false;
  const int type = m_columns[c].type;
  names->clear();
  values->clear();
  const DrawItem* item = DrawItemAt(type, FileOffsetAt(std::max(0.0, scene.y())));
  MEMMAP_REGION first;
  MEMMAP_REGION last;
  if (item && item->first != item->last && GetRegion(type, item->first, &first) &&
      GetRegion(type, item->last, &last)) {
    const int n = item->last - item->first + 1;
    *title = QString::number(n) + QStringLiteral(" Regions: ") + FormatHex(first.Addr, 8, false, true) +
             QStringLiteral(", ") + SizeText(last.FileOffset - first.FileOffset + last.Size);
    for (int i = item->last; i >= item->first && names->size() < kGroupTipRows; --i) {
      MEMMAP_REGION r;
      if (!GetRegion(type, i, &r))
        continue;
      names->push_back(GetRegionLabel(r).replace(QLatin1Char('\n'), QStringLiteral(" / ")).trimmed());
      values->push_back(FormatHex(r.Addr, 8, false, true) + QStringLiteral(", ") + SizeText(r.Size));
    }
    if (n > kGroupTipRows) {
      names->push_back(QStringLiteral("..."));
      values->push_back(QString::number(n - kGroupTipRows) + QStringLiteral(" more"));
    }
    return true;
  }
  const Hit hit = RegionAt(scene);
  MEMMAP_REGION r;
  if (hit.index < 0 || !GetRegion(hit.type, hit.index, &r))
    return false;
  *title = GetRegionLabel(r).replace(QLatin1Char('\n'), QStringLiteral(" / ")) + QStringLiteral(": ") +
           FormatHex(r.Addr, 8, false, true) + QStringLiteral(", ") + SizeText(r.Size);
  return true;
}

void CMemoryUsageWindow::OnTooltipDelayTimeout()
{
  CToolTip* tip = CToolTip::Instance();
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
  m_lastDialogInput = dialog.GetText();
  if (!m_lastDialogInput.isEmpty())
    PerformCommand(kViewMemoryMap, m_lastDialogInput);
}

void CMemoryUsageWindow::OnActionEditSegmentsTriggered()
{
  CMemMapConfigDialog::Run(this);
  Init();
}

QPoint CMemoryUsageWindow::GetContextMenuPos(int reason) const
{
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  if (reason == 0)
    return cursor;
  const QRectF frame = PixelRect(ClipVertically(GetSelectionSceneRect(), kMargin)).intersected(GetViewport());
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
  m_menuOpen = true;
  CToolTip::Instance()->Cancel();
  menu->Exec(mapToGlobal(pos));
  m_menuOpen = false;
  delete menu;
}
