#include "core/PowerTrace.h"

#include "core/Util.h"

#include <algorithm>

POWER_TRACE g_PowerTrace;

namespace {

const U64 kMicroseconds = 1000000;

const U64* Item(I64 i)
{
  return static_cast<const U64*>(ChunkArray_GetItem(&g_PowerTrace.samples, i));
}

U32 TimeOf(U64 item)
{
  return static_cast<U32>(item);
}

U32 ValueOf(U64 item)
{
  return static_cast<U32>(item >> 32);
}

// Set once a sample lay 2^32 us or more after the first: its U32 time would
// wrap below the stored ones, so the store takes nothing more until emptied.
bool s_timesExhausted = false;

// A store holding one all-zero item holds nothing the graph should show.
bool HoldsOnlyZero()
{
  return g_PowerTrace.samples.Count == 1 && *Item(0) == 0;
}

}  // namespace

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

void PowerTrace_Init(U64 maxCount)
{
  ChunkArray_Init(&g_PowerTrace.samples, sizeof(U64), PowerTrace_CompareTime, &UTIL_LastLowerElement);
  g_PowerTrace.maxCount = maxCount;
  g_PowerTrace.firstTimestamp = 0;
  s_timesExhausted = false;
}

void PowerTrace_Clear()
{
  ChunkArray_Free(&g_PowerTrace.samples);
  s_timesExhausted = false;
}

void PowerTrace_Free()
{
  PowerTrace_Clear();
  g_PowerTrace.firstTimestamp = 0;
}

U64 PowerTrace_AddSamples(U64 n, const U64* samples)
{
  CHUNK_ARRAY& store = g_PowerTrace.samples;
  // However the store was emptied, its time range starts afresh.
  if (store.Count == 0)
    s_timesExhausted = false;
  if (!samples || s_timesExhausted || U64(store.Count) >= g_PowerTrace.maxCount)
    return 0;
  n = std::min(n, g_PowerTrace.maxCount - U64(store.Count));
  U64 stored = 0;
  for (U64 k = 0; k < n; ++k) {
    if (store.Count == 0)
      g_PowerTrace.firstTimestamp = TimeOf(samples[k]);
    // Raw stamps wrap too, so the difference is the time after the first
    // sample modulo 2^32: samples come in order, and one below the last
    // stored time lies 2^32 us or more after the first.
    const U32 time = TimeOf(samples[k]) - g_PowerTrace.firstTimestamp;
    if (store.Count > 0) {
      const U32 last = TimeOf(*Item(store.Count - 1));
      if (time == last)
        continue;
      if (time < last) {
        s_timesExhausted = true;
        break;
      }
    }
    const U64 item = (samples[k] & 0xFFFFFFFF00000000ull) | time;
    if (ChunkArray_Append(&store, &item) == 0)
      ++stored;
  }
  return stored;
}

bool PowerTrace_IsFull()
{
  const U64 count = U64(g_PowerTrace.samples.Count);
  // However it was emptied, an empty store starts a new time range.
  return count >= g_PowerTrace.maxCount || (count > 0 && s_timesExhausted);
}

I64 PowerTrace_GetCount()
{
  return HoldsOnlyZero() ? 0 : g_PowerTrace.samples.Count;
}

U32 PowerTrace_GetSample(I64 i)
{
  const U64* item = Item(i);
  return item ? ValueOf(*item) : 0;
}

I64 PowerTrace_GetSampleTime(I64 i)
{
  const U64* item = Item(i);
  if (!item)
    return -1;
  if (g_PowerTrace.uniform && g_PowerTrace.rateHz != 0)
    return I64(U64(i) * kMicroseconds / g_PowerTrace.rateHz);
  return TimeOf(*item);
}

I64 PowerTrace_FindSample(U64 t)
{
  if (HoldsOnlyZero())
    return -1;
  const I64 count = g_PowerTrace.samples.Count;
  const U64 rate = g_PowerTrace.rateHz;
  if (rate != 0 && t > UINT64_MAX / rate)
    return count - 1;
  const U64 index = rate * t / kMicroseconds;
  return index < U64(count) ? I64(index) : count - 1;
}

double PowerTrace_GetAverage(I64 i, int n)
{
  if (n < 2)
    n = 1;
  if (i < 0)
    return 0.0;
  const I64 first = std::max<I64>(0, i - n + 1);
  const I64 last = std::min<I64>(i, g_PowerTrace.samples.Count - 1);
  if (last < first)
    return 0.0;
  double sum = 0;
  for (I64 k = first; k <= last; ++k)
    sum += ValueOf(*Item(k));
  return sum / double(last - first + 1);
}
