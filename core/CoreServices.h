// What the program-file layers ask of the core support module: instruction
// facts, the function table, the program image and the hand-off of the
// program file. The module lives in the device layer above them and installs
// these answers; until it does (and in tools without it) every answer is
// "nothing known" and the instruction alignment is 2.
#pragma once

#include "core/Types.h"
#include "device/CorePluginApi.h"  // the interface records CORE_INST_INFO and CORE_IMAGE_REGION

struct ELF_FILE;

// Every entry may be null.
struct CORE_SERVICES {
  U32 (*GetInstAlignment)();
  // An instruction starts at the address.
  bool (*IsInstAddr)(U32 address);
  // 0 when the instruction cache is enabled and holds a valid entry for the address.
  int (*GetCachedInstInfo)(CORE_INST_INFO* out, U32 address);
  // The target core support plug-in's decoding: 0 when it decoded an instruction.
  int (*AnalyzeInst)(U32 address, CORE_INST_INFO* out);
  // Kind of the function-table row that covers the address (1 data), after
  // following the row's label to the label's own row when asked; -1 without a row.
  I32 (*GetFuncRowKind)(U32 address, bool throughLabel);
  // Instructions in count {start, end} pairs (end exclusive).
  U32 (*GetInstCountOfRanges)(U32 count, const U32* pairs);
  // The target core support plug-in is initialised.
  bool (*IsPluginActive)();
  // The plug-in has delivered its static core information.
  bool (*IsModuleInitialised)();
  I32 (*SetProgramFile)(ELF_FILE* file);
  void (*ClearImage)();
  I32 (*SetImage)(U32 count, const CORE_IMAGE_REGION* regions);
  // The stored image: its regions, lowest address and highest end.
  U32 (*GetImage)(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd);
};

// The table stays the caller's; null removes it.
void SetCoreServices(const CORE_SERVICES* services);

// The installed answers, with the neutral answer where none is installed.
namespace CoreServices {

U32 GetInstAlignment();
bool IsInstAddr(U32 address);
int GetCachedInstInfo(CORE_INST_INFO* out, U32 address);
int AnalyzeInst(U32 address, CORE_INST_INFO* out);
I32 GetFuncRowKind(U32 address, bool throughLabel);
U32 GetInstCountOfRanges(U32 count, const U32* pairs);
bool IsPluginActive();
bool IsModuleInitialised();
I32 SetProgramFile(ELF_FILE* file);
void ClearImage();
I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions);
U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd);

}  // namespace CoreServices
