// The memory usage window offscreen over small generated maps: its columns,
// gaps, size classes and group boxes painted into an image, address labels
// of a box cut by the top edge, fitting and the zoom limits, wheel, drags,
// clicks, keys, tool tips, the go-to dialog and an emptied map.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/Units.h"
#include "device/Device.h"
#include "symbols/files/StoreAccess.h"
#include "symbols/store/ElfApi.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/ToolTip.h"
#include "ui/graphs/MemMapConfigDialog.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarsus::test::memusage {

using namespace MemUsage;

// Shows the memory usage window over hand-made regions and checks its geometry, drawing records,
// selection and commands. Add puts Region rows into the global memory map, sorts them, lays them
// out and updates the window, so the region indexes in the tests are positions by address.
// Painting goes into an image, after which the tests read what the window says it drew. Mouse,
// wheel and key events are sent straight to the canvas and handled before the call returns.
// Heights in the scene are counted in bytes, with higher addresses further up on the screen.
struct Region {
  int type;
  U64 addr;
  U64 size;
  U32 alias;
};

class MemoryUsageWindowTest : public testing::Test {
protected:
  MemoryUsageWindowTest()
  {
    MemMap_Free();
    // The map is emptied before the window is fetched, so the window starts without regions of an
    // earlier test.
    MemMap_Init();
    window = CMemoryUsageWindow::Instance();
    // A fixed size, because the scales and pixel positions in the tests depend on the viewport.
    window->resize(420, 380);
    window->show();
    // Delivers the pending show and resize events, so that the viewport has its final height when
    // a test first reads it.
    QCoreApplication::processEvents();
  }
  ~MemoryUsageWindowTest() override
  {
    // The window goes first, while the map it displays still exists.
    delete window;
    MemMap_Free();
    MemMap_Init();
  }

  // Appends to what the map already holds; a test that wants a fresh start clears the segments
  // itself. The names are handed to segments in the order given. Other types, and segments beyond
  // the end of the list, are added without a name.
  void Add(const std::vector<Region>& regions, const std::vector<QString>& segmentNames = {})
  {
    size_t named = 0;
    for (const Region& r : regions) {
      MEMMAP_REGION record;
      record.Addr = r.addr;
      record.Size = r.size;
      record.Type = static_cast<U8>(r.type);
      record.AliasId = r.alias;
      QByteArray name;
      if (r.type == REGION_TYPE_SEGMENT && named < segmentNames.size())
        name = segmentNames[named++].toUtf8();
      ASSERT_EQ(MemMap_AddRegion(&record, name.isEmpty() ? nullptr : name.constData()), 0);
    }
    // Each list is sorted by start address before the layout is computed, and the window is
    // updated last, from the finished layout.
    for (int type : {REGION_TYPE_SEGMENT, REGION_TYPE_SECTION, REGION_TYPE_SYMBOL})
      MemMap_SortRegions(MemMap_GetList(type), MEMMAP_ORDER_START);
    MemMap_UpdateLayout();
    window->Update();
  }
  double ViewportHeight() const { return window->GetViewport().height(); }
  // The slider holds a zoom value and not bytes per pixel, hence the conversion.
  void SetScale(double bytesPerPixel) const { window->GetZoomSlider()->setValue(ScaleToZoom(bytesPerPixel)); }
  // Often called just for its effect: the drawn groups and address labels are read after a paint,
  // and the image is then ignored.
  QImage Paint() const
  {
    QWidget* canvas = window->GetCanvasWidget();
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    canvas->render(&image);
    return image;
  }
  // The pixel at the middle of a region's box, in its column.
  QPoint PixelOf(int type, int index) const
  {
    MEMMAP_REGION r;
    // Nonfatal, since the function returns a value; r is meaningful only if the index exists.
    EXPECT_EQ(MemMap_GetRegion(type, index, &r), 0);
    return window->PixelRect(window->RegionBox(r)).center().toPoint();
  }
  // For a move, button is NoButton and buttons holds those still pressed, as Qt defines mouse
  // events.
  void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) const
  {
    QMouseEvent event(type, pos, window->GetCanvasWidget()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window->GetCanvasWidget(), &event);
  }
  void Click(QPoint pos, Qt::MouseButton button = Qt::LeftButton) const
  {
    Mouse(QEvent::MouseButtonPress, pos, button, button);
    // On release the button is no longer among those held, so the last argument is empty.
    Mouse(QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
  }
  void Key(int key) const
  {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window->GetCanvasWidget(), &press);
  }
  // Leaves out the last index, so a test of a selected group has to ask for GetSelectionLast as
  // well.
  std::pair<int, int> Selection() const { return {window->GetSelectionType(), window->GetSelectionFirst()}; }

  // Deleted by the fixture's destructor.
  CMemoryUsageWindow* window = nullptr;
};

TEST_F(MemoryUsageWindowTest, ColumnsFollowTheRegionTypesPresent)
{
  struct Case {
    std::vector<Region> regions;
    std::vector<int> columns;
  };
  const std::vector<Case> cases = {
    {{{REGION_TYPE_SEGMENT, 0x0, 0x1000, 0}}, {REGION_TYPE_SEGMENT}},
    {{{REGION_TYPE_SECTION, 0x0, 0x100, 0}, {REGION_TYPE_SYMBOL, 0x10, 0x8, 0}},
     {REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}},
    // An import after the program: segments on the left.
    {{{REGION_TYPE_SEGMENT, 0x0, 0x1000, 0}}, {REGION_TYPE_SEGMENT, REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}},
  };
  for (const Case& c : cases) {
    // Regions add up over the cases. The third case adds a segment to the section and symbol of
    // the second, which is why it expects three columns.
    Add(c.regions);
    std::vector<int> types;
    double end = 0;
    for (const CMemoryUsageWindow::Column& column : window->GetColumns()) {
      types.push_back(column.type);
      // Starting from 0, this also demands that the first column begin right of the left edge.
      EXPECT_GT(column.x, end) << "columns overlap";
      end = column.x + column.width;
    }
    EXPECT_EQ(types, c.columns);
    // The last column ends half a digit before the viewport's right edge.
    EXPECT_NEAR(end, window->GetViewport().width() - window->GetDigitWidth() / 2, 1.0);
    // Holds for the first case alone. Its segment must go, or the second case would show a segment
    // column.
    if (c.columns.size() == 1)
      MemMap_ClearSegments();
  }
}

TEST_F(MemoryUsageWindowTest, GapsAreTwentyFivePixelsAtEveryZoom)
{
  // The segments hold 0x100 bytes each, with 0x100000 unused addresses between them. File offsets
  // skip that hole: the low segment covers 0 to 0xFF and the high one starts at 0x100, where the
  // single gap is recorded.
  Add({{REGION_TYPE_SEGMENT, 0x1000, 0x100, 0}, {REGION_TYPE_SEGMENT, 0x101100, 0x100, 0}});
  ASSERT_EQ(window->GetGaps().Offsets(), std::vector<U64>{0x100});
  MEMMAP_REGION low;
  MEMMAP_REGION high;
  ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, 0, &low), 0);
  ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, 1, &high), 0);
  for (double scale : {0.1, 0.4, 1.2}) {
    SetScale(scale);
    ASSERT_NEAR(window->GetScale(), scale, scale * 1e-6);
    const double lowTop = window->PixelRect(window->RegionBox(low)).top();
    const double highBottom = window->PixelRect(window->RegionBox(high)).bottom();
    // Pixel y grows downward while addresses grow upward, so the low segment's top edge lies below
    // the high segment's bottom edge and the difference is positive.
    EXPECT_NEAR(lowTop - highBottom, kGapPixels, 1e-6) << scale;
    // Inside the gap every position gives the FileOffset of the region above it.
    const double inGap = window->DisplayPos(0xFF) + 1 + kGapPixels * scale / 2;
    // The point tested is half a gap past the end of the low segment's last byte. The gap's height
    // in bytes grows with the scale, hence the multiplication by scale above.
    EXPECT_EQ(window->FileOffsetAt(inGap), 0x100u) << scale;
  }
}

TEST_F(MemoryUsageWindowTest, SizeClassesCountAliasLines)
{
  // A large segment lets the view zoom out far enough.
  Add({{REGION_TYPE_SECTION, 0x0, 0x3000, 7}, {REGION_TYPE_SECTION, 0x3000, 0x3000, 0},
       {REGION_TYPE_SEGMENT, 0x0, 0x1000000, 0}});
  MEMMAP_REGION aliased;
  MEMMAP_REGION plain;
  ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SECTION, 0, &aliased), 0);
  ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SECTION, 1, &plain), 0);
  // Confirms that the alias survived adding and sorting, since the size class below depends on it.
  ASSERT_EQ(aliased.AliasId, 7u);
  // Both boxes 1.5 font heights high: two text lines do not fit, one does.
  SetScale(0x3000 / (1.5 * window->GetFontHeight()));
  // The alias adds a second line of text. The box has room for 1.5 lines, so this region misses
  // the tall class while the plain one, with one line, reaches it.
  EXPECT_EQ(window->ClassOf(aliased), SIZE_SMALL);
  EXPECT_EQ(window->ClassOf(plain), SIZE_TALL);
  SetScale(0x3000 / (0.2 * window->GetFontHeight()));
  // At 0.2 font heights not even one line fits.
  EXPECT_EQ(window->ClassOf(plain), SIZE_TINY);
}

TEST_F(MemoryUsageWindowTest, TinyNeighboursDrawAsOneGroup)
{
  // The 50 symbols of 4 bytes follow each other without space and cover 200 bytes, 0x20000000 to
  // 0x200000C7.
  std::vector<Region> regions = {{REGION_TYPE_SEGMENT, 0x20000000, 0x100000, 0}};
  for (U64 i = 0; i < 50; ++i)
    regions.push_back({REGION_TYPE_SYMBOL, 0x20000000 + 4 * i, 4, 0});
  // A larger symbol after a space, then one after a real gap.
  regions.push_back({REGION_TYPE_SYMBOL, 0x20080000, 0x40000, 0});
  Add(regions);
  // Fitting 1000 bytes for each pixel of height sets the scale to 1000. The whole run of small
  // symbols is then 0.2 pixels high, while the large one still has about 262.
  window->ScaleToFitFile(0, static_cast<U64>(1000 * ViewportHeight()));
  ASSERT_NEAR(window->GetScale(), 1000, 1);
  Paint();
  std::vector<QString> groups;
  for (const CMemoryUsageWindow::DrawnGroup& g : window->GetDrawnGroups())
    groups.push_back(g.text);
  EXPECT_EQ(groups, std::vector<QString>{"50 regions"});
  const QVector<CMemoryUsageWindow::DrawItem>& items = window->GetDrawItems(REGION_TYPE_SYMBOL);
  // One item for the run of 50 and one for the large symbol, which the free space keeps out of the
  // group.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].first, 0);
  EXPECT_EQ(items[0].last, 49);
  EXPECT_EQ(items[1].first, 50);

  // Larger, the group is still one item; a right click selects all of it.
  window->ScaleToFitFile(0, static_cast<U64>(20 * ViewportHeight()));
  // At 20 bytes per pixel the run is 10 pixels high, but a single symbol still has just 0.2, so
  // they stay merged.
  ASSERT_EQ(window->GetDrawItems(REGION_TYPE_SYMBOL).first().last, 49);
  TestCommandWindow commands;
  std::vector<I64> selected;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::InstSelected, &scope, [&selected](I64 a) { selected.push_back(a); });
  const QPoint inGroup(PixelOf(REGION_TYPE_SYMBOL, 25));
  Click(inGroup, Qt::RightButton);
  EXPECT_EQ(window->GetSelectionFirst(), 0);
  EXPECT_EQ(window->GetSelectionLast(), 49);
  // One signal for the whole group, carrying the address of its first region.
  EXPECT_EQ(selected, std::vector<I64>{0x20000000});
  const QStringList args = GetCommandArgs(kViewData);
  EXPECT_EQ(args.value(0), FormatHex(0x20000000, 0, true, false));
  // The size is that of the first region, 4 bytes, and not the 200 bytes of the group.
  EXPECT_EQ(args.value(1), FormatHex(4, 0, true, false));
  // Its tool tip lists the regions from the top down.
  QString title;
  QStringList names;
  QStringList values;
  ASSERT_TRUE(window->GetToolTipAt(inGroup, &title, &names, &values));
  EXPECT_TRUE(title.startsWith("50 Regions: " + FormatHex(0x20000000, 8, false, true) + ", ")) << title.toStdString();
  // Fewer rows than the 50 regions: the list is cut off for a large group.
  ASSERT_EQ(values.size(), 41);
  // The top row is the highest region, index 49, at 0x20000000 + 196 = 0x200000C4.
  EXPECT_TRUE(values.first().startsWith(FormatHex(0x20000000 + 49 * 4, 8, false, true))) << values.first().toStdString();
}

TEST_F(MemoryUsageWindowTest, BoxCutByTheTopEdgeShowsTheEdgeAddress)
{
  Add({{REGION_TYPE_SEGMENT, 0x20000000, 0x10000, 0}}, {"RAM"});
  // Shows 0x4000 of the segment's 0x10000 bytes. With the bar at 0 its start is in view and its
  // upper part runs out of the picture.
  window->ScaleToFitFile(0, 0x4000);
  window->GetVertScrollBar()->setValue(0);
  Paint();
  const QRectF visible = window->GetVisibleRect();
  ASSERT_EQ(window->GetDrawnAddrLabels().size(), 1);
  const CMemoryUsageWindow::DrawnAddrLabels& labels = window->GetDrawnAddrLabels().first();
  EXPECT_EQ(labels.first, FormatHex(0x20000000, 8, false, true));
  // bottom() is the rectangle's larger coordinate and so the highest visible offset. The label
  // gives the address at that edge in place of the segment's own last address.
  EXPECT_EQ(labels.last, FormatHex(0x20000000 + static_cast<U64>(visible.bottom()), 8, false, true));
  // A dash marks an edge where the box continues outside the view, here at the top and not at the
  // bottom.
  EXPECT_TRUE(labels.topDash);
  EXPECT_FALSE(labels.bottomDash);
  // Scrolled up, both edges cut it.
  window->GetVertScrollBar()->setValue(0x2000);
  // The labels are recorded while painting, so a scroll needs another paint before they are read.
  Paint();
  ASSERT_EQ(window->GetDrawnAddrLabels().size(), 1);
  // The bar's value is a display position in bytes, so 0x2000 puts 0x20002000 at the lower edge.
  EXPECT_EQ(window->GetDrawnAddrLabels().first().first, FormatHex(0x20002000, 8, false, true));
  EXPECT_TRUE(window->GetDrawnAddrLabels().first().bottomDash);
  // The region's own tool tip.
  QString title;
  QStringList names;
  QStringList values;
  ASSERT_TRUE(window->GetToolTipAt(PixelOf(REGION_TYPE_SEGMENT, 0), &title, &names, &values));
  EXPECT_EQ(title, "RAM: " + FormatHex(0x20000000, 8, false, true) + ", " + FormatWithUnit(0x10000, 1, false, false, 1) +
                     " Byte");
  EXPECT_TRUE(names.isEmpty());
}

TEST_F(MemoryUsageWindowTest, FittingAndTheZoomLimits)
{
  Add({{REGION_TYPE_SEGMENT, 0x20000000, 0x8000, 0}, {REGION_TYPE_SEGMENT, 0x20008000, 0x8000, 0}});
  // 2,048 bytes from 1,024 below the address.
  ASSERT_EQ(window->ShowRegion(0x20008000, 256), 0);
  QRectF visible = window->GetVisibleRect();
  // The 256 bytes asked for are shown with surroundings. The view starts 0x400 below offset
  // 0x8000, at 0x7C00.
  EXPECT_NEAR(visible.height(), 2048, 0.01);
  EXPECT_NEAR(visible.top(), 0x7C00, 2);
  EXPECT_EQ(window->GetViewStart(), 0x20007C00u);
  EXPECT_EQ(window->GetViewLength(), 2048u);
  // Below the leftmost column's first region the range starts at it.
  ASSERT_EQ(window->ShowRegion(0x20000100, 256), 0);
  // 0x400 below 0x20000100 would lie under the first segment, so the view starts at offset 0
  // instead.
  EXPECT_LE(window->GetVisibleRect().top(), 2);
  // Outside the start range nothing changes.
  visible = window->GetVisibleRect();
  EXPECT_EQ(window->ShowRegion(0x1000, 256), -1);
  // This address is inside the second segment but past its start, 0x20008000, which is the last
  // start there is; the call refuses it and leaves the view alone.
  EXPECT_EQ(window->ShowRegion(0x20008001, 256), -1);
  EXPECT_EQ(window->GetVisibleRect(), visible);

  // Beyond the slider's range the value stops at its ends.
  window->ScaleToFitFile(0x100, 1);
  // One byte over the full height asks for a far smaller scale than the slider can express.
  EXPECT_EQ(window->GetZoomSlider()->value(), -kZoomLimit);
  // Add would otherwise append the new segment to the two from above.
  MemMap_ClearSegments();
  Add({{REGION_TYPE_SEGMENT, 0x60000000, 0x10000000, 0}});
  window->ScaleToFitAllRegions();
  // 0x10000000 bytes over a few hundred pixels come to hundreds of thousands of bytes per pixel,
  // past the other end of the slider.
  EXPECT_EQ(window->GetZoomSlider()->value(), kZoomLimit);
}

TEST_F(MemoryUsageWindowTest, WheelZoomStopsAtTheWholeMap)
{
  Add({{REGION_TYPE_SEGMENT, 0x0, 0x8000, 0}, {REGION_TYPE_SEGMENT, 0x20000000, 0x8000, 0}});
  // Starts zoomed in on 0x100 bytes, so the wheel has a long way to go to the limit.
  window->ScaleToFitFile(0x100, 0x100);
  const double fit = window->GetFitAllScale();
  QWidget* canvas = window->GetCanvasWidget();
  const QPoint at = canvas->rect().center();
  // Each event is one notch of -120 with Ctrl held, which zooms out. Forty are enough to reach the
  // limit and go on turning against it.
  for (int i = 0; i < 40; ++i) {
    QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
  }
  EXPECT_LE(window->GetScale(), fit * (1 + 1e-9));
  // The lower bound shows that the zoom reached the limit and did not stop short of it; the upper
  // one above allows just for rounding.
  EXPECT_GT(window->GetScale(), fit * 0.999);
  // The whole map is in view: the bar has nothing left to scroll.
  EXPECT_LE(window->GetVertScrollBar()->maximum(), window->GetScale() + 1);
}

TEST_F(MemoryUsageWindowTest, DragsZoomToABandOrPan)
{
  Add({{REGION_TYPE_SEGMENT, 0x0, 0x100000, 0}});
  window->ScaleToFitFile(0x40000, 0x10000);
  const QPoint start(60, 150);
  // Read before the drag, because the release changes the scale the expected values are based on.
  const double scale = window->GetScale();
  // Mostly horizontal: a rubber band, and its release zooms to its height.
  Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  // The vertical offsets are 7, 15, 22 and 30 by integer division, against 25 to 100 across, so
  // the drag is clearly horizontal from its first move.
  for (int step = 1; step <= 4; ++step)
    Mouse(QEvent::MouseMove, start + QPoint(25 * step, 30 * step / 4), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window->GetDragDirection(), CMemoryUsageWindow::DRAG_HORIZONTAL);
  EXPECT_TRUE(window->IsEscKeyOpActive());
  // The band is measured in scene units: 30 pixels times the bytes per pixel.
  EXPECT_NEAR(window->GetRubberBand().height(), 30 * scale, scale);
  Mouse(QEvent::MouseButtonRelease, start + QPoint(100, 30), Qt::LeftButton, Qt::NoButton);
  // The height of the band now fills the viewport. The tolerance covers about two pixels of the
  // old scale.
  EXPECT_NEAR(window->GetScale(), 30 * scale / ViewportHeight(), 2 * scale / ViewportHeight());
  EXPECT_FALSE(window->IsEscKeyOpActive());

  // Mostly vertical: the picture follows the mouse, no band.
  window->ScaleToFitFile(0x40000, 0x10000);
  // The view was reset first, so the pan is measured from a known scale and position.
  const int before = window->GetVertScrollBar()->value();
  Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, start + QPoint(5, 100), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window->GetDragDirection(), CMemoryUsageWindow::DRAG_VERTICAL);
  EXPECT_FALSE(window->IsEscKeyOpActive());
  // Dragging down by 100 pixels raises the bar's value by that many pixels' worth of bytes, which
  // brings higher addresses into view.
  EXPECT_NEAR(window->GetVertScrollBar()->value() - before, 100 * window->GetScale(), window->GetScale() + 1);
  Mouse(QEvent::MouseButtonRelease, start + QPoint(5, 100), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(window->GetDragDirection(), CMemoryUsageWindow::DRAG_NONE);
}

TEST_F(MemoryUsageWindowTest, ClicksSelectAndQuickSecondClicksDoNot)
{
  Add({{REGION_TYPE_SEGMENT, 0x0, 0x100, 0}, {REGION_TYPE_SEGMENT, 0x100, 0x100, 0}});
  window->ScaleToFitAllRegions();
  Click(PixelOf(REGION_TYPE_SEGMENT, 0));
  EXPECT_EQ(Selection(), std::make_pair(0, 0));
  // Part of a double click: the selection stays.
  Click(PixelOf(REGION_TYPE_SEGMENT, 1));
  EXPECT_EQ(Selection(), std::make_pair(0, 0));
  // Waits until the next click no longer counts as the second half of a double click.
  QTest::qWait(250);
  Click(PixelOf(REGION_TYPE_SEGMENT, 1));
  EXPECT_EQ(Selection(), std::make_pair(0, 1));
}

TEST_F(MemoryUsageWindowTest, KeysWalkTheRegions)
{
  Add({{REGION_TYPE_SEGMENT, 0x0, 0x100, 0},
       {REGION_TYPE_SEGMENT, 0x100, 0x100, 0},
       {REGION_TYPE_SEGMENT, 0x1000, 0x100, 0},
       {REGION_TYPE_SEGMENT, 0x1100, 0x100, 0},
       {REGION_TYPE_SECTION, 0x1000, 0x40, 0},
       {REGION_TYPE_SECTION, 0x1040, 0xC0, 0}});
  window->ScaleToFitAllRegions();
  // The walk starts at segment 1. Up moves to higher addresses, first across the gap to segment 2
  // at 0x1000 and then to 3, where another Up has no effect.
  window->SelectRegion(REGION_TYPE_SEGMENT, 0x100);
  struct Step {
    int key;
    std::pair<int, int> selection;  // type, first index
  };
  const std::vector<Step> steps = {
    {Qt::Key_Up, {0, 2}},
    {Qt::Key_Up, {0, 3}},
    {Qt::Key_Up, {0, 3}},  // none above
    {Qt::Key_Down, {0, 2}},
    {Qt::Key_Right, {1, 1}},  // at the selection's middle
    {Qt::Key_Up, {1, 1}},
    {Qt::Key_Down, {1, 0}},
    {Qt::Key_Left, {0, 2}},
    {Qt::Key_Home, {0, 3}},
    {Qt::Key_End, {0, 0}},
    {Qt::Key_Right, {1, 0}},  // no section that low: the one the hit test reports
    {Qt::Key_Left, {0, 2}},
    {Qt::Key_Escape, {0, 2}},
  };
  // Selections carry over from step to step. Right from segment 2 looks at its middle, 0x1080,
  // which lies in section 1 (0x1040 to 0x10FF). Left from section 0, at 0x1000, comes back to
  // segment 2. Home takes the highest segment and End the lowest; Escape leaves the selection as
  // it is.
  for (size_t i = 0; i < steps.size(); ++i) {
    Key(steps[i].key);
    EXPECT_EQ(Selection(), steps[i].selection) << "step " << i;
  }
  // Space zooms to the selection.
  Key(Qt::Key_Space);
  // Segment 2 is still selected, and its 0x100 bytes now fill the height of the viewport.
  EXPECT_NEAR(window->GetScale(), 0x100 / ViewportHeight(), 0x100 / ViewportHeight() * 1e-3);
  // Page Down at the bottom selects the first region, Page Up at the top the last.
  window->GetVertScrollBar()->setValue(0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Selection(), std::make_pair(0, 0));
  window->GetVertScrollBar()->setValue(window->GetVertScrollBar()->maximum());
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
}

TEST_F(MemoryUsageWindowTest, GoToDialogRunsViewMemoryMap)
{
  Add({{REGION_TYPE_SEGMENT, 0x20000000, 0x1000, 0}});
  TestCommandWindow commands;
  QAction* gotoAction = window->findChild<QAction*>("actionMemUsageGotoDialog");
  ASSERT_NE(gotoAction, nullptr);
  const QString stored = window->GetLastDialogInput();
  {
    QString preset;
    // Lives just for this block, so the second run of the dialog below gets its own answer and not
    // this one.
    ModalAnswer<CInputDialog> answer([&preset](CInputDialog* dialog) {
      preset = dialog->GetLineEdit()->text();
      dialog->reject();
    });
    gotoAction->trigger();
    EXPECT_EQ(answer.Shown(), 1);
    // The line edit opens with the input remembered from before.
    EXPECT_EQ(preset, stored);
  }
  EXPECT_EQ(window->GetLastDialogInput(), QString());
  // A cancelled dialog runs no command.
  EXPECT_TRUE(commands.Calls().isEmpty());
  {
    ModalAnswer<CInputDialog> answer([](CInputDialog* dialog) {
      dialog->GetLineEdit()->setText("0x20000010");
      dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
    });
    gotoAction->trigger();
  }
  EXPECT_EQ(window->GetLastDialogInput(), "0x20000010");
  EXPECT_EQ(commands.Calls(), QList<int>{kViewMemoryMap});
  // The typed text reaches the command as it was entered.
  EXPECT_EQ(GetCommandArgs(kViewMemoryMap).value(0), "0x20000010");

  // Edit Segments runs the segment dialog; Escape leaves the segments as they were.
  QAction* editAction = window->findChild<QAction*>("actionMemUsageEditSegments");
  ASSERT_NE(editAction, nullptr);
  // Stands in for Escape: the segment dialog is left through reject(), which must not apply its
  // table.
  ModalAnswer<CMemMapConfigDialog> answer([](CMemMapConfigDialog* dialog) { dialog->reject(); });
  editAction->trigger();
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_SEGMENT), 1);
}

TEST_F(MemoryUsageWindowTest, ClearedWindowDrawsAndAnswersNothing)
{
  Add({{REGION_TYPE_SEGMENT, 0x0, 0x100, 0}, {REGION_TYPE_SYMBOL, 0x10, 0x4, 0}, {REGION_TYPE_SYMBOL, 0x14, 0x4, 0}});
  window->ScaleToFitAllRegions();
  // Makes a selection so that clearing has something to drop.
  window->SelectRegion(REGION_TYPE_SYMBOL, 0x10);
  // Taken while the region still exists; the map has no box to ask for after the clear.
  const QPoint at = PixelOf(REGION_TYPE_SYMBOL, 0);
  window->Clear();
  EXPECT_TRUE(window->IsEmpty());
  EXPECT_FALSE(window->HasSelection());
  Paint();
  EXPECT_TRUE(window->GetDrawnGroups().isEmpty());
  // An index of -1 means that nothing was hit.
  EXPECT_EQ(window->RegionAt(window->PixelToScene(at)).index, -1);
  // Each of these keys looks for a region to select or zoom to, and must cope with finding none.
  for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End, Qt::Key_Space})
    Key(key);
  QString title;
  QStringList names;
  QStringList values;
  EXPECT_FALSE(window->GetToolTipAt(at, &title, &names, &values));
  Click(at);
  EXPECT_FALSE(window->HasSelection());
  // With nothing selected, the title is back to the window's plain name.
  EXPECT_EQ(window->windowTitle(), window->GetName());
}

// The demo program's sections and symbols over its linker script's memory:
// a right click on the group of the vector table's handlers selects the
// group, gives View.Data its first address, and the tool tip names the
// group's symbols as nm does.
TEST_F(MemoryUsageWindowTest, RealProgramGroupAndToolTip)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* variant = FindFirmware("demo_systick_O0_d5");
  ASSERT_NE(variant, nullptr);
  {
    // The device lock covers just the loading; the block ends before the map is filled.
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(variant->Elf())), 0);
  }
  ASSERT_EQ(MemMap_LoadProgramFile(StoreAccess::GetProgramFile()), 0);
  for (const auto& [name, addr, size] : {std::tuple<const char*, U64, U64>{"FLASH", 0x0, 0x200000},
                                         {"SRAM_L", 0x1FFF0000, 0x10000},
                                         {"SRAM_U", 0x20000000, 0x30000}})
    ASSERT_EQ(MemMap_AddSegment(addr, size, name), 0);
  window->resize(760, 560);
  QCoreApplication::processEvents();
  // Needed here because the map was filled directly and not through Add, which updates the window
  // itself.
  window->Update();
  ASSERT_EQ(window->GetColumns().size(), 3);
  // The code's first 16 KB: small functions merge into groups.
  window->ScaleToFitFile(0, 0x4000);
  window->GetVertScrollBar()->setValue(0);
  TestCommandWindow commands;
  const QVector<CMemoryUsageWindow::DrawItem>& items = window->GetDrawItems(REGION_TYPE_SYMBOL);
  // Takes the first item that merges at least four regions, since last is inclusive: indexes 5 to
  // 8 give a difference of 3.
  const auto group = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.last - i.first >= 3; });
  ASSERT_NE(group, items.end());
  // Copied out, because the group refers into the window's own list of items, and the click below
  // acts on that window.
  const int first = group->first;
  const int last = group->last;
  MEMMAP_REGION firstRegion;
  ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SYMBOL, first, &firstRegion), 0);
  const QPoint at = PixelOf(REGION_TYPE_SYMBOL, (first + last) / 2);
  Click(at, Qt::RightButton);
  EXPECT_EQ(window->GetSelectionFirst(), first);
  EXPECT_EQ(window->GetSelectionLast(), last);
  EXPECT_EQ(GetCommandArgs(kViewData).value(0), FormatHex(firstRegion.Addr, 0, true, false));

  QString title;
  QStringList names;
  QStringList values;
  ASSERT_TRUE(window->GetToolTipAt(at, &title, &names, &values));
  EXPECT_TRUE(title.startsWith(QString::number(last - first + 1) + " Regions: ")) << title.toStdString();
  // Every row's name is a symbol of the program at the address the row gives (nm's value, Thumb bit cleared).
  std::set<std::pair<std::string, QString>> symbols;
  for (const std::string& line : TextLines(RunCrossTool("nm", {variant->Elf()}))) {
    const std::vector<std::string> fields = TextFields(line);
    // Undefined symbols have no address in nm's output, which leaves fewer fields, so they are
    // skipped. Clearing bit 0 turns 0x401 into 0x400, the form in which the tool tip gives code
    // addresses.
    if (fields.size() == 3)
      symbols.insert({fields[2], FormatHex(std::stoull(fields[0], nullptr, 16) & ~1ull, 8, false, true)});
  }
  ASSERT_FALSE(names.isEmpty());
  for (int i = 0; i < names.size(); ++i) {
    // The name ends at the first " / " and the address at the first comma; what follows them is
    // not compared.
    EXPECT_EQ(symbols.count({names[i].section(" / ", 0, 0).toStdString(), values[i].section(',', 0, 0)}), 1u)
      << names[i].toStdString() << " " << values[i].toStdString();
  }

  const QByteArray folder = qgetenv("TARSUS_SCREENSHOT_DIR");
  // Writes pictures only when the environment variable names a folder; the checks above do not
  // depend on it.
  if (!folder.isEmpty()) {
    QMetaObject::invokeMethod(window, "OnFocusChanged", Q_ARG(bool, true));
    EXPECT_TRUE(window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("memory-usage.png")));
    CToolTip* tip = CToolTip::Instance();
    // The click held tool tips back.
    tip->HoldOff(0);
    tip->m_Title = title;
    tip->SetNameValueLists(names, values);
    tip->ShowAt(window->GetCanvasWidget()->mapToGlobal(at));
    // Calls the timer's handler directly, so the tip need not wait for its delay before it is
    // grabbed.
    tip->OnShowTimerTimeout();
    EXPECT_TRUE(tip->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("memory-usage-tip.png")));
    tip->Cancel();
  }
  // Closing the program file takes the device lock as loading did, here until the end of the test.
  std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
  ElfApi::Close();
}

}  // namespace tarsus::test::memusage
