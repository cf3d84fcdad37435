/*
 * Gives the command tests a window whose actions stand for the command records, access to the
 * console's text, and helpers for scripts, system variables and fixture files. A triggered action
 * records its command number, runs the test's handler and signals before and after, which lets
 * console listeners act around the call. Console output arrives through a timer, so reading,
 * clearing and closing the console first wait until it has stopped. The console, the script engine
 * and the device configuration are shared by the whole process, so tests have to reset what they
 * change.
 */
#include "tests/commands/CommandTestSupport.h"

#include "commands/ActionLinking.h"
#include "commands/CommandTable.h"
#include "commands/ScriptHost.h"
#include "ui/console/ConsoleWindow.h"
#include "commands/SysVars.h"
#include "device/Device.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>

TestCommandWindow::TestCommandWindow(Handler handler, bool link) : m_handler(std::move(handler))
{
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    auto* action = new QAction(this);
    action->setObjectName(MixCase(GetCommandRecord(n).ActionName));
    // The handler is looked up when the action fires, so SetHandler also affects actions connected
    // earlier. The call is recorded first, so it counts even without a handler.
    connect(action, &QAction::triggered, this, [this, action, n] {
      emit ActionTriggered(action);
      m_calls.append(n);
      if (m_handler)
        m_handler(n);
      emit ActionPerformed(action);
    });
    m_actions.insert(n, action);
  }
  if (link)
    LinkWindowActions(this);
}

QString MixCase(const QString& name)
{
  QString mixed = name;
  for (int i = 0; i < mixed.size(); ++i)
    mixed[i] = i % 2 ? mixed[i].toUpper() : mixed[i].toLower();
  return mixed;
}

QStringList ConsoleLines()
{
  CConsoleWindow* console = CConsoleWindow::Instance();
  // Handles pending events first, then sleeps between events while the timer still runs, so the
  // text is read only once the queued output is in the editor.
  QCoreApplication::processEvents();
  const QTimer* timer = console->findChild<QTimer*>("updateTimer");
  while (timer->isActive())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const QString text = console->GetText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

void ClearConsole()
{
  // Drains first; output still queued would otherwise appear after the clearing.
  ConsoleLines();
  CConsoleWindow::Instance()->findChild<QPlainTextEdit*>("textEditor")->clear();
}

void CloseConsole()
{
  ConsoleLines();
  delete CConsoleWindow::Instance();
}

I64 RunScriptExpression(const QString& projectPath, const QString& expression)
{
  KScript::SetFilePath(projectPath);
  const QString text = "void OnProjectLoad (void) { }\nint T (void) { return " + expression + "; }\n";
  EXPECT_EQ(KScript::Parse(text), 0) << KScript::GetLastError().toStdString();
  U64 result = 0;
  EXPECT_EQ(KScript::CallFunction("T", 0, 0, nullptr, &result), 0) << KScript::GetLastError().toStdString();
  return static_cast<I64>(result);
}

void BindFreshSysVars()
{
  DEV_CONFIG& config = CDevice::Instance()->Config;
  for (U32 id : {DEV_CONFIG_TIF_SPEED, DEV_CONFIG_DR_PRE, DEV_CONFIG_IR_PRE})
    config.Params[id] = kDefaultDevConfig.Params[id];
  SysVarsBindDeviceValues();
}

QStringList ReadFixtureLines(const QString& fileName)
{
  QFile file(QStringLiteral(COMMANDS_TEST_DATA "/") + fileName);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(file.fileName());
  QStringList lines;
  QTextStream stream(&file);
  stream.setCodec("UTF-8");
  while (!stream.atEnd()) {
    const QString line = stream.readLine();
    if (!line.trimmed().isEmpty() && !line.startsWith('#'))
      lines.append(line);
  }
  return lines;
}
