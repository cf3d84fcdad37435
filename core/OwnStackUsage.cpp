#include "core/OwnStackUsage.h"

#include "core/CoreServices.h"

namespace {

// The instruction's stack-pointer change, from the instruction cache when it
// knows the address, else from the plug-in; false when neither decodes it.
bool StackChangeAt(U32 address, I32* change)
{
  CORE_INST_INFO info{};
  if (CoreServices::GetCachedInstInfo(&info, address) == 0 && info.length > 0) {
    *change = static_cast<I32>(info.spChange);
    return true;
  }
  info = CORE_INST_INFO{};
  if (CoreServices::AnalyzeInst(address, &info) != 0)
    return false;
  *change = static_cast<I32>(info.spChange);
  return true;
}

}  // namespace

U32 GetOwnStackUsage(U32 start, U32 end)
{
  const U32 alignment = CoreServices::GetInstAlignment();
  start -= start % alignment;
  if (start >= end)
    return 0;
  I64 depth = 0, deepest = 0;
  for (U64 a = start; a < end; a += alignment) {
    const U32 address = static_cast<U32>(a);
    I32 change = 0;
    if (!CoreServices::IsInstAddr(address) || !StackChangeAt(address, &change) || change == 0)
      continue;
    // A push is a negative change and deepens the stack.
    depth -= change;
    if (depth > deepest)
      deepest = depth;
  }
  return deepest > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<U32>(deepest);
}
