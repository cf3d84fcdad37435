// The power samples of the power graph: one 8-byte item per sample, the low
// 32 bits its time in microseconds after the first sample, the high 32 bits
// the current in the probe's power unit. GUI thread only.
#pragma once

#include "core/ChunkArray.h"
#include "core/Types.h"

struct POWER_TRACE {
  CHUNK_ARRAY samples;
  U64 maxCount = 0;
  U32 firstTimestamp = 0;  // the first sample's raw time stamp
  U32 rateHz = 0;          // the sampling rate the probe chose
  bool uniform = false;    // samples are taken as evenly spaced at the rate
};

extern POWER_TRACE g_PowerTrace;

// By the first U32 (the time), ascending.
int PowerTrace_CompareTime(const void* key, const void* item);

void PowerTrace_Init(U64 maxCount);
void PowerTrace_Clear();
void PowerTrace_Free();
// Samples as the probe reads them ({U32 raw time stamp; U32 value}): at most
// maxCount - count are taken, a sample at the time of the last stored one is
// dropped. The store also counts as full from the first sample 2^32 us or
// more after the first stored one (times are U32): that sample and all later
// ones are refused until the store is emptied. Returns the number stored.
U64 PowerTrace_AddSamples(U64 n, const U64* samples);
// Whether the store takes no more samples until it is emptied: it holds
// maxCount samples, or a sample came 2^32 us or more after the first.
bool PowerTrace_IsFull();
// The count; a single sample that is all zero counts as none.
I64 PowerTrace_GetCount();
// The value of sample i; 0 beyond the count.
U32 PowerTrace_GetSample(I64 i);
// Microseconds after the first sample; -1 beyond the count.
I64 PowerTrace_GetSampleTime(I64 i);
// The sample at t microseconds by the rate, at most the last one; -1 for an
// empty store.
I64 PowerTrace_FindSample(U64 t);
// The mean value of the n samples up to i (n below 2 counts as 1); 0.0 when
// there is none.
double PowerTrace_GetAverage(I64 i, int n);
