// The connect and reset mode actions, one per mode, in mode order: the run
// control sets the buttons from them, the Debug handlers read them back.
#pragma once

#include "commands/CommandIds.h"

inline constexpr int kConnectModeActions[] = {kDebugDownloadReset, kDebugAttach, kDebugAttachHalt};
inline constexpr int kResetModeActions[] = {kDebugResetHalt, kDebugResetBreakAtSymbol, kDebugResetRun};
