// The watch window: the values of the expressions the user watches.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/data/SymbolsWindow.h"

class CWatchWindow : public CSymbolsWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CWatchWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CWatchWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  // Holds no values yet.
  CSymbol* GetSymbol(U64 id) const override;

private:
  explicit CWatchWindow(QWidget* parent);
};
