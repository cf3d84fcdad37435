// The timeline canvas painted offscreen over QEMU traces of the demo: the
// time axis, block labels and fills, cursor lines and label boxes with their
// precedence, and context bands from a SysTick-variant trace with exception
// markers put where its handlers are entered and left. Checked by pixel
// colours and by the boxes and blocks each paint records, never by glyphs.
#include "core/ui/Colors.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Fonts.h"
#include "tests/ui/trace/TimelineFixture.h"
#include "ui/trace/TimelineBlocks.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>

#include <cmath>

namespace tarsus::test::timeline_paint {

using tarsus::test::timeline::DemoTrace;
using tarsus::test::timeline::TimelineFixture;
using tarsus::test::timeline::TraceTo;

constexpr const char* kSysTick = "demo_mps2_systick_O0_d5";
constexpr QRgb kSampleLine = qRgb(0, 128, 128);
constexpr QRgb kReferenceLine = qRgb(0, 48, 112);
constexpr QRgb kFlaggedFill = qRgb(255, 215, 121);

int CountColour(const QImage& image, QRgb colour, const QRect& area)
{
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x)
      n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  }
  return n;
}

int CountColour(const QImage& image, QRgb colour)
{
  return CountColour(image, colour, image.rect());
}

// Text pixels (black, antialiased) on the light fills; the outline is dark
// too, so scans keep off the block's edges.
bool IsInk(QRgb p)
{
  return std::max({qRed(p), qGreen(p), qBlue(p)}) < 110;
}

// Pixels of r whose ink differs between a and b, b shifted by (dx, dy).
int InkMismatch(const QImage& a, const QImage& b, const QRect& r, int dx, int dy)
{
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QPoint q(x + dx, y + dy);
      const bool inkB = b.rect().contains(q) && IsInk(b.pixel(q));
      n += IsInk(a.pixel(x, y)) != inkB;
    }
  }
  return n;
}

// The fewest pixels of r (edges left out) whose ink differs between the
// image and the text drawn in r with the font and alignment, over shifts of
// up to one pixel.
int BestInkMismatch(const QImage& image, const QRect& r, const QString& text, const QFont& font, int flags)
{
  QImage drawn(image.size(), QImage::Format_ARGB32);
  drawn.fill(Qt::white);
  QPainter p(&drawn);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(r, flags, text);
  p.end();
  int best = r.width() * r.height();
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx)
      best = std::min(best, InkMismatch(image, drawn, r.adjusted(2, 2, -2, -2), dx, dy));
  }
  return best;
}

// The SysTick variant from reset to main (its constructor takes an SVC and a
// pended PendSV first), with the probe's exception markers put in: an entry
// marker before the first instruction of a handler, a return marker before
// the first instruction after it.
const DemoTrace& SysTickTrace()
{
  static DemoTrace trace;
  static bool made = false;
  if (made)
    return trace;
  made = true;
  const DemoTrace& run = TraceTo("main", kSysTick);
  const FirmwareVariant* v = FindFirmware(kSysTick);
  if (!run.ok || !v)
    return trace;
  struct Range {
    U32 start, end;
  };
  std::vector<Range> handlers;
  for (const NmSymbol& s : Nm(v->Elf())) {
    if (s.hasSize && (s.name == "SVC_Handler" || s.name == "PendSV_Handler" || s.name == "SysTick_Handler"))
      handlers.push_back({U32(s.addr & ~1ull), U32((s.addr & ~1ull) + s.size)});
  }
  const auto handlerAt = [&](U32 pc) {
    for (const Range& h : handlers) {
      if (pc >= h.start && pc < h.end)
        return &h;
    }
    return static_cast<const Range*>(nullptr);
  };
  std::vector<U32> oldestFirst;
  const Range* inside = nullptr;
  for (auto it = run.newestFirst.rbegin(); it != run.newestFirst.rend(); ++it) {
    const U32 pc = *it;
    const Range* h = handlerAt(pc);
    if (inside && h != inside) {
      oldestFirst.push_back(0xFFFFFFF1u);
      inside = nullptr;
    }
    if (h && pc == h->start && !inside) {
      oldestFirst.push_back(0xFFFFFFF0u);
      inside = h;
    }
    oldestFirst.push_back(pc);
  }
  trace.newestFirst.assign(oldestFirst.rbegin(), oldestFirst.rend());
  trace.haltPc = run.haltPc;
  trace.ok = handlers.size() == 3 && trace.newestFirst.size() > run.newestFirst.size();
  if (!trace.ok)
    ADD_FAILURE() << "SysTick trace: " << handlers.size() << " of 3 handlers in nm, no handler entered";
  return trace;
}

class TimelinePaintTest : public TimelineFixture {
protected:
  void SetFormat(int format)
  {
    prefs.Set(PREF_TIMESTAMP_FORMAT, format);
    window->SetPreference(PREF_TIMESTAMP_FORMAT, format);
  }
  void MovePointer(const QPoint& at)
  {
    QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->GetCanvas(), &move);
  }
  void LeavePointer()
  {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window->GetCanvas(), &leave);
  }
  int CursorColumn() const { return window->GetView().CursorColumn(window->GetCursorX()); }
  int ColumnOf(double x) const { return int(std::floor(window->GetView().ToPixel(QPointF(x, 0)).x())); }
  // Data x of a time reference at trace index i.
  double ReferenceX(I64 i) const { return window->TimeToX(double(window->GetFedCount()) - double(i) - 1 + 0.5); }
  static int LabelRowHeight()
  {
    QFont f = GetFont(FONT_APP);
    if (f.pointSizeF() > 0)
      f.setPointSizeF(f.pointSizeF() + 1);
    else
      f.setPixelSize(f.pixelSize() + 1);
    return QFontMetrics(f).height();
  }
  void FitWidth()
  {
    const TimelineView& view = window->GetView();
    window->SetZoomScale(view.extent.width() / (view.plot.width() + 1));
  }
  void AddReference(I64 traceIndex) { ASSERT_EQ(TimeRefs_Insert(&traceIndex), 0); }
  void TearDown() override
  {
    TraceStore_ClearMarkers();
    TimelineFixture::TearDown();
  }
};

TEST_F(TimelinePaintTest, PaintsOnlyTheCanvas)
{
  FeedDemo();
  bool painted = true;
  ASSERT_TRUE(QMetaObject::invokeMethod(window, "OnPaint", Qt::DirectConnection, Q_RETURN_ARG(bool, painted),
                                        Q_ARG(QWidget*, window->GetToolBar())));
  EXPECT_FALSE(painted);
  Grab();
  EXPECT_FALSE(window->GetDrawnBlocks().isEmpty());
}

// The axis strip is the only thing painted in the palette's window colour.
TEST_F(TimelinePaintTest, TimeAxisOnlyWithTimeStamps)
{
  FeedDemo();
  const QColor windowColour = window->GetCanvas()->palette().window().color();
  ASSERT_NE(windowColour.rgb(), GetBaseColor().rgb());
  struct Case {
    int format;
    bool axis;
  };
  int lowestBottom[2] = {0, 0};
  int axisRows = 0;
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.format);
    SetFormat(c.format);
    const QImage image = Grab();
    if (c.axis) {
      EXPECT_GT(window->AxisHeight(), 1.0);
    } else {
      EXPECT_EQ(window->AxisHeight(), 1.0);
    }
    if (c.axis)
      axisRows = int(window->AxisHeight());
    // Antialiased text may hit the colour here and there.
    const QRect strip(0, image.height() - axisRows, image.width(), axisRows);
    const int n = CountColour(image, windowColour.rgb(), strip);
    if (c.axis) {
      EXPECT_GT(n, image.width() * axisRows / 2);
    } else {
      EXPECT_LT(n, image.width() / 20);
    }
    for (const auto& d : window->GetDrawnBlocks())
      lowestBottom[c.axis ? 0 : 1] = std::max(lowestBottom[c.axis ? 0 : 1], d.rect.bottom());
  }
  // Without the axis the lowest row moves down into its place.
  EXPECT_GT(lowestBottom[1], lowestBottom[0]);
}

// At the newest end the sample label holds "PC" alone: one row, no names;
// elsewhere a row for its time and one per time reference.
TEST_F(TimelinePaintTest, SampleLabelIsPcAtTheNewestEnd)
{
  FeedDemo();
  AddReference(5);
  LeavePointer();
  const int row = LabelRowHeight();
  Grab();
  ASSERT_FALSE(window->GetLabelBoxes().isEmpty());
  EXPECT_EQ(window->GetLabelBoxes()[0].title, QStringLiteral("Instruction"));
  EXPECT_EQ(window->GetLabelBoxes()[0].rect.height(), row + 6);
  const int pcWidth = window->GetLabelBoxes()[0].rect.width();

  window->SetCursor(window->GetCursorX() - 3, false);
  Grab();
  ASSERT_FALSE(window->GetLabelBoxes().isEmpty());
  EXPECT_EQ(window->GetLabelBoxes()[0].title, QStringLiteral("Instruction"));
  EXPECT_EQ(window->GetLabelBoxes()[0].rect.height(), 2 * row + 6);
  EXPECT_GT(window->GetLabelBoxes()[0].rect.width(), pcWidth);
}

// Zoomed out to one instruction per pixel, with a reference one instruction
// left of the sample cursor, every label box would overlap the others.
TEST_F(TimelinePaintTest, LabelBoxPrecedenceAndTooltipBits)
{
  FeedDemo();
  window->SetZoomScale(1.0);
  AddReference(0);
  window->Repaint();
  Grab();
  const int cursor = CursorColumn();
  const int reference = ColumnOf(ReferenceX(0));
  ASSERT_LT(reference, cursor);
  const QPoint pointer(cursor - 6, window->GetCanvas()->height() / 2);

  struct Case {
    int tips;
    bool hover;
    const char* title;  // the one box drawn; null: none
    int column;         // 0 sample cursor, 1 hover, 2 reference
  };
  const Case cases[] = {
      {7, true, "Instruction", 1}, {7, false, "Instruction", 0}, {5, false, "Instruction", 0},
      {6, false, "REF-0", 2},      {4, true, "REF-0", 2},        {2, true, "Instruction", 1},
      {0, true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tips);
    SCOPED_TRACE(c.hover);
    prefs.Set(PREF_TIMELINE_TOOLTIPS, c.tips);
    if (c.hover)
      MovePointer(pointer);
    else
      LeavePointer();
    const QImage image = Grab();
    const auto& boxes = window->GetLabelBoxes();
    // The cursor lines are drawn whatever the bits.
    EXPECT_GT(CountColour(image, kSampleLine, QRect(cursor, 0, 1, image.height())), 0);
    EXPECT_GT(CountColour(image, kReferenceLine, QRect(reference, 0, 1, image.height())), 0);
    if (!c.title) {
      EXPECT_TRUE(boxes.isEmpty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QString::fromLatin1(c.title));
    // Boxes past the right edge end 13 pixels left of their line.
    const int column = c.column == 0 ? cursor : c.column == 1 ? pointer.x() : reference;
    EXPECT_NEAR(boxes[0].rect.right(), column - 13, 1);
  }
}

// Over the whole trace: narrow blocks unlabelled; labels centred, or
// right-aligned when the name (in digit widths) is too long.
TEST_F(TimelinePaintTest, BlockLabelsNeedRoomAndKeepTheirEnd)
{
  FeedDemo();
  FitWidth();
  const QImage image = Grab();
  const QFont font = window->GetCanvas()->font();
  const int digit = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
  const int cursor = CursorColumn();
  int narrow = 0;
  int centred = 0;
  int rightAligned = 0;
  for (const auto& d : window->GetDrawnBlocks()) {
    if (d.rect.width() < 7) {
      ++narrow;
      EXPECT_TRUE(d.label.isEmpty()) << d.rect.width();
    }
    if (d.rect.width() > 9) {
      EXPECT_FALSE(d.label.isEmpty()) << d.rect.width();
    }
    if (d.label.isEmpty() || d.rect.width() < 16 || (cursor >= d.rect.left() - 2 && cursor <= d.rect.right() + 2))
      continue;
    // Which alignment the painted name matches better.
    const int right = BestInkMismatch(image, d.rect, d.label, font, Qt::AlignRight | Qt::AlignVCenter);
    const int centre = BestInkMismatch(image, d.rect, d.label, font, Qt::AlignCenter);
    if (digit * d.label.size() > d.rect.width()) {
      ++rightAligned;
      EXPECT_LT(right, centre) << d.label.toStdString();
    } else {
      ++centred;
      EXPECT_LE(centre, right) << d.label.toStdString();
    }
  }
  EXPECT_GT(narrow, 0);
  EXPECT_GT(centred, 0);
  EXPECT_GT(rightAligned, 0);
}

// A function entered other than through a call (an exception handler in a
// trace without markers): its own fill and an italic name, compared with
// the name drawn upright and italic in the block.
TEST_F(TimelinePaintTest, FlaggedFunctionFillAndItalicLabel)
{
  ASSERT_TRUE(LoadFirmware(kSysTick));
  Feed(TraceTo("main", kSysTick));
  TimelineBlock target;
  for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
    TimelineBlock b;
    for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i) {
      const TIMELINE_FUNCTION* f = b.HasFunction() ? TimelineStore_GetFunction(b.function) : nullptr;
      if (f && f->enteredAtStart && b.end - b.begin > target.end - target.begin)
        target = b;
    }
  }
  ASSERT_GT(target.end - target.begin, 0u);
  // The block about 300 pixels wide in the middle of the canvas.
  window->SetZoomScale(std::max(double(target.end - target.begin) / 300, 0.02));
  window->ScrollTo(window->TimeToX((double(target.begin) + double(target.end)) / 2), 0);
  const QImage image = Grab();
  const CTimelineWindow::DrawnBlock* flagged = nullptr;
  for (const auto& d : window->GetDrawnBlocks()) {
    if (d.block == target)
      flagged = &d;
  }
  ASSERT_NE(flagged, nullptr);
  ASSERT_FALSE(flagged->label.isEmpty());
  const QRect r = flagged->rect;
  EXPECT_GT(CountColour(image, kFlaggedFill, r), r.width() * r.height() / 3);

  QFont upright = window->GetCanvas()->font();
  QFont italic = upright;
  italic.setItalic(true);
  const bool tooLong = QFontMetrics(upright).horizontalAdvance(QLatin1Char('0')) * flagged->label.size() > r.width();
  const int flags = tooLong ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter;
  EXPECT_LT(BestInkMismatch(image, r, flagged->label, italic, flags),
            BestInkMismatch(image, r, flagged->label, upright, flags));
}

TEST_F(TimelinePaintTest, ContextBandsOnlyWithTwoContexts)
{
  const QRgb bands[] = {qRgb(242, 248, 255), qRgb(246, 255, 255)};
  const auto bandPixels = [&](const QImage& image) {
    return CountColour(image, bands[0]) + CountColour(image, bands[1]);
  };
  FeedDemo();
  FitWidth();
  ASSERT_LT(TimelineBlocks::ContextCount(), 2u);
  EXPECT_EQ(bandPixels(Grab()), 0);

  const DemoTrace& trace = SysTickTrace();
  ASSERT_TRUE(trace.ok);
  ASSERT_TRUE(LoadFirmware(kSysTick));
  Feed(trace);
  ASSERT_GE(TimelineBlocks::ContextCount(), 2u);
  ASSERT_TRUE(TimelineBlocks::HasKnownContexts());
  // The newest context, interrupted at the halt, has no known function yet
  // (white); the older ones are tinted.
  FitWidth();
  EXPECT_GT(bandPixels(Grab()), 0);
}

// A reference line is drawn only where its point lies on the canvas.
TEST_F(TimelinePaintTest, ReferenceLineOnlyInsideTheCanvas)
{
  FeedDemo();
  // Zoomed in at the newest end (the trace opens fitted): the oldest lies off the canvas.
  window->SetZoom(0);
  prefs.Set(PREF_TIMELINE_TOOLTIPS, 0);
  const I64 oldest = I64(window->GetFedCount()) - 1;
  AddReference(oldest);
  window->Repaint();
  ASSERT_LT(ColumnOf(ReferenceX(oldest)), 0);
  EXPECT_EQ(CountColour(Grab(), kReferenceLine), 0);

  AddReference(2);
  window->Repaint();
  const QImage image = Grab();
  const int column = ColumnOf(ReferenceX(2));
  ASSERT_GE(column, 0);
  EXPECT_GT(CountColour(image, kReferenceLine, QRect(column, 0, 1, image.height())), 10);
}

}  // namespace tarsus::test::timeline_paint

namespace tarsus::test::timeline_paint {

// The selected block is filled with the selection colour only while the
// window has the focus; the cursor block with the backtrace colour only while
// a backtrace entry is selected; else both with the shaded base colour.
TEST_F(TimelinePaintTest, SelectionAndBacktraceFills)
{
  FeedDemo();
  const U32 leaf = FunctionIndex("ct_leaf");
  TimelineBlock selected;
  for (U32 level = 0; level < TimelineBlocks::LevelsInUse() && !selected.HasFunction(); ++level) {
    TimelineBlock b;
    for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i) {
      if (b.function == leaf) {
        selected = b;
        break;
      }
    }
  }
  ASSERT_TRUE(selected.HasFunction());
  window->SetZoomScale(double(selected.end - selected.begin) / 200);
  window->ScrollTo(window->TimeToX((double(selected.begin) + double(selected.end)) / 2), 0);
  // The cursor on a block of another function, on screen.
  window->SetCursor(window->TimeToX(double(selected.begin) - 1.5), false);
  const TimelineBlock cursor = window->GetCursorBlock();
  ASSERT_TRUE(cursor.HasFunction());
  ASSERT_NE(cursor, selected);
  window->SelectBlock(selected);
  const auto fillOf = [&](const TimelineBlock& block, const QImage& image) {
    for (const auto& d : window->GetDrawnBlocks()) {
      if (d.block == block)
        return image.pixel(d.rect.left() + 3, d.rect.bottom() - 2) & 0xFFFFFF;
    }
    return QRgb(0x1000000);
  };
  const QRgb selection = GetPrefColor(COLOR_SELECTION_HIGHLIGHT).rgb() & 0xFFFFFF;
  const QRgb backtrace = GetPrefColor(COLOR_PC_BACKTRACE).rgb() & 0xFFFFFF;
  const QRgb plain = GetShadedBaseColor(2).rgb() & 0xFFFFFF;

  window->GetCanvas()->setFocus();
  ASSERT_TRUE(window->HasFocus());
  SetBacktraceSelected(true);
  QImage image = Grab();
  EXPECT_EQ(fillOf(selected, image), selection);
  EXPECT_EQ(fillOf(cursor, image), backtrace);

  SetBacktraceSelected(false);
  // Another widget takes the focus, which clears the selection: selected
  // again without the focus.
  auto* other = new QLineEdit(host);
  other->show();
  other->setFocus();
  QApplication::processEvents();
  ASSERT_FALSE(window->HasFocus());
  window->SelectBlock(selected);
  image = Grab();
  EXPECT_EQ(fillOf(selected, image), plain);
  EXPECT_EQ(fillOf(cursor, image), plain);
}

}  // namespace tarsus::test::timeline_paint
