// Records the texts that message output sends to the console while it lives,
// for tests that check what the program reported.
#pragma once

#include "core/MessageOutput.h"

#include <QColor>
#include <QStringList>

class MessageCapture {
public:
  MessageCapture()
  {
    Lines().clear();
    SetConsoleOutput(&kOutput);
  }
  ~MessageCapture() { SetConsoleOutput(nullptr); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  const QStringList& Texts() const { return Lines(); }
  void Clear() { Lines().clear(); }

private:
  static QStringList& Lines()
  {
    static QStringList lines;
    return lines;
  }
  static void Record(const QString& text, const QColor&, quint8) { Lines().append(text); }
  static QRgb ErrorColor() { return 0xFFFF0000; }
  static constexpr ConsoleOutput kOutput = {Record, Record, ErrorColor};
};
