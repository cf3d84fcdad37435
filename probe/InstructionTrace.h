// The simulated probe's instruction trace: every instruction the core
// fetches while the trace runs goes into a ring (the oldest overwritten),
// and into the fetch statistics. Exception entry and return insert
// markers. Reads, while the core is halted, go from the newest instruction
// back, each with its cycle count.
//
// The ring holds addresses only (a condition-failed instruction with bit 0
// set): the trace runs at memory speed, so cycle counts are kept per span
// of entries, one span per run slice. Every instruction run takes one
// cycle, so a span's end stamp gives each entry's exactly.
//
// The per-instruction hook sees only instructions that pass their
// condition: the condition-failed ones of an IT block are filled in from
// the block's mask, and a conditional branch is seen not taken when the
// next instruction follows it. Used under the target's lock.
#pragma once

#include "probe/FetchCounts.h"
#include "probe/include/Kestrel.h"

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrel {

class InstructionTrace {
 public:
  using Read16 = std::function<std::optional<uint16_t>(uint32_t)>;
  static constexpr uint32_t kDefaultCapacity = 1u << 22;

  explicit InstructionTrace(Read16 read16);

  // Entries of the ring, from the next start on.
  void SetCapacity(uint32_t entries) { nextCapacity_ = entries; }
  // Empties the ring and the statistics and starts recording.
  void Start();
  void Stop() { started_ = false; }
  bool Started() const { return started_; }

  // With a start address set, recording begins at a start address; it
  // pauses after a stop address.
  void ClearEvents();
  void AddEvent(bool stop, uint32_t addr);

  // The code may have changed: decode instructions again.
  void CodeChanged() { ++generation_; }
  // Forgets an IT block or branch in progress (a reset, a changed PC).
  void ForgetFlow() { itNext_ = itCount_ = 0; branchPending_ = false; }

  // Recording, on the CPU thread, for each instruction that runs at `cycle`.
  void Fetched(uint32_t pc, uint64_t cycle)
  {
    // The common case inline: a plain instruction decoded before, with no
    // IT block, branch or start/stop address to follow.
    if (!itCount_ && !branchPending_ && !gated_) {
      const Decoded& d = decode_[(pc >> 1) & (kDecodeSlots - 1)];
      if (d.pc == pc && d.generation == generation_ && d.kind == kPlain) {
        Put(pc);
        counts_.Fetched(pc);
        return;
      }
    }
    FetchedSlow(pc, cycle);
  }
  void Marker(uint32_t marker, uint64_t cycle);
  // Around each run slice.
  void BeginSlice(uint64_t cycle);
  // The slice ended with the core at `pc`, at `cycle`.
  void EndSlice(uint32_t pc, uint64_t cycle);

  // A halt or step: the next read starts at the newest instruction.
  void RewindReads() { readBack_ = 0; }
  // Up to `n` entries, newest first, continuing further back with each
  // read; `info` (optional) gets one stamp per entry.
  uint32_t Read(uint32_t* pcs, KESTREL_STRACE_TIMESTAMP_INFO* info, uint32_t n);

  const FetchCounts& Counts() const { return counts_; }

 private:
  enum Kind : uint8_t { kPlain, kIt, kBranch };
  // Entries [first, end) (absolute positions) and their cycles.
  struct Span {
    uint64_t first = 0;
    uint64_t end = 0;
    uint64_t startCycle = 0;
    uint64_t endCycle = 0;  // the newest instruction's
    bool open = false;
  };
  static constexpr uint32_t kNotExecuted = 1;  // flag bit of an entry (Thumb addresses are even)
  static constexpr uint32_t kMarkers = 0xFFFFFFF0;
  struct Decoded {
    uint32_t pc = 1;  // never a Thumb address: empty
    uint32_t generation = 0;
    Kind kind = kPlain;
    uint8_t length = 2;
    uint8_t itCount = 0;  // instructions in the IT block
    uint8_t itLong = 0;   // bit i: block instruction i is 32-bit
  };
  static constexpr uint32_t kDecodeSlots = 1u << 16;
  static constexpr uint32_t kEventFilterBits = 1u << 12;

  const Decoded& Decode(uint32_t pc);
  void FetchedSlow(uint32_t pc, uint64_t cycle);
  bool Gate(uint32_t pc);
  bool Recording() const { return !gated_ || on_; }
  void Put(uint32_t entry)
  {
    entries_[head_] = entry;
    if (++head_ == capacity_)
      head_ = 0;
    if (count_ < capacity_)
      ++count_;
    ++written_;
  }
  void Skipped(uint32_t pc);
  // Condition-failed instructions of the IT block before `pc`; with
  // `fetched` the instruction at `pc` has run too.
  void ResolveIt(uint32_t pc, bool fetched);
  void OpenSpan(uint64_t cycle);
  void CloseSpan(uint64_t cycle);
  // The stamp of the entry at `pos`, walking back from the newest.
  uint64_t StampBackwards(uint64_t pos);

  Read16 read16_;
  bool started_ = false;
  uint32_t nextCapacity_ = kDefaultCapacity;
  uint32_t capacity_ = 0;
  std::unique_ptr<uint32_t[]> entries_;
  uint32_t head_ = 0;     // where the next entry goes
  uint32_t count_ = 0;    // entries held
  uint64_t written_ = 0;  // entries ever written: the next one's position
  std::deque<Span> spans_;
  // Reads: entries already read since the halt, and where the stamps stand.
  uint32_t readBack_ = 0;
  size_t readSpan_ = 0;
  uint64_t readNext_ = 0;   // the span's stamp for the next older instruction
  uint64_t readNewer_ = 0;  // the stamp of the newer instruction just read
  FetchCounts counts_;

  std::vector<Decoded> decode_;
  uint32_t generation_ = 1;

  // The IT block in progress: its instructions and the next one expected.
  uint32_t itAddr_[4] = {};
  uint32_t itEnd_ = 0;
  int itCount_ = 0;
  int itNext_ = 0;
  bool branchPending_ = false;
  uint32_t branchPc_ = 0;
  uint32_t fallThrough_ = 0;

  bool gated_ = false;  // a start event is set
  bool on_ = true;
  std::vector<uint32_t> starts_, stops_;
  std::bitset<kEventFilterBits> eventFilter_;
};

}  // namespace kestrel
