// Editing memory in the memory window on the simulated target: typed
// characters and items, their one write after the pause, block writes by
// interface speed; copies in four formats and pastes; fill, load and save
// through the memory dialog; Go To, Go Back and the periodic refresh.
#include "tests/ui/data/MemoryWindowFixture.h"

#include "tests/device/CallLog.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/QtMessages.h"
#include "tests/support/ToolRunner.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "device/DeviceConfig.h"
#include "device/DeviceJobLayouts.h"
#include "ui/data/EditOverlay.h"
#include "ui/data/GenericMemoryDialog.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

using memory_window_test::MemoryWindowTest;

namespace {

struct WriteJob {
  std::vector<U32> pairs;
  std::vector<U8> bytes;
  U32 flags = 0;
  U32 chunk = 0;
};

constexpr U32 kFreeRam = 0x20001000;

class MemoryEditTest : public MemoryWindowTest {
protected:
  // The multiple-write jobs the device thread is asked for from now on.
  void RecordWrites()
  {
    {
      std::lock_guard<std::mutex> guard(m_WritesLock);
      m_Writes.clear();
    }
    AnswerJobs([this](DEVICE_JOB* job, I64*) {
      if (job->Type == JT_WRITE_MEM_MULTIPLE) {
        JobFields<JT_WRITE_MEM_MULTIPLE> fields;
        fields.Unpack(job);
        WriteJob write;
        write.pairs.assign(fields.ranges, fields.ranges + 2 * fields.count);
        write.bytes.assign(fields.data, fields.data + fields.size);
        write.flags = fields.flags;
        write.chunk = fields.chunkSize;
        std::lock_guard<std::mutex> guard(m_WritesLock);
        m_Writes.push_back(write);
      }
      return false;
    });
  }
  std::vector<WriteJob> TakeWrites()
  {
    std::lock_guard<std::mutex> guard(m_WritesLock);
    std::vector<WriteJob> writes;
    writes.swap(m_Writes);
    return writes;
  }
  // The pause after typing, and the write it sends.
  std::vector<WriteJob> WaitForWrites(CMemoryWindow* window)
  {
    QTest::qWait(CMemoryWindow::kEditWriteDelayMs + 100);
    WaitForView(window);
    return TakeWrites();
  }

  // Halted, a window of 16 bytes a line at free RAM with known bytes.
  CMemoryWindow* WindowAtFreeRam(U32 itemSize = 1)
  {
    StartHalted();
    CMemoryWindow* window = MakeWindow(80, 8);
    window->SetItemSize(itemSize);
    QByteArray bytes(64, '\0');
    for (int i = 0; i < bytes.size(); ++i)
      bytes[i] = char(0x30 + i);
    CMemoryWindow::WriteMemBlocksEx({CMemBlock(kFreeRam, 64, bytes, QByteArray(64, '\0'))}, 0, 0, QString());
    Settle();
    window->ShowAddress(kFreeRam, true, false);
    WaitForView(window);
    QApplication::setActiveWindow(window);
    window->GetCanvas()->setFocus();
    QApplication::processEvents();
    return window;
  }

  static QPoint CellCenter(CMemoryWindow* window, int column, int line)
  {
    return QPoint(2 + column * window->GetCharWidth() + window->GetCharWidth() / 2,
                  line * window->GetLineHeight() + window->GetLineHeight() / 2);
  }
  static void ClickText(CMemoryWindow* window, U32 address)
  {
    const QPoint cell = window->GetTextCell(address);
    QTest::mouseClick(window->GetCanvas()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      CellCenter(window, cell.x(), cell.y()));
    ASSERT_TRUE(window->IsCursorInText());
    ASSERT_EQ(window->GetCursorAddr(), address);
  }
  static void ClickHex(CMemoryWindow* window, U32 address, U8 nibble)
  {
    const int column = window->GetHexColumn(address, nibble);
    QTest::mouseClick(window->GetCanvas()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      CellCenter(window, column, static_cast<int>((address - window->GetViewBlock().address) /
                                                                  window->GetBytesPerLine())));
    ASSERT_FALSE(window->IsCursorInText());
    ASSERT_EQ(window->GetCursorAddr(), address);
  }
  static void Key(QWidget* widget, Qt::Key key, const QString& text = QString())
  {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
  }
  static void TypeText(QWidget* widget, const QString& text)
  {
    for (QChar c : text)
      Key(widget, Qt::Key(c.toUpper().unicode()), QString(c));
  }
  static I64 ReadU16(U32 address)
  {
    return PerformCommand(kTargetReadU16, QString::number(address, 16));
  }

  std::mutex m_WritesLock;
  std::vector<WriteJob> m_Writes;
};

// ---- Typing ----

// Characters typed in the character column show at once and go to the
// target in one write after the pause; Backspace writes 0 going left; the
// byte typed last at an address wins; typing waits for reads.
TEST_F(MemoryEditTest, TypedCharactersAreWrittenOnceAfterThePause)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = WindowAtFreeRam();
  QWidget* canvas = window->GetCanvas();
  ClickText(window, kFreeRam);
  RecordWrites();
  TypeText(canvas, "AB");
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_EQ(window->GetViewBlock().data.left(2), QByteArray("AB"));
  std::vector<WriteJob> writes = WaitForWrites(window);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].pairs, (std::vector<U32>{kFreeRam, kFreeRam + 2}));
  EXPECT_EQ(writes[0].bytes, (std::vector<U8>{0x41, 0x42}));
  EXPECT_EQ(writes[0].flags, 40u);
  EXPECT_EQ(ReadU16(kFreeRam), 0x4241);

  Key(canvas, Qt::Key_Backspace);
  EXPECT_EQ(window->GetCursorAddr(), kFreeRam + 1);
  writes = WaitForWrites(window);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].pairs, (std::vector<U32>{kFreeRam + 2, kFreeRam + 3}));
  EXPECT_EQ(writes[0].bytes, (std::vector<U8>{0}));

  // "A", Left, "B": one byte, the later one.
  ClickText(window, kFreeRam + 8);
  TypeText(canvas, "A");
  Key(canvas, Qt::Key_Left);
  TypeText(canvas, "B");
  writes = WaitForWrites(window);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].pairs, (std::vector<U32>{kFreeRam + 8, kFreeRam + 9}));
  EXPECT_EQ(writes[0].bytes, (std::vector<U8>{0x42}));

  // Without background access in hardware the write halts the target.
  CDevice* device = CDevice::Instance();
  const U8 bma = device->Caps[HW_CAP_BMA].load();
  device->Caps[HW_CAP_BMA].store(0);
  ClickText(window, kFreeRam + 12);
  TypeText(canvas, "C");
  writes = WaitForWrites(window);
  device->Caps[HW_CAP_BMA].store(bma);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].flags, 56u);

  // Nothing is typed while the window reads.
  window->ShowAddress(kFreeRam + 0x100, true, false);
  ASSERT_TRUE(window->IsReadPending());
  TypeText(canvas, "D");
  EXPECT_TRUE(window->GetPendingWrites().isEmpty());
  EXPECT_TRUE(WaitForWrites(window).empty());
}

// Typing up to the last byte of the address space: the merged range ends
// at 0 and still reaches the probe.
TEST_F(MemoryEditTest, TypingUpToTheTopOfTheAddressSpaceIsWritten)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = WindowAtFreeRam();
  window->ShowAddress(0xFFFFFF80, true, false);
  WaitForView(window);
  ClickText(window, 0xFFFFFFF1);
  RecordWrites();
  device_test::TakeCalls();
  device_test::ProbeCallLog log;
  // As a user types: each key's release reads the view, and typing waits
  // for that read.
  for (QChar c : QString("abcdefghijklmno")) {
    TypeText(window->GetCanvas(), QString(c));
    WaitUntil([window] { return !window->IsReadPending(); });
  }
  EXPECT_EQ(window->GetCursorAddr(), 0xFFFFFFFFu);
  const std::vector<WriteJob> writes = WaitForWrites(window);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].pairs, (std::vector<U32>{0xFFFFFFF1, 0}));
  EXPECT_EQ(writes[0].bytes.size(), 15u);
  const QStringList calls = device_test::CallsOf(device_test::TakeCalls(), "WriteMem");
  EXPECT_TRUE(calls.join('\n').contains("0xfffffff1", Qt::CaseInsensitive)) << calls.join('\n').toStdString();
}

// Block writes ask for transfers the interface speed allows, halting a
// target without background access in hardware.
TEST_F(MemoryEditTest, BlockWritesFollowTheInterfaceSpeed)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDevice* device = CDevice::Instance();
  const U32 speed = device->TIFSpeed.load();
  const U8 bma = device->Caps[HW_CAP_BMA].load();
  struct Case {
    U32 measuredHz;
    bool adaptive;
    U8 bma;
    U32 chunk;
    U32 flags;
  };
  const Case cases[] = {
    {30000, false, 1, 8000, 0},           {400000, false, 1, 32000, 0}, {4000000, false, 1, 0xFFFFFFFF, 0},
    {4000000, true, 1, 16000, 0},         {100000, false, 0, 16000, 16}, {4000000, false, 2, 0xFFFFFFFF, 16},
  };
  const int configured = device->GetConfigParam(DEV_CONFIG_TIF_SPEED);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.measuredHz) + (c.adaptive ? " adaptive" : ""));
    // The configured speed first: setting it measures the speed again.
    device->SetConfigParam(DEV_CONFIG_TIF_SPEED, c.adaptive ? 0xFFFF : 4000);
    Settle();
    device->TIFSpeed.store(c.measuredHz);
    device->Caps[HW_CAP_BMA].store(c.bma);
    RecordWrites();
    CMemoryWindow::WriteMemBlocks({CMemBlock(kFreeRam, 4, QByteArray("\x01\x02\x03\x04", 4), QByteArray(4, '\0'))},
                                  QString());
    Settle();
    const std::vector<WriteJob> writes = TakeWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].chunk, c.chunk);
    EXPECT_EQ(writes[0].flags, c.flags);
  }
  device->TIFSpeed.store(speed);
  device->SetConfigParam(DEV_CONFIG_TIF_SPEED, configured);
  device->Caps[HW_CAP_BMA].store(bma);
}

// ---- The item editor ----

// Key sequences on items of 1, 2 and 4 bytes: a full item and one more
// digit writes the item and goes on at the next; a digit on a known value
// keeps the others; Escape, Up and Down drop the edit; Return writes the
// digits shown, nothing when they were emptied; other keys open nothing.
TEST_F(MemoryEditTest, ItemEditorKeys)
{
  TARSUS_REQUIRE_FIRMWARE();
  struct Case {
    const char* name;
    U32 itemSize;
    U32 address;  // the cursor, digit 0 of that byte
    std::function<void(CMemoryWindow*, CEditOverlay*)> keys;
    std::vector<U32> pairs;  // the write; empty: none
    std::vector<U8> bytes;
    bool editorOpen;         // afterwards
  };
  const std::vector<Case> cases = {
    {"2-byte ABCD E", 2, kFreeRam + 1,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "A");
       TypeText(o, "BCDE");
     },
     {kFreeRam, kFreeRam + 2}, {0xCD, 0xAB}, true},
    {"1-byte 7 F 9", 1, kFreeRam + 4,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "7");
       TypeText(o, "F9");
     },
     {kFreeRam + 4, kFreeRam + 5}, {0x7F}, true},
    {"4-byte 12345678 9", 4, kFreeRam + 11,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "1");
       TypeText(o, "23456789");
     },
     {kFreeRam + 8, kFreeRam + 12}, {0x78, 0x56, 0x34, 0x12}, true},
    // 0x20001010 holds 41 40: the item reads 4140; a 9 over its third digit.
    {"2-byte digit over a known value", 2, kFreeRam + 0x10,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "9");
       Key(o, Qt::Key_Return);
     },
     {kFreeRam + 0x10, kFreeRam + 0x12}, {0x90, 0x41}, false},
    {"Escape", 2, kFreeRam + 1,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "5");
       Key(o, Qt::Key_Escape);
     },
     {}, {}, false},
    {"Up", 2, kFreeRam + 1,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "5");
       Key(o, Qt::Key_Up);
     },
     {}, {}, false},
    {"Down", 2, kFreeRam + 1,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "5");
       Key(o, Qt::Key_Down);
     },
     {}, {}, false},
    {"Return on an emptied editor", 2, kFreeRam + 1,
     [](CMemoryWindow* w, CEditOverlay* o) {
       TypeText(w->GetCanvas(), "5");
       o->selectAll();
       Key(o, Qt::Key_Backspace);
       Key(o, Qt::Key_Return);
     },
     {}, {}, false},
    {"other key", 2, kFreeRam + 1, [](CMemoryWindow* w, CEditOverlay*) { TypeText(w->GetCanvas(), "g"); }, {}, {},
     false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryWindow* window = WindowAtFreeRam(c.itemSize);
    CEditOverlay* overlay = window->GetEditOverlay();
    ASSERT_NE(overlay, nullptr);
    ClickHex(window, c.address, 0);
    RecordWrites();
    QtMessages messages;
    c.keys(window, overlay);
    const std::vector<WriteJob> writes = WaitForWrites(window);
    if (c.pairs.empty()) {
      EXPECT_TRUE(writes.empty());
    } else {
      ASSERT_EQ(writes.size(), 1u);
      EXPECT_EQ(writes[0].pairs, c.pairs);
      EXPECT_EQ(writes[0].bytes, c.bytes);
    }
    EXPECT_EQ(overlay->isVisible(), c.editorOpen);
    if (c.editorOpen) {
      // The extra digit opened the next item with it first.
      EXPECT_EQ(overlay->GetItemAddress(), c.pairs[1]);
      EXPECT_EQ(overlay->text().left(1), QString(c.name).right(1));
      Key(overlay, Qt::Key_Escape);
    }
    m_Window.reset();
  }
}

// The editor lies over its item's digits; pictures of it and of the fill
// dialog go where TARSUS_SHOT_DIR says.
TEST_F(MemoryEditTest, TheEditorCoversItsItem)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = WindowAtFreeRam(4);
  const QString shots = qEnvironmentVariable("TARSUS_SHOT_DIR");
  ClickHex(window, kFreeRam + 0x17, 0);
  TypeText(window->GetCanvas(), "C");
  CEditOverlay* overlay = window->GetEditOverlay();
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->GetItemAddress(), kFreeRam + 0x14);
  // Over the item's first digit on its line, as wide as its digits.
  const int column = window->GetHexColumn(kFreeRam + 0x17, 0);
  EXPECT_EQ(overlay->x(), 2 + column * window->GetCharWidth());
  EXPECT_EQ(overlay->y(), window->GetLineHeight());
  EXPECT_GE(overlay->width(), 8 * window->GetCharWidth());
  EXPECT_EQ(overlay->text(), "C7464544");
  if (!shots.isEmpty())
    window->grab().save(shots + "/memory-item-editor.png");
  Key(overlay, Qt::Key_Escape);
  if (!shots.isEmpty()) {
    window->SetSelection(kFreeRam, 0x20);
    ModalAnswer<CGenericMemoryDialog> answer([&](CGenericMemoryDialog* dialog) {
      dialog->grab().save(shots + "/memory-fill-dialog.png");
      dialog->reject();
    });
    window->actionMemoryFill->trigger();
  }
}

// ---- Clipboard ----

// From mid-line to mid-line of a later line: the four copies' texts, the
// same for a selection made backwards.
TEST_F(MemoryEditTest, CopiesInFourFormats)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = WindowAtFreeRam();
  const QString hex = "35 36 37  38 39 3A 3B 3C 3D 3E 3F\n40 41 42 43";
  const QString text = "56789:;<=>?@ABC";
  const QString init = "0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43";
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "backwards" : "forwards");
    const U64 first = kFreeRam + 5;
    const U64 last = kFreeRam + 0x13;
    backwards ? window->SetSelectionEnds(last, first) : window->SetSelectionEnds(first, last);
    struct Copy {
      QAction* action;
      QString text;  // null: binary only
    };
    const Copy copies[] = {{window->actionMemoryCopy, hex},
                           {window->actionMemoryCopyHex, hex},
                           {window->actionMemoryCopyText, text},
                           {window->actionMemoryCopyIntList, init},
                           {window->actionMemoryCopyBinary, QString()}};
    for (const Copy& c : copies) {
      SCOPED_TRACE(c.action->objectName().toStdString());
      QApplication::clipboard()->clear();
      c.action->trigger();
      WaitForView(window);
      const QMimeData* mime = QApplication::clipboard()->mimeData();
      ASSERT_NE(mime, nullptr);
      EXPECT_EQ(mime->hasText(), !c.text.isNull());
      if (!c.text.isNull()) {
        EXPECT_EQ(mime->text(), c.text);
      }
      EXPECT_EQ(mime->data("application/octet-stream"), QByteArray("56789:;<=>?@ABC"));
    }
  }
  // C initializer lines: four items a line, two full lines end in a line
  // feed; 4-byte items over 6 bytes give one.
  const QByteArray six("\x01\x02\x03\x04\x05\x06", 6);
  EXPECT_EQ(CMemoryWindow::FormatCInitializer(six, 1, 4), "0x01, 0x02, 0x03, 0x04\n0x05, 0x06");
  EXPECT_EQ(CMemoryWindow::FormatCInitializer(six.left(4) + six.left(4), 1, 4),
            "0x01, 0x02, 0x03, 0x04\n0x01, 0x02, 0x03, 0x04\n");
  EXPECT_EQ(CMemoryWindow::FormatCInitializer(six, 4, 4), "0x04030201");
}

// A copy pasted elsewhere writes the copied bytes, not their text; text
// from elsewhere writes its characters; a copy of more than 1 MB reads
// nothing.
TEST_F(MemoryEditTest, PastesAndTheCopyBound)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = WindowAtFreeRam();
  window->SetSelection(kFreeRam + 4, 4);
  window->actionMemoryCopy->trigger();
  WaitForView(window);
  window->SetCursor(kFreeRam + 0x20, 0);
  window->ClearSelection();
  window->actionMemoryPaste->trigger();
  Settle();
  EXPECT_EQ(PerformCommand(kTargetReadU32, QString::number(kFreeRam + 0x20, 16)), 0x37363534);

  QApplication::clipboard()->setText("hi!");
  window->actionMemoryPaste->trigger();
  Settle();
  EXPECT_EQ(PerformCommand(kTargetReadU32, QString::number(kFreeRam + 0x20, 16)) & 0xFFFFFF, 0x216968);

  RecordReads();
  QtMessages messages;
  window->SetSelectionEnds(kFreeRam, kFreeRam + 2 * 1024 * 1024);
  window->actionMemoryCopyHex->trigger();
  Settle();
  EXPECT_TRUE(TakeReads().empty());
  EXPECT_TRUE(QtMessages::Texts().join('\n').contains("selection too large"));
}

QByteArray ReadAll(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string DumpRange(U32 start, U32 size)
{
  char range[64];
  std::snprintf(range, sizeof range, " 0x%08X 0x%08X", start, start + size);
  return range;
}

// Copy Binary of g_array and a save of g_text are gdb's dumps of their 40
// and 32 bytes on QEMU.
TEST_F(MemoryEditTest, CopyBinaryAndSaveAgreeWithGdbOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  QTemporaryDir dir;
  const QString arrayDump = dir.filePath("array.bin");
  const QString textDump = dir.filePath("text.bin");
  const U32 array = Symbol("g_array");
  const U32 text = Symbol("g_text");
  const std::string gdb = tarsus::test::GdbOnQemu(
    Elf(), {"break idle_step", "continue", "dump binary memory " + arrayDump.toStdString() + DumpRange(array, 40),
            "dump binary memory " + textDump.toStdString() + DumpRange(text, 32)});
  ASSERT_FALSE(gdb.empty());
  const QByteArray expected = ReadAll(arrayDump);
  ASSERT_EQ(expected.size(), 40) << gdb;
  ASSERT_EQ(ReadAll(textDump).size(), 32) << gdb;

  StartHalted();
  Type("Break.Set idle_step");
  Type("Debug.Continue");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  CMemoryWindow* window = MakeWindow(80, 8);
  window->ShowAddress(array, true, false);
  WaitForView(window);
  window->SetSelection(array, 40);
  window->actionMemoryCopyBinary->trigger();
  WaitForView(window);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("application/octet-stream"), expected);
  const QString saved = dir.filePath("saved.bin");
  Type(QString("Target.SaveMemory %1 %2 0x20").arg(saved).arg(text, 0, 16));
  WaitUntil([&] { return QFile(saved).size() == 32; });
  EXPECT_EQ(ReadAll(saved), ReadAll(textDump));
  Type("Break.ClearAll");
}

// The .data section as objcopy writes it, raw at an address given and as
// Intel HEX with its own addresses, loads into the target byte for byte.
TEST_F(MemoryEditTest, LoadsObjcopyOutputAtItsAddress)
{
  TARSUS_REQUIRE_FIRMWARE();
  QTemporaryDir dir;
  const QString bin = dir.filePath("data.bin");
  const QString hex = dir.filePath("data.hex");
  tarsus::test::RunCrossTool("objcopy", {"-O", "binary", "-j", ".data", Elf(), bin.toStdString()});
  tarsus::test::RunCrossTool("objcopy", {"-O", "ihex", "-j", ".data", "--change-section-lma", ".data=0x20002000",
                                         Elf(), hex.toStdString()});
  const QByteArray expected = ReadAll(bin);
  ASSERT_GT(expected.size(), 0);
  StartHalted();
  CMemoryWindow* window = MakeWindow(80, 8);
  (void)window;
  for (const QString& file : {bin, hex}) {
    SCOPED_TRACE(file.toStdString());
    Type(QString("Target.FillMemory 0x20002000 0x%1 0").arg(expected.size(), 0, 16));
    Type(QString("Target.LoadMemory %1 0x20002000").arg(file));
    WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    const QString back = dir.filePath("back.bin");
    QFile::remove(back);
    Type(QString("Target.SaveMemory %1 0x20002000 0x%2").arg(back).arg(expected.size(), 0, 16));
    WaitUntil([&] { return QFile(back).size() == expected.size(); });
    EXPECT_EQ(ReadAll(back), expected);
  }
}

// ---- Fill, load and save through the dialog ----

TEST_F(MemoryEditTest, FillLoadAndSaveThroughTheDialog)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = WindowAtFreeRam();
  QTemporaryDir dir;
  // Fill: the range from the selection; the value typed.
  window->SetSelectionEnds(kFreeRam + 0xF, kFreeRam);
  Mark();
  {
    ModalAnswer<CGenericMemoryDialog> answer([](CGenericMemoryDialog* dialog) {
      EXPECT_EQ(dialog->GetMode(), U32(CGenericMemoryDialog::MODE_FILL));
      EXPECT_EQ(dialog->GetStartAddrBox()->text(), "20001000");
      EXPECT_EQ(dialog->GetNumBytesBox()->text(), "10");
      dialog->SetGenericValue("A5");
      dialog->GetOkButton()->click();
    });
    window->actionMemoryFill->trigger();
    Settle();
    EXPECT_EQ(answer.Shown(), 1);
  }
  EXPECT_TRUE(NewLines().contains("Target.FillMemory (0x20001000, 0x10, 0xA5, );")) << NewLines().join('\n').toStdString();
  EXPECT_EQ(PerformCommand(kTargetReadU32, QString::number(kFreeRam + 0xC, 16)), 0xA5A5A5A5);

  // An unparsable fill value runs nothing.
  Type(QString("Target.WriteU32 %1 0").arg(kFreeRam, 0, 16));
  {
    QtMessages messages;
    ModalAnswer<CGenericMemoryDialog> answer([](CGenericMemoryDialog* dialog) {
      dialog->SetGenericValue("zz");
      dialog->GetOkButton()->click();
    });
    window->actionMemoryFill->trigger();
    Settle();
    EXPECT_EQ(PerformCommand(kTargetReadU32, QString::number(kFreeRam, 16)), 0);
    EXPECT_TRUE(QtMessages::Texts().join('\n').contains("fill value")) << QtMessages::Texts().join('\n').toStdString();
  }

  // Save g_text's 32 bytes; load them back elsewhere.
  const QString saved = dir.filePath("text.bin");
  window->ShowAddress(Symbol("g_text"), true, false);
  WaitForView(window);
  window->SetSelection(Symbol("g_text"), 32);
  Mark();
  {
    ModalAnswer<CGenericMemoryDialog> answer([&](CGenericMemoryDialog* dialog) {
      EXPECT_EQ(dialog->GetMode(), U32(CGenericMemoryDialog::MODE_SAVE));
      dialog->SetGenericValue(saved);
      dialog->GetOkButton()->click();
    });
    window->actionMemorySave->trigger();
    WaitForView(window);
  }
  EXPECT_TRUE(NewLines().contains(QString("Target.SaveMemory (\"%1\", 0x20000100, 0x20, );").arg(saved)))
    << NewLines().join('\n').toStdString();
  WaitUntil([&] { return QFile(saved).size() == 32; });
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("Tarsus demo"));

  window->ShowAddress(kFreeRam + 0x40, true, false);
  WaitForView(window);
  window->SetSelection(kFreeRam + 0x40, 1);
  Mark();
  {
    ModalAnswer<CGenericMemoryDialog> answer([&](CGenericMemoryDialog* dialog) {
      EXPECT_EQ(dialog->GetMode(), U32(CGenericMemoryDialog::MODE_LOAD));
      dialog->SetGenericValue(saved);
      dialog->GetOkButton()->click();
    });
    window->actionMemoryLoad->trigger();
    WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  }
  EXPECT_TRUE(NewLines().contains(QString("Target.LoadMemory (\"%1\", 0x20001040, );").arg(saved)))
    << NewLines().join('\n').toStdString();
  EXPECT_EQ(PerformCommand(kTargetReadU32, QString::number(kFreeRam + 0x40, 16)), 0x73726154);
}

// Saves report what they cannot read and complete back to back; with the
// memory dock closed the first window still reads for them.
TEST_F(MemoryEditTest, SavesFailLoudlyAndCompleteBackToBack)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  StartHalted();
  QTemporaryDir dir;
  CMemoryWindow* first = CMainWindow::Instance()->GetMemoryWindows().value(0);
  ASSERT_NE(first, nullptr);
  first->GetDock()->close();
  QApplication::processEvents();
  const QString a = dir.filePath("a.bin");
  const QString b = dir.filePath("b.bin");
  Type(QString("Target.SaveMemory %1 0x20000100 0x20").arg(a));
  Type(QString("Target.SaveMemory %1 0x20000000 0x10").arg(b));
  WaitUntil([&] { return QFile(a).size() == 32 && QFile(b).size() == 16; });
  EXPECT_EQ(QFile(a).size(), 32);
  EXPECT_EQ(QFile(b).size(), 16);

  // Across the end of RAM: no file, the first unread address named.
  const QString c = dir.filePath("c.bin");
  Mark();
  Type(QString("Target.SaveMemory %1 0x203FFFF0 0x20").arg(c));
  WaitUntil([this] { return NewLines().join('\n').contains("could not be read"); });
  EXPECT_FALSE(QFile::exists(c));
  EXPECT_TRUE(NewLines().join('\n').contains("0x20400000")) << NewLines().join('\n').toStdString();
}

// ---- Commands ----

// Go To's preset, its argument, the way back; the refresh interval.
TEST_F(MemoryEditTest, GoToGoBackAndTheRefreshInterval)
{
  TARSUS_REQUIRE_FIRMWARE();
  CMemoryWindow* window = WindowAtFreeRam();
  Type(QString("Target.WriteU32 %1 0x12345678").arg(kFreeRam + 0x20, 0, 16));
  window->ShowAddress(kFreeRam, true, false);
  WaitForView(window);
  struct Preset {
    const char* name;
    std::function<void()> setUp;
    QString expected;
  };
  const std::vector<Preset> presets = {
    {"four selected bytes", [&] { window->SetSelection(kFreeRam + 0x20, 4); }, "0x12345678"},
    {"4-byte item at the cursor",
     [&] {
       window->ClearSelection();
       window->SetItemSize(4);
       WaitForView(window);
       window->SetCursor(kFreeRam + 0x23, 0);
     },
     "0x12345678"},
    {"the last text", [&] { window->SetItemSize(1); WaitForView(window); }, "main"},
  };
  for (const Preset& p : presets) {
    SCOPED_TRACE(p.name);
    window->ShowAddress(kFreeRam, true, false);
    WaitForView(window);
    p.setUp();
    QString shown;
    ModalAnswer<CInputDialog> answer([&](CInputDialog* dialog) {
      shown = dialog->GetLineEdit()->text();
      dialog->GetLineEdit()->setText("main");
      dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
    });
    window->actionMemoryViewAddress->trigger();
    WaitForView(window);
    EXPECT_EQ(shown, p.expected);
    EXPECT_EQ(window->GetRequestedAddr(), Symbol("main"));
  }
  // One argument skips the dialog; two are refused.
  window->actionMemoryViewAddress->setData(QStringList{"g_text"});
  window->actionMemoryViewAddress->trigger();
  WaitForView(window);
  EXPECT_EQ(window->GetRequestedAddr(), Symbol("g_text"));
  window->actionMemoryViewAddress->setData(QStringList{"g_text", "main"});
  window->actionMemoryViewAddress->trigger();
  EXPECT_EQ(window->actionMemoryViewAddress->data().toString(), "wrong parameter count");
  // Back through each earlier start.
  window->actionMemoryGoBack->trigger();
  WaitForView(window);
  EXPECT_EQ(window->GetRequestedAddr(), Symbol("main"));

  // Refresh intervals by argument: the item text, blank first, or off.
  for (const auto& [arg, ms] : std::vector<std::pair<QString, int>>{{" 500 ms", 500}, {"500 ms", 0}}) {
    window->actionMemoryAutoRefresh->setData(QStringList{arg});
    window->actionMemoryAutoRefresh->trigger();
    EXPECT_EQ(window->IsBackgrMemAccRequired(), ms > 0) << arg.toStdString();
  }
  window->actionMemoryAutoRefresh->setData(QStringList{" 500 ms"});
  window->actionMemoryAutoRefresh->trigger();
  // Background access refused with emulation only: switched off, said once.
  CDevice* device = CDevice::Instance();
  const U8 bma = device->Caps[HW_CAP_BMA].load();
  device->Caps[HW_CAP_BMA].store(2);
  Mark();
  Type("Edit.SysVar VAR_ALLOW_BMA_EMULATION 0");
  window->OnSysVarChanged(VAR_ALLOW_BMA_EMULATION, 0);
  EXPECT_FALSE(window->IsBackgrMemAccRequired());
  EXPECT_EQ(NewLines().join('\n').count("Memory auto-refresh switched off"), 1) << NewLines().join('\n').toStdString();
  device->Caps[HW_CAP_BMA].store(bma);
  Type("Edit.SysVar VAR_ALLOW_BMA_EMULATION 1");
}

}  // namespace
