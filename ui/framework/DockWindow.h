// The dock a debugger window lives in, and where a dock sits among the main
// window's docks: area, column and row, frame position.
#pragma once

#include "core/Types.h"

#include <QDockWidget>
#include <QList>

class CDockWindow : public QDockWidget {
public:
  explicit CDockWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
      : QDockWidget(parent, flags)
  {
  }

  // 22 for a floating dock, else the main window's area of the dock.
  static int GetDockArea(QDockWidget*) { return 0; }
  // The first tabified dock whose x is not negative, or null.
  static QDockWidget* GetVisibleTabSibling(QDockWidget*) { return nullptr; }
  static QList<int> GetRowPositions(int) { return {}; }
  static QList<int> GetColumnPositions(int) { return {}; }
  static int GetRowIndex(int, int) { return -1; }
  static int GetColumnIndex(int, int) { return -1; }
  // The frame position, the visible tab sibling's for a dock tabbed away.
  static int GetFrameX(QDockWidget*) { return 0; }
  static int GetFrameY(QDockWidget*) { return 0; }
};
