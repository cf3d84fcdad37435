// What the symbol engine needs of the core support module: the static core
// information that the target core support plug-in delivers, and the
// hand-over of the program file.
#pragma once

#include "core/Types.h"
#include "device/CorePluginApi.h"

struct ELF_FILE;

namespace Core {

// Keeps a copy of the plug-in's static core information. Until a plug-in
// delivers it, all of it is 0 except the instruction alignment, which is 2.
void SetStaticInfo(const CORE_STATIC_INFO& info);
const CORE_STATIC_INFO& GetStaticInfo();

// The loaded plug-in's function table, or null when none is loaded; set by
// the plug-in loader.
void SetPluginApi(const CORE_PLUGIN_API* api);
const CORE_PLUGIN_API* GetPluginApi();

// Makes the file the program file and gives the ELF engine the core's
// instruction alignment and stack-pointer register index; 0, or -1 for a null file.
I32 SetProgramFile(ELF_FILE* file);
ELF_FILE* GetProgramFile();

// The program image: copies of the regions of non-zero size, with the lowest
// image address and the highest image end over them. SetImage clears the
// old image first and gives -1 for a count of 0 or no regions.
void ClearImage();
I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions);
// The stored regions (valid until the image changes) and their count.
U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd);

}  // namespace Core

// True once a plug-in delivered its static core information.
extern bool CoreModuleInitialised;
