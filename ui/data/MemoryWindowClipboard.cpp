// Copies of the selection in four formats and pastes at the cursor. The
// view reads the selected lines and formats them; the clipboard carries
// the raw bytes too, which a paste prefers.
#include "ui/data/MemoryWindow.h"

#include "ui/data/MemoryClipboard.h"

#include <QDebug>

void CMemoryWindow::StartCopy(MemoryCopyFormat format)
{
  QString error;
  if (!View().StartCopy(format, &error) && !error.isEmpty())
    qWarning().noquote() << error;
}

void CMemoryWindow::CompleteCopy(MemoryCopyFormat format)
{
  const MemoryClipboardCopy copy = View().ClipboardCopy(format);
  if (!copy.name) {
    qWarning("Copy action could not be performed: no data to copy");
    return;
  }
  SetMemoryClipboard(copy.text, copy.bytes, copy.name);
}

void CMemoryWindow::OnActionPasteTriggered()
{
  const QString format = MemoryPasteFormat();
  if (!format.isEmpty())
    PasteMimeData(format);
}

void CMemoryWindow::PasteMimeData(const QString& format)
{
  const QByteArray data = MemoryClipboardBytes(format);
  if (data.isEmpty())
    return;
  WriteBytes(static_cast<U32>(AlignToItem(GetCursorAddr())), static_cast<U32>(data.size()),
             reinterpret_cast<const U8*>(data.constData()), GetBytesPerLine(), static_cast<U8>(GetAccessWidth()),
             GetMemZone());
}
