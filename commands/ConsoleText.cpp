#include "commands/ConsoleText.h"

#include "core/GuiThread.h"
#include "core/ui/Colors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct ConsoleEntry {
  std::atomic<U8> inUse{0};
  U8 newParagraph = 0;
  U8 monospace = 0;
  U32 colour = 0;
  I32 colourIndex = -1;  // -1: the colour field applies
  U32 lineCount = 0;
  char text[CConsoleText::MAX_TEXT_BYTES + 1] = {};
  I64 timeStamp = 0;
};

ConsoleEntry g_ring[CConsoleText::RING_SIZE];
U32 g_writeIndex = 0;
U32 g_readIndex = 0;
// Two posting threads must not take the same entry; the in-use byte hands an
// entry over to the GUI thread, which clears it after copying.
std::mutex g_writeLock;

// Read for texts posted on the GUI thread and on any other; both start with
// the console window. Not running before it: such texts are stamped 0.
QElapsedTimer g_guiClock;
QElapsedTimer g_otherClock;

std::atomic<void (*)()> g_wake{nullptr};

I64 TimeStampUs()
{
  const QElapsedTimer& clock = IsGuiThread() ? g_guiClock : g_otherClock;
  return clock.isValid() ? clock.nsecsElapsed() / 1000 : 0;
}

// The first bytes of the UTF-8 form, never ending inside a character.
QByteArray CutText(const QString& text)
{
  QByteArray bytes = text.toUtf8();
  if (bytes.size() <= int(CConsoleText::MAX_TEXT_BYTES))
    return bytes;
  int n = CConsoleText::MAX_TEXT_BYTES;
  while (n > 0 && (U8(bytes[n]) & 0xC0) == 0x80)
    --n;
  bytes.truncate(n);
  return bytes;
}

void WakeWindow()
{
  if (void (*wake)() = g_wake.load())
    wake();
}

}  // namespace

void CConsoleText::SetWindowWake(void (*wake)())
{
  g_wake.store(wake);
}

void CConsoleText::ResetRing()
{
  std::lock_guard<std::mutex> lock(g_writeLock);
  for (ConsoleEntry& e : g_ring)
    e.inUse.store(0, std::memory_order_release);
  g_writeIndex = 0;
  g_readIndex = 0;
  g_guiClock.start();
  g_otherClock.start();
}

void CConsoleText::StartClocks()
{
  std::lock_guard<std::mutex> lock(g_writeLock);
  g_guiClock.start();
  g_otherClock.start();
}

void CConsoleText::PostText(const QString& text, const QColor& colour, U8 monospace)
{
  if (!text.isEmpty())
    PostLine(text, colour, monospace);
}

void CConsoleText::PostLine(const QString& text, const QColor& colour, U8 monospace)
{
  const QByteArray bytes = CutText(text);
  {
    std::lock_guard<std::mutex> lock(g_writeLock);
    const I64 stamp = TimeStampUs();
    ConsoleEntry& e = g_ring[g_writeIndex];
    if (e.inUse.load(std::memory_order_acquire))
      return;  // the ring is full
    e.newParagraph = 1;
    e.monospace = monospace;
    e.colour = colour.rgba();
    e.colourIndex = -1;
    e.lineCount = U32(bytes.count('\n')) + 1;
    memcpy(e.text, bytes.constData(), size_t(bytes.size()));
    e.text[bytes.size()] = '\0';
    e.timeStamp = stamp;
    e.inUse.store(1, std::memory_order_release);
    g_writeIndex = (g_writeIndex + 1) % RING_SIZE;
  }
  if (IsGuiThread()) {
    WakeWindow();
  } else if (QCoreApplication* app = QCoreApplication::instance()) {
    // Widgets belong to the GUI thread: create or wake the console there.
    QMetaObject::invokeMethod(app, [] { WakeWindow(); }, Qt::QueuedConnection);
  }
}

void CConsoleText::Print(const QString& text, const QColor& colour, U8 monospace)
{
  PostText(text, colour.alpha() == 0 ? GetTextColor(true) : colour, monospace);
}

void CConsoleText::PrintLines(const QStringList& lines, const QColor& colour)
{
  for (const QString& line : lines)
    Print(line, colour, 1);
}

bool CConsoleText::TakeEntry(ConsoleText& entry)
{
  ConsoleEntry& slot = g_ring[g_readIndex % RING_SIZE];
  if (!slot.inUse.load(std::memory_order_acquire))
    return false;
  entry.text = QString::fromUtf8(slot.text);
  entry.colour = slot.colourIndex < 0    ? QColor::fromRgba(slot.colour)
                 : slot.colourIndex < 39 ? GetPrefColor(slot.colourIndex)
                                         : QColor(Qt::black);
  entry.newParagraph = slot.newParagraph != 0;
  entry.monospace = slot.monospace != 0;
  entry.lineCount = slot.lineCount;
  entry.timeStamp = slot.timeStamp;
  slot.inUse.store(0, std::memory_order_release);
  g_readIndex = (g_readIndex + 1) % RING_SIZE;
  return true;
}
