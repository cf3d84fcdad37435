/* One header reached by two spellings of its path. */
#include "shared.h"

unsigned other_twice(unsigned x); /* other.c */

volatile unsigned g_twopaths_result;

int main(void)
{
  g_twopaths_result = mix(3u, 4u) + other_twice(5u);
  for (;;) {
  }
}
