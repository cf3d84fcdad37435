/* A dense switch: compiled into a table branch whose offset table lies
   inside the code. */
#include <stdint.h>

volatile uint32_t g_dispatch_log;

int dispatch(unsigned op, int a, int b)
{
  switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return b ? a / b : 0;
    case 4: return a & b;
    case 5: return a | b;
    case 6: return a ^ b;
    case 7: g_dispatch_log = (uint32_t)a; return b;
    case 8: return a << (b & 31);
    case 9: return a >> (b & 31);
    default: return -1;
  }
}
