// Shared pieces of the command layer's tests: a window that carries one action
// per command record and runs them like a debugger window, the console's text,
// and the fixture files transcribed from the tables.
#pragma once

#include "core/Types.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;

// One QAction per record, named as the record's ActionName with its letters
// in alternating case, all enabled. A triggered action emits ActionTriggered,
// runs the handler with the command's index, then emits ActionPerformed,
// the order a debugger window keeps.
class TestCommandWindow : public QWidget {
  Q_OBJECT

public:
  using Handler = std::function<void(int n)>;
  explicit TestCommandWindow(Handler handler = Handler(), bool link = true);

  QAction* Action(int n) const { return m_actions.value(n); }
  void SetHandler(Handler handler) { m_handler = std::move(handler); }
  // The indices the handler saw, in order.
  const QList<int>& Calls() const { return m_calls; }

signals:
  void ActionTriggered(QAction* action);
  void ActionPerformed(QAction* action);

private:
  QMap<int, QAction*> m_actions;
  Handler m_handler;
  QList<int> m_calls;
};

// "aCtIoNfIlEoPeN" for "actionFileOpen".
QString MixCase(const QString& name);

// The console's lines once its ring has drained.
QStringList ConsoleLines();
void ClearConsole();
// Shows what the console still holds and deletes it, as a test leaves it.
void CloseConsole();

// The system-variable table bound afresh, with the device's interface fields
// (which binding leaves alone) back at their defaults.
void BindFreshSysVars();

// Runs the expression as the return value of a script function of a project
// at projectPath; the function's result.
I64 RunScriptExpression(const QString& projectPath, const QString& expression);

// A fixture file of tests/commands/data, one line per entry, comments and
// blank lines dropped.
QStringList ReadFixtureLines(const QString& fileName);
