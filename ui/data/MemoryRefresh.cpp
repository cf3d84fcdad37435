/*
 * Drives a periodic callback that needs both a positive interval and a running target. SetInterval
 * and OnResumed may come in either order, as each starts the timer once the other's condition
 * holds.
 */
#include "ui/data/MemoryRefresh.h"

#include "ui/framework/Timer.h"

CMemoryRefresh::CMemoryRefresh(QObject* owner, std::function<void()> tick) : m_timer(new CTimer(owner))
{
  m_timer->setInterval(0);
  QObject::connect(m_timer, &QTimer::timeout, owner, std::move(tick));
}

void CMemoryRefresh::SetInterval(int ms)
{
  if (ms < 1) {
    // Interval 0 stands for off, and OnResumed tests it before starting.
    m_timer->setInterval(0);
    m_timer->stop();
    return;
  }
  m_timer->setInterval(ms);
  if (m_targetRunning)
    m_timer->start();
}

int CMemoryRefresh::GetInterval() const
{
  return m_timer->interval();
}

int CMemoryRefresh::GetRunningInterval() const
{
  return m_timer->isActive() ? m_timer->interval() : 0;
}

void CMemoryRefresh::OnResumed(bool showing)
{
  m_targetRunning = true;
  if (showing && m_timer->interval() > 0)
    m_timer->start();
}

void CMemoryRefresh::Stop()
{
  // The interval is kept, so the next resume can restart at the same rate.
  m_targetRunning = false;
  m_timer->stop();
}

bool CMemoryRefresh::IsPeriodic() const
{
  return m_targetRunning && m_timer->isActive();
}
