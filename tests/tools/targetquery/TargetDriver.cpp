/*
 * Drives a target through a debug probe: it loads a program, connects, downloads, sets
 * breakpoints, runs to stops, steps, and prints registers, memory, call stack, trace or channel
 * output. Work is scheduled as device jobs; the OnDevice callbacks record the answers in counters
 * and lists, and WaitFor turns the event loop until a condition on them holds. Start comes first,
 * then RunOnce for each run, which clears what the run before left, and Finish at the end. The int
 * methods return 0 for success, so a chain joined by || stops at the first failure.
 */
#include "tests/tools/targetquery/TargetDriver.h"

#include "core/GuiThread.h"
#include "core/MemBlock.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/SemiHost.h"
#include "device/Device.h"
#include "device/DeviceEventWorker.h"
#include "device/DeviceEvents.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelRegisterAccess.h"
#include "probe/include/KestrelRegisters.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/files/FileWorker.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

struct RegisterName {
  const char* name;
  U32 index;
};
// SetRegisters compares names exactly and keeps the last match, so names here must be unique;
// PrintRegisters prints in this order.
const RegisterName kRegisters[] = {
  {"r0", KREG_R0},   {"r1", KREG_R1},   {"r2", KREG_R2},   {"r3", KREG_R3}, {"r4", KREG_R4},
  {"r5", KREG_R5},   {"r6", KREG_R6},   {"r7", KREG_R7},   {"r8", KREG_R8}, {"r9", KREG_R9},
  {"r10", KREG_R10}, {"r11", KREG_R11}, {"r12", KREG_R12}, {"sp", KREG_SP}, {"lr", KREG_LR},
  {"pc", KREG_PC},   {"xpsr", KREG_XPSR},
};

// The longest a step other than a halt may take: connecting, the download.
constexpr U32 kStepTimeoutMs = 120000;

CDevice* Device()
{
  return CDevice::Instance();
}

// The terminal window's part: the QMX channel is enabled.
bool ReadPref(int id, I64* value)
{
  if (id != VAR_QMX_ENABLED)
    return false;
  *value = 1;
  return true;
}

// The trace settings of a debugger session that traces through the trace
// buffer; everything else keeps its default.
bool ReadTracePrefs(int id, I64* value)
{
  // Tried in order: the values for tracing, then those of ReadPref, then the default. The result
  // is false only when none of them knows the id.
  switch (id) {
  case VAR_TRACE_SOURCE: *value = 2; return true;
  case VAR_TRACE_PORT_WIDTH: *value = 4; return true;
  case VAR_TRACE_PORT_DELAY_0:
  case VAR_TRACE_PORT_DELAY_1:
  case VAR_TRACE_PORT_DELAY_2:
  case VAR_TRACE_PORT_DELAY_3: *value = 2000; return true;
  default: return ReadPref(id, value) || GetPrefDefault(id, value);
  }
}

}  // namespace

CTargetDriver::CTargetDriver(const QueryOptions& options) : m_options(options) {}

CTargetDriver::~CTargetDriver() = default;

int CTargetDriver::Fail(const QString& text)
{
  // Returns 1 so that a caller can report and leave in one statement.
  Complain(text.toLocal8Bit().constData());
  return 1;
}

void CTargetDriver::Complain(const char* text)
{
  if (m_batch) {
    // In batch mode errors join the results on standard output, flushed at once so that a reader
    // waiting for a reply gets it.
    std::printf("error\ttargetquery: %s\n", text);
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "targetquery: %s\n", text);
  }
}

bool CTargetDriver::WaitFor(const std::function<bool()>& condition, U32 timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // time-out of 0. It is called again on each turn and may act as well as test, which TalkQMX
  // relies on. Events are processed in between because the answers arrive through them; a plain
  // sleep would never see one.
  while (!condition()) {
    if (timer.elapsed() > static_cast<qint64>(timeoutMs))
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::usleep(200);
  }
  return true;
}

void CTargetDriver::OnDeviceHaltDone(U32 pc, HALT_REASONS)
{
  // During a step the halt belongs to Step, which waits on m_stepEnds, so it must not count as a
  // stop as well.
  if (m_stepping) {
    StepEnded(pc);
    return;
  }
  // Halts before the resume that the current stop waits for are the previous ones.
  if (m_resumed)
    m_halts.push_back(pc);
}

void CTargetDriver::OnDeviceEvalBPCondition(U32 address)
{
  // The breakpoint window's part: no breakpoint here has a condition.
  Device()->PostBPConditionVerdict(address, true);
}

void CTargetDriver::OnDeviceLogMsg(const char* text, MSG_FLAGS flags)
{
  if (flags & MSG_ERROR)
    Complain((std::string("engine: ") + text).c_str());
  else if (m_options.log)
    std::fprintf(stderr, "targetquery: engine: %s\n", text);
}

bool CTargetDriver::Resolve(const std::string& text, U32* address, U32* size)
{
  // On failure the outputs stay untouched. SetWatchpoint needs the size; callers that want an
  // instruction address clear bit 0 themselves.
  int kind = ElfApi::kLocationNone;
  const CAddrRange range = ElfApi::ParseLocation(QString::fromStdString(text), &kind);
  if (kind == ElfApi::kLocationNone)
    return false;
  *address = range.start;
  *size = range.size;
  return true;
}

int CTargetDriver::Load()
{
  U64 core = 0;
  // The order is fixed: the device name yields the core, and the core selects the plug-in.
  if (Device()->GetDeviceInfo(m_options.device.c_str(), &core) != 0)
    return Fail(QString("unknown device %1").arg(QString::fromStdString(m_options.device)));
  // As the main window loads it: the default of the core, nobody to ask.
  SetCorePluginDialogAllowed(false);
  if (LoadCorePluginForCore(static_cast<U32>(core)) != 0)
    return Fail(QString("cannot load the core plug-in for core 0x%1").arg(core, 0, 16));
  // Held until the return, so that nobody else who takes this lock meets a program or call stack
  // tables that are half set up.
  std::lock_guard<std::recursive_mutex> guard(Device()->DeviceLock());
  if (ElfApi::Load(QString::fromStdString(m_options.elf)) != 0)
    return Fail(QString("cannot load %1").arg(QString::fromStdString(m_options.elf)));
  SetUpCallStack();
  return 0;
}

int CTargetDriver::Connect()
{
  CDevice* device = Device();
  // Two parameters are sent, so two answers are awaited before the connection makes use of them.
  if (device->SetConfigParamAsync(DEV_CONFIG_TARGET_IF, KESTREL_TIF_SWD) != 0 ||
      device->SetConfigParamAsync(DEV_CONFIG_DEVICE_NAME, m_options.device.c_str()) != 0 ||
      !WaitFor([&] { return m_configured >= 2; }, kStepTimeoutMs))
    return Fail("cannot configure the device");
  // The wait ends on either outcome, so a refused connection does not sit out the two minutes.
  if (device->ConnectAsync(CM_DOWNLOAD_RESET) != 0 ||
      !WaitFor([&] { return m_connects + m_connectFailures > 0; }, kStepTimeoutMs) || m_connects == 0)
    return Fail(QString("cannot connect to %1").arg(QString::fromStdString(m_options.device)));
  return 0;
}

int CTargetDriver::Download()
{
  const QMemBlocks blocks = KFile::CFileWorker::Instance()->ReadFile(QString::fromStdString(m_options.elf), -1);
  if (blocks.isEmpty())
    return Fail("the program has nothing to download");
  // All writes are scheduled first and their answers counted afterwards: with 3 blocks the wait
  // ends at 3 answers, good or bad. The counters must be 0 on entry, which ForgetRun sees to.
  for (const CMemBlock& b : blocks) {
    if (Device()->WriteMemAsync(b.address, b.size, reinterpret_cast<const U8*>(b.data.constData()), 0,
                                kDefaultAccessWidth, MEM_FLAG_DOWNLOAD, nullptr) != 0)
      return Fail("cannot schedule the download");
  }
  if (!WaitFor([&] { return m_writes + m_writeFailures == blocks.size(); }, kStepTimeoutMs) || m_writeFailures)
    return Fail("the download failed");
  // A write job reports the bytes it did: the target's bytes tell whether it did all.
  for (const CMemBlock& b : blocks) {
    QByteArray back(static_cast<int>(b.size), '\0');
    QByteArray states(static_cast<int>(b.size), '\1');
    if (Device()->ReadMemDirect(b.address, nullptr, b.size, reinterpret_cast<U8*>(back.data()),
                                reinterpret_cast<U8*>(states.data())) != 0 ||
        back != b.data)
      return Fail(QString("the download to 0x%1 does not read back").arg(b.address, 8, 16, QChar('0')));
  }
  return 0;
}

int CTargetDriver::SetBreakpoints()
{
  for (const std::string& location : m_options.breaks) {
    U32 address = 0, size = 0;
    if (!Resolve(location, &address, &size))
      return Fail(QString("unknown location %1").arg(QString::fromStdString(location)));
    // The count before the request tells its answer from those of earlier breakpoints. Bit 0 of a
    // code address marks Thumb code and is no part of the place: 0x08000101 becomes 0x08000100.
    const int before = m_breakpointsSet + m_breakpointFailures;
    if (Device()->SetBreakpointAsync(address & ~1u, BP_STATE_ON, BP_TYPE_ANY) != 0 ||
        !WaitFor([&] { return m_breakpointsSet + m_breakpointFailures > before; }, kStepTimeoutMs) ||
        m_breakpointFailures)
      return Fail(QString("cannot set a breakpoint at %1").arg(QString::fromStdString(location)));
  }
  return 0;
}

int CTargetDriver::SetWatchpoint()
{
  if (m_options.watch.empty())
    return 0;
  U32 address = 0, size = 0;
  if (!Resolve(m_options.watch, &address, &size))
    return Fail(QString("unknown symbol %1").arg(QString::fromStdString(m_options.watch)));
  WP record{};
  // The mask holds the low address bits that may differ: 4 bytes at 0x20000004 give 3, which
  // covers 0x20000004 to 0x20000007. A size of 8 at that address is not aligned (4 remains), so
  // its mask stays 0.
  record.Addr = address;
  // The whole variable, by accesses of any size, as a debugger's watch does.
  if ((size == 2 || size == 4 || size == 8) && address % size == 0)
    record.AddrMask = size - 1;
  record.ValueMask = ~0ull;
  record.State = BP_STATE_ON;
  record.InUse = 1;
  record.AccessSize = AW_ANY;
  record.AccessType = m_options.watchAccess == "r" ? AT_READ_ONLY
                      : m_options.watchAccess == "w" ? AT_WRITE_ONLY
                                                      : AT_READ_WRITE;
  // The record was zeroed and one byte is held back, so a longer name is cut but still ends in a
  // zero.
  std::strncpy(record.SymbolText, m_options.watch.c_str(), sizeof record.SymbolText - 1);
  DEVICE_JOB job{};
  job.Type = JT_SET_WPS;
  job.Arg0 = 1;
  if (AllocJobParamCopy(&job, 0, sizeof record, &record) != 0 || Device()->ScheduleJob(&job) != 0 ||
      !WaitFor([&] { return m_watchpointsSet > 0; }, kStepTimeoutMs))
    return Fail(QString("cannot set a data breakpoint on %1").arg(QString::fromStdString(m_options.watch)));
  // The job's answer tells only that it was done; the list read back shows whether the watchpoint
  // is really on.
  WP list[kMaxWatchpoints];
  const U32 count = Device()->GetWatchpoints(list);
  if (count == 0 || list[0].State != BP_STATE_ON)
    return Fail(QString("the probe refused the data breakpoint on %1").arg(QString::fromStdString(m_options.watch)));
  return 0;
}

int CTargetDriver::Stop(int index)
{
  CDevice* device = Device();
  // Must precede the resume. Until m_resumed is set again OnDeviceHaltDone drops halts, so an old
  // one cannot pass for the new one.
  m_halts.clear();
  m_resumed = false;
  // The run-to location applies to the first stop alone; later ones simply continue.
  if (index == 0 && !m_options.runTo.empty()) {
    U32 address = 0, size = 0;
    if (!Resolve(m_options.runTo, &address, &size))
      return Fail(QString("unknown location %1").arg(QString::fromStdString(m_options.runTo)));
    if (device->RunToAsync(address & ~1u) != 0)
      return Fail("cannot run to the location");
  } else if (device->ContinueAsync(GO_USER) != 0) {
    return Fail("cannot resume the target");
  }
  // Halts count from the resume's completion on: the events keep their order.
  WaitFor([&] { return m_resumed && !m_halts.empty(); }, m_options.timeoutMs);
  // The wait's own result is not needed: halts are recorded only after the resume, so an empty
  // list covers both a missing resume and a missing halt.
  if (m_halts.empty())
    return Fail(QString("no halt within %1 ms (%2)").arg(m_options.timeoutMs).arg(RunStateText()));
  // Written before printing, so the stop is shown with the new register values.
  if (SetRegisters() != 0)
    return 1;
  PrintStop(m_halts.front());
  return 0;
}

QString CTargetDriver::RunStateText()
{
  CDevice* device = Device();
  std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
  uint64_t pc = 0;
  // The probe is asked directly, beside the engine's own flags, so that a time-out message shows
  // whether the two disagree. The PC is read only when the probe reports 1; otherwise a dash
  // stands for it.
  const int probeHalted = GetProbeCalls().IsHalted();
  const bool pcRead = probeHalted == 1 && KESTREL_ReadRegByIndex(KREG_PC, &pc) == 0;
  return QString("engine: resumed %1, halts %2, halted %3, running %4, halt sequence %5; probe: halted %6, PC %7")
    .arg(m_resumed)
    .arg(m_halts.size())
    .arg(device->Halted.load())
    .arg(device->Running.load())
    .arg(device->HaltSeqActive.load())
    .arg(probeHalted)
    .arg(pcRead ? QString::number(pc, 16) : QString("-"));
}

int CTargetDriver::SetRegisters()
{
  CDevice* device = Device();
  std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
  for (const QueryOptions::Register& set : m_options.setRegs) {
    const RegisterName* reg = nullptr;
    for (const RegisterName& r : kRegisters)
      reg = set.name == r.name ? &r : reg;
    if (!reg)
      return Fail(QString("unknown register %1").arg(QString::fromStdString(set.name)));
    // A failure returns at once; registers earlier in the list keep their new values.
    if (device->WriteReg(reg->index, set.value) != 0)
      return Fail(QString("cannot write register %1").arg(QString::fromStdString(set.name)));
  }
  // The execution state follows the registers written, as after a halt there:
  // a step starts from it.
  if (!m_options.setRegs.empty())
    device->SetTargetExecState(0, 0);
  return 0;
}

void CTargetDriver::PrintStop(U32 pc)
{
  CDevice* device = Device();
  std::printf("halt\t0x%08x\n", pc);
  // When the call stack fails, a stop line with a dash takes its place and the registers and
  // memory still follow.
  if (m_options.callStack.Any() &&
      PrintCallStack(m_options.callStack, [this](const std::function<bool()>& c, U32 ms) { return WaitFor(c, ms); }) != 0)
    std::printf("stop\t-\n");
  if (m_options.regs)
    PrintRegisters();
  for (const QueryOptions::Memory& m : m_options.mems) {
    U32 address = 0, size = 0;
    if (!Resolve(m.location, &address, &size)) {
      std::printf("mem\t%s\t-\n", m.location.c_str());
      continue;
    }
    // The states start at 1 and become 0 for bytes that were read, so the result of the call is
    // not needed. A word is printed only when its four states are all 0: states 0, 0, 1, 0 give a
    // dash.
    std::vector<U8> data(4 * m.words), states(4 * m.words, 1);
    device->ReadMemDirect(address, nullptr, 4 * m.words, data.data(), states.data());
    std::printf("mem\t0x%08x", address);
    for (U32 w = 0; w < m.words; ++w) {
      U32 word = 0;
      std::memcpy(&word, &data[4 * w], 4);
      const bool read = std::memcmp(&states[4 * w], "\0\0\0\0", 4) == 0;
      if (read)
        std::printf("\t0x%08x", word);
      else
        std::printf("\t-");
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

void CTargetDriver::PrintRegisters()
{
  CDevice* device = Device();
  for (const RegisterName& r : kRegisters) {
    U64 value = 0;
    if (device->ReadReg(r.index, &value) == 0)
      std::printf("reg\t%s\t0x%08x\n", r.name, static_cast<U32>(value));
    else
      std::printf("reg\t%s\t-\n", r.name);
  }
}

void CTargetDriver::StepEnded(U32 pc)
{
  // An end that comes while no step is waiting is dropped, so it cannot answer the next one.
  if (m_stepping)
    m_stepEnds.push_back(pc);
}

bool CTargetDriver::SetReturnAddress()
{
  CDevice* device = Device();
  const U32 pc = static_cast<U32>(device->ExecState.PC.load());
  // The rules are indexed by register number, so reaching LR takes KREG_LR + 1 entries.
  ELF_SYM_LOC rules[KREG_LR + 1];
  ELF_SYM_LOC cfaRule;
  {
    std::lock_guard<std::recursive_mutex> guard(SymbolStoreLock());
    if (ELF_GetRegRulesAt(pc, KREG_LR + 1, rules) == 0)
      return false;
    ELF_GetCfaRule(&cfaRule, ELF_CurrentFile.load(), pc);
  }
  const ELF_LOC_PIECE& lr = rules[KREG_LR].pieces[0];
  U64 value = 0;
  // No rule, or one that names LR itself or calls it unchanged, means the return address is still
  // in the register, as in a function that makes no calls.
  if (rules[KREG_LR].count == 0 || (lr.kind == ELF_LOC_REG && lr.reg == KREG_LR) ||
      (lr.kind == ELF_LOC_REG && lr.reg == ELF_REG_SAME_VALUE)) {
    if (device->ReadReg(KREG_LR, &value) != 0)
      return false;
  } else if (lr.kind == ELF_LOC_CFA_INDIRECT && cfaRule.count && cfaRule.pieces[0].kind == ELF_LOC_REG_OFFSET) {
    // LR was saved in memory at the CFA plus lr.offset. With a base register of 0x20001000, a CFA
    // offset of 16 and an lr.offset of -4, the word at 0x2000100c is read.
    U64 base = 0;
    if (device->ReadReg(cfaRule.pieces[0].reg, &base) != 0)
      return false;
    U32 word = 0;
    if (device->ReadWord(static_cast<U32>(base + cfaRule.pieces[0].offset + lr.offset), &word) != 0)
      return false;
    value = word;
  } else {
    // Other kinds of rule are not followed; Step then reports that it has no return address.
    return false;
  }
  // The address and its state change together under the lock, so no other holder sees one without
  // the other.
  std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
  device->ExecState.ReturnAddr = value & ~1ull;
  device->ExecState.ReturnAddrState = 0;
  return true;
}

int CTargetDriver::Step()
{
  CDevice* device = Device();
  const std::string& kind = m_options.stepKind;
  // Set before the step is scheduled, since from here on halts go to m_stepEnds. The failure count
  // is remembered because it still includes failures of earlier steps.
  m_stepEnds.clear();
  m_stepping = true;
  const int failures = m_stepFailures;
  U32 scheduled = 0;
  if (kind == "stepi") {
    scheduled = device->StepInstAsync();
  } else if (kind == "finish") {
    // The step out depends on the return address in the execution state, so it has to be put there
    // first.
    if (!SetReturnAddress())
      return Fail("cannot find the return address");
    scheduled = device->StepOutAsync();
  } else {
    // As the source window schedules them.
    OnAboutToStepCallback();
    DEVICE_JOB job{};
    job.Type = kind == "step" ? JT_STEP_INTO : JT_STEP_OVER;
    scheduled = device->ScheduleJob(&job);
  }
  if (scheduled != 0)
    return Fail("cannot schedule the step");
  const auto ended = [&] { return !m_stepEnds.empty() || m_stepFailures > failures; };
  bool halted = false;
  // With haltAfterMs at 500, a step that ends within 500 ms prints as "step"; one still running
  // then is halted and prints as "halt".
  if (m_options.haltAfterMs > 0 && !WaitFor(ended, m_options.haltAfterMs)) {
    // A step that runs on until halted, as over a line that loops on itself.
    halted = true;
    if (device->HaltAsync() != 0)
      return Fail("cannot halt the step");
  }
  WaitFor(ended, m_options.timeoutMs);
  m_stepping = false;
  if (m_stepEnds.empty())
    return Fail(QString("the step did not end within %1 ms").arg(m_options.timeoutMs));
  const U32 pc = m_stepEnds.front();
  // Stands when the PC has no usable source line.
  QString place = "?:0";
  {
    std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
    // The line the step reports, as the engine's execution state takes it.
    const CSrcLoc loc = CDevice::GetStopSrcLoc(pc);
    if (loc.IsUsable())
      place = QString("%1:%2").arg(QFileInfo(ElfApi::GetSrcFilePath(loc.file)).fileName()).arg(loc.line);
  }
  std::printf("%s\t%s\t0x%08x\n", halted ? "halt" : "step", place.toLocal8Bit().constData(), pc);
  if (m_options.regs)
    PrintRegisters();
  std::fflush(stdout);
  return 0;
}

int CTargetDriver::Run()
{
  if (const int status = Start())
    return status;
  return RunOnce(m_options);
}

int CTargetDriver::Start()
{
  // The settings reader and the event worker are in place before the first device job is
  // scheduled. Load and Connect are joined by ||, so a failure in either gives 1 and a failed load
  // is never followed by a connection.
  RecordGuiThread();
  SetPrefValueReader(ReadPref);
  qRegisterMetaType<DEVICE_JOB>("DEVICE_JOB");
  m_worker.reset(new CDeviceEventWorker);
  ResetDeviceEventRing();
  return Load() || Connect();
}

int CTargetDriver::Settle()
{
  CDevice* device = Device();
  const auto halted = [&] { return device->Halted.load(); };
  // The breakpoints are cleared only once the target is halted; one that is halted already gets no
  // halt job.
  if (!halted() && (device->HaltAsync() != 0 || !WaitFor(halted, kStepTimeoutMs)))
    return Fail("cannot halt the target left running by the run before");
  // ForgetRun has not run yet, so the counter may be above 0 and only an increase is an answer.
  const int cleared = m_breakpointsCleared;
  DEVICE_JOB job{};
  job.Type = JT_CLEAR_ALL_BPS;
  if (device->ScheduleJob(&job) != 0 || !WaitFor([&] { return m_breakpointsCleared > cleared; }, kStepTimeoutMs))
    return Fail("cannot clear the breakpoints of the run before");
  return 0;
}

void CTargetDriver::ForgetRun()
{
  // Needed between Settle and the new jobs: Download compares its counts for equality and RunOnce
  // waits for m_resets above 0, so leftovers would spoil the first wait and end the second at
  // once.
  m_resets = m_writes = m_writeFailures = 0;
  m_breakpointsSet = m_breakpointFailures = m_breakpointsCleared = 0;
  m_watchpointsSet = 0;
  m_halts.clear();
  m_resumed = false;
  m_stepEnds.clear();
  m_stepFailures = 0;
  m_stepping = false;
}

int CTargetDriver::RunOnce(const QueryOptions& run)
{
  CDevice* device = Device();
  // The counter goes up even for a run that then fails, so the next run settles the target either
  // way. The first run has nothing to clear.
  if (m_runs++ > 0 && Settle())
    return 1;
  m_options = run;
  ForgetRun();
  if (Download())
    return 1;
  if (device->ResetAsync(RM_RESET_HALT) != 0 || !WaitFor([&] { return m_resets > 0; }, kStepTimeoutMs))
    return Fail("cannot reset the target");
  // The program start is done: halts are reported from now on.
  device->ConfirmHalted();
  // Everything is armed while the target stands at the reset halt, before anything below resumes
  // it.
  if (SetBreakpoints() || SetWatchpoint() || (m_options.trace && StartTrace()))
    return 1;
  if (m_options.semihosting)
    StartSemihosting();
  // A channel talk or a run to the exit replaces the stops and steps below; the channel goes first
  // when both are asked for.
  if (m_options.qmx)
    return TalkQMX();
  if (m_options.run)
    return RunToExit();
  for (U32 i = 0; i < m_options.stops; ++i) {
    if (Stop(static_cast<int>(i)))
      return 1;
    if (i == 0 && m_options.trace && PrintTrace())
      return 1;
  }
  // The steps run without the breakpoints, as after deleting them in a debugger.
  if (m_options.stepCount > 0) {
    DEVICE_JOB job{};
    job.Type = JT_CLEAR_ALL_BPS;
    // ForgetRun set this counter to 0 and nothing has cleared breakpoints since, so being above 0
    // is enough here, unlike in Settle.
    if (device->ScheduleJob(&job) != 0 || !WaitFor([&] { return m_breakpointsCleared > 0; }, kStepTimeoutMs))
      return Fail("cannot clear the breakpoints");
  }
  for (U32 i = 0; i < m_options.stepCount; ++i) {
    if (Step())
      return 1;
  }
  return 0;
}

int CTargetDriver::StartTrace()
{
  // Installed before the job is scheduled, so the trace settings are there when it runs.
  SetPrefValueReader(ReadTracePrefs);
  DEVICE_JOB job{};
  job.Type = JT_ENABLE_SIMPLE_TRACE;
  if (Device()->ScheduleJob(&job) != 0 ||
      !WaitFor([&] { return m_traceStarts + m_traceStartFailures > 0; }, kStepTimeoutMs) || m_traceStarts == 0)
    return Fail("cannot start the instruction trace");
  return 0;
}

void CTargetDriver::OnDeviceReadInstTraceDone(U32, U32 read, U32 drained, U32, void* pcs, void*, U64)
{
  const U32* batch = static_cast<const U32*>(pcs);
  // A reply without data adds no PCs but still counts as a read and still sets the drained flag,
  // which is what ends the loop in PrintTrace.
  if (batch)
    m_tracePcs.insert(m_tracePcs.end(), batch, batch + read);
  m_traceDrained = drained != 0;
  ++m_traceReads;
}

int CTargetDriver::PrintTrace()
{
  m_tracePcs.clear();
  m_traceDrained = false;
  while (!m_traceDrained) {
    // One read at a time: the next is asked for only after the count has passed this value.
    const int reads = m_traceReads;
    if (Device()->ReadSimpleInstTraceAsync(false) != 0 ||
        !WaitFor([&] { return m_traceReads > reads || m_traceReadFailures > 0; }, kStepTimeoutMs) ||
        m_traceReadFailures > 0)
      return Fail("cannot read the instruction trace");
  }
  // Batches are appended as they arrive and the whole list is printed backwards: a batch A, B
  // followed by a batch C prints C, B, A.
  for (auto it = m_tracePcs.rbegin(); it != m_tracePcs.rend(); ++it)
    std::printf("trace\t0x%08x\n", *it);
  std::fflush(stdout);
  return 0;
}

void CTargetDriver::StartSemihosting()
{
  CSemiHost* service = CSemiHost::Instance();
  service->SetFileDirectory(QString::fromStdString(m_options.semihostingDir));
  // The signals are connected before SetEnabled, so nothing the service sends once enabled is
  // missed.
  QObject::connect(service, &CSemiHost::PrintDebug, [this](QString text) {
    const QByteArray bytes = text.toLatin1();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    // The longer text is tested first because the second test would match it too. A status of 0 or
    // 1 ends the wait in RunToExit, which takes a negative one as still running.
    if (text.startsWith("Target application exited normally."))
      m_exitStatus = 0;
    else if (text.startsWith("Target application exited"))
      m_exitStatus = 1;
  });
  QObject::connect(service, &CSemiHost::PrintError, [](QString text) {
    std::fprintf(stderr, "%s\n", text.toLatin1().constData());
    std::fflush(stderr);
  });
  // Each console read takes the next line; without one it gets nothing.
  QObject::connect(service, &CSemiHost::InputRequestStarted, [this](U32) {
    const std::string line = m_nextInput < m_options.inputLines.size() ? m_options.inputLines[m_nextInput++] : "";
    Device()->SetSemihostingInputTextAsync(line.c_str());
  });
  service->SetEnabled(true);
}

int CTargetDriver::RunToExit()
{
  if (Device()->ContinueAsync(GO_USER) != 0)
    return Fail("cannot resume the target");
  if (!WaitFor([&] { return m_exitStatus >= 0; }, m_options.timeoutMs))
    return Fail(QString("the program did not exit within %1 ms").arg(m_options.timeoutMs));
  return m_exitStatus;
}

bool CTargetDriver::ScheduleSimple(U32 type)
{
  // True means scheduled, unlike the int methods, where 0 is success. The rest of the job stays
  // zero, so this serves types that need no arguments.
  DEVICE_JOB job{};
  job.Type = type;
  return Device()->ScheduleJob(&job) == 0;
}

void CTargetDriver::OnDeviceReadQMXDone(U32, U32, U32 count, U8* data)
{
  // Counted even when the read brought nothing, because TalkQMX asks again only after this count
  // has gone up.
  ++m_qmxReads;
  if (count == 0 || !data)
    return;
  std::fwrite(data, 1, count, stdout);
  std::fflush(stdout);
  m_qmxReceived.append(reinterpret_cast<const char*>(data), static_cast<int>(count));
}

// Starts the channel, shows what the program sends, writes the text once its
// greeting line has come, and stops when the answer has come: a line after
// the write that repeats the text, letters in any case. Other lines the
// program sends meanwhile are shown but answer nothing.
int CTargetDriver::TalkQMX()
{
  CDevice* device = Device();
  U32 block = 0, size = 0;
  // The counter already holds the answers of Connect, so only an increase counts. A program
  // without the symbol is no error here: the start is then tried without giving an address.
  const int configured = m_configured;
  if (Resolve("_VARNELL_QMX", &block, &size) &&
      (device->SetConfigParamAsync(DEV_CONFIG_QMX_ADDR, static_cast<int>(block)) != 0 ||
       !WaitFor([&] { return m_configured > configured; }, kStepTimeoutMs)))
    return Fail("cannot configure the QMX control block");
  if (!ScheduleSimple(JT_START_QMX) || !WaitFor([&] { return m_qmxStarts + m_qmxStartFailures > 0; }, kStepTimeoutMs) ||
      m_qmxStarts == 0)
    return Fail("cannot start QMX");
  // A resume drops the jobs still waiting behind it, unanswered: reading
  // starts once it has run, else the first read may never come back.
  m_resumed = false;
  if (device->ContinueAsync(GO_USER) != 0 || !WaitFor([&] { return m_resumed; }, kStepTimeoutMs))
    return Fail("cannot resume the target");
  // The text and each received line are trimmed and lowered the same way, so a sent "Hello" and a
  // returned "HELLO" with a carriage return compare equal.
  const QByteArray answer = QByteArray::fromStdString(m_options.qmxText).trimmed().toLower();
  // Negative until the text is written, then the number of bytes received by that time, so the
  // greeting cannot be taken for the answer.
  int answerFrom = -1;
  int readsAt = -1;
  // The condition does the talking itself. Each turn writes the text if the greeting is there and
  // it has not been sent, looks for the answer, and asks for more data.
  const bool answered = WaitFor([&] {
    if (answerFrom < 0 && m_qmxReceived.contains('\n')) {
      if (device->WriteQMXAsync(static_cast<U32>(m_options.qmxText.size()),
                                reinterpret_cast<const U8*>(m_options.qmxText.data())) != 0)
        ++m_qmxWriteFailures;
      answerFrom = m_qmxReceived.size();
    }
    // Ends the wait at once; the failure is reported only after the channel has been stopped.
    if (m_qmxWriteFailures > 0)
      return true;
    if (answerFrom >= 0) {
      // Whole lines only: the last piece may still be growing.
      const QList<QByteArray> lines = m_qmxReceived.mid(answerFrom).split('\n');
      // If "abc", a newline and "def" have come, "def" is left out until its own newline arrives.
      for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].trimmed().toLower() == answer)
          return true;
      }
    }
    // One read at a time; the next once it has been answered.
    if (readsAt < 0 || m_qmxReads > readsAt) {
      readsAt = m_qmxReads;
      // A read that could not be scheduled leaves none outstanding, so the next turn tries again.
      if (device->ReadQMXAsync() != 0)
        readsAt = -1;
    }
    return false;
  }, m_options.timeoutMs);
  // The channel is stopped whatever the outcome, and before an error is returned.
  const int stops = m_qmxStops;
  ScheduleSimple(JT_STOP_QMX);
  WaitFor([&] { return m_qmxStops > stops; }, kStepTimeoutMs);
  if (m_qmxWriteFailures > 0)
    return Fail("the QMX write failed");
  if (!answered)
    return Fail(QString("no QMX answer within %1 ms").arg(m_options.timeoutMs));
  return 0;
}

void CTargetDriver::Finish()
{
  CDevice* device = Device();
  // The disconnect is a device job, so it has to come before the thread is stopped; a target that
  // never connected skips it. A disconnect that fails or times out does not hold up the rest.
  // Symbols and core are released last, after StopThread.
  if (device->Connected.load()) {
    DEVICE_JOB job{};
    job.Type = JT_DISCONNECT;
    if (device->ScheduleJob(&job) == 0)
      WaitFor([&] { return !device->Connected.load(); }, kStepTimeoutMs);
  }
  device->StopThread(true);
  std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
  ElfApi::Close();
  Core::Deinit();
}
