// How a window reacts by default: the protected slots, the framework
// operations, the widget events, the device events and the overlay of an
// empty window. Derived windows replace single operations and keep the rest.
#include "ui/framework/Window.h"

#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QGestureEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QRegion>

namespace {

// Keeps a window's contents, actions and empty-window overlay in step with the engine and the
// user. Halt, reset and step completions meet in ApplyHaltUpdate, which decides whether Update
// runs; connect, disconnect and resume act on the window directly. OnContentChanged swaps the
// central widget in or out, while paintEvent fills the overlay, so update() is enough to refresh
// its texts. A shortcut shared with the main window goes through event(), which runs the window's
// own action and records the key for TakeClaimedKeyPress to consume at the next press.
constexpr int kDefaultSize = 300;

DEBUG_STATES GetDebugState()
{
  const CDevice* device = CDevice::Instance();
  // The connection is tested first, so the halted flag has no say while there is no session.
  if (!device->Connected.load())
    return DS_NOT_CONNECTED;
  return device->Halted.load() ? DS_HALTED : DS_RUNNING;
}

U32 CurrentPC()
{
  return static_cast<U32>(CDevice::Instance()->ExecState.PC.load());
}

}  // namespace

// A fixed size set by a derived window or a layout step is lifted: minimum 0
// and no maximum, without resizing.
void CWindow::LiftFixedSize()
{
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// ---- Protected slots ----

bool CWindow::OnPaint(QWidget*)
{
  // eventFilter returns this value: false lets the watched widget paint itself, true from an
  // override stops its paint event.
  return false;
}

void CWindow::OnFocusChanged(bool hasFocus)
{
  if (CDockWindow* dock = GetDock())
    dock->ApplyStyleSheet(hasFocus);
}

void CWindow::OnDragEnter(QDragEnterEvent* event)
{
  // Qt delivers the later drop only if the enter event was accepted.
  if (event && TestFlag(WF_ACCEPT_DROPS) && event->mimeData() && event->mimeData()->hasFormat("text/plain"))
    event->acceptProposedAction();
}

void CWindow::OnDragDrop(QDropEvent*) {}

void CWindow::OnSizeChanged(int, int) {}

void CWindow::OnFlagChanged(WINDOW_FLAGS flag, bool value)
{
  // Qt sends drag events only to widgets that accept drops, so the flag has to be mirrored into
  // the widget.
  if (flag == WF_ACCEPT_DROPS)
    setAcceptDrops(value);
}

void CWindow::OnStateChanged(bool)
{
  OnContentChanged();
}

void CWindow::OnStatusChanged() {}

void CWindow::OnGestureEvent(QGestureEvent* event)
{
  if (!event)
    return;
  // gesture() returns null when the event carries no pinch. The cast is valid because the type
  // asked for is PinchGesture.
  if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture)))
    OnPinchGestureEvent(pinch);
}

void CWindow::OnPinchGestureEvent(QPinchGesture*) {}

void CWindow::OnFloatingStateChanged(bool) {}

void CWindow::OnVisibilityChanged(bool visible)
{
  // Catches up on completions that the update mode held back while the window was hidden, using
  // the PC of this moment.
  if (visible)
    Update(CurrentPC());
  else if (TestFlag(WF_CLEAR_ON_HIDE))
    Clear();
}

void CWindow::OnActivationChanged(bool) {}

void CWindow::OnContextMenuRequested(QPoint) {}

void CWindow::OnTooltipRequested(QPoint) {}

void CWindow::OnTimeReferencesChanged()
{
  Repaint();
}

void CWindow::OnGuiInitComplete() {}

void CWindow::OnTimeSelected(U64) {}

void CWindow::OnSrcLocSelected(CSrcLoc, int) {}

void CWindow::OnSrcLocSelected(CSrcLoc location)
{
  OnSrcLocSelected(location, 0);
}

void CWindow::OnFuncSelected(ELF_SYM_HANDLE) {}

void CWindow::OnSymbolSelected(U64) {}

void CWindow::OnInstSelected(I64) {}

void CWindow::OnBacktraceSelected(I64) {}

void CWindow::OnBacktraceSelectionChanged(I64) {}

void CWindow::OnEmptyWindowButtonClicked() {}

void CWindow::OnContentChanged()
{
  LiftFixedSize();
  QWidget* content = centralWidget();
  // Without a central widget neither branch applies and just the actions are refreshed.
  if (content && !IsEmpty()) {
    SetContentVisible(true);
    // The content covers the window, whose own paint would hide the overlay
    // only where something uncovers it.
    buttonFrame->hide();
    QWidget* proxy = focusProxy();
    if (HasFocus() && proxy && !proxy->hasFocus())
      proxy->setFocus();
  } else if (content) {
    // Read before the content is hidden, because hiding the focused widget makes Qt move the focus
    // away.
    const bool hadFocus = HasFocus();
    SetContentVisible(false);
    // The overlay stays reachable by keyboard.
    if (hadFocus) {
      // setFocus() on a widget with a proxy goes to the proxy, so the proxy is removed first for
      // the window itself to take the focus.
      setFocusProxy(nullptr);
      setFocus();
    }
  }
  UpdateActions();
}

void CWindow::OnActionAddTriggered() {}

void CWindow::OnCallFrameEvaluated(int) {}

void CWindow::OnCallStackUnwinded() {}

void CWindow::OnSysVarChanged(int, I64) {}

void CWindow::OnPluginLoaded(QString, PLUGIN_TYPES) {}

void CWindow::OnPluginUnloaded(QString, PLUGIN_TYPES) {}

void CWindow::OnPluginReconfigured(QString, PLUGIN_TYPES) {}

void CWindow::OnDataFileOpened(QString) {}

void CWindow::OnDataFileAboutToDownload(QString) {}

void CWindow::OnDataFileDownloaded(QString) {}

void CWindow::OnProjectFileOpened(QString) {}

void CWindow::OnProjectFileClosed(QString) {}

void CWindow::OnWindowOpened(CWindow* window)
{
  if (window == this)
    OnOpened();
}

void CWindow::OnWindowClosed(CWindow* window)
{
  if (window == this)
    OnClosed();
}

void CWindow::OnOpened() {}

void CWindow::OnClosed() {}

// ---- Framework operations ----

void CWindow::RefreshContentAndActions()
{
  OnContentChanged();
  // The base OnContentChanged already ends with this call; repeating it covers an override that
  // does not.
  UpdateActions();
}

void CWindow::AddDisplayAllAsMenu(const QPoint&, QMenu* menu)
{
  if (!menu)
    return;
  QMenu* formats = menu->addMenu(QStringLiteral("Display &All As"));
  // The submenu shows the window's own action objects without owning them, so they outlive the
  // menu and their state is the same everywhere.
  for (QAction* action : {actionWinSetDisplayFormatAuto, actionWinSetDisplayFormatHex, actionWinSetDisplayFormatDec,
                          actionWinSetDisplayFormatBinary, actionWinSetDisplayFormatChar})
    formats->addAction(action);
}

void CWindow::SetContentVisible(bool visible)
{
  if (QWidget* content = centralWidget())
    content->setVisible(visible);
}

void CWindow::UpdateEmptyWindowOverlay()
{
  const DEBUG_STATES state = GetDebugState();
  const QString text = GetEmptyWindowText(state);
  const QString buttonText = GetEmptyWindowButtonText(state);
  // With neither text nor button there is nothing to show, and a frame left from an earlier state
  // must go.
  if (text.isEmpty() && buttonText.isEmpty()) {
    buttonFrame->hide();
    return;
  }
  // The frame is a child of the window, so the window's rect() is directly its geometry. This runs
  // during painting, and a frame that already fits is left alone.
  if (buttonFrame->geometry() != rect())
    buttonFrame->setGeometry(rect());
  buttonFrameInner->setVisible(!buttonText.isEmpty());
  frameLabel->setVisible(!text.isEmpty());
  buttonEmptyWindow->setText(' ' + buttonText + ' ');
  labelEmptyWindow->setText(text);
  buttonFrame->show();
  // The frame is a sibling of the central widget and has to lie on top of it.
  buttonFrame->raise();
}

QRect CWindow::GetEmptyWindowButtonRect(const QString& text) const
{
  // Only the size matters, the origin is 0,0. A text 60 wide with a line height of 15 gives 100 x
  // 35.
  return QRect(0, 0, GetTextWidth(FONT_APP, text) + 40, GetLineHeight(FONT_APP) + 20);
}

QRect CWindow::GetIconLabelRect(const QString& icon) const
{
  const QPixmap& pixmap = GetPixmap(icon, true);
  // Room for two blanks, the icon and a margin of 8: with blanks 6 wide, a 16 x 16 icon gives 30 x
  // 24.
  return QRect(0, 0, GetTextWidth(FONT_APP, QStringLiteral("  ")) + pixmap.width() + 8, pixmap.height() + 8);
}

// ---- Device events ----

void CWindow::OnDeviceConnectDone(CONNECT_MODES)
{
  // Schedules a paint, in which an empty window picks up the overlay texts of the new state.
  update();
  UpdateActions();
}

void CWindow::OnDeviceDisconnectDone()
{
  if (TestFlag(WF_CLEAR_ON_DISCONNECT))
    Clear();
  // Whatever title was set during the session gives way to the plain name.
  SetWindowTitle(GetName());
  update();
  UpdateActions();
}

void CWindow::OnDeviceResumeDone(RESUME_MODES)
{
  // The overlay texts depend on whether the target runs; a window with contents has no overlay to
  // refresh.
  if (IsEmpty())
    update();
  if (TestFlag(WF_ACTIVATE_ON_HALT))
    StartDeactivateTimer(500);
  UpdateActions();
}

// The halt update rule: a completion updates the window only for the
// engine's current PC and only while the update mode lets it.
bool CWindow::ApplyHaltUpdate(U32 pc, bool reportSuperseded)
{
  // Comes before the PC check and the mode gate, so a completion that updates nothing still
  // activates the window.
  if (TestFlag(WF_ACTIVATE_ON_HALT))
    SetActive(true);
  // The engine may have moved on before this event is handled: a completion for 0x100 is dropped
  // once the PC is 0x200.
  if (!IsCurrentPC(pc)) {
    if (reportSuperseded)
      qDebug("Not updating window as PC is superseeded");
    return false;
  }
  // A hidden window stops here in mode WUM_IF_VISIBLE and a closed one in WUM_IF_OPEN; WUM_ALWAYS
  // falls to the default and passes untested.
  switch (m_UpdateMode) {
  case WUM_IF_VISIBLE:
    if (!IsVisible())
      return false;
    break;
  case WUM_IF_OPEN:
    if (!IsOpen())
      return false;
    break;
  default: break;
  }
  Update(pc);
  // If Update brought no contents, the overlay still has to change to the halted state's texts.
  if (IsEmpty())
    update();
  return true;
}

void CWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS)
{
  if (ApplyHaltUpdate(pc, true))
    UpdateActions();
}

void CWindow::OnDeviceResetDone(U32 pc, RESET_MODES)
{
  if (ApplyHaltUpdate(pc, true))
    UpdateActions();
}

void CWindow::OnDeviceStepped(U32 pc)
{
  // The result is dropped: unlike a halt or reset, a step does not refresh the actions here, and a
  // superseded one is not reported.
  ApplyHaltUpdate(pc, false);
}

void CWindow::OnDeviceSetBPDone(U32 address)
{
  // Forwarded as a list of one, so overriding the list form handles both. The pointer refers to
  // this call's parameter and must not be kept after it returns.
  OnDeviceSetBPsDone(1, &address);
}

void CWindow::OnDeviceSetBPFailed(U32 address)
{
  OnDeviceSetBPsFailed(1, &address);
}

void CWindow::OnDeviceClearBPDone(U32 address)
{
  OnDeviceClearBPsDone(1, &address);
}

void CWindow::OnDeviceClearBPFailed(U32 address)
{
  OnDeviceClearBPsFailed(1, &address);
}

// ---- Widget events ----

QSize CWindow::sizeHint() const
{
  if (const CDockWindow* dock = GetDock())
    return dock->sizeHint();
  return QSize(kDefaultSize, kDefaultSize);
}

void CWindow::showEvent(QShowEvent* event)
{
  // Done before the base handles the show, so a fixed size set while hidden does not constrain the
  // shown window.
  LiftFixedSize();
  QMainWindow::showEvent(event);
}

void CWindow::resizeEvent(QResizeEvent* event)
{
  QMainWindow::resizeEvent(event);
  emit SizeChanged(width(), height());
}

void CWindow::paintEvent(QPaintEvent* event)
{
  QMainWindow::paintEvent(event);
  // Outside a dock the window paints as a plain QMainWindow and its overlay is left untouched.
  if (!GetDock())
    return;
  if (IsEmpty()) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    UpdateEmptyWindowOverlay();
  } else {
    buttonFrame->hide();
  }
}

void CWindow::mousePressEvent(QMouseEvent* event)
{
  QWidget* content = centralWidget();
  // isHidden() is true for content hidden explicitly, as OnContentChanged does for an empty
  // window, and not merely because an ancestor is hidden.
  if (content && content->isHidden() && parentWidget())
    parentWidget()->setFocus();
  // On to the parent in every case.
  event->ignore();
}

QAction* CWindow::FindOwnShortcutAction(const QKeyEvent* key) const
{
  if (!key || !HasFocus())
    return nullptr;
  // Other modifiers, such as the keypad's, are masked out because they would make the comparison
  // with the shortcut fail.
  const Qt::KeyboardModifiers held =
    key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Key and modifiers are combined into one code: Ctrl+F is 0x46 | 0x04000000 = 0x04000046.
  const QKeySequence pressed(key->key() | int(held));
  for (QAction* action : actions())
    if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed)
      return action;
  return nullptr;
}

bool CWindow::IsShortcutShared(const QAction* action) const
{
  const QWidget* top = window();
  // A window that is itself top-level has no main window around it whose actions could compete.
  if (!top || top == this)
    return false;
  // Actions added to this window are no rivals, nor are those whose parent widget is the window or
  // lies inside it; the loop skips both.
  const QList<QAction*> own = actions();
  // Another window's own actions count only while the focus is there, and
  // an action added to no widget has no shortcut at all.
  for (const QAction* other : top->findChildren<QAction*>())
    if (other != action && !own.contains(const_cast<QAction*>(other)) && other->isEnabled() &&
        !(other->parentWidget() && (other->parentWidget() == this || isAncestorOf(other->parentWidget()))) &&
        (other->shortcutContext() == Qt::WindowShortcut || other->shortcutContext() == Qt::ApplicationShortcut) &&
        other->shortcut() == action->shortcut() && !other->associatedWidgets().isEmpty())
      return true;
  return false;
}

namespace {

// The key a window claimed at its shortcut override, whose press follows.
int g_claimedKey = 0;

// Uses the same modifier mask as FindOwnShortcutAction, so the override and the press that follows
// it yield equal codes.
int KeyCode(const QKeyEvent* key)
{
  return key->key() |
         int(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

bool CWindow::event(QEvent* event)
{
  // Qt sends this event ahead of its shortcut matching, and it climbs from the focus widget
  // through the parents that leave it unaccepted.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    QAction* action = FindOwnShortcutAction(key);
    // A key only this window's action has stays a shortcut; one the main
    // window has too would be ambiguous, and Qt would trigger neither: the
    // window claims it and triggers its own action.
    if (action && IsShortcutShared(action)) {
      // Recorded before trigger(), which runs the action's slots synchronously, so the claim
      // already stands while they run.
      g_claimedKey = KeyCode(key);
      action->trigger();
      // Acceptance makes Qt skip shortcut matching and deliver an ordinary key press, which
      // TakeClaimedKeyPress then recognises.
      event->accept();
      return true;
    }
  }
  return QMainWindow::event(event);
}

bool CWindow::TakeClaimedKeyPress(const QKeyEvent* key)
{
  const bool claimed = key && g_claimedKey != 0 && KeyCode(key) == g_claimedKey;
  // Cleared whether or not it matched: with Ctrl+F claimed, a press of Ctrl+G returns false and a
  // later Ctrl+F is no longer claimed.
  g_claimedKey = 0;
  return claimed;
}

bool CWindow::eventFilter(QObject* watched, QEvent* event)
{
  switch (event->type()) {
  // The one case that can stop an event; the others return false, so the watched object still
  // receives it. OnPaint gets null if the watched object is not a widget.
  case QEvent::Paint: return OnPaint(qobject_cast<QWidget*>(watched));
  // The position is relative to the watched widget, not to this window.
  case QEvent::ToolTip: OnTooltipRequested(static_cast<QHelpEvent*>(event)->pos()); return false;
  case QEvent::MouseButtonPress: CToolTip::Instance()->Cancel(); return false;
  case QEvent::Gesture: OnGestureEvent(static_cast<QGestureEvent*>(event)); return false;
  default: return false;
  }
}
