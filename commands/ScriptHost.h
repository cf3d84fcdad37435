// The project-script host. What exists of it so far: its last error text and
// the process-wide flag that a script function has failed.
#pragma once

#include <QString>

namespace KScript {
// The host records a failure of a script function.
void SetLastError(const QString& text);
void ClearError();
bool IsErrorPending();
QString GetLastError();
}  // namespace KScript
