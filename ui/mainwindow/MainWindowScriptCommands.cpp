// The Script commands: named constants defined at run time and calls of the
// project script's functions.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ScriptHost.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/StringHash.h"
#include "core/TextUtils.h"
#include "values/Expression.h"
#include "values/Symbol.h"

namespace {

// Two Script commands meet the interpreter here. One evaluates an expression and records the
// result under a name, first in the program's enum table and then in the interpreter, so both
// resolve it. The other turns its text arguments into numbers, calls a script function by name and
// leaves the function's value, or -1, as the command result.
constexpr int kConstNameLength = 127;

}  // namespace

void CMainWindow::OnActionScriptDefineConstTriggered()
{
  // Must come first: args[0] and args[1] are read below without a look at the list's size.
  if (!CheckCommandArgCount(kScriptDefineConst, -1))
    return;
  const QStringList args = GetCommandArgs(kScriptDefineConst);
  const QString name = args[0].left(kConstNameLength);
  const CSymbol symbol = EvaluateExpression(args[1], CSrcLoc());
  bool valid = false;
  const U64 value = symbol.GetValueU64(&valid, true);
  if (!valid) {
    SetCommandStatusText(kScriptDefineConst, "invalid parameter", args[1]);
    return;
  }
  // Only the low 32 bits count. An expression of -1 becomes 0xFFFFFFFF: the enum table gets it as
  // -1, the interpreter as 4294967295.
  const U32 constant = static_cast<U32>(value);
  DefineEnumRecord(static_cast<I32>(constant), name, name);
  // The interpreter knows the name of the row that lookups find: a fixed
  // row's name reaches scripts as the program spells it.
  if (const EnumRecord* row = GetEnumRecord(FindEnumIndex(name)))
    KScript::AddConstant(row->name, constant);
}

void CMainWindow::OnActionScriptExecTriggered()
{
  const QString call = FormatCommandCall(GetCommandRecord(kScriptExec));
  LogInfo(call);
  const QStringList args = GetCommandArgs(kScriptExec);
  if (args.isEmpty()) {
    LogError(QStringLiteral("Script.Exec: no function name given"));
    SetCommandResult(kScriptExec, -1);
    return;
  }
  const QString name = args[0];
  U64 params[KScript::MAX_PARAMS] = {};
  U32 count = 0;
  // args[0] is the function name, so args[1] lands in params[0]. Arguments past MAX_PARAMS are
  // dropped, and text that is not a decimal number is passed as 0.
  for (int i = 1; i < args.size() && count < KScript::MAX_PARAMS; ++i)
    params[count++] = static_cast<U64>(args[i].toLongLong(nullptr, 10));
  const QString callText = QString(call).replace(';', ':');
  const QString syntax = QStringLiteral("\"Script.Exec(<funcname> [,<para1>, <para2>,...])\"");
  int result = -1;
  U64 value = 0;
  if (IsClosing()) {
    LogWarning(QStringLiteral("Not executing script function: ") + name + QStringLiteral(". Project is about to close"));
  } else {
    LogInfoToFile(QStringLiteral("Executing script function: ") + name);
    result = KScript::CallFunction(name, StringHash(name), count, params, &value);
  }
  // The order of the branches matters: a stopped script also has a negative result and would
  // otherwise be reported a second time, and -2 must be tested before the general failure.
  if (result < 0 && KScript::WasStopped()) {
    // The host has said where the script stopped.
  } else if (result == -2) {
    LogError(callText + " first parameter not a function name or function unknown. Compare with valid command syntax: " +
             syntax);
  } else if (result < 0) {
    LogError(callText + " " + KScript::GetLastError() + ". Check for valid command syntax: " + syntax);
  } else {
    SetCommandResult(kScriptExec, static_cast<I64>(value));
    LogInfo(QStringLiteral("Script function ") + Quote(name) + QStringLiteral(" executed"));
    return;
  }
  // Success has returned above, so each failing branch ends here with -1.
  SetCommandResult(kScriptExec, -1);
}
