// Text buffers of the utility module. Each thread has its own, so that the
// device thread and the GUI thread never overwrite each other's texts.
#pragma once

#include "core/Types.h"

const U32 kUtilSharedTextBufferSize = 2048;

// The buffer that UTIL_FormatTime and UTIL_HexToStr (without a buffer) share.
char* UtilSharedTextBuffer();
