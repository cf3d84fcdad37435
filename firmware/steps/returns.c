/* Steps whose frame returns before the line they run to is reached, called
   for ever from main: a function that calls itself twice (optimised builds
   turn one call into a loop and keep the other), a variadic summing loop
   whose exit path has no statement row of its own, and a search loop that
   leaves through its return. */
#include <stdarg.h>
#include <stdint.h>

volatile int g_fib;
volatile int g_sum;
volatile int g_found;
volatile uint32_t g_rounds;
static const int s_keys[8] = {3, 9, 4, 1, 7, 2, 8, 5};

__attribute__((noinline)) int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

__attribute__((noinline)) int sum_va(int count, ...)
{
  va_list ap; va_start(ap, count); int s = 0;
  for (int i = 0; i < count; i++) s += va_arg(ap, int);
  va_end(ap); return s;
}

__attribute__((noinline)) int find_key(int key)
{
  int i = 0;
  while (i < 8 && s_keys[i] != key)
    i++;
  return i;
}

int main(void)
{
  for (int k = 0;; k++) {
    g_fib = fib(k % 10);
    g_sum = sum_va(3, 1, 2, k);
    g_found = find_key(k & 7);
    g_rounds++;
  }
}
