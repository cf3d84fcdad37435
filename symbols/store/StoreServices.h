// What the symbol store asks of the layers above it: the core support
// module (instruction alignment and length, which addresses hold
// instructions, the function table with its labels) and the call stack (the
// selected frame). Those layers install their answers when they start; until
// then the store answers as the program does without a core plug-in and
// without a call stack.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfLocation.h"

#include <QString>

namespace ElfApi {

// One row of the core module's function table.
struct CoreFunctionRow {
  U64 start = 0;
  I32 labelIndex = -1;
  U8 kind = 0;  // 1 data
};

class CoreServices {
public:
  virtual ~CoreServices() = default;
  // Bytes; 2 until a plug-in says otherwise.
  virtual U32 InstAlignment() const { return 2; }
  virtual U32 MaxInstLength() const { return 0; }
  // The target core support plug-in is initialised.
  virtual bool IsPluginActive() const { return false; }
  // An instruction starts at the address.
  virtual bool IsInstAddr(U32) const { return false; }
  // The row of the function table that covers the address; negative when none.
  virtual I32 FindFunctionIndex(U64) const { return -1; }
  virtual bool GetFunctionRow(I32, CoreFunctionRow*) const { return false; }
  // The row that a label index selects through the label index table; negative when none.
  virtual I32 GetLabelRow(I32) const { return -1; }
  // The row's label name, at most 64 bytes; empty when the row has none or
  // the plug-in gives no names.
  virtual QString GetLabelName(I32) const { return QString(); }
};

class FrameServices {
public:
  virtual ~FrameServices() = default;
  // Program counter of the call stack's selected frame; all ones when none.
  virtual U64 GetCurrFramePC() const { return ~U64(0); }
  // The location with its register-, frame-base- and CFA-relative pieces
  // evaluated in the selected frame; pieces that cannot be evaluated keep a
  // kind that is not memory.
  virtual ELF_SYM_LOC EvalSelectedFrameDataLoc(const ELF_SYM_LOC& loc) const { return loc; }
};

// Installed once by the layer that provides them; null restores the answers
// without a plug-in or call stack. The object must outlive its use.
void SetCoreServices(const CoreServices* services);
const CoreServices& GetCoreServices();
void SetFrameServices(const FrameServices* services);
const FrameServices& GetFrameServices();

// The core's instruction alignment (at least 1), and an address lowered to
// a multiple of it; 0xFFFFFFFF is never lowered.
U32 InstAlignment();
U32 AlignDown(U32 address);

}  // namespace ElfApi
