/*
 * Turns a channel read into text, recognises the stop at a cleared reset and counts idle polls;
 * only the idle counter keeps state between calls.
 */
#include "ui/dialogs/model/TerminalChannelRules.h"

#include <QByteArray>

#include <algorithm>

QString TerminalReadText(TerminalChannel channel, const U8* data, U32 size, U32 count)
{
  const U32 n = std::min(count, size);
  if (n == 0 || !data)
    return QString();
  QByteArray bytes(reinterpret_cast<const char*>(data), int(n));
  if (channel == TerminalChannel::QMX)
    bytes.replace('\0', QByteArray());
  return QString::fromLatin1(bytes.constData(), bytes.size());
}

bool IsAtClearedResetStop(bool clearOnReset, bool halted, U32 pc, U32 resetPC)
{
  return clearOnReset && halted && pc == resetPC;
}

bool CTerminalIdleTicks::Tick(bool halted, bool readAny)
{
  // A running target's tick leaves the count as it stands and never stops the polling.
  if (!halted)
    return false;
  if (readAny) {
    m_ticks = 0;
    return false;
  }
  if (++m_ticks < TICKS_TO_STOP)
    return false;
  m_ticks = 0;
  return true;
}
