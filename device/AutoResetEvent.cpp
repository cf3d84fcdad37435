/*
 * A flag under a mutex carries the signal; the released waiter clears it before unlocking, so
 * repeated Sets without a Wait release only one waiter.
 */
#include "device/AutoResetEvent.h"

#include <chrono>

void CAutoResetEvent::Set()
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signalled = true;
  }
  m_changed.notify_one();
}

bool CAutoResetEvent::Wait(U32 timeoutMs)
{
  std::unique_lock<std::mutex> guard(m_lock);
  auto signalled = [this] { return m_signalled; };
  if (timeoutMs == kInfinite)
    m_changed.wait(guard, signalled);
  else if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), signalled))
    return false;
  m_signalled = false;
  return true;
}
