// What the windows that list symbol values (globals, locals, watches) have
// in common for the main window: a value found by the identifier their
// selections announce.
#pragma once

#include "ui/framework/Window.h"

class CSymbol;

class CSymbolsWindow : public CWindow {
  Q_OBJECT

public:
  explicit CSymbolsWindow(QWidget* parent = nullptr, const QString& name = QString());
  ~CSymbolsWindow() override;

  // The value with that identifier, or null; owned by the window.
  virtual CSymbol* GetSymbol(U64 id) const = 0;
};
