// Running one job: the operation of its type, called with the job's fields.
#include "device/Device.h"

#include "symbols/elf/ElfLocation.h"

#include <algorithm>

namespace {

I8 AccessWidth(const DEVICE_JOB* job)
{
  return static_cast<I8>(job->Arg3 & 0xFF);
}

U32 Low32(U64 value)
{
  return static_cast<U32>(value);
}

// A count of items of a dynamic parameter, never more than its buffer holds;
// an absent buffer leaves the count to the operation, which refuses it.
U32 Bounded(U64 count, const DEVICE_JOB* job, int index, U32 itemSize)
{
  const U64 limit = job->DynParam[index] ? (job->DynParamSize[index] - 1) / itemSize : count;
  return static_cast<U32>(std::min<U64>(std::min<U64>(count, limit), 0xFFFFFFFF));
}

}  // namespace

I64 CDevice::RunJob(DEVICE_JOB* job)
{
  if (m_jobRunHook) {
    I64 result = 0;
    if (m_jobRunHook(job, &result))
      return result;
  }
  DEVICE_JOB& j = *job;
  int r = -1;
  switch (j.Type) {
  case JT_CONNECT: return Connect(Low32(j.Arg0));
  case JT_DISCONNECT: return Disconnect();
  case JT_RESET: return Reset(Low32(j.Arg0));
  case JT_HALT: return Halt();
  case JT_CONTINUE: return Continue();
  case JT_STEP_INST: return StepInst();
  case JT_STEP_INTO: return StepInto();
  case JT_STEP_OVER: return StepOver(1);
  case JT_STEP_OUT: return StepOut();
  case JT_RUN_TO: return RunTo(j.Arg0);
  case JT_EXEC_KESTREL_CMD:
    if (!j.DynParam[0])
      return -1;
    r = ExecKestrelCmd(JobText(job, 0), j.DynParamSize[1], JobParam<char>(job, 1), true);
    j.Res0 = r;
    return r;
  case JT_SET_BP:
    r = SetBreakpoint(Low32(j.Arg0), static_cast<BP_STATES>(j.Arg1), static_cast<BP_TYPES>(j.Arg2));
    UpdateBPImplTypes();
    return r;
  case JT_SET_BPS:
    r = SetBreakpoints(Bounded(j.Arg0, job, 0, 4), JobParam<U32>(job, 0), static_cast<BP_STATES>(j.Arg1),
                       static_cast<BP_TYPES>(j.Arg2));
    UpdateBPImplTypes();
    j.Res0 = r;
    return r;
  case JT_CLEAR_BP:
    r = ClearBreakpoint(Low32(j.Arg0));
    UpdateBPImplTypes();
    return r;
  case JT_CLEAR_BPS:
    r = ClearBreakpoints(Bounded(j.Arg0, job, 0, 4), JobParam<U32>(job, 0));
    UpdateBPImplTypes();
    j.Res0 = r;
    return r;
  case JT_CLEAR_ALL_BPS: return ClearAllBreakpoints();
  case JT_RESET_BPS: return ResetBreakpoints();
  case JT_SET_WPS: return j.Res0 = SetWatchpoints(Bounded(j.Arg0, job, 0, sizeof(WP)), JobParam<WP>(job, 0));
  case JT_CLEAR_WPS: return j.Res0 = ClearWatchpoints(Bounded(j.Arg0, job, 0, sizeof(WP)), JobParam<WP>(job, 0));
  case JT_CLEAR_ALL_WPS: return ClearAllWatchpoints();
  case JT_SET_TPS: return j.Res0 = SetTracepoints(Bounded(j.Arg0, job, 0, sizeof(TP)), JobParam<TP>(job, 0));
  case JT_CLEAR_TPS: return j.Res0 = ClearTracepoints(Bounded(j.Arg0, job, 0, sizeof(TP)), JobParam<TP>(job, 0));
  case JT_CLEAR_ALL_TPS: return ClearAllTracepoints();
  case JT_READ_REG: return ReadReg(Low32(j.Arg0), reinterpret_cast<U64*>(&j.Res0));
  case JT_WRITE_REG: return WriteReg(Low32(j.Arg0), j.Arg1);
  case JT_READ_CP_REG: return ReadCPReg(JobText(job, 0), reinterpret_cast<U64*>(&j.Res0));
  case JT_WRITE_CP_REG: return WriteCPReg(JobText(job, 0), j.Arg0);
  case JT_READ_REGS: {
    const U32 count = Bounded(Bounded(Bounded(j.Arg0, job, 0, 4), job, 1, 8), job, 2, 1);
    return ReadRegs(count, JobParam<U32>(job, 0), JobParam<U64>(job, 1), JobParam<U8>(job, 2));
  }
  case JT_END_DOWNLOAD: return j.Res0 = EndDownload(j.Arg1 != 0);
  case JT_READ_MEM: {
    const U32 size = Bounded(Bounded(Low32(j.Arg1), job, 0, 1), job, 1, 1);
    return ReadMem(Low32(j.Arg0), size, j.Arg2, AccessWidth(job), j.Arg4, JobText(job, 2), JobParam<U8>(job, 0),
                   JobParam<U8>(job, 1));
  }
  case JT_WRITE_MEM:
    return WriteMem(Low32(j.Arg0), Bounded(Low32(j.Arg1), job, 0, 1), j.Arg2, AccessWidth(job), j.Arg4,
                    JobText(job, 1), JobParam<U8>(job, 0));
  case JT_WRITE_MEM_MULTIPLE:
    return WriteMemMultiple(Bounded(j.Arg0, job, 0, 8), JobParam<U32>(job, 0), Bounded(Low32(j.Arg1), job, 1, 1),
                            JobParam<U8>(job, 1), j.Arg2, AccessWidth(job), j.Arg4, JobText(job, 2));
  case JT_READ_LOCS: {
    const U32 count =
      Bounded(Bounded(Bounded(j.Arg0, job, 0, sizeof(ELF_SYM_LOC)), job, 1, 8), job, 2, 1);
    return ReadLocs(count, JobParam<ELF_SYM_LOC>(job, 0), JobParam<U64>(job, 1), JobParam<U8>(job, 2));
  }
  case JT_ENABLE_SIMPLE_TRACE:
    EnableSimpleInstTrace();
    return 0;
  case JT_DISABLE_SIMPLE_TRACE: return DisableSimpleInstTrace();
  case JT_START_SIMPLE_TRACE: return j.Res0 = StartSimpleInstTrace();
  case JT_STOP_SIMPLE_TRACE: return j.Res0 = StopSimpleInstTrace();
  case JT_READ_SIMPLE_TRACE: return ReadSimpleInstTrace(job);
  case JT_READ_INST_STATS:
    return j.Res0 = ReadSimpleTraceInstStats(Low32(j.Arg0), JobParam<U32>(job, 0), Low32(j.Arg1), j.DynParam[1],
                                             j.DynParam[2], &j.Res1, &j.Res2);
  case JT_FLUSH_STRACE_BUFFER: return FlushSimpleInstTraceBuffer();
  case JT_START_SWO_TRACE: return StartSWOTrace(Low32(j.Arg0), Low32(j.Arg1), j.Arg2);
  case JT_STOP_SWO_TRACE: return StopSWOTrace(Low32(j.Arg0));
  case JT_READ_SWO_TRACE: return j.Res0 = ReadSWOTrace(Low32(j.Arg0), Low32(j.Arg1), JobParam<U8>(job, 0));
  case JT_SWO_GET_COMPAT_SPEEDS: return GetCompatibleSWOSpeeds(Low32(j.Arg0), Low32(j.Arg1), JobParam<U32>(job, 0));
  case JT_START_QMX: return StartQMX();
  case JT_STOP_QMX: return StopQMX();
  case JT_READ_QMX: return j.Res0 = ReadQMX(Low32(j.Arg0), Low32(j.Arg1), JobParam<U8>(job, 0));
  case JT_WRITE_QMX: {
    const int written = WriteQMX(Low32(j.Arg0), Low32(j.Arg1), JobParam<U8>(job, 0));
    j.Res1 = static_cast<U64>(static_cast<I64>(written));
    return j.Res0 = j.Res1 == j.Arg1 ? 0 : -1;
  }
  case JT_START_HSS: return StartHSS(Low32(j.Arg0), j.DynParam[0], Low32(j.Arg1), j.Arg2);
  case JT_STOP_HSS: return StopHSS();
  case JT_READ_HSS: return j.Res0 = ReadHSS(Low32(j.Arg0), JobParam<U8>(job, 0));
  case JT_START_POWER_TRACE:
    r = StartPowerTrace(Low32(j.Arg0), Low32(j.Arg1), j.Arg2, j.Arg3);
    j.Res1 = static_cast<U64>(static_cast<I64>(r));
    return r;
  case JT_STOP_POWER_TRACE: return StopPowerTrace();
  case JT_FLUSH_POWER_TRACE: return FlushPowerTrace();
  case JT_READ_POWER_TRACE: return j.Res0 = ReadPowerTrace(Low32(j.Arg0), JobParam<U64>(job, 0));
  case JT_CONFIGURE: return Configure(JobText(job, 0));
  case JT_SET_CONFIG_PARAM:
    if (j.DynParam[0] && j.DynParamSize[0] > 0)
      return SetConfigParam(Low32(j.Arg0), JobText(job, 0));
    return SetConfigParam(Low32(j.Arg0), static_cast<int>(j.Arg1));
  case JT_GET_DEVICE_INFO: return GetDeviceInfo(JobText(job, 0), &j.Res1);
  case JT_MEASURE_CORE_SPEED: return j.Res0 = MeasureCoreSpeed();
  case JT_RESET_TARGET_EXEC_STATE:
    ResetTargetExecState();
    return 0;
  case JT_SET_TARGET_EXEC_STATE: return SetTargetExecState(j.Arg0, j.Arg1);
  case JT_SET_SH_INPUT_TEXT: return SetSemihostingInputText(Low32(j.Arg0), JobText(job, 0));
  default:
    // Type 10, JT_READ_BYTE, JT_WRITE_BYTE, JT_FLUSH_QMX and the wildcard have no operation.
    return -1;
  }
}
