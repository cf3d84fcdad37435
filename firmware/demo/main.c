/* Demo program: sets up known data, walks the call tree and then loops. */
#include "calltree.h"
#include "inline.h"
#include "types.h"
#ifdef DEMO_HAVE_STREAMS
#include "streams.h"
#endif

uint32_t asm_checksum(void);     /* codedata.S */
extern const uint32_t code_table[4];
#ifdef DEMO_HAVE_CXX
int cxx_demo(int n);             /* shapes.cpp */
#endif

uint32_t g_root_result;
uint32_t g_factorial_10;
int g_even_7;
int g_ops_result;
uint32_t g_asm_result;
int g_cxx_result;
float g_scaled;
uint32_t g_loop_count;

static void compute_results(void)
{
  g_root_result = ct_root(1u);
  g_factorial_10 = factorial(10u);
  g_even_7 = is_even(7u);
  g_ops_result = apply_ops(6, 3);
  g_asm_result = asm_checksum();
#ifdef DEMO_HAVE_CXX
  g_cxx_result = cxx_demo(3);
#endif
#ifndef DEMO_NO_LIBGCC
  g_scaled = g_float * (float)g_array[3] + (float)g_double;
#endif
}

/* One step of the main loop; a convenient place for a breakpoint. */
__attribute__((noinline)) void idle_step(void)
{
  g_tick++;
  g_loop_count = (uint32_t)count_calls();
  g_uchar = sat_add_u8(g_uchar, 1);
}

int main(void)
{
  types_init();
  compute_results();
#ifdef DEMO_HAVE_STREAMS
  streams_init();
#endif
  for (;;) {
    idle_step();
#ifdef DEMO_HAVE_STREAMS
    streams_step();
#endif
    if (g_loop_count == 0xFFFFFFFFu)
      break;
  }
  return 0;
}
