// plotgallery PNG: the plot widget in a host window with its tool bar and
// three graphs: a square wave, a random walk, and the supply current the
// simulated probe measures while demo_systick_O0_d5 alternates busy and
// sleeping phases, as the power store holds it. The legend is dragged off
// its corner, the cursor fixed at the plot's centre, the mouse rests on the
// canvas (hover values and both time boxes). Grabs the screen into PNG and
// prints what it shows; exit code 1 when something is missing.
#include "core/PowerTrace.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/Firmware.h"
#include "ui/graphs/GraphWidget.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr U32 kPowerHz = 10000;
constexpr size_t kPowerSamples = 4000;  // 0.4 s of simulated time

void Settle(int ms)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The supply current of the demo on the simulated probe, through the power store.
bool CollectPower(POWER_TRACE* trace)
{
  using namespace tarsus::test;
  const FirmwareVariant* fw = FindFirmware("demo_systick_O0_d5");
  if (!fw)
    return false;
  KESTREL_SIM_SetUnpaced(1);
  char answer[256] = {};
  if (ZEZIDODUZA_Open() != nullptr || ZEZIDODUZA_ExecCommand("device=MK66FN2M0XXX18", answer, sizeof answer) != 0 ||
      ZEZIDODUZA_Connect() != 0 || !DownloadElf(fw->Elf()) || ZEZIDODUZA_Reset() != 0)
    return false;
  KESTREL_POWERTRACE_SETUP setup{};
  setup.SizeOfStruct = sizeof setup;
  setup.ChannelMask = 1;
  setup.SampleFreq = kPowerHz;
  setup.RefSelect = 2;
  setup.EnableCond = 1;
  setup.Flags = KESTREL_POWERTRACE_HIGH_RES;
  if (KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_SETUP, &setup, nullptr) != int(kPowerHz) ||
      KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_START, nullptr, nullptr) < 0 || ZEZIDODUZA_GoEx(0, 1) != 0)
    return false;
  std::vector<uint64_t> samples;
  std::vector<uint64_t> buffer(10000);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (samples.size() < kPowerSamples && std::chrono::steady_clock::now() < until) {
    const int n = KESTREL_POWERTRACE_Read(buffer.data(), uint32_t(buffer.size()));
    if (n > 0)
      samples.insert(samples.end(), buffer.begin(), buffer.begin() + n);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ZEZIDODUZA_Halt();
  KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_STOP, nullptr, nullptr);
  PowerTrace_Init(trace, kPowerSamples);
  PowerTrace_AddSamples(trace, std::min<U64>(samples.size(), kPowerSamples), samples.data());
  return PowerTrace_GetCount(trace) > 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: plotgallery OUT.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  POWER_TRACE power;
  if (!CollectPower(&power)) {
    std::fprintf(stderr, "plotgallery: no power samples from the simulated probe\n");
    return 1;
  }

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Plot"));
  QToolBar* bar = window.addToolBar(QStringLiteral("Graph"));
  auto* plot = new CGraphWidget(&window);
  plot->SetFont(QApplication::font());
  window.setCentralWidget(plot);
  plot->InitToolBar(bar);
  plot->SetSampleFreqList({1000, 10000});
  CGraphWidget::SetComboBoxItems(plot->GetSampleFreqBox(), {QStringLiteral("1 kHz"), QStringLiteral("10 kHz")});
  plot->SetSampleFreq(10000);
  plot->labelDecimals = 3;

  plot->AddGraph(QStringLiteral("Square wave"), 6, QStringLiteral("V"));
  plot->AddGraph(QStringLiteral("Random walk"), 6, QStringLiteral("V"));
  plot->AddGraph(QStringLiteral("Supply current"), 6, QStringLiteral("mA"));
  const I64 count = PowerTrace_GetCount(&power);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> step(-0.08, 0.08);
  double walk = 1.5;
  for (I64 i = 0; i < count; ++i) {
    const U64 t = U64(PowerTrace_GetSampleTime(&power, i));
    plot->GetGraph(0).AddSample(t, (t / 25000) % 2 ? 3.0 : 0.5);
    walk += step(random);
    plot->GetGraph(1).AddSample(t, walk);
    plot->GetGraph(2).AddSample(t, PowerTrace_GetSample(&power, i) / 1000.0);
  }
  window.resize(1100, 600);
  window.move(40, 40);
  window.show();
  Settle(300);
  plot->SetTimeScaleIndex(GraphScale::kFitWidth);
  plot->SetCursorPosition(50);
  Settle(200);

  // The legend dragged by its title bar from the top right corner, with the
  // button held while the mouse moves (QTest's moves carry no buttons).
  QWidget* legend = plot->GetLegend();
  QWidget* canvas = plot->GetCanvas();
  const QPoint title(legend->width() / 2, 4);
  const QPoint from = legend->mapTo(canvas, title);
  const QPoint to = from + QPoint(-120, 60);
  QTest::mousePress(legend, Qt::LeftButton, Qt::NoModifier, title);
  for (int i = 1; i <= 4; ++i) {
    const QPoint at = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
  }
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
  Settle(100);

  // The mouse resting on the canvas a third of the way in.
  const QRect plotRect = plot->GetPlotRect();
  const QPoint rest(plotRect.left() + plotRect.width() / 3, plotRect.center().y());
  QCursor::setPos(plot->GetCanvas()->mapToGlobal(rest));
  QTest::mouseMove(plot->GetCanvas(), rest);
  Settle(400);

  const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "plotgallery: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("power samples=%lld\n", static_cast<long long>(count));
  std::printf("legend=%d,%d\n", legend->x(), legend->y());
  std::printf("cursor=%.0f us\n", plot->GetCursorTime());
  for (int i = 0; i < plot->GetGraphCount(); ++i)
    std::printf("graph %d: %s samples=%.0f min=%g max=%g\n", i, qPrintable(plot->GetGraph(i).name),
                plot->GetGraphStat(i, CGraphWidget::STAT_COUNT), plot->GetGraphStat(i, CGraphWidget::STAT_MIN_VALUE),
                plot->GetGraphStat(i, CGraphWidget::STAT_MAX_VALUE));
  std::fflush(stdout);
  return 0;
}
