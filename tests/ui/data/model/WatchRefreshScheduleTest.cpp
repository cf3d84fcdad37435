// The watch window's refresh schedule on an injected clock: which item is
// due at which time for each rate, as sequences of looks at the schedule.
#include "ui/data/model/WatchRefreshSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One call of TakeDue and its expected answer. Times are in milliseconds, and a due look also
// records its time for the key, so the order of looks matters.
struct Look {
  I64 now;
  U32 key;
  int rateHz;
  bool due;
};

struct ScheduleCase {
  const char* name;
  std::vector<Look> looks;
};

TEST(WatchRefreshSchedule, DueTimesPerRate)
{
  // The period is 1000 / rateHz and must be exceeded, not just reached: at 5 Hz a look due at 1000
  // makes 1200 too early and 1201 due, and the next period counts from 1201. A key never seen
  // behaves as if last due at 0, hence false at 1000 for 1 Hz.
  const std::vector<ScheduleCase> cases = {
    {"1 Hz: due first, then once more than 1000 ms passed",
     {{5000, 1, 1, true}, {5999, 1, 1, false}, {6000, 1, 1, false}, {6001, 1, 1, true}, {6500, 1, 1, false}}},
    {"5 Hz: every 200 ms", {{1000, 1, 5, true}, {1200, 1, 5, false}, {1201, 1, 5, true}, {1402, 1, 5, true}}},
    {"2 Hz: 500 ms", {{1000, 1, 2, true}, {1500, 1, 2, false}, {1501, 1, 2, true}}},
    {"off and negative rates are never due", {{1000, 1, 0, false}, {9000, 1, -1, false}, {9000, 1, 1, true}}},
    {"each key keeps its own time",
     {{1000, 1, 5, true}, {1100, 2, 5, true}, {1201, 1, 5, true}, {1201, 2, 5, false}, {1301, 2, 5, true}}},
    {"a look that is not due leaves the time", {{5000, 1, 1, true}, {5500, 1, 1, false}, {6001, 1, 1, true}}},
    {"a clock that went back makes the item due", {{5000, 1, 1, true}, {4000, 1, 1, true}}},
    {"never seen is due at a time past the period only", {{1000, 1, 1, false}, {1001, 1, 1, true}}},
  };
  for (const ScheduleCase& c : cases) {
    // A new schedule for each case, or key 1 would keep its time from the case before.
    CWatchRefreshSchedule schedule;
    for (const Look& look : c.looks)
      EXPECT_EQ(schedule.TakeDue(look.key, look.rateHz, look.now), look.due)
        << c.name << " at " << look.now << " key " << look.key;
  }
}

TEST(WatchRefreshSchedule, InjectedClockAndForget)
{
  I64 now = 10000;
  CWatchRefreshSchedule schedule;
  schedule.SetClock([&now] { return now; });
  EXPECT_EQ(schedule.Now(), 10000);
  EXPECT_TRUE(schedule.TakeDue(7, 1, schedule.Now()));
  now += 500;
  EXPECT_FALSE(schedule.TakeDue(7, 1, schedule.Now()));
  schedule.Forget();
  EXPECT_TRUE(schedule.TakeDue(7, 1, schedule.Now())) << "forgotten: due at once";
  // A null clock brings back the real one; the injected lambda would still answer exactly 10500
  // and fail the check.
  schedule.SetClock(nullptr);
  EXPECT_GT(schedule.Now(), 10500) << "the wall clock";
}

}  // namespace
