// The register-set table of the call stacks: [context][frame] register sets
// in the plug-in's CORE_REG_SET layout. Context 0 is the CPU call stack,
// context 1 the working stack of an unwind or an RTOS task. Frame (c, i) owns
// set [c][i]: per unwindable register its value, a status byte (0 valid) and
// the rule that says where the caller's value was saved. A set's buffers are
// allocated on first use. Used on the GUI thread; the plug-in host reads
// context 0 without a lock.
#pragma once

#include "core/Types.h"
#include "plugins/include/CorePluginApi.h"

namespace Core {

constexpr U32 kRegSetContexts = 2;

// Frees the old table; 2 contexts of `frames` sets of `registers` values (0
// counts as 1), every set unallocated. 0.
I32 InitRegSetTable(U32 frames, U32 registers);
void FreeRegSetTable();
// Frames per context and registers per set; 0 without a table.
U32 GetRegSetFrameCount();
U32 GetRegSetRegCount();
// The table's set, null out of range or without a table; the buffers may
// still be unallocated.
CORE_REG_SET* GetRegSet(U32 context, U32 frame);
// The sets of one context, frame 0 first; null out of range.
CORE_REG_SET* GetRegSets(U32 context);

// Allocates a table set's buffers: values 0, status 1, rules zeroed. 0 when
// allocated now, -1 when already allocated, null or not a set of the table.
I32 AllocRegSet(CORE_REG_SET* set);
// Values 0, status 3, rules zeroed.
void ResetRegSet(CORE_REG_SET* set);
// Set [0][0] allocated, every status 1, values 0: 0, or -1 without a table.
I32 ResetTopRegSet();
// Allocates the set on demand. 0, or -1 for an index out of range.
I32 SetRegValue(U32 context, U32 frame, U32 reg, U64 value, U8 status);
I32 SetRegSetRange(U32 context, U32 frame, U64 start, U64 end);
// For each of `count` sets: status bytes and rules for the smaller register
// count, values (the whole block for sets of one byte size, else register by
// register at the smaller value size after zeroing the target), and the
// function range. 0, or -1 for a null array or a set without buffers.
I32 CopyRegSets(U32 count, CORE_REG_SET* dst, const CORE_REG_SET* src);

}  // namespace Core
