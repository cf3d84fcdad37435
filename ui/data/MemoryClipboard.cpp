/*
 * Puts a memory selection on the system clipboard as text and raw bytes, and reads one back.
 * MemoryPasteFormat picks the format whose data MemoryClipboardBytes then returns.
 */
#include "ui/data/MemoryClipboard.h"

#include "core/MessageOutput.h"
#include "core/MsgFlags.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QMimeData>

namespace {

const char kBinaryFormat[] = "application/octet-stream";
const char kTextFormat[] = "text/plain";

}  // namespace

void SetMemoryClipboard(const QString& text, const QByteArray& bytes, const char* formatName)
{
  auto* mime = new QMimeData;
  // An empty but non-null text is still offered as text.
  if (!text.isNull())
    mime->setText(text);
  if (!bytes.isEmpty())
    mime->setData(QLatin1String(kBinaryFormat), bytes);
  // The clipboard takes ownership of the mime object, so it is not deleted here.
  QApplication::clipboard()->setMimeData(mime);
  const QString message =
    QStringLiteral("Memory selection copied to the clipboard (format=%1)").arg(QLatin1String(formatName));
  OutputMsg(message.toLatin1().constData(), MSG_INFO | MSG_TO_ALL);
}

QString MemoryPasteFormat()
{
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime)
    return QString();
  // The order is the preference: when both formats are present, the raw bytes win.
  for (const char* format : {kBinaryFormat, kTextFormat})
    if (mime->hasFormat(QLatin1String(format)))
      return QLatin1String(format);
  qWarning("Cannot paste clipboard contents: unsupported content type");
  return QString();
}

QByteArray MemoryClipboardBytes(const QString& format)
{
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  return mime ? mime->data(format) : QByteArray();
}
