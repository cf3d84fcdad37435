// The integer constants every project script knows: the shared named
// constants under their names and older names, the names of the system
// variables and preferences, and the colour and font slots.
#pragma once

#include "core/Types.h"

#include <vector>

struct SCRIPT_CONTEXT;

struct ScriptConstant {
  const char* name;  // static text: the interpreter does not copy it
  U32 value;
};

// In registration order.
const std::vector<ScriptConstant>& GetScriptConstants();
// Adds the constants while the heap has room for each; the number added.
// The ones that do not fit are left out without a message.
int AddScriptConstants(SCRIPT_CONTEXT* ctx, const std::vector<ScriptConstant>& constants);
