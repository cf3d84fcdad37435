// The terminal's input without a window: the bytes each end-of-line mode
// sends and to which channel, the echo of QMX writes, the history's Up and
// Down.
#include "ui/dialogs/model/TerminalInput.h"

#include "core/EnumTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Walks tables of cases through the terminal's input functions and its history and compares whole
// results, so a new rule is usually one more row. Route rows go through RouteTerminalInput and, on
// the QMX channel, through TerminalQMXBytes as well. Echo rows pick the done or the failed
// function by the number of bytes written. History rows replay keys on a fresh CTerminalHistory,
// so no row depends on the one before it.
struct RouteCase {
  I64 eol;
  bool semihostingWaiting;
  bool zeroTerminate;
  TerminalChannel channel;
  QByteArray bytes;
};

TEST(TerminalInput, EachEndOfLineModeToEachChannel)
{
  // Rows that end in a 0 byte give QByteArray its length, because built from the literal alone it
  // would stop at the 0: "abc\r\n\0" needs the 6 to keep its last byte. Mode 99 is expected to add
  // no line end, like EOL_FORMAT_NONE.
  const std::vector<RouteCase> cases = {
    {EOL_FORMAT_WIN, false, false, TerminalChannel::QMX, "abc\r\n"},
    {EOL_FORMAT_UNIX, false, false, TerminalChannel::QMX, "abc\n"},
    {EOL_FORMAT_MAC, false, false, TerminalChannel::QMX, "abc\r"},
    {EOL_FORMAT_NONE, false, false, TerminalChannel::QMX, "abc"},
    {EOL_FORMAT_WIN, false, true, TerminalChannel::QMX, QByteArray("abc\r\n\0", 6)},
    {EOL_FORMAT_NONE, false, true, TerminalChannel::QMX, QByteArray("abc\0", 4)},
    {99, false, false, TerminalChannel::QMX, "abc"},
    // A waiting read takes the line end but never a 0 byte.
    {EOL_FORMAT_WIN, true, true, TerminalChannel::Semihosting, "abc\r\n"},
    {EOL_FORMAT_UNIX, true, false, TerminalChannel::Semihosting, "abc\n"},
    {EOL_FORMAT_MAC, true, false, TerminalChannel::Semihosting, "abc\r"},
    {EOL_FORMAT_NONE, true, false, TerminalChannel::Semihosting, "abc"},
  };
  for (const RouteCase& c : cases) {
    const TerminalInput input = RouteTerminalInput(QStringLiteral("abc"), c.semihostingWaiting, c.eol, c.zeroTerminate);
    EXPECT_EQ(input.channel, c.channel) << c.eol << c.semihostingWaiting;
    EXPECT_EQ(input.bytes, c.bytes) << c.eol << c.semihostingWaiting << c.zeroTerminate;
    // TerminalQMXBytes knows nothing of a waiting read, so only rows without one can be held
    // against it.
    if (!c.semihostingWaiting)
      EXPECT_EQ(TerminalQMXBytes(QStringLiteral("abc"), c.eol, c.zeroTerminate), c.bytes);
  }
}

struct EchoCase {
  const char* name;
  bool echo;
  QByteArray data;
  // Bytes taken before the write failed: 4 of the 10 in "0123  6789" leave 6 for the notice.
  U32 written;  // all: the write done
  QStringList texts;
};

TEST(TerminalInput, EchoOfQMXWrites)
{
  const U32 all = 0xFFFFFFFF;
  // The first arg fills the count, the second the quoted text. The notice quotes the whole data,
  // not just the rest, with its two spaces as one.
  const QString failure = ">> %1 trailing bytes of %2 could not be written to "
                          "target's QMX buffer.\n";
  const std::vector<EchoCase> cases = {
    {"done, echo off", false, "abc\n", all, {}},
    {"done, echo on: up to the 0 byte", true, QByteArray("abc\n\0", 5), all, {"abc\n"}},
    {"done, nothing written", true, "", all, {}},
    {"failed, echo off", false, "0123  6789", 4, {failure.arg(6).arg("\"0123 6789\"")}},
    {"failed, echo on", true, "0123  6789", 4, {"0123", "\n", failure.arg(6).arg("\"0123 6789\"")}},
    {"failed, none taken", true, "ab", 0, {failure.arg(2).arg("\"ab\"")}},
  };
  for (const EchoCase& c : cases) {
    const auto* data = reinterpret_cast<const U8*>(c.data.constData());
    const U32 count = U32(c.data.size());
    const QStringList texts = c.written == all ? TerminalWriteDoneTexts(c.echo, data, count)
                                               : TerminalWriteFailedTexts(c.echo, data, count, c.written);
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

struct HistoryCase {
  const char* name;
  QStringList entered;
  QString keys;  // U: Up, D: Down
  QStringList recalled;
  QStringList entries;
};

TEST(TerminalInput, HistoryUpAndDown)
{
  QStringList hundredAndOne;
  // The bound is included, so one text more than the history holds is entered and "0" has to go.
  for (int i = 0; i <= CTerminalHistory::MAX_ENTRIES; ++i)
    hundredAndOne << QString::number(i);
  // UUDDUU over one, two, three starts past the end: Up gives three and two, Down gives three and
  // then wraps to one, Up wraps back to three and then gives two.
  const std::vector<HistoryCase> cases = {
    {"empty: nothing recalled", {}, "UD", {"", ""}, {}},
    {"repeats and empty texts are not kept",
     {"one", "two", "two", "", "three"},
     "UUDDUU",
     {"three", "two", "three", "one", "three", "two"},
     {"one", "two", "three"}},
    {"Up wraps to the newest", {"a", "b"}, "UUU", {"b", "a", "b"}, {"a", "b"}},
    {"Down from past the end wraps to the oldest", {"a", "b"}, "D", {"a"}, {"a", "b"}},
    {"the oldest drops past 100", hundredAndOne, "U", {"100"}, hundredAndOne.mid(1)},
  };
  for (const HistoryCase& c : cases) {
    CTerminalHistory history;
    for (const QString& text : c.entered)
      history.Enter(text);
    EXPECT_EQ(history.Index(), c.entries.size()) << c.name << ": past the end";
    QStringList recalled;
    for (QChar key : c.keys)
      recalled << (key == 'U' ? history.Older() : history.Newer());
    EXPECT_EQ(recalled, c.recalled) << c.name;
    // Read after the keys, so this also shows that recalling leaves the entries as they were.
    EXPECT_EQ(history.Entries(), c.entries) << c.name;
  }
}

}  // namespace
