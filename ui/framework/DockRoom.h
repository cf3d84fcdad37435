// Room for a dock shown into an area of the main window. Qt gives a shown
// dock a row of its own beside the others there, however many: in a full
// area every row becomes too short to show anything. Such a dock goes as a
// tab of the longest dock of the area instead, which it then fills.
#pragma once

// The shortest a dock's row may become for a dock to be added beside the
// others (a header, a filter row and a few rows of items).
constexpr int kUsableDockLength = 160;
// The narrowest a dock may become beside others in the top or bottom area:
// a graph or a table with a few columns.
constexpr int kUsableDockWidth = 320;

// Whether `rows` docks sharing `areaLength` pixels (heights in the left or
// right area, widths in the top or bottom area) leave room for one more of
// at least `usable` pixels.
bool DockFitsBeside(int areaLength, int rows, int usable = kUsableDockLength);
