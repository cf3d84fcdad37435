// The memory window from text and menus on the simulated target: locations
// dropped or typed into the address box, the context menu, its chevron and
// the memory zone submenu; the periodic refresh while running, resumes and
// resets, and the main window's invalidation.
#include "tests/ui/data/MemoryWindowFixture.h"

#include "tests/device/CallLog.h"
#include "tests/support/QStringPrinters.h"
#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "device/DataCache.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

using memory_window_test::MemoryWindowTest;
using memory_window_test::ReadJob;

namespace {

// The visible entries of a menu: "-" for a separator, a submenu's title
// followed by its entries in brackets.
QStringList Entries(const QMenu* menu)
{
  QStringList entries;
  for (QAction* action : menu->actions()) {
    if (!action->isVisible())
      continue;
    if (action->isSeparator())
      entries << QStringLiteral("-");
    else if (action->menu())
      entries << QString(action->text()).remove('&') + " [" + Entries(action->menu()).join(',') + "]";
    else
      entries << QString(action->text()).remove('&');
  }
  return entries;
}

// Runs the window's context menu; what it showed, and then one entry of it
// (a path such as "Memory Zone/ AHB-AP") triggered.
QStringList RunContextMenu(CMemoryWindow* window, const QString& pick = QString(),
                           const std::function<void()>& open = {})
{
  QStringList shown;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    shown = Entries(menu);
    QMenu* at = menu;
    QAction* chosen = nullptr;
    for (const QString& name : pick.split('/', Qt::SkipEmptyParts)) {
      chosen = nullptr;
      for (QAction* action : at ? at->actions() : QList<QAction*>())
        if (QString(action->text()).remove('&') == name)
          chosen = action;
      at = chosen ? chosen->menu() : nullptr;
    }
    menu->close();
    if (chosen)
      chosen->trigger();
  });
  if (open)
    open();
  else
    window->OnContextMenuRequested(QPoint(40, 40));
  QApplication::processEvents();
  return shown;
}

// As a drag does it: the drop reaches the widget that took the drag's entry.
void Drop(QWidget* target, const QString& text)
{
  QMimeData mime;
  mime.setText(text);
  QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// Dropped on the canvas, on the address box or typed there and entered, a
// location shows its address; a size selects its bytes; what resolves to
// nothing changes nothing.
TEST_F(MemoryWindowTest, DroppedAndTypedLocations)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 8);
  const U32 sp = static_cast<U32>(PerformCommand(kTargetGetReg, QStringLiteral("R13")));
  ASSERT_NE(sp, 0u);
  const U32 text = Symbol("g_text");
  ASSERT_EQ(text, 0x20000100u) << "the demo's layout moved";
  struct Case {
    const char* text;
    U64 address;
    U64 selectionSize;  // 0: none
  };
  U64 mainSize = 0;
  for (const tarsus::test::NmSymbol& symbol : tarsus::test::Nm(Elf()))
    if (symbol.name == "main")
      mainSize = symbol.size;
  ASSERT_GT(mainSize, 0u);
  // A location with a size selects it: a function its code, a register
  // the word it points at.
  const Case cases[] = {
    {"main", Symbol("main"), mainSize},
    {"R13", sp, 4},
    {"0x20000100,11", text, 11},
    {"g_text", text, 32},
    {"no_such_symbol_here", 0x20001000, 0},
  };
  enum Route { Canvas, BoxDrop, Typed };
  for (Route route : {Canvas, BoxDrop, Typed}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " route " + std::to_string(route));
      window->ShowAddress(0x20001000, true, false);
      window->ClearSelection();
      WaitForView(window);
      QLineEdit* edit = window->GetAddrBox()->lineEdit();
      if (route == Canvas) {
        Drop(window->GetCanvas()->viewport(), c.text);
      } else if (route == BoxDrop) {
        Drop(edit, c.text);
      } else {
        edit->setText(c.text);
        QTest::keyClick(edit, Qt::Key_Return);
      }
      WaitForView(window);
      EXPECT_EQ(window->GetRequestedAddr(), c.address);
      EXPECT_EQ(window->GetViewBlock().state.count(char(MEM_BYTE_NOT_READ)), 0);
      if (c.selectionSize) {
        EXPECT_EQ(window->GetSelectionStart(), c.address);
        EXPECT_EQ(window->GetSelectionSize(), c.selectionSize);
      } else {
        EXPECT_TRUE(window->GetSelectionBlock().IsEmpty());
      }
      // Typed text goes first into the box's list, resolved or not.
      if (route == Typed) {
        EXPECT_EQ(window->GetAddrBoxItems().value(0), c.text);
      }
    }
  }
  window->ShowAddress(text, true, false);
  WaitForView(window);
  // The blank is no character of the column.
  EXPECT_TRUE(Shown(window, 0).contains("Tarsus.demo")) << Shown(window, 0).toStdString();
}

// A box holding a register follows it at each step; a number stays put.
TEST_F(MemoryWindowTest, AddressBoxFollowsARegisterAtSteps)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 8);
  QLineEdit* edit = window->GetAddrBox()->lineEdit();
  for (const char* typed : {"R13", "0x20001000"}) {
    SCOPED_TRACE(typed);
    edit->setText(typed);
    QTest::keyClick(edit, Qt::Key_Return);
    WaitForView(window);
    const U32 before = window->GetRequestedAddr();
    PerformCommand(kTargetSetReg, QStringLiteral("R13"), QStringLiteral("0x20001F00"));
    CDevice::Instance()->StepInstAsync();
    WaitForView(window);
    const U32 sp = static_cast<U32>(PerformCommand(kTargetGetReg, QStringLiteral("R13")));
    EXPECT_EQ(window->GetRequestedAddr(), QString(typed) == "R13" ? sp : before);
  }
}

// The menu's entries in their order; on the 4-byte item "Tars" at g_text
// the code views get its value and the source view, having none, hides.
TEST_F(MemoryWindowTest, ContextMenuEntriesAndTheValueUnderTheCursor)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 8);
  window->SetItemSize(4);
  window->ShowAddress(Symbol("g_text"), true, false);
  WaitForView(window);
  bool valid = false;
  ASSERT_EQ(window->GetItemValueAtCursor(&valid), 0x73726154u);
  ASSERT_TRUE(valid);
  const QStringList shown = RunContextMenu(window);
  const QStringList expected = {"Copy",
                                "Copy Special [Copy Text,Copy Hex,Copy Hex As C Initializer,Copy Binary]",
                                "-",
                                "View Disassembly",
                                "View Data",
                                "-",
                                "Display 1 Byte Items",
                                "Display 2 Byte Items",
                                "Display 4 Byte Items",
                                "-",
                                "Access 1 Byte Items",
                                "Access 2 Byte Items",
                                "Access 4 Byte Items",
                                "Memory Zone [ Default, AHB-AP]",
                                "-",
                                "Fill",
                                "Save",
                                "Load",
                                "-",
                                "Go To...",
                                "Periodic Refresh...",
                                "-",
                                "Toolbar"};
  EXPECT_EQ(shown, expected) << shown.join(" | ").toStdString();
  EXPECT_FALSE(GetCommandAction(kViewSource)->isVisible());
  for (int command : {kViewData, kViewDisassembly})
    EXPECT_EQ(GetCommandArgs(command).value(0), "0x73726154") << command;

  // On the code of main the source view shows too; after a Go Back exists,
  // it is offered.
  window->ShowAddress(Symbol("main"), true, true);
  window->ShowAddress(Symbol("main") & ~3u, true, true);
  WaitForView(window);
  window->ShowAddress(0x20000000, true, true);
  WaitForView(window);
  window->SetItemSize(4);
  const QStringList again = RunContextMenu(window);
  EXPECT_TRUE(again.contains("Go Back")) << again.join(" | ").toStdString();
}

// The chevron of a narrow tool bar opens the menu, but not when clicked
// within half a second of the menu closing (the click that closed it).
TEST_F(MemoryWindowTest, ToolbarChevronOpensTheMenu)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 8);
  window->SetToolbarVisible(true);
  window->resize(160, 300);
  for (int i = 0; i < 20; ++i)
    QApplication::processEvents();
  auto* chevron = window->GetToolBar()->findChild<QToolButton*>("qt_toolbar_ext_button");
  ASSERT_NE(chevron, nullptr);
  ASSERT_TRUE(chevron->isVisible());
  const QStringList first = RunContextMenu(window, QString(), [chevron] { chevron->click(); });
  EXPECT_TRUE(first.contains("Toolbar")) << first.join(" | ").toStdString();
  ASSERT_NE(window->GetContextMenuClosedAt(), 0);
  const qint64 closedAt = window->GetContextMenuClosedAt();
  const QStringList second = RunContextMenu(window, QString(), [chevron] { chevron->click(); });
  EXPECT_TRUE(second.isEmpty()) << second.join(" | ").toStdString();
  EXPECT_EQ(window->GetContextMenuClosedAt(), closedAt);
}

// A zone picked in the menu: the title names it, the view is read again
// in it without marking, a scroll asked for before is forgotten, and
// " Default" goes back to the empty zone.
TEST_F(MemoryWindowTest, MemoryZoneFromTheMenu)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = HaltedWindowRecordingReads(0x20000100);
  std::vector<std::string> zones;
  AnswerJobs([&](DEVICE_JOB* job, I64*) {
    if (job->Type == JT_READ_MEM) {
      JobFields<JT_READ_MEM> fields;
      fields.Unpack(job);
      std::lock_guard<std::mutex> guard(m_ReadsLock);
      zones.push_back(fields.zone ? fields.zone : "");
    }
    return false;
  });
  // A scroll outstanding when the zone changes.
  window->ScrollLines(-1);
  ASSERT_NE(window->GetPendingScrollLines(), 0);
  RunContextMenu(window, "Memory Zone/ AHB-AP");
  EXPECT_EQ(window->GetPendingScrollLines(), 0);
  EXPECT_EQ(window->GetRequestedAddr(), 0x20000100u);
  WaitForView(window);
  EXPECT_EQ(window->GetMemZone(), "AHB-AP");
  EXPECT_EQ(window->windowTitle(), window->GetName() + ", Memory Zone: AHB-AP");
  EXPECT_EQ(window->GetViewBlock().address, 0x20000100u);
  EXPECT_TRUE(window->GetChangeMarks().isEmpty());
  {
    std::lock_guard<std::mutex> guard(m_ReadsLock);
    ASSERT_FALSE(zones.empty());
    EXPECT_EQ(zones.back(), "AHB-AP");
    zones.clear();
  }
  const QStringList shown = RunContextMenu(window, "Memory Zone/ Default");
  EXPECT_TRUE(shown.contains("Memory Zone [ Default,* AHB-AP]") || shown.contains("Memory Zone [ Default, AHB-AP]"))
    << shown.join(" | ").toStdString();
  WaitForView(window);
  EXPECT_EQ(window->GetMemZone(), "");
  EXPECT_EQ(window->windowTitle(), window->GetName() + " @ " + FormatHex(0x20000100, 0, false, true));
  std::lock_guard<std::mutex> guard(m_ReadsLock);
  ASSERT_FALSE(zones.empty());
  EXPECT_EQ(zones.back(), "");
}

// Running with background access in hardware, the 100 ms refresh reads
// the view and ages its marks without halting the target; the title says
// so. A resume in mode 0 clears marks, other modes keep them; resets for
// reasons 3 and 5 leave the view alone.
TEST_F(MemoryWindowTest, PeriodicRefreshResumesAndResets)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDevice* device = CDevice::Instance();
  ASSERT_EQ(device->Caps[HW_CAP_BMA].load(), 1);
  CMemoryWindow* window = MakeWindow(80, 8);
  const U32 tick = Symbol("g_tick");
  window->ShowAddress(tick, true, false);
  WaitForView(window);
  window->GetRefreshRateBox()->setCurrentIndex(0);
  ASSERT_EQ(window->GetRefreshRateBox()->currentText(), " 100 ms");

  device_test::TakeCalls();
  device_test::ProbeCallLog log;
  Type("Debug.Continue");
  WaitUntil([device] { return !device->Halted.load(); });
  EXPECT_EQ(window->windowTitle(), window->GetName() + " @ " + FormatHex(window->GetViewBlock().address, 0, false, true) +
                                     ", 100ms refresh");
  RecordReads();
  // Ticks until g_tick has changed and been marked.
  WaitUntil([window, tick] { return window->GetChangeMarks().contains(tick); });
  QTest::qWait(350);
  Settle();
  const std::vector<ReadJob> reads = TakeReads();
  EXPECT_GE(reads.size(), 2u);
  for (const ReadJob& read : reads)
    EXPECT_EQ(read.address, window->GetViewBlock().address);
  const QStringList calls = device_test::TakeCalls();
  EXPECT_FALSE(device_test::CallsOf(calls, "ReadMem").isEmpty()) << calls.join('\n').toStdString();
  EXPECT_TRUE(device_test::CallsOf(calls, "Halt(").isEmpty()) << calls.join('\n').toStdString();
  // A mark of level 1 or more, aged by the ticks after it.
  EXPECT_GE(window->GetChangeMarks().value(tick), 1);
  Type("Debug.Halt");
  WaitUntil([device] { return device->Halted.load(); });
  EXPECT_EQ(window->windowTitle(), window->GetName() + " @ " + FormatHex(window->GetViewBlock().address, 0, false, true));
  window->GetRefreshRateBox()->setCurrentIndex(window->GetRefreshRateBox()->count() - 1);

  // Resume modes and reset reasons as the device reports them.
  struct Case {
    const char* event;
    std::function<void()> send;
    bool marksKept;
    bool viewKept;
  };
  const std::vector<Case> cases = {
    {"resume 0", [window] { window->OnDeviceResumeDone(RESUME_MODES(0)); }, false, true},
    {"resume 1", [window] { window->OnDeviceResumeDone(RESUME_MODES(1)); }, true, true},
    {"resume 2", [window] { window->OnDeviceResumeDone(RESUME_MODES(2)); }, true, true},
    {"reset 3", [window] { window->OnDeviceResetDone(0, RESET_MODES(3)); }, true, true},
    {"reset 5", [window] { window->OnDeviceResetDone(0, RESET_MODES(5)); }, true, true},
    {"reset 0", [window] { window->OnDeviceResetDone(0, RESET_MODES(0)); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    window->ShowAddress(tick, true, false);
    WaitForView(window);
    window->MarkChangedBytes(tick, 1, reinterpret_cast<const U8*>("\x01"), reinterpret_cast<const U8*>("\0"),
                             reinterpret_cast<const U8*>("\x02"), reinterpret_cast<const U8*>("\0"));
    ASSERT_TRUE(window->GetChangeMarks().contains(tick));
    c.send();
    EXPECT_EQ(window->GetChangeMarks().contains(tick), c.marksKept);
    EXPECT_EQ(window->GetViewBlock().IsEmpty(), !c.viewKept);
    window->OnDeviceHaltDone(static_cast<U32>(device->ExecState.PC.load()), HALT_REASONS(0));
  }
}

// The main window's invalidation after a reset empties each memory
// window's bytes; the next update reads them again.
TEST_F(MemoryWindowTest, InvalidatedWindowsReadAgain)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  StartHalted();
  CMemoryWindow* window = CMainWindow::Instance()->GetMemoryWindows().value(0);
  ASSERT_NE(window, nullptr);
  ShowDock(window->GetDock()->objectName().toUtf8().constData());
  Type("View.Memory 0x20000100 16");
  WaitForView(window);
  ASSERT_FALSE(window->GetViewBlock().IsEmpty());
  RecordReads();
  Type("Debug.Reset");
  WaitForView(window);
  EXPECT_FALSE(TakeReads().empty());
  EXPECT_EQ(window->GetViewBlock().address, 0x20000100u);
  EXPECT_EQ(window->GetViewBlock().state.count(char(MEM_BYTE_NOT_READ)), 0);
}

}  // namespace
