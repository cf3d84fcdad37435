/* An exception taken while SP lies 4 bytes off an 8-byte boundary: the
   core stacks its frame 4 bytes lower and sets bit 9 of the stacked xPSR,
   which an unwinder must read to find the interrupted function's SP.
   pend_misaligned (pend.S) pends PendSV with SP so. */
#include <stdint.h>

volatile uint32_t g_pendsv_count;

void pend_misaligned(void);

void PendSV_Handler(void)
{
  ++g_pendsv_count;
}

int main(void)
{
  pend_misaligned();
  for (;;) {
  }
}
