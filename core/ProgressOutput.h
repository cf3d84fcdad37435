// The status bar's progress display, as the lower layers report to it. The
// status bar installs it; until then progress reports go nowhere.
#pragma once

#include <QString>

struct PROGRESS_OUTPUT {
  void (*SetProgressMessage)(const QString& text);
  void (*StartProgress)(int minimum, int maximum);
  void (*SetProgressValue)(int value);
  void (*EndProgress)();
};

// The table stays the caller's; null removes it.
void SetProgressOutput(const PROGRESS_OUTPUT* output);

namespace Progress {

void SetMessage(const QString& text);
void Start(int minimum, int maximum);
void SetValue(int value);
void End();

}  // namespace Progress
