// The find results window: the places the last search in files found.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

#include <QPoint>

class CFindResultsWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CFindResultsWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CFindResultsWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

signals:
  // A result was chosen: its file, position and length.
  void ItemSelected(QString path, QPoint position, int length);

private:
  explicit CFindResultsWindow(QWidget* parent);
};
