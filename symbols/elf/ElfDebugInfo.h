// Queries on the debugging information that the open loaded.
#pragma once

#include "core/Types.h"

struct ELF_FILE;

// Number of compilation units; 0 while an open or close runs.
U32 ELF_GetUnitCount(ELF_FILE* file);
