// The system variables whose defaults depend on the target device.
#include "commands/SysVarStorage.h"

namespace {

struct TargetClock {
  const char* device;
  U64 hz;
};

// Boards whose core clock is fixed, so that trace times are right without
// the user measuring or typing it.
const TargetClock kTargetClocks[] = {
  {"MPS2-AN386", 25000000},
};

}  // namespace

U64 SysVarTargetCoreClock(const QString& device)
{
  for (const TargetClock& t : kTargetClocks) {
    if (device.compare(QLatin1String(t.device), Qt::CaseInsensitive) == 0)
      return t.hz;
  }
  return 0;
}

bool SysVarsFollowTargetDevice(const QString& device)
{
  SYSVAR* clock = GetSysVar(VAR_TRACE_CORE_CLOCK);
  const U64 known = SysVarTargetCoreClock(device);
  g_TraceCoreClockDefault = known ? known : g_Defaults.number64[VAR_TRACE_CORE_CLOCK];
  if (SysVarIsOverridden(clock) || U64(SysVarGetValue(clock)) == g_TraceCoreClockDefault)
    return false;
  // Not marked as set: the next device moves it again.
  SysVarStoreNumber(clock, clock->value, g_TraceCoreClockDefault);
  SysVarValueStored(clock);
  return true;
}
