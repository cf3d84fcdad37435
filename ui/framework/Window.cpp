/*
 * Supplies the common behaviour of tool windows: names and aliases, focus and activation, display
 * format, flags, scrolling and an overlay with a label and a button. State changes are announced
 * by signals, and InitConnections wires these back to the window's own slots, so a setter and its
 * reaction are separate steps. Menu actions for clearing and for the display format do not change
 * the window themselves but run a command that carries its name. The name comes from the parent
 * widget when there is one, so a docked window is addressed by the name of its dock. Many
 * operations are empty or return a neutral value here.
 */
#include "ui/framework/Window.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreServices.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/Separators.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Only the initial interval: StartDeactivateTimer replaces it with its own argument.
constexpr int kDeactivateDelayMs = 500;
// A scroll bar clamps its value to its range, so a step this large ends at the edge of a bar whose
// range is no wider than the step.
constexpr int kScrollToEdge = 65535;

// One row is read in both directions: ResolveAlias goes from alias to name, GetAliasNames from
// name to aliases. An alias should appear once, since the first match wins, while a name may
// appear in several rows.
struct WindowAlias {
  const char* alias;
  const char* name;
};

// Older names of windows, still accepted from scripts, the console and user files.
const WindowAlias kWindowAliasTable[] = {
    {"Threads", "Tasks"},
    {"Registers", "Registers 1"},
    {"Memory Content", "Memory"},
    {"Memory Content1", "Memory 1"},
    {"Memory Content2", "Memory 2"},
    {"Memory Content3", "Memory 3"},
    {"Memory Content4", "Memory 4"},
    {"Memory1", "Memory 1"},
    {"Memory2", "Memory 2"},
    {"Memory3", "Memory 3"},
    {"Memory4", "Memory 4"},
    {"Kestrel Web Control", "Kestrel Control Panel"},
    {"Data Breakpoints", "Break & Tracepoints"},
    {"Breakpoints", "Break & Tracepoints"},
    {"Breakpoints on Data", "Break & Tracepoints"},
    {"Tracepoints", "Break & Tracepoints"},
    {"Breakpoints/Tracepoints", "Break & Tracepoints"},
};

QFrame* MakePlainFrame(QWidget* parent, const char* objectName)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(objectName));
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Raised);
  return frame;
}

// The item has no parent; the layout it is added to takes ownership and deletes it.
QSpacerItem* Spacer(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
  return new QSpacerItem(20, 20, horizontal, vertical);
}

}  // namespace

CWindow::CWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), CDeviceEventListener()
{
  // Registered under the names used in the signal signatures, so that a queued connection can copy
  // arguments of these types.
  qRegisterMetaType<WINDOW_FLAGS>("WINDOW_FLAGS");
  qRegisterMetaType<WIN_UPDATE_MODES>("WIN_UPDATE_MODES");
  qRegisterMetaType<DEBUG_STATES>("DEBUG_STATES");
  m_DeactivateTimer = new QTimer(this);
  m_DeactivateTimer->setObjectName(QStringLiteral("deactivateTimer"));
  // Null unless the direct parent is a dock. IsVisible and IsBehindATab rely on this pointer,
  // whereas GetDock walks up the parents afresh.
  m_Dock = dynamic_cast<CDockWindow*>(parent);
  // Has to precede setupUi, which puts in a general name when it finds none.
  setObjectName(name);
  // QMainWindow makes itself a top-level window; the plain widget type lets it sit inside its
  // parent. This replaces the flags handed to the base constructor.
  setWindowFlags(Qt::Widget);

  setupUi();
  retranslateUi();
  setFocusPolicy(Qt::StrongFocus);
  m_DisplayFormatGroup = new QActionGroup(this);
  // Exclusive, so checking one format unchecks the one before it.
  m_DisplayFormatGroup->setExclusive(true);
  for (QAction* action : {actionWinSetDisplayFormatAuto, actionWinSetDisplayFormatBinary,
                          actionWinSetDisplayFormatChar, actionWinSetDisplayFormatDec,
                          actionWinSetDisplayFormatHex})
    m_DisplayFormatGroup->addAction(action);
  buttonFrame->hide();
  m_DeactivateTimer->setSingleShot(true);
  m_DeactivateTimer->setInterval(kDeactivateDelayMs);

  // Qualified: the derived class does not exist yet.
  CWindow::InitConnections();
  // During construction IsEmpty also resolves to the base version and returns false, so Clear
  // starts out available and stays so until UpdateActions runs again.
  CWindow::UpdateActions();
}

CWindow::~CWindow() = default;

void CWindow::setupUi()
{
  // Keeps the name the constructor was given; the general one is for an empty name.
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("Window"));
  resize(278, 278);

  actionWinSetDisplayFormatAuto = MakeFormAction(this, "actionWinSetDisplayFormatAuto");
  actionWinSetDisplayFormatAuto->setCheckable(true);
  // Matches the automatic format until UpdateActions sets the check marks from m_DisplayFormat.
  actionWinSetDisplayFormatAuto->setChecked(true);
  actionWinSetDisplayFormatBinary = MakeFormAction(this, "actionWinSetDisplayFormatBinary");
  actionWinSetDisplayFormatBinary->setCheckable(true);
  actionWinSetDisplayFormatDec = MakeFormAction(this, "actionWinSetDisplayFormatDec");
  actionWinSetDisplayFormatDec->setCheckable(true);
  actionWinSetDisplayFormatHex = MakeFormAction(this, "actionWinSetDisplayFormatHex");
  actionWinSetDisplayFormatHex->setCheckable(true);
  actionWinSetDisplayFormatChar = MakeFormAction(this, "actionWinSetDisplayFormatChar");
  actionWinSetDisplayFormatChar->setCheckable(true);
  actionWinClear = MakeFormAction(this, "actionWinClear");
  actionWinClear->setIcon(GetIcon(QStringLiteral("broom.png")));
  actionWinAdd = MakeFormAction(this, "actionWinAdd");
  actionWinAdd->setIcon(GetIcon(QStringLiteral("plus-small-white.png")));

  // The overlay: a label in a rounded frame above a centred button, both
  // centred in the window by spacers on every side.
  buttonFrame = MakePlainFrame(this, "buttonFrame");
  gridLayout = new QGridLayout(buttonFrame);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  frameOuter = MakePlainFrame(buttonFrame, "frameOuter");
  verticalLayout_2 = new QVBoxLayout(frameOuter);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  verticalLayout_2->addItem(Spacer(QSizePolicy::Minimum, QSizePolicy::Fixed));
  frameLabel = MakePlainFrame(frameOuter, "frameLabel");
  // The selector names the frame, so the border does not spread to the label, which is itself a
  // QFrame.
  frameLabel->setStyleSheet(QStringLiteral("QFrame#frameLabel{border:1px solid gray; border-radius:5px}"));
  verticalLayout = new QVBoxLayout(frameLabel);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setContentsMargins(7, 7, 7, 7);
  labelEmptyWindow = new QLabel(frameLabel);
  labelEmptyWindow->setObjectName(QStringLiteral("labelEmptyWindow"));
  labelEmptyWindow->setAlignment(Qt::AlignCenter);
  verticalLayout->addWidget(labelEmptyWindow);
  verticalLayout_2->addWidget(frameLabel);
  verticalLayout_2->addItem(Spacer(QSizePolicy::Minimum, QSizePolicy::Fixed));
  buttonFrameInner = MakePlainFrame(frameOuter, "buttonFrameInner");
  horizontalLayout = new QHBoxLayout(buttonFrameInner);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  horizontalLayout->addItem(Spacer(QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttonEmptyWindow = new QPushButton(buttonFrameInner);
  buttonEmptyWindow->setObjectName(QStringLiteral("buttonEmptyWindow"));
  horizontalLayout->addWidget(buttonEmptyWindow);
  horizontalLayout->addItem(Spacer(QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout_2->addWidget(buttonFrameInner);
  // The content sits in the middle cell (1, 1) of a three by three grid. The expanding spacers
  // above, below, left and right of it share the surplus space, which keeps it centred as the
  // window grows.
  gridLayout->addItem(Spacer(QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
  gridLayout->addItem(Spacer(QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
  gridLayout->addWidget(frameOuter, 1, 1);
  gridLayout->addItem(Spacer(QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
  gridLayout->addItem(Spacer(QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
}

QAction* CWindow::MakeFormAction(QWidget* window, const char* objectName)
{
  auto* action = new QAction(window);
  action->setObjectName(QString::fromLatin1(objectName));
  // Limits the shortcut to focus inside the widget that carries the action, so several windows can
  // use the same keys, such as Alt+1, without ambiguity.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return action;
}

void CWindow::SetFormActionTexts(std::initializer_list<FormActionText> texts)
{
  for (const FormActionText& t : texts) {
    t.action->setText(QString::fromLatin1(t.text));
    t.action->setToolTip(QString::fromLatin1(t.tip));
    // A null status tip falls back on the tool tip: the format actions show the same sentence in
    // both places, while Clear has a text for each.
    t.action->setStatusTip(QString::fromLatin1(t.statusTip ? t.statusTip : t.tip));
    // An empty string gives an empty key sequence, which removes the shortcut.
    t.action->setShortcut(QKeySequence(QString::fromLatin1(t.shortcut)));
  }
}

// Needs the actions, label and button that setupUi creates, so it has to run after it.
void CWindow::retranslateUi()
{
  setWindowTitle(QStringLiteral("Window"));
  SetFormActionTexts({
      {actionWinSetDisplayFormatAuto, "&Auto", "Show Values in Data Type-Dependent Representation", nullptr, "Alt+1"},
      {actionWinSetDisplayFormatBinary, "&Binary", "Show Values in Binary Representation", nullptr, "Alt+4"},
      {actionWinSetDisplayFormatDec, "&Decimal", "Show Values in Decimal Representation", nullptr, "Alt+3"},
      {actionWinSetDisplayFormatHex, "&Hexadecimal", "Show Values in Hexadecimal Representation", nullptr,
       "Alt+2"},
      {actionWinSetDisplayFormatChar, "Charac&ter", "Show Values in Charachter Representation", nullptr, "Alt+5"},
      {actionWinClear, "&Clear", "Clear Table", "Clear Watched Data Window", "Del"},
      // No shortcut of its own: Del belongs to Clear. Linking gives it the command's.
      {actionWinAdd, "&Add...", "Add", "Add", ""},
  });
  labelEmptyWindow->setText(QStringLiteral("TextLabel"));
  buttonEmptyWindow->setText(QStringLiteral("Text"));
}

// ---- Static lookups ----

CWindow* CWindow::FromWidget(QWidget* widget)
{
  // Starts with the widget itself, so a CWindow passed in is returned as it is; otherwise the
  // nearest enclosing one is found, and null leads to null.
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* window = qobject_cast<CWindow*>(w))
      return window;
  }
  return nullptr;
}

// Searches all levels below the widget but not the widget itself. With several windows inside, it
// returns the first one found.
CWindow* CWindow::GetChildWindow(QWidget* widget)
{
  return widget ? widget->findChild<CWindow*>() : nullptr;
}

QString CWindow::ResolveAlias(const QString& name)
{
  // One pass is enough because no name in the table is itself an alias. The match is exact and
  // case-sensitive: "Threads" becomes "Tasks", while "threads" and names not listed come back
  // unchanged.
  for (const WindowAlias& pair : kWindowAliasTable) {
    if (name == QLatin1String(pair.alias))
      return QString::fromLatin1(pair.name);
  }
  return name;
}

void CWindow::AddSeparator(QMenu* menu, const QString& text)
{
  // The leading colons select the free function; without them the member would call itself.
  if (menu)
    ::AddSeparator(menu, text);
}

QString CWindow::GetSelectedFrameText()
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected || !device->Halted)
    return QString();
  CCallStack* stack = CCallStack::Instance();
  const int selected = stack->GetSelectedFrame();
  // An index below 1 yields text only while a task context is shown; index 2, for example, goes on
  // either way.
  if (selected < 1 && !CDeviceDataManager::IsTaskContextShown())
    return QString();
  const CCallFrame& frame = stack->GetFrame(selected, 0);
  // The function's symbol name is preferred. Without a function the PC is printed in hexadecimal,
  // provided it is valid; otherwise the text is empty.
  if (frame.Func)
    return ElfApi::GetSymName(frame.Func, 0);
  if (!IsFramePCValid(frame))
    return QString();
  return FormatHex(GetFramePC(frame), 8, false, true);
}

bool CWindow::IsCurrentPC(U32 pc)
{
  const U32 current = U32(CDevice::Instance()->ExecState.PC);
  // Both addresses are aligned first, so two that fall on the same aligned address count as the
  // same PC.
  return ElfApi::AlignDown(pc) == ElfApi::AlignDown(current);
}

// ---- Public operations ----

void CWindow::Clear()
{
  // The base has no content to remove and just reports the change.
  emit ContentChanged();
}

void CWindow::Repaint()
{
  update();
}

// This and the other empty bodies below are neutral defaults: calling them on a window that does
// not implement the operation has no effect.
void CWindow::Update(U32) {}

void CWindow::SetFont(int, QFont&) {}

void CWindow::SetColor(int, QColor&) {}

void CWindow::SetPreference(int, I64) {}

void CWindow::SetWindowTitle(QString title)
{
  // An unchanged title returns here and spares the parent a repaint.
  if (title == windowTitle())
    return;
  setWindowTitle(title);
  // The dock draws the window's title in its title bar.
  if (QWidget* parent = parentWidget())
    parent->update();
}

void CWindow::ShowContextMenu(QPoint pos)
{
  // The position is in this window's coordinates; a point outside it is ignored.
  if (rect().contains(pos))
    OnContextMenuRequested(pos);
}

void CWindow::SetSrcLanguage(SRC_LANGUAGES) {}

void CWindow::SetUpdateMode(WIN_UPDATE_MODES mode)
{
  m_UpdateMode = mode;
}

void CWindow::SetEnabled(bool enabled)
{
  // This is the window's own flag, separate from the enabled state of QWidget, so changing it does
  // not grey out the widgets here. Repeating the current value emits nothing.
  if (enabled == m_Enabled)
    return;
  m_Enabled = enabled;
  emit StateChanged(enabled);
}

void CWindow::SetActive(bool active)
{
  // Has to come before the comparison: a window that is still active with a deactivation pending
  // would otherwise return early and be switched off when the timer fires.
  if (active)
    m_DeactivateTimer->stop();
  if (active == m_Active)
    return;
  // Stored before the signal, so a slot that asks IsActive gets the new state.
  m_Active = active;
  emit ActivationChanged(active);
  Repaint();
}

// A window with three or more scroll bars holds several views: which one to
// move is the derived window's decision, so the base moves none.
QList<QScrollBar*> CWindow::GetScrollBars() const
{
  // The search covers the whole widget tree below the window, so bars inside nested views count
  // towards the limit of two as well.
  const QList<QScrollBar*> bars = findChildren<QScrollBar*>();
  return bars.size() <= 2 ? bars : QList<QScrollBar*>();
}

void CWindow::ScrollToTop()
{
  for (QScrollBar* bar : GetScrollBars()) {
    if (bar->orientation() == Qt::Vertical)
      bar->setValue(bar->minimum());
  }
}

void CWindow::ScrollToBottom()
{
  for (QScrollBar* bar : GetScrollBars()) {
    if (bar->orientation() == Qt::Vertical)
      bar->setValue(bar->maximum());
  }
}

void CWindow::ScrollToLeft()
{
  // Overshoots on purpose: a horizontal bar at 40 with the range 0 to 200 would go to -65495 and
  // is clamped to 0. Vertical bars receive 0 and stay put.
  ScrollBy(-kScrollToEdge, 0);
}

void CWindow::ScrollToRight()
{
  ScrollBy(kScrollToEdge, 0);
}

void CWindow::ScrollBy(int dx, int dy)
{
  // The steps are in scroll bar units, and a bar takes the one for its own orientation. Values
  // beyond the range are clamped by the bar.
  for (QScrollBar* bar : GetScrollBars())
    bar->setValue(bar->value() + (bar->orientation() == Qt::Horizontal ? dx : dy));
}

void CWindow::SetName(QString name)
{
  // Both names are changed together because GetName reads the parent's. Renaming the window alone
  // would leave it reachable under its old name.
  setObjectName(name);
  if (QWidget* parent = parentWidget())
    parent->setObjectName(name);
}

void CWindow::ClearStateBackup() {}

void CWindow::BackupState(int) {}

void CWindow::RestoreState(int, U32) {}

void CWindow::RestoreState(int stateId)
{
  // The short form passes 0 as the second argument of the other overload.
  RestoreState(stateId, 0);
}

void CWindow::ExpandAll() {}

void CWindow::CollapseAll() {}

void CWindow::SetFlag(WINDOW_FLAGS flag, bool enabled)
{
  // Clearing keeps the other bits: flags 5 without flag 4 leave 1. The signal follows even if the
  // flag already had that value, unlike in SetEnabled.
  m_Flags = WINDOW_FLAGS(enabled ? (m_Flags | flag) : (m_Flags & ~U32(flag)));
  emit FlagChanged(flag, enabled);
}

void CWindow::SetDisplayFormat(int format)
{
  // Stores nothing itself: OnDisplayFormatChanged, connected to this signal, sets the field and
  // the check marks.
  emit DisplayFormatChanged(format);
}

bool CWindow::Connect(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
  // Only the exact signature triggered() of a QAction qualifies; triggered(bool) is connected
  // without the two extra slots.
  const bool bracketed = qobject_cast<QAction*>(sender) && std::strcmp(signal, SIGNAL(triggered())) == 0;
  if (bracketed)
    connect(sender, SIGNAL(triggered()), this, SLOT(OnActionTriggered()));
  // Qt calls slots in the order they were connected. Connecting the receiver between the other two
  // makes ActionTriggered go out before its slot runs and ActionPerformed after it. The result
  // reports this middle connection alone.
  const bool connected = static_cast<bool>(connect(sender, signal, receiver, slot));
  if (bracketed)
    connect(sender, SIGNAL(triggered()), this, SLOT(OnActionPerformed()));
  return connected;
}

bool CWindow::Disconnect(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
  // The same test as in Connect, so the two surrounding slots are removed along with the
  // receiver's. The result again concerns the receiver alone.
  const bool bracketed = qobject_cast<QAction*>(sender) && std::strcmp(signal, SIGNAL(triggered())) == 0;
  if (bracketed)
    disconnect(sender, SIGNAL(triggered()), this, SLOT(OnActionTriggered()));
  const bool disconnected = disconnect(sender, signal, receiver, slot);
  if (bracketed)
    disconnect(sender, SIGNAL(triggered()), this, SLOT(OnActionPerformed()));
  return disconnected;
}

// The shorter overloads fill the missing values with invalid QVariants and end up here, so this is
// the one place where an action has to be handled. The base handles none and returns -1.
I64 CWindow::PerformAction(int, QVariant, QVariant, QVariant, QVariant)
{
  return -1;
}

I64 CWindow::PerformAction(int actionId, QVariant v1, QVariant v2, QVariant v3)
{
  return PerformAction(actionId, v1, v2, v3, QVariant());
}

I64 CWindow::PerformAction(int actionId, QVariant v1, QVariant v2)
{
  return PerformAction(actionId, v1, v2, QVariant(), QVariant());
}

I64 CWindow::PerformAction(int actionId, QVariant v1)
{
  return PerformAction(actionId, v1, QVariant(), QVariant(), QVariant());
}

I64 CWindow::PerformAction(int actionId)
{
  return PerformAction(actionId, QVariant(), QVariant(), QVariant(), QVariant());
}

U8 CWindow::GetDisplayFormat() const
{
  return m_DisplayFormat;
}

QStringList CWindow::GetAliasNames() const
{
  const QString name = GetName();
  QStringList aliases;
  // Collects all matches in table order: "Break & Tracepoints" yields five aliases, a name not
  // listed yields an empty list.
  for (const WindowAlias& pair : kWindowAliasTable) {
    if (name == QLatin1String(pair.name))
      aliases << QString::fromLatin1(pair.alias);
  }
  return aliases;
}

QString CWindow::GetName() const
{
  // The parent's name wins even if the window's own differs; the own name counts only for a window
  // without a parent.
  if (QWidget* parent = parentWidget())
    return parent->objectName();
  return objectName();
}

QString CWindow::GetDisplayName() const
{
  return GetName();
}

QString CWindow::GetClearAllPostfix() const
{
  return GetName();
}

QString CWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  switch (state) {
  case DS_RUNNING:
    return QStringLiteral("Program running");
  case DS_NOT_CONNECTED:
    return QStringLiteral("No target connection");
  // The remaining states share this text.
  default:
    return QStringLiteral("No data");
  }
}

QString CWindow::GetEmptyWindowButtonText(DEBUG_STATES) const
{
  return QString();
}

QPoint CWindow::GetContextMenuPos(int) const
{
  // Ignores the argument and uses the mouse position in window coordinates. It may lie outside the
  // window, and ShowContextMenu then shows nothing.
  return mapFromGlobal(QCursor::pos());
}

QString CWindow::GetStatusText() const
{
  return QString();
}

WINDOW_FLAGS CWindow::GetFlags() const
{
  return m_Flags;
}

bool CWindow::TestFlag(WINDOW_FLAGS flag) const
{
  // For a combination of flags, one set bit is enough to return true.
  return (m_Flags & flag) != 0;
}

bool CWindow::HasFocus() const
{
  // Kept by OnFocusChanged and also true while a child widget holds the keyboard focus, unlike
  // hasFocus() of QWidget.
  return m_HasFocus;
}

bool CWindow::IsMatched(QString input) const
{
  // Only the input is resolved, so "Threads" matches the window named "Tasks". Both the name and
  // the display name are accepted.
  const QString name = ResolveAlias(input);
  return name == GetName() || name == GetDisplayName();
}

bool CWindow::IsContentsModifiable() const
{
  return TestFlag(WF_CONTENTS_MODIFIABLE);
}

bool CWindow::IsEnabled() const
{
  return m_Enabled;
}

bool CWindow::IsEmpty() const
{
  return false;
}

bool CWindow::IsOpen() const
{
  // A window counts as open even when it cannot be seen, for example on a tab behind another one.
  return IsVisible() || IsObscured();
}

bool CWindow::IsVisible() const
{
  // A window without a dock is judged by its own visible region and a floating dock by its shown
  // state. A docked one needs a visible region, which is empty while another tab covers it.
  if (!m_Dock)
    return !visibleRegion().isEmpty();
  if (m_Dock->isFloating())
    return m_Dock->isVisible();
  return !m_Dock->visibleRegion().isEmpty();
}

bool CWindow::IsObscured() const
{
  QWidget* parent = parentWidget();
  // isHidden() is true only after an explicit hide, so a parent that is merely covered by another
  // tab still passes and the window counts as obscured.
  return parent && !parent->isHidden() && !IsVisible();
}

bool CWindow::IsBehindATab() const
{
  auto* main = m_Dock ? qobject_cast<QMainWindow*>(m_Dock->parentWidget()) : nullptr;
  // An empty visible region alone proves little, since a hidden main window or dock causes it too.
  // The other tests rule these out and require at least one dock sharing the tabs.
  return main && main->isVisible() && !m_Dock->isFloating() && !m_Dock->isHidden() &&
         m_Dock->visibleRegion().isEmpty() && !main->tabifiedDockWidgets(m_Dock).isEmpty();
}

bool CWindow::IsFloating() const
{
  CDockWindow* dock = GetDock();
  return dock && dock->isFloating();
}

bool CWindow::IsActive() const
{
  return m_Active;
}

bool CWindow::IsEscKeyOpActive() const
{
  return false;
}

bool CWindow::IsBackgrMemAccRequired() const
{
  return false;
}

CDockWindow* CWindow::GetDock() const
{
  // Also finds a dock further up than the direct parent, and reflects the current parent and not
  // the one at construction.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* dock = dynamic_cast<CDockWindow*>(w))
      return dock;
  }
  return nullptr;
}

// ---- Framework operations ----

void CWindow::InitConnections()
{
  // Meant to run once, from the constructor: a second call would add the connections again and
  // each slot would run twice per signal.
  CCallStack* stack = CCallStack::Instance();
  Connect(stack, SIGNAL(EvalFrameDone(int)), this, SLOT(OnCallFrameEvaluated(int)));
  // A failed evaluation reaches the same slot as a finished one, which receives only the int
  // argument and not the outcome.
  Connect(stack, SIGNAL(EvalFrameFailed(int)), this, SLOT(OnCallFrameEvaluated(int)));
  Connect(stack, SIGNAL(UnwindComplete()), this, SLOT(OnCallStackUnwinded()));
  Connect(m_DeactivateTimer, SIGNAL(timeout()), this, SLOT(OnDeactivateTimerTimeout()));
  Connect(actionWinAdd, SIGNAL(triggered()), this, SLOT(OnActionAddTriggered()));
  Connect(actionWinClear, SIGNAL(triggered()), this, SLOT(OnActionClearTriggered()));
  for (QAction* action : {actionWinSetDisplayFormatAuto, actionWinSetDisplayFormatBinary,
                          actionWinSetDisplayFormatDec, actionWinSetDisplayFormatHex,
                          actionWinSetDisplayFormatChar})
    Connect(action, SIGNAL(triggered()), this, SLOT(OnActionSetDispFormTriggered()));
  Connect(buttonEmptyWindow, SIGNAL(clicked()), this, SLOT(OnEmptyWindowButtonClicked()));
  // The window connects to its own signals before outside code can, and slots run in that order. A
  // later listener of DisplayFormatChanged therefore already reads the new value from
  // GetDisplayFormat.
  Connect(this, SIGNAL(ContentChanged()), this, SLOT(OnContentChanged()));
  Connect(this, SIGNAL(DisplayFormatChanged(int)), this, SLOT(OnDisplayFormatChanged(int)));
  Connect(this, SIGNAL(SizeChanged(int, int)), this, SLOT(OnSizeChanged(int, int)));
  Connect(this, SIGNAL(StateChanged(bool)), this, SLOT(OnStateChanged(bool)));
  Connect(this, SIGNAL(ActivationChanged(bool)), this, SLOT(OnActivationChanged(bool)));
  Connect(this, SIGNAL(FocusChanged(bool)), this, SLOT(OnFocusChanged(bool)));
  Connect(this, SIGNAL(VisibilityChanged(bool)), this, SLOT(OnVisibilityChanged(bool)));
  // The application reports focus moves between any of its widgets, so each window hears them all
  // and OnFocusChanged picks out its own. The signature in SLOT selects this overload over the
  // bool one.
  Connect(qApp, SIGNAL(focusChanged(QWidget*, QWidget*)), this, SLOT(OnFocusChanged(QWidget*, QWidget*)));
  Connect(this, SIGNAL(FloatingStateChanged(bool)), this, SLOT(OnFloatingStateChanged(bool)));
  Connect(this, SIGNAL(FlagChanged(WINDOW_FLAGS, bool)), this, SLOT(OnFlagChanged(WINDOW_FLAGS, bool)));
}

void CWindow::UpdateActions()
{
  if (actionWinClear) {
    const bool available = !IsEmpty();
    actionWinClear->setVisible(available);
    SetActionAvailable(actionWinClear, available);
  }
  const struct {
    int format;
    QAction* action;
  } formats[] = {{DISPLAY_FORMAT_AUTO, actionWinSetDisplayFormatAuto},
                 {DISPLAY_FORMAT_BINARY, actionWinSetDisplayFormatBinary},
                 {DISPLAY_FORMAT_CHAR, actionWinSetDisplayFormatChar},
                 {DISPLAY_FORMAT_DEC, actionWinSetDisplayFormatDec},
                 {DISPLAY_FORMAT_HEX, actionWinSetDisplayFormatHex}};
  // setChecked does not emit triggered(), so updating the marks does not run the format command
  // again. A format not in the table leaves all five unchecked.
  for (const auto& f : formats)
    f.action->setChecked(f.format == m_DisplayFormat);
}

void CWindow::StartDeactivateTimer(int ms)
{
  // Starting a running timer restarts it, so repeated calls postpone the deactivation. It fires
  // once, and SetActive(true) cancels it.
  m_DeactivateTimer->setInterval(ms);
  m_DeactivateTimer->start();
}

// ---- Reactions of the form and the focus ----

void CWindow::OnDisplayFormatChanged(int format)
{
  // The field is eight bits wide, so formats have to lie between 0 and 255.
  m_DisplayFormat = U8(format);
  UpdateActions();
}

void CWindow::OnActionClearTriggered()
{
  // Asks only if the flag is set, and an answer other than 1 cancels. sender() is the action here
  // because the slot is called directly by its signal.
  if (TestFlag(WF_CONFIRM_CLEAR) && ConfirmClearAction(qobject_cast<QAction*>(sender())) != 1)
    return;
  PerformCommand(kWindowClear, GetName());
}

void CWindow::OnActionSetDispFormTriggered()
{
  // Null when the slot is called as a plain function; then no entry matches and no command runs.
  const QObject* action = sender();
  const struct {
    QAction* action;
    const char* format;
  } formats[] = {{actionWinSetDisplayFormatAuto, "DISPLAY_FORMAT_AUTO"},
                 {actionWinSetDisplayFormatBinary, "DISPLAY_FORMAT_BINARY"},
                 {actionWinSetDisplayFormatDec, "DISPLAY_FORMAT_DEC"},
                 {actionWinSetDisplayFormatHex, "DISPLAY_FORMAT_HEX"},
                 {actionWinSetDisplayFormatChar, "DISPLAY_FORMAT_CHAR"}};
  for (const auto& f : formats) {
    if (action && action == f.action) {
      // The command receives the constant's name as text, so it does not depend on the numeric
      // value.
      PerformCommand(kWinSetDisplayFormat, GetName(), QString::fromLatin1(f.format));
      return;
    }
  }
}

void CWindow::OnActionTriggered()
{
  // Connect places this slot ahead of the real handler, so listeners are told before the action
  // takes effect.
  if (auto* action = qobject_cast<QAction*>(sender()))
    emit ActionTriggered(action);
}

void CWindow::OnActionPerformed()
{
  if (auto* action = qobject_cast<QAction*>(sender()))
    emit ActionPerformed(action);
}

void CWindow::OnDeactivateTimerTimeout()
{
  // Has no effect if the window was deactivated in the meantime, as SetActive ignores an unchanged
  // state.
  SetActive(false);
}

// The owner of a widget: a window it holds (a dock holds its window), else
// the window it belongs to.
static CWindow* FocusOwner(QWidget* widget)
{
  if (!widget)
    return nullptr;
  if (CWindow* child = CWindow::GetChildWindow(widget))
    return child;
  // Reached by a widget that contains no window, such as an edit field inside one; a widget
  // outside all windows gives null.
  return CWindow::FromWidget(widget);
}

void CWindow::OnFocusChanged(QWidget* oldWidget, QWidget* newWidget)
{
  CWindow* oldOwner = FocusOwner(oldWidget);
  CWindow* newOwner = FocusOwner(newWidget);
  // Moving between two widgets of the same window changes no owner, so it causes no signals.
  if (oldOwner == newOwner)
    return;
  if (newOwner == this) {
    m_HasFocus = true;
    emit FocusChanged(true);
    emit StatusTextChanged();
  } else if (oldOwner == this) {
    // Also reached when the focus leaves the application: the new widget is then null, its owner
    // is null, and the old owner gives up the focus. The status text is announced on gaining focus
    // and not here.
    m_HasFocus = false;
    emit FocusChanged(false);
  }
}
