// The row table behind the disassembly window: label, source-line and item
// rows of the target's code, fetched range by range from the function
// analysis as the view moves, with the view's top row, selected row and
// program-counter row, and the arithmetic of moving through them. Plain
// data: the window does the painting, the scroll bars and the signals.
// GUI thread only (the analysis caches and the item address buffer are).
//
// Rows are sorted by address; the rows of one address (labels, source
// lines, then the item row) form its group. Row indices outside the table
// are legal everywhere: the view scrolls past the ends while rows are
// still being fetched. Addresses of rows outside the table are -1.
#pragma once

#include "core/Types.h"

#include <QColor>
#include <QString>

#include <deque>
#include <functional>

enum class DisasmRowKind : U8 { Item, Label, Source };

// One row. An item row's text is a single blank: its instruction text is
// read from the analysis cache when it is shown.
struct DisasmRow {
  QString Text;
  DisasmRowKind Kind = DisasmRowKind::Item;
  U32 TextColor = 0;  // colour reference: 0..38 a colour table entry, else RGB
  U32 BackColor = 0;
  U32 Addr = 0;
};

// Rows covering [Start, Start + Size). A deque, so that rows prepended to
// a long table cost their own number only.
struct DisasmRowBlock {
  U32 Start = 0;
  U32 Size = 0;
  std::deque<DisasmRow> Rows;
};

// Keys that move the selection.
enum class DisasmNavKey { Home, End, PageUp, PageDown, Up, Down };

// The selected row that follows the program counter.
constexpr int kDisasmFollowPc = -100;

// The rows of one address and of a range, from the symbol store, the
// preferences and the function analysis (which must have walked the range).
DisasmRowBlock BuildHeaderRows(U32 addr);
DisasmRowBlock BuildAddrRows(U32 addr, bool withHeaders);
// Removes trailing rows whose address is addr or more.
void TruncateBlock(DisasmRowBlock& block, U32 addr);
// The rows of first below second's first row, then all of second's. Pass
// the long block as an rvalue: its rows are moved, not copied.
DisasmRowBlock MergeBlocks(DisasmRowBlock first, DisasmRowBlock second);

// A colour reference as a colour: an entry of the colour table as it is now,
// or the RGB value itself.
QColor ColorFromRef(U32 colorRef);
// The window background: COLOR_ASM_BACKG on a light palette, else the base colour.
U32 GetAsmBackgroundColor();
// The comment ("//", else ";") moved to column 45, or one blank after a
// longer instruction.
QString AlignComment(const QString& text);
// The item's encoding as the core support module writes it; with
// blockSeparator its first blank is the hexadecimal block separator.
QString GetEncodingText(U32 addr, bool blockSeparator);
// The plain text of an item row, as copied: a blank under headers, the
// address, the encoding when shown, the aligned instruction text.
QString GetItemRowText(U32 addr, bool headersShown);
// "Disassembly: input address ... Readjusted to ...", logged as a warning.
void LogAddrReadjusted(U64 input, U64 adjusted);
// Lowered to the core's instruction alignment; an address whose low 32
// bits are all ones stays.
U64 AlignDisasmAddr(U64 addr);

class CDisassemblyRows {
public:
  // How the window sees the rows: what it shows, and whether the label and
  // source actions ask for header rows.
  void SetVisibleRowCount(int count) { m_visibleRowCount = count; }
  int GetVisibleRowCount() const { return m_visibleRowCount; }
  void SetHeaderRowsShown(bool shown) { m_headersShown = shown; }
  bool IsHeaderRowsShown() const { return m_headersShown; }

  const DisasmRowBlock& Table() const { return m_table; }
  int RowCount() const { return static_cast<int>(m_table.Rows.size()); }
  bool IsEmpty() const { return m_table.Rows.empty(); }
  const DisasmRow* Row(int row) const;
  // Empties the table and forgets the selection and the program counter.
  void Clear();

  int TopRow = 0;
  int SelectedRow = kDisasmFollowPc;
  U64 PcRowAddr = ~U64(0);
  U64 PendingAddr = ~U64(0);
  int RequestMode = 0;  // 0 replace, -n prepend n rows, n append n rows

  // ---- The table ----

  // The rows of the items the last request listed within [start, end).
  DisasmRowBlock BuildRangeRows(U32 start, U32 end, bool withHeaders) const;
  // Walks the range and merges its rows as RequestMode says: 0 when the
  // rows arrived, -1 when the analysis refused the range. Either way the
  // view position is settled before it returns.
  int RequestRange(U32 start, U32 end);
  void OnDisassArangeDone(U32 start, U32 end);
  // Heard after each arrived range has been merged, with whether the table
  // was empty before it.
  void SetRangeArrivedHandler(std::function<void(bool wasEmpty)> handler) { m_rangeArrived = std::move(handler); }
  void OnDisassArangeFailed(U32 start, U32 end);
  // One tick of the work timer: fetches rows missing above or below the
  // view. True when the timer is to run again.
  bool ExtendForView();

  bool IsHeaderRow(int row) const;
  I64 GetRowAddr(int row) const;
  I64 GetFirstRowAddr() const { return GetRowAddr(0); }
  I64 GetLastRowAddr() const { return GetRowAddr(RowCount() - 1); }
  // The item row of an address; -1 when the table holds no row of it.
  int FindRowOfAddr(U32 addr) const;
  int GetGroupFirstRow(int row) const;
  int GetGroupLastRow(int row) const;
  int FindHeaderRowAbove(int row) const;
  // The first row shown with a row: the top of its nearest header group.
  int GetAnchorRow(int row) const;

  // ---- The view ----

  // 0 <= row - TopRow < visible rows - 1 (the last visible row may be cut).
  bool IsRowInView(int row) const;
  bool IsRowGroupVisible(int row) const;
  // Scrolls so that the row and its anchor show: true when TopRow moved.
  bool EnsureRowVisible(int row);
  // Makes a row the selected one (-100: the item row of PcRowAddr); with
  // ensureVisible scrolls to it. The selected row's address, -1 outside.
  I64 SelectAddr(int row, bool ensureVisible);
  // A navigation key; pc is the device's program counter, which a
  // selection that follows it starts from. The address to announce.
  I64 MoveSelection(DisasmNavKey key, U64 pc);
  // Rebuilds the table around an address with it at the top (the anchor
  // address of the core support module becomes the address). False for an
  // address beyond 32 bits, such as the -1 of none.
  bool ScrollToAddr(U64 addr);
  // Shows and selects an address, with warn first aligning it (and
  // logging when it moved); reloads the rows when forced or when the
  // table lacks it. Nothing for an empty table; else the address.
  I64 ShowAddr(U64 addr, bool forceReload, bool warn);
  // Follows a new program counter: selects its row, scrolling or
  // rebuilding when it is out of view (only while the window shows).
  void GoToPc(U32 pc, bool windowShown);
  // The row Set Next PC and Run To Cursor act on: the selected row, or the
  // program counter's item row while the selection follows it; -1 when
  // there is none.
  int GetTargetRow() const;
  // Rebuilds at the current top row keeping the selected address.
  void RefreshAt();

private:
  DisasmRowBlock m_table;
  int m_visibleRowCount = 0;
  bool m_headersShown = true;
  std::function<void(bool)> m_rangeArrived;
};
