/* A small meter: fills a table of readings, then for ever takes a sample,
   filters it through a chosen function, classifies and logs it. Small enough
   that optimised builds inline, schedule and tail-call most of it. */
#include <stdarg.h>
#include <stdint.h>

#define READINGS 8

volatile uint32_t g_input = 7u;
/* Set from a debugger to send the loop into park(). */
volatile int g_park;
uint32_t g_table[READINGS];
uint32_t g_digits;
uint32_t g_total;
int g_class;
int g_logged;
uint32_t g_rounds;
uint32_t g_parked;
uint32_t g_twice_calls;

static uint32_t scale(uint32_t v)
{
  return v * 3u + 1u;
}

uint32_t digit_sum(uint32_t n)
{
  if (n < 10u)
    return n;
  return n % 10u + digit_sum(n / 10u);
}

static int classify(uint32_t v)
{
  switch (v & 3u) {
  case 0:
    return 10;
  case 1:
    return 20;
  case 2:
    return -5;
  default:
    return 0;
  }
}

typedef uint32_t (*filter_fn)(uint32_t);

__attribute__((noinline)) uint32_t halve(uint32_t v)
{
  return v / 2u;
}

__attribute__((noinline)) uint32_t twice(uint32_t v)
{
  return v * 2u;
}

__attribute__((noinline)) uint32_t run_filter(filter_fn f, uint32_t v)
{
  return f(v) + 1u;
}

/* Ends in a call whose result it returns: optimised builds jump there. */
__attribute__((noinline)) uint32_t filter_twice(uint32_t v)
{
  g_twice_calls++;
  return run_filter(twice, v);
}

__attribute__((noinline)) int log_values(int count, ...)
{
  va_list ap;
  int sum = 0;
  va_start(ap, count);
  for (int i = 0; i < count; ++i)
    sum += va_arg(ap, int);
  va_end(ap);
  return sum;
}

/* Several lines of plain statements, for breakpoints on each. */
__attribute__((noinline)) uint32_t take_sample(void)
{
  uint32_t v = g_input;
  v ^= g_rounds;
  v += g_table[g_rounds % READINGS];
  g_input = v & 0xFFu;
  return v;
}

/* Never returns: the last line spins on itself. */
__attribute__((noinline)) void park(void)
{
  g_parked++;
  for (;;) {}
}

int main(void)
{
  for (int i = 0; i < READINGS; ++i)
    g_table[i] = scale((uint32_t)i);
  g_digits = digit_sum(98765u);
  for (;;) {
    uint32_t v = take_sample();
    g_total += run_filter((v & 1u) ? halve : twice, v);
    g_class = classify(v);
    g_logged = log_values(3, (int)v, g_class, (int)g_total);
    g_total -= filter_twice(v);
    if (g_park)
      park();
    g_rounds++;
  }
}
