/*
 * Keeps the regions in the memory map, the layout computed from them and the widgets that hold
 * zoom and scroll position in step. Loading, zooming, scrolling and font changes lead to Update,
 * which recomputes bounds, geometry, scroll ranges and draw items in that order and then asks for
 * a repaint. A new zoom goes through the hidden slider, whose value signal sets the layout's
 * scale. The vertical bar counts bytes and the horizontal bar pixels, so vertical positions are
 * converted with the scale, in bytes per pixel.
 */
#include "ui/graphs/MemoryUsageWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "symbols/files/StoreAccess.h"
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

// Wait between the load in Init and the timeout of the single-shot post-load timer; ScaleToFitFile
// stops the timer early.
constexpr int kPostLoadMs = 1000;

// Shared by the constructor's read and the destructor's write, so the saved dialog input is found
// again under the same path.
QStringList SettingGroups()
{
  return {QStringLiteral("AppData"), QStringLiteral("MemoryUsageWindow")};
}

}  // namespace

CMemoryUsageWindow* CMemoryUsageWindow::Instance(QWidget* parent)
{
  // The constructor is private, so the registry gets a lambda made inside the class that may call
  // it.
  return CWindowRegistry::Instance<CMemoryUsageWindow>(parent, [](QWidget* p) { return new CMemoryUsageWindow(p); });
}

bool CMemoryUsageWindow::Exists()
{
  return CWindowRegistry::Exists<CMemoryUsageWindow>();
}

// The order matters: BuildForm makes the widgets that SetFont and Update work on, and
// CreateActions must fill the action pointers before InitConnections connects them.
CMemoryUsageWindow::CMemoryUsageWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Memory Usage"))
{
  setObjectName(QStringLiteral("MemoryUsageWindow"));
  SetFlag(static_cast<WINDOW_FLAGS>(4), false);
  SetFlag(static_cast<WINDOW_FLAGS>(8), false);
  BuildForm();
  CreateActions();
  // A named copy, because SetFont takes a non-const reference and cannot bind to a temporary.
  QFont font = GetFont(FONT_APP);
  SetFont(FONT_APP, font);
  InitConnections();
  m_lastDialogInput = GetSetting(SettingGroups(), QStringLiteral("LastDialogInput"), QStringLiteral("0")).toString();
  // The window's own state only: the map may already hold segments added
  // before the window was first asked for.
  m_layout.Clear();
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
  // Set directly: the slider is not connected before InitConnections, and its value was 0 already,
  // so no signal would bring the scale to the layout.
  m_layout.SetScale(ZoomToScale(0));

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
  // Each row names the member to fill by its address, so the loop can create the action and store
  // the pointer in one place.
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
  // Must follow the loop, as the action pointers are null until it has run.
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
    // The lambda passes on which bar was used, since the direction of a step depends on it.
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

// Zooming, fitting and going to a location stay available even with an empty map. Null pointers
// are skipped, so a call before CreateActions does no harm.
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
  // Asks the map and not the layout, so regions count even before Update has laid them out.
  return MemMap_GetRegionCount(REGION_TYPE_ALL) == 0;
}

// Drops the whole map, segments included, whereas Init replaces just the program's regions.
// MemMap_Init follows the free so that the map can be filled again.
void CMemoryUsageWindow::Clear()
{
  MemMap_Free();
  MemMap_Init();
  // Nothing drawn or hit-tested may refer to the freed regions.
  m_layout.Clear();
  m_drawnGroups.clear();
  m_drawnLabels.clear();
  // Two equal corners give GetRubberBand an empty rectangle.
  m_band0 = m_band1 = QPointF();
  emit ContentChanged();
  // Removes the visible range that Update appended to the title.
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
  // Starting a running timer begins its wait again, so with a second Init after 400 ms the timeout
  // comes 1400 ms after the first.
  m_postLoadTimer->start();
  // The selection is kept as a region type with first and last index, which could name other
  // regions after the reload.
  UnselectAll();
  SetWindowTitle(GetName());
  emit ContentChanged();
  Update();
}

bool CMemoryUsageWindow::IsPostLoadTimerActive() const
{
  return m_postLoadTimer->isActive();
}

// Only schedules painting. While the canvas is missing or hidden, the window itself is updated
// instead.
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
  Layout().UpdateBounds();
  Layout().UpdateGeometry();
  UpdateScrollBars();
  // The geometry is computed twice because the scroll ranges come from the first pass, and setting
  // them can clamp a bar's value, which the second pass must pick up. Title and draw items then
  // use the settled view.
  Layout().UpdateGeometry();
  const QString range = Layout().VisibleRange();
  SetWindowTitle(range.isEmpty() ? GetName() : GetName() + QStringLiteral("  ") + range);
  Layout().BuildDrawItems();
  busy = false;
  Repaint();
}

void CMemoryUsageWindow::SetFont(int fontId, QFont& font)
{
  if (fontId != FONT_APP)
    return;
  m_font = font;
  m_font.setStyleStrategy(QFont::PreferAntialias);
  const QFontMetricsF metrics(m_font);
  // The lambda holds its own copy of the metrics, so the layout can measure text after this method
  // returns. The metrics are stored even without a canvas; just the recomputation is skipped then.
  m_layout.SetMetrics({metrics.height(), metrics.horizontalAdvance(QLatin1Char('0')),
                       [metrics](const QString& line) { return metrics.horizontalAdvance(line); }});
  if (!m_form.canvas)
    return;
  m_form.canvas->setFont(m_font);
  Layout().ComputeColumns();
  Update();
}

void CMemoryUsageWindow::SetPreference(int, I64) {}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("No data");
}

// ---- The layout's view ----

void CMemoryUsageWindow::SyncView() const
{
  // Without a canvas the layout gets a default view. With one, both scroll bars must exist too, as
  // they are read unchecked.
  MemUsage::CanvasView view;
  if (m_form.canvas) {
    view.width = m_form.canvas->width();
    view.height = m_form.canvas->height();
    view.hValue = m_form.horizontal->value();
    view.vValue = m_form.vertical->value();
  }
  m_layout.SetView(view);
}

const MemUsage::CLayout& CMemoryUsageWindow::Layout() const
{
  // Code that uses m_layout directly works with the view of the last sync instead.
  SyncView();
  return m_layout;
}

MemUsage::CLayout& CMemoryUsageWindow::Layout()
{
  SyncView();
  return m_layout;
}

// ---- Zoom and scrolling ----

void CMemoryUsageWindow::SetScale(double bytesPerPixel)
{
  // Sets the slider, not the layout, so the two cannot disagree. The scale is thereby rounded to a
  // whole slider value and held within the slider's range; an unchanged value sends no signal and
  // causes no Update.
  m_zoomSlider->setValue(ScaleToZoom(bytesPerPixel));
}

void CMemoryUsageWindow::OnZoomSliderValueChanged(int value)
{
  const double scale = ZoomToScale(value);
  const double fit = GetFitAllScale();
  if (scale > fit) {
    // Never further out than the whole map.
    const int back = ScaleToZoom(fit);
    // Setting the slider calls this slot again with the lower value, and that inner call sets the
    // scale. If value is 40 and the fit rounds to 25, the inner call gets 25, finds back equal to
    // value and goes on. Without this test a rounded scale slightly above the fit would return
    // without being applied.
    if (back < value) {
      m_zoomSlider->setValue(back);
      return;
    }
  }
  m_layout.SetScale(scale);
  Update();
}

void CMemoryUsageWindow::UpdateScrollBars()
{
  const MemUsage::ScrollRanges r = Layout().ComputeScrollRanges();
  m_form.horizontal->setRange(0, r.hMax);
  m_form.horizontal->setPageStep(r.hPage);
  m_form.horizontal->setSingleStep(r.hStep);
  m_form.horizontal->setVisible(r.hShown);
  m_form.vertical->setRange(0, r.vMax);
  m_form.vertical->setPageStep(r.vPage);
  m_form.vertical->setSingleStep(r.vStep);
  m_form.vertical->setVisible(r.vShown);
}

void CMemoryUsageWindow::ScrollTo(int x, int y)
{
  if (m_form.horizontal->value() != x)
    m_form.horizontal->setValue(x);
  // y is in pixels but the bar counts bytes: y = 100 at 16 bytes per pixel gives 1600. The cap
  // comes before the cast because converting a double beyond the int range is undefined.
  const double value = std::min(std::trunc(y * GetScale()), double(INT_MAX));
  if (m_form.vertical->value() != static_cast<int>(value))
    m_form.vertical->setValue(static_cast<int>(value));
}

void CMemoryUsageWindow::ScrollTo(QPoint pos)
{
  ScrollTo(pos.x(), pos.y());
}

// Takes x in pixels and y in bytes. With y = 5000, a visible height of 2000 bytes and a scale of
// 10, the top goes to (5000 - 1000) / 10 = 400 pixels, which ScrollTo turns back into 4000 bytes.
// Close to the origin the result is held at 0, so the point ends up off centre.
void CMemoryUsageWindow::CentreOn(const QPointF& scene)
{
  const QRectF visible = GetVisibleRect();
  const double x = std::max(0.0, scene.x() - visible.width() / 2);
  const double y = std::max(0.0, (scene.y() - visible.height() / 2) / GetScale());
  ScrollTo(static_cast<int>(std::min(x, double(INT_MAX))), static_cast<int>(std::min(y, double(INT_MAX))));
}

void CMemoryUsageWindow::ScrollIntoView(const QPointF& scene)
{
  const QPointF delta = Layout().ScrollDelta(scene);
  const double dx = delta.x();
  const double dy = delta.y();
  if (dx != 0)
    m_form.horizontal->setValue(m_form.horizontal->value() + static_cast<int>(dx));
  // The sum is formed and clamped as a double, so a large dy cannot overflow an int.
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
  // Works only when a scroll bar's signal is being delivered; in a direct call sender() is null
  // and nothing happens.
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
  // Other actions, such as dragging the handle, keep the position the bar already has.
  default: return;
  }
  // The bar applies the action's own position after this: override it.
  bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

// Returns -1 for an empty map or an address outside the bounds of the last Update, else 0. The
// view spans eight times the size with addr in the middle: addr 0x1000 and size 0x100 show 0x800
// bytes from 0xC00.
int CMemoryUsageWindow::ShowRegion(U64 addr, U64 size)
{
  const MEMMAP_BOUNDS& bounds = m_layout.Bounds();
  if (bounds.Count == 0 || addr < bounds.LowestAddr || addr > bounds.HighestAddr)
    return -1;
  // This close to zero the subtraction below would wrap around, so the view starts at 0: addr
  // 0x100 and size 0x100 show 0x900 bytes.
  if (addr < 4 * size)
    ScaleToFit(0, addr + 8 * size);
  else
    ScaleToFit(addr - 4 * size, 8 * size);
  return 0;
}

void CMemoryUsageWindow::ScaleToFit(U64 addr, U64 size)
{
  // Recorded before the lookup, so GetViewStart and GetViewLength report the requested range even
  // when the address has no file offset and the view stays put.
  m_fitStart = addr;
  m_fitLength = size;
  U64 fileOffset = 0;
  if (m_layout.FileOffsetOfAddr(addr, &fileOffset))
    ScaleToFitFile(fileOffset, size);
}

void CMemoryUsageWindow::ScaleToFitFile(U64 fileOffset, U64 size)
{
  const double height = GetViewport().height();
  // Without a height there is no scale to compute. Returning here leaves the post-load timer
  // running and the first fit still due.
  if (height <= 0)
    return;
  // A range asked for wins over the fits that follow a load or the first showing.
  m_postLoadTimer->stop();
  m_firstFitDone = true;
  // 4096 bytes on 512 pixels ask for 8 bytes per pixel. This comes before centring, which depends
  // on the new scale and visible rectangle.
  SetScale(static_cast<double>(size) / height);
  // Passing the present horizontal centre keeps the columns where they are while the range is
  // centred vertically.
  CentreOn(QPointF(GetVisibleRect().center().x(), DisplayPos(fileOffset) + static_cast<double>(size) / 2 + 1));
  Repaint();
}

void CMemoryUsageWindow::ScaleToFitAllRegions()
{
  // Taken before the zoom changes, so the old top position in bytes can be restored under the new
  // scale.
  const QRectF visible = GetVisibleRect();
  SetScale(GetFitAllScale());
  // The bars clamp the old position to the new ranges.
  ScrollTo(static_cast<int>(visible.x()), static_cast<int>(visible.y() / GetScale()));
  // Asked for again because the fit may differ once the bars and the view have been updated.
  SetScale(GetFitAllScale());
  // Called outright, since neither the slider nor the bars send a signal when their values stay
  // the same.
  Update();
}

// ---- Selection ----

void CMemoryUsageWindow::UnselectAll()
{
  m_layout.Unselect();
}

void CMemoryUsageWindow::SelectItem(const MEMMAP_REGION& region)
{
  Layout().Select(region);
  // Must follow Select, which sets the indices read here. The signal and the command's address use
  // the first selected region, while the size is that of the region passed in.
  MEMMAP_REGION first;
  CLayout::GetRegion(GetSelectionType(), GetSelectionFirst(), &first);
  emit InstSelected(static_cast<I64>(first.Addr));
  SetCommandArgs(kViewData, FormatHex(first.Addr, 0, true, false), FormatHex(region.Size, 0, true, false));
  Repaint();
}

void CMemoryUsageWindow::SelectAt(const QPointF& scene)
{
  MEMMAP_REGION r;
  // A point with nothing to select keeps the current selection and emits no signal.
  if (Layout().RegionToSelectAt(scene, &r))
    SelectItem(r);
}

void CMemoryUsageWindow::SelectRegion(REGION_TYPES type, U64 addr)
{
  MEMMAP_REGION region;
  // If no region of this type holds the address, the selection stays as it was.
  if (CLayout::RegionHolding(type, addr, &region))
    SelectItem(region);
}
