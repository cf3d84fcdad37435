// The terminal's input line: Return hands the text to the channels
// (ui/dialogs/model/TerminalChannels.h), which send it to a waiting
// semihosting read or to QMX; Up and Down recall earlier entries. The QMX
// write's completions go to the channels, which echo or report them.
#include "ui/dialogs/TerminalWindow.h"

#include "ui/dialogs/model/TerminalChannels.h"

#include <QKeyEvent>
#include <QLineEdit>

void CTerminalWindow::OnInputFieldKeyPressed(QKeyEvent* event)
{
  if (!event)
    return;
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    const QString text = lineEdit->text();
    m_history.Enter(text);
    emit TextEntered(text);
    lineEdit->clear();
    return;
  }
  if ((key != Qt::Key_Up && key != Qt::Key_Down) || m_history.Entries().isEmpty())
    return;
  lineEdit->setText(key == Qt::Key_Down ? m_history.Newer() : m_history.Older());
}

void CTerminalWindow::OnTextEntered(QString text)
{
  m_channels->SendInput(text);
}

void CTerminalWindow::SendQMX(const QString& text)
{
  m_channels->SendQMX(text);
}

void CTerminalWindow::OnDeviceWriteQMXDone(U32, U32 count, U8* data)
{
  m_channels->OnWriteQMXDone(count, data);
}

void CTerminalWindow::OnDeviceWriteQMXFailed(U32, U32 count, U32 written, U8* data)
{
  m_channels->OnWriteQMXFailed(count, written, data);
}
