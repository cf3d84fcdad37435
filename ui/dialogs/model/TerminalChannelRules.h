// Where the terminal's channel data goes, as plain rules: the text a read of
// SWO or QMX adds, the reads dropped at the stop of a cleared reset, and when
// the polling of a halted target stops.
#pragma once

#include "core/Types.h"

#include <QString>

// The channels between the terminal and the target program.
enum class TerminalChannel { Semihosting, SWO, QMX };

// The text of a channel read: the bytes delivered (count, at most size) as
// 8-bit characters; QMX's 0 bytes carry no text and are left out.
QString TerminalReadText(TerminalChannel channel, const U8* data, U32 size, U32 count);

// Whether data read now belongs to the stop at the last reset and is
// dropped: clear on reset, halted at the reset's PC.
bool IsAtClearedResetStop(bool clearOnReset, bool halted, U32 pc, U32 resetPC);

// The poll timer's stop rule: a halted target's polls that read nothing, five
// in a row, stop it; a read that brings data starts the count again.
class CTerminalIdleTicks {
public:
  enum : int { TICKS_TO_STOP = 5 };
  // One tick; true when polling stops now.
  bool Tick(bool halted, bool readAny);
  int Count() const { return m_ticks; }

private:
  int m_ticks = 0;
};
