// The timeline window: the recorded instruction trace as call levels over
// time. Each block is a stretch of time in which one call level ran in one
// function; its callees lie one level deeper inside it. The window feeds the
// trace store's addresses into the timeline store in 1 ms work ticks of at
// most 100,000, keeps a sample cursor, a hover cursor and the time
// references it shares with the instruction trace window, and paints only
// one block per pixel column and level. Its arithmetic is TimelineGeometry.h,
// its store queries TimelineBlocks.h. The parts: TimelineWindow.cpp (state,
// feeding, texts, references), TimelineView.cpp (geometry, zoom, scrolling,
// cursor, navigation), TimelinePaint.cpp, TimelineInput.cpp (form, tool bar,
// actions, menus, mouse, keys, tool tip). GUI thread only.
#pragma once

#include "ui/framework/CanvasForm.h"
#include "ui/framework/Window.h"
#include "ui/trace/TimelineBlocks.h"
#include "ui/trace/TimelineGeometry.h"

#include <QMap>
#include <QVector>

#include <vector>

class QActionGroup;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QSlider;
class QTimer;
class QToolBar;
class QWheelEvent;

class CTimelineWindow : public CWindow {
  Q_OBJECT

public:
  static constexpr U32 kBatchSize = 100000;

  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CTimelineWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CTimelineWindow() override;

  // After a program file was opened: the store's function table and the
  // names of its rows.
  void LoadFunctionTable();

  // ---- Time positions and texts ----
  double TimeToX(double t) const;
  double XToTime(double x) const;
  QString GetBlockText(const TimelineBlock& b) const;
  QString GetBlockName(const TimelineBlock& b) const;
  void UpdateStatusLabel();
  void ClearSelection();
  void ComputeExtent();

  // ---- View (TimelineView.cpp) ----
  void UpdateGeometry(bool recomputeExtent);
  void UpdateScrollBars();
  void SetCursor(double x, bool align);
  I64 GetCursorInstIdx() const;
  double GetCursorX() const;
  void KeepCursorVisible(double margin, double distance);
  void SetZoom(U32 position);
  void SetZoomScale(double unitsPerPixel);
  void SetTimeFormat(int format);
  bool BlockAt(U32 level, double x, TimelineBlock* out) const;
  bool BlockAtPixel(const QPoint& point, TimelineBlock* out) const;
  bool NextBlockOnLevel(U32 level, double x, TimelineBlock* out) const;
  bool PrevBlockOnLevel(U32 level, double x, TimelineBlock* out) const;
  bool NextExecution(double x, U32 function, TimelineBlock* out) const;
  bool PrevExecution(double x, U32 function, TimelineBlock* out) const;
  void SelectBlock(const TimelineBlock& b);

  // ---- What tests and the console driver read ----
  const TimelineView& GetView() const { return m_view; }
  U64 GetFedCount() const { return m_fed; }
  TimelineBlock GetSelectedBlock() const { return m_selected; }
  TimelineBlock GetCursorBlock() const { return m_cursorBlock; }
  QString GetStatusLabelText() const;
  QWidget* GetCanvas() const { return m_form.canvas; }
  QScrollBar* GetHorizScrollBar() const { return m_form.horizontal; }
  QScrollBar* GetVertScrollBar() const { return m_form.vertical; }
  QSlider* GetZoomSlider() const { return sliderDivSize; }
  QToolBar* GetToolBar() const { return toolBar; }
  QRect GetSelectionBand() const { return m_band; }
  int GetCursorMode() const { return m_cursorMode; }
  int GetTimeFormat() const { return m_view.timeFormat; }
  // The time axis height in pixels (1 while time stamps are off).
  double AxisHeight() const;
  // Label boxes the last paint drew, in drawing order, with their titles.
  struct LabelBox {
    QRect rect;
    QString title;
  };
  const QVector<LabelBox>& GetLabelBoxes() const { return m_labelBoxes; }
  // Blocks and their label texts the last paint drew (empty text: no label).
  struct DrawnBlock {
    TimelineBlock block;
    QRect rect;
    QString label;
  };
  const QVector<DrawnBlock>& GetDrawnBlocks() const { return m_drawnBlocks; }
  bool IsWorkPending() const;

public slots:
  void Clear() override;
  void Repaint() override;
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  void ScrollToLeft() override;
  void ScrollToRight() override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetEmptyWindowButtonText(DEBUG_STATES state) const override;
  QPoint GetContextMenuPos(int reason) const override;
  QString GetStatusText() const override;
  bool IsEmpty() const override;

  void ScrollTo(double x);
  void ScrollTo(double x, double y);
  void ScrollBy(double dx, double dy);

  // ---- Device events ----
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceDisableInstTraceDone() override;
  void OnDeviceReadInstTraceDone(U32 requested, U32 count, U32 isShort, U32 firstSinceHalt, void* pcs, void* stamps,
                                 U64 recordCount) override;
  void OnDeviceInstTraceStartFailed(int reason, int) override;

protected slots:
  bool OnPaint(QWidget* widget) override;
  void OnWindowClicked(QMouseEvent* event);
  void OnWindowDoubleClicked(QMouseEvent* event);
  void OnMouseButtonReleased(QMouseEvent* event);
  void OnScrollBarMouseReleased(QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnKeyPressed(QKeyEvent* event);
  void OnArrowKeyPressed(QKeyEvent* event);
  void OnPageKeyPressed(QKeyEvent* event);
  void OnHomeEndKeyPressed(QKeyEvent* event);
  void OnFrameSelectionChanged();
  void OnContextMenuRequested(QPoint pos) override;
  void OnSizeChanged(int w, int h) override;
  void OnFocusChanged(bool hasFocus) override;
  void OnVisibilityChanged(bool visible) override;
  void OnScrollBarActionTriggered(int action);
  void OnSliderDivSizeValueChanged(int value);
  void OnTooltipDelayTimeout();
  void OnBacktraceSelectionChanged(I64 instIdx) override;
  void OnScrollBarValueChanged();
  void OnActionToggleTimeRefTriggered();
  void OnActionFitWidthTriggered();
  void OnActionFitSelectionTriggered();
  void OnActionClearAllTimeRefs();
  void OnActionGotoTimeRefTriggered();
  void OnActionGotoCursorTriggered();
  void OnActionTimeFormatTriggered(QAction* action);
  void OnActionShowToolbarTriggered();
  void OnActionZoomInTriggered();
  void OnActionZoomOutTriggered();
  void OnActionGotoFuncStartTriggered();
  void OnActionGotoFuncEndTriggered();
  void OnActionGotoNextFuncTriggered();
  void OnActionGotoPrevFuncTriggered();
  void OnActionGotoNextExecTriggered();
  void OnActionGotoPrevExecTriggered();
  void OnCursorMenuActionTriggered(QAction* action);
  void OnTooltipMenuActionTriggered(QAction* action);
  void OnDoWorkTimerTimeout();
  void OnSysVarChanged(int varId, I64 value) override;
  void OnComboBoxTSFormatValueChanged(int index);

protected:
  void InitConnections() override;
  void UpdateActions() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit CTimelineWindow(QWidget* parent);

  // ---- Form and actions (TimelineInput.cpp) ----
  void BuildForm();
  void CreateActions();
  QMenu* BuildCursorMenu(QWidget* parent);
  QMenu* BuildTimestampMenu(QWidget* parent);
  void HandleTooltipDelay();
  // The reason of the last context-menu position asked for (0 the mouse):
  // only a mouse request is checked against the press point.
  mutable int m_menuReason = 0;

  // ---- Feeding (TimelineWindow.cpp) ----
  void ResetView();
  bool IsMoreDataWanted() const;
  void RequestMoreDataIfWanted();
  void FeedBatch(const U32* pcs, U32 count);

  // ---- View (TimelineView.cpp) ----
  // Fits the view to the trace while no zoom of the user's replaced the fit
  // since the last clear.
  void FitWhilePending();
  QPointF ZoomAnchor() const;
  void CentreOn(double x);
  bool NeedsRepaint();
  void RefreshCursorBlock();
  bool HasSelectedBlock() const;

  // ---- Painting (TimelinePaint.cpp) ----
  struct VisibleBlock {
    U8 level;
    U32 index;
  };
  void CollectVisibleBlocks(int rightEdge, std::vector<VisibleBlock>* out) const;
  void DrawContextBands(QPainter& p);
  void DrawTimeAxis(QPainter& p);
  void DrawBlockFill(QPainter& p, const TimelineBlock& b);
  void DrawInstructionMarks(QPainter& p, const TimelineBlock& b);
  void DrawBlockOutline(QPainter& p, const TimelineBlock& b);
  void DrawCursors(QPainter& p);
  QRect DrawLabelBox(QPainter& p, const QPoint& at, int cursorColumn, const QStringList& names,
                     const QStringList& values, QColor border, QColor fill);
  QColor GetBlockFillColor(const TimelineBlock& b) const;
  QColor GetBlockTextColor(const TimelineBlock& b) const;
  QRectF BlockDataRect(const TimelineBlock& b) const;
  int PaintFontHeight() const;  // the canvas font's, until SetFont measured one
  int PaintDigitWidth() const;
  int AxisTop(const QRect& canvas) const;
  QString FormatLabelValue(double value, bool grouped) const;
  QString FormatLabelDistance(double value) const;
  // Rows of a cursor's label box (kind 0 sample, 1 hover, 2 reference).
  void CursorLabelTexts(int kind, const QString& title, double x, QStringList* names, QStringList* values) const;

  // Form
  CCanvasForm m_form;
  QToolBar* toolBar = nullptr;
  QSlider* sliderDivSize = nullptr;
  QComboBox* comboBoxTSFormat = nullptr;
  QLabel* labelStatus = nullptr;
  QTimer* m_workTimer = nullptr;
  QTimer* m_tooltipTimer = nullptr;
  QAction* actionTimelineZoomIn = nullptr;
  QAction* actionTimelineZoomOut = nullptr;
  QAction* actionTimelineFitWidth = nullptr;
  QAction* actionTimelineFitSelection = nullptr;
  QAction* actionTimelineGotoFuncStart = nullptr;
  QAction* actionTimelineGotoFuncEnd = nullptr;
  QAction* actionTimelineGotoNextFunc = nullptr;
  QAction* actionTimelineGotoPrevFunc = nullptr;
  QAction* actionTimelineGotoNextExec = nullptr;
  QAction* actionTimelineGotoPrevExec = nullptr;
  QAction* actionTimelineToggleTimeRef = nullptr;
  QAction* actionTimelineClearTimeRefs = nullptr;
  QAction* actionTimelineGotoTimeRef = nullptr;
  QAction* actionTimelineGotoCursor = nullptr;
  QAction* actionTimelineShowToolbar = nullptr;

  // View
  TimelineView m_view;
  TimelineScrollBar m_hBar;
  TimelineScrollBar m_vBar;
  int m_cursorMode = -1;
  bool m_fitPending = true;  // the next trace is shown whole
  bool m_fitting = false;    // a zoom of the fit, not the user's
  double m_cursorOffset = 0.5;  // from the extent's right edge
  bool m_cursorDrag = false;
  bool m_menuOpen = false;
  QPoint m_pointer{-1, -1};
  double m_hoverX = 0;
  QPoint m_pressPoint;
  int m_pressButton = 0;
  int m_pressHValue = 0;
  int m_pressVValue = 0;
  QRect m_band;
  TimelineBlock m_selected;
  TimelineBlock m_cursorBlock;
  QMap<int, QString> m_functionNames;
  U32 m_fontHeight = 0;
  U32 m_digitWidth = 0;
  U64 m_lastSeenCount = 0;  // timeline store count at the last view update

  // The repaint snapshot: what the last detected change showed.
  struct Snapshot {
    double rightDistance = 0;
    double topDistance = 0;
    double cursorOffset = 0;
    QPoint pointer;
    double zoomUnit = 0;  // truncated
    I64 references = 0;
    U64 count = 0;
    TimelineBlock selected;
    TimelineBlock cursorBlock;
  };
  Snapshot m_snapshot;

  // Feeding
  U64 m_fed = 0;  // trace entries fed so far (N)
  bool m_resetPending = false;
  U32 m_moreData = 0;
  std::vector<U32> m_pcBuffer;

  // Drawn by the last paint, for tests and the driver.
  QVector<LabelBox> m_labelBoxes;
  QVector<DrawnBlock> m_drawnBlocks;
};
