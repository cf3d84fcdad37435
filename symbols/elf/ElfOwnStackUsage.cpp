// The extra frame size of the call graph: what a function's own instructions
// push, for functions the call-frame information does not describe.
#include "core/OwnStackUsage.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/elf/ElfTypes.h"

U32 GetFuncOwnStackUsage(U32 symbolIndex)
{
  const ELF_SYM_HANDLE handle = ELF_GetSymHandle(ELF_CurrentFile.load(), static_cast<I32>(symbolIndex));
  if (!handle)
    return 0;
  const U32 start = ELF_GetSymValue(handle) & ~1u;  // the Thumb bit
  const U64 end = static_cast<U64>(start) + ELF_GetSymSize(handle);
  return GetOwnStackUsage(start, end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<U32>(end));
}
