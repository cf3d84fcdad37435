// The source window's mouse, tool tips, symbol commands, find and go to line
// in the real main window: side-bar clicks on the simulated "MPS2-AN386"
// against gdb-multiarch's line addresses, tool tips halted in idle_step
// against gdb-multiarch's values on qemu-system-arm, the Ctrl+wheel zoom,
// drags of names, the observation history, the symbol commands' arguments
// over the demo sources, the find commands and the go-to-line dialog.
#include "commands/ActionLinking.h"
#include "tests/support/Missing.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ConfirmedPaths.h"
#include "core/NumberText.h"
#include "device/DeviceEvents.h"
#include "core/ui/Fonts.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <cstdlib>

namespace {

constexpr int kSrcMouseIdleLine = 42;  // g_tick++; the first line of idle_step in main.c

// Records the fonts the window is given.
class SrcMouseZoomWindow : public CSourceWindow {
public:
  void SetFont(int fontId, QFont& font) override
  {
    fonts.append({fontId, font.pointSize()});
    CSourceWindow::SetFont(fontId, font);
  }
  QList<QPair<int, int>> fonts;
};

class SrcMouse : public DriverSession {
protected:
  CSourceWindow* Source() const { return m_window->GetSourceWindow(); }
  CSourceEditor* Editor() const { return Source()->GetTextEditor(); }
  static QString SrcPath(const char* name) { return ElfApi::GetSrcFilePath(ElfApi::GetSrcFileId(name)); }

  void OpenProgram(const char* firmware)
  {
    m_window->resize(1000, 900);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    const QStringList out = Run({"File.Open " + QString::fromStdString(Firmware(firmware))});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  }
  void StartHalted()
  {
    m_window->resize(1000, 900);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    // The build's plug-in lies outside the plug-ins directory beside the test.
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    const QStringList out = Run({QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH),
                                 "Project.SetDevice MPS2-AN386", "Project.SetHostIF USB", "Project.SetTargetIF SWD",
                                 "File.Open " + Elf(), "Debug.Start", "#wait halted"});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  }
  static void SrcMouseSettle()
  {
    int quiet = 0;
    for (int round = 0; round < 100000 && quiet < 20; ++round) {
      QCoreApplication::processEvents();
      U32 ring = 4;
      const bool busy = DeliverDeviceEvents(1000) > 0 || CDevice::Instance()->FindUnfinishedJob(JT_ANY, &ring) >= 0;
      quiet = busy ? 0 : quiet + 1;
      QThread::usleep(500);
    }
  }
  // The document's text position of the first occurrence of a text on a
  // source line (from 1) of the shown file, shifted by offset columns.
  QPoint TextPosOf(const char* file, int line, const QString& text, int offset = 0)
  {
    Source()->SelectLocation(CSrcLoc(ElfApi::GetSrcFileId(file), static_cast<U32>(line), 0), true);
    const int row = Editor()->GetTextPos(CSrcLoc(ElfApi::GetSrcFileId(file), static_cast<U32>(line), 0)).y();
    const int column = Editor()->GetLineText(row).indexOf(text);
    EXPECT_GE(column, 0) << file << ":" << line << " " << text.toStdString();
    return QPoint(column + offset, row);
  }
  // The canvas point in the middle of a text position's character.
  QPoint CanvasPoint(const QPoint& textPos) const
  {
    const int cw = Editor()->GetCharWidth();
    const int lh = Editor()->GetRowHeight();
    const int h = Source()->findChild<QScrollBar*>("horizontalScrollBar")->value();
    const int v = Source()->findChild<QScrollBar*>("verticalScrollBar")->value();
    return QPoint(Editor()->GetTextLeft() - 2 + textPos.x() * cw + cw / 2 - h, (textPos.y() - v) * lh + lh / 2);
  }
  void Select(const QPoint& textPos, int length) { Source()->SelectText(QString(), textPos, length); }
  // The engine's state at an address; -1 when it lists none there.
  static int EngineBreakpoint(U32 address)
  {
    for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints())
      if (bp.InUse && bp.Addr == address)
        return bp.State;
    return -1;
  }
  void ClickSideBar(int docLine, Qt::MouseButton button)
  {
    const int v = Source()->findChild<QScrollBar*>("verticalScrollBar")->value();
    Source()->OnSidebarClicked(docLine - v, button);
    SrcMouseSettle();
  }
};

// gdb-multiarch's first address of a line ("info line"); 0 when none.
U32 SrcMouseGdbLineStart(const std::string& elf, const std::string& location)
{
  const std::string out = tarsus::test::GdbBatch(elf, {"info line " + location});
  tarsus::test::RegexMatch m;
  if (tarsus::test::Regex(R"(starts at address (0x[0-9a-fA-F]+))").Search(out, &m))
    return static_cast<U32>(std::stoul(m[1], nullptr, 16));
  ADD_FAILURE() << out;
  return 0;
}

// main's declaration line as readelf lists it; 0 when not found.
int SrcMouseReadelfMainDeclLine(const std::string& elf)
{
  const std::string out = tarsus::test::RunCrossTool("readelf", {"--debug-dump=info", elf});
  bool inMain = false;
  int declLine = 0;
  for (const std::string& line : tarsus::test::TextLines(out)) {
    if (line.find("DW_TAG_") != std::string::npos)
      inMain = false;
    tarsus::test::RegexMatch m;
    if (tarsus::test::Regex(R"(DW_AT_name\s*:.*[ :]main\s*$)").Search(line))
      inMain = true;
    if (inMain && tarsus::test::Regex(R"(DW_AT_decl_line\s*:\s*(\d+))").Search(line, &m))
      declLine = std::stoi(m[1]);
    // The definition, not a declaration: it has code.
    if (inMain && line.find("DW_AT_low_pc") != std::string::npos)
      return declLine;
  }
  return 0;
}

// Left clicks on a line's side bar set and clear its breakpoint at the
// addresses gdb gives for the line; a right click only announces the line;
// on the expanded line an instruction row's mark disables and enables that
// address alone.
TEST_F(SrcMouse, SideBarClicksOnTheSimulatedTarget)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!tarsus::test::HaveProgram(tarsus::test::CrossTool("gdb")))
    TARSUS_MISSING() << "gdb-multiarch missing";
  const U32 first = SrcMouseGdbLineStart(Firmware("demo_mps2_soft_O0_d5"), "main.c:42");
  ASSERT_NE(first, 0u);
  StartHalted();
  CBreakpointWindow* breakpoints = CBreakpointWindow::Instance();
  ASSERT_TRUE(QObject::connect(Source(), SIGNAL(SrcLocSelected(CSrcLoc, int)), breakpoints,
                               SLOT(OnSrcLocSelected(CSrcLoc, int))));
  ASSERT_TRUE(
      QObject::connect(Source(), SIGNAL(InstSelected(I64)), breakpoints, SLOT(OnInstSelected(I64))));
  QList<int> announced;
  QObject::connect(Source(), qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected),
                   [&announced](CSrcLoc loc, int) { announced << static_cast<int>(loc.line); });

  const int row = TextPosOf("main.c", kSrcMouseIdleLine, "g_tick").y();
  const struct {
    const char* what;
    Qt::MouseButton button;
    int after;  // the engine's state at gdb's address
  } cases[] = {
    {"no breakpoint: set", Qt::LeftButton, BP_STATE_ON},
    {"set: clear", Qt::LeftButton, -1},
    {"right button: announce only", Qt::RightButton, -1},
  };
  for (const auto& c : cases) {
    announced.clear();
    ClickSideBar(row, c.button);
    EXPECT_EQ(announced, QList<int>{kSrcMouseIdleLine}) << c.what;
    EXPECT_EQ(EngineBreakpoint(first), c.after) << c.what;
  }

  // The line's breakpoint, then its instruction rows.
  ClickSideBar(row, Qt::LeftButton);
  ASSERT_EQ(EngineBreakpoint(first), BP_STATE_ON);
  const QList<U32> lineAddrs = ElfApi::GetBreakAddrsOfSrcLoc(CSrcLoc(ElfApi::GetSrcFileId("main.c"), 42, 0));
  Run({QString("#expand %1").arg(kSrcMouseIdleLine)});
  const int instRow = Editor()->FindRowOfAddr(first);
  ASSERT_GT(instRow, row);
  for (int after : {BP_STATE_DISABLED, BP_STATE_ON}) {
    ClickSideBar(instRow, Qt::LeftButton);
    EXPECT_EQ(EngineBreakpoint(first), after);
    for (U32 other : lineAddrs) {
      if (other != first) {
        EXPECT_EQ(EngineBreakpoint(other), BP_STATE_ON) << std::hex << other;
      }
    }
  }
}

// Halted in idle_step: g_tick's tip carries gdb's value on QEMU at the same
// breakpoint, a selected g_array[3] its value, a local of a function not on
// the stack none; no tip right after a press; a register operand on an
// instruction row the register window's tip.
TEST_F(SrcMouse, ToolTipsHaltedInIdleStep)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string gdb = tarsus::test::GdbOnQemu(
      Firmware("demo_mps2_soft_O0_d5"),
      {"break main.c:" + std::to_string(kSrcMouseIdleLine), "continue", "print g_tick", "print g_array[3]"});
  tarsus::test::RegexMatch m;
  std::vector<std::string> values;
  for (std::string rest = gdb; tarsus::test::Regex(R"(\$\d+ = (-?\d+))").Search(rest, &m); rest = m.suffix())
    values.push_back(m[1]);
  ASSERT_EQ(values.size(), 2u) << gdb;

  StartHalted();
  Run({QString("Break.SetOnSrc main.c:%1").arg(kSrcMouseIdleLine), "Debug.Continue", "#wait halted"});
  ASSERT_EQ(m_driverResult, 0);
  CToolTip* tip = CToolTip::Instance();
  const auto decValue = [tip] { return tip->GetValues().value(tip->GetNames().indexOf("Dec")); };

  // g_tick on idle_step's line.
  const QPoint tick = TextPosOf("main.c", kSrcMouseIdleLine, "g_tick", 2);
  Source()->SetTooltipMousePos(CanvasPoint(tick));
  tip->Cancel();
  Source()->OnTooltipDelayTimerTimeout();
  EXPECT_TRUE(tip->IsShowPending() || tip->isVisible());
  EXPECT_EQ(tip->GetText(), "g_tick");
  EXPECT_EQ(decValue().toStdString(), values[0]);

  // A selected g_array[3], hovered.
  const QPoint array = TextPosOf("main.c", 35, "g_array[3]");
  Select(array, 10);
  ASSERT_EQ(Editor()->GetSelectedText(), "g_array[3]");
  Source()->SetTooltipMousePos(CanvasPoint(array + QPoint(3, 0)));
  tip->Cancel();
  Source()->OnTooltipDelayTimerTimeout();
  EXPECT_EQ(tip->GetText(), "g_array[3]");
  EXPECT_EQ(decValue().toStdString(), values[1]);
  Editor()->ClearSelection();

  // A parameter of count_shadowed, which is not on the stack: dropped.
  const QPoint local = TextPosOf("calltree.c", 97, "s_file_counter", 2);
  Source()->SetTooltipMousePos(CanvasPoint(local));
  tip->Cancel();
  tip->m_Title = "before";
  EXPECT_FALSE(Source()->ShowSymbolTooltip("n", CanvasPoint(local), true, true));

  // Within 5 pixels of the last press nothing is armed; further away it is.
  const QPoint press = CanvasPoint(tick);
  QTest::mousePress(Editor()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, press);
  QTest::mouseRelease(Editor()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, press);
  Editor()->ClearSelection();
  const QPoint pressInWindow = Editor()->GetCanvas()->mapTo(Source(), press);
  EXPECT_EQ(Source()->GetPressPos(), pressInWindow);
  Source()->ShowTooltipDelayed(pressInWindow + QPoint(5, -5));
  EXPECT_FALSE(Source()->GetTooltipDelayTimer()->isActive());
  if (QApplication::activeWindow()) {
    Source()->ShowTooltipDelayed(pressInWindow + QPoint(6, 0));
    EXPECT_TRUE(Source()->GetTooltipDelayTimer()->isActive());
  }
  Source()->GetTooltipDelayTimer()->stop();

  // A register operand on one of the line's instruction rows.
  TextPosOf("main.c", kSrcMouseIdleLine, "g_tick");
  Run({QString("#expand %1").arg(kSrcMouseIdleLine)});
  const QRegularExpression reg(R"(\b([rR][0-7])\b)");
  int regRow = -1;
  int regColumn = -1;
  QString regName;
  for (int r = 0; r < Editor()->GetLineCount() && regRow < 0; ++r) {
    const QRegularExpressionMatch rm = reg.match(Editor()->GetLineText(r));
    if (!Editor()->GetLine(r).isSource && rm.hasMatch()) {
      regRow = r;
      regColumn = rm.capturedStart(1) + 1;
      regName = rm.captured(1);
    }
  }
  if (regRow < 0)
    for (int r = 0; r < Editor()->GetLineCount(); ++r)
      if (!Editor()->GetLine(r).isSource)
        ADD_FAILURE() << Editor()->GetLineText(r).toStdString();
  ASSERT_GE(regRow, 0) << "no instruction row with a low register";
  // The register window listed the core's registers when the plug-in came.
  ASSERT_NE(CRegisterWindow::GetInstance(0), nullptr);
  ASSERT_EQ(CMainWindow::Instance()->GetRegisterSet().GetCoreName(0), QString("R0"));
  tip->Cancel();
  EXPECT_TRUE(Source()->ShowSymbolTooltip(QString(), CanvasPoint(QPoint(regColumn, regRow)), false, true));
  EXPECT_EQ(tip->GetText(), regName);
  EXPECT_EQ(tip->GetNames(), (QStringList{"Dec", "Hex"}));
}

// Ctrl with one notch of the wheel makes the source font one point larger
// and does not scroll; never below 1 point; without Ctrl the wheel passes on.
TEST_F(SrcMouse, CtrlWheelZoomsTheSourceFont)
{
  TARSUS_REQUIRE_FIRMWARE();
  OpenProgram("demo_mps2_soft_O0_d5");
  SrcMouseZoomWindow window;
  window.resize(500, 200);
  window.show();
  window.Open(SrcPath("types.c"));
  QScrollBar* vertical = window.findChild<QScrollBar*>("verticalScrollBar");
  vertical->setValue(10);
  QWidget* canvas = window.GetTextEditor()->GetCanvas();
  const int size = window.GetTextEditor()->font().pointSize();
  const auto wheel = [canvas](int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(20, 20), QPointF(canvas->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    return QApplication::sendEvent(canvas, &event) && event.isAccepted();
  };
  wheel(120, Qt::ControlModifier);
  ASSERT_EQ(window.fonts.size(), 1);
  EXPECT_EQ(window.fonts.last(), qMakePair(int(FONT_SRC_CODE), size + 1));
  EXPECT_EQ(vertical->value(), 10);

  QFont tiny = window.GetTextEditor()->font();
  tiny.setPointSize(2);
  window.GetTextEditor()->setFont(tiny);
  wheel(-360, Qt::ControlModifier);
  EXPECT_EQ(window.fonts.last(), qMakePair(int(FONT_SRC_CODE), 1));

  window.fonts.clear();
  QWheelEvent plain(QPointF(20, 20), QPointF(canvas->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  EXPECT_FALSE(window.OnMouseWheelScrolled(canvas, &plain));
  EXPECT_TRUE(window.fonts.isEmpty());
}

// A click on a word that is exactly the selection arms a drag of its name,
// qualified where the name has several definitions; a word that is only
// part of the selection arms none. Two clicks on a line add one observation
// point, a click on another line another.
TEST_F(SrcMouse, DragsOfSelectedNamesAndTheObservationHistory)
{
  TARSUS_REQUIRE_FIRMWARE();
  OpenProgram("demo_mps2_soft_O0_d5");
  const struct {
    int line;
    const char* selected;
    const char* clicked;
    const char* dragged;  // nullptr: no drag
  } cases[] = {
    {125, "s_file_counter", "s_file_counter", "types.c::s_file_counter"},
    {123, "mix32", "mix32", "mix32"},
    {125, "(uint16_t)s_file_counter", "s_file_counter", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    const QPoint selected = TextPosOf("types.c", c.line, c.selected);
    const QPoint clicked = TextPosOf("types.c", c.line, c.clicked, 1);
    Select(selected, static_cast<int>(strlen(c.selected)));
    ASSERT_EQ(Editor()->GetSelectedText(), c.selected);
    QTest::mousePress(Editor()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, CanvasPoint(clicked));
    EXPECT_EQ(Source()->IsDragPending(), c.dragged != nullptr);
    if (c.dragged) {
      EXPECT_EQ(Source()->GetDragText(), c.clicked);
      QDrag* drag = Source()->CreateDrag(Source()->GetDragText());
      EXPECT_EQ(drag->mimeData()->text(), c.dragged);
      EXPECT_FALSE(drag->pixmap().isNull());
      delete drag;
    }
    QTest::mouseRelease(Editor()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, CanvasPoint(clicked));
    EXPECT_FALSE(Source()->IsDragPending());
    Editor()->ClearSelection();
  }

  const int before = Source()->GetObsvPointCount();
  const QPoint a = TextPosOf("types.c", 122, "for");
  for (int i = 0; i < 2; ++i)
    QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, CanvasPoint(a));
  EXPECT_EQ(Source()->GetObsvPointCount(), before + 1);
  QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, CanvasPoint(TextPosOf("types.c", 125, "g_view")));
  EXPECT_EQ(Source()->GetObsvPointCount(), before + 2);
  EXPECT_EQ(Source()->GetObsvPointIndex(), before + 1);
}

// The six symbol commands take the word at the cursor, qualified, or are
// hidden and cleared; View.Disassembly the row's address; a selected plain
// symbol expression goes to the five selection commands, another selection
// leaves them; the include line names its file in the first menu entry.
TEST_F(SrcMouse, SymbolCommandsAsATable)
{
  TARSUS_REQUIRE_FIRMWARE();
  OpenProgram("demo_systick_O0_d5");
  const int six[] = {kViewSource, kViewData, kViewMemoryMap, kViewCalLGraph, kWatchAdd, kSrcBreakOnChange};
  const struct {
    const char* file;
    int line;
    const char* at;  // the cursor goes one column into it
    const char* word;
  } cases[] = {
    {"types.c", 125, "s_file_counter", "types.c::s_file_counter"},
    {"types.c", 125, "g_view", "g_view"},
    {"calltree.c", 90, "s_file_counter", "calltree.c::s_file_counter"},
    {"types.c", 125, " = ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ":" + std::to_string(c.line) + " " + c.at);
    const QPoint pos = TextPosOf(c.file, c.line, c.at, 1);
    Editor()->SetCursorTextPos(pos);
    Source()->UpdateActions();
    for (int command : six) {
      EXPECT_EQ(GetCommandAction(command)->isVisible(), *c.word != 0) << GetCommandName(command).toStdString();
      EXPECT_EQ(GetCommandArgs(command), *c.word ? QStringList{c.word} : QStringList())
          << GetCommandName(command).toStdString();
    }
    const I64 address = ElfApi::GetAddrOfSrcLoc(CSrcLoc(ElfApi::GetSrcFileId(c.file), c.line, 0));
    ASSERT_GE(address, 0);
    EXPECT_TRUE(GetCommandAction(kViewDisassembly)->isVisible());
    EXPECT_EQ(GetCommandArgs(kViewDisassembly), QStringList{QString::asprintf("0x%08X", unsigned(address))});
  }
  // A line without code: no address.
  Editor()->SetCursorTextPos(TextPosOf("types.c", 1, ""));
  Source()->UpdateActions();
  EXPECT_FALSE(GetCommandAction(kViewDisassembly)->isVisible());
  EXPECT_TRUE(GetCommandArgs(kViewDisassembly).isEmpty());

  // Selections in streams.c.
  const QPoint wrOff = TextPosOf("streams.c", 78, "r->WrOff");
  Select(wrOff, 8);
  ASSERT_EQ(Editor()->GetSelectedText(), "r->WrOff");
  for (int command : {kWatchAdd, kDataGraphAdd, kViewSource, kViewData, kViewMemoryMap})
    EXPECT_EQ(GetCommandArgs(command), QStringList{"r->WrOff"}) << GetCommandName(command).toStdString();
  Select(wrOff, 13);
  ASSERT_EQ(Editor()->GetSelectedText(), "r->WrOff + 1u");
  EXPECT_EQ(GetCommandArgs(kDataGraphAdd), QStringList{"r->WrOff"});
  Editor()->ClearSelection();

  // The include file of the cursor's line.
  QAction* include = GetCommandAction(kSrcOpenIncludeFile);
  Editor()->SetCursorTextPos(TextPosOf("main.c", 4, "types.h", 2));
  Source()->UpdateActions();
  EXPECT_EQ(include->text(), "Open types.h");
  EXPECT_TRUE(include->isVisible());
  EXPECT_EQ(GetCommandArgs(kSrcOpenIncludeFile), QStringList{"types.h"});
  TriggerCommand(kSrcOpenIncludeFile);
  EXPECT_EQ(QFileInfo(Source()->GetActiveFile().path).fileName(), "types.h");

  // Built without streams, its header is no file of the program.
  OpenProgram("demo_O0_d5");
  Editor()->SetCursorTextPos(TextPosOf("main.c", 6, "streams.h", 2));
  Source()->UpdateActions();
  EXPECT_EQ(include->text(), "Open Incl&ude File");
  EXPECT_FALSE(include->isVisible());
  EXPECT_TRUE(GetCommandArgs(kSrcOpenIncludeFile).isEmpty());
}

// Find next, previous and under the cursor in main.c; a text found nowhere;
// the go-to-line dialog cancelled and accepted; the status text; the entry
// point at main's declaration line as readelf gives it.
TEST_F(SrcMouse, FindAndGoToLine)
{
  TARSUS_REQUIRE_FIRMWARE();
  OpenProgram("demo_mps2_soft_O0_d5");
  Source()->Open(SrcPath("main.c"));
  Editor()->SetCursorTextPos(QPoint(0, 0));
  EXPECT_EQ(Source()->GetStatusText(), "Ln 1  Ch 1");

  // The rows of g_tick in main.c.
  QList<QPoint> ticks;
  for (int row = 0; row < Editor()->GetLineCount(); ++row)
    for (int at = Editor()->GetLineText(row).indexOf("g_tick"); at >= 0;
         at = Editor()->GetLineText(row).indexOf("g_tick", at + 1))
      ticks << QPoint(at, row);
  ASSERT_GE(ticks.size(), 1);
  CFindReplaceDialog::Instance()->SetFindText("g_tick");
  const auto selection = [this] { return Editor()->GetCursorTextPos() - QPoint(Editor()->GetSelectedText().size(), 0); };
  TriggerCommand(kSrcFindNext);
  EXPECT_EQ(Editor()->GetSelectedText(), "g_tick");
  EXPECT_EQ(selection(), ticks.first());
  // Round once: the next one, or the same from the top.
  TriggerCommand(kSrcFindNext);
  EXPECT_EQ(selection(), ticks.value(1, ticks.first()));
  TriggerCommand(kSrcFindPrev);
  EXPECT_EQ(selection(), ticks.first());

  // Under the cursor: idle_step's definition, then its call.
  Editor()->ClearSelection();
  const QPoint definition = TextPosOf("main.c", 40, "idle_step", 3);
  Editor()->SetCursorTextPos(definition);
  TriggerCommand(kSrcFindNextUnderCursor);
  EXPECT_EQ(Editor()->GetSelectedText(), "idle_step");
  EXPECT_GT(Editor()->GetCursorTextPos().y(), definition.y());
  EXPECT_EQ(CFindReplaceDialog::Instance()->GetFindText(), "idle_step");

  CFindReplaceDialog::Instance()->SetFindText("zzz");
  TriggerCommand(kSrcFindNext);
  CStatusBar* bar = CStatusBar::Instance();
  QMetaObject::invokeMethod(bar, "OnTimerTimeout");
  EXPECT_EQ(bar->findChild<QLabel*>("labelStatus")->text(), "no occurence of \"zzz\" found.");

  // Go to line: cancelled runs nothing, accepted unchanged View.Line 1.
  // Read before the handler: the console clears them after it.
  QStringList lines;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(m_window, &CWindow::ActionTriggered, &scope, [&lines](QAction* action) {
    if (action == GetCommandAction(kViewLine))
      lines << GetCommandArgs(kViewLine).join(',');
  });
  {
    ModalAnswer<CInputDialog> cancel([](CInputDialog* d) { d->reject(); });
    TriggerCommand(kSrcViewLine);
    EXPECT_EQ(cancel.Shown(), 1);
  }
  EXPECT_TRUE(lines.isEmpty());
  {
    ModalAnswer<CInputDialog> accept([](CInputDialog* d) {
      EXPECT_EQ(d->GetLineEdit()->text(), "1");
      EXPECT_EQ(d->windowTitle(), "Go To Line");
      d->accept();
    });
    TriggerCommand(kSrcViewLine);
    EXPECT_EQ(accept.Shown(), 1);
  }
  EXPECT_EQ(lines, QStringList{"1"});

  // An expanded line pushes the rows below it down.
  const int codeLine = kSrcMouseIdleLine;
  Run({QString("#expand %1").arg(codeLine)});
  const int below = Editor()->GetTextPos(CSrcLoc(ElfApi::GetSrcFileId("main.c"), codeLine + 1, 0)).y();
  const int instructions = static_cast<int>(ElfApi::GetLineCodeAddrs(CSrcLoc(ElfApi::GetSrcFileId("main.c"), codeLine, 0)).size());
  EXPECT_EQ(below, codeLine + instructions);
  Editor()->SetCursorTextPos(QPoint(0, below));
  EXPECT_EQ(Source()->GetStatusText(), QString("Ln %1  Ch 1").arg(below + 1));

  const int declLine = SrcMouseReadelfMainDeclLine(Firmware("demo_mps2_soft_O0_d5"));
  ASSERT_GT(declLine, 0);
  Source()->Open(SrcPath("types.c"));
  Source()->ShowProgramEntryPoint();
  EXPECT_EQ(QFileInfo(Source()->GetActiveFile().path).fileName(), "main.c");
  EXPECT_EQ(Editor()->GetLine(Editor()->GetCursorTextPos().y()).lineNumber, declLine);
}

// Under xvfb-run: halted in idle_step, a block selection over three lines
// and g_tick's tool tip open, the screen grabbed. The case runs this
// program again on the X display for the grab.
TEST_F(SrcMouse, ScreenshotWithBlockSelectionAndToolTip)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (const char* png = std::getenv("TARSUS_SRC_MOUSE_SHOT")) {
    StartHalted();
    Run({QString("Break.SetOnSrc main.c:%1").arg(kSrcMouseIdleLine), "Debug.Continue", "#wait halted"});
    ASSERT_EQ(m_driverResult, 0);
    m_window->raise();
    m_window->activateWindow();
    // The display activates the window later; the focus change it brings
    // would close the tool tip shown below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window, 60000));
    // Alt with the left button drags a block from line 42 to line 44.
    QWidget* canvas = Editor()->GetCanvas();
    const QPoint from = CanvasPoint(TextPosOf("main.c", kSrcMouseIdleLine, "g_tick"));
    const QPoint to = CanvasPoint(TextPosOf("main.c", kSrcMouseIdleLine + 2, "g_uchar", 7));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::AltModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::AltModifier, to);
    ASSERT_TRUE(Editor()->IsBlockSelection());
    ASSERT_EQ(Editor()->GetSelectedText().count('\n'), 2) << Editor()->GetSelectedText().toStdString();
    Source()->GetTooltipDelayTimer()->stop();
    CToolTip* tip = CToolTip::Instance();
    ASSERT_TRUE(Source()->ShowSymbolTooltip("g_tick", from + QPoint(Editor()->GetCharWidth(), 0), true, true));
    for (int round = 0; round < 200000 && !tip->isVisible(); ++round) {
      QCoreApplication::processEvents();
      QThread::usleep(100);
    }
    ASSERT_TRUE(tip->isVisible());
    for (int round = 0; round < 50; ++round)
      QCoreApplication::processEvents();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(screen.save(QString::fromLocal8Bit(png)));
    std::printf("= SHOT tip %s\n", tip->GetText().toUtf8().constData());
    return;
  }
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(SuppressQtLeaks(dir.path()));
  const QString png = dir.filePath("source-mouse.png");
  setenv("TARSUS_SRC_MOUSE_SHOT", QFile::encodeName(png).constData(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  const tarsus::test::ToolResult r =
      tarsus::test::RunTool({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                             QCoreApplication::applicationFilePath().toStdString(),
                             "--gtest_filter=SrcMouse.ScreenshotWithBlockSelectionAndToolTip"});
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("TARSUS_SRC_MOUSE_SHOT");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("= SHOT tip g_tick"), std::string::npos) << r.out;
  const QImage image(png);
  ASSERT_FALSE(image.isNull()) << r.out << r.err;
  EXPECT_GE(image.width(), 1000);
  if (const char* keep = std::getenv("TARSUS_KEEP_SCREENSHOT"))
    QFile::copy(png, QString::fromLocal8Bit(keep));
}

}  // namespace
