// The terminal's input line: Return sends the text to a waiting semihosting
// read or to the QMX channel, Up and Down recall earlier entries; the QMX
// write's completions echo it or report what the probe could not take.
#include "ui/dialogs/TerminalWindow.h"

#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "device/Device.h"
#include "device/SemiHost.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

constexpr int kMaxHistory = 100;

// The line end of PREF_TERMINAL_EOL_FORMAT.
QByteArray LineEnd()
{
  switch (GetPrefValue(PREF_TERMINAL_EOL_FORMAT)) {
  case EOL_FORMAT_WIN: return QByteArrayLiteral("\r\n");
  case EOL_FORMAT_UNIX: return QByteArrayLiteral("\n");
  case EOL_FORMAT_MAC: return QByteArrayLiteral("\r");
  default: return QByteArray();
  }
}

// The bytes up to the first 0 byte, as 8-bit characters.
QString TextUpToZero(const U8* data, U32 count)
{
  const char* text = reinterpret_cast<const char*>(data);
  U32 n = 0;
  while (n < count && text[n] != '\0')
    ++n;
  return QString::fromLatin1(text, int(n));
}

}  // namespace

void CTerminalWindow::OnInputFieldKeyPressed(QKeyEvent* event)
{
  if (!event)
    return;
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    const QString text = lineEdit->text();
    // Each new text unlike the newest entry is kept; the index then stands
    // past the end, so that Up recalls the newest.
    if (!text.isEmpty() && (m_history.isEmpty() || m_history.last() != text)) {
      m_history << text;
      while (m_history.size() > kMaxHistory)
        m_history.removeFirst();
    }
    m_historyIndex = m_history.size();
    emit TextEntered(text);
    lineEdit->clear();
    return;
  }
  if ((key != Qt::Key_Up && key != Qt::Key_Down) || m_history.isEmpty())
    return;
  if (key == Qt::Key_Down)
    m_historyIndex = m_historyIndex + 1 >= m_history.size() ? 0 : m_historyIndex + 1;
  else
    m_historyIndex = m_historyIndex - 1 < 0 ? m_history.size() - 1 : m_historyIndex - 1;
  lineEdit->setText(m_history[m_historyIndex]);
}

void CTerminalWindow::OnTextEntered(QString text)
{
  if (CSemiHost::Instance()->IsInputInProgress()) {
    // With its line end, so that the target's fgets or scanf ends its line.
    const QByteArray line = text.toLatin1() + LineEnd();
    CDevice::Instance()->SetSemihostingInputTextAsync(line.constData());
    return;
  }
  SendQMX(text);
}

void CTerminalWindow::SendQMX(const QString& text)
{
  QByteArray bytes = text.toLatin1() + LineEnd();
  if (GetPrefValue(PREF_TERMINAL_ZERO_TERM_INPUT))
    bytes.append('\0');
  CDevice::Instance()->WriteQMXAsync(U32(bytes.size()), reinterpret_cast<const U8*>(bytes.constData()));
}

QString CTerminalWindow::InputText(const U8* data, U32 count)
{
  return data ? TextUpToZero(data, count) : QString();
}

void CTerminalWindow::OnDeviceWriteQMXDone(U32, U32 count, U8* data)
{
  if (GetPrefValue(PREF_TERMINAL_ECHO_INPUT) && count > 0 && data)
    AddText(TextUpToZero(data, count));
}

void CTerminalWindow::OnDeviceWriteQMXFailed(U32, U32 count, U32 written, U8* data)
{
  if (GetPrefValue(PREF_TERMINAL_ECHO_INPUT) && written > 0 && data) {
    AddText(QString::fromLatin1(reinterpret_cast<const char*>(data), int(std::min(written, count))));
    AddText("\n");
  }
  AddText(QStringLiteral(">> %1 trailing bytes of %2 could not be written to target's QMX buffer.\n")
            .arg(count >= written ? count - written : 0)
            .arg(Quote(InputText(data, count).simplified())));
}
