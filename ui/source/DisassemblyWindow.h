// The disassembly window. What exists of it so far: the address the view has
// been asked to show, which the core support module treats as an item
// boundary when it cuts the items it disassembles, and its steps.
#pragma once

#include "core/Types.h"

class CDisassemblyWindow {
public:
  static void SetShownAddress(U64 address);
  // All ones while no address was asked for.
  static U64 GetShownAddress();

  // One instruction.
  static U32 StepInstAsync();
  // One instruction, over a call at the program counter: a call runs to the
  // instruction after it.
  static U32 StepOverInstAsync();
};
