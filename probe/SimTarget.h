// A simulated Cortex-M target on Unicorn: the CPU runs on a thread of its
// own in slices, and every probe call is served between slices under the
// target's lock.
//
// Stopping a running slice safely: Unicorn 2.0.1 checks for a stop request
// after memory accesses in the middle of a translated block and then
// resumes at a stale PC, running part of the code twice. A stop asked for
// in a block hook (before the block's first instruction) or in an
// instruction hook (where Unicorn writes PC back) is exact. So nobody calls
// uc_emu_stop from outside: a request flag is polled by a hook on every
// block, which stops at the next block's start.
//
// A hook on every instruction counts the cycles (one per instruction run),
// so that time follows the program whatever the host does, and serves the
// trace and data events; breakpoints hook their own addresses.
#pragma once

#include "probe/BreakpointTable.h"
#include "probe/DeviceDatabase.h"
#include "probe/HighSpeedSampler.h"
#include "probe/InstructionTrace.h"
#include "probe/ItmUnit.h"
#include "probe/PowerMeter.h"
#include "probe/SimClock.h"
#include "probe/SimCpu.h"
#include "probe/SimMemory.h"
#include "probe/SystemControl.h"

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrel {

enum class HaltReason { None, Request, Reset, Step, Breakpoint, Bkpt, DataEvent, Lockup };

class SimTarget : private ScsPort, private ItmPort, private ExceptionObserver {
 public:
  using Clock = std::chrono::steady_clock;
  using Logger = std::function<void(int level, const std::string& text)>;  // 0 info, 1 warning, 2 error

  SimTarget(int deviceIndex, Logger logger);
  ~SimTarget() override;
  SimTarget(const SimTarget&) = delete;
  SimTarget& operator=(const SimTarget&) = delete;

  bool Ok() const { return uc_ != nullptr; }
  const std::string& Error() const { return error_; }
  int DeviceIndex() const { return deviceIndex_; }
  const DeviceDesc& Device() const { return device_; }
  const CoreTraits& Core() const { return core_; }

  // While frozen (no probe session) the target does not run; time stands still.
  void SetFrozen(bool frozen);
  // Unpaced: never waits for the wall clock (see SimClock).
  void SetUnpaced(bool unpaced);

  // Run control.
  void Reset();
  void Halt();
  void Go();
  bool Step();
  bool IsHalted() const { return halted_.load(); }
  HaltReason LastHaltReason() const { return haltReason_.load(); }
  uint32_t ClockHz() const { return device_.clockHz; }

  // Memory: the number of bytes done (stopping at the first unmapped byte).
  uint32_t ReadMemory(uint32_t addr, uint32_t n, uint8_t* out);
  uint32_t WriteMemory(uint32_t addr, uint32_t n, const uint8_t* in);
  bool IsRam(uint32_t addr, uint32_t n);
  void BeginDownload();
  int EndDownload();

  // Registers by the probe's numbering.
  bool ReadReg(uint32_t index, uint64_t* value);
  bool WriteReg(uint32_t index, uint64_t value);
  // Special and coprocessor registers by name (register names, "CPACR").
  bool ReadNamedReg(const char* name, uint64_t* value);
  bool WriteNamedReg(const char* name, uint64_t value);

  // Breakpoints and data events; the table's conventions.
  uint32_t SetBreakpoint(uint32_t addr, uint32_t type);
  uint32_t FindBreakpoint(uint32_t addr);
  bool ClearBreakpoint(uint32_t handle);
  void ClearAllBreakpoints();
  void EnableSoftBreakpoints(bool enable);
  std::vector<CodeBreakpoint> Breakpoints();
  int SetDataEvent(const KESTREL_DATA_EVENT& event, uint32_t* handle);
  bool ClearDataEvent(uint32_t handle);
  void ClearAllDataEvents();
  std::vector<DataEvent> DataEvents();

  // Instruction trace and statistics (SimTargetStreams.cpp). Reads need a
  // halted core: -1 while it runs.
  void SetTraceCapacity(uint32_t entries);
  void StartTrace();
  void StopTrace();
  bool TraceStarted();
  int ReadTrace(uint32_t* pcs, KESTREL_STRACE_TIMESTAMP_INFO* info, uint32_t n);
  void ReadFetchCounts(uint32_t addr, uint32_t halfwords, uint64_t* out);
  void ClearTraceEvents();
  void AddTraceEvent(bool stop, uint32_t addr);

  // SWO from the ITM's stimulus ports; false on a core without ITM.
  bool HasItm() const { return hasItm_; }
  bool CaptureSwo(uint32_t portMask);
  bool ReleaseSwo(uint32_t portMask);
  uint32_t CopySwo(int port, uint8_t* out, uint32_t n);
  void DropSwo(uint32_t n);
  void DropAllSwo();

  // High-speed sampling: the sampler's results (see HighSpeedSampler).
  int StartSampling(const KESTREL_HSS_MEM_BLOCK* blocks, int count, uint32_t periodUs, std::string* why);
  // False when sampling was never started.
  bool StopSampling();
  int ReadSamples(uint8_t* out, uint32_t size);

  // Power measurement (see PowerMeter).
  int SetupPower(uint32_t channelMask, uint32_t hz, bool microAmps);
  int StartPower();
  void StopPower();
  void FlushPower();
  uint32_t ReadPower(uint64_t* out, uint32_t n);
  void SetSupplyPower(bool on);

  // Runs `f(memory)` under the target's lock (between run slices).
  template <class F>
  auto WithMemory(F&& f)
  {
    Access a(*this);
    return f(memory_);
  }

 private:
  // Holds the target's lock, first asking a running slice to end.
  class Access {
   public:
    explicit Access(SimTarget& target);
    ~Access();
   private:
    SimTarget& t_;
  };
  friend class Access;

  enum class Stop { None, Breakpoint, Guard, Svc, Bkpt, Interrupt, DataEvent, Request };

  // ScsPort, ItmPort, ExceptionObserver
  uint32_t ScsRead(uint32_t offset, unsigned size) override;
  void ScsWrite(uint32_t offset, unsigned size, uint32_t value) override;
  uint32_t ItmRead(uint32_t offset, unsigned size) override;
  void ItmWrite(uint32_t offset, unsigned size, uint32_t value, bool debugger) override;
  void OnExceptionEntry() override;
  void OnExceptionReturn() override;

  static void OnInstruction(uc_engine* uc, uint64_t addr, uint32_t size, void* user);
  static void OnBlock(uc_engine* uc, uint64_t addr, uint32_t size, void* user);
  static void OnCodeStop(uc_engine* uc, uint64_t addr, uint32_t size, void* user);
  // A stop at the start of the block at `pc`, if one is due.
  __attribute__((noinline)) void Block(uc_engine* uc, uint32_t pc);
  bool CodeStopAt(uc_engine* uc, uint32_t pc);
  // What the hook does beyond its common case.
  __attribute__((noinline)) void Instruction(uc_engine* uc, uint32_t pc);
  static void OnInterrupt(uc_engine* uc, uint32_t number, void* user);
  static bool OnInvalidMemory(uc_engine* uc, int type, uint64_t addr, int size, int64_t value, void* user);
  static void OnMemoryAccess(uc_engine* uc, int type, uint64_t addr, int size, int64_t value, void* user);

  void CpuLoop();
  void RunOnce(std::unique_lock<std::recursive_timed_mutex>& lock);
  // Releases the lock until `until` on the wall clock, or until a call has
  // been served (which may have changed what to do).
  void WaitServing(std::unique_lock<std::recursive_timed_mutex>& lock, Clock::time_point until);
  // Runs one instruction; false when the core halted or locked up. With
  // `mayWait` a WFI or WFE there puts the core to sleep (not in a user's step).
  bool ExecuteOne(bool mayWait);
  // What to do after Unicorn returned; false when the target halted.
  bool HandleExit(int err, uint32_t startPc, bool stepping, bool mayWait);
  bool TakePendingExceptions();
  bool WalkItBlock();
  bool FinishItBlock();
  void EnterHalt(HaltReason reason);
  void LockUp(const std::string& why);
  bool SleepHintAt(uint32_t pc, int err);

  // Simulated time, and the streams that follow it.
  uint64_t NowCycles() const { return clock_.NowCycles(); }
  void StartClock() { clock_.Start(); }
  void StopClock() { clock_.Stop(); }
  void SetSleeping(bool sleeping);
  // Takes the samples due by now; the cycle of the next one (or kNever).
  uint64_t TakeSamples();
  // The per-instruction work of the clock and the trace.
  void Count(uint32_t pc);
  // Around each run of Unicorn: the trace's slice of time.
  void BeginSlice();
  void EndSlice();

  // Hooks for breakpoints, IT-block guards and data events.
  void UpdateCodeStops();
  void UpdateDataHooks();
  // After each run of Unicorn: PC where a block hook stopped it.
  void AfterRun();
  void InvalidateSteppedCode();

  int deviceIndex_;
  DeviceDesc device_;
  CoreTraits core_;
  Logger logger_;
  std::string error_;
  uc_engine* uc_ = nullptr;
  SimMemory memory_;
  SystemControl scs_;
  SimCpu cpu_;
  BreakpointTable table_;
  bool softBreakpoints_ = true;
  bool downloading_ = false;
  uint32_t downloadBytes_ = 0;

  // Lock hand-over between the CPU thread and callers.
  mutable std::recursive_timed_mutex lock_;
  std::condition_variable_any cv_;
  std::atomic<int> waiters_{0};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> halted_{true};
  std::atomic<HaltReason> haltReason_{HaltReason::Reset};
  std::atomic<int64_t> lastServiceEnd_{0};  // steady clock, ns
  bool frozen_ = true;
  uint64_t accessEpoch_ = 0;  // counts calls served, under the lock
  bool quit_ = false;
  std::thread cpuThread_;

  SimClock clock_;
  // Ask the run to stop once this many instructions have run.
  uint64_t stopAtExecuted_ = SimClock::kNever;
  InstructionTrace trace_;
  bool hasItm_ = false;
  ItmUnit itm_;
  HighSpeedSampler sampler_;
  PowerMeter power_;

  // Execution state, touched on the CPU thread or under the lock.
  bool sleeping_ = false;
  bool eventRegister_ = false;
  bool resumeStep_ = false;       // step over the instruction at PC before running free
  bool verifyInvalid_ = false;    // the last stop was a WFE/YIELD: make sure PC holds a valid instruction
  bool inStep_ = false;
  int stepHooks_ = 0;
  int stepBlocks_ = 0;
  // A block hook stopped the run before the block at this address; with
  // instruction hooks present Unicorn leaves PC stale there.
  std::optional<uint32_t> blockStop_;
  Stop stop_ = Stop::None;
  uint32_t interruptNumber_ = 0;
  uint32_t faultAddr_ = 0;
  bool watchHit_ = false;
  std::vector<uint32_t> steppedCode_;  // addresses whose code was translated for a step

  // Where a run stops: breakpoints and the IT instructions guarding those
  // inside IT blocks. The filter (a bit per half-word address, folded)
  // keeps the per-instruction check to one load for all other code.
  struct CodeStop {
    bool breakpoint = false;
    int guards = 0;  // breakpoints inside the IT block this IT instruction opens
  };
  static constexpr size_t kStopFilterBits = 1u << 16;
  std::map<uint32_t, CodeStop> codeStops_;
  std::bitset<kStopFilterBits> stopFilter_;
  std::map<uint32_t, uint64_t> codeStopHooks_;  // a hook on each code stop's address
  uint64_t instHook_ = 0, blockHook_ = 0, intrHook_ = 0, invalidHook_ = 0;
  uint64_t readHook_ = 0, writeHook_ = 0;
};

}  // namespace kestrel
