// The console's text ring without a window: what is kept, cut and dropped,
// and posting from several threads at once.
#include "commands/ConsoleText.h"

#include "core/GuiThread.h"

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_wakes{0};
std::atomic<bool> g_wokenOffGui{false};

void CountWake()
{
  ++g_wakes;
  if (!IsGuiThread())
    g_wokenOffGui = true;
}

class ConsoleTextRing : public testing::Test {
protected:
  static void SetUpTestSuite() { RecordGuiThread(); }
  void SetUp() override
  {
    CConsoleText::SetWindowWake(CountWake);
    CConsoleText::ResetRing();
    g_wakes = 0;
  }
  void TearDown() override { CConsoleText::SetWindowWake(nullptr); }

  static std::vector<ConsoleText> TakeAll()
  {
    std::vector<ConsoleText> entries;
    ConsoleText entry;
    while (CConsoleText::TakeEntry(entry))
      entries.push_back(entry);
    return entries;
  }
};

TEST_F(ConsoleTextRing, KeepsTheFirstThousandTextsOfAFullRing)
{
  for (int i = 0; i < 1200; ++i)
    CConsoleText::PostText(QString::number(i), Qt::black, 0);
  const std::vector<ConsoleText> entries = TakeAll();
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(entries.front().text, "0");
  EXPECT_EQ(entries.back().text, "999");
  EXPECT_EQ(g_wakes, 1000) << "every kept text wakes the window";
  CConsoleText::PostText("after", Qt::black, 0);
  ASSERT_EQ(TakeAll().size(), 1u) << "a drained ring takes texts again";
}

struct CutCase {
  QString text;
  int chars;  // characters kept
  U32 lines;
};

class ConsoleTextCut : public ConsoleTextRing, public testing::WithParamInterface<CutCase> {};

TEST_P(ConsoleTextCut, CutsAtOneThousandBytesAndCountsLines)
{
  const CutCase& c = GetParam();
  CConsoleText::PostText(c.text, QColor(1, 2, 3), 1);
  const std::vector<ConsoleText> entries = TakeAll();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, c.text.left(c.chars));
  EXPECT_EQ(entries[0].lineCount, c.lines);
  EXPECT_TRUE(entries[0].monospace);
  EXPECT_TRUE(entries[0].newParagraph);
  EXPECT_EQ(entries[0].colour, QColor(1, 2, 3));
}

INSTANTIATE_TEST_SUITE_P(Texts, ConsoleTextCut,
                         testing::Values(CutCase{QString(1500, 'x'), 1000, 1}, CutCase{"a\nb\nc", 5, 3},
                                         CutCase{QString(1000, 'y'), 1000, 1},
                                         // 999 one-byte characters, then two-byte ones: the
                                         // first two-byte character would end past byte 1,000.
                                         CutCase{QString(999, 'z') + QString(10, QChar(0xE9)), 999, 1},
                                         CutCase{QString(998, 'z') + QString(10, QChar(0xE9)), 999, 1},
                                         CutCase{QString(500, '\n'), 500, 501}));

TEST_F(ConsoleTextRing, EmptyTextsAreIgnored)
{
  CConsoleText::PostText(QString(), Qt::black, 0);
  CConsoleText::PostText("", Qt::black, 0);
  EXPECT_TRUE(TakeAll().empty());
  EXPECT_EQ(g_wakes, 0);
}

// Four threads post at once while the ring has room for all: nothing is
// lost, each thread's texts keep their order, and the window is woken only
// on the GUI thread (here: by nobody, as no event loop runs the queued call).
TEST_F(ConsoleTextRing, FourThreadsPostingLoseNothing)
{
  constexpr int kThreads = 4;
  constexpr int kPerThread = 240;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i)
        CConsoleText::PostText(QString("%1 %2").arg(t).arg(i), Qt::black, 0);
    });
  for (std::thread& thread : threads)
    thread.join();
  const std::vector<ConsoleText> entries = TakeAll();
  ASSERT_EQ(entries.size(), size_t(kThreads * kPerThread));
  int next[kThreads] = {};
  for (const ConsoleText& e : entries) {
    const QStringList parts = e.text.split(' ');
    const int t = parts[0].toInt();
    EXPECT_EQ(parts[1].toInt(), next[t]++) << "thread " << t;
  }
  EXPECT_FALSE(g_wokenOffGui);
}

// The GUI thread drains while four threads post eight times what the ring
// holds; a thread posts only while fewer texts than the ring holds wait, so
// none is dropped. Every text posted is taken exactly once, whole, and each
// thread's texts come in order.
TEST_F(ConsoleTextRing, DrainingWhileFourThreadsPost)
{
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  constexpr int kRoom = int(CConsoleText::RING_SIZE);
  std::atomic<int> reserved{0};  // places taken by posters, less the texts taken
  std::atomic<int> posted{0};    // posts returned
  std::atomic<bool> stop{false};
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread && !stop; ++i) {
        for (int n = reserved.load(); !stop && (n >= kRoom || !reserved.compare_exchange_weak(n, n + 1));
             n = reserved.load())
          std::this_thread::yield();
        if (stop)
          break;
        CConsoleText::PostText(QString("%1 %2").arg(t).arg(i), Qt::black, 0);
        ++posted;
      }
      --running;
    });
  int last[kThreads] = {-1, -1, -1, -1};
  std::vector<std::vector<int>> takes(kThreads, std::vector<int>(kPerThread, 0));
  int taken = 0;
  ConsoleText e;
  for (bool done = false; !done && !stop;) {
    done = running == 0;
    // A returned post is in the ring: the read index then holds a text.
    const int returned = posted;
    while (CConsoleText::TakeEntry(e)) {
      ++taken;
      --reserved;
      // Not ASSERT: the posters still run.
      const QStringList parts = e.text.split(' ');
      bool whole = parts.size() == 2;
      const int t = whole ? parts[0].toInt(&whole) : -1;
      const int i = whole ? parts[1].toInt(&whole) : -1;
      if (!whole || t < 0 || t >= kThreads || i < 0 || i >= kPerThread) {
        ADD_FAILURE() << "not a text posted: " << e.text.toStdString();
        continue;
      }
      EXPECT_GT(i, last[t]);
      last[t] = i;
      ++takes[t][i];
    }
    if (taken < returned) {
      ADD_FAILURE() << returned - taken << " texts posted and not given";
      stop = true;
    }
  }
  for (std::thread& thread : threads)
    thread.join();
  ASSERT_FALSE(stop);
  EXPECT_EQ(taken, kThreads * kPerThread);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i)
      ASSERT_EQ(takes[t][i], 1) << "text " << t << " " << i;
  EXPECT_FALSE(g_wokenOffGui);
}

}  // namespace
