// The source window offscreen as the program's settings reach it: the
// source font (its style strategy, the row height the side bar, tab bar and
// spacer follow), the colours, every preference identifier with the full
// repaint that ends each call, and the editor's report of a document's
// saved state.
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/ui/Fonts.h"
#include "tests/support/GuiRunEnvironment.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>

namespace {

// The preference table of the command layer, with its defaults, for as
// long as a case runs: the window stores some preferences it is handed.
struct SrcSettingsBoundPrefs {
  SrcSettingsBoundPrefs() { SysVarsBindDeviceValues(); }
  ~SrcSettingsBoundPrefs() { SysVarsBindDeviceValues(); }
};

class SrcSettings : public testing::Test {
protected:
  SrcSettings()
  {
    window.resize(800, 600);
    window.show();
    window.centralWidget()->layout()->activate();
  }
  ~SrcSettings() override { ResetFont(FONT_SRC_CODE); }

  // A file of n lines, the second of them indented by a tab.
  QString WriteLines(const QString& name, int n)
  {
    QByteArray bytes;
    for (int i = 1; i <= n; ++i)
      bytes += (i == 2 ? "\tline " : "line ") + QByteArray::number(i) + "\n";
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  CSourceEditor* Editor() const { return window.GetTextEditor(); }
  CSideBar* SideBar() const { return window.GetSideBar(); }
  QWidget* Spacer() const { return window.findChild<QWidget*>("spacerWidget"); }
  // Paints what is pending, so that the next request of a full repaint shows.
  void Painted()
  {
    for (int i = 0; i < 50 && Editor()->GetRepaintMode() != 0; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(Editor()->GetRepaintMode(), 0);
  }

  GuiRunEnvironment environment;
  SrcSettingsBoundPrefs prefs;
  QTemporaryDir dir;
  CSourceWindow window;
};

// Antialiasing below 6 points only; integer metrics always. The editor, its
// canvas, the side bar and the program's font slot all take the font, and
// the side bar's rows and the spacer follow the editor's row height.
TEST_F(SrcSettings, SourceFontStrategyAndRowHeight)
{
  window.Open(WriteLines("a.c", 40));
  window.SetPreference(PREF_LOCK_HEADER_BAR, 0);
  const struct {
    int points;
    int strategy;
  } cases[] = {{5, 0x80 | 0x400}, {6, 0x01 | 0x400}, {4, 0x80 | 0x400}, {14, 0x01 | 0x400}};
  for (const auto& c : cases) {
    QFont font = GetDefaultFont(FONT_SRC_CODE);
    font.setPointSize(c.points);
    window.SetFont(FONT_SRC_CODE, font);
    EXPECT_EQ(int(font.styleStrategy()), c.strategy) << c.points;
    for (const QFont& taken : {Editor()->font(), Editor()->GetCanvas()->font(), SideBar()->font(), GetFont(FONT_SRC_CODE)}) {
      EXPECT_EQ(taken.pointSize(), c.points);
      EXPECT_EQ(int(taken.styleStrategy()), c.strategy) << c.points;
    }
    const int rowHeight = Editor()->GetRowHeight();
    EXPECT_EQ(rowHeight, QFontMetrics(font).height()) << c.points;
    EXPECT_EQ(int(SideBar()->GetRowHeight()), rowHeight) << c.points;
    EXPECT_EQ(Spacer()->width(), rowHeight + 1) << "unlocked bar, " << c.points << " points";
    EXPECT_EQ(window.GetTabWidget()->height(), window.GetTabWidget()->tabBar()->tabRect(0).height());
  }

  // Any other slot changes neither the font handed over nor the editor.
  const int rowHeight = Editor()->GetRowHeight();
  for (int slot : {FONT_APP, FONT_SRC_ASM_CODE, FONT_ASM_CODE, FONT_LINE_NUMBERS, FONT_EXEC_COUNTERS}) {
    QFont other = GetDefaultFont(slot);
    other.setPointSize(30);
    const QFont before = other;
    window.SetFont(slot, other);
    EXPECT_EQ(other.styleStrategy(), before.styleStrategy()) << slot;
    EXPECT_EQ(Editor()->font().pointSize(), 14) << slot;
    EXPECT_EQ(Editor()->GetRowHeight(), rowHeight) << slot;
  }
}

// The spacer left of the tab bar is a row height and one wide while the
// header bar hides itself, and none while it is locked; the tab widget is
// as high as its first tab, and without tabs not at all.
TEST_F(SrcSettings, SpacerFollowsRowHeightAndLock)
{
  const struct {
    I64 locked;
    bool tab;
  } cases[] = {{0, true}, {1, true}, {0, false}, {1, false}};
  for (const auto& c : cases) {
    window.CloseAll();
    if (c.tab)
      window.Open(WriteLines("b.c", 3));
    window.SetPreference(PREF_LOCK_HEADER_BAR, c.locked);
    EXPECT_EQ(GetPrefValue(PREF_LOCK_HEADER_BAR), c.locked);
    window.OnFontChanged();
    const int rowHeight = std::max(1, Editor()->GetRowHeight());
    EXPECT_EQ(Spacer()->width(), c.locked ? 0 : rowHeight + 1) << c.locked;
    EXPECT_EQ(Spacer()->minimumWidth(), Spacer()->maximumWidth());
    EXPECT_EQ(window.GetTabWidget()->height(), c.tab ? window.GetTabWidget()->tabBar()->tabRect(0).height() : 0);
  }
}

// What a colour change redoes: the side bar's markers at its row height,
// every line's syntax colours, a full repaint.
TEST_F(SrcSettings, ColourChangeReloadsMarkersAndColours)
{
  window.Open(WriteLines("c.c", 20));
  Painted();
  ASSERT_TRUE(Editor()->GetLine(0).tokenized);
  // Markers scaled to another size come back to the row height's.
  const QSize rowSize = SideBar()->GetScaledIcon(SIDE_BAR_MARKER_PC).size();
  ASSERT_FALSE(rowSize.isEmpty());
  SideBar()->ScaleIcons(int(SideBar()->GetRowHeight()) + 20);
  ASSERT_NE(SideBar()->GetScaledIcon(SIDE_BAR_MARKER_PC).size(), rowSize);
  QColor ignored(Qt::red);
  window.SetColor(3, ignored);
  EXPECT_EQ(SideBar()->GetScaledIcon(SIDE_BAR_MARKER_PC).size(), rowSize);
  EXPECT_FALSE(Editor()->GetLine(0).tokenized);
  EXPECT_EQ(Editor()->GetRepaintMode(), 1);
  EXPECT_EQ(ignored, QColor(Qt::red));
}

// What the window shows of its preferences, taken before and after a call.
struct SrcSettingsView {
  bool sideBarVisible;
  bool counts;
  bool profileShown;
  bool lineNumbers;
  int tabWidth;
  int spacer;
  bool expansionBar;
  int vScroll;
  bool headerBar;

  bool operator==(const SrcSettingsView& o) const
  {
    return sideBarVisible == o.sideBarVisible && counts == o.counts && profileShown == o.profileShown &&
           lineNumbers == o.lineNumbers && tabWidth == o.tabWidth && spacer == o.spacer &&
           expansionBar == o.expansionBar && vScroll == o.vScroll && headerBar == o.headerBar;
  }
};

std::ostream& operator<<(std::ostream& os, const SrcSettingsView& v)
{
  return os << "sideBar " << v.sideBarVisible << " counts " << v.counts << " profile " << v.profileShown
            << " numbers " << v.lineNumbers << " tab " << v.tabWidth << " spacer " << v.spacer << " bar "
            << v.expansionBar << " scroll " << v.vScroll << " header bar " << v.headerBar;
}

// Every identifier, known or not, ends in a full repaint; the known ones
// change what their row of the table says and nothing else.
TEST_F(SrcSettings, PreferenceTableWithFullRepaint)
{
  window.Open(WriteLines("d.c", 200));
  window.findChild<QScrollBar*>("verticalScrollBar")->setValue(30);
  const auto view = [this] {
    return SrcSettingsView{SideBar()->isVisibleTo(&window), SideBar()->GetShowCounts(), window.IsCodeProfileShown(),
                           Editor()->GetLineNumbersShown(), Editor()->GetTabWidth(), Spacer()->width(),
                           Editor()->IsExpansionBarShown(),
                           window.findChild<QScrollBar*>("verticalScrollBar")->value(),
                           window.GetHeaderBar()->isVisibleTo(&window)};
  };
  const int rowHeight = Editor()->GetRowHeight();
  struct Case {
    int id;
    I64 value;
    std::function<void(SrcSettingsView&)> expect;
    I64 stored;  // -1: the window stores nothing
  };
  const Case cases[] = {
    {PREF_SHOW_EXPANSION_BAR, 0, [](SrcSettingsView& v) { v.expansionBar = false; }, 0},
    {PREF_SHOW_EXPANSION_BAR, 7, [](SrcSettingsView& v) { v.expansionBar = true; }, 1},
    {PREF_SHOW_SIDEBAR_SRC, 0, [](SrcSettingsView& v) { v.sideBarVisible = false; }, 0},
    // The counters bring the side bar back, whatever its own preference.
    {PREF_SHOW_SRC_CODE_PROFILE, 1, [](SrcSettingsView& v) { v.sideBarVisible = v.counts = v.profileShown = true; }, -1},
    {PREF_SHOW_SRC_CODE_PROFILE, 0, [](SrcSettingsView& v) { v.counts = v.profileShown = false; }, -1},
    {PREF_SHOW_SIDEBAR_SRC, 1, [](SrcSettingsView& v) { v.sideBarVisible = true; }, 1},
    {PREF_INDENT_INLINE_ASSEMBLY, 0, [](SrcSettingsView&) {}, -1},
    {PREF_LINE_NUMBER_FREQ, 0, [](SrcSettingsView& v) { v.lineNumbers = false; }, -1},
    {PREF_LINE_NUMBER_FREQ, 3, [](SrcSettingsView& v) { v.lineNumbers = true; }, -1},
    // A locked header bar shows; an unlocked one hides until the pointer comes.
    {PREF_LOCK_HEADER_BAR, 1, [](SrcSettingsView& v) { v.spacer = 0; v.headerBar = true; }, 1},
    {PREF_LOCK_HEADER_BAR, 0, [rowHeight](SrcSettingsView& v) { v.spacer = rowHeight + 1; v.headerBar = false; }, 0},
    {PREF_TAB_SPACING, 8, [](SrcSettingsView& v) { v.tabWidth = 8; }, 8},
    {PREF_TAB_SPACING, 2, [](SrcSettingsView& v) { v.tabWidth = 2; }, 2},
    {PREF_SHOW_ENCODINGS_SRC, 1, [](SrcSettingsView&) {}, -1},
  };
  for (const Case& c : cases) {
    Painted();
    SrcSettingsView expected = view();
    c.expect(expected);
    QSignalSpy stateChanged(SideBar(), &CSideBar::StateChanged);
    window.SetPreference(c.id, c.value);
    EXPECT_EQ(view(), expected) << c.id << " = " << c.value;
    EXPECT_EQ(Editor()->GetRepaintMode(), 1) << c.id << " = " << c.value;
    if (c.stored >= 0) {
      EXPECT_EQ(GetPrefValue(c.id), c.stored) << c.id << " = " << c.value;
    }
    EXPECT_EQ(stateChanged.count(), c.id == PREF_SHOW_SRC_CODE_PROFILE ? 1 : 0) << c.id;
  }
  EXPECT_EQ(Editor()->GetLineText(1), "  line 2") << "a tab two columns wide";

  // The rest of the window's range, and identifiers beyond it, only repaint.
  QList<int> others = {35, 37, 38, 39, 43, 44, 0, 32, 63, 75, 83, 84, -1, 1000};
  for (int id = 46; id <= 61; ++id)
    others << id;
  for (int id : others) {
    Painted();
    const SrcSettingsView before = view();
    const I64 stored = id >= 0 && id < SYSVAR_COUNT ? GetPrefValue(id) : 0;
    window.SetPreference(id, 1);
    EXPECT_EQ(view(), before) << id;
    EXPECT_EQ(Editor()->GetRepaintMode(), 1) << id;
    if (id >= 0 && id < SYSVAR_COUNT) {
      EXPECT_EQ(GetPrefValue(id), stored) << id;
    }
  }
}

// The editor's report of a document's saved state reaches the document's
// record and its tab, and is passed on; a file without a document changes
// nothing.
TEST_F(SrcSettings, DocumentStateFromTheEditor)
{
  const QString a = WriteLines("e.c", 5), b = WriteLines("f.c", 5);
  window.Open(a);
  window.Open(b, DOC_OPEN_APPEND);
  const U32 keyB = window.GetFile(b).fileNo;
  QList<QPair<U32, bool>> passedOn;
  QObject::connect(&window, &CSourceWindow::DocStateChanged,
                   [&passedOn](U32 file, bool modified) { passedOn.append({file, modified}); });
  const struct {
    U32 file;
    bool modified;
    const char* tabs;
  } cases[] = {
    {keyB, true, "e.c|f.c*"},
    {0x12345678, true, "e.c|f.c*"},
    {keyB, false, "e.c|f.c"},
    {0xFFFFFFFF, true, "e.c|f.c"},
  };
  for (const auto& c : cases) {
    emit Editor()->DocumentStateChanged(c.file, c.modified);
    QStringList tabs;
    for (int i = 0; i < window.GetTabCount(); ++i)
      tabs << window.GetTabWidget()->tabText(i);
    EXPECT_EQ(tabs.join('|').toStdString(), c.tabs) << std::hex << c.file;
    EXPECT_EQ(window.GetFile(b).unsaved, std::string(c.tabs).find('*') != std::string::npos);
    EXPECT_FALSE(window.GetFile(a).unsaved);
  }
  ASSERT_EQ(passedOn.size(), 4);
  EXPECT_EQ(passedOn.at(0), qMakePair(keyB, true));
  EXPECT_EQ(passedOn.at(3), qMakePair(0xFFFFFFFFu, true));
}

}  // namespace
