/*
 * Runs commands through their linked actions: the arguments go into the action's data as a string
 * list, triggering the action starts the handler, and the number it leaves is read from a table
 * keyed by command index. The action also holds the status text (What's This) and the availability
 * marker (a dynamic property). Arguments must be stored before the trigger and the result read
 * after it. Arguments and status outlive the call until something clears them, which the console
 * echo does once a command has been performed.
 */
#include "commands/CommandDispatch.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/ConsoleText.h"
#include "core/EnumTable.h"
#include "core/TextUtils.h"

#include <QAction>
#include <QHash>

namespace {

// The availability marker: a dynamic property of the action, 1 or 0.
const char kAvailableProperty[] = "softKeyRole";
const ushort kHalfSpace = 0x2008;

// Last value a handler stored per command; an index without entry reads 0.
QHash<U32, I64> g_results;

// Invalid variants are skipped rather than stored as empty texts, so later arguments move up: a
// valid first and third give a list of two.
QStringList ArgumentTexts(std::initializer_list<const QVariant*> args, bool unquote)
{
  QStringList texts;
  for (const QVariant* arg : args) {
    if (!arg->isValid())
      continue;
    texts.append(unquote ? UnquoteCommandArg(arg->toString()) : arg->toString());
  }
  return texts;
}

}  // namespace

I64 PerformCommand(int n, const QVariant& a1, const QVariant& a2, const QVariant& a3, const QVariant& a4,
                   const QVariant& a5, const QVariant& a6, const QVariant& a7, const QVariant& a8)
{
  // As unsigned, a negative index becomes a huge number, so one comparison rejects both ends of
  // the range.
  if (U32(n) >= U32(COMMAND_COUNT))
    return -1;
  const QStringList args = ArgumentTexts({&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8}, false);
  // Without arguments the data stays: the console's after-call step cleared it.
  if (!args.isEmpty())
    SetCommandArgList(n, args);
  // A handler that stores nothing must not hand back an earlier call's value.
  if (IsCommandEnabled(n, false))
    g_results.remove(U32(n));
  if (TriggerCommand(n) == -1)
    return -1;
  return GetCommandResult(n);
}

I64 PerformCommandWithArgs(int n, const QStringList& args)
{
  if (U32(n) >= U32(COMMAND_COUNT))
    return -1;
  // Stored even when empty, unlike in PerformCommand, so arguments of an earlier call cannot reach
  // the handler.
  SetCommandArgList(n, args);
  return TriggerCommand(n);
}

QList<I64> PerformCommandList(const QList<int>& commands)
{
  QList<I64> results;
  for (int n : commands) {
    // Asked right before each run, because an earlier command in the list may change it. A skipped
    // command leaves no gap, so positions in the two lists can differ.
    if (IsCommandEnabled(n, false))
      results.append(PerformCommand(n));
  }
  return results;
}

I64 TriggerCommand(int n)
{
  if (U32(n) >= U32(COMMAND_COUNT))
    return -1;
  if (!IsCommandEnabled(n, false)) {
    CConsoleText::PrintCommandDisabled(GetCommandName(n));
    return -1;
  }
  QAction* action = GetCommandAction(n);
  if (!action)
    return -1;
  // Directly connected slots have finished when this returns, which lets PerformCommand read the
  // result at once.
  action->trigger();
  return 0;
}

void SetCommandArgs(int n, const QVariant& a1, const QVariant& a2, const QVariant& a3, const QVariant& a4,
                    const QVariant& a5, const QVariant& a6, const QVariant& a7, const QVariant& a8)
{
  const bool raw = GetCommandRecord(n).HasRawArgs;
  SetCommandArgList(n, ArgumentTexts({&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8}, !raw));
}

void SetCommandArgList(int n, const QStringList& args)
{
  if (QAction* action = GetCommandAction(n))
    action->setData(args);
}

QStringList GetCommandArgs(int n)
{
  const QAction* action = GetCommandAction(n);
  // The type tells an argument list from cleared data and from the integer that ResetCommandArgs
  // stores.
  if (!action || action->data().userType() != QMetaType::QStringList)
    return QStringList();
  QStringList args = action->data().toStringList();
  for (QString& arg : args)
    arg.remove(QLatin1Char('"'));
  return args;
}

QString GetCommandArg(int n)
{
  const QAction* action = GetCommandAction(n);
  if (!action || action->data().userType() != QMetaType::QStringList)
    return QString();
  const QStringList args = action->data().toStringList();
  if (args.size() != 1) {
    SetCommandStatusText(n, "wrong parameter count");
    return QString();
  }
  return args.first();
}

bool CheckCommandArgCount(int n, int minCount)
{
  const QAction* action = GetCommandAction(n);
  if (!action)
    return false;
  const int maxCount = GetCommandParamCount(n);
  if (minCount == -1)
    minCount = maxCount;
  const QVariant data = action->data();
  const int count = data.userType() == QMetaType::QStringList ? data.toStringList().size() : 0;
  // With three declared parameters, minCount 1 accepts one to three arguments and -1 exactly
  // three; data that is no list counts as zero arguments.
  if (minCount <= count && count <= maxCount)
    return true;
  SetCommandStatusText(n, "wrong parameter count");
  return false;
}

void SetCommandStatusText(int n, const QString& message, const QString& detail)
{
  QAction* action = GetCommandAction(n);
  if (!action)
    return;
  const QVariant data = action->data();
  const int count = data.userType() == QMetaType::QStringList ? data.toStringList().size() : 0;
  action->setWhatsThis(count > 1 && !detail.isEmpty() ? message + ": " + detail : message);
}

QString GetCommandStatusText(int n)
{
  const QAction* action = GetCommandAction(n);
  return action ? action->whatsThis() : QString();
}

void SetCommandResult(int n, I64 value)
{
  g_results.insert(U32(n), value);
}

I64 GetCommandResult(int n)
{
  return g_results.value(U32(n), 0);
}

bool IsCommandEnabled(int n, bool useActionEnabled)
{
  const QAction* action = GetCommandAction(n);
  if (!action)
    return false;
  return useActionEnabled ? action->isEnabled() : IsActionAvailable(action);
}

void SetActionAvailable(QAction* action, bool available)
{
  if (!action)
    return;
  // Set before the enabled state, whose change signal may run slots that already ask for the
  // marker.
  action->setProperty(kAvailableProperty, available ? 1 : 0);
  action->setEnabled(available);
}

bool IsActionAvailable(const QAction* action)
{
  // An action without the property reads as 0 and so is unavailable until SetActionAvailable has
  // run on it.
  return action && action->property(kAvailableProperty).toInt() == 1;
}

void ClearCommandData(int n)
{
  if (QAction* action = GetCommandAction(n)) {
    action->setData(QVariant());
    action->setWhatsThis(QString());
  }
}

void ResetCommandArgs(int n)
{
  if (QAction* action = GetCommandAction(n))
    action->setData(0);
}

bool AreCommandArgsReset(int n)
{
  const QAction* action = GetCommandAction(n);
  if (!action)
    return false;
  // The type has to match too: cleared data would also convert to 0.
  const QVariant data = action->data();
  return data.userType() == QMetaType::Int && data.toInt() == 0;
}

QString UnquoteCommandArg(const QString& text)
{
  QString result = text;
  // Removed first, so that one outside the enclosing quotes does not hide them from Unquote.
  result.remove(QChar(kHalfSpace));
  return Unquote(result);
}

U8 GetBreakCommandState(int n)
{
  switch (n) {
  case kBreakSetOnSrc:
  case kBreakEnableOnSrc:
  case kBreakSetOnData:
  case kBreakEnableOnData:
  case kBreakSetOnSymbol:
  case kBreakEnableOnSymbol:
  case kBreakSet:
  case kBreakEnable:
    return BP_STATE_ON;
  case kBreakDisableOnSrc:
  case kBreakDisableOnData:
  case kBreakDisableOnSymbol:
  case kBreakDisable:
    return BP_STATE_DISABLED;
  case kBreakClearOnSrc:
  case kBreakClearOnData:
  case kBreakClearOnSymbol:
  case kBreakClear:
    return BP_STATE_OFF;
  default:
    return BP_STATE_UNKNOWN;
  }
}
