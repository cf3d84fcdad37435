// A window's line of the user file: the items it reads into its stored
// values, the line it finds by name or alias, and the line it writes, with
// the layout items taken from the file while the session keeps its layout.
#include "commands/SettingsFile.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/StringHash.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

// A user file of the given lines in a directory of its own.
class UserFile {
public:
  // Writes the lines to disk first and only then makes the settings object over the path, so the
  // object starts with the finished file in place.
  explicit UserFile(const QStringList& lines)
  {
    const QString path = m_Dir.filePath("p.tdebug.user");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(lines.join('\n').toUtf8());
    // Closing flushes the buffered text. Without it the settings object could find an empty or
    // partial file, as the QFile would otherwise stay open until the constructor ends.
    file.close();
    m_File = std::make_unique<CSettingsFile>(path);
  }
  // The pointer stays owned by this object, so the UserFile must outlive each use of it.
  const CSettingsFile* Get() const { return m_File.get(); }

private:
  // Declared before the settings object, so it exists when the constructor body asks for a path.
  // It is also destroyed last, which removes the directory only once the settings object is gone.
  QTemporaryDir m_Dir;
  std::unique_ptr<CSettingsFile> m_File;
};

const char* const kRegistersLine = "OpenWindow=\"Registers 1\", DockArea=RIGHT, x=0, y=1, w=350, h=420, FilterBarShown=0";
// Its FilterBarShown is the opposite of the flag the fixture gives the Watched Data window, so a
// written line shows whether that item came from the file or from the window.
const char* const kWatchedLine = "OpenWindow=\"Watched Data\", DockArea=BOTTOM, x=1, y=0, w=500, h=200, FilterBarShown=1";

// Each case reads one file into a fresh window and compares the count returned, the stored values
// and, for some cases, the filter bar flag.
TEST(WindowUserSettings, ReadCases)
{
  const U32 registers = StringHash("Registers 1");
  // The alias case looks for window "Memory 1" but expects this hash: id 0 keeps the name as the
  // line spells it, not the window's own name.
  const U32 memory = StringHash("Memory Content1");
  const struct {
    const char* name;
    QStringList lines;
    const char* window;
    // The number of known items on the line, OpenWindow included, or -1 when no line matches. An
    // item counts even if its value comes out as 0: "x=abc, y=-1, h=" gives 4 with the name.
    // Unknown names and empty items do not count.
    int applied;
    // Numbers are stored as unsigned 32-bit values, so y=-1 is expected as 0xFFFFFFFF, while text
    // that is no number, such as "abc" or "x=5", leaves 0.
    std::map<int, U32> stored;  // every other id stays 0
    bool filterBar;
  } cases[] = {
      {"the line form", {kRegistersLine}, "Registers 1", 7,
       {{0, registers}, {1, 2}, {2, 0}, {3, 1}, {4, 350}, {5, 420}}, false},
      {"DockArea=Bottom", {"OpenWindow=\"Registers 1\", DockArea=Bottom"}, "Registers 1", 2,
       {{0, registers}, {1, 8}}, false},
      {"DockArea=BOTTOM", {"OpenWindow=\"Registers 1\", DockArea=BOTTOM"}, "Registers 1", 2,
       {{0, registers}, {1, 8}}, false},
      {"DockArea=floating window", {"OpenWindow=\"Registers 1\", DockArea=floating window"}, "Registers 1", 2,
       {{0, registers}, {1, 22}}, false},
      {"DockArea=leftright", {"OpenWindow=\"Registers 1\", DockArea=leftright"}, "Registers 1", 2,
       {{0, registers}, {1, 1}}, false},
      {"DockArea=LEFT", {"OpenWindow=\"Registers 1\",DockArea=LEFT"}, "Registers 1", 2,
       {{0, registers}, {1, 1}}, false},
      {"DockArea=TOP", {"OpenWindow=\"Registers 1\", DockArea=TOP"}, "Registers 1", 2,
       {{0, registers}}, false},
      {"w=x=5", {"OpenWindow=\"Registers 1\", w=x=5, h=7"}, "Registers 1", 3,
       {{0, registers}, {5, 7}}, false},
      {"a value that is no number", {"OpenWindow=\"Registers 1\", x=abc, y=-1, h="}, "Registers 1", 4,
       {{0, registers}, {3, 0xFFFFFFFF}}, false},
      {"FilterBarShown=yes", {"OpenWindow=\"Registers 1\", FilterBarShown=yes"}, "Registers 1", 2,
       {{0, registers}, {6, 1}}, true},
      {"FilterBarShown=maybe", {"OpenWindow=\"Registers 1\", FilterBarShown=maybe"}, "Registers 1", 2,
       {{0, registers}}, false},
      {"the alias line", {"OpenWindow=\"Memory Content1\", x=2"}, "Memory 1", 2, {{0, memory}, {2, 2}}, false},
      {"DisplayFormat=16", {"OpenWindow=\"Registers 1\", DisplayFormat=16"}, "Registers 1", 2,
       {{0, registers}, {12, 16}}, false},
      {"names outside the table", {"OpenWindow=\"Registers 1\", ExecCountersShown=1, x =4, Y=5, , ="},
       "Registers 1", 2, {{0, registers}, {2, 4}}, false},
      {"the first matching line wins",
       {"OpenWindow=\"Watched Data\", x=9", "OpenWindow=\"Registers 1\", x=3", "OpenWindow=Registers, x=4"},
       "Registers 1", 2, {{0, registers}, {2, 3}}, false},
      {"an unquoted name", {"OpenWindow=Registers, x=4"}, "Registers 1", 2,
       {{0, StringHash("Registers")}, {2, 4}}, false},
      {"lines not beginning with OpenWindow", {" OpenWindow=\"Registers 1\", x=1", "x=1, OpenWindow=\"Registers 1\""},
       "Registers 1", -1, {}, false},
      {"a name in another case", {"OpenWindow=\"registers 1\", x=1"}, "Registers 1", -1, {}, false},
      {"no line", {"OpenToolbar=\"Debug\", Floating=0, x=0, y=0", kWatchedLine}, "Registers 1", -1, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UserFile file(c.lines);
    CWindow window(nullptr, c.window);
    // The flag starts as the opposite of what the case expects, so the check further down passes
    // only if the read itself changed it.
    window.SetFlag(WF_FILTER_BAR_SHOWN, !c.filterBar);
    window.ClearUserSettings();
    EXPECT_EQ(window.ReadUserSettings(file.Get()), c.applied);
    // Goes through the ids from 0 to 99 and not just the listed ones, so a value stored under a
    // wrong id fails too.
    for (int id = 0; id < 100; ++id) {
      const auto it = c.stored.find(id);
      EXPECT_EQ(window.GetUserSettingValue(id, true), it == c.stored.end() ? 0u : it->second) << "id " << id;
    }
    // The case's name decides whether the flag is checked. A new case about the flag needs a name
    // with this prefix, or its filterBar value goes unchecked.
    if (c.applied > 0 && QString(c.name).startsWith("FilterBarShown")) {
      EXPECT_EQ(window.TestFlag(WF_FILTER_BAR_SHOWN), c.filterBar);
    }
  }
}

// Names and ids must map to each other in both directions, and what lies outside the table must
// give -1, an empty text, 0 or false.
TEST(WindowUserSettings, NamesAndIds)
{
  const struct {
    int id;
    const char* name;
  } cases[] = {{0, "OpenWindow"}, {1, "DockArea"}, {2, "x"}, {3, "y"}, {4, "w"}, {5, "h"}, {6, "FilterBarShown"},
               {12, "DisplayFormat"}};
  CWindow window;
  for (const auto& c : cases) {
    EXPECT_EQ(window.GetUserSetting(c.name), c.id);
    EXPECT_EQ(window.GetUserSettingName(c.id), c.name);
  }
  // The look-up by name is exact in case and in spaces: "OpenWindow " fails here, although a file
  // line with "x =4" is accepted in the read cases.
  for (const char* other : {"X", "dockarea", "ExecCountersShown", "", "OpenWindow "})
    EXPECT_EQ(window.GetUserSetting(other), -1) << other;
  // 7 and 10 fall in the gap between FilterBarShown at 6 and DisplayFormat at 12; the others lie
  // at or beyond the ends.
  for (int other : {-1, 7, 10, 99, 100})
    EXPECT_EQ(window.GetUserSettingName(other), "") << other;
  // DisplayFormat, id 12, has a name and can be read, but is not in the list a plain window
  // reports.
  EXPECT_EQ(window.GetUserSettings(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(window.SetUserSetting("Unknown", "1"));
  EXPECT_EQ(window.GetUserSettingValue(100, true), 0u);
  EXPECT_EQ(window.GetUserSettingValue(-1, true), 0u);
}

// The two directions are not mirror images: the top area, 4, has no text, and the text "TOP" reads
// as 0, the same as an empty text.
TEST(WindowUserSettings, DockAreaTexts)
{
  const struct {
    int area;
    // The argument is compared as a whole and not bit by bit: 3 is left and right together and
    // gives no text.
    const char* text;
  } toText[] = {{22, "FLOATING"}, {8, "BOTTOM"}, {1, "LEFT"}, {2, "RIGHT"}, {4, ""}, {0, ""}, {3, ""}};
  for (const auto& c : toText)
    EXPECT_EQ(CWindow::DockAreaToString(c.area), c.text) << c.area;
  const struct {
    // A text need only contain an area's word, in either case. When it holds two, left wins over
    // right and over floating, and bottom wins over right: "rightbottom" gives 8, "floating left"
    // gives 1.
    const char* text;
    int area;
  } fromText[] = {{"FLOATING", 22}, {"Bottom", 8}, {"left", 1}, {"RIGHT", 2}, {"TOP", 0},
                  {"", 0},          {"leftright", 1}, {"rightbottom", 8}, {"floating left", 1}};
  for (const auto& c : fromText)
    EXPECT_EQ(CWindow::DockAreaFromString(c.text), c.area) << c.text;
}

// Windows shown in plain docks of a main window: without their own dock
// type they report no layout of their own, so the layout items show where
// the line's values come from.
class WrittenLines : public testing::Test {
protected:
  void SetUp() override
  {
    main.setObjectName("MainWindow");
    for (const char* name : {"Registers 1", "Watched Data", "Memory 1", "Locals"}) {
      auto* dock = new QDockWidget(&main);
      // The window below gets no name of its own, yet its line carries this object name, so the
      // name must be set for the expected lines to match.
      dock->setObjectName(name);
      auto* window = new CWindow(dock);
      // Registers 1 has the bar on and the others off, the reverse of what the two line constants
      // say, so FilterBarShown in a written line can be traced to the window.
      window->SetFlag(WF_FILTER_BAR_SHOWN, QString(name) == "Registers 1");
      dock->setWidget(window);
      main.addDockWidget(Qt::LeftDockWidgetArea, dock);
      // A borrowed pointer: the dock owns the window and the main window owns the dock.
      windows[name] = window;
    }
    // Hidden explicitly before the main window is shown, so Qt keeps it hidden afterwards. It
    // stands for a closed window, which writes an empty line.
    windows["Locals"]->parentWidget()->hide();
    main.show();
  }

  QMainWindow main;
  std::map<QString, CWindow*> windows;
  TestPrefs prefs;
};

TEST_F(WrittenLines, TheSessionSaveFlagDecidesWhereTheLayoutComesFrom)
{
  // The middle line bears the alias of Memory 1. Its layout is found through the alias, but the
  // line is written back under the window's present name.
  const UserFile file({kWatchedLine, "OpenWindow=\"Memory Content1\", DockArea=LEFT, x=0, y=2, w=10, h=20",
                       kRegistersLine});
  const struct {
    // Only the lowest bit matters: 0 and 2 give the window's own zeros without a DockArea, 1 and
    // 0xFFFFFFFF give the file's layout.
    U32 flags;
    const char* window;
    const char* line;
  } cases[] = {
      {0, "Registers 1", "OpenWindow=\"Registers 1\", x=0, y=0, w=0, h=0, FilterBarShown=1"},
      {2, "Registers 1", "OpenWindow=\"Registers 1\", x=0, y=0, w=0, h=0, FilterBarShown=1"},
      {1, "Registers 1", "OpenWindow=\"Registers 1\", DockArea=RIGHT, x=0, y=1, w=350, h=420, FilterBarShown=1"},
      {1, "Watched Data", "OpenWindow=\"Watched Data\", DockArea=BOTTOM, x=1, y=0, w=500, h=200, FilterBarShown=0"},
      {0xFFFFFFFF, "Watched Data",
       "OpenWindow=\"Watched Data\", DockArea=BOTTOM, x=1, y=0, w=500, h=200, FilterBarShown=0"},
      {1, "Memory 1", "OpenWindow=\"Memory 1\", DockArea=LEFT, x=0, y=2, w=10, h=20, FilterBarShown=0"},
      {1, "Locals", ""},
      {0, "Locals", ""},
  };
  for (const auto& c : cases) {
    prefs.Set(PREF_SESSION_SAVE_FLAGS, c.flags);
    EXPECT_EQ(windows[c.window]->WriteUserSettings(file.Get()), c.line) << c.flags << " " << c.window;
  }

  // A window without a line in the file has nothing to keep.
  const UserFile empty({});
  prefs.Set(PREF_SESSION_SAVE_FLAGS, 1);
  // With nothing to keep, the layout items are left out altogether, unlike the zeros written when
  // the flag is 0.
  EXPECT_EQ(windows["Registers 1"]->WriteUserSettings(empty.Get()), "OpenWindow=\"Registers 1\", FilterBarShown=1");
  EXPECT_EQ(windows["Registers 1"]->WriteUserSettings(nullptr), "OpenWindow=\"Registers 1\", FilterBarShown=1");
}

TEST_F(WrittenLines, ALineReadBackGivesTheSameValues)
{
  prefs.Set(PREF_SESSION_SAVE_FLAGS, 1);
  const UserFile file({kRegistersLine});
  CWindow* window = windows["Registers 1"];
  const UserFile written({window->WriteUserSettings(file.Get())});
  // Empties the stored values, so those compared below can only come from reading the written
  // line.
  window->ClearUserSettings();
  EXPECT_EQ(window->ReadUserSettings(written.Get()), 7);
  // The last value is 1 although the first file says FilterBarShown=0, because the written line
  // took that item from the window.
  const U32 expected[] = {StringHash("Registers 1"), 2, 0, 1, 350, 420, 1};
  for (int id = 0; id < 7; ++id)
    EXPECT_EQ(window->GetUserSettingValue(id, true), expected[id]) << id;
  EXPECT_TRUE(window->TestFlag(WF_FILTER_BAR_SHOWN));
}

// Windows in the docks the main window makes for them, each docked in its
// place, two of them sharing a left edge: the lines they write. Dock sizes
// are set through the main window; the separators between docks take 6
// pixels of the 900 high window.
TEST(WindowUserSettingsDocked, GoldenLines)
{
  TestPrefs prefs;
  // With the flag at 0 the layout comes from the docks themselves, which is why the lines can be
  // written below without a file.
  prefs.Set(PREF_SESSION_SAVE_FLAGS, 0);
  QMainWindow main;
  main.setObjectName("MainWindow");
  main.setCentralWidget(new QWidget);
  main.resize(1200, 900);
  const struct {
    const char* name;
    Qt::DockWidgetArea area;  // NoDockWidgetArea: floating
  } placements[] = {{"Memory 1", Qt::RightDockWidgetArea},     {"Registers 1", Qt::RightDockWidgetArea},
                    {"Watched Data", Qt::LeftDockWidgetArea},  {"Local Data", Qt::LeftDockWidgetArea},
                    {"Console", Qt::BottomDockWidgetArea},     {"Call Graph", Qt::TopDockWidgetArea},
                    {"Call Stack", Qt::NoDockWidgetArea}};
  std::map<QString, CDockWindow*> docks;
  for (const auto& p : placements) {
    auto* dock = new CDockWindow(&main);
    dock->setObjectName(p.name);
    dock->setWidget(new CWindow(dock));
    if (p.area == Qt::NoDockWidgetArea) {
      // Added to an area first and floated afterwards, so the main window manages this dock like
      // the others.
      main.addDockWidget(Qt::RightDockWidgetArea, dock);
      dock->setFloating(true);
    } else {
      // Vertical stacks a second dock below the first in the same area. The order of the
      // placements therefore decides y: Memory 1 gets 0 and Registers 1 gets 1.
      main.addDockWidget(p.area, dock, Qt::Vertical);
    }
    docks[p.name] = dock;
  }
  main.show();
  // For a floating window x and y are its position in pixels, while for a docked one they are its
  // place within the area.
  docks["Call Stack"]->move(120, 80);
  docks["Call Stack"]->resize(300, 200);
  // One dock from each side is enough, since stacked docks share their width: Memory 1 also
  // reports 350 and Local Data 300.
  main.resizeDocks({docks["Registers 1"], docks["Watched Data"]}, {350, 300}, Qt::Horizontal);
  // The top and bottom heights come before those of the side docks, because they fix what is left
  // between them. The side heights then fill it exactly: 192 + 420 and 400 + 212 are both 612.
  main.resizeDocks({docks["Console"], docks["Call Graph"]}, {150, 120}, Qt::Vertical);
  // 900 - 150 - 120 - 2 * 6 = 618 for the side areas, 612 of it for two docks.
  main.resizeDocks({docks["Memory 1"], docks["Registers 1"], docks["Watched Data"], docks["Local Data"]},
                   {192, 420, 400, 212}, Qt::Vertical);
  // Lets pending layout and resize events run, so the lines are written from the final sizes.
  QApplication::processEvents();

  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"Memory 1", "OpenWindow=\"Memory 1\", DockArea=RIGHT, x=0, y=0, w=350, h=192, FilterBarShown=0"},
      {"Registers 1", "OpenWindow=\"Registers 1\", DockArea=RIGHT, x=0, y=1, w=350, h=420, FilterBarShown=0"},
      {"Watched Data", "OpenWindow=\"Watched Data\", DockArea=LEFT, x=0, y=0, w=300, h=400, FilterBarShown=0"},
      {"Local Data", "OpenWindow=\"Local Data\", DockArea=LEFT, x=0, y=1, w=300, h=212, FilterBarShown=0"},
      {"Console", "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=1200, h=150, FilterBarShown=0"},
      // The top area has no name in the file.
      {"Call Graph", "OpenWindow=\"Call Graph\", x=0, y=0, w=1200, h=120, FilterBarShown=0"},
      {"Call Stack", "OpenWindow=\"Call Stack\", DockArea=FLOATING, x=120, y=80, w=300, h=200, FilterBarShown=0"},
  };
  for (const auto& c : cases) {
    auto* window = qobject_cast<CWindow*>(docks[c.name]->widget());
    const QString line = window->WriteUserSettings(nullptr);
    EXPECT_EQ(line, c.line) << qPrintable(line);
  }

  // Read back, a line gives the dock's place and size.
  const UserFile file({cases[1].line});
  // This window has no dock, only a name to find its line by, so the place and size it holds
  // afterwards come from the text alone.
  CWindow reader(nullptr, "Registers 1");
  EXPECT_EQ(reader.ReadUserSettings(file.Get()), 7);
  const U32 stored[] = {StringHash("Registers 1"), Qt::RightDockWidgetArea, 0, 1, 350, 420, 0};
  for (int id = 0; id < 7; ++id)
    EXPECT_EQ(reader.GetUserSettingValue(id, true), stored[id]) << id;
}

}  // namespace
