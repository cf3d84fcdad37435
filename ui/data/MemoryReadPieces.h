// How a program written to the target is read back: the written blocks cut
// into read pieces whose size follows the interface speed, so that a slow
// probe answers each piece within its time-out. Plain functions, testable
// without a device.
#pragma once

#include "core/MemBlock.h"
#include "core/Types.h"

#include <QList>

struct MemReadPiece {
  U32 address = 0;
  U32 size = 0;
};

constexpr U32 kReadPieceAlignment = 16;
constexpr U32 kAdaptiveSpeed = 0xFFFF;  // the configured speed value that means adaptive

// The largest piece (and transfer) in bytes for the speed the probe measured
// (Hz), or 0 for no limit: 8,000 up to 50 kHz, 16,000 up to 100 kHz, 32,000
// up to 500 kHz; 16,000 whenever the configured speed is adaptive.
U32 GetReadPieceLimit(U32 measuredHz, bool adaptiveConfigured);
// Each block's range, widened to the alignment, in pieces of at most limit
// bytes (0: one piece a block). Blocks of size 0 give nothing; a range is
// never widened past the end of the 32-bit address space.
QList<MemReadPiece> SplitMemBlocksForRead(const QMemBlocks& blocks, U32 limit, U32 alignment = kReadPieceAlignment);
// The same with the limit of the device's measured and configured speed.
QList<MemReadPiece> SplitMemBlocksForRead(const QMemBlocks& blocks);
// The limit the device's speeds give now.
U32 GetDeviceReadPieceLimit();
