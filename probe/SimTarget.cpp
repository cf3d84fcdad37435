#include "probe/SimTarget.h"

#include "probe/ThumbCode.h"
#include "probe/include/KestrelRegisters.h"

#include <unicorn/unicorn.h>

#include <strings.h>

namespace kestrel {

namespace {

// Unicorn's exception numbers as its interrupt hook reports them.
constexpr uint32_t kIntrSvc = 2;
constexpr uint32_t kIntrPrefetchAbort = 3;
constexpr uint32_t kIntrDataAbort = 4;
constexpr uint32_t kIntrBkpt = 7;
constexpr uint32_t kIntrExceptionExit = 8;
constexpr uint32_t kIntrNoCp = 17;
constexpr uint32_t kIntrInvState = 18;
constexpr uint32_t kIntrUnaligned = 22;

// Never reached: Thumb addresses are even.
constexpr uint64_t kNoUntil = 0xFFFFFFFFu;
constexpr uint32_t kExcReturnBase = 0xFFFFFF00u;
// In simulated time: while an exception waits behind masking, look again
// this often; floating point with CP10/CP11 off shows only after a slice.
constexpr uint64_t kPendingRecheckNs = 1000000;
constexpr uint64_t kFpCheckNs = 10000000;
// Paced, the core stops for samples at most this often, and runs at most
// this far ahead of the wall clock before it waits.
constexpr uint64_t kPacedSampleNs = 200000;
constexpr uint64_t kPaceAheadNs = 1000000;

}  // namespace

// ---- Lock hand-over ----

namespace {

// Between two calls served while the target runs, the CPU gets at least
// this long, so that callers polling in a loop cannot starve it.
constexpr int64_t kMinRunNs = 100000;
thread_local int t_accessDepth = 0;

int64_t SteadyNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
           std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SimTarget::Access::Access(SimTarget& target) : t_(target)
{
  if (t_accessDepth++ == 0 && !t_.halted_.load()) {
    int64_t wait = t_.lastServiceEnd_.load() + kMinRunNs - SteadyNs();
    if (wait > 0)
      std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
  t_.waiters_.fetch_add(1);
  t_.stopRequest_.store(true);
  t_.lock_.lock();
}

SimTarget::Access::~Access()
{
  ++t_.accessEpoch_;
  if (--t_accessDepth == 0)
    t_.lastServiceEnd_.store(SteadyNs());
  if (t_.waiters_.fetch_sub(1) == 1)
    t_.cv_.notify_all();
  t_.lock_.unlock();
}

// ---- Life ----

SimTarget::SimTarget(int deviceIndex, Logger logger)
  : deviceIndex_(deviceIndex),
    device_(*DeviceAt(deviceIndex)),
    core_(TraitsOf(device_.core)),
    logger_(std::move(logger)),
    clock_(device_.clockHz),
    trace_([this](uint32_t a) { return memory_.Read16(a); })
{
  uc_engine* uc = nullptr;
  uc_err err = uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc);
  if (err == UC_ERR_OK)
    err = uc_ctl_set_cpu_model(uc, core_.unicornModel);
  if (err != UC_ERR_OK) {
    error_ = std::string("cannot create the simulated core: ") + uc_strerror(err);
    if (uc)
      uc_close(uc);
    return;
  }
  scs_.Configure(device_, core_);
  scs_.Reset(0);
  // ARMv6-M has no ITM.
  hasItm_ = !core_.v6m;
  if (!memory_.Map(uc, device_, this, hasItm_ ? this : nullptr, &error_)) {
    uc_close(uc);
    return;
  }
  cpu_.Attach(uc, &memory_, &scs_, device_, core_);
  cpu_.SetObserver(this);
  table_.Configure(core_.hardwareBreakpoints, core_.dataComparators, core_.v8m);
  // Stopping is exact from a block hook, before the block runs; one hook
  // on every block serves stop requests. The hook on every instruction
  // counts the cycles.
  uc_hook h;
  uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), this, 1, 0);
  blockHook_ = h;
  uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnInstruction), this, 1, 0);
  instHook_ = h;
  uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), this, 1, 0);
  intrHook_ = h;
  uc_hook_add(uc, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(OnInvalidMemory), this, 1, 0);
  invalidHook_ = h;
  uc_ = uc;
  cpu_.Reset();
  cpuThread_ = std::thread([this] { CpuLoop(); });
}

SimTarget::~SimTarget()
{
  if (cpuThread_.joinable()) {
    {
      Access a(*this);
      quit_ = true;
    }
    cv_.notify_all();
    cpuThread_.join();
  }
  if (uc_)
    uc_close(uc_);
}

void SimTarget::SetFrozen(bool frozen)
{
  Access a(*this);
  frozen_ = frozen;
  if (frozen)
    StopClock();
  else if (!halted_)
    StartClock();
}

// ---- Time ----

void SimTarget::SetUnpaced(bool unpaced)
{
  Access a(*this);
  clock_.SetUnpaced(unpaced);
}

void SimTarget::SetSleeping(bool sleeping)
{
  if (sleeping != sleeping_) {
    power_.SetSleeping(sleeping, clock_.NowNs());
    sleeping_ = sleeping;
  }
}

uint64_t SimTarget::TakeSamples()
{
  uint64_t now = clock_.NowNs();
  sampler_.AdvanceTo(now, memory_);
  power_.AdvanceTo(now);
  uint64_t next = std::min(sampler_.NextNs(), power_.NextNs());
  return next == SimClock::kNever ? SimClock::kNever : clock_.CycleAtOrAfter(next);
}

inline void SimTarget::Count(uint32_t pc)
{
  clock_.Tick();
  if (clock_.Executed() >= stopAtExecuted_)
    stopRequest_.store(true, std::memory_order_relaxed);
  if (trace_.Started())
    trace_.Fetched(pc, clock_.NowCycles());
}

void SimTarget::BeginSlice()
{
  if (trace_.Started())
    trace_.BeginSlice(NowCycles());
}

void SimTarget::EndSlice()
{
  if (trace_.Started())
    trace_.EndSlice(cpu_.Pc(), NowCycles());
}

// ---- Hooks (on the CPU thread, inside uc_emu_start) ----

void SimTarget::OnInstruction(uc_engine* uc, uint64_t addr, uint32_t, void* user)
{
  auto* t = static_cast<SimTarget*>(user);
  uint32_t pc = static_cast<uint32_t>(addr);
  // The common case, kept short: nothing to stop at, only a count.
  if (!t->inStep_ && !t->watchHit_ && !t->stopFilter_[(pc >> 1) % kStopFilterBits] &&
      !t->stopRequest_.load(std::memory_order_relaxed)) {
    t->Count(pc);
    return;
  }
  t->Instruction(uc, pc);
}

void SimTarget::Instruction(uc_engine* uc, uint32_t pc)
{
  if (inStep_) {
    // A step that branched ends at the first instruction of the target.
    if (stepHooks_++ > 0) {
      uc_emu_stop(uc);
      return;
    }
  } else {
    if (stopFilter_[(pc >> 1) % kStopFilterBits] && CodeStopAt(uc, pc))
      return;
    // Inside an IT block Unicorn would only stop after a later memory
    // access, resuming at a stale PC: stop at the first instruction after
    // the block.
    if ((watchHit_ || stopRequest_.load(std::memory_order_relaxed)) &&
        !thumb::ItBlockStart(pc, [this](uint32_t a) { return memory_.Read16(a); })) {
      if (watchHit_)
        stop_ = Stop::DataEvent;  // the access has completed
      else if (stop_ == Stop::None)
        stop_ = Stop::Request;
      uc_emu_stop(uc);
      return;
    }
  }
  // The instruction runs.
  Count(pc);
}

void SimTarget::OnBlock(uc_engine* uc, uint64_t addr, uint32_t size, void* user)
{
  auto* t = static_cast<SimTarget*>(user);
  // The common case, kept short: nothing to stop at.
  if (!t->inStep_ && !t->watchHit_ && !t->stopRequest_.load(std::memory_order_relaxed))
    return;
  t->Block(uc, static_cast<uint32_t>(addr));
}

void SimTarget::Block(uc_engine* uc, uint32_t pc)
{
  if (inStep_) {
    // A step that branched ends at the start of the target's block.
    if (stepBlocks_++ == 0)
      return;
  } else {
    // Inside an IT block: stop at a later block (see Instruction).
    if (thumb::ItBlockStart(pc, [this](uint32_t a) { return memory_.Read16(a); }))
      return;
    if (watchHit_)
      stop_ = Stop::DataEvent;  // the access has completed
    else if (stop_ == Stop::None)
      stop_ = Stop::Request;
  }
  blockStop_ = pc;
  uc_emu_stop(uc);
}

void SimTarget::OnCodeStop(uc_engine* uc, uint64_t addr, uint32_t, void* user)
{
  auto* t = static_cast<SimTarget*>(user);
  // A step runs its instruction whatever stops there.
  if (!t->inStep_ && t->stop_ == Stop::None)
    t->CodeStopAt(uc, static_cast<uint32_t>(addr));
}

bool SimTarget::CodeStopAt(uc_engine* uc, uint32_t pc)
{
  auto it = codeStops_.find(pc);
  if (it == codeStops_.end())
    return false;
  stop_ = it->second.breakpoint ? Stop::Breakpoint : Stop::Guard;
  uc_emu_stop(uc);
  return true;
}

void SimTarget::OnMemoryAccess(uc_engine*, int type, uint64_t addr, int size, int64_t value, void* user)
{
  auto* t = static_cast<SimTarget*>(user);
  bool write = type == UC_MEM_WRITE;
  for (DataEvent& d : t->table_.DataEvents()) {
    if (d.Matches(static_cast<uint32_t>(addr), static_cast<unsigned>(size), write, static_cast<uint32_t>(value))) {
      ++d.hitCount;
      t->watchHit_ = true;
    }
  }
}

void SimTarget::OnInterrupt(uc_engine* uc, uint32_t number, void* user)
{
  auto* t = static_cast<SimTarget*>(user);
  t->interruptNumber_ = number;
  t->stop_ = number == kIntrSvc ? Stop::Svc : number == kIntrBkpt ? Stop::Bkpt : Stop::Interrupt;
  uc_emu_stop(uc);
}

bool SimTarget::OnInvalidMemory(uc_engine*, int, uint64_t addr, int, int64_t, void* user)
{
  static_cast<SimTarget*>(user)->faultAddr_ = static_cast<uint32_t>(addr);
  return false;
}

uint32_t SimTarget::ScsRead(uint32_t offset, unsigned size)
{
  return scs_.Read(offset, size, NowCycles(), cpu_.CurrentException());
}

uint32_t SimTarget::ItmRead(uint32_t offset, unsigned size)
{
  return itm_.Read(offset, size);
}

void SimTarget::ItmWrite(uint32_t offset, unsigned size, uint32_t value, bool debugger)
{
  itm_.Write(offset, size, value, scs_.TraceEnabled(), debugger);
}

void SimTarget::OnExceptionEntry()
{
  if (trace_.Started())
    trace_.Marker(KESTREL_STRACE_MARKER_EXC_ENTRY, NowCycles());
}

void SimTarget::OnExceptionReturn()
{
  if (trace_.Started())
    trace_.Marker(KESTREL_STRACE_MARKER_EXC_RETURN, NowCycles());
}

void SimTarget::ScsWrite(uint32_t offset, unsigned size, uint32_t value)
{
  scs_.Write(offset, size, value, NowCycles());
  // A pended exception, a reset request or a new timer setting: end the
  // slice after the writing instruction.
  stopRequest_.store(true);
}

// ---- The CPU thread ----

void SimTarget::CpuLoop()
{
  std::unique_lock<std::recursive_timed_mutex> lock(lock_);
  while (!quit_) {
    if (halted_ || frozen_ || waiters_.load() > 0) {
      cv_.wait(lock, [&] { return quit_ || (!halted_ && !frozen_ && waiters_.load() == 0); });
      continue;
    }
    RunOnce(lock);
  }
}

void SimTarget::WaitServing(std::unique_lock<std::recursive_timed_mutex>& lock, Clock::time_point until)
{
  uint64_t epoch = accessEpoch_;
  cv_.wait_until(lock, until, [&] { return quit_ || accessEpoch_ != epoch; });
}

void SimTarget::RunOnce(std::unique_lock<std::recursive_timed_mutex>& lock)
{
  uint64_t now = NowCycles();
  uint64_t next = scs_.AdvanceTo(now);
  uint64_t sample = TakeSamples();
  if (scs_.TakeResetRequest()) {
    logger_(0, "The target program requested a system reset");
    cpu_.Reset();
    scs_.Reset(now);
    trace_.ForgetFlow();
    SetSleeping(false);
    return;
  }
  if (resumeStep_ || verifyInvalid_) {
    resumeStep_ = verifyInvalid_ = false;
    ExecuteOne(true);
    return;
  }
  if (!TakePendingExceptions())
    return;
  if (!clock_.Unpaced() && sample != SimClock::kNever) {
    // Paced, samples are taken in batches rather than stopping the core
    // for each: their stamps stay exact, their memory a little late.
    sample = std::max(sample, now + clock_.CycleAtOrAfter(kPacedSampleNs));
  }
  uint64_t until = std::min(next, sample);
  if (sleeping_) {
    if (scs_.AnyPending()) {
      SetSleeping(false);
    } else if (until != SimClock::kNever && Clock::now() >= clock_.WallTimeOf(until)) {
      clock_.JumpTo(until);
      return;
    } else {
      // Paced, asleep until the wall clock reaches the next event.
      WaitServing(lock, clock_.WallTimeOf(until));
      return;
    }
  }
  // Paced, a core ahead of the wall clock waits for it.
  if (Clock::now() < clock_.WallTimeOf(now)) {
    WaitServing(lock, clock_.WallTimeOf(now));
    return;
  }
  if (cpu_.InItBlock()) {
    FinishItBlock();
    return;
  }
  InvalidateSteppedCode();
  // The slice ends at the next timer event, or sooner to look at a masked
  // exception or at floating point again, or to wait for the wall clock.
  auto limit = [&](uint64_t ns) { until = std::min(until, now + clock_.CycleAtOrAfter(ns)); };
  if (scs_.AnyPending())
    limit(kPendingRecheckNs);
  if (cpu_.HasFpu() && !scs_.FpAccessEnabled() && !(cpu_.Control() & kControlFpca))
    limit(kFpCheckNs);
  if (!clock_.Unpaced())
    limit(kPaceAheadNs);
  // Requests from now on end this slice.
  stopRequest_.store(false);
  stopAtExecuted_ = clock_.ExecutedAt(until);
  uint32_t pc = cpu_.Pc();
  bool fpcaBefore = cpu_.Control() & kControlFpca;
  stop_ = Stop::None;
  uc_err err = UC_ERR_OK;
  if (waiters_.load() == 0) {
    BeginSlice();
    blockStop_.reset();
    err = uc_emu_start(uc_, pc | 1, kNoUntil, 0, 0);
    AfterRun();
    EndSlice();
  } else {
    stop_ = Stop::Request;
  }
  // Floating point used while CP10/CP11 are off: Unicorn does not trap it,
  // but it marks the context active.
  if (cpu_.HasFpu() && !fpcaBefore && (cpu_.Control() & kControlFpca) && !scs_.FpAccessEnabled()) {
    cpu_.SetControl(cpu_.Control() & ~kControlFpca);
    if (!cpu_.TakeFault(Fault::NoCp, 0, cpu_.Pc())) {
      LockUp("floating-point instruction with the coprocessor disabled");
      return;
    }
  }
  HandleExit(err, pc, false, true);
}

bool SimTarget::ExecuteOne(bool mayWait)
{
  uint32_t pc = cpu_.Pc();
  std::optional<uint16_t> hw1 = memory_.Read16(pc);
  if (!hw1) {
    if (pc >= kExcReturnBase && cpu_.CurrentException() != 0) {
      if (!cpu_.ReturnFromException(pc | 1)) {
        LockUp("exception return failed");
        return false;
      }
      return true;
    }
    if (!cpu_.TakeFault(Fault::IBusErr, pc, pc)) {
      LockUp("instruction fetch from unmapped memory");
      return false;
    }
    return true;
  }
  // A block translated earlier may run past pc's successor: translate anew
  // from pc so that the block ends there.
  uint32_t length = thumb::Length(*hw1);
  memory_.InvalidateCode(pc, length);
  steppedCode_.push_back(pc);
  bool fpcaBefore = cpu_.Control() & kControlFpca;
  // Unicorn's instruction count would flush every translation when the
  // next run goes without it (a memset of its whole code buffer): instead
  // the step ends at the next instruction in sequence or, after a branch,
  // at the first instruction hooked after the stepped one.
  inStep_ = true;
  stepHooks_ = stepBlocks_ = 0;
  stop_ = Stop::None;
  BeginSlice();
  blockStop_.reset();
  uc_err err = uc_emu_start(uc_, pc | 1, pc + length, 0, 0);
  AfterRun();
  inStep_ = false;
  EndSlice();
  steppedCode_.push_back(cpu_.Pc());
  watchHit_ = false;
  if (cpu_.HasFpu() && !fpcaBefore && (cpu_.Control() & kControlFpca) && !scs_.FpAccessEnabled()) {
    cpu_.SetControl(cpu_.Control() & ~kControlFpca);
    cpu_.SetPc(pc);
    if (!cpu_.TakeFault(Fault::NoCp, 0, pc)) {
      LockUp("floating-point instruction with the coprocessor disabled");
      return false;
    }
    return true;
  }
  return HandleExit(err, pc, true, mayWait);
}

bool SimTarget::SleepHintAt(uint32_t pc, int err)
{
  auto read16 = [this](uint32_t a) { return memory_.Read16(a); };
  thumb::Hint hint = thumb::HintEndingAt(pc, read16);
  if (err == UC_ERR_OK)
    return hint == thumb::Hint::Wfi;
  return hint == thumb::Hint::Wfe || hint == thumb::Hint::Yield;
}

bool SimTarget::HandleExit(int err, uint32_t startPc, bool stepping, bool mayWait)
{
  Stop stop = stop_;
  stop_ = Stop::None;
  uint32_t pc = cpu_.Pc();
  auto fault = [&](Fault f, uint32_t address, uint32_t returnAddress, const char* what) {
    if (cpu_.TakeFault(f, address, returnAddress))
      return true;
    LockUp(what);
    return false;
  };
  switch (err) {
    case UC_ERR_OK:
      break;
    case UC_ERR_INSN_INVALID: {
      // WFE and YIELD stop Unicorn as invalid instructions with PC after them.
      if (SleepHintAt(pc, err) && !(stepping && pc == startPc)) {
        if (!stepping && pc == startPc)
          verifyInvalid_ = true;  // a loop around the hint, or an invalid instruction after it
        auto read16 = [this](uint32_t a) { return memory_.Read16(a); };
        if (thumb::HintEndingAt(pc, read16) == thumb::Hint::Wfe && mayWait) {
          if (eventRegister_)
            eventRegister_ = false;
          else
            SetSleeping(true);
        }
        return true;
      }
      std::optional<uint16_t> hw1 = memory_.Read16(pc);
      Fault f = hw1 && thumb::IsCoprocessor(*hw1) ? Fault::NoCp : Fault::UndefInstr;
      return fault(f, 0, pc, "invalid instruction");
    }
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT:
      // PC is the faulting instruction: the instruction hook wrote it back.
      return fault(Fault::PreciseErr, faultAddr_, pc, "bus error");
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
      if (pc >= kExcReturnBase && cpu_.CurrentException() != 0)
        break;  // an exception return on cores where Unicorn faults the fetch
      return fault(Fault::IBusErr, pc, pc, "instruction fetch from unmapped memory");
    default:
      LockUp(std::string("the simulation stopped: ") + uc_strerror(static_cast<uc_err>(err)));
      return false;
  }
  if (pc >= kExcReturnBase && cpu_.CurrentException() != 0 &&
      (err != UC_ERR_OK || (stop == Stop::Interrupt && (interruptNumber_ == kIntrPrefetchAbort ||
                                                        interruptNumber_ == kIntrExceptionExit)))) {
    if (!cpu_.ReturnFromException(pc | 1)) {
      LockUp("exception return failed");
      return false;
    }
    eventRegister_ = true;
    if (cpu_.CurrentException() == 0 && scs_.SleepOnExit() && mayWait)
      SetSleeping(true);
    return true;
  }
  switch (stop) {
    case Stop::Breakpoint:
      EnterHalt(HaltReason::Breakpoint);
      return false;
    case Stop::Guard:
      return WalkItBlock();
    case Stop::Svc:
      if (!cpu_.EnterException(kExcSvc, pc)) {
        LockUp("SVC entry failed");
        return false;
      }
      eventRegister_ = true;
      return true;
    case Stop::Bkpt:
      EnterHalt(HaltReason::Bkpt);
      return false;
    case Stop::DataEvent:
      watchHit_ = false;
      EnterHalt(HaltReason::DataEvent);
      return false;
    case Stop::Interrupt:
      switch (interruptNumber_) {
        case kIntrPrefetchAbort:
        case kIntrExceptionExit:
          return fault(Fault::IBusErr, pc, pc, "instruction fetch fault");
        case kIntrDataAbort:
        case kIntrUnaligned:
          return fault(Fault::Unaligned, 0, pc, "unaligned access");
        case kIntrNoCp:
          return fault(Fault::NoCp, 0, pc, "coprocessor access");
        case kIntrInvState:
          return fault(Fault::InvState, 0, pc, "invalid state");
        default:
          LockUp("unexpected core exception " + std::to_string(interruptNumber_));
          return false;
      }
    case Stop::Request:
    case Stop::None:
      if (watchHit_) {
        watchHit_ = false;
        EnterHalt(HaltReason::DataEvent);
        return false;
      }
      // Unicorn returns after WFI without telling: PC follows the WFI.
      if (stop == Stop::None && mayWait && SleepHintAt(pc, UC_ERR_OK) && (!stepping || pc - startPc <= 4))
        SetSleeping(true);
      return true;
  }
  return true;
}

bool SimTarget::TakePendingExceptions()
{
  // A few rounds: a higher-priority exception may arrive during entry.
  for (int round = 0; round < 4; ++round) {
    int exc = scs_.ExceptionToTake(cpu_.Masks());
    if (exc == 0)
      return true;
    if (!cpu_.EnterException(exc, cpu_.Pc())) {
      LockUp("exception entry failed");
      return false;
    }
    SetSleeping(false);
    eventRegister_ = true;
  }
  return true;
}

// Unicorn runs an IT block as one unit and calls no hook for an instruction
// whose condition fails, so a stop inside one is not exact: a breakpoint
// there stops the run at the IT instruction, and the block is stepped from
// there, halting where a breakpoint is (whatever the condition). A run that
// starts inside a block (after a step or an exception return) steps the
// rest of it the same way.
bool SimTarget::WalkItBlock()
{
  if (!ExecuteOne(true) || halted_)
    return false;
  return FinishItBlock();
}

bool SimTarget::FinishItBlock()
{
  for (int i = 0; i < 8 && cpu_.InItBlock(); ++i) {
    if (table_.FindByAddr(cpu_.Pc())) {
      EnterHalt(HaltReason::Breakpoint);
      return false;
    }
    if (!ExecuteOne(true) || halted_)
      return false;
  }
  return true;
}

void SimTarget::EnterHalt(HaltReason reason)
{
  TakeSamples();  // those due while the core ran
  SetSleeping(false);
  StopClock();
  trace_.RewindReads();
  resumeStep_ = false;
  haltReason_.store(reason);
  halted_.store(true);
}

void SimTarget::LockUp(const std::string& why)
{
  logger_(2, "The simulated core locked up (" + why + ")");
  EnterHalt(HaltReason::Lockup);
}

void SimTarget::InvalidateSteppedCode()
{
  // A step ends its translated block where it stops; drop those short
  // blocks so that free runs translate the code whole.
  for (uint32_t addr : steppedCode_)
    memory_.InvalidateCode(addr, 4);
  steppedCode_.clear();
}

// ---- Run control ----

void SimTarget::Reset()
{
  Access a(*this);
  uint64_t now = NowCycles();
  cpu_.Reset();
  scs_.Reset(now);
  trace_.ForgetFlow();
  SetSleeping(false);
  eventRegister_ = false;
  watchHit_ = false;
  verifyInvalid_ = false;
  EnterHalt(HaltReason::Reset);
}

void SimTarget::Halt()
{
  Access a(*this);
  if (!halted_)
    EnterHalt(HaltReason::Request);
}

void SimTarget::Go()
{
  Access a(*this);
  if (!halted_)
    return;
  UpdateCodeStops();
  resumeStep_ = true;
  haltReason_.store(HaltReason::None);
  halted_.store(false);
  if (!frozen_)
    StartClock();
}

bool SimTarget::Step()
{
  Access a(*this);
  if (!halted_)
    return false;
  UpdateCodeStops();
  if (ExecuteOne(false) && !halted_)
    haltReason_.store(HaltReason::Step);
  halted_.store(true);
  trace_.RewindReads();
  return true;
}

// ---- Memory ----

uint32_t SimTarget::ReadMemory(uint32_t addr, uint32_t n, uint8_t* out)
{
  Access a(*this);
  return memory_.Read(addr, n, out);
}

uint32_t SimTarget::WriteMemory(uint32_t addr, uint32_t n, const uint8_t* in)
{
  Access a(*this);
  uint32_t done = memory_.Write(addr, n, in);
  trace_.CodeChanged();
  if (downloading_ && memory_.IsFlash(addr))
    downloadBytes_ += done;
  return done;
}

bool SimTarget::IsRam(uint32_t addr, uint32_t n)
{
  Access a(*this);
  return n > 0 && memory_.IsRam(addr) && memory_.IsRam(addr + n - 1);
}

void SimTarget::BeginDownload()
{
  Access a(*this);
  downloading_ = true;
  downloadBytes_ = 0;
}

int SimTarget::EndDownload()
{
  Access a(*this);
  if (downloading_ && downloadBytes_ > 0)
    logger_(0, "Programmed " + std::to_string(downloadBytes_) + " bytes of flash");
  downloading_ = false;
  downloadBytes_ = 0;
  UpdateCodeStops();
  return 0;
}

// ---- Registers ----

bool SimTarget::ReadReg(uint32_t index, uint64_t* value)
{
  Access a(*this);
  return cpu_.ReadReg(index, value);
}

bool SimTarget::WriteReg(uint32_t index, uint64_t value)
{
  Access a(*this);
  if (index == KREG_PC || index == KREG_XPSR)
    trace_.ForgetFlow();
  return cpu_.WriteReg(index, value);
}

bool SimTarget::ReadNamedReg(const char* name, uint64_t* value)
{
  if (strcasecmp(name, "CPACR") == 0) {
    Access a(*this);
    *value = scs_.Cpacr();
    return true;
  }
  for (uint32_t i = 0; i < KREG_COUNT; ++i)
    if (strcasecmp(name, kKestrelRegNames[i]) == 0)
      return ReadReg(i, value);
  return false;
}

bool SimTarget::WriteNamedReg(const char* name, uint64_t value)
{
  if (strcasecmp(name, "CPACR") == 0) {
    Access a(*this);
    scs_.SetCpacr(static_cast<uint32_t>(value));
    return true;
  }
  for (uint32_t i = 0; i < KREG_COUNT; ++i)
    if (strcasecmp(name, kKestrelRegNames[i]) == 0)
      return WriteReg(i, value);
  return false;
}

// ---- Breakpoints and data events ----

uint32_t SimTarget::SetBreakpoint(uint32_t addr, uint32_t type)
{
  Access a(*this);
  CodeMemory where = memory_.IsFlash(addr) ? CodeMemory::Flash
                     : memory_.IsRam(addr) ? CodeMemory::Ram
                                           : CodeMemory::None;
  uint32_t handle = table_.SetBreakpoint(addr, type, where, softBreakpoints_);
  UpdateCodeStops();
  return handle;
}

uint32_t SimTarget::FindBreakpoint(uint32_t addr)
{
  Access a(*this);
  const CodeBreakpoint* b = table_.FindByAddr(addr & ~1u);
  return b ? b->handle : 0;
}

bool SimTarget::ClearBreakpoint(uint32_t handle)
{
  Access a(*this);
  bool ok = table_.ClearBreakpoint(handle);
  UpdateCodeStops();
  return ok;
}

void SimTarget::ClearAllBreakpoints()
{
  Access a(*this);
  table_.ClearAllBreakpoints();
  UpdateCodeStops();
}

void SimTarget::EnableSoftBreakpoints(bool enable)
{
  Access a(*this);
  softBreakpoints_ = enable;
}

std::vector<CodeBreakpoint> SimTarget::Breakpoints()
{
  Access a(*this);
  return table_.Breakpoints();
}

int SimTarget::SetDataEvent(const KESTREL_DATA_EVENT& event, uint32_t* handle)
{
  Access a(*this);
  int result = table_.SetDataEvent(event, handle);
  UpdateDataHooks();
  return result < 0 ? result : 0;
}

bool SimTarget::ClearDataEvent(uint32_t handle)
{
  Access a(*this);
  bool ok = table_.ClearDataEvent(handle);
  UpdateDataHooks();
  return ok;
}

void SimTarget::ClearAllDataEvents()
{
  Access a(*this);
  table_.ClearAllDataEvents();
  UpdateDataHooks();
}

std::vector<DataEvent> SimTarget::DataEvents()
{
  Access a(*this);
  return table_.DataEvents();
}

void SimTarget::UpdateCodeStops()
{
  // Breakpoints, and the IT instructions that open a block holding one.
  codeStops_.clear();
  stopFilter_.reset();
  auto read16 = [this](uint32_t a) { return memory_.Read16(a); };
  for (const CodeBreakpoint& b : table_.Breakpoints()) {
    codeStops_[b.addr].breakpoint = true;
    if (std::optional<uint32_t> it = thumb::ItBlockStart(b.addr, read16))
      ++codeStops_[*it].guards;
  }
  for (const auto& entry : codeStops_)
    stopFilter_.set((entry.first >> 1) % kStopFilterBits);
  // A hook on each of their addresses alone; hooks take effect in code
  // translated after them.
  for (auto it = codeStopHooks_.begin(); it != codeStopHooks_.end();) {
    if (codeStops_.count(it->first)) {
      ++it;
      continue;
    }
    uc_hook_del(uc_, it->second);
    memory_.InvalidateCode(it->first, 2);
    it = codeStopHooks_.erase(it);
  }
  for (const auto& entry : codeStops_) {
    if (codeStopHooks_.count(entry.first))
      continue;
    uc_hook h;
    uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnCodeStop), this, entry.first, entry.first);
    codeStopHooks_[entry.first] = h;
    memory_.InvalidateCode(entry.first, 2);
  }
}

void SimTarget::AfterRun()
{
  if (blockStop_)
    cpu_.SetPc(*blockStop_);
  blockStop_.reset();
}

void SimTarget::UpdateDataHooks()
{
  bool want = !table_.DataEvents().empty();
  bool have = readHook_ != 0;
  if (want == have)
    return;
  if (want) {
    uc_hook h;
    uc_hook_add(uc_, &h, UC_HOOK_MEM_READ_AFTER, reinterpret_cast<void*>(OnMemoryAccess), this, 1, 0);
    readHook_ = h;
    uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnMemoryAccess), this, 1, 0);
    writeHook_ = h;
  } else {
    uc_hook_del(uc_, readHook_);
    uc_hook_del(uc_, writeHook_);
    readHook_ = writeHook_ = 0;
  }
  watchHit_ = false;
  // Memory hooks take effect in code translated after them.
  memory_.InvalidateAllCode();
}

}  // namespace kestrel
