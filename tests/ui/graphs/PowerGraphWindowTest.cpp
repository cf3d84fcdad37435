// The power graph window offscreen. Without a target: its form, the slices
// that carry stored samples into the plot with the running average checked
// against means taken here, uniform spacing, the floating time average, the
// cursor shared with the table and other windows, the clear events, the
// empty-read rule, the frequency box and the system variable, the CSV, the
// user-file items, fonts and keys. On the simulated target, unpaced: the
// current of the demo's busy and sleeping phases at 10 kHz, the probe's own
// rate for 12.5 kHz, reads dropped at a run-to stop, and the sample limit.
#include "ui/graphs/PowerGraphWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/NumberText.h"
#include "core/PowerTrace.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/DeviceJob.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/device/TargetSession.h"
#include "tests/support/Firmware.h"
#include "tests/support/QtMessages.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/DockableFrame.h"
#include "ui/framework/TableWidget.h"
#include "ui/graphs/PowerTraceDataModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tarsus::test::powergraph {

using device_test::DeliverUntil;

constexpr U32 kMicroamperes = 1000000;
constexpr U32 kMilliamperes = 1000;
constexpr U32 kFirstStamp = 0xFFFFF000;  // the probe's counter wraps soon after
// The stand-in's currents in µA, and the demo's phases they show in.
constexpr U32 kSleepCurrent = KESTREL_SIM_SLEEP_CURRENT_UA;
constexpr U32 kBusyCurrent = KESTREL_SIM_SLEEP_CURRENT_UA + KESTREL_SIM_RUN_CURRENT_UA;
const char kProgram[] = "demo_systick_O0_d5";
const char kDevice[] = "MK66FN2M0XXX18";

// A probe sample: raw time stamp low, value high.
U64 Sample(U32 stamp, U32 value)
{
  return (U64(value) << 32) | stamp;
}

// Values from a fixed generator, spread over 0 ... 20 mA in µA.
std::vector<U32> Values(int n, U32 seed = 12345)
{
  std::vector<U32> values;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    values.push_back((seed >> 8) % 20001u);
  }
  return values;
}

// Into the store at the given times after kFirstStamp.
void Feed(POWER_TRACE* trace, const std::vector<U32>& times, const std::vector<U32>& values)
{
  std::vector<U64> raw;
  for (size_t i = 0; i < times.size(); ++i)
    raw.push_back(Sample(kFirstStamp + times[i], values[i]));
  ASSERT_EQ(PowerTrace_AddSamples(trace, raw.size(), raw.data()), raw.size());
}

// n generated samples `step` µs apart from time 0; their values.
std::vector<U32> FeedEvenly(POWER_TRACE* trace, int n, U32 step = 100)
{
  std::vector<U32> times;
  for (int i = 0; i < n; ++i)
    times.push_back(U32(i) * step);
  const std::vector<U32> values = Values(n);
  Feed(trace, times, values);
  return values;
}

// The mean, in mA, of the stored samples first ... last; the probe's µA.
double DirectMean(const POWER_TRACE* trace, I64 first, I64 last)
{
  double sum = 0;
  for (I64 i = first; i <= last; ++i)
    sum += PowerTrace_GetSample(trace, i);
  return sum / double(last - first + 1) / 1000.0;
}

// The running average the plot shows at sample i: the mean of the window
// ending there, of all samples so far below it.
double RunningMean(const POWER_TRACE* trace, I64 i, int window)
{
  return DirectMean(trace, std::max<I64>(0, i - window + 1), i);
}

// Sums of the first k stored values, k = 0 ... count; exact in a double.
std::vector<double> PrefixSums(const POWER_TRACE* trace)
{
  std::vector<double> sums(1, 0.0);
  for (I64 i = 0; i < PowerTrace_GetCount(trace); ++i)
    sums.push_back(sums.back() + PowerTrace_GetSample(trace, i));
  return sums;
}

QStringList ReadLines(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {QStringLiteral("<cannot read %1>").arg(path)};
  QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Whether the table's page shows the row.
bool RowShown(const CTableWidget* table, I64 row)
{
  return row >= table->GetTopRow() && row < table->GetTopRow() + table->GetVisibleRowCount();
}

QAction* MenuEntry(QMenu* menu, const QString& text)
{
  for (QAction* action : menu->actions()) {
    if (action->text() == text)
      return action;
  }
  ADD_FAILURE() << "no entry " << text.toStdString();
  return nullptr;
}

QStringList CheckedEntries(QMenu* menu)
{
  QStringList checked;
  for (QAction* action : menu->actions()) {
    if (action->isChecked())
      checked << action->text();
  }
  return checked;
}

// The window as the main window makes it, shown offscreen; deleted with the
// object, before the case's engine goes.
class PowerGraphHost {
public:
  PowerGraphHost()
  {
    window = CPowerGraphWindow::Instance();
    window->resize(800, 500);
    window->show();
    QApplication::processEvents();
  }
  ~PowerGraphHost() { delete window; }

  CPowerGraphWindow* window = nullptr;
};

// Every stored sample into the plot, as the work timer's ticks would carry it.
void TransferAll(CPowerGraphWindow* window)
{
  const U64 count = U64(std::max<I64>(0, PowerTrace_GetCount(window->GetPowerTrace())));
  for (int tick = 0; tick < 10000; ++tick) {
    const bool averaging = window->GetGraphWidget()->GetGraphCount() >= 2;
    if (window->GetShownSampleCount() >= count && (!averaging || window->GetAverageProgress() >= count))
      return;
    window->OnWorkTimerTimeout();
  }
  ADD_FAILURE() << "the transfer does not end";
}

// The table's CSV, line by line.
QStringList ExportLines(CPowerGraphWindow* window, const QTemporaryDir& dir)
{
  const QString path = dir.filePath(QStringLiteral("power.csv"));
  EXPECT_TRUE(window->GetSamplesTable()->ExportCsv(path));
  return ReadLines(path);
}

// Checks graph 0 against the store at every sample time, and graph 1
// against the running average of that window.
void ExpectPlotFollowsStore(CPowerGraphWindow* window, int averageWindow)
{
  CGraphWidget* plot = window->GetGraphWidget();
  const CGraph& current = plot->GetGraph(0);
  const CGraph& average = plot->GetGraph(1);
  const double scale = CDevice::Instance()->PowerUnit.load() == kMicroamperes ? 1000.0 : 1.0;
  const POWER_TRACE* trace = window->GetPowerTrace();
  const std::vector<double> sums = PrefixSums(trace);
  int wrongCurrent = 0;
  int wrongAverage = 0;
  for (I64 i = 0; i < PowerTrace_GetCount(trace); ++i) {
    const U64 t = U64(PowerTrace_GetSampleTime(trace, i));
    if (current.GetValueAt(t) != double(PowerTrace_GetSample(trace, i)) / scale)
      ++wrongCurrent;
    if (averageWindow > 0) {
      const I64 first = std::max<I64>(0, i - averageWindow + 1);
      const double mean = (sums[size_t(i + 1)] - sums[size_t(first)]) / double(i + 1 - first) / scale;
      // Exact: whole values sum exactly, so a long window does not drift.
      if (average.GetValueAt(t) != mean)
        ++wrongAverage;
    }
  }
  EXPECT_EQ(wrongCurrent, 0);
  EXPECT_EQ(wrongAverage, 0);
  EXPECT_EQ(current.GetNewestTime(), U64(PowerTrace_GetSampleTime(trace, PowerTrace_GetCount(trace) - 1)));
}

// ---- Without a target ----

class PowerGraphWindowTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_dir.isValid());
    BindFreshSysVars();
    SetSetting({QStringLiteral("AppData"), QStringLiteral("PowerGraph")}, QStringLiteral("DefaultDir"), m_dir.path());
    CDevice::Instance()->PowerUnit.store(kMicroamperes);
    m_host = std::make_unique<PowerGraphHost>();
    window = m_host->window;
    PowerTrace_Init(Trace(), 1000000);
  }
  void TearDown() override
  {
    m_host.reset();
    CDevice::Instance()->Halted.store(false);
    CPowerTraceDataModel::SetAverageCount(0);
  }

  // As the probe's start completion at that rate: graph 0 and the store's rate.
  void Started(U32 rate = 10000) { window->OnDeviceStartPowerTraceDone(1, rate, 2, 1); }
  CGraphWidget* Plot() const { return window->GetGraphWidget(); }
  POWER_TRACE* Trace() const { return window->GetPowerTrace(); }
  void ChooseAverage(const char* entry) { MenuEntry(window->GetAverageMenu(), entry)->trigger(); }
  void ChooseTimeAverage(const char* entry) { MenuEntry(window->GetTimeAverageMenu(), entry)->trigger(); }

  QTemporaryDir m_dir;
  std::unique_ptr<PowerGraphHost> m_host;
  CPowerGraphWindow* window = nullptr;
};

TEST_F(PowerGraphWindowTest, FormAtTheStart)
{
  EXPECT_EQ(window->objectName(), "PowerGraph");
  EXPECT_EQ(window->windowTitle(), "Power Graph");
  QTabWidget* tabs = window->GetTabWidget();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Graphs");
  EXPECT_EQ(tabs->tabText(1), "Samples");
  EXPECT_EQ(tabs->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(tabs->documentMode());

  QComboBox* freqs = Plot()->GetSampleFreqBox();
  QStringList names;
  for (int i = 0; i < freqs->count(); ++i)
    names << freqs->itemText(i);
  EXPECT_EQ(names, SysVarGetValueNames(GetSysVar(VAR_POWER_SAMPLING_SPEED)));
  EXPECT_EQ(freqs->currentText(), "10 kHz");
  EXPECT_EQ(window->GetSamplingFreq(), 10000);
  EXPECT_EQ(Plot()->labelDecimals, 3);
  EXPECT_EQ(window->GetClearEvent(), CLEAR_ON_RESUME);
  EXPECT_EQ(Plot()->GetGraphCount(), 0);

  // The plot's menu gets the window's entries in this order.
  QStringList host;
  for (QAction* action : Plot()->hostActions)
    host << action->text();
  EXPECT_EQ(host, (QStringList{"&Uniform Sample Spacing", "Show Average", "Show Time Average", "&Toolbar"}));
  EXPECT_EQ(CheckedEntries(window->GetAverageMenu()), QStringList{"Off"});
  EXPECT_EQ(CheckedEntries(window->GetTimeAverageMenu()), QStringList{"100 ms"});
  EXPECT_EQ(window->GetTimeAverageMenu()->actions().size(), 11);
  EXPECT_TRUE(window->GetShowToolbarAction()->isChecked());
  EXPECT_FALSE(window->GetShowToolbarAction()->icon().isNull());
  EXPECT_FALSE(GetMissingIcons().contains("ui-toolbar.png"));
  EXPECT_FALSE(window->GetShowToolbarAction()->isIconVisibleInMenu());

  // Kept when hidden or disconnected; nothing can be added.
  EXPECT_FALSE(window->TestFlag(WF_CLEAR_ON_HIDE));
  EXPECT_FALSE(window->TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_FALSE(window->TestFlag(WF_CONTENTS_MODIFIABLE));

  EXPECT_EQ(window->GetAverageTitleLabel()->text(), "100 ms Average");
  EXPECT_EQ(window->GetAverageValueLabel()->text(), "0.000");
  EXPECT_EQ(window->GetAverageUnitLabel()->text(), "mA");
  EXPECT_TRUE(window->GetAverageFrame()->isVisible());
  EXPECT_EQ(window->GetAverageFrame()->parentWidget(), Plot());
  EXPECT_EQ(window->GetSamplesModel()->columnCount(), 3);
  EXPECT_EQ(window->GetSamplesTable()->GetModel(), window->GetSamplesModel());
  EXPECT_EQ(window->GetSamplesTable()->GetTable()->horizontalHeader()->objectName(), "tableWidgetSamples");
  EXPECT_FALSE(window->HasData());
  EXPECT_FALSE(window->IsEmpty());
  EXPECT_EQ(window->GetStatusText(), "Power Graph: 0 samples (0 ns)");
  // Not connected: nothing started, nothing polled.
  EXPECT_FALSE(window->GetReadTimer()->isActive());
  EXPECT_EQ(window->GetChannelMask(), 1u);
}

// A backlog moves in slices of 10,000 samples per graph and tick, the next
// tick armed while a whole slice went; every plotted point matches the store
// and every average the mean over its window.
TEST_F(PowerGraphWindowTest, SamplesMoveInSlicesWithTheRunningAverage)
{
  struct Case {
    const char* entry;
    int window;
  };
  for (const Case& c : {Case{"10 Samples", 10}, Case{"100 Samples", 100}, Case{"1000 Samples", 1000}}) {
    SCOPED_TRACE(c.entry);
    Started();
    FeedEvenly(Trace(), 25000);
    ChooseAverage(c.entry);
    EXPECT_EQ(window->GetAverageCount(), c.window);
    ASSERT_EQ(Plot()->GetGraphCount(), 2);
    EXPECT_EQ(Plot()->GetGraph(0).name, "Channel 0 [mA]");
    EXPECT_EQ(Plot()->GetGraph(1).name, "Channel 0 Average [mA]");
    EXPECT_EQ(Plot()->GetGraph(1).unit, "mA");
    EXPECT_EQ(Plot()->GetGraph(1).valueType, 135);
    EXPECT_EQ(window->GetSamplesModel()->columnCount(), 4);
    const U64 expected[] = {10000, 20000, 25000};
    for (U64 shown : expected) {
      window->GetWorkTimer()->stop();
      window->OnWorkTimerTimeout();
      EXPECT_EQ(window->GetShownSampleCount(), shown);
      EXPECT_EQ(window->GetAverageProgress(), shown);
      EXPECT_EQ(window->GetWorkTimer()->isActive(), shown % 10000 == 0) << shown;
    }
    ExpectPlotFollowsStore(window, c.window);
    EXPECT_EQ(window->GetStatusText(), "Power Graph: " + FormatDecimalU64(25000, true) + " samples (2.4999 s)");
  }
  // Off: graph 1 and the column go; checked entries follow.
  ChooseAverage("Off");
  EXPECT_EQ(Plot()->GetGraphCount(), 1);
  EXPECT_EQ(window->GetSamplesModel()->columnCount(), 3);
  EXPECT_EQ(CheckedEntries(window->GetAverageMenu()), QStringList{"Off"});
}

TEST_F(PowerGraphWindowTest, AverageChosenBeforeTracingStartsIsPlottedToo)
{
  ChooseAverage("10 Samples");
  EXPECT_EQ(Plot()->GetGraphCount(), 0);
  Started();
  ASSERT_EQ(Plot()->GetGraphCount(), 2);
  FeedEvenly(Trace(), 50);
  TransferAll(window);
  ExpectPlotFollowsStore(window, 10);
}

// Milliampere probes give mA as they are.
TEST_F(PowerGraphWindowTest, MilliampereSamplesArePlottedAsTheyAre)
{
  CDevice::Instance()->PowerUnit.store(kMilliamperes);
  Started();
  Feed(Trace(), {0, 100, 200}, {5, 17, 9});
  ChooseAverage("10 Samples");
  TransferAll(window);
  EXPECT_EQ(Plot()->GetGraph(0).GetValueAt(100), 17.0);
  EXPECT_DOUBLE_EQ(Plot()->GetGraph(1).GetValueAt(200), 31.0 / 3);
}

TEST_F(PowerGraphWindowTest, UniformSpacingDrawsSamplesAtTheRate)
{
  Started(20000);
  Feed(Trace(), {0, 30, 95, 140, 260}, {1000, 2000, 3000, 4000, 5000});
  ChooseAverage("10 Samples");
  TransferAll(window);
  EXPECT_EQ(Plot()->GetGraph(0).GetNewestTime(), 260u);
  window->GetUniformSpacingAction()->trigger();
  EXPECT_TRUE(Trace()->uniform);
  EXPECT_EQ(window->GetShownSampleCount(), 0u);
  EXPECT_EQ(Plot()->GetGraph(0).GetCount(), 0);
  EXPECT_TRUE(window->GetWorkTimer()->isActive());
  TransferAll(window);
  // 50 µs apart at 20 kHz, whatever the stamps.
  const CGraph& current = Plot()->GetGraph(0);
  for (I64 i = 0; i < 5; ++i)
    EXPECT_EQ(current.GetValueAt(U64(i) * 50), double(i + 1)) << i;
  EXPECT_EQ(current.GetNewestTime(), 200u);
  EXPECT_EQ(Plot()->GetGraph(1).GetNewestTime(), 200u);
  EXPECT_EQ(window->FindSamplePoint(120), 100u);
  window->GetUniformSpacingAction()->trigger();
  TransferAll(window);
  EXPECT_EQ(Plot()->GetGraph(0).GetNewestTime(), 260u);
  EXPECT_EQ(window->FindSamplePoint(120), 95u);
}

// Time stamps repeat: the second is not stored, so the plot never sees it.
TEST_F(PowerGraphWindowTest, ARepeatedStampIsNotPlotted)
{
  Started();
  U64 raw[] = {Sample(kFirstStamp, 1000), Sample(kFirstStamp, 2000), Sample(kFirstStamp + 100, 3000)};
  window->OnDeviceReadPowerTraceDone(10000, 3, raw);
  EXPECT_EQ(PowerTrace_GetCount(Trace()), 2);
  EXPECT_TRUE(window->GetWorkTimer()->isActive());
  TransferAll(window);
  EXPECT_EQ(Plot()->GetGraph(0).GetValueAt(0), 1.0);
  EXPECT_EQ(Plot()->GetGraph(0).GetValueAt(100), 3.0);
}

TEST_F(PowerGraphWindowTest, AStoreOfOneZeroSampleShowsNothing)
{
  Started();
  Feed(Trace(), {0}, {0});
  ASSERT_EQ(Trace()->samples.Count, 1);
  TransferAll(window);
  EXPECT_FALSE(window->HasData());
  EXPECT_EQ(window->GetShownSampleCount(), 0u);
  EXPECT_EQ(Plot()->GetGraph(0).GetCount(), 0);
  EXPECT_EQ(window->GetSamplesTable()->GetRowCount(), 0);
  EXPECT_EQ(window->GetStatusText(), "Power Graph: 0 samples (0 ns)");
  EXPECT_EQ(ExportLines(window, m_dir), QStringList{"Index,Time,Channel 0 [mA]"});
  // No data: the cursor stays.
  QSignalSpy times(window, &CWindow::TimeSelected);
  window->SetCursorPosX(500, true, true);
  EXPECT_EQ(times.count(), 0);
}

TEST_F(PowerGraphWindowTest, CsvHasTheSampleTimesInSecondsAndCurrentsInMilliamperes)
{
  Started();
  Feed(Trace(), {0, 100, 250}, {1234, 12346, 19200});
  TransferAll(window);
  EXPECT_EQ(ExportLines(window, m_dir), (QStringList{"Index,Time,Channel 0 [mA]", "0,0.000000,1.234",
                                                     "1,0.000100,12.346", "2,0.000250,19.200"}));
  ChooseAverage("10 Samples");
  EXPECT_EQ(ExportLines(window, m_dir),
            (QStringList{"Index,Time,Channel 0 [mA],Channel 0 Average [mA]", "0,0.000000,1.234,1.234",
                         "1,0.000100,12.346,6.790", "2,0.000250,19.200,10.927"}));
}

// The floating panel averages the samples after T − span up to T, T the
// last sample's time; "Off" hides it.
TEST_F(PowerGraphWindowTest, TimeAverageOverTheChosenSpan)
{
  Started();
  FeedEvenly(Trace(), 300);  // 0 ... 29.9 ms
  struct Case {
    const char* entry;
    const char* title;
    I64 first;  // of the samples averaged
  };
  for (const Case& c : {Case{"1 ms", "1 ms Average", 290}, Case{"20 ms", "20 ms Average", 100},
                        Case{"1 s", "1 s Average", 1}}) {
    SCOPED_TRACE(c.entry);
    ChooseTimeAverage(c.entry);
    EXPECT_EQ(CheckedEntries(window->GetTimeAverageMenu()), QStringList{c.entry});
    EXPECT_EQ(window->GetAverageTitleLabel()->text(), c.title);
    EXPECT_TRUE(window->GetAverageFrame()->isVisible());
    EXPECT_EQ(window->GetAverageValueLabel()->text(), QString::number(DirectMean(Trace(), c.first, 299), 'f', 3));
  }
  ChooseTimeAverage("Off");
  EXPECT_EQ(window->GetTimeAverage(), 0);
  EXPECT_FALSE(window->GetAverageFrame()->isVisible());
  // Halted with the mouse away from the plot: still the last sample's time.
  CDevice::Instance()->Halted.store(true);
  EXPECT_EQ(window->GetAverageEndTime(), 29900u);
}

// The average readout and the plot's legend never cover each other: in a
// narrow dock, with both graphs in the legend, after the legend is dragged
// onto the readout, and wide again.
TEST_F(PowerGraphWindowTest, TheReadoutKeepsClearOfTheLegend)
{
  Started();
  ChooseAverage("10 Samples");
  QFrame* legend = Plot()->GetLegend();
  QFrame* readout = window->GetAverageFrame();
  const auto rects = [&] {
    QApplication::processEvents();
    return std::make_pair(QRect(legend->mapTo(Plot(), QPoint(0, 0)), legend->size()), readout->geometry());
  };
  struct Size {
    int width;
    int height;
  };
  for (const Size& size : {Size{240, 260}, Size{320, 300}, Size{420, 260}, Size{800, 500}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    window->resize(size.width, size.height);
    const auto r = rects();
    ASSERT_TRUE(legend->isVisible());
    ASSERT_TRUE(readout->isVisible());
    EXPECT_FALSE(r.first.intersects(r.second)) << "legend " << r.first.x() << "," << r.first.y() << " "
                                               << r.first.width() << "x" << r.first.height() << ", readout "
                                               << r.second.x() << "," << r.second.y() << " " << r.second.width()
                                               << "x" << r.second.height();
    EXPECT_TRUE(Plot()->rect().contains(r.second));
  }
  // The legend dragged to the top left, where the readout sits.
  legend->move(0, 0);
  const auto r = rects();
  EXPECT_FALSE(r.first.intersects(r.second));
}

// The plot's cursor, the table's row and other windows' times follow one
// another; TimeSelected carries ns and never echoes back.
TEST_F(PowerGraphWindowTest, CursorTableAndOtherWindowsFollowOneAnother)
{
  Started();
  FeedEvenly(Trace(), 1000);
  TransferAll(window);
  CTableWidget* table = window->GetSamplesTable();
  window->GetTabWidget()->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_GT(table->GetVisibleRowCount(), 5);
  QSignalSpy times(window, &CWindow::TimeSelected);

  window->SetCursorPosX(25030, true, true);
  EXPECT_EQ(Plot()->GetCursorTime(), 25030.0);
  ASSERT_EQ(times.count(), 1);
  EXPECT_EQ(times.takeFirst().at(0).toULongLong(), 25030000u);
  EXPECT_TRUE(RowShown(table, 250)) << table->GetTopRow();

  // A foreign time moves both and is not sent on.
  window->OnTimeSelected(7100000);
  EXPECT_EQ(Plot()->GetCursorTime(), 7100.0);
  EXPECT_TRUE(RowShown(table, 71)) << table->GetTopRow();
  EXPECT_EQ(times.count(), 0);

  // A row of the table moves the plot's cursor and is announced.
  window->OnSampleListRowSelected(420);
  EXPECT_EQ(Plot()->GetCursorTime(), 42000.0);
  ASSERT_EQ(times.count(), 1);
  EXPECT_EQ(times.takeFirst().at(0).toULongLong(), 42000000u);
  window->OnSampleListRowSelected(5000);
  EXPECT_EQ(times.count(), 0);
  // The time sent goes round to the window unanswered.
  QObject::connect(window, &CWindow::TimeSelected, window, &CPowerGraphWindow::OnTimeSelected);
  window->SetCursorPosX(300, false, true);
  EXPECT_TRUE(RowShown(table, 71)) << table->GetTopRow();
  EXPECT_FALSE(RowShown(table, 3)) << table->GetTopRow();
}

// Which events clear the graph under which clear event.
TEST_F(PowerGraphWindowTest, DeviceEventsClearByTheClearEvent)
{
  struct Case {
    const char* what;
    CLEAR_EVENTS clearEvent;
    std::function<void(CPowerGraphWindow*)> event;
    bool cleared;
  };
  const auto reset = [](int mode) {
    return [mode](CPowerGraphWindow* w) { w->OnDeviceResetDone(0x1000, RESET_MODES(mode)); };
  };
  const auto resume = [](RESUME_MODES mode) { return [mode](CPowerGraphWindow* w) { w->OnDeviceResumeDone(mode); }; };
  const auto runTo = [](CPowerGraphWindow* w) { w->OnDeviceRunToSymbolDone(0x2468); };
  const Case cases[] = {
    {"reset 0, on resume", CLEAR_ON_RESUME, reset(0), true},
    {"reset 0, on reset", CLEAR_ON_RESET, reset(0), true},
    {"reset 0, never", CLEAR_NEVER, reset(0), false},
    {"reset 2, on reset", CLEAR_ON_RESET, reset(2), true},
    {"reset 3, on reset", CLEAR_ON_RESET, reset(3), false},
    {"reset 5, on resume", CLEAR_ON_RESUME, reset(5), false},
    {"resume 0, on resume", CLEAR_ON_RESUME, resume(GO_USER), true},
    {"resume 0, on reset", CLEAR_ON_RESET, resume(GO_USER), false},
    {"resume 1, on resume", CLEAR_ON_RESUME, resume(GO_RUN_TO), false},
    {"run-to, on resume", CLEAR_ON_RESUME, runTo, true},
    {"run-to, on reset", CLEAR_ON_RESET, runTo, true},
    {"run-to, never", CLEAR_NEVER, runTo, false},
    {"project closed, never", CLEAR_NEVER, [](CPowerGraphWindow* w) { w->OnProjectFileClosed("a.tproj"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Started();
    FeedEvenly(Trace(), 20);
    TransferAll(window);
    window->SetClearEvent(c.clearEvent);
    c.event(window);
    EXPECT_EQ(PowerTrace_GetCount(Trace()), c.cleared ? 0 : 20);
    EXPECT_EQ(Plot()->GetGraph(0).GetCount() == 0, c.cleared);
    EXPECT_EQ(window->GetShownSampleCount(), c.cleared ? 0u : 20u);
  }
  EXPECT_EQ(window->GetRunToPC(), 0x2468u);

  // A refused start clears and stops polling and repainting.
  FeedEvenly(Trace(), 20);
  window->GetReadTimer()->start();
  window->GetRepaintTimer()->start();
  window->OnDeviceStartPowerTraceFailed(1, 10000, 2, 1);
  EXPECT_EQ(PowerTrace_GetCount(Trace()), 0);
  EXPECT_FALSE(window->GetReadTimer()->isActive());
  EXPECT_FALSE(window->GetRepaintTimer()->isActive());
}

// Five empty reads with the target gone pause polling at the sixth answer;
// samples in between start the count again; a read without buffer adds nothing.
TEST_F(PowerGraphWindowTest, EmptyReadsPausePolling)
{
  Started();
  U64 buffer[2] = {Sample(kFirstStamp, 700), Sample(kFirstStamp + 100, 800)};
  const auto arm = [this] {
    window->GetReadTimer()->start();
    window->GetRepaintTimer()->start();
  };
  arm();
  for (int i = 0; i < 4; ++i)
    window->OnDeviceReadPowerTraceDone(10000, 0, buffer);
  window->OnDeviceReadPowerTraceDone(10000, 2, buffer);
  for (int i = 0; i < 5; ++i)
    window->OnDeviceReadPowerTraceDone(10000, 0, buffer);
  EXPECT_TRUE(window->GetReadTimer()->isActive()) << "five empty reads in a row so far";
  window->OnDeviceReadPowerTraceDone(10000, 0, buffer);
  EXPECT_FALSE(window->GetReadTimer()->isActive());
  EXPECT_FALSE(window->GetRepaintTimer()->isActive());
  EXPECT_EQ(PowerTrace_GetCount(Trace()), 2);
  window->OnDeviceReadPowerTraceDone(10000, 2, nullptr);
  EXPECT_EQ(PowerTrace_GetCount(Trace()), 2);
}

// A full store stops the polling: the read timer is not started again.
TEST_F(PowerGraphWindowTest, AFullStoreStopsPolling)
{
  window->SetPreference(PREF_MAX_POWER_SAMPLES, 30);
  EXPECT_EQ(Trace()->maxCount, 30u);
  Started();
  FeedEvenly(Trace(), 29);
  window->OnReadTimerTimeout();
  EXPECT_TRUE(window->GetReadTimer()->isActive());
  window->GetReadTimer()->stop();
  Feed(Trace(), {2900}, {5});
  EXPECT_TRUE(PowerTrace_IsFull(Trace()));
  window->OnReadTimerTimeout();
  EXPECT_FALSE(window->GetReadTimer()->isActive());
  window->SetPreference(VAR_POWER_SAMPLING_SPEED, 5);
  EXPECT_EQ(Trace()->maxCount, 30u);
}

// The frequency box edits the system variable; the probe's own rate and the
// variable's echo do not.
TEST_F(PowerGraphWindowTest, FrequencyBoxAndSystemVariable)
{
  QStringList edits;
  TestCommandWindow commands([&edits](int n) {
    if (n == kEditSysVar)
      edits << GetCommandArgs(n).join('|');
  });
  QComboBox* box = Plot()->GetSampleFreqBox();
  box->setCurrentIndex(box->findText("20 kHz"));
  ASSERT_EQ(edits.size(), 1);
  EXPECT_TRUE(edits[0].startsWith("VAR_POWER_SAMPLING_SPEED|20 kHz")) << edits[0].toStdString();
  edits.clear();
  // The main window's answer to the edit: the box shows it already.
  SysVarSetValue(GetSysVar(VAR_POWER_SAMPLING_SPEED), 12500, false);
  window->OnSysVarChanged(VAR_POWER_SAMPLING_SPEED, 12500);
  EXPECT_EQ(box->currentText(), "12.5 kHz");
  EXPECT_TRUE(edits.isEmpty()) << edits.join('\n').toStdString();
  // The probe runs at 10 kHz instead.
  Started(10000);
  EXPECT_EQ(box->currentText(), "10 kHz");
  EXPECT_EQ(Trace()->rateHz, 10000u);
  EXPECT_EQ(GetPrefValue(VAR_POWER_SAMPLING_SPEED), 12500);
  EXPECT_TRUE(edits.isEmpty()) << edits.join('\n').toStdString();
  // A rate outside the list leaves the box alone; no choice reads 0.
  window->SetSamplingFreq(12345);
  EXPECT_EQ(window->GetSamplingFreq(), 10000);
  box->setCurrentIndex(-1);
  EXPECT_EQ(window->GetSamplingFreq(), 0);
}

struct UserSettingCase {
  const char* name;
  const char* value;
  int tab;
  int freq;
  CLEAR_EVENTS clearEvent;
};

// The window's items of the user file, read and written.
TEST_F(PowerGraphWindowTest, UserFileItems)
{
  EXPECT_EQ(window->GetUserSettings().mid(window->GetUserSettings().size() - 3),
            (QList<int>{WUS_VISIBLE_TAB, WUS_SAMPLING_FREQ, WUS_CLEAR_EVENT}));
  const UserSettingCase cases[] = {
    {"VisibleTab", "1", 1, 10000, CLEAR_ON_RESUME},      {"VisibleTab", "7", 1, 10000, CLEAR_ON_RESUME},
    {"SamplingFreq", "20 kHz", 1, 20000, CLEAR_ON_RESUME}, {"SamplingFreq", "12.5 kHz", 1, 12500, CLEAR_ON_RESUME},
    {"SamplingFreq", "fast", 1, 12500, CLEAR_ON_RESUME},   {"ClearEvent", "NEVER", 1, 12500, CLEAR_NEVER},
    {"ClearEvent", "RESET", 1, 12500, CLEAR_ON_RESET},     {"ClearEvent", "never", 1, 12500, CLEAR_ON_RESUME},
    {"VisibleTab", "0", 0, 12500, CLEAR_ON_RESUME},
  };
  for (const UserSettingCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_TRUE(window->SetUserSetting(c.name, c.value));
    EXPECT_EQ(window->GetTabWidget()->currentIndex(), c.tab);
    EXPECT_EQ(window->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), c.tab);
    EXPECT_EQ(window->GetSamplingFreq(), c.freq);
    EXPECT_EQ(window->GetClearEvent(), c.clearEvent);
  }
  EXPECT_FALSE(window->SetUserSetting("SampleFreq", "1 kHz"));
  window->SetUserSetting("ClearEvent", "RESET");
  window->SetUserSetting("VisibleTab", "1");
  const QString line = window->WriteUserSettings(nullptr);
  EXPECT_TRUE(line.endsWith("VisibleTab=1, SamplingFreq=12.5 kHz, ClearEvent=RESET")) << line.toStdString();
  EXPECT_EQ(window->GetUserSetting("ClearEvent"), WUS_CLEAR_EVENT);
  EXPECT_EQ(window->GetUserSettingName(WUS_SAMPLING_FREQ), "SamplingFreq");
}

TEST_F(PowerGraphWindowTest, DefaultExportPathAndDirectory)
{
  const QString name = "Tarsus_PowerGraph_" + FormatDateYYMMDD(QDate::currentDate()) + ".csv";
  EXPECT_EQ(CPowerGraphWindow::GetDefaultExportFileName(), name);
  EXPECT_EQ(window->GetDefaultDir(), m_dir.path());
  EXPECT_EQ(window->GetDefaultExportPath(), m_dir.filePath(name));
  EXPECT_FALSE(QFile::exists(m_dir.filePath(name))) << "the test file is removed again";

  // A directory under a regular file cannot hold it: the bare name.
  QFile blocker(m_dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QStringList group{QStringLiteral("AppData"), QStringLiteral("PowerGraph")};
  m_host.reset();  // writes its directory back
  SetSetting(group, "DefaultDir", m_dir.filePath("file/sub"));
  m_host = std::make_unique<PowerGraphHost>();
  window = m_host->window;
  EXPECT_EQ(window->GetDefaultExportPath(), name);
  // Without a directory, the home directory, which the window then keeps.
  m_host.reset();
  SetSetting(group, "DefaultDir", QString());
  m_host = std::make_unique<PowerGraphHost>();
  window = m_host->window;
  EXPECT_EQ(window->GetDefaultDir(), QDir::homePath());
  m_host.reset();
  EXPECT_EQ(GetSetting(group, "DefaultDir").toString(), QDir::homePath());
  m_host = std::make_unique<PowerGraphHost>();
  window = m_host->window;
}

// Bars one and a half times the window font's pixel size, at least 23; the
// tab bar lowered by h - trunc(0.8 h).
TEST_F(PowerGraphWindowTest, FontsSetTheBarHeights)
{
  const struct {
    int pixels;
    int height;
    int top;
  } cases[] = {{9, 23, 5}, {12, 23, 5}, {20, 30, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    QFont font = QApplication::font();
    font.setPixelSize(c.pixels);
    window->SetFont(FONT_APP, font);
    EXPECT_EQ(window->GetTabWidget()->maximumHeight(), c.height);
    EXPECT_EQ(window->GetTabBarFrame()->maximumHeight(), c.height);
    EXPECT_EQ(window->GetToolBar()->maximumHeight(), c.height);
    EXPECT_TRUE(window->GetTabWidget()->styleSheet().contains(QString("top:%1px").arg(c.top)));
    EXPECT_EQ(Plot()->font().pixelSize(), c.pixels);
  }
  // The value and unit in the monospaced font at twice its size.
  const QFont mono = GetFont(FONT_APP_MONO);
  const QFont shown = window->GetAverageValueLabel()->font();
  if (mono.pointSizeF() > 0) {
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), 2 * mono.pointSizeF());
  }
  EXPECT_EQ(window->GetAverageUnitLabel()->font(), shown);
}

// Ctrl+Tab turns the page; a plot key the main window has too reaches the
// plot's action alone while the window has the focus.
TEST_F(PowerGraphWindowTest, KeysReachThePage)
{
  m_host.reset();
  QMainWindow main;
  main.setObjectName("MainWindow");
  main.setCentralWidget(new QWidget);
  auto* dock = new CDockWindow(&main);
  dock->setObjectName("Power Graph");
  window = CPowerGraphWindow::Instance(dock);
  dock->setWidget(window);
  dock->setFocusProxy(window);
  main.addDockWidget(Qt::BottomDockWidgetArea, dock);
  auto* mainFitWidth = new QAction(&main);
  mainFitWidth->setShortcut(QKeySequence("Ctrl+W"));
  main.addAction(mainFitWidth);
  main.resize(900, 700);
  main.show();
  QApplication::setActiveWindow(&main);
  Started();
  FeedEvenly(Trace(), 100);
  TransferAll(window);
  window->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), Plot()->GetCanvas())
    << "the window passes its focus to the page, not to "
    << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
    << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");

  QtMessages messages;
  QSignalSpy plotFit(Plot()->actionFitWidth, &QAction::triggered);
  QSignalSpy mainFit(mainFitWidth, &QAction::triggered);
  QTest::keyClick(Plot()->GetCanvas(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(plotFit.count(), 1);
  EXPECT_EQ(mainFit.count(), 0);
  EXPECT_FALSE(messages.Texts().join('\n').contains("Ambiguous")) << messages.Texts().join('\n').toStdString();

  QTest::keyClick(Plot()->GetCanvas(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(window->GetTabWidget()->currentIndex(), 1);
  EXPECT_TRUE(window->GetSamplesTable()->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == window->GetSamplesTable());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(window->GetTabWidget()->currentIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), Plot()->GetCanvas());
  delete window;
  window = nullptr;
}

// ---- On the simulated target ----

class PowerGraphTarget : public device_test::TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(m_dir.isValid());
    BindFreshSysVars();
    SetSetting({QStringLiteral("AppData"), QStringLiteral("PowerGraph")}, QStringLiteral("DefaultDir"), m_dir.path());
    ASSERT_NO_FATAL_FAILURE(Start(kProgram, kDevice, KESTREL_CORE_CORTEX_M4));
    // Periods come out exact.
    KESTREL_SIM_SetUnpaced(1);
  }
  void TearDown() override
  {
    m_host.reset();
    CPowerTraceDataModel::SetAverageCount(0);
    TargetTest::TearDown();
  }

  using Completion = device_test::RecordingListener::Completion;

  size_t Completions(U32 type) const
  {
    return size_t(std::count_if(events.completions.begin(), events.completions.end(),
                                [type](const Completion& c) { return c.type == type; }));
  }
  const Completion* LastCompletion(U32 type) const
  {
    for (auto it = events.completions.rbegin(); it != events.completions.rend(); ++it) {
      if (it->type == type)
        return &*it;
    }
    return nullptr;
  }

  // Shown, then opened as the main window opens it: tracing starts.
  void Open()
  {
    m_host = std::make_unique<PowerGraphHost>();
    window = m_host->window;
    const size_t starts = Completions(JT_START_POWER_TRACE);
    window->OnOpened();
    DeliverUntil([&] { return Completions(JT_START_POWER_TRACE) > starts; });
  }
  // One read as the read timer's tick makes it, with its completion; false
  // when the tick scheduled none.
  bool ReadOnce()
  {
    const size_t reads = Completions(JT_READ_POWER_TRACE);
    window->GetReadTimer()->stop();
    window->OnReadTimerTimeout();
    if (!window->GetReadTimer()->isActive())
      return false;
    DeliverUntil([&] { return Completions(JT_READ_POWER_TRACE) > reads; });
    return true;
  }
  void Continue()
  {
    const int resumes = events.Count("ResumeDone(");
    ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
    DeliverUntil([&] { return events.Count("ResumeDone(") > resumes; });
  }
  void Halt()
  {
    const int halts = events.Count("HaltDone(");
    ASSERT_EQ(device->HaltAsync(), 0u);
    DeliverUntil([&] { return events.Count("HaltDone(") > halts; });
  }
  // Runs to the address, then reads what the probe holds.
  void RunTo(U32 address)
  {
    const int halts = events.Count("HaltDone(");
    ASSERT_EQ(device->RunToAsync(address), 0u);
    DeliverUntil([&] { return events.Count("HaltDone(") > halts; });
    ASSERT_EQ(Pc(), address);
    while (ReadOnce() && LastCompletion(JT_READ_POWER_TRACE)->res0 > 0) {
    }
  }

  QTemporaryDir m_dir;
  POWER_TRACE* Trace() const { return window->GetPowerTrace(); }

  std::unique_ptr<PowerGraphHost> m_host;
  CPowerGraphWindow* window = nullptr;
};

// Opened on the connected target, the window traces channel 0 at 10 kHz
// until the store holds PREF_MAX_POWER_SAMPLES samples, where polling stops.
// The demo's busy and sleeping phases give the stand-in's run and sleep
// currents, sample by sample 100 µs apart, in the plot, the table's CSV, the
// running average and the time average. Then 12.5 kHz, which the probe does
// not offer: it runs at 10 kHz, which the box shows while the variable keeps
// 12500.
TEST_F(PowerGraphTarget, TracesTheRunningTargetUpToTheSampleLimit)
{
  QStringList edits;
  TestCommandWindow commands([&edits](int n) {
    if (n == kEditSysVar)
      edits << GetCommandArgs(n).join('|');
  });
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto* start = LastCompletion(JT_START_POWER_TRACE);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->status, 0u) << "done";
  EXPECT_EQ(start->arg0, 1u) << "channel mask";
  EXPECT_EQ(start->arg1, 10000u);
  EXPECT_EQ(Trace()->rateHz, 10000u);
  ASSERT_EQ(window->GetGraphWidget()->GetGraphCount(), 1);
  EXPECT_EQ(window->GetGraphWidget()->GetGraph(0).name, "Channel 0 [mA]");

  SysVarSetValue(GetSysVar(PREF_MAX_POWER_SAMPLES), 1000, false);
  window->SetPreference(PREF_MAX_POWER_SAMPLES, 1000);
  ASSERT_NO_FATAL_FAILURE(Continue());
  int ticks = 0;
  while (ticks < 100000 && ReadOnce())
    ++ticks;
  const I64 count = PowerTrace_GetCount(Trace());
  EXPECT_EQ(count, 1000);
  EXPECT_FALSE(window->GetReadTimer()->isActive());
  const U64 next = device->NextJobId();
  window->OnReadTimerTimeout();
  EXPECT_EQ(device->NextJobId(), next) << "no read once full";
  ASSERT_NO_FATAL_FAILURE(Halt());
  TransferAll(window);

  int sleeping = 0;
  int busy = 0;
  int apart = 0;
  for (I64 i = 0; i < count; ++i) {
    const U32 value = PowerTrace_GetSample(Trace(), i);
    EXPECT_GE(value, kSleepCurrent);
    EXPECT_LE(value, kBusyCurrent);
    sleeping += value == kSleepCurrent;
    busy += value == kBusyCurrent;
    apart += PowerTrace_GetSampleTime(Trace(), i) == i * 100;
  }
  EXPECT_GT(sleeping, 100);
  EXPECT_GT(busy, 100);
  EXPECT_EQ(apart, count) << "100 µs apart from 0";
  EXPECT_EQ(window->GetGraphWidget()->GetGraph(0).minValue, 1.2);
  EXPECT_EQ(window->GetGraphWidget()->GetGraph(0).maxValue, 19.2);
  ExpectPlotFollowsStore(window, 0);

  QStringList lines = ExportLines(window, m_dir);
  ASSERT_EQ(lines.size(), count + 1);
  EXPECT_EQ(lines[0], "Index,Time,Channel 0 [mA]");
  EXPECT_EQ(lines[1], "0,0.000000," + QString::number(PowerTrace_GetSample(Trace(), 0) / 1000.0, 'f', 3));
  EXPECT_EQ(lines[2].section(',', 1, 1), "0.000100");

  MenuEntry(window->GetAverageMenu(), "10 Samples")->trigger();
  TransferAll(window);
  ExpectPlotFollowsStore(window, 10);
  lines = ExportLines(window, m_dir);
  EXPECT_EQ(lines[0], "Index,Time,Channel 0 [mA],Channel 0 Average [mA]");
  EXPECT_EQ(lines[count].split(',').size(), 4);
  EXPECT_EQ(lines[count].section(',', 3, 3), QString::number(RunningMean(Trace(), count - 1, 10), 'f', 3));

  // 100 ms reach back to the first sample: the samples after it up to the last.
  MenuEntry(window->GetTimeAverageMenu(), "100 ms")->trigger();
  EXPECT_EQ(window->GetAverageValueLabel()->text(), QString::number(DirectMean(Trace(), 1, count - 1), 'f', 3));
  MenuEntry(window->GetTimeAverageMenu(), "50 ms")->trigger();
  EXPECT_EQ(window->GetAverageValueLabel()->text(),
            QString::number(DirectMean(Trace(), count - 500, count - 1), 'f', 3));

  const size_t starts = Completions(JT_START_POWER_TRACE);
  SysVarSetValue(GetSysVar(VAR_POWER_SAMPLING_SPEED), 12500, false);
  window->OnSysVarChanged(VAR_POWER_SAMPLING_SPEED, 12500);
  DeliverUntil([&] { return Completions(JT_START_POWER_TRACE) > starts; });
  EXPECT_EQ(LastCompletion(JT_START_POWER_TRACE)->arg1, 12500u);
  EXPECT_EQ(window->GetGraphWidget()->GetSampleFreqBox()->currentText(), "10 kHz");
  EXPECT_EQ(GetPrefValue(VAR_POWER_SAMPLING_SPEED), 12500);
  EXPECT_EQ(Trace()->rateHz, 10000u);
  EXPECT_EQ(PowerTrace_GetCount(Trace()), 0) << "a new rate starts afresh";
  EXPECT_TRUE(edits.isEmpty()) << edits.join('\n').toStdString();
}

// Reads answered while the target stands at the stop of a run to the
// break-at symbol hold what ran up to it: clear-on-reset drops them,
// clear-on-resume keeps them.
TEST_F(PowerGraphTarget, ReadsAtARunToStop)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  const U32 idle = Sym("idle_step");
  OnDeviceThread([&] { device->Config.Params[DEV_CONFIG_BREAK_AT_SYMBOL_ADDR] = idle; });
  // Into the loop first; each case then runs one pass of it, which sleeps
  // and works for a few ms.
  ASSERT_NO_FATAL_FAILURE(RunTo(idle));
  struct Case {
    CLEAR_EVENTS clearEvent;
    bool kept;
  };
  for (const Case& c : {Case{CLEAR_ON_RESUME, true}, Case{CLEAR_ON_RESET, false}}) {
    SCOPED_TRACE(c.clearEvent);
    window->SetClearEvent(c.clearEvent);
    // The read under way as the target stopped: what the probe holds just
    // before the window's answer to the stop flushes it, handed to the
    // window after that answer as the read's completion.
    std::vector<U64> taken(10000);
    std::atomic<int> takenCount{-1};
    device->SetJobRunHook([&](DEVICE_JOB* job, I64*) {
      if (job->Type == JT_FLUSH_POWER_TRACE && takenCount.load() < 0)
        takenCount.store(device->ReadPowerTrace(U32(taken.size()), taken.data()));
      return false;
    });
    const int stops = events.Count("RunToSymbolDone(");
    ASSERT_EQ(device->RunToAsync(idle), 0u);
    DeliverUntil([&] { return takenCount.load() >= 0 && events.Count("RunToSymbolDone(") > stops; });
    device->SetJobRunHook(nullptr);
    EXPECT_EQ(window->GetRunToPC(), idle);
    EXPECT_EQ(PowerTrace_GetCount(Trace()), 0) << "cleared at the stop";
    EXPECT_GT(takenCount.load(), 10) << "a pass of the main loop";
    window->OnDeviceReadPowerTraceDone(10000, U32(std::max(0, takenCount.load())), taken.data());
    EXPECT_EQ(PowerTrace_GetCount(Trace()), c.kept ? takenCount.load() : 0);
  }
}

}  // namespace tarsus::test::powergraph
