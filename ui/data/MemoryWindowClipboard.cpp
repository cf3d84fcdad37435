// Copies of the selection in four formats and pastes at the cursor. The
// view reads the selected lines and formats them; every copy also carries
// the raw bytes, which a paste prefers.
#include "ui/data/MemoryWindow.h"

#include "core/MessageOutput.h"
#include "core/MsgFlags.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QMimeData>

namespace {

const char kBinaryFormat[] = "application/octet-stream";
const char kTextFormat[] = "text/plain";

void PrintInfo(const char* format)
{
  const QString text =
    QStringLiteral("Memory selection copied to the clipboard (format=%1)").arg(QLatin1String(format));
  OutputMsg(text.toLatin1().constData(), MSG_INFO | MSG_TO_ALL);
}

}  // namespace

void CMemoryWindow::OnActionCopyTriggered()
{
  StartCopy(MemoryCopyFormat::Hex);
}

void CMemoryWindow::OnActionCopyHexTriggered()
{
  StartCopy(MemoryCopyFormat::Hex);
}

void CMemoryWindow::OnActionCopyTextTriggered()
{
  StartCopy(MemoryCopyFormat::Text);
}

void CMemoryWindow::OnActionCopyBinaryTriggered()
{
  StartCopy(MemoryCopyFormat::Binary);
}

void CMemoryWindow::OnActionCopyIntListTriggered()
{
  StartCopy(MemoryCopyFormat::CInitializer);
}

void CMemoryWindow::StartCopy(MemoryCopyFormat format)
{
  QString error;
  if (!View().StartCopy(format, &error) && !error.isEmpty())
    qWarning().noquote() << error;
}

// Every copy carries the raw bytes too: a paste here writes them, not
// the characters of their text.
void CMemoryWindow::SetClipboard(const QString& text, const QByteArray& bytes)
{
  auto* mime = new QMimeData;
  if (!text.isNull())
    mime->setText(text);
  if (!bytes.isEmpty())
    mime->setData(QLatin1String(kBinaryFormat), bytes);
  QApplication::clipboard()->setMimeData(mime);
}

void CMemoryWindow::CompleteCopy(MemoryCopyFormat format)
{
  const CMemoryView& view = View();
  const QByteArray bytes = view.GetSelectedBytes();
  switch (format) {
  case MemoryCopyFormat::Text:
    SetClipboard(view.FormatSelectionText(), bytes);
    return PrintInfo("text");
  case MemoryCopyFormat::Hex:
    SetClipboard(view.FormatSelectionHex(), bytes);
    return PrintInfo("hex");
  default:
    break;
  }
  if (bytes.isEmpty()) {
    qWarning("Copy action could not be performed: no data to copy");
  } else if (format == MemoryCopyFormat::Binary) {
    SetClipboard(QString(), bytes);
    PrintInfo("binary");
  } else {
    SetClipboard(FormatCInitializer(bytes, GetItemSize(), GetBytesPerLine() / GetItemSize()), bytes);
    PrintInfo("hex as C initializer");
  }
}

void CMemoryWindow::OnActionPasteTriggered()
{
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime)
    return;
  if (mime->hasFormat(QLatin1String(kBinaryFormat)))
    PasteMimeData(QLatin1String(kBinaryFormat));
  else if (mime->hasFormat(QLatin1String(kTextFormat)))
    PasteMimeData(QLatin1String(kTextFormat));
  else
    qWarning("Cannot paste clipboard contents: unsupported content type");
}
