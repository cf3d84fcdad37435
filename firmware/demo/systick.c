/* Interrupt-driven part of the SysTick variant: a constructor (run by the
   reset code before main) takes an SVC, pends PendSV and starts SysTick at
   1 kHz; the handlers count, and SysTick steps the streams' waveform. */
#include "streams.h"

#include <stdint.h>

#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)
#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04u)

#ifndef DEMO_CORE_HZ
#define DEMO_CORE_HZ 180000000u
#endif

volatile uint32_t g_systick_count;
volatile uint32_t g_svc_count;
volatile uint32_t g_pendsv_count;

void SysTick_Handler(void)
{
  g_systick_count++;
  SysTick_Hook();
}

void SVC_Handler(void)
{
  g_svc_count++;
}

void PendSV_Handler(void)
{
  g_pendsv_count++;
}

__attribute__((constructor)) static void systick_start(void)
{
  __asm volatile("svc #1");
  SCB_ICSR = 1u << 28; /* PENDSVSET */
  __asm volatile("dsb\n\tisb" ::: "memory");
  SYST_RVR = DEMO_CORE_HZ / 1000u - 1u;
  SYST_CVR = 0;
  SYST_CSR = 7; /* core clock, interrupt, enable */
}
