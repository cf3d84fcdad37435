// A window's default reactions without a target: the empty-window overlay
// for each debug state, the content hidden while empty, visibility and
// disconnect clearing, the mouse press on an empty window, drops, the
// "Display All As" menu and the single-breakpoint completions.
#include "device/Device.h"
#include "device/ProbeCalls.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/Window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <atomic>
#include <memory>

namespace {

// Docks a test window in a real main window, drives it and compares what it shows and records with
// expected values. EmptyableWindow replaces the answers the base asks for, such as whether it is
// empty and which texts it has, with plain fields, logs the calls it receives and opens the base's
// overlay widgets to the tests. The WindowOverlay fixture builds the docked window, and
// SetDeviceState writes the engine's state flags directly, together with the halt state the
// replaced probe call reports. State in the CDevice singleton outlives a test, so TearDown resets
// it.
class EmptyableWindow : public CWindow {
public:
  explicit EmptyableWindow(QWidget* parent) : CWindow(parent) {}
  using CWindow::eventFilter;
  bool IsEmpty() const override { return empty; }
  QString GetEmptyWindowButtonText(DEBUG_STATES state) const override
  {
    // Offers the button in a single state; in the others the null text means no button.
    return state == buttonState ? buttonText : QString();
  }
  QString GetEmptyWindowText(DEBUG_STATES state) const override
  {
    // Without noText the base's own texts are used, which are what the overlay cases check.
    return noText ? QString() : CWindow::GetEmptyWindowText(state);
  }
  void Clear() override
  {
    ++clears;
    // The base still clears; the override only adds the count.
    CWindow::Clear();
  }
  void Update(U32 pc) override { updates << pc; }
  // Logs the count and the first address in hex, so a list of one with 0x100 reads
  // "SetBPsDone(1,100)". The list must not be empty.
  void OnDeviceSetBPsDone(U32 count, U32* a) override { bps << QString("SetBPsDone(%1,%2)").arg(count).arg(*a, 0, 16); }
  void OnDeviceSetBPsFailed(U32 count, U32* a) override { bps << QString("SetBPsFailed(%1,%2)").arg(count).arg(*a, 0, 16); }
  void OnDeviceClearBPsDone(U32 count, U32* a) override { bps << QString("ClearBPsDone(%1,%2)").arg(count).arg(*a, 0, 16); }
  void OnDeviceClearBPsFailed(U32 count, U32* a) override
  {
    bps << QString("ClearBPsFailed(%1,%2)").arg(count).arg(*a, 0, 16);
  }

  bool OnPaint(QWidget* widget) override
  {
    watched << QString("Paint(%1)").arg(widget ? widget->objectName() : "null");
    // True is the value the event filter test expects back from eventFilter for a paint event.
    return true;
  }
  void OnTooltipRequested(QPoint pos) override { watched << QString("Tooltip(%1,%2)").arg(pos.x()).arg(pos.y()); }

  QFrame* Overlay() const { return buttonFrame; }
  QFrame* LabelFrame() const { return frameLabel; }
  QFrame* ButtonRow() const { return buttonFrameInner; }
  QLabel* Label() const { return labelEmptyWindow; }
  QPushButton* Button() const { return buttonEmptyWindow; }
  void DragEnter(QDragEnterEvent* e) { OnDragEnter(e); }
  // Emits the signal directly, so a test can play a visibility change without hiding the dock.
  void SignalVisibility(bool visible) { emit VisibilityChanged(visible); }

  bool empty = true;
  bool noText = false;
  DEBUG_STATES buttonState = DEBUG_STATES(0);
  QString buttonText;
  int clears = 0;
  QList<U32> updates;
  QStringList bps;
  QStringList watched;
};

// The state the probe reports, so that the device thread's halt polling
// agrees with the state the test gives the engine.
std::atomic<bool> g_probeHalted{false};

class WindowOverlay : public testing::Test {
protected:
  void SetUp() override
  {
    // Starts from the library's calls and replaces only the halt query. The lambda reads a global
    // and so needs no capture.
    probe = LibraryProbeCalls();
    probe.IsHalted = [] { return g_probeHalted.load() ? 1 : 0; };
    // Hands over the address of a fixture member, so TearDown must take it back before the fixture
    // goes.
    SetProbeCalls(&probe);
    main.setObjectName("MainWindow");
    // Something in the main window that can hold the focus before the mouse press test moves it to
    // the dock.
    main.setCentralWidget(new QLineEdit);
    main.resize(800, 600);
    // The dock belongs to main and the window to the dock, so Qt deletes both with main and the
    // fixture keeps plain pointers.
    dock = new CDockWindow(&main);
    // The disconnect test expects this name back as the window's title.
    dock->setObjectName("Watched Data");
    window = new EmptyableWindow(dock);
    window->setCentralWidget(new QLineEdit);
    dock->setWidget(window);
    main.addDockWidget(Qt::RightDockWidgetArea, dock);
    main.show();
    // Lets the show and layout events run, so that tests start with a window that has its final
    // place and size.
    QApplication::processEvents();
  }
  void TearDown() override
  {
    CDevice* device = CDevice::Instance();
    device->Connected.store(false);
    device->Halted.store(false);
    device->HaltDetected.store(false);
    device->Running.store(false);
    device->ExecState.PC.store(0);
    SetProbeCalls(nullptr);
  }
  void SetDeviceState(bool connected, bool halted)
  {
    CDevice* device = CDevice::Instance();
    // The probe's answer changes first and Connected last, so an engine that sees the connection
    // finds matching halt flags.
    g_probeHalted.store(halted);
    device->Halted.store(halted);
    device->HaltDetected.store(halted);
    // Running needs a connection: connected and not halted gives true, while not connected gives
    // false whatever halted says.
    device->Running.store(connected && !halted);
    device->Connected.store(connected);
  }
  // Paints the window as the screen would.
  void Paint() { window->grab(); }

  // Declared before main and so destroyed after it and the windows it owns.
  ProbeCalls probe;
  QMainWindow main;
  CDockWindow* dock = nullptr;
  EmptyableWindow* window = nullptr;
};

struct OverlayCase {
  // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool connected;
  bool halted;
  bool noText;
  DEBUG_STATES buttonState;  // the state in which the window offers its button
  bool shown;
  QString label;   // empty: the label row hidden
  QString button;  // empty: the button row hidden
};

class WindowOverlayStates : public WindowOverlay, public testing::WithParamInterface<OverlayCase> {};

// The window stays empty throughout, as the fixture leaves empty at true, so the outcome depends
// on the device state and the texts alone.
TEST_P(WindowOverlayStates, ShowsTheTextsOfTheDebugState)
{
  const OverlayCase& c = GetParam();
  SetDeviceState(c.connected, c.halted);
  window->noText = c.noText;
  window->buttonState = c.buttonState;
  // The cases expect " Connect " on the button, with a space on either side of the text given
  // here.
  window->buttonText = "Connect";
  Paint();
  // isHidden() tells whether the widget itself was hidden, whatever the state of its parents.
  ASSERT_EQ(!window->Overlay()->isHidden(), c.shown);
  // With no overlay, its rows and texts mean nothing and are not compared.
  if (!c.shown)
    return;
  EXPECT_EQ(window->Overlay()->geometry(), window->rect());
  EXPECT_EQ(!window->LabelFrame()->isHidden(), !c.label.isEmpty());
  EXPECT_EQ(window->Label()->text(), c.label);
  EXPECT_EQ(!window->ButtonRow()->isHidden(), !c.button.isEmpty());
  if (!c.button.isEmpty()) {
    EXPECT_EQ(window->Button()->text(), c.button);
  }
}

// A button appears only where the device state meets buttonState. HaltedWithButton is halted and
// offers it for DS_HALTED, so label and button both show. NoTexts is halted too but offers it for
// DS_RUNNING; with the label text also switched off nothing is left to show, and the overlay stays
// away.
INSTANTIATE_TEST_SUITE_P(
  Cases, WindowOverlayStates,
  testing::Values(OverlayCase{"NotConnected", false, false, false, DEBUG_STATES(0), true, "No target connection", ""},
                  OverlayCase{"Running", true, false, false, DEBUG_STATES(0), true, "Program running", ""},
                  OverlayCase{"Halted", true, true, false, DEBUG_STATES(0), true, "No data", ""},
                  OverlayCase{"HaltedWithButton", true, true, false, DS_HALTED, true, "No data", " Connect "},
                  OverlayCase{"ButtonOnly", false, false, true, DS_NOT_CONNECTED, true, "", " Connect "},
                  OverlayCase{"NoTexts", true, true, true, DS_RUNNING, false, "", ""}),
  [](const testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

TEST_F(WindowOverlay, ContentComesBackWithDataAndTheOverlayGoes)
{
  Paint();
  window->RefreshContentAndActions();
  EXPECT_TRUE(window->centralWidget()->isHidden()) << "an empty window hides its content";
  EXPECT_FALSE(window->Overlay()->isHidden());
  window->empty = false;
  window->RefreshContentAndActions();
  // A paint with data present must not bring the overlay back.
  Paint();
  EXPECT_FALSE(window->centralWidget()->isHidden());
  EXPECT_TRUE(window->Overlay()->isHidden());
}

// On screen the content covers the window: nothing paints the window itself
// once its data is back.
TEST_F(WindowOverlay, TheOverlayGoesWithTheDataWithoutAPaintOfTheWindow)
{
  Paint();
  window->RefreshContentAndActions();
  ASSERT_FALSE(window->Overlay()->isHidden());
  window->empty = false;
  window->RefreshContentAndActions();
  EXPECT_TRUE(window->Overlay()->isHidden());
}

// Has no parent and so no dock. It is still empty, which in a docked window would bring up the
// overlay at the paint that grab() causes.
TEST_F(WindowOverlay, AWindowWithoutADockPaintsNoOverlay)
{
  EmptyableWindow loose(nullptr);
  loose.resize(200, 200);
  loose.grab();
  EXPECT_TRUE(loose.Overlay()->isHidden());
}

TEST_F(WindowOverlay, ContentChangesLiftAFixedSize)
{
  // A fixed size sets minimum and maximum alike to 50 x 40. The refresh has to return both to Qt's
  // defaults, 0 and QWIDGETSIZE_MAX.
  window->setFixedSize(50, 40);
  window->RefreshContentAndActions();
  EXPECT_EQ(window->minimumSize(), QSize(0, 0));
  EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(WindowOverlay, MousePressOnAnEmptyWindowFocusesTheDock)
{
  window->RefreshContentAndActions();
  // hasFocus() is true only in the active window, so main must be active for the last check to
  // succeed.
  QApplication::setActiveWindow(&main);
  // Parks the focus elsewhere first, so that finding it on the dock proves the press moved it.
  main.centralWidget()->setFocus();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  EXPECT_FALSE(press.isAccepted()) << "passed on to the parent";
  EXPECT_TRUE(dock->hasFocus());
}

// ---- Visibility and disconnect ----

TEST_F(WindowOverlay, HidingClearsAndShowingUpdatesAtTheCurrentPc)
{
  const struct {
    bool clearOnHide;
    // The number of Clear calls expected when the window is hidden.
    int clears;
  } cases[] = {{true, 1}, {false, 0}};
  // Only the PC is set and no connection made, so the updates below come without a target.
  CDevice::Instance()->ExecState.PC.store(0x2468);
  for (const auto& c : cases) {
    // Both cases share one window, so its records start afresh each time.
    window->clears = 0;
    window->updates.clear();
    window->SetFlag(WF_CLEAR_ON_HIDE, c.clearOnHide);
    window->SignalVisibility(false);
    EXPECT_EQ(window->clears, c.clears);
    window->SignalVisibility(true);
    // The whole list is compared: showing brings exactly one update, and hiding brings none.
    EXPECT_EQ(window->updates, QList<U32>({0x2468})) << "even without a target";
  }
}

TEST_F(WindowOverlay, DisconnectClearsAndRestoresTheTitle)
{
  // Set once before the loop: the first pass checks that the title is restored, the second that it
  // stays so.
  window->SetWindowTitle("Watched Data @ main");
  for (bool clearOnDisconnect : {true, false}) {
    window->clears = 0;
    window->SetFlag(WF_CLEAR_ON_DISCONNECT, clearOnDisconnect);
    window->OnDeviceDisconnectDone();
    EXPECT_EQ(window->clears, clearOnDisconnect ? 1 : 0);
    EXPECT_EQ(window->windowTitle(), "Watched Data");
  }
}

// ---- Small reactions ----

TEST_F(WindowOverlay, SingleBreakpointCompletionsForwardAsListsOfOne)
{
  // Each call has its own address, so a completion forwarded to the wrong handler or with the
  // wrong address shows in the log.
  window->OnDeviceSetBPDone(0x100);
  window->OnDeviceSetBPFailed(0x102);
  window->OnDeviceClearBPDone(0x104);
  window->OnDeviceClearBPFailed(0x106);
  EXPECT_EQ(window->bps,
            QStringList({"SetBPsDone(1,100)", "SetBPsFailed(1,102)", "ClearBPsDone(1,104)", "ClearBPsFailed(1,106)"}));
}

TEST_F(WindowOverlay, DropsOfPlainTextOnlyWhenAccepted)
{
  QMimeData text;
  text.setText("counter");
  QMimeData html;
  html.setHtml("<b>x</b>");
  // Leaves the data without plain text, so the case tests refusal by format while drops are
  // switched on.
  html.removeFormat("text/plain");
  const struct {
    bool accept;
    QMimeData* data;
    bool accepted;
  } cases[] = {{true, &text, true}, {true, &html, false}, {false, &text, false}};
  for (const auto& c : cases) {
    window->SetFlag(WF_ACCEPT_DROPS, c.accept);
    EXPECT_EQ(window->acceptDrops(), c.accept);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, c.data, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so only an explicit acceptance by the window makes the check below true.
    enter.setAccepted(false);
    window->DragEnter(&enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted) << c.accept << " " << c.data->formats().join(",").toStdString();
  }
}

TEST_F(WindowOverlay, DisplayAllAsMenu)
{
  QMenu menu;
  window->AddDisplayAllAsMenu(QPoint(), &menu);
  // A null menu must be tolerated and add nothing: the count below is still 1.
  window->AddDisplayAllAsMenu(QPoint(), nullptr);
  ASSERT_EQ(menu.actions().size(), 1);
  QMenu* sub = menu.actions()[0]->menu();
  // Stops here if the action has no submenu, as the following lines use the pointer.
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->title(), "Display &All As");
  QStringList texts;
  for (QAction* a : sub->actions())
    texts << a->text();
  EXPECT_EQ(texts, QStringList({"&Auto", "&Hexadecimal", "&Decimal", "&Binary", "Charac&ter"}));
}

TEST_F(WindowOverlay, ResizingSignalsTheNewSize)
{
  QList<QSize> sizes;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::SizeChanged, &scope, [&](int w, int h) { sizes << QSize(w, h); });
  // Asks for a dock width of 321 pixels. The window inside may get another size, so the last
  // signal is compared with its actual size instead.
  main.resizeDocks({dock}, {321}, Qt::Horizontal);
  QApplication::processEvents();
  // last() needs a list that is not empty, hence the assertion.
  ASSERT_FALSE(sizes.isEmpty());
  EXPECT_EQ(sizes.last(), window->size());
}

// Derived windows watch widgets of their own through the window's filter.
TEST_F(WindowOverlay, WatchedWidgetsPaintAskForTipsAndCancelTheToolTip)
{
  auto* child = new QWidget(window);
  child->setObjectName("view");
  child->installEventFilter(window);
  // The events go straight to the filter, so the child needs no real paint or mouse movement.
  QPaintEvent paint(QRect(0, 0, 10, 10));
  EXPECT_TRUE(window->eventFilter(child, &paint)) << "OnPaint's answer";
  // The local position (4,7) and the global one (40,70) differ, so the logged "Tooltip(4,7)" shows
  // that the local one is passed on.
  QHelpEvent tip(QEvent::ToolTip, QPoint(4, 7), QPoint(40, 70));
  EXPECT_FALSE(window->eventFilter(child, &tip));
  EXPECT_EQ(window->watched, QStringList({"Paint(view)", "Tooltip(4,7)"}));

  CToolTip* toolTip = CToolTip::Instance();
  // The long delay keeps the tip pending until the press arrives.
  toolTip->ShowAt(QPoint(100, 100), 1000);
  ASSERT_TRUE(toolTip->IsShowPending());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(window->eventFilter(child, &press)) << "the press goes on";
  EXPECT_TRUE(toolTip->IsHidePending()) << "a click hides the tip at once";
  // Lets the hide run before the test ends, as the tool tip instance is shared.
  QApplication::processEvents();
}

}  // namespace
