/*
 * Records the calls between the engine and the probe library or core plug-in by installing tables
 * whose slots are generated wrappers. A wrapper takes its target from a forward table, calls it,
 * and appends the call's text and result to one list shared by both logs. One recursive lock
 * guards the list and the wrappers' look-up. The log objects fill the forward tables and install
 * the wrapped ones when built, and put the former tables back when destroyed. Replacing a call
 * changes only the forward table, so a replaced call is still recorded.
 */
#include "tests/device/CallLog.h"

#include "device/CoreModule.h"

#include <cstring>
#include <mutex>
#include <type_traits>

namespace device_test {
namespace {

// Built on first use, so it does not depend on the order in which static objects are set up. It is
// recursive so that a thread holding it through LockCallLog can still record or take calls.
std::recursive_mutex& LogLock()
{
  static std::recursive_mutex lock;
  return lock;
}

// Hands out the list without locking; callers hold LogLock.
QStringList& Calls()
{
  static QStringList calls;
  return calls;
}

ProbeCalls& ProbeForward()
{
  static ProbeCalls forward = LibraryProbeCalls();
  return forward;
}

// Empty until a PluginCallLog copies the table in use into it.
CORE_PLUGIN_API& PluginForward()
{
  static CORE_PLUGIN_API forward{};
  return forward;
}

// The smallest text buffer the engine hands the probe library.
constexpr size_t kOutputTextLimit = 64;

// The order of the branches matters: the two text types come before the general pointer branch,
// which would print them as "*". A full output buffer is read for at most 64 characters. For
// integers, 15 gives "15", 16 gives "0x10" and -1 gives "-1".
template <typename T>
QString ArgText(T value)
{
  if constexpr (std::is_same_v<T, const char*>) {
    return value ? QString("\"%1\"").arg(QString::fromLatin1(value)) : QString("null");
  } else if constexpr (std::is_same_v<T, char*>) {
    // An output buffer, read after the call: a full one need not end in a zero.
    return value ? QString("\"%1\"").arg(QString::fromLatin1(value, int(strnlen(value, kOutputTextLimit))))
                 : QString("null");
  } else if constexpr (std::is_pointer_v<T>) {
    // An address would differ from run to run, so only null is told apart.
    return value ? QString("*") : QString("null");
  } else if constexpr (std::is_signed_v<T>) {
    if (value < 0 || value < 16)
      return QString::number(static_cast<long long>(value));
    return QString("0x%1").arg(static_cast<qulonglong>(value), 0, 16);
  } else {
    if (value < 16)
      return QString::number(static_cast<qulonglong>(value));
    return QString("0x%1").arg(static_cast<qulonglong>(value), 0, 16);
  }
}

template <typename... A>
QString CallText(const char* name, A... args)
{
  QStringList texts;
  (texts.append(ArgText(args)), ...);
  // Both texts go in with one arg call, so a "%1" inside an argument's text is not taken for a
  // placeholder. Without arguments the text is "Name()".
  return QString("%1(%2)").arg(QString::fromLatin1(name), texts.join(","));
}

void Record(const QString& text)
{
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  Calls().append(text);
}

// One wrapper per table entry: looks the forward entry up under the lock,
// calls it outside, records the call with its result.
template <typename Table, Table& (*Forward)(), auto Field, const char* Name>
struct Wrap;

// Takes the slot's type apart into result and arguments, so that Call has exactly the slot's
// signature and can be stored in the table as a plain function pointer. Which slot it serves is
// fixed by the template arguments, hence it needs no state.
template <typename Table, Table& (*Forward)(), typename R, typename... A, R (*Table::*Field)(A...), const char* Name>
struct Wrap<Table, Forward, Field, Name> {
  static R Call(A... args)
  {
    R (*fn)(A...) = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(LogLock());
      // Only the look-up is locked. A call that blocks therefore does not hold up other threads,
      // and a replacement made meanwhile counts from the next call on.
      fn = Forward().*Field;
    }
    if constexpr (std::is_void_v<R>) {
      fn(args...);
      Record(CallText(Name, args...));
    } else {
      const R result = fn(args...);
      // Recorded after the call returns, so output buffers show what was written to them, and
      // calls made from inside this one stand before it in the list.
      Record(CallText(Name, args...) + "=" + ArgText(result));
      return result;
    }
  }
};

// The one list of probe calls, expanded once for the names and once for the wrappers. A call added
// to ProbeCalls has to be added here too, or its slot gets no wrapper.
#define PROBE_CALL_FIELDS(X)                                                                                   \
  X(GetDLLVersion) X(DeviceGetInfo) X(GetpFunc) X(GetLibraryPath) X(ClrBPEx) X(ClrDataEvent) X(Close)           \
  X(DeviceGetIndex) X(Core2CoreName) X(SetSpeed) X(GetSpeed) X(SetEndian) X(SetLogFile) X(GetMemZones) X(Open) \
  X(IsOpen) X(GetFirmwareString) X(GetSN) X(HasCapEx) X(SelectUSB) X(SelectByUSBSN) X(SelectIP) X(EnableLog)   \
  X(SetErrorOutHandler) X(SetWarnOutHandler) X(ExecCommand) X(TIFSelect) X(ConfigJTAG) X(SetCoreIndex)          \
  X(Connect) X(IsConnected) X(SetResetType) X(SetResetDelay) X(Reset) X(Halt) X(IsHalted) X(GoEx) X(Step)      \
  X(FindBP) X(SetBPEx) X(GetBPInfoEx) X(EnableSoftBPs) X(SetDataEvent) X(GetWPInfoEx) X(ReadMemU8)             \
  X(ReadMemU16) X(ReadMemU32) X(ReadMemU64) X(ReadMemEx) X(ReadMem) X(ReadMemZonedEx) X(ReadMemZonedU16)      \
  X(ReadMemZonedU32) X(WriteU8) X(WriteU16) X(WriteU32) X(WriteU64) X(WriteZonedU16) X(WriteZonedU32)          \
  X(WriteMemEx) X(WriteMemZonedEx) X(WriteMem) X(BeginDownload) X(EndDownload) X(RawTraceControl)              \
  X(STraceControl) X(QMXControl) X(QMXRead) X(QMXWrite) X(STraceConfig) X(STraceStart) X(STraceStop)            \
  X(STraceRead) X(STraceReadEx) X(STraceGetInstStats) X(SWODisableTarget) X(SWOEnableTarget) X(SWOControl)     \
  X(SWOReadStimulus) X(SWOGetCompatibleSpeeds) X(MeasureCPUSpeedEx) X(HSSStart) X(HSSStop) X(HSSRead)          \
  X(PowerTraceControl) X(PowerTraceRead)

// Slots of the plug-in that are not listed here stay as copied and are called without being
// recorded.
#define PLUGIN_CALL_FIELDS(X) \
  X(ReadReg) X(ReadRegs) X(WriteReg) X(ReadCPReg) X(WriteCPReg) X(GetBPFlags) X(AnalyzeInst) X(HandleSemihosting) \
  X(CompleteSemihosting)

// A string literal cannot be a template argument, so each name becomes a constant array that Wrap
// can take.
#define DECLARE_NAME(field) constexpr char kName##field[] = #field;
PROBE_CALL_FIELDS(DECLARE_NAME)
#define DECLARE_PLUGIN_NAME(field) constexpr char kPluginName##field[] = "Plugin." #field;
PLUGIN_CALL_FIELDS(DECLARE_PLUGIN_NAME)

ProbeCalls WrappedProbeCalls()
{
  ProbeCalls calls{};
#define WRAP_PROBE(field) \
  calls.field = &Wrap<ProbeCalls, ProbeForward, &ProbeCalls::field, kName##field>::Call;
  PROBE_CALL_FIELDS(WRAP_PROBE)
  return calls;
}

// Built once and kept to the end of the program, since SetProbeCalls is given its address.
const ProbeCalls& WrappedProbe()
{
  static const ProbeCalls calls = WrappedProbeCalls();
  return calls;
}

CORE_PLUGIN_API& WrappedPlugin()
{
  static CORE_PLUGIN_API api{};
  return api;
}

// The loader's table, put back when the log goes.
const CORE_PLUGIN_API* g_loaderTable = nullptr;

}  // namespace

QStringList TakeCalls()
{
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  QStringList calls;
  // Swapping under the lock hands the calls out and empties the list in one step, so a call made
  // at the same time lands in this batch or the next and is not lost.
  calls.swap(Calls());
  return calls;
}

QStringList PeekCalls()
{
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  return Calls();
}

void NoteInCallLog(const QString& text)
{
  Record(text);
}

QStringList CallsOf(const QStringList& calls, const QString& prefix)
{
  QStringList found;
  for (const QString& call : calls) {
    if (call.startsWith(prefix))
      found.append(call);
  }
  return found;
}

ProbeCallLog::ProbeCallLog()
{
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    // Replacements and calls left by an earlier test go before the wrappers are installed.
    ProbeForward() = LibraryProbeCalls();
    Calls().clear();
  }
  SetProbeCalls(&WrappedProbe());
}

ProbeCallLog::~ProbeCallLog()
{
  // The engine leaves the wrapped table first; only then are the replacements dropped. The
  // recorded calls stay and can still be taken.
  SetProbeCalls(nullptr);
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  ProbeForward() = LibraryProbeCalls();
}

ProbeCalls& ProbeCallLog::Forward()
{
  return ProbeForward();
}

void LockCallLog()
{
  LogLock().lock();
}

void UnlockCallLog()
{
  LogLock().unlock();
}

void ProbeCallLog::Lock()
{
  LogLock().lock();
}

void ProbeCallLog::Unlock()
{
  LogLock().unlock();
}

PluginCallLog::PluginCallLog()
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  // Kept for the destructor, and read before the wrapped table takes its place.
  g_loaderTable = api;
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    PluginForward() = api ? *api : CORE_PLUGIN_API{};
    CORE_PLUGIN_API& wrapped = WrappedPlugin();
    // Starts as a full copy, so that unlisted slots keep working and empty ones can be recognised
    // below.
    wrapped = PluginForward();
    // Only the slots the plug-in has are wrapped; a missing one stays missing.
#define WRAP_PLUGIN(field)                                                                                           \
  if (wrapped.field)                                                                                                 \
    wrapped.field = &Wrap<CORE_PLUGIN_API, PluginForward, &CORE_PLUGIN_API::field, kPluginName##field>::Call;
    PLUGIN_CALL_FIELDS(WRAP_PLUGIN)
  }
  Core::SetPluginApi(&WrappedPlugin());
}

PluginCallLog::~PluginCallLog()
{
  Core::SetPluginApi(g_loaderTable);
}

CORE_PLUGIN_API& PluginCallLog::Forward()
{
  return PluginForward();
}

}  // namespace device_test
