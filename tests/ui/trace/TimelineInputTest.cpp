// The timeline window's form and input over a QEMU trace of the demo: the
// widgets, tool bar and actions as built; arrow keys against the backtrace
// index; right clicks, right drags and the context menu with its entries;
// dragging the cursor; the block tool tip; and the hit test of the drawn
// rows, on the lowest pixels of a block and on the time axis.
#include "commands/SysVars.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/trace/TimelineFixture.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <vector>

namespace tarsus::test::timeline_input {

using timeline::TimelineFixture;

// "-" a separator, "menu:title" a submenu, an action's object name, in
// parentheses when hidden.
QString MenuListing(const QMenu* menu)
{
  QStringList items;
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator())
      items << "-";
    else if (a->menu())
      items << "menu:" + a->menu()->title();
    else
      items << (a->isVisible() ? a->objectName() : "(" + a->objectName() + ")");
  }
  return items.join(' ');
}

// A submenu's entries, the checked one marked with "*".
QString SubmenuListing(const QMenu* menu, const QString& title)
{
  for (const QAction* a : menu->actions()) {
    if (!a->menu() || a->menu()->title() != title)
      continue;
    QStringList items;
    for (const QAction* entry : a->menu()->actions())
      items << (entry->isChecked() ? "*" : "") + entry->text();
    return items.join('|');
  }
  return QString();
}

class TimelineInputTest : public TimelineFixture {
protected:
  QWidget* Canvas() const { return window->GetCanvas(); }

  // Mouse moves carry their buttons (QTest only moves the pointer).
  void Move(const QPoint& at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QMouseEvent event(QEvent::MouseMove, at, Canvas()->mapToGlobal(at), Qt::NoButton, buttons, modifiers);
    QApplication::sendEvent(Canvas(), &event);
  }

  // The block's pixel rectangle on the canvas as drawn: its row above the
  // time axis, in layout 0.
  QRectF PixelRect(const TimelineBlock& b) const
  {
    const TimelineView& v = window->GetView();
    const double x0 = window->TimeToX(double(b.begin));
    const double x1 = window->TimeToX(double(b.end));
    const QRectF data(x0, v.RowY(int(b.level), window->AxisHeight()), x1 - x0, 1.0);
    return v.forward.mapRect(data);
  }

  // The first block of a function found over all levels.
  TimelineBlock FindBlock(const std::string& name)
  {
    const U32 function = FunctionIndex(name);
    TimelineBlock b;
    for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
      for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i) {
        if (b.function == function)
          return b;
      }
    }
    return TimelineBlock{};
  }

  // Fed, four pixels per instruction, centred on the block: its pixel
  // rectangle lies inside the canvas.
  QRectF ShowBlock(const TimelineBlock& b)
  {
    window->SetZoomScale(0.25);
    window->ScrollTo(window->TimeToX((double(b.begin) + double(b.end)) / 2), 0);
    const QRectF r = PixelRect(b);
    EXPECT_TRUE(QRectF(Canvas()->rect()).contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x"
                                                      << r.height();
    return r;
  }

  QPoint WindowPoint(const QPoint& canvasPoint) const { return Canvas()->mapTo(window, canvasPoint); }

  void RequestMenu(const QPoint& windowPoint)
  {
    QMetaObject::invokeMethod(window, "OnContextMenuRequested", Q_ARG(QPoint, windowPoint));
  }
};

TEST_F(TimelineInputTest, FormAsBuilt)
{
  for (const char* name : {"centralwidget", "canvasWidget", "verticalScrollBar", "horizontalScrollBar",
                           "spacerFrame", "toolBar", "sliderDivSize", "comboBoxTSFormat", "labelStatus"}) {
    EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name;
  }
  auto* grid = qobject_cast<QGridLayout*>(window->findChild<QWidget*>("centralwidget")->layout());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->objectName(), "gridLayout");
  EXPECT_EQ(grid->spacing(), 0);
  const struct {
    const char* name;
    int row;
    int column;
  } cells[] = {{"canvasWidget", 0, 0}, {"verticalScrollBar", 0, 1}, {"horizontalScrollBar", 2, 0},
               {"spacerFrame", 2, 1}};
  for (const auto& c : cells) {
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(window->findChild<QWidget*>(c.name)), &row, &column, &rows, &columns);
    EXPECT_EQ(QPoint(column, row), QPoint(c.column, c.row)) << c.name;
  }
  // No trace yet: no scroll bar.
  EXPECT_FALSE(window->GetHorizScrollBar()->isVisible());
  EXPECT_FALSE(window->GetVertScrollBar()->isVisible());
  EXPECT_TRUE(window->GetHorizScrollBar()->invertedAppearance());
  EXPECT_TRUE(window->GetHorizScrollBar()->invertedControls());
  EXPECT_EQ(window->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(window->focusProxy(), Canvas());
  EXPECT_TRUE(Canvas()->hasMouseTracking());
  EXPECT_EQ(Canvas()->focusPolicy(), Qt::WheelFocus);

  // The tool bar right to left: Zoom In at the right, the status at the left.
  QToolBar* bar = window->GetToolBar();
  QStringList items;
  for (QAction* a : bar->actions()) {
    QWidget* w = bar->widgetForAction(a);
    items << (qobject_cast<QToolButton*>(w) || !w ? a->objectName() : w->objectName());
  }
  EXPECT_EQ(items.join(' '), "actionTimelineZoomIn sliderDivSize actionTimelineZoomOut labelSpacerCombo "
                             "comboBoxTSFormat labelTimestamps labelSpacerStatus labelStatus");
  EXPECT_EQ(bar->layoutDirection(), Qt::RightToLeft);
  EXPECT_FALSE(bar->isMovable());
  EXPECT_FALSE(bar->isFloatable());
  EXPECT_EQ(bar->maximumHeight(), 24);
  EXPECT_EQ(window->findChild<QLabel*>("labelTimestamps")->text(), "Timestamps:  ");
  for (QToolButton* button : bar->findChildren<QToolButton*>()) {
    if (!bar->actions().contains(button->defaultAction()))
      continue;
    EXPECT_TRUE(button->autoRepeat()) << button->defaultAction()->objectName().toStdString();
    EXPECT_EQ(button->autoRepeatInterval(), QToolButton().autoRepeatInterval() / 2);
  }

  // One page multiplies the zoom unit by e^0.56: 28 / 2^32 per step.
  QSlider* slider = window->GetZoomSlider();
  EXPECT_EQ(slider->minimum(), -2147483647);
  EXPECT_EQ(slider->maximum(), 2147483647);
  EXPECT_EQ(slider->value(), -2147483647);
  EXPECT_EQ(slider->singleStep(), 21474836);
  EXPECT_EQ(slider->pageStep(), 85899345);
  EXPECT_NEAR(slider->pageStep() * 28.0 / 4294967295.0, 0.56, 1e-6);

  auto* combo = window->findChild<QComboBox*>("comboBoxTSFormat");
  QStringList formats;
  for (int i = 0; i < combo->count(); ++i)
    formats << combo->itemText(i);
  EXPECT_EQ(formats, SysVarGetValueNames(GetSysVar(PREF_TIMESTAMP_FORMAT)));
  EXPECT_EQ(formats.join('|'), "Off|Instruction Count|Cycles|Time");

  auto* work = window->findChild<QTimer*>("workTimer");
  auto* tip = window->findChild<QTimer*>("tooltipDelayTimer");
  ASSERT_TRUE(work && tip);
  EXPECT_EQ(work->interval(), 1);
  EXPECT_TRUE(work->isSingleShot());
  EXPECT_TRUE(tip->isSingleShot());
}

TEST_F(TimelineInputTest, ActionsCarryTheirRecords)
{
  const struct {
    const char* name;
    const char* text;
    const char* shortcut;
    const char* statusTip;
    bool icon;
  } actions[] = {
    {"actionTimelineZoomIn", "Zoom &In", "+", "Zoom in", true},
    {"actionTimelineZoomOut", "Zoom &Out", "-", "Zoom out", true},
    {"actionTimelineFitWidth", "Fit &Width", "Ctrl+W", "Fit Width", false},
    {"actionTimelineFitSelection", "&Fit Selection", "Ctrl+S", "Fit Selection", false},
    {"actionTimelineGotoFuncStart", "Block &Start", "Ctrl+Left", "Goto function start", true},
    {"actionTimelineGotoFuncEnd", "Block &End", "Ctrl+Right", "Goto function end", true},
    {"actionTimelineGotoNextFunc", "Go To &next function on level", "", "Goto next function on level", true},
    {"actionTimelineGotoPrevFunc", "Go To pre&vious function on level", "", "Goto previous function on level", true},
    {"actionTimelineGotoNextExec", "Go To &next execution", "Ctrl+Shift+Right", "Goto next execution", true},
    {"actionTimelineGotoPrevExec", "Go To pre&vious execution", "Ctrl+Shift+Left", "Goto previous execution", true},
    {"actionTimelineToggleTimeRef", "Toggle &Reference", "R", "Toggle time reference point", false},
    {"actionTimelineClearTimeRefs", "Clear &All References", "", "Clear time reference point", false},
    {"actionTimelineGotoTimeRef", "Go To Refere&nce", "", "Goto time reference point", false},
    {"actionTimelineGotoCursor", "&Go To Cursor", "Ctrl+C", "Goto cursor", false},
    {"actionTimelineShowToolbar", "&Toolbar", "", "Show toolbar", false},
  };
  for (const auto& a : actions) {
    auto* action = window->findChild<QAction*>(a.name);
    ASSERT_NE(action, nullptr) << a.name;
    EXPECT_EQ(action->parent(), window) << a.name;
    EXPECT_EQ(action->text(), a.text);
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), a.shortcut) << a.name;
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut) << a.name;
    EXPECT_EQ(action->statusTip(), a.statusTip) << a.name;
    EXPECT_EQ(!action->icon().isNull(), a.icon) << a.name;
    EXPECT_TRUE(window->actions().contains(action)) << a.name;
  }
  auto* toolbar = window->findChild<QAction*>("actionTimelineShowToolbar");
  EXPECT_TRUE(toolbar->isCheckable() && toolbar->isChecked());
  toolbar->trigger();
  EXPECT_FALSE(window->GetToolBar()->isVisible());
  toolbar->trigger();
  EXPECT_TRUE(window->GetToolBar()->isVisible());
}

// Left goes one instruction back (index + 1), Right one forward (index - 1),
// Home to the oldest instruction (index N), End to the halted PC (index 0);
// each announces the new index once.
TEST_F(TimelineInputTest, KeysMoveTheCursor)
{
  FeedDemo();
  const I64 start = 40;
  const I64 oldest = I64(window->GetFedCount());
  const struct {
    Qt::Key key;
    I64 expected;
  } cases[] = {{Qt::Key_Left, start + 1}, {Qt::Key_Right, start - 1}, {Qt::Key_Home, oldest}, {Qt::Key_End, 0}};
  for (const auto& c : cases) {
    window->SetCursor(window->TimeToX(double(window->GetFedCount()) - double(start) + 0.5), true);
    ASSERT_EQ(window->GetCursorInstIdx(), start);
    std::vector<I64> selected;
    const QMetaObject::Connection link =
      QObject::connect(window, &CWindow::BacktraceSelected, [&](I64 index) { selected.push_back(index); });
    QTest::keyClick(Canvas(), c.key);
    QObject::disconnect(link);
    EXPECT_EQ(window->GetCursorInstIdx(), c.expected) << c.key;
    EXPECT_EQ(selected, std::vector<I64>{c.expected}) << c.key;
  }
}

// Up from a block goes to the call inside it: the block at the cursor one
// level deeper, or else the next call there, with the cursor on its first
// instruction; Down comes back to the caller's block at the cursor.
TEST_F(TimelineInputTest, UpAndDownWalkTheCallLevels)
{
  FeedDemo();
  const TimelineBlock root = FindBlock("ct_root");
  const TimelineBlock callee = FindBlock("ct_a");
  ASSERT_TRUE(root.HasFunction());
  ASSERT_EQ(callee.level, root.level + 1);
  window->SetZoomScale(0.5);
  window->ScrollTo(window->TimeToX((double(root.begin) + double(root.end)) / 2), 0);
  // ct_root's own first instruction: nothing deeper at the cursor.
  window->SetCursor(window->TimeToX(double(root.begin) + 0.5), true);
  window->SelectBlock(root);
  QTest::keyClick(Canvas(), Qt::Key_Up);
  EXPECT_EQ(window->GetSelectedBlock(), callee);
  EXPECT_EQ(window->GetCursorInstIdx(), I64(window->GetFedCount()) - I64(callee.begin));
  QTest::keyClick(Canvas(), Qt::Key_Down);
  EXPECT_EQ(window->GetSelectedBlock(), root);
  // Down on the lowest level changes nothing.
  const TimelineBlock bottom = window->GetSelectedBlock();
  for (U32 i = 0; i <= root.level; ++i)
    QTest::keyClick(Canvas(), Qt::Key_Down);
  EXPECT_EQ(window->GetSelectedBlock().level, 0u);
  EXPECT_NE(window->GetSelectedBlock(), bottom);
}

// The wheel zooms and does not scroll; it empties the band.
TEST_F(TimelineInputTest, WheelZooms)
{
  FeedDemo();
  window->SetZoomScale(0.25);
  const int zoom = window->GetZoomSlider()->value();
  const QPoint at(Canvas()->width() / 2, Canvas()->height() / 2);
  QTest::mousePress(Canvas(), Qt::LeftButton, Qt::ShiftModifier, at);
  Move(at + QPoint(20, 0), Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_EQ(window->GetSelectionBand().width(), 20);
  QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::ShiftModifier, at + QPoint(20, 0));
  // Turned towards the user: out.
  QWheelEvent wheel(QPointF(at), QPointF(Canvas()->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Canvas(), &wheel);
  const QSlider* slider = window->GetZoomSlider();
  const int steps = std::min(QApplication::wheelScrollLines() * slider->singleStep(), slider->pageStep());
  EXPECT_EQ(slider->value(), zoom + steps);
  EXPECT_GT(window->GetView().zoomUnit, 0.25 * 50);
  EXPECT_TRUE(window->GetSelectionBand().isEmpty());
}

TEST_F(TimelineInputTest, BacktraceSelectionMinusOneClearsTheSelection)
{
  FeedDemo();
  const TimelineBlock leaf = FindBlock("ct_leaf");
  ASSERT_TRUE(leaf.HasFunction());
  window->SelectBlock(leaf);
  ASSERT_EQ(window->GetSelectedBlock(), leaf);
  QMetaObject::invokeMethod(window, "OnBacktraceSelectionChanged", Q_ARG(I64, -1));
  EXPECT_FALSE(window->GetSelectedBlock().HasFunction());
  EXPECT_TRUE(window->GetSelectionBand().isEmpty());
}

// The rows hit are the drawn rows: the lowest pixels of a block find that
// block, the time axis below row 0 none.
TEST_F(TimelineInputTest, RightClickHitsTheDrawnRow)
{
  FeedDemo();
  const TimelineBlock leaf = FindBlock("ct_leaf");
  ASSERT_TRUE(leaf.HasFunction());
  ASSERT_GE(leaf.level, 1u);
  const QRectF r = ShowBlock(leaf);
  const int x = int(r.center().x());
  const int bottom = int(std::ceil(r.bottom())) - 1;  // the lowest pixel row inside
  const int axis = Canvas()->height() - 4 - int(window->AxisHeight() / 2);
  const struct {
    const char* where;
    int y;
    bool hits;
  } cases[] = {
    {"top", int(std::floor(r.top())) + 1, true},
    {"lowest pixel", bottom, true},
    {"fifth lowest pixel", bottom - 4, true},
    {"time axis", axis, false},
  };
  for (const auto& c : cases) {
    window->SelectBlock(TimelineBlock{0, kTimelineNoFunction, 0, 0});
    QTest::mousePress(Canvas(), Qt::RightButton, Qt::NoModifier, QPoint(x, c.y));
    QTest::mouseRelease(Canvas(), Qt::RightButton, Qt::NoModifier, QPoint(x, c.y));
    if (c.hits) {
      EXPECT_EQ(window->GetSelectedBlock(), leaf) << c.where;
    } else {
      EXPECT_FALSE(window->GetSelectedBlock().HasFunction()) << c.where;
    }
  }
}

// A right click selects the block under it and its menu names the block's
// function; the menu holds the actions in the order of the window's menu.
TEST_F(TimelineInputTest, ContextMenuOnASelectedBlock)
{
  FeedDemo();
  const TimelineBlock leaf = FindBlock("ct_leaf");
  ASSERT_TRUE(leaf.HasFunction());
  const QPoint at = ShowBlock(leaf).center().toPoint();
  QTest::mousePress(Canvas(), Qt::RightButton, Qt::NoModifier, at);
  ASSERT_EQ(window->GetSelectedBlock(), leaf);
  QString listing, cursors, formats, start, next, label;
  ModalAnswer<CPopupMenu> answer([&](CPopupMenu* menu) {
    listing = MenuListing(menu);
    cursors = SubmenuListing(menu, "&Cursor");
    formats = SubmenuListing(menu, "Ti&mestamps");
    start = window->findChild<QAction*>("actionTimelineGotoFuncStart")->text();
    next = window->findChild<QAction*>("actionTimelineGotoNextExec")->text();
    label = window->GetStatusLabelText();
    menu->close();
  });
  RequestMenu(WindowPoint(at));
  QTest::mouseRelease(Canvas(), Qt::RightButton, Qt::NoModifier, at);
  ASSERT_EQ(answer.Shown(), 1);
  EXPECT_EQ(listing, "actionTimelineFitWidth actionTimelineGotoCursor (actionTimelineGotoTimeRef) - "
                     "actionTimelineGotoFuncStart actionTimelineGotoFuncEnd - actionTimelineGotoPrevExec "
                     "actionTimelineGotoNextExec - actionTimelineGotoPrevFunc actionTimelineGotoNextFunc - "
                     "actionTimelineToggleTimeRef (actionTimelineClearTimeRefs) - menu:&Cursor menu:Ti&mestamps "
                     "actionTimelineShowToolbar");
  EXPECT_EQ(start, "Go to &start of ct_leaf");
  EXPECT_EQ(next, "Go to &next execution of ct_leaf");
  EXPECT_TRUE(label.startsWith(" ct_leaf: ")) << label.toStdString();
  EXPECT_EQ(cursors, "*Cursor Movable|Cursor Left|Cursor at 10 %|Cursor at 20 %|Cursor at 30 %|Cursor at 40 %|"
                     "Cursor at center|Cursor at 60 %|Cursor at 70 %|Cursor at 80 %|Cursor at 90 %");
  EXPECT_EQ(formats, "Off|*Instruction Count|Cycles|Time");
}

// A right drag of 3 pixels draws a band and opens no menu; a right click
// while the band shows selects nothing. The keyboard's menu still opens,
// with Fit Selection.
TEST_F(TimelineInputTest, RightDragDrawsABandInsteadOfAMenu)
{
  FeedDemo();
  const TimelineBlock leaf = FindBlock("ct_leaf");
  ASSERT_TRUE(leaf.HasFunction());
  const QRectF r = ShowBlock(leaf);
  const QPoint from = r.center().toPoint() - QPoint(1, 0);
  const QPoint to = from + QPoint(2, 1);  // 3 pixels, Manhattan
  QTest::mousePress(Canvas(), Qt::RightButton, Qt::NoModifier, from);
  Move(from + QPoint(1, 1), Qt::RightButton);
  EXPECT_TRUE(window->GetSelectionBand().isEmpty()) << "2 pixels are no drag";
  Move(to, Qt::RightButton);
  EXPECT_EQ(window->GetSelectionBand(), QRect(QPoint(from.x(), 0), QPoint(to.x() - 1, Canvas()->height() - 1)));
  QTest::mouseRelease(Canvas(), Qt::RightButton, Qt::NoModifier, to);
  {
    ModalAnswer<CPopupMenu> answer([](CPopupMenu* menu) { menu->close(); });
    RequestMenu(WindowPoint(to));
    EXPECT_EQ(answer.Shown(), 0);
  }
  window->SelectBlock(TimelineBlock{0, kTimelineNoFunction, 0, 0});
  QTest::mousePress(Canvas(), Qt::RightButton, Qt::NoModifier, from);
  QTest::mouseRelease(Canvas(), Qt::RightButton, Qt::NoModifier, from);
  EXPECT_FALSE(window->GetSelectedBlock().HasFunction());

  QString first;
  ModalAnswer<CPopupMenu> answer([&](CPopupMenu* menu) {
    first = menu->actions().value(0)->objectName();
    menu->close();
  });
  RequestMenu(window->GetContextMenuPos(1));
  ASSERT_EQ(answer.Shown(), 1);
  EXPECT_EQ(first, "actionTimelineFitSelection");
  EXPECT_TRUE(window->GetSelectionBand().isEmpty());
}

// A press within 2 pixels of the cursor line drags the cursor; further
// away the left button pans the view and leaves the cursor.
TEST_F(TimelineInputTest, PressNearTheCursorDragsIt)
{
  FeedDemo();
  const TimelineBlock leaf = FindBlock("ct_leaf");
  ASSERT_TRUE(leaf.HasFunction());
  ShowBlock(leaf);
  const int y = Canvas()->height() / 2;
  const struct {
    int offset;
    bool drags;
  } cases[] = {{1, true}, {2, false}};
  for (const auto& c : cases) {
    window->SetCursor(window->GetView().ToData(QPointF(Canvas()->width() / 2, y)).x(), true);
    const double before = window->GetCursorX();
    const int column = window->GetView().CursorColumn(before);
    const int hBefore = window->GetHorizScrollBar()->value();
    const QPoint press(column + c.offset, y);
    QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, press);
    Move(press + QPoint(60, 0), Qt::LeftButton);
    if (c.drags) {
      EXPECT_NEAR(window->GetView().CursorColumn(window->GetCursorX()), column + c.offset + 60, 2);
      EXPECT_EQ(window->GetHorizScrollBar()->value(), hBefore);
    } else {
      EXPECT_EQ(window->GetCursorX(), before);
      EXPECT_NE(window->GetHorizScrollBar()->value(), hBefore);
    }
    QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, press + QPoint(60, 0));
  }
}

// Over a block the tool tip waits 400 ms, then shows the block's name and
// text; near the last press it does not wait at all.
TEST_F(TimelineInputTest, ToolTipShowsNameAndText)
{
  FeedDemo();
  const TimelineBlock leaf = FindBlock("ct_leaf");
  ASSERT_TRUE(leaf.HasFunction());
  const QPoint at = ShowBlock(leaf).center().toPoint();
  auto* delay = window->findChild<QTimer*>("tooltipDelayTimer");
  ASSERT_NE(delay, nullptr);
  QApplication::setActiveWindow(host);
  CToolTip* tip = CToolTip::Instance();
  tip->Cancel();

  QTest::mousePress(Canvas(), Qt::RightButton, Qt::NoModifier, at + QPoint(0, 3));
  QTest::mouseRelease(Canvas(), Qt::RightButton, Qt::NoModifier, at + QPoint(0, 3));
  Move(at, Qt::NoButton);
  EXPECT_FALSE(delay->isActive()) << "within 6 pixels of the press";
  Move(at + QPoint(6, 0), Qt::NoButton);
  EXPECT_TRUE(delay->isActive());
  EXPECT_EQ(delay->interval(), 400);
  delay->stop();
  QMetaObject::invokeMethod(window, "OnTooltipDelayTimeout");
  EXPECT_EQ(tip->GetText(), "ct_leaf");
  EXPECT_EQ(tip->GetNames(), QStringList{window->GetBlockText(leaf)});
  EXPECT_TRUE(tip->IsShowPending() || tip->isVisible());
  tip->Cancel();
}

}  // namespace tarsus::test::timeline_input
