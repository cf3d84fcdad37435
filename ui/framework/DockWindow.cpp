/*
 * Wraps a hosted CWindow in a dock and answers where docks sit in the main window. Keys, the size
 * hint and the close request are served from the hosted window, or from the dock alone when it
 * holds no CWindow. The position queries build on each other: the shown docks of an area are
 * gathered, each is reduced to one frame coordinate, and the distinct sorted values are the rows
 * or columns in which an index is looked up. Nothing is cached, so an answer holds only until the
 * layout changes.
 */
#include "ui/framework/DockWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/Window.h"

#include <QAction>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMap>
#include <QPainter>
#include <QStyleOptionDockWidget>
#include <QStylePainter>

#include <functional>

namespace {

constexpr int kDefaultSize = 300;
constexpr int kTitleHeight = 38;

QMainWindow* MainWindow()
{
  return qobject_cast<QMainWindow*>(FindMainWindow());
}

// Null for a null dock, an empty one, or one whose widget is not a CWindow; callers must test the
// result.
CWindow* HostedWindow(const QDockWidget* dock)
{
  return dock ? qobject_cast<CWindow*>(dock->widget()) : nullptr;
}

// The dock's own frame coordinate, or its visible tab sibling's while it is
// tabbed away (the toolkit moves a hidden tab to negative coordinates).
int FrameCoordinate(QDockWidget* dock, const std::function<int(const QRect&)>& coordinate)
{
  if (!dock)
    return 0;
  // A negative coordinate marks a dock tabbed away. For example, a dock at x -500 whose visible
  // sibling has its frame at x 200 answers 200.
  if (coordinate(dock->geometry()) >= 0)
    return coordinate(dock->frameGeometry());
  QDockWidget* sibling = CDockWindow::GetVisibleTabSibling(dock);
  return sibling ? coordinate(sibling->frameGeometry()) : 0;
}

// The map does the sorting and removes duplicates: docks at 0, 300 and 0 give 0 and 300. A later
// dock replaces an earlier one at the same position, which does no harm because only the keys are
// used.
QList<int> DistinctPositions(int area, const std::function<int(const QRect&)>& coordinate)
{
  QList<QDockWidget*> docks;
  CDockWindow::GetVisibleDocksInArea(area, docks);
  QMap<int, QDockWidget*> byPosition;
  for (QDockWidget* dock : docks)
    byPosition.insert(FrameCoordinate(dock, coordinate), dock);
  return byPosition.keys();
}

int Left(const QRect& r)
{
  return r.x();
}
int Top(const QRect& r)
{
  return r.y();
}

}  // namespace

const char* const CDockWindow::kNormalStyleSheet =
  "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon.png)}"
  "QDockWidget::close-button {background: transparent}"
  "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
  "QDockWidget::close-button {subcontrol-position:right}"
  "QDockWidget::float-button {padding: 0px; icon-size:0px}"
  "QDockWidget::float-button {subcontrol-position:right}"
  "QDockWidget::title {text-align: left}"
  "QDockWidget::title {padding-left: 3px}"
  "QDockWidget::title {padding-bottom: 1px}"
  "QDockWidget::title {padding-top: 1px}"
  "QDockWidget::title {border-top: 1px solid palette(midlight)}"
  "QDockWidget::title {border-bottom: 1px solid palette(dark)}";

// Setting one sheet replaces the other entirely, so a rule that both looks need has to stand in
// both.
const char* const CDockWindow::kFocusedStyleSheet =
  "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon-white.png)}"
  "QDockWidget::close-button {background: transparent}"
  "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
  "QDockWidget::close-button {subcontrol-position:right}"
  "QDockWidget::float-button {padding:0px; icon-size:0px}"
  "QDockWidget::float-button {subcontrol-position:right}"
  "QDockWidget::title {text-align: left}"
  "QDockWidget::title {padding-left: 3px}"
  "QDockWidget::title {padding-bottom: 1px}"
  "QDockWidget::title {padding-top: 1px}"
  "QDockWidget::title {border-top: 1px solid transparent}"
  "QDockWidget::title {border-bottom: 1px solid transparent}"
  "QDockWidget::title {background: palette(highlight)}"
  "QDockWidget {font-weight:bold; color: palette(highlighted-text)}";

CDockWindow::CDockWindow(QWidget* parent, Qt::WindowFlags flags) : QDockWidget(parent, flags)
{
  // Docks never go to the top area.
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  // The dock itself must be able to take the focus, by click or Tab, for keyPressEvent to get
  // keys.
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(kNormalStyleSheet);
}

void CDockWindow::ApplyStyleSheet(bool focused)
{
  m_focused = focused;
  setStyleSheet(focused ? kFocusedStyleSheet : kNormalStyleSheet);
}

QSize CDockWindow::GetTitleSize() const
{
  // Measured in bold because the focused look draws the title bold, which is usually wider; the
  // dashes add some room beyond the text.
  QFont bold = font();
  bold.setBold(true);
  return QSize(QFontMetrics(bold).horizontalAdvance(windowTitle() + "----"), kTitleHeight);
}

QSize CDockWindow::sizeHint() const
{
  if (const CWindow* window = HostedWindow(this)) {
    const U32 w = window->GetUserSettingValue(WUS_W, true);
    const U32 h = window->GetUserSettingValue(WUS_H, true);
    // One missing value discards both: a stored 400 x 0 gives the default size, not a width of
    // 400.
    if (w >= 1 && h >= 1)
      return QSize(static_cast<int>(w), static_cast<int>(h));
  }
  return QSize(kDefaultSize, kDefaultSize);
}

void CDockWindow::keyPressEvent(QKeyEvent* event)
{
  // Accepted before anything is looked up, so a key that matches no action does not travel on to
  // the parent widget either.
  event->accept();
  CWindow* window = HostedWindow(this);
  if (!window)
    return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const QString text = KeyToShortcutText(event->key(), &modifiers);
  if (text.isEmpty())
    return;
  const QKeySequence pressed(text);
  // The window's actions: those added to it, then the form's own ones.
  QList<QAction*> actions = window->actions();
  // An action can be both added to the window and its direct child. Without the test it would be
  // in the list twice and one key press would trigger it twice.
  for (QAction* action : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    if (!actions.contains(action))
      actions.append(action);
  // The loop goes on after a match, so every action with this shortcut is triggered. Only an
  // action's primary shortcut is compared, not its alternative ones.
  for (QAction* action : actions)
    if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
      action->trigger();
}

// Replaces the base class's painting. The option is filled from the dock first, so the dock's own
// title stays when the hosted widget has none; the frame is drawn only while floating.
void CDockWindow::paintEvent(QPaintEvent*)
{
  QStylePainter painter(this);
  if (isFloating()) {
    QStyleOptionFrame frame;
    frame.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameDockWidget, frame);
  }
  QStyleOptionDockWidget title;
  initStyleOption(&title);
  if (widget() && !widget()->windowTitle().isEmpty())
    title.title = widget()->windowTitle();
  painter.drawControl(QStyle::CE_DockWidgetTitle, title);
}

void CDockWindow::closeEvent(QCloseEvent* event)
{
  // The dock never closes itself: the command decides.
  event->ignore();
  const CWindow* window = HostedWindow(this);
  PerformCommand(kWindowClose, window ? window->GetName() : windowTitle());
}

void CDockWindow::showEvent(QShowEvent* event)
{
  // Each show starts in the normal look, whatever it was before. The minimum size is taken from
  // the title at this moment, so a title changed later counts from the next show.
  ApplyStyleSheet(false);
  setMinimumSize(GetTitleSize());
  QDockWidget::showEvent(event);
}

int CDockWindow::GetDockArea(QDockWidget* dock)
{
  if (!dock)
    return 0;
  // Tested before the main window is looked up, so a floating dock is reported as floating even
  // when there is none.
  if (dock->isFloating())
    return DOCK_AREA_FLOATING;
  QMainWindow* main = MainWindow();
  return main ? static_cast<int>(main->dockWidgetArea(dock)) : 0;
}

QList<QDockWidget*> CDockWindow::GetTabifiedDocks(QDockWidget* dock)
{
  QMainWindow* main = MainWindow();
  return main && dock ? main->tabifiedDockWidgets(dock) : QList<QDockWidget*>();
}

QDockWidget* CDockWindow::GetVisibleTabSibling(QDockWidget* dock)
{
  // Of the docks tabbed together, the one on show is the one not moved to a negative x.
  for (QDockWidget* sibling : GetTabifiedDocks(dock))
    if (sibling->x() >= 0)
      return sibling;
  return nullptr;
}

void CDockWindow::GetVisibleDocksInArea(int area, QList<QDockWidget*>& out)
{
  out.clear();
  QMainWindow* main = MainWindow();
  if (!main)
    return;
  // Docks tabbed away do not count as hidden here, so they are listed too; FrameCoordinate then
  // gives them their visible sibling's place, and they add no row or column of their own.
  for (CDockWindow* dock : main->findChildren<CDockWindow*>())
    if (!dock->isHidden() && GetDockArea(dock) == area)
      out.append(dock);
}

QList<int> CDockWindow::GetRowPositions(int area)
{
  return DistinctPositions(area, Top);
}

QList<int> CDockWindow::GetColumnPositions(int area)
{
  return DistinctPositions(area, Left);
}

// Needs an exact match: with rows at 0 and 250, y 250 gives 1 and y 251 gives -1. Pass a value
// from GetFrameY, which uses the same coordinate as the list.
int CDockWindow::GetRowIndex(int area, int y)
{
  return GetRowPositions(area).indexOf(y);
}

int CDockWindow::GetColumnIndex(int area, int x)
{
  return GetColumnPositions(area).indexOf(x);
}

int CDockWindow::GetFrameX(QDockWidget* dock)
{
  return FrameCoordinate(dock, Left);
}

int CDockWindow::GetFrameY(QDockWidget* dock)
{
  return FrameCoordinate(dock, Top);
}

U32 CDockWindow::GetStoredUserSetting(QDockWidget* dock, int id)
{
  const CWindow* window = HostedWindow(dock);
  return window ? window->GetUserSettingValue(id, true) : 0;
}

// Draws the handle into a tiny image and looks for a pixel that differs from the centre. The
// uniform fill makes untouched pixels equal, so a style that draws nothing, or one flat opaque
// colour, gives false.
bool CDockWindow::HasResizeHandleDetail(QWidget* widget)
{
  if (!widget)
    return false;
  QImage image(3, 3, QImage::Format_ARGB32);
  image.fill(3);
  {
    QPainter painter(&image);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = image.rect();
    widget->style()->drawPrimitive(QStyle::PE_IndicatorDockWidgetResizeHandle, &option, &painter, widget);
  }
  const QRgb centre = image.pixel(1, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if (image.pixel(x, y) != centre)
        return true;
  return false;
}
