/*
 * Picks a byte limit from the interface speed and cuts memory blocks into aligned read pieces. The
 * one-argument split fetches the device's limit and hands it to the three-argument one, which uses
 * no device state.
 */
#include "ui/data/MemoryReadPieces.h"

#include "device/Device.h"

namespace {

struct SpeedStep {
  U32 upToHz;
  U32 limit;
};
// Must stay in ascending order, as the first match wins: 100000 Hz gives 16000, 100001 Hz gives
// 32000.
const SpeedStep kSpeedSteps[] = {{50000, 8000}, {100000, 16000}, {500000, 32000}};
constexpr U32 kAdaptiveLimit = 16000;
constexpr U64 kAddressSpaceEnd = 0x100000000ull;
constexpr U64 kMaxPiece = 0x80000000ull;  // a size must fit 32 bits

}  // namespace

U32 GetReadPieceLimit(U32 measuredHz, bool adaptiveConfigured)
{
  if (adaptiveConfigured)
    return kAdaptiveLimit;
  for (const SpeedStep& step : kSpeedSteps) {
    if (measuredHz <= step.upToHz)
      return step.limit;
  }
  return 0;
}

QList<MemReadPiece> SplitMemBlocksForRead(const QMemBlocks& blocks, U32 limit, U32 alignment)
{
  QList<MemReadPiece> pieces;
  if (alignment == 0)
    alignment = 1;
  for (const CMemBlock& block : blocks) {
    if (block.size == 0)
      continue;
    const U64 start = block.address - block.address % alignment;
    // Summed in 64 bits, so a block ending at the top of memory gives 0x100000000 and not 0.
    U64 end = U64(block.address) + block.size;
    // With alignment 16, address 0x1005 and size 0x10 give start 0x1000 and end 0x1020.
    end = end % alignment ? end + alignment - end % alignment : end;
    end = end > kAddressSpaceEnd ? kAddressSpaceEnd : end;
    const U64 step = limit ? limit : (end - start < kMaxPiece ? end - start : kMaxPiece);
    for (U64 at = start; at < end; at += step) {
      const U64 size = end - at < step ? end - at : step;
      pieces.append({static_cast<U32>(at), static_cast<U32>(size)});
    }
  }
  return pieces;
}

U32 GetDeviceReadPieceLimit()
{
  CDevice* device = CDevice::Instance();
  return GetReadPieceLimit(device->TIFSpeed.load(), device->GetConfigParam(DEV_CONFIG_TIF_SPEED) == kAdaptiveSpeed);
}

QList<MemReadPiece> SplitMemBlocksForRead(const QMemBlocks& blocks)
{
  return SplitMemBlocksForRead(blocks, GetDeviceReadPieceLimit());
}
