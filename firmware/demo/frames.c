/* Frames that -fstack-usage counts differently from the instructions:
   variadic arguments spilled below the frame, a structure passed by value,
   and a variable-length array. */
#include <stdarg.h>
#include <stdint.h>

struct sample {
  int32_t values[6];
};

volatile int32_t g_frames_sink;

int sum_args(int count, ...)
{
  va_list ap;
  va_start(ap, count);
  int sum = 0;
  for (int i = 0; i < count; ++i)
    sum += va_arg(ap, int);
  va_end(ap);
  return sum;
}

int sample_span(struct sample s)
{
  int lo = s.values[0], hi = s.values[0];
  for (int i = 1; i < 6; ++i) {
    if (s.values[i] < lo) lo = s.values[i];
    if (s.values[i] > hi) hi = s.values[i];
  }
  g_frames_sink = (int32_t)(uintptr_t)&s;
  return hi - lo;
}

int vla_sum(int n)
{
  int v[n];
  for (int i = 0; i < n; ++i)
    v[i] = i * 3;
  int sum = 0;
  for (int i = 0; i < n; ++i)
    sum += v[i];
  return sum;
}
