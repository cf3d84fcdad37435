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

#include <QDebug>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kErrorContextBytes = 512;
constexpr int kMaxEventNameLength = 49;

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
  const QString command = GetCommandOfEntryPoint(entryName);
  if (!command.isEmpty())
    message += QStringLiteral(" in command ") + Quote(command);
  message += QStringLiteral(": ") + FormatHex(value, 0, true, false) + QLatin1Char(' ') + QLatin1Char('(') +
             QString::number(value) + QLatin1Char(')');
  LogError(message);
  return false;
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
