#include "symbols/store/OwnStackUsage.h"

#include "plugins/include/CorePluginApi.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/elf/ElfTypes.h"
#include "symbols/store/StoreServices.h"

namespace {

// The instruction's stack-pointer change, from the instruction cache when it
// knows the address, else from the plug-in; false when neither decodes it.
bool StackChangeAt(const ElfApi::CoreServices& core, U32 address, I32* change)
{
  CORE_INST_INFO info{};
  if (core.GetCachedInstInfo(address, &info) == 0 && info.length > 0) {
    *change = static_cast<I32>(info.spChange);
    return true;
  }
  info = CORE_INST_INFO{};
  if (core.AnalyzeInst(address, &info) != 0)
    return false;
  *change = static_cast<I32>(info.spChange);
  return true;
}

}  // namespace

U32 GetOwnStackUsage(U32 start, U32 end)
{
  const ElfApi::CoreServices& core = ElfApi::GetCoreServices();
  const U32 alignment = ElfApi::InstAlignment();
  start -= start % alignment;
  if (start >= end)
    return 0;
  I64 depth = 0, deepest = 0;
  for (U64 a = start; a < end; a += alignment) {
    const U32 address = static_cast<U32>(a);
    I32 change = 0;
    if (!core.IsInstAddr(address) || !StackChangeAt(core, address, &change) || change == 0)
      continue;
    // A push is a negative change and deepens the stack.
    depth -= change;
    if (depth > deepest)
      deepest = depth;
  }
  return deepest > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<U32>(deepest);
}

U32 GetFuncOwnStackUsage(U32 symbolIndex)
{
  const ELF_SYM_HANDLE handle = ELF_GetSymHandle(ELF_CurrentFile.load(), static_cast<I32>(symbolIndex));
  if (!handle)
    return 0;
  const U32 start = ELF_GetSymValue(handle) & ~1u;  // the Thumb bit
  const U64 end = static_cast<U64>(start) + ELF_GetSymSize(handle);
  return GetOwnStackUsage(start, end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<U32>(end));
}
