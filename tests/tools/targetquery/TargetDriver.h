// The engine driven as the debugger's main window drives it, for targetquery:
// every step schedules jobs and waits, with the Qt event loop turning, for
// the device events that answer them.
#pragma once

#include "core/Types.h"
#include "device/DeviceEventListener.h"
#include "tests/tools/targetquery/CallStackPrint.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDeviceEventWorker;

struct QueryOptions {
  struct Memory {
    std::string location;
    U32 words;
  };
  struct Register {
    std::string name;
    U32 value;
  };
  std::string elf;
  std::string device;
  std::vector<std::string> breaks;
  std::string watch;
  std::string watchAccess;  // "r", "w" or "rw"
  std::string runTo;
  std::vector<Memory> mems;
  std::vector<Register> setRegs;  // written at each halt before anything is printed
  U32 stops = 1;
  U32 timeoutMs = 10000;
  bool regs = false;
  CallStackOptions callStack;
  bool trace = false;
  std::string stepKind;  // "stepi", "step", "next" or "finish"
  U32 stepCount = 0;
  // --log: the engine's log lines on standard error, for diagnosis.
  bool log = false;
  // --halt-after: a step still running after this many milliseconds is
  // halted, and the halt printed in its place; 0 never.
  U32 haltAfterMs = 0;

  // --run: from reset until the program exits through semihosting.
  bool run = false;
  bool semihosting = false;
  std::string semihostingDir;
  // --input: the lines that answer console reads, each with its line feed.
  std::vector<std::string> inputLines;
  // --qmx: the text written to the channel once it has greeted.
  bool qmx = false;
  std::string qmxText;
};

class CTargetDriver : public CDeviceEventListener {
public:
  explicit CTargetDriver(const QueryOptions& options);
  ~CTargetDriver() override;

  // The whole run: 0, or 1 after printing what failed.
  int Run();
  // Run in two halves, for a batch of runs on one connection: loading the
  // program and connecting once, then each run from a fresh download and
  // reset with its own options (the program and device the same).
  int Start();
  int RunOnce(const QueryOptions& run);
  // In a batch, what failed goes to standard output as "error TEXT", with
  // the run it belongs to.
  void SetBatch(bool batch) { m_batch = batch; }
  // Disconnects and ends the device thread.
  void Finish();

  void OnDeviceConnectDone(CONNECT_MODES) override { ++m_connects; }
  void OnDeviceConnectFailed(CONNECT_MODES) override { ++m_connectFailures; }
  void OnDeviceResetDone(U32, RESET_MODES) override { ++m_resets; }
  // Halts count from here on: the halt may come in the same delivery.
  void OnDeviceResumeDone(RESUME_MODES) override { m_resumed = true; }
  void OnDeviceHaltDone(U32 pc, HALT_REASONS) override;
  void OnDeviceWriteMemDone(U32, U32, U8*) override { ++m_writes; }
  void OnDeviceWriteMemFailed(U32, U32, U8*) override { ++m_writeFailures; }
  void OnDeviceSetBPDone(U32) override { ++m_breakpointsSet; }
  void OnDeviceSetBPFailed(U32) override { ++m_breakpointFailures; }
  void OnDeviceSetWPsDone(U32 count, WP*) override { m_watchpointsSet += count; }
  void OnDeviceSetConfigParamDone(U32, const char*) override { ++m_configured; }
  void OnDeviceSetConfigParamDone(U32, int) override { ++m_configured; }
  void OnDeviceEvalBPCondition(U32 address) override;
  void OnDeviceStartInstTraceDone() override { ++m_traceStarts; }
  void OnDeviceStartInstTraceFailed() override { ++m_traceStartFailures; }
  void OnDeviceReadInstTraceDone(U32 asked, U32 read, U32 drained, U32 overflow, void* pcs, void* stamps,
                                 U64 stampCount) override;
  void OnDeviceReadInstTraceFailed(U32) override { ++m_traceReadFailures; }
  void OnDeviceLogMsg(const char* text, MSG_FLAGS flags) override;
  void OnDeviceClearAllBPsDone() override { ++m_breakpointsCleared; }
  void OnDeviceStepInstDone(U32 pc) override { StepEnded(pc); }
  void OnDeviceStepIntoDone(U32 pc) override { StepEnded(pc); }
  void OnDeviceStepOverDone(U32 pc) override { StepEnded(pc); }
  void OnDeviceStepOutDone(U32 pc) override { StepEnded(pc); }
  void OnDeviceStepInstFailed(U32) override { ++m_stepFailures; }
  void OnDeviceStepIntoFailed(U32) override { ++m_stepFailures; }
  void OnDeviceStepOverFailed(U32) override { ++m_stepFailures; }
  void OnDeviceStepOutFailed(U32) override { ++m_stepFailures; }

  void OnDeviceStartQMXDone() override { ++m_qmxStarts; }
  void OnDeviceStartQMXFailed() override { ++m_qmxStartFailures; }
  void OnDeviceStopQMXDone() override { ++m_qmxStops; }
  void OnDeviceStopQMXFailed() override { ++m_qmxStops; }
  void OnDeviceReadQMXDone(U32, U32, U32 count, U8* data) override;
  void OnDeviceReadQMXFailed(U32, U32) override { ++m_qmxReads; }
  void OnDeviceWriteQMXDone(U32, U32, U8*) override { ++m_qmxWrites; }
  void OnDeviceWriteQMXFailed(U32, U32, U32, U8*) override { ++m_qmxWriteFailures; }

private:
  int Fail(const QString& text);
  void Complain(const char* text);
  // Before a run that follows another: the target halted, no breakpoint left.
  int Settle();
  // The counts of the run before: each run's checks count from zero.
  void ForgetRun();
  // Turns the event loop until the condition holds or the time passes.
  bool WaitFor(const std::function<bool()>& condition, U32 timeoutMs);
  bool Resolve(const std::string& text, U32* address, U32* size);
  int Load();
  int Connect();
  int Download();
  int SetBreakpoints();
  int SetWatchpoint();
  int Stop(int index);
  int SetRegisters();
  // The engine's and the probe's view of the run state, for a failure text.
  QString RunStateText();
  void PrintStop(U32 pc);
  void PrintRegisters();
  int StartTrace();
  int PrintTrace();
  void StepEnded(U32 pc);
  // The return address of the function at the halt, as the call-stack
  // unwinder finds it: the link register's rule at the PC.
  bool SetReturnAddress();
  int Step();

  void StartSemihosting();
  int RunToExit();
  int TalkQMX();
  bool ScheduleSimple(U32 type);

  QueryOptions m_options;
  std::unique_ptr<CDeviceEventWorker> m_worker;
  bool m_batch = false;
  int m_runs = 0;
  int m_connects = 0;
  int m_connectFailures = 0;
  int m_resets = 0;
  int m_writes = 0;
  int m_writeFailures = 0;
  int m_breakpointsSet = 0;
  int m_breakpointFailures = 0;
  U32 m_watchpointsSet = 0;
  int m_configured = 0;
  // Halts heard after the last resume, in order.
  std::vector<U32> m_halts;
  bool m_resumed = false;
  // The instruction trace: starts, reads and what they brought, newest first.
  int m_traceStarts = 0;
  int m_traceStartFailures = 0;
  int m_traceReads = 0;
  int m_traceReadFailures = 0;
  bool m_traceDrained = false;
  std::vector<U32> m_tracePcs;
  // Ends of steps heard: a step's own completion or, after a continued
  // source step, a halt.
  std::vector<U32> m_stepEnds;
  int m_stepFailures = 0;
  int m_breakpointsCleared = 0;
  bool m_stepping = false;


  // Semihosting: the exit status once the program exited (-1 before).
  int m_exitStatus = -1;
  size_t m_nextInput = 0;
  int m_qmxStarts = 0;
  int m_qmxStartFailures = 0;
  int m_qmxStops = 0;
  int m_qmxReads = 0;
  int m_qmxWrites = 0;
  int m_qmxWriteFailures = 0;
  QByteArray m_qmxReceived;
};
