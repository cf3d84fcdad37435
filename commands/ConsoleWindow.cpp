/*
 * Shows texts posted from any thread in a read-only editor and copies them to a log file when one
 * is open. PostText fills the next ring entry, then has the GUI thread start a 100 ms timer,
 * creating the window if there is none; the timer's drain appends up to 100 entries and starts the
 * timer again. Writers share the write index under g_writeLock, the read index belongs to the
 * drain, and the inUse byte passes an entry between the two sides.
 */
#include "commands/ConsoleWindow.h"

#include "core/GuiThread.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/TextUtils.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr U32 kRingSize = 1000;
constexpr int kMaxTextBytes = 1000;
constexpr int kEntriesPerDrain = 100;

struct ConsoleEntry {
  // Each side changes this byte after it is done with the other fields; the release store and
  // acquire load ensure that a set byte means a complete entry.
  std::atomic<U8> inUse{0};
  U8 newParagraph = 0;
  U8 monospace = 0;
  U32 colour = 0;
  I32 colourIndex = -1;  // -1: the colour field applies
  U32 lineCount = 0;
  // The extra byte holds the terminating zero by which the drain finds the end of the text.
  char text[kMaxTextBytes + 1] = {};
  I64 timeStamp = 0;
};

ConsoleEntry g_ring[kRingSize];
U32 g_writeIndex = 0;
U32 g_readIndex = 0;
std::mutex g_writeLock;  // two posting threads must not take the same entry

// Set by Instance and cleared by the destructor, so no dangling pointer stays behind when a parent
// deletes the window.
CConsoleWindow* g_console = nullptr;

QRgb ErrorColor()
{
  return GetSystemColor(int(GetColorPrefValue(COLOR_LOGGING_ERROR)));
}

const ConsoleOutput kConsoleOutput = {CConsoleWindow::PostText, CConsoleWindow::Print, ErrorColor};

}  // namespace

CConsoleWindow* CConsoleWindow::Instance(QWidget* parent)
{
  if (!g_console)
    g_console = new CConsoleWindow(parent);
  return g_console;
}

bool CConsoleWindow::Exists()
{
  return g_console != nullptr;
}

CConsoleWindow::CConsoleWindow(QWidget* parent) : QWidget(parent)
{
  setObjectName("ConsoleWindow");
  m_Editor = new QPlainTextEdit(this);
  m_Editor->setReadOnly(true);
  m_Editor->setUndoRedoEnabled(false);
  m_Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_Editor->setFont(GetFont(FONT_CONSOLE));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Editor);

  m_UpdateTimer = new QTimer(this);
  m_UpdateTimer->setSingleShot(true);
  m_UpdateTimer->setInterval(100);
  connect(m_UpdateTimer, &QTimer::timeout, this, &CConsoleWindow::OnUpdateTimerTimeout);

  m_GuiClock.start();
  m_OtherClock.start();
  // From now on message output reaches the console.
  SetConsoleOutput(&kConsoleOutput);
}

CConsoleWindow::~CConsoleWindow()
{
  // Detached first, because a message posted through the table once g_console is null would make
  // Instance build a new window.
  SetConsoleOutput(nullptr);
  CloseOutputFile(OUTPUT_FILE_CONSOLE_LOG);
  g_console = nullptr;
}

I64 CConsoleWindow::TimeStampUs()
{
  if (!g_console)
    return 0;
  const QElapsedTimer& clock = IsGuiThread() ? g_console->m_GuiClock : g_console->m_OtherClock;
  return clock.nsecsElapsed() / 1000;
}

void CConsoleWindow::PostText(const QString& text, const QColor& colour, U8 monospace)
{
  if (text.isEmpty())
    return;
  const QByteArray bytes = text.toUtf8().left(kMaxTextBytes);
  {
    std::lock_guard<std::mutex> lock(g_writeLock);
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
    e.timeStamp = TimeStampUs();
    e.inUse.store(1, std::memory_order_release);
    g_writeIndex = (g_writeIndex + 1) % kRingSize;
  }
  if (IsGuiThread()) {
    Instance()->Update();
  } else if (QCoreApplication* app = QCoreApplication::instance()) {
    // Widgets belong to the GUI thread: create or wake the console there.
    QMetaObject::invokeMethod(app, [] { Instance()->Update(); }, Qt::QueuedConnection);
  }
}

void CConsoleWindow::Print(const QString& text, const QColor& colour, U8 monospace)
{
  PostText(text, colour.alpha() == 0 ? GetTextColor(true) : colour, monospace);
}

void CConsoleWindow::Update()
{
  // Starting a running timer restarts its interval, so a burst of posts is shown 100 ms after the
  // last one.
  m_UpdateTimer->start();
}

void CConsoleWindow::SetLogFile(QString path)
{
  if (path.isEmpty())
    CloseOutputFile(OUTPUT_FILE_CONSOLE_LOG);
  else
    OpenOutputFile(OUTPUT_FILE_CONSOLE_LOG, QFile::encodeName(path).constData());
}

QString CConsoleWindow::GetText() const
{
  return m_Editor->toPlainText();
}

void CConsoleWindow::OnUpdateTimerTimeout()
{
  int shown = 0;
  // A cursor of its own appends at the end of the document, wherever the user last clicked.
  QTextCursor cursor(m_Editor->document());
  cursor.movePosition(QTextCursor::End);
  while (shown < kEntriesPerDrain) {
    ConsoleEntry& slot = g_ring[g_readIndex % kRingSize];
    if (!slot.inUse.load(std::memory_order_acquire))
      break;
    const QString text = QString::fromUtf8(slot.text);
    const QColor colour = QColor::fromRgba(slot.colour);
    const bool monospace = slot.monospace != 0;
    const bool newParagraph = slot.newParagraph != 0;
    // Freed only after the copies above, as a writer may refill the entry at once.
    slot.inUse.store(0, std::memory_order_release);
    g_readIndex = (g_readIndex + 1) % kRingSize;

    QTextCharFormat format;
    format.setForeground(colour);
    format.setFont(monospace ? GetMonospaceFont(GetFont(FONT_CONSOLE)) : GetFont(FONT_CONSOLE));
    // An empty document already has its first block; another would leave a blank line on top.
    if (newParagraph && !m_Editor->document()->isEmpty())
      cursor.insertBlock();
    cursor.insertText(text, format);
    WriteOutputFile(OUTPUT_FILE_CONSOLE_LOG, (newParagraph ? text + '\n' : text).toUtf8());
    ++shown;
  }
  if (shown > 0) {
    m_Editor->moveCursor(QTextCursor::End);
    // Entries may remain beyond the limit: 250 waiting are shown as 100, 100 and 50, and a fourth
    // run that finds none leaves the timer stopped.
    m_UpdateTimer->start();
  }
}
