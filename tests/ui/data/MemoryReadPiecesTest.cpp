// The read-back pieces of a download: their size limit by the probe's
// measured speed, and the cutting of blocks into aligned pieces.
#include "ui/data/MemoryReadPieces.h"

#include <gtest/gtest.h>

namespace {

// Checks two functions with tables: GetReadPieceLimit, which turns a measured speed into a piece
// size, and SplitMemBlocksForRead, which cuts blocks by such a size. Helpers build zero-filled
// blocks and turn the resulting pieces into one string, so a row can state a whole split as text.
struct LimitCase {
  U32 measuredHz;
  bool adaptive;
  U32 limit;
};

TEST(MemoryReadPieces, TheLimitFollowsTheMeasuredSpeed)
{
  // The rows sit on both sides of each step: 50000 still gives 8000 and 50001 gives 16000. From
  // 500001 on the limit is 0, meaning no limit, while adaptive gives 16000 at both speeds tried.
  const LimitCase cases[] = {
    {0, false, 8000},          {30000, false, 8000},     {50000, false, 8000},    {50001, false, 16000},
    {100000, false, 16000},    {100001, false, 32000},   {400000, false, 32000},  {500000, false, 32000},
    {500001, false, 0},        {4000000, false, 0},      {4000000, true, 16000},  {30000, true, 16000},
  };
  for (const LimitCase& c : cases)
    EXPECT_EQ(GetReadPieceLimit(c.measuredHz, c.adaptive), c.limit) << c.measuredHz << " adaptive " << c.adaptive;
}

// Writes a piece as hexadecimal address + decimal size, such as 1f40+8000, with blanks between
// pieces.
QString Pieces(const QMemBlocks& blocks, U32 limit)
{
  QStringList out;
  for (const MemReadPiece& p : SplitMemBlocksForRead(blocks, limit))
    out << QStringLiteral("%1+%2").arg(p.address, 0, 16).arg(p.size);
  return out.join(' ');
}

CMemBlock Block(U32 address, U32 size)
{
  return CMemBlock(address, size, QByteArray(int(size), '\0'), QByteArray());
}

struct SplitCase {
  QMemBlocks blocks;
  U32 limit;
  const char* pieces;
};

TEST(MemoryReadPieces, BlocksAreCutIntoAlignedPiecesOfTheLimit)
{
  // 20000 bytes at 8000 give pieces at 0, 0x1f40 and 0x3e80, the last with the remaining 4000. A
  // block of size 0 gives none.
  const SplitCase cases[] = {
    {{Block(0x100, 0x20)}, 8000, "100+32"},
    {{Block(0x104, 0x10)}, 8000, "100+32"},  // widened to 16 bytes both ways
    {{Block(0x0, 20000)}, 8000, "0+8000 1f40+8000 3e80+4000"},
    {{Block(0x0, 20000)}, 0, "0+20000"},
    {{Block(0x0, 0)}, 8000, ""},
    {{Block(0x0, 16), Block(0x1000, 40)}, 32000, "0+16 1000+48"},
    {{Block(0xFFFFFFF8, 8)}, 8000, "fffffff0+16"},  // never past the address space
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(Pieces(c.blocks, c.limit), QString::fromLatin1(c.pieces)) << c.pieces;
}

TEST(MemoryReadPieces, NoPieceExceedsTheLimit)
{
  for (U32 limit : {8000u, 16000u, 32000u}) {
    U64 covered = 0;
    // Neither end is aligned, so the pieces may cover more than the 100001 bytes asked for but not
    // fewer.
    for (const MemReadPiece& p : SplitMemBlocksForRead({Block(0x20000003, 100001)}, limit)) {
      EXPECT_LE(p.size, limit);
      EXPECT_EQ(p.address % kReadPieceAlignment, 0u);
      covered += p.size;
    }
    EXPECT_GE(covered, 100001u);
  }
}

}  // namespace
