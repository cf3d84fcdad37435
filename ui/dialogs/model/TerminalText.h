// The terminal's text without its window: what the target's channels and the
// terminal's own notices add, up to the capture limit, without control
// characters when the preference says so, and copied into the log file while
// one is set. The terminal window shows it; the channels, the semihosting
// service and the project commands add to it.
#pragma once

#include "core/Types.h"

#include <QObject>
#include <QString>

class CTerminalText : public QObject {
  Q_OBJECT

public:
  explicit CTerminalText(QObject* parent = nullptr);
  ~CTerminalText() override;

  // The text as a text area shows it (see AsShown).
  const QString& Text() const { return m_text; }
  bool IsEmpty() const { return m_text.isEmpty(); }
  // Bytes counted against the capture limit since the last Clear (2 per character).
  U64 CapturedBytes() const { return m_capturedBytes; }
  bool IsLogging() const { return m_logging; }

  // What a text area's plain text makes of a text: CR LF, CR and the Unicode
  // line and paragraph separators each end one line ("\n"), a no-break space
  // is a space.
  static QString AsShown(const QString& text);

public slots:
  void Clear();
  // Nothing once the captured bytes passed PREF_TERMINAL_CAPTURE_SIZE_LIMIT
  // thousand; the text that passes them is followed by the limit's notice
  // (not logged) and reports message 81.
  void Add(const QString& text);
  // An error text (the semihosting service's) on a line of its own: the
  // service's texts carry no line end, and the program's output may not
  // have ended its line.
  void AddError(const QString& text);
  // The line that marks a reset in the text.
  void AddSeparator();
  // A non-empty path logs the text added from now on into that file (created
  // or truncated), after a line saying so; an empty path ends logging.
  void SetLogFile(const QString& filePath);

signals:
  // The text appended to Text(), as shown.
  void Added(const QString& shown);
  void Cleared();

private:
  QString m_text;
  U64 m_capturedBytes = 0;
  bool m_logging = false;
};
