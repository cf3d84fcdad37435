// The memory window's rules below its widgets: the key map, the pixel
// cells, typed keys and the item editor's cells, texts and next item, the
// address box history, the clipboard copies, the title and the scroll
// bar's address; each a table of cases on a view of 80 columns and 8 lines
// (16 bytes a line) showing 0x1000.. with bytes 0x41, 0x42, ...
#include "core/NumberText.h"
#include "core/Units.h"
#include "tests/ui/data/model/MemoryViewTestSupport.h"
#include "ui/data/model/MemoryAddrTexts.h"
#include "ui/data/model/MemoryCellEdit.h"
#include "ui/data/model/MemoryKeys.h"

#include <gtest/gtest.h>

#include <Qt>

#include <string>

namespace memory_view_test {
namespace {

using A = MemoryKeyAction;

// Alt turns an arrow into Ignore, with or without Shift, while Ctrl+Shift+Down is still
// CursorDown. V is the key where Ctrl decides the action: Paste with it, plain typing without it.
TEST(MemoryKeys, KeysMapToMovesAndSelection)
{
  const struct {
    int key;
    bool ctrl, alt, shift;
    A action;
    // True in the arrow and page rows only. Home and End expect false although RunMemoryKeyMove
    // carries out GoToLineStart and GoToLineEnd as well, so this flag does not tell whether an
    // action moves the cursor.
    bool needsMove;
    // Shift sets this for moves, End and Paste. Escape, the Shift key itself and typed keys leave
    // it false even with Shift held.
    bool extends;
  } cases[] = {
    {Qt::Key_Up, false, false, false, A::CursorUp, true, false},
    {Qt::Key_Down, true, false, true, A::CursorDown, true, true},
    {Qt::Key_Left, false, false, true, A::CursorLeft, true, true},
    {Qt::Key_Left, false, true, false, A::Ignore, false, false},
    {Qt::Key_Left, false, true, true, A::Ignore, false, false},
    {Qt::Key_Right, false, false, false, A::CursorRight, true, false},
    {Qt::Key_PageUp, false, false, false, A::PageUp, true, false},
    {Qt::Key_PageDown, false, false, true, A::PageDown, true, true},
    {Qt::Key_Home, false, false, false, A::GoToLineStart, false, false},
    {Qt::Key_Home, true, false, false, A::GoToStart, false, false},
    {Qt::Key_End, false, false, true, A::GoToLineEnd, false, true},
    {Qt::Key_End, true, false, false, A::GoToEnd, false, false},
    {Qt::Key_Escape, false, false, true, A::ClearSelection, false, false},
    {Qt::Key_Shift, false, false, true, A::BeginSelection, false, false},
    {Qt::Key_V, true, false, false, A::Paste, false, false},
    {Qt::Key_V, true, false, true, A::Paste, false, true},
    {Qt::Key_V, false, false, true, A::Type, false, false},
    {Qt::Key_A, false, false, false, A::Type, false, false},
    {Qt::Key_Backspace, false, false, true, A::Type, false, false},
  };
  for (const auto& c : cases) {
    const MemoryKeyCommand command = MemoryKeyCommandFor(c.key, c.ctrl, c.alt, c.shift);
    // Names the key and its modifiers in a failure message, since several rows share one key code.
    const std::string what = std::to_string(c.key) + (c.ctrl ? " ctrl" : "") + (c.alt ? " alt" : "") +
                             (c.shift ? " shift" : "");
    EXPECT_EQ(command.action, c.action) << what;
    EXPECT_EQ(command.needsMove, c.needsMove) << what;
    EXPECT_EQ(command.extendsSelection, c.extends) << what;
  }
}

// The map's moves run the view's: the same places as the view's own calls.
TEST(MemoryKeys, MovesRunOnTheView)
{
  const struct {
    A action;
    U64 address;
    U8 nibble;
    // Tells whether the action is a move, not whether the cursor changed place: GoToLineStart from
    // 0x1040 stays there and still expects true.
    bool moved;
  } cases[] = {
    {A::CursorRight, 0x1040, 1, true}, {A::CursorDown, 0x1050, 0, true},   {A::CursorUp, 0x1030, 0, true},
    {A::GoToLineEnd, 0x104F, 1, true}, {A::GoToLineStart, 0x1040, 0, true}, {A::Paste, 0x1040, 0, false},
    {A::Type, 0x1040, 0, false},       {A::ClearSelection, 0x1040, 0, false},
  };
  for (const auto& c : cases) {
    // Each row gets its own view, because a move would otherwise start from where the row before
    // it left the cursor. From 0x1040 nibble 0, CursorRight goes one digit, to nibble 1 of the
    // same byte, and CursorDown adds a line of 16 bytes, giving 0x1050.
    TestView t;
    t.ShowRead(0x1000, 0);
    t.view.SetCursor(0x1040, 0);
    EXPECT_EQ(RunMemoryKeyMove(t.view, c.action), c.moved) << int(c.action);
    EXPECT_EQ(t.view.GetCursorAddr(), c.address) << int(c.action);
    EXPECT_EQ(t.view.GetCursorNibble(), c.nibble) << int(c.action);
  }
}

// Both directions use the same sums: column = (x - 2) / 8 rounded down, line = y / 16. Point (85,
// 47) gives 83 / 8 = 10 and 47 / 16 = 2. The rounding must go down, not towards zero: x = 0 gives
// -2 / 8, which has to be column -1, or the left margin would count as column 0.
TEST(MemoryCells, PointsToCellsAndBack)
{
  const MemoryCells cells{8, 16, 2};
  const struct {
    QPoint point;
    QPoint cell;
  } cases[] = {
    {{0, 0}, {-1, 0}}, {{1, 40}, {-1, 2}}, {{2, 0}, {0, 0}}, {{9, 15}, {0, 0}}, {{10, 16}, {1, 1}}, {{85, 47}, {10, 2}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cells.CellAt(c.point), c.cell) << c.point.x() << "," << c.point.y();
  EXPECT_EQ(cells.CellRect(10, 2, 3), QRect(82, 32, 24, 16));
  // Without cell sizes both coordinates are -1, unlike a point in the left margin, which keeps its
  // line.
  EXPECT_EQ(MemoryCells{}.CellAt(QPoint(50, 50)), QPoint(-1, -1)) << "no font measured yet";
  // The character column starts after the hex column and its blanks.
  TestView t;
  // The hex bytes start at column 10 and take three columns each, with one more blank after the
  // eighth. The last byte of a line is thus at 10 + 15 * 3 + 1 = 56, its digits end at 57, and two
  // blanks lead to 60.
  EXPECT_FALSE(IsMemoryTextColumn(t.view, 59));
  EXPECT_TRUE(IsMemoryTextColumn(t.view, 60));
}

// A key is asked two separate things: which byte it writes, and whether it starts the item editor.
// Hex digits and backspace do both; "g" and a space only write their byte. Backspace comes with an
// empty text and writes 0, while an empty text without it writes nothing. Of "12" only the first
// character is written, and it starts no editor.
TEST(MemoryCellEdit, TypedKeys)
{
  const struct {
    const char* text;
    bool backspace;
    bool writes;
    U8 byte;
    bool editsItem;
  } cases[] = {
    {"a", false, true, 'a', true},      {"F", false, true, 'F', true},  {"g", false, true, 'g', false},
    {"", true, true, 0, true},          {"", false, false, 0, false},   {"\t", false, false, 0, false},
    {"\xc3\xa9", false, true, 0xE9, false}, {"12", false, true, '1', false}, {" ", false, true, ' ', false},
  };
  for (const auto& c : cases) {
    // The table holds UTF-8, so the two bytes C3 A9 become the single character U+00E9, whose
    // Latin-1 byte is 0xE9.
    const QString text = QString::fromUtf8(c.text);
    // No row expects 0xAA, so a call that returns true without storing a byte fails the check
    // below.
    U8 byte = 0xAA;
    EXPECT_EQ(MemoryTypedByte(text, c.backspace, &byte), c.writes) << c.text;
    if (c.writes)
      EXPECT_EQ(byte, c.byte) << c.text;
    EXPECT_EQ(IsMemoryItemEditKey(text, c.backspace), c.editsItem) << c.text;
  }
  // Cutting 0x263A to its low byte would write 0x3A, a colon, so the character must be refused
  // instead.
  EXPECT_FALSE(MemoryTypedByte(QString(QChar(0x263A)), false, nullptr)) << "beyond Latin-1";
}

// Where the editor opens over an item, its text with the typed digit over
// the nibble, its cursor; and where it leaves the view's cursor.
TEST(MemoryCellEdit, ItemEditorCellsTextsAndNextItem)
{
  const struct {
    const char* what;
    U32 itemSize;
    bool bigEndian;
    U32 address;
    U8 nibble;
    const char* typed;
    // The address rounded down to a multiple of the item size: 0x1011 lies in the half word at
    // 0x1010.
    U32 item;
    int line;
    // Column of the item's first digit: 0x1019 is byte 9 of its line, so 10 + 9 * 3 + 1 = 38, the
    // 1 being the group gap.
    int column;
    // The item's digits as shown, most significant first. Little-endian word 0x1020 holds 61 62 63
    // 64 and reads 64636261; address 0x1021 nibble 0 is digit 4, so typing 9 gives 64639261. An
    // item with no bytes read has only the typed digit.
    const char* text;
    // One past the typed digit, or on the nibble itself when backspace typed nothing.
    int cursor;
    // The address of the byte shown leftmost in the next item. For little-endian that is its
    // highest byte: after half word 0x1010 comes 0x1012, whose first digits belong to 0x1013.
    // Big-endian gives 0x1012 itself.
    U64 next;
  } cases[] = {
    {"a byte", 1, false, 0x1012, 0, "7", 0x1012, 1, 16, "73", 1, 0x1013},
    {"its low digit", 1, false, 0x1012, 1, "c", 0x1012, 1, 16, "5C", 2, 0x1013},
    {"backspace", 1, false, 0x1012, 1, "", 0x1012, 1, 16, "53", 1, 0x1013},
    {"after the group gap", 1, false, 0x1019, 0, "0", 0x1019, 1, 38, "0A", 1, 0x101A},
    {"half word, its high byte", 2, false, 0x1011, 1, "a", 0x1010, 1, 10, "5A51", 2, 0x1013},
    {"half word, its low byte", 2, false, 0x1010, 0, "e", 0x1010, 1, 10, "52E1", 3, 0x1013},
    {"big-endian half word", 2, true, 0x1010, 0, "e", 0x1010, 1, 10, "E152", 1, 0x1012},
    {"word", 4, false, 0x1021, 0, "9", 0x1020, 2, 10, "64639261", 5, 0x1027},
    {"outside the view", 1, false, 0x2000, 0, "b", 0x2000, 256, 10, "B", 1, 0x2001},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetItemSize(c.itemSize);
    t.view.SetBigEndian(c.bigEndian);
    t.ShowRead(0x1000, 0x41);
    const MemoryItemEditStart start = MemoryItemEditStartAt(t.view, c.address, c.nibble, QString::fromLatin1(c.typed));
    EXPECT_EQ(start.item, c.item) << c.what;
    EXPECT_EQ(start.line, c.line) << c.what;
    EXPECT_EQ(start.column, c.column) << c.what;
    EXPECT_EQ(start.digits, int(2 * c.itemSize)) << c.what;
    EXPECT_EQ(start.text.toStdString(), c.text) << c.what;
    EXPECT_EQ(start.cursor, c.cursor) << c.what;
    if (start.line > 8)
      continue;
    // Completed: the view's cursor goes to the next item.
    const MemoryItemEditEnd done = MemoryItemEditEndAt(t.view, start.line, start.column, start.digits, true);
    EXPECT_EQ(done.item, c.item) << c.what;
    EXPECT_EQ(done.next, c.next) << c.what;
    EXPECT_EQ(done.cursorAddr, c.next) << c.what;
    // Left otherwise: on the digit the editor's cursor stood on.
    const MemoryItemEditEnd left = MemoryItemEditEndAt(t.view, start.line, start.column, 1, false);
    // Digit 1 is the low digit of the leftmost byte whatever the item size, hence nibble 1 in each
    // row.
    EXPECT_EQ(left.cursorAddr, t.view.GetAddressAtCell(start.line, start.column + 1)) << c.what;
    EXPECT_EQ(left.cursorNibble, 1) << c.what;
  }
}

// The digits are read as one hex number, blanks around them dropped, and stored in memory order:
// 1234 becomes 34 12 in little-endian and 12 34 in big-endian. An empty text or one with a non-hex
// character returns false and must leave no pending write behind.
TEST(MemoryCellEdit, EditedDigitsBecomeAPendingWrite)
{
  const struct {
    U32 itemSize;
    bool bigEndian;
    const char* digits;
    bool written;
    QByteArray bytes;
  } cases[] = {
    {1, false, "7F", true, QByteArray("\x7f", 1)},
    {2, false, " 1234 ", true, QByteArray("\x34\x12", 2)},
    {2, true, "1234", true, QByteArray("\x12\x34", 2)},
    {4, false, "DEADBEEF", true, QByteArray("\xef\xbe\xad\xde", 4)},
    {2, false, "", false, QByteArray()},
    {2, false, "12G4", false, QByteArray()},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetItemSize(c.itemSize);
    t.view.SetBigEndian(c.bigEndian);
    EXPECT_EQ(AddMemoryItemWrite(t.view, 0x1010, QString::fromLatin1(c.digits)), c.written) << c.digits;
    // Stops the test on a wrong count, because first() below needs a list that is not empty.
    ASSERT_EQ(t.view.GetPendingWrites().size(), c.written ? 1 : 0) << c.digits;
    if (!c.written)
      continue;
    const CMemBlock& write = t.view.GetPendingWrites().first();
    EXPECT_EQ(write.address, 0x1010u) << c.digits;
    EXPECT_EQ(write.data, c.bytes) << c.digits;
  }
}

// Texts given one after another -> the box's list.
TEST(MemoryAddrTexts, HistoryNewestFirstOnceAtMostTen)
{
  // Each text is put in its box form first, then any equal entry is dropped and the text goes to
  // the front. That order makes 0xab and 0xAB one entry. "ff" counts as hex without a prefix,
  // while "main" has letters that are no hex digits and keeps its case.
  const struct {
    const char* what;
    QStringList given;
    QStringList history;
  } cases[] = {
    {"newest first", {"main", "0x20000000"}, {"0x20000000", "main"}},
    {"hex upper-cased, the 0x kept", {"0x2000abcd", "ff"}, {"FF", "0x2000ABCD"}},
    {"once", {"main", "0x10", "main"}, {"main", "0x10"}},
    {"once whatever the case of the digits", {"0xab", "0xAB"}, {"0xAB"}},
    {"names keep their case", {"Main", "main"}, {"main", "Main"}},
    {"ten at most", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
     {"11", "10", "9", "8", "7", "6", "5", "4", "3", "2"}},
    {"an old one back to the top, none lost", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "1"},
     {"1", "10", "9", "8", "7", "6", "5", "4", "3", "2"}},
  };
  for (const auto& c : cases) {
    QStringList history;
    for (const QString& text : c.given)
      history = MemoryAddrHistoryWith(history, text);
    EXPECT_EQ(history.join(',').toStdString(), c.history.join(',').toStdString()) << c.what;
  }
  EXPECT_EQ(MemoryAddrBoxText(QStringLiteral(" 0x1f ")).toStdString(), "0x1F");
  EXPECT_EQ(MemoryAddrBoxText(QStringLiteral("R13")).toStdString(), "R13");
}

// The user file's address texts -> the address, or none.
TEST(MemoryAddrTexts, EditorAddressOfTheUserFile)
{
  // Texts are hex with or without the prefix, so " 1f " is 0x1F. The limit is 32 bits: FFFFFFFF is
  // the largest value taken and 100000000 is one too many. A prefix alone has no digits and is
  // refused.
  const struct {
    const char* text;
    bool valid;
    U32 address;
  } cases[] = {
    {"0x20000000", true, 0x20000000}, {"0X2000abcd", true, 0x2000ABCD}, {" 1f ", true, 0x1F},
    {"FFFFFFFF", true, 0xFFFFFFFF},   {"100000000", false, 0},          {"0x", false, 0},
    {"", false, 0},                   {"main", false, 0},               {"0x12G", false, 0},
  };
  for (const auto& c : cases) {
    U32 address = 0;
    EXPECT_EQ(ParseMemoryEditorAddress(QString::fromLatin1(c.text), &address), c.valid) << c.text;
    // Compared for refused texts too: a part already read, such as the 0x12 of "0x12G", must not
    // reach the caller.
    EXPECT_EQ(address, c.address) << c.text;
  }
}

// A copy runs in three steps: StartCopy asks for the memory, CompleteCopy takes the bytes and
// returns the format it was started with, and ClipboardCopy then builds the contents.
TEST(MemoryViewCopies, ClipboardContentsOfEachFormat)
{
  const struct {
    MemoryCopyFormat format;
    const char* name;
    const char* text;  // null: no text
  } cases[] = {
    {MemoryCopyFormat::Text, "text", "BCDE"},
    {MemoryCopyFormat::Hex, "hex", "42 43 44 45"},
    {MemoryCopyFormat::Binary, "binary", nullptr},
    {MemoryCopyFormat::CInitializer, "hex as C initializer", "0x42, 0x43, 0x44, 0x45"},
  };
  for (const auto& c : cases) {
    TestView t;
    // The view shows bytes counting from 0, but the copy's read delivers bytes from 0x41, so
    // "BCDE" can only come from that read.
    t.ShowRead(0x1000, 0);
    t.view.SetSelection(0x1001, 4);
    // The copy's read of the selected line.
    QString error;
    ASSERT_TRUE(t.view.StartCopy(c.format, &error));
    // Four bytes are selected from 0x1001, yet the whole line of 16 from 0x1000 is read; the copy
    // has to cut its bytes out at offset 1.
    ASSERT_EQ(t.TakeReads(), std::vector<Read>({{0x1000, 16}}));
    const QByteArray data = TestView::Bytes(16, 0x41);
    const QByteArray states(16, '\0');
    ASSERT_EQ(t.view.CompleteCopy(0x1000, 16, QString(), reinterpret_cast<const U8*>(data.constData()),
                                  reinterpret_cast<const U8*>(states.constData())),
              c.format);
    const MemoryClipboardCopy copy = t.view.ClipboardCopy(c.format);
    // A null name means nothing to copy. The test must stop here then, since a std::string cannot
    // be built from null.
    ASSERT_NE(copy.name, nullptr) << c.name;
    EXPECT_EQ(std::string(copy.name), c.name);
    // Binary must give a null text, not just an empty one; its bytes are filled like those of the
    // other formats.
    EXPECT_EQ(copy.text.isNull(), c.text == nullptr) << c.name;
    if (c.text)
      EXPECT_EQ(copy.text.toStdString(), c.text);
    EXPECT_EQ(copy.bytes, QByteArray("BCDE")) << c.name;
  }
  // Nothing read: the binary and C initializer copies have nothing to copy.
  TestView t;
  EXPECT_EQ(t.view.ClipboardCopy(MemoryCopyFormat::Binary).name, nullptr);
  EXPECT_EQ(t.view.ClipboardCopy(MemoryCopyFormat::CInitializer).name, nullptr);
  // Hex has a name even with nothing read, so a null name is no general test for missing data.
  EXPECT_NE(t.view.ClipboardCopy(MemoryCopyFormat::Hex).name, nullptr);
}

// %A stands for the address and %R for the interval as the program
// formats them.
TEST(MemoryViewTitle, NameAddressRefreshAndZone)
{
  // A zone takes the address out of the title and is named last, after the refresh interval. An
  // interval of 0 adds no refresh part.
  const struct {
    const char* zone;
    int refreshMs;
    const char* title;
  } cases[] = {
    {"", 0, "Memory 2 @ %A"},
    {"", 500, "Memory 2 @ %A, %R refresh"},
    {"AHB-AP", 0, "Memory 2, Memory Zone: AHB-AP"},
    {"AHB-AP", 2000, "Memory 2, %R refresh, Memory Zone: AHB-AP"},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetZone(QString::fromLatin1(c.zone));
    t.view.ShowAddress(0x20000000, true, false);
    // The interval is in milliseconds and the formatter takes microseconds, so 500 becomes 500000.
    // Widening to U64 before the multiplication keeps long intervals from overflowing int.
    const QString expected = QString::fromLatin1(c.title)
                               .replace(QLatin1String("%A"), FormatHex(0x20000000, 0, false, true))
                               .replace(QLatin1String("%R"), FormatMicroseconds(U64(c.refreshMs) * 1000));
    EXPECT_EQ(t.view.Title(QStringLiteral("Memory 2"), c.refreshMs).toStdString(), expected.toStdString());
  }
}

// Scroll bar positions (from address 0) -> the view's address: whole lines,
// and no view past the top of the address space.
TEST(MemoryViewGeometry, ScrollBarPositionsToAddresses)
{
  // Positions are rounded down to 16 bytes: 0x1007 gives 0x1000 and 0xFFFFFF6F gives 0xFFFFFF60.
  // Eight lines take 0x80 bytes, so a view from 0xFFFFFF80 ends exactly at the top of the 32-bit
  // space; 0xFFFFFF70 and 0xFFFFFF7F both go there.
  const struct {
    U64 position;
    U32 address;
  } cases[] = {
    {0, 0},
    {0x1007, 0x1000},
    {0x20000010, 0x20000010},
    {0xFFFFFF00, 0xFFFFFF00},
    {0xFFFFFF6F, 0xFFFFFF60},
    {0xFFFFFF70, 0xFFFFFF80},
    {0xFFFFFF7F, 0xFFFFFF80},
    {0xFFFFFFFF, 0xFFFFFFFF},
  };
  TestView t;
  for (const auto& c : cases)
    EXPECT_EQ(t.view.SliderAddress(c.position), c.address) << std::hex << c.position;
}

}  // namespace
}  // namespace memory_view_test
