/*
 * Serves the plug-in's requests from the mapping table, the program file, the image and the
 * target. Memory reads try the program file and the image first, at the link address, and go to
 * the target at the address as given when neither holds the whole range. Target reads off the
 * device thread pass through the data cache, which holds bytes in target order; swapping for the
 * plug-in is therefore the last step on the caller's buffer.
 */
#include "device/CoreHost.h"

#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/CoreCodeItems.h"
#include "device/CoreImage.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfReloc.h"

#include <cstring>
#include <vector>

namespace {

constexpr U64 kNoEntryPoint = ~U64(0);
constexpr U32 kMaxTargetRead = 5000;

const CORE_HOST_API kHostApi = {
  Core::HostGetMapRange, Core::HostGetSymbolAt, Core::HostReadMemory, Core::HostReadImage,
  Core::HostGetProgramInfo, Core::HostGetRegSets, Core::HostLog,
};

// The range's start at its link address when the program runs relocated;
// false when its two ends fall into differently relocated places.
bool LinkAddress(U64 address, U32 size, U64* link)
{
  *link = address;
  // Relocation works on 32-bit addresses, so a range that reaches past 4 GB keeps the address it
  // came with.
  if (ELF_GetRelocRegionCount() == 0 || address + size > 0x100000000ull)
    return true;
  const U32 first = ELF_UnrelocateAddr(static_cast<U32>(address));
  const U32 last = ELF_UnrelocateAddr(static_cast<U32>(address + size - 1));
  *link = first;
  // Ends that map to 0x100 and 0x107 give 8 for a size of 8 and pass; if the last byte maps to
  // 0x207 the result is 0x108 and the range is refused.
  return U64(last) - first + 1 == size;
}

// A value the plug-in reads whole comes in the target's data byte order.
void SwapForPlugin(U64 address, U32 size, U8* buffer)
{
  // Other sizes and unaligned addresses count as plain bytes and stay in target order: 4 bytes at
  // 0x20000002 are left alone, since 2 remains after dividing by 4.
  if (CDevice::Instance()->DataEndian.load() != 1 || (size != 2 && size != 4 && size != 8) || address % size != 0)
    return;
  U64 value = 0;
  std::memcpy(&value, buffer, size);
  // On a little-endian host the bytes 12 34 load as 0x3412, become 0x1234 and are written back as
  // 34 12.
  value = SwapBytes(value, static_cast<U8>(size));
  std::memcpy(buffer, &value, size);
}

// The target itself, halted or with background access. Off the device
// thread the data cache answers first and keeps what was read, in the
// target's own byte order (the memory window shows the cache).
int ReadTargetMemory(U64 address, U32 size, U8* buffer)
{
  // With the range inside 32 bits, the cast of the address below loses nothing.
  if (size > kMaxTargetRead || address + size > 0x100000000ull)
    return -1;
  const U32 start = static_cast<U32>(address);
  const bool deviceThread = IsDeviceThread();
  if (!deviceThread && DataCache_LoadByName(nullptr, start, size, buffer, nullptr) == kStateValid) {
    SwapForPlugin(address, size, buffer);
    return 0;
  }
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load())
    return -1;
  // The device thread asks the target itself; other threads take the stored state.
  const bool halted = deviceThread ? device->IsTargetHalted() : device->Halted.load();
  if (!halted && !CDevice::IsBMAAvailable())
    return -1;
  QByteArray zone;
  // The zone preference counts only while the target runs; an empty text or "Default" passes a
  // null zone.
  if (!halted) {
    const QString running = GetPrefText(VAR_MEM_ZONE_RUNNING);
    if (!running.isEmpty() && running != "Default")
      zone = running.toUtf8();
  }
  // Each byte starts as not read, so one that ReadMem leaves unmarked fails the check below even
  // if the count is right.
  std::vector<U8> states(size, kStateNotRead);
  const I8 width = static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH));
  const int done = device->ReadMem(start, size, 0, width, 0, zone.isEmpty() ? nullptr : zone.constData(), buffer,
                                   states.data());
  if (done != static_cast<int>(size))
    return -1;
  for (U8 state : states)
    if (state != kStateValid)
      return -1;
  // Stored before the swap: swapped bytes in the cache would be swapped a second time on the next
  // hit.
  if (!deviceThread)
    DataCache_StoreByName(nullptr, start, size, buffer, nullptr);
  SwapForPlugin(address, size, buffer);
  return 0;
}

}  // namespace

U64 SwapBytes(U64 value, U8 size)
{
  // The casts drop the higher bytes: 0x12345678 with size 2 gives 0x7856.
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
  // GetMapRowEnd does not check its argument, so the row number is proved here first.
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
    // For a literal, start receives the word's value, not the address of the word. A result of 0,
    // a word that names no symbol, is passed on here, while the code path below turns 0 into -1.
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
  return ReadTargetMemory(address, size, buffer);
}

int HostReadImage(U64 address, U32 size, U8* buffer)
{
  if (size == 0)
    return 0;
  // Success is the byte count here, not 0 as in HostReadMemory.
  return buffer && ReadImageBytes(address, size, buffer) ? static_cast<int>(size) : -1;
}

int HostGetProgramInfo(U64* info)
{
  if (!info)
    return -1;
  const ImageBounds bounds = GetImageBounds();
  // The caller's array must have room for three values; an empty image gives 0 for the first two.
  info[0] = bounds.lowestAddress;
  info[1] = bounds.lowestImageAddress;
  ELF_FILE* file = GetProgramFile();
  info[2] = file ? ELF_GetEntryPoint(file) : kNoEntryPoint;
  return 0;
}

int HostGetRegSets(CORE_REG_SET** sets)
{
  if (!sets)
    return -1;
  CORE_REG_SET* cpu = GetRegSets(0);
  if (!cpu)
    return -1;
  *sets = cpu;
  return 0;
}

int HostLog(const char* text, U32 level)
{
  switch (level) {
  case CORE_LOG_ERROR:
    OutputMsg(text, MSG_CORE_PLUGIN_ERROR);
    return 0;
  case CORE_LOG_WARNING:
    // Without a log file a warning is dropped, yet the plug-in still gets 0.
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
