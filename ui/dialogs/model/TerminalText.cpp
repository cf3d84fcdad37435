/*
 * Collects the terminal's output and passes each piece on to the display and the log. Add is the
 * path that the error lines, reset marks and logging notices share: it checks the limit, filters,
 * counts, normalises line ends, stores, signals and then logs. The byte count and the logging flag
 * steer it, and Clear resets only the count and the text.
 */
#include "ui/dialogs/model/TerminalText.h"

#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "symbols/files/FileFinder.h"

#include <QFile>

namespace {

constexpr int kCaptureLimitMessage = 81;
constexpr int kLoggingMessage = 92;
const char kSeparator[] = "\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\n";
const char kCaptureLimitNotice[] = ">> Capture limit reached.";

}  // namespace

CTerminalText::CTerminalText(QObject* parent) : QObject(parent) {}

CTerminalText::~CTerminalText()
{
  if (m_logging)
    CloseOutputFile(OUTPUT_FILE_TERMINAL_CAPTURE);
}

QString CTerminalText::AsShown(const QString& text)
{
  QString shown;
  shown.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    if (ch == QLatin1Char('\r')) {
      // CR LF is one line end.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
        ++i;
      shown.append(QLatin1Char('\n'));
    } else if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) {
      shown.append(QLatin1Char('\n'));
    } else if (ch == QChar::Nbsp) {
      shown.append(QLatin1Char(' '));
    } else {
      shown.append(ch);
    }
  }
  return shown;
}

void CTerminalText::Clear()
{
  m_text.clear();
  m_capturedBytes = 0;
  emit Cleared();
}

void CTerminalText::Add(const QString& text)
{
  const U64 limit = U64(GetPrefValue(PREF_TERMINAL_CAPTURE_SIZE_LIMIT)) * 1000;
  // Strictly greater, so the text that passes the limit is still kept whole and the notice appears
  // once. With a setting of 1 the limit is 1000: 500 characters reach it, one more passes it, and
  // later texts end here.
  if (m_capturedBytes > limit)
    return;
  const QString kept = GetPrefValue(PREF_TERMINAL_NO_CONTROL_CHARS) ? RemoveControlChars(text) : text;
  m_capturedBytes += 2 * U64(kept.size());
  // The display gets normalised line ends; the log below gets kept with its own CR and LF.
  QString shown = AsShown(kept);
  if (m_capturedBytes > limit) {
    shown += QLatin1String(kCaptureLimitNotice);
    char buffer[256];
    LogError(QString::fromUtf8(ERR_Format(kCaptureLimitMessage, buffer, sizeof buffer)));
  }
  m_text += shown;
  emit Added(shown);
  // The slot's writer cuts a file past 16,000,000 bytes back to 16,000 first.
  if (m_logging)
    WriteOutputFile(OUTPUT_FILE_TERMINAL_CAPTURE, kept.toLatin1());
}

void CTerminalText::AddError(const QString& text)
{
  QString line = text;
  // After "abc" without a line end, the error "bad" is added as "\nbad\n".
  if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('\n')))
    line.prepend(QLatin1Char('\n'));
  if (!line.endsWith(QLatin1Char('\n')))
    line.append(QLatin1Char('\n'));
  Add(line);
}

void CTerminalText::AddSeparator()
{
  Add(QString::fromLatin1(kSeparator));
}

void CTerminalText::SetLogFile(const QString& filePath)
{
  if (!filePath.isEmpty()) {
    const QString path = CFileFinder::Instance()->Expand(filePath);
    char buffer[1024];
    // Added before the file is opened, so this notice does not go into the new log.
    Add(QStringLiteral(">> ") +
        QString::fromUtf8(ERR_Format(kLoggingMessage, buffer, sizeof buffer, path.toUtf8().constData())) +
        QStringLiteral("\n"));
    m_logging = OpenOutputFile(OUTPUT_FILE_TERMINAL_CAPTURE, QFile::encodeName(path).constData());
    return;
  }
  // Added while m_logging still has its old value, so an open log ends with this line.
  Add(QStringLiteral(">> Logging disabled\n"));
  CloseOutputFile(OUTPUT_FILE_TERMINAL_CAPTURE);
  m_logging = false;
}
