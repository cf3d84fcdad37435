// Ending on a stop signal (SIGTERM, SIGINT, SIGHUP) through the program's
// normal stop sequence. A signal handler may safely do next to nothing: it
// writes the signal's number into a pipe, and a notifier on the pipe's other
// end hands the signal to the GUI thread's event loop.
#pragma once

#include <QString>

#include <functional>

class QObject;

// Installs the handlers once; `onSignal` then runs on the GUI thread, from
// the event loop, for the first stop signal. After it the signals take their
// default action again, so that a second one ends a stop that hangs. False
// (with a warning) when the pipe or a handler cannot be set up.
bool InstallStopSignalHandlers(QObject* parent, std::function<void(int signal)> onSignal);

// "SIGTERM", "SIGINT", "SIGHUP"; the number for any other signal.
QString GetStopSignalName(int signal);
