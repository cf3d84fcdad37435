#include "ui/data/SymbolsWindow.h"

CSymbolsWindow::CSymbolsWindow(QWidget* parent, const QString& name) : CWindow(parent, name) {}

CSymbolsWindow::~CSymbolsWindow() = default;
