#include "device/CoreHost.h"

#include "core/MessageOutput.h"
#include "device/CoreCodeItems.h"
#include "device/CoreImage.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfReloc.h"

namespace {

constexpr U64 kNoEntryPoint = ~U64(0);

const CORE_HOST_API kHostApi = {
  Core::HostGetMapRange, Core::HostGetSymbolAt, Core::HostReadMemory, Core::HostReadImage,
  Core::HostGetProgramInfo, Core::HostGetRegSets, Core::HostLog,
};

// The range's start at its link address when the program runs relocated;
// false when its two ends fall into differently relocated places.
bool LinkAddress(U64 address, U32 size, U64* link)
{
  *link = address;
  if (ELF_GetRelocRegionCount() == 0 || address + size > 0x100000000ull)
    return true;
  const U32 first = ELF_UnrelocateAddr(static_cast<U32>(address));
  const U32 last = ELF_UnrelocateAddr(static_cast<U32>(address + size - 1));
  *link = first;
  return U64(last) - first + 1 == size;
}

}  // namespace

U64 SwapBytes(U64 value, U8 size)
{
  switch (size) {
  case 2: return __builtin_bswap16(static_cast<U16>(value));
  case 4: return __builtin_bswap32(static_cast<U32>(value));
  case 8: return __builtin_bswap64(value);
  default: return value;
  }
}

namespace Core {

const CORE_HOST_API& GetHostApi()
{
  return kHostApi;
}

int HostGetMapRange(U64 address, const char** name, U64* start, U64* end)
{
  const MAP_ROW* found = GetMapRow(FindMapIndex(address));
  if (!found)
    return -1;
  const I32 sorted = GetMapRowOfSymbol(found->symbol);
  const MAP_ROW* row = GetMapRow(sorted);
  if (!row)
    return -1;
  if (name)
    *name = row->name;
  if (start)
    *start = row->start;
  if (end)
    *end = GetMapRowEnd(sorted);
  return 0;
}

int HostGetSymbolAt(U64 address, const char** name, U64* start, U64* end)
{
  if (IsInDataRow(address)) {
    U64 word = 0;
    const I32 found = LookupLiteralSymbol(address, true, kSymKindAny, name, &word, end);
    if (found >= 0 && start)
      *start = word;
    return found;
  }
  const I32 found = LookupSymbol(address, true, kSymKindAny, name, start, end);
  return found >= 1 ? found : -1;
}

int HostReadMemory(U64 address, U32 size, U8* buffer)
{
  if (size == 0) {
    OutputMsg("invalid target memory read request of size 0", MSG_CORE_PLUGIN_ERROR);
    return -1;
  }
  if (!buffer)
    return -1;
  U64 link = 0;
  if (LinkAddress(address, size, &link) &&
      (ReadProgramFileBytes(link, size, buffer) || ReadImageBytes(link, size, buffer)))
    return 0;
  // Reads of the target itself come with the plug-in host: until then a
  // range only the target holds cannot be read.
  return -1;
}

int HostReadImage(U64 address, U32 size, U8* buffer)
{
  if (size == 0)
    return 0;
  return buffer && ReadImageBytes(address, size, buffer) ? static_cast<int>(size) : -1;
}

int HostGetProgramInfo(U64* info)
{
  if (!info)
    return -1;
  const ImageBounds bounds = GetImageBounds();
  info[0] = bounds.lowestAddress;
  info[1] = bounds.lowestImageAddress;
  ELF_FILE* file = GetProgramFile();
  info[2] = file ? ELF_GetEntryPoint(file) : kNoEntryPoint;
  return 0;
}

int HostGetRegSets(CORE_REG_SET**)
{
  // The register-set table comes with the call stack.
  return -1;
}

int HostLog(const char* text, U32 level)
{
  switch (level) {
  case CORE_LOG_ERROR:
    OutputMsg(text, MSG_CORE_PLUGIN_ERROR);
    return 0;
  case CORE_LOG_WARNING:
    if (GetLogFilePath())
      OutputMsg(text, MSG_CORE_PLUGIN_WARNING);
    return 0;
  case CORE_LOG_INFO:
    OutputMsg(text, MSG_CORE_PLUGIN_INFO);
    return 0;
  default:
    return -1;
  }
}

}  // namespace Core
