// When the program began, for the start-up figures of the test messages.
#pragma once

#include "core/Types.h"

// Called first thing in main; until then the clock runs from the loading of
// the program's libraries.
void RecordProgramStart();
// Milliseconds since the program began.
I64 GetMsSinceProgramStart();
