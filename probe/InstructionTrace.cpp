/*
 * Turns the addresses of executed instructions into ring entries, fetch statistics and spans of
 * cycle counts. FetchedSlow first settles what the previous instruction left open (an IT block or
 * a conditional branch), then applies the start and stop addresses, then records the instruction
 * and notes what it leaves open in turn. BeginSlice and EndSlice bracket the fetches, and EndSlice
 * settles the same pending state once the core stops. Read walks back from the newest entry, and
 * StampBackwards derives each stamp from the spans.
 */
#include "probe/InstructionTrace.h"

#include "probe/ThumbCode.h"

#include <algorithm>

namespace kestrel {

InstructionTrace::InstructionTrace(Read16 read16) : read16_(std::move(read16)) {}

void InstructionTrace::Start()
{
  if (capacity_ != nextCapacity_ || !entries_) {
    // At least one entry, because Put and the modulo in Read need a capacity above zero.
    capacity_ = std::max<uint32_t>(nextCapacity_, 1);
    entries_.reset(new uint32_t[capacity_]);
  }
  if (decode_.empty())
    decode_.resize(kDecodeSlots);
  head_ = count_ = readBack_ = 0;
  written_ = 0;
  spans_.clear();
  counts_.Clear();
  ForgetFlow();
  on_ = starts_.empty();
  started_ = true;
}

void InstructionTrace::ClearEvents()
{
  starts_.clear();
  stops_.clear();
  eventFilter_.reset();
  gated_ = false;
  on_ = true;
}

void InstructionTrace::AddEvent(bool stop, uint32_t addr)
{
  (stop ? stops_ : starts_).push_back(addr);
  // One bit per halfword address modulo 4096: 0x08000100 sets bit 0x080, and so would 0x08002100.
  eventFilter_.set((addr >> 1) % kEventFilterBits);
  gated_ = true;
  if (!stop)
    on_ = false;  // from now on, until a start address
}

bool InstructionTrace::Gate(uint32_t pc)
{
  // A clear bit proves that `pc` is neither a start nor a stop; a set bit may be a collision, so
  // the lists decide.
  if (!eventFilter_[(pc >> 1) % kEventFilterBits])
    return on_;
  if (!on_ && std::find(starts_.begin(), starts_.end(), pc) != starts_.end())
    on_ = true;
  if (!on_)
    return false;
  if (std::find(stops_.begin(), stops_.end(), pc) != stops_.end())
    on_ = false;  // the stop address itself is recorded
  return true;
}

const InstructionTrace::Decoded& InstructionTrace::Decode(uint32_t pc)
{
  // Addresses 128 KB apart share a slot, hence the check of the whole address; a raised generation
  // makes old slots stale without touching them.
  Decoded& d = decode_[(pc >> 1) & (kDecodeSlots - 1)];
  if (d.pc == pc && d.generation == generation_)
    return d;
  d = Decoded{};
  d.pc = pc;
  d.generation = generation_;
  std::optional<uint16_t> hw1 = read16_(pc);
  if (!hw1)
    return d;
  d.length = static_cast<uint8_t>(thumb::Length(*hw1));
  if (thumb::IsIt(*hw1)) {
    d.kind = kIt;
    d.itCount = static_cast<uint8_t>(thumb::ItBlockLength(*hw1));
    uint32_t a = pc + 2;
    // Finds the 32-bit instructions of the block: lengths 2, 4, 2 set itLong to binary 010, with
    // addresses pc+2, pc+4 and pc+8.
    for (int i = 0; i < d.itCount; ++i) {
      std::optional<uint16_t> hw = read16_(a);
      unsigned len = hw ? thumb::Length(*hw) : 2;
      if (len == 4)
        d.itLong |= static_cast<uint8_t>(1u << i);
      a += len;
    }
    return d;
  }
  uint16_t hw2 = 0;
  if (d.length == 4)
    hw2 = read16_(pc + 2).value_or(0);
  if (thumb::ConditionalBranchLength(*hw1, hw2))
    d.kind = kBranch;
  return d;
}

void InstructionTrace::Skipped(uint32_t pc)
{
  if (!Recording())
    return;
  Put(pc | kNotExecuted);
  counts_.Fetched(pc);
  counts_.NotExecuted(pc);
}

void InstructionTrace::ResolveIt(uint32_t pc, bool fetched)
{
  // In a block A, B, C with A expected next, a fetch of C records A and B as failed and finishes
  // the block.
  int at = itNext_;
  while (at < itCount_ && itAddr_[at] != pc)
    ++at;
  if (at < itCount_) {
    // Those the hook passed over failed their condition.
    for (int i = itNext_; i < at; ++i)
      Skipped(itAddr_[i]);
    // At a slice end the instruction at `pc` has not run yet, so it stays the next one expected.
    itNext_ = fetched ? at + 1 : at;
  } else if (pc == itEnd_) {
    for (int i = itNext_; i < itCount_; ++i)
      Skipped(itAddr_[i]);
    itNext_ = itCount_;
  } else if (fetched) {
    itNext_ = itCount_;  // left the block another way (an exception)
  }
  if (itNext_ >= itCount_)
    itNext_ = itCount_ = 0;
}

void InstructionTrace::OpenSpan(uint64_t cycle)
{
  CloseSpan(cycle);
  Span span;
  span.first = span.end = written_;
  span.startCycle = span.endCycle = cycle;
  span.open = true;
  spans_.push_back(span);
}

void InstructionTrace::CloseSpan(uint64_t cycle)
{
  if (spans_.empty() || !spans_.back().open)
    return;
  Span& span = spans_.back();
  span.end = written_;
  span.endCycle = std::max(cycle, span.startCycle);
  span.open = false;
  // A slice or pause that recorded nothing leaves no span.
  if (span.end == span.first)
    spans_.pop_back();
  // Spans whose entries the ring no longer holds.
  while (!spans_.empty() && spans_.front().end <= written_ - count_)
    spans_.pop_front();
}

void InstructionTrace::FetchedSlow(uint32_t pc, uint64_t cycle)
{
  // Must come before Put below, so that the skipped instructions stand in the ring ahead of this
  // one.
  if (itCount_)
    ResolveIt(pc, true);
  // A branch recorded counts its outcome even when recording paused at it.
  if (branchPending_) {
    if (pc == fallThrough_)
      counts_.NotExecuted(branchPc_);
    branchPending_ = false;
  }
  bool pauseAfter = false;
  if (gated_) {
    bool was = on_;
    if (!Gate(pc))
      return;
    // The cycles of a span follow its entries one by one: a pause in the
    // recording ends the span.
    if (!was)
      OpenSpan(cycle);
    pauseAfter = !on_;
  }
  const Decoded& d = Decode(pc);
  Put(pc);
  counts_.Fetched(pc);
  if (d.kind == kIt) {
    uint32_t a = pc + 2;
    for (int i = 0; i < d.itCount; ++i) {
      itAddr_[i] = a;
      a += (d.itLong >> i) & 1 ? 4 : 2;
    }
    itEnd_ = a;
    itCount_ = d.itCount;
    itNext_ = 0;
  } else if (d.kind == kBranch) {
    branchPending_ = true;
    branchPc_ = pc;
    fallThrough_ = pc + d.length;
  }
  if (pauseAfter)
    CloseSpan(cycle);
}

void InstructionTrace::Marker(uint32_t marker, uint64_t cycle)
{
  if (!started_ || !Recording())
    return;
  // A span of its own gives the marker exactly the stamp `cycle`.
  OpenSpan(cycle);
  Put(marker);
  CloseSpan(cycle);
}

void InstructionTrace::BeginSlice(uint64_t cycle)
{
  OpenSpan(cycle);
}

void InstructionTrace::EndSlice(uint32_t pc, uint64_t cycle)
{
  if (!started_)
    return;
  if (itCount_)
    ResolveIt(pc, false);
  if (branchPending_) {
    if (pc == fallThrough_)
      counts_.NotExecuted(branchPc_);
    branchPending_ = false;
  }
  CloseSpan(cycle);
}

uint64_t InstructionTrace::StampBackwards(uint64_t pos)
{
  while (readSpan_ > 0 && spans_[readSpan_].first > pos) {
    --readSpan_;
    readNext_ = readNewer_ = spans_[readSpan_].endCycle;
  }
  const Span& span = spans_[readSpan_];
  if (pos < span.first || pos >= span.end)
    return readNewer_;  // not covered: never, but keep the order
  // With an end cycle of 500 and three entries that ran, the stamps going back are 500, 499, 498;
  // if the middle one failed its condition they are 500, 499, 499.
  uint32_t entry = entries_[pos % capacity_];
  // A condition-failed instruction takes no cycle: it has the one before's,
  // which stays the same when a slice ends right after it.
  bool ran = entry >= kMarkers || !(entry & kNotExecuted);
  readNewer_ = readNext_;
  if (ran && readNext_ > 0)
    --readNext_;
  return readNewer_;
}

uint32_t InstructionTrace::Read(uint32_t* pcs, KESTREL_STRACE_TIMESTAMP_INFO* info, uint32_t n)
{
  if (!entries_ || readBack_ >= count_)
    return 0;
  if (readBack_ == 0 && !spans_.empty()) {
    readSpan_ = spans_.size() - 1;
    readNext_ = readNewer_ = spans_.back().endCycle;
  }
  uint32_t k = std::min(n, count_ - readBack_);
  // Start zeroes head_ and written_ together, so a position modulo the capacity is the slot Put
  // used.
  uint64_t pos = written_ - 1 - readBack_;
  for (uint32_t i = 0; i < k; ++i, --pos) {
    uint32_t entry = entries_[pos % capacity_];
    // A marker keeps bit 0, which is part of its value there.
    pcs[i] = entry >= kMarkers ? entry : entry & ~kNotExecuted;
    // Stamps are found walking back entry by entry, wanted or not.
    uint64_t stamp = spans_.empty() ? 0 : StampBackwards(pos);
    if (info)
      info[i] = KESTREL_STRACE_TIMESTAMP_INFO{stamp, i, 0};
  }
  readBack_ += k;
  return k;
}

}  // namespace kestrel
