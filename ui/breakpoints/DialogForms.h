// What the breakpoint dialogs' forms, built as code, share.
#pragma once

#include <QString>

// The widget with its form's object name, by which tests and styles find it.
template <class Widget>
Widget* Named(Widget* widget, const QString& name)
{
  widget->setObjectName(name);
  return widget;
}
