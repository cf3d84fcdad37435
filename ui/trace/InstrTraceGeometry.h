// Where the instruction trace view's blocks and rows lie. Content coordinates
// run upwards from the content's bottom, where the newest instruction is: a
// block's bottom edge lies its y offset + 4 pixels up; inside it row r's
// bottom edge lies r rows up, the header on top of the rows (2 pixels
// between). Offsets are kept incrementally, and the block at a height is
// found by binary search, so millions of rows cost nothing per paint.
#pragma once

#include "ui/trace/InstrTraceBlocks.h"

struct InstrTraceMetrics {
  int charWidth = 8;
  int rowHeight = 16;
  int headerHeight = 19;
};

namespace InstrTraceGeometry {

constexpr int kBottomMargin = 4;  // below block 0
constexpr int kRowsGap = 2;       // between an expanded block's rows and its header
constexpr int kTopMargin = 4;     // above the oldest block

U64 BlockHeight(const CFuncBlock& block, const InstrTraceMetrics& m);
// Offsets of blocks first ... end, each from the one before.
void ComputeOffsets(CFuncBlockList& blocks, int first, const InstrTraceMetrics& m);
// One block changed height by delta: every older block moves.
void ShiftOffsets(CFuncBlockList& blocks, int firstOlder, I64 delta);
// Sets a block's expansion and moves the older blocks; false when unchanged.
bool SetExpanded(CFuncBlockList& blocks, int block, bool expanded, const InstrTraceMetrics& m);
U64 ContentHeight(const CFuncBlockList& blocks, const InstrTraceMetrics& m);

// Bottom edge (content y) of a block and of an item's row (its header for row -1).
U64 BlockBottom(const CFuncBlock& block);
U64 ItemBottom(const CFuncBlockList& blocks, const CItem& item, const InstrTraceMetrics& m);
int ItemHeight(const CItem& item, const InstrTraceMetrics& m);

// The block whose extent holds content y, or the nearest below it; -1 when
// y lies below block 0 or there are no blocks.
int FindBlockAt(const CFuncBlockList& blocks, U64 y, const InstrTraceMetrics& m);
// The first and last (oldest) block meeting [bottom, top); false when none.
bool FindVisibleBlocks(const CFuncBlockList& blocks, U64 bottom, U64 top, const InstrTraceMetrics& m, int* first,
                       int* last);
// The item at content y: a row, or a header (the gap below a header counts to
// it); no item above the oldest block or below the newest.
CItem HitTest(const CFuncBlockList& blocks, U64 y, const InstrTraceMetrics& m);

// The block whose header is drawn pinned at the top of the view (view top
// at content y): it holds the top edge, at least two rows of it lie below
// the header there, it is expanded and its own header is above the view.
// -1 when none.
int FindPinnedBlock(const CFuncBlockList& blocks, U64 viewTop, const InstrTraceMetrics& m);

// Characters of the time-stamp column for the values a and b of the first
// and last visible rows; 0 for format 0 or a value that could not be had
// (ok false). At least 10 while references exist.
int TimestampColumnChars(int format, double a, double b, bool ok, bool hexBlocks, bool hasReferences);

// The vertical bar holds int; content taller than that is scaled to it.
struct ScrollScale {
  U64 divisor = 1;
  static ScrollScale For(U64 range);
  int ToBar(U64 pixels) const { return int(pixels / divisor); }
  U64 FromBar(int value) const { return U64(value < 0 ? 0 : value) * divisor; }
};

}  // namespace InstrTraceGeometry
