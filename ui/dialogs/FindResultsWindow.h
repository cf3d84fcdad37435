// The find results window: the places the last search in files found.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

#include <QPoint>

class CFindResultsWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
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
