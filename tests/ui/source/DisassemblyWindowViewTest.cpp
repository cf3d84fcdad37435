// The disassembly window on the Cortex-M plug-in and a test firmware,
// offscreen at the test main's fixed font and DPI: the columns and
// colours it paints, the side-bar marks, the horizontal bar, and how keys,
// mouse and addresses move the view, with the copy text and tool tips.
#include "core/CmdLineOptions.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/RegisterSet.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "device/BreakpointRecords.h"
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/ProbeCalls.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/DoubleClick.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestPrefs.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SideBar.h"
#include "values/BreakpointList.h"

#include <gtest/gtest.h>

#include <QFile>

#include <QTemporaryDir>

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cstring>
#include <set>
#include <memory>

namespace tarsus::test {
namespace {


// What the probe reports, so that the device thread's halt polling agrees
// with the state the test gives the engine.
std::atomic<bool> g_dwProbeHalted{false};
// SetUp sizes the window by this, which gives 11 whole rows and a cut twelfth. The DwNav cases for
// Page Down derive their numbers from it: a page is kDwRows - 1 = 11 rows.
constexpr int kDwRows = 12;

bool DwNoHexBlocks()
{
  return false;
}

// The window over demo_mps2_soft_O0_d5 with labels, source lines and
// encodings, 12 rows high, shown and with the focus.
class DwView : public testing::Test {
protected:
  // gtest skips the test body when an ASSERT here fails but still calls TearDown, so TearDown must
  // cope with a fixture that was only partly set up.
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* fw = FindFirmware("demo_mps2_soft_O0_d5");
    ASSERT_NE(fw, nullptr);
    elf_ = fw->Elf();
    ASSERT_TRUE(tarsus::test::LoadProgramForCore(elf_)) << elf_;
    prefs_.Set(PREF_SHOW_ASM_LABELS, 1);
    prefs_.Set(PREF_SHOW_ASM_SOURCE, 1);
    prefs_.Set(PREF_SHOW_ENCODINGS_ASM, 1);
    SetHexBlocksPrefReader(DwNoHexBlocks);
    // The tests compare painted pixels with GetPrefColor, so no colour changed earlier may stay in
    // force.
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    QFont font = GetFont(FONT_ASM_CODE);
    // DwInkCells takes any pixel unlike the background for ink. Smoothed glyph edges could reach
    // into a neighbouring cell and make a blank one count as written.
    font.setStyleStrategy(QFont::NoAntialias);
    SetGlobalFont(FONT_ASM_CODE, font, false);
    // A copy of the library's calls with only IsHalted replaced. SetProbeCalls gets the address of
    // this member, so TearDown has to withdraw it before the fixture is destroyed.
    probe_ = LibraryProbeCalls();
    probe_.IsHalted = [] { return g_dwProbeHalted.load() ? 1 : 0; };
    SetProbeCalls(&probe_);
    window_ = CDisassemblyWindow::Instance();
    // The lambda writes to a member of the fixture. The connection ends with the window, which
    // TearDown deletes while selections_ still exists.
    QObject::connect(window_, &CWindow::InstSelected, [this](I64 addr) { selections_.push_back(addr); });
    window_->SetFont(FONT_ASM_CODE, font);
    window_->show();
    // Comes after SetFont and show, because the height is computed from the line height and from
    // the laid-out viewport. The cell sizes below are read after the font for the same reason.
    ResizeRows(kDwRows);
    cw_ = window_->GetCharWidth();
    lh_ = window_->GetLineHeight();
  }

  void TearDown() override
  {
    // The window goes first, while the probe calls, the preference reader, the ELF file and the
    // core module are still in place. After a failed SetUp the pointer may be null, and deleting
    // null does nothing.
    delete window_;
    SetDeviceState(false, false);
    CDevice::Instance()->ExecState.PC.store(0);
    SetProbeCalls(nullptr);
    SetBacktraceSelected(false);
    ResetFont(FONT_ASM_CODE);
    SetHexBlocksPrefReader(nullptr);
    ClearDisassemblyCache();
    // The shown address is global to the core module and outlives the window. All ones stands for
    // none, the value the test in DisassemblyWindowTest.cpp expects at its start.
    Core::SetShownAddress(~U64(0));
    ElfApi::Close();
    Core::Deinit();
  }

  // Running is derived: it is set only for a device that is connected and not halted, so (false,
  // false) clears it too. Connected is stored last, so that a thread that sees a new connection
  // also finds the halt state that belongs to it.
  void SetDeviceState(bool connected, bool halted)
  {
    CDevice* device = CDevice::Instance();
    g_dwProbeHalted.store(halted);
    device->Halted.store(halted);
    device->HaltDetected.store(halted);
    device->Running.store(connected && !halted);
    device->Connected.store(connected);
  }

  // The editor's viewport holds exactly rows - 1 whole rows and a cut one.
  void ResizeRows(int rows)
  {
    QWidget* viewport = window_->GetEditor()->viewport();
    // Everything of the window's height that is not viewport. Adding it back makes the viewport,
    // not the window, come out at the wanted height: with 12 rows of 16 pixels, 11 * 16 + 2 = 178,
    // the last 2 being the cut row.
    const int extra = window_->height() - viewport->height();
    window_->resize(640, extra + (rows - 1) * window_->GetLineHeight() + 2);
    // Delivers the pending layout events, so that the visible row count read next belongs to the
    // new size.
    QApplication::sendPostedEvents();
    window_->Rows().SetVisibleRowCount(window_->GetVisibleRowCount());
  }

  // Only symbols of type FUNC match. Bit 0 of a Thumb function's symbol marks the instruction set
  // and is cleared to get the address of the first instruction, 0x1BD giving 0x1BC. An unknown
  // name records a failure and returns 0, but the test runs on.
  U32 Sym(const std::string& name) const
  {
    for (const RefSymbol& s : ReadelfSymbols(elf_))
      if (s.name == name && s.type == "FUNC")
        return static_cast<U32>(s.value & ~1ull);
    ADD_FAILURE() << "no function " << name;
    return 0;
  }

  // Grabbing renders the viewport at once, without a screen or the event loop. Image coordinates
  // are viewport coordinates, so row r of the view starts at y = r * lh_.
  QImage Paint()
  {
    window_->Repaint();
    return window_->GetEditor()->viewport()->grab().toImage();
  }

  void Settle()
  {
    // The work timer fetches what the view passed; run it out.
    for (int i = 0; i < 20 && window_->GetWorkTimer()->isActive(); ++i) {
      // The timer is stopped before its handler runs, so if it is active afterwards the handler
      // itself has asked for another tick. The limit of 20 keeps a timer that is restarted each
      // time from hanging the test.
      window_->GetWorkTimer()->stop();
      window_->OnDoWorkTimerTimeout();
    }
  }

  TestPrefs prefs_;
  ProbeCalls probe_;
  std::vector<I64> selections_;  // InstSelected, in order
  std::string elf_;
  CDisassemblyWindow* window_ = nullptr;
  // Width of a character cell and height of a row in pixels, taken once in SetUp. The tests turn
  // columns and rows into mouse and pixel positions with them.
  int cw_ = 0;
  int lh_ = 0;
};

// ---- Painting ----

// The character cells of a row that hold a pixel of another colour than the
// row's background at its right end.
std::set<int> DwInkCells(const QImage& image, int top, int height, int cellWidth)
{
  std::set<int> cells;
  // The sample is taken two pixels from the right edge at half the row's height, so the row's text
  // must end before that column. The scan below stops short of it as well.
  const QRgb background = image.pixel(image.width() - 2, top + height / 2);
  for (int y = top; y < top + height; ++y)
    for (int x = 0; x < image.width() - 2; ++x)
      if (image.pixel(x, y) != background)
        cells.insert(x / cellWidth);
  return cells;
}

struct DwColumnCase {
  bool encodings;
  bool headers;
  int textCell;  // where the instruction text starts
};

class DwColumns : public DwView, public testing::WithParamInterface<DwColumnCase> {};

// Checks the layout twice: in the painted window, where item rows may be indented under headers,
// and through PaintTextRow on its own image, where they are not.
TEST_P(DwColumns, InstructionTextStartsAfterAddressAndEncoding)
{
  const DwColumnCase& c = GetParam();
  prefs_.Set(PREF_SHOW_ENCODINGS_ASM, c.encodings);
  prefs_.Set(PREF_SHOW_ASM_LABELS, c.headers);
  prefs_.Set(PREF_SHOW_ASM_SOURCE, c.headers);
  const U32 push = Sym("idle_step");
  window_->ScrollToAddr(push);
  // FindRowOfAddr gives an index into the row table; less TopRow it becomes a row of the view,
  // which is what pixel positions need.
  const int row = window_->Rows().FindRowOfAddr(push) - window_->Rows().TopRow;
  ASSERT_GE(row, 0);
  const std::set<int> ink = DwInkCells(Paint(), row * lh_, lh_, cw_);
  // "PUSH" at the text cell; blanks in the two cells before it.
  EXPECT_TRUE(ink.count(c.textCell)) << c.textCell;
  // For a text cell of 23 these are cells 21 and 22, so text that starts too early is caught as
  // well as text that starts too late.
  for (int cell = c.textCell - 2; cell < c.textCell; ++cell)
    EXPECT_FALSE(ink.count(cell)) << cell;
  EXPECT_EQ(ink.count(0) != 0, !c.headers) << "item rows are indented one cell under headers";

  QImage image(600, lh_, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(window_->GetEditor()->font());
  QRect rect(0, 0, 600, lh_);
  // The call moves the left edge of rect to where the instruction text begins, and returns the
  // characters in the row including the address and encoding columns. With encodings that is 22
  // plus the length of the text.
  const int length = window_->PaintTextRow(&painter, rect, push, false, c.encodings, true, 255);
  EXPECT_EQ(rect.left(), (c.encodings ? 22 : 11) * cw_);
  EXPECT_EQ(length, GetInstText(push).size() + (c.encodings ? 22 : 11));
}

// The address column takes 11 cells, the encoding another 11, and the indent under headers one: 1
// + 11 + 11 = 23, 1 + 11 = 12, 11 + 11 = 22, and 11 for the address alone.
INSTANTIATE_TEST_SUITE_P(Layouts, DwColumns,
                         testing::Values(DwColumnCase{true, true, 23}, DwColumnCase{false, true, 12},
                                         DwColumnCase{true, false, 22}, DwColumnCase{false, false, 11}));

struct DwColourCase {
  const char* name;
  bool halted;
  bool pcOnRow;
  bool selected;
  bool focus;
  bool block;
  bool backtrace;
  int expected;  // a colour preference, -1 for the row's own colour
};

class DwColours : public DwView, public testing::WithParamInterface<DwColourCase> {};

TEST_P(DwColours, FirstRuleThatAppliesColoursTheRow)
{
  const DwColourCase& c = GetParam();
  // The second instruction, so that there is a row above it in the table for the block selection
  // to lie on.
  const U32 addr = Sym("idle_step") + 2;
  window_->ScrollToAddr(Sym("idle_step"));
  CDisassemblyRows& rows = window_->Rows();
  const int row = rows.FindRowOfAddr(addr);
  ASSERT_GE(row, 0);
  // Both arguments come from the same field, so a case without halted has a device that is not
  // connected either.
  SetDeviceState(c.halted, c.halted);
  rows.PcRowAddr = c.pcOnRow ? addr : addr + 2;
  // Without a selection the field holds kDisasmFollowPc in place of a row index.
  rows.SelectedRow = c.selected ? row : kDisasmFollowPc;
  // The slot is called by name, as if the focus went from no widget to the editor, so the case
  // needs no real focus change from the platform.
  if (c.focus)
    QMetaObject::invokeMethod(window_, "OnFocusChanged", Q_ARG(QWidget*, nullptr),
                              Q_ARG(QWidget*, window_->GetEditor()));
  // The block lies on the row above the tested one. The highlight must therefore give way because
  // a block exists at all, not because it covers the row.
  if (c.block)
    window_->SetBlockSelection(QPoint(0, row - 1), QPoint(4, row - 1));
  SetBacktraceSelected(c.backtrace);
  // An inactive window is why the PC cases expect COLOR_PC_INACTIVE.
  window_->SetActive(false);
  const QColor expected = c.expected < 0 ? ColorFromRef(rows.Row(row)->BackColor) : GetPrefColor(c.expected);
  EXPECT_EQ(window_->GetRowBackgroundColor(row), expected);
  const QImage image = Paint();
  EXPECT_EQ(QColor(image.pixel(image.width() - 2, (row - rows.TopRow) * lh_ + lh_ / 2)), expected);
}

// Read in order, the cases fix the precedence: backtrace beats PC, and PC beats selection. The
// selection colour needs the focus and no block, and the PC colour needs a halted device;
// otherwise the row keeps its own colour.
INSTANTIATE_TEST_SUITE_P(
    States, DwColours,
    testing::Values(DwColourCase{"plain", true, false, false, false, false, false, -1},
                    DwColourCase{"selected", true, false, true, true, false, false, COLOR_SELECTION_HIGHLIGHT},
                    DwColourCase{"selectedUnfocused", true, false, true, false, false, false, -1},
                    DwColourCase{"selectedBlock", true, false, true, true, true, false, -1},
                    DwColourCase{"pc", true, true, false, false, false, false, COLOR_PC_INACTIVE},
                    DwColourCase{"pcSelected", true, true, true, true, false, false, COLOR_PC_INACTIVE},
                    DwColourCase{"pcRunning", false, true, false, false, false, false, -1},
                    DwColourCase{"backtrace", true, true, true, true, false, true, COLOR_PC_BACKTRACE}),
    [](const testing::TestParamInfo<DwColourCase>& info) { return std::string(info.param.name); });

// BP_STATE_OFF means that no breakpoint is inserted, and fromSource then has no effect. The last
// two fields are the expected markers in side-bar columns 0 and 1.
struct DwMarkCase {
  const char* name;
  int bpState;
  bool fromSource;
  int tpState;  // 0: none
  bool pcHere;
  U32 first;
  U32 second;
};

class DwMarks : public DwView, public testing::WithParamInterface<DwMarkCase> {};

TEST_P(DwMarks, SideBarShowsBreakpointTracepointAndArrow)
{
  const DwMarkCase& c = GetParam();
  // A line start inside idle_step, where a source breakpoint goes too.
  const CSrcLoc line = ElfApi::GetSrcLoc(Sym("idle_step") + 4);
  // The first break address of the line, or idle_step + 4 if the line has none. The device's
  // record and the source breakpoint must meet at one address for the breakpoint to count as
  // derived.
  const U32 addr = ElfApi::GetBreakAddrsOfSrcLoc(line).value(0, Sym("idle_step") + 4);
  // The engine's list as the breakpoint commands leave it; the window
  // refreshed from it is handed to the disassembly window.
  BreakpointList breakpoints;
  CDevice* device = CDevice::Instance();
  if (c.bpState != BP_STATE_OFF) {
    ASSERT_GE(device->BpListInsert(addr, static_cast<BP_STATES>(c.bpState), BP_TYPE_ANY), 0);
    if (c.fromSource)
      breakpoints.AddSourceBreakpoint(line, c.bpState, BP_TYPE_ANY);
  }
  breakpoints.Refresh();
  ASSERT_EQ(breakpoints.GetBreakpoint(U64(addr)).derived, c.fromSource && c.bpState != BP_STATE_OFF);
  window_->SetBreakpointList(&breakpoints);
  TP tp{};
  tp.Operation = TP_OP_START;
  tp.Addr = addr;
  tp.State = static_cast<U8>(c.tpState);
  if (c.tpState)
    device->TpListInsert(tp);
  SetDeviceState(true, true);
  // Two bytes further on, the arrow belongs to another address and must not show in the tested
  // row.
  device->ExecState.PC = c.pcHere ? addr : addr + 2;
  window_->ScrollToAddr(Sym("idle_step"));
  window_->UpdateSidebar();
  const int index = window_->Rows().FindRowOfAddr(addr) - window_->Rows().TopRow;
  EXPECT_EQ(window_->GetSideBar()->GetRowMarker(index, 0), c.first);
  EXPECT_EQ(window_->GetSideBar()->GetRowMarker(index, 1), c.second);
  // The lists belong to the device singleton, and TearDown does not empty them. A record left here
  // would still be there for the next case.
  if (c.tpState)
    device->TpListRemove(device->TpListFind(tp));
  if (c.bpState != BP_STATE_OFF)
    device->BpListRemove(device->BpListFind(addr));
}

// Column 0 tells source breakpoints from plain ones by marker. Column 1 holds one marker only: in
// tracepointAtPc the PC arrow takes the place of the trace start, while column 0 keeps the
// tracepoint.
INSTANTIATE_TEST_SUITE_P(
    Records, DwMarks,
    testing::Values(DwMarkCase{"none", BP_STATE_OFF, false, 0, false, 0, 0},
                    DwMarkCase{"on", BP_STATE_ON, false, 0, false, SIDE_BAR_MARKER_BREAKPOINT_SMALL, 0},
                    DwMarkCase{"onSource", BP_STATE_ON, true, 0, false, SIDE_BAR_MARKER_BREAKPOINT, 0},
                    DwMarkCase{"disabled", BP_STATE_DISABLED, false, 0, false, SIDE_BAR_MARKER_BREAKPOINT_CLEAR, 0},
                    DwMarkCase{"disabledSource", BP_STATE_DISABLED, true, 0, false,
                               SIDE_BAR_MARKER_BREAKPOINT_DISABLED, 0},
                    DwMarkCase{"pcOnBreakpoint", BP_STATE_ON, false, 0, true, SIDE_BAR_MARKER_BREAKPOINT_SMALL,
                               SIDE_BAR_MARKER_PC},
                    DwMarkCase{"tracepoint", BP_STATE_OFF, false, 1, false, SIDE_BAR_MARKER_TRACEPOINT_SMALL,
                               SIDE_BAR_MARKER_TRACE_START},
                    DwMarkCase{"tracepointAtPc", BP_STATE_OFF, false, 1, true, SIDE_BAR_MARKER_TRACEPOINT_SMALL,
                               SIDE_BAR_MARKER_PC}),
    [](const testing::TestParamInfo<DwMarkCase>& info) { return std::string(info.param.name); });

TEST_F(DwView, WideHeaderBringsHorizontalBarAndScrollingShiftsEveryRow)
{
  prefs_.Set(PREF_SHOW_ENCODINGS_ASM, 0);
  // The view is 30 cells wide and the longest header at least 40, so the text cannot fit and the
  // bar has a range to scroll.
  window_->resize(cw_ * 30, window_->height());
  QApplication::sendPostedEvents();
  window_->ScrollToAddr(Sym("idle_step"));
  const QImage before = Paint();
  QWidget* bar = window_->findChild<QWidget*>(QStringLiteral("frameHorizScrollBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  // The longest header, a source line, passes the view.
  EXPECT_GE(window_->GetMaxTextWidth(), cw_ * 40);
  EXPECT_GT(window_->GetHorizScrollBar()->maximum(), 0);

  window_->GetHorizScrollBar()->setValue(cw_ * 3);
  const QImage after = Paint();

  // After a scroll of three cells, pixel x must equal the former pixel x + 3 * cw_. With cells of
  // 8 pixels, x = 10 now shows what was at 34. The compared width leaves out the columns that had
  // no counterpart before, and a margin of 4.
  const int width = before.width() - cw_ * 3 - 4;
  // The bar took the bottom row's place.
  for (int row = 0; row < after.height() / lh_; ++row) {
    const int y = row * lh_ + lh_ / 2;
    // Equal pixels are counted so that a bad row gives one failure instead of one for each pixel.
    int same = 0;
    for (int x = 0; x < width; ++x)
      same += after.pixel(x, y) == before.pixel(x + cw_ * 3, y);
    EXPECT_EQ(same, width) << "row " << row;
  }
}

// ---- Navigation ----

struct DwNavCase {
  const char* name;
  int startSelected;  // table row; the view starts at row 0
  std::vector<int> keys;
  int top;       // expected, INT_MIN: the rows count from the end
  int selected;  // expected
};

// Expected values at or below this count from the end of the table, whose length is known only
// after the keys. With 200 rows and 12 visible, -1000 as top means 200 - 12 = 188, and -1002 as
// selection means row 198.
constexpr int kDwFromEnd = -1000;

class DwNav : public DwView, public testing::WithParamInterface<DwNavCase> {};

TEST_P(DwNav, KeysMoveSelectionAndView)
{
  const DwNavCase& c = GetParam();
  window_->ScrollToAddr(Sym("idle_step"));
  // Runs out pending fetches first, since rows put in front of the table would shift the indexes
  // the case is written in.
  Settle();
  CDisassemblyRows& rows = window_->Rows();
  rows.TopRow = 0;
  // The first argument is a row of the table here, not an address.
  window_->SelectAddr(c.startSelected, false, false);
  selections_.clear();
  for (const int key : c.keys)
    QTest::keyClick(window_->GetEditor(), static_cast<Qt::Key>(key));
  // Read after the keys, because moving down may have added rows.
  const int count = rows.RowCount();
  const int visible = window_->GetVisibleRowCount();
  EXPECT_EQ(rows.TopRow, c.top <= kDwFromEnd ? count - visible + (c.top - kDwFromEnd) : c.top);
  EXPECT_EQ(rows.SelectedRow, c.selected <= kDwFromEnd ? count + (c.selected - kDwFromEnd) : c.selected);
  // Each key announces exactly one selection. The check is fatal because back() below needs an
  // element.
  ASSERT_EQ(selections_.size(), c.keys.size());
  EXPECT_EQ(selections_.back(), rows.GetRowAddr(rows.SelectedRow));
}

// Page Down moves both view and selection by 11 rows: top 0 to 11, selection 3 to 14. In
// downToEdge seven steps lead from row 3 to row 10, the last whole row of the view, and the view
// has already moved on by one.
INSTANTIATE_TEST_SUITE_P(
    Keys, DwNav,
    testing::Values(DwNavCase{"home", 5, {Qt::Key_Home}, 0, 0},
                    DwNavCase{"end", 5, {Qt::Key_End}, kDwFromEnd, kDwFromEnd - 2},
                    DwNavCase{"pageDown", 3, {Qt::Key_PageDown}, kDwRows - 1, 3 + kDwRows - 1},
                    DwNavCase{"pageDownUp", 3, {Qt::Key_PageDown, Qt::Key_PageUp}, 0, 3},
                    DwNavCase{"downInside", 3, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 0, 6},
                    DwNavCase{"downToEdge",
                              3,
                              {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                               Qt::Key_Down},
                              1,
                              10},
                    DwNavCase{"upInside", 5, {Qt::Key_Up, Qt::Key_Up}, 0, 3}),
    [](const testing::TestParamInfo<DwNavCase>& info) { return std::string(info.param.name); });

TEST_F(DwView, UpOnFirstRowPrependsAndSelectsRowAbove)
{
  window_->ScrollToAddr(Sym("idle_step"));
  Settle();
  CDisassemblyRows& rows = window_->Rows();
  rows.TopRow = 0;
  window_->SelectAddr(0, false, false);
  // Address and text are kept because index 0 names a different row once rows have been put in
  // front.
  const U32 formerFirst = rows.Row(0)->Addr;
  const QString formerText = rows.Row(0)->Text;
  QTest::keyClick(window_->GetEditor(), Qt::Key_Up);
  // A negative top row is a valid state between the key and the timer's tick: the view has asked
  // for a row that the table does not hold yet.
  EXPECT_EQ(rows.TopRow, -1);
  EXPECT_TRUE(window_->GetWorkTimer()->isActive()) << "the rows above are fetched by the work timer";
  Settle();
  ASSERT_GE(rows.SelectedRow, 0);
  // The selection stays on the newly fetched row, so the former first row must follow directly
  // below it, unchanged.
  const DisasmRow* former = rows.Row(rows.SelectedRow + 1);
  ASSERT_NE(former, nullptr);
  EXPECT_EQ(former->Addr, formerFirst);
  EXPECT_EQ(former->Text, formerText);
  EXPECT_LT(rows.Row(rows.SelectedRow)->Addr, formerFirst);
  EXPECT_EQ(rows.TopRow, rows.SelectedRow);
}

TEST_F(DwView, EscClearsBlockSelection)
{
  window_->ScrollToAddr(Sym("idle_step"));
  window_->SetBlockSelection(QPoint(1, 3), QPoint(9, 4));
  EXPECT_TRUE(window_->IsEscKeyOpActive());
  QTest::keyClick(window_->GetEditor(), Qt::Key_Escape);
  EXPECT_FALSE(window_->IsEscKeyOpActive());
  EXPECT_TRUE(window_->GetSelectedText().isEmpty());
}

TEST_F(DwView, MouseSelectsRowsAndDragsBlockSelection)
{
  window_->ScrollToAddr(Sym("idle_step"));
  CDisassemblyRows& rows = window_->Rows();
  QWidget* viewport = window_->GetEditor()->viewport();
  const QPoint item(cw_ * 3, 4 * lh_ + 2);

  QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, item);
  EXPECT_EQ(rows.SelectedRow, rows.TopRow + 4);
  EXPECT_FALSE(window_->IsEscKeyOpActive()) << "a right press starts no block selection";
  QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, item);

  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(0, 2 * lh_ + 2));
  EXPECT_EQ(rows.SelectedRow, rows.TopRow + 2);
  // A move event names no button as its cause, but lists the left one as held. That held button is
  // what makes the move a drag.
  QMouseEvent drag(QEvent::MouseMove, QPointF(cw_ * 21 - 1, 4 * lh_ + 2), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &drag);
  EXPECT_TRUE(window_->IsEscKeyOpActive());
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(cw_ * 21 - 1, 4 * lh_ + 2));
  // Columns 0 to 21 of the source row, the item rows' address and encoding.
  EXPECT_EQ(window_->GetSelectedText(), QStringLiteral("{\n 000001BC   B580      \n 000001BE   AF00      "));

  selections_.clear();
  tarsus::test::DoubleClick(viewport, Qt::RightButton, Qt::NoModifier, item);
  ASSERT_FALSE(selections_.empty());
  EXPECT_EQ(selections_.back(), rows.GetRowAddr(rows.TopRow + 4));
}

TEST_F(DwView, ShowAddrUnalignedWithWarnSelectsAlignedRowLoggingOnce)
{
  // An instruction start; asking for the byte after it gives an address at which no row begins.
  const U32 addr = Sym("idle_step") + 4;
  window_->ScrollToAddr(Sym("idle_step"));
  // The warning goes to the log and, in debug mode, to standard output.
  const bool debug = g_CmdLineOptions.debug;
  g_CmdLineOptions.debug = true;
  testing::internal::CaptureStdout();
  window_->ShowAddr(addr + 1, true, false, true);
  std::fflush(stdout);
  const QString logged = QString::fromStdString(testing::internal::GetCapturedStdout());
  EXPECT_EQ(logged.count(QLatin1String("Readjusted")), 1) << logged.toStdString();
  EXPECT_EQ(window_->Rows().SelectedRow, window_->Rows().FindRowOfAddr(addr));

  // The same request with the last argument false must stay silent, which ties the message to that
  // argument.
  testing::internal::CaptureStdout();
  window_->ShowAddr(addr + 1, true, false, false);
  std::fflush(stdout);
  EXPECT_FALSE(QString::fromStdString(testing::internal::GetCapturedStdout()).contains(QLatin1String("Readjusted")));
  g_CmdLineOptions.debug = debug;
}

TEST_F(DwView, StepInsideViewRepaintsOldAndNewPcRowsOnly)
{
  const U32 idle = Sym("idle_step");
  SetDeviceState(true, true);
  window_->GoToPc(idle);
  Paint();
  CDisassemblyRows& rows = window_->Rows();
  const int top = rows.TopRow;
  // The repaint set holds rows of the view, not of the table, so both indexes are taken relative
  // to the top row.
  const int oldIndex = rows.FindRowOfAddr(idle) - top;
  const int newIndex = rows.FindRowOfAddr(idle + 2) - top;
  window_->GetEditor()->viewport()->grab();  // empties the repaint set
  ASSERT_TRUE(window_->GetRepaintSet().isEmpty());
  window_->GoToPc(idle + 2);
  EXPECT_EQ(rows.TopRow, top);
  // One row loses the PC colour and the other gains it; any further entry would mean needless
  // painting.
  EXPECT_EQ(window_->GetRepaintSet(), (QSet<int>{oldIndex, newIndex}));

  // An address of none only announces itself.
  selections_.clear();
  // All ones as U64 arrives as -1 in the signed signal. The view itself must not move.
  window_->ScrollToAddr(~U64(0));
  EXPECT_EQ(selections_, std::vector<I64>{-1});
  EXPECT_EQ(rows.TopRow, top);
}

// ---- Tool tips ----

TEST_F(DwView, ToolTipsOfOperandsAndComments)
{
  // The program's register set, in which the register window lists the
  // loaded core's registers.
  RegisterSet set;
  SetProgramRegisterSet(&set);
  CRegisterWindow registers;
  registers.SetRegisterSet(&set);
  CRegisterWindow::SetInstances({&registers});
  // The register window names the registers of its register set.
  QTemporaryDir dir;
  QFile cpu(dir.filePath("cpu.xml"));
  ASSERT_TRUE(cpu.open(QIODevice::WriteOnly));
  cpu.write("<cpu><groups><group><name>Core</name><registers>"
            "<register><name>R3</name><index>3</index></register></registers></group></groups></cpu>");
  // Closing writes out what QFile still buffers, before the model opens the file by name.
  cpu.close();
  registers.GetRegistersModel()->LoadFiles({cpu.fileName()});
  window_->ScrollToAddr(Sym("idle_step"));
  CDisassemblyRows& rows = window_->Rows();
  const U32 ldr = Sym("idle_step") + 4;  // LDR R3, =0x200002A0 ; [0x000001F0]
  const int index = rows.FindRowOfAddr(ldr) - rows.TopRow;
  const QString text = GetInstText(ldr);
  // The layout with headers and encodings: 1 + 11 + 11 cells before the instruction text.
  const int textStart = 23 * cw_;
  CToolTip* tip = CToolTip::Instance();
  // The tool tip is a singleton, so what the previous hover left is cleared before the move. The
  // point is the middle of the cell: with cells of 8 pixels, column 4 gives x = 184 + 32 + 4 =
  // 220.
  auto hover = [&](int column) {
    tip->Clear();
    tip->m_Title.clear();
    tip->OnShowTimerTimeout();
    window_->OnEditorMouseMoved(QPoint(textStart + column * cw_ + cw_ / 2, index * lh_ + 2), Qt::NoButton);
  };
  hover(text.indexOf(QLatin1String("LDR")) + 1);
  EXPECT_TRUE(tip->GetText().isEmpty()) << "the mnemonic has no tool tip";
  hover(text.indexOf(QLatin1String("R3")));
  EXPECT_TRUE(tip->IsShowPending());
  EXPECT_EQ(tip->GetText(), QStringLiteral("R3"));
  // The column is looked up in the aligned text, because aligning can shift the comment from its
  // place in the raw text. Adding 3 puts the mouse inside the number.
  hover(AlignComment(text).indexOf(QLatin1String("0x000001F0")) + 3);
  EXPECT_TRUE(tip->IsShowPending()) << "the word after ;";
  EXPECT_NE(tip->GetText(), QStringLiteral("R3"));
  // Both globals refer to locals of this test and are reset while those still exist.
  CRegisterWindow::SetInstances({});
  SetProgramRegisterSet(nullptr);
}

}  // namespace
}  // namespace tarsus::test
