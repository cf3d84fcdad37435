// A wake-up event that resets itself when a waiter takes it: Set wakes one
// waiter, or the next one when nobody waits. Our replacement for the
// platform's auto-reset event object.
#pragma once

#include "core/Types.h"

#include <condition_variable>
#include <mutex>

class CAutoResetEvent {
public:
  static constexpr U32 kInfinite = 0xFFFFFFFF;

  void Set();
  // True when the event was set (and is now reset), false on time-out.
  bool Wait(U32 timeoutMs = kInfinite);

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_signalled = false;
};
