/* One line of an inline function expanded 256 times and one expanded 257
   times, each call its own expansion: the most addresses a source
   breakpoint takes, and one more. */
#include <stdint.h>

volatile uint32_t g_sum;
volatile uint32_t g_mix;

static inline __attribute__((always_inline)) void add_sample(uint32_t v)
{
  g_sum += v;
}

static inline __attribute__((always_inline)) void mix_sample(uint32_t v)
{
  g_mix ^= v;
}

#define REPEAT2(x) x x
#define REPEAT4(x) REPEAT2(REPEAT2(x))
#define REPEAT16(x) REPEAT4(REPEAT4(x))
#define REPEAT256(x) REPEAT16(REPEAT16(x))

int main(void)
{
  REPEAT256(add_sample(1u);)
  REPEAT256(mix_sample(3u);)
  mix_sample(5u);
  for (;;) {
  }
}
