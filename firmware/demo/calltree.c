/* Call tree with known frame sizes. The functions stay out of line at every
   optimisation level so the tree's shape is the same in each build. */
#include "calltree.h"
#include "inline.h"
#include "types.h"

#define NOINLINE __attribute__((noinline))

NOINLINE uint32_t ct_leaf(uint32_t v)
{
  return mix32(v) + 1u;
}

NOINLINE uint32_t ct_c(uint32_t v)
{
  volatile uint32_t scratch[4];
  for (int i = 0; i < 4; ++i)
    scratch[i] = v + (uint32_t)i;
  return ct_leaf(scratch[0] ^ scratch[3]);
}

NOINLINE uint32_t ct_b(uint32_t v)
{
  volatile uint8_t buffer[16];
  buffer[0] = (uint8_t)v;
  buffer[15] = sat_add_u8(buffer[0], 200);
  return ct_c(v + buffer[15]);
}

NOINLINE uint32_t ct_a(uint32_t v)
{
  return ct_b(v * 3u) + 7u;
}

NOINLINE uint32_t ct_d(uint32_t v)
{
  volatile uint32_t big[32];
  big[31] = v;
  return ct_leaf(big[31]);
}

NOINLINE uint32_t ct_root(uint32_t seed)
{
  uint32_t r = ct_a(seed);
  r ^= ct_d(seed + 1u);
  return r;
}

NOINLINE uint32_t factorial(uint32_t n)
{
  if (n <= 1u)
    return 1u;
  return n * factorial(n - 1u);
}

NOINLINE int is_odd(unsigned n);

NOINLINE int is_even(unsigned n)
{
  return n == 0u ? 1 : is_odd(n - 1u);
}

NOINLINE int is_odd(unsigned n)
{
  return n == 0u ? 0 : is_even(n - 1u);
}

NOINLINE int apply_ops(int a, int b)
{
  int acc = 0;
  for (int i = 0; i < 4; ++i)
    acc += g_ops[i](a, b);
  return acc + g_binop(a, b);
}

NOINLINE int count_calls(void)
{
  static int calls;              /* static local */
  static const int step = 1;     /* static local constant */
  calls += step;
  return calls;
}

/* A file static named as one in types.c, and a local naming it once more:
   a debugger resolves the name to the nearest of the three. */
static int s_file_counter = 30;

NOINLINE int count_file(int n)
{
  s_file_counter += n;
  return s_file_counter;
}

NOINLINE int count_shadowed(int n)
{
  int s_file_counter = n * 2;  /* hides the file static */
  return count_file(s_file_counter);
}

/* One-line functions called through a table of function pointers. The
   caller comes after them in memory and runs once: a step over sum2's only
   line leaves it through its return, into the caller, and must not run on
   to the function placed after it. */
NOINLINE int dif2(int a, int b) { return a - b; }
NOINLINE int sum2(int a, int b) { return a + b; }

int (*g_pair_ops[2])(int, int) = { dif2, sum2 };
int g_pairs_result;

NOINLINE int apply_pairs(int a, int b)
{
  int acc = 0;
  for (int i = 0; i < 2; ++i)
    acc += g_pair_ops[i](a, b);
  return acc;
}
