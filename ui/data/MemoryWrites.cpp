/*
 * Turns memory writes into asynchronous requests to the data manager. Typed bytes go out directly,
 * while both block functions end in the WriteMemoryBlocks overload with explicit flags, which
 * flattens the blocks into address pairs and one run of bytes for a single request. They differ in
 * chunk size, access width and flags, and both add the halt flag for a device without native
 * background access. No result comes back to the caller.
 */
#include "ui/data/MemoryWrites.h"

#include "core/EnumTable.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "ui/data/MemoryReadPieces.h"

#include <algorithm>
#include <vector>

namespace {

constexpr U32 kTypedWriteFlags = MEM_FLAG_ITEMWISE | MEM_FLAG_DOWNLOAD;

bool HasNativeBackgroundAccess()
{
  return CDevice::Instance()->Caps[HW_CAP_BMA].load() == 1;
}

// One {start, end} pair a block (end 0 for a block reaching 2^32) and the
// blocks' bytes in order.
void FlattenBlocks(const QMemBlocks& blocks, std::vector<U32>& pairs, std::vector<U8>& bytes)
{
  for (const CMemBlock& block : blocks) {
    pairs.push_back(block.address);
    // Added in 64 bits and then cut: 0xFFFFFFF0 plus 0x10 gives 0.
    pairs.push_back(static_cast<U32>((U64(block.address) + block.size) & 0xFFFFFFFFu));
    const auto* data = reinterpret_cast<const U8*>(block.data.constData());
    bytes.insert(bytes.end(), data, data + std::min<U32>(block.size, static_cast<U32>(block.data.size())));
    // Fills up with zeros when a block holds fewer bytes than its size: 5 bytes in a block of 8
    // are followed by 3 zeros. The run holds no offsets, so without them the bytes of later blocks
    // would move to wrong addresses.
    bytes.resize(bytes.size() + (block.size - std::min<U32>(block.size, static_cast<U32>(block.data.size()))), 0);
  }
}

}  // namespace

void WriteTypedMemory(U32 address, U32 size, const U8* data, U32 unit, U8 accessWidth, const QString& zone)
{
  const QByteArray name = zone.toLatin1();
  CDeviceDataManager::WriteMemAsync(address, size, data, unit, static_cast<I8>(accessWidth), kTypedWriteFlags,
                                    name.isEmpty() ? nullptr : name.constData());
}

void WriteTypedMemoryBlocks(const QMemBlocks& blocks, U8 accessWidth, const QString& zone)
{
  const U32 flags = HasNativeBackgroundAccess() ? kTypedWriteFlags : kTypedWriteFlags | MEM_FLAG_HALT;
  WriteMemoryBlocks(blocks, 0, accessWidth, flags, zone);
}

U32 GetMemoryWriteChunkSize()
{
  const U32 limit = GetDeviceReadPieceLimit();
  // A limit of 0 means none, so the largest possible chunk is given instead.
  return limit ? limit : 0xFFFFFFFFu;
}

void WriteMemoryBlocks(const QMemBlocks& blocks, const QString& zone)
{
  WriteMemoryBlocks(blocks, GetMemoryWriteChunkSize(), static_cast<U8>(AW_ANY),
                    HasNativeBackgroundAccess() ? 0u : U32(MEM_FLAG_HALT), zone);
}

void WriteMemoryBlocks(const QMemBlocks& blocks, U32 chunk, U8 accessWidth, U32 flags, const QString& zone)
{
  // No blocks, no request.
  if (blocks.isEmpty())
    return;
  std::vector<U32> pairs;
  std::vector<U8> bytes;
  FlattenBlocks(blocks, pairs, bytes);
  const QByteArray name = zone.toLatin1();
  CDeviceDataManager::WriteMemMultipleAsync(
    static_cast<U32>(blocks.size()), pairs.data(), static_cast<U32>(bytes.size()), bytes.data(), chunk,
    static_cast<I8>(accessWidth), flags, name.isEmpty() ? nullptr : name.constData());
}
