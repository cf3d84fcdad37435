/*
 * Keeps power samples as 64-bit items, time in microseconds in the low half and value in the high
 * half, and answers queries by index or time. PowerTrace_AddSamples makes times relative to the
 * first sample, so stored times start at 0 and rise strictly. Once they would pass 32 bits, the
 * trace takes no more until it is emptied. PowerTrace_Init must set a limit above 0 before samples
 * are accepted.
 */
#include "core/PowerTrace.h"

#include "core/Util.h"

#include <algorithm>

namespace {

const U64 kMicroseconds = 1000000;

const U64* Item(const POWER_TRACE* trace, I64 i)
{
  return static_cast<const U64*>(ChunkArray_GetItem(&trace->samples, i));
}

U32 TimeOf(U64 item)
{
  return static_cast<U32>(item);
}

U32 ValueOf(U64 item)
{
  return static_cast<U32>(item >> 32);
}

// A store holding one all-zero item holds nothing the graph should show.
bool HoldsOnlyZero(const POWER_TRACE* trace)
{
  return trace->samples.Count == 1 && *Item(trace, 0) == 0;
}

}  // namespace

POWER_TRACE::POWER_TRACE()
{
  PowerTrace_Init(this, 0);
}

POWER_TRACE::~POWER_TRACE()
{
  PowerTrace_Free(this);
}

// Compares the first four bytes of an item, which are its time on a little-endian machine. Each
// lower item met is noted in UTIL_LastLowerElement, so a search without an exact hit still leaves
// a lower neighbour.
int PowerTrace_CompareTime(const void* key, const void* item)
{
  const U32 k = *static_cast<const U32*>(key);
  const U32 v = *static_cast<const U32*>(item);
  if (k == v)
    return 0;
  if (k < v)
    return -1;
  UTIL_LastLowerElement = item;
  return 1;
}

void PowerTrace_Init(POWER_TRACE* trace, U64 maxCount)
{
  ChunkArray_Init(&trace->samples, sizeof(U64), PowerTrace_CompareTime, &UTIL_LastLowerElement);
  trace->maxCount = maxCount;
  trace->firstTimestamp = 0;
  trace->timesExhausted = false;
}

void PowerTrace_Clear(POWER_TRACE* trace)
{
  ChunkArray_Free(&trace->samples);
  trace->timesExhausted = false;
}

void PowerTrace_Free(POWER_TRACE* trace)
{
  PowerTrace_Clear(trace);
  trace->firstTimestamp = 0;
}

U64 PowerTrace_AddSamples(POWER_TRACE* trace, U64 n, const U64* samples)
{
  CHUNK_ARRAY& store = trace->samples;
  // However the store was emptied, its time range starts afresh.
  if (store.Count == 0)
    trace->timesExhausted = false;
  if (!samples || trace->timesExhausted || U64(store.Count) >= trace->maxCount)
    return 0;
  // Cannot underflow, as a full store has returned above. Skipped samples use up n as well.
  n = std::min(n, trace->maxCount - U64(store.Count));
  U64 stored = 0;
  for (U64 k = 0; k < n; ++k) {
    if (store.Count == 0)
      trace->firstTimestamp = TimeOf(samples[k]);
    // Raw stamps wrap too, so the difference is the time after the first
    // sample modulo 2^32: samples come in order, and one below the last
    // stored time lies 2^32 us or more after the first.
    const U32 time = TimeOf(samples[k]) - trace->firstTimestamp;
    // Of several samples in one microsecond the first is kept. A first stamp of 0xFFFFFFF0
    // followed by 0x10 gives time 0x20, so a wrap of the raw stamp alone does not end the trace.
    if (store.Count > 0) {
      const U32 last = TimeOf(*Item(trace, store.Count - 1));
      if (time == last)
        continue;
      if (time < last) {
        trace->timesExhausted = true;
        break;
      }
    }
    const U64 item = (samples[k] & 0xFFFFFFFF00000000ull) | time;
    if (ChunkArray_Append(&store, &item) == 0)
      ++stored;
  }
  return stored;
}

bool PowerTrace_IsFull(const POWER_TRACE* trace)
{
  const U64 count = U64(trace->samples.Count);
  // However it was emptied, an empty store starts a new time range.
  return count >= trace->maxCount || (count > 0 && trace->timesExhausted);
}

I64 PowerTrace_GetCount(const POWER_TRACE* trace)
{
  return HoldsOnlyZero(trace) ? 0 : trace->samples.Count;
}

U32 PowerTrace_GetSample(const POWER_TRACE* trace, I64 i)
{
  const U64* item = Item(trace, i);
  return item ? ValueOf(*item) : 0;
}

I64 PowerTrace_GetSampleTime(const POWER_TRACE* trace, I64 i)
{
  const U64* item = Item(trace, i);
  if (!item)
    return -1;
  // At a uniform rate the time comes from the index, not the stored stamp: item 3 at 1000 Hz lies
  // at 3000 us.
  if (trace->uniform && trace->rateHz != 0)
    return I64(U64(i) * kMicroseconds / trace->rateHz);
  return TimeOf(*item);
}

I64 PowerTrace_FindSample(const POWER_TRACE* trace, U64 t)
{
  if (HoldsOnlyZero(trace))
    return -1;
  const I64 count = trace->samples.Count;
  const U64 rate = trace->rateHz;
  // Keeps rate * t below from overflowing; so late a time gets the last sample. An empty store
  // gives -1 here and below.
  if (rate != 0 && t > UINT64_MAX / rate)
    return count - 1;
  const U64 index = rate * t / kMicroseconds;
  return index < U64(count) ? I64(index) : count - 1;
}

double PowerTrace_GetAverage(const POWER_TRACE* trace, I64 i, int n)
{
  if (n < 2)
    n = 1;
  if (i < 0)
    return 0.0;
  // The window ends at i and shrinks at either end of the store, so the sum is divided by the
  // samples really read: i = 1 with n = 4 averages two.
  const I64 first = std::max<I64>(0, i - n + 1);
  const I64 last = std::min<I64>(i, trace->samples.Count - 1);
  if (last < first)
    return 0.0;
  double sum = 0;
  for (I64 k = first; k <= last; ++k)
    sum += ValueOf(*Item(trace, k));
  return sum / double(last - first + 1);
}
