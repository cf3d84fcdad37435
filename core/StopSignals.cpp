/*
 * Carries a stop signal out of the handler into the event loop through a non-blocking pipe.
 * OnStopSignal writes one byte, the notifier wakes, and ReadSignal drains the pipe before the
 * callback runs. The pipe and its notifier must exist before the handlers go in, since a signal
 * may arrive at once.
 */
#include "core/StopSignals.h"

#include "core/MessageOutput.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
  // write() is async-signal-safe; a full pipe already holds a signal.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  ssize_t written = write(g_pipe[1], &number, 1);
  (void)written;
  // The interrupted code may be about to read errno, which write can change.
  errno = saved;
}

bool SetHandler(int signal, void (*handler)(int))
{
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupts carry on, so that no other code sees EINTR.
  action.sa_flags = SA_RESTART;
  return sigaction(signal, &action, nullptr) == 0;
}

// The first signal number waiting in the pipe; -1 when none.
int ReadSignal()
{
  int first = -1;
  unsigned char numbers[16];
  ssize_t n;
  while ((n = read(g_pipe[0], numbers, sizeof numbers)) > 0)
    if (first < 0)
      first = numbers[0];
  return first;
}

}  // namespace

bool InstallStopSignalHandlers(QObject* parent, std::function<void(int signal)> onSignal)
{
  // An open pipe marks the handlers as installed: a later call returns here and its onSignal is
  // not used. When pipe2 fails, both ends go back to -1, so a later call tries again.
  if (g_pipe[0] >= 0)
    return true;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    LogWarning(QString("Cannot catch stop signals: %1").arg(std::strerror(errno)));
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal] {
    const int signal = ReadSignal();
    if (signal < 0)
      return;
    notifier->setEnabled(false);
    for (int s : kStopSignals)
      SetHandler(s, SIG_DFL);
    onSignal(signal);
  });
  bool ok = true;
  // SetHandler stands left of &&, so that one failure does not keep the remaining signals from
  // being tried.
  for (int s : kStopSignals)
    ok = SetHandler(s, OnStopSignal) && ok;
  if (!ok)
    LogWarning(QString("Cannot catch stop signals: %1").arg(std::strerror(errno)));
  return ok;
}

QString GetStopSignalName(int signal)
{
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return QString::number(signal);
  }
}
