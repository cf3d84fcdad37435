// The memory map at the size of a large firmware: 100,000 generated symbols
// (functions with a smaller second name at their start, aliases, objects)
// in 64 sections with space between them, and three segments. Loading them
// (add, sort, merge aliases, layout pass), the layout pass alone, and the
// lookups a paint and a hit test make: the floor search by start and by
// FileOffset with the top-level ancestor. Then the memory usage window over
// that map: Update (draw items), a paint at fit-all and at two closer zooms,
// and its hit test.
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>

#include <vector>

namespace tarsus::bench::memmapbench {

constexpr int kSymbols = 100000;
constexpr int kSections = 64;

class Draw {
public:
  U64 Next()
  {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return m_state;
  }

private:
  U64 m_state = 0x9E3779B97F4A7C15ull;
};

struct Generated {
  std::vector<MEMMAP_REGION> sections;
  std::vector<MEMMAP_REGION> symbols;
};

// Symbols laid out one after another in each section; every tenth has an
// alias, every seventh a smaller name at its start, and sections are 64 KB
// apart after their end.
const Generated& Program()
{
  static const Generated generated = [] {
    Generated g;
    Draw draw;
    U64 addr = 0x08000000;
    const int perSection = kSymbols / kSections;
    for (int s = 0; s < kSections; ++s) {
      MEMMAP_REGION section;
      section.Addr = addr;
      section.Id = U32(s + 1);
      section.Type = REGION_TYPE_SECTION;
      for (int i = 0; i < perSection && int(g.symbols.size()) < kSymbols; ++i) {
        MEMMAP_REGION symbol;
        symbol.Addr = addr;
        symbol.Size = 4 + 4 * (draw.Next() % 128);
        symbol.Id = U32(g.symbols.size() + 1);
        symbol.Type = REGION_TYPE_SYMBOL;
        g.symbols.push_back(symbol);
        if (i % 10 == 0 && int(g.symbols.size()) < kSymbols) {
          symbol.Id = U32(g.symbols.size() + 1);
          g.symbols.push_back(symbol);
        } else if (i % 7 == 0 && symbol.Size > 4 && int(g.symbols.size()) < kSymbols) {
          MEMMAP_REGION inner = symbol;
          inner.Size = symbol.Size / 2;
          inner.Id = U32(g.symbols.size() + 1);
          g.symbols.push_back(inner);
        }
        addr += symbol.Size;
      }
      section.Size = addr - section.Addr;
      g.sections.push_back(section);
      addr += 0x10000;
    }
    return g;
  }();
  return generated;
}

void LoadMap()
{
  MemMap_Free();
  MemMap_Init();
  const Generated& g = Program();
  for (const MEMMAP_REGION& r : g.sections)
    MemMap_AddRegion(&r, nullptr);
  for (const MEMMAP_REGION& r : g.symbols)
    MemMap_AddRegion(&r, nullptr);
  for (int type : {REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}) {
    MEMMAP_LIST* list = MemMap_GetList(type);
    MemMap_SortRegions(list, MEMMAP_ORDER_START);
    MemMap_RemoveAliases(list);
  }
  MemMap_UpdateLayout();
  MemMap_AddSegment(0x08000000, 0x200000, "FLASH");
  MemMap_AddSegment(0x1FFF0000, 0x10000, "SRAM_L");
  MemMap_AddSegment(0x20000000, 0x30000, "SRAM_U");
}

void Counters(benchmark::State& state)
{
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  state.counters["symbols_in"] = double(Program().symbols.size());
  state.counters["regions"] = double(bounds.Count);
  state.counters["deepest_symbol_level"] = double(MemMap_GetDeepestLevel(REGION_TYPE_SYMBOL));
  state.counters["layout_end_kb"] = double(bounds.LayoutEnd) / 1024;
}

void BM_LoadAndLayout(benchmark::State& state)
{
  Program();
  for (auto _ : state)
    LoadMap();
  Counters(state);
}
BENCHMARK(BM_LoadAndLayout)->Unit(benchmark::kMillisecond);

void BM_LayoutPass(benchmark::State& state)
{
  LoadMap();
  for (auto _ : state)
    MemMap_UpdateLayout();
  Counters(state);
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMillisecond);

// A paint's first step per column and a hit test's: the region at a
// FileOffset and its top-level ancestor.
void BM_FindRegionAndAncestor(benchmark::State& state)
{
  LoadMap();
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  U64 step = 0;
  int sum = 0;
  for (auto _ : state) {
    step += 0x9E3779B97F4A7C15ull;
    const int index = MemMap_FindRegion(REGION_TYPE_SYMBOL, MEMMAP_ORDER_FILE_OFFSET, step % bounds.LayoutEnd);
    int top = -1;
    MemMap_FindRegionsAtLevel(REGION_TYPE_SYMBOL, index, 0, 1, &top);
    sum += top;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FindRegionAndAncestor)->Unit(benchmark::kNanosecond);

void BM_FindRegionByStart(benchmark::State& state)
{
  LoadMap();
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  const U64 span = bounds.HighestEnd - bounds.LowestAddr;
  U64 step = 0;
  int sum = 0;
  for (auto _ : state) {
    step += 0x9E3779B97F4A7C15ull;
    sum += MemMap_FindRegion(REGION_TYPE_ALL, MEMMAP_ORDER_START, bounds.LowestAddr + step % span);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FindRegionByStart)->Unit(benchmark::kNanosecond);

// The window 800 x 600 over the map, fitted to all regions (range 0) or to
// range bytes around the middle of the layout.
CMemoryUsageWindow* Window(U64 range)
{
  LoadMap();
  CMemoryUsageWindow* window = CMemoryUsageWindow::Instance();
  window->resize(800, 600);
  window->show();
  QCoreApplication::processEvents();
  window->Update();
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  if (range == 0)
    window->ScaleToFitAllRegions();
  else
    window->ScaleToFitFile(bounds.LayoutEnd / 2, range);
  return window;
}

void DrawItemCounters(benchmark::State& state, const CMemoryUsageWindow* window)
{
  state.counters["symbol_items"] = double(window->GetDrawItems(REGION_TYPE_SYMBOL).size());
  state.counters["bytes_per_pixel"] = window->GetScale();
}

void BM_WindowUpdate(benchmark::State& state)
{
  CMemoryUsageWindow* window = Window(U64(state.range(0)));
  for (auto _ : state)
    window->Update();
  DrawItemCounters(state, window);
  delete window;
}
BENCHMARK(BM_WindowUpdate)->Arg(0)->Arg(0x40000)->Arg(0x4000)->Unit(benchmark::kMillisecond);

void BM_WindowPaint(benchmark::State& state)
{
  CMemoryUsageWindow* window = Window(U64(state.range(0)));
  QWidget* canvas = window->GetCanvasWidget();
  QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state)
    canvas->render(&image);
  DrawItemCounters(state, window);
  state.counters["groups_drawn"] = double(window->GetDrawnGroups().size());
  delete window;
}
BENCHMARK(BM_WindowPaint)->Arg(0)->Arg(0x40000)->Arg(0x4000)->Unit(benchmark::kMillisecond);

// A hit test under the pointer anywhere on the canvas.
void BM_WindowRegionAt(benchmark::State& state)
{
  CMemoryUsageWindow* window = Window(U64(state.range(0)));
  const QRectF viewport = window->GetViewport();
  U64 step = 0;
  int sum = 0;
  for (auto _ : state) {
    step += 0x9E3779B97F4A7C15ull;
    const QPointF pixel(double(step % 800), viewport.top() + double((step >> 20) % U64(viewport.height())));
    sum += window->RegionAt(window->PixelToScene(pixel)).lastTried;
  }
  benchmark::DoNotOptimize(sum);
  delete window;
}
BENCHMARK(BM_WindowRegionAt)->Arg(0)->Arg(0x4000)->Unit(benchmark::kNanosecond);

}  // namespace tarsus::bench::memmapbench
