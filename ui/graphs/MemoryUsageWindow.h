// The memory usage window: the memory map as a zoomable picture, one column
// per kind of region (segments, sections, symbols) with the address running
// upwards, nested regions as narrower boxes inside their parents, runs of
// regions too small to draw merged into one group box and uncovered address
// space collapsed into 25-pixel gaps. The picture's columns, items, boxes,
// hit test, selection and texts are the plain layout of
// ui/graphs/model/MemoryUsageLayout.h; the window owns the widgets, paints
// the layout's items and routes input to it.
// The parts: MemoryUsageWindow.cpp (form, state, slots, zoom, scrolling),
// MemoryUsagePaint.cpp, MemoryUsageInput.cpp (mouse, keys, tool tips,
// go-to dialog, context menu). GUI thread only.
#pragma once

#include "ui/framework/CanvasForm.h"
#include "ui/framework/Window.h"
#include "ui/graphs/model/MemoryUsageLayout.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QRectF>
#include <QVector>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QSlider;
class QTimer;
class QWheelEvent;

class CMemoryUsageWindow : public CWindow {
  Q_OBJECT

  // Tool tip delay while a tip is already shown.
  static constexpr int kTooltipShownDelayMs = 75;

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CMemoryUsageWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CMemoryUsageWindow() override;

  using Column = MemUsage::Column;
  using DrawItem = MemUsage::DrawItem;
  using Hit = MemUsage::Hit;

  // ---- Coordinates (MemUsage::CLayout) ----
  double GetScale() const { return Layout().Scale(); }
  double GetFitAllScale() const { return Layout().FitAllScale(); }
  QRectF GetViewport() const { return Layout().Viewport(); }
  QRectF GetVisibleRect() const { return Layout().VisibleRect(); }
  QRectF GetSceneRect() const { return Layout().SceneRect(); }
  QPointF SceneToPixel(const QPointF& scene) const { return Layout().SceneToPixel(scene); }
  QPointF PixelToScene(const QPointF& pixel) const { return Layout().PixelToScene(pixel); }
  double DisplayPos(U64 fileOffset) const { return Layout().DisplayPos(fileOffset); }
  U64 FileOffsetAt(double displayPos) const { return Layout().FileOffsetAt(displayPos); }
  QRectF RegionBox(const MEMMAP_REGION& region) const { return Layout().RegionBox(region); }
  QRectF PixelRect(const QRectF& sceneRect) const { return Layout().PixelRect(sceneRect); }

  // ---- Layout ----
  const QVector<Column>& GetColumns() const { return m_layout.Columns(); }
  const QVector<DrawItem>& GetDrawItems(int type) const { return m_layout.DrawItems(type); }
  const MemUsage::CGapList& GetGaps() const { return m_layout.Gaps(); }
  QString GetRegionLabel(const MEMMAP_REGION& region) const { return MemUsage::CLayout::RegionLabel(region); }
  int ColumnAt(double sceneX) const { return m_layout.ColumnAt(sceneX); }
  int ColumnOfType(int type) const { return m_layout.ColumnOfType(type); }
  Hit RegionAt(const QPointF& scene, bool topEdgeProbe = false) const
  {
    return Layout().RegionAt(scene, topEdgeProbe);
  }
  const DrawItem* DrawItemAt(int type, U64 fileOffset) const { return m_layout.DrawItemAt(type, fileOffset); }
  int ClassOf(const MEMMAP_REGION& region) const { return m_layout.ClassOf(region); }

  // ---- Selection ----
  void SelectItem(const MEMMAP_REGION& region);
  void SelectAt(const QPointF& scene);
  bool HasSelection() const { return m_layout.HasSelection(); }
  int GetSelectionType() const { return m_layout.SelectionType(); }
  int GetSelectionFirst() const { return m_layout.SelectionFirst(); }
  int GetSelectionLast() const { return m_layout.SelectionLast(); }
  // The first region of the selection; a default record without one.
  MEMMAP_REGION GetSelectedRegion() const { return m_layout.SelectedRegion(); }
  QRectF GetSelectionSceneRect() const { return Layout().SelectionSceneRect(); }

  // ---- Tool tips ----
  // The tool tip's title and rows for the canvas point, as OnTooltipDelayTimeout shows them; false for none.
  bool GetToolTipAt(const QPoint& pixel, QString* title, QStringList* names, QStringList* values) const
  {
    return Layout().ToolTipAt(pixel, title, names, values);
  }

  // ---- What tests and the main window read ----
  U64 GetLowestStart() const { return m_layout.Bounds().LowestAddr; }
  U64 GetHighestStart() const { return m_layout.Bounds().HighestAddr; }
  // The end of the region that reaches highest (exclusive).
  U64 GetHighestEnd() const { return m_layout.Bounds().HighestEnd; }
  // The range of the last ScaleToFit.
  U64 GetViewStart() const { return m_fitStart; }
  U64 GetViewLength() const { return m_fitLength; }
  QWidget* GetCanvasWidget() const { return m_form.canvas; }
  QScrollBar* GetVertScrollBar() const { return m_form.vertical; }
  QScrollBar* GetHorizScrollBar() const { return m_form.horizontal; }
  QSlider* GetZoomSlider() const { return m_zoomSlider; }
  QRectF GetRubberBand() const { return QRectF(m_band0, m_band1).normalized(); }
  int GetDragDirection() const { return m_drag; }
  QString GetLastDialogInput() const { return m_lastDialogInput; }
  double GetFontHeight() const { return m_layout.Metrics().fontHeight; }
  double GetDigitWidth() const { return m_layout.Metrics().digitWidth; }
  bool IsPostLoadTimerActive() const;
  // Group boxes the last paint drew, with their texts.
  struct DrawnGroup {
    QRectF rect;
    QString text;
  };
  const QVector<DrawnGroup>& GetDrawnGroups() const { return m_drawnGroups; }
  // Address labels of the last paint: the box's region and its two texts.
  struct DrawnAddrLabels {
    int type;
    int index;
    QString first;
    QString last;
    bool topDash;
    bool bottomDash;
  };
  const QVector<DrawnAddrLabels>& GetDrawnAddrLabels() const { return m_drawnLabels; }

  enum DRAG_DIRECTIONS { DRAG_NONE = 0, DRAG_VERTICAL = 1, DRAG_HORIZONTAL = 2 };

public slots:
  bool IsEmpty() const override;
  void Clear() override;
  void Init();
  void Repaint() override;
  void Update();
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  void ScrollTo(int x, int y);
  void ScrollTo(QPoint pos);
  void SelectRegion(REGION_TYPES type, U64 addr);
  int ShowRegion(U64 addr, U64 size);
  void ScaleToFit(U64 addr, U64 size);
  void ScaleToFitFile(U64 fileOffset, U64 size);
  void ScaleToFitAllRegions();
  void UnselectAll();
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QWidget* GetCanvas() const { return m_form.canvas; }
  QPoint GetContextMenuPos(int reason) const override;
  bool IsEscKeyOpActive() const override;

protected slots:
  bool OnPaint(QWidget* widget) override;
  void OnWindowClicked(QMouseEvent* event);
  void OnWindowDoubleClicked(QMouseEvent* event);
  void OnMouseButtonReleased(QMouseEvent* event);
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnMouseButtonDoubleClicked(QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnKeyPressed(QKeyEvent* event);
  void OnArrowKeyPressed(QKeyEvent* event);
  void OnPageKeyPressed(bool up);
  void OnHomeEndKeyPressed(bool home);
  void OnKeyUpOrDownPressed(bool up);
  void OnKeyLeftOrRightPressed(bool left);
  void OnESCKeyPressed();
  void OnContextMenuRequested(QPoint pos) override;
  void OnFocusChanged(bool hasFocus) override;
  void OnVisibilityChanged(bool visible) override;
  void OnPinchGestureEvent(QPinchGesture* gesture) override;
  void OnZoomSliderValueChanged(int value);
  void OnScrollBarActionTriggered(int action);
  void OnScrollBarActionTriggered(QScrollBar* bar, int action);
  void OnSizeChanged(int w, int h) override;
  void OnTooltipDelayTimeout();
  void OnScrollBarValueChanged();
  void OnActionZoomOutTriggered();
  void OnActionZoomInTriggered();
  void OnActionShowAllTriggered();
  void OnActionGotoDialogTriggered();
  void OnActionEditSegmentsTriggered();

public:
  void UpdateActions() override;

protected:
  void InitConnections() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  explicit CMemoryUsageWindow(QWidget* parent);
  void BuildForm();
  void CreateActions();

  // The layout with the canvas's size and the bars' values of this moment:
  // the widgets own them, and a bar may move while the layout is updated.
  const MemUsage::CLayout& Layout() const;
  MemUsage::CLayout& Layout();
  void SyncView() const;

  // ---- Geometry (MemoryUsageWindow.cpp) ----
  void SetScale(double bytesPerPixel);
  void UpdateScrollBars();
  void CentreOn(const QPointF& scene);
  void ScrollIntoView(const QPointF& scene);

  // ---- Painting (MemoryUsagePaint.cpp) ----
  void PaintItem(QPainter* p, const Column& column, const DrawItem& item);
  void PaintPlainBox(QPainter* p, const Column& column, const MEMMAP_REGION& region);
  void PaintSmoothBox(QPainter* p, const Column& column, const MEMMAP_REGION& region);
  void PaintGroupBox(QPainter* p, const Column& column, const DrawItem& item);
  void PaintAddrLabels(QPainter* p, const MEMMAP_REGION& first, U64 lastAddr, const QRectF& box, const QRectF& text);
  void PaintSelectionFrame(QPainter* p);
  void PaintEdgeBands(QPainter* p);
  void PaintGuideLine(QPainter* p);
  QFont BoxFont(double boxHeight) const;

  // ---- Input (MemoryUsageInput.cpp) ----
  bool MayShowToolTip() const;
  void HoldToolTips(int ms);
  void ZoomBy(int steps);
  void FitSelection();

  CCanvasForm m_form;
  QSlider* m_zoomSlider = nullptr;
  QTimer* m_tooltipTimer = nullptr;
  QTimer* m_postLoadTimer = nullptr;
  QAction* actionMemUsageZoomOut = nullptr;
  QAction* actionMemUsageZoomIn = nullptr;
  QAction* actionMemUsageShowAll = nullptr;
  QAction* actionMemUsageGotoDialog = nullptr;
  QAction* actionMemUsageEditSegments = nullptr;

  QFont m_font;
  // Mutable: the const readers bring its view up to date first.
  mutable MemUsage::CLayout m_layout;

  QPoint m_pressPos;
  int m_pressHScroll = 0;
  double m_pressVPixels = 0;
  QPoint m_cursorPixel = QPoint(-1, -1);
  QPointF m_cursorScene;
  U64 m_cursorFileOffset = 0;
  double m_cursorFromCentre = 0;
  QPointF m_band0;
  QPointF m_band1;
  int m_drag = DRAG_NONE;
  bool m_hasFocus = false;
  bool m_menuOpen = false;
  bool m_firstFitDone = false;
  bool m_initPending = false;
  bool m_controlHeld = false;
  QElapsedTimer m_lastClick;
  QElapsedTimer m_toolTipHold;
  int m_toolTipHoldMs = 0;
  int m_pinchStart = 0;
  QString m_lastDialogInput;
  U64 m_fitStart = 0;
  U64 m_fitLength = 0;

  QVector<DrawnGroup> m_drawnGroups;
  QVector<DrawnAddrLabels> m_drawnLabels;
};
