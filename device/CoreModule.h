// What the symbol engine needs of the core support module: the static core
// values that the target core support plug-in delivers, and the hand-over of
// the program file.
#pragma once

#include "core/Types.h"

struct ELF_FILE;

namespace Core {

// The plug-in's static core values. Until a plug-in delivers them the
// alignment is 2 and the stack-pointer register index 0.
void SetStaticCoreValues(U32 instAlignment, U32 spRegIndex);
U32 GetInstAlignment();
U32 GetSpRegIndex();

// Makes the file the program file and gives the ELF engine the core's
// instruction alignment and stack-pointer register index; 0, or -1 for a null file.
I32 SetProgramFile(ELF_FILE* file);
ELF_FILE* GetProgramFile();

}  // namespace Core

// True once a plug-in delivered its static core values.
extern bool CoreModuleInitialised;
