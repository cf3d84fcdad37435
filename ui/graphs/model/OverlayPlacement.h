// Where a panel floating over a plot goes so that it keeps clear of another
// one: the power graph's average readout and the plot's legend share the
// plot's top edge, and a narrow dock would lay one over the other. Plain
// rectangle arithmetic in the plot's pixels.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace OverlayPlacement {

// The top-left corner for a panel of `panel` size that wants `wanted` inside
// `area`, at least `gap` pixels clear of `obstacle`: wanted (kept inside the
// area) when that is clear; else the nearest of the places left of, below,
// right of and above the obstacle that lie inside the area; else below the
// obstacle even when that leaves the area. An empty obstacle is no obstacle.
QPoint PlaceClearOf(const QRect& area, const QSize& panel, const QPoint& wanted, const QRect& obstacle, int gap);

}  // namespace OverlayPlacement
