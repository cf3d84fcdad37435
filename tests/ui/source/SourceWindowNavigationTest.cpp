// The source window's navigation on the demo firmware, offscreen:
// SelectLocation's scrolling, the history of observation points walked both
// ways, SelectTextIn, the code profile's entry for the current file, and
// what a listening window hears as the cursor moves, with the call stack
// unwound by the test to idle_step called from main.
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/TestPrefs.h"
#include "tests/symbols/store/StoreTestSupport.h"
#include "tests/values/UnwindTestSupport.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileWindow.h"
#include "values/CallStack.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace tarsus::test {
namespace {

// A window that hears the source window's announcements as every window does.
class SrcNavListener : public CWindow {
public:
  void Listen(CWindow* source)
  {
    connect(source, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected), this,
            qOverload<CSrcLoc, int>(&SrcNavListener::OnSrcLocSelected));
    connect(source, &CWindow::FuncSelected, this, &SrcNavListener::OnFuncSelected);
    connect(source, &CWindow::InstSelected, this, &SrcNavListener::OnInstSelected);
    connect(source, &CWindow::CallSiteSelected, this, [this](int frame) { heard << QString("frame %1").arg(frame); });
  }
  QStringList heard;

protected:
  void OnSrcLocSelected(CSrcLoc loc, int type) override
  {
    heard << QString("loc %1:%2:%3 type %4").arg(loc.file).arg(loc.line).arg(loc.column).arg(type);
  }
  void OnFuncSelected(ELF_SYM_HANDLE func) override { heard << "func " + ElfApi::GetSymName(func, 0); }
  void OnInstSelected(I64 addr) override { heard << QString("inst 0x%1").arg(addr, 0, 16); }
};

class SrcNavTest : public UnwindFixture {
protected:
  SrcNavTest()
  {
    prefs.Set(PREF_SHOW_SIDEBAR_SRC, 1);
    prefs.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs.Set(PREF_TAB_SPACING, 4);
    window.move(40, 40);
    window.resize(600, 300);
    window.show();
    window.centralWidget()->layout()->activate();
    other.move(40, 400);
    other.show();
    // Both windows' activations by the platform come first.
    QApplication::processEvents();
  }
  ~SrcNavTest() override
  {
    CFileFinder::Instance()->Clear();
    if (CCodeProfileWindow::Exists())
      delete CCodeProfileWindow::Instance();
  }
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    // The store's instruction facts, for the instructions of a line.
    core = std::make_unique<CoreStandIn>(*FindFirmware("demo_O0_d5"));
    ASSERT_TRUE(core->Ok()) << core->Error();
    Start("demo_O0_d5", 8);
  }

  static QString Demo(const char* name) { return QString::fromStdString(SourceDir()) + "demo/" + name; }
  static U32 FileId(const char* name) { return ElfApi::GetSrcFileId(Demo(name)); }
  CSourceEditor* Editor() const { return window.GetTextEditor(); }
  QScrollBar* VBar() const { return window.findChild<QScrollBar*>("verticalScrollBar"); }
  int CursorRow() const { return Editor()->GetCursorTextPos().y(); }
  void FocusWindow()
  {
    QApplication::setActiveWindow(&window);
    Editor()->setFocus();
    QApplication::processEvents();
  }
  // The first line of the file with code in the function.
  static int FirstLineOf(const char* file, const char* function)
  {
    const ELF_SYM_HANDLE handle = FindFunction(function);
    for (U32 line = 1; line < 200; ++line) {
      const I64 addr = ElfApi::GetAddrOfSrcLoc(CSrcLoc(FileId(file), line, 0));
      if (addr >= 0 && ElfApi::GetFuncAtAddr(static_cast<U32>(addr), false) == handle)
        return static_cast<int>(line);
    }
    return 0;
  }

  std::unique_ptr<CoreStandIn> core;
  GuiRunEnvironment environment;
  TestPrefs prefs;
  CSourceWindow window;
  QLineEdit other;
};

// Line 0 only opens the file; a line in view keeps the view; a line below
// it ends about half a page from the top.
TEST_F(SrcNavTest, SelectLocationScrollsOnlyForALineOutOfView)
{
  const U32 types = FileId("types.c");
  window.Open(Demo("main.c"));
  const int rows = Editor()->GetVisibleRowCount();
  ASSERT_GT(rows, 6);
  ASSERT_LT(rows, 60);
  const struct {
    U32 line;
    bool scrolls;
  } cases[] = {{0, false}, {5, false}, {110, true}, {108, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const int before = VBar()->value();
    window.SelectLocation(CSrcLoc(types, c.line, 0), true);
    EXPECT_EQ(window.GetActiveFile().fileNo, types);
    if (!c.scrolls) {
      EXPECT_EQ(VBar()->value(), before);
    } else {
      EXPECT_LE(std::abs(static_cast<int>(c.line) - 1 - VBar()->value() - rows / 2), 2);
    }
    if (c.line != 0) {
      EXPECT_EQ(CursorRow(), static_cast<int>(c.line) - 1);
    }
  }
}

// Three points in three files (a second click on a line adds none), walked
// forwards and backwards past both ends through the window's actions.
TEST_F(SrcNavTest, HistoryWrapsBothWays)
{
  QAction* next = window.findChild<QAction*>("actionSrcViewNextObsvPoint");
  QAction* prev = window.findChild<QAction*>("actionSrcViewPrevObsvPoint");
  ASSERT_TRUE(next && prev);
  next->trigger();  // empty: nothing
  EXPECT_TRUE(window.IsEmpty());

  const struct {
    const char* file;
    int scroll;
    QPoint pos;
  } points[] = {{"types.c", 50, {2, 60}}, {"calltree.c", 10, {0, 20}}, {"main.c", 0, {4, 41}}};
  for (const auto& p : points) {
    window.Open(Demo(p.file));
    VBar()->setValue(p.scroll);
    window.AddObservationPoint(p.pos);
    window.AddObservationPoint(p.pos + QPoint(3, 0));
  }
  EXPECT_EQ(window.GetObsvPointCount(), 3);
  EXPECT_EQ(window.GetObsvPointIndex(), 2);

  const struct {
    QAction* action;
    int index;
  } steps[] = {{next, 0}, {next, 1}, {prev, 0}, {prev, 2}, {next, 0}};
  for (const auto& s : steps) {
    s.action->trigger();
    SCOPED_TRACE(s.index);
    EXPECT_EQ(window.GetObsvPointIndex(), s.index);
    const auto& p = points[s.index];
    EXPECT_EQ(window.GetActiveFile().fileNo, FileId(p.file));
    EXPECT_EQ(Editor()->GetCursorTextPos(), p.pos);
    EXPECT_EQ(VBar()->value(), p.scroll);
  }
}

// SelectTextIn opens the document, selects the text and centres its line;
// in a document whose file is missing nothing is selected.
TEST_F(SrcNavTest, SelectTextInOpensAndCentres)
{
  window.Open(Demo("main.c"));
  const int rows = Editor()->GetVisibleRowCount();
  window.SelectTextIn(Demo("types.c"), QPoint(2, 110), 6);
  EXPECT_EQ(window.GetActiveFile().fileNo, FileId("types.c"));
  EXPECT_FALSE(Editor()->GetSelectedText().isEmpty());
  EXPECT_EQ(Editor()->GetSelectedText(), Editor()->GetLineText(110).mid(2, 6));
  EXPECT_LE(std::abs(110 - VBar()->value() - rows / 2), 2);

  window.Open(Demo("missing.c"));
  window.SelectText(Demo("missing.c"), QPoint(0, 0), 4);
  EXPECT_TRUE(Editor()->GetSelectedText().isEmpty());
}

// The code profile holds exactly the current file's ranges under this
// window, and reads again.
TEST_F(SrcNavTest, CodeProfileGetsTheCurrentFilesRanges)
{
  const U32 key = CCodeProfileDataModel::GetWindowKey(&window);
  for (const char* file : {"main.c", "types.c", "missing.c"}) {
    SCOPED_TRACE(file);
    window.Open(Demo(file));
    ASSERT_TRUE(CCodeProfileWindow::Exists());
    CCodeProfileWindow* profile = CCodeProfileWindow::Instance();
    const QAddrRanges expected = ElfApi::GetSrcFileAddrRanges(window.GetCurrentFileNo());
    EXPECT_EQ(expected.isEmpty(), std::string(file) == "missing.c");
    EXPECT_TRUE(profile->GetModel()->HasSourceWindowRanges(key));
    EXPECT_EQ(profile->GetModel()->GetSourceWindowRanges(key), expected);
    EXPECT_EQ(profile->GetReadPending(), 1u);
    EXPECT_TRUE(profile->IsReadTimerActive());
    for (const CAddrRange& range : expected) {
      bool covered = false;
      for (const CAddrRange& profiled : profile->GetProfileRanges())
        covered = covered || (profiled.start <= range.start && range.GetEnd() <= profiled.GetEnd());
      EXPECT_TRUE(covered) << range.start;
    }
  }
}

struct SrcNavCursorCase {
  const char* name;
  const char* function;  // the line's function; null: a line without code
  bool leftHeld;
  bool selection;
  const char* heardFunction;  // null: none announced
  int frame;                  // -1: none announced
};

// idle_step is frame 0, main frame 1; compute_results is on no frame.
const SrcNavCursorCase kSrcNavCursorCases[] = {
  {"code line", "main", false, false, nullptr, -1},
  {"left button in main", "main", true, false, "main", 1},
  {"left button in idle_step", "idle_step", true, false, "idle_step", 0},
  {"left button off the stack", "compute_results", true, false, "compute_results", -1},
  {"left button with a selection", "main", true, true, nullptr, -1},
  {"no code", nullptr, true, false, nullptr, -1},
};

TEST_F(SrcNavTest, CursorAnnouncesLocationFunctionAndFrame)
{
  const U32 idle = FunctionAddr("idle_step");
  const U32 callLine = 55;  // idle_step(); in main's loop
  const I64 call = ElfApi::GetAddrOfSrcLoc(CSrcLoc(FileId("main.c"), callLine, 0));
  ASSERT_GE(call, 0);
  ChainPluginFrames({idle + 4, static_cast<U32>(call)}, kStack);
  Seed(idle + 4, kStack);
  const UnwindResult stack = Unwind();
  ASSERT_GE(stack.frames.size(), 2u);
  ASSERT_EQ(stack.frames[0].Func, FindFunction("idle_step"));
  ASSERT_EQ(stack.frames[1].Func, FindFunction("main"));

  window.Open(Demo("main.c"));
  SrcNavListener listener;
  listener.Listen(&window);
  FocusWindow();
  ASSERT_TRUE(window.HasFocus());
  const QPoint canvas = Editor()->GetCanvas()->mapTo(&window, QPoint(40, 5));
  for (const SrcNavCursorCase& c : kSrcNavCursorCases) {
    SCOPED_TRACE(c.name);
    const int line = c.function ? FirstLineOf("main.c", c.function) : 39;  // a comment line
    ASSERT_GT(line, 0);
    Editor()->ClearSelection();
    // A press on the text starts a selection of its own: the selection comes after it.
    if (c.leftHeld)
      QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, canvas);
    if (c.selection)
      Editor()->SetSelection(QPoint(0, line - 1), 3);
    listener.heard.clear();
    Editor()->SetCursorTextPos(QPoint(2, line - 1));
    if (c.leftHeld)
      QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, canvas);
    QStringList expected;
    if (c.heardFunction)
      expected << QString("func ") + c.heardFunction;
    if (c.frame >= 0)
      expected << QString("frame %1").arg(c.frame);
    if (c.function)
      expected << QString("loc %1:%2:%3 type 0").arg(FileId("main.c")).arg(line).arg(Editor()->GetCursorTextPos().x());
    EXPECT_EQ(listener.heard.join(" | ").toStdString(), expected.join(" | ").toStdString());
  }

  // An instruction row of main's first line with code: its function, its
  // frame, and its address.
  const int mainLine = FirstLineOf("main.c", "main");
  Editor()->ClearSelection();
  Editor()->SetCursorTextPos(QPoint(0, mainLine - 1));
  window.OnActionExpandLineTriggered();
  const DOC_LINE& inst = Editor()->GetLine(mainLine);
  ASSERT_FALSE(inst.isSource);
  const QAddrList addrs = ElfApi::GetLineCodeAddrs(CSrcLoc(FileId("main.c"), mainLine, 0));
  ASSERT_FALSE(addrs.isEmpty());
  EXPECT_EQ(inst.addr, addrs.first());
  QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, canvas);
  listener.heard.clear();
  Editor()->SetCursorTextPos(QPoint(0, mainLine));
  QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, canvas);
  EXPECT_EQ(listener.heard.join(" | ").toStdString(),
            QString("func main | frame 1 | inst 0x%1").arg(addrs.first(), 0, 16).toStdString());
  // Without the button only the instruction.
  listener.heard.clear();
  Editor()->SetCursorTextPos(QPoint(0, mainLine));
  EXPECT_EQ(listener.heard.join(" | ").toStdString(), QString("inst 0x%1").arg(addrs.first(), 0, 16).toStdString());

  // Without the focus the window announces nothing.
  QApplication::setActiveWindow(&other);
  other.setFocus();
  QApplication::processEvents();
  ASSERT_FALSE(window.HasFocus());
  listener.heard.clear();
  Editor()->SetCursorTextPos(QPoint(2, FirstLineOf("main.c", "main") - 1));
  EXPECT_TRUE(listener.heard.isEmpty());
}

}  // namespace
}  // namespace tarsus::test
