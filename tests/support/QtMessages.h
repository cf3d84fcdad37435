// Records the Qt messages (debug, warning and the others) of every thread
// while it lives, for tests that check what the program wrote there.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// The Qt messages of every thread.
class QtMessages {
public:
  // Starts empty: the store is shared, and a case must not count the
  // messages of the cases before it.
  QtMessages()
  {
    Clear();
    previous = qInstallMessageHandler(Handler);
  }
  ~QtMessages() { qInstallMessageHandler(previous); }
  static QStringList Texts()
  {
    std::lock_guard<std::mutex> guard(Lock());
    return Store();
  }
  static void Clear()
  {
    std::lock_guard<std::mutex> guard(Lock());
    Store().clear();
  }

private:
  static void Handler(QtMsgType, const QMessageLogContext&, const QString& text)
  {
    std::lock_guard<std::mutex> guard(Lock());
    Store().append(text);
  }
  static std::mutex& Lock()
  {
    static std::mutex lock;
    return lock;
  }
  static QStringList& Store()
  {
    static QStringList texts;
    return texts;
  }
  QtMessageHandler previous;
};

// A message handler that passes on all but debug messages, for tests whose
// engine would flood the output.
inline void DropDebugMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
  if (type != QtDebugMsg)
    qt_message_output(type, context, text);
}
