// The console's text with every queued entry shown: drained at once on the
// GUI thread, not at the window's pace of 100 entries per period.
#pragma once

#include "ui/console/ConsoleWindow.h"

#include <QMetaObject>
#include <QString>

inline QString DrainedConsoleText()
{
  return CConsoleWindow::GetDrainedText();
}
