// The semihosting service: host services that the target program asks for
// by the ARM semihosting convention while it is halted. Here are the flags
// the halt sequence sets and reads and the entry through which it hands an
// operation over; the operations themselves are not part of this build, so
// every operation is answered as not supported.
#pragma once

#include "core/Types.h"

#include <atomic>

class CSemiHost {
public:
  static CSemiHost* Instance();

  // Answers of PerformOperation.
  enum : U8 {
    kAnswerDone = 0,
    kAnswerOpen = 1,          // the operation waits (for input) and stays open
    kAnswerUnsupported = 2,
    kAnswerDisabled = 3,
    kAnswerNotConnected = 255,
  };

  void SetEnabled(bool enabled) { m_enabled.store(enabled); }
  bool IsEnabled() const { return m_enabled.load(); }
  void SetAutoResume(bool autoResume) { m_autoResume.store(autoResume); }
  bool IsAutoResuming() const { return m_autoResume.load(); }

  // Device thread, inside the halt sequence; result holds the value handed
  // to the target when the answer is neither open, disabled nor not connected.
  U8 PerformOperation(U32 opCode, U64 operandAddr, U64 pc, U32& result);

private:
  CSemiHost() = default;
  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_autoResume{false};
};
