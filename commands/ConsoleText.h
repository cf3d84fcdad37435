// The console's texts without its window: a ring of 1,000 entries that any
// thread posts into and the console window drains on the GUI thread, the
// command line typed into the console, and the echo of the commands that
// the windows run. Everything here prints through Print; the window
// (ui/console) derives from this class, so its callers reach the same
// operations as CConsoleWindow::PostText and so on.
#pragma once

#include "core/Types.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QAction;
class QObject;

// One drained entry.
struct ConsoleText {
  QString text;
  QColor colour;
  bool newParagraph = false;
  bool monospace = false;
  U32 lineCount = 1;
  I64 timeStamp = 0;  // microseconds
};

class CConsoleText {
public:
  enum : U32 { RING_SIZE = 1000, MAX_TEXT_BYTES = 1000, ENTRIES_PER_DRAIN = 100 };

  // Any thread. An empty text is ignored; a text is dropped while the ring
  // is full. The text is kept as UTF-8, cut to 1,000 bytes at a character.
  static void PostText(const QString& text, const QColor& colour, U8 monospace);
  // As PostText, but an empty text is an empty line (a script's Util.Log "").
  static void PostLine(const QString& text, const QColor& colour, U8 monospace);
  // A transparent colour stands for the default text colour.
  static void Print(const QString& text, const QColor& colour, U8 monospace);
  // Each line as Print does, monospace.
  static void PrintLines(const QStringList& lines, const QColor& colour);

  // GUI thread: the window that shows the ring. Wake is called after every
  // post on the GUI thread (by queued call from other threads); it starts the
  // window's drain. The window installs it and removes it (null) when it goes;
  // texts posted without one wait in the ring.
  static void SetWindowWake(void (*wake)());
  // Both indices 0, every entry free, the time-stamp clocks started anew.
  static void ResetRing();
  // The time-stamp clocks start with the window; texts posted before are stamped 0.
  static void StartClocks();
  // Takes the entry at the read index; false when it is free.
  static bool TakeEntry(ConsoleText& entry);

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
  // After a typed value query (a register, memory or program file read)
  // ran without error: its stored result as "= 0x... (decimal)".
  static void PrintTypedCommandResult(int n);
  // The echo of a window's command actions: before the handler runs and
  // after it. A window with the signals ActionTriggered(QAction*) and
  // ActionPerformed(QAction*) becomes a listener once.
  static void OnActionTriggered(QAction* action);
  static void OnActionPerformed(QAction* action);
  static void AddCommandListener(QObject* window);
  static void RemoveCommandListener(QObject* window);
};
