/*
 * Keeps a table of register sets, addressed by context and frame, with a value, a status byte and
 * a location rule per register. InitRegSetTable must run first and creates sets without buffers;
 * AllocRegSet, or the first write through SetRegValue or ResetTopRegSet, adds them. The table owns
 * the buffers and callers work on plain pointers, which become invalid when FreeRegSetTable or
 * another InitRegSetTable runs.
 */
#include "device/CoreRegSets.h"
#include "device/CoreRegisters.h"

#include "symbols/elf/ElfLocation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr U32 kValueSize = 8;

// The buffers behind one set, owned by the regSetTable; released with it.
struct SetBuffers {
  std::unique_ptr<U64[]> values;
  std::unique_ptr<U8[]> status;
  std::unique_ptr<ELF_SYM_LOC[]> rules;
};

// sets[c][f] and buffers[c][f] belong together: the set's pointers refer to memory the buffers
// entry owns.
struct RegSetTable {
  U32 frames = 0;
  U32 registers = 0;
  std::vector<CORE_REG_SET> sets[Core::kRegSetContexts];
  std::vector<SetBuffers> buffers[Core::kRegSetContexts];
};
RegSetTable regSetTable;

// The context and frame of a set of the regSetTable; false for any other pointer.
bool LocateSet(const CORE_REG_SET* set, U32* context, U32* frame)
{
  for (U32 c = 0; c < Core::kRegSetContexts; ++c) {
    const std::vector<CORE_REG_SET>& sets = regSetTable.sets[c];
    // Tests the pointer against the bounds of this context's array; the distance from its start is
    // the frame.
    if (!sets.empty() && set >= sets.data() && set < sets.data() + sets.size()) {
      *context = c;
      *frame = static_cast<U32>(set - sets.data());
      return true;
    }
  }
  return false;
}

bool IsAllocated(const CORE_REG_SET* set)
{
  return set && set->values && set->status && set->rules;
}

// Gets the buffers on first use; null when the context or frame is outside the table.
CORE_REG_SET* AllocatedSet(U32 context, U32 frame)
{
  CORE_REG_SET* set = Core::GetRegSet(context, frame);
  if (set && !IsAllocated(set))
    Core::AllocRegSet(set);
  return IsAllocated(set) ? set : nullptr;
}

}  // namespace

namespace Core {

I32 InitRegSetTable(U32 frames, U32 registers)
{
  FreeRegSetTable();
  // A request for 0 still gives one frame and one register.
  regSetTable.frames = std::max<U32>(frames, 1);
  regSetTable.registers = std::max<U32>(registers, 1);
  for (U32 c = 0; c < kRegSetContexts; ++c) {
    regSetTable.sets[c].assign(regSetTable.frames, CORE_REG_SET{});
    regSetTable.buffers[c].resize(regSetTable.frames);
    for (CORE_REG_SET& set : regSetTable.sets[c]) {
      set.count = regSetTable.registers;
      set.valueSize = kValueSize;
    }
  }
  return 0;
}

void FreeRegSetTable()
{
  regSetTable = RegSetTable();
}

U32 GetRegSetFrameCount()
{
  return regSetTable.frames;
}

U32 GetRegSetRegCount()
{
  return regSetTable.registers;
}

CORE_REG_SET* GetRegSet(U32 context, U32 frame)
{
  if (context >= kRegSetContexts || frame >= regSetTable.sets[context].size())
    return nullptr;
  return &regSetTable.sets[context][frame];
}

CORE_REG_SET* GetRegSets(U32 context)
{
  if (context >= kRegSetContexts || regSetTable.sets[context].empty())
    return nullptr;
  return regSetTable.sets[context].data();
}

I32 AllocRegSet(CORE_REG_SET* set)
{
  U32 context = 0, frame = 0;
  // A set that already has its buffers is refused, so pointers to them held elsewhere stay valid.
  if (!set || IsAllocated(set) || !LocateSet(set, &context, &frame))
    return -1;
  const U32 n = regSetTable.registers;
  SetBuffers& b = regSetTable.buffers[context][frame];
  b.values.reset(new U64[n]());
  b.status.reset(new U8[n]);
  // A new set says not available, whereas ResetRegSet marks registers as not determined.
  std::fill_n(b.status.get(), n, kNotAvailable);
  b.rules.reset(new ELF_SYM_LOC[n]());
  set->count = n;
  set->valueSize = kValueSize;
  set->values = b.values.get();
  set->status = b.status.get();
  set->rules = b.rules.get();
  return 0;
}

// The function range is kept, and a set without buffers is left alone.
void ResetRegSet(CORE_REG_SET* set)
{
  if (!IsAllocated(set))
    return;
  std::fill_n(set->values, set->count, 0);
  std::fill_n(set->status, set->count, kNotDetermined);
  std::fill_n(set->rules, set->count, ELF_SYM_LOC{});
}

I32 ResetTopRegSet()
{
  CORE_REG_SET* set = AllocatedSet(0, 0);
  if (!set)
    return -1;
  std::fill_n(set->values, set->count, 0);
  std::fill_n(set->status, set->count, kNotAvailable);
  return 0;
}

I32 SetRegValue(U32 context, U32 frame, U32 reg, U64 value, U8 status)
{
  CORE_REG_SET* set = AllocatedSet(context, frame);
  if (!set || reg >= set->count)
    return -1;
  set->values[reg] = value;
  set->status[reg] = status;
  return 0;
}

// Needs no buffers, so a range can be set before a register is written.
I32 SetRegSetRange(U32 context, U32 frame, U64 start, U64 end)
{
  CORE_REG_SET* set = GetRegSet(context, frame);
  if (!set)
    return -1;
  set->funcStart = start;
  set->funcEnd = end;
  return 0;
}

I32 CopyRegSets(U32 count, CORE_REG_SET* dst, const CORE_REG_SET* src)
{
  if (count > 0 && (!dst || !src))
    return -1;
  for (U32 i = 0; i < count; ++i) {
    CORE_REG_SET& to = dst[i];
    const CORE_REG_SET& from = src[i];
    // Sets copied before this one stay copied when it fails.
    if (!IsAllocated(&to) || !IsAllocated(&from))
      return -1;
    // Status and rules are copied for the registers both sets have; the rest of a larger
    // destination keeps its own.
    const U32 n = std::min(to.count, from.count);
    std::memcpy(to.status, from.status, n);
    std::copy_n(from.rules, n, to.rules);
    if (to.count == from.count && to.valueSize == from.valueSize) {
      std::memcpy(to.values, from.values, U64(to.count) * to.valueSize);
    } else {
      std::memset(to.values, 0, U64(to.count) * to.valueSize);
      // Differing layouts are copied register by register. From 8-byte to 4-byte values, register
      // 3 moves from offset 24 to offset 12 and its first 4 bytes are kept.
      const U32 width = std::min<U32>({to.valueSize, from.valueSize, kValueSize});
      U8* out = reinterpret_cast<U8*>(to.values);
      const U8* in = reinterpret_cast<const U8*>(from.values);
      for (U32 r = 0; r < n; ++r)
        std::memcpy(out + U64(r) * to.valueSize, in + U64(r) * from.valueSize, width);
    }
    to.funcStart = from.funcStart;
    to.funcEnd = from.funcEnd;
  }
  return 0;
}

}  // namespace Core
