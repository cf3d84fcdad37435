/*
 * Prepares what the user types for the target and reports how its writing went. Input becomes
 * Latin-1 bytes with the chosen line end, routed to a waiting semihosting read or to QMX, and a
 * finished or failed QMX write is turned back into lines for the terminal. These functions keep no
 * state; only the history does, as a list and a cursor.
 */
#include "ui/dialogs/model/TerminalInput.h"

#include "core/EnumTable.h"
#include "core/TextUtils.h"

#include <algorithm>

namespace {

// The bytes up to the first 0 byte, as 8-bit characters.
QString TextUpToZero(const U8* data, U32 count)
{
  if (!data)
    return QString();
  const char* text = reinterpret_cast<const char*>(data);
  U32 n = 0;
  while (n < count && text[n] != '\0')
    ++n;
  return QString::fromLatin1(text, int(n));
}

}  // namespace

QByteArray TerminalLineEnd(I64 eolFormat)
{
  switch (eolFormat) {
  case EOL_FORMAT_WIN: return QByteArrayLiteral("\r\n");
  case EOL_FORMAT_UNIX: return QByteArrayLiteral("\n");
  case EOL_FORMAT_MAC: return QByteArrayLiteral("\r");
  default: return QByteArray();
  }
}

QByteArray TerminalQMXBytes(const QString& text, I64 eolFormat, bool zeroTerminate)
{
  // The 0 byte comes last: "ab" with the Windows line end and termination gives 61 62 0D 0A 00.
  QByteArray bytes = text.toLatin1() + TerminalLineEnd(eolFormat);
  if (zeroTerminate)
    bytes.append('\0');
  return bytes;
}

TerminalInput RouteTerminalInput(const QString& text, bool semihostingReadWaiting, I64 eolFormat, bool zeroTerminate)
{
  if (semihostingReadWaiting)
    return {TerminalChannel::Semihosting, text.toLatin1() + TerminalLineEnd(eolFormat)};
  return {TerminalChannel::QMX, TerminalQMXBytes(text, eolFormat, zeroTerminate)};
}

QStringList TerminalWriteDoneTexts(bool echo, const U8* data, U32 count)
{
  if (echo && count > 0 && data)
    return {TextUpToZero(data, count)};
  return {};
}

QStringList TerminalWriteFailedTexts(bool echo, const U8* data, U32 count, U32 written)
{
  QStringList texts;
  if (echo && written > 0 && data) {
    // The clip to count keeps the read inside the buffer.
    texts << QString::fromLatin1(reinterpret_cast<const char*>(data), int(std::min(written, count)));
    texts << QStringLiteral("\n");
  }
  // With count 10 and written 4 the line reports 6; a written above count reports 0 instead of
  // wrapping round.
  texts << QStringLiteral(">> %1 trailing bytes of %2 could not be written to target's QMX buffer.\n")
             .arg(count >= written ? count - written : 0)
             .arg(Quote(TextUpToZero(data, count).simplified()));
  return texts;
}

void CTerminalHistory::Enter(const QString& text)
{
  if (!text.isEmpty() && (m_entries.isEmpty() || m_entries.last() != text)) {
    m_entries << text;
    while (m_entries.size() > MAX_ENTRIES)
      m_entries.removeFirst();
  }
  m_index = m_entries.size();
}

QString CTerminalHistory::Older()
{
  if (m_entries.isEmpty())
    return QString();
  // With three entries and the index at 3, repeated calls give entries 2, 1, 0 and then 2 again.
  m_index = m_index - 1 < 0 ? m_entries.size() - 1 : m_index - 1;
  return m_entries[m_index];
}

QString CTerminalHistory::Newer()
{
  if (m_entries.isEmpty())
    return QString();
  // Right after Enter the index is past the end, so the first call wraps to the oldest entry.
  m_index = m_index + 1 >= m_entries.size() ? 0 : m_index + 1;
  return m_entries[m_index];
}
