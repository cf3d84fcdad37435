// The text canvas of the source window: one source document at a time as a
// list of document lines (source lines, and under an expanded source line
// the expansion lines of its instructions), painted by the editor itself
// with line numbers, the expansion bar, line colours, syntax colours, the
// selection and a blinking cursor. The source window owns it, hands it the
// decoded text with its path and its two scroll bars, and keeps its program
// counter and highlights up to date. The editor never reads or writes files.
// GUI thread only.
#pragma once

#include "core/TextPositions.h"
#include "symbols/store/SrcLoc.h"
#include "ui/source/EditEvent.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringRef>
#include <QVector>
#include <QColor>

class CPopupMenu;
class QFont;
class QPlainTextEdit;
class QTextDocument;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QTimer;
class QWheelEvent;

// A syntax span of a line: characters from start, in a colour.
struct DOC_SPAN {
  int start;
  int length;
  QRgb color;
};

// One document line: a source line, or an expansion line showing one
// instruction under its source line. Values that need work are computed on
// first use and cached here.
struct DOC_LINE {
  bool isSource = true;
  bool expanded = false;
  int hasCode = -1;        // -1 not yet asked
  int commentState = 0;    // the tokenizer's state after this line
  int textStart = 0;       // offset in the document text; -1 for no line
  int length = 0;          // characters, line break excluded
  int indent = -1;         // expansion lines: columns; -1 not computed
  int tabCount = -1;       // -1 not counted
  int parentDistance = 0;  // expansion lines: index minus the source line's
  int expansionCount = 0;
  int lineNumber = 0;      // source line number from 1
  int blockIndex = 0;      // expansion lines: address gaps before it
  U64 addr = ~0ull;        // first code address; all ones not yet asked
  U64 lastAddr = ~0ull;
  QList<U32> codeAddrs;    // the addresses of its expansion lines
  QStringRef text;         // into the document text or the expansion texts
  bool tokenized = false;  // spans are valid (an empty line has none)
  QVector<DOC_SPAN> spans;
};

class CSourceEditor : public QFrame {
  Q_OBJECT

public:
  explicit CSourceEditor(QWidget* parent = nullptr);
  ~CSourceEditor() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // --- Document and line model ---

  // Stops the cursor blink, loads the empty text with the empty path,
  // removes selection and cursor and forgets the program counter.
  void Reset();
  // Loads a document: one source line per line feed, and one for the text
  // after the last line feed (empty when the text ends with one).
  void SetText(const QString& text, const QString& filePath);
  void SetTabWidth(int tabWidth);
  int GetTabWidth() const { return m_tabWidth; }
  // The source window's scroll bars; the editor follows their values.
  void SetScrollBars(QScrollBar* vertical, QScrollBar* horizontal);
  void SetPcLocation(const CSrcLoc& loc) { m_pcLocation = loc; }
  void SetPcAddr(U32 addr) { m_pcAddr = addr; }
  CSrcLoc GetPcLocation() const { return m_pcLocation; }
  U32 GetPcAddr() const { return m_pcAddr; }
  // The source window's backtrace mode: the cursor line takes the backtrace colour.
  void SetBacktraceSelected(bool selected) { m_backtraceSelected = selected; }

  U32 GetFileNo() const { return m_fileNo; }
  QString GetFilePath() const { return m_path; }
  const QString& GetText() const { return m_text; }
  int GetLineCount() const { return m_lines.size(); }
  int GetSrcLineCount() const { return m_srcLineCount; }
  // The line's record; a shared empty record (text start -1) past either end.
  const DOC_LINE& GetLine(int docLine) const;
  int GetRowHeight() const { return m_lh; }
  int GetCharWidth() const { return m_cw; }
  QPoint GetCursorTextPos() const { return m_cursor; }
  QWidget* GetCanvas() const { return m_canvas; }
  // Columns of a line, tabs counted at the tab width.
  int GetVisualLength(int docLine) const;
  // The widest line's visual length (cached).
  int GetWidestLine();
  // The line with tabs as blanks; an expansion line with its indentation.
  QString GetLineText(int docLine) const;

  // The text position of a location (x a visual column; y the line count
  // when no line has that number), and of an address shown as an expansion line.
  QPoint GetTextPos(const CSrcLoc& loc) const;
  QPoint GetTextPosOfAddr(U32 addr) const;

  // Line colours by source line and by instruction address. An invalid
  // colour clears every entry, a valid one the entries of that colour.
  void SetLineHighlight(const CSrcLoc& loc, const QColor& color);
  void SetAddrHighlight(U32 addr, const QColor& color);
  void ClearHighlights(const QColor& color);
  const QMap<int, QRgb>& GetLineHighlights() const { return m_lineHighlights; }
  const QMap<U32, QRgb>& GetAddrHighlights() const { return m_addrHighlights; }

  // The line generates code (asked once per line).
  bool LineHasCode(int docLine);

  // --- Layout and painting ---

  void SetSyntaxHighlighting(bool on) { m_syntaxHighlighting = on; }
  bool GetSyntaxHighlighting() const { return m_syntaxHighlighting; }
  void SetLineNumbersShown(bool shown) { m_lineNumbersShown = shown; }
  bool GetLineNumbersShown() const { return m_lineNumbersShown; }
  // Forgets every line's syntax colours (a colour preference changed).
  void ClearSyntaxCache();
  // A full repaint of the canvas.
  void Repaint();
  void UpdateScrollBars();

  int GetLineNumberWidth() const;  // Wn
  bool IsExpansionBarShown() const;
  int GetTextLeft() const;         // X
  int GetVisibleRowCount() const;  // R
  QRect GetViewportRect() const;
  int GetLineAt(int widgetY) const;
  QPoint GetTextPosAt(const QPoint& widgetPos) const;
  int LineToRow(int docLine) const;
  int RowToLine(int row) const;
  // In document pixels.
  QRect GetLineRect(int docLine) const;
  QRect GetExpansionIndicatorRect(int docLine) const;
  static int ExpansionIndicatorSize(int lineHeight);
  // Whether the line's number is painted (PREF_LINE_NUMBER_FREQ).
  bool IsLineNumberPainted(int docLine) const;
  QRgb GetLineBackground(int docLine) const;
  QColor GetLineTextColor(int docLine) const;
  // The line number's pen: dim on the plain background, readable on a bar.
  QColor GetLineNumberColor(int docLine) const;
  bool HasEditorFocus() const;
  int GetRepaintMode() const { return m_repaintMode; }
  bool GetCursorBlinkPhase() const { return m_blinkPhase; }

  // --- Cursor, selection and scrolling ---

  // The column is clamped to the line; the column is brought into view.
  void SetCursorTextPos(const QPoint& textPos);
  // Selects length columns of one line from a text position; the cursor goes to its end.
  void SetSelection(const QPoint& textPos, int length);
  bool HasSelection() const;
  // Both ends of the selection become -1; a full repaint.
  void ClearSelection();
  // The cursor leaves the text: (-1, -1).
  void RemoveCursor();
  // The selected text, lines joined by line feeds; empty without a selection.
  QString GetSelectedText() const;
  // A pop-up menu under the mouse holding Edit.Copy; the caller owns it.
  static CPopupMenu* CreateContextMenu();
  // The cursor's line while it is on screen, else the program counter's line.
  int GetCurrentLine() const;
  // The line goes to the top (a quarter down when centring); horizontal scroll 0.
  void ScrollToLine(int docLine, bool center);
  // Scrolls only when the line is outside the view or among its last two rows.
  void EnsureLineVisible(int docLine, int margin);
  // The horizontal change that shows the column with a margin; 0 when visible.
  int GetHScrollDelta(int column, int margin) const;
  void EnsureColumnVisible(int column, int margin);
  // After a key: the cursor's line and column brought into view, the cursor shown.
  void EnsureCursorVisible();

  // --- Line expansion: the instructions of a source line under it ---
  // (SourceEditorExpansion.cpp)

  // Requests replace the pending ones and ask the source window, through
  // LineExpansionRequested, to cache the instruction texts of their
  // addresses; it then calls ApplyLineExpansions and clears them.
  void RequestLineExpansion(const CSrcLoc& loc);
  void RequestLineExpansions(const QList<CSrcLoc>& locs);
  // The union of the pending requests' code addresses, ascending.
  QList<U32> GetRequestedAddrs() const;
  void ClearLineExpansionRequests();
  void ApplyLineExpansions();
  // Removes the line's instruction lines; with forget the line is not
  // expanded again when its file is shown again.
  void CollapseLine(const CSrcLoc& loc, bool forget);
  void CollapseAll(bool forget);
  // Requests every line with code that is not expanded.
  void ExpandAll();
  // A click into the expansion bar.
  void ToggleLineExpansion(int docLine);
  // No line with code, or one of unknown code, is left collapsed / expanded.
  bool IsAllExpanded() const;
  bool IsAllCollapsed() const;
  // The last address of the line's statements, else its first address; all ones when none.
  U64 GetLastAddrOfLine(int docLine);
  // The expanded source lines of a file; they survive document switches.
  QSet<U32> GetExpandedLines(U32 fileNo) const { return m_expandedLines.value(fileNo); }
  void ForgetExpandedLines(U32 fileNo) { m_expandedLines.remove(fileNo); }
  // The address is shown as an instruction line.
  bool IsAddrExpanded(U32 addr) const { return m_expandedAddrs.contains(addr); }
  // The instruction line of an address shown under its source line; -1 when none.
  int FindRowOfAddr(U32 addr) const;
  // The source line that a document line belongs to.
  int GetSourceLineOf(int docLine) const;
  // Set before the source window reloads the document; the next applied
  // expansions scroll back to it.
  void SetSavedVScroll(int value) { m_savedVScroll = value; }
  int GetSavedVScroll() const { return m_savedVScroll; }

  // The instruction addresses of a location in the order their lines are shown.
  static QList<U32> GetSrcLocAddrs(const CSrcLoc& loc);
  // "ADDRESS  instruction", comments at column 40 of the instruction.
  static QString FormatExpansionLine(U64 addr);
  static QStringList GetExpansionTexts(const CSrcLoc& loc);
  // Blanks before the instruction text's ";" so that it stands at column 40.
  static QString AlignExpansionComment(const QString& instText);
  // Per address, the number of gaps wider than an instruction before it.
  static QVector<int> GetBlockIndices(const QList<U32>& addrs, U32 maxInstLength);

  Q_SLOT void OnActionExpandAllTriggered();
  Q_SLOT void OnActionCollapseAllTriggered();

  // --- Keys, mouse, words and the selection (SourceEditorInput.cpp) ---

  // The selection in widget pixels (block mode: its rectangle of columns).
  QRect GetSelectionRect() const;
  // The selection ordered, in its mode (core/TextPositions.h).
  TEXT_RANGE GetSelectionRange() const;
  // The word of a kind under a widget pixel or at the cursor: 0 an
  // identifier, 1 a file-name-like expression, 2 the file named by an
  // include directive. Empty off the text.
  QString GetWordAt(const QPoint& widgetPos, int kind, bool nearest) const;
  QString GetWordAtCursor(int kind) const;
  bool IsBlockSelection() const { return m_blockSelection; }
  QPoint GetSelectionAnchor() const { return m_anchor; }
  QPoint GetSelectionEnd() const { return m_selEnd; }

  // --- Editing through a hidden plain-text editor per file (SourceEditorEditing.cpp) ---

  // The empty text without cursor and selection; unlike Reset the files'
  // edits are kept.
  void Clear();
  // The source window wrote the file: its changes count as saved.
  void OnDocumentSaved(U32 fileNo);
  // Drops the file's edits (reloaded from disk, or closed unsaved).
  void DiscardChanges(U32 fileNo);
  // The edited text of a file; empty when it has no edits.
  QString GetEditedText(const QString& filePath) const;
  bool HasEditBuffer(U32 fileNo) const { return m_editBuffers.contains(fileNo); }
  bool IsDocumentModified(U32 fileNo) const;

public slots:
  bool OnKeyPressed(QKeyEvent* pEvent);
  bool OnKeyPressedViewMode(const QKeyEvent* pEvent);
  void OnArrowKeyPressedViewMode(const QKeyEvent* pEvent);
  void OnPageKeyPressedViewMode(const QKeyEvent* pEvent);
  void OnHomeEndKeyPressedViewMode(const QKeyEvent* pEvent);
  bool OnKeyPressedEditMode(const QKeyEvent* pEvent);
  void OnKeyReleased(const QKeyEvent*) {}
  void OnMouseButtonClicked(const QMouseEvent* pEvent);
  void OnMouseButtonDoubleClicked(const QMouseEvent* pEvent);
  void OnMouseButtonReleased(const QMouseEvent*) {}
  void OnMouseMoved(const QMouseEvent* pEvent);
  void OnMouseWheelScrolled(const QWheelEvent* pEvent);

private:
  // The column under a widget x on a line, rounded to the nearest boundary
  // or not; an instruction line counts from its text; -1 left of the text.
  int ColumnAt(int widgetX, int docLine, bool nearest) const;
  bool IsInExpansionBar(int widgetX) const;
  // The cursor on the program counter when it is not on a line yet.
  void PlaceCursorOnPc();
  // A navigation key: Shift grows a stream selection, else it goes.
  void BeginKeyMove(const QKeyEvent* event);
  void EndKeyMove(const QKeyEvent* event);
  void MoveWordRight();
  void MoveWordLeft();
  // Where a mouse selection starts or ends at a pixel.
  QPoint SelectionPointAt(const QPoint& widgetPos, bool block) const;
  void StartSelection(const QPoint& widgetPos, bool block);
  void ExtendSelection(const QPoint& widgetPos);
  // The editing permission: the preference, then the question while connected.
  bool IsEditAllowed();
  QPlainTextEdit* EditBuffer(U32 fileNo) const;
  // The buffer's text as the file holds it: line feeds between its blocks,
  // every other character (a no-break space too) as it is.
  static QString BufferText(const QPlainTextEdit* buffer);
  // After an edit key: the lines from the first to the last changed one
  // are built again, those below move; false when the document must be
  // loaded anew (instruction lines or expansions pending).
  bool ReloadEditedLines(const QString& text);
  int UndoSteps(U32 fileNo) const;
  // The editor's cursor and selection into the buffer, and back.
  int BufferPosition(const QTextDocument* doc, const QPoint& textPos) const;
  void CopyPositionToBuffer(QPlainTextEdit* buffer) const;
  QPoint TextPosOfBufferPosition(const QTextDocument* doc, int position) const;
  void CopyPositionFromBuffer(const QPlainTextEdit* buffer);

  struct DOC_STATE {
    bool edited = false;
    int savedUndoSteps = 0;  // available undo steps at the last save
  };
  QHash<U32, bool> m_editConfirmations;
  QHash<U32, QPlainTextEdit*> m_editBuffers;  // owned, no parent
  QHash<U32, DOC_STATE> m_docStates;
  mutable QPlainTextEdit* m_emptyBuffer = nullptr;  // owned; for a file without edits

public:

private:
  void ExpandLine(const CSrcLoc& loc, const QList<U32>& addrs);
  void RequestSavedExpansions();
  // The cursor below a line follows count lines inserted (or removed) under it.
  void ShiftCursor(int fromLine, int count);
  // A press into the expansion bar on a line with code toggles the line.
  bool HandleExpansionBarPress(const QMouseEvent* event);

  struct LINE_REQUEST {
    CSrcLoc loc;
    QList<U32> addrs;
  };
  QList<LINE_REQUEST> m_requests;
  QSet<U32> m_requestedAddrs;
  QHash<U32, QSet<U32>> m_expandedLines;
  QHash<U32, int> m_expandedAddrs;  // lines showing the address

signals:
  void CursorPositionChanged(QPoint TextPos);
  void TextSelectionChanged();
  void CustomContextMenuRequested(QPoint Pos);
  void LineExpansionStateToggled(int DocLine);
  void LineExpansionRequested();
  void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
  void DocumentEdited(EDIT_EVENT Event);

public slots:
  bool OnPaint(QWidget* pWidget);
  void OnFontChanged(const QFont& Font);
  void OnDocumentEdited(EDIT_EVENT Event);
  void OnActionSelectAllTriggered();
  void OnActionCopyTriggered();
  void OnCursorBlinkTimerTimeout();
  void OnHScrollBarValueChanged(int Value);
  void OnVScrollBarValueChanged(int Value);

private:
  void ClearLines();
  void EstimateCommentStates();
  int CountTabs(const DOC_LINE& line) const;
  int VScroll() const;
  int HScroll() const;
  int VMax() const;
  void SetVScroll(int value);
  void SetHScroll(int value);
  bool IsPcOrCallSiteLine(int docLine) const;

  void PaintCanvas(QPainter& p);
  void PaintFull(QPainter& p);
  void PaintRow(QPainter& p, int docLine);
  void PaintSyntaxText(QPainter& p, int docLine, const QRect& rect);
  void PaintLineNumber(QPainter& p, int docLine);
  void PaintSelection(QPainter& p);
  void PaintCursor(QPainter& p, bool on);
  void Tokenize(int docLine);

  U32 m_pcAddr = 0xFFFFFFFF;
  QWidget* m_canvas = nullptr;
  QScrollBar* m_vScrollBar = nullptr;
  QScrollBar* m_hScrollBar = nullptr;
  QTimer* m_blinkTimer = nullptr;
  bool m_blockSelection = false;
  QPoint m_anchor{-1, -1};
  QPoint m_selEnd{-1, -1};
  int m_preferredColumn = 0;
  QPoint m_cursor{-1, -1};
  bool m_blinkPhase = false;
  int m_lh = 1;
  int m_cw = 1;
  int m_strokeWidth = 1;
  int m_lnHeight = 1;
  int m_lnDigitWidth = 1;
  int m_savedVScroll = -1;
  CSrcLoc m_pcLocation;
  bool m_backtraceSelected = false;

  // The document.
  U32 m_fileNo = 0xFFFFFFFF;
  int m_widestLine = -1;
  int m_srcLineCount = 0;
  QString m_text;
  QString m_extension;
  QString m_path;
  QList<DOC_LINE*> m_lines;
  QMap<U32, QString> m_expansionTexts;
  QMap<U32, QRgb> m_addrHighlights;
  QMap<int, QRgb> m_lineHighlights;

  static const int kMargin = 2;
  int m_tabWidth = 4;
  int m_repaintMode = 0;  // 0 nothing pending, 1 full, 2 cursor blink only
  bool m_syntaxHighlighting = true;
  bool m_lineNumbersShown = true;
};
