// The instruction trace store and the conversion of instruction positions to
// cycles or time and back. Index 0 is the most recent instruction; time
// stamps arrive for some instructions only, and positions between them are
// interpolated linearly. GUI thread only.
#pragma once

#include "core/ChunkArray.h"
#include "core/Types.h"

struct TraceTimestamp {
  U64 cycles;  // cycle counter value
  U32 index;   // instruction index
  U32 reserved;
};

// Receives the text of a rejected time stamp's warning and 0.
typedef void (*TRACE_REPORT_CALLBACK)(const char* text, int arg);

struct TRACE_STORE {
  CHUNK_ARRAY instructions;  // U32 instruction addresses
  CHUNK_ARRAY markers;       // I64 instruction indexes, ascending
  CHUNK_ARRAY timestamps;    // TraceTimestamp: indexes increasing, cycles not increasing
  U64 capacity = 0;          // most instructions the store may hold
  U64 cpuFrequency = 1;      // Hz
  double avgCyclesPerInst = 1.0;
  double extrapolationRate = 1.0;  // cycles per instruction beyond the last stamp
  bool invalidStampReported = false;
  TRACE_REPORT_CALLBACK report = nullptr;
};

extern TRACE_STORE g_TraceStore;

void TraceStore_Init(U64 capacity, U64 cpuFrequency);
void TraceStore_SetReportCallback(TRACE_REPORT_CALLBACK report);
void ClearTraceStore();
// Appends instruction addresses behind the stored ones (older instructions)
// as long as the store holds fewer than its capacity; the rest is dropped
// without a message. The number appended.
U64 TraceStore_AppendInstructions(const U32* addrs, U64 count);
void TraceStore_ClearMarkers();
bool TraceStore_IsMarker(I64 index);
// Time references: sorted insertion into the markers; 0, or -1 when the
// store cannot grow.
int TimeRefs_Insert(const I64* index);
// The position of the first reference whose value is at least key and,
// unless index is -1, equal to index. -1 when none, when the store is empty
// or when index lies outside -1 ... instructions - 1.
I64 TimeRefs_Find(I64 index, I64 key);
// Indexes of the stamps are relative to the block of instructions about to be
// appended; they are made absolute in the caller's array.
int TraceStore_AddTimestamps(I64 count, TraceTimestamp* stamps);
// Recomputes the average cycles per instruction and the extrapolation rate.
void TimeStamps_UpdateScale();
void TimeStamps_UpdateTailScale();

double InstIndexToCycles(double index, int* interpolated);
double CyclesToInstIndex(double cycles, I64 entry);
// 0, or -1 for an index outside the store.
int InstIndexToTimescale(double index, int format, bool relativeToMarker, double* value, U32* flags);
double TimescaleToInstIndex(double value, int format);
double InstCountToTimescale(double count, int format);
