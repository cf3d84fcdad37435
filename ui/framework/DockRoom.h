// Room for a dock shown into an area of the main window. Qt gives a shown
// dock a row of its own beside the others there and takes the room for it
// alike from every row, however short: in a full area the short rows drop to
// their title bars. Such a dock goes as a tab of the longest dock of the area
// instead, which it then fills.
#pragma once

#include <vector>

// The shortest a dock's row may become for a dock to be added beside the
// others (a header, a filter row and a few rows of items).
constexpr int kUsableDockLength = 160;
// The narrowest a dock may become beside others in the top or bottom area:
// a graph or a table with a few columns.
constexpr int kUsableDockWidth = 320;

// A dock's length along its area (heights in the left or right area, widths
// in the top or bottom area) before and after another dock was shown there.
struct DockLengthChange {
  int before;
  int after;
};

// Whether a dock shown into an area left room for every dock there: it got
// at least `usable` pixels, and no dock of the area shrank below that.
bool DockLeftRoom(int shownLength, const std::vector<DockLengthChange>& others, int usable = kUsableDockLength);
