// Copies of the selection in four formats and pastes at the cursor. A copy
// reads the selected lines first and formats them when the read completes;
// every copy also carries the raw bytes, which a paste prefers.
#include "ui/data/MemoryWindow.h"

#include "core/MessageOutput.h"
#include "core/MsgFlags.h"
#include "core/NumberText.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QMimeData>

namespace {

const char kBinaryFormat[] = "application/octet-stream";
const char kTextFormat[] = "text/plain";
// A copy reads this much at most: a selection to the top of the address
// space would otherwise ask for gigabytes.
constexpr U64 kMaxCopyBytes = 1024 * 1024;

void PrintInfo(const QString& text)
{
  OutputMsg(text.toLatin1().constData(), MSG_INFO | MSG_TO_ALL);
}

}  // namespace

void CMemoryWindow::OnActionCopyTriggered()
{
  StartCopy(2);
}

void CMemoryWindow::OnActionCopyHexTriggered()
{
  StartCopy(2);
}

void CMemoryWindow::OnActionCopyTextTriggered()
{
  StartCopy(1);
}

void CMemoryWindow::OnActionCopyBinaryTriggered()
{
  StartCopy(3);
}

void CMemoryWindow::OnActionCopyIntListTriggered()
{
  StartCopy(4);
}

void CMemoryWindow::StartCopy(U32 purpose)
{
  if (m_SelectionBlock.IsEmpty())
    return;
  if (m_SelectionBlock.size > kMaxCopyBytes) {
    qWarning("Copy action could not be performed: selection too large");
    return;
  }
  m_PendingRead.Active = true;
  m_PendingRead.Purpose = purpose;
  m_PendingRead.Zone = m_MemZone;
  m_PendingRead.Block = CMemBlock(m_SelectionBlock.address, m_SelectionBlock.size, QByteArray(), QByteArray());
  RequestRead(m_SelectionBlock.address, m_SelectionBlock.size, GetBytesPerLine());
}

// ---- Formatting the selected lines ----

QStringList CMemoryWindow::SelectedLineColumns(bool hex) const
{
  QStringList columns;
  const U32 b = GetBytesPerLine();
  const U32 w = GetHexColumnWidth();
  if (b == 0)
    return columns;
  const CMemBlock& block = m_SelectionBlock;
  const U64 end = std::min<U64>(block.End(), 0x100000000ull);
  const bool hasData = block.data.size() == int(block.size) && block.state.size() == int(block.size);
  for (U64 line = block.address; line < end; line += b) {
    const bool inside = hasData && line + b <= block.End();
    const U64 offset = line - block.address;
    const QString text = inside ? FormatLine(line, b, reinterpret_cast<const U8*>(block.data.constData()) + offset,
                                             reinterpret_cast<const U8*>(block.state.constData()) + offset, nullptr)
                                : FormatLine(line, b, nullptr, nullptr, nullptr);
    columns << (hex ? text.mid(10, int(w)) : text.mid(int(w) + 12, int(b)));
  }
  return columns;
}

void CMemoryWindow::GetLineSelectionSpan(U32* first, U32* after) const
{
  const U32 b = GetBytesPerLine();
  const U64 lo = std::min(m_SelAnchor, m_SelEnd);
  const U64 hi = std::max(m_SelAnchor, m_SelEnd);
  *first = b ? static_cast<U32>(lo % b) : 0;
  *after = b ? static_cast<U32>(b - 1 - hi % b) : 0;
}

QString CMemoryWindow::FormatSelectionHex() const
{
  QStringList lines = SelectedLineColumns(true);
  if (lines.isEmpty() || m_ItemSize == 0)
    return QString();
  U32 s = 0;
  U32 t = 0;
  GetLineSelectionSpan(&s, &t);
  lines.last().chop(int(t * 2 + t / 8 + t / m_ItemSize));
  lines.first().remove(0, int(s * 2 + s / m_ItemSize + s / 8));
  return lines.join('\n');
}

QString CMemoryWindow::FormatSelectionText() const
{
  QStringList lines = SelectedLineColumns(false);
  if (lines.isEmpty())
    return QString();
  U32 s = 0;
  U32 t = 0;
  GetLineSelectionSpan(&s, &t);
  lines.last().chop(int(t));
  lines.first().remove(0, int(s));
  return lines.join(QString());
}

QByteArray CMemoryWindow::SelectedBytes() const
{
  const U64 lo = std::min(m_SelAnchor, m_SelEnd);
  const CMemBlock& block = m_SelectionBlock;
  if (m_SelSize == 0 || block.data.isEmpty() || lo < block.address || lo + m_SelSize > block.End())
    return QByteArray();
  return block.data.mid(int(lo - block.address), int(m_SelSize));
}

QString CMemoryWindow::FormatCInitializer(const QByteArray& bytes, U32 itemSize, U32 itemsPerLine)
{
  QString text;
  const int n = itemSize ? bytes.size() / int(itemSize) : 0;
  const int k = std::max<int>(1, int(itemsPerLine));
  for (int i = 0; i < n; ++i) {
    U64 value = 0;
    for (U32 j = 0; j < itemSize; ++j)
      value |= U64(U8(bytes.at(i * int(itemSize) + int(j)))) << (8 * j);
    text += QStringLiteral("0x") + QStringLiteral("%1").arg(value, int(2 * itemSize), 16, QLatin1Char('0')).toUpper();
    if ((i + 1) % k == 0)
      text += QLatin1Char('\n');
    else if (i + 1 < n)
      text += QStringLiteral(", ");
  }
  return text;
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

void CMemoryWindow::CopyHexToClipboard()
{
  SetClipboard(FormatSelectionHex(), SelectedBytes());
  PrintInfo(QStringLiteral("Memory selection copied to the clipboard (format=hex)"));
}

void CMemoryWindow::CopyTextToClipboard()
{
  SetClipboard(FormatSelectionText(), SelectedBytes());
  PrintInfo(QStringLiteral("Memory selection copied to the clipboard (format=text)"));
}

void CMemoryWindow::CopyBinaryToClipboard()
{
  const QByteArray bytes = SelectedBytes();
  if (bytes.isEmpty()) {
    qWarning("Copy action could not be performed: no data to copy");
    return;
  }
  SetClipboard(QString(), bytes);
  PrintInfo(QStringLiteral("Memory selection copied to the clipboard (format=binary)"));
}

void CMemoryWindow::CopyCInitializerToClipboard()
{
  const QByteArray bytes = SelectedBytes();
  if (bytes.isEmpty()) {
    qWarning("Copy action could not be performed: no data to copy");
    return;
  }
  if (m_ItemSize == 0 || m_ItemSize > 8) {
    qWarning("Copy action could not performed: invalid item size");
    return;
  }
  SetClipboard(FormatCInitializer(bytes, m_ItemSize, GetBytesPerLine() / m_ItemSize), bytes);
  PrintInfo(QStringLiteral("Memory selection copied to the clipboard (format=hex as C initializer)"));
}

// ---- Paste ----

void CMemoryWindow::OnKeyPastePressed()
{
  OnActionPasteTriggered();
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
