// A user's double click on a widget. QTest sends the widget only the
// double-click event, and QApplication counts its button as held until a
// release comes: without the release every later case of the process would
// find the button down (QApplication::mouseButtons()).
#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>

namespace tarsus::test {

inline void DoubleClick(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
  QTest::mouseDClick(widget, button, modifiers, pos);
  QTest::mouseRelease(widget, button, modifiers, pos);
}

}  // namespace tarsus::test
