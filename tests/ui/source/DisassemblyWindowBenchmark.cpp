// The disassembly window over the large generated firmware, 40 rows high,
// offscreen, with labels, source lines and encodings: from the lowest code
// address Page Down to the end of the code and Page Up back, each page with
// the work timer's extensions and its paint. Counters: the mean time of a
// page over the first and the last 200 pages (flat while the table grows),
// the slowest page, the rows, peak memory, and a full repaint of 40 rows.
#include "core/PrefValues.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SourceText.h"
#include "tests/support/CrossTools.h"
#include "ui/source/DisassemblyWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <vector>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

constexpr int kDwbVisibleRows = 40;
constexpr size_t kDwbEdgePages = 200;
constexpr int kDwbRepaints = 200;

QString DwbSource(const QString& path, bool)
{
  static QHash<QString, QString> texts;
  auto it = texts.find(path);
  if (it == texts.end()) {
    QFile file(path);
    it = texts.insert(path, file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
  }
  return *it;
}

bool DwbPref(int id, I64* value)
{
  const bool on = id == PREF_SHOW_ASM_LABELS || id == PREF_SHOW_ASM_SOURCE || id == PREF_SHOW_ENCODINGS_ASM;
  *value = on;
  return on;
}

double DwbPeakMemoryMb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

double DwbMeanMs(std::vector<double>::const_iterator from, std::vector<double>::const_iterator to)
{
  return from == to ? 0.0 : std::accumulate(from, to, 0.0) / static_cast<double>(to - from);
}

double DwbMs(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The work timer's ticks run at once.
void DwbRunWorkTimer(CDisassemblyWindow* window)
{
  while (window->GetWorkTimer()->isActive()) {
    window->GetWorkTimer()->stop();
    window->OnDoWorkTimerTimeout();
  }
}

// One page key, its extensions and its paint (grabbed: the window has no
// screen of its own offscreen); its time in ms.
double DwbPage(CDisassemblyWindow* window, int key)
{
  const auto start = std::chrono::steady_clock::now();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(window->GetEditor(), &press);
  DwbRunWorkTimer(window);
  window->GetEditor()->viewport()->grab();
  return DwbMs(start);
}

void BM_DisasmWindowPagingLargeFirmware(benchmark::State& state)
{
  CORE_PLUGIN_CONFIG config{};
  config.coreId = 0x0E000004;
  std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
  if (Core::Init(&config) != 0 || ElfApi::Load(TARSUS_LARGE_FIRMWARE) != 0) {
    state.SkipWithError("cannot load the large firmware");
    return;
  }
  Core::AnalyzeProgram();
  SetPrefValueReader(DwbPref);
  SetSourcePlainTextSource(DwbSource);
  U64 textStart = ~U64(0), textEnd = 0;
  for (const tarsus::test::RefSection& s : tarsus::test::ReadelfSections(TARSUS_LARGE_FIRMWARE))
    if (s.flags.find('X') != std::string::npos && s.size > 0) {
      textStart = std::min(textStart, s.addr);
      textEnd = std::max(textEnd, s.addr + s.size);
    }

  CDisassemblyWindow* window = CDisassemblyWindow::Instance();
  window->show();
  QWidget* viewport = window->GetEditor()->viewport();
  window->resize(800, window->height() - viewport->height() + (kDwbVisibleRows - 1) * window->GetLineHeight() + 2);
  QApplication::sendPostedEvents();

  std::vector<double> down, up;
  double repaintMs = 0;
  int rowCount = 0;
  for (auto _ : state) {
    ClearDisassemblyCache();
    window->ScrollToAddr(textStart);
    DwbRunWorkTimer(window);
    viewport->grab();
    down.clear();
    up.clear();
    CDisassemblyRows& rows = window->Rows();
    auto bottom = [&rows] { return rows.GetRowAddr(rows.TopRow + kDwbVisibleRows - 1); };
    while (bottom() >= 0 && static_cast<U64>(bottom()) < textEnd)
      down.push_back(DwbPage(window, Qt::Key_PageDown));
    while (rows.TopRow > 0)
      up.push_back(DwbPage(window, Qt::Key_PageUp));
    rowCount = rows.RowCount();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDwbRepaints; ++i) {
      window->Repaint();
      viewport->grab();
    }
    repaintMs = DwbMs(start) / kDwbRepaints;
  }
  const size_t edge = std::min(kDwbEdgePages, down.size());
  state.counters["visible_rows"] = window->GetVisibleRowCount();
  state.counters["pages"] = static_cast<double>(down.size());
  state.counters["rows"] = rowCount;
  state.counters["down_total_s"] = std::accumulate(down.begin(), down.end(), 0.0) / 1000.0;
  state.counters["up_total_s"] = std::accumulate(up.begin(), up.end(), 0.0) / 1000.0;
  state.counters["page_start_ms"] = DwbMeanMs(down.begin(), down.begin() + edge);
  state.counters["page_end_ms"] = DwbMeanMs(down.end() - edge, down.end());
  state.counters["page_max_ms"] = down.empty() ? 0.0 : *std::max_element(down.begin(), down.end());
  state.counters["up_max_ms"] = up.empty() ? 0.0 : *std::max_element(up.begin(), up.end());
  state.counters["repaint_ms"] = repaintMs;
  state.counters["peak_MB"] = DwbPeakMemoryMb();
  delete window;
  SetSourcePlainTextSource(nullptr);
  SetPrefValueReader(nullptr);
  ElfApi::Close();
  Core::Deinit();
}
BENCHMARK(BM_DisasmWindowPagingLargeFirmware)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
