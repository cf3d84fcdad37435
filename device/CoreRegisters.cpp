/*
 * Keeps one file-wide register snapshot and converts between core register order and the packed
 * order in which the plug-in is asked. An allocation sizes the buffers for the core and points the
 * task set into them; until then the accessors answer null, 0 or an empty list. A read packs the
 * probe indices first, hands them to the plug-in and, where needed, spreads the packed answer over
 * the caller's array. No lock is taken here.
 */
#include "device/CoreRegisters.h"

#include "device/CoreModule.h"
#include "symbols/elf/ElfLocation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr U32 kNoProbeRegister = 0xFFFFFFFF;

struct RegArrays {
  bool allocated = false;
  U32 count = 0;
  std::vector<U64> values;
  std::vector<U8> status;
  std::vector<U32> probeIndices;
  std::vector<ELF_SYM_LOC> rules;
  std::vector<U64> taskValues;
  std::vector<U8> taskStatus;
  CORE_REG_SET taskSet{};
};
RegArrays arrays;

U32 ProbeIndexOf(const CORE_PLUGIN_API* api, U32 coreIndex)
{
  return api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(coreIndex) : kNoProbeRegister;
}

}  // namespace

namespace Core {

I32 AllocRegArrays()
{
  FreeRegArrays();
  const CORE_STATIC_INFO& info = GetStaticInfo();
  const U32 n = info.regCount;
  if (n == 0)
    return -1;
  try {
    arrays.values.assign(n, 0);
    arrays.status.assign(n, kNotDetermined);
    arrays.probeIndices.assign(n, kNoProbeRegister);
    arrays.rules.assign(n, ELF_SYM_LOC{});
    arrays.taskValues.assign(n, 0);
    arrays.taskStatus.assign(n, kNotDetermined);
  } catch (const std::bad_alloc&) {
    arrays = RegArrays();
    return -1;
  }
  arrays.count = n;
  // The task set owns nothing: its pointers lead into the vectors above, so they are taken after
  // the last assign. Freeing or allocating again leaves copies of them dangling.
  CORE_REG_SET& set = arrays.taskSet;
  set.count = info.maxUnwindRegIndex + 1;
  set.valueSize = 8;
  set.values = arrays.taskValues.data();
  set.status = arrays.taskStatus.data();
  set.rules = arrays.rules.data();
  arrays.allocated = true;
  return 0;
}

void FreeRegArrays()
{
  arrays = RegArrays();
}

bool AreRegArraysAllocated()
{
  return arrays.allocated;
}

U32 GetRegArrayCount()
{
  return arrays.count;
}

std::vector<U32> GetProbeIndicesOfRegs()
{
  const CORE_PLUGIN_API* api = GetPluginApi();
  std::vector<U32> indices;
  for (U32 r = 0; r < arrays.count; ++r)
    indices.push_back(ProbeIndexOf(api, r));
  return indices;
}

U32* GetProbeIndexList()
{
  return arrays.allocated ? arrays.probeIndices.data() : nullptr;
}

CORE_REG_SET* GetTaskRegSet()
{
  return arrays.allocated ? &arrays.taskSet : nullptr;
}

U32 BuildProbeIndexMap(U32 count)
{
  if (!arrays.allocated)
    return 0;
  const CORE_PLUGIN_API* api = GetPluginApi();
  // Packs from slot 0 over the previous list; slots past the returned number keep their old
  // content. Indices 5, none, 7 for registers 0 to 2 give 5, 7 and the result 2.
  U32 packed = 0;
  for (U32 r = 0; r < std::min(count, arrays.count); ++r) {
    const U32 probe = ProbeIndexOf(api, r);
    if (probe != kNoProbeRegister)
      arrays.probeIndices[packed++] = probe;
  }
  return packed;
}

I32 ReadCurrentRegs(U32 count, U32 bytes, U8* values, U8* status)
{
  if (!values || !status || count == 0 || bytes == 0 || !arrays.allocated)
    return -1;
  const U32 n = std::min(count, arrays.count);
  // 64 bytes for 16 registers give a width of 4 and need the spreading below; 128 bytes give 8
  // and, with no register lacking a probe index, allow the direct read.
  const U32 width = bytes / n;
  const U32 withProbe = BuildProbeIndexMap(n);
  const CORE_PLUGIN_API* api = GetPluginApi();
  const bool canRead = api && api->ReadRegs;
  // The plug-in writes 8 bytes per register: the caller's array takes that
  // only when it is large enough.
  if (withProbe == n && U64(bytes) >= U64(n) * 8)
    return canRead ? api->ReadRegs(n, arrays.probeIndices.data(), n * 8, reinterpret_cast<U64*>(values), status)
                   : -1;

  // The answer lands in arrays.values and arrays.status in packed order. A failure here still ends
  // in 0, with zero values and every status kNotAvailable, whereas the direct read returns the
  // plug-in's result.
  const int result = canRead && withProbe > 0 ? api->ReadRegs(withProbe, arrays.probeIndices.data(), withProbe * 8,
                                                   arrays.values.data(), arrays.status.data())
                                   : -1;
  std::memset(values, 0, U64(width) * n);
  std::memset(status, kNotAvailable, n);
  const U32 copied = std::min<U32>(width, 8);
  U32 packed = 0;
  for (U32 r = 0; r < n; ++r) {
    // Has to skip the same registers as BuildProbeIndexMap, or packed would pair a value with the
    // wrong register.
    if (ProbeIndexOf(api, r) == kNoProbeRegister)
      continue;
    if (result == 0) {
      status[r] = arrays.status[packed];
      std::memcpy(values + U64(width) * r, &arrays.values[packed], copied);
    }
    ++packed;
  }
  return 0;
}

}  // namespace Core
