// The dock that holds a debugger window in the main window: its own title
// bar look (a focused dock is highlighted), closing through the command
// Window.Close so that the close button, menus, the console and scripts take
// one path, the hosted window's shortcuts, and a size hint from the user
// file. The static operations tell where a dock sits among the main window's
// docks; they find the main window with FindMainWindow and answer 0, -1,
// null or an empty list without one. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QDockWidget>
#include <QList>

class CDockWindow : public QDockWidget {
  Q_OBJECT

public:
  explicit CDockWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // The title bar in the focused or the normal look.
  void ApplyStyleSheet(bool focused);
  bool IsFocused() const { return m_focused; }
  // The least size that still shows the whole title.
  QSize GetTitleSize() const;
  // The hosted window's stored width and height when both are known, else 300 x 300.
  QSize sizeHint() const override;

  // 22 when floating, else the main window's area of the dock (1, 2, 4, 8).
  static int GetDockArea(QDockWidget* dock);
  static QList<QDockWidget*> GetTabifiedDocks(QDockWidget* dock);
  // The tab shown in the dock's place while the dock is tabbed away.
  static QDockWidget* GetVisibleTabSibling(QDockWidget* dock);
  // Every shown CDockWindow of the main window in the area.
  static void GetVisibleDocksInArea(int area, QList<QDockWidget*>& out);
  // The distinct top (rows) or left (columns) edges of the area's visible
  // docks, ascending.
  static QList<int> GetRowPositions(int area);
  static QList<int> GetColumnPositions(int area);
  static int GetRowIndex(int area, int y);
  static int GetColumnIndex(int area, int x);
  // The frame's position, taken from the visible tab sibling while the dock
  // is tabbed away (0 without one).
  static int GetFrameX(QDockWidget* dock);
  static int GetFrameY(QDockWidget* dock);
  // The hosted window's stored user setting; 0 without a CWindow.
  static U32 GetStoredUserSetting(QDockWidget* dock, int id);
  // Whether the style draws anything in a dock's resize handle.
  static bool HasResizeHandleDetail(QWidget* widget);

  static const char* const kNormalStyleSheet;
  static const char* const kFocusedStyleSheet;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  bool m_focused = false;
};
