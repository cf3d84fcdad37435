// The plot widget's form in a host window: the controls it lends to the
// host's tool bar and how the bar makes room, the legend's snapping to the
// canvas edges, the two context menus and their choice submenus, the slots
// of the actions, the colour dialog and every key of the form.
#include "core/ui/WidgetUtils.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "tests/ui/graphs/PlotFixture.h"
#include "ui/framework/InputDialog.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QWidgetAction>

#include <string>

namespace tarsus::test::plotform {

using plot::AddSquareWave;
using plot::MenuProbe;
using plot::MousePress;
using plot::MouseRelease;
using plot::PlotHost;

// The bar as wide as asked, by the host window's width.
void SetBarWidth(PlotHost& host, int width)
{
  const int extra = host.window->width() - host.toolBar->width();
  host.window->resize(width + extra, host.window->height());
  QApplication::processEvents();
  ASSERT_EQ(host.toolBar->width(), width);
}

QWidget* DefaultWidget(QAction* action)
{
  auto* widgetAction = qobject_cast<QWidgetAction*>(action);
  return widgetAction ? widgetAction->defaultWidget() : nullptr;
}

// The canvas' menu by a right click as the window system delivers it.
void RightClick(PlotHost& host, MenuProbe& probe, QPoint at, const QString& pick = QString())
{
  probe.Arm(pick);
  MousePress(host.widget->GetCanvas(), Qt::RightButton, at);
  MouseRelease(host.widget->GetCanvas(), Qt::RightButton, at);
}

void LegendMenu(PlotHost& host, MenuProbe& probe)
{
  QFrame* legend = host.widget->GetLegend();
  probe.Arm();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), legend->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(legend, &event);
}

// By Down in the legend, which goes round.
void SelectGraph(PlotHost& host, int index)
{
  for (int i = 0; i <= host.widget->GetGraphCount() && host.widget->GetSelectedGraph() != index; ++i)
    QTest::keyClick(host.widget->GetLegend(), Qt::Key_Down);
  ASSERT_EQ(host.widget->GetSelectedGraph(), index);
}

TEST(PlotForm, FormHoldsItsActionsAndParts)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  EXPECT_EQ(w->objectName(), "GraphWidget");
  EXPECT_EQ(w->windowTitle(), "Frame");
  const struct {
    QAction* action;
    const char* name;
    const char* text;
    const char* tip;
    bool icon;
    int check;  // 0 none, 1 checkable off, 2 checkable on
  } actions[] = {
    {w->actionZoomOut, "actionZoomOut", "Zoom &Out", "Zoom Out (-)", true, 0},
    {w->actionZoomIn, "actionZoomIn", "Zoom &In", "Zoom In (+)", true, 0},
    {w->actionDrawPoints, "actionDrawPoints", "Draw &Points", "Draw Points", false, 1},
    {w->actionGotoTime, "actionGotoTime", "Go To &Time...", "Go To Time", true, 0},
    {w->actionSetColor, "actionSetColor", "Set &Color...", "Set Graph Color", true, 0},
    {w->actionShowAll, "actionShowAll", "&Show All", "Show all Graphs", false, 0},
    {w->actionHideAll, "actionHideAll", "&Hide All", "Hide all Graphs", false, 0},
    {w->actionResetColors, "actionResetColors", "&Reset Colors", "Resets the Graph Colors", true, 0},
    {w->actionShowGraph, "actionShowGraph", "S&how", "Show Selected Graph Only", false, 0},
    {w->actionFitSelection, "actionFitSelection", "&Fit Selection", "Fit Selection", false, 0},
    {w->actionGotoCursor, "actionGotoCursor", "Go To C&ursor", "Go To Cursor", false, 0},
    {w->actionClearData, "actionClearData", "Clear &Data", "Clear Data", false, 0},
    {w->actionFitWidth, "actionFitWidth", "Fit &Width", "Fit Width", false, 0},
    {w->actionFitHeight, "actionFitHeight", "Fit &Height", "Fit Height", false, 0},
    {w->actionAutoFitHeight, "actionAutoFitHeight", "&Auto-Fit Height", "Auto-Fit Height", false, 2},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.action->objectName(), a.name);
    EXPECT_EQ(a.action->text(), a.text);
    EXPECT_EQ(a.action->toolTip(), a.tip);
    EXPECT_EQ(!a.action->icon().isNull(), a.icon);
    EXPECT_EQ(a.action->isCheckable(), a.check != 0);
    EXPECT_EQ(a.action->isChecked(), a.check == 2);
  }
  EXPECT_FALSE(w->actionGotoTime->isIconVisibleInMenu());
  QStringList added;
  for (const QAction* action : w->actions())
    added << action->objectName();
  EXPECT_EQ(added, QStringList({"actionShowGraph", "actionShowAll", "actionHideAll", "actionResetColors",
                                "actionSetColor", "actionZoomIn", "actionZoomOut", "actionDrawPoints",
                                "actionClearData", "actionGotoTime", "actionGotoCursor", "actionFitSelection",
                                "actionFitWidth", "actionFitHeight", "actionAutoFitHeight"}));

  auto* grid = qobject_cast<QGridLayout*>(w->layout());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->spacing(), 0);
  const char* cells[2][2] = {{"Canvas", "verticalScrollBar"}, {"horizontalScrollBar", "spacerWidget"}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      QLayoutItem* item = grid->itemAtPosition(row, column);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->widget()->objectName(), cells[row][column]);
    }
  }
  QFrame* canvas = w->GetCanvas();
  EXPECT_TRUE(canvas->hasMouseTracking());
  EXPECT_EQ(canvas->focusPolicy(), Qt::WheelFocus);
  EXPECT_EQ(canvas->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(w->GetHorizontalScrollBar()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(w->GetLegend()->parentWidget(), canvas);
  EXPECT_EQ(w->GetLegend()->objectName(), "frameLegend");
  EXPECT_EQ(w->GetLegend()->focusPolicy(), Qt::ClickFocus);
  QSlider* slider = w->GetTimeScaleSlider();
  EXPECT_TRUE(slider->invertedAppearance());
  EXPECT_EQ(slider->minimumWidth(), 100);
  EXPECT_EQ(slider->maximumWidth(), 175);
  EXPECT_EQ(slider->minimum(), -2147483647);
  EXPECT_EQ(slider->maximum(), 2147483647);
  EXPECT_EQ(slider->singleStep(), 21474836);
  EXPECT_EQ(slider->pageStep(), 85899345);
}

TEST(PlotForm, ToolBarTakesTheControlsInOrder)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  const QList<QAction*> actions = host.toolBar->actions();
  ASSERT_EQ(actions.size(), 5);

  auto* spacer = qobject_cast<QLabel*>(DefaultWidget(actions[0]));
  ASSERT_NE(spacer, nullptr);
  EXPECT_TRUE(spacer->text().isEmpty());
  EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

  auto* frame = qobject_cast<QFrame*>(DefaultWidget(actions[1]));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);
  auto* layout = qobject_cast<QHBoxLayout*>(frame->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
  ASSERT_EQ(layout->count(), 4);
  auto* label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Sampling Freq.: ");
  EXPECT_EQ(layout->itemAt(1)->widget(), w->GetSampleFreqBox());
  EXPECT_EQ(layout->itemAt(2)->widget(), w->GetTimeScaleBox());
  EXPECT_EQ(layout->itemAt(3)->widget(), w->GetClearEventBox());
  for (QComboBox* box : {w->GetSampleFreqBox(), w->GetTimeScaleBox(), w->GetClearEventBox()}) {
    EXPECT_TRUE(box->isVisible()) << box->objectName().toStdString();
    EXPECT_FALSE(box->hasFrame());
    EXPECT_EQ(box->minimumWidth(), 0);
  }
  EXPECT_EQ(w->GetTimeScaleBox()->count(), 21);
  EXPECT_EQ(w->GetTimeScaleBox()->currentText(), "1 s / Div");
  EXPECT_EQ(GetComboBoxItems(w->GetClearEventBox()),
            QStringList({"Clear On Resume", "Clear On Reset", "Clear Never"}));

  EXPECT_EQ(actions[2], w->actionZoomOut);
  EXPECT_EQ(DefaultWidget(actions[3]), w->GetTimeScaleSlider());
  EXPECT_EQ(actions[4], w->actionZoomIn);
  // The spacer pushes them to the bar's right end.
  const QWidget* zoomIn = host.toolBar->widgetForAction(w->actionZoomIn);
  EXPECT_GT(zoomIn->geometry().right(), host.toolBar->width() - 40);
}

// The host's own buttons as well as the widget's.
TEST(PlotForm, ToolButtonsRepeatAndAre24PixelsWide)
{
  QMainWindow window;
  QToolBar* bar = window.addToolBar(QStringLiteral("Graph"));
  QAction* hostAction = bar->addAction(QStringLiteral("Host"));
  auto* widget = new CGraphWidget(&window);
  window.setCentralWidget(widget);
  widget->InitToolBar(bar);
  window.resize(800, 400);
  window.show();
  QApplication::processEvents();
  for (QAction* action : {hostAction, widget->actionZoomOut, widget->actionZoomIn}) {
    SCOPED_TRACE(action->text().toStdString());
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->autoRepeat());
    EXPECT_EQ(button->width(), 24);
  }
}

// Either may go first: the bar keeps no dangling controls, the widget no
// deleted ones.
TEST(PlotForm, ControlsLeaveTheBarWithTheWidget)
{
  {
    PlotHost host;
    QAction* hostAction = host.toolBar->addAction(QStringLiteral("Host"));
    delete host.widget;
    QApplication::processEvents();
    EXPECT_EQ(host.toolBar->actions(), QList<QAction*>({hostAction}));
  }
  {
    PlotHost host;
    QPointer<QSlider> slider = host.widget->GetTimeScaleSlider();
    delete host.toolBar;
    QApplication::processEvents();
    ASSERT_FALSE(slider.isNull());
    host.widget->GetTimeScaleBox()->setCurrentIndex(20);
    host.window->resize(700, 400);
    QApplication::processEvents();
  }
}

TEST(PlotForm, SliderShowsOnlyInContinuous)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  QAction* sliderAction = host.toolBar->actions().value(3);
  ASSERT_EQ(DefaultWidget(sliderAction), w->GetTimeScaleSlider());
  for (int index : {20, 15, 0, 18, 19, 20, 19}) {
    SCOPED_TRACE(index);
    w->GetTimeScaleBox()->setCurrentIndex(index);
    QApplication::processEvents();
    EXPECT_EQ(sliderAction->isVisible(), index == 20);
    EXPECT_EQ(w->GetTimeScaleSlider()->isVisible(), index == 20);
    EXPECT_EQ(w->GetTimeScaleSlider()->isEnabled(), index == 20);
  }
}

TEST(PlotForm, FrameLeavesANarrowBarAndReturns)
{
  PlotHost host(QSize(1000, 400));
  CGraphWidget* w = host.widget;
  QAction* frameAction = host.toolBar->actions().value(1);
  QWidget* frame = DefaultWidget(frameAction);
  ASSERT_NE(frame, nullptr);
  const int needed = frame->sizeHint().width() + 2 * w->GetDigitWidth() + 48;
  const int slider = w->GetTimeScaleSlider()->minimumWidth();
  const struct {
    int scale;
    int barWidth;
    bool inBar;
  } cases[] = {
    {15, needed - 10, false}, {15, needed, false},         {15, needed + 1, true},
    {15, needed - 1, false},  {20, needed + 1, false},     {20, needed + slider, false},
    {20, needed + slider + 1, true}, {15, needed + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " bar " << c.barWidth);
    w->GetTimeScaleBox()->setCurrentIndex(c.scale);
    SetBarWidth(host, c.barWidth);
    const QList<QAction*> actions = host.toolBar->actions();
    EXPECT_EQ(actions.contains(frameAction), c.inBar);
    if (c.inBar) {
      EXPECT_EQ(actions.indexOf(frameAction), 1);
      EXPECT_TRUE(w->GetTimeScaleBox()->isVisible());
    }
    // The slider needs the frame's room as well.
    EXPECT_EQ(w->GetTimeScaleSlider()->isVisible(), c.inBar && c.scale == 20);
  }
}

TEST(PlotForm, LegendSnapsToTheEdgesItIsDroppedNear)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "a", 1000, 10000);
  AddSquareWave(w, "b", 1000, 10000);
  QFrame* legend = w->GetLegend();
  const QSize size = legend->size();
  // After construction: top right, one pixel inside the right edge.
  const QRect canvas = w->GetCanvas()->rect();
  EXPECT_EQ(legend->pos(), QPoint(canvas.right() - size.width(), 2));

  const int right = canvas.right() - size.width();
  const int bottom = canvas.bottom() - size.height();
  enum Edge { kNone = 0, kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
  const struct {
    QPoint drop;
    QPoint at;
    int edges;
  } cases[] = {
    {{10, 40}, {2, 40}, kLeft},
    {{40, 10}, {40, 2}, kTop},
    {{13, 13}, {2, 2}, kLeft | kTop},
    {{14, 14}, {14, 14}, kNone},
    {{-50, 40}, {2, 40}, kLeft},
    {{right - 12, 40}, {right - 12, 40}, kNone},
    {{right - 11, 40}, {right, 40}, kRight},
    {{right + 30, bottom + 30}, {right, bottom}, kRight | kBottom},
    {{40, bottom - 12}, {40, bottom - 12}, kNone},
    {{40, bottom - 11}, {40, bottom}, kBottom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "drop " << c.drop.x() << "," << c.drop.y());
    host.window->resize(800, 500);
    QApplication::processEvents();
    w->MoveLegend(c.drop);
    EXPECT_EQ(legend->pos(), c.at);
    // A larger canvas: the legend keeps to its edges and stays put otherwise.
    host.window->resize(900, 560);
    QApplication::processEvents();
    const QRect grown = w->GetCanvas()->rect();
    ASSERT_GT(grown.width(), canvas.width());
    ASSERT_GT(grown.height(), canvas.height());
    const QPoint expected((c.edges & kRight) ? grown.right() - size.width() : c.at.x(),
                          (c.edges & kBottom) ? grown.bottom() - size.height() : c.at.y());
    EXPECT_EQ(legend->pos(), expected);
  }
}

TEST(PlotForm, ShowOnlyNamesTheSelectedGraph)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  EXPECT_EQ(w->actionShowGraph->text(), "S&how");
  for (const char* name : {"Vbat", "", "a&b"})
    w->AddGraph(QString::fromLatin1(name), 6, "V");
  const char* texts[] = {"Show Only \"Vbat\"", "Show Only", "Show Only \"a&&b\""};
  for (int i = 0; i < 3; ++i) {
    SelectGraph(host, i);
    EXPECT_EQ(w->actionShowGraph->text(), texts[i]);
  }
  // Kept through a clear, which keeps the graphs.
  w->ClearData();
  EXPECT_EQ(w->actionShowGraph->text(), texts[2]);
}

struct PlotMenuCase {
  const char* name;
  bool band;
  int cursorPosition;
  bool hostActions;
  QStringList entries;
};

class PlotMenu : public testing::TestWithParam<PlotMenuCase> {};

TEST_P(PlotMenu, ShowsItsEntriesInOrder)
{
  const PlotMenuCase& c = GetParam();
  PlotHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "a", 100000, 20000000);
  w->SetSampleFreqList({1000, 10000});
  CGraphWidget::SetComboBoxItems(w->GetSampleFreqBox(), {"1 kHz", "10 kHz"});
  QAction plain(QStringLiteral("Host Plain"));
  QAction withMenu(QStringLiteral("Host Menu"));
  QMenu hostMenu;
  withMenu.setMenu(&hostMenu);
  if (c.hostActions)
    w->hostActions = {&plain, &withMenu};
  w->SetCursorPosition(c.cursorPosition);
  host.Activate();
  QWidget* canvas = w->GetCanvas();
  if (c.band)
    plot::MouseDrag(canvas, Qt::LeftButton, QPoint(200, 100), QPoint(300, 100), Qt::ShiftModifier);
  ASSERT_EQ(!w->GetSelection().isNull(), c.band);

  MenuProbe probe;
  RightClick(host, probe, QPoint(250, 120));
  ASSERT_TRUE(probe.Opened());
  EXPECT_EQ(probe.entries, c.entries);
  EXPECT_EQ(probe.submenus["Cursor"],
            QStringList({"Cursor Movable", "Cursor Left", "Cursor at 10 %", "Cursor at 20 %", "Cursor at 30 %",
                         "Cursor at 40 %", "Cursor at center", "Cursor at 60 %", "Cursor at 70 %", "Cursor at 80 %",
                         "Cursor at 90 %"}));
  EXPECT_EQ(probe.checked["Cursor"], c.cursorPosition < 0 ? "Cursor Movable" : "Cursor at center");
  EXPECT_EQ(probe.submenus["Time Scale"].size(), 21);
  EXPECT_EQ(probe.checked["Time Scale"], "1 s / Div");
  EXPECT_EQ(probe.submenus["Sampling Freq."], QStringList({"1 kHz", "10 kHz"}));
  EXPECT_EQ(probe.checked["Sampling Freq."], "1 kHz");
  EXPECT_EQ(probe.submenus["Clear Event"], QStringList({"Clear On Resume", "Clear On Reset", "Clear Never"}));
  EXPECT_EQ(probe.checked["Clear Event"], "Clear On Resume");
  // The menu took the focus and left the band for its "Fit Selection".
  EXPECT_EQ(!w->GetSelection().isNull(), c.band);
}

const QStringList kTail = {"-", "Cursor", "Sampling Freq.", "Time Scale", "Clear Event"};

INSTANTIATE_TEST_SUITE_P(
  PlotForm, PlotMenu,
  testing::Values(
    PlotMenuCase{"Plain", false, -1, false,
                 QStringList({"Fit Width", "Fit Height", "-", "Go To Cursor", "Go To Time...", "Clear Data"}) + kTail +
                   QStringList({"-", "Auto-Fit Height", "Draw Points"})},
    PlotMenuCase{"WithBand", true, -1, false,
                 QStringList({"Fit Selection", "Fit Width", "Fit Height", "-", "Go To Cursor", "Go To Time...",
                              "Clear Data"}) +
                   kTail + QStringList({"-", "Auto-Fit Height", "Draw Points"})},
    PlotMenuCase{"FixedCursor", false, 50, false,
                 QStringList({"Fit Width", "Fit Height", "-", "Go To Time...", "Clear Data"}) + kTail +
                   QStringList({"-", "Auto-Fit Height", "Draw Points"})},
    PlotMenuCase{"HostActions", true, -1, true,
                 QStringList({"Fit Selection", "Fit Width", "Fit Height", "-", "Go To Cursor", "Go To Time...",
                              "Clear Data"}) +
                   kTail + QStringList({"Host Menu", "-", "Auto-Fit Height", "Draw Points", "Host Plain"})}),
  [](const testing::TestParamInfo<PlotMenuCase>& info) { return std::string(info.param.name); });

TEST(PlotForm, ChoiceMenusSelectTheirBoxEntries)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "a", 100000, 20000000);
  w->SetSampleFreqList({1000, 10000});
  CGraphWidget::SetComboBoxItems(w->GetSampleFreqBox(), {"1 kHz", "10 kHz"});
  host.Activate();
  QSignalSpy settings(w, &CGraphWidget::SettingChanged);
  MenuProbe probe;
  const struct {
    const char* pick;
    QComboBox* box;
    int index;
  } cases[] = {
    {"Time Scale>2 s / Div", w->GetTimeScaleBox(), 16},
    {"Time Scale>Fit Width", w->GetTimeScaleBox(), 19},
    {"Clear Event>Clear Never", w->GetClearEventBox(), 2},
    {"Sampling Freq.>10 kHz", w->GetSampleFreqBox(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    RightClick(host, probe, QPoint(250, 120), QString::fromLatin1(c.pick));
    ASSERT_TRUE(probe.Opened());
    EXPECT_EQ(c.box->currentIndex(), c.index);
  }
  ASSERT_EQ(settings.count(), 1);
  EXPECT_EQ(settings[0], QVariantList({0, 10000}));

  // Exact and case-sensitive: another text selects nothing.
  QAction other(QStringLiteral("2 s / div"));
  for (const char* slot :
       {"OnTimeScaleMenuActionTriggered", "OnSampleFreqMenuActionTriggered", "OnClearEventMenuActionTriggered"})
    ASSERT_TRUE(QMetaObject::invokeMethod(w, slot, Q_ARG(QAction*, &other)));
  EXPECT_EQ(w->GetTimeScaleBox()->currentIndex(), 19);
  EXPECT_EQ(w->GetSampleFreqBox()->currentIndex(), 1);
  EXPECT_EQ(w->GetClearEventBox()->currentIndex(), 2);
}

TEST(PlotForm, LegendMenu)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  MenuProbe probe;
  LegendMenu(host, probe);
  EXPECT_FALSE(probe.Opened()) << "no graph, no menu";

  AddSquareWave(w, "a", 1000, 10000);
  AddSquareWave(w, "b", 1000, 10000);
  LegendMenu(host, probe);
  ASSERT_TRUE(probe.Opened());
  EXPECT_EQ(probe.entries, QStringList({"Show All", "Hide All", "-", "Set Color...", "Reset Colors"}));
  SelectGraph(host, 1);
  LegendMenu(host, probe);
  ASSERT_TRUE(probe.Opened());
  EXPECT_EQ(probe.entries,
            QStringList({"Show Only \"b\"", "Show All", "Hide All", "-", "Set Color...", "Reset Colors"}));
}

// Visibility, colours and draw points by the actions, on three graphs.
TEST(PlotForm, ActionsChangeTheGraphs)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  for (const char* name : {"a", "b", "c"})
    AddSquareWave(w, QString::fromLatin1(name), 1000, 10000);
  auto visible = [w] {
    QString flags;
    for (int i = 0; i < w->GetGraphCount(); ++i)
      flags += w->GetGraph(i).visible ? '1' : '0';
    return flags;
  };
  const struct {
    int selected;  // -1 none
    QAction* action;
    const char* visible;
  } cases[] = {
    {-1, w->actionHideAll, "000"}, {-1, w->actionShowAll, "111"}, {1, w->actionShowGraph, "010"},
    {2, w->actionShowGraph, "001"}, {-1, w->actionShowAll, "111"}, {-1, w->actionShowGraph, "001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action->objectName().toStdString() << " selected " << c.selected);
    if (c.selected >= 0)
      SelectGraph(host, c.selected);
    c.action->trigger();
    EXPECT_EQ(visible(), QString::fromLatin1(c.visible));
  }

  // Without a selection "Show Only" shows nothing.
  PlotHost fresh;
  AddSquareWave(fresh.widget, "a", 1000, 10000);
  fresh.widget->actionShowGraph->trigger();
  EXPECT_FALSE(fresh.widget->GetGraph(0).visible);

  w->GetGraph(0).color = Qt::red;
  w->GetGraph(2).color = Qt::blue;
  w->actionResetColors->trigger();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w->GetGraph(i).color, QColor(Qt::transparent));
    EXPECT_EQ(w->GetGraphColor(i), w->GetAutoColor(i));
  }

  EXPECT_FALSE(w->GetView().drawPoints);
  w->actionDrawPoints->trigger();
  EXPECT_TRUE(w->actionDrawPoints->isChecked());
  EXPECT_TRUE(w->GetView().drawPoints);
  w->actionDrawPoints->trigger();
  EXPECT_FALSE(w->GetView().drawPoints);

  w->actionClearData->trigger();
  EXPECT_EQ(w->GetGraphCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(w->GetGraph(i).GetCount(), 0);
  EXPECT_EQ(w->GetGraph(1).name, "b");
}

struct SetColorCase {
  int selected;  // -1 none
  bool accept;
  const char* colors;  // per graph: "a" automatic, else a colour name
};

class SetColor : public testing::TestWithParam<SetColorCase> {};

TEST_P(SetColor, AsksForTheSelectedGraphsColour)
{
  const SetColorCase& c = GetParam();
  PlotHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "a", 1000, 10000);
  AddSquareWave(w, "b", 1000, 10000);
  if (c.selected >= 0)
    SelectGraph(host, c.selected);
  const QColor chosen(0x12, 0xAB, 0xEF);
  QColor preset;
  ModalAnswer<QColorDialog> answer([&](QColorDialog* dialog) {
    preset = dialog->currentColor();
    dialog->setCurrentColor(chosen);
    if (c.accept)
      dialog->accept();
    else
      dialog->reject();
  });
  w->actionSetColor->trigger();
  EXPECT_EQ(answer.Shown(), 1);
  if (c.selected >= 0) {
    EXPECT_EQ(preset.rgb(), w->GetAutoColor(c.selected).rgb()) << "the dialog starts at the graph's colour";
  }
  const QStringList colors = QString::fromLatin1(c.colors).split(',');
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    if (colors[i] == "a") {
      EXPECT_EQ(w->GetGraph(i).color, QColor(Qt::transparent));
    } else {
      EXPECT_EQ(w->GetGraph(i).color, chosen);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PlotForm, SetColor,
                         testing::Values(SetColorCase{1, true, "a,c"}, SetColorCase{0, true, "c,a"},
                                         SetColorCase{1, false, "a,a"}, SetColorCase{-1, true, "a,a"}),
                         [](const testing::TestParamInfo<SetColorCase>& info) {
                           const SetColorCase& c = info.param;
                           return (c.selected < 0 ? std::string("NoGraph") : "Graph" + std::to_string(c.selected)) +
                                  (c.accept ? "Accepted" : "Rejected");
                         });

TEST(PlotForm, EveryKeyTriggersItsAction)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "a", 100000, 20000000);
  const struct {
    QAction* action;
    const char* key;
  } keys[] = {
    {w->actionZoomOut, "-"},         {w->actionZoomIn, "+"},         {w->actionGotoTime, "Ctrl+G"},
    {w->actionShowAll, "Shift+L"},   {w->actionFitSelection, "Ctrl+S"}, {w->actionGotoCursor, "Ctrl+C"},
    {w->actionClearData, "Ctrl+R"},  {w->actionFitWidth, "Ctrl+W"},  {w->actionFitHeight, "Ctrl+H"},
    {w->actionAutoFitHeight, "Ctrl+A"},
  };
  for (QAction* action : {w->actionDrawPoints, w->actionSetColor, w->actionHideAll, w->actionResetColors,
                          w->actionShowGraph})
    EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();
  for (const auto& k : keys) {
    EXPECT_EQ(k.action->shortcut(), QKeySequence(QString::fromLatin1(k.key)));
    EXPECT_EQ(k.action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_TRUE(w->actions().contains(k.action));
  }

  QtMessages messages;
  // "Go To Time" asks for its time.
  ModalAnswer<CInputDialog> cancel([](CInputDialog* dialog) { dialog->reject(); });
  for (QWidget* focus : {static_cast<QWidget*>(w->GetCanvas()), static_cast<QWidget*>(w->GetLegend())}) {
    for (const auto& k : keys) {
      SCOPED_TRACE(testing::Message() << k.key << " in " << focus->objectName().toStdString());
      // A dialog that came and went took the focus with it.
      host.Activate();
      focus->setFocus();
      QSignalSpy triggered(k.action, &QAction::triggered);
      QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(k.key)));
      EXPECT_EQ(triggered.count(), 1);
    }
  }
  for (const QString& text : QtMessages::Texts())
    EXPECT_FALSE(text.contains("Ambiguous shortcut overload")) << text.toStdString();
}

TEST(PlotForm, SampleFrequencyBoxReportsSettingChanged)
{
  PlotHost host;
  CGraphWidget* w = host.widget;
  QSignalSpy settings(w, &CGraphWidget::SettingChanged);
  w->SetSampleFreqList({1000, 10000, 100000});
  CGraphWidget::SetComboBoxItems(w->GetSampleFreqBox(), {"1 kHz", "10 kHz", "100 kHz"});
  const struct {
    int freq;     // SetSampleFreq, or -1: the box's last entry chosen
    int emitted;  // -1 none
  } cases[] = {{10000, 10000}, {5, -1}, {-1, 100000}, {1000, 1000}, {1000, -1}};
  settings.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freq);
    if (c.freq >= 0)
      w->SetSampleFreq(c.freq);
    else
      w->GetSampleFreqBox()->setCurrentIndex(w->GetSampleFreqBox()->count() - 1);
    if (c.emitted < 0) {
      EXPECT_EQ(settings.count(), 0);
    } else {
      ASSERT_EQ(settings.count(), 1);
      EXPECT_EQ(settings[0], QVariantList({0, c.emitted}));
    }
    settings.clear();
  }
}

}  // namespace tarsus::test::plotform
