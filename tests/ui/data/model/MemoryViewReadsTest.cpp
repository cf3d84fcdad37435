// The reads the memory view asks for as it moves, the answers it takes and
// drops, the change ages of its bytes and its saves, without a window or a
// target: the test answers each read.
#include "tests/ui/data/model/MemoryViewTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace memory_view_test {
namespace {

std::string ReadsText(const std::vector<Read>& reads)
{
  std::string text;
  for (const Read& read : reads)
    text +=
      (text.empty() ? "" : " ") + QString::number(read.address, 16).toStdString() + "+" + std::to_string(read.size);
  return text;
}

// From a view of 8 lines of 16 bytes at 0x1000: the reads each move asks
// for (only the lines uncovered by a short scroll), and where the view
// stands once they are answered.
TEST(MemoryViewReads, MovesAskForTheReadsOfWhatTheyUncover)
{
  using Move = std::function<void(CMemoryView&)>;
  const struct {
    const char* what;
    Move move;
    const char* reads;
    U32 viewAfterAnswers;
  } cases[] = {
    {"Go To", [](CMemoryView& v) { v.ShowAddress(0x3000, true, false); }, "3000+128", 0x3000},
    {"a line down", [](CMemoryView& v) { v.ScrollLines(-1); }, "1080+16", 0x1010},
    {"three lines down", [](CMemoryView& v) { v.ScrollLines(-3); }, "1080+48", 0x1030},
    {"a line up", [](CMemoryView& v) { v.ScrollLines(1); }, "ff0+16", 0xFF0},
    {"more lines than shown", [](CMemoryView& v) { v.ScrollLines(-20); }, "1140+128", 0x1140},
    {"page down", [](CMemoryView& v) { v.PageDown(); }, "1070+128", 0x1070},
    {"page up", [](CMemoryView& v) { v.PageUp(); }, "f90+128", 0xF90},
    {"a refresh", [](CMemoryView& v) { v.RefreshView(); }, "1000+128", 0x1000},
    {"an item size that keeps the line", [](CMemoryView& v) { v.SetItemSize(4); }, "", 0x1000},
    {"past the top of the address space", [](CMemoryView& v) { v.ShowAddress(0xFFFFFFF0, true, false); },
     "ffffff80+128", 0xFFFFFF80},
    {"a line down at the top",
     [](CMemoryView& v) {
       v.ShowAddress(0xFFFFFF80, false, false);
       v.ScrollLines(-1);
     },
     "ffffff80+128 ffffff80+128", 0xFFFFFF80},
  };
  for (const auto& c : cases) {
    TestView t;
    t.ShowRead(0x1000, 0);
    c.move(t.view);
    const std::vector<Read> reads = t.TakeReads();
    EXPECT_EQ(ReadsText(reads), c.reads) << c.what;
    for (const Read& read : reads)
      t.Answer(read.address, read.size, 0x30);
    EXPECT_EQ(t.view.GetViewBlock().address, c.viewAfterAnswers) << c.what;
    EXPECT_EQ(t.view.GetPendingScrollLines(), 0) << c.what;
    EXPECT_FALSE(t.view.IsReadPending()) << c.what;
  }
}

// An update (a show's, a resize's) arriving while a scroll's read is on its
// way: the scroll is no new address, so the update reads nothing and the
// answer moves the view; when the device dropped that read (a halt or a step
// does), the update shows the scroll's place anew (its show and its refresh
// ask for the same read, which the data manager sends once).
TEST(MemoryViewReads, AnUpdateDuringAScrollWaitsForItsRead)
{
  const struct {
    const char* what;
    int lines;
    bool readDropped;
    const char* reads;
    U32 viewAfterAnswers;
  } cases[] = {
    {"a line down", -1, false, "1080+16", 0x1010},
    {"three lines down", -3, false, "1080+48", 0x1030},
    {"a line up", 1, false, "ff0+16", 0xFF0},
    {"a line down, its read dropped", -1, true, "1080+16 1010+128 1010+128", 0x1010},
    {"a line up, its read dropped", 1, true, "ff0+16 ff0+128 ff0+128", 0xFF0},
  };
  for (const auto& c : cases) {
    TestView t;
    t.ShowRead(0x1000, 0);
    t.view.ScrollLines(c.lines);
    t.readsOutstanding = !c.readDropped;
    t.view.Update();
    const std::vector<Read> reads = t.TakeReads();
    EXPECT_EQ(ReadsText(reads), c.reads) << c.what;
    // Only the reads the device still owes are answered.
    for (size_t i = c.readDropped ? 1 : 0; i < reads.size(); ++i)
      t.Answer(reads[i].address, reads[i].size, 0x30);
    EXPECT_EQ(t.view.GetViewBlock().address, c.viewAfterAnswers) << c.what;
    EXPECT_EQ(t.view.GetViewBlock().state, QByteArray(128, '\0')) << c.what;
    EXPECT_EQ(t.view.GetPendingScrollLines(), 0) << c.what;
    EXPECT_FALSE(t.view.IsReadPending()) << c.what;
  }
}

// Which answers fill the view: a newer move supersedes the reads before it
// unless their answers still overlap the view; another zone's answers and
// a scroll whose read was never asked are dropped.
TEST(MemoryViewReads, SupersededAnswersAreDropped)
{
  using Step = std::function<void(TestView&)>;
  const struct {
    const char* what;
    Step before;
    Read answer;
    const char* zone;
    bool taken;
    U32 viewAddress;
  } cases[] = {
    {"the view's own answer", [](TestView&) {}, {0x1000, 128}, "", true, 0x1000},
    {"an earlier Go To's answer",
     [](TestView& t) { t.view.ShowAddress(0x3000, true, false); },
     {0x1000, 128},
     "",
     false,
     0x3000},
    {"the newer Go To's answer",
     [](TestView& t) { t.view.ShowAddress(0x3000, true, false); },
     {0x3000, 128},
     "",
     true,
     0x3000},
    {"an answer overlapping the view",
     [](TestView& t) { t.view.ShowAddress(0x1040, true, false); },
     {0x1000, 128},
     "",
     true,
     0x1040},
    {"another zone's answer", [](TestView&) {}, {0x1000, 128}, "AHB-AP", false, 0x1000},
    {"the answer of a scroll never asked for",
     [](TestView& t) {
       t.readsAllowed = false;
       t.view.ScrollLines(-1);
     },
     {0x1080, 16},
     "",
     false,
     0x1000},
    {"a scroll's answer after a Go To",
     [](TestView& t) {
       t.view.ScrollLines(-1);
       t.view.ShowAddress(0x3000, true, false);
     },
     {0x1080, 16},
     "",
     false,
     0x3000},
  };
  for (const auto& c : cases) {
    TestView t;
    t.ShowRead(0x1000, 0);
    c.before(t);
    const QByteArray before = t.view.GetViewBlock().data;
    EXPECT_EQ(t.Answer(c.answer.address, c.answer.size, 0x30, c.zone), c.taken) << c.what;
    EXPECT_EQ(t.view.GetViewBlock().address, c.viewAddress) << c.what;
    if (!c.taken) {
      EXPECT_EQ(t.view.GetViewBlock().data, before) << c.what;
      EXPECT_EQ(t.view.GetPendingScrollLines(), 0) << c.what;
    }
  }
  // Typed bytes not yet written stay on screen whatever an answer holds.
  TestView t;
  t.ShowRead(0x1000, 0);
  t.view.AddPendingWrite(CMemBlock(0x1004, 1, QByteArray("\x7E", 1), QByteArray(1, '\0')));
  t.Answer(0x1000, 128, 0x30);
  EXPECT_EQ(U8(t.view.GetViewBlock().data.at(4)), 0x7E);
  EXPECT_EQ(t.view.TakePendingWrites().size(), 1);
  EXPECT_TRUE(t.view.GetPendingWrites().isEmpty());
}

// Change ages as sequences of reads and events: level 1 for a byte that
// changed between two reads, one more each step, gone once painted past 3.
TEST(MemoryViewMarks, ChangeAgesFollowReadsAndEvents)
{
  auto answerWithChange = [](TestView& t, int offset) {
    QByteArray data = TestView::Bytes(128, 0);
    data[offset] = char(0xEE);
    const QByteArray states(128, '\0');
    t.view.ApplyRead(0x1000, 128, QString(), reinterpret_cast<const U8*>(data.constData()),
                     reinterpret_cast<const U8*>(states.constData()), false);
  };
  using Step = std::function<void(TestView&)>;
  const Step change = [&](TestView& t) { answerWithChange(t, 5); };
  const Step age = [](TestView& t) { t.view.AgeChangeMarks(); };
  const Step paint = [](TestView& t) { t.view.PruneChangeMarks(); };
  const struct {
    const char* what;
    std::vector<Step> steps;
    QHash<U32, U8> marks;
  } cases[] = {
    {"a changed byte", {change}, {{0x1005, 1}}},
    {"one step", {change, age}, {{0x1005, 2}}},
    {"two steps, painted", {change, age, age, paint}, {{0x1005, 3}}},
    {"three steps, painted", {change, age, age, age, paint}, {}},
    {"aged without a paint", {change, age, age, age, age, age, age}, {{0x1005, 5}}},
    {"a resume in mode 0", {change, [](TestView& t) { t.view.OnResumed(true, 0); }}, {}},
    {"a resume in mode 1", {change, [](TestView& t) { t.view.OnResumed(true, 1); }}, {{0x1005, 1}}},
    {"a reset", {change, [](TestView& t) { t.view.OnReset(); }}, {}},
    {"a run to a symbol", {[](TestView& t) { t.view.SkipNextChangeMarks(); }, change}, {}},
    {"and the read after it",
     {[](TestView& t) { t.view.SkipNextChangeMarks(); }, change, [&](TestView& t) { answerWithChange(t, 6); }},
     {{0x1005, 1}, {0x1006, 1}}},
    {"another zone", {change, [](TestView& t) { t.view.SetZone("AHB-AP"); }}, {}},
    {"a write outside the view", {[](TestView& t) { t.view.MarkWrite(0x2000, 2); }}, {{0x2000, 1}, {0x2001, 1}}},
    {"a write inside it", {[](TestView& t) { t.view.MarkWrite(0x1000, 2); }}, {}},
    {"a fill", {[](TestView& t) { t.view.MarkWrite(0x2000, 34); }}, {}},
  };
  for (const auto& c : cases) {
    TestView t;
    t.ShowRead(0x1000, 0);
    for (const Step& step : c.steps)
      step(t);
    EXPECT_EQ(t.view.GetChangeMarks(), c.marks) << c.what;
  }
  // A marked byte's item is coloured at its level in both columns.
  TestView t;
  t.ShowRead(0x1000, 0);
  answerWithChange(t, 5);
  std::vector<MemoryLineRun> runs;
  t.view.FormatShownLine(0, &runs);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].column, 25u);
  EXPECT_EQ(runs[0].length, 2u);
  EXPECT_EQ(runs[1].column, 65u);
  EXPECT_EQ(runs[1].level, 1u);
}

// A save waits for its own read: a byte that could not be read names
// itself and writes no file; a failed read names the save's file.
TEST(MemoryViewSaves, SavesCompleteOnTheirOwnReads)
{
  TestView t;
  t.view.AddSave("a.bin", 0x1000, 8, QString());
  t.view.AddSave("b.bin", 0x2000, 4, "AHB-AP");
  const U8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  U8 states[8] = {};
  MemorySaveResult result;
  EXPECT_FALSE(t.view.CompleteSave(0x1000, 8, "AHB-AP", data, states, &result));
  EXPECT_FALSE(t.view.CompleteSave(0x1000, 4, QString(), data, states, &result));
  states[3] = MEM_BYTE_READ_FAILED;
  ASSERT_TRUE(t.view.CompleteSave(0x1000, 8, QString(), data, states, &result));
  EXPECT_EQ(result.path, "a.bin");
  EXPECT_EQ(result.unreadAddress, 0x1003);
  EXPECT_FALSE(t.view.CompleteSave(0x1000, 8, QString(), data, states, &result));
  QString path;
  EXPECT_FALSE(t.view.FailSave(0x2000, 4, QString(), &path));
  ASSERT_TRUE(t.view.FailSave(0x2000, 4, "AHB-AP", &path));
  EXPECT_EQ(path, "b.bin");
  t.view.AddSave("c.bin", 0x3000, 4, QString());
  states[3] = MEM_BYTE_READ;
  ASSERT_TRUE(t.view.CompleteSave(0x3000, 4, QString(), data, states, &result));
  EXPECT_EQ(result.unreadAddress, -1);
}

}  // namespace
}  // namespace memory_view_test
