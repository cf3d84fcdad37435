// The form of a canvas window: a central widget whose grid holds the canvas,
// a vertical scroll bar at its right, a horizontal one below it and a spacer
// in the corner. The window paints the canvas and sets the bars' ranges; it
// sees the canvas's input through its event filter.
#pragma once

#include <initializer_list>

class QMainWindow;
class QObject;
class QScrollBar;
class QWidget;

struct CCanvasForm {
  QWidget* central = nullptr;
  QWidget* canvas = nullptr;
  QScrollBar* vertical = nullptr;
  QScrollBar* horizontal = nullptr;
  QWidget* spacer = nullptr;

  // The form as the window's central widget, with the canvas as its focus
  // proxy; both bars start hidden. The horizontal bar and the spacer go to
  // grid row barRow, so that a window may keep a row between.
  static CCanvasForm Build(QMainWindow* window, int barRow = 1);

  // The filter sees the canvas's events, then those of the other objects.
  void FilterEvents(QObject* filter, std::initializer_list<QObject*> others = {}) const;
};
