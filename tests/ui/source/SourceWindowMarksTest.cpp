// The source window's marks on the test firmware with the Cortex-M plug-in:
// the side bar's two icons per row for line and instruction breakpoints,
// the grey dot, the program counter on source and instruction rows and the
// tracepoints, as the breakpoint window lists them; then the device, program
// file and backtrace events, each with what it leaves behind.
#include "core/PrefValues.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/FunctionAnalysis.h"
#include "device/Device.h"
#include "device/DeviceJob.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/TestPrefs.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "values/BreakpointList.h"
#include "values/CallStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

namespace tarsus::test {
namespace {

// idle_step's lines in main.c: a call with its result stored, then another.
constexpr U32 kMkLineA = 43;
// The cases index the second address of both lines, so each must compile to two instructions or
// more. The line three above kMkLineA must hold no code, since a row without a dot is expected
// there.
constexpr U32 kMkLineB = 44;

// Fixture that drives the window without a running target. A test writes the device's flags, PC
// and breakpoint lists by hand, calls the matching event method and then reads back marks,
// highlights and cursor.
class SourceMarks : public testing::Test {
protected:
  // An ASSERT that fails here leaves the rest undone, yet gtest still runs TearDown. That is why
  // m_loaded is set right after the program is loaded and not at the end.
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* fw = FindFirmware("demo_O0_d5");
    ASSERT_NE(fw, nullptr);
    ASSERT_TRUE(tarsus::test::LoadProgramForCore(fw->Elf())) << fw->Elf();
    m_loaded = true;
    m_prefs.Set(PREF_SHOW_SIDEBAR_SRC, 1);
    m_prefs.Set(PREF_LINE_NUMBER_FREQ, 2);
    m_prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    m_prefs.Set(PREF_SHOW_ENCODINGS_SRC, 0);
    // HasHighlight tells the marks apart by their colour value alone, so the colours are put back
    // to a known set before the window is made.
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    m_window.reset(new CSourceWindow);
    // Room for about 30 rows, with 120 pixels over for the other parts of the window.
    m_window->resize(800, 30 * Editor()->GetRowHeight() + 120);
    m_window->show();
    m_window->centralWidget()->layout()->activate();
    // A halt updates a window that shows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // The loop does not stop at a match, so with several files of that name the last one listed
    // would be used.
    for (const QString& path : ElfApi::GetSrcFilePaths())
      if (path.endsWith("/main.c"))
        m_mainPath = path;
    ASSERT_FALSE(m_mainPath.isEmpty());
    m_window->Open(m_mainPath);
    // Loc() builds its locations from this number, so it has to be read after main.c is opened and
    // before a helper is called.
    m_fileNo = Editor()->GetFileNo();
    NewBreakpointWindow();
    // The device thread stands still: the flags the cases set stay as set,
    // and the breakpoint jobs wait, answered without effect at the end.
    CDevice::Instance()->StopThread(true);
    SetDevice(false, false);
  }

  void TearDown() override
  {
    if (!m_loaded)
      return;
    CDevice* device = CDevice::Instance();
    SetDevice(false, false);
    // The hook answers a job with -1 in place of running it. It must be set before the thread
    // starts again, or the jobs queued during the test would be carried out.
    device->SetJobRunHook([](DEVICE_JOB*, I64* result) {
      *result = -1;
      return true;
    });
    device->StartThread();
    // Events are handled while the jobs drain, in passes of at most 5 ms, so that this thread can
    // take whatever the device thread posts to it. The hook is removed after the queue is empty.
    while (device->IsJobScheduled(JT_ANY))
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    device->SetJobRunHook(nullptr);
    ClearDeviceLists();
    // The window was handed a plain pointer to the breakpoint list, so the window is destroyed
    // first.
    m_window.reset();
    m_breakpoints.reset();
    SetDevice(false, false);
    // The backtrace selection, the file finder, the disassembly cache and the loaded program lie
    // outside the fixture and would otherwise carry over into the next test.
    SetBacktraceSelected(false);
    SetBacktraceIndex(-1);
    CFileFinder::Instance()->Clear();
    ClearDisassemblyCache();
    ElfApi::Close();
    Core::Deinit();
  }

  // Writes the two flags and reports nothing. The window notices at its next update or when a test
  // calls one of its event methods.
  static void SetDevice(bool connected, bool halted)
  {
    CDevice::Instance()->Connected = connected;
    CDevice::Instance()->Halted = halted;
  }

  // Asks for each slot number whether it is taken, so gaps in the lists do no harm. The breakpoint
  // window's records are not touched; callers replace that list with NewBreakpointWindow.
  static void ClearDeviceLists()
  {
    CDevice* device = CDevice::Instance();
    WaitForDevice();
    for (int i = 0; i < static_cast<int>(kMaxBreakpoints); ++i)
      if (device->BpListOccupied(i))
        device->BpListRemove(i);
    for (int i = 0; i < static_cast<int>(kMaxTracepoints); ++i)
      if (device->TpListOccupied(i))
        device->TpListRemove(i);
  }

  // Handles the events pending now and returns. It does not wait for queued jobs, which could not
  // finish while the device thread is stopped.
  static void WaitForDevice() { QApplication::processEvents(); }

  CSourceEditor* Editor() const { return m_window->GetTextEditor(); }
  CSrcLoc Loc(U32 line) const { return CSrcLoc(m_fileNo, line, 0); }
  // The result is a row of the document as it stands, instruction rows included, so it goes stale
  // when a line further up is expanded or collapsed.
  int DocLine(U32 line) const { return Editor()->GetTextPos(Loc(line)).y(); }
  QList<U32> Addrs(U32 line) const { return CSourceEditor::GetSrcLocAddrs(Loc(line)); }

  void Expand(U32 line)
  {
    Editor()->RequestLineExpansion(Loc(line));
    QApplication::processEvents();
    // A failed ASSERT leaves this helper but not the test that called it, so the caller carries on
    // with the line collapsed.
    ASSERT_TRUE(Editor()->GetLine(DocLine(line)).expanded) << line;
  }

  // A source breakpoint of the window, its addresses in that state on the device.
  void SetLineBreakpoint(U32 line, BP_STATES state)
  {
    // Makes the record in the breakpoint window. The jobs that follow from it wait for the stopped
    // device thread, so the loop below enters the break addresses in the device's list itself, and
    // the last call lets the record and the device's state meet.
    m_breakpoints->SetBreakpointsOnSrcLoc(Loc(line), state, BP_TYPE_ANY);
    WaitForDevice();
    for (U32 addr : ElfApi::GetBreakAddrsOfSrcLoc(Loc(line)))
      CDevice::Instance()->BpListInsert(addr, state, BP_TYPE_ANY);
    m_breakpoints->OnDeviceBPStateChanged();
  }

  // Enters the record in the device's list and then reports the change to the breakpoint window.
  // fromSource decides which row carries the main mark: the source line if true, the instruction
  // if false.
  void SetTracepoint(U32 addr, U8 operation, U8 state, bool fromSource)
  {
    TP record{};
    record.Operation = operation;
    record.Addr = addr;
    record.State = state;
    record.FromSource = fromSource ? 1 : 0;
    CDevice::Instance()->TpListInsert(record);
    m_breakpoints->OnDeviceTPStateChanged();
  }

  // The two icons of a document line, brought into view first.
  std::pair<U32, U32> Icons(int docLine)
  {
    Editor()->EnsureLineVisible(docLine, 1);
    m_window->UpdateSidebar();
    const int row = docLine - m_window->findChild<QScrollBar*>("verticalScrollBar")->value();
    return {m_window->GetSideBar()->GetRowMarker(row, 0), m_window->GetSideBar()->GetRowMarker(row, 1)};
  }

  // Looks through the line and the address highlights, since a mark sits on one or the other
  // depending on whether its line is expanded.
  bool HasHighlight(int color) const
  {
    const QRgb rgb = GetPrefColor(color).rgb();
    for (QRgb value : Editor()->GetLineHighlights())
      if (value == rgb)
        return true;
    for (QRgb value : Editor()->GetAddrHighlights())
      if (value == rgb)
        return true;
    return false;
  }

  // The window's reaction to a halt at the address, as the device reports it.
  void Halt(U32 pc)
  {
    // Flags and PC are stored before the event, so that what the window reads from the device
    // while handling it agrees with the argument.
    SetDevice(true, true);
    CDevice::Instance()->ExecState.PC = pc;
    m_window->OnDeviceHaltDone(pc, HALT_REASON_HALTED);
  }

  // A list of no records, handed to the window as the main window does.
  void NewBreakpointWindow()
  {
    m_breakpoints = std::make_unique<BreakpointList>();
    m_window->SetBreakpointList(m_breakpoints.get());
  }

  TestPrefs m_prefs;
  std::unique_ptr<CSourceWindow> m_window;
  std::unique_ptr<BreakpointList> m_breakpoints;
  QString m_mainPath;
  // The editor's number for main.c, 0 until SetUp has opened it.
  U32 m_fileNo = 0;
  bool m_loaded = false;
};

using Pair = std::pair<U32, U32>;

// Left icons as the cases use them: 1 a breakpoint on its own row, 2 the same disabled, 3 a
// breakpoint that belongs to the other level (line or instruction), 5 to 8 the like for
// tracepoints, 9 the grey dot, 0 nothing. Right icons: 11 the PC, 12 trace start, 13 trace stop.
TEST_F(SourceMarks, SideBarIconsPerRow)
{
  const QList<U32> a = Addrs(kMkLineA);
  const QList<U32> b = Addrs(kMkLineB);
  ASSERT_GE(a.size(), 2);
  ASSERT_GE(b.size(), 2);
  // Taken while the document is collapsed. Expanding line A puts rows below rowA, so rowA stays
  // right but rowB does not; the cases that read rowB leave line A collapsed.
  const int rowA = DocLine(kMkLineA);
  const int rowB = DocLine(kMkLineB);

  struct MkCase {
    const char* what;
    std::function<void()> arrange;
    // Document lines (computed after the arrangement) and their icons.
    std::function<std::vector<std::pair<int, Pair>>()> expected;
  };
  const std::vector<MkCase> cases = {
    {"a line breakpoint: 1 on its row, 3 on its instructions",
     [&] {
       SetLineBreakpoint(kMkLineA, BP_STATE_ON);
       Expand(kMkLineA);
     },
     [&] {
       // The breakpoint lies on the line's break addresses; its other
       // instructions keep their dots.
       const QList<U32> breaks = ElfApi::GetBreakAddrsOfSrcLoc(Loc(kMkLineA));
       // One entry for the source row and one per instruction. If only a[0] is a break address,
       // a[0] expects 3 and a[1] expects 9.
       std::vector<std::pair<int, Pair>> rows = {{rowA, {1, 0}}};
       for (U32 addr : a)
         rows.push_back({Editor()->FindRowOfAddr(addr), {breaks.contains(addr) ? 3u : 9u, 0u}});
       return rows;
     }},
    {"a disabled line breakpoint", [&] { SetLineBreakpoint(kMkLineA, BP_STATE_DISABLED); },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {2, 0}}, {rowB, {9, 0}}}; }},
    {"a breakpoint on one instruction: 3 on the line, 1 on the instruction",
     [&] {
       // Entered in the device's list alone, without a source record, so it counts as a breakpoint
       // on the instruction. The marks swap compared with a line breakpoint: 1 goes to b[1], 3 to
       // the source row, and b[0] keeps its dot.
       CDevice::Instance()->BpListInsert(b[1], BP_STATE_ON, BP_TYPE_ANY);
       m_breakpoints->OnDeviceBPStateChanged();
       Expand(kMkLineB);
     },
     [&] {
       return std::vector<std::pair<int, Pair>>{
         {rowB, {3, 0}}, {Editor()->FindRowOfAddr(b[0]), {9, 0}}, {Editor()->FindRowOfAddr(b[1]), {1, 0}}};
     }},
    {"grey dots on lines with code only", [] {},
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {9, 0}}, {rowA - 3, {0, 0}}}; }},
    {"no grey dot while the document is modified", [&] { m_window->SetDocumentModified(m_mainPath, true); },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {0, 0}}}; }},
    {"the PC at a line's first instruction stays on the source row",
     [&] {
       Expand(kMkLineA);
       SetDevice(true, true);
       // The line is expanded, yet the arrow is expected on the source row, because the PC is at
       // the line's first address. The next case moves it by one instruction and the arrow leaves
       // the source row.
       m_window->SetPCAddr(a[0]);
       m_window->SetPCLocation(Loc(kMkLineA));
     },
     [&] {
       return std::vector<std::pair<int, Pair>>{
         {rowA, {9, 11}}, {Editor()->FindRowOfAddr(a[0]), {9, 0}}, {Editor()->FindRowOfAddr(a[1]), {9, 0}}};
     }},
    {"the PC at the second instruction moves to its row",
     [&] {
       Expand(kMkLineA);
       SetDevice(true, true);
       m_window->SetPCAddr(a[1]);
       m_window->SetPCLocation(Loc(kMkLineA));
     },
     [&] {
       return std::vector<std::pair<int, Pair>>{
         {rowA, {9, 0}}, {Editor()->FindRowOfAddr(a[0]), {9, 0}}, {Editor()->FindRowOfAddr(a[1]), {9, 11}}};
     }},
    {"the PC arrow only while halted",
     [&] {
       SetDevice(true, true);
       m_window->SetPCAddr(a[0]);
       m_window->SetPCLocation(Loc(kMkLineA));
       // Address and location of the PC stay set and only the Halted flag drops, so the missing
       // arrow is due to the flag, read when the side bar is updated.
       SetDevice(true, false);
     },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {9, 0}}}; }},
    {"a source tracepoint that starts the trace", [&] { SetTracepoint(a[0], TP_OP_START, BP_STATE_ON, true); },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {5, 12}}}; }},
    {"a disabled source tracepoint", [&] { SetTracepoint(a[0], TP_OP_START, BP_STATE_DISABLED, true); },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {6, 12}}}; }},
    {"a source tracepoint that stops the trace", [&] { SetTracepoint(a[0], TP_OP_STOP, BP_STATE_ON, true); },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {5, 13}}}; }},
    {"a source tracepoint on an expanded line: 7 on its instruction",
     [&] {
       // Set from source, the tracepoint has its main mark 5 and the start icon 12 on the line,
       // and its instruction gets the secondary mark 7. The case after this one passes false and
       // expects the reverse.
       SetTracepoint(a[0], TP_OP_START, BP_STATE_ON, true);
       Expand(kMkLineA);
     },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {5, 12}}, {Editor()->FindRowOfAddr(a[0]), {7, 0}}}; }},
    {"an instruction tracepoint: 7 on the line, 5 and the start on the instruction",
     [&] {
       SetTracepoint(a[1], TP_OP_START, BP_STATE_ON, false);
       Expand(kMkLineA);
     },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {7, 0}}, {Editor()->FindRowOfAddr(a[1]), {5, 12}}}; }},
    {"a disabled instruction tracepoint", [&] { SetTracepoint(a[1], TP_OP_STOP, BP_STATE_DISABLED, false); },
     [&] { return std::vector<std::pair<int, Pair>>{{rowA, {8, 0}}}; }},
  };
  for (const MkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The arrangement runs before expected() is asked, because FindRowOfAddr needs the instruction
    // rows that Expand creates.
    c.arrange();
    for (const auto& row : c.expected())
      EXPECT_EQ(Icons(row.first), row.second) << "document line " << row.first;
    // Back to the plain document for the next case.
    ClearDeviceLists();
    // A fresh list drops the source records, which clearing the device's slots leaves in place.
    // Collapsing below matters as much, since rowA and rowB are used again by the next case.
    NewBreakpointWindow();
    m_window->SetDocumentModified(m_mainPath, false);
    m_window->CollapseAll(true);
    // 0xFFFFFFFF stands for no PC here; 0 would be an address like others.
    m_window->SetPCAddr(0xFFFFFFFF);
    m_window->SetPCLocation(CSrcLoc());
    SetDevice(false, false);
  }
}

TEST_F(SourceMarks, DeviceProgramAndBacktraceEvents)
{
  const QList<U32> a = Addrs(kMkLineA);
  ASSERT_FALSE(a.isEmpty());
  const int rowA = DocLine(kMkLineA);
  // The window's PC location is compared with what the symbols give for the address. The ASSERT
  // makes sure that this is line A, so pcLoc and rowA mean the same line.
  const CSrcLoc pcLoc = ElfApi::GetLastSrcLoc(a[0]);
  ASSERT_TRUE(pcLoc.SameLine(Loc(kMkLineA)));
  // An address of the vector table, which no line maps.
  const U32 noSource = static_cast<U32>(ElfApi::GetProgramAddrRange().start);
  ASSERT_FALSE(ElfApi::HasSrcLoc(noSource));

  struct MkEvent {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  };
  // The order of the entries matters. The loop resets device lists, flags and backtrace index but
  // leaves the PC location and highlights, so "resume" has the halt of the entry before it to
  // clear; moved elsewhere it could pass with nothing to do.
  const std::vector<MkEvent> events = {
    {"a halt with source", [&] { Halt(a[0]); },
     [&] {
       EXPECT_TRUE(m_window->GetPCLocation().SameLine(pcLoc));
       EXPECT_EQ(Editor()->GetCursorTextPos().y(), rowA);
       EXPECT_EQ(Editor()->GetLineHighlights().value(kMkLineA), GetPrefColor(COLOR_PC_ACTIVE).rgb());
       EXPECT_EQ(Icons(rowA).second, 11u);
     }},
    {"resume", [&] { m_window->OnDeviceResumeDone(RESUME_MODES(0)); },
     [&] {
       EXPECT_TRUE(m_window->GetPCLocation().IsEmpty());
       EXPECT_TRUE(Editor()->GetLineHighlights().isEmpty());
       EXPECT_TRUE(Editor()->GetAddrHighlights().isEmpty());
       EXPECT_FALSE(Editor()->HasSelection());
     }},
    {"a halt without source keeps the document",
     [&] {
       // The first halt sets a location and a highlight, so the second one, at an address without
       // a line, has something to take away.
       Halt(a[0]);
       Halt(noSource);
     },
     [&] {
       EXPECT_TRUE(m_window->GetPCLocation().IsEmpty());
       EXPECT_TRUE(Editor()->GetPcLocation().IsEmpty());
       EXPECT_TRUE(Editor()->GetLineHighlights().isEmpty());
       EXPECT_EQ(m_window->GetActiveFile().path, m_mainPath);
       EXPECT_EQ(Icons(rowA).second, 0u);
     }},
    {"the reset the main window finishes changes nothing",
     [&] {
       // The halt without source empties the PC location. The device's PC then moves to line A, so
       // a reset that did update the window would show up as a location on that line.
       Halt(noSource);
       CDevice::Instance()->ExecState.PC = a[0];
       m_window->OnDeviceResetDone(a[0], RM_FINISHED_BY_GUI);
     },
     [&] { EXPECT_TRUE(m_window->GetPCLocation().IsEmpty()); }},
    {"any other reset updates for its PC",
     [&] {
       // Same steps as the entry before with another reset mode, so the mode alone makes the
       // difference between an empty location and line A.
       Halt(noSource);
       CDevice::Instance()->ExecState.PC = a[0];
       m_window->OnDeviceResetDone(a[0], RM_RESET_HALT);
     },
     [&] { EXPECT_TRUE(m_window->GetPCLocation().SameLine(pcLoc)); }},
    {"disconnect",
     [&] {
       Halt(a[0]);
       SetDevice(false, false);
       m_window->OnDeviceDisconnectDone();
     },
     [&] {
       EXPECT_TRUE(m_window->GetPCLocation().IsEmpty());
       EXPECT_EQ(Editor()->GetPcAddr(), 0xFFFFFFFFu);
       EXPECT_TRUE(Editor()->GetLineHighlights().isEmpty());
     }},
    {"trace start runs the side bar's timer", [&] { m_window->OnDeviceStartInstTraceDone(); },
     [&] { EXPECT_TRUE(m_window->GetSideBar()->IsUpdateTimerRunning()); }},
    {"trace stop stops it",
     [&] {
       // The timer is started here again, so the entry does not depend on the one before it having
       // left it running.
       m_window->OnDeviceStartInstTraceDone();
       m_window->OnDeviceStopInstTraceDone();
     },
     [&] { EXPECT_FALSE(m_window->GetSideBar()->IsUpdateTimerRunning()); }},
    {"a breakpoint state change shows the new mark",
     [&] {
       // Apart from proving the plain dot, Icons() scrolls rowA into view, which the check below
       // relies on.
       EXPECT_EQ(Icons(rowA).first, 9u);
       CDevice::Instance()->BpListInsert(a[0], BP_STATE_ON, BP_TYPE_ANY);
       // This window may hear the change before the breakpoint window.
       m_window->OnDeviceBPStateChanged();
       m_breakpoints->OnDeviceBPStateChanged();
       QApplication::processEvents();
     },
     [&] {
       // Reads the marker without Icons(), which would update the side bar itself. The 3 must
       // therefore come from the two events and the event pass. It is 3 and not 1 because the
       // breakpoint was set on an address, not on the line.
       const int top = m_window->findChild<QScrollBar*>("verticalScrollBar")->value();
       EXPECT_EQ(m_window->GetSideBar()->GetRowMarker(rowA - top, 0), 3u);
     }},
    {"the program file opened again keeps the documents",
     [&] {
       // The slot is called by name. The window lives in this thread, so the call is direct and
       // finished on return. main.c is opened after it, as this first call may name a new program
       // file and close the documents.
       QMetaObject::invokeMethod(m_window.get(), "OnDataFileOpened", Q_ARG(QString, "first.elf"));
       m_window->Open(m_mainPath);
       m_window->SaveState();
       QMetaObject::invokeMethod(m_window.get(), "OnDataFileOpened", Q_ARG(QString, "first.elf"));
     },
     [&] { EXPECT_EQ(m_window->GetTabNumber(m_mainPath), 0); }},
    {"another program file closes them",
     [&] {
       // Makes first.elf the known program file, so that second.elf is a change whichever entry
       // ran before.
       QMetaObject::invokeMethod(m_window.get(), "OnDataFileOpened", Q_ARG(QString, "first.elf"));
       m_window->Open(m_mainPath);
       QMetaObject::invokeMethod(m_window.get(), "OnDataFileOpened", Q_ARG(QString, "second.elf"));
     },
     [&] { EXPECT_EQ(m_window->GetTabCount(), 0); }},
    {"a backtrace entry on a line not expanded selects the line",
     [&] {
       // Without a cursor to begin with, the row found by the check must come from the event. The
       // event carries just the index 0; the address is stored beforehand by SetBacktraceIndex.
       Editor()->RemoveCursor();
       SetBacktraceIndex(0, a[0]);
       QMetaObject::invokeMethod(m_window.get(), "OnBacktraceSelectionChanged", Q_ARG(I64, 0));
     },
     [&] {
       EXPECT_EQ(Editor()->GetCursorTextPos().y(), rowA);
       EXPECT_EQ(m_window->GetTabNumber(m_mainPath), 0);
     }},
    {"a negative backtrace index removes the cursor and the backtrace colour",
     [&] {
       // Highlight and selection are planted by hand so that the event has both to remove. A
       // removed cursor reads as (-1, -1).
       Editor()->SetLineHighlight(Loc(kMkLineA), GetPrefColor(COLOR_PC_BACKTRACE));
       Editor()->SetSelection(QPoint(0, rowA), 3);
       SetBacktraceIndex(-1);
       QMetaObject::invokeMethod(m_window.get(), "OnBacktraceSelectionChanged", Q_ARG(I64, -1));
     },
     [&] {
       EXPECT_FALSE(HasHighlight(COLOR_PC_BACKTRACE));
       EXPECT_FALSE(Editor()->HasSelection());
       EXPECT_EQ(Editor()->GetCursorTextPos(), QPoint(-1, -1));
     }},
  };
  for (const MkEvent& e : events) {
    SCOPED_TRACE(e.what);
    // The entry with another program file closes main.c, and a file that is not open has a
    // negative tab number.
    if (m_window->GetTabNumber(m_mainPath) < 0)
      m_window->Open(m_mainPath);
    e.act();
    e.check();
    ClearDeviceLists();
    NewBreakpointWindow();
    SetDevice(false, false);
    SetBacktraceIndex(-1);
  }
}

TEST_F(SourceMarks, SelectLocationScrollsOnlyForALineOutOfView)
{
  // A page of a dozen rows: main.c is some pages long.
  m_window->resize(800, 12 * Editor()->GetRowHeight() + 120);
  m_window->centralWidget()->layout()->activate();
  QApplication::processEvents();
  QScrollBar* bar = m_window->findChild<QScrollBar*>("verticalScrollBar");
  const int page = Editor()->GetVisibleRowCount();
  ASSERT_GE(page, 8);
  ASSERT_GT(Editor()->GetLineCount(), 3 * page);
  const int far = Editor()->GetLineCount() - page;  // a document line out of view
  const struct {
    const char* what;
    int top;   // scroll value before
    U32 line;  // 0: no line
    int expectedTop;  // -1: the line ends half a page from the top
    QPoint cursor;
  } cases[] = {
    {"line 0 places the cursor without scrolling", 5, 0, 5, QPoint(0, 0)},
    {"a line in view stays put", 0, static_cast<U32>(page / 2), 0, QPoint(0, page / 2 - 1)},
    {"a line below the view ends half a page from the top", 0, static_cast<U32>(far), -1, QPoint(0, far - 1)},
    {"a line above the view likewise", far, 3 * static_cast<U32>(page) / 2, -1, QPoint(0, 3 * page / 2 - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bar->setValue(c.top);
    m_window->SelectLocation(Loc(c.line), false);
    EXPECT_EQ(Editor()->GetCursorTextPos(), c.cursor);
    EXPECT_FALSE(Editor()->HasSelection());
    // The offset may differ by two rows. With a page of 12 and the cursor on row 27, a scroll
    // value from 19 to 23 passes.
    if (c.expectedTop >= 0)
      EXPECT_EQ(bar->value(), c.expectedTop);
    else
      EXPECT_NEAR(c.cursor.y() - bar->value(), page / 2, 2);
  }
  // An unusable location changes nothing.
  bar->setValue(7);
  m_window->SelectLocation(CSrcLoc(), true);
  EXPECT_EQ(bar->value(), 7);
}

TEST_F(SourceMarks, ClearPcAndTheTextPositionOfThePc)
{
  const QList<U32> a = Addrs(kMkLineA);
  ASSERT_GE(a.size(), 2);
  Halt(a[1]);
  EXPECT_EQ(m_window->GetPcTextPos(), QPoint(0, DocLine(kMkLineA)));
  // The same PC has two text positions: the source row while the line is collapsed and the row of
  // a[1] once it is expanded. The second instruction is used because the first would leave the
  // arrow on the source row.
  Expand(kMkLineA);
  EXPECT_EQ(m_window->GetPcTextPos(), QPoint(0, Editor()->FindRowOfAddr(a[1])));
  // ClearPC leaves the window's address at 0, unlike a disconnect, after which the editor's PC
  // address is 0xFFFFFFFF.
  m_window->ClearPC();
  EXPECT_EQ(m_window->GetPCAddr(), 0u);
  EXPECT_TRUE(m_window->GetPCLocation().IsEmpty());
  EXPECT_FALSE(HasHighlight(COLOR_PC_ACTIVE));
}

}  // namespace
}  // namespace tarsus::test
