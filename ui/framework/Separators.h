// Separators for menus and tool bars: a labelled one for a text, a plain
// separator line without.
#pragma once

#include <QString>

class QAction;
class QWidget;

void AddSeparator(QWidget* menuOrToolBar, const QString& text);
void InsertSeparator(QWidget* menuOrToolBar, QAction* before, const QString& text);
