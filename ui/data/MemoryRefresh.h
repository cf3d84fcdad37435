// The memory window's periodic refresh: a timer at the interval the refresh
// box chose (none: off), running only while the target runs. Each tick is
// the window's to handle (marks age, the view is read again). A halt, step,
// reset or connect stops it until the next resume.
#pragma once

#include <functional>

class CTimer;
class QObject;

class CMemoryRefresh {
public:
  // The timer is the owner's child and calls tick.
  CMemoryRefresh(QObject* owner, std::function<void()> tick);

  // Below 1 ms: off.
  void SetInterval(int ms);
  int GetInterval() const;
  // The interval while the timer runs, else 0: what the title shows.
  int GetRunningInterval() const;
  // A resume: the timer starts when the window shows memory and an interval is set.
  void OnResumed(bool showing);
  void Stop();
  bool IsTargetRunning() const { return m_targetRunning; }
  // A read during the refresh: its changes age as the refresh's.
  bool IsPeriodic() const;

private:
  CTimer* m_timer;
  bool m_targetRunning = false;
};
