/*
 * Takes messages from the Log functions, Qt's handler and the ELF report printer and passes them
 * to OutputMsg. Under one lock, that function edits the text in a shared buffer, posts it to the
 * console, prints it and appends it to the log buffer, in that order, because the later steps add
 * a prefix and a newline to the same buffer. Log lines are written in batches, so FlushLogBuffer
 * must run before the program ends. The console and the ELF file source are installed from outside
 * through atomic pointers.
 */
#include "core/MessageOutput.h"

#include "core/CmdLineOptions.h"
#include "core/ErrorTable.h"
#include "core/GuiThread.h"
#include "core/OutputFiles.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QSet>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxText = 2048;
constexpr int kPrefixLength = 4;
constexpr int kDefaultLogInterval = 512;

std::mutex g_outputLock;
// Room for 2048 characters, a 4-character prefix, the log's newline and the terminating zero.
char g_message[kMaxText + kPrefixLength + 1 + 1];
QByteArray g_logBuffer;
thread_local bool t_outputting = false;

// Marks this thread as outputting for the lifetime of the lock.
struct OutputScope {
  // The flag is set once the lock is held, and cleared before the member lock releases it.
  OutputScope() : lock(g_outputLock) { t_outputting = true; }
  ~OutputScope() { t_outputting = false; }
  std::lock_guard<std::mutex> lock;
};

std::atomic<const ConsoleOutput*> g_console{nullptr};
std::atomic<CurrentElfFileSource> g_currentElfFile{nullptr};
std::atomic<const void*> g_lastElfFile{nullptr};
QSet<quint32> g_printedReports;  // GUI thread only

// A path option as 8-bit text, kept in a buffer of its own. Asked on every
// thread that logs, the device thread among them.
struct PathOption {
  std::mutex lock;
  QString source;
  char text[512] = {};
  // Encodes the option again only when it has changed, so the returned pointer keeps its text
  // until then. Paths beyond 511 bytes are cut, and an empty option gives null.
  const char* Get(const QString& option)
  {
    std::lock_guard<std::mutex> guard(lock);
    if (option != source) {
      source = option;
      qstrncpy(text, QFile::encodeName(option).constData(), sizeof text);
    }
    return text[0] ? text : nullptr;
  }
};

// Bytes collected before each write of the program log: "loginterval", or 512.
int LogInterval()
{
  static QString source;
  static int interval = 0;
  // Interval 0 means not parsed yet; without that test an unset option would equal the empty
  // source and the default would not be reached. "abc" and "-5" both give 512. The caller's
  // g_outputLock guards the statics.
  if (interval == 0 || source != g_CmdLineOptions.logInterval) {
    source = g_CmdLineOptions.logInterval;
    bool ok = false;
    const int value = source.toInt(&ok, 10);
    interval = ok && value > 0 ? value : kDefaultLogInterval;
  }
  return interval;
}

// Whether a flag word selects at least one output that is in effect.
bool SelectsOutput(MSG_FLAGS flags)
{
  if ((flags & (MSG_TO_LOGFILE | MSG_TO_ALL)) && GetLogFilePath())
    return true;
  if ((flags & (MSG_TO_STDOUT | MSG_TO_ALL)) && g_CmdLineOptions.debug)
    return true;
  return (flags & (MSG_TO_CONSOLE | MSG_TO_ALL)) != 0;
}

// Puts the level prefix in front of the message buffer: " i  ", "[W] ", "[E] ".
int InsertMsgPrefix(MSG_FLAGS flags)
{
  const size_t length = strlen(g_message);
  if (length == 0)
    return -1;
  const char* prefix = (flags & MSG_INFO) ? " i  " : (flags & MSG_WARNING) ? "[W] " : (flags & MSG_ERROR) ? "[E] " : "";
  const size_t prefixLength = strlen(prefix);
  // With a 4-character prefix, 2044 characters still fit; a longer message stays as it is, without
  // prefix.
  if (length + prefixLength >= kMaxText + 1)
    return -1;
  memmove(g_message + prefixLength, g_message, length + 1);
  memcpy(g_message, prefix, prefixLength);
  return 0;
}

void WriteLogBuffer()
{
  WriteOutputFile(OUTPUT_FILE_PROGRAM_LOG, g_logBuffer);
  g_logBuffer.clear();
}

// Runs before a prefix is inserted, so here the level shows only in the colour, which warnings
// share with errors.
void PostToConsole(const ConsoleOutput& console, MSG_FLAGS flags)
{
  const QString text = QString::fromUtf8(g_message);
  if (flags & (MSG_ERROR | MSG_WARNING))
    console.postText(text, QColor(console.errorColor()), 0);
  else if (flags & MSG_FROM_PROBE)
    console.print(text, QColor(0, 0, 139), 0);
  else
    console.print(text, QColor(Qt::transparent), 0);
}

quint32 Djb2(const char* text)
{
  if (!text)
    return 0;
  quint32 h = 5381;
  // The signed char cast keeps the hash the same where plain char is unsigned. "A" gives 5381 * 33
  // + 65 = 177638.
  for (const char* p = text; *p; ++p)
    h = h * 33 + quint32(static_cast<qint32>(static_cast<signed char>(*p)));
  return h;
}

}  // namespace

// With MSG_APP_INFO, "done\n" reaches the console as "Done", and standard output and the log as "
// i  Done". A result of 0 does not tell whether an output was in effect; -1 means empty text or a
// nested call.
int OutputMsg(const char* text, MSG_FLAGS flags)
{
  if (!text || !*text)
    return -1;
  // The lock is not recursive: a message raised while this thread outputs
  // (say, a Qt warning from a write) would wait for itself forever.
  if (t_outputting)
    return -1;
  OutputScope scope;

  qstrncpy(g_message, text, kMaxText + 1);
  size_t length = strlen(g_message);
  while (length > 0 && (g_message[length - 1] == '\n' || g_message[length - 1] == '\r' || g_message[length - 1] == ' '))
    g_message[--length] = '\0';
  g_message[0] = static_cast<char>(toupper(static_cast<unsigned char>(g_message[0])));

  const ConsoleOutput* console = g_console.load();
  if ((flags & (MSG_TO_CONSOLE | MSG_TO_ALL)) && console && length > 0)
    PostToConsole(*console, flags);

  bool prefixed = false;
  if ((flags & (MSG_TO_STDOUT | MSG_TO_ALL)) && g_CmdLineOptions.debug) {
    prefixed = InsertMsgPrefix(flags) == 0;
    puts(g_message);
  }

  if ((flags & (MSG_TO_LOGFILE | MSG_TO_ALL)) && GetLogFilePath()) {
    // The check precedes the append, so the newest line stays buffered until a later message or
    // FlushLogBuffer.
    if (g_logBuffer.size() >= LogInterval())
      WriteLogBuffer();
    length = strlen(g_message);
    if (length > 0) {
      g_message[length] = '\n';
      g_message[length + 1] = '\0';
      // The buffer already holds the prefix if the standard output step added it.
      if (!prefixed)
        InsertMsgPrefix(flags);
    }
    g_logBuffer.append(g_message);
  }
  return 0;
}

void FlushLogBuffer()
{
  if (t_outputting)
    return;
  OutputScope scope;
  if (!g_logBuffer.isEmpty())
    WriteLogBuffer();
}

void QtMsgHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
  Q_UNUSED(context);
  MSG_FLAGS flags = MSG_INFO | MSG_TO_STDOUT | MSG_TO_LOGFILE;
  if (type == QtWarningMsg)
    flags = MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE;
  else if (type == QtCriticalMsg || type == QtFatalMsg)
    flags = MSG_ERROR | MSG_TO_STDOUT | MSG_TO_LOGFILE | MSG_TO_CONSOLE;
  if (!SelectsOutput(flags))
    return;
  OutputMsg(msg.toUtf8().constData(), flags | MSG_FROM_QT);
  // Qt ends the program after a fatal message: the last lines must reach the log.
  if (type == QtFatalMsg)
    FlushLogBuffer();
}

void ShowErrorRecordMsg(const ELF_REPORT* report)
{
  if (!report)
    return;
  ErrorTableRecord record;
  MSG_FLAGS flags = report->flags;
  const char* text = report->text;
  // Without a matching record, the report's own text and flags are used.
  if (ERR_FormatReport(report, &record) == 0) {
    flags = record.flags;
    text = record.text;
  }
  const CurrentElfFileSource source = g_currentElfFile.load();
  const void* current = source ? source() : nullptr;
  if (g_lastElfFile.exchange(current) != current && IsGuiThread())
    g_printedReports.clear();
  // Checked before the hash is stored, so a report that selects no output is not marked as
  // printed.
  if (!SelectsOutput(flags))
    return;
  // Other threads must not touch g_printedReports, so their repeated reports are not held back.
  if (!IsGuiThread()) {
    OutputMsg(text, flags | MSG_FROM_ERROR_REPORT);
    return;
  }
  const quint32 hash = Djb2(text);
  if (g_printedReports.contains(hash))
    return;
  g_printedReports.insert(hash);
  OutputMsg(text, flags | MSG_FROM_ERROR_REPORT);
}

int LogMsg(const char* text, MSG_FLAGS flags)
{
  return SelectsOutput(flags) ? OutputMsg(text, flags) : -1;
}

int LogInfoToFile(QString text)
{
  if (!GetLogFilePath())
    return -1;
  return OutputMsg(text.toUtf8().constData(), MSG_APP_INFO_TO_LOGFILE);
}

int LogInfo(QString text)
{
  return OutputMsg(text.toUtf8().constData(), MSG_APP_INFO);
}

int LogWarning(QString text)
{
  // Tests the two outputs named in MSG_APP_WARNING, which saves the UTF-8 conversion when neither
  // is in effect.
  if (!GetLogFilePath() && !g_CmdLineOptions.debug)
    return -1;
  return OutputMsg(text.toUtf8().constData(), MSG_APP_WARNING);
}

int LogError(QString text)
{
  return OutputMsg(text.toUtf8().constData(), MSG_APP_ERROR);
}

const char* GetLogFilePath()
{
  static PathOption path;
  return path.Get(g_CmdLineOptions.logFile);
}

const char* GetTimestampLogPath()
{
  static PathOption path;
  return path.Get(g_CmdLineOptions.timestampLogFile);
}

// Only the pointer is kept, so the struct must stay alive while messages are output. Null turns
// the console off.
void SetConsoleOutput(const ConsoleOutput* console)
{
  g_console.store(console);
}

bool IsConsolePresent()
{
  return g_console.load() != nullptr;
}

void SetCurrentElfFileSource(CurrentElfFileSource source)
{
  g_currentElfFile.store(source);
}
