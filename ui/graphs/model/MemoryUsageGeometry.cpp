#include "ui/graphs/model/MemoryUsageGeometry.h"

#include "ui/graphs/model/MemoryMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace MemUsage {

namespace {

constexpr double kZoomSpan = 4294967295.0;  // 2^32 - 1
constexpr double kZoomRange = 15.0;         // e^15: the ratio of the largest scale to the smallest

}  // namespace

double ZoomToScale(int zoom)
{
  return 0.01 * std::exp((static_cast<double>(zoom) + kZoomLimit) * kZoomRange / kZoomSpan);
}

int ScaleToZoom(double bytesPerPixel)
{
  if (!(bytesPerPixel > 0))
    return kZoomLimit - 1;
  // Clamped as a scale: the value of a scale outside the slider's range does not fit an int.
  const double s = std::clamp(bytesPerPixel, ZoomToScale(-kZoomLimit), ZoomToScale(kZoomLimit));
  const double zoom = std::log(100.0 * s) * kZoomSpan / kZoomRange - kZoomLimit;
  return static_cast<int>(std::clamp(std::trunc(zoom), -static_cast<double>(kZoomLimit), double(kZoomLimit)));
}

int ZoomStepped(int zoom, int steps)
{
  return static_cast<int>(std::clamp<I64>(I64(zoom) + I64(steps) * kZoomStep, -kZoomLimit, kZoomLimit));
}

int PinchZoom(int startZoom, double factor)
{
  // Clamped before the conversion: a wide pinch would leave the int range.
  const double value = std::trunc(startZoom - (factor - 1) * (kZoomLimit / 5.0));
  return static_cast<int>(std::clamp(value, -double(kZoomLimit), double(kZoomLimit)));
}

bool IsPanDrag(int dx, int dy)
{
  return std::atan2(std::abs(dy), std::abs(dx)) * 57.3248 > 70;
}

double GapHeight(double bytesPerPixel)
{
  return std::max(2.0, kGapPixels * bytesPerPixel);
}

void CGapList::Build()
{
  m_offsets.clear();
  // The three lists merged in start order; only top-level regions end a covered stretch.
  const MEMMAP_LIST* lists[3] = {MemMap_GetList(REGION_TYPE_SEGMENT), MemMap_GetList(REGION_TYPE_SECTION),
                                 MemMap_GetList(REGION_TYPE_SYMBOL)};
  int next[3] = {0, 0, 0};
  U64 coveredEnd = 0;
  bool any = false;
  for (;;) {
    const MEMMAP_REGION* r = nullptr;
    int from = -1;
    for (int t = 0; t < 3; ++t) {
      if (!lists[t] || next[t] >= lists[t]->count)
        continue;
      const MEMMAP_REGION* c = lists[t]->items[next[t]];
      if (!r || c->Addr < r->Addr) {
        r = c;
        from = t;
      }
    }
    if (!r)
      break;
    ++next[from];
    if (r->Level != 0)
      continue;
    if (r->GapBefore && any && r->Addr > coveredEnd &&
        (m_offsets.empty() || m_offsets.back() != r->FileOffset))
      m_offsets.push_back(r->FileOffset);
    coveredEnd = std::max(coveredEnd, r->Addr + r->Size);
    any = true;
  }
}

double CGapList::DisplayPos(double fileOffset, double gapHeight) const
{
  const auto below = std::upper_bound(m_offsets.begin(), m_offsets.end(), fileOffset,
                                      [](double f, U64 g) { return f < static_cast<double>(g); });
  return fileOffset + gapHeight * static_cast<double>(below - m_offsets.begin());
}

U64 CGapList::FileOffsetAt(double displayPos, double gapHeight) const
{
  // Gap i covers [g_i + i * G, g_i + (i + 1) * G); find the first one not wholly below.
  size_t lo = 0;
  size_t hi = m_offsets.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (static_cast<double>(m_offsets[mid]) + static_cast<double>(mid + 1) * gapHeight <= displayPos)
      lo = mid + 1;
    else
      hi = mid;
  }
  double f;
  if (lo < m_offsets.size() && displayPos >= static_cast<double>(m_offsets[lo]) + static_cast<double>(lo) * gapHeight)
    f = static_cast<double>(m_offsets[lo]);
  else
    f = displayPos - static_cast<double>(lo) * gapHeight;
  return f <= 0 ? 0 : static_cast<U64>(f);
}

int ClassifyHeight(double heightPixels, int textLines, double fontHeight)
{
  if (heightPixels >= textLines * fontHeight)
    return SIZE_TALL;
  if (heightPixels >= std::max(1.0, textLines * fontHeight / 3.0))
    return SIZE_SMALL;
  return SIZE_TINY;
}

}  // namespace MemUsage
