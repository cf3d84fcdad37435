// A memory window. The main window keeps one or more ("Memory 1",
// "Memory 2", ...), each named after its dock, and tells which of them is
// the current one, the window that console commands and the name "Memory"
// reach. So far the window has its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

#include <QList>

class CMemoryWindow : public CWindow {
  Q_OBJECT

public:
  // The name is the dock's object name.
  explicit CMemoryWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CMemoryWindow() override;

  // Memory window n of the main window's list; null out of range.
  static CMemoryWindow* GetInstance(int n);
  // The main window's list, in its order; a window leaves it when deleted.
  static void SetInstances(const QList<CMemoryWindow*>& windows);
  // The current memory window; null when none is.
  static CMemoryWindow* GetCurrent();
  static void SetCurrent(CMemoryWindow* window);

  // "Memory" (and its older names) names the current memory window too.
  bool IsMatched(QString input) const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
};
