// The one way the code profile's filters change: a filter command with its
// argument, whoever asks (check boxes, menus, the filter dialog), so that
// console, scripts and windows take the same path.
#pragma once

#include "core/Types.h"

#include <QString>

// Stores the text as the command's only argument and triggers it: 0, or -1
// when it did not run.
I64 PerformCommandWithText(int command, const QString& text);
