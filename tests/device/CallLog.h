// The call log of the engine's checks: while a ProbeCallLog lives, every
// probe library call of the engine is recorded as "Name(arg,...)=result" and
// passed on to the library, or to a replacement the test put in place of one
// call; while a PluginCallLog lives, the core plug-in's register, semihosting
// and instruction calls are recorded the same way and passed on to the
// loaded plug-in. Integers below 16 print in decimal, others as "0x..." (a
// negative one in decimal), texts in double quotes, other pointers as "*"
// or "null".
#pragma once

#include "device/ProbeCalls.h"
#include "plugins/include/CorePluginApi.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace device_test {

// Both logs write into one list, in call order; any thread.
QStringList TakeCalls();
QStringList PeekCalls();
// The calls whose text starts with the prefix (a name and "(" picks one call).
QStringList CallsOf(const QStringList& calls, const QString& prefix);
// A line of the test's own between the calls (a job taken, an event heard).
void NoteInCallLog(const QString& text);

class ProbeCallLog {
public:
  ProbeCallLog();
  ~ProbeCallLog();
  ProbeCallLog(const ProbeCallLog&) = delete;
  ProbeCallLog& operator=(const ProbeCallLog&) = delete;

  // The calls the log passes on: the library's, unless replaced. Change
  // them only while the engine makes none of them, or through Replace.
  static ProbeCalls& Forward();
  // Replaces one call under the log's lock: Replace(&ProbeCalls::IsHalted, fn).
  template <typename Fn>
  static void Replace(Fn ProbeCalls::*field, Fn fn)
  {
    Lock();
    Forward().*field = fn;
    Unlock();
  }

private:
  static void Lock();
  static void Unlock();
};

void LockCallLog();
void UnlockCallLog();

class PluginCallLog {
public:
  // Wraps the plug-in table in use; there must be one.
  PluginCallLog();
  ~PluginCallLog();
  PluginCallLog(const PluginCallLog&) = delete;
  PluginCallLog& operator=(const PluginCallLog&) = delete;

  static CORE_PLUGIN_API& Forward();
  // Replaces one slot under the log's lock; the slot must be wrapped (the
  // plug-in has it).
  template <typename Fn>
  static void Replace(Fn CORE_PLUGIN_API::*field, Fn fn)
  {
    LockCallLog();
    Forward().*field = fn;
    UnlockCallLog();
  }
};

}  // namespace device_test
