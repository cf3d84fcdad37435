// Memory reads and writes, zones and the download bracket.
#include "probe/ProbeSession.h"
#include "probe/include/Kestrel.h"

#include <strings.h>

#include <cstring>
#include <vector>

using kestrel::Session;

namespace {

struct Zone {
  const char* name;
  const char* desc;
};

// Both zones show the same memory: the core's view and the system bus's.
constexpr Zone kZones[] = {
  {"Default", "Memory as the core sees it"},
  {"AHB-AP", "Memory through the system bus access port"},
};

// Zone names match without regard to case, so "ahb-ap" is found. A null zone is unknown, which
// makes the zoned calls fail instead of falling back to the first zone.
bool KnownZone(const char* zone)
{
  if (!zone)
    return false;
  for (const Zone& z : kZones)
    if (strcasecmp(z.name, zone) == 0)
      return true;
  return false;
}

// Zero or a negative width means the caller has no preference; 3 or 16 is refused. The width is
// only checked, not handed to the target, so it does not change how the bytes are moved.
bool ValidWidth(int width)
{
  return width <= 0 || width == 1 || width == 2 || width == 4 || width == 8;
}

// Bytes from `addr` to the end of the address space, capped at `n`.
uint32_t Reachable(uint32_t addr, uint64_t n)
{
  // The room is computed in 64 bits because from address 0 it is 2^32, which would become 0 in 32
  // bits; the second cap handles that case. From 0xFFFFFFF0 with n = 32 the room is 16, so 16 is
  // returned and the access does not wrap to address 0.
  uint64_t room = 0x100000000ull - addr;
  return static_cast<uint32_t>(std::min<uint64_t>(n, std::min<uint64_t>(room, 0xFFFFFFFFull)));
}

// Items of `size` bytes: data and one status byte per item. Returns the
// number of leading items read.
int ReadItems(uint32_t addr, uint32_t count, unsigned size, void* data, uint8_t* status)
{
  if (!data)
    return -1;
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  uint64_t bytes = uint64_t{count} * size;
  uint32_t reach = Reachable(addr, bytes);
  auto* out = static_cast<uint8_t*>(data);
  // One call covers the whole range; the loop below goes back to the target only for items this
  // read did not complete.
  uint32_t done = t->ReadMemory(addr, reach, out);
  // The division drops a partly read item: 10 bytes done with 4-byte items gives 2 leading items,
  // and the third is tried again as a whole.
  uint32_t leading = done / size;
  for (uint32_t i = 0; i < count; ++i) {
    bool ok = i < leading;
    uint64_t at = uint64_t{addr} + uint64_t{i} * size;
    // Items behind a gap are still delivered, but they do not count in the result. If only the
    // second of three items is unreadable, the status bytes are 0, 1, 0 and the function returns
    // 1. The end is compared in 64 bits, so an item crossing the top of the address space fails
    // instead of wrapping.
    if (!ok && at + size <= 0x100000000ull)
      ok = t->ReadMemory(static_cast<uint32_t>(at), size, out + uint64_t{i} * size) == size;
    // A failed item reads as zero, which also removes bytes a partial read may have left there.
    if (!ok)
      std::memset(out + uint64_t{i} * size, 0, size);
    if (status)
      status[i] = ok ? 0 : 1;
  }
  return static_cast<int>(leading);
}

// Returns the number of bytes read, which can be short of n. The Ex calls pass that count on,
// while ZEZIDODUZA_ReadMem turns a short count into -1.
int ReadBytes(uint32_t addr, uint32_t n, void* data, int width)
{
  if (!data || !ValidWidth(width))
    return -1;
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  return static_cast<int>(t->ReadMemory(addr, Reachable(addr, n), static_cast<uint8_t*>(data)));
}

// Mirrors ReadBytes: a range running past the top of the address space is cut short, and the
// returned count shows it.
int WriteBytes(uint32_t addr, uint32_t n, const void* data, int width)
{
  if (!data || !ValidWidth(width))
    return -1;
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  return static_cast<int>(t->WriteMemory(addr, Reachable(addr, n), static_cast<const uint8_t*>(data)));
}

// The value goes out in the host's byte order, which has to be the target's little-endian order. A
// count short of sizeof(T) becomes -1, so callers see only 0 or -1.
template <typename T>
int WriteValue(uint32_t addr, T value)
{
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  return WriteBytes(addr, sizeof(T), bytes, 0) == static_cast<int>(sizeof(T)) ? 0 : -1;
}

}  // namespace

extern "C" {

int ZEZIDODUZA_ReadMemU8(uint32_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus)
{
  return ReadItems(Addr, NumItems, 1, pData, pStatus);
}

int ZEZIDODUZA_ReadMemU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus)
{
  return ReadItems(Addr, NumItems, 2, pData, pStatus);
}

int ZEZIDODUZA_ReadMemU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus)
{
  return ReadItems(Addr, NumItems, 4, pData, pStatus);
}

int ZEZIDODUZA_ReadMemU64(uint32_t Addr, uint32_t NumItems, uint64_t* pData, uint8_t* pStatus)
{
  return ReadItems(Addr, NumItems, 8, pData, pStatus);
}

int ZEZIDODUZA_ReadMemEx(uint32_t Addr, uint32_t NumBytes, void* pData, int AccessWidth)
{
  return ReadBytes(Addr, NumBytes, pData, AccessWidth);
}

int ZEZIDODUZA_ReadMem(uint32_t Addr, uint32_t NumBytes, void* pData)
{
  // An empty read succeeds without a connection, as ReadBytes, which looks for the target, is not
  // reached; only pData is checked.
  if (NumBytes == 0)
    return pData ? 0 : -1;
  return ReadBytes(Addr, NumBytes, pData, 0) == static_cast<int>(NumBytes) ? 0 : -1;
}

int KESTREL_ReadMemZonedEx(uint32_t Addr, uint32_t NumBytes, void* pData, int AccessWidth, const char* sZone)
{
  if (!KnownZone(sZone))
    return -1;
  return ReadBytes(Addr, NumBytes, pData, AccessWidth);
}

int KESTREL_ReadMemZonedU16(uint32_t Addr, uint32_t NumBytes, uint16_t* pData, uint8_t* pStatus, const char* sZone)
{
  if (!KnownZone(sZone))
    return -1;
  // The size is given in bytes here, while pStatus gets one entry per half-word. NumBytes = 7 asks
  // for 3 items, and if all are read the result is 6; the odd byte is not touched.
  int items = ReadItems(Addr, NumBytes / 2, 2, pData, pStatus);
  return items < 0 ? items : items * 2;
}

int KESTREL_ReadMemZonedU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus, const char* sZone)
{
  if (!KnownZone(sZone))
    return -1;
  // The request counts items but the result counts bytes: 3 leading words return 12. An error is
  // passed on unscaled, or -1 would turn into -4.
  int items = ReadItems(Addr, NumItems, 4, pData, pStatus);
  return items < 0 ? items : items * 4;
}

int ZEZIDODUZA_WriteU8(uint32_t Addr, uint8_t Data) { return WriteValue(Addr, Data); }
int ZEZIDODUZA_WriteU16(uint32_t Addr, uint16_t Data) { return WriteValue(Addr, Data); }
int ZEZIDODUZA_WriteU32(uint32_t Addr, uint32_t Data) { return WriteValue(Addr, Data); }
int ZEZIDODUZA_WriteU64(uint32_t Addr, uint64_t Data) { return WriteValue(Addr, Data); }

int KESTREL_WriteZonedU16(uint32_t Addr, uint16_t Data, const char* sZone)
{
  return KnownZone(sZone) ? WriteValue(Addr, Data) : -1;
}

int KESTREL_WriteZonedU32(uint32_t Addr, uint32_t Data, const char* sZone)
{
  return KnownZone(sZone) ? WriteValue(Addr, Data) : -1;
}

int ZEZIDODUZA_WriteMemEx(uint32_t Addr, uint32_t NumBytes, const void* pData, int AccessWidth)
{
  return WriteBytes(Addr, NumBytes, pData, AccessWidth);
}

int KESTREL_WriteMemZonedEx(uint32_t Addr, uint32_t NumBytes, const void* pData, int AccessWidth,
                            const char* sZone)
{
  if (!KnownZone(sZone))
    return -1;
  return WriteBytes(Addr, NumBytes, pData, AccessWidth);
}

int ZEZIDODUZA_WriteMem(uint32_t Addr, uint32_t NumBytes, const void* pData)
{
  if (NumBytes == 0)
    return pData ? 0 : -1;
  return WriteBytes(Addr, NumBytes, pData, 0) == static_cast<int>(NumBytes) ? 0 : -1;
}

// The result is the number of zones that exist, not the number stored, so a caller can pass null
// first to learn how large the array must be.
int KESTREL_GetMemZones(KESTREL_MEM_ZONE* paZones, int MaxNumZones)
{
  if (!Session::Get().Target())
    return -1;
  int count = static_cast<int>(std::size(kZones));
  if (paZones) {
    for (int i = 0; i < count && i < MaxNumZones; ++i) {
      // Clearing the entry first leaves no old contents in fields that are not set below.
      paZones[i] = KESTREL_MEM_ZONE{};
      paZones[i].sName = kZones[i].name;
      paZones[i].sDesc = kZones[i].desc;
      paZones[i].VirtAddr = 0;
      paZones[i].Size = 0x100000000ull;
    }
  }
  return count;
}

int ZEZIDODUZA_BeginDownload(uint32_t)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  t->BeginDownload();
  return 0;
}

int ZEZIDODUZA_EndDownload(void)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  // Unlike the start of the bracket, the end returns the target's own result, so callers must
  // check it and not just assume 0.
  return t->EndDownload();
}

}  // extern "C"
