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

struct CORE_IMAGE_REGION;
struct CORE_INST_INFO;
struct ELF_FILE;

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

  // The instruction cache's entry for the address: 0 when the cache is
  // enabled and holds a valid instruction there.
  virtual int GetCachedInstInfo(U32, CORE_INST_INFO*) const { return -1; }
  // The plug-in's decoding of the instruction at the address: 0 when decoded.
  virtual int AnalyzeInst(U32, CORE_INST_INFO*) const { return -1; }
  // Instructions in count {start, end} pairs (end exclusive).
  virtual U32 GetInstCountOfRanges(U32, const U32*) const { return 0; }

  // The plug-in has delivered its static core information.
  virtual bool IsModuleInitialised() const { return false; }
  // Makes the file the module's program file: 0, or -1 for a null file.
  virtual I32 SetProgramFile(ELF_FILE* file) const { return file ? 0 : -1; }
  // The program image: copies of the regions of non-zero size, their
  // lowest image address and highest image end.
  virtual void ClearImage() const {}
  virtual I32 SetImage(U32, const CORE_IMAGE_REGION*) const { return -1; }
  virtual U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd) const
  {
    *regions = nullptr;
    *lowest = *highestEnd = 0;
    return 0;
  }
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
