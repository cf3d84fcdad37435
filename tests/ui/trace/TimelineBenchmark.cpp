// The timeline window offscreen over 10^7 traced addresses: the simulated
// probe's trace of demo_mps2_systick_O0_d5 from reset through several
// idle_step halts (SysTick interrupts and their exception markers included),
// repeated into the trace store. Feeding every address through the work
// ticks called directly (total, longest tick, resident memory added); a
// paint at the largest zoom-out, at the deepest zoom and after Fit Width;
// 100 wheel zooms over the canvas, each with its paint.
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "device/Device.h"
#include "device/TimelineStore.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/TestPrefs.h"
#include "ui/trace/TimelineWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tarsus::bench::timeline {

// The store's capacity, the number of entries put into it and the fed count that ends Feed, so all
// three change together.
constexpr U64 kAddresses = 10000000;
constexpr const char* kFirmware = "demo_mps2_systick_O0_d5";
constexpr U32 kReadSize = 100000;

// The steady clock doesn't jump with wall-clock changes, and the double duration keeps fractions
// of a millisecond.
double MsSince(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The probe's trace, the most recent first, and the halted PC.
struct ProbeTrace {
  std::vector<U32> newestFirst;
  U32 haltPc = 0;
  std::string error;
};

// Borrows the test fixture's probe helpers outside a test run. The empty TestBody only makes the
// class concrete, and Run calls SetUp and TearDown itself.
class Tracer : public tarsus::test::FirmwareTest {
public:
  void TestBody() override {}
  ProbeTrace Run(int hits)
  {
    ProbeTrace t;
    SetUp();
    Load(kFirmware, "MPS2-AN386");
    if (!fw_) {
      t.error = std::string(kFirmware) + " missing";
      return t;
    }
    // Started before the first go, so that the run from reset to the first halt is recorded too.
    KESTREL_STRACE_Start();
    ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_ANY);
    for (int i = 0; i < hits; ++i) {
      ZEZIDODUZA_GoEx(0, 1);
      if (!tarsus::test::WaitHalted()) {
        t.error = "the target did not halt at idle_step";
        return t;
      }
    }
    t.haltPc = tarsus::test::Reg(15);
    std::vector<U32> batch(kReadSize);
    int n;
    // A short batch adds only its n entries; zero or a negative result ends the reading.
    while ((n = KESTREL_STRACE_Read(batch.data(), kReadSize)) > 0)
      t.newestFirst.insert(t.newestFirst.end(), batch.begin(), batch.begin() + n);
    TearDown();
    // An empty trace has to be an error: Feed takes entry 0, and the fill loop in Prepare would
    // append nothing and never end.
    if (t.newestFirst.empty())
      t.error = "the probe delivered no trace";
    return t;
  }
};

const ProbeTrace& Trace()
{
  // Initialised on the first call and kept, so the benchmarks share one probe run. A failure is
  // kept as well and isn't retried.
  static const ProbeTrace trace = [] {
    Tracer tracer;
    ProbeTrace t = tracer.Run(20);
    const tarsus::test::FirmwareVariant* v = tarsus::test::FindFirmware(kFirmware);
    if (t.error.empty() && (!v || !tarsus::test::LoadProgramForCore(v->Elf())))
      t.error = "the firmware cannot be loaded with the core plug-in";
    return t;
  }();
  return trace;
}

struct FeedFigures {
  double totalMs = 0;
  double worstTickMs = 0;
  int ticks = 0;
  double addedMb = 0;
};

// Runs the window's work ticks directly, from a halt's first read, until
// every address is fed.
FeedFigures Feed(CTimelineWindow* w)
{
  FeedFigures f;
  // Needs a trace without error, which Prepare checks. Trace() is const, so the call gets its own
  // copy of the newest address.
  std::vector<U32> first(1, Trace().newestFirst[0]);
  // Memory is read before the clock starts and again after totalMs is taken, which keeps the
  // readings out of the time.
  const double before = tarsus::test::ResidentMb();
  const auto start = std::chrono::steady_clock::now();
  w->OnDeviceReadInstTraceDone(kReadSize, kReadSize, 0, 1, first.data(), nullptr, 0);
  while (w->GetFedCount() < kAddresses) {
    const auto tick = std::chrono::steady_clock::now();
    // A direct connection runs the slot inside this call, so the tick's time is the work itself,
    // without event loop delays. The slot is found by its name at run time: renaming it still
    // compiles.
    QMetaObject::invokeMethod(w, "OnDoWorkTimerTimeout", Qt::DirectConnection);
    f.worstTickMs = std::max(f.worstTickMs, MsSince(tick));
    ++f.ticks;
  }
  f.totalMs = MsSince(start);
  f.addedMb = tarsus::test::ResidentMb() - before;
  return f;
}

// The window shown over the store of 10^7 addresses, left to the process's end.
class Session {
public:
  static Session& Get()
  {
    // Never deleted, so no static destructor takes the widgets down at exit.
    static Session* session = new Session;
    return *session;
  }
  CTimelineWindow* Window() const { return m_window; }

  // Does its work once, with m_window as the mark that it is done. On false the benchmark is
  // already marked as skipped, and the caller must return before its loop.
  bool Prepare(benchmark::State& state)
  {
    if (!Trace().error.empty()) {
      state.SkipWithError(Trace().error.c_str());
      return false;
    }
    if (m_window)
      return true;
    m_prefs.Set(VAR_TRACE_SOURCE, 2);
    m_prefs.Set(VAR_TRACE_MAX_INST_CNT, I64(kAddresses));
    m_prefs.Set(PREF_TIMESTAMP_FORMAT, 1);
    m_prefs.Set(PREF_TIMELINE_TOOLTIPS, 7);
    CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(2)] = 1;
    TraceStore_Init(kAddresses, 100000000);
    std::vector<U32> chunk;
    // Whole copies of the trace, the last one cut to fit: 3,000,000 entries would go in three
    // times, then 1,000,000 more. Entry 0 stays the newest, next to the halted PC set below.
    while (U64(g_TraceStore.instructions.Count) < kAddresses) {
      const std::vector<U32>& t = Trace().newestFirst;
      const U64 n = std::min<U64>(t.size(), kAddresses - U64(g_TraceStore.instructions.Count));
      TraceStore_AppendInstructions(t.data(), n);
    }
    CDevice::Instance()->ExecState.PC = Trace().haltPc;
    m_host = new QMainWindow;
    m_window = CTimelineWindow::Instance(m_host);
    m_host->setCentralWidget(m_window);
    m_host->resize(1400, 500);
    // Qt ignores repaint() on a hidden widget, so the window must be shown before a paint is
    // timed.
    m_host->show();
    QTest::qWaitForWindowExposed(m_host);
    m_window->GetCanvas()->setFocus();
    m_window->LoadFunctionTable();
    return true;
  }

  // The paint benchmarks on a fed window, also when run alone.
  bool PrepareFed(benchmark::State& state)
  {
    if (!Prepare(state))
      return false;
    // Skipped when BM_Feed has already fed the shared window. Otherwise the feed runs here, ahead
    // of the timed loop.
    if (m_window->GetFedCount() < kAddresses)
      Feed(m_window);
    return true;
  }

private:
  TestPrefs m_prefs;
  QMainWindow* m_host = nullptr;
  CTimelineWindow* m_window = nullptr;
};

void BM_Feed(benchmark::State& state)
{
  Session& s = Session::Get();
  // Prepare and not PrepareFed, which would do the feeding before it is measured.
  if (!s.Prepare(state))
    return;
  for (auto _ : state) {
    const FeedFigures f = Feed(s.Window());
    state.counters["total_ms"] = f.totalMs;
    state.counters["worst_tick_ms"] = f.worstTickMs;
    state.counters["ticks"] = f.ticks;
    state.counters["added_mb"] = f.addedMb;
    state.counters["blocks"] = double(TimelineStore_GetStats().totalItems);
    state.counters["contexts"] = TimelineStore_GetSegmentCount();
  }
}
// One iteration, as the counters are assigned and not summed: further ones would overwrite them.
BENCHMARK(BM_Feed)->Unit(benchmark::kMillisecond)->Iterations(1);

double TimedPaint(CTimelineWindow* w)
{
  const auto start = std::chrono::steady_clock::now();
  // repaint() paints before it returns, while update() would only queue the paint and leave
  // nothing to time.
  w->GetCanvas()->repaint();
  return MsSince(start);
}

void BM_Paint(benchmark::State& state)
{
  Session& s = Session::Get();
  if (!s.PrepareFed(state))
    return;
  CTimelineWindow* w = s.Window();
  for (auto _ : state) {
    // The slider moves before TimedPaint starts its clock, so the counters hold the paint alone;
    // the benchmark's own time includes both.
    w->GetZoomSlider()->setValue(w->GetZoomSlider()->maximum());
    state.counters["zoomed_out_ms"] = TimedPaint(w);
    w->GetZoomSlider()->setValue(w->GetZoomSlider()->minimum());
    state.counters["deepest_ms"] = TimedPaint(w);
    QMetaObject::invokeMethod(w, "OnActionFitWidthTriggered", Qt::DirectConnection);
    state.counters["fit_width_ms"] = TimedPaint(w);
    state.counters["fit_unit"] = w->GetView().zoomUnit;
  }
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WheelZooms(benchmark::State& state)
{
  Session& s = Session::Get();
  if (!s.PrepareFed(state))
    return;
  CTimelineWindow* w = s.Window();
  QWidget* canvas = w->GetCanvas();
  const QPoint at(canvas->width() / 2, canvas->height() / 2);
  for (auto _ : state) {
    // Starts at the deepest zoom, which leaves the first 50 steps room to zoom out. The move
    // itself is not in total_ms.
    w->GetZoomSlider()->setValue(w->GetZoomSlider()->minimum());
    const auto start = std::chrono::steady_clock::now();
    double worst = 0;
    for (int i = 0; i < 100; ++i) {
      const auto one = std::chrono::steady_clock::now();
      // Out for the first half, back in for the second.
      const int delta = i < 50 ? -120 : 120;
      // 120 is one notch of a usual wheel in Qt's units. The event carries the same point in
      // canvas and in screen coordinates.
      QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      // sendEvent handles the wheel before it returns, and the repaint after it gives each notch
      // its own paint instead of one merged update.
      QApplication::sendEvent(canvas, &wheel);
      canvas->repaint();
      worst = std::max(worst, MsSince(one));
    }
    state.counters["total_ms"] = MsSince(start);
    state.counters["worst_ms"] = worst;
  }
}
BENCHMARK(BM_WheelZooms)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace tarsus::bench::timeline
