// The disassembly window of the real main window on the simulated
// "MPS2-AN386", halted at a breakpoint in idle_step, against gdb-multiarch
// halted at the same breakpoint on qemu-system-arm ("mps2-an386"): the PC
// row is gdb's $pc, painted in the active PC colour with the PC arrow; the
// call site of the caller frame is main's call just before the return
// address of gdb's frame #1, painted in the call-site colour with its arrow.
#include "core/ui/Colors.h"
#include "tests/support/Missing.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SideBar.h"
#include "values/CallStack.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QPlainTextEdit>

namespace {

// What gdb shows after "break idle_step" and "continue": $pc and frame #1.
struct DhqGdbHalt {
  U32 pc = 0;
  U32 returnAddr = 0;
  std::string caller;
};

DhqGdbHalt DhqFromGdb(const std::string& elf)
{
  const std::string out =
      tarsus::test::GdbOnQemu(elf, {"break idle_step", "continue", "echo @@pc\\n", "p/x $pc", "echo @@bt\\n", "bt"});
  DhqGdbHalt halt;
  const tarsus::test::Regex value(R"(^\$\d+ = (0x[0-9a-f]+))");
  const tarsus::test::Regex frame1(R"(^#1\s+(0x[0-9a-f]+) in (\w+) )");
  std::string part;
  for (const std::string& line : tarsus::test::TextLines(out)) {
    tarsus::test::RegexMatch m;
    if (line.rfind("@@", 0) == 0)
      part = line.substr(2);
    else if (part == "pc" && value.Search(line, &m))
      halt.pc = static_cast<U32>(std::stoul(m[1], nullptr, 16));
    else if (part == "bt" && frame1.Search(line, &m)) {
      halt.returnAddr = static_cast<U32>(std::stoul(m[1], nullptr, 16));
      halt.caller = m[2];
    }
  }
  EXPECT_NE(halt.pc, 0u) << out;
  EXPECT_NE(halt.returnAddr, 0u) << out;
  return halt;
}

class DisasmHaltQemu : public TypedConsoleSession {
protected:
  // The viewport as painted; its row backgrounds span the whole width.
  static QColor DhqPaintedRowColor(CDisassemblyWindow* window, int row)
  {
    window->Repaint();
    const QImage image = window->GetEditor()->viewport()->grab().toImage();
    const int lh = window->GetLineHeight();
    return QColor(image.pixel(image.width() - 2, (row - window->Rows().TopRow) * lh + lh / 2));
  }
};

TEST_F(DisasmHaltQemu, PcAndCallSiteRowsAsGdbBacktrace)
{
  TARSUS_REQUIRE_FIRMWARE();
  const DhqGdbHalt gdb = DhqFromGdb(Elf());
  ASSERT_EQ(gdb.caller, "main");
  const U32 idle = Symbol("idle_step");
  ASSERT_GT(gdb.pc, idle) << "gdb breaks after the prologue";
  // The caller's site is main's call, the instruction before gdb's return
  // address (with the program's code analysed, the unwinder steps back to it).
  const auto code = tarsus::test::ObjdumpDisassembly(Elf());
  U32 site = 0;
  for (size_t i = 1; i < code.size(); ++i)
    if (code[i].addr == gdb.returnAddr && code[i - 1].mnemonic == "bl" &&
        code[i - 1].operands.find("<idle_step>") != std::string::npos)
      site = static_cast<U32>(code[i - 1].addr);
  ASSERT_NE(site, 0u) << "no call of idle_step before " << std::hex << gdb.returnAddr;

  // Room for a few dozen rows: the dock floating on its own, tall (the main
  // window stays hidden, which spares its first-start wizard).
  CDisassemblyWindow* window = CDisassemblyWindow::Instance();
  QDockWidget* dock = nullptr;
  for (QWidget* w = window; w && !dock; w = w->parentWidget())
    dock = qobject_cast<QDockWidget*>(w);
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->resize(800, 1000);
  dock->show();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  ASSERT_GE(window->GetVisibleRowCount(), 20);
  window->Rows().SetVisibleRowCount(window->GetVisibleRowCount());

  StartHalted();
  Type(QString("Break.Set 0x%1").arg(gdb.pc, 0, 16));
  Type("Debug.Continue");
  WaitUntil([&gdb] {
    CDevice* d = CDevice::Instance();
    return d->Halted && !d->IsJobScheduled(JT_ANY) && Pc() == gdb.pc;
  });
  ASSERT_EQ(Pc(), gdb.pc);
  window->SetActive(true);
  QMetaObject::invokeMethod(window, "OnFocusChanged", Q_ARG(QWidget*, nullptr), Q_ARG(QWidget*, window->GetEditor()));
  ASSERT_TRUE(window->IsActive());
  CDisassemblyRows& rows = window->Rows();
  const auto arrowAt = [window, &rows](U32 address) {
    return window->GetSideBar()->GetRowMarker(rows.FindRowOfAddr(address) - rows.TopRow, 1);
  };

  // The site in view: the call stack window's unwind at the halt (one step
  // while that window is closed) ends after the halt and brings its arrow
  // without a further request.
  window->ScrollToAddr(site);
  Settle();
  ASSERT_GE(rows.FindRowOfAddr(site), rows.TopRow);
  EXPECT_EQ(arrowAt(site), U32(SIDE_BAR_MARKER_CALL_SITE)) << "the halt's unwind found no caller";
  UnwindStack();
  // Frame 1 is main's (the startup code that calls main follows, which gdb
  // leaves out of its backtrace past main).
  const QList<U64> sites = CCallStack::Instance()->GetCallSiteAddrs();
  ASSERT_FALSE(sites.isEmpty());
  ASSERT_EQ(sites.first(), U64(site));
  EXPECT_EQ(arrowAt(site), U32(SIDE_BAR_MARKER_CALL_SITE));

  const struct {
    const char* what;
    U32 address;
    int color;
    U32 arrow;
  } cases[] = {
    {"the PC in idle_step", gdb.pc, COLOR_PC_ACTIVE, SIDE_BAR_MARKER_PC},
    {"main's call", site, COLOR_CALL_SITE_ACTIVE, SIDE_BAR_MARKER_CALL_SITE},
  };
  for (const auto& c : cases) {
    window->ScrollToAddr(c.address);
    Settle();
    const int row = rows.FindRowOfAddr(c.address);
    ASSERT_GE(row, rows.TopRow) << c.what;
    ASSERT_LT(row, rows.TopRow + window->GetVisibleRowCount()) << c.what;
    EXPECT_EQ(rows.GetRowAddr(row), I64(c.address)) << c.what;
    EXPECT_EQ(DhqPaintedRowColor(window, row), GetPrefColor(c.color)) << c.what;
    EXPECT_EQ(arrowAt(c.address), c.arrow) << c.what;
    // The arrow stands on that row alone.
    for (int index = 0; index < window->GetVisibleRowCount(); ++index) {
      if (index != row - rows.TopRow) {
        EXPECT_NE(window->GetSideBar()->GetRowMarker(index, 1), c.arrow) << c.what << " row " << index;
      }
    }
  }
}

}  // namespace
