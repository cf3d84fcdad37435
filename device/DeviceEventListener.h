// Every object that hears device events derives from CDeviceEventListener;
// it joins one global list on construction and leaves it on destruction.
// All operations run on the GUI thread, so listeners may touch widgets.
#pragma once

#include "core/EnumTable.h"
#include "core/MsgFlags.h"
#include "core/Types.h"
#include "device/DeviceEnums.h"

#include <QList>

#include <functional>

struct DEVICE_JOB;
struct ELF_SYM_LOC;
struct WP;

class CDeviceEventListener {
public:
  CDeviceEventListener();
  virtual ~CDeviceEventListener();
  CDeviceEventListener(const CDeviceEventListener&) = delete;
  CDeviceEventListener& operator=(const CDeviceEventListener&) = delete;

  // A job completion: turns the job's type and status into one operation of
  // the type's (done, failed) pair.
  virtual void OnJobEvent(DEVICE_JOB* job);

  // ---- Job completions, (done, failed) per job type ----
  virtual void OnDeviceConnectDone(CONNECT_MODES) {}
  virtual void OnDeviceConnectFailed(CONNECT_MODES) {}
  virtual void OnDeviceConnectCanceled(CONNECT_MODES) {}
  virtual void OnDeviceDisconnectDone() {}
  virtual void OnDeviceDisconnectFailed() {}
  virtual void OnDeviceResumeDone(RESUME_MODES) {}
  virtual void OnDeviceResumeFailed(RESUME_MODES) {}
  virtual void OnDeviceHaltDone(U32 /*pc*/, HALT_REASONS) {}
  virtual void OnDeviceHaltFailed() {}
  virtual void OnDeviceResetDone(U32 /*pc*/, RESET_MODES) {}
  virtual void OnDeviceResetFailed(U32, RESET_MODES) {}
  virtual void OnDeviceRunToSymbolDone(U32 /*pc*/) {}
  virtual void OnDeviceRunToSymbolFailed(U32) {}
  virtual void OnDeviceStepInstDone(U32 /*pc*/) {}
  virtual void OnDeviceStepInstFailed(U32) {}
  virtual void OnDeviceStepIntoDone(U32) {}
  virtual void OnDeviceStepIntoFailed(U32) {}
  virtual void OnDeviceStepOverDone(U32) {}
  virtual void OnDeviceStepOverFailed(U32) {}
  virtual void OnDeviceStepOutDone(U32) {}
  virtual void OnDeviceStepOutFailed(U32) {}
  virtual void OnDeviceStepped(U32) {}
  virtual void OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES) {}
  virtual void OnDeviceEndDownloadFailed(const char*, DOWNLOAD_MODES, int) {}
  virtual void OnDeviceReadMemDone(U32 /*address*/, U32 /*size*/, const char* /*zone*/, U8* /*data*/, U8* /*states*/) {}
  virtual void OnDeviceReadMemFailed(U32, U32, const char*) {}
  virtual void OnDeviceWriteMemDone(U32, U32, U8*) {}
  virtual void OnDeviceWriteMemFailed(U32, U32, U8*) {}
  virtual void OnDeviceWriteMemMultipleDone(U32 /*count*/, U32* /*addresses*/, U8* /*data*/) {}
  virtual void OnDeviceWriteMemMultipleFailed(U32, U32*, U8*) {}
  virtual void OnDeviceReadRegDone(U32 /*index*/, U64 /*value*/) {}
  virtual void OnDeviceReadRegFailed(U32) {}
  virtual void OnDeviceReadCPRegDone(const char* /*name*/, U64) {}
  virtual void OnDeviceReadCPRegFailed(const char*) {}
  virtual void OnDeviceWriteRegDone(U32 /*index*/, U64 /*value*/) {}
  virtual void OnDeviceWriteRegFailed(U32) {}
  virtual void OnDeviceWriteCPRegDone(const char* /*name*/, U64 /*value*/) {}
  virtual void OnDeviceWriteCPRegFailed(const char*) {}
  virtual void OnDeviceReadRegsDone(U32 /*count*/, U32* /*indices*/, U64* /*values*/, U8* /*states*/) {}
  virtual void OnDeviceReadRegsFailed(U32, U32*) {}
  // A symbol value read for this listener by the data manager (no job of its own).
  virtual void OnDeviceReadLocDone(const ELF_SYM_LOC& /*location*/, U32 /*size*/, const char* /*zone*/, U8* /*data*/) {}
  virtual void OnDeviceReadLocFailed(const ELF_SYM_LOC& /*location*/, U32 /*size*/, const char* /*zone*/) {}
  virtual void OnDeviceReadLocsDone(U32 /*count*/, ELF_SYM_LOC*, U64* /*values*/, U8* /*states*/, U32) {}
  virtual void OnDeviceReadLocsFailed(U32, ELF_SYM_LOC*, U32) {}
  virtual void OnDeviceEnableInstTraceDone() {}
  virtual void OnDeviceEnableInstTraceFailed() {}
  virtual void OnDeviceDisableInstTraceDone() {}
  virtual void OnDeviceDisableInstTraceFailed() {}
  virtual void OnDeviceStartInstTraceDone() {}
  virtual void OnDeviceStartInstTraceFailed() {}
  virtual void OnDeviceStopInstTraceDone() {}
  virtual void OnDeviceStopInstTraceFailed() {}
  virtual void OnDeviceFlushInstTraceDone() {}
  virtual void OnDeviceFlushInstTraceFailed() {}
  virtual void OnDeviceReadInstStatsDone(U32, U32*, U32, U64, U64, void*, void*) {}
  virtual void OnDeviceReadInstStatsFailed(U32, U32*) {}
  virtual void OnDeviceReadInstTraceDone(U32, U32, U32, U32, void*, void*, U64) {}
  virtual void OnDeviceReadInstTraceFailed(U32) {}
  virtual void OnDeviceStartSWOTraceDone(U32, U32, U32) {}
  virtual void OnDeviceStartSWOTraceFailed(U32, U32, U32) {}
  virtual void OnDeviceStopSWOTraceDone(U32) {}
  virtual void OnDeviceStopSWOTraceFailed(U32) {}
  virtual void OnDeviceReadSWOTraceDone(U32, U32, U32, U8*) {}
  virtual void OnDeviceReadSWOTraceFailed(U32, U32) {}
  virtual void OnDeviceGetSWOSpeedsDone(U32, U32, U32*) {}
  virtual void OnDeviceGetSWOSpeedsFailed(U32, U32, U32*) {}
  virtual void OnDeviceStartHSSDone(U32, U32*, int, int) {}
  virtual void OnDeviceStartHSSFailed(U32, U32*, int, int) {}
  virtual void OnDeviceStopHSSDone() {}
  virtual void OnDeviceStopHSSFailed() {}
  virtual void OnDeviceReadHSSDone(U32, U32, U8*) {}
  virtual void OnDeviceReadHSSFailed(U32) {}
  virtual void OnDeviceStartPowerTraceDone(U32, U32, U32, U32) {}
  virtual void OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) {}
  virtual void OnDeviceStopPowerTraceDone() {}
  virtual void OnDeviceStopPowerTraceFailed() {}
  virtual void OnDeviceReadPowerTraceDone(U32, U32, U64*) {}
  virtual void OnDeviceReadPowerTraceFailed(U32) {}
  virtual void OnDeviceFlushPowerTraceDone() {}
  virtual void OnDeviceFlushPowerTraceFailed() {}
  virtual void OnDeviceStartQMXDone() {}
  virtual void OnDeviceStartQMXFailed() {}
  virtual void OnDeviceStopQMXDone() {}
  virtual void OnDeviceStopQMXFailed() {}
  virtual void OnDeviceWriteQMXDone(U32, U32, U8*) {}
  virtual void OnDeviceWriteQMXFailed(U32, U32, U32 /*written*/, U8*) {}
  virtual void OnDeviceReadQMXDone(U32, U32, U32, U8*) {}
  virtual void OnDeviceReadQMXFailed(U32, U32) {}
  virtual void OnDeviceSetSHInputTextDone(U32, const char*) {}
  virtual void OnDeviceSetSHInputTextFailed(U32, const char*) {}
  virtual void OnDeviceSetBPDone(U32 /*address*/) {}
  virtual void OnDeviceSetBPFailed(U32) {}
  virtual void OnDeviceSetBPsDone(U32 /*count*/, U32* /*addresses*/) {}
  virtual void OnDeviceSetBPsFailed(U32, U32*) {}
  virtual void OnDeviceClearBPDone(U32) {}
  virtual void OnDeviceClearBPFailed(U32) {}
  virtual void OnDeviceClearBPsDone(U32, U32*) {}
  virtual void OnDeviceClearBPsFailed(U32, U32*) {}
  virtual void OnDeviceClearAllBPsDone() {}
  virtual void OnDeviceClearAllBPsFailed() {}
  virtual void OnDeviceResetBPsDone() {}
  virtual void OnDeviceResetBPsFailed() {}
  virtual void OnDeviceSetWPsDone(U32 /*count*/, WP*) {}
  virtual void OnDeviceSetWPsFailed(U32, WP*) {}
  virtual void OnDeviceClearWPsDone(U32, WP*) {}
  virtual void OnDeviceClearWPsFailed(U32, WP*) {}
  virtual void OnDeviceClearAllWPsDone() {}
  virtual void OnDeviceClearAllWPsFailed() {}
  virtual void OnDeviceConfigureDone(const char*) {}
  virtual void OnDeviceConfigureFailed(const char*) {}
  virtual void OnDeviceSetConfigParamDone(U32 /*id*/, const char*) {}
  virtual void OnDeviceSetConfigParamDone(U32 /*id*/, int) {}
  virtual void OnDeviceSetConfigParamFailed(U32, const char*) {}
  virtual void OnDeviceSetConfigParamFailed(U32, int) {}
  virtual void OnDeviceExecKestrelCmdDone(const char* /*command*/) {}
  virtual void OnDeviceExecKestrelCmdFailed(const char* /*command*/, const char* /*answer*/) {}
  virtual void OnDeviceSetTargetExecStateDone(U64 /*pc*/, U64 /*sp*/) {}
  virtual void OnDeviceSetTargetExecStateFailed(U64, U64) {}
  virtual void OnDeviceResetTargetExecStateDone() {}
  virtual void OnDeviceResetTargetExecStateFailed() {}
  virtual void OnDeviceGetDeviceInfoDone(const char* /*name*/, U32 /*core*/) {}
  virtual void OnDeviceGetDeviceInfoFailed(const char*) {}
  virtual void OnDeviceMeasureCoreSpeedDone(U32 /*speed*/) {}
  virtual void OnDeviceMeasureCoreSpeedFailed() {}

  // ---- Engine events ----
  virtual void OnDeviceEvalBPCondition(U32 /*address*/) {}
  virtual void OnDeviceConfigParamChanged(int /*id*/, int /*value*/) {}
  virtual void OnDeviceInstTraceStartFailed(int /*reason*/, int) {}
  virtual void OnDeviceConnectionLost() {}
  virtual void OnDeviceAboutToDisconnect() {}
  virtual void OnDeviceAboutToStep() {}
  virtual void OnDeviceAboutToResume(RESUME_MODES) {}
  virtual void OnDeviceCPUModeChanged(U32) {}
  virtual void OnDeviceExecModeChanged(U32) {}
  virtual void OnDeviceEndianessChanged(int /*dataEndian*/, int /*instEndian*/) {}
  // A log text of the device engine or the probe library.
  virtual void OnDeviceLogMsg(const char* /*text*/, MSG_FLAGS) {}
  virtual void OnDeviceSetStatusMsg(const char*) {}
  virtual void OnDeviceSetProgressMsg(const char*) {}
  virtual void OnDeviceStartProgress(int /*min*/, int /*max*/) {}
  virtual void OnDeviceEndProgress() {}
  virtual void OnDeviceSetProgressValue(int) {}

  virtual void OnDeviceWPStateChanged() {}
  virtual void OnDeviceBPStateChanged() {}
  virtual void OnDeviceTPStateChanged() {}
  virtual void OnDeviceWriteAccess() {}

  // Calls the function for every listener in the order they joined. A
  // listener that leaves meanwhile is skipped; one that joins is called too.
  static void ForEach(const std::function<void(CDeviceEventListener*)>& function);
  // The listeners in the order they joined.
  static QList<CDeviceEventListener*> GetListeners();
};
