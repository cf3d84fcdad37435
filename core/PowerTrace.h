// The power samples of the power graph: one 8-byte item per sample, the low
// 32 bits its time in microseconds after the first sample, the high 32 bits
// the current in the probe's power unit. The power graph window owns its
// store and hands it to whoever reads it. GUI thread only.
#pragma once

#include "core/ChunkArray.h"
#include "core/Types.h"

struct POWER_TRACE {
  // Empty and full (no capacity) until PowerTrace_Init.
  POWER_TRACE();
  ~POWER_TRACE();
  // The store owns its blocks: never copied, so none is freed twice.
  POWER_TRACE(const POWER_TRACE&) = delete;
  POWER_TRACE& operator=(const POWER_TRACE&) = delete;

  CHUNK_ARRAY samples;
  U64 maxCount = 0;
  U32 firstTimestamp = 0;  // the first sample's raw time stamp
  U32 rateHz = 0;          // the sampling rate the probe chose
  bool uniform = false;    // samples are taken as evenly spaced at the rate
  // Set once a sample lay 2^32 us or more after the first: its U32 time
  // would wrap below the stored ones.
  bool timesExhausted = false;
};

// By the first U32 (the time), ascending.
int PowerTrace_CompareTime(const void* key, const void* item);

// Empties the store and sets its capacity.
void PowerTrace_Init(POWER_TRACE* trace, U64 maxCount);
void PowerTrace_Clear(POWER_TRACE* trace);
void PowerTrace_Free(POWER_TRACE* trace);
// Samples as the probe reads them ({U32 raw time stamp; U32 value}): at most
// maxCount - count are taken, a sample at the time of the last stored one is
// dropped. The store also counts as full from the first sample 2^32 us or
// more after the first stored one (times are U32): that sample and all later
// ones are refused until the store is emptied. Returns the number stored.
U64 PowerTrace_AddSamples(POWER_TRACE* trace, U64 n, const U64* samples);
// Whether the store takes no more samples until it is emptied: it holds
// maxCount samples, or a sample came 2^32 us or more after the first.
bool PowerTrace_IsFull(const POWER_TRACE* trace);
// The count; a single sample that is all zero counts as none.
I64 PowerTrace_GetCount(const POWER_TRACE* trace);
// The value of sample i; 0 beyond the count.
U32 PowerTrace_GetSample(const POWER_TRACE* trace, I64 i);
// Microseconds after the first sample; -1 beyond the count.
I64 PowerTrace_GetSampleTime(const POWER_TRACE* trace, I64 i);
// The sample at t microseconds by the rate, at most the last one; -1 for an
// empty store.
I64 PowerTrace_FindSample(const POWER_TRACE* trace, U64 t);
// The mean value of the n samples up to i (n below 2 counts as 1); 0.0 when
// there is none.
double PowerTrace_GetAverage(const POWER_TRACE* trace, I64 i, int n);
