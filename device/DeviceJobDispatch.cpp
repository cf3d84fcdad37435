// Running one job: the operation of its type, called with the job's fields
// as its layout (DeviceJobLayouts.h) unpacks them.
#include "device/Device.h"

#include "device/DeviceJobLayouts.h"

// The return value is the operation's own, 0 or more for success in the usual case and negative
// for failure, while data the caller wants back is written into the job record in place: the Res
// fields and the buffers its DynParam pointers refer to. Unpacked pointers refer to those same
// buffers, so the job must keep them until the operation has returned.
I64 CDevice::RunJob(DEVICE_JOB* job)
{
  // A hook that is set sees every job first, before its fields are unpacked. If it returns true
  // its result replaces the operation's; if it returns false the job runs normally and the hook's
  // result is dropped.
  if (m_jobRunHook) {
    I64 result = 0;
    if (m_jobRunHook(job, &result))
      return result;
  }
  // A reference, not a copy: the writes to j.Res0 and j.Res1 below must land in the caller's
  // record.
  DEVICE_JOB& j = *job;
  int r = -1;
  switch (j.Type) {
  case JT_CONNECT: return Connect(UnpackJob<JT_CONNECT>(job).mode);
  case JT_DISCONNECT: return Disconnect();
  case JT_RESET: return Reset(UnpackJob<JT_RESET>(job).mode);
  case JT_HALT: return Halt();
  case JT_CONTINUE: return Continue();
  case JT_STEP_INST: return StepInst();
  case JT_STEP_INTO: return StepInto();
  case JT_STEP_OVER: return StepOver(1);
  case JT_STEP_OUT: return StepOut();
  case JT_RUN_TO: return RunTo(UnpackJob<JT_RUN_TO>(job).address);
  case JT_EXEC_KESTREL_CMD: {
    const auto f = UnpackJob<JT_EXEC_KESTREL_CMD>(job);
    // A job without a command text is refused here, before the operation is called, and Res0 stays
    // as it was.
    if (!f.command)
      return -1;
    r = ExecKestrelCmd(f.command, f.answerSize, f.answer, true);
    // Res0 repeats the return value, so that whoever later holds only the record can still read
    // it.
    j.Res0 = r;
    return r;
  }
  case JT_SET_BP: {
    const auto f = UnpackJob<JT_SET_BP>(job);
    r = SetBreakpoint(f.address, f.state, f.type);
    // Runs whether or not the breakpoint could be set, and its own outcome does not matter: r was
    // saved before it, so the job reports the result of the set. The list form and the two clears
    // below follow the same order.
    UpdateBPImplTypes();
    return r;
  }
  case JT_SET_BPS: {
    const auto f = UnpackJob<JT_SET_BPS>(job);
    r = SetBreakpoints(f.count, f.items, f.state, f.type);
    UpdateBPImplTypes();
    j.Res0 = r;
    return r;
  }
  case JT_CLEAR_BP:
    r = ClearBreakpoint(UnpackJob<JT_CLEAR_BP>(job).address);
    UpdateBPImplTypes();
    return r;
  case JT_CLEAR_BPS: {
    const auto f = UnpackJob<JT_CLEAR_BPS>(job);
    r = ClearBreakpoints(f.count, f.items);
    UpdateBPImplTypes();
    j.Res0 = r;
    return r;
  }
  case JT_CLEAR_ALL_BPS: return ClearAllBreakpoints();
  case JT_RESET_BPS: return ResetBreakpoints();
  case JT_SET_WPS: {
    const auto f = UnpackJob<JT_SET_WPS>(job);
    // The assignment yields the stored I64, so Res0 and the return value are the same number, sign
    // included. The other cases written this way rely on it too.
    return j.Res0 = SetWatchpoints(f.count, f.items);
  }
  case JT_CLEAR_WPS: {
    const auto f = UnpackJob<JT_CLEAR_WPS>(job);
    return j.Res0 = ClearWatchpoints(f.count, f.items);
  }
  case JT_CLEAR_ALL_WPS: return ClearAllWatchpoints();
  case JT_SET_TPS: {
    const auto f = UnpackJob<JT_SET_TPS>(job);
    return j.Res0 = SetTracepoints(f.count, f.items);
  }
  case JT_CLEAR_TPS: {
    const auto f = UnpackJob<JT_CLEAR_TPS>(job);
    return j.Res0 = ClearTracepoints(f.count, f.items);
  }
  case JT_CLEAR_ALL_TPS: return ClearAllTracepoints();
  // Here Res0 is the register value and not the status. ReadReg writes it through an unsigned view
  // of the field, and success or failure travels only in the return value. A value with its top
  // bit set therefore looks negative until it is cast back to U64.
  case JT_READ_REG: return ReadReg(UnpackJob<JT_READ_REG>(job).index, reinterpret_cast<U64*>(&j.Res0));
  case JT_WRITE_REG: {
    const auto f = UnpackJob<JT_WRITE_REG>(job);
    return WriteReg(f.index, f.value);
  }
  // Same split as for JT_READ_REG: the value goes to Res0, the status is returned.
  case JT_READ_CP_REG: return ReadCPReg(UnpackJob<JT_READ_CP_REG>(job).name, reinterpret_cast<U64*>(&j.Res0));
  case JT_WRITE_CP_REG: {
    const auto f = UnpackJob<JT_WRITE_CP_REG>(job);
    return WriteCPReg(f.name, f.value);
  }
  case JT_READ_REGS: {
    const auto f = UnpackJob<JT_READ_REGS>(job);
    // The count was cut to the smallest of the three buffers when it was unpacked, so one count
    // serves for indices, values and states.
    return ReadRegs(f.count, f.indices, f.values, f.states);
  }
  // Only doHalt reaches the operation; the mode and the file name stay in the job for whoever
  // unpacks it afterwards.
  case JT_END_DOWNLOAD: return j.Res0 = EndDownload(UnpackJob<JT_END_DOWNLOAD>(job).doHalt);
  case JT_READ_MEM: {
    const auto f = UnpackJob<JT_READ_MEM>(job);
    return ReadMem(f.address, f.size, f.chunkSize, f.accessWidth, f.flags, f.zone, f.data, f.states);
  }
  case JT_WRITE_MEM: {
    const auto f = UnpackJob<JT_WRITE_MEM>(job);
    return WriteMem(f.address, f.size, f.chunkSize, f.accessWidth, f.flags, f.zone, f.data);
  }
  case JT_WRITE_MEM_MULTIPLE: {
    const auto f = UnpackJob<JT_WRITE_MEM_MULTIPLE>(job);
    return WriteMemMultiple(f.count, f.ranges, f.size, f.data, f.chunkSize, f.accessWidth, f.flags, f.zone);
  }
  case JT_READ_LOCS: {
    const auto f = UnpackJob<JT_READ_LOCS>(job);
    // The tag is not passed on. It stays in Arg1, so it can still be unpacked from the finished
    // job.
    return ReadLocs(f.count, f.locations, f.values, f.states);
  }
  case JT_ENABLE_SIMPLE_TRACE:
    // This case has no failure path: the job reports 0 once the call returns.
    EnableSimpleInstTrace();
    return 0;
  case JT_DISABLE_SIMPLE_TRACE: return DisableSimpleInstTrace();
  case JT_START_SIMPLE_TRACE: return j.Res0 = StartSimpleInstTrace();
  case JT_STOP_SIMPLE_TRACE: return j.Res0 = StopSimpleInstTrace();
  // Gets the whole record instead of unpacked fields, unlike the other operations here.
  case JT_READ_SIMPLE_TRACE: return ReadSimpleInstTrace(job);
  case JT_READ_INST_STATS: {
    const auto f = UnpackJob<JT_READ_INST_STATS>(job);
    // Three results come back: the return value in Res0 and two more that the operation writes
    // through the pointers to Res1 and Res2.
    return j.Res0 =
             ReadSimpleTraceInstStats(f.rangeCount, f.ranges, f.itemCount, f.counts, f.extra, &j.Res1, &j.Res2);
  }
  case JT_FLUSH_STRACE_BUFFER: return FlushSimpleInstTraceBuffer();
  case JT_START_SWO_TRACE: {
    const auto f = UnpackJob<JT_START_SWO_TRACE>(job);
    return StartSWOTrace(f.cpuSpeed, f.swoSpeed, f.channels);
  }
  case JT_STOP_SWO_TRACE: return StopSWOTrace(UnpackJob<JT_STOP_SWO_TRACE>(job).channels);
  case JT_READ_SWO_TRACE: {
    const auto f = UnpackJob<JT_READ_SWO_TRACE>(job);
    return j.Res0 = ReadSWOTrace(f.channel, f.size, f.data);
  }
  case JT_SWO_GET_COMPAT_SPEEDS: {
    const auto f = UnpackJob<JT_SWO_GET_COMPAT_SPEEDS>(job);
    return GetCompatibleSWOSpeeds(f.cpuSpeed, f.maxCount, f.speeds);
  }
  case JT_START_QMX: return StartQMX();
  case JT_STOP_QMX: return StopQMX();
  case JT_READ_QMX: {
    const auto f = UnpackJob<JT_READ_QMX>(job);
    return j.Res0 = ReadQMX(f.channel, f.size, f.data);
  }
  case JT_WRITE_QMX: {
    const auto f = UnpackJob<JT_WRITE_QMX>(job);
    const int written = WriteQMX(f.channel, f.size, f.data);
    // Res1 keeps the raw result and Res0 becomes a plain verdict. With a size of 16, a result of
    // 16 gives Res1 = 16 and Res0 = 0, and a short write of 10 gives Res1 = 10 and Res0 = -1. A
    // result of -1 widens to 64 one bits, which no 32-bit size can equal, so it also ends as -1.
    j.Res1 = static_cast<U64>(static_cast<I64>(written));
    return j.Res0 = j.Res1 == f.size ? 0 : -1;
  }
  case JT_START_HSS: {
    const auto f = UnpackJob<JT_START_HSS>(job);
    return StartHSS(f.count, f.ranges, f.period, f.flags);
  }
  case JT_STOP_HSS: return StopHSS();
  case JT_READ_HSS: {
    const auto f = UnpackJob<JT_READ_HSS>(job);
    return j.Res0 = ReadHSS(f.size, f.data);
  }
  case JT_START_POWER_TRACE: {
    const auto f = UnpackJob<JT_START_POWER_TRACE>(job);
    r = StartPowerTrace(f.channels, f.frequency, f.refSelect, f.flags);
    // The result goes to Res1, not Res0, and is widened with its sign, so a reader must cast Res1
    // back to a signed type to recognise a negative result.
    j.Res1 = static_cast<U64>(static_cast<I64>(r));
    return r;
  }
  case JT_STOP_POWER_TRACE: return StopPowerTrace();
  case JT_FLUSH_POWER_TRACE: return FlushPowerTrace();
  case JT_READ_POWER_TRACE: {
    const auto f = UnpackJob<JT_READ_POWER_TRACE>(job);
    return j.Res0 = ReadPowerTrace(f.count, f.samples);
  }
  case JT_CONFIGURE: return Configure(UnpackJob<JT_CONFIGURE>(job).text);
  case JT_SET_CONFIG_PARAM: {
    const auto f = UnpackJob<JT_SET_CONFIG_PARAM>(job);
    // The presence of a text picks the overload, not its content: a buffer holding one zero byte
    // sets the parameter to the empty text, while a job without a buffer sets it from the integer.
    return f.text ? SetConfigParam(f.id, f.text) : SetConfigParam(f.id, f.value);
  }
  // The text is the input; the second answer of the call lands in Res1.
  case JT_GET_DEVICE_INFO: return GetDeviceInfo(UnpackJob<JT_GET_DEVICE_INFO>(job).text, &j.Res1);
  case JT_MEASURE_CORE_SPEED: return j.Res0 = MeasureCoreSpeed();
  case JT_RESET_TARGET_EXEC_STATE:
    // As with JT_ENABLE_SIMPLE_TRACE, the job reports 0 once the call returns.
    ResetTargetExecState();
    return 0;
  case JT_SET_TARGET_EXEC_STATE: {
    const auto f = UnpackJob<JT_SET_TARGET_EXEC_STATE>(job);
    return SetTargetExecState(f.pc, f.sp);
  }
  case JT_SET_SH_INPUT_TEXT: {
    const auto f = UnpackJob<JT_SET_SH_INPUT_TEXT>(job);
    return SetSemihostingInputText(f.length, f.text);
  }
  default:
    // Type 10, JT_READ_BYTE, JT_WRITE_BYTE, JT_FLUSH_QMX and the wildcard have no operation.
    return -1;
  }
}
