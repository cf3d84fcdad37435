#include "symbols/store/CallGraphOps.h"

#include "plugins/include/CorePluginApi.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/store/OwnStackUsage.h"
#include "symbols/store/StoreServices.h"

namespace {

// The instruction at the address, from the instruction cache when it holds
// one there, else from the plug-in; false when neither decodes it. Positions
// inside an instruction are not decoded: the engine offers every one.
bool DecodeAt(U32 address, CORE_INST_INFO* info)
{
  const ElfApi::CoreServices& core = ElfApi::GetCoreServices();
  if (!core.IsInstAddr(address))
    return false;
  *info = CORE_INST_INFO{};
  if (core.GetCachedInstInfo(address, info) == 0 && info->length > 0)
    return true;
  *info = CORE_INST_INFO{};
  return core.AnalyzeInst(address, info) == 0;
}

I32 DecodeDirectCall(U32 address, ELF_CALL_INFO* call)
{
  CORE_INST_INFO info;
  if (!DecodeAt(address, &info) || !(info.flags & CORE_INST_CALL) || !(info.flags & CORE_INST_DIRECT_TARGET))
    return -1;
  call->target = static_cast<U32>(info.target);
  return 0;
}

bool IsInstruction(U32 address)
{
  return ElfApi::GetCoreServices().IsInstAddr(address);
}

bool IsIndirectCall(U32 address)
{
  CORE_INST_INFO info;
  return DecodeAt(address, &info) && (info.flags & CORE_INST_CALL) && !(info.flags & CORE_INST_DIRECT_TARGET);
}

I32 GetExtraFrameSize(U32 symbolIndex)
{
  const U32 usage = GetFuncOwnStackUsage(symbolIndex);
  return usage > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<I32>(usage);
}

const CALL_GRAPH_OPS kOps = {DecodeDirectCall, IsInstruction, IsIndirectCall, GetExtraFrameSize, nullptr};

}  // namespace

namespace ElfApi {

const CALL_GRAPH_OPS* GetCallGraphOps()
{
  return &kOps;
}

}  // namespace ElfApi
