#include "device/DeviceEventListener.h"

#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"

#include <algorithm>
#include <vector>

namespace {

// GUI thread only. While a delivery walks the list, a listener that leaves
// only empties its entry, so the walk never meets a destroyed object.
struct ListenerList {
  std::vector<CDeviceEventListener*> entries;
  int walking = 0;
  bool holes = false;
};

ListenerList& Listeners()
{
  static ListenerList list;
  return list;
}

U32 Low32(U64 value)
{
  return static_cast<U32>(value);
}

bool IsWriteJob(U32 type)
{
  return type == JT_WRITE_REG || type == JT_WRITE_CP_REG || type == JT_WRITE_MEM || type == JT_WRITE_MEM_MULTIPLE ||
         type == JT_WRITE_BYTE;
}

// The probe's register index of the PC, or all ones without a core plug-in.
U32 ProbePcRegIndex()
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api || !api->GetKestrelRegIndex)
    return 0xFFFFFFFF;
  return api->GetKestrelRegIndex(Core::GetStaticInfo().pcIndex);
}

}  // namespace

CDeviceEventListener::CDeviceEventListener()
{
  Listeners().entries.push_back(this);
}

CDeviceEventListener::~CDeviceEventListener()
{
  // Its requests are never answered: the bytes they claimed go back to "not read".
  CDeviceDataManager::CancelRequestsOf(this);
  ListenerList& list = Listeners();
  auto it = std::find(list.entries.begin(), list.entries.end(), this);
  if (it == list.entries.end())
    return;
  if (list.walking > 0) {
    *it = nullptr;
    list.holes = true;
  } else {
    list.entries.erase(it);
  }
}

void CDeviceEventListener::ForEach(const std::function<void(CDeviceEventListener*)>& function)
{
  ListenerList& list = Listeners();
  ++list.walking;
  for (size_t i = 0; i < list.entries.size(); ++i) {
    if (CDeviceEventListener* listener = list.entries[i])
      function(listener);
  }
  if (--list.walking == 0 && list.holes) {
    list.entries.erase(std::remove(list.entries.begin(), list.entries.end(), nullptr), list.entries.end());
    list.holes = false;
  }
}

QList<CDeviceEventListener*> CDeviceEventListener::GetListeners()
{
  QList<CDeviceEventListener*> result;
  for (CDeviceEventListener* listener : Listeners().entries) {
    if (listener)
      result.append(listener);
  }
  return result;
}

void CDeviceEventListener::OnJobEvent(DEVICE_JOB* job)
{
  CDevice* device = CDevice::Instance();
  const DEVICE_JOB& j = *job;
  const bool done = j.Status == 0;
  const U32 a0 = Low32(j.Arg0);
  const U32 a1 = Low32(j.Arg1);
  const U32 r0 = Low32(static_cast<U64>(j.Res0));
  const bool reportHalts = device->ReportHalts.load();

  if (IsWriteJob(j.Type) && reportHalts)
    OnDeviceWriteAccess();

  switch (j.Type) {
  case JT_CONNECT:
    done ? OnDeviceConnectDone(static_cast<CONNECT_MODES>(a0)) : OnDeviceConnectFailed(static_cast<CONNECT_MODES>(a0));
    break;
  case JT_DISCONNECT: done ? OnDeviceDisconnectDone() : OnDeviceDisconnectFailed(); break;
  case JT_CONTINUE:
    done ? OnDeviceResumeDone(static_cast<RESUME_MODES>(a0)) : OnDeviceResumeFailed(static_cast<RESUME_MODES>(a0));
    break;
  case JT_HALT:
    done ? OnDeviceHaltDone(r0, static_cast<HALT_REASONS>(Low32(j.Res1))) : OnDeviceHaltFailed();
    break;
  case JT_RESET:
    done ? OnDeviceResetDone(r0, static_cast<RESET_MODES>(a0)) : OnDeviceResetFailed(r0, static_cast<RESET_MODES>(a0));
    break;
  case JT_RUN_TO: done ? OnDeviceRunToSymbolDone(r0) : OnDeviceRunToSymbolFailed(r0); break;
  case JT_STEP_INST: done ? OnDeviceStepInstDone(r0) : OnDeviceStepInstFailed(r0); break;
  case JT_STEP_INTO: done ? OnDeviceStepIntoDone(r0) : OnDeviceStepIntoFailed(r0); break;
  case JT_STEP_OVER: done ? OnDeviceStepOverDone(r0) : OnDeviceStepOverFailed(r0); break;
  case JT_STEP_OUT: done ? OnDeviceStepOutDone(r0) : OnDeviceStepOutFailed(r0); break;
  case JT_END_DOWNLOAD:
    done ? OnDeviceEndDownloadDone(JobText(job, 0), static_cast<DOWNLOAD_MODES>(a0))
         : OnDeviceEndDownloadFailed(JobText(job, 0), static_cast<DOWNLOAD_MODES>(a0), static_cast<int>(j.Res0));
    break;
  case JT_READ_MEM:
    done ? OnDeviceReadMemDone(a0, a1, JobText(job, 2), JobParam<U8>(job, 0), JobParam<U8>(job, 1))
         : OnDeviceReadMemFailed(a0, a1, JobText(job, 2));
    break;
  case JT_WRITE_MEM:
    done ? OnDeviceWriteMemDone(a0, a1, JobParam<U8>(job, 0)) : OnDeviceWriteMemFailed(a0, a1, JobParam<U8>(job, 0));
    break;
  case JT_WRITE_MEM_MULTIPLE:
    done ? OnDeviceWriteMemMultipleDone(a0, JobParam<U32>(job, 0), JobParam<U8>(job, 1))
         : OnDeviceWriteMemMultipleFailed(a0, JobParam<U32>(job, 0), JobParam<U8>(job, 1));
    break;
  case JT_READ_REG: done ? OnDeviceReadRegDone(a0, static_cast<U64>(j.Res0)) : OnDeviceReadRegFailed(a0); break;
  case JT_READ_CP_REG:
    done ? OnDeviceReadCPRegDone(JobText(job, 0), static_cast<U64>(j.Res0)) : OnDeviceReadCPRegFailed(JobText(job, 0));
    break;
  case JT_WRITE_REG: done ? OnDeviceWriteRegDone(a0, j.Arg1) : OnDeviceWriteRegFailed(a0); break;
  case JT_WRITE_CP_REG:
    done ? OnDeviceWriteCPRegDone(JobText(job, 0), j.Arg0) : OnDeviceWriteCPRegFailed(JobText(job, 0));
    break;
  case JT_READ_REGS:
    done ? OnDeviceReadRegsDone(a0, JobParam<U32>(job, 0), JobParam<U64>(job, 1), JobParam<U8>(job, 2))
         : OnDeviceReadRegsFailed(a0, JobParam<U32>(job, 0));
    break;
  case JT_READ_LOCS:
    done ? OnDeviceReadLocsDone(a0, JobParam<ELF_SYM_LOC>(job, 0), JobParam<U64>(job, 1), JobParam<U8>(job, 2), a1)
         : OnDeviceReadLocsFailed(a0, JobParam<ELF_SYM_LOC>(job, 0), a1);
    break;
  case JT_ENABLE_SIMPLE_TRACE: done ? OnDeviceEnableInstTraceDone() : OnDeviceEnableInstTraceFailed(); break;
  case JT_DISABLE_SIMPLE_TRACE: done ? OnDeviceDisableInstTraceDone() : OnDeviceDisableInstTraceFailed(); break;
  case JT_START_SIMPLE_TRACE: done ? OnDeviceStartInstTraceDone() : OnDeviceStartInstTraceFailed(); break;
  case JT_STOP_SIMPLE_TRACE: done ? OnDeviceStopInstTraceDone() : OnDeviceStopInstTraceFailed(); break;
  case JT_FLUSH_STRACE_BUFFER: done ? OnDeviceFlushInstTraceDone() : OnDeviceFlushInstTraceFailed(); break;
  case JT_READ_INST_STATS:
    done ? OnDeviceReadInstStatsDone(a0, JobParam<U32>(job, 0), r0, j.Res1, j.Res2, j.DynParam[1], j.DynParam[2])
         : OnDeviceReadInstStatsFailed(a0, JobParam<U32>(job, 0));
    break;
  case JT_READ_SIMPLE_TRACE:
    done ? OnDeviceReadInstTraceDone(a0, r0, Low32(j.Res1), Low32(j.Res2), j.DynParam[0], j.DynParam[1], j.Res3)
         : OnDeviceReadInstTraceFailed(a0);
    break;
  case JT_START_SWO_TRACE:
    done ? OnDeviceStartSWOTraceDone(a0, a1, j.Arg2) : OnDeviceStartSWOTraceFailed(a0, a1, j.Arg2);
    break;
  case JT_STOP_SWO_TRACE: done ? OnDeviceStopSWOTraceDone(a0) : OnDeviceStopSWOTraceFailed(a0); break;
  case JT_READ_SWO_TRACE:
    done ? OnDeviceReadSWOTraceDone(a0, a1, r0, JobParam<U8>(job, 0)) : OnDeviceReadSWOTraceFailed(a0, a1);
    break;
  case JT_SWO_GET_COMPAT_SPEEDS:
    done ? OnDeviceGetSWOSpeedsDone(a0, a1, JobParam<U32>(job, 0)) : OnDeviceGetSWOSpeedsFailed(a0, a1, JobParam<U32>(job, 0));
    break;
  case JT_START_HSS: {
    const int a1i = static_cast<int>(j.Arg1);
    const int a2i = static_cast<int>(j.Arg2);
    done ? OnDeviceStartHSSDone(a0, JobParam<U32>(job, 0), a1i, a2i) : OnDeviceStartHSSFailed(a0, JobParam<U32>(job, 0), a1i, a2i);
    break;
  }
  case JT_STOP_HSS: done ? OnDeviceStopHSSDone() : OnDeviceStopHSSFailed(); break;
  case JT_READ_HSS: done ? OnDeviceReadHSSDone(a0, r0, JobParam<U8>(job, 0)) : OnDeviceReadHSSFailed(a0); break;
  case JT_START_POWER_TRACE:
    done ? OnDeviceStartPowerTraceDone(a0, Low32(j.Res1), j.Arg2, j.Arg3)
         : OnDeviceStartPowerTraceFailed(a0, a1, j.Arg2, j.Arg3);
    break;
  case JT_STOP_POWER_TRACE: done ? OnDeviceStopPowerTraceDone() : OnDeviceStopPowerTraceFailed(); break;
  case JT_READ_POWER_TRACE:
    done ? OnDeviceReadPowerTraceDone(a0, r0, JobParam<U64>(job, 0)) : OnDeviceReadPowerTraceFailed(a0);
    break;
  case JT_FLUSH_POWER_TRACE: done ? OnDeviceFlushPowerTraceDone() : OnDeviceFlushPowerTraceFailed(); break;
  case JT_START_QMX: done ? OnDeviceStartQMXDone() : OnDeviceStartQMXFailed(); break;
  case JT_STOP_QMX: done ? OnDeviceStopQMXDone() : OnDeviceStopQMXFailed(); break;
  case JT_WRITE_QMX:
    done ? OnDeviceWriteQMXDone(a0, a1, JobParam<U8>(job, 0)) : OnDeviceWriteQMXFailed(a0, a1, Low32(j.Res1), JobParam<U8>(job, 0));
    break;
  case JT_READ_QMX: done ? OnDeviceReadQMXDone(a0, a1, r0, JobParam<U8>(job, 0)) : OnDeviceReadQMXFailed(a0, a1); break;
  case JT_SET_SH_INPUT_TEXT:
    done ? OnDeviceSetSHInputTextDone(a0, JobText(job, 0)) : OnDeviceSetSHInputTextFailed(a0, JobText(job, 0));
    break;
  case JT_SET_BP: done ? OnDeviceSetBPDone(a0) : OnDeviceSetBPFailed(a0); break;
  case JT_SET_BPS: done ? OnDeviceSetBPsDone(a0, JobParam<U32>(job, 0)) : OnDeviceSetBPsFailed(a0, JobParam<U32>(job, 0)); break;
  case JT_CLEAR_BP: done ? OnDeviceClearBPDone(a0) : OnDeviceClearBPFailed(a0); break;
  case JT_CLEAR_BPS:
    done ? OnDeviceClearBPsDone(a0, JobParam<U32>(job, 0)) : OnDeviceClearBPsFailed(a0, JobParam<U32>(job, 0));
    break;
  case JT_CLEAR_ALL_BPS: done ? OnDeviceClearAllBPsDone() : OnDeviceClearAllBPsFailed(); break;
  case JT_RESET_BPS: done ? OnDeviceResetBPsDone() : OnDeviceResetBPsFailed(); break;
  case JT_SET_WPS: done ? OnDeviceSetWPsDone(a0, JobParam<WP>(job, 0)) : OnDeviceSetWPsFailed(a0, JobParam<WP>(job, 0)); break;
  case JT_CLEAR_WPS:
    done ? OnDeviceClearWPsDone(a0, JobParam<WP>(job, 0)) : OnDeviceClearWPsFailed(a0, JobParam<WP>(job, 0));
    break;
  case JT_CLEAR_ALL_WPS: done ? OnDeviceClearAllWPsDone() : OnDeviceClearAllWPsFailed(); break;
  case JT_CONFIGURE: done ? OnDeviceConfigureDone(JobText(job, 0)) : OnDeviceConfigureFailed(JobText(job, 0)); break;
  case JT_SET_CONFIG_PARAM:
    if (j.DynParam[0] && j.DynParamSize[0] > 0)
      done ? OnDeviceSetConfigParamDone(a0, JobText(job, 0)) : OnDeviceSetConfigParamFailed(a0, JobText(job, 0));
    else
      done ? OnDeviceSetConfigParamDone(a0, static_cast<int>(j.Arg1))
           : OnDeviceSetConfigParamFailed(a0, static_cast<int>(j.Arg1));
    break;
  case JT_EXEC_KESTREL_CMD:
    done ? OnDeviceExecKestrelCmdDone(JobText(job, 0)) : OnDeviceExecKestrelCmdFailed(JobText(job, 0), JobText(job, 1));
    break;
  case JT_SET_TARGET_EXEC_STATE:
    done ? OnDeviceSetTargetExecStateDone(j.Arg0, j.Arg1) : OnDeviceSetTargetExecStateFailed(j.Arg0, j.Arg1);
    break;
  case JT_RESET_TARGET_EXEC_STATE:
    done ? OnDeviceResetTargetExecStateDone() : OnDeviceResetTargetExecStateFailed();
    break;
  case JT_GET_DEVICE_INFO:
    done ? OnDeviceGetDeviceInfoDone(JobText(job, 0), Low32(j.Res1)) : OnDeviceGetDeviceInfoFailed(JobText(job, 0));
    break;
  case JT_MEASURE_CORE_SPEED: done ? OnDeviceMeasureCoreSpeedDone(r0) : OnDeviceMeasureCoreSpeedFailed(); break;
  default:
    // JT_SET_TPS, JT_CLEAR_TPS, JT_CLEAR_ALL_TPS, JT_READ_BYTE, JT_WRITE_BYTE and JT_FLUSH_QMX have no pair.
    break;
  }

  switch (j.Type) {
  case JT_RESET:
    if (device->ExecState.PC.load() == static_cast<U64>(j.Res0) && reportHalts)
      OnDeviceHaltDone(r0, HALT_REASON_HALTED);
    break;
  case JT_STEP_INST:
  case JT_STEP_INTO:
  case JT_STEP_OVER:
  case JT_STEP_OUT:
    OnDeviceStepped(r0);
    break;
  case JT_SET_BP:
  case JT_SET_BPS:
  case JT_CLEAR_BP:
  case JT_CLEAR_BPS:
  case JT_CLEAR_ALL_BPS:
    OnDeviceBPStateChanged();
    break;
  case JT_SET_WPS:
  case JT_CLEAR_WPS:
  case JT_CLEAR_ALL_WPS:
    OnDeviceWPStateChanged();
    break;
  case JT_SET_TPS:
  case JT_CLEAR_TPS:
  case JT_CLEAR_ALL_TPS:
    OnDeviceTPStateChanged();
    break;
  case JT_WRITE_REG:
    if (reportHalts && a0 == ProbePcRegIndex())
      OnDeviceHaltDone(Low32(j.Arg1), HALT_REASON_PC_WRITTEN);
    break;
  case JT_SET_TARGET_EXEC_STATE:
    OnDeviceResetDone(Low32(device->ExecState.PC.load()), RM_EXEC_STATE_SET);
    break;
  default:
    break;
  }
}
