#include "commands/ScriptHost.h"

#include "commands/ActionLinking.h"
#include "commands/CommandTable.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptTemplates.h"
#include "commands/script/ScriptInterpreter.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/StringHash.h"
#include "core/TextUtils.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

using WatchClock = std::chrono::steady_clock;

constexpr int kErrorContextBytes = 512;
constexpr int kMaxEventNameLength = 49;
// Loop passes and calls between two looks at the clock: a look costs as
// much as a short pass, so while looks come less than kQuickLook apart the
// steps between them double, up to kMaxStepsPerLook; slow passes look at once.
constexpr U32 kMaxStepsPerLook = 64;
constexpr std::chrono::milliseconds kQuickLook(1);

struct HostState {
  std::unique_ptr<U8[]> area;
  SCRIPT_CONTEXT* context = nullptr;
  QByteArray text;  // the interpreter reads it in place
  U32 textHash = 0;
  QString filePath;
  QString directory;
  bool closing = false;
  bool parseFailed = false;
  U32 callLevel = 0;
  int runningId = -1;
  QString lastError;
  QString errorContext;
  int errorLine = -1;
  // A script that keeps the program waiting, watched from its step hook.
  std::function<void(const QString&)> offer;
  std::function<void()> withdraw;
  QString outerName;  // the function called from outside the script
  U32 stepsToLook = 1;
  U32 stepsPerLook = 1;
  WatchClock::time_point lastLook;
  U32 loopTurns = 0;  // of the program's event loop, counted by its dispatcher
  U32 seenLoopTurns = 0;
  WatchClock::time_point quietSince;  // the program's last event handling seen
  WatchClock::time_point lastOffer;
  bool offering = false;
  bool stopPending = false;
  QString stopText;
  std::vector<std::function<void()>> afterReturn;  // of the stop's askers
  bool stopped = false;
  // The stop's error: later refusals inside the stopped call must not hide it.
  QString stopError;
  QString stopContext;
  int stopLine = -1;
};

HostState& Host()
{
  static HostState state;
  return state;
}

void SetRefusal(const QString& text)
{
  HostState& h = Host();
  h.lastError = text;
  h.errorContext.clear();
  h.errorLine = -1;
}

// The interpreter's error callback, while parsing and while running.
void OnScriptError(const SCRIPT_LEXER* lexer)
{
  HostState& h = Host();
  const char* p = lexer->pos ? lexer->pos : "";
  // From the error up to and including the next ";".
  int n = 0;
  while (n < kErrorContextBytes && p[n]) {
    if (p[n++] == ';')
      break;
  }
  h.errorContext = QString::fromUtf8(p, n);
  h.lastError = QString::fromUtf8(lexer->errorText ? lexer->errorText : "");
  h.errorLine = static_cast<int>(lexer->line);
  h.parseFailed = true;
}

void ReportMissingFunction(U32 id)
{
  const ScriptEventTemplate* t = FindEventTemplate(id);
  SetRefusal(QStringLiteral("Required user function missing") + QStringLiteral(": ") + (t ? t->prototype : QString()));
  Host().parseFailed = true;
}

void ReportFunctionError(U32 id)
{
  if (const ScriptEventTemplate* t = FindEventTemplate(id))
    Host().lastError = QStringLiteral("Error in script function") + QLatin1Char(' ') + t->prototype;
  Host().errorContext.clear();
  Host().errorLine = -1;
  Host().parseFailed = true;
}

void RegisterApi()
{
  HostState& h = Host();
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const COMMAND_INFO* record = GetCommandInfo(n);
    if (!record->pHandler || record->Prototype.isEmpty())
      continue;
    for (const QString& prototype : {record->Prototype, GetCommandAliasPrototype(n)}) {
      if (prototype.isEmpty())
        continue;
      if (Script_RegisterPrototype(h.context, prototype.toUtf8().constData(), record->pHandler) == 0)
        continue;
      LogError(QStringLiteral("Error registering API function ") + prototype);
      // A refused command does not stop the parse.
      Script_ClearError(h.context);
      h.parseFailed = false;
      SetRefusal(QString());
    }
  }
}

// The stop at the script's present place: an error there, which the
// console names with the line and file, and the abort flag, so that no
// statement clears the error and goes on.
void StopHere(HostState& h)
{
  Script_Error(h.context, "%s", h.stopText.toUtf8().constData());
  h.context->lexer.abort = 1;
  h.stopPending = false;
  h.stopped = true;
  h.stopError = h.lastError;
  h.stopContext = h.errorContext;
  h.stopLine = h.errorLine;
  QString where = KScript::GetLastError();
  if (!h.filePath.isEmpty())
    where += QStringLiteral(" in ") + h.filePath;
  LogError(QStringLiteral("Script function ") + Quote(h.outerName) + QStringLiteral(": ") + where);
}

// The first offer once the function has kept the program waiting long
// enough, then one every kStopOfferIntervalMs.
void OfferStopWhenDue(HostState& h, bool waitedLongEnough)
{
  const bool due = h.offering ? WatchClock::now() - h.lastOffer >= std::chrono::milliseconds(KScript::kStopOfferIntervalMs)
                              : waitedLongEnough;
  if (!due)
    return;
  h.offering = true;
  h.offer(h.outerName);
  // The offer's own event handling does not make the script responsive.
  h.seenLoopTurns = h.loopTurns;
  h.lastOffer = WatchClock::now();
}

void WatchRunningScript(HostState& h)
{
  const WatchClock::time_point now = WatchClock::now();
  h.stepsPerLook = now - h.lastLook < kQuickLook ? std::min(h.stepsPerLook * 2, kMaxStepsPerLook) : 1;
  h.stepsToLook = h.stepsPerLook;
  h.lastLook = now;
  if (h.offer && !h.stopPending && !h.stopped) {
    if (h.loopTurns != h.seenLoopTurns) {
      h.seenLoopTurns = h.loopTurns;
      h.quietSince = now;
    }
    OfferStopWhenDue(h, now - h.quietSince >= std::chrono::milliseconds(KScript::kStopOfferDelayMs));
  }
  if (h.stopPending && h.context && !h.context->lexer.error)
    StopHere(h);
}

// Once per loop pass and per call of a script function.
void OnScriptStep(SCRIPT_LEXER*)
{
  HostState& h = Host();
  if (--h.stepsToLook != 0 && !h.stopPending)
    return;
  WatchRunningScript(h);
}

void BeginOuterCall(HostState& h, const QString& name)
{
  h.outerName = name;
  h.stepsToLook = 1;
  h.stepsPerLook = 1;
  h.offering = false;
  h.stopPending = false;
  h.stopped = false;
  h.seenLoopTurns = h.loopTurns;
  h.quietSince = WatchClock::now();
  h.lastLook = h.quietSince;
}

void EndOuterCall(HostState& h)
{
  if (h.offering && h.withdraw)
    h.withdraw();
  h.offering = false;
  h.stopPending = false;
  if (h.stopped) {
    // A stop is no fault of the script: later calls run again.
    if (h.context) {
      Script_ClearError(h.context);
      if (!h.closing)
        h.context->lexer.abort = 0;
    }
    h.parseFailed = false;
    h.lastError = h.stopError;
    h.errorContext = h.stopContext;
    h.errorLine = h.stopLine;
  }
  for (const std::function<void()>& returned : std::exchange(h.afterReturn, {}))
    returned();
}

// The command an entry point runs, as the user writes it ("Project.SetDevice"
// for "ProjectSetDeviceGen"); the entry's own text when no record has it.
QString CommandNameOfEntryPoint(const char* entryName)
{
  const QString entry = KScript::GetCommandOfEntryPoint(entryName);
  if (entry.isEmpty())
    return entry;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const COMMAND_INFO* record = GetCommandInfo(n);
    if (!record->pHandler)
      continue;
    const QString name = GetCommandName(n);
    // Two entries are named apart from their command: the action's name has them.
    if (QString(name).remove(QLatin1Char('.')) == entry || record->ActionName == QLatin1String("action") + entry)
      return name;
  }
  return entry;
}

// Every turn of the program's event loop: a script during which none comes
// keeps the program waiting.
void CountEventLoopTurns()
{
  static QPointer<QAbstractEventDispatcher> counted;
  QCoreApplication* app = QCoreApplication::instance();
  QAbstractEventDispatcher* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
  if (!dispatcher || dispatcher == counted)
    return;
  counted = dispatcher;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { ++Host().loopTurns; });
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { ++Host().loopTurns; });
}

// The text stays: a project that did not parse is still the user's text,
// and saving it must write that text.
void DropInterpreter()
{
  HostState& h = Host();
  h.context = nullptr;
  h.area.reset();
}

void FreeInterpreter()
{
  DropInterpreter();
  Host().text.clear();
}

}  // namespace

namespace KScript {

void Reset()
{
  HostState& h = Host();
  FreeInterpreter();
  h.filePath.clear();
  h.directory.clear();
  h.textHash = 0;
  h.lastError.clear();
  h.errorContext.clear();
  h.errorLine = -1;
  h.runningId = -1;
  h.callLevel = 0;
  h.parseFailed = false;
}

int Parse(const QString& text)
{
  HostState& h = Host();
  if (h.callLevel > 0) {
    qDebug() << "Script file not parsed. A script function is running";
    return -1;
  }
  const QString path = h.filePath;
  qDebug() << "Script waiting to close.";
  MarkClosing();
  Reset();
  qDebug() << "Script closed.";
  SetFilePath(path);
  if (text.isEmpty()) {
    h.parseFailed = true;
    h.lastError = QStringLiteral("empty file");
    qDebug() << "Script file not parsed. Empty script text";
    return -1;
  }
  h.area.reset(new (std::nothrow) U8[DATA_AREA_SIZE]);
  h.text = text.toUtf8();
  h.textHash = StringHash(text);
  if (h.area)
    h.context = Script_CreateContext(h.area.get(), DATA_AREA_SIZE, h.text.constData(), OnScriptError);
  if (h.context)
    h.context->stepHook = OnScriptStep;
  if (!h.context) {
    qWarning() << "Script file not parsed. could not allocate script heap";
    DropInterpreter();
    h.parseFailed = true;
    return -1;
  }
  AddScriptConstants(h.context, GetScriptConstants());
  RegisterApi();
  if (Script_ParseScript(h.context) != 0 || h.context->lexer.error) {
    qWarning() << "Script file not parsed. could not create globals";
    DropInterpreter();
    h.parseFailed = true;
    return -1;
  }
  h.closing = false;
  h.parseFailed = false;
  return 0;
}

int LoadFile(const QString& path)
{
  if (!FileExists(path)) {
    Host().parseFailed = true;
    SetRefusal(QStringLiteral("file not found"));
    return -1;
  }
  return Parse(ReadTextFile(path));
}

int Load(const QString& path)
{
  HostState& h = Host();
  if (h.callLevel > 0) {
    qWarning() << "KScript::Load: could not load project file";
    return -1;
  }
  h.closing = false;
  SetFilePath(path);
  const int result = LoadFile(path);
  if (result < 0) {
    qWarning() << "KScript::Load: could not load project file";
    return result;
  }
  if (!HasEventFunction(SCRIPT_EVENT_ON_PROJECT_LOAD)) {
    ReportMissingFunction(SCRIPT_EVENT_ON_PROJECT_LOAD);
    return -1;
  }
  return result;
}

int Save(const QString& path, const QString& text)
{
  HostState& h = Host();
  const QString written = text.isEmpty() ? GetScriptText() : text;
  WriteTextFile(path, written, true);
  // The file reads back with LF line ends.
  h.textHash = StringHash(ReadTextFile(path));
  SetFilePath(path);
  return 0;
}

bool IsFileChanged()
{
  const HostState& h = Host();
  return FileExists(h.filePath) && StringHash(ReadTextFile(h.filePath)) != h.textHash;
}

int ReloadIfChanged()
{
  if (Host().callLevel > 0 || !IsFileChanged())
    return 0;
  Load(Host().filePath);
  return 1;
}

int AddConstant(const char* name, U32 value)
{
  constexpr U32 kConstantBytes = 40;
  SCRIPT_CONTEXT* context = Host().context;
  if (!context || !name)
    return -1;
  // The interpreter finds the first record of a name: a redefinition
  // changes that record, so that scripts see the new value.
  SCRIPT_RECORD* known = Script_FindRecord(context, name, static_cast<U32>(std::strlen(name)));
  if (known && known->kind == SRK_CONSTANT) {
    known->value.number = value;
    return 0;
  }
  if (Script_FreeSpace(context) < kConstantBytes)
    return -1;
  return Script_AddConstant(context, name, value);
}

int CallFunction(const QString& name, U32 id, U32 count, const U64* params, U64* result)
{
  HostState& h = Host();
  if (result)
    *result = 0;
  if (!h.context) {
    SetRefusal(QStringLiteral("Script interpreter not allocated"));
    return -1;
  }
  if (h.closing) {
    SetRefusal(QStringLiteral("script is closing"));
    return 0;
  }
  if (h.parseFailed) {
    SetRefusal(QStringLiteral("syntax error"));
    return -4;
  }
  if (name.isEmpty()) {
    SetRefusal(QStringLiteral("empty function name"));
    return -2;
  }
  if (h.callLevel >= MAX_CALL_LEVEL) {
    SetRefusal(QStringLiteral("maximum call level reached."));
    return -5;
  }
  if (count > MAX_PARAMS) {
    SetRefusal(QStringLiteral("maximum amount of parameters ") + QStringLiteral("(7)") + QStringLiteral(" exceeded"));
    return -6;
  }
  const QByteArray utf8 = name.toUtf8();
  const int outerId = h.runningId;
  const bool outer = h.callLevel == 0;
  if (outer)
    BeginOuterCall(h, name);
  ++h.callLevel;
  h.runningId = static_cast<int>(id);
  int status = -1;
  try {
    if (count > 0) {
      status = Script_CallFunctionArgs(h.context, utf8.constData(), count, params, result);
      h.parseFailed = false;
    } else {
      status = Script_CallFunction(h.context, utf8.constData(), result);
    }
  } catch (...) {
    ReportFunctionError(id);
    status = -1;
  }
  // A nested call gives the running id back to the call around it.
  h.runningId = outerId;
  --h.callLevel;
  if (status == -2)
    SetRefusal(QStringLiteral("unknown function"));
  // Also a call that a stop inside a nested call left with the abort flag alone.
  if (h.stopped)
    status = -1;
  if (outer)
    EndOuterCall(h);
  return status;
}

int CallEventFunction(U32 id)
{
  if (!FindEventTemplate(id)) {
    SetRefusal(QStringLiteral("unknown function"));
    return -2;
  }
  const QString name = GetScriptCallbackName(id);
  if (name.isEmpty()) {
    SetRefusal(QStringLiteral("invalid function prototype"));
    return -3;
  }
  return CallFunction(name, id, 0, nullptr, nullptr);
}

bool HasEventFunction(U32 id)
{
  const HostState& h = Host();
  if (!h.context || id > SCRIPT_EVENT_COUNT || h.parseFailed || h.closing || !FindEventTemplate(id))
    return false;
  if (h.context->lexer.error || h.context->lexer.abort)
    return false;
  const QByteArray name = GetScriptCallbackName(id).left(kMaxEventNameLength).toUtf8();
  return !name.isEmpty() && Script_FindFunction(h.context, name.constData()) != nullptr;
}

QString GetLastError()
{
  const HostState& h = Host();
  QString text = h.lastError.simplified();
  text.remove(QLatin1Char('.'));
  if (h.errorLine >= 0)
    text += QStringLiteral(" at line ") + QString::number(h.errorLine);
  return text;
}

void SetLastError(const QString& text)
{
  SetRefusal(text);
  Host().parseFailed = true;
}

void ClearError()
{
  SetRefusal(QString());
  Host().parseFailed = false;
}

bool IsErrorPending()
{
  return Host().parseFailed;
}

QString GetFilePath()
{
  return Host().filePath;
}

QString GetDirectory()
{
  return Host().directory;
}

void SetFilePath(const QString& path)
{
  Host().filePath = path;
  Host().directory = path.isEmpty() ? QString() : ::GetDirectory(path);
}

QString GetScriptText()
{
  return QString::fromUtf8(Host().text);
}

void MarkClosing()
{
  HostState& h = Host();
  h.closing = true;
  if (h.context)
    h.context->lexer.abort = 1;
}

bool IsClosing()
{
  return Host().closing;
}

U32 GetCallLevel()
{
  return Host().callLevel;
}

int GetRunningId()
{
  return Host().runningId;
}

bool CheckArgPointer(const void* text, const char* entryName)
{
  const HostState& h = Host();
  const U8* p = static_cast<const U8*>(text);
  if (h.context && h.area && p >= h.area.get() && p < h.area.get() + DATA_AREA_SIZE) {
    // A text must end inside the area: nothing past it may be read.
    const size_t room = static_cast<size_t>(h.area.get() + DATA_AREA_SIZE - p);
    if (std::memchr(p, 0, room))
      return true;
  }
  const U64 value = static_cast<U64>(reinterpret_cast<uintptr_t>(text));
  QString message = QStringLiteral("Invalid command argument");
  const QString command = CommandNameOfEntryPoint(entryName);
  if (!command.isEmpty())
    message += QStringLiteral(" in command ") + Quote(command);
  message += QStringLiteral(": ") + FormatHex(value, 0, true, false) + QLatin1Char(' ') + QLatin1Char('(') +
             QString::number(value) + QLatin1Char(')');
  LogError(message);
  return false;
}

void SetStopOffer(std::function<void(const QString& function)> offer, std::function<void()> withdraw)
{
  HostState& h = Host();
  h.offer = std::move(offer);
  h.withdraw = std::move(withdraw);
  if (h.offer)
    CountEventLoopTurns();
}

void RequestStop(const QString& text, std::function<void()> returned)
{
  HostState& h = Host();
  if (h.callLevel == 0) {
    if (returned)
      returned();
    return;
  }
  if (returned)
    h.afterReturn.push_back(std::move(returned));
  if (h.stopPending || h.stopped)
    return;
  h.stopPending = true;
  h.stopText = text;
}

bool WasStopped()
{
  return Host().stopped;
}

bool OfferStopDuringWait(qint64 waitedMs)
{
  HostState& h = Host();
  if (h.callLevel == 0 || !h.offer)
    return h.stopped;
  if (!h.stopPending && !h.stopped)
    OfferStopWhenDue(h, waitedMs >= kStopOfferDelayMs);
  // The statement that waits is where the script stops: the rest of the
  // function may hold no loop or call that would stop it.
  if (h.stopPending && h.context && !h.context->lexer.error)
    StopHere(h);
  return h.stopped;
}

QString GetCommandOfEntryPoint(const char* entryName)
{
  QString name = QString::fromLatin1(entryName ? entryName : "");
  if (name.startsWith(QLatin1String("KAPI::")))
    name.remove(0, 6);
  if (name.endsWith(QLatin1String("Gen")))
    name.chop(3);
  return name;
}

}  // namespace KScript
