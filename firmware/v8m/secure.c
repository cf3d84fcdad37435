/* Security extension code (built with -mcmse): an entry function callable
   from the non-secure state, a call back into it, address checks with the
   test-target instructions and the stack limit registers. */
#include <arm_cmse.h>
#include <stdint.h>

typedef void (*ns_callback_t)(void) __attribute__((cmse_nonsecure_call));

static ns_callback_t g_ns_callback;
uint32_t g_stack_limit;

void set_ns_callback(void (*f)(void))
{
  g_ns_callback = (ns_callback_t)cmse_nsfptr_create(f);
}

__attribute__((cmse_nonsecure_entry)) int secure_service(int x)
{
  cmse_address_info_t a = cmse_TT(&g_stack_limit);
  cmse_address_info_t b = cmse_TTT(&g_stack_limit);
  cmse_address_info_t c = cmse_TTA(&g_stack_limit);
  cmse_address_info_t d = cmse_TTAT(&g_stack_limit);
  if (g_ns_callback)
    g_ns_callback();
  return x + (int)(a.value ^ b.value ^ c.value ^ d.value);
}

void set_stack_limits(uint32_t limit)
{
  uint32_t v;
  __asm volatile("mrs %0, msplim" : "=r"(v));
  g_stack_limit = v;
  __asm volatile("msr msplim, %0" : : "r"(limit));
  __asm volatile("mrs %0, psplim" : "=r"(v));
  __asm volatile("msr psplim, %0" : : "r"(v + 8));
}
