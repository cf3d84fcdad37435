/* C11 atomics: on ARMv8-M Mainline these become load-acquire and
   store-release instructions and exclusive-access loops. */
#include <stdatomic.h>
#include <stdint.h>

atomic_uint g_counter;
atomic_int g_flag;
_Atomic uint16_t g_half;
_Atomic uint8_t g_byte;

uint32_t atomic_bump(uint32_t n)
{
  uint32_t old = atomic_fetch_add(&g_counter, n);
  atomic_fetch_sub_explicit(&g_counter, 1, memory_order_release);
  return old + atomic_load(&g_counter);
}

int atomic_swap_flag(int v)
{
  int expected = 0;
  if (atomic_compare_exchange_strong(&g_flag, &expected, v))
    return 1;
  atomic_store(&g_flag, v);
  atomic_fetch_or(&g_half, 3);
  atomic_fetch_and(&g_byte, 0xF0);
  return atomic_exchange(&g_flag, 0);
}
