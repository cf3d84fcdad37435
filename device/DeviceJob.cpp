/*
 * Answers from one constant table how a job type is to be treated: its ring, its timeout, its
 * printable name and whether it needs a dynamic parameter. The four lookups share FindJobType,
 * which gives null for a number outside the table, so each lookup supplies its own fallback.
 * FreeJobBuffers stands apart from the table and releases the buffers attached to a single job.
 */
#include "device/DeviceJob.h"

#include <cstdlib>

namespace {

struct JobTypeInfo {
  const char* name;
  int ring;
  int timeoutMs;
  bool needsDynParam;
};

// Types 1 to 66, indexed by type - 1.
constexpr JobTypeInfo kJobTypes[] = {
  {"JT_CONNECT", 0, 120000, false},  // 1
  {"JT_DISCONNECT", 0, 5000, false},  // 2
  {"JT_RESET", 0, 60000, false},  // 3
  {"JT_HALT", 0, 5000, false},  // 4
  {"JT_CONTINUE", 0, 5000, false},  // 5
  {"JT_STEP_INST", 0, 5000, false},  // 6
  {"JT_STEP_INTO", 0, 5000, false},  // 7
  {"JT_STEP_OVER", 0, 5000, false},  // 8
  {"JT_STEP_OUT", 0, 5000, false},  // 9
  {"Unknown", 1, 5000, false},  // 10: no job; "any step" in queries
  {"JT_RUN_TO", 0, 5000, false},  // 11
  {"JT_EXEC_KESTREL_CMD", 0, 60000, true},  // 12
  {"JT_SET_BP", 0, 5000, false},  // 13
  {"JT_SET_BPS", 0, 5000, true},  // 14
  {"JT_CLEAR_BP", 0, 5000, false},  // 15
  {"JT_CLEAR_BPS", 0, 5000, true},  // 16
  {"JT_CLEAR_ALL_BPS", 0, 5000, false},  // 17
  {"JT_RESET_BPS", 0, 5000, false},  // 18
  {"JT_SET_WPS", 0, 5000, true},  // 19
  {"JT_CLEAR_WPS", 0, 5000, true},  // 20
  {"JT_CLEAR_ALL_WPS", 0, 5000, false},  // 21
  {"JT_SET_TPS", 0, 5000, true},  // 22
  {"JT_CLEAR_TPS", 0, 5000, true},  // 23
  {"JT_CLEAR_ALL_TPS", 0, 5000, false},  // 24
  {"JT_READ_REG", 1, 5000, false},  // 25
  {"JT_WRITE_REG", 0, 5000, false},  // 26
  {"JT_READ_CP_REG", 1, 5000, true},  // 27
  {"JT_WRITE_CP_REG", 0, 5000, true},  // 28
  {"JT_READ_REGS", 1, 5000, true},  // 29
  {"JT_END_DOWNLOAD", 0, 120000, false},  // 30
  {"JT_READ_MEM", 1, 10000, false},  // 31
  {"JT_WRITE_MEM", 0, 120000, true},  // 32
  {"JT_WRITE_MEM_MULTIPLE", 0, 5000, true},  // 33
  {"JT_READ_BYTE", 0, 5000, false},  // 34
  {"JT_WRITE_BYTE", 0, 5000, false},  // 35
  {"JT_READ_LOCS", 1, 5000, true},  // 36
  {"JT_ENABLE_SIMPLE_TRACE", 0, 5000, false},  // 37
  {"JT_DISABLE_SIMPLE_TRACE", 0, 5000, false},  // 38
  {"JT_START_SIMPLE_TRACE", 0, 5000, false},  // 39
  {"JT_STOP_SIMPLE_TRACE", 0, 5000, false},  // 40
  {"JT_READ_SIMPLE_TRACE", 1, 5000, true},  // 41
  {"JT_READ_INST_STATS", 1, 5000, true},  // 42
  {"JT_FLUSH_STRACE_BUFFER", 0, 5000, false},  // 43
  {"JT_START_SWO_TRACE", 0, 10000, false},  // 44
  {"JT_STOP_SWO_TRACE", 0, 10000, false},  // 45
  {"JT_READ_SWO_TRACE", 1, 5000, true},  // 46
  {"JT_SWO_GET_COMPAT_SPEEDS", 0, 5000, true},  // 47
  {"JT_START_QMX", 0, 10000, false},  // 48
  {"JT_STOP_QMX", 0, 10000, false},  // 49
  {"JT_FLUSH_QMX", 1, 10000, false},  // 50
  {"JT_READ_QMX", 1, 5000, true},  // 51
  {"JT_WRITE_QMX", 1, 5000, false},  // 52
  {"JT_START_HSS", 0, 10000, false},  // 53
  {"JT_STOP_HSS", 0, 10000, false},  // 54
  {"JT_READ_HSS", 1, 5000, true},  // 55
  {"JT_START_POWER_TRACE", 0, 10000, false},  // 56
  {"JT_STOP_POWER_TRACE", 0, 10000, false},  // 57
  {"JT_READ_POWER_TRACE", 1, 5000, false},  // 58
  {"JT_FLUSH_POWER_TRACE", 0, 5000, false},  // 59
  {"JT_CONFIGURE", 0, 60000, true},  // 60
  {"JT_SET_CONFIG_PARAM", 0, 5000, false},  // 61
  {"JT_GET_DEVICE_INFO", 1, 5000, true},  // 62
  {"JT_MEASURE_CORE_SPEED", 2, 5000, false},  // 63
  {"JT_RESET_TARGET_EXEC_STATE", 0, 5000, false},  // 64
  {"JT_SET_TARGET_EXEC_STATE", 0, 5000, false},  // 65
  {"JT_SET_SH_INPUT_TEXT", 1, 5000, true},  // 66
};
// Checks the number of rows, not their order. A new type needs its row at the position of its
// number, or the types after it take on their neighbour's settings.
static_assert(sizeof(kJobTypes) / sizeof(kJobTypes[0]) == JT_SET_SH_INPUT_TEXT, "one row per job type");

// Type 1 maps to row 0 and type 66 to row 65. The range is tested before the subtraction, since
// type 0 has no row.
const JobTypeInfo* FindJobType(U32 type)
{
  return type >= JT_CONNECT && type <= JT_SET_SH_INPUT_TEXT ? &kJobTypes[type - 1] : nullptr;
}

}  // namespace

int GetJobRing(U32 type)
{
  if (const JobTypeInfo* info = FindJobType(type))
    return info->ring;
  // The markers JT_NONE and JT_LAST get ring 2; other numbers without a row get ring 1, the same
  // as row 10.
  return type == JT_NONE || type == JT_LAST ? 2 : 1;
}

int GetJobTimeout(U32 type)
{
  const JobTypeInfo* info = FindJobType(type);
  return info ? info->timeoutMs : 5000;
}

// The result is never null, so it can go straight into a format string, as it does when a stale
// job event is logged.
const char* GetJobTypeName(U32 type)
{
  if (type == JT_LAST)
    return "Last";
  const JobTypeInfo* info = FindJobType(type);
  return info ? info->name : "Unknown";
}

// A type without a row counts as needing none.
bool JobNeedsDynParam(U32 type)
{
  const JobTypeInfo* info = FindJobType(type);
  return info && info->needsDynParam;
}

void FreeJobBuffers(DEVICE_JOB* job)
{
  for (int i = 0; i < 3; ++i) {
    // The size decides whether a buffer is freed, so one attached to a job must come from the
    // malloc family and have its size recorded with it.
    if (job->DynParamSize[i] > 0)
      free(job->DynParam[i]);
    // Clearing both fields makes a second call on the same job do nothing, where it would
    // otherwise free the same buffers twice.
    job->DynParam[i] = nullptr;
    job->DynParamSize[i] = 0;
  }
}
