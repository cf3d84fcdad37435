// The plot widget of the data and power graph windows: graphs of
// time-stamped samples against time, with a cursor, a legend, axis labels and
// hover read-outs. The graphs are the host's graph set (GraphSet.h): the
// host feeds samples into them and ends each pass with the set's notice, at
// which the widget looks at its view again; the widget scales, scrolls,
// paints and handles the mouse, the wheel and the keys itself, and lends its
// scale controls to the host's tool bar. Times are µs.
//
// GraphWidget.cpp: graphs and the host's operations; GraphWidgetView.cpp:
// scales, scrolling, cursor, zoom, fits and navigation; GraphPaint.cpp and
// GraphLegend.cpp: painting; GraphForm.cpp: form, tool bar and menus;
// GraphInput.cpp: events of the canvas, the legend and the widget.
#pragma once

#include "ui/graphs/GraphView.h"
#include "ui/graphs/model/GraphSet.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QContextMenuEvent;
class QGridLayout;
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
class QWidgetAction;

// When a graph window drops its samples; the entries of the clear-event box.
enum CLEAR_EVENTS { CLEAR_ON_RESUME = 0, CLEAR_ON_RESET = 1, CLEAR_NEVER = 2 };

class CGraphWidget : public QFrame, public GraphStats {
  Q_OBJECT

public:
  // Shows the host's graphs (empty until the widget is made; they must
  // outlive it); without them the widget keeps graphs of its own.
  explicit CGraphWidget(QWidget* parent = nullptr, CGraphSet* graphs = nullptr);
  ~CGraphWidget() override;

  // ---- Graphs and the host's operations (GraphWidget.cpp) ----
  CGraphSet* GetGraphSet() const { return m_graphs; }
  // The graph at index; for any other index the set's empty record, reset at
  // every miss, whose in-use flag is false.
  CGraph& GetGraph(int index) { return m_graphs->GetGraph(index); }
  int GetGraphCount() const { return m_graphs->GetGraphCount(); }
  const std::vector<CGraph>& GetGraphs() const { return m_graphs->GetGraphs(); }
  void AddGraph(const QString& name, int valueType, const QString& unit);
  void RemoveGraph(int index);
  void RemoveAllGraphs();
  // Samples and statistics gone; graphs, names, colours and flags kept.
  void ClearData();
  // A GRAPH_STAT of a graph (an invalid index reads the empty record); 0.0
  // for another stat.
  double GetGraphStat(int index, int stat) const;
  // Unit of every graph when they all share it, else empty.
  QString GetCommonUnit() const { return m_view.commonUnit; }
  static void SetComboBoxItems(QComboBox* box, const QStringList& items);
  // The host's frequencies (Hz), parallel to the sample-frequency box.
  void SetSampleFreqList(const QList<int>& freqs) { m_sampleFreqs = freqs; }
  const QList<int>& GetSampleFreqList() const { return m_sampleFreqs; }
  void SetSampleFreq(int freq);
  int GetSampleFreq() const;
  void SetFont(const QFont& font);
  // The graph's colour, or its automatic one while transparent.
  QColor GetGraphColor(int index) const;
  QColor GetAutoColor(int index) const;
  int GetLineHeight() const { return m_lineHeight; }
  int GetDigitWidth() const { return m_digitWidth; }
  // Members the hosts set: extra context-menu actions, decimals of hover
  // values (0: 10 significant digits), and in draw-points mode the time of
  // the host's own sample at or before a time (0 when none).
  QList<QAction*> hostActions;
  int labelDecimals = 0;
  std::function<U64(U64)> snapTime;

  QComboBox* GetTimeScaleBox() const { return m_comboBoxTimeScale; }
  QComboBox* GetSampleFreqBox() const { return m_comboBoxSampleFreq; }
  QComboBox* GetClearEventBox() const { return m_comboBoxClearEvent; }
  QSlider* GetTimeScaleSlider() const { return m_sliderTimeScale; }
  QFrame* GetCanvas() const { return m_canvas; }
  QFrame* GetLegend() const { return m_legend; }
  QScrollBar* GetHorizontalScrollBar() const { return m_horizontalScrollBar; }
  int GetSelectedGraph() const { return m_selectedGraph; }
  QRect GetSelection() const { return m_selection; }

  // ---- View (GraphWidgetView.cpp) ----
  // True when the canvas must be painted again; the caller then updates it.
  bool UpdateView();
  // What every paint runs first: recalculation, scroll bar, transforms,
  // fixed cursor, mouse time, hover labels, following.
  void UpdateAll();
  void RecalcView();
  void ResetView();
  void SetCursorPos(double t);
  void SetCursorAndNotify(double t);
  void EnsureVisible(double t, double v);
  void ScrollTo(double t, double v = 0);
  void ScrollToTime(double t);
  double GetTimePerPixel() const;
  double GetTimePerDiv() const;
  QRect GetPlotRect() const;
  QRect GetTimeAxisRect() const;
  int GetCursorX() const;
  double GetCursorTime() const { return m_view.cursorTime; }
  const GRAPH_VIEW& GetView() const { return m_view; }
  int GetTimeScaleIndex() const;
  void SetTimeScaleIndex(int index);
  // -1 movable, else the cursor's column in percent; as the Cursor menu does.
  void SetCursorPosition(int percent);
  const QTransform& GetToPixel() const { return m_toPixel; }
  const QTransform& GetToWorld() const { return m_toWorld; }
  bool IsFollowing() const { return m_following; }

  // ---- Painting (GraphPaint.cpp, GraphLegend.cpp) ----
  // The canvas as the next paint shows it (UpdateAll included).
  QImage RenderPlot();
  void PaintPlot();
  void PaintLegend();
  void PaintPlotTo(QPainter* painter);
  bool IsCursorActive() const;
  bool IsHoverActive() const;
  QString GetValueText(double value) const;
  // Hover value texts and their boxes, spread apart.
  void UpdateValueLabels();
  void LayoutValueLabels();
  // The expand indicator of a graph at the mouse time; null when none.
  QRect GetIndicatorRect(int index) const;
  int GetLegendWidth() const;
  int GetLegendHeight() const;
  QRect GetLegendCheckRect(int row) const;
  QRect GetLegendSwatchRect(int row) const;
  QRect GetLegendTextRect(int row) const;
  QColor GetLegendTitleColor() const;
  // Legend sized to its graphs and snapped again to the edges it clings to.
  void ResizeLegend();

  // ---- Form, tool bar and menus (GraphForm.cpp) ----
  // Puts the widget's scale controls into the host's tool bar.
  void InitToolBar(QToolBar* bar);
  void UpdateToolBarLayout();
  void MoveLegend(const QPoint& pos);
  void ResnapLegend();
  void UpdateShowOnlyText();

signals:
  void CursorMoved(double x);
  void MouseMoved(QPoint pos);
  void SettingChanged(int setting, int newValue);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private slots:
  // GraphWidgetView.cpp
  void OnScrollBarValueChanged();
  void OnScrollBarActionTriggered(int action);
  void OnSliderTimeScaleValueChanged();
  void OnComboBoxTimeScaleIndexChanged();
  void OnTimerTimeout();
  void OnCursorMenuActionTriggered(QAction* action);
  void OnActionGotoCursorTriggered();
  void OnActionGotoTimeTriggered();
  void OnActionZoomInTriggered();
  void OnActionZoomOutTriggered();
  void OnActionFitSelectionTriggered();
  void OnActionFitWidthTriggered();
  void OnActionFitHeightTriggered();
  void OnActionAutoFitHeightTriggered();
  // GraphForm.cpp
  void OnSizeChanged(int width, int height);
  void OnComboBoxSampleFreqIndexChanged();
  void OnTimeScaleMenuActionTriggered(QAction* action);
  void OnSampleFreqMenuActionTriggered(QAction* action);
  void OnClearEventMenuActionTriggered(QAction* action);
  void OnActionDrawPointsTriggered();
  void OnActionClearDataTriggered();
  void OnActionHideAllTriggered();
  void OnActionShowAllTriggered();
  void OnActionShowGraphTriggered();
  void OnActionSetColorTriggered();
  void OnActionResetColorsTriggered();

private:
  // ---- GraphForm.cpp ----
  void BuildForm();
  void InitConnections();
  void OnPlotContextMenuRequested(QContextMenuEvent* event);
  void OnLegendContextMenuRequested(QContextMenuEvent* event);
  QMenu* AddChoiceMenu(QMenu* parent, const QString& title, const QStringList& texts, int current);
  void OnLegendIconClicked(int index);
  void SetAllVisible(bool visible);
  // UpdateView, then a canvas repaint when it asks for one, or always (for
  // changes its test cannot see: colours, visibility, selection).
  void RefreshCanvas(bool always = false);
  // Pushes the plot's controls to the bar's right end.
  QWidgetAction* m_toolBarSpacerAction = nullptr;

  // ---- GraphInput.cpp ----
  bool OnPlotEvent(QEvent* event);
  bool OnLegendEvent(QEvent* event);
  bool OnKeyPressed(QKeyEvent* event);
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnPlotButtonReleased(QMouseEvent* event);
  void OnPlotClicked(QMouseEvent* event);
  void OnPlotDoubleClicked(QMouseEvent* event);
  void OnPlotMouseWheelScrolled(QWheelEvent* event);
  void OnPlotMouseMoved(QMouseEvent* event);
  void OnPlotMouseLeft();
  void OnCursorHandleClicked();
  void OnLegendClicked(QMouseEvent* event);
  void OnLegendCheckboxClicked(int index);
  void OnLegendItemClicked(int index);
  void OnLegendKeyPressed(QKeyEvent* event);
  void OnExpIndicatorClicked(int index);
  void SetSelectionColumns(int x0, int x1);
  void ClearSelection();
  // The time under a canvas column by the current view.
  double TimeAtColumn(int x) const;
  bool IsOverLegend(const QPoint& canvasPos) const;
  // The last press began on the legend (its release moves no cursor).
  bool m_pressOnLegend = false;
  // A menu asked for at a right press opens at the release, so that a right
  // drag can select a band instead.
  bool m_contextMenuAtRelease = false;

  // ---- GraphWidgetView.cpp ----
  void OnArrowKeyPressed(QKeyEvent* event);
  void OnHomeEndKeyPressed(QKeyEvent* event);
  void OnPageKeyPressed(QKeyEvent* event);
  GraphViewInput ViewInput() const;
  void SetScrollPos(double t);
  // The bar's position stands for t, within half a scroll unit.
  bool ScrollBarShows(double t) const;
  void ApplySlider(int value);
  // The slider by pages (+1 coarser), within its range.
  void StepSlider(int pages);
  void UpdateScrollBar();
  void UpdateFollowing();
  void UpdateFixedCursor();
  void UpdateMouseTime();
  // "Continuous" at the scale that shows span µs across the plot, scrolled
  // to centre middle (movable cursor) or to put fixedTime at the cursor.
  void ZoomToSpan(double span, double middle, double fixedTime);

  // ---- GraphPaint.cpp ----
  void DrawValueAxis(QPainter* painter);
  void DrawTimeAxis(QPainter* painter);
  void DrawGraphs(QPainter* painter);
  void DrawGraphPoints(QPainter* painter);
  void DrawCursors(QPainter* painter);
  void DrawExpandIndicators(QPainter* painter);
  void DrawValueLabels(QPainter* painter);
  QRect GetValueLabelRect(int index, bool* rightSide) const;
  QImage m_plotImage;  // the canvas' image, kept between paints

  // ---- GraphWidget.cpp ----
  void UpdateCommonUnit();
  void AfterGraphsChanged();

public:
  // The form's parts, by their object names.
  QAction* actionZoomOut = nullptr;
  QAction* actionZoomIn = nullptr;
  QAction* actionDrawPoints = nullptr;
  QAction* actionGotoTime = nullptr;
  QAction* actionSetColor = nullptr;
  QAction* actionShowAll = nullptr;
  QAction* actionHideAll = nullptr;
  QAction* actionResetColors = nullptr;
  QAction* actionShowGraph = nullptr;
  QAction* actionFitSelection = nullptr;
  QAction* actionGotoCursor = nullptr;
  QAction* actionClearData = nullptr;
  QAction* actionFitWidth = nullptr;
  QAction* actionFitHeight = nullptr;
  QAction* actionAutoFitHeight = nullptr;

private:
  QGridLayout* m_gridLayout = nullptr;
  QScrollBar* m_verticalScrollBar = nullptr;
  QWidget* m_spacerWidget = nullptr;
  QFrame* m_canvas = nullptr;
  QFrame* m_legend = nullptr;
  QScrollBar* m_horizontalScrollBar = nullptr;

  // The host's graphs, else m_ownGraphs.
  std::unique_ptr<CGraphSet> m_ownGraphs;
  CGraphSet* m_graphs = nullptr;
  int m_selectedGraph = -1;
  int m_pressedButton = 0;
  bool m_contextMenuOpen = false;
  bool m_scrollBarAction = false;
  QList<int> m_sampleFreqs;
  QPoint m_pressPos;  // global
  QRect m_selection;  // canvas coordinates; null when none
  QTransform m_toPixel;
  QTransform m_toWorld;

  QComboBox* m_comboBoxTimeScale = nullptr;
  QComboBox* m_comboBoxSampleFreq = nullptr;
  QComboBox* m_comboBoxClearEvent = nullptr;
  QFrame* m_toolBarFrame = nullptr;
  QWidgetAction* m_toolBarFrameAction = nullptr;
  QWidgetAction* m_sliderAction = nullptr;
  QTimer* m_timer = nullptr;
  QToolBar* m_toolBar = nullptr;
  QSlider* m_sliderTimeScale = nullptr;

  // View state.
  GRAPH_VIEW m_view;
  GraphPaintedView m_painted;
  int m_lineHeight = 5;
  int m_digitWidth = 5;
  bool m_following = false;
  double m_prevDataWidth = 0;

  // Press state: the visible range's centre time less the data start and its
  // centre value less the axis minimum, at the last press.
  double m_pressCenterTime = 0;
  double m_pressCenterValue = 0;
  // Legend drag and the edges the legend clings to.
  bool m_legendDragging = false;
  QPoint m_legendPressPos;  // global
  QPoint m_legendStartPos;
  bool m_snapLeft = false;
  bool m_snapTop = true;
  bool m_snapRight = true;
  bool m_snapBottom = false;
  bool m_cursorDragging = false;
};
