// One fixed palette for every colour test, set before any colour is cached.
#pragma once

#include <QApplication>
#include <QPalette>

inline void UseTestPalette()
{
  QPalette p = QApplication::palette();
  p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
  p.setColor(QPalette::Window, QColor(0xD0, 0xD2, 0xD4));
  p.setColor(QPalette::Text, QColor(0x10, 0x20, 0x30));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0x90));
  p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFE));
  QApplication::setPalette(p);
}
