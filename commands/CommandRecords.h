// The static records behind CommandTable.h, for its lookups only.
#pragma once

#include "commands/CommandTable.h"

extern COMMAND_INFO g_CommandRecords[COMMAND_COUNT];
// Stands directly behind the table; every failed lookup yields it.
extern COMMAND_INFO g_EndCommandRecord;
