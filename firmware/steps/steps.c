/* Shapes that a source step has to stop in the first time it gets there: a
   leaf function whose last statement runs on to its return, called in a
   loop; a function that ends in a call through a pointer (a tail call when
   optimised), called in a loop; and a recursive call on the line it is
   called from. */
#include <stdint.h>

volatile uint32_t g_iter;
uint32_t g_acc;
uint32_t g_op_calls;
int g_sum;
int g_fib;

static uint32_t __attribute__((noinline)) mix(uint32_t a, uint32_t b)
{
  uint32_t x = a * 31u + b;
  uint32_t y = x ^ (x >> 7);
  return y + (a & 0xFFu);
}

__attribute__((noinline)) int op_add(int a, int b)
{
  g_op_calls++;
  return a + b;
}

__attribute__((noinline)) int op_mul(int a, int b)
{
  g_op_calls++;
  return a * b;
}

typedef int (*op_fn)(int, int);
op_fn g_ops[2] = {op_add, op_mul};
static int s_hist[8];
static unsigned s_round;

__attribute__((noinline)) int apply(unsigned idx)
{
  unsigned slot = (idx + s_round++) & 7;
  s_hist[slot] = s_hist[slot] * 3 + (int)idx;
  s_hist[(slot + 1) & 7] ^= s_hist[slot];
  return g_ops[idx & 1](s_hist[idx & 7], 2);
}

__attribute__((noinline)) int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(void)
{
  uint32_t acc = 17;
  for (uint32_t k = 0; k < 12; ++k) {
    uint32_t t = mix(acc, k);
    acc = t ^ (acc << 1);
    g_iter = k;
  }
  g_acc = acc;
  int sum = 0;
  for (unsigned i = 0; i < 6; ++i)
    sum += apply(i);
  g_sum = sum;
  g_fib = fib(7);
  for (;;) {
    g_iter++;
  }
}
