// The memory view's geometry, line texts, cursor walk, selection and copy
// texts, without a window: tables of canvas widths, bytes, keys and
// selections with the answers a user sees.
#include "tests/ui/data/model/MemoryViewTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace memory_view_test {
namespace {

// Canvas width and item size -> bytes a line and the hex column's width.
TEST(MemoryViewGeometry, BytesPerLineAndHexWidthFollowTheCanvas)
{
  const struct {
    int columns;
    U32 itemSize;
    U32 bytes;
    U32 hexWidth;
  } cases[] = {
    {24, 1, 0, 0},   {25, 1, 2, 5},    {80, 1, 16, 48},  {80, 2, 16, 40},
    {80, 4, 16, 36}, {120, 1, 16, 48}, {150, 1, 32, 98}, {150, 4, 32, 74},
  };
  for (const auto& c : cases) {
    TestView t(c.columns, 8);
    t.view.SetItemSize(c.itemSize);
    EXPECT_EQ(t.view.GetBytesPerLine(), c.bytes) << c.columns << " columns, " << c.itemSize;
    if (c.bytes != 0)
      EXPECT_EQ(t.view.GetHexColumnWidth(), c.hexWidth) << c.columns << " columns, " << c.itemSize;
    EXPECT_EQ(t.view.GetVisibleByteCount(), 8 * c.bytes);
  }
}

// Where a byte's digits and character stand, and the byte of a cell.
TEST(MemoryViewGeometry, CellsAndAddressesMapBothWays)
{
  const struct {
    U32 itemSize;
    bool bigEndian;
    U32 offset;  // from the line start
    int hexColumn;
    int textColumn;
  } cases[] = {
    {1, false, 0, 10, 60}, {1, false, 8, 35, 68}, {1, false, 15, 56, 75}, {2, false, 0, 12, 52}, {2, false, 1, 10, 53},
    {2, true, 1, 12, 53},  {4, false, 0, 16, 48}, {4, false, 3, 10, 51},  {4, true, 0, 10, 48},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetItemSize(c.itemSize);
    t.view.SetBigEndian(c.bigEndian);
    t.ShowRead(0x1000, 0x41);
    const U32 address = 0x1010 + c.offset;
    SCOPED_TRACE(std::to_string(c.itemSize) + (c.bigEndian ? " big, +" : " little, +") + std::to_string(c.offset));
    EXPECT_EQ(t.view.GetHexColumn(address, 0), c.hexColumn);
    EXPECT_EQ(t.view.GetTextCell(address), QPoint(c.textColumn, 1));
    EXPECT_EQ(t.view.GetAddressAtCell(1, c.hexColumn), address);
    EXPECT_EQ(t.view.GetAddressAtCell(1, c.hexColumn + 1), address);
    EXPECT_EQ(t.view.GetNibbleAtColumn(c.hexColumn + 1), 1);
    EXPECT_EQ(t.view.GetAddressAtCell(1, c.textColumn), address);
  }
}

// The text of one line for given bytes, item sizes and byte orders.
TEST(MemoryViewLines, LineTextsShowItemsAndCharacters)
{
  const U8 read = MEM_BYTE_READ, failed = MEM_BYTE_READ_FAILED, unread = MEM_BYTE_NOT_READ;
  const struct {
    const char* what;
    U32 itemSize;
    bool bigEndian;
    U8 state;  // of the first two bytes
    const char* text;
  } cases[] = {
    {"bytes", 1, false, read, "20000000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"},
    {"half words", 2, false, read, "20000000  4241 4443 4645 4847  4A49 4C4B 4E4D 504F  ABCDEFGHIJKLMNOP"},
    {"big-endian half words", 2, true, read, "20000000  4142 4344 4546 4748  494A 4B4C 4D4E 4F50  ABCDEFGHIJKLMNOP"},
    {"words", 4, false, read, "20000000  44434241 48474645  4C4B4A49 504F4E4D  ABCDEFGHIJKLMNOP"},
    {"unread bytes", 1, false, unread, "20000000  .. .. 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ..CDEFGHIJKLMNOP"},
    {"failed reads", 2, false, failed, "20000000  ---- 4443 4645 4847  4A49 4C4B 4E4D 504F  ..CDEFGHIJKLMNOP"},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetItemSize(c.itemSize);
    t.view.SetBigEndian(c.bigEndian);
    const QByteArray data = TestView::Bytes(16, 0x41);
    QByteArray states(16, char(read));
    states[0] = states[1] = char(c.state);
    const QString text = t.view.FormatLine(0x20000000, 16, reinterpret_cast<const U8*>(data.constData()),
                                           reinterpret_cast<const U8*>(states.constData()), nullptr);
    EXPECT_EQ(text.toStdString(), c.text) << c.what;
  }
  // No data: dots throughout; control and high characters are dots too.
  TestView t;
  EXPECT_EQ(t.view.FormatLine(0x10, 4, nullptr, nullptr, nullptr).toStdString(), "00000010  .. .. .. ..  ....");
  const U8 odd[] = {' ', 0x7F, 0xA0, 0xA1};
  const U8 states[4] = {};
  EXPECT_EQ(t.view.FormatLine(0, 4, odd, states, nullptr).toStdString(), "00000000  20 7F A0 A1  ...\xC2\xA1");
}

// Key sequences from the cursor a Go To leaves, on a little-endian target:
// the digits of an item from its highest byte, lines, Home and End.
TEST(MemoryViewCursor, KeysWalkDigitsItemsAndLines)
{
  using Key = std::function<void(CMemoryView&)>;
  const Key right = &CMemoryView::CursorRight, left = &CMemoryView::CursorLeft, down = &CMemoryView::CursorDown,
            up = &CMemoryView::CursorUp, home = &CMemoryView::GoToLineStart, end = &CMemoryView::GoToLineEnd;
  const struct {
    const char* what;
    U32 itemSize;
    bool inText;
    std::vector<Key> keys;
    U64 address;
    U8 nibble;
  } cases[] = {
    {"Go To's cursor", 1, false, {}, 0x1040, 0},
    {"a digit right", 1, false, {right}, 0x1040, 1},
    {"the next byte", 1, false, {right, right}, 0x1041, 0},
    {"and back", 1, false, {right, right, left}, 0x1040, 1},
    {"half word: low byte after high", 2, false, {right, right}, 0x1040, 0},
    {"half word: the next item's high byte", 2, false, {right, right, right, right}, 0x1043, 0},
    {"half word: left from there", 2, false, {right, right, right, right, left}, 0x1040, 1},
    {"a line down", 1, false, {down}, 0x1050, 0},
    {"down and up", 1, false, {down, up}, 0x1040, 0},
    {"line end", 4, false, {end}, 0x104C, 1},
    {"line start", 4, false, {end, home}, 0x1043, 0},
    {"characters walk by bytes", 4, true, {right, right}, 0x1045, 0},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetItemSize(c.itemSize);
    t.ShowRead(0x1000, 0);
    t.view.SetCursor(0x1040 + c.itemSize - 1, 0);
    t.view.SetCursorInText(c.inText);
    for (const Key& key : c.keys)
      key(t.view);
    EXPECT_EQ(t.view.GetCursorAddr(), c.address) << c.what;
    EXPECT_EQ(t.view.GetCursorNibble(), c.nibble) << c.what;
    EXPECT_TRUE(t.view.TakeChanges() & CMemoryView::kCursorMoved) << c.what;
  }
}

// Selections given either way round, grown to whole items, and the lines
// a copy reads for them.
TEST(MemoryViewSelection, RangesItemsAndLines)
{
  const struct {
    U32 itemSize;
    U64 anchor;
    U64 end;
    bool snap;
    U32 start;
    U32 size;
    U32 linesStart;
    U32 linesSize;
  } cases[] = {
    {1, 0x1002, 0x1005, false, 0x1002, 4, 0x1000, 16},
    {1, 0x1005, 0x1002, false, 0x1002, 4, 0x1000, 16},
    {4, 0x1001, 0x1006, true, 0x1000, 8, 0x1000, 16},
    {2, 0x101F, 0x100E, true, 0x100E, 18, 0x1000, 32},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetItemSize(c.itemSize);
    t.ShowRead(0x1000, 0);
    t.view.SetSelectionEnds(c.anchor, c.end);
    if (c.snap)
      t.view.SnapSelectionToItems();
    EXPECT_EQ(t.view.GetSelectionRange().start, c.start);
    EXPECT_EQ(t.view.GetSelectionRange().size, c.size);
    EXPECT_EQ(t.view.GetSelectionBlock().address, c.linesStart);
    EXPECT_EQ(t.view.GetSelectionBlock().size, c.linesSize);
  }
  // No selection: the view's range.
  TestView t;
  t.ShowRead(0x1000, 0);
  t.view.SetSelectionEnds(0x1000, 0x1001);
  t.view.ClearSelection();
  EXPECT_EQ(t.view.GetSelectionRange().start, 0x1000u);
  EXPECT_EQ(t.view.GetSelectionRange().size, 128u);
}

// A copy reads the selected lines; when that read completes, its texts.
TEST(MemoryViewCopies, CopyTextsOfTheSelection)
{
  const struct {
    U32 itemSize;
    U64 start;
    U64 size;
    MemoryCopyFormat format;
    Read read;
    const char* hex;
    const char* text;
    const char* initializer;
  } cases[] = {
    {1, 0x1002, 4, MemoryCopyFormat::Hex, {0x1000, 16}, "43 44 45 46", "CDEF", "0x43, 0x44, 0x45, 0x46"},
    {1, 0x100E, 4, MemoryCopyFormat::Text, {0x1000, 32}, "4F 50\n51 52", "OPQR", "0x4F, 0x50, 0x51, 0x52"},
    {2, 0x1000, 4, MemoryCopyFormat::CInitializer, {0x1000, 16}, "4241 4443", "ABCD", "0x4241, 0x4443"},
  };
  for (const auto& c : cases) {
    TestView t;
    t.view.SetItemSize(c.itemSize);
    t.ShowRead(0x1000, 0);
    t.view.SetSelection(c.start, c.size);
    QString error;
    ASSERT_TRUE(t.view.StartCopy(c.format, &error));
    ASSERT_EQ(t.TakeReads(), std::vector<Read>{c.read});
    const QByteArray data = TestView::Bytes(c.read.size, 0x41);
    const QByteArray states(int(c.read.size), '\0');
    const auto* d = reinterpret_cast<const U8*>(data.constData());
    const auto* s = reinterpret_cast<const U8*>(states.constData());
    // An answer of another zone is not the copy's.
    EXPECT_EQ(t.view.CompleteCopy(c.read.address, c.read.size, "AHB-AP", d, s), MemoryCopyFormat::None);
    EXPECT_EQ(t.view.CompleteCopy(c.read.address, c.read.size, QString(), d, s), c.format);
    EXPECT_EQ(t.view.FormatSelectionHex().toStdString(), c.hex);
    EXPECT_EQ(t.view.FormatSelectionText().toStdString(), c.text);
    const QByteArray bytes = t.view.GetSelectedBytes();
    EXPECT_EQ(CMemoryView::FormatCInitializer(bytes, c.itemSize, 16 / c.itemSize).toStdString(), c.initializer);
    // Completed once.
    EXPECT_EQ(t.view.CompleteCopy(c.read.address, c.read.size, QString(), d, s), MemoryCopyFormat::None);
  }
  // Nothing selected, or more than a copy reads.
  TestView t;
  t.ShowRead(0x1000, 0);
  QString error;
  EXPECT_FALSE(t.view.StartCopy(MemoryCopyFormat::Hex, &error));
  t.view.SetSelection(0x1000, CMemoryView::kMaxCopyBytes + 1);
  EXPECT_FALSE(t.view.StartCopy(MemoryCopyFormat::Hex, &error));
  EXPECT_EQ(error.toStdString(), "Copy action could not be performed: selection too large");
  EXPECT_TRUE(t.TakeReads().empty());
  // Items wrap after so many a line.
  EXPECT_EQ(CMemoryView::FormatCInitializer(QByteArray("\x01\x02\x03", 3), 1, 2).toStdString(), "0x01, 0x02\n0x03");
}

}  // namespace
}  // namespace memory_view_test
