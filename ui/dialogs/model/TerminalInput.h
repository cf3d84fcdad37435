// The terminal's input without its window: the line end of each end-of-line
// mode, where typed input goes and as which bytes, what a QMX write's
// completion adds to the text, and the input line's history.
#pragma once

#include "core/Types.h"
#include "ui/dialogs/model/TerminalChannelRules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The line end of an EOL_FORMATS value (PREF_TERMINAL_EOL_FORMAT); none for
// EOL_FORMAT_NONE and unknown values.
QByteArray TerminalLineEnd(I64 eolFormat);

struct TerminalInput {
  TerminalChannel channel;
  QByteArray bytes;
};
// A waiting semihosting read takes the text with its line end, so that the
// target's fgets or scanf ends its line; else QMX takes it, with a 0 byte
// after the line end when zeroTerminate.
TerminalInput RouteTerminalInput(const QString& text, bool semihostingReadWaiting, I64 eolFormat, bool zeroTerminate);
// The bytes a QMX send writes.
QByteArray TerminalQMXBytes(const QString& text, I64 eolFormat, bool zeroTerminate);

// The texts, added one by one, of a QMX write the probe took whole: with echo
// the bytes up to the first 0.
QStringList TerminalWriteDoneTexts(bool echo, const U8* data, U32 count);
// The texts of a QMX write the probe took written of count bytes of: with echo
// what it took and a line end, then the failure line quoting the input.
QStringList TerminalWriteFailedTexts(bool echo, const U8* data, U32 count, U32 written);

// Entered texts, newest last, and the index Up and Down move.
class CTerminalHistory {
public:
  enum : int { MAX_ENTRIES = 100 };
  // Each new text unlike the newest entry is kept, the oldest dropped past
  // MAX_ENTRIES; the index then stands past the end, so that Up recalls the
  // newest.
  void Enter(const QString& text);
  // The entry Up (older) or Down (newer) recalls, wrapping at either end;
  // empty without entries.
  QString Older();
  QString Newer();
  const QStringList& Entries() const { return m_entries; }
  int Index() const { return m_index; }

private:
  QStringList m_entries;
  int m_index = 0;
};
