// The target's streams as the probe calls reach them: instruction trace
// and statistics, SWO, high-speed sampling and power measurement. Each call
// is served between run slices under the target's lock.
#include "probe/SimTarget.h"

namespace kestrel {

// ---- Instruction trace ----

void SimTarget::SetTraceCapacity(uint32_t entries)
{
  Access a(*this);
  // Zero is taken as a wish for the default capacity, so the trace is not asked for an empty
  // buffer.
  trace_.SetCapacity(entries ? entries : InstructionTrace::kDefaultCapacity);
}

void SimTarget::StartTrace()
{
  Access a(*this);
  trace_.Start();
}

void SimTarget::StopTrace()
{
  Access a(*this);
  trace_.Stop();
}

bool SimTarget::TraceStarted()
{
  Access a(*this);
  return trace_.Started();
}

int SimTarget::ReadTrace(uint32_t* pcs, KESTREL_STRACE_TIMESTAMP_INFO* info, uint32_t n)
{
  Access a(*this);
  // The halt state is tested after the lock is taken, so the core cannot start running between the
  // test and the read. The -1 keeps "still running" apart from 0, a halted core with no entries to
  // give.
  if (!halted_)
    return -1;
  return static_cast<int>(trace_.Read(pcs, info, n));
}

void SimTarget::ReadFetchCounts(uint32_t addr, uint32_t halfwords, uint64_t* out)
{
  Access a(*this);
  trace_.Counts().Fill(addr, halfwords, out);
}

void SimTarget::ClearTraceEvents()
{
  Access a(*this);
  trace_.ClearEvents();
}

void SimTarget::AddTraceEvent(bool stop, uint32_t addr)
{
  Access a(*this);
  trace_.AddEvent(stop, addr);
}

// ---- SWO ----

bool SimTarget::CaptureSwo(uint32_t portMask)
{
  // A core without ITM is turned away before the lock is asked for, so the call does not cut a
  // running slice short.
  if (!hasItm_)
    return false;
  Access a(*this);
  scs_.EnableTrace();
  itm_.Capture(portMask);
  return true;
}

bool SimTarget::ReleaseSwo(uint32_t portMask)
{
  if (!hasItm_)
    return false;
  Access a(*this);
  itm_.Release(portMask);
  return true;
}

uint32_t SimTarget::CopySwo(int port, uint8_t* out, uint32_t n)
{
  Access a(*this);
  return itm_.Copy(port, out, n);
}

void SimTarget::DropSwo(uint32_t n)
{
  Access a(*this);
  itm_.Drop(n);
}

void SimTarget::DropAllSwo()
{
  Access a(*this);
  itm_.DropAll();
}

// ---- High-speed sampling ----

int SimTarget::StartSampling(const KESTREL_HSS_MEM_BLOCK* blocks, int count, uint32_t periodUs, std::string* why)
{
  Access a(*this);
  // The start is given in simulated time, so sampling follows the program's cycles and not the
  // host's clock.
  return sampler_.Start(blocks, count, periodUs, clock_.NowNs(), memory_, why);
}

bool SimTarget::StopSampling()
{
  Access a(*this);
  sampler_.Stop();
  // The result tells whether sampling is configured, not whether it was running at the time of the
  // call.
  return sampler_.Configured();
}

int SimTarget::ReadSamples(uint8_t* out, uint32_t size)
{
  Access a(*this);
  // Here -1 means sampling was not configured; 0 means that no data was ready.
  if (!sampler_.Configured())
    return -1;
  return static_cast<int>(sampler_.Read(out, size));
}

// ---- Power ----

int SimTarget::SetupPower(uint32_t channelMask, uint32_t hz, bool microAmps)
{
  Access a(*this);
  // The channels and the rate cannot change under a running measurement: StopPower has to come
  // first.
  if (power_.Started())
    return -1;
  return power_.Setup(channelMask, hz, microAmps);
}

int SimTarget::StartPower()
{
  Access a(*this);
  // As with sampling, the measurement starts at the current simulated time.
  return power_.Start(clock_.NowNs());
}

void SimTarget::StopPower()
{
  Access a(*this);
  power_.Stop();
}

void SimTarget::FlushPower()
{
  Access a(*this);
  power_.Flush();
}

uint32_t SimTarget::ReadPower(uint64_t* out, uint32_t n)
{
  Access a(*this);
  return power_.Read(out, n);
}

void SimTarget::SetSupplyPower(bool on)
{
  Access a(*this);
  power_.SetSupply(on);
}

}  // namespace kestrel
