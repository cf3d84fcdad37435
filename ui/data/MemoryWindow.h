// A memory window: a stretch of target memory as lines of hexadecimal items
// followed by the same bytes as characters, kept filled by asynchronous
// reads of the data manager, with fading marks on bytes whose values
// changed between reads. The main window keeps one or more ("Memory 1",
// "Memory 2", ...), each named after its dock, and tells which of them is
// the current one, the window that console commands and the name "Memory"
// reach. Its data (geometry, bytes, cursor, selection, marks, copies and
// the reads outstanding) is a CMemoryView, its key map and item editor's
// cells plain rules beside it: the window paints (CMemoryLinePainter) and
// routes input, and keeps the device and the widgets (CMemoryWindowForm).
#pragma once

#include "core/AddrRange.h"
#include "core/EnumTable.h"
#include "core/MemBlock.h"
#include "ui/data/MemoryLocation.h"
#include "ui/data/MemoryRefresh.h"
#include "ui/data/MemoryWindowForm.h"
#include "ui/data/MemoryWrites.h"
#include "ui/data/model/MemoryCellEdit.h"
#include "ui/data/model/MemoryView.h"
#include "ui/framework/Window.h"
#include "ui/framework/WindowRegistry.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

struct ELF_SYM_LOC;
class CEditOverlay;
class CTextEdit;
class CTimer;
class QAbstractSlider;
class QAction;
class QComboBox;
class QDropEvent;
class QMenu;
class QToolBar;
class QKeyEvent;
class QMouseEvent;
class QScrollBar;
class QWheelEvent;

class CMemoryWindow : public CWindow {
  Q_OBJECT
  // The form builds the widgets and wires them to the slots.
  friend struct CMemoryWindowForm;

  // The scroll bar's zero.
  static constexpr int kScrollBarOffset = 2147483647;

public:
  // The name is the dock's object name.
  explicit CMemoryWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CMemoryWindow() override;

  // Memory window n of the main window's list; null out of range.
  static CMemoryWindow* GetInstance(int n) { return CWindowRegistry::NewestNumbered<CMemoryWindow>(n); }
  // The main window's list, in its order; a window leaves it when deleted.
  static void SetInstances(const QList<CMemoryWindow*>& windows) { CWindowRegistry::SetNewestNumbered(windows); }
  // The current memory window; null when none is.
  static CMemoryWindow* GetCurrent() { return CWindowRegistry::NewestCurrent<CMemoryWindow>(); }
  static void SetCurrent(CMemoryWindow* window) { CWindowRegistry::SetNewestCurrent(window); }

  // "Memory" (and its older names) names the current memory window too.
  bool IsMatched(QString input) const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetDisplayName() const override;
  // Nothing to show while no target is connected.
  bool IsEmpty() const override;

  // ---- Line geometry ----
  // Columns of a line: 8 address digits, two blanks, the hex column (W
  // wide), two blanks, one character per byte.
  U32 GetBytesPerLine() const { return View().GetBytesPerLine(); }
  int GetVisibleLineCount() const { return View().GetVisibleLineCount(); }
  U32 GetVisibleByteCount() const { return View().GetVisibleByteCount(); }
  U32 GetHexColumnWidth() const { return View().GetHexColumnWidth(); }
  U64 AlignToLine(U64 address) const { return View().AlignToLine(address); }
  U64 AlignToItem(U64 address) const { return View().AlignToItem(address); }
  // Where the byte's digit pair stands within its item: the highest
  // address first on a little-endian target.
  U32 GetDigitPairInItem(U32 address) const { return View().GetDigitPairInItem(address); }
  int GetHexColumn(U32 address, U8 nibble) const { return View().GetHexColumn(address, nibble); }
  // Column and line of the byte in the character column.
  QPoint GetTextCell(U64 address) const { return View().GetTextCell(address); }
  U64 GetAddressAtCell(int line, int column) const { return View().GetAddressAtCell(line, column); }
  U8 GetNibbleAtColumn(int column) const { return View().GetNibbleAtColumn(column); }
  // The item starting there, from the shown bytes whatever their states;
  // -1 when it does not lie wholly in the view.
  I64 GetItemValue(U32 address) const { return View().GetItemValue(address); }
  U32 GetItemValueAtCursor(bool* valid) const { return View().GetItemValueAtCursor(valid); }
  // The text of one line; its coloured runs go to runs.
  QString FormatLine(U64 address, U32 bytes, const U8* data, const U8* states, std::vector<MemoryLineRun>* runs) const
  {
    return View().FormatLine(address, bytes, data, states, runs);
  }

  // ---- View and reads ----
  void ShowAddress(U32 address, bool moveCursor, bool addToHistory);
  // Whole lines, positive towards lower addresses; the view moves when the
  // read of the uncovered lines completes.
  void ScrollLines(int lines) { Apply(&CMemoryView::ScrollLines, lines); }
  void Update(U32 pc) override;
  void RefreshView() { Apply(&CMemoryView::RefreshView); }
  void RequestRead(U32 address, U32 size, U32 unit) { Apply(&CMemoryView::RequestRead, address, size, unit); }
  QString GetMemZone() const { return m_View.GetZone(); }
  // 1, 2 or 4 bytes a displayed item; any other size is 1.
  void SetItemSize(U32 size);
  U32 GetItemSize() const { return m_View.GetItemSize(); }
  void SetBigEndian(bool bigEndian) { Apply(&CMemoryView::SetBigEndian, bigEndian); }
  void SetCursor(U64 address, U8 nibble) { Apply(&CMemoryView::SetCursor, address, nibble); }
  // The cursor at the cell under a viewport point.
  void SetCursorAt(QPoint point);
  void CursorUp() { Apply(&CMemoryView::CursorUp); }
  void CursorDown() { Apply(&CMemoryView::CursorDown); }
  void CursorLeft() { Apply(&CMemoryView::CursorLeft); }
  void CursorRight() { Apply(&CMemoryView::CursorRight); }
  void PageUp() { Apply(&CMemoryView::PageUp); }
  void PageDown() { Apply(&CMemoryView::PageDown); }
  void GoToEnd() { Apply(&CMemoryView::GoToEnd); }
  // Key presses and releases of the canvas; true when consumed.
  bool OnKeyEvent(QKeyEvent* event);
  bool IsEscKeyOpActive() const override { return m_View.HasSelection(); }
  U64 GetCursorAddr() const { return m_View.GetCursorAddr(); }
  U8 GetCursorNibble() const { return m_View.GetCursorNibble(); }
  // The selection's range, else the view's.
  CAddrRange GetSelectionRange() const { return m_View.GetSelectionRange(); }
  void SetSelection(U64 start, U64 size) { Apply(&CMemoryView::SetSelection, start, size); }
  // Anchor and end as given, either way round.
  void SetSelectionEnds(U64 anchor, U64 end) { Apply(&CMemoryView::SetSelectionEnds, anchor, end); }
  void ClearSelection();
  // The selection grown to whole items, and the whole lines it spans.
  void SnapSelectionToItems() { Apply(&CMemoryView::SnapSelectionToItems); }
  // The whole lines the selection spans, without data.
  void UpdateSelectionBlock() { Apply(&CMemoryView::UpdateSelectionBlock); }
  const CMemBlock& GetSelectionBlock() const { return m_View.GetSelectionBlock(); }
  bool IsCursorInText() const { return m_View.IsCursorInText(); }
  U32 GetRequestedAddr() const { return m_View.GetRequestedAddr(); }
  // The address asked for and the selection (else the view), as the View
  // commands left them.
  U64 GetShownAddress() const { return m_View.GetRequestedAddr(); }
  U64 GetSelectionStart() const { return GetSelectionRange().start; }
  U64 GetSelectionSize() const { return GetSelectionRange().size; }
  const CMemBlock& GetViewBlock() const { return m_View.GetViewBlock(); }
  QHash<U32, U8> GetChangeMarks() const { return m_View.GetChangeMarks(); }
  int GetPendingScrollLines() const { return m_View.GetPendingScrollLines(); }
  bool IsReadPending() const { return m_View.IsReadPending(); }
  // A show or a resize reads the view again once it has settled.
  bool IsUpdatePending() const;
  // The data below the window.
  const CMemoryView& GetView() const { return View(); }
  CTextEdit* GetCanvas() const { return m_Form.canvas; }
  QScrollBar* GetScrollBar() const { return m_Form.scrollBar; }
  int GetCharWidth() const { return m_Cells.charWidth; }
  int GetLineHeight() const { return m_Cells.lineHeight; }

  // ---- Change marks ----
  void MarkChangedBytes(U32 address, U32 length, const U8* newData, const U8* newStates, const U8* oldData,
                        const U8* oldStates)
  {
    Apply(&CMemoryView::MarkChangedBytes, address, length, newData, newStates, oldData, oldStates);
  }
  void AgeChangeMarks() { Apply(&CMemoryView::AgeChangeMarks); }
  void PruneChangeMarks() { m_View.PruneChangeMarks(); }
  void ClearChangeMarks() { Apply(&CMemoryView::ClearChangeMarks); }

  // ---- Locations, drops, the address box and the context menu ----
  // Text to a data location and its size: the main window's resolution,
  // installed by it (this library lies below it).
  using LocationResolver = MemoryLocationResolver;
  static void SetLocationResolver(LocationResolver resolver) { SetMemoryLocationResolver(std::move(resolver)); }
  // Only a location read directly gives an address: memory its address,
  // a register its value in the top frame, a constant its value.
  static bool ParseLocation(const QString& text, U64* address, U32* size)
  {
    return ParseMemoryLocation(text, address, size);
  }
  void OnDragDrop(QDropEvent* event) override;
  void OnAddrBoxEditingFinished();
  // On halts and steps: a box holding a symbol or register follows it.
  void ReevaluateAddrBox();
  void OnContextMenuRequested(QPoint pos) override;
  void OnToolbarChevronClicked();
  void UpdateContextCommands();
  void AddMemZoneMenu(QMenu* parent) { CMemoryWindowForm::AddZoneMenu(parent, this); }
  // Window coordinates: the mouse for reason 0, else below the cursor cell.
  QPoint GetContextMenuPos(int reason) const override;
  QRect GetCursorRect(bool text) const;
  qint64 GetContextMenuClosedAt() const { return m_ContextMenuClosedAt; }

  // ---- Editing and writes ----
  // Typed characters and items are written 500 ms after the last key.
  static constexpr int kEditWriteDelayMs = 500;
  // Bytes at the address, in the zone (empty: the default one).
  static void WriteBytes(U32 address, U32 size, const U8* data, U32 unit, U8 accessWidth, const QString& zone)
  {
    WriteTypedMemory(address, size, data, unit, accessWidth, zone);
  }
  // Blocks in one request, in transfers the interface speed allows.
  static void WriteMemBlocks(const QMemBlocks& blocks, const QString& zone) { WriteMemoryBlocks(blocks, zone); }
  static void WriteMemBlocksEx(const QMemBlocks& blocks, U32 chunk, U32 flags, const QString& zone)
  {
    WriteMemoryBlocks(blocks, chunk, AW_ANY, flags, zone);
  }
  // The transfer size of block writes at the interface's speed.
  static U32 GetWriteChunkSize() { return GetMemoryWriteChunkSize(); }
  void PasteMimeData(const QString& format);
  // Opens the item editor over the item holding the address, the text's
  // first character over the nibble.
  void BeginItemEdit(U32 address, U8 nibble, const QString& text);
  CEditOverlay* GetEditOverlay() const { return m_Form.editOverlay; }
  // The copy texts of the selection (read into the selection's lines).
  QString FormatSelectionHex() const { return View().FormatSelectionHex(); }
  QString FormatSelectionText() const { return View().FormatSelectionText(); }
  // Items of the bytes, least significant byte first, so many a line.
  static QString FormatCInitializer(const QByteArray& bytes, U32 itemSize, U32 itemsPerLine)
  {
    return CMemoryView::FormatCInitializer(bytes, itemSize, itemsPerLine);
  }
  const QMemBlocks& GetPendingWrites() const { return m_View.GetPendingWrites(); }

  // ---- Form, settings and the user file ----
  void SetAccessWidth(U32 width);
  U32 GetAccessWidth() const { return m_View.GetAccessWidth(); }
  void SetToolbarVisible(bool on);
  QToolBar* GetToolBar() const { return m_Form.toolBar; }
  QComboBox* GetAddrBox() const { return m_Form.addrBox; }
  QComboBox* GetRefreshRateBox() const { return m_Form.refreshRateBox; }
  // Puts the text first, once; at most ten texts, newest first.
  void AddToAddrBoxHistory(const QString& text) { m_Form.addrBox->AddToHistory(text); }
  void SetAddrBoxItems(const QStringList& items) { m_Form.addrBox->SetHistory(items); }
  QStringList GetAddrBoxItems() const { return m_Form.addrBox->History(); }
  void UpdateAddrBoxWidth() { m_Form.addrBox->UpdateWidth(); }
  void LoadSettings();
  void SaveSettings();
  void SetRefreshInterval(int ms);
  void OnSysVarChanged(int varId, I64 value) override;
  bool IsBackgrMemAccRequired() const override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(const QString& name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(const QString& name, const QString& value) override;
  void SetContentVisible(bool visible) override;
  void UpdateActions() override;

  QAction* actionMemoryView1ByteItems = nullptr;
  QAction* actionMemoryView2ByteItems = nullptr;
  QAction* actionMemoryView4ByteItems = nullptr;
  QAction* actionMemoryAccess1ByteItems = nullptr;
  QAction* actionMemoryAccess2ByteItems = nullptr;
  QAction* actionMemoryAccess4ByteItems = nullptr;
  QAction* actionMemoryFill = nullptr;
  QAction* actionMemoryLoad = nullptr;
  QAction* actionMemorySave = nullptr;
  QAction* actionMemoryViewAddress = nullptr;
  QAction* actionMemoryAutoRefresh = nullptr;
  QAction* actionMemoryShowToolbar = nullptr;
  QAction* actionMemoryCopy = nullptr;
  QAction* actionMemoryPaste = nullptr;
  QAction* actionMemoryCopyText = nullptr;
  QAction* actionMemoryCopyHex = nullptr;
  QAction* actionMemoryCopyBinary = nullptr;
  QAction* actionMemoryCopyIntList = nullptr;
  QAction* actionMemoryGoBack = nullptr;

  // Reads the range; when that read completes with every byte read, its
  // bytes go to the file, else an error names the first unread address.
  // Saves asked for back to back each complete. Nothing happens while not
  // connected or for a size of 0.
  void SaveMemoryToFile(const QString& path, U32 address, U32 size, const QString& zone);

  void Clear() override;
  void Repaint() override;
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  void SetName(QString name) override;
  void UpdateTitle();
  // Forgets every byte read: the next paint shows the view read again.
  void InvalidateCache() { m_View.InvalidateCache(); }

  void OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states) override;
  void OnDeviceReadMemFailed(U32 address, U32 size, const char* zone) override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceRunToSymbolDone(U32 pc) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceWriteMemDone(U32 address, U32 size, U8* data) override;
  void OnDeviceWriteMemMultipleDone(U32 count, U32* ranges, U8* data) override;
  void OnDeviceConfigParamChanged(int id, int value) override;
  void OnDeviceWriteAccess() override;

protected:
  bool OnPaint(QWidget* widget) override;
  void wheelEvent(QWheelEvent* event) override;
  void OnSizeChanged(int w, int h) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnFlagChanged(WINDOW_FLAGS flag, bool value) override;

private slots:
  void OnMemZoneMenuActionTriggered(QAction* action);
  void OnEditUpdateTimerTimeout();
  void OnItemEditingFinished();
  void OnActionViewAddressTriggered();
  void OnActionShowToolbarTriggered();
  void OnActionFillTriggered();
  void OnActionSaveTriggered();
  void OnActionLoadTriggered();
  void OnActionAutoRefreshTriggered();
  void OnActionPasteTriggered();
  void OnUpdateTimerTimeout();
  void OnActionGoBackTriggered();
  void OnRefreshRateChanged();
  // The periodic refresh's tick: marks age and the view is read again.
  void OnAutoUpdateTimerTimeout();
  void OnAutoScrollSelectionTimerTimeout();
  void OnScrollbarActionTriggered(int action);
  void OnScrollActionDelayTimeout();

private:
  // The view with the canvas's size and the window's state as they are now.
  CMemoryView& View() const;
  // A change of the view, then the repaint, title and actions it asks for.
  template <class... Params, class... Args>
  void Apply(void (CMemoryView::*change)(Params...), Args&&... args)
  {
    (View().*change)(std::forward<Args>(args)...);
    ApplyViewChanges();
  }
  void ApplyViewChanges();
  bool IsShown() const { return IsVisible(); }
  bool SendRead(const MemoryReadRequest& request);
  // A memory read of this window still waits for its answer at the data
  // manager.
  bool HasOutstandingRead() const;
  void CompleteCopy(MemoryCopyFormat format);
  void CompleteSave(const MemorySaveResult& save, const U8* data);
  void SwitchOffAutoRefresh();
  // The data cache's bytes of the view: read with another width or zone.
  void InvalidateCachedView();
  void StartCopy(MemoryCopyFormat format);
  void OnKeyOtherPressed(QKeyEvent* event);
  void CloseItemEdit();
  // Shows a parsed location: its address, and its bytes selected.
  void ShowLocation(U64 address, U32 size, bool addToHistory);
  QStringList SettingsGroups() const;
  bool CanMove() const;
  void OnKeyReleased(QKeyEvent* event);
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  void OnMouseButtonReleased();
  void OnSliderMoved(QAbstractSlider* slider);
  // Reads of slow interfaces wait for the next update when only the size
  // changed.
  static bool IsSlowInterface();

  mutable CMemoryView m_View;
  CMemoryWindowForm m_Form;
  CMemoryRefresh m_Refresh{this, [this] { OnAutoUpdateTimerTimeout(); }};
  MemoryCells m_Cells;
  QString m_LastInputText = QStringLiteral("0");
  CTimer* m_UpdateTimer = nullptr;
  CTimer* m_ScrollDelayTimer = nullptr;
  CTimer* m_AutoScrollTimer = nullptr;
  CTimer* m_EditUpdateTimer = nullptr;

  qint64 m_ContextMenuClosedAt = 0;
  QPoint m_PressPos;
  bool m_Selecting = false;
  int m_PendingSliderAction = 0;
  bool m_DeferReads = false;
};
