// The instruction trace window offscreen over a synthetic trace store of
// demo addresses: the PC row and blocks, keys, mouse and wheel through the
// blocks, the time-stamp column, marker rows, collapsed blocks, source
// annotations and a scroll bar held at the oldest rows while rows arrive.
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"
#include "ui/trace/CodeViewHooks.h"
#include "ui/trace/InstTraceExportDialog.h"
#include "ui/trace/InstrTraceWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <map>
#include <set>
#include <vector>

namespace tarsus::test::itrace_window {

// Instruction addresses of two functions of the demo firmware, by objdump.
struct DemoCode {
  std::vector<U32> a;  // ct_c
  std::vector<U32> b;  // ct_b
  std::vector<U32> lines;  // ct_c's addresses where addr2line's line changes
  bool ok = false;
};

const DemoCode& Code()
{
  static DemoCode code = [] {
    DemoCode c;
    const FirmwareVariant* v = FindFirmware("demo_mps2_soft_O0_d5");
    if (!v || !LoadProgramForCore(v->Elf()))
      return c;
    std::map<std::string, std::pair<uint64_t, uint64_t>> ranges;
    for (const NmSymbol& s : Nm(v->Elf()))
      ranges[s.name] = {s.addr & ~1ull, (s.addr & ~1ull) + s.size};
    for (const RefInstruction& i : ObjdumpDisassembly(v->Elf())) {
      if (i.data)
        continue;
      if (i.addr >= ranges["ct_c"].first && i.addr < ranges["ct_c"].second)
        c.a.push_back(U32(i.addr));
      if (i.addr >= ranges["ct_b"].first && i.addr < ranges["ct_b"].second)
        c.b.push_back(U32(i.addr));
    }
    std::vector<uint64_t> addrs(c.a.begin(), c.a.end());
    const auto places = Addr2line(v->Elf(), addrs);
    unsigned line = 0;
    for (size_t i = 0; i < places.size(); ++i) {
      if (!places[i].empty() && places[i][0].line != line) {
        line = places[i][0].line;
        c.lines.push_back(c.a[i]);
      }
    }
    c.ok = c.a.size() >= 8 && c.b.size() >= 8 && c.lines.size() >= 3;
    return c;
  }();
  return code;
}

class InstrTraceWindowTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(Code().ok);
    prefs.Set(VAR_TRACE_SOURCE, 2);
    prefs.Set(VAR_TRACE_MAX_INST_CNT, 10000000);
    prefs.Set(PREF_TIMESTAMP_FORMAT, 0);
    prefs.Set(PREF_SHOW_HEX_BLOCKS, 0);
    prefs.Set(PREF_SHOW_ENCODINGS_ITRACE, 0);
    CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(2)] = 1;
    TraceStore_Init(10000000, 100000000);
    host = new QMainWindow;
    window = CInstrTraceWindow::Instance(host);
    host->setCentralWidget(window);
    host->resize(700, 420);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    window->activateWindow();
    window->setFocus();
  }

  void TearDown() override
  {
    delete host;
    ClearTraceStore();
    CodeViewHooks::Uninstall();
  }

  // Blocks alternating between the two functions, newest first: the PC row
  // (first address of ct_c) joins block 0.
  void Fill(int blocks, int rowsPerBlock)
  {
    std::vector<U32> pcs;
    for (int b = 0; b < blocks; ++b) {
      const std::vector<U32>& f = b % 2 ? Code().b : Code().a;
      for (int r = 0; r < rowsPerBlock; ++r)
        pcs.push_back(f[size_t(r) % f.size()]);
    }
    // Block 0 holds the PC row too: one row fewer from the store.
    TraceStore_AppendInstructions(pcs.data() + 1, pcs.size() - 1);
    CDevice::Instance()->ExecState.PC = pcs[0];
    Build(pcs.size());
  }

  void Build(U64 rows)
  {
    window->Init();
    for (int i = 0; i < 2000 && window->GetBlocks().RowCount() < rows; ++i)
      QTest::qWait(1);
    ASSERT_EQ(window->GetBlocks().RowCount(), rows);
    Paint();
  }

  void Paint() { window->GetCanvas()->grab(); }

  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
  {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(window, &press);
    Paint();
  }

  CItem Sel() const { return window->GetSelection(); }
  int Count(int block) const { return int(window->GetBlocks()[block].count); }

  TestPrefs prefs;
  QMainWindow* host = nullptr;
  CInstrTraceWindow* window = nullptr;
};

TEST_F(InstrTraceWindowTest, PcRowFirstThenBlocksByFunction)
{
  Fill(6, 5);
  const CFuncBlockList& blocks = window->GetBlocks();
  EXPECT_EQ(blocks.Count(), 6);
  EXPECT_EQ(blocks.PcAt(0), Code().a[0]);
  EXPECT_EQ(window->GetBlockTitle(0), "ct_c");
  EXPECT_EQ(window->GetBlockTitle(1), "ct_b");
  EXPECT_EQ(window->GetStatusText(), "Instruction trace: 30 instructions");
  // The newest rows show at the bottom at first.
  EXPECT_EQ(window->GetVertScrollBar()->value(), 0);
  EXPECT_TRUE(window->GetPaintedRows().contains(0));
}

// Each step selects its start, presses its key and expects its selection;
// expansion states carry over from step to step.
TEST_F(InstrTraceWindowTest, KeysWalkRowsHeadersAndBlocks)
{
  Fill(4, 3);
  const struct {
    CItem start;
    int key;
    const char* text;
    CItem expected;
    bool block1Expanded;
  } steps[] = {
    {{0, 0}, Qt::Key_Up, "", {0, 1}, true},
    // From a block's oldest row over the header to the next older block's newest.
    {{0, 2}, Qt::Key_Up, "", {1, 0}, true},
    {{1, 0}, Qt::Key_Down, "", {0, 2}, true},
    {{0, 0}, Qt::Key_Down, "", {0, 0}, true},
    {{1, -1}, Qt::Key_Up, "", {2, 0}, true},
    // Down from an expanded header: the row just below it, its block's oldest.
    {{1, -1}, Qt::Key_Down, "", {1, 2}, true},
    {{1, 1}, Qt::Key_Minus, "-", {1, -1}, false},
    // Down from a collapsed header: the next newer block's header.
    {{1, -1}, Qt::Key_Down, "", {0, -1}, false},
    // "+" after a down move: the block's oldest row.
    {{1, -1}, Qt::Key_Plus, "+", {1, 2}, true},
    {{1, -1}, Qt::Key_Minus, "-", {1, -1}, false},
    // Up from the row below a collapsed block expands it.
    {{0, 2}, Qt::Key_Up, "", {1, 0}, true},
    {{1, 1}, Qt::Key_Minus, "-", {1, -1}, false},
    {{0, 0}, Qt::Key_Up, "", {0, 1}, false},
    // "+" after an up move: the block's newest row.
    {{1, -1}, Qt::Key_Plus, "+", {1, 0}, true},
  };
  int i = 0;
  for (const auto& s : steps) {
    window->SelectItem(s.start);
    Key(s.key, Qt::NoModifier, QString::fromLatin1(s.text));
    EXPECT_EQ(Sel().block, s.expected.block) << "step " << i;
    EXPECT_EQ(Sel().row, s.expected.row) << "step " << i;
    EXPECT_EQ(window->GetBlocks()[1].expanded, s.block1Expanded) << "step " << i;
    ++i;
  }
}

TEST_F(InstrTraceWindowTest, OldestRowScrollsInsteadOfMoving)
{
  Fill(40, 6);
  const int oldest = window->GetBlocks().Count() - 1;
  window->SelectItem({oldest, Count(oldest) - 1});
  window->ScrollToItem(Sel(), 0);
  Paint();
  const int before = window->GetVertScrollBar()->value();
  Key(Qt::Key_Up);
  EXPECT_EQ(Sel(), (CItem{oldest, Count(oldest) - 1}));
  EXPECT_GE(window->GetVertScrollBar()->value(), before);
}

TEST_F(InstrTraceWindowTest, HomeEndAndBlockEnds)
{
  Fill(40, 6);
  QScrollBar* bar = window->GetVertScrollBar();
  Key(Qt::Key_Home);
  const int oldest = window->GetBlocks().Count() - 1;
  EXPECT_EQ(Sel(), (CItem{oldest, Count(oldest) - 1}));
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_GT(bar->maximum(), 0);
  Key(Qt::Key_End);
  EXPECT_EQ(Sel(), (CItem{0, 0}));
  EXPECT_EQ(bar->value(), 0);

  // Block End twice: the block's newest row, then the next newer block's oldest.
  window->SelectItem({5, 2});
  window->SelectFirstInstr(5);
  EXPECT_EQ(Sel(), (CItem{5, 0}));
  window->SelectFirstInstr(5);
  EXPECT_EQ(Sel(), (CItem{4, Count(4) - 1}));
  // Block Start twice: the block's oldest row, then the next older block's newest.
  window->SelectItem({5, 2});
  window->SelectLastInstr(5);
  EXPECT_EQ(Sel(), (CItem{5, Count(5) - 1}));
  window->SelectLastInstr(5);
  EXPECT_EQ(Sel(), (CItem{6, 0}));
  // Its pending scroll runs after the next paint; the one after shows it.
  Paint();
  Paint();
  EXPECT_TRUE(window->GetPaintedRows().contains(window->GetBlocks().ViewIndexOf(Sel())));
}

TEST_F(InstrTraceWindowTest, PageUpWalksWholePages)
{
  Fill(200, 5);
  window->SelectItem({0, 0});
  std::vector<I64> indices;
  std::vector<int> values;
  for (int i = 0; i < 4; ++i) {
    Key(Qt::Key_PageUp);
    indices.push_back(window->GetBlocks().ViewIndexOf(Sel()) >= 0 ? window->GetBlocks().ViewIndexOf(Sel())
                                                                    : window->GetBlocks()[Sel().block].firstIndex);
    values.push_back(window->GetVertScrollBar()->value());
  }
  const int page = window->GetVertScrollBar()->pageStep();
  for (size_t i = 1; i < values.size(); ++i) {
    EXPECT_EQ(values[i] - values[i - 1], page) << i;
    // The same screen position: the selection moves by about a page of rows.
    EXPECT_GT(indices[i], indices[i - 1]);
  }
  for (int i = 0; i < 4; ++i)
    Key(Qt::Key_PageDown);
  EXPECT_EQ(window->GetVertScrollBar()->value(), 0);
}

TEST_F(InstrTraceWindowTest, BacktraceSelectionAndIndexBeyondRows)
{
  Fill(10, 4);
  std::vector<I64> addresses;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::InstSelected, &scope, [&](I64 a) { addresses.push_back(a); });
  std::vector<I64> backtrace;
  QObject::connect(window, &CWindow::BacktraceSelected, &scope, [&](I64 v) { backtrace.push_back(v); });
  window->SelectAndScrollToInst(16);
  EXPECT_EQ(window->GetBlocks().ViewIndexOf(Sel()), 16);
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(U32(addresses.back()), window->GetBlocks().PcAt(16));
  EXPECT_EQ(backtrace.back(), 16);
  Paint();
  EXPECT_TRUE(window->GetPaintedRows().contains(16));
  const CItem before = Sel();
  window->SelectAndScrollToInst(40);
  window->SelectAndScrollToInst(-3);
  EXPECT_EQ(Sel(), before);
}

TEST_F(InstrTraceWindowTest, PinnedHeaderAnswersClicksAsItsBlock)
{
  Fill(3, 200);
  // Scroll into block 1 so that its header is above the view.
  const CFuncBlock& block = window->GetBlocks()[1];
  window->ScrollTo(0, int(block.yOffset) + 40 * window->GetMetrics().rowHeight);
  Paint();
  ASSERT_EQ(window->GetPinnedBlock(), 1);
  const QPoint top(40, 2 + window->GetMetrics().headerHeight / 2);
  QTest::mouseClick(window->GetCanvas(), Qt::LeftButton, Qt::NoModifier, top);
  EXPECT_EQ(Sel(), (CItem{1, -1}));
}

TEST_F(InstrTraceWindowTest, WheelAndBarArrowsWalkTowardsOlderRows)
{
  Fill(40, 6);
  QWheelEvent away(QPointF(50, 50), window->GetCanvas()->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(window->GetCanvas(), &away);
  EXPECT_GT(window->GetVertScrollBar()->value(), 0);
  // The bar's top end is the oldest rows: a click on its top arrow goes up.
  QScrollBar* bar = window->GetVertScrollBar();
  bar->setValue(bar->maximum() / 2);
  const int middle = bar->value();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 3));
  EXPECT_GT(bar->value(), middle);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 3));
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 3));
  EXPECT_LT(bar->value(), middle);
}

TEST_F(InstrTraceWindowTest, TimestampColumnReferencesAndMarkers)
{
  Fill(4, 5);
  // Off without references: no column.
  EXPECT_EQ(window->GetTimestampColumnChars(), 0);
  prefs.Set(PREF_TIMESTAMP_FORMAT, 1);
  window->Repaint();
  Paint();
  // 20 instructions: at most two digits, + 1 + 2.
  EXPECT_EQ(window->GetTimestampColumnChars(), 2 + 1 + 2);
  EXPECT_EQ(window->GetTimestampText(0), "PC");
  // Instruction count: N - s - 1 from the oldest loaded.
  EXPECT_EQ(window->GetTimestampText(1), QString::number(19 - 0 - 1));
  // A reference on store index 5: it shows "** REF **", newer rows count from it.
  window->SelectItem(window->GetBlocks().FindItemOfIndex(6));
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  EXPECT_EQ(window->GetTimestampText(6), "** REF **");
  EXPECT_EQ(window->GetTimestampText(1), QString::number((19 - 0 - 1) - (19 - 5 - 1)));
  EXPECT_EQ(window->GetTimestampText(10), QString::number(19 - 9 - 1));
  prefs.Set(PREF_TIMESTAMP_FORMAT, 0);
  window->Repaint();
  Paint();
  EXPECT_EQ(window->GetTimestampColumnChars(), 10);
  // Toggling again removes it.
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  window->Repaint();
  Paint();
  EXPECT_EQ(window->GetTimestampColumnChars(), 0);
  // The PC row never executed: no reference. A header stands for its
  // block's newest executed instruction.
  window->SelectItem({0, 0});
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  EXPECT_EQ(g_TraceStore.markers.Count, 0);
  window->SelectItem({0, -1});
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  EXPECT_TRUE(TraceStore_IsMarker(0));
  window->SelectItem({1, -1});
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  EXPECT_TRUE(TraceStore_IsMarker(I64(window->GetBlocks()[1].firstIndex) - 1));
  EXPECT_EQ(g_TraceStore.markers.Count, 2);

  EXPECT_EQ(CInstrTraceWindow::MarkerRowText(), "????????");
  prefs.Set(PREF_SHOW_HEX_BLOCKS, 1);
  const QString blocks = CInstrTraceWindow::MarkerRowText();
  EXPECT_EQ(blocks.size(), 9);
  EXPECT_TRUE(blocks.startsWith("????") && blocks.endsWith("????"));
}

TEST_F(InstrTraceWindowTest, MarkerRowsAndCollapsedBlocks)
{
  std::set<U32> painted;
  CodeViewHooks::Install(
    [&](QPainter*, QRect&, U32 addr, bool, bool, bool, int) {
      painted.insert(addr);
      return 20;
    },
    nullptr, nullptr);
  const U32 pcs[] = {Code().a[1], 0xFFFFFFF3u, Code().b[0], Code().b[1]};
  TraceStore_AppendInstructions(pcs, 4);
  CDevice::Instance()->ExecState.PC = Code().a[0];
  Build(5);
  // The exception marker is a row of its own block, painted without the code view.
  EXPECT_EQ(window->GetBlockTitle(1), "<unknown>");
  EXPECT_TRUE(window->GetPaintedRows().contains(2));
  EXPECT_EQ(painted.count(0xFFFFFFF3u), 0u);
  EXPECT_EQ(painted.count(Code().b[1]), 1u);
  // Collapse All: only headers, and rows read later come collapsed too.
  window->CollapseAll();
  Paint();
  EXPECT_TRUE(window->GetPaintedRows().isEmpty());
  window->ExpandAll();
  Paint();
  EXPECT_EQ(window->GetPaintedRows().size(), 5);
}

TEST_F(InstrTraceWindowTest, AnnotationsLineUpWithinABand)
{
  // Two source lines of ct_c with rows of different widths: their annotations
  // land 40 pixels apart, or at one x when they share a 100-pixel band.
  const int cw = window->GetMetrics().charWidth;
  int shortLen = 0;
  int longLen = 0;
  for (int l = 10; l < 60 && !shortLen; ++l) {
    const int x1 = (l + 1) * cw + 6;
    for (int m = l + 1; m < l + 60; ++m) {
      const int x2 = (m + 1) * cw + 6;
      if (x2 - x1 >= 30 && x2 - x1 <= 45 && x1 / 100 == x2 / 100) {
        shortLen = l;
        longLen = m;
        break;
      }
    }
  }
  ASSERT_GT(shortLen, 0);
  const U32 first = Code().lines[1];
  const U32 second = Code().lines[2];
  CodeViewHooks::Install([&](QPainter*, QRect&, U32 addr, bool, bool, bool,
                             int) { return addr == first ? shortLen : longLen; },
                         nullptr, nullptr);
  const U32 pcs[] = {second};
  TraceStore_AppendInstructions(pcs, 1);
  CDevice::Instance()->ExecState.PC = first;
  Build(2);
  const auto& annotations = window->GetAnnotations();
  ASSERT_EQ(annotations.size(), 2);
  EXPECT_EQ(annotations[0].x, annotations[1].x);
  EXPECT_EQ(annotations[0].x, (longLen + 1) * cw + 6);
  EXPECT_FALSE(annotations[0].text.isEmpty());
}

TEST_F(InstrTraceWindowTest, BarHeldAtTheOldestRowsStaysThereAsRowsArrive)
{
  Fill(40, 6);
  QScrollBar* bar = window->GetVertScrollBar();
  bar->setSliderDown(true);
  bar->setValue(bar->maximum());
  const int before = bar->maximum();
  std::vector<U32> more(300, Code().b[2]);
  TraceStore_AppendInstructions(more.data(), more.size());
  Build(240 + 300);
  EXPECT_GT(bar->maximum(), before);
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setSliderDown(false);
}

// The Export action offers the executed instructions built so far and
// writes that many lines: the PC row and the older ones.
TEST_F(InstrTraceWindowTest, ExportActionPresetsTheBuiltRows)
{
  Fill(3, 4);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("trace.csv"));
  QString offered;
  ModalAnswer<CInstTraceExportDialog> answer([&](CInstTraceExportDialog* dialog) {
    offered = dialog->findChild<QLineEdit*>(QStringLiteral("editBoxInstCnt"))->text();
    dialog->findChild<QLineEdit*>(QStringLiteral("editBoxFile"))->setText(path);
    dialog->accept();
  });
  QAction* action = window->findChild<QAction*>(QStringLiteral("actionITraceExport"));
  ASSERT_NE(action, nullptr);
  action->trigger();
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(offered, QStringLiteral("11"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  // The header and 11 instruction lines, the first the halted PC's.
  ASSERT_EQ(lines.size(), 12);
  EXPECT_TRUE(lines[1].startsWith(QString::number(Code().a[0], 16).toUpper().rightJustified(8, '0') + ','));
}

}  // namespace tarsus::test::itrace_window
