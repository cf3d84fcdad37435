// The instruction trace window: the instructions the target executed before
// it last halted, newest at the bottom, in collapsible function blocks. It
// reads the trace through the device engine into the trace store while rows
// are wanted, builds blocks from the store in 1 ms work ticks and paints
// only the visible rows of its own canvas. The blocks, their geometry and
// the hit test are plain structs (InstrTraceBlocks.h, InstrTraceGeometry.h).
// GUI thread only.
#pragma once

#include "ui/framework/Window.h"
#include "ui/trace/InstrTraceBlocks.h"
#include "ui/trace/InstrTraceGeometry.h"

#include <QHash>
#include <QVector>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class QWidget;

class CInstrTraceWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CInstrTraceWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CInstrTraceWindow() override;

  // ---- What tests and the console driver read ----
  const CFuncBlockList& GetBlocks() const { return m_blocks; }
  CItem GetSelection() const { return m_selection; }
  const InstrTraceMetrics& GetMetrics() const { return m_metrics; }
  QWidget* GetCanvas() const { return canvasWidget; }
  QScrollBar* GetVertScrollBar() const { return verticalScrollBar; }
  QScrollBar* GetHorizScrollBar() const { return horizontalScrollBar; }
  int GetTimestampColumnChars() const { return m_timestampChars; }
  int GetPinnedBlock() const { return m_pinnedBlock; }
  // The header text of a block: its function's name, or "<unknown>".
  QString GetBlockTitle(int block) const;
  // The canvas's vertical offset: content y of the view area's bottom.
  U64 GetViewBottom() const;
  bool IsReadPending() const;
  // Source annotations of the last paint: row's view index, x and text.
  struct Annotation {
    I64 viewIndex;
    int x;
    QString text;
  };
  const QVector<Annotation>& GetAnnotations() const { return m_paintedAnnotations; }
  // View indices of the rows the last paint drew.
  QList<I64> GetPaintedRows() const { return m_rowTextX.keys(); }
  // The time-stamp column's text of a row and the text of a marker row.
  QString GetTimestampText(U64 viewIndex) const;
  static QString MarkerRowText();

public slots:
  void Init();
  void Clear() override;
  void Reset();
  void Repaint() override;
  void RepaintDirect();
  void RepaintIfRequired();
  void ClearData();
  void ReadData();
  void ReadDataUntil(U64 instCnt);
  void StartPeriodicReads();
  void UnselectAll();
  void ExpandAll() override;
  void CollapseAll() override;
  void AddActions();
  void AddSimpleInstTraceData1(U32 cnt, U32* pcs);
  int AddSimpleInstTraceData2(U32 cnt, U32* pcs);
  void SetFont(int fontId, QFont& font) override;
  void ScrollTo(int x, int y);
  void ScrollBy(int dx, int dy) override;
  void ScrollToItem(CItem item, int numRowsMargin);
  void ScrollToItem(CItem item);
  void ScrollToItemAsync(CItem item, int numRowsMargin);
  void ScrollToItemAsync(CItem item);
  void ScrollToAsync(int x, int y);
  void SelectItem(CItem item);
  void SelectAndScrollToInst(I64 instIdx);
  void SelectNextItem();
  void SelectPrevItem();
  void SelectLastInstr(int funcIdx);
  void SelectFirstInstr(int funcIdx);
  QString GetStatusText() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetEmptyWindowButtonText(DEBUG_STATES state) const override;
  QPoint GetContextMenuPos(int reason) const override;
  bool IsEmpty() const override;

  // ---- Device events ----
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceDisableInstTraceDone() override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStartInstTraceFailed() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceReadInstTraceDone(U32 requested, U32 count, U32 isShort, U32 firstSinceHalt, void* pcs, void* stamps,
                                 U64 recordCount) override;
  void OnDeviceReadInstTraceFailed(U32 requested) override;
  void OnDeviceInstTraceStartFailed(int reason, int) override;

protected slots:
  bool OnPaint(QWidget* widget) override;
  void OnKeyPressed(QKeyEvent* event);
  void OnArrowKeyPressed(QKeyEvent* event);
  void OnPageKeyPressed(QKeyEvent* event);
  void OnHomeEndKeyPressed(QKeyEvent* event);
  void OnKeyOtherPressed(QKeyEvent* event);
  void OnActionSelectLastInstrTriggered();
  void OnActionSelectFirstInstrTriggered();
  void OnActionExpandAllTriggered();
  void OnActionCollapseAllTriggered();
  void OnActionExportTriggered();
  void OnActionExportCSVTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionToggleTimeRefTriggered();
  void OnActionClearAllTimeRefs();
  void OnActionGotoTimeRefTriggered();
  void OnActionTimestampFormatTriggered(QAction* action);
  void OnBacktraceSelectionChanged(I64 instIdx) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnMouseButtonClicked(QMouseEvent* event, bool doubleClick);
  void OnMouseMoved(QMouseEvent* event);
  bool OnFuncHeaderClicked(int funcIdx, QMouseEvent* event);
  bool OnFuncHeaderDoubleClicked(int funcIdx, QMouseEvent* event);
  void OnWheelEvent(QWheelEvent* event);
  void OnScrollBarActionTriggered(int action);
  void OnScrollBarValueChanged();
  void OnVisibilityChanged(bool visible) override;
  void OnRepaintTimerTimeout();
  void OnReadTimerTimeout();
  void OnWorkTimerTimeout();
  void OnEmptyWindowButtonClicked() override;

protected:
  void InitConnections() override;
  void UpdateActions() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit CInstrTraceWindow(QWidget* parent);
  void BuildForm();
  void CreateActions();

  I64 SelectedReferenceIndex() const;

  // ---- Reading ----
  bool ShouldRead() const;
  bool IsReadRequired() const;
  // No read will come: ReadDataUntil stops waiting.
  void EndReadChain();

  // ---- Geometry and painting ----
  QRect ViewArea() const;
  U64 ViewTop() const;
  void UpdateContentExtent();
  void UpdateScrollBars();
  void UpdateOffsetsAfterAppend(int newBlocks);
  void ToggleExpansion(int block);
  void PaintBlock(QPainter& p, int block, const QRect& view, U64 viewBottom);
  void PaintHeader(QPainter& p, int block, const QRect& rect, bool selected);
  int PaintRow(QPainter& p, int block, int row, const QRect& rect);
  void PaintAnnotations(QPainter& p, int block, const QRect& view, U64 viewBottom, int firstRow, int lastRow,
                        const QVector<int>& rowWidths);
  QString AnnotationText(int block, int row) const;
  QString TimestampText(U64 viewIndex, QColor* color, bool selected) const;
  void UpdateTimestampColumn(U64 firstIndex, U64 lastIndex);
  int ContentYToCanvas(U64 y) const;
  U64 CanvasToContentY(int canvasY) const;
  QRect ItemCanvasRect(const CItem& item) const;
  CItem ItemAt(const QPoint& canvasPos) const;
  QRect PinnedHeaderRect() const;
  QRect ExpandIndicatorRect(const QRect& header) const;

  // ---- Navigation ----
  void RunPendingScrolls();
  void SetSelectionSilently(const CItem& item);

  // The repaint snapshot: what the last paint showed.
  struct ViewState {
    int hValue = 0;
    int vValue = 0;
    CItem selection;
    int blocks = 0;
    U64 rows = 0;
    I64 references = 0;
    U64 contentHeight = 0;
    int contentWidth = 0;
    QRect canvas;
    bool backtrace = false;
    bool operator==(const ViewState& o) const;
  };
  ViewState CurrentViewState() const;

  // Form
  QWidget* canvasWidget = nullptr;
  QScrollBar* verticalScrollBar = nullptr;
  QScrollBar* horizontalScrollBar = nullptr;
  QWidget* spacerFrame = nullptr;
  QAction* actionITraceGotoLastInstr = nullptr;
  QAction* actionITraceGotoFirstInstr = nullptr;
  QAction* actionITraceExport = nullptr;
  QAction* actionTraceExportCSV = nullptr;
  QAction* actionITraceCollapseAll = nullptr;
  QAction* actionITraceExpandAll = nullptr;
  QAction* actionITraceShowInstEnc = nullptr;
  QAction* actionITraceToggleTimeRef = nullptr;
  QAction* actionITraceClearTimeRefs = nullptr;
  QAction* actionITraceGotoTimeRef = nullptr;
  QTimer* m_readTimer = nullptr;
  QTimer* m_workTimer = nullptr;
  QTimer* m_repaintTimer = nullptr;

  // Blocks and reading
  CFuncBlockList m_blocks;
  CFuncAtAddrCache m_funcCache;
  U32 m_lastReadCount = 0;
  int m_readsInFlight = 0;
  bool m_readChainEnded = false;
  U64 m_readUntil = 0;
  bool m_storeRestarted = false;
  bool m_newBlocksCollapsed = false;
  bool m_failureReported = false;

  // Metrics and view
  InstrTraceMetrics m_metrics;
  int m_iconSize = 16;
  int m_smallIconSize = 10;
  U64 m_contentHeight = 0;
  int m_contentWidth = 0;
  InstrTraceGeometry::ScrollScale m_scrollScale;
  int m_pinnedBlock = -1;
  int m_timestampChars = 0;
  ViewState m_lastPainted;
  bool m_forceRepaint = true;
  QVector<Annotation> m_paintedAnnotations;
  // Where the instruction text of each painted row starts (canvas x), for tool tips.
  QHash<I64, int> m_rowTextX;
  // Source lines of the annotations by file and line, until the next Reset.
  mutable QHash<U64, QString> m_annotationLines;

  // Navigation
  CItem m_selection;
  QPoint m_pageAnchor;
  bool m_lastMoveUp = true;
  bool m_scrollToItemPending = false;
  CItem m_pendingItem;
  int m_pendingMargin = 0;
  bool m_scrollToPosPending = false;
  QPoint m_pendingPos;
  Qt::MouseButtons m_lastButtons;
};
