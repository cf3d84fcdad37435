// A window's reactions to device events from the engine connected to the
// simulated probe: real halts, resumes and reset completions through the
// event ring, update modes with docks tabbed behind others and closed, the
// deactivate timer; and the reactions of the form and the focus: the
// confirmed Clear action and the focused title bar.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/device/TargetSession.h"
#include "tests/support/Firmware.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Window.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace device_test;

namespace {

constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";
constexpr char kDevice[] = "MPS2-AN386";
const char kSuperseded[] = "Not updating window as PC is superseeded";

// A window that records what the base makes it do.
class RecordingWindow : public CWindow {
public:
  explicit RecordingWindow(QWidget* parent) : CWindow(parent) {}
  void Update(U32 pc) override { updates << pc; }
  QAction* ClearAction() const { return actionWinClear; }
  QTimer* DeactivateTimer() const { return m_DeactivateTimer; }

  QList<U32> updates;
};

// A plain main window named "MainWindow" with docked windows.
class Docks {
public:
  Docks()
  {
    main.setObjectName("MainWindow");
    main.setCentralWidget(new QWidget);
    main.resize(1200, 800);
  }
  RecordingWindow* Add(const QString& name, Qt::DockWidgetArea area = Qt::RightDockWidgetArea)
  {
    auto* dock = new CDockWindow(&main);
    dock->setObjectName(name);
    auto* window = new RecordingWindow(dock);
    dock->setWidget(window);
    main.addDockWidget(area, dock);
    return window;
  }
  void Show()
  {
    main.show();
    QApplication::setActiveWindow(&main);
    QApplication::processEvents();
  }

  QMainWindow main;
};

// Processes Qt events (timers) until the condition holds; fails after a
// generous limit.
bool ProcessUntil(const std::function<bool()>& condition)
{
  for (int i = 0; i < 60000 && !condition(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  if (!condition())
    ADD_FAILURE() << "condition not reached";
  return condition();
}

class WindowReactions : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4));
    // The breakpoint window's part: every breakpoint's condition holds.
    AnswerConditions(true);
  }
  int SetBreakpoint(U32 address, BP_STATES state)
  {
    int result = 0;
    OnDeviceThread([&] { result = device->SetBreakpoint(address, state, BP_TYPE_ANY); });
    return result;
  }
  bool Superseded() const { return QtMessages::Texts().contains(kSuperseded); }
};

// ---- Update modes ----

struct Placement {
  const char* name;
  WIN_UPDATE_MODES mode;
  bool front;   // shown in front of its tab group, else tabbed behind
  bool closed;  // the dock hidden
  bool updated;
};

const Placement kPlacements[] = {
  {"VisibleFront", WUM_IF_VISIBLE, true, false, true},  {"VisibleBehind", WUM_IF_VISIBLE, false, false, false},
  {"VisibleClosed", WUM_IF_VISIBLE, true, true, false}, {"OpenFront", WUM_IF_OPEN, true, false, true},
  {"OpenBehind", WUM_IF_OPEN, false, false, true},      {"OpenClosed", WUM_IF_OPEN, true, true, false},
  {"AlwaysFront", WUM_ALWAYS, true, false, true},       {"AlwaysBehind", WUM_ALWAYS, false, false, true},
  {"AlwaysClosed", WUM_ALWAYS, true, true, true},
};

// One breakpoint halt reaches nine windows: each mode in front of its tab
// group, tabbed behind another and closed.
TEST_F(WindowReactions, UpdateModesGateAHalt)
{
  Docks docks;
  QMap<QString, RecordingWindow*> windows;
  for (const Placement& p : kPlacements) {
    RecordingWindow* w = docks.Add(p.name);
    w->SetUpdateMode(p.mode);
    windows.insert(p.name, w);
  }
  // Each behind-window is tabbed with the front-window of its mode, which stays shown.
  for (const Placement& p : kPlacements) {
    if (p.front)
      continue;
    for (const Placement& q : kPlacements)
      if (q.mode == p.mode && q.front && !q.closed) {
        docks.main.tabifyDockWidget(windows[q.name]->GetDock(), windows[p.name]->GetDock());
        windows[q.name]->GetDock()->raise();
      }
  }
  docks.Show();
  for (const Placement& p : kPlacements)
    if (p.closed)
      windows[p.name]->GetDock()->hide();
  QApplication::processEvents();
  for (const Placement& p : kPlacements) {
    ASSERT_EQ(windows[p.name]->IsVisible(), p.front && !p.closed) << p.name;
    ASSERT_EQ(windows[p.name]->IsOpen(), !p.closed) << p.name;
  }

  const U32 bp = Sym("idle_step");
  ASSERT_EQ(SetBreakpoint(bp, BP_STATE_ON), 0);
  ASSERT_EQ(ContinueToHalt(), QString("HaltDone(%1,0x%2)").arg(Hex(bp)).arg(HALT_REASON_BREAKPOINT, 0, 16));
  for (const Placement& p : kPlacements)
    EXPECT_EQ(windows[p.name]->updates, p.updated ? QList<U32>({bp}) : QList<U32>()) << p.name;
  EXPECT_FALSE(Superseded());
}

// ---- Superseded program counters ----

struct ResetCase {
  const char* name;
  U32 offset;   // from the current PC; kAllOnes stands for 0xFFFFFFFF itself
  int updates;  // how often the window updates for the completion's PC
};
constexpr U32 kAllOnes = 0xFFFFFFFF;

// Reset completions through the ring: the engine delivers every one that is
// not a hardware-only reset; the window updates only for the current PC,
// compared after aligning both down to the instruction alignment.
TEST_F(WindowReactions, ResetCompletionWithASupersededPcLeavesTheWindowAlone)
{
  // At the current PC the engine also reports a halt there: two updates. One
  // byte further is the same instruction for the window, not for the engine.
  const ResetCase cases[] = {{"Current", 0, 2}, {"SameInstruction", 1, 1}, {"Next", 2, 0},
                             {"Far", 0x100, 0}, {"AllOnes", kAllOnes, 0}};
  Docks docks;
  RecordingWindow* window = docks.Add("Registers 1");
  docks.Show();
  const U32 pc = Pc();
  for (const ResetCase& c : cases) {
    window->updates.clear();
    QtMessages::Clear();
    const U32 completionPc = c.offset == kAllOnes ? kAllOnes : pc + c.offset;
    ASSERT_EQ(device->PostJobCompletion(JT_RESET, 0, RM_RESET_HALT, completionPc, 0), 0u);
    DeliverAll();
    EXPECT_EQ(window->updates, QVector<U32>(c.updates, completionPc).toList()) << c.name;
    EXPECT_EQ(Superseded(), c.updates == 0) << c.name;
  }
}

// The engine drops stale halts and steps itself, so the window's own rule
// is met by calling it with another PC.
TEST_F(WindowReactions, HaltAndStepWithAnotherPc)
{
  Docks docks;
  RecordingWindow* window = docks.Add("Registers 1");
  docks.Show();
  const U32 other = Pc() + 0x40;

  ASSERT_EQ(device->PostJobCompletion(JT_HALT, 0, 0, other, HALT_REASON_HALTED), 0u);
  DeliverAll();
  EXPECT_TRUE(QtMessages::Texts().contains("Skipping job event JT_HALT")) << "stale in the engine";
  EXPECT_TRUE(window->updates.isEmpty());

  QtMessages::Clear();
  window->OnDeviceHaltDone(other, HALT_REASON_HALTED);
  EXPECT_TRUE(window->updates.isEmpty());
  EXPECT_TRUE(Superseded()) << "a halt writes the text";

  QtMessages::Clear();
  window->OnDeviceStepped(other);
  EXPECT_TRUE(window->updates.isEmpty());
  EXPECT_FALSE(Superseded()) << "a step writes nothing";

  window->OnDeviceStepped(Pc());
  EXPECT_EQ(window->updates, QList<U32>({Pc()}));
}

// ---- Deactivation after a resume ----

class Deactivation : public WindowReactions {
protected:
  void SetUp() override
  {
    WindowReactions::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    window = docks.Add("Call Stack");
    passive = docks.Add("Watched Data");
    window->SetFlag(WF_ACTIVATE_ON_HALT, true);
    docks.Show();
    bp = Sym("idle_step");
    ASSERT_EQ(SetBreakpoint(bp, BP_STATE_ON), 0);
    ASSERT_FALSE(ContinueToHalt().isEmpty());
    ASSERT_TRUE(window->IsActive()) << "a halt activates";
    ASSERT_FALSE(passive->IsActive()) << "only with WF_ACTIVATE_ON_HALT";
  }
  // Resumes without a breakpoint and waits for the completion.
  void Resume()
  {
    ASSERT_EQ(SetBreakpoint(bp, BP_STATE_OFF), 0);
    const int before = events.Count("ResumeDone(");
    ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
    DeliverUntil([&] { return events.Count("ResumeDone(") > before; });
  }

  Docks docks;
  RecordingWindow* window = nullptr;
  RecordingWindow* passive = nullptr;
  U32 bp = 0;
};

TEST_F(Deactivation, TimerRuns500MsAfterAResumeAndItsExpiryDeactivates)
{
  ASSERT_NO_FATAL_FAILURE(Resume());
  QTimer* timer = window->DeactivateTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_TRUE(window->IsActive()) << "still active until the timer fires";
  EXPECT_FALSE(passive->DeactivateTimer()->isActive());

  // Let it expire at once instead of waiting.
  timer->setInterval(0);
  ProcessUntil([&] { return !window->IsActive(); });
  EXPECT_FALSE(window->IsActive());
  EXPECT_FALSE(timer->isActive());
}

TEST_F(Deactivation, AHaltBeforeExpiryStopsTheTimer)
{
  ASSERT_NO_FATAL_FAILURE(Resume());
  ASSERT_TRUE(window->DeactivateTimer()->isActive());
  const int before = events.Count("HaltDone(");
  ASSERT_EQ(device->HaltAsync(), 0u);
  DeliverUntil([&] { return events.Count("HaltDone(") > before; });
  EXPECT_FALSE(window->DeactivateTimer()->isActive());
  EXPECT_TRUE(window->IsActive());
}

// ---- The Clear action ----

struct ClearCase {
  const char* name;
  bool confirm;
  QDialogButtonBox::StandardButton answer;
  int asked;
  QStringList runs;
};

class ClearAction : public testing::TestWithParam<ClearCase> {};

TEST_P(ClearAction, RunsWindowClearWhenConfirmed)
{
  const ClearCase& c = GetParam();
  QStringList runs;
  TestCommandWindow commands([&runs](int n) {
    if (n == kWindowClear)
      runs << GetCommandArgs(n).join('|');
  });
  Docks docks;
  RecordingWindow* window = docks.Add("Watched Data");
  window->SetFlag(WF_CONFIRM_CLEAR, c.confirm);
  window->UpdateActions();
  docks.Show();
  ModalAnswer<CMessageBox> answer([&c](CMessageBox* box) { box->GetButtonBox()->button(c.answer)->click(); });
  window->ClearAction()->trigger();
  EXPECT_EQ(answer.Shown(), c.asked);
  EXPECT_EQ(runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearAction,
                         testing::Values(ClearCase{"No", true, QDialogButtonBox::No, 1, {}},
                                         ClearCase{"Yes", true, QDialogButtonBox::Yes, 1, {"Watched Data"}},
                                         ClearCase{"Unasked", false, QDialogButtonBox::No, 0, {"Watched Data"}}),
                         [](const testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

// ---- Focus ----

TEST(WindowFocus, MovingBetweenDockedWindowsStylesTheTitleBars)
{
  QStringList signalsA;  // outlive the windows, which signal as they go
  QStringList signalsB;
  Docks docks;
  RecordingWindow* a = docks.Add("Registers 1");
  RecordingWindow* b = docks.Add("Watched Data", Qt::BottomDockWidgetArea);
  auto* editA = new QLineEdit(a);
  auto* editB = new QLineEdit(b);
  a->setCentralWidget(editA);
  b->setCentralWidget(editB);
  QObject::connect(a, &CWindow::FocusChanged, [&](bool f) { signalsA << QString("FocusChanged(%1)").arg(f); });
  QObject::connect(a, &CWindow::StatusTextChanged, [&] { signalsA << "StatusTextChanged()"; });
  QObject::connect(b, &CWindow::FocusChanged, [&](bool f) { signalsB << QString("FocusChanged(%1)").arg(f); });
  QObject::connect(b, &CWindow::StatusTextChanged, [&] { signalsB << "StatusTextChanged()"; });
  docks.Show();

  editA->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(signalsA, QStringList({"FocusChanged(1)", "StatusTextChanged()"}));
  EXPECT_TRUE(a->HasFocus());
  EXPECT_EQ(a->GetDock()->styleSheet(), CDockWindow::kFocusedStyleSheet);
  EXPECT_TRUE(a->GetDock()->IsFocused());

  signalsA.clear();
  editB->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(signalsB, QStringList({"FocusChanged(1)", "StatusTextChanged()"}));
  EXPECT_EQ(signalsA, QStringList({"FocusChanged(0)"}));
  EXPECT_FALSE(a->HasFocus());
  EXPECT_TRUE(b->HasFocus());
  EXPECT_EQ(b->GetDock()->styleSheet(), CDockWindow::kFocusedStyleSheet);
  EXPECT_EQ(a->GetDock()->styleSheet(), CDockWindow::kNormalStyleSheet);
}

}  // namespace
