// The side bar painted into images at the test main's fixed font and DPI:
// its width by the widest visible count, the markers' sizes and places,
// backgrounds and counts from the code profile store, clicks, the execution
// profile tool tip on the demo firmware, and the repaints of its update timer.
#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "core/ui/Fonts.h"
#include "device/CodeProfile.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/Window.h"
#include "ui/source/SideBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

// One instruction's counters; the store's totals become the given ones.
void SideBarSetCount(U32 address, U64 fetched, U64 notExecuted, U64 totalFetched = 1000)
{
  // The store takes arrays of counters. With a count of 1, the addresses of the two parameters
  // serve as arrays of one element.
  CodeProfile_SetCounts(address, 1, totalFetched, 0, &fetched, &notExecuted);
}

// Lays the bar out before painting it, so a call can change the bar's width and make it emit
// SizeChanged. Tests that compare two images rely on both being taken this way.
QImage SideBarImage(CSideBar& bar)
{
  // Must come before bar.size() is read, or the image would have the width of the counts shown
  // earlier.
  bar.UpdateWidth();
  QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels. Without the fill, two images of the same bar could
  // differ wherever the bar paints nothing.
  image.fill(Qt::transparent);
  bar.render(&image);
  return image;
}

// Colour preferences and the code profile store outlive a single test, so the constructor puts
// both back to a known state before each one.
class SideBarTest : public testing::Test {
protected:
  SideBarTest()
  {
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    CodeProfile_Init();
    bar.SetRowHeight(17);
    // Four rows of 17 pixels: rows 0 to 3 are visible, and a row such as 9, starting at pixel 153,
    // is not.
    bar.resize(40, 4 * 17);
  }

  // Declared before the bar, so it is constructed first and destroyed last.
  GuiRunEnvironment environment;
  CSideBar bar;
};

// ---- Width ----

TEST(SideBarWidth, Formula)
{
  // The sums are row height + 1 + digits + a gap of half a digit between groups of three + two
  // margins of two thirds of a digit, all in integer division. For 1,234,567 at digit width 7 that
  // is 17 + 1 + 7 * 7 + 2 * 3 + 2 * 4 = 81. With no digits the gaps and margins drop out too,
  // leaving 18.
  struct Case {
    int rowHeight, digitWidth, digits, width;
  } cases[] = {
    {17, 7, 0, 18},                   // counts off
    {17, 7, 7, 17 + 1 + 49 + 6 + 8},  // 1,234,567
    {17, 7, 1, 17 + 1 + 7 + 0 + 8},
    {17, 7, 4, 17 + 1 + 28 + 3 + 8},
    {14, 8, 17, 14 + 1 + 136 + 5 * 4 + 2 * 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSideBar::WidthFor(c.rowHeight, c.digitWidth, c.digits), c.width) << c.digits;
}

// The width follows the longest count among the visible rows. A count of 0 still takes one digit,
// and the digits stop at 17 however long the number is.
TEST_F(SideBarTest, WidthFollowsWidestVisibleCount)
{
  struct Case {
    bool counts;
    U64 executed;
    int digits;
  } cases[] = {
    {false, 1234567, 0},
    {true, 1234567, 7},
    {true, 0, 1},
    {true, 9, 1},
    {true, 10, 2},
    {true, 1000000000000000000ull, 17},  // 19 digits
  };
  for (const Case& c : cases) {
    SideBarSetCount(0x400, c.executed, 0);
    // One digit in the other row, so the count at 0x400 decides the result in each case.
    SideBarSetCount(0x402, 3, 0);
    bar.SetShowCounts(c.counts);
    bar.SetRowAddrs({0, 2}, {0x400, 0x402}, {0x402, 0x404});
    EXPECT_EQ(bar.ComputeCountDigits(), c.digits) << c.executed;
    EXPECT_EQ(SideBarImage(bar).width(), CSideBar::WidthFor(17, int(bar.GetDigitWidth()), c.digits)) << c.executed;
  }
  // A count on a row below the last visible one does not widen the bar.
  bar.SetRowAddrs({0, 9}, {0x402, 0x400}, {0x404, 0x402});
  // 0x400 still holds the 19-digit count of the last case, but its row 9 lies below the 68 pixels
  // of the bar. Only the 3 at 0x402 in row 0 counts.
  EXPECT_EQ(bar.ComputeCountDigits(), 1);
  bar.SetRowAddrs({}, {}, {});
  EXPECT_EQ(bar.ComputeCountDigits(), 1) << "no visible row";
}

TEST_F(SideBarTest, AnnouncesCountsAndWidth)
{
  int states = 0;
  int sizes = 0;
  QObject::connect(&bar, &CSideBar::StateChanged, [&] { ++states; });
  QObject::connect(&bar, &CSideBar::SizeChanged, [&] { ++sizes; });
  bar.SetShowCounts(false);
  SideBarImage(bar);
  // The first layout may already change the fixture's width of 40, so counting starts afresh from
  // the width without counts.
  sizes = 0;
  bar.SetShowCounts(true);
  // Both calls of SetShowCounts announce themselves, the one with false as well.
  EXPECT_EQ(states, 2);
  SideBarImage(bar);
  EXPECT_EQ(sizes, 1) << "wider with counts";
  SideBarImage(bar);
  EXPECT_EQ(sizes, 1) << "the same width again";
  EXPECT_EQ(bar.sizeHint(), QSize(bar.width(), 1000000));
}

// ---- Markers ----

TEST_F(SideBarTest, ScaleIconsByRowHeight)
{
  struct Case {
    U32 rowHeight;
    int breakpoint, tracepoint, startStop;
  } cases[] = {{17, 12, 12, 12}, {14, 9, 11, 12}, {15, 10, 11, 12}, {21, 12, 16, 16}, {22, 17, 17, 17}, {5, 0, 0, 0}};
  // Markers fall into three size classes: 5 to 8 use the tracepoint size, 12 and 13 the start/stop
  // size, the others the breakpoint size. The sizes jump with the row height rather than scale
  // evenly: a breakpoint is 12 pixels at height 21 and 17 at height 22. At height 5 the icons are
  // empty.
  for (const Case& c : cases) {
    bar.SetRowHeight(c.rowHeight);
    for (U32 id = 1; id <= 13; ++id) {
      const int expected = id >= 5 && id <= 8 ? c.tracepoint : id >= 12 ? c.startStop : c.breakpoint;
      const QPixmap icon = bar.GetScaledIcon(id);
      EXPECT_EQ(icon.width(), expected) << c.rowHeight << " marker " << id;
      EXPECT_EQ(icon.height(), expected) << c.rowHeight << " marker " << id;
    }
    // Valid ids run from 1 to 13; the ids just outside give a null pixmap.
    EXPECT_TRUE(bar.GetScaledIcon(0).isNull());
    EXPECT_TRUE(bar.GetScaledIcon(14).isNull());
  }
}

// The expected image is the bar without markers with the scaled icon drawn on top at the given
// offset, so a wrong place or a wrong size both show as a difference. Half pixels round up: (14 -
// 11) / 2 gives 2, and (27 - 12) / 2 gives 8.
TEST_F(SideBarTest, MarkersCentredInTheirSquare)
{
  struct Case {
    U32 rowHeight;
    U32 marker;
    int column;
    int x, y;  // within the row
  } cases[] = {
    {17, 3, 0, 3, 3},    // (17 - 12) / 2 rounds up
    {17, 7, 0, 3, 3},
    {17, 11, 1, 3, 3},
    {17, 12, 1, 8, 8},   // in a square of 27
    {17, 13, 1, 8, 8},
    {14, 1, 0, 3, 3},    // 9 pixels
    {14, 5, 0, 2, 2},    // 11 pixels
    {14, 10, 1, 3, 3},
    {14, 13, 1, 5, 5},   // 12 pixels in a square of 22
  };
  for (const Case& c : cases) {
    bar.SetRowHeight(c.rowHeight);
    bar.resize(40, 3 * int(c.rowHeight));
    // Removes the marker of the case before, which would otherwise be part of the expected image.
    bar.SetRowIcons({}, {}, {});
    QImage expected = SideBarImage(bar);
    const int row = 1;
    {
      // The block ends the painter before the image is compared.
      QPainter p(&expected);
      p.drawPixmap(c.x, row * int(c.rowHeight) + c.y, bar.GetScaledIcon(c.marker));
    }
    // A 0 in a column means no marker there.
    const U32 first = c.column == 0 ? c.marker : 0;
    const U32 second = c.column == 1 ? c.marker : 0;
    bar.SetRowIcons({row}, {first}, {second});
    EXPECT_EQ(bar.GetRowMarker(row, c.column), c.marker);
    EXPECT_TRUE(SideBarImage(bar) == expected) << c.rowHeight << " marker " << c.marker;
  }
  // A marker in the wrong column is not drawn; unequal lists drop every marker.
  bar.SetRowIcons({}, {}, {});
  const QImage none = SideBarImage(bar);
  bar.SetRowIcons({1}, {SIDE_BAR_MARKER_PC}, {SIDE_BAR_MARKER_BREAKPOINT});
  EXPECT_TRUE(SideBarImage(bar) == none);
  // The list for the first column has one entry for two rows, so the marker 11 meant for row 1 is
  // not stored either.
  bar.SetRowIcons({1, 2}, {1}, {11, 11});
  EXPECT_EQ(bar.GetRowMarker(1, 1), 0u);
}

// ---- Rows ----

TEST_F(SideBarTest, SetRowAddrsSkipsRowsWithoutCode)
{
  // The end is exclusive, so 0x400 to 0x408 has size 8. An end at or below the start is stored
  // with size 0 rather than dropped. A start of 0 is a real address as long as the end is not 0
  // too.
  struct Case {
    U32 start, end;
    bool stored;
    U32 size;
  } cases[] = {
    {0x400, 0x408, true, 8},
    {0x400, 0x400, true, 0},       // one instruction
    {0x400, 0x3F0, true, 0},       // an end below the start
    {0xFFFFFFFF, 0x10, false, 0},  // no address
    {0, 0, false, 0},
    {0, 4, true, 4},
  };
  for (const Case& c : cases) {
    bar.SetRowAddrs({3}, {c.start}, {c.end});
    CAddrRange range;
    ASSERT_EQ(bar.GetRowRange(3, &range), c.stored) << std::hex << c.start << "-" << c.end;
    if (c.stored) {
      EXPECT_EQ(range, CAddrRange(c.start, c.size));
      EXPECT_EQ(bar.GetOverallRange(), range);
    } else {
      EXPECT_EQ(bar.GetOverallRange(), CAddrRange());
    }
  }
  // The overall range runs from the lowest start to the highest end, whatever the order of the
  // rows: 0x504 - 0x410 = 0xF4. The row starting at 0xFFFFFFFF has no part in it.
  bar.SetRowAddrs({0, 1, 2, 3}, {0x500, 0x410, 0xFFFFFFFF, 0x480}, {0x504, 0x410, 0, 0x490});
  EXPECT_EQ(bar.GetOverallRange(), CAddrRange(0x410, 0xF4));
  bar.SetRowAddrs({0}, {0x100}, {});
  EXPECT_EQ(bar.GetOverallRange(), CAddrRange(0x410, 0xF4)) << "unequal lists change nothing";
  // A null range pointer is allowed when only the presence of a range is asked for.
  EXPECT_TRUE(bar.GetRowRange(1, nullptr));
  bar.Clear();
  EXPECT_FALSE(bar.GetRowRange(1, nullptr));
  EXPECT_EQ(bar.GetOverallRange(), CAddrRange());
}

TEST_F(SideBarTest, BackgroundsByProfileColour)
{
  SideBarSetCount(0x400, 5, 0);
  bar.SetShowCounts(true);  // widens the bar past the marker column
  // Each range has size 0, but together they span 0x400 to 0x402, which is enough for backgrounds
  // to be drawn. The single range at the end of the test is not.
  bar.SetRowAddrs({0, 1}, {0x400, 0x402}, {0x400, 0x402});
  const QColor markerColumn = GetBaseWindowBlendColor();
  const QColor countColumn = markerColumn.lighter(106);
  struct Case {
    int row;
    QColor colour;  // invalid: the column's own
  } cases[] = {
    {0, GetPrefColor(COLOR_EXEC_PROFILE_GOOD_INSTR)},
    {1, QColor()},  // nothing fetched
    {2, QColor()},  // no range
  };
  QImage image = SideBarImage(bar);
  for (const Case& c : cases) {
    // The middle of the row. The pixels sampled lie near the left and right edges, one in the
    // marker column and one in the count column.
    const int y = c.row * 17 + 8;
    EXPECT_EQ(QColor(image.pixel(1, y)), c.colour.isValid() ? c.colour : markerColumn) << c.row;
    EXPECT_EQ(QColor(image.pixel(image.width() - 2, y)), c.colour.isValid() ? c.colour : countColumn) << c.row;
  }
  // The colour preference is read at every paint.
  SetColorPref(COLOR_EXEC_PROFILE_GOOD_INSTR, 0xFF3366CC, false);
  EXPECT_EQ(QColor(SideBarImage(bar).pixel(1, 8)), QColor(0x33, 0x66, 0xCC));
  ResetColorPref(COLOR_EXEC_PROFILE_GOOD_INSTR);
  // A single range of one instruction spans nothing: no backgrounds at all.
  bar.SetRowAddrs({0}, {0x400}, {0x400});
  EXPECT_EQ(QColor(SideBarImage(bar).pixel(1, 8)), markerColumn);
}

// The bar's image with a count drawn as the bar draws it on a row.
QImage SideBarWithCount(const CSideBar& bar, QImage image, int row, U64 count, bool bold)
{
  // Works out the count's rectangle independently of the bar. With 17-pixel rows, 7-pixel digits
  // and one digit, the bar is 33 wide and the margin 4, so the rectangle runs from x = 22 to 28,
  // exactly one digit. The image is taken by value, which leaves the caller's background unmarked
  // for further use.
  const int rh = int(bar.GetRowHeight());
  const int dw = int(bar.GetDigitWidth());
  const int margin = dw * 2 / 3;
  QPainter p(&image);
  // Attributes the counter font does not set come from the bar's font.
  p.setFont(GetFont(FONT_EXEC_COUNTERS).resolve(bar.font()));
  p.setPen(bold ? GetTextColor(false).lighter(110) : GetTextColor(false));
  const QRect r(QPoint(rh + margin + 1, row * rh), QPoint(image.width() - 1 - margin, (row + 1) * rh - 1));
  DrawGroupedCount(count, &p, r, dw, bold);
  return image;
}

// A row whose range has a size stands for a source line and gets a bold count; a range of size 0
// stands for one instruction and gets a plain one.
TEST_F(SideBarTest, SourceRowCountsBold)
{
  // In pixels: the bar's painter and the image's reckon points by their own DPI.
  QFont counts("DejaVu Sans");
  counts.setPixelSize(11);
  SetGlobalFont(FONT_EXEC_COUNTERS, counts, false);
  bar.SetShowCounts(true);
  // Nothing fetched, so no backgrounds: a count of 0 on a source line, then
  // on one instruction of it; at address 0 no count.
  bar.SetRowAddrs({0, 1}, {0, 0}, {8, 8});
  // Ranges at address 0 draw no count but keep the width of one digit, so this background has the
  // same size as the image with counts.
  const QImage background = SideBarImage(bar);
  bar.SetRowAddrs({0, 1}, {0x500, 0x500}, {0x508, 0x500});
  const QImage image = SideBarImage(bar);
  ASSERT_EQ(image.size(), background.size());
  const QImage expected = SideBarWithCount(bar, SideBarWithCount(bar, background, 0, 0, true), 1, 0, false);
  EXPECT_TRUE(image == expected);
  // Guards the comparison above: were bold and plain to look alike in this font, it could not tell
  // which of them the bar drew.
  EXPECT_FALSE(SideBarWithCount(bar, background, 0, 0, true) == SideBarWithCount(bar, background, 0, 0, false))
    << "bold shows";

  // With counts off, the same two sets of ranges must paint alike.
  bar.SetShowCounts(false);
  bar.SetRowAddrs({0, 1}, {0, 0}, {8, 8});
  const QImage off = SideBarImage(bar);
  bar.SetRowAddrs({0, 1}, {0x500, 0x500}, {0x508, 0x500});
  EXPECT_TRUE(SideBarImage(bar) == off);
  // The font setting is global and would carry over into later tests.
  ResetFont(FONT_EXEC_COUNTERS);
}

// A bar whose parent window is the one named "Disassembly" shades rows without a range and draws
// its counts plain. The second bar, set up alike under "Source", shows that the parent makes the
// difference.
TEST_F(SideBarTest, DisassemblyShadesRowsWithoutCode)
{
  CWindow owner(nullptr, "Disassembly");
  CSideBar* shaded = new CSideBar(&owner);
  shaded->SetRowHeight(17);
  shaded->resize(40, 3 * 17);
  SideBarSetCount(0x400, 5, 0);
  shaded->SetRowAddrs({0}, {0x400}, {0x402});
  const QImage image = SideBarImage(*shaded);
  EXPECT_EQ(QColor(image.pixel(1, 8)), GetBaseWindowBlendColor()) << "no colour without the core";
  EXPECT_EQ(QColor(image.pixel(1, 17 + 8)), ShadeColor(GetBaseColor(), 15));
  EXPECT_EQ(QColor(image.pixel(1, 34 + 8)), ShadeColor(GetBaseColor(), 15));

  CWindow source(nullptr, "Source");
  CSideBar* plain = new CSideBar(&source);
  plain->SetRowHeight(17);
  plain->resize(40, 3 * 17);
  plain->SetRowAddrs({0}, {0x400}, {0x402});
  EXPECT_EQ(QColor(SideBarImage(*plain).pixel(1, 17 + 8)), GetBaseWindowBlendColor());

  // Every count plain, source lines too.
  QFont counts("DejaVu Sans");
  counts.setPixelSize(11);
  SetGlobalFont(FONT_EXEC_COUNTERS, counts, false);
  shaded->SetShowCounts(true);
  // Every row gets a range, so none is shaded, and address 0 keeps the counts away. The two images
  // then differ only by the count in row 0.
  shaded->SetRowAddrs({0, 1, 2}, {0, 0, 0}, {8, 8, 8});
  const QImage background = SideBarImage(*shaded);
  shaded->SetRowAddrs({0, 1, 2}, {0x500, 0, 0}, {0x508, 8, 8});
  // The range 0x500 to 0x508 has a size, which gives a bold count in a bar without this parent.
  EXPECT_TRUE(SideBarImage(*shaded) == SideBarWithCount(*shaded, background, 0, 0, false));
  ResetFont(FONT_EXEC_COUNTERS);
}

// ---- Mouse ----

TEST_F(SideBarTest, ClickReportsRow)
{
  // The row is y divided by the row height: 20 / 17 is row 1, 16 / 17 row 0, and 42 / 14 row 3. A
  // height of 0 has no rows, so the click is dropped.
  struct Case {
    U32 rowHeight;
    int y;
    Qt::MouseButton button;
    int row;  // -1: no signal
  } cases[] = {
    {17, 17 + 3, Qt::LeftButton, 1},
    {17, 16, Qt::RightButton, 0},
    {14, 3 * 14, Qt::LeftButton, 3},
    {0, 20, Qt::LeftButton, -1},
  };
  for (const Case& c : cases) {
    bar.SetRowHeight(c.rowHeight);
    QList<QPair<int, int>> clicks;
    const auto connection = QObject::connect(&bar, &CSideBar::MouseClicked,
                                             [&](int row, int button) { clicks.append({row, button}); });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, c.y), c.button, c.button, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    // The slot refers to this pass's click list, so it must be disconnected before the list goes
    // out of scope.
    QObject::disconnect(connection);
    if (c.row < 0) {
      EXPECT_TRUE(clicks.isEmpty());
      EXPECT_EQ(bar.GetRowCount(), 0);
    } else {
      ASSERT_EQ(clicks.size(), 1) << c.y;
      EXPECT_EQ(clicks[0], qMakePair(c.row, int(c.button)));
    }
  }
}

TEST_F(SideBarTest, ExecutionProfileToolTip)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(elf)), 0);
  U32 idle = 0;
  for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(elf))
    if (s.name == "idle_step")
      idle = static_cast<U32>(s.addr & ~1ull);
  ASSERT_NE(idle, 0u);
  const tarsus::test::SourcePlace place = tarsus::test::Addr2line(elf, {idle}).at(0).at(0);
  const QString line = QFileInfo(QString::fromStdString(place.file)).fileName() + ":" + QString::number(place.line);

  CToolTip* tip = CToolTip::Instance();
  // Row 0 covers 4 bytes and is titled with its source line, row 1 is a single instruction titled
  // with its address, and row 2 has no address.
  bar.SetRowAddrs({0, 1, 2}, {idle, idle, 0xFFFFFFFF}, {idle + 4, idle, 0});
  // Calls the delay timer's handler directly instead of waiting for it. The handler goes by the
  // cursor's position, so the cursor is moved first.
  auto hover = [&](int row) {
    QCursor::setPos(bar.mapToGlobal(QPoint(3, row * 17 + 5)));
    bar.OnToolTipDelayTimerTimeout();
  };
  // The tool tip is a single shared instance and may still hold the state of an earlier use.
  tip->Clear();
  hover(0);
  EXPECT_FALSE(tip->IsShowPending()) << "nothing counted yet";

  // Executed is fetched less not executed: 1200 - 300 = 900, or 75% of the fetched. The load is
  // the executed count over the total, 900 / 18000 = 5%. Both rows show these numbers, as this is
  // the one counter set within row 0's bytes.
  SideBarSetCount(idle, 1200, 300, 18000);
  struct Case {
    int row;
    QString title;
  } cases[] = {
    {0, "Execution Profile for\n " + line},
    {1, "Execution Profile for\n " + FormatHex(idle, 8, true, false)},
  };
  for (const Case& c : cases) {
    hover(c.row);
    EXPECT_TRUE(tip->IsShowPending()) << c.row;
    EXPECT_EQ(tip->GetText(), c.title);
    EXPECT_EQ(tip->GetNames(), QStringList({"Fetched", "Executed", "Not-Executed", "Load"}));
    EXPECT_EQ(tip->GetValues(), QStringList({FormatDecimalU64(1200, true), FormatDecimalU64(900, true) + " (75.0%)",
                                             "300 (25.0%)", "5.0%"}));
  }
  // More not-executed than fetched counts nothing as executed.
  SideBarSetCount(idle, 4, 6, 18000);
  // 4 - 6 would wrap around in unsigned arithmetic; the executed count stays at 0 instead. The
  // not-executed share is not capped: 6 / 4 is 150%.
  hover(1);
  EXPECT_EQ(tip->GetValues().value(1), "0 (0.0%)");
  EXPECT_EQ(tip->GetValues().value(2), "6 (150.0%)");

  hover(2);
  EXPECT_TRUE(tip->IsHidePending()) << "no range";
  // A new pending show, so that the pending hide checked next comes from the leave event and not
  // from the hover before.
  hover(0);
  ASSERT_TRUE(tip->IsShowPending());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&bar, &leave);
  EXPECT_TRUE(tip->IsHidePending()) << "mouse left";
  hover(0);
  ASSERT_TRUE(tip->IsShowPending());
  QCursor::setPos(bar.mapToGlobal(QPoint(-20, 5)));
  bar.OnToolTipDelayTimerTimeout();
  EXPECT_TRUE(tip->IsHidePending()) << "mouse outside";
  tip->Clear();
  // The loaded symbols are shared by the whole process.
  ElfApi::Close();
}

// ---- Update timer ----

class SideBarPaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override
  {
    // Adds 1 for a paint event and 0 for others. Returning false lets the bar handle the event
    // itself.
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

// A change of the store's fetched total starts a countdown, and each tick repaints until it runs
// out. Further changes restart it, so painting stops ten ticks after the last change, not after
// the first.
TEST_F(SideBarTest, UpdateTimerRepaintsTenTicksAfterTheLastChange)
{
  SideBarPaintCounter counter;
  bar.installEventFilter(&counter);
  // A hidden widget gets no paint events, so the bar has to be shown; the events of showing it are
  // then processed before counting begins.
  bar.show();
  QCoreApplication::processEvents();
  // Processing the events delivers a repaint the handler has only requested, so the count is
  // complete when the tick returns.
  auto tick = [&] {
    counter.paints = 0;
    bar.OnUpdateTimerTimeout();
    QCoreApplication::processEvents();
    return counter.paints > 0;
  };
  // The countdown is shared by all side bars: let the one before run out.
  for (int i = 0; i < 12; ++i)
    tick();
  EXPECT_FALSE(tick());

  // Counting up from the current total makes each change differ from the value the timer saw last.
  U64 total = CodeProfile_TotalFetched();
  for (int change = 0; change < 3; ++change) {
    SideBarSetCount(0x400, 1, 0, ++total);
    EXPECT_TRUE(tick()) << "changed";
  }
  // The tick that noticed the last change painted already; ten more follow it, and the next one
  // paints nothing.
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(tick()) << "tick " << i;
  EXPECT_FALSE(tick());
  EXPECT_FALSE(tick());

  // The ticks above called the handler directly, so the timer itself has not been started, not
  // even by showing the bar.
  EXPECT_FALSE(bar.IsUpdateTimerRunning());
  bar.SetUpdateTimerRunning(true);
  EXPECT_TRUE(bar.IsUpdateTimerRunning());
  bar.SetUpdateTimerRunning(false);
  EXPECT_FALSE(bar.IsUpdateTimerRunning());
  // The counter is local to the test and is destroyed before the fixture's bar.
  bar.removeEventFilter(&counter);
}

}  // namespace
