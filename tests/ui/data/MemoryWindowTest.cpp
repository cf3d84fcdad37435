// The memory window's line geometry and line texts, and its reads on the
// simulated target: what it asks the data manager for when it shows an
// address or scrolls, and what the completions do to its view and marks.
#include "tests/ui/data/MemoryWindowFixture.h"

#include "tests/support/QStringPrinters.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJob.h"
#include "ui/data/GenericMemoryDialog.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TextEdit.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <sstream>
#include <string>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using memory_window_test::MemoryWindowTest;
using memory_window_test::ReadJob;

// ---- Geometry ----

// Bytes per line follow the canvas width and the item size: a power of two
// that leaves room for address, digits, blanks and characters.
TEST_F(MemoryWindowTest, BytesPerLineFollowTheCanvasAndTheItemSize)
{
  struct Case {
    int columns;
    U32 itemSize;
    U32 bytes;
  };
  const Case cases[] = {
    {24, 1, 0}, {24, 2, 0}, {24, 4, 0},
    {25, 1, 2}, {25, 2, 2}, {25, 4, 4},
    {80, 1, 16}, {80, 2, 16}, {80, 4, 16},
    {200, 1, 32}, {200, 2, 32}, {200, 4, 32},
  };
  for (const Case& c : cases) {
    CMemoryWindow* window = MakeWindow(c.columns, 10);
    window->SetItemSize(c.itemSize);
    EXPECT_EQ(window->GetBytesPerLine(), c.bytes) << c.columns << " columns, " << c.itemSize << "-byte items";
    const U32 b = window->GetBytesPerLine();
    if (b != 0) {
      // The characters end the line: the hex column fits before them.
      EXPECT_LE(12 + window->GetHexColumnWidth() + b, U32(c.columns));
    }
  }
  // Item sizes other than 1, 2 and 4 are 1.
  CMemoryWindow* window = MakeWindow(80, 10);
  window->SetItemSize(3);
  EXPECT_EQ(window->GetItemSize(), 1u);
}

// Every digit of a 32-byte line leads back to its byte and nibble, for each
// item size and byte order; every character cell to its byte.
TEST_F(MemoryWindowTest, CellsAndAddressesAgree)
{
  CMemoryWindow* window = MakeWindow(200, 4);
  ASSERT_EQ(window->GetBytesPerLine(), 32u);
  for (bool bigEndian : {false, true}) {
    window->SetBigEndian(bigEndian);
    for (U32 itemSize : {1u, 2u, 4u}) {
      window->SetItemSize(itemSize);
      const U32 w = window->GetHexColumnWidth();
      EXPECT_EQ(w, 2 * 32 + 32 / itemSize - 1 + 3) << itemSize;
      for (U32 a = 0; a < 32; ++a) {
        for (U8 nibble : {U8(0), U8(1)}) {
          const int column = window->GetHexColumn(a, nibble);
          EXPECT_EQ(window->GetAddressAtCell(0, column), a) << itemSize << " " << bigEndian << " " << a;
          EXPECT_EQ(window->GetNibbleAtColumn(column), nibble) << itemSize << " " << bigEndian << " " << a;
        }
        const QPoint cell = window->GetTextCell(a);
        EXPECT_EQ(cell.x(), int(w + 12 + a));
        EXPECT_EQ(window->GetAddressAtCell(1, cell.x()), 32 + a);
      }
    }
  }
}

// The text of a line: digits by state, characters only for printable
// valid bytes, items in the target's byte order.
TEST_F(MemoryWindowTest, LineTexts)
{
  CMemoryWindow* window = MakeWindow(80, 4);
  ASSERT_EQ(window->GetBytesPerLine(), 16u);
  const U8 data[16] = {0x34, 0x12, 0x20, 0x7F, 0xA0, 0xAD, 0x41, 0x42, 0x43, 0x44, 0x7E, 0x00, 0x61, 0x62, 0x63, 0x64};
  U8 states[16] = {};
  states[8] = MEM_BYTE_READ_FAILED;
  states[9] = MEM_BYTE_READ_FAILED;
  states[12] = MEM_BYTE_NOT_READ;
  states[13] = MEM_BYTE_NOT_READ;
  // Golden texts, built by hand from the column rules.
  window->SetBigEndian(false);
  window->SetItemSize(1);
  EXPECT_EQ(window->FormatLine(0x20000100, 16, data, states, nullptr),
            "20000100  34 12 20 7F A0 AD 41 42  -- -- 7E 00 .. .. 63 64  4.....AB..~...cd");
  window->SetItemSize(2);
  EXPECT_EQ(window->FormatLine(0x20000100, 16, data, states, nullptr),
            "20000100  1234 7F20 ADA0 4241  ---- 007E .... 6463  4.....AB..~...cd");
  window->SetBigEndian(true);
  EXPECT_EQ(window->FormatLine(0x20000100, 16, data, states, nullptr),
            "20000100  3412 207F A0AD 4142  ---- 7E00 .... 6364  4.....AB..~...cd");
  window->SetBigEndian(false);
  window->SetItemSize(4);
  // The state of an item's first byte decides its digits.
  EXPECT_EQ(window->FormatLine(0x20000100, 16, data, states, nullptr),
            "20000100  7F201234 4241ADA0  -------- ........  4.....AB..~...cd");
  // Without data: dots; a line at the end of the space has none.
  window->SetItemSize(1);
  EXPECT_EQ(window->FormatLine(0x100000000ull, 16, data, states, nullptr),
            "00000000  .. .. .. .. .. .. .. ..  .. .. .. .. .. .. .. ..  ................");
}

// ---- Reads on the target ----

// Showing an address reads the view once; its bytes are the program's (a
// blank shows as a dot).
// Scrolling a line reads only that line and moves the rest; the top of the
// address space is clamped.
TEST_F(MemoryWindowTest, ReadsCoverOnlyWhatTheViewLacks)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 16);
  ASSERT_EQ(window->GetVisibleByteCount(), 256u);
  const U32 text = Symbol("g_text");
  CDeviceDataManager::EmptyCaches(true);
  RecordReads();
  window->ShowAddress(text, true, false);
  WaitForView(window);
  std::vector<ReadJob> reads = TakeReads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].address, text);
  EXPECT_EQ(reads[0].size, 256u);
  EXPECT_TRUE(Shown(window, 0).endsWith("Tarsus.demo.....")) << Shown(window, 0).toStdString();
  EXPECT_EQ(window->GetDisplayName(), window->GetName() + " @ " + FormatHex(text, 0, false, true));

  // One line towards higher addresses: the line after the view.
  CDeviceDataManager::EmptyCaches(true);
  const QString second = Shown(window, 1);
  window->ScrollLines(-1);
  EXPECT_EQ(window->GetPendingScrollLines(), -1);
  WaitForView(window);
  reads = TakeReads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].address, text + 256);
  EXPECT_EQ(reads[0].size, 16u);
  EXPECT_EQ(window->GetViewBlock().address, text + 16);
  EXPECT_EQ(window->GetPendingScrollLines(), 0);
  EXPECT_EQ(Shown(window, 0), second);
  // And back: the line before it.
  CDeviceDataManager::EmptyCaches(true);
  window->ScrollLines(1);
  WaitForView(window);
  reads = TakeReads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].address, text);
  EXPECT_EQ(reads[0].size, 16u);
  EXPECT_TRUE(Shown(window, 0).endsWith("Tarsus.demo....."));

  // The view never starts above 2^32 less what it shows.
  window->ShowAddress(0xFFFFFFF0, false, false);
  EXPECT_EQ(window->GetViewBlock().address, 0xFFFFFF00u);
  WaitForView(window);
  window->ScrollLines(-1);
  EXPECT_EQ(window->GetViewBlock().address, 0xFFFFFF00u);
  // At address 0 the view stays and the cursor keeps its column.
  window->ShowAddress(0, false, false);
  WaitForView(window);
  window->SetCursor(0x35, 1);
  window->ScrollLines(1);
  EXPECT_EQ(window->GetViewBlock().address, 0u);
  EXPECT_EQ(window->GetCursorAddr(), 5u);
  TakeReads();
}

// An update arriving while a scroll's read is on its way (as the timer of a
// show or a resize brings it) reads nothing: one line scrolled is one line
// read, either way. Once a halt has dropped that read, the update shows the
// scroll's place, and the next scroll reads one line again.
TEST_F(MemoryWindowTest, AnUpdateDuringAScrollWaitsForItsRead)
{
  TARSUS_REQUIRE_FIRMWARE();
  const U32 text = Symbol("g_text");
  CMemoryWindow* window = HaltedWindowRecordingReads(text);
  const U32 n = window->GetVisibleByteCount();
  ASSERT_EQ(n, 128u);
  const struct {
    const char* what;
    int lines;
    U32 from;
    U32 readAt;
  } cases[] = {
    {"a line down", -1, text, text + 128},
    {"a line up", 1, text + 16, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->ShowAddress(c.from, true, false);
    WaitForView(window);
    CDeviceDataManager::EmptyCaches(true);
    TakeReads();
    window->ScrollLines(c.lines);
    // Its answer is delivered on this thread, later.
    ASSERT_EQ(window->GetPendingScrollLines(), c.lines);
    window->Update(0);
    WaitForView(window);
    const std::vector<ReadJob> reads = TakeReads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].address, c.readAt);
    EXPECT_EQ(reads[0].size, 16u);
    EXPECT_EQ(window->GetViewBlock().address, c.from - c.lines * 16);
    EXPECT_EQ(window->GetViewBlock().state, QByteArray(int(n), '\0'));
  }

  // A halt or a step empties the caches and drops the reads that wait.
  window->ShowAddress(text, true, false);
  WaitForView(window);
  window->ScrollLines(-1);
  CDeviceDataManager::EmptyCaches(true);
  window->Update(0);
  WaitForView(window);
  EXPECT_EQ(window->GetViewBlock().address, text + 16);
  EXPECT_EQ(window->GetPendingScrollLines(), 0);
  EXPECT_EQ(window->GetViewBlock().state, QByteArray(int(n), '\0'));
  CDeviceDataManager::EmptyCaches(true);
  TakeReads();
  window->ScrollLines(-1);
  WaitForView(window);
  const std::vector<ReadJob> reads = TakeReads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].address, text + 144);
  EXPECT_EQ(window->GetViewBlock().address, text + 32);
}

// A completion of another zone, or one outside the view, changes nothing;
// a read that finds other values marks exactly the changed bytes.
TEST_F(MemoryWindowTest, CompletionsAreMatchedAndMarkChanges)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 4);
  const U32 text = Symbol("g_text");
  window->ShowAddress(text, true, false);
  WaitForView(window);
  const CMemBlock before = window->GetViewBlock();
  ASSERT_EQ(before.size, 64u);
  QByteArray data = before.data;
  QByteArray states(64, '\0');
  data[1] = char(data[1] ^ 0x20);
  data[17] = char(data[17] + 1);
  window->OnDeviceReadMemDone(text, 64, "AHB-AP", reinterpret_cast<U8*>(data.data()),
                              reinterpret_cast<U8*>(states.data()));
  EXPECT_EQ(window->GetViewBlock().data, before.data);
  window->OnDeviceReadMemDone(text + 64, 64, nullptr, reinterpret_cast<U8*>(data.data()),
                              reinterpret_cast<U8*>(states.data()));
  EXPECT_EQ(window->GetViewBlock().data, before.data);
  EXPECT_TRUE(window->GetChangeMarks().isEmpty());

  window->OnDeviceReadMemDone(text, 64, nullptr, reinterpret_cast<U8*>(data.data()),
                              reinterpret_cast<U8*>(states.data()));
  EXPECT_EQ(window->GetViewBlock().data, data);
  EXPECT_EQ(window->GetChangeMarks(), (QHash<U32, U8>{{text + 1, 1}, {text + 17, 1}}));
  EXPECT_TRUE(Shown(window, 0).endsWith("TArsus.demo.....")) << Shown(window, 0).toStdString();

  // Ageing: coloured for two steps, gone after the third paint.
  window->AgeChangeMarks();
  EXPECT_EQ(window->GetChangeMarks().value(text + 1), 2);
  window->AgeChangeMarks();
  window->PruneChangeMarks();
  EXPECT_EQ(window->GetChangeMarks().value(text + 1), 3);
  window->AgeChangeMarks();
  window->PruneChangeMarks();
  EXPECT_TRUE(window->GetChangeMarks().isEmpty());
}

// Between two halts at idle_step the bytes that changed while the target
// ran get level 1, exactly those; steps age them until they are gone. A
// resume in mode 0 clears the marks; writes outside the view mark up to 33
// bytes.
TEST_F(MemoryWindowTest, DeviceEventsMarkAndAgeChanges)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 16);
  Type("Break.Set idle_step");
  auto continueToHalt = [this] {
    Type("Debug.Continue");
    WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  };
  continueToHalt();
  const U32 tick = Symbol("g_tick");
  window->ShowAddress(tick & ~0xFFu, true, false);
  WaitForView(window);
  const CMemBlock before = window->GetViewBlock();
  continueToHalt();
  WaitForView(window);
  const CMemBlock after = window->GetViewBlock();
  ASSERT_EQ(after.address, before.address);
  QHash<U32, U8> changed;
  for (U32 i = 0; i < after.size; ++i)
    if (after.data.at(int(i)) != before.data.at(int(i)))
      changed.insert(after.address + i, 1);
  ASSERT_TRUE(changed.contains(tick));
  EXPECT_EQ(window->GetChangeMarks(), changed);
  EXPECT_EQ(window->windowTitle(), window->GetName() + " @ " + FormatHex(after.address, 0, false, true));

  // Each step ages the marks; painted at level 4 they are gone.
  for (U8 level : {2, 3}) {
    CDevice::Instance()->StepInstAsync();
    WaitForView(window);
    EXPECT_EQ(window->GetChangeMarks().value(tick), level);
  }
  CDevice::Instance()->StepInstAsync();
  WaitForView(window);
  window->repaint();
  EXPECT_FALSE(window->GetChangeMarks().contains(tick));

  // A write of 4 bytes outside the view is marked; one of 34 bytes is not.
  const U32 outside = after.address + after.size + 0x40;
  Type(QString("Target.WriteU32 %1 0x12345678").arg(outside, 0, 16));
  WaitForView(window);
  for (U32 i = 0; i < 4; ++i)
    EXPECT_EQ(window->GetChangeMarks().value(outside + i), 1) << i;
  window->ClearChangeMarks();
  Type(QString("Target.FillMemory %1 34 0").arg(outside, 0, 16));
  WaitForView(window);
  EXPECT_TRUE(window->GetChangeMarks().isEmpty());
  Type("Break.ClearAll");
}

// Keys, one table: the digit walk of 2-byte items on a little-endian
// target, Home and End, Shift selecting whole items, Escape; then the wheel.
TEST_F(MemoryWindowTest, KeysAndWheelMoveCursorSelectionAndView)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 8);
  ASSERT_EQ(window->GetBytesPerLine(), 16u);
  window->SetItemSize(2);
  const U32 start = 0x20000100;
  window->ShowAddress(start, true, false);
  WaitForView(window);
  CTextEdit* canvas = window->GetCanvas();
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    U64 cursor;
    U8 nibble;
    U64 selStart;
    U64 selSize;
  };
  const Step steps[] = {
    // The first item's digits: 0x101 is written first.
    {Qt::Key_Right, Qt::NoModifier, start + 1, 1, start, 0},
    {Qt::Key_Right, Qt::NoModifier, start, 0, start, 0},
    {Qt::Key_Right, Qt::NoModifier, start, 1, start, 0},
    {Qt::Key_Right, Qt::NoModifier, start + 3, 0, start, 0},
    {Qt::Key_Left, Qt::NoModifier, start, 1, start, 0},
    {Qt::Key_End, Qt::NoModifier, start + 14, 1, start, 0},
    {Qt::Key_Home, Qt::NoModifier, start + 1, 0, start, 0},
    {Qt::Key_Down, Qt::NoModifier, start + 17, 0, start, 0},
    // Shift with an arrow selects from the cursor, whole items.
    {Qt::Key_Right, Qt::ShiftModifier, start + 17, 1, start + 16, 2},
    {Qt::Key_Down, Qt::ShiftModifier, start + 33, 1, start + 16, 18},
    {Qt::Key_Escape, Qt::NoModifier, start + 33, 1, start, 0},
  };
  for (const Step& step : steps) {
    if (step.modifiers & Qt::ShiftModifier)
      QTest::keyPress(canvas, Qt::Key_Shift, Qt::ShiftModifier);
    if (step.key == Qt::Key_Escape) {
      // The main window takes Escape unless one of its own windows has the
      // focus with something to cancel: this window is not one of them.
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      EXPECT_TRUE(window->OnKeyEvent(&escape));
    } else {
      QTest::keyClick(canvas, static_cast<Qt::Key>(step.key), step.modifiers);
    }
    if (step.modifiers & Qt::ShiftModifier)
      QTest::keyRelease(canvas, Qt::Key_Shift);
    WaitForView(window);
    SCOPED_TRACE(QKeySequence(step.key | int(step.modifiers)).toString().toStdString());
    EXPECT_EQ(window->GetCursorAddr(), step.cursor);
    EXPECT_EQ(window->GetCursorNibble(), step.nibble);
    if (step.selSize == 0) {
      EXPECT_FALSE(window->IsEscKeyOpActive());
    } else {
      EXPECT_EQ(window->GetSelectionRange().start, step.selStart);
      EXPECT_EQ(window->GetSelectionRange().size, step.selSize);
    }
  }
  // Ctrl+Home and Ctrl+End: the first and the last page.
  QTest::keyClick(canvas, Qt::Key_End, Qt::ControlModifier);
  WaitForView(window);
  EXPECT_EQ(window->GetViewBlock().End(), 0x100000000ull);
  EXPECT_EQ(window->GetCursorAddr(), 0xFFFFFFFEull);
  QTest::keyClick(canvas, Qt::Key_Home, Qt::ControlModifier);
  WaitForView(window);
  EXPECT_EQ(window->GetViewBlock().address, 0u);

  // The wheel: 120 units are three lines towards lower addresses.
  window->ShowAddress(start, true, false);
  WaitForView(window);
  for (const auto& [delta, address] : {std::make_pair(120, start - 48), std::make_pair(-120, start)}) {
    QWheelEvent wheel(QPointF(10, 10), canvas->viewport()->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas->viewport(), &wheel);
    WaitForView(window);
    EXPECT_EQ(window->GetViewBlock().address, address) << delta;
  }
}

// Dragging the scroll bar's slider moves the view without reading; once
// the drag has rested for the delay, the final place is read once. The drag
// delivers posted events but no timers, so a loaded machine cannot make it
// rest between two moves.
TEST_F(MemoryWindowTest, SliderDragReadsOnceItSettles)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = HaltedWindowRecordingReads(0x20000000);
  QScrollBar* bar = window->GetScrollBar();
  bar->setSliderDown(true);
  const int base = bar->value();
  for (int i = 1; i <= 100; ++i) {
    bar->setSliderPosition(base + i * 160);
    QCoreApplication::sendPostedEvents();
  }
  bar->setSliderDown(false);
  EXPECT_TRUE(TakeReads().empty());
  const U32 target = 0x20000000 + 100 * 160;
  EXPECT_EQ(window->GetRequestedAddr(), target);
  // The read may be asked for and answered before a check sees it pending.
  WaitUntil([this] { return CountReads() > 0; });
  WaitForView(window);
  const std::vector<ReadJob> reads = TakeReads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].address, target);
  EXPECT_EQ(window->GetViewBlock().address, target);
}

// ---- Form and settings ----

// The actions as the form gives them, transcribed from its table; the tool
// bar's order.
TEST_F(MemoryWindowTest, ActionsAndToolBar)
{
  CMemoryWindow* window = MakeWindow(80, 4);
  struct Expected {
    const char* name;
    const char* text;
    const char* toolTip;
    const char* statusTip;
    const char* shortcut;
    bool icon;
    bool checkable;
    bool checked;
  };
  const Expected expected[] = {
    {"actionMemoryView1ByteItems", "Display &1 Byte Items", "Display 1 Byte Items", "Display 1 Byte Items", "Ctrl+1",
     true, true, true},
    {"actionMemoryView2ByteItems", "Display &2 Byte Items", "Display 2 Byte Items", "Display 2 Byte Items", "Ctrl+2",
     true, true, false},
    {"actionMemoryView4ByteItems", "Display &4 Byte Items", "Display 4 Byte Items", "Display 4 Byte Items", "Ctrl+3",
     true, true, false},
    {"actionMemoryAccess1ByteItems", "&Access 1 Byte Items", "Access 1 Byte Items", "Access 1 Byte Items", "", true,
     true, false},
    {"actionMemoryAccess2ByteItems", "&Access 2 Byte Items", "Access 2 Byte Items", "Access 2 Byte Items", "", true,
     true, false},
    // Any width checks the widest.
    {"actionMemoryAccess4ByteItems", "&Access 4 Byte Items", "Access 4 Byte Items", "Access 4 Byte Items", "", true,
     true, true},
    {"actionMemoryFill", "&Fill", "Fill Memory Area", "Fill Memory Area", "Ctrl+I", true, false, false},
    {"actionMemoryLoad", "&Load", "Load Memory Data from File", "Load Memory Data from File", "", true, false, false},
    {"actionMemorySave", "Sa&ve", "Save Memory Data to File", "Save Memory Data to File", "", true, false, false},
    {"actionMemoryViewAddress", "&Go To...", "Go To Memory Location", "Go To Memory Location", "Ctrl+G", true, false,
     false},
    {"actionMemoryAutoRefresh", "Periodic &Refresh...", "Set Auto Refresh Interval", "Set Auto Refresh Interval",
     "Ctrl+R", true, false, false},
    {"actionMemoryShowToolbar", "&Toolbar", "Show/Hide Toolbar", "Toggles the Memory Window Toolbar", "", true, true,
     true},
    {"actionMemoryCopy", "&Copy", "Copy", "Copy", "Ctrl+C", false, false, false},
    {"actionMemoryPaste", "&Paste", "Paste", "Paste", "Ctrl+V", false, false, false},
    {"actionMemoryCopyText", "Cop&y Text", "Copy Text", "Copy As Text", "", false, false, false},
    {"actionMemoryCopyHex", "Copy &Hex", "Copy Hex", "Copy Hex", "", false, false, false},
    {"actionMemoryCopyBinary", "Copy &Binary", "Copy Binary", "Copy Raw Binary Data", "", false, false, false},
    {"actionMemoryCopyIntList", "Copy Hex As C &Initializer", "Copy Hex as C &Initializer", "Copy As C Initializer",
     "", false, false, false},
    {"actionMemoryGoBack", "Go &Back", "Return to previous address", "Return to previous address", "Alt+Left", true,
     false, false},
  };
  QStringList names;
  for (QAction* action : window->actions())
    names << action->objectName();
  ASSERT_EQ(names.size(), 19);
  for (const Expected& e : expected) {
    auto* action = window->findChild<QAction*>(e.name);
    ASSERT_NE(action, nullptr) << e.name;
    SCOPED_TRACE(e.name);
    EXPECT_EQ(action->text(), e.text);
    EXPECT_EQ(action->toolTip(), e.toolTip);
    EXPECT_EQ(action->statusTip(), e.statusTip);
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(e.shortcut)));
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_EQ(!action->icon().isNull(), e.icon);
    EXPECT_EQ(action->isCheckable(), e.checkable);
    EXPECT_EQ(action->isChecked(), e.checked);
  }
  QStringList bar;
  for (QAction* action : window->GetToolBar()->actions())
    bar << (action->isSeparator() ? QStringLiteral("|") : action->objectName().isEmpty() ? QStringLiteral("widget")
                                                                                        : action->objectName());
  EXPECT_EQ(bar.join(' '), "widget widget widget actionMemoryGoBack | actionMemoryView1ByteItems "
                           "actionMemoryView2ByteItems actionMemoryView4ByteItems actionMemoryAccess1ByteItems "
                           "actionMemoryAccess2ByteItems actionMemoryAccess4ByteItems actionMemoryFill "
                           "actionMemoryLoad actionMemorySave widget widget");
  // Ctrl+3 shows items of 4 bytes: the action sets the size.
  window->findChild<QAction*>("actionMemoryView4ByteItems")->trigger();
  EXPECT_EQ(window->GetItemSize(), 4u);
  EXPECT_FALSE(window->findChild<QAction*>("actionMemoryView1ByteItems")->isChecked());
}

// What a window keeps for the next one, and the address box's ten texts.
TEST_F(MemoryWindowTest, SettingsAndAddressBoxHistory)
{
  CMemoryWindow* window = MakeWindow(80, 4);
  window->setObjectName(QStringLiteral("MemoryWindowSettingsTest"));
  window->SetItemSize(2);
  window->SetAccessWidth(AW_HALF_WORD);
  window->SetToolbarVisible(false);
  for (int i = 0; i < 11; ++i)
    window->AddToAddrBoxHistory(QString("0x%1").arg(0x20000000 + i * 0x10, 0, 16));
  QStringList items = window->GetAddrBoxItems();
  ASSERT_EQ(items.size(), 10);
  EXPECT_EQ(items.first(), "0x200000A0");
  EXPECT_FALSE(items.contains("0x20000000"));
  // A text given again moves first; a name keeps its case.
  window->AddToAddrBoxHistory("0x20000050");
  window->AddToAddrBoxHistory("g_text");
  items = window->GetAddrBoxItems();
  EXPECT_EQ(items.mid(0, 2), (QStringList{"g_text", "0x20000050"}));
  EXPECT_EQ(items.count("0x20000050"), 1);
  window->ShowAddress(0x20000120, false, false);
  window->SaveSettings();
  EXPECT_EQ(window->GetAddrBoxItems().first(), "20000120");

  auto second = std::make_unique<CMemoryWindow>();
  second->setObjectName(QStringLiteral("MemoryWindowSettingsTest"));
  second->LoadSettings();
  EXPECT_EQ(second->GetItemSize(), 2u);
  EXPECT_FALSE(second->actionMemoryShowToolbar->isChecked());
  EXPECT_EQ(second->GetAddrBoxItems().first(), "20000120");
  // The width is the one thing a new window does not take over.
  CMemoryWindow fresh;
  EXPECT_EQ(fresh.GetAccessWidth(), U32(AW_ANY));
}

// The user file's EditorAddress: written with "0x", read back as the
// address shown; text that is no number is refused.
TEST_F(MemoryWindowTest, EditorAddressInTheUserFile)
{
  CMemoryWindow* window = MakeWindow(80, 4);
  const int id = window->GetUserSetting("EditorAddress");
  EXPECT_EQ(id, 10);
  EXPECT_TRUE(window->GetUserSettings().contains(id));
  EXPECT_EQ(window->GetUserSettingName(id), "EditorAddress");
  EXPECT_TRUE(window->SetUserSetting("EditorAddress", "0x20000100"));
  EXPECT_EQ(window->GetRequestedAddr(), 0x20000100u);
  EXPECT_EQ(window->GetUserSettingValueStr(id), "0x20000100");
  EXPECT_FALSE(window->SetUserSetting("EditorAddress", "xyz"));
  EXPECT_EQ(window->GetRequestedAddr(), 0x20000100u);
}

// ---- Against gdb ----

// gdb's words of an "x/..." dump: every value after a "<symbol>:" label.
std::vector<U64> GdbDumpValues(const std::string& out, const std::string& marker)
{
  std::vector<U64> values;
  const size_t start = out.find("@@" + marker);
  if (start == std::string::npos)
    return values;
  const size_t end = out.find("@@", start + 2);
  std::istringstream lines(out.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos)
      continue;
    std::istringstream words(line.substr(colon + 1));
    std::string word;
    while (words >> word)
      values.push_back(std::stoull(word, nullptr, 16));
  }
  return values;
}

// The values a line of the window shows, item by item.
std::vector<U64> ShownValues(const QString& line, U32 items)
{
  std::vector<U64> values;
  const QStringList words = line.mid(10).split(' ', Qt::SkipEmptyParts);
  for (U32 i = 0; i < items && int(i) < words.size(); ++i)
    values.push_back(words[int(i)].toULongLong(nullptr, 16));
  return values;
}

// Halted at the first hit of idle_step, View.Data of three globals shows,
// in items of 1, 4 and 2 bytes, what gdb dumps there on QEMU; the title
// names the address nm gives.
TEST_F(MemoryWindowTest, ViewDataAgreesWithGdbOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string gdb = tarsus::test::GdbOnQemu(
    Elf(), {"break idle_step", "continue", "echo @@text\\n", "x/32xb &g_text", "echo @@array\\n", "x/10xw &g_array",
            "echo @@matrix\\n", "x/8xh &g_matrix", "echo @@end\\n"});
  ASSERT_FALSE(gdb.empty());
  ShowMainWindow();
  StartHalted();
  CMemoryWindow* window = CMainWindow::Instance()->GetMemoryWindows().value(0);
  ASSERT_NE(window, nullptr);
  if (CDockWindow* dock = window->GetDock()) {
    dock->show();
    dock->raise();
  }
  Type("Break.Set idle_step");
  Type("Debug.Continue");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  struct Case {
    const char* symbol;
    const char* marker;
    U32 itemSize;
    U32 count;
  };
  for (const Case& c : {Case{"g_text", "text", 1, 32}, Case{"g_array", "array", 4, 10}, Case{"g_matrix", "matrix", 2, 8}}) {
    SCOPED_TRACE(c.symbol);
    window->SetItemSize(c.itemSize);
    Type(QString("View.Data %1").arg(c.symbol));
    WaitForView(window);
    const U32 address = Symbol(c.symbol);
    EXPECT_EQ(window->GetRequestedAddr(), address);
    EXPECT_EQ(window->windowTitle(), window->GetName() + " @ " + FormatHex(address, 0, false, true));
    const std::vector<U64> expected = GdbDumpValues(gdb, c.marker);
    ASSERT_EQ(expected.size(), c.count) << gdb;
    const U32 b = window->GetBytesPerLine();
    ASSERT_GT(b, 0u);
    std::vector<U64> shown;
    for (U32 line = 0; shown.size() < c.count; ++line) {
      const std::vector<U64> values = ShownValues(Shown(window, line), b / c.itemSize);
      ASSERT_FALSE(values.empty());
      shown.insert(shown.end(), values.begin(), values.end());
    }
    shown.resize(c.count);
    EXPECT_EQ(shown, expected);
  }
  Type("Break.ClearAll");
}

// Docked in the main window with the focus in its canvas, each of the
// window's keys triggers the window's own action once, Ctrl+G too, which
// the main window's Add to Data Graph also has.
TEST_F(MemoryWindowTest, FocusedWindowsKeysAreItsOwn)
{
  ShowMainWindow();
  CMainWindow* main = CMainWindow::Instance();
  CMemoryWindow* window = main->GetMemoryWindows().value(0);
  ASSERT_NE(window, nullptr);
  window->GetDock()->show();
  window->GetDock()->raise();
  window->SetContentVisible(true);
  QApplication::setActiveWindow(main);
  QtMessages messages;
  auto* graph = main->findChild<QAction*>("actionDataGraphAdd");
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->shortcut(), QKeySequence("Ctrl+G"));
  QSignalSpy graphs(graph, &QAction::triggered);
  for (const char* name : {"actionMemoryView1ByteItems", "actionMemoryView2ByteItems", "actionMemoryView4ByteItems",
                           "actionMemoryFill", "actionMemoryViewAddress", "actionMemoryAutoRefresh",
                           "actionMemoryCopy", "actionMemoryPaste", "actionMemoryGoBack"}) {
    SCOPED_TRACE(name);
    QAction* action = window->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr);
    action->setEnabled(true);
    // A dialog of the action before took the activation with it.
    QApplication::setActiveWindow(main);
    window->GetCanvas()->setFocus();
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents();
    ASSERT_TRUE(window->HasFocus());
    QSignalSpy triggered(action, &QAction::triggered);
    // Fill, Go To and the refresh interval ask first: cancelled.
    ModalAnswer<CGenericMemoryDialog> fill([](CGenericMemoryDialog* dialog) { dialog->reject(); });
    ModalAnswer<CInputDialog> ask([](CInputDialog* dialog) { dialog->reject(); });
    QTest::keySequence(QApplication::focusWidget(), action->shortcut());
    EXPECT_EQ(triggered.count(), 1);
  }
  EXPECT_EQ(graphs.count(), 0);
  for (const QString& text : QtMessages::Texts())
    EXPECT_FALSE(text.contains("Ambiguous shortcut overload")) << text.toStdString();
}

// A held Page Down moves the view page by page at once and reads it when
// the key is let go, not at every repeat.
TEST_F(MemoryWindowTest, HeldPageDownReadsOnItsRelease)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = HaltedWindowRecordingReads(0x20000000);
  for (int i = 0; i < 50; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), i > 0);
    window->OnKeyEvent(&press);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, QString(), i < 49);
    if (i < 49)
      window->OnKeyEvent(&repeatRelease);
  }
  const U32 last = 0x20000000 + 50 * 7 * 16;
  EXPECT_EQ(window->GetViewBlock().address, last);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
  window->OnKeyEvent(&release);
  WaitForView(window);
  const std::vector<ReadJob> reads = TakeReads();
  EXPECT_LE(reads.size(), 2u);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().address, last);
  EXPECT_EQ(window->GetViewBlock().state.count(char(MEM_BYTE_NOT_READ)), 0);
}

}  // namespace

