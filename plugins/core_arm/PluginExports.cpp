// The four exports of the Cortex-M core support plug-in.
#include "plugins/core_arm/PluginState.h"

#include <cstring>

// C linkage keeps the names unmangled so they can be looked up as plain text, and default
// visibility keeps them exported even when the build hides symbols.
#define CORE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// 10000 is 1 * 10000 + 0 * 100 + 0, so version 1.0.0.
constexpr U32 kPluginVersion = 10000;   // major * 10000 + minor * 100 + revision
constexpr const char* kPluginName = "Cortex-M core support";

void FillTable(CORE_PLUGIN_API* api)
{
  using namespace cortexm;
  // Clearing first leaves a slot that is not assigned below as a null pointer instead of whatever
  // the caller's memory held.
  std::memset(api, 0, sizeof(*api));
  api->Init = Init;
  api->Reconfigure = Reconfigure;
  api->ReadReg = ReadReg;
  api->ReadRegs = ReadRegs;
  api->WriteReg = WriteReg;
  api->ReadCPReg = ReadCPReg;
  api->WriteCPReg = WriteCPReg;
  api->GetStaticInfo = GetStaticInfo;
  api->GetCPUMode = GetCPUMode;
  api->GetExecMode = GetExecMode;
  api->GetBPFlags = GetBPFlags;
  api->GetUnwindRules = GetUnwindRules;
  api->AnalyzeInst = AnalyzeInst;
  api->GetKestrelRegIndex = GetKestrelRegIndex;
  api->GetCPUModeText = GetCPUModeText;
  api->GetCoreName = GetCoreName;
  api->GetCpuSVDFile = GetCpuSVDFile;
  api->GetPeriphSVDFile = GetPeriphSVDFile;
  api->GetFrameName = GetFrameName;
  api->DisassembleInst = DisassembleInst;
  api->DisassembleInstEx = DisassembleInstEx;
  api->DisassembleData = DisassembleData;
  api->DisassembleDataEx = DisassembleDataEx;
  api->GetMapSymPrefix = GetMapSymPrefix;
  api->ClassifyMapSym = ClassifyMapSym;
  api->GetElfEndianess = GetElfEndianess;
  api->InitSemihosting = InitSemihosting;
  api->DeinitSemihosting = DeinitSemihosting;
  api->HandleSemihosting = HandleSemihosting;
  api->CompleteSemihosting = CompleteSemihosting;
  api->CheckElfHeader = CheckElfHeader;
}

}  // namespace

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* api, U32 size)
{
  // The size must match exactly. A table of another size is refused before a byte is written, so
  // the caller's memory stays as it was.
  if (!api || size != kCorePluginApiSize)
    return 1;
  FillTable(api);
  return 0;
}

CORE_PLUGIN_EXPORT int CORE_PLUGIN_SetAPI(const CORE_HOST_API* host, U32 size)
{
  if (!host || size != kCoreHostApiSize)
    return 1;
  cortexm::PluginState& s = cortexm::State();
  // The table is copied before the flag goes up, so a thread that sees haveHost turn true also
  // sees the copied callbacks.
  s.host = *host;
  s.haveHost = true;
  return 0;
}

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetVersion(U32* version)
{
  if (!version)
    return -1;
  *version = kPluginVersion;
  return 0;
}

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetName(char* name, U32 size)
{
  // A size of zero is refused because not even the terminator would fit.
  if (!name || size == 0)
    return -1;
  cortexm::CopyText(kPluginName, name, size);
  return 0;
}
