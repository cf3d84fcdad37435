/* Small helpers inlined into several units. */
#ifndef DEMO_INLINE_H
#define DEMO_INLINE_H

#include <stdint.h>

/* Stateless integer helpers: a range clamp, a saturating byte add and a bit mixer that maps 0 to
   0. */
#define DEMO_MIX_CONSTANT 0x9E3779B9u
#define DEMO_MAX(a, b) ((a) > (b) ? (a) : (b))

static inline int32_t clamp_i32(int32_t v, int32_t lo, int32_t hi)
{
  if (v < lo)
    return lo;
  if (v > hi)
    return hi;
  return v;
}

static inline uint8_t sat_add_u8(uint8_t a, uint8_t b)
{
  /* Added as unsigned, so 250 + 10 is seen as 260 and capped at 255 instead of wrapping to 4. */
  unsigned sum = (unsigned)a + b;
  return sum > 255u ? 255u : (uint8_t)sum;
}

static inline uint32_t mix32(uint32_t x)
{
  x ^= x >> 16;
  x *= DEMO_MIX_CONSTANT;
  x ^= x >> 13;
  return x;
}

#endif
