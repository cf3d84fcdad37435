// The console: the program-wide message view. Texts may be posted from any
// thread; they wait in a ring of entries that the window drains on the GUI
// thread, writing each line to the console log when one is set.
#pragma once

#include "core/Types.h"

#include <QElapsedTimer>
#include <QWidget>

class QAction;
class QColor;
class QObject;
class QPlainTextEdit;
class QTimer;

class CConsoleWindow : public QWidget {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CConsoleWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  // Any thread. An empty text is ignored; a text is dropped while the ring is full.
  static void PostText(const QString& text, const QColor& colour, U8 monospace);
  // A transparent colour stands for the default text colour.
  static void Print(const QString& text, const QColor& colour, U8 monospace);

  // The command line (ConsoleCommands.cpp). These print through Print and
  // need no console widget.
  // "?" or "help" in any case shows the help (1); an unknown line 0; a
  // command run 1; a command that may not run 2.
  static int ExecuteCommand(const QString& line);
  // "<name>: Command disabled" in the command colour.
  static void PrintCommandDisabled(const QString& text);
  // The call without ";" and with ":", then the detail, in the error colour;
  // without detail the "unknown command" line.
  static void PrintCommandError(const QString& text, const QString& detail);
  static void PrintCommandLine(const QString& call);
  static void PrintCommandHelp();
  // The echo of a window's command actions: before the handler runs and
  // after it. A window with the signals ActionTriggered(QAction*) and
  // ActionPerformed(QAction*) becomes a listener once.
  static void OnActionTriggered(QAction* action);
  static void OnActionPerformed(QAction* action);
  static void AddCommandListener(QObject* window);
  static void RemoveCommandListener(QObject* window);

  ~CConsoleWindow() override;

  QString GetText() const;

public slots:
  void Update();
  void SetLogFile(QString path);

private slots:
  void OnUpdateTimerTimeout();

private:
  explicit CConsoleWindow(QWidget* parent);
  static I64 TimeStampUs();

  QPlainTextEdit* m_Editor;
  QTimer* m_UpdateTimer;
  QElapsedTimer m_GuiClock;
  QElapsedTimer m_OtherClock;
};
