// The watch window's refresh schedule while the target runs: when each item,
// by its key, was last found due, and the clock that says now. An item of
// N Hz is due once more than 1000 / N ms have passed since it last was; an
// item never due before is due at once. Header only: the window keeps one.
#pragma once

#include "core/Types.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <utility>

class CWatchRefreshSchedule {
public:
  // Milliseconds; null: the wall clock.
  using Clock = std::function<I64()>;

  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // Every item due again at once.
  void Forget() { m_lastDue.clear(); }
  I64 Now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

  // Whether the item of the rate is due at now; a due item's time becomes
  // now. Rates of 0 and below are never due.
  bool TakeDue(U32 key, int rateHz, I64 now)
  {
    if (rateHz <= 0)
      return false;
    const U64 period = U64(1000.0 / rateHz);
    // Unsigned: a clock that went back makes every item due.
    if (U64(now - m_lastDue.value(key, 0)) <= period)
      return false;
    m_lastDue.insert(key, now);
    return true;
  }

private:
  Clock m_clock;
  QHash<U32, I64> m_lastDue;
};
