// The memory window's data below its widgets: the line geometry of a canvas
// so many characters wide and lines high (bytes per line, the hex and
// character columns, the address of a cell), the bytes shown with the text
// of each line, the cursor and the selection, the change ages of bytes, the
// copy texts, and the reads, saves and writes outstanding.
//
// Plain data: the window paints it and routes input to it. The view never
// talks to the device: the reads it wants go out through a hook, and the
// window hands it each answer, so that a test sees which reads a move asks
// for and which answers it drops. GUI thread only.
#pragma once

#include "core/AddrRange.h"
#include "core/MemBlock.h"
#include "core/Types.h"
#include "ui/framework/model/ChangeMarks.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

// One coloured stretch of a painted line: its first column, its length in
// characters and its change level (1 to 3).
struct MemoryLineRun {
  U32 column = 0;
  U32 length = 0;
  U32 level = 0;
};

// A read the view asks for: bytes a line are the unit.
struct MemoryReadRequest {
  U32 address = 0;
  U32 size = 0;
  U32 unit = 0;
  QString zone;
  U32 accessWidth = 0;
};

// The selection's shaded columns in one line, [from, to) each; empty when
// the line holds none of it.
struct MemoryLineSelection {
  int hexFrom = 0;
  int hexTo = 0;
  int textFrom = 0;
  int textTo = 0;
};

// A save whose read completed: its file, range and bytes; the first
// address that could not be read, or -1 when every byte was.
struct MemorySaveResult {
  QString path;
  U32 address = 0;
  U32 size = 0;
  I64 unreadAddress = -1;
};

// What a copy formats when its read completes.
enum class MemoryCopyFormat { None = 0, Text = 1, Hex = 2, Binary = 3, CInitializer = 4 };

// What a completed copy puts on the clipboard: its text (null for the
// binary copy), the raw bytes every copy carries, and the format's name for
// the message; a null name when there was nothing to copy.
struct MemoryClipboardCopy {
  QString text;
  QByteArray bytes;
  const char* name = nullptr;
};

class CMemoryView {
public:
  static constexpr U64 kAddressSpace = 0x100000000ull;
  static constexpr int kHexColumn = 10;
  // Columns of a line besides the hex column and the characters.
  static constexpr int kFixedColumns = 12;
  // A copy reads this much at most: a selection to the top of the address
  // space would otherwise ask for gigabytes.
  static constexpr U64 kMaxCopyBytes = 1024 * 1024;

  struct Hooks {
    // Asks the device for the read; false when it cannot be asked now.
    std::function<bool(const MemoryReadRequest&)> read;
    // Reads of slow interfaces wait for the next update when only the size
    // changed.
    std::function<bool()> isSlowInterface;
    // Whether the device still owes the view an answer: a halt or a step
    // drops the reads that wait for the target.
    std::function<bool()> isReadOutstanding;
    // Paging drops the reads still queued.
    std::function<void()> cancelQueuedReads;
    // Before the view moves: an open item editor closes on the old view.
    std::function<void()> beforeMove;
  };

  // What changed since the last TakeChanges(): the window repaints, and
  // retitles and updates its actions when the cursor or the view moved.
  enum Change : U32 { kRepaint = 1, kCursorMoved = 2, kTitle = 4 };

  void SetHooks(Hooks hooks) { m_Hooks = std::move(hooks); }
  U32 TakeChanges();

  // ---- Canvas and format ----
  // The canvas's width in characters, and its visible lines (0 while hidden).
  void SetCanvas(int columns, int lines);
  void SetEnabled(bool enabled) { m_Enabled = enabled; }
  // 1, 2 or 4 bytes a displayed item; any other size is 1. Bytes newly in
  // view are read.
  void SetItemSize(U32 size);
  U32 GetItemSize() const { return m_ItemSize; }
  void SetBigEndian(bool bigEndian);
  bool IsBigEndian() const { return m_BigEndian; }
  void SetAccessWidth(U32 width) { m_AccessWidth = width; }
  U32 GetAccessWidth() const { return m_AccessWidth; }
  const QString& GetZone() const { return m_Zone; }
  // Another zone shows other memory: its marks go, a scroll asked for in
  // the old one is forgotten with the address it aimed at, the view is read.
  void SetZone(const QString& zone);

  // ---- Line geometry ----
  // Columns of a line: 8 address digits, two blanks, the hex column (W
  // wide), two blanks, one character per byte.
  U32 GetBytesPerLine() const;
  int GetVisibleLineCount() const { return m_Lines; }
  U32 GetVisibleByteCount() const { return GetBytesPerLine() * static_cast<U32>(m_Lines); }
  U32 GetHexColumnWidth() const;
  U64 AlignToLine(U64 address) const;
  U64 AlignToItem(U64 address) const;
  // Where the byte's digit pair stands within its item: the highest
  // address first on a little-endian target.
  U32 GetDigitPairInItem(U32 address) const;
  int GetHexColumn(U32 address, U8 nibble) const;
  // Column and line of the byte in the character column.
  QPoint GetTextCell(U64 address) const;
  // The line of an address counted from the view's start; may lie outside.
  I64 LineOf(U64 address) const;
  U64 GetAddressAtCell(int line, int column) const;
  U8 GetNibbleAtColumn(int column) const;
  // The item starting there, from the shown bytes whatever their states;
  // -1 when it does not lie wholly in the view.
  I64 GetItemValue(U32 address) const;
  U32 GetItemValueAtCursor(bool* valid) const;
  // The text of one line; its coloured runs go to runs.
  QString FormatLine(U64 address, U32 bytes, const U8* data, const U8* states, std::vector<MemoryLineRun>* runs) const;
  // The text of a shown line, with its runs.
  QString FormatShownLine(int line, std::vector<MemoryLineRun>* runs) const;
  MemoryLineSelection GetLineSelection(int line) const;

  // ---- View and reads ----
  const CMemBlock& GetViewBlock() const { return m_ViewBlock; }
  U32 GetRequestedAddr() const { return m_RequestedAddr; }
  // The view's address, else the one asked for: what the title names.
  U32 GetShownAddr() const { return m_ViewBlock.address != 0 ? m_ViewBlock.address : m_RequestedAddr; }
  // "Memory 1 @ 0x20000000": the window's name and the shown address.
  QString DisplayName(const QString& name) const;
  // The window's title: the address (in the default zone), the periodic
  // refresh's interval when it runs (0: not), and the zone when not the
  // default one.
  QString Title(const QString& name, int refreshMs) const;
  // The address a scroll bar position (counted from address 0) shows: whole
  // lines, and the last line's start once the view would pass the top.
  U32 SliderAddress(U64 position) const;
  int GetPendingScrollLines() const { return m_PendingScrollLines; }
  bool IsReadPending() const { return m_ReadPending; }
  void ShowAddress(U32 address, bool moveCursor, bool addToHistory);
  // Whole lines, positive towards lower addresses; the view moves when the
  // read of the uncovered lines completes.
  void ScrollLines(int lines);
  // An update: the view resized to the canvas, or shown anew if it moved, and
  // read; nothing while a scroll's read is on its way.
  void Update();
  void RefreshView();
  void RequestRead(U32 address, U32 size, U32 unit);
  // Forgets every byte read: the next paint shows the view read again.
  void InvalidateCache();
  // An answer for the view. Answers of another zone, and answers that
  // neither scroll the view nor overlap it (a newer move superseded
  // them), are dropped (false); the others fill the view, mark the bytes
  // that changed and the lines to paint.
  bool ApplyRead(U32 address, U32 size, const QString& zone, const U8* data, const U8* states, bool periodic);
  // A read failed: nothing is outstanding for the view.
  void OnReadFailed() { m_ReadPending = false; }
  bool GoBack();
  bool CanGoBack() const { return !m_History.empty(); }

  // ---- Device events ----
  // A resume: the view is kept to compare the next read with; mode 0 clears the
  // marks.
  void OnResumed(bool shown, int mode);
  // A step ages the marks; the next read compares with the view.
  void OnStepped();
  // A reset: no bytes and no marks.
  void OnReset();
  // A run to a symbol: the next read of the whole view marks nothing.
  void SkipNextChangeMarks() { m_SkipChangeMarks = true; }

  // ---- Cursor ----
  U64 GetCursorAddr() const { return m_CursorAddr; }
  U8 GetCursorNibble() const { return m_CursorNibble; }
  bool IsCursorInText() const { return m_CursorInText; }
  void SetCursorInText(bool inText) { m_CursorInText = inText; }
  void SetCursor(U64 address, U8 nibble);
  // The cursor as the item editor leaves it: no repaint of its own.
  void PlaceCursor(U64 address, U8 nibble);
  void CursorUp();
  void CursorDown();
  void CursorLeft();
  void CursorRight();
  void PageUp();
  void PageDown();
  void GoToStart();
  void GoToEnd();
  void GoToLineStart();
  void GoToLineEnd();

  // ---- Selection ----
  bool HasSelection() const { return m_SelSize > 0; }
  // The selection's range, else the view's.
  CAddrRange GetSelectionRange() const;
  void SetSelection(U64 start, U64 size);
  // Anchor and end as given, either way round.
  void SetSelectionEnds(U64 anchor, U64 end);
  void ClearSelection();
  // Shift pressed: a selection of the cursor's byte starts.
  void BeginSelectionAtCursor();
  // A null anchor keeps the anchor; an end cell of (0, 0) keeps the end.
  void SetSelectionCells(const QPoint* anchor, QPoint end);
  // The selection grown to whole items, and the whole lines it spans.
  void SnapSelectionToItems();
  // The whole lines the selection spans, without data.
  void UpdateSelectionBlock();
  void ExtendSelectionToCursor();
  const CMemBlock& GetSelectionBlock() const { return m_SelectionBlock; }

  // ---- Copies ----
  // Reads the selected lines for a copy; false when nothing is selected or too
  // much.
  bool StartCopy(MemoryCopyFormat format, QString* error);
  // A copy's read: the format it was asked for, its bytes now the
  // selection's; None when the answer is not the copy's.
  MemoryCopyFormat CompleteCopy(U32 address, U32 size, const QString& zone, const U8* data, const U8* states);
  // The copy texts of the selection (read into the selection's lines).
  QString FormatSelectionHex() const;
  QString FormatSelectionText() const;
  QByteArray GetSelectedBytes() const;
  // Items of the bytes, least significant byte first, so many a line.
  static QString FormatCInitializer(const QByteArray& bytes, U32 itemSize, U32 itemsPerLine);
  // The selection copied in a format: the texts always, the binary and C
  // initializer copies only with bytes.
  MemoryClipboardCopy ClipboardCopy(MemoryCopyFormat format) const;
  // Go To's preset: four selected bytes, else an item of the target's
  // address size under the cursor, else the text given.
  QString GetLocationPreset(U32 addressSize, const QString& lastText) const;

  // ---- Saves ----
  void AddSave(const QString& path, U32 address, U32 size, const QString& zone);
  void DropLastSave();
  // A save's read completed: its result, the save gone; false when none
  // matches.
  bool CompleteSave(U32 address, U32 size, const QString& zone, const U8* data, const U8* states,
                    MemorySaveResult* result);
  // A save's read failed: its path, the save gone; false when none matches.
  bool FailSave(U32 address, U32 size, const QString& zone, QString* path);
  // A copy's read failed: the copy is forgotten.
  void FailCopy(U32 address, U32 size);

  // ---- Writes ----
  const QMemBlocks& GetPendingWrites() const { return m_PendingWrites; }
  void AddPendingWrite(const CMemBlock& block) { m_PendingWrites.append(block); }
  // The writes typed so far, merged; none are pending afterwards.
  QMemBlocks TakePendingWrites();
  // An item's value as bytes in the target's order.
  QByteArray GetItemBytes(U32 value) const;

  // ---- Change marks ----
  // Level 1 for each byte read before and now with another value.
  void MarkChangedBytes(U32 address, U32 length, const U8* newData, const U8* newStates, const U8* oldData,
                        const U8* oldStates);
  // A write of a few bytes outside the view marks them for when they scroll in.
  void MarkWrite(U32 address, U32 size);
  void AgeChangeMarks();
  // Levels past the coloured ones go; the paint does this.
  void PruneChangeMarks();
  void ClearChangeMarks();
  QHash<U32, U8> GetChangeMarks() const;
  U8 GetChangeLevel(U64 address) const;

  // ---- Lines to paint ----
  // Empty: every line.
  const QSet<int>& GetDirtyLines() const { return m_DirtyLines; }
  void ClearDirtyLines() { m_DirtyLines.clear(); }
  void MarkAllLinesDirty();
  // The whole canvas is painted again.
  void RepaintAll();

private:
  struct PendingSave {
    QString path;
    U32 address = 0;
    U32 size = 0;
    QString zone;
  };
  // The outstanding read of a copy. Saves keep a list of their own: two
  // given back to back both complete.
  struct PendingCopy {
    bool active = false;
    MemoryCopyFormat format = MemoryCopyFormat::None;
    QString zone;
    CMemBlock block;
  };

  bool IsSlowInterface() const { return m_Hooks.isSlowInterface && m_Hooks.isSlowInterface(); }
  bool IsReadOutstanding() const { return !m_Hooks.isReadOutstanding || m_Hooks.isReadOutstanding(); }
  void BeforeMove() const;
  void CollectDifferingLines(U32 address, U32 size, const U8* data, const U8* states, QSet<int>& lines) const;
  void CollectMarkedLines(QSet<int>& lines) const;
  void ApplyPendingWrites();
  // Each selected line's hex or character column, as painted.
  QStringList SelectedLineColumns(bool hex) const;
  // Bytes before the selection in its first line and after it in its last.
  void GetLineSelectionSpan(U32* first, U32* after) const;

  Hooks m_Hooks;
  U32 m_Changes = 0;
  int m_Columns = 0;
  int m_Lines = 0;
  bool m_Enabled = true;
  U32 m_ItemSize = 1;
  U32 m_GroupSize = 8;
  bool m_BigEndian = false;
  U32 m_AccessWidth = 0;
  QString m_Zone;

  CMemBlock m_ViewBlock;
  CMemBlock m_PrevViewBlock;
  U32 m_RequestedAddr = 0;
  int m_PendingScrollLines = 0;
  bool m_ReadPending = false;
  std::vector<U64> m_History;

  U64 m_CursorAddr = 0;
  U8 m_CursorNibble = 0;
  bool m_CursorInText = false;
  U64 m_SelAnchor = 0;
  U64 m_SelEnd = 0;
  U64 m_SelSize = 0;
  CMemBlock m_SelectionBlock;

  CChangeMarks m_Marks;
  bool m_SkipChangeMarks = false;
  QSet<int> m_DirtyLines;

  PendingCopy m_PendingCopy;
  QList<PendingSave> m_PendingSaves;
  QMemBlocks m_PendingWrites;
};
