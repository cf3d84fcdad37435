// The main window's form against its tables (data/MainForm.txt): the form
// alone on a bare QMainWindow and the live main window after its build,
// property by property; the linking of its actions to the command records,
// the panels in the Debug tool bar, and the hot keys the window answers.
#include "commands/ActionLinking.h"
#include "tests/support/Missing.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/Icons.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolBar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "ui_ConnectPanel.h"
#include "ui_MainWindow.h"
#include "ui_ResetPanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <QWidgetAction>

#include "tests/support/QStringPrinters.h"

#include <map>
#include <ostream>

namespace {

// One "action" line of the tables. A "-" as icon means no icon; a "-" as iconText means the text
// Qt derives by itself. The flags name what differs from the default, such as "disabled", "hidden"
// or "checkable".
struct FormActionRow {
  QString name, text, icon, iconText;
  QSet<QString> flags;
};
// Shared by three kinds of line. Menus fill title, icon and entries, tool bars title and entries,
// docks title, area and extra, where extra is the object name of the dock's content widget. Fields
// a kind does not use stay empty.
struct FormListRow {
  QString name, title, icon, area, extra;
  QStringList entries;
};
// The vectors keep the order of the file. For tool bars and docks that order is part of the check,
// because they are compared with the window's by index.
struct FormTables {
  std::vector<FormActionRow> actions;
  std::vector<FormListRow> menus, toolBars, docks;
};

// Splits a line at its first blank into the kind and the rest, and the rest at "|" into trimmed
// fields. For example "menu menuX | Title | - | actionA - >menuB" gives a menu named menuX without
// an icon and with three entries.
FormTables ReadFormTables()
{
  FormTables t;
  QFile file(QStringLiteral(TARSUS_MAIN_FORM_DATA));
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value. If the file
  // does not open, the tables stay empty and the row counts checked later fail as well.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << TARSUS_MAIN_FORM_DATA;
  QTextStream in(&file);
  // Set before the first read; otherwise the stream would decode the file with the codec of the
  // machine's locale.
  in.setCodec("UTF-8");
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    const int space = line.indexOf(' ');
    const QString kind = line.left(space);
    QStringList f = line.mid(space + 1).split('|');
    for (QString& s : f)
      s = s.trimmed();
    // Lines may leave out trailing fields. Padding to five makes f[4] valid for each kind below.
    while (f.size() < 5)
      f << QString();
    if (kind == "action") {
      t.actions.push_back({f[0], f[1], f[2], f[3], {}});
      for (const QString& flag : f[4].split(' ', Qt::SkipEmptyParts))
        t.actions.back().flags.insert(flag);
    } else if (kind == "menu") {
      // The values follow the member order of FormListRow, with empty braces for the area and
      // extra that a menu lacks.
      t.menus.push_back({f[0], f[1], f[2], {}, {}, f[3].split(' ', Qt::SkipEmptyParts)});
    } else if (kind == "toolbar") {
      t.toolBars.push_back({f[0], f[1], {}, {}, {}, f[2].split(' ', Qt::SkipEmptyParts)});
    } else if (kind == "dock") {
      t.docks.push_back({f[0], f[1], {}, f[2], f[3], {}});
    }
  }
  return t;
}

// The file is read on the first call and kept, so references to rows stay valid until the program
// ends.
const FormTables& Tables()
{
  static const FormTables tables = ReadFormTables();
  return tables;
}

// The icon shows the resource image of that file at its natural size.
bool FormIconIs(const QIcon& icon, const QString& file)
{
  const QImage expected = QPixmap(":/Resources/Icons/" + file).toImage();
  // Ruled out first, so that an icon without an image and a resource that was not found can't pass
  // as equal.
  if (icon.isNull() || icon.availableSizes().isEmpty() || expected.isNull())
    return false;
  // Both images are brought to one format, since images with the same pixels in different formats
  // may compare as unequal.
  return icon.pixmap(expected.size()).toImage().convertToFormat(expected.format()) == expected;
}

bool FormIconPresent(const QIcon& icon)
{
  // An icon built from a file that can't be found is not null but offers no sizes, so isNull()
  // alone would not tell.
  return !icon.isNull() && !icon.availableSizes().isEmpty() && !icon.pixmap(icon.availableSizes().first()).isNull();
}

// The icon text Qt derives from a text when none is set.
QString FormDerivedIconText(const QString& text)
{
  // Qt drops the mnemonic mark and the dots: "&Open..." gives "Open". Asking a real action avoids
  // copying that rule here.
  QAction probe(nullptr);
  probe.setText(text);
  return probe.iconText();
}

// A list's entries as the tables write them: "-" separator, ">menu" submenu,
// "[Panel]" an embedded widget, else the action's object name.
QStringList FormEntries(const QWidget* owner, const QList<QAction*>& actions)
{
  QStringList entries;
  for (const QAction* a : actions) {
    // The order of these tests matters. A submenu's action can have an object name of its own, as
    // the panels' menus do, and must still be listed by its menu.
    if (a->isSeparator())
      entries << "-";
    else if (a->menu())
      entries << ">" + a->menu()->objectName();
    else if (auto* bar = qobject_cast<const QToolBar*>(owner); bar && bar->widgetForAction(const_cast<QAction*>(a)) &&
             qobject_cast<const QWidgetAction*>(a))
      entries << "[" + bar->widgetForAction(const_cast<QAction*>(a))->objectName() + "]";
    else
      entries << a->objectName();
  }
  return entries;
}

// Each action of the tables on the window, property by property.
// stateToo: enabled and visible as the form leaves them (the live window's
// action states belong to UpdateActions).
void CheckFormActions(const QMainWindow* w, bool stateToo)
{
  // Totals over all rows. They guard the tables themselves: a row or flag lost from the file would
  // otherwise just mean one check less.
  int icons = 0, disabled = 0, checkable = 0, hidden = 0;
  for (const FormActionRow& row : Tables().actions) {
    SCOPED_TRACE(row.name.toStdString());
    // Searches direct children, so that an action of the same name inside a dock window is not
    // taken for the form's.
    auto* a = w->findChild<QAction*>(row.name, Qt::FindDirectChildrenOnly);
    // Leaves this helper at the first action not found; the calling test itself carries on.
    ASSERT_TRUE(a);
    // UpdateActions owns the full-screen action's text on the live window.
    if (stateToo || row.name != "actionWindowShowFullScreen") {
      EXPECT_EQ(a->text(), row.text);
    }
    // The expected value is derived from the table's text and not from the action's present one.
    EXPECT_EQ(a->iconText(), row.iconText == "-" ? FormDerivedIconText(row.text) : row.iconText);
    if (row.icon == "-")
      EXPECT_TRUE(a->icon().isNull());
    else
      EXPECT_TRUE(FormIconIs(a->icon(), row.icon)) << row.icon.toStdString();
    // Adds 1 or 0, as do the other counters.
    icons += FormIconPresent(a->icon());
    EXPECT_EQ(a->isCheckable(), row.flags.contains("checkable"));
    // On the live window the Debug perspective checks the entries of the bars it shows.
    if (stateToo) {
      EXPECT_FALSE(a->isChecked());
    }
    checkable += a->isCheckable();
    // The flag is an exception to the default, so its presence means the icon is not shown in
    // menus.
    EXPECT_EQ(a->isIconVisibleInMenu(), !row.flags.contains("noIconInMenu"));
    // Without a flag the context is Qt's default, the window. If a row had both flags,
    // "appShortcut" would win.
    const Qt::ShortcutContext context = row.flags.contains("appShortcut")     ? Qt::ApplicationShortcut
                                        : row.flags.contains("childShortcut") ? Qt::WidgetWithChildrenShortcut
                                                                              : Qt::WindowShortcut;
    EXPECT_EQ(a->shortcutContext(), context);
    EXPECT_EQ(a->menuRole(), row.flags.contains("noMenuRole") ? QAction::NoRole : QAction::TextHeuristicRole);
    EXPECT_EQ(a->parent(), w);
    if (stateToo) {
      EXPECT_EQ(a->isEnabled(), !row.flags.contains("disabled"));
      EXPECT_EQ(a->isVisible(), !row.flags.contains("hidden"));
      disabled += !a->isEnabled();
      hidden += !a->isVisible();
    }
  }
  EXPECT_EQ(Tables().actions.size(), 204u);
  EXPECT_EQ(icons, 124);
  EXPECT_EQ(checkable, 6);
  if (stateToo) {
    EXPECT_EQ(disabled, 46);
    EXPECT_EQ(hidden, 1);
  }
}

// Menus with their titles, icons and entries; the live window's panel menus
// carry their own menu actions, by the names given to them.
void CheckFormMenus(const QMainWindow* w, const std::map<QString, QStringList>& replaced = {})
{
  const QStringList top = {"menuFile", "menuView", "menuFind", "menu_Debug", "menuTools", "menuWindow", "menu_Help"};
  // Builds the expected text as ">menuFile >menuView ...", the form in which FormEntries() writes
  // submenus, so the order in the menu bar is checked as well.
  EXPECT_EQ(FormEntries(w->menuBar(), w->menuBar()->actions()).join(' '), ">" + top.join(" >"));
  EXPECT_EQ(Tables().menus.size(), 14u);
  for (const FormListRow& row : Tables().menus) {
    SCOPED_TRACE(row.name.toStdString());
    // Searches the whole tree, unlike the search for actions: submenus are children of other menus
    // and not of the window.
    auto* menu = w->findChild<QMenu*>(row.name);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), row.title);
    if (row.icon == "-")
      EXPECT_TRUE(menu->icon().isNull());
    else
      EXPECT_TRUE(FormIconIs(menu->icon(), row.icon));
    const auto it = replaced.find(row.name);
    // A menu listed in the replaced map is held against the entries given there, any other against
    // its row in the tables.
    EXPECT_EQ(FormEntries(menu, menu->actions()), it == replaced.end() ? row.entries : it->second);
    QObject* parent = menu->parent();
    // The seven top menus belong to the menu bar; the rest must have a menu as parent.
    EXPECT_TRUE(top.contains(row.name) ? parent == w->menuBar() : qobject_cast<QMenu*>(parent) != nullptr);
  }
}

// Returns an empty row for an unknown name. It is static so that the returned reference stays
// valid.
const FormListRow& FindFormMenuRow(const QString& name)
{
  for (const FormListRow& row : Tables().menus) {
    if (row.name == name)
      return row;
  }
  static const FormListRow none{};
  return none;
}

const FormListRow& FindFormToolBarRow(const QString& name)
{
  for (const FormListRow& row : Tables().toolBars) {
    if (row.name == name)
      return row;
  }
  static const FormListRow none{};
  return none;
}

void CheckFormToolBars(const QMainWindow* w, const std::map<QString, QStringList>& replaced)
{
  // Taken in the order findChildren() returns them, so the tool bar lines of the tables have to
  // stand in that same order.
  const QList<CToolBar*> bars = w->findChildren<CToolBar*>(QString(), Qt::FindDirectChildrenOnly);
  // Asserted, not just expected, because the loop uses the row number as index into this list.
  ASSERT_EQ(bars.size(), 4);
  for (size_t i = 0; i < Tables().toolBars.size(); ++i) {
    const FormListRow& row = Tables().toolBars[i];
    SCOPED_TRACE(row.name.toStdString());
    CToolBar* bar = bars[int(i)];
    EXPECT_EQ(bar->objectName(), row.name);
    EXPECT_EQ(bar->windowTitle(), row.title);
    EXPECT_EQ(bar->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    EXPECT_EQ(w->toolBarArea(bar), Qt::TopToolBarArea);
    // Entries the build changes later are given as "*".
    const auto it = replaced.find(row.name);
    if (it == replaced.end()) {
      EXPECT_EQ(FormEntries(bar, bar->actions()), row.entries);
    }
    else if (it->second != QStringList("*")) {
      EXPECT_EQ(FormEntries(bar, bar->actions()), it->second);
    }
  }
  // The tables have no column for tool tips, so this one is checked by name.
  EXPECT_EQ(w->findChild<CToolBar*>("toolBarBreakpoints")->toolTip(), "Clears All Breakpoints");
}

void CheckFormDocks(const QMainWindow* w)
{
  const QList<CDockWindow*> docks = w->findChildren<CDockWindow*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(docks.size(), 19);
  const std::map<QString, Qt::DockWidgetArea> areas = {
    {"left", Qt::LeftDockWidgetArea}, {"right", Qt::RightDockWidgetArea}, {"bottom", Qt::BottomDockWidgetArea}};
  for (size_t i = 0; i < Tables().docks.size(); ++i) {
    const FormListRow& row = Tables().docks[i];
    SCOPED_TRACE(row.name.toStdString());
    CDockWindow* dock = docks[int(i)];
    EXPECT_EQ(dock->objectName(), row.name);
    EXPECT_EQ(dock->windowTitle(), row.title);
    EXPECT_EQ(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    // at() throws for an area word that is not in the map, so a misspelt table entry ends the test
    // as a failure and does not pass as some default area.
    EXPECT_EQ(w->dockWidgetArea(dock), areas.at(row.area));
    EXPECT_EQ(dock->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(dock->styleSheet().startsWith("QDockWidget::close-button {icon-size:10px;"));
    // The next line reads through this pointer, so a dock without content must stop the check
    // here.
    ASSERT_TRUE(dock->widget());
    EXPECT_EQ(dock->widget()->objectName(), row.extra);
  }
}

// ---- The form alone ----

TEST(MainForm, BareFormEqualsItsTables)
{
  // Called before setupUi() so that the image files are there both for the form's icons and for
  // the images they are compared with.
  InitIconResources();
  QMainWindow w;
  Ui_MainWindow form;
  form.setupUi(&w);
  EXPECT_EQ(w.objectName(), "MainWindow");
  EXPECT_EQ(w.size(), QSize(752, 560));
  EXPECT_EQ(w.windowModality(), Qt::NonModal);
  EXPECT_EQ(w.contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_TRUE(FormIconIs(w.windowIcon(), "magnifier-32.png"));
  EXPECT_EQ(w.windowTitle(), "Tarsus - The Kestrel Debugger");
  EXPECT_EQ(w.styleSheet().split('\n').size(), 6);
  EXPECT_TRUE(w.styleSheet().endsWith("QTabWidget::tab-bar{left:0px;}"));
  EXPECT_TRUE(w.isAnimated());
  EXPECT_TRUE(w.documentMode());
  EXPECT_EQ(w.tabShape(), QTabWidget::Triangular);
  EXPECT_TRUE(w.isDockNestingEnabled());
  // The sum of Qt's flags for animated docks (1), nested docks (2) and tabbed docks (4).
  EXPECT_EQ(int(w.dockOptions()), 7);
  ASSERT_TRUE(w.centralWidget());
  EXPECT_EQ(w.centralWidget()->objectName(), "centralwidget");
  auto* grid = qobject_cast<QGridLayout*>(w.centralWidget()->layout());
  ASSERT_TRUE(grid);
  // The form supplies the central layout but puts nothing into it.
  EXPECT_EQ(grid->count(), 0);
  EXPECT_EQ(grid->spacing(), 0);
  EXPECT_EQ(grid->contentsMargins(), QMargins());
  EXPECT_EQ(w.statusBar()->objectName(), "statusbar");

  // Enabled and visible states are included here, as no command update has touched the actions of
  // a bare form.
  CheckFormActions(&w, true);
  CheckFormMenus(&w);
  CheckFormToolBars(&w, {});
  CheckFormDocks(&w);
}

// ---- The live window ----

class MainFormLive : public TypedConsoleSession {
protected:
  static CMainWindow* Window() { return CMainWindow::Instance(); }

  // Shows the window and delivers events until its first-show work is done. The hot key tests need
  // this state, and messages written during it can be collected by a QtMessages object made before
  // the call.
  static void ShowPastFirstShow(CMainWindow* window)
  {
    // Set up before show(): a modal dialog opened during the first show would otherwise block the
    // test, as there is nobody to close it.
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    window->show();
    // Bounded by rounds, each lasting 10 ms at most, so a first show that does not finish ends in
    // the assertion below.
    for (int round = 0; round < 30000 && !window->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(window->IsFirstShowDone());
    // Shortcuts and keyboard focus work in the active window, and the tests can't rely on the
    // desktop to activate it.
    QApplication::setActiveWindow(window);
  }
};

TEST_F(MainFormLive, WindowAfterItsBuildKeepsTheForm)
{
  CMainWindow* w = Window();
  CheckFormActions(w, false);
  // The View menu's first four separators carry section titles (unnamed
  // entries here); the memory and register entries open submenus.
  QStringList view;
  // The count looks at the entries collected so far: the first four "-" become empty strings, and
  // from the fifth on they stay "-".
  for (const QString& entry : FindFormMenuRow("menuView").entries)
    view << (entry == "-" && view.count("") < 4 ? QString("") : entry);
  // Turns "actionWindowShowMemory" into ">menuViewMemory", and the register entry likewise. The
  // tool bar's entries get the same treatment below.
  view.replaceInStrings(QRegularExpression("^actionWindowShow(Memory|Registers)$"), ">menuView\\1");
  QStringList viewBar = FindFormToolBarRow("toolBarView").entries;
  viewBar.replaceInStrings(QRegularExpression("^actionWindowShow(Memory|Registers)$"), ">menuView\\1");
  CheckFormMenus(w, {{"menuView", view}});
  // The panels stand before the connect and step commands; the
  // Breakpoints bar is refilled later in the build.
  CheckFormToolBars(w, {{"toolBarDebug",
                         {"[ConnectPanel]", "actionDebugStop", "actionDebugContinue", "actionDebugHalt",
                          "[ResetPanel]", "actionDebugStepOver", "actionDebugStepInto", "actionDebugStepOut"}},
                        {"toolBarBreakpoints", {"*"}},
                        {"toolBarView", viewBar}});
  EXPECT_EQ(w->statusBar(), CStatusBar::Instance());
  EXPECT_FALSE(w->statusBar()->isSizeGripEnabled());
  EXPECT_EQ(w->locale().language(), QLocale::English);
  // Both are checked because a widget's locale and the program's default locale are set
  // independently.
  EXPECT_EQ(QLocale().language(), QLocale::English);
  EXPECT_TRUE(FormIconIs(w->windowIcon(), "magnifier-32.png"));
  EXPECT_EQ(QCoreApplication::organizationName(), "Varnell");
  EXPECT_EQ(QCoreApplication::applicationName(), "Tarsus");
}

TEST_F(MainFormLive, PanelsSitInTheDebugToolBarWithTheirMenus)
{
  CMainWindow* w = Window();
  Ui_MainWindow* form = w->GetForm();
  QToolBar* bar = form->toolBarDebug;
  const QList<QAction*> actions = bar->actions();
  // Here "before" is the action that the panel stands directly in front of, and "button" is the
  // panel's main button next to the one that opens the menu.
  struct Panel {
    const char* name;
    QAction* before;
    QMenu* menu;
    const char* menuActionName;
    int command;
    QToolButton* button;
  };
  for (const Panel& p : {Panel{"ResetPanel", form->actionDebugStepOver, form->menuReset, "actionDebugReset",
                               kDebugReset, w->GetResetButton()},
                         Panel{"ConnectPanel", form->actionDebugStop, form->menuConnect, "actionDebugStart",
                               kDebugStart, w->GetConnectButton()}}) {
    SCOPED_TRACE(p.name);
    const int at = actions.indexOf(p.before);
    // Covers an action that is not in the bar (-1) as well as one in first place (0); in both
    // cases there is no entry at - 1 to look at.
    ASSERT_GT(at, 0);
    QWidget* panel = bar->widgetForAction(actions[at - 1]);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectName(), p.name);
    EXPECT_EQ(panel->parentWidget(), bar);
    EXPECT_EQ(panel->maximumSize(), QSize(98, 22));
    EXPECT_TRUE(p.button && p.button->parentWidget() == panel);
    // One side is made a QString so that the names are compared by content and not by address.
    auto* menuButton = panel->findChild<QToolButton*>(QString(p.name == QString("ResetPanel") ? "buttonResetMenu"
                                                                                             : "buttonConnectMenu"));
    ASSERT_TRUE(menuButton);
    EXPECT_EQ(menuButton->menu(), p.menu);
    EXPECT_EQ(menuButton->popupMode(), QToolButton::InstantPopup);
    // Neither button takes the focus, so a click on the panel leaves it where the user was
    // working.
    EXPECT_EQ(menuButton->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p.button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p.menu->menuAction()->objectName(), p.menuActionName);
    // Checked in both directions, from the record to its action and from the action back to its
    // record.
    EXPECT_EQ(GetCommandAction(p.command), p.menu->menuAction());
    EXPECT_EQ(GetCommandIndex(p.menu->menuAction()), p.command);
  }
}

// The panels' menu buttons hide the style's own arrow without naming an image
// file to read: an empty image address made Qt warn at each panel's first paint.
TEST(MainFormPanels, MenuButtonsPaintWithoutAnImageFileWarning)
{
  // Created first, so that messages written while the panels are set up are collected too.
  QtMessages messages;
  QWidget connect, reset;
  // The form object may be a temporary: the widgets it creates belong to the panel and outlive it.
  Ui_ConnectPanel().setupUi(&connect);
  Ui_ResetPanel().setupUi(&reset);
  QMenu menu;
  for (QWidget* panel : {&connect, &reset}) {
    // With a menu attached the style has an arrow to draw, the part whose painting is tested here.
    for (QToolButton* button : panel->findChildren<QToolButton*>())
      button->setMenu(&menu);
    panel->show();
    // Renders the panel at once, without waiting for the event loop to deliver a paint event.
    panel->grab();
  }
  EXPECT_TRUE(QtMessages::Texts().filter("No file name specified").isEmpty())
      << QtMessages::Texts().join('\n').toStdString();
}

TEST_F(MainFormLive, LinkingGivesTheRecordsTextsAndOneActionPerRecord)
{
  CMainWindow* w = Window();
  Ui_MainWindow* form = w->GetForm();
  EXPECT_EQ(form->actionFileOpen->toolTip(), "Open document (Ctrl+O)");
  const int callGraph = GetCommandIndex(form->actionViewCallGraph);
  ASSERT_GE(callGraph, 0);
  // The record writes the name with a capital L that the form's action does not have, and still
  // the two are linked. The lookup can therefore not depend on an exact match of case.
  EXPECT_EQ(GetCommandRecord(callGraph).ActionName, "actionViewCalLGraph");
  EXPECT_EQ(GetCommandAction(callGraph), form->actionViewCallGraph);
  for (QAction* a : {form->actionFileSaveAll, form->actionFileCloseAllUnedited, form->actionEditSysVar,
                     form->actionWindowShowRegisters, form->actionWindowShowMemory, form->actionHelpAbout})
    EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
  EXPECT_EQ(form->actionNewMemoryWindow->shortcut(), QKeySequence("Alt+Shift+M"));
  EXPECT_EQ(form->actionNewMemoryWindow->toolTip(), "Adds a new memory window");
  EXPECT_EQ(form->actionNewRegisterWindow->statusTip(), "Add Item");

  // 201 of the form's actions find a record; each record has one action.
  int linked = 0;
  for (const FormActionRow& row : Tables().actions)
    linked += GetCommandIndex(w->findChild<QAction*>(row.name, Qt::FindDirectChildrenOnly)) >= 0;
  // Of the 204 rows three remain without a record; the test of the first show expects exactly
  // those to be reported.
  EXPECT_EQ(linked, 201);
  QList<QAction*> own = w->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
  // The panels' menu actions belong to their menus and not to the window, so the search for direct
  // children does not find them.
  own << form->menuConnect->menuAction() << form->menuReset->menuAction();
  // Collects action names under their record number. A record claimed by two actions then has two
  // names, and the message shows which.
  std::map<int, QStringList> byRecord;
  for (QAction* a : own)
    if (GetCommandIndex(a) >= 0)
      byRecord[GetCommandIndex(a)] << a->objectName();
  for (const auto& [record, names] : byRecord) {
    EXPECT_EQ(names.size(), 1) << names.join(", ").toStdString();
  }
  // The opposite direction: a record that names an action must have one linked to it.
  for (int n = 0; n < COMMAND_COUNT; ++n)
    if (!GetCommandRecord(n).ActionName.isEmpty()) {
      EXPECT_TRUE(GetCommandAction(n)) << GetCommandRecord(n).ActionName.toStdString();
    }
}

TEST_F(MainFormLive, WindowAnswersTheFormsHotKeysButNotTheCopyKey)
{
  CMainWindow* w = Window();
  Ui_MainWindow* form = w->GetForm();
  // Actions of the form that must not be in the window's own action list, the Copy command among
  // them.
  const QStringList excluded = {
    "actionBreakSetOnData", "actionBreakClearOnData", "actionBreakEnableOnData", "actionBreakDisableOnData",
    "actionBreakClearAllOnData", "actionBreakSetOnSymbol", "actionBreakClearOnSymbol", "actionBreakEnableOnSymbol",
    "actionBreakDisableOnSymbol", "actionDebugAttach", "actionDebugAttachHalt", "actionDebugDownloadReset",
    "actionDebugResetHalt", "actionDebugResetBreakAtSymbol", "actionDebugResetRun", "actionEditCopy",
    "actionExecConnect", "actionExecReset", "actionExecDownload", "actionExportDisassembly",
    "actionFileExportDisassembly", "actionNewMemoryWindow", "actionNewRegisterWindow", "actionProjSetSWO",
    "actionSetKestrelScript", "actionSetKestrelLogFile", "actionWatchDialog"};
  ASSERT_EQ(excluded.size(), 27);
  QStringList expected;
  for (const FormActionRow& row : Tables().actions)
    if (!excluded.contains(row.name))
      expected << row.name;
  // These two are the menu actions of the Connect and Reset panels. They are named during the
  // build and so have no row in the tables.
  expected << "actionDebugStart" << "actionDebugReset";
  QStringList listed;
  for (QAction* a : w->actions())
    listed << a->objectName();
  // A name listed twice would show up neither as missing nor as extra, so duplicates are looked
  // for separately.
  EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size());
  QStringList missing, extra;
  for (const QString& name : expected)
    if (!listed.contains(name))
      missing << name;
  for (const QString& name : listed)
    if (!expected.contains(name))
      extra << name;
  EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
  EXPECT_TRUE(extra.isEmpty()) << extra.join(' ').toStdString();
  // Those other windows put into their context menus come last.
  const QList<QAction*> all = w->actions();
  QStringList tail;
  // Walks the last six entries in order, which are the ones compared with the text below.
  for (int i = all.size() - 6; i < all.size(); ++i)
    tail << all[i]->objectName();
  EXPECT_EQ(tail.join(' '), "actionViewSource actionViewDisassembly actionWatchAdd actionDataGraphAdd "
                            "actionWatchInsert actionWatchRemove");

  // Ctrl+C reaches the focused widget as a key press, not the copy command.
  ShowPastFirstShow(w);
  auto* edit = new QPlainTextEdit(w->centralWidget());
  edit->setPlainText("copied text");
  edit->show();
  edit->setFocus();
  edit->selectAll();
  int copies = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(form->actionEditCopy, &QAction::triggered, &scope, [&copies] { ++copies; });
  // If Copy were among the window's actions, its shortcut would take the key and the counter would
  // go up. Instead the editor handles the key itself and fills the clipboard.
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 0);
  EXPECT_EQ(QApplication::clipboard()->text(), "copied text");
  // The editor's parent is the main window, so it would otherwise stay there after this test.
  delete edit;
}

TEST_F(MainFormLive, FirstShowReportsTheThreeUnlinkedNamesSorted)
{
  QtMessages messages;
  ShowPastFirstShow(Window());
  QStringList reported;
  for (const QString& text : QtMessages::Texts())
    if (text.startsWith("Unknown GUI action could not be linked: "))
      reported << text.mid(text.indexOf(": ") + 2);
  // The lists are compared as they are, so the sorted order is part of the check.
  EXPECT_EQ(reported, QStringList({"actionExportDisassembly", "actionNewMemoryWindow", "actionNewRegisterWindow"}));
}

// ---- Hot keys ----

// Catches the shortcut events of the main window's actions: which action a
// key reached and whether Qt found it ambiguous. Only the F5 actions run.
class FormShortcutProbe : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() != QEvent::Shortcut)
      return false;
    // The cast relies on the filter being installed on actions and on nothing else.
    auto* action = static_cast<QAction*>(watched);
    hits << action->objectName() + (static_cast<QShortcutEvent*>(event)->isAmbiguous() ? "?" : "");
    // Returning true swallows the event, so the action is recorded but not triggered. Names in
    // letRun pass through and run their command.
    return !letRun.contains(action->objectName());
  }
  // Object names in the order of arrival, with a "?" behind those whose key Qt found ambiguous.
  QStringList hits;
  QSet<QString> letRun;
};

// The entries with a hot key of every menu of the menu bar, submenus included.
QList<QAction*> FormMenuShortcutActions(QMenu* menu)
{
  QList<QAction*> found;
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      // A submenu's own action can have a key as well, so it is collected before the submenu's
      // entries.
      if (!a->shortcut().isEmpty())
        found << a;
      found << FormMenuShortcutActions(a->menu());
    } else if (!a->isSeparator() && !a->shortcut().isEmpty()) {
      found << a;
    }
  }
  return found;
}

TEST_F(MainFormLive, EveryMenuHotKeyRunsItsCommandAlone)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMainWindow* w = Window();
  QtMessages messages;
  ShowPastFirstShow(w);
  Prepare();
  // Holds the actions whose key has not been tried yet. Each state of the session takes out those
  // it enables, and by the end the list must be empty.
  QList<QAction*> pending;
  for (QAction* top : w->menuBar()->actions())
    pending << FormMenuShortcutActions(top->menu());
  ASSERT_FALSE(pending.isEmpty());

  FormShortcutProbe probe;
  for (QAction* a : pending)
    a->installEventFilter(&probe);
  // Every enabled one in the state at hand: each key reaches its action alone.
  auto pressEnabled = [&](const char* state) {
    // UpdateActions() would set the enabled states anew and undo what was enabled by hand for the
    // last round.
    if (QString(state) != "enabled by hand")
      w->UpdateActions();
    // Runs over a copy, because the loop removes entries from the list itself.
    for (QAction* a : QList<QAction*>(pending)) {
      // F5 belongs to two actions, start and continue, and is tried separately below. Disabled
      // actions wait for a later state, as Qt passes them no shortcut.
      if (!a->isEnabled() || a->shortcut() == QKeySequence(Qt::Key_F5))
        continue;
      probe.hits.clear();
      QApplication::setActiveWindow(w);
      // Moves the focus to the window itself, so that no editor inside it can take the key first.
      w->setFocus();
      QTest::keySequence(w, a->shortcut());
      // Requires a single hit without the "?" mark: neither a second action nor an ambiguous key
      // is accepted.
      EXPECT_EQ(probe.hits, QStringList(a->objectName())) << state << ": " << a->shortcut().toString().toStdString();
      pending.removeAll(a);
    }
  };
  pressEnabled("disconnected");

  // F5 starts the session while disconnected and continues it once halted.
  Ui_MainWindow* form = w->GetForm();
  probe.letRun = {"actionDebugStart", "actionDebugContinue"};
  probe.hits.clear();
  QTest::keyClick(w, Qt::Key_F5);
  // As a typed Debug.Start: the run to main follows the reset.
  Settle();
  // Being halted is not enough: jobs still scheduled could change the state again while the next
  // keys are tried.
  WaitUntil([] {
    CDevice* d = CDevice::Instance();
    return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
  });
  EXPECT_EQ(probe.hits, QStringList("actionDebugStart"));
  ASSERT_TRUE(CDevice::Instance()->Connected);
  // Taken out by hand, since pressEnabled() skips whatever has F5 as its key.
  pending.removeAll(form->menuConnect->menuAction());

  pressEnabled("halted");
  probe.hits.clear();
  // Brings the enabled states in line with the halted target. The two checks that follow make sure
  // that just one of the F5 actions can answer.
  w->UpdateActions();
  ASSERT_TRUE(form->actionDebugContinue->isEnabled());
  ASSERT_FALSE(form->menuConnect->menuAction()->isEnabled());
  QApplication::setActiveWindow(w);
  QTest::keyClick(w, Qt::Key_F5);
  // As a typed Debug.Start: the run to main follows the reset.
  Settle();
  WaitUntil([] { return !CDevice::Instance()->Halted; });
  EXPECT_EQ(probe.hits, QStringList("actionDebugContinue"));
  EXPECT_FALSE(CDevice::Instance()->Halted);
  pending.removeAll(form->actionDebugContinue);
  pressEnabled("running");

  // What no state of this session enables (File.Save wants an edited
  // document) is enabled by hand for its key.
  for (QAction* a : QList<QAction*>(pending))
    a->setEnabled(true);
  pressEnabled("enabled by hand");
  EXPECT_TRUE(pending.isEmpty());
  for (const QString& text : QtMessages::Texts())
    EXPECT_FALSE(text.contains("Ambiguous shortcut overload")) << text.toStdString();
  // Ends the run that the second F5 began, so the test leaves the target halted.
  Type("Debug.Halt");
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
}

// The source window's own actions take over their records from the main
// window's stand-ins; in the focused source window their keys reach them
// once, with no other action of the main window claiming the key.
TEST_F(MainFormLive, SourceWindowHotKeysReachItsActionsOnce)
{
  CMainWindow* w = Window();
  QtMessages messages;
  ShowPastFirstShow(w);
  CSourceWindow* source = w->GetSourceWindow();
  ASSERT_NE(source, nullptr);
  QTemporaryDir dir;
  for (const char* name : {"one.c", "two.c"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("int x;\n");
  }
  source->Open(dir.filePath("one.c"));
  // Appended, so that the first file stays open and there is another document to switch to.
  source->Open(dir.filePath("two.c"), DOC_OPEN_APPEND);

  FormShortcutProbe probe;
  // Showing the next document really runs; expanding the lines is recorded and then swallowed.
  probe.letRun = {"actionSrcShowNextDocument"};
  const struct {
    int command;
    const char* name;
    const char* key;
  } keys[] = {{kSrcShowNextDocument, "actionSrcShowNextDocument", "Ctrl+Tab"},
              {kSrcExpandAllLines, "actionSrcExpandAllLines", "Alt++"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    auto* action = source->findChild<QAction*>(k.name);
    ASSERT_NE(action, nullptr);
    // The record must point to the source window's own action by now, not to the one the form
    // brought along.
    EXPECT_EQ(GetCommandAction(k.command), action);
    EXPECT_EQ(action->shortcut(), QKeySequence(k.key));
    // Enabled by hand so that the test does not depend on whether the current document allows the
    // command.
    action->setEnabled(true);
    action->installEventFilter(&probe);
    probe.hits.clear();
    QApplication::setActiveWindow(w);
    // The key is sent to the widget that has the focus, so the text editor has to get it first.
    source->GetTextEditor()->setFocus();
    QTest::keySequence(QApplication::focusWidget(), action->shortcut());
    EXPECT_EQ(probe.hits, QStringList(k.name));
  }
  EXPECT_EQ(source->GetActiveFile().fileName, "two.c");
  for (const QString& text : QtMessages::Texts())
    EXPECT_FALSE(text.contains("Ambiguous shortcut overload")) << text.toStdString();
}

}  // namespace
