#include "ui/graphs/MemoryUsageWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "symbols/files/StoreAccess.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace MemUsage;

namespace {

constexpr int kPostLoadMs = 1000;

QStringList SettingGroups()
{
  return {QStringLiteral("AppData"), QStringLiteral("MemoryUsageWindow")};
}

}  // namespace

CMemoryUsageWindow* CMemoryUsageWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CMemoryUsageWindow>(parent, [](QWidget* p) { return new CMemoryUsageWindow(p); });
}

bool CMemoryUsageWindow::Exists()
{
  return CWindowRegistry::Exists<CMemoryUsageWindow>();
}

CMemoryUsageWindow::CMemoryUsageWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Memory Usage"))
{
  setObjectName(QStringLiteral("MemoryUsageWindow"));
  SetFlag(static_cast<WINDOW_FLAGS>(4), false);
  SetFlag(static_cast<WINDOW_FLAGS>(8), false);
  BuildForm();
  CreateActions();
  QFont font = GetFont(FONT_APP);
  SetFont(FONT_APP, font);
  InitConnections();
  m_lastDialogInput = GetSetting(SettingGroups(), QStringLiteral("LastDialogInput"), QStringLiteral("0")).toString();
  // The window's own state only: the map may already hold segments added
  // before the window was first asked for.
  m_boundsValid = false;
  m_columns.clear();
  for (QVector<DrawItem>& items : m_drawItems)
    items.clear();
  UnselectAll();
  Update();
}

CMemoryUsageWindow::~CMemoryUsageWindow()
{
  SetSetting(SettingGroups(), QStringLiteral("LastDialogInput"), m_lastDialogInput);
  CWindowRegistry::Leave(this);
}

void CMemoryUsageWindow::BuildForm()
{
  resize(727, 370);
  setContextMenuPolicy(Qt::CustomContextMenu);
  m_form = CCanvasForm::Build(this);
  // The lowest addresses at the bottom.
  m_form.vertical->setInvertedAppearance(true);

  // Owned, not placed: the zoom value lives here.
  m_zoomSlider = new QSlider(Qt::Horizontal, this);
  m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
  m_zoomSlider->hide();
  m_zoomSlider->setMinimumWidth(50);
  m_zoomSlider->setMaximumWidth(175);
  m_zoomSlider->setRange(-kZoomLimit, kZoomLimit);
  m_zoomSlider->setSingleStep(kZoomStep);
  m_zoomSlider->setPageStep(kZoomStep);
  m_zoomSlider->setValue(0);
  m_sy = ZoomToScale(0);

  m_tooltipTimer = new QTimer(this);
  m_tooltipTimer->setObjectName(QStringLiteral("tooltipDelayTimer"));
  m_tooltipTimer->setSingleShot(true);
  m_tooltipTimer->setInterval(kTooltipShownDelayMs);
  m_postLoadTimer = new QTimer(this);
  m_postLoadTimer->setObjectName(QStringLiteral("postLoadTimer"));
  m_postLoadTimer->setSingleShot(true);
  m_postLoadTimer->setInterval(kPostLoadMs);
}

void CMemoryUsageWindow::CreateActions()
{
  const struct {
    QAction** member;
    const char* name;
    const char* text;
    const char* tip;
    bool onWindow;
  } actions[] = {
    {&actionMemUsageZoomOut, "actionMemUsageZoomOut", "Zoom &Out", "Zoom Out", true},
    {&actionMemUsageZoomIn, "actionMemUsageZoomIn", "Zoom &In", "Zoom In", true},
    {&actionMemUsageShowAll, "actionMemUsageShowAll", "&Show All Regions", "Show All Regions", true},
    {&actionMemUsageGotoDialog, "actionMemUsageGotoDialog", "&Go To...", "Go To Location", true},
    {&actionMemUsageEditSegments, "actionMemUsageEditSegments", "&Edit Segments...",
     "Open Memory Segment Configuration Dialog", false},
  };
  for (const auto& a : actions) {
    QAction* action = MakeFormAction(this, a.name);
    action->setText(QString::fromLatin1(a.text));
    action->setToolTip(QString::fromLatin1(a.tip));
    // Their hot keys work while the window has focus.
    if (a.onWindow)
      addAction(action);
    *a.member = action;
  }
  actionMemUsageGotoDialog->setIcon(GetIcon(QStringLiteral("go-to.png")));
  actionMemUsageEditSegments->setIconText(QStringLiteral("Edit Segment"));
  LinkWindowActions(this);
}

void CMemoryUsageWindow::InitConnections()
{
  CWindow::InitConnections();
  if (!m_form.canvas)
    return;
  installEventFilter(this);
  m_form.FilterEvents(this);
  for (QScrollBar* bar : {m_form.vertical, m_form.horizontal}) {
    connect(bar, &QScrollBar::valueChanged, this, &CMemoryUsageWindow::OnScrollBarValueChanged, Qt::UniqueConnection);
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) { OnScrollBarActionTriggered(bar, action); });
  }
  connect(m_zoomSlider, &QSlider::valueChanged, this, &CMemoryUsageWindow::OnZoomSliderValueChanged,
          Qt::UniqueConnection);
  connect(m_tooltipTimer, &QTimer::timeout, this, &CMemoryUsageWindow::OnTooltipDelayTimeout, Qt::UniqueConnection);
  const struct {
    QAction* action;
    void (CMemoryUsageWindow::*slot)();
  } handlers[] = {
    {actionMemUsageZoomOut, &CMemoryUsageWindow::OnActionZoomOutTriggered},
    {actionMemUsageZoomIn, &CMemoryUsageWindow::OnActionZoomInTriggered},
    {actionMemUsageShowAll, &CMemoryUsageWindow::OnActionShowAllTriggered},
    {actionMemUsageGotoDialog, &CMemoryUsageWindow::OnActionGotoDialogTriggered},
    {actionMemUsageEditSegments, &CMemoryUsageWindow::OnActionEditSegmentsTriggered},
  };
  for (const auto& h : handlers)
    connect(h.action, &QAction::triggered, this, h.slot, Qt::UniqueConnection);
}

void CMemoryUsageWindow::UpdateActions()
{
  CWindow::UpdateActions();
  for (QAction* action : {actionMemUsageZoomIn, actionMemUsageZoomOut, actionMemUsageShowAll, actionMemUsageGotoDialog}) {
    if (action) {
      SetActionAvailable(action, true);
      action->setVisible(true);
    }
  }
}

// ---- Slots ----

bool CMemoryUsageWindow::IsEmpty() const
{
  return MemMap_GetRegionCount(REGION_TYPE_ALL) == 0;
}

void CMemoryUsageWindow::Clear()
{
  MemMap_Free();
  MemMap_Init();
  // Nothing drawn or hit-tested may refer to the freed regions.
  m_boundsValid = false;
  MemMap_GetBounds(&m_bounds);
  m_columns.clear();
  m_gaps.Clear();
  for (QVector<DrawItem>& items : m_drawItems)
    items.clear();
  m_drawnGroups.clear();
  m_drawnLabels.clear();
  UnselectAll();
  m_band0 = m_band1 = QPointF();
  emit ContentChanged();
  SetWindowTitle(GetName());
  emit ContentChanged();
}

void CMemoryUsageWindow::Init()
{
  if (!IsOpen()) {
    // Loaded when shown: the map may hold segments, so emptiness alone would not tell.
    m_initPending = true;
    return;
  }
  m_initPending = false;
  MemMap_ClearProgramRegions();
  if (ELF_FILE* file = StoreAccess::GetProgramFile())
    MemMap_LoadProgramFile(file);
  m_postLoadTimer->start();
  UnselectAll();
  SetWindowTitle(GetName());
  emit ContentChanged();
  Update();
}

bool CMemoryUsageWindow::IsPostLoadTimerActive() const
{
  return m_postLoadTimer->isActive();
}

void CMemoryUsageWindow::Repaint()
{
  if (m_form.canvas && m_form.canvas->isVisible())
    m_form.canvas->update();
  else
    update();
}

void CMemoryUsageWindow::Update()
{
  // Scroll-bar ranges set below report value changes that come back here.
  static bool busy = false;
  if (busy || !m_form.canvas)
    return;
  busy = true;
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  if (!m_boundsValid || bounds.LayoutEnd != m_bounds.LayoutEnd || bounds.Count != m_bounds.Count ||
      bounds.LowestAddr != m_bounds.LowestAddr || bounds.HighestAddr != m_bounds.HighestAddr ||
      bounds.HighestEnd != m_bounds.HighestEnd) {
    m_bounds = bounds;
    m_boundsValid = true;
    ApplyBounds();
  }
  UpdateGeometry();
  UpdateScrollBars();
  UpdateGeometry();
  UpdateTitle();
  BuildDrawItems();
  busy = false;
  Repaint();
}

void CMemoryUsageWindow::ApplyBounds()
{
  // The selection names regions by index: a changed map leaves none.
  UnselectAll();
  ComputeColumns();
  m_gaps.Build();
}

void CMemoryUsageWindow::SetFont(int fontId, QFont& font)
{
  if (fontId != FONT_APP)
    return;
  m_font = font;
  m_font.setStyleStrategy(QFont::PreferAntialias);
  const QFontMetricsF metrics(m_font);
  m_fontHeight = metrics.height();
  m_digitWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  if (!m_form.canvas)
    return;
  m_form.canvas->setFont(m_font);
  ComputeColumns();
  Update();
}

void CMemoryUsageWindow::SetPreference(int, I64) {}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("No data");
}

// ---- Coordinates ----

QRectF CMemoryUsageWindow::GetViewport() const
{
  const int w = m_form.canvas ? m_form.canvas->width() : 0;
  const int h = m_form.canvas ? m_form.canvas->height() : 0;
  return QRectF(0, kMargin, w, std::max(0, h - 2 * kMargin));
}

QRectF CMemoryUsageWindow::GetVisibleRect() const
{
  const QRectF viewport = GetViewport();
  return QRectF(m_form.horizontal->value(), m_form.vertical->value(), viewport.width(), viewport.height() * m_sy);
}

QPointF CMemoryUsageWindow::SceneToPixel(const QPointF& scene) const
{
  const QRectF visible = GetVisibleRect();
  return QPointF(scene.x() - visible.x(), kMargin + (visible.y() + visible.height() - scene.y()) / m_sy);
}

QPointF CMemoryUsageWindow::PixelToScene(const QPointF& pixel) const
{
  const QRectF visible = GetVisibleRect();
  return QPointF(pixel.x() + visible.x(), visible.y() + visible.height() - (pixel.y() - kMargin) * m_sy);
}

QRectF CMemoryUsageWindow::PixelRect(const QRectF& scene) const
{
  // Scene rectangles grow upwards from top(); on screen that is the bottom.
  const QPointF low = SceneToPixel(scene.topLeft());
  const QPointF high = SceneToPixel(scene.bottomRight());
  return QRectF(QPointF(low.x(), high.y()), QPointF(high.x(), low.y()));
}

double CMemoryUsageWindow::DisplayPos(U64 fileOffset) const
{
  return m_gaps.DisplayPos(static_cast<double>(fileOffset), GapHeight(m_sy));
}

U64 CMemoryUsageWindow::FileOffsetAt(double displayPos) const
{
  return m_gaps.FileOffsetAt(displayPos, GapHeight(m_sy));
}

double CMemoryUsageWindow::GetFitAllScale() const
{
  const double height = GetViewport().height();
  if (height <= 0)
    return 1;
  // The gaps are 25 pixels at any scale: solve sy = (end + gaps * max(2, 25 * sy)) / height.
  const double end = static_cast<double>(m_bounds.LayoutEnd);
  const double gaps = static_cast<double>(m_gaps.Offsets().size());
  if (height > kGapPixels * gaps) {
    const double scale = end / (height - kGapPixels * gaps);
    if (kGapPixels * scale >= 2)
      return scale;
  }
  const double small = (end + 2 * gaps) / height;
  // Gaps alone fill the viewport: nothing smaller shows everything.
  return kGapPixels * small < 2 ? small : ZoomToScale(kZoomLimit);
}

// ---- Zoom and scrolling ----

void CMemoryUsageWindow::SetScale(double bytesPerPixel)
{
  m_zoomSlider->setValue(ScaleToZoom(bytesPerPixel));
}

void CMemoryUsageWindow::OnZoomSliderValueChanged(int value)
{
  const double scale = ZoomToScale(value);
  const double fit = GetFitAllScale();
  if (scale > fit) {
    // Never further out than the whole map.
    const int back = ScaleToZoom(fit);
    if (back < value) {
      m_zoomSlider->setValue(back);
      return;
    }
  }
  m_sy = scale;
  Update();
}

void CMemoryUsageWindow::UpdateGeometry()
{
  const QRectF viewport = GetViewport();
  if (static_cast<int>(viewport.width()) != m_lastViewportWidth) {
    m_lastViewportWidth = static_cast<int>(viewport.width());
    ComputeColumnWidths();
  }
  m_sceneWidth = m_columns.isEmpty() ? 0 : m_columns.last().x + m_columns.last().width + m_digitWidth / 2;
  m_sceneHeight = m_bounds.Count ? DisplayPos(m_bounds.LayoutEnd) : 0;
}

void CMemoryUsageWindow::UpdateScrollBars()
{
  const QRectF visible = GetVisibleRect();
  const double hMax = std::min(m_sceneWidth - visible.width(), double(INT_MAX));
  const int hPage = std::max(1, static_cast<int>(visible.width()));
  m_form.horizontal->setRange(0, std::max(0, static_cast<int>(hMax)));
  m_form.horizontal->setPageStep(hPage);
  m_form.horizontal->setSingleStep(std::max(1, hPage / 50));
  m_form.horizontal->setVisible(m_form.horizontal->maximum() > 0);
  const double vMax = std::min(m_sceneHeight - visible.height() + 1, double(INT_MAX));
  const int vPage = static_cast<int>(std::min(std::round(visible.height()), double(INT_MAX)));
  m_form.vertical->setRange(0, std::max(0, static_cast<int>(vMax)));
  m_form.vertical->setPageStep(vPage);
  m_form.vertical->setSingleStep(std::max(1, vPage / 50));
  m_form.vertical->setVisible(m_form.vertical->maximum() >= m_sy);
}

void CMemoryUsageWindow::ScrollTo(int x, int y)
{
  if (m_form.horizontal->value() != x)
    m_form.horizontal->setValue(x);
  const double value = std::min(std::trunc(y * m_sy), double(INT_MAX));
  if (m_form.vertical->value() != static_cast<int>(value))
    m_form.vertical->setValue(static_cast<int>(value));
}

void CMemoryUsageWindow::ScrollTo(QPoint pos)
{
  ScrollTo(pos.x(), pos.y());
}

void CMemoryUsageWindow::CentreOn(const QPointF& scene)
{
  const QRectF visible = GetVisibleRect();
  const double x = std::max(0.0, scene.x() - visible.width() / 2);
  const double y = std::max(0.0, (scene.y() - visible.height() / 2) / m_sy);
  ScrollTo(static_cast<int>(std::min(x, double(INT_MAX))), static_cast<int>(std::min(y, double(INT_MAX))));
}

void CMemoryUsageWindow::ScrollIntoView(const QPointF& scene)
{
  const QRectF visible = GetVisibleRect();
  // Scene y grows upwards: bottom() of the rectangle is its top edge.
  double dy = 0;
  if (scene.y() > visible.bottom())
    dy = scene.y() - visible.bottom() + 2;
  else if (scene.y() < visible.top())
    dy = -(visible.top() - scene.y() - 1);
  double dx = 0;
  if (scene.x() < visible.left())
    dx = scene.x() - visible.left();
  else if (scene.x() > visible.right())
    dx = scene.x() - visible.right();
  if (dx != 0)
    m_form.horizontal->setValue(m_form.horizontal->value() + static_cast<int>(dx));
  if (dy != 0)
    m_form.vertical->setValue(static_cast<int>(std::clamp(m_form.vertical->value() + dy, 0.0, double(INT_MAX))));
  Repaint();
}

void CMemoryUsageWindow::OnScrollBarValueChanged()
{
  Update();
}

void CMemoryUsageWindow::OnScrollBarActionTriggered(int action)
{
  if (auto* bar = qobject_cast<QScrollBar*>(sender()))
    OnScrollBarActionTriggered(bar, action);
}

void CMemoryUsageWindow::OnScrollBarActionTriggered(QScrollBar* bar, int action)
{
  // Applied here: the vertical bar runs upwards, so its step-add lowers the value.
  const int sign = bar == m_form.vertical ? -1 : 1;
  int target = bar->value();
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd: target = bar->value() + sign * bar->singleStep(); break;
  case QAbstractSlider::SliderSingleStepSub: target = bar->value() - sign * bar->singleStep(); break;
  case QAbstractSlider::SliderPageStepAdd: target = bar->value() + sign * bar->pageStep(); break;
  case QAbstractSlider::SliderPageStepSub: target = bar->value() - sign * bar->pageStep(); break;
  case QAbstractSlider::SliderToMinimum: target = bar->minimum(); break;
  case QAbstractSlider::SliderToMaximum: target = bar->maximum(); break;
  default: return;
  }
  // The bar applies the action's own position after this: override it.
  bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

int CMemoryUsageWindow::ShowRegion(U64 addr, U64 size)
{
  if (m_bounds.Count == 0 || addr < m_bounds.LowestAddr || addr > m_bounds.HighestAddr)
    return -1;
  if (addr < 4 * size)
    ScaleToFit(0, addr + 8 * size);
  else
    ScaleToFit(addr - 4 * size, 8 * size);
  return 0;
}

void CMemoryUsageWindow::ScaleToFit(U64 addr, U64 size)
{
  m_fitStart = addr;
  m_fitLength = size;
  if (m_columns.isEmpty())
    return;
  const int type = m_columns.first().type;
  MEMMAP_REGION r;
  if (!GetRegion(type, std::max(0, MemMap_FindRegion(type, MEMMAP_ORDER_START, addr)), &r))
    return;
  U64 fileOffset = r.FileOffset;
  if (addr >= r.Addr + r.Size)
    fileOffset = r.FileOffset + r.Size;
  else if (addr >= r.Addr)
    fileOffset = r.FileOffset + (addr - r.Addr);
  ScaleToFitFile(fileOffset, size);
}

void CMemoryUsageWindow::ScaleToFitFile(U64 fileOffset, U64 size)
{
  const double height = GetViewport().height();
  if (height <= 0)
    return;
  // A range asked for wins over the fits that follow a load or the first showing.
  m_postLoadTimer->stop();
  m_firstFitDone = true;
  SetScale(static_cast<double>(size) / height);
  CentreOn(QPointF(GetVisibleRect().center().x(), DisplayPos(fileOffset) + static_cast<double>(size) / 2 + 1));
  Repaint();
}

void CMemoryUsageWindow::ScaleToFitAllRegions()
{
  const QRectF visible = GetVisibleRect();
  SetScale(GetFitAllScale());
  // The bars clamp the old position to the new ranges.
  ScrollTo(static_cast<int>(visible.x()), static_cast<int>(visible.y() / m_sy));
  SetScale(GetFitAllScale());
  Update();
}

void CMemoryUsageWindow::UpdateTitle()
{
  QString range;
  if (!m_columns.isEmpty()) {
    const Column& column = m_columns.first();
    const QRectF viewport = GetViewport();
    const double cx = column.x + column.width / 2 - m_form.horizontal->value();
    const Hit bottom = RegionAt(PixelToScene(QPointF(cx, viewport.bottom() + kMargin)));
    const Hit top = RegionAt(PixelToScene(QPointF(cx, viewport.top() - kMargin)), true);
    MEMMAP_REGION low;
    MEMMAP_REGION high;
    const int lowIndex = bottom.index >= 0 ? bottom.index : bottom.lastTried;
    const int highIndex = top.index >= 0 ? top.index : top.lastTried;
    if (GetRegion(column.type, lowIndex, &low) && GetRegion(column.type, highIndex, &high)) {
      const QRectF visible = GetVisibleRect();
      // The visible parts of both regions.
      const U64 visLow = FileOffsetAt(std::max(0.0, visible.top()));
      const U64 visHigh = FileOffsetAt(std::max(0.0, visible.bottom()));
      const U64 first = low.Addr + (visLow > low.FileOffset ? std::min(visLow - low.FileOffset, low.Size - 1) : 0);
      const U64 last = high.Addr + (visHigh > high.FileOffset ? std::min(visHigh - high.FileOffset, high.Size - 1)
                                                               : 0);
      if (first != last)
        range = FormatAddrSpan(first, last);
    }
  }
  SetWindowTitle(range.isEmpty() ? GetName() : GetName() + QStringLiteral("  ") + range);
}
