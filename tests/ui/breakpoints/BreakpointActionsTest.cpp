// The breakpoint window's actions in the main window with the demo, not
// connected: which are offered for the current records of every kind and
// state, their short and long texts, the selection that moves a comment
// line to code, clicks and double clicks, drops, the menus and the dialogs
// that turn into Break and Trace commands.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestRegex.h"
#include "ui/breakpoints/BreakpointDialog.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/breakpoints/TracepointDialog.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/TreeView.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace tarsus::test {
namespace bpactions {

// The visible actions among the window's 24, by command, in command order.
QList<int> OfferedCommands(CBreakpointWindow* window)
{
  QList<int> offered;
  for (int command = kBPSet; command <= kBPClearAllTP; ++command) {
    for (QAction* action : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
      if (GetCommandIndex(action) == command && action->isVisible() && IsCommandEnabled(command, false))
        offered << command;
  }
  return offered;
}

QString ActionText(CBreakpointWindow* window, int command)
{
  for (QAction* action : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    if (GetCommandIndex(action) == command)
      return action->text();
  return QString();
}

class BreakpointActionsSession : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    Prepare();
    m_window = CMainWindow::Instance()->GetBreakpointWindow();
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(QObject::connect(&m_announcer, SIGNAL(InstSelected(I64)), m_window, SLOT(OnInstSelected(I64))));
    ASSERT_TRUE(QObject::connect(&m_announcer, SIGNAL(SrcLocSelected(CSrcLoc, int)), m_window,
                                 SLOT(OnSrcLocSelected(CSrcLoc, int))));
  }

  static U32 LineStart(const std::string& place)
  {
    const std::string out = GdbBatch(Elf(), {"info line " + place});
    RegexMatch m;
    if (Regex(R"(starts at address (0x[0-9a-f]+))").Search(out, &m))
      return static_cast<U32>(std::stoul(m[1], nullptr, 16));
    ADD_FAILURE() << out;
    return 0;
  }

  static CSrcLoc Line(const QString& text) { return CSrcLoc::FromText(text, false); }

  // The window's focus as the application's focus change tells it.
  void GiveFocus(QWidget* widget)
  {
    QWidget* from = widget ? nullptr : m_window->GetView();
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window, "OnFocusChanged", Q_ARG(QWidget*, from), Q_ARG(QWidget*, widget)));
    ASSERT_EQ(m_window->HasFocus(), widget != nullptr);
  }

  CBreakpointWindow* m_window = nullptr;
  CWindow m_announcer;
};

// Each kind and state offers its own actions; the dialogs and the clear-all
// actions are always there.
TEST_F(BreakpointActionsSession, OfferedActionsFollowKindAndState)
{
  const std::vector<U32> inlined = GdbBreakLocations(Elf(), "inline.h:21");
  ASSERT_EQ(inlined.size(), 2u);
  const U32 line42 = LineStart("main.c:42");
  const U32 line43 = LineStart("main.c:43");
  const U32 tick = Symbol("g_tick");
  Type("Break.SetOnSrc inline.h:21");
  Type(QString("Break.Set 0x%1").arg(line42, 0, 16));
  Type(QString("Break.Set 0x%1").arg(line43, 0, 16));
  Type(QString("Break.Disable 0x%1").arg(line43, 0, 16));
  Type(QString("Break.SetOnData 0x%1").arg(tick, 0, 16));
  Type(QString("Break.SetOnData 0x%1").arg(tick + 4, 0, 16));
  Type(QString("Break.DisableOnData 0x%1").arg(tick + 4, 0, 16));
  Type(QString("Trace.SetPoint TP_OP_START 0x%1").arg(line42, 0, 16));
  Type(QString("Trace.SetPoint TP_OP_STOP 0x%1").arg(line43, 0, 16));
  Type(QString("Trace.DisablePoint 0x%1").arg(line43, 0, 16));
  m_window->Refresh();

  const QList<int> always = {kBPSetDialog, kBPClearAllBP, kBPSetDialogWP, kBPClearAllWP, kBPSetDialogTP,
                             kBPClearAllTP};
  const struct {
    const char* what;
    U32 address;
    QList<int> offered;  // besides the dialogs and the clear-all actions
  } cases[] = {
    {"nothing there", tick + 64, {kBPSet, kBPSetWP, kBPSetStartTP, kBPSetStopTP}},
    {"derived, on", inlined[0], {kBPDisable, kBPEditDialog, kBPSetWP, kBPSetStartTP, kBPSetStopTP}},
    {"address, on, start tracepoint", line42,
     {kBPClear, kBPDisable, kBPEditDialog, kBPSetWP, kBPClearStartTP, kBPDisableStartTP}},
    {"address, disabled, disabled stop tracepoint", line43,
     {kBPClear, kBPEnable, kBPEditDialog, kBPSetWP, kBPClearStopTP, kBPEnableStopTP}},
    {"data, on", tick, {kBPSet, kBPClearWP, kBPDisableWP, kBPEditDialogWP, kBPSetStartTP, kBPSetStopTP}},
    {"data, disabled", tick + 4, {kBPSet, kBPClearWP, kBPEnableWP, kBPEditDialogWP, kBPSetStartTP, kBPSetStopTP}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emit m_announcer.InstSelected(c.address);
    QList<int> expected = c.offered + always;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(OfferedCommands(m_window), expected);
  }
}

// Another window's selection speaks in long texts; the window's own menu
// in short ones, with the actions of the row and the three dialogs.
TEST_F(BreakpointActionsSession, TextsAndContextMenu)
{
  Type("Break.SetOnSrc main.c:42");
  m_window->Refresh();
  emit m_announcer.SrcLocSelected(Line("main.c:42"), 0);
  EXPECT_FALSE(m_window->HasShortTexts());
  EXPECT_EQ(ActionText(m_window, kBPClear), QString("&Clear Breakpoint"));
  EXPECT_EQ(ActionText(m_window, kBPSetStartTP), QString("Set Tracepoint (Start)"));

  m_window->GetView()->setCurrentIndex(m_window->GetView()->model()->index(0, 1));
  QStringList shown;
  QTimer::singleShot(0, [&shown] {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    for (QAction* action : menu->actions())
      shown << (action->isSeparator() ? QString("-") : action->text());
    menu->close();
  });
  m_window->OnContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(m_window->HasShortTexts());
  EXPECT_EQ(ActionText(m_window, kBPClear), QString("&Clear"));
  // A line breakpoint: its own actions, the views, the dialogs, the
  // window's Clear All and the filter bar.
  for (const char* text : {"&Clear", "&Disable", "&Edit...", "View &Disassembly", "Set &Breakpoint...",
                           "Set &Data Breakpoint...", "Set &Tracepoint...", "Clear &All"}) {
    EXPECT_TRUE(shown.contains(text)) << text << " in " << shown.join('|').toStdString();
  }
  // The menu acts on the row's record alone: no tracepoint of the line.
  EXPECT_EQ(shown.count("&Set"), 0) << shown.join('|').toStdString();
}

// The header of an empty window offers the three dialogs.
TEST_F(BreakpointActionsSession, HeaderMenuOfAnEmptyWindow)
{
  ASSERT_TRUE(m_window->IsEmpty());
  QStringList shown;
  QTimer::singleShot(0, [&shown] {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    for (QAction* action : menu->actions())
      shown << action->text();
    menu->close();
  });
  m_window->OnHeaderContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(shown, (QStringList{"Set &Breakpoint...", "Set &Data Breakpoint...", "Set &Tracepoint..."}));
}

// A comment line without unsaved edits makes the next code line current;
// setting there says so.
TEST_F(BreakpointActionsSession, CommentLineGoesToTheNextCodeLine)
{
  Mark();
  emit m_announcer.SrcLocSelected(Line("main.c:39"), 0);
  EXPECT_EQ(m_window->GetCurrentBreakpoint().location.line, 41u);
  EXPECT_EQ(m_window->GetCurrentBreakpoint().state, BP_STATE_OFF);
  ASSERT_TRUE(OfferedCommands(m_window).contains(kBPSet));
  TriggerCommand(kBPSet);
  Settle();
  EXPECT_TRUE(m_window->GetBreakpoint(Line("main.c:41")).IsSourceBreakpoint());
  EXPECT_TRUE(NewLines().contains("Cannot set breakpoint on source location \"main.c:39\". Setting breakpoint on "
                                  "next code line \"main.c:41\" instead."))
      << NewLines().join('\n').toStdString();
}

// Rows answer clicks only while the window has focus; a double click on an
// address row shows its disassembly.
TEST_F(BreakpointActionsSession, ClicksNeedFocus)
{
  const U32 line42 = LineStart("main.c:42");
  Type(QString("Break.Set 0x%1").arg(line42, 0, 16));
  m_window->Refresh();
  emit m_announcer.InstSelected(Symbol("g_tick"));
  const QModelIndex row = m_window->GetView()->model()->index(0, BPC_LOCATION);
  ASSERT_TRUE(row.isValid());
  m_window->OnItemClicked(row);
  EXPECT_NE(m_window->GetCurrentBreakpoint().address, U64(line42)) << "no focus, no change";

  QList<I64> announced;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(m_window, &CWindow::InstSelected, &scope, [&announced](I64 a) { announced << a; });
  GiveFocus(m_window->GetView());
  m_window->OnItemClicked(row);
  EXPECT_EQ(m_window->GetCurrentBreakpoint().address, U64(line42));
  EXPECT_TRUE(announced.contains(line42));
  Mark();
  m_window->OnItemDoubleClicked(row);
  Settle();
  EXPECT_TRUE(NewLines().join('\n').contains("View.Disassembly")) << NewLines().join('\n').toStdString();
  GiveFocus(nullptr);
}

// A dropped location text sets a code breakpoint, a dropped variable a data
// breakpoint on any access.
TEST_F(BreakpointActionsSession, DropsSetBreakpoints)
{
  const struct {
    const char* text;
    std::function<bool(CBreakpointWindow*)> set;
  } cases[] = {
    {"main.c:42", [](CBreakpointWindow* w) { return w->GetBreakpoint(Line("main.c:42")).IsSourceBreakpoint(); }},
    {"g_tick",
     [](CBreakpointWindow* w) {
       const QList<DataBreakpointRecord> all = w->GetAllDataBreakpoints();
       return all.size() == 1 && all[0].AccessType == AT_READ_WRITE && all[0].AccessSize == AW_ANY &&
              all[0].GetSymbolText() == "g_tick";
     }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QMimeData data;
    data.setText(c.text);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    m_window->OnDragDrop(&drop);
    Settle();
    m_window->Refresh();
    EXPECT_TRUE(c.set(m_window));
  }
}

// Accepting the properties unchanged schedules nothing but runs Break.Edit;
// the Set/Clear dialog toggles; a tracepoint location that names nothing
// runs no command.
TEST_F(BreakpointActionsSession, DialogsRunCommands)
{
  Type("Break.SetOnSrc main.c:42");
  m_window->Refresh();
  emit m_announcer.SrcLocSelected(Line("main.c:42"), 0);
  TakeJobs();
  Mark();
  {
    ModalAnswer<CBreakpointDialog> accept([](CBreakpointDialog* dialog) { dialog->accept(); });
    TriggerCommand(kBPEditDialog);
    Settle();
    EXPECT_EQ(accept.Shown(), 1);
  }
  const std::vector<U32> jobs = TakeJobs();
  EXPECT_EQ(Count(jobs, JT_SET_BP) + Count(jobs, JT_SET_BPS), 0);
  EXPECT_TRUE(NewLines().join('\n').contains("Break.Edit")) << NewLines().join('\n').toStdString();

  const auto toggle = [this](const QString& text) {
    QString okText;
    ModalAnswer<CInputDialog> answer([&okText, text](CInputDialog* dialog) {
      dialog->GetLineEdit()->setText(text);
      QPushButton* ok = dialog->GetButtonBox()->button(QDialogButtonBox::Ok);
      okText = ok->isEnabled() ? ok->text() : QString();
      dialog->accept();
    });
    TriggerCommand(kBPSetDialog);
    Settle();
    m_window->Refresh();
    return okText;
  };
  EXPECT_EQ(toggle("main.c:42"), QString("Clear"));
  EXPECT_FALSE(m_window->GetBreakpoint(Line("main.c:42")).NamesBreakpoint());
  EXPECT_EQ(toggle("main.c:42"), QString("Set"));
  EXPECT_TRUE(m_window->GetBreakpoint(Line("main.c:42")).IsSourceBreakpoint());
  EXPECT_EQ(toggle("no_such_place"), QString());

  Mark();
  {
    ModalAnswer<CTracepointDialog> answer([](CTracepointDialog* dialog) {
      dialog->findChild<QLineEdit*>("lineEditLocation")->setText("no_such_place");
      dialog->accept();
    });
    TriggerCommand(kBPSetDialogTP);
    Settle();
  }
  EXPECT_FALSE(NewLines().join('\n').contains("Trace.SetPoint")) << NewLines().join('\n').toStdString();
  EXPECT_TRUE(m_window->GetTracepoints().isEmpty());
}

}  // namespace bpactions
}  // namespace tarsus::test
