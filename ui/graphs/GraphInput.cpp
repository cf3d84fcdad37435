// Events of the plot widget's canvas, legend and the widget itself: the
// cursor, pan and band by mouse, the legend's drag, clicks and keys, the
// wheel's scales, and the keys that move the cursor.
#include "ui/graphs/GraphWidget.h"

#include "core/ui/WidgetUtils.h"
#include "ui/framework/ToolTip.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

namespace {

// A press this close to the cursor's column takes the cursor.
constexpr int kCursorGrab = 3;
// A release this close to its press column is a click that sets the cursor.
constexpr int kClickSlack = 1;
// A right drag selects once it has gone further than this.
constexpr int kBandStart = 2;
// Legend check boxes take clicks this far around them.
constexpr int kCheckBoxSlack = 4;

}  // namespace

bool CGraphWidget::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == m_legend)
    return OnLegendEvent(event);
  if (watched == m_canvas)
    return OnPlotEvent(event);
  if (watched == this && event->type() == QEvent::KeyPress)
    return OnKeyPressed(static_cast<QKeyEvent*>(event));
  return QFrame::eventFilter(watched, event);
}

void CGraphWidget::showEvent(QShowEvent* event)
{
  QFrame::showEvent(event);
}

bool CGraphWidget::OnPlotEvent(QEvent* event)
{
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && qAbs(mouse->pos().x() - GetCursorX()) <= kCursorGrab)
      OnCursorHandleClicked();
    if (!IsOverLegend(mouse->pos()))
      OnPlotClicked(mouse);
    return true;
  }
  case QEvent::MouseButtonRelease:
    OnPlotButtonReleased(static_cast<QMouseEvent*>(event));
    return true;
  case QEvent::MouseButtonDblClick:
    OnPlotDoubleClicked(static_cast<QMouseEvent*>(event));
    return true;
  case QEvent::MouseMove:
    OnPlotMouseMoved(static_cast<QMouseEvent*>(event));
    return false;
  case QEvent::FocusOut:
    // The menu takes the focus while it runs; the band is for its "Fit Selection".
    if (!m_contextMenuOpen && !m_selection.isNull()) {
      ClearSelection();
      RefreshCanvas(true);
    }
    return true;
  case QEvent::Leave:
    OnPlotMouseLeft();
    return true;
  case QEvent::Paint:
    PaintPlot();
    return true;
  case QEvent::Resize: {
    const QSize size = static_cast<QResizeEvent*>(event)->size();
    OnSizeChanged(size.width(), size.height());
    return true;
  }
  case QEvent::Wheel:
    OnPlotMouseWheelScrolled(static_cast<QWheelEvent*>(event));
    return true;
  case QEvent::ContextMenu: {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    // Platforms that ask at the press: whether it was a click or a drag is
    // only known at the release.
    if (menu->reason() == QContextMenuEvent::Mouse && (QApplication::mouseButtons() & Qt::RightButton))
      m_contextMenuAtRelease = true;
    else
      OnPlotContextMenuRequested(menu);
    return true;
  }
  default:
    return false;
  }
}

bool CGraphWidget::OnLegendEvent(QEvent* event)
{
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    OnLegendClicked(static_cast<QMouseEvent*>(event));
    return true;
  case QEvent::MouseButtonDblClick:
    // Its press came first and did the work; a second toggle would undo it.
    return true;
  case QEvent::KeyPress:
    OnLegendKeyPressed(static_cast<QKeyEvent*>(event));
    return true;
  case QEvent::Enter:
    RefreshCanvas();
    return false;
  case QEvent::Paint:
    PaintLegend();
    return true;
  case QEvent::ContextMenu: {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    OnLegendContextMenuRequested(menu);
    menu->accept();
    return true;
  }
  default:
    // Moves and releases go on to the canvas, which drags the legend.
    return false;
  }
}

bool CGraphWidget::OnKeyPressed(QKeyEvent* event)
{
  CToolTip::Instance()->Cancel();
  m_following = false;
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
    OnArrowKeyPressed(event);
    break;
  case Qt::Key_Home:
  case Qt::Key_End:
    OnHomeEndKeyPressed(event);
    break;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    OnPageKeyPressed(event);
    break;
  default:
    return false;
  }
  event->accept();
  return true;
}

void CGraphWidget::OnMouseButtonPressed(QMouseEvent* event)
{
  m_pressPos = event->globalPos();
  m_pressedButton = event->button();
  m_pressCenterTime = (m_view.visibleStart + m_view.visibleEnd) / 2 - m_view.dataStart;
  m_pressCenterValue = (m_view.visibleValueMin + m_view.visibleValueMax) / 2 - m_view.axisMin;
  m_contextMenuAtRelease = false;
}

void CGraphWidget::OnPlotButtonReleased(QMouseEvent* event)
{
  m_cursorDragging = false;
  m_legendDragging = false;
  m_legend->update();
  if (m_canvas->cursor().shape() == Qt::ClosedHandCursor)
    m_canvas->setCursor(Qt::ArrowCursor);
  if (m_view.cursorPos < 0 && m_pressedButton == Qt::LeftButton && event->button() == Qt::LeftButton &&
      !m_pressOnLegend && qAbs(event->globalPos().x() - m_pressPos.x()) <= kClickSlack) {
    SetCursorAndNotify(TimeAtColumn(event->pos().x()));
  }
  RefreshCanvas();
  if (m_contextMenuAtRelease && event->button() == Qt::RightButton) {
    m_contextMenuAtRelease = false;
    QContextMenuEvent menu(QContextMenuEvent::Mouse, event->pos(), event->globalPos(), event->modifiers());
    OnPlotContextMenuRequested(&menu);
  }
}

void CGraphWidget::OnPlotClicked(QMouseEvent* event)
{
  OnMouseButtonPressed(event);
  m_pressOnLegend = false;
  if ((event->buttons() & Qt::LeftButton) && !m_selection.isNull()) {
    ClearSelection();
    RefreshCanvas(true);
  }
  if (m_pressedButton != Qt::LeftButton)
    return;
  for (int i = 0; i < GetGraphCount(); ++i) {
    if (GetIndicatorRect(i).contains(event->pos()))
      OnExpIndicatorClicked(i);
  }
}

void CGraphWidget::OnPlotDoubleClicked(QMouseEvent* event)
{
  OnMouseButtonPressed(event);
  if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier))
    SetCursorAndNotify(TimeAtColumn(event->pos().x()));
}

void CGraphWidget::OnPlotMouseWheelScrolled(QWheelEvent* event)
{
  event->accept();
  const QPoint delta = event->angleDelta();
  if (qAbs(delta.x()) > qAbs(delta.y())) {
    QCoreApplication::sendEvent(m_horizontalScrollBar, event);
    return;
  }
  const int index = GetTimeScaleIndex();
  if (index == GraphScale::kContinuous) {
    // The slider grows towards coarser scales, the box towards finer ones.
    QWheelEvent opposite(event->position(), event->globalPosition(), -event->pixelDelta(), -delta, event->buttons(),
                         event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(m_sliderTimeScale, &opposite);
    return;
  }
  // Turning down goes to later, coarser entries; "Continuous" is no wheel step.
  if (delta.y() < 0 && index >= GraphScale::kCoarsestFixed)
    return;
  ForwardWheelEvent(event, m_comboBoxTimeScale);
}

void CGraphWidget::OnPlotMouseMoved(QMouseEvent* event)
{
  const QPoint pos = event->pos();
  const int pressX = m_canvas->mapFromGlobal(m_pressPos).x();
  const bool overLegend = IsOverLegend(pos);
  const Qt::MouseButtons buttons = event->buttons();
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (buttons & Qt::LeftButton) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (m_cursorDragging) {
      const QRect plot = GetPlotRect();
      SetCursorPos(TimeAtColumn(qBound(plot.left(), pos.x(), plot.right())));
      emit CursorMoved(m_view.cursorTime);
      RefreshCanvas();
    } else if (m_legendDragging) {
      MoveLegend(m_legendStartPos + (event->globalPos() - m_legendPressPos));
      // Time boxes keep clear of the legend where it now is.
      m_canvas->update();
    } else if (shift) {
      SetSelectionColumns(pressX, pos.x());
    } else if (!overLegend) {
      ScrollTo(m_pressCenterTime + m_view.dataStart + (pressX - pos.x()) * GetTimePerPixel());
    }
    if (m_cursorDragging)
      shape = Qt::SplitHCursor;
    else if (m_legendDragging)
      shape = Qt::ClosedHandCursor;
    else if (!overLegend && !shift)
      shape = Qt::ClosedHandCursor;
  } else if (buttons & Qt::RightButton) {
    if ((event->globalPos() - m_pressPos).manhattanLength() > kBandStart)
      SetSelectionColumns(pressX, pos.x());
    shape = m_canvas->cursor().shape();
  } else if (buttons == Qt::NoButton) {
    if (m_view.cursorPos < 0 && qAbs(pos.x() - GetCursorX()) <= kCursorGrab)
      shape = Qt::SplitHCursor;
    RefreshCanvas();
  } else {
    shape = m_canvas->cursor().shape();
  }
  if (m_canvas->cursor().shape() != shape)
    m_canvas->setCursor(shape);
  emit MouseMoved(pos);
}

void CGraphWidget::OnPlotMouseLeft()
{
  m_view.mouseTime = 0;
  RefreshCanvas();
}

void CGraphWidget::OnCursorHandleClicked()
{
  if (m_view.cursorPos >= 0)
    return;
  m_cursorDragging = true;
  // The cursor's own marker hides while it is dragged.
  RefreshCanvas(true);
}

void CGraphWidget::OnLegendClicked(QMouseEvent* event)
{
  if (!m_selection.isNull()) {
    ClearSelection();
    RefreshCanvas(true);
  }
  OnMouseButtonPressed(event);
  m_pressOnLegend = true;
  const QPoint pos = event->pos();
  if (event->button() == Qt::LeftButton) {
    // The box as drawn is one pixel inside its square.
    const int grow = kCheckBoxSlack + 1;
    for (int row = 0; row < GetGraphCount(); ++row) {
      const QRect box = GetLegendCheckRect(row).adjusted(-grow, -grow, grow, grow);
      if (box.contains(pos)) {
        OnLegendCheckboxClicked(row);
        return;
      }
    }
  }
  const int titleHeight = int(1.2 * m_lineHeight);
  const int firstRow = titleHeight + 4;
  if (pos.y() >= firstRow) {
    OnLegendItemClicked((pos.y() - firstRow) / (m_lineHeight + 2));
  } else if (pos.y() < titleHeight && event->button() == Qt::LeftButton) {
    m_legendDragging = true;
    m_legendPressPos = event->globalPos();
    m_legendStartPos = m_legend->pos();
    m_legend->update();
  }
}

void CGraphWidget::OnLegendCheckboxClicked(int index)
{
  CGraph& graph = GetGraph(index);
  if (!graph.inUse)
    return;
  graph.visible = !graph.visible;
  m_legend->update();
  RefreshCanvas(true);
}

void CGraphWidget::OnLegendItemClicked(int index)
{
  if (index < 0 || index >= GetGraphCount())
    return;
  m_selectedGraph = index;
  m_legend->update();
  RefreshCanvas(true);
  UpdateShowOnlyText();
}

void CGraphWidget::OnLegendKeyPressed(QKeyEvent* event)
{
  const int count = GetGraphCount();
  if (count == 0)
    return;
  int selected = qMin(m_selectedGraph, count);
  if (event->key() == Qt::Key_Up && selected > 0)
    --selected;
  else if (event->key() == Qt::Key_Down)
    selected = selected + 1 >= count ? 0 : selected + 1;
  if (selected == m_selectedGraph)
    return;
  m_selectedGraph = selected;
  m_legend->update();
  RefreshCanvas(true);
  UpdateShowOnlyText();
}

void CGraphWidget::OnExpIndicatorClicked(int index)
{
  CGraph& graph = GetGraph(index);
  if (!graph.inUse)
    return;
  graph.labelShown = !graph.labelShown;
  RefreshCanvas(true);
}

void CGraphWidget::SetSelectionColumns(int x0, int x1)
{
  m_selection = QRect(QPoint(qMin(x0, x1), 0), QPoint(qMax(x0, x1) - 1, m_canvas->height() - 1));
  RefreshCanvas(true);
}

void CGraphWidget::ClearSelection()
{
  m_selection = QRect();
}

double CGraphWidget::TimeAtColumn(int x) const
{
  // From the view as it stands, not as last painted: a press may follow a
  // scroll whose paint is still to come.
  QTransform toPixel;
  QTransform toWorld;
  GraphView::MakeTransforms(m_view, GetPlotRect(), &toPixel, &toWorld);
  return toWorld.map(QPointF(x, 0)).x();
}

bool CGraphWidget::IsOverLegend(const QPoint& canvasPos) const
{
  return m_legend->isVisible() && m_legend->geometry().contains(canvasPos);
}
