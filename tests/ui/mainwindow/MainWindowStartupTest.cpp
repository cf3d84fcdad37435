// What the main window's build leaves besides its form: the types queued
// signals carry, the trace, power and profile stores, the five timers, the
// tool bars with their commands and the separators' look.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PowerTrace.h"
#include "core/TraceStore.h"
#include "device/SemiHost.h"
#include "tests/support/QtMessages.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Timer.h"
#include "ui/framework/ToolBar.h"
#include "ui/graphs/PowerGraphWindow.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>

#include <memory>
#include <thread>

namespace {

// Builds the main window through CMainWindow::Instance() in each case and then reads what that
// build has set up, from registered type names to timers and tool bars. The tool bar cases also
// drive it: Mark() sets the point from which NewLines() reports, Type() runs a console line, and
// the bar's hidden flag and the printed lines are compared with the expected ones. The trace store
// is global and the window is shared, so the cases that fill the store or change the style sheet
// put them back at their end.
class MainWindowStartup : public TypedConsoleSession {};

// CSemiHost announces its operations on the device thread; a receiver on
// the GUI thread gets them through the event loop.
TEST_F(MainWindowStartup, SemihostingSignalsCrossThreads)
{
  // The window must exist before the signals are emitted: Qt can queue U32 and U64 arguments only
  // once these names are registered, otherwise it drops the call and prints "Cannot queue
  // arguments".
  CMainWindow::Instance();
  QtMessages messages;
  QObject receiver;
  QStringList received;
  CSemiHost* semihost = CSemiHost::Instance();
  // The receiver lives on this thread, so both lambdas run here, inside the event loop that
  // WaitUntil turns, and the list needs no lock.
  QObject::connect(
    semihost, &CSemiHost::OperationStarted, &receiver,
    [&](U32 op, U64 operand, U64 pc) { received << QString("started %1 %2 %3").arg(op).arg(operand).arg(pc); },
    Qt::QueuedConnection);
  QObject::connect(
    semihost, &CSemiHost::OperationCompleted, &receiver,
    [&](U64 result) { received << QString("completed %1").arg(result); }, Qt::QueuedConnection);
  // The join means both events are already posted when the wait begins. Two of the values need
  // more than 32 bits: 0x1FFFFFFFF must arrive as 8589934591, where a cut to U32 would give
  // 4294967295.
  std::thread([semihost] {
    emit semihost->OperationStarted(5, 0x20000010ull, 0x1FFFFFFFFull);
    emit semihost->OperationCompleted(0xFFFFFFFFFFull);
  }).join();
  WaitUntil([&] { return received.size() == 2; });
  EXPECT_EQ(received, QStringList({"started 5 536870928 8589934591", "completed 1099511627775"}));
  EXPECT_TRUE(messages.Texts().filter("Cannot queue arguments").isEmpty()) << messages.Texts().join('\n').toStdString();
}

TEST_F(MainWindowStartup, TheMetaTypesAreRegisteredByTheirNames)
{
  CMainWindow::Instance();
  for (const char* name :
       {"QStringList&", "CCallFrame", "CAddrRange", "CAddrRange&", "CCallFrame&", "CMemBlock", "CSymbol", "QSrcLoc",
        "CWatchpoint", "CWatchpoint&", "QWatchpoints", "QWatchpoints&", "ELF_SYM_HANDLE", "ELF_SYM_HANDLE&",
        "ELF_SYM_LOC", "ELF_SYM_LOC&", "ELF_SYM_LOCS", "ELF_SYM_LOCS&", "QList<U32>", "QList<U32>&", "QList<I64>",
        "QList<I64>&", "QAddrList", "QList<QString>", "QMemBlocks", "QList<CMemBlock>", "QAddrRanges",
        "QList<CAddrRange>", "DEVICE_JOB", "DEVICE_JOB&", "U32", "I32", "I64", "U64", "U8", "EDIT_EVENT",
        "EDIT_EVENT&", "PLUGIN_TYPES"})
    EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
  // The registered name has to lead to the same id as the C++ type, and the spelling with a
  // reference to the same id as the plain one.
  EXPECT_EQ(QMetaType::type("U32"), qMetaTypeId<U32>());
  EXPECT_EQ(QMetaType::type("QWatchpoints&"), QMetaType::type("QWatchpoints"));
}

// The stores take the variables' values at the build.
TEST_F(MainWindowStartup, TheStoresAreSetUpWithTheVariables)
{
  CMainWindow::Instance();
  // The store is compared with the variables first and with plain numbers after that, so a
  // variable and a store that changed together are still noticed.
  EXPECT_EQ(g_TraceStore.capacity, U64(GetPrefValue(VAR_TRACE_MAX_INST_CNT)));
  EXPECT_EQ(g_TraceStore.cpuFrequency, U64(GetPrefValue(VAR_TRACE_CORE_CLOCK)));
  EXPECT_EQ(g_TraceStore.capacity, 10000000u);
  EXPECT_EQ(g_TraceStore.cpuFrequency, 100000000u);
  EXPECT_EQ(g_TraceStore.instructions.ItemSize, I32(sizeof(U32))) << "the arrays are set up";
  // The power samples are the power graph window's.
  EXPECT_EQ(CPowerGraphWindow::Instance()->GetPowerTrace()->maxCount, U64(GetPrefValue(PREF_MAX_POWER_SAMPLES)));
  // Two instructions are appended to show that the arrays accept data; the clear keeps them from
  // reaching later cases through the global store.
  const U32 addrs[] = {0x100, 0x102};
  EXPECT_EQ(TraceStore_AppendInstructions(addrs, 2), 2u);
  ClearTraceStore();
}

TEST_F(MainWindowStartup, TheFiveTimersInCreationOrder)
{
  CMainWindow* w = CMainWindow::Instance();
  QStringList timers;
  // Only direct children are taken, which leaves out timers owned by windows deeper in the tree.
  // Qt lists children in the order they were added, and the flags print as 0 or 1:
  // "tabBarUpdateTimer 200 1" is a single shot after 200 ms.
  for (const CTimer* timer : w->findChildren<CTimer*>(QString(), Qt::FindDirectChildrenOnly))
    timers << QString("%1 %2 %3").arg(timer->objectName()).arg(timer->interval()).arg(timer->isSingleShot());
  EXPECT_EQ(timers, QStringList({"periodicUpdateTimer 200 0", "tabBarUpdateTimer 200 1", "windowShownTimer 10 1",
                                 "haltedAndTOElapsedTimer 100 1", "messageBoxTimer 100 1"}));
}

// Titles compared with case, one pair of quotes dropped; the bar hidden or
// shown without a status text.
TEST_F(MainWindowStartup, ToolbarShowAndCloseByTitle)
{
  Ui_MainWindow* form = CMainWindow::Instance()->GetForm();
  // The rows build on each other and must keep their order. The first hides the File bar, the
  // second fails on the lower-case title and so leaves it hidden, the third shows it again.
  const struct {
    const char* line;
    CToolBar* bar;
    bool shown;
    const char* status;
  } cases[] = {
    {"Toolbar.Close File", form->toolBarFile, false, ""},
    {"Toolbar.Show file", form->toolBarFile, false, "Toolbar.Show (\"file\"): unknown toolbar"},
    {"Toolbar.Show \"File\"", form->toolBarFile, true, ""},
    {"Toolbar.Close \"Debug\"", form->toolBarDebug, false, ""},
    {"Toolbar.Show Debug", form->toolBarDebug, true, ""},
    // Hidden by the Debug perspective's default layout; shown, it stays shown.
    {"Toolbar.Show Breakpoints", form->toolBarBreakpoints, true, ""},
    {"Toolbar.Close (\"Breakpoints\", 2)", form->toolBarBreakpoints, true,
     "Toolbar.Close (\"Breakpoints\", 2): wrong parameter count"},
  };
  for (const auto& c : cases) {
    Mark();
    Type(c.line);
    // isHidden() reports the bar's own flag, so the check does not depend on the main window being
    // on the screen.
    EXPECT_EQ(!c.bar->isHidden(), c.shown) << c.line;
    const QStringList lines = NewLines();
    // The first new line is the echo of the command and the second its message; with the echo
    // alone the status counts as empty.
    EXPECT_EQ(lines.size() > 1 ? lines[1].toStdString() : std::string(), c.status) << c.line << ": "
                                                                               << lines.join('|').toStdString();
  }
  // The bar's own close goes through the command.
  form->toolBarView->close();
  EXPECT_TRUE(form->toolBarView->isHidden());
}

// Each entry of View > Toolbars runs the command with its own text.
TEST_F(MainWindowStartup, ToolbarEntriesRunTheCommands)
{
  Ui_MainWindow* form = CMainWindow::Instance()->GetForm();
  QStringList runs;
  // Before the handler, while the command still carries its arguments.
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(CMainWindow::Instance(), &CWindow::ActionTriggered, &scope, [&](QAction* action) {
    for (int command : {kToolbarShow, kToolbarClose})
      if (action == GetCommandAction(command))
        runs << GetCommandName(command) + " " + GetCommandArgs(command).join(',');
  });
  const struct {
    QAction* entry;
    CToolBar* bar;
    const char* title;
  } cases[] = {
    {form->actionToolbarShowFile, form->toolBarFile, "File"},
    {form->actionToolbarShowViews, form->toolBarView, "View"},
    {form->actionToolbarShowDebug, form->toolBarDebug, "Debug"},
    {form->actionToolbarShowBreakpoints, form->toolBarBreakpoints, "Breakpoints"},
  };
  for (const auto& c : cases) {
    // setChecked() ticks the entry without emitting triggered(), so the first trigger below
    // unticks it and closes the bar and the second ticks it and shows the bar. The list is cleared
    // afterwards so that it holds these two runs alone.
    c.entry->setChecked(true);
    runs.clear();
    c.entry->trigger();
    EXPECT_TRUE(c.bar->isHidden()) << c.title;
    c.entry->trigger();
    EXPECT_FALSE(c.bar->isHidden()) << c.title;
    EXPECT_EQ(runs, QStringList({QString("Toolbar.Close ") + c.title, QString("Toolbar.Show ") + c.title}));
  }
  // The ampersands that mark the shortcut letters are removed before comparing. The menu is
  // expected in alphabetical order, unlike the rows above.
  QStringList listed;
  for (const QAction* action : form->menuViewToolbars->actions())
    listed << action->text().remove('&');
  EXPECT_EQ(listed, QStringList({"Breakpoints", "Debug", "File", "View"}));
}

TEST_F(MainWindowStartup, ToolBarsArePrepared)
{
  CMainWindow* w = CMainWindow::Instance();
  const QList<CToolBar*> bars = w->findChildren<CToolBar*>();
  EXPECT_EQ(bars.size(), 4);
  for (const CToolBar* bar : bars) {
    // Equal minimum and maximum heights fix the bar at 26 pixels.
    EXPECT_EQ(bar->minimumHeight(), 26) << bar->windowTitle().toStdString();
    EXPECT_EQ(bar->maximumHeight(), 26) << bar->windowTitle().toStdString();
  }
  // The actions are compared by pointer and position, so a separator or a second action with the
  // same text would fail the check.
  QList<QAction*> expected;
  for (int command : {kBPSetDialog, kBPClearAllBP, kBPSetDialogWP, kBPClearAllWP, kBPSetDialogTP, kBPClearAllTP})
    expected << GetCommandAction(command);
  EXPECT_EQ(w->GetForm()->toolBarBreakpoints->actions(), expected);
  EXPECT_EQ(w->FindToolBar("Breakpoints"), w->GetForm()->toolBarBreakpoints);
  EXPECT_EQ(w->FindToolBar("\"View\""), w->GetForm()->toolBarView);
  EXPECT_EQ(w->FindToolBar("Views"), nullptr);
}

// A style that draws the dock resize handle, or one that leaves it blank.
class StartupHandleStyle : public QProxyStyle {
public:
  explicit StartupHandleStyle(bool draws) : m_Draws(draws) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
  {
    // All other primitives go on to the base style. For the handle one red pixel is enough to
    // count as drawn, and with m_Draws false nothing is painted.
    if (element != PE_IndicatorDockWidgetResizeHandle)
      QProxyStyle::drawPrimitive(element, option, painter, widget);
    else if (m_Draws)
      painter->fillRect(QRect(0, 0, 1, 1), Qt::red);
  }

private:
  bool m_Draws;
};

TEST_F(MainWindowStartup, SeparatorLineOnlyWithoutAHandleOfTheStyle)
{
  CMainWindow* w = CMainWindow::Instance();
  QDockWidget* console = w->GetForm()->dockWidgetConsole;
  const QString before = w->styleSheet();
  // The expected rule is built from the window's own palette, its dark colour made 15 percent
  // lighter, so the check holds under any colour scheme.
  const QString line = "\nQMainWindow::separator:vertical {background: " +
                       w->palette().color(QPalette::Dark).lighter(115).name() + "; width: 1px; height: 1px;}";
  const struct {
    bool draws;
    QString after;
  } cases[] = {{true, before}, {false, before + line}};
  for (const auto& c : cases) {
    auto style = std::make_unique<StartupHandleStyle>(c.draws);
    // setStyle() takes no ownership. The unique_ptr keeps the style alive for this round, and the
    // dock must let go of it before the round ends.
    console->setStyle(style.get());
    // The rule is appended to the sheet already there, so each round starts again from the
    // original text.
    w->setStyleSheet(before);
    w->SetSeparatorStyle();
    EXPECT_EQ(w->styleSheet().toStdString(), c.after.toStdString()) << c.draws;
    console->setStyle(nullptr);
  }
  w->setStyleSheet(before);
}

}  // namespace
