/* Vector table and reset code for the test firmware. */
#include <stdint.h>

/* Gives the core its vector table and, on reset, prepares memory for C code before calling main.
   Initialised data is copied and the zeroed area cleared first, because the constructors run next
   and may use both. Exceptions without a handler of their own end in one endless loop. */
extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;
typedef void (*init_func_t)(void);
extern init_func_t __init_array_start[], __init_array_end[];

int main(void);
void Reset_Handler(void);

void Default_Handler(void)
{
  for (;;) {
  }
}

/* A normal definition of the same name in another unit replaces the weak alias, with no change to
   the table. */
#define WEAK_HANDLER(name) void name(void) __attribute__((weak, alias("Default_Handler")))
WEAK_HANDLER(NMI_Handler);
WEAK_HANDLER(HardFault_Handler);
WEAK_HANDLER(MemManage_Handler);
WEAK_HANDLER(BusFault_Handler);
WEAK_HANDLER(UsageFault_Handler);
WEAK_HANDLER(SVC_Handler);
WEAK_HANDLER(DebugMon_Handler);
WEAK_HANDLER(PendSV_Handler);
WEAK_HANDLER(SysTick_Handler);
WEAK_HANDLER(IRQ0_Handler);
WEAK_HANDLER(IRQ1_Handler);
WEAK_HANDLER(IRQ2_Handler);
WEAK_HANDLER(IRQ3_Handler);

typedef void (*vector_t)(void);

/* The core loads its stack pointer from the first word, and each handler's position fixes its
   exception number. */
__attribute__((section(".isr_vector"), used))
const vector_t g_vector_table[16 + 4] = {
  (vector_t)&_estack,
  Reset_Handler,
  NMI_Handler,
  HardFault_Handler,
  MemManage_Handler,
  BusFault_Handler,
  UsageFault_Handler,
  0, 0, 0, 0,
  SVC_Handler,
  DebugMon_Handler,
  0,
  PendSV_Handler,
  SysTick_Handler,
  IRQ0_Handler,
  IRQ1_Handler,
  IRQ2_Handler,
  IRQ3_Handler,
};

#define SCB_CPACR (*(volatile uint32_t *)0xE000ED88u)

void Reset_Handler(void)
{
#if defined(__ARM_FP)
  /* Full access to CP10 and CP11 before the first floating-point instruction. */
  SCB_CPACR |= 0xFu << 20;
#endif
  uint32_t *src = &_sidata;
  for (uint32_t *dst = &_sdata; dst < &_edata; )
    *dst++ = *src++;
  for (uint32_t *dst = &_sbss; dst < &_ebss; )
    *dst++ = 0;
  for (init_func_t *f = __init_array_start; f < __init_array_end; ++f)
    (*f)();
  main();
  /* Reset has no caller to return to, so a finished main ends here. */
  for (;;) {
  }
}
