// The memory usage window's arithmetic, free of widgets: the zoom value and
// its scale, the gap list that stands for the address space no region
// covers, and the size classes of region boxes. Scene y is a display
// position: a region's FileOffset plus the height of the gaps at or below it.
#pragma once

#include "core/Types.h"

#include <vector>

namespace MemUsage {

// Pixels kept free above and below the viewport.
constexpr int kMargin = 14;
// The zoom slider's range is -kZoomLimit to kZoomLimit.
constexpr int kZoomLimit = 0x7FFFFFFF;
// Twenty steps from 0 to either end.
constexpr int kZoomStep = 0x6666666;
// A gap is this many pixels high on screen.
constexpr double kGapPixels = 25.0;

// Bytes per pixel of a zoom value: 0.01 to about 32,690.
double ZoomToScale(int zoom);
// The zoom value of a scale, clamped to the slider's range before the
// conversion (a scale outside it would leave the int range); 0 gives
// kZoomLimit - 1.
int ScaleToZoom(double bytesPerPixel);

// The zoom value steps slider steps further out (negative: in), kept in
// the slider's range.
int ZoomStepped(int zoom, int steps);
// The zoom of a pinch that started at startZoom and has scaled by factor:
// spreading the fingers zooms in, a fifth of the range per unit of factor.
int PinchZoom(int startZoom, double factor);
// Whether a drag of dx, dy pixels pans the picture: steeper than 70 degrees.
// A flatter one draws a zoom band.
bool IsPanDrag(int dx, int dy);

// The gap height in scene units at a scale: 25 pixels, at least 2 bytes.
double GapHeight(double bytesPerPixel);

// The FileOffsets of the first regions after collapsed gaps, ascending.
class CGapList {
public:
  void Clear() { m_offsets.clear(); }
  // Regions of all lists in start order with FileOffset, Size, Level and
  // GapBefore: a top-level region with GapBefore above the end of the
  // top-level regions before it adds its FileOffset.
  void Build();
  void Add(U64 fileOffset) { m_offsets.push_back(fileOffset); }
  const std::vector<U64>& Offsets() const { return m_offsets; }

  // FileOffset plus the gaps at or below it.
  double DisplayPos(double fileOffset, double gapHeight) const;
  // The inverse: a position inside gap i gives that gap's FileOffset; 0 below all.
  U64 FileOffsetAt(double displayPos, double gapHeight) const;

private:
  std::vector<U64> m_offsets;
};

enum SIZE_CLASSES { SIZE_TALL = 0, SIZE_SMALL = 1, SIZE_TINY = 2 };
// The class of a box heightPixels high carrying textLines lines of label.
int ClassifyHeight(double heightPixels, int textLines, double fontHeight);

}  // namespace MemUsage
