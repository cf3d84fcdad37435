// The memory usage window's picture as plain data: one column per kind of
// region, the draw items of each column's visible stretch (a region, or a run
// of tiny neighbours as one group), the region boxes and the hit test, the
// selection with its anchor, and the texts of tool tips, title and address
// labels. All of it follows from the memory map (MemoryMap.h), the scale, the
// label metrics and the canvas with its scroll values; the window paints the
// items and routes input.
//
// Coordinates: scene x is the column position, scene y a display position
// (MemoryUsageGeometry.h) growing upwards, so a box's top() is its low end.
// Pixel y grows downwards, with kMargin pixels free above and below the
// viewport. Regions are named by type and list index: a changed map leaves
// no selection. GUI thread only, as the map.
#pragma once

#include "ui/graphs/model/MemoryMap.h"
#include "ui/graphs/model/MemoryUsageGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

namespace MemUsage {

// One column per non-empty region type, left to right in type order.
struct Column {
  int type = 0;
  double x = 0;
  double width = 0;
  double labelWidth = 0;
  int deepest = 0;  // MemMap_GetDeepestLevel
};

// A run of top-level regions drawn as one: a single region, or a group of
// adjacent tiny ones.
struct DrawItem {
  int first = -1;
  int last = -1;
  int sizeClass = 0;  // SIZE_CLASSES
};

// RegionAt's answer: the region whose box holds the point, if any, and the
// one tried last.
struct Hit {
  int type = -1;
  int index = -1;
  int lastTried = -1;
};

// What labels are measured with: the canvas font in the window, fixed
// widths in tests.
struct TextMetrics {
  double fontHeight = 12;
  double digitWidth = 7;
  // The advance of one line of text; none measures every text as 0.
  std::function<double(const QString&)> lineWidth;
};

// The canvas and the scroll bars' values: the window's widgets own them.
struct CanvasView {
  int width = 0;
  int height = 0;
  int hValue = 0;
  int vValue = 0;
};

// Ranges of the two scroll bars for the scene, the scale and the canvas.
struct ScrollRanges {
  int hMax = 0;
  int hPage = 1;
  int hStep = 1;
  bool hShown = false;
  int vMax = 0;
  int vPage = 0;
  int vStep = 1;
  bool vShown = false;
};

// The address labels of a box: its lowest and highest visible address, and
// whether the canvas cuts it above (top dash) or below (bottom dash).
struct AddrLabels {
  U64 low = 0;
  U64 high = 0;
  bool topDash = false;
  bool bottomDash = false;
};

// Whether the canvas cuts a column's boxes at its top and bottom edge.
struct EdgeCuts {
  bool top = false;
  bool bottom = false;
};

class CLayout {
public:
  // ---- Inputs ----
  void SetMetrics(const TextMetrics& metrics) { m_metrics = metrics; }
  const TextMetrics& Metrics() const { return m_metrics; }
  void SetView(const CanvasView& view) { m_view = view; }
  const CanvasView& View() const { return m_view; }
  void SetScale(double bytesPerPixel) { m_sy = bytesPerPixel; }
  double Scale() const { return m_sy; }
  // Reads the map's bounds; on a change the columns and gaps are computed
  // again and the selection is dropped. True when they changed.
  bool UpdateBounds();
  // Forgets the map: no bounds, columns, gaps, items or selection.
  void Clear();
  const MEMMAP_BOUNDS& Bounds() const { return m_bounds; }

  // ---- Coordinates ----
  // The canvas less kMargin pixels above and below.
  QRectF Viewport() const;
  // Scene x from the horizontal bar, y (the display position at the
  // viewport's bottom edge) from the vertical one.
  QRectF VisibleRect() const;
  QRectF SceneRect() const { return QRectF(0, 0, m_sceneWidth, m_sceneHeight); }
  QPointF SceneToPixel(const QPointF& scene) const;
  QPointF PixelToScene(const QPointF& pixel) const;
  QRectF PixelRect(const QRectF& sceneRect) const;
  double DisplayPos(U64 fileOffset) const;
  U64 FileOffsetAt(double displayPos) const;
  // The scale that shows every region; the largest one for a map too tall.
  double FitAllScale() const;
  // The FileOffset of an address in the leftmost column's list: the end of
  // the region below it, or the start of the first one above.
  bool FileOffsetOfAddr(U64 addr, U64* fileOffset) const;
  // The scene rectangle cut to the visible one plus extraPixels above and
  // below: far beyond the canvas a box's pixels would overflow the painter's.
  QRectF ClipVertically(const QRectF& sceneRect, double extraPixels) const;
  ScrollRanges ComputeScrollRanges() const;

  // ---- Columns and draw items ----
  // Columns from the map and the label metrics; their widths fill the viewport.
  void ComputeColumns();
  // The scene size, and the column widths again when the viewport's width changed.
  void UpdateGeometry();
  // The draw items of every column's visible stretch.
  void BuildDrawItems();
  const QVector<Column>& Columns() const { return m_columns; }
  const QVector<DrawItem>& DrawItems(int type) const { return m_drawItems[type]; }
  const CGapList& Gaps() const { return m_gaps; }
  int ColumnAt(double sceneX) const;
  int ColumnOfType(int type) const;
  // The draw item of the type covering the FileOffset; null for none.
  const DrawItem* DrawItemAt(int type, U64 fileOffset) const;
  int ClassOf(const MEMMAP_REGION& region) const;
  // The regions a draw item paints, in order: its own, then the nested ones
  // level by level; a group's first region alone.
  static std::vector<int> ItemRegions(const Column& column, const DrawItem& item);
  EdgeCuts EdgeCutsOf(const Column& column) const;

  // ---- Regions ----
  // A region's box in scene coordinates; nested ones are narrower.
  QRectF RegionBox(const MEMMAP_REGION& region) const;
  // The region whose box holds the point; with topEdgeProbe the point is
  // the upper edge of something, so the byte below it counts.
  Hit RegionAt(const QPointF& scene, bool topEdgeProbe = false) const;
  static bool GetRegion(int type, int index, MEMMAP_REGION* region);
  // The name, with the alias's name on a second line.
  static QString RegionLabel(const MEMMAP_REGION& region);
  // Top-level neighbours and parents in the type's list; -1 for none.
  static int NextTopLevel(int type, int index);
  static int PrevTopLevel(int type, int index);
  static int TopLevelOf(int type, int index);

  // ---- Selection ----
  // Selects the region, or the whole group drawn over it, and keeps an anchor
  // inside its visible part.
  void Select(const MEMMAP_REGION& region);
  void Unselect();
  // What a click at the point selects: the region whose box holds it, else
  // the first region of the draw item under it.
  bool RegionToSelectAt(const QPointF& scene, MEMMAP_REGION* region) const;
  // The region of the type that starts at or below the address and holds it.
  static bool RegionHolding(int type, U64 addr, MEMMAP_REGION* region);
  // The selection's first region; a default record without one.
  MEMMAP_REGION SelectedRegion() const;
  bool HasSelection() const { return m_selType >= 0; }
  int SelectionType() const { return m_selType; }
  int SelectionFirst() const { return m_selFirst; }
  int SelectionLast() const { return m_selLast; }
  QRectF SelectionSceneRect() const;
  // The FileOffset and size that the selection spans; false without one.
  bool SelectionSpan(U64* fileOffset, U64* size) const;
  // Moves the anchor into the selection's visible part when it left it.
  void UpdateAnchor();
  bool HasAnchor() const { return m_hasAnchor; }
  QPointF AnchorScene() const { return m_anchorScene; }
  QPointF AnchorPixel() const { return m_anchorPixel; }
  void SetAnchorSceneY(double y) { m_anchorScene.setY(y); }

  // ---- Keys ----
  // The type the keys walk: the selection's, else the leftmost column's; -1
  // without columns.
  int KeyType() const;
  // The top-level region after (up) or before the selection; -1 for none.
  int StepIndex(bool up) const;
  // The region of the column left or right of the selection's, at the
  // anchor's height (the anchor moved into the selection first).
  bool RegionBeside(bool left, MEMMAP_REGION* region);
  // The top-level region of the type at the anchor's pixel row; -1 for none.
  int TopLevelAtAnchor(int type) const;
  // The top-level region at the highest addresses, or the first one.
  static int EndIndex(int type, bool highest);
  // How far to scroll so that a scene point shows: x in pixels, y in scene units.
  QPointF ScrollDelta(const QPointF& scene) const;

  // ---- Texts ----
  // The tool tip at a canvas point: a group's title with its regions from the
  // top down, or one region's title; false for none.
  bool ToolTipAt(const QPointF& pixel, QString* title, QStringList* names, QStringList* values) const;
  // The address span the leftmost column shows; empty for a single address.
  QString VisibleRange() const;
  // The labels of a box from the first region's start to lastAddr.
  AddrLabels AddrLabelsOf(const MEMMAP_REGION& first, U64 lastAddr, const QRectF& box) const;
  // Where a box's label goes in pixels: inset from the frame and, for a tall
  // box cut by an edge, away from the edge bands.
  QRectF TextRect(const MEMMAP_REGION& region, const QRectF& box, double leftInset) const;

private:
  // The list's record, null outside it; the walks read records in place.
  static const MEMMAP_REGION* RegionPtr(int type, int index);
  void ComputeColumnWidths();
  void BuildDrawItems(const Column& column);
  void SetSelection(int type, int first, int last);

  TextMetrics m_metrics;
  CanvasView m_view;
  double m_sy = 1;
  double m_sceneWidth = 0;
  double m_sceneHeight = 0;
  int m_lastViewportWidth = -1;
  MEMMAP_BOUNDS m_bounds;
  bool m_boundsValid = false;
  QVector<Column> m_columns;
  QVector<DrawItem> m_drawItems[3];
  CGapList m_gaps;

  int m_selType = -1;
  int m_selFirst = -1;
  int m_selLast = -1;
  QPointF m_anchorScene;
  QPointF m_anchorPixel;
  bool m_hasAnchor = false;
};

}  // namespace MemUsage
