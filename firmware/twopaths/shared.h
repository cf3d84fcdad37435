/* Included as "shared.h" by main.c and as "./shared.h" by other.c: the
   debug information names this one file by two paths. */
#ifndef TWOPATHS_SHARED_H
#define TWOPATHS_SHARED_H

static inline unsigned twice(unsigned x)
{
  return x * 2u;
}

static inline unsigned mix(unsigned a, unsigned b)
{
  unsigned r = a ^ (b << 3);
  r += twice(b);
  return r ^ (r >> 5);
}

#endif
