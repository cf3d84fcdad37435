// The main window's Util commands: sleeping with the GUI running and
// printing a script's text.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleText.h"
#include "core/ui/Colors.h"
#include "ui/console/ConsoleWindow.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <thread>

namespace {

// The longest wait in milliseconds, six minutes: a request for 400000 waits 360000.
constexpr int kSleepCapMs = 360000;

QColor ScriptLogColor()
{
  const QColor colour = GetPrefColor(COLOR_LOGGING_SCRIPT);
  // A fully transparent preference would print invisible text, so the general text colour takes
  // its place.
  return colour.alpha() == 0 ? GetTextColor(true) : colour;
}

std::function<qint64()>& SleepClock()
{
  static std::function<qint64()> clock;
  return clock;
}

// An empty function tests false, so the system clock is read until SetSleepClock stores another
// one.
qint64 SleepNowMs()
{
  return SleepClock() ? SleepClock()() : QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

void CMainWindow::SetSleepClock(std::function<qint64()> clock)
{
  SleepClock() = std::move(clock);
}

void CMainWindow::OnActionUtilLogTriggered()
{
  if (!CheckCommandArgCount(kUtilLog, -1))
    return;
  CConsoleText::PostLine(GetCommandArgs(kUtilLog).value(0), ScriptLogColor(), 0);
  ResetCommandArgs(kUtilLog);
}

void CMainWindow::OnActionUtilLogHexTriggered()
{
  if (!CheckCommandArgCount(kUtilLogHex, -1))
    return;
  const QStringList args = GetCommandArgs(kUtilLogHex);
  // value(1) is an empty string when there is no second argument, so one argument prints alone.
  CConsoleWindow::Print(args.value(0) + args.value(1), ScriptLogColor(), 0);
  ResetCommandArgs(kUtilLogHex);
}

void CMainWindow::OnActionUtilSleepTriggered()
{
  if (!CheckCommandArgCount(kUtilSleep, -1))
    return;
  bool ok = false;
  // Base 0 follows the prefix: "10" is 10, "0x10" is 16 and "010" is 8.
  const U32 count = GetCommandArgs(kUtilSleep).value(0).toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kUtilSleep, "not a number");
    return;
  }
  const qint64 deadline = SleepNowMs() + std::min(static_cast<int>(count), kSleepCapMs);
  // Events keep being handled while waiting, user input included, so other commands can run inside
  // this loop before it returns.
  while (SleepNowMs() <= deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::yield();
  }
}
