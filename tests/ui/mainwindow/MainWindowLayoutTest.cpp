// The main window's menus of windows and files, and its layout in the
// project's user file: the View menu's sections and submenus, the Window
// menu as it is about to show, the recent lists, and the user file written
// and read back, memory windows, dock tabs and tool bar rows included.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "commands/SettingsFile.h"
#include "commands/SysVars.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/framework/HeaderTestWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/ToolBar.h"
#include "ui/source/SourceWindow.h"

#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidgetAction>

namespace {

// Drives a real CMainWindow through its menus, recent lists, perspective and user file, and
// compares the outcome as text or widget state. Each case gets a window from
// CMainWindow::Instance() and a temporary folder, and the window is deleted again afterwards.
// Menus are made current by emitting aboutToShow, then flattened to strings so that a failure
// prints a readable difference. The cases on user files use a derived fixture that first shows the
// window and waits until its first show is done. System variables and settings outlive the window,
// so cases that change them depend on a reset before the next one runs.
class MainWindowLayout : public testing::Test {
protected:
  // Runs once per suite, and the derived fixture inherits it, so the same static pointer is filled
  // again for the second suite after the first has deleted its environment.
  static void SetUpTestSuite() { s_environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_environment;
  }
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    w = CMainWindow::Instance();
  }
  void TearDown() override
  {
    // The variable does not belong to the window. Without this reset the flags set by the case on
    // disabled saving would change what later cases write, even if that case stopped early.
    SysVarSetValue(GetSysVar(PREF_SESSION_SAVE_FLAGS), 0, false);
    delete CMainWindow::Instance();
    // Objects released with deleteLater wait for a DeferredDelete event, which no running event
    // loop delivers between cases. Sending these events here ends such objects before the next
    // window is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Creates the folders in between, so a name such as "src/main.c" works, and truncates an
  // existing file, so a loop can reuse one name with new content. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  QString MakeFile(const QString& name, const QByteArray& text = "x") const
  {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }
  // Looks only at direct children of the main window. An unknown name gives null, which the
  // callers use unchecked, so a dock that was renamed shows up as a crash rather than a failed
  // comparison.
  CDockWindow* Dock(const char* name) const { return w->findChild<CDockWindow*>(name, Qt::FindDirectChildrenOnly); }

  static GuiRunEnvironment* s_environment;
  QTemporaryDir dir;
  CMainWindow* w = nullptr;
};
GuiRunEnvironment* MainWindowLayout::s_environment = nullptr;

// A menu as text: an action by object name (else its text), "--" for a plain
// separator, "-- Title" for a titled one.
QStringList LayoutMenuEntries(const QMenu* menu)
{
  QStringList entries;
  for (QAction* action : menu->actions()) {
    // Titled separators are widget actions holding a CMenuSeparator, so they are tried first;
    // further down they would be listed like ordinary entries and lose their title. Other widget
    // actions fall through.
    if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
      if (auto* separator = qobject_cast<CMenuSeparator*>(widgetAction->defaultWidget())) {
        entries << "-- " + separator->GetText();
        continue;
      }
    }
    // An entry with a submenu gives the submenu's name, followed by "|" and the action's own name
    // if it has one. An unnamed action thus gives "menuViewToolbars" alone, a named one
    // "submenu|action".
    if (action->isSeparator())
      entries << "--";
    else if (action->menu())
      entries << action->menu()->objectName() + QString(action->objectName().isEmpty() ? "" : "|" + action->objectName());
    else
      entries << (action->objectName().isEmpty() ? action->text() : action->objectName());
  }
  return entries;
}

// The marker for a file that cannot be opened keeps it distinct from an empty file in a
// comparison.
QString LayoutReadText(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// Turns "w=260, h=600" into "w=#, h=#" and leaves x and y to be compared exactly. The word
// boundary keeps longer keys that merely end in w or h untouched.
std::string LayoutWithoutSizes(QString text)
{
  text.replace(QRegularExpression("\\b([wh])=\\d+"), "\\1=#");
  // Fitted column widths follow the fonts as well.
  text.replace(QRegularExpression("ColWidths=\\[[0-9;]*\\]"), "ColWidths=[#]");
  return text.toStdString();
}

TEST_F(MainWindowLayout, ViewMenuHasFourTitledSectionsAndPlainRest)
{
  const QStringList expected = {
    "-- General",
    "actionWindowShowBreakpoints", "actionWindowShowCallStack", "actionWindowShowDisassembly",
    "actionWindowShowGlobalData", "actionWindowShowLocalData", "actionWindowShowMemory",
    "actionWindowShowRegisters", "actionWindowShowTerminal", "actionWindowShowWatchedData",
    "-- Advanced",
    "actionWindowShowCodeProfile", "actionWindowShowDataGraph", "actionWindowShowInstrTrace",
    "actionWindowShowPowerGraph", "actionWindowShowTimeline",
    "-- Static",
    "actionWindowShowCallGraph", "actionWindowShowFindResults", "actionWindowShowFunctions",
    "actionWindowShowMemoryUsage", "actionWindowShowSrcFiles",
    "-- Information",
    "actionWindowShowConsole", "actionWindowShowKestrelWebControl",
    "--",
    "menuViewToolbars",
    "actionWindowShowFullScreen",
  };
  // The loop below cuts each entry to the part after its last "|", so
  // "submenu|actionWindowShowMemory" compares as the action name, while an entry without a bar
  // stays whole.
  QStringList entries = LayoutMenuEntries(w->GetForm()->menuView);
  // The submenus of memory and register windows hang on their entries.
  for (QString& entry : entries)
    entry = entry.section('|', -1);
  EXPECT_EQ(entries.join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(MainWindowLayout, MemorySubmenuListsNewWindowThenOpenMemoryWindows)
{
  // The window starts with one memory window, so these two calls add the second and third, and
  // index 2 is Memory 3.
  w->AddMemoryWindow();
  w->AddMemoryWindow();
  // Memory 1 is open in the default layout; Memory 3 is opened, Memory 2 stays closed.
  w->GetMemoryWindows().at(2)->GetDock()->show();
  QMenu* submenu = w->GetForm()->actionWindowShowMemory->menu();
  ASSERT_NE(submenu, nullptr);
  // Emitting the signal does what opening the menu would, without a popup on the screen.
  emit submenu->aboutToShow();
  // Memory 2 exists but its dock is not shown, so it must be absent. The window entries have no
  // object name and therefore appear by their text.
  EXPECT_EQ(LayoutMenuEntries(submenu).join('|').toStdString(), "actionNewMemoryWindow|--|Memory 1 @ 0x0|Memory 3 @ 0x0");
  // Each entry leads to its window.
  QAction* third = submenu->actions().last();
  // The text alone would not reveal an entry tied to the wrong window, so the action is also
  // looked up in the map from actions to windows.
  EXPECT_EQ(w->GetWindowActions().value(third), w->GetMemoryWindows().at(2));

  QMenu* registers = w->GetForm()->actionWindowShowRegisters->menu();
  ASSERT_NE(registers, nullptr);
  emit registers->aboutToShow();
  EXPECT_EQ(LayoutMenuEntries(registers).join('|').toStdString(), "actionNewRegisterWindow|--|Registers 1");
}

TEST_F(MainWindowLayout, WindowMenuListsOpenWindowsByNameThenDocuments)
{
  for (const char* name : {"Break & Tracepoints", "Call Stack", "Watched Data"})
    Dock(name)->show();
  // Functions is hidden explicitly so that its absence from the expected list shows that closed
  // windows are left out.
  Dock("Functions")->hide();
  CSourceWindow* source = w->GetSourceWindow();
  const QString mainC = MakeFile("src/main.c");
  const QString typesC = MakeFile("src/types.c");
  source->Open(mainC);
  source->Open(typesC);
  // The unsaved mark must appear as the "*" behind types.c. Opening main.c once more afterwards
  // makes it the current document without giving it a second entry.
  source->SetDocumentUnsaved(typesC, true);
  source->Open(mainC);

  QMenu* menu = w->GetForm()->menuWindow;
  emit menu->aboutToShow();
  QStringList texts;
  for (QAction* action : menu->actions())
    texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
  // Command texts are read from the actions themselves, so rewording a command does not break this
  // case; only order, separators and window names are fixed here.
  const QStringList expected = {
    GetCommandAction(kWindowClose)->text(), GetCommandAction(kWindowCloseAll)->text(),
    GetCommandAction(kWindowUndock)->text(), "--",
    // In name order; the View menu's letter marked, "&" of a name doubled.
    "&Break && Tracepoints", "Call Stac&k", "&Console", "Memory 1 @ 0x0", "Registers 1", "&Watched Data", "--",
    GetCommandAction(kFileClose)->text(), GetCommandAction(kFileCloseAll)->text(),
    GetCommandAction(kFileCloseAllUnedited)->text(), "--",
    "&1 main.c", "&2 types.c*",
  };
  EXPECT_EQ(texts.join('|').toStdString(), expected.join('|').toStdString());
  // The two documents close the list of 17 entries: main.c at index 15 is the current one and
  // checked, types.c at index 16 is not.
  const QList<QAction*> actions = menu->actions();
  EXPECT_TRUE(actions.at(actions.size() - 2)->isChecked()) << "the current document";
  EXPECT_FALSE(actions.last()->isChecked());
  // A second showing rebuilds rather than appends.
  emit menu->aboutToShow();
  // Appending on the second showing would give 34 entries instead of 17.
  EXPECT_EQ(menu->actions().size(), expected.size());
}

TEST_F(MainWindowLayout, RecentListsAddMoveRenameAndFilter)
{
  // The files really exist because the lists drop paths that are missing on disk. They share one
  // file name, so only the whole path tells them apart.
  QStringList p;
  for (int i = 0; i < 6; ++i)
    p << MakeFile(QString("p%1/a.tdebug").arg(i));
  // Contains the whole of p[0]'s path.
  const QString nested = MakeFile("q" + p[0]);
  const QString renamed = MakeFile("renamed.tdebug");
  const QString wrongKind = MakeFile("notes.txt");
  const QString gone = dir.filePath("gone.tdebug");

  // Each step restores "before", makes one call and expects "after". An empty oldPath is a plain
  // addition, a filled one a rename: with p[1] renamed, p[0], p[1], p[2] becomes renamed, p[0],
  // p[2].
  struct Step {
    const char* what;
    QString oldPath;
    QString newPath;
    QStringList before;
    QStringList after;
  } steps[] = {
    {"a fifth project drops the oldest", "", p[4], {p[0], p[1], p[2], p[3]}, {p[4], p[0], p[1], p[2]}},
    {"a listed one moves to the front", "", p[2], {p[0], p[1], p[2], p[3]}, {p[2], p[0], p[1], p[3]}},
    {"a rename replaces in place, then leads", p[1], renamed, {p[0], p[1], p[2]}, {renamed, p[0], p[2]}},
    {"a longer path containing the old one stays", p[0], renamed, {nested, p[0]}, {renamed, nested}},
    {"deleted files and foreign kinds vanish", "", p[5], {gone, wrongKind, p[0]}, {p[5], p[0]}},
    {"a restored list beyond the limit drops one", "", p[5], {p[0], p[1], p[2], p[3], p[4]},
     {p[5], p[0], p[1], p[2], p[3]}},
  };
  // An addition drops at most one entry rather than cutting the list to four. Four entries plus a
  // new one give four again, but five restored entries plus a new one give five.
  for (const Step& s : steps) {
    w->SetRecentProjects(s.before);
    w->AddRecentProject(s.oldPath, s.newPath);
    EXPECT_EQ(w->GetRecentProjects(), s.after) << s.what;
  }
  // The restored list keeps all it is given while the files exist.
  w->SetRecentProjects({p[0], p[1], p[2], p[3], p[4], gone});
  // Restoring does not apply the limit of four: all five existing files stay and only the missing
  // one is dropped.
  EXPECT_EQ(w->GetRecentProjects(), QStringList({p[0], p[1], p[2], p[3], p[4]}));
  QMenu* menu = w->findChild<QMenu*>("menuFileRecentProjects");
  ASSERT_NE(menu, nullptr);
  // The menu follows the list at once, with no aboutToShow needed. Each action carries the full
  // path both as its text and as its data.
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_EQ(menu->actions().first()->text(), p[0]);
  EXPECT_EQ(menu->actions().first()->data().toString(), p[0]);
  w->SetRecentProjects({});
  EXPECT_TRUE(menu->actions().isEmpty());

  const QString elf = MakeFile("fw.ELF");
  const QString hex = MakeFile("fw.hex");
  w->SetRecentPrograms({elf, MakeFile("fw.map"), hex});
  // The upper-case extension of fw.ELF is accepted, while the .map file is dropped although it
  // exists.
  EXPECT_EQ(w->GetRecentPrograms(), QStringList({elf, hex}));
  w->AddRecentProgram(QString(), hex);
  // Adding a program that is already listed moves it to the front, so the count stays at two.
  EXPECT_EQ(w->GetRecentPrograms(), QStringList({hex, elf}));
  EXPECT_EQ(w->findChild<QMenu*>("menuFileRecentPrograms")->actions().size(), 2);
}

// The layout the golden user file describes: memory windows 1 to 3 at the
// bottom (2 and 3 tabbed), the console and the terminal tabbed beside them,
// the functions on the left; the Debug bar in row 0, the File bar in row 2,
// the Breakpoints bar in row 12.
class MainWindowUserFile : public MainWindowLayout {
protected:
  void SetUp() override
  {
    MainWindowLayout::SetUp();
    // A fixed size gives the docks and bars the same room in each case, before any layout is
    // applied.
    w->resize(1200, 900);
    // Whatever the first show opens is dismissed: these cases start after it.
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    w->show();
    // processEvents returns as soon as nothing is pending, so the number of rounds is a bound
    // against hanging and not a measure of time. Running out of rounds fails at the assertion
    // below, and the case's body is then skipped.
    for (int round = 0; round < 30000 && !w->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(w->IsFirstShowDone());
  }
  QString Layout() const { return QStringLiteral(TARSUS_LAYOUT_TEST_DATA "/LayoutUser.txt"); }
  QString Golden() const { return QStringLiteral(TARSUS_LAYOUT_TEST_DATA "/LayoutUser.golden.txt"); }
};

TEST_F(MainWindowUserFile, LoadingArrangesDocksAndBarsAndWritesTheSameFile)
{
  // Makes sure that the three windows counted after loading come from the file and were not there
  // before.
  ASSERT_EQ(w->GetMemoryWindows().size(), 1);
  w->LoadUserFile(Layout());

  ASSERT_EQ(w->GetMemoryWindows().size(), 3) << "three memory lines, three windows";
  for (CMemoryWindow* memory : w->GetMemoryWindows())
    EXPECT_FALSE(memory->GetDock()->isHidden()) << memory->GetName().toStdString();
  EXPECT_TRUE(w->tabifiedDockWidgets(Dock("Memory 2")).contains(Dock("Memory 3")));
  EXPECT_TRUE(w->tabifiedDockWidgets(Dock("Console")).contains(Dock("Terminal")));
  // Both groups lie at the bottom, so the dock area alone would not show that they are separate
  // sets of tabs.
  EXPECT_FALSE(w->tabifiedDockWidgets(Dock("Console")).contains(Dock("Memory 1")));
  EXPECT_EQ(w->dockWidgetArea(Dock("Functions")), Qt::LeftDockWidgetArea);
  EXPECT_TRUE(Dock("Registers 1")->isHidden()) << "no line, not open";

  Ui_MainWindow* form = w->GetForm();
  EXPECT_FALSE(form->toolBarDebug->isHidden());
  EXPECT_FALSE(form->toolBarFile->isHidden());
  EXPECT_TRUE(form->toolBarBreakpoints->isHidden()) << "row 12 is beyond the rows placed";
  EXPECT_TRUE(form->toolBarView->isHidden());
  // Row 1 is empty in the file, yet the bars of rows 0 and 2 must still end up on different lines.
  // The break in front of the File bar confirms that it starts a line of its own.
  EXPECT_LT(form->toolBarDebug->y(), form->toolBarFile->y()) << "rows 0 and 2 make two rows";
  EXPECT_TRUE(w->toolBarBreak(form->toolBarFile));
  // The check marks in the tool bar menu must follow what loading did to the bars, not only what a
  // user clicks.
  EXPECT_TRUE(form->actionToolbarShowFile->isChecked());
  EXPECT_FALSE(form->actionToolbarShowBreakpoints->isChecked());

  const QString out = dir.filePath("out.tdebug.user");
  w->SaveUserFile(out);
  // Lines grouped by first name, in list order within a group; the bar of
  // row 2 now stands in the second row. Sizes follow the style's frames and
  // titles, so they are compared as numbers only.
  EXPECT_EQ(LayoutWithoutSizes(LayoutReadText(out)), LayoutWithoutSizes(LayoutReadText(Golden()).trimmed()));
}

TEST_F(MainWindowUserFile, ReopeningCreatesOnlyMissingMemoryWindows)
{
  // The cases build on each other, since windows made by one file remain for the next: one memory
  // window grows to 3, stays at 3, then becomes 4 and finally 16. "Memory 3" also creates the
  // missing Memory 2, and plain "Registers" counts as the existing Registers 1. Reordering the
  // cases changes the expected counts.
  const struct {
    const char* what;
    QByteArray lines;
    int memory;
    int registers;
  } cases[] = {
    {"the memory usage line is no memory window",
     "OpenWindow=\"Memory 1\", DockArea=BOTTOM\nOpenWindow=\"Memory 3\", DockArea=BOTTOM\n"
     "OpenWindow=\"Memory Usage\", DockArea=LEFT\n",
     3, 1},
    {"opened again with all three open", "OpenWindow=\"Memory 3\", DockArea=BOTTOM\nOpenWindow=\"Memory Usage\", DockArea=LEFT\n",
     3, 1},
    {"older names count as their numbers", "OpenWindow=\"Memory Content4\", DockArea=BOTTOM\nOpenWindow=\"Registers\", DockArea=RIGHT\n",
     4, 1},
    {"a crafted number stops at 16", "OpenWindow=\"Memory 99999\", DockArea=BOTTOM\nOpenWindow=\"Registers 40\", DockArea=RIGHT\n",
     16, 16},
  };
  for (const auto& c : cases) {
    w->LoadUserFile(MakeFile("windows.tdebug.user", c.lines));
    EXPECT_EQ(w->GetMemoryWindows().size(), c.memory) << c.what;
    EXPECT_EQ(w->GetRegisterWindows().size(), c.registers) << c.what;
  }
}

TEST_F(MainWindowUserFile, DisabledSavingKeepsOldLinesOfItsKinds)
{
  // Neither name belongs to an existing bar or window, so such a line can only be in the saved
  // file if it was carried over from the old one.
  const QByteArray oldText = "OpenToolbar=\"Old\", Floating=0, x=5, y=5\n"
                             "TableHeader=\"Old Window\", SortCol=1, SortOrder=0, VisibleCols=0, ColWidths=50\n";
  const struct {
    U32 flags;
    bool oldBars;
    bool oldHeaders;
  } cases[] = {{1, true, false}, {2, false, true}, {0xFFFFFFFF, true, true}, {0, false, false}};
  // Bit value 1 keeps the old tool bar lines and 2 the old table headers; all bits keep both and 0
  // replaces both.
  for (const auto& c : cases) {
    // Saving rewrites the file, so the old text has to be put back before each case.
    const QString path = MakeFile("flags.tdebug.user", oldText);
    // The flags are unsigned, so 0xFFFFFFFF widens to 4294967295 and not to -1.
    SysVarSetValue(GetSysVar(PREF_SESSION_SAVE_FLAGS), I64(c.flags), false);
    w->SaveUserFile(path);
    const CSettingsFile file(path);
    EXPECT_EQ(file.GetLines("OpenToolbar=\"Old\"").size(), c.oldBars ? 1 : 0) << c.flags;
    EXPECT_EQ(file.GetLines("TableHeader=\"Old Window\"").size(), c.oldHeaders ? 1 : 0) << c.flags;
    // Old and new lines of a kind are never mixed: the Debug bar's line is written exactly when
    // the old bar line is not kept.
    EXPECT_EQ(file.GetLines("OpenToolbar=\"Debug\"").size(), c.oldBars ? 0 : 1) << c.flags;
  }
}

TEST_F(MainWindowUserFile, ClosedWindowsHeaderIsNotWritten)
{
  auto* dock = new CDockWindow(w);
  dock->setObjectName("Probe Table");
  auto* table = new HeaderTestWindow("Probe Table", {{"Name", 1, 0}, {"Value", 1, 0}}, false);
  table->setParent(dock);
  dock->setWidget(table);
  w->addDockWidget(Qt::LeftDockWidgetArea, dock);
  dock->show();
  const QString path = dir.filePath("headers.tdebug.user");
  w->SaveUserFile(path);
  EXPECT_EQ(CSettingsFile(path).GetLines("TableHeader=\"Probe Table\"").size(), 1);
  // The second save goes to the same path, which still holds the probe's line from the first. The
  // line must therefore be removed, not merely left unwritten.
  dock->hide();
  w->SaveUserFile(path);
  EXPECT_TRUE(CSettingsFile(path).GetLines("TableHeader=\"Probe Table\"").isEmpty());
}

TEST_F(MainWindowUserFile, EmptyOrMissingFileChangesNothing)
{
  // One path has no file behind it, the other a file of blank lines only. Neither may close what
  // the default layout shows.
  for (const QString& path : {dir.filePath("missing.tdebug.user"), MakeFile("empty.tdebug.user", "\n\n")}) {
    w->LoadUserFile(path);
    EXPECT_FALSE(Dock("Console")->isHidden());
    EXPECT_FALSE(Dock("Memory 1")->isHidden());
    EXPECT_FALSE(w->GetForm()->toolBarDebug->isHidden());
  }
}

// A user file that is empty, not text, damaged or of keys nothing reads
// leaves the layout as it was; one with some such lines skips them and
// reads the rest. Either way one console line says what was skipped and
// what was kept.
TEST_F(MainWindowUserFile, UnreadableFilesAndLinesAreSaidAndTheLayoutKept)
{
  QByteArray noise;
  U32 seed = 116;
  for (int i = 0; i < 4096; ++i) {
    // Unsigned arithmetic wraps by definition, so the fixed seed yields the same 4096 bytes in
    // each run and a failure can be repeated. The top byte of each value is taken.
    seed = seed * 1103515245u + 12345u;
    noise += char(seed >> 24);
  }
  const QByteArray functions = "OpenWindow=\"Functions\", DockArea=LEFT, x=0, y=0, w=260, h=600\n";
  // The line begins like a valid one for the Console, yet it is expected to be skipped whole, both
  // alone and among readable lines.
  const QByteArray longLine = "OpenWindow=\"Console\", DockArea=BOTTOM, Note=" + QByteArray(10 * 1024 * 1024, 'a');
  const QString kept = ": the window layout stays as it was, and no breakpoints or watched expressions were read";
  const struct {
    const char* what;
    QByteArray text;
    QString said;  // after "User file PATH"
    bool layoutKept;
  } cases[] = {
    {"empty", "", " is empty: the window layout stays as it was", true},
    {"random bytes", noise, " is not readable (none of its lines is a setting this program reads)" + kept, true},
    {"unknown keys", "Colour=red\nFoo=\"bar\", x=1\n", " is not readable (none of its lines is a setting this program reads)" + kept,
     true},
    {"a 10 MB line", longLine, " is not readable (none of its lines is a setting this program reads)" + kept, true},
    {"an unclosed quote", "OpenWindow=\"Console, DockArea=BOTTOM, x=1, y=0\n" + functions,
     ": line 1 skipped, not a setting this program reads; the other 1 line was read", false},
    {"unknown keys among known ones", "Foo=1\n" + functions + "\nBar=2\nTableHeader=\"No Such Window\", SortCol=1\n" + longLine,
     ": lines 1, 4 and 6 skipped, not a setting this program reads; the other 2 lines were read", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Opens the Console and Functions again, since a partly read file in the case before has
    // closed the Console.
    w->LoadUserFile(Layout());
    ASSERT_FALSE(Dock("Console")->isHidden());
    const QString path = MakeFile("case.tdebug.user", c.text);
    // Taken after the layout is loaded, so that only what the second load prints is examined.
    const int shown = DrainedConsoleText().size();
    w->LoadUserFile(path);
    const QStringList said = DrainedConsoleText().mid(shown).split('\n', Qt::SkipEmptyParts).filter("User file");
    // Comparing whole lists also proves that there is exactly one such line, not just that the
    // expected one is among them.
    EXPECT_EQ(said, QStringList{"User file " + path + c.said});
    // A file with at least one readable line is applied, and the Console, having no readable line
    // in it, is closed. Functions stays open either way: its line is read, or the layout is kept.
    EXPECT_EQ(Dock("Console")->isHidden(), !c.layoutKept);
    EXPECT_EQ(Dock("Functions")->isHidden(), false);
  }
}

TEST_F(MainWindowLayout, PerspectiveKeepsBarsAndTableColumnsInTheSettings)
{
  auto* dock = new CDockWindow(w);
  dock->setObjectName("Probe Table");
  auto* table = new HeaderTestWindow("Probe Table", {{"Name", 1, 0}, {"Value", 1, 0}}, false);
  table->setParent(dock);
  dock->setWidget(table);
  w->addDockWidget(Qt::LeftDockWidgetArea, dock);
  w->AddWindow(table);
  // An unusual width that can be recognised after the restore.
  table->Header()->resizeSection(0, 77);
  Ui_MainWindow* form = w->GetForm();
  form->toolBarDebug->hide();

  w->SavePerspective();
  const QStringList group = {"AppData", "Perspectives/Debug"};
  // Header states lie one level below the perspective's group, keyed by window name. This
  // comparison must come before the column is resized again, as it uses the table's present state.
  EXPECT_EQ(GetSetting(group + QStringList("TableHeaderState"), "Probe Table").toByteArray(), table->GetHeaderState());
  for (const char* key : {"ToolbarFileState", "ToolbarWindowState", "ToolbarDebugState", "ToolbarBreakpointState"})
    EXPECT_FALSE(GetSetting(group, key).toBool()) << key;
  // Saving the Debug perspective must not write anything for the Edit one.
  EXPECT_FALSE(HasSetting({"AppData", "Perspectives/Edit"}, "WindowState"));

  // Column and bar are moved away from what was saved, so the restore has something to undo: the
  // width must return from 150 to 77 and the Debug bar must be hidden again.
  table->Header()->resizeSection(0, 150);
  form->toolBarDebug->show();
  w->RestoreDebugPerspective();
  EXPECT_EQ(table->Header()->sectionSize(0), 77);
  EXPECT_EQ(w->GetPerspective(), 1);
  for (CToolBar* bar : {form->toolBarFile, form->toolBarView, form->toolBarDebug, form->toolBarBreakpoints})
    EXPECT_TRUE(bar->isHidden()) << bar->objectName().toStdString();
  for (QAction* check : {form->actionToolbarShowFile, form->actionToolbarShowViews, form->actionToolbarShowDebug,
                         form->actionToolbarShowBreakpoints})
    EXPECT_FALSE(check->isChecked()) << check->objectName().toStdString();
  // The settings map outlives the window: later cases start from the defaults.
  SetSetting(group, "ToolbarDebugState", true);
  SetSetting(group, "WindowState", QByteArray());
}

}  // namespace
