/*
 * Gives the header's inline doubling function an externally linked wrapper.
 */
#include "./shared.h"

unsigned other_twice(unsigned x)
{
  return twice(x);
}
