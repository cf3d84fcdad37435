// Which cell of the memory view a click or a key edits, and the item
// editor's arithmetic: the item it opens over with its text, where the
// view's cursor goes when it closes, the next item it moves on to, and the
// pending write of its digits. Cells are characters of a monospaced canvas;
// MemoryCells maps them to pixels. Plain: the window places its widgets by
// the answers.
#pragma once

#include "core/Types.h"

#include <QPoint>
#include <QRect>
#include <QString>

class CMemoryView;

// Pixel cells of the canvas: characters of one width in lines of one
// height, after a left margin.
struct MemoryCells {
  int charWidth = 0;
  int lineHeight = 0;
  int margin = 2;

  // Column and line of the cell under a point; -1 left of the margin or
  // while a size is unknown.
  QPoint CellAt(QPoint point) const;
  QRect CellRect(int column, int line, int length = 1) const;
};

// A click in this column puts the cursor into the character column.
bool IsMemoryTextColumn(const CMemoryView& view, int column);

// A key typed into the character column: the byte it writes (0 for
// Backspace); false when it writes none.
bool MemoryTypedByte(const QString& text, bool backspace, U8* byte);
// A key typed over the hex column opens the item editor: one hexadecimal
// digit, or Backspace.
bool IsMemoryItemEditKey(const QString& text, bool backspace);

// The item editor opened at an address and nibble with the typed text: the
// item's first address, the cell of its first digit (line counted from the
// view's start), its digits with the typed one over the nibble (the typed
// text alone when the item is not wholly shown) and the editor's cursor.
struct MemoryItemEditStart {
  U32 item = 0;
  int line = 0;
  int column = 0;
  int digits = 0;
  QString text;
  int cursor = 0;
};
MemoryItemEditStart MemoryItemEditStartAt(const CMemoryView& view, U32 address, U8 nibble, const QString& typed);

// The editor closed at its cell with its cursor at position: the item it
// edited, the next item (its first digit pair as shown), and the view's
// cursor: the next item when the editor completed, else the digit the
// editor's cursor stood on.
struct MemoryItemEditEnd {
  U64 item = 0;
  U64 next = 0;
  U64 cursorAddr = 0;
  U8 cursorNibble = 0;
};
MemoryItemEditEnd MemoryItemEditEndAt(const CMemoryView& view, int line, int column, int position, bool completed);

// The edited digits as the item's pending write, in the target's byte
// order; false (nothing written) when they are no hexadecimal number.
bool AddMemoryItemWrite(CMemoryView& view, U32 item, const QString& digits);
